// SPDX-License-Identifier: MIT
// UTF-16 report text to the UTF-8 every output format writes.
#pragma once

#include <string>
#include <string_view>

namespace report {

// A lone surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);
std::u16string WithLf(std::u16string_view text);  // CR LF -> LF

}  // namespace report
