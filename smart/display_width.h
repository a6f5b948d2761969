// SPDX-License-Identifier: MIT
// Display columns of a text: ASCII and half-width katakana count one column,
// every other character two (the text's length in bytes in Shift-JIS).
#pragma once

#include <cstddef>
#include <string_view>

namespace smart {

constexpr std::size_t DisplayWidth(char16_t c) {
    if (c >= 0x20 && c <= 0x7E) return 1;      // ASCII
    if (c >= 0xFF61 && c <= 0xFF9F) return 1;  // half-width katakana and punctuation
    return 2;
}

constexpr std::size_t DisplayWidth(std::u16string_view text) {
    std::size_t width = 0;
    for (char16_t c : text) width += DisplayWidth(c);
    return width;
}

}  // namespace smart
