// SPDX-License-Identifier: MIT
// Paths as UTF-8 text, whatever the platform's own encoding of them: for
// messages (a path shown as the user typed it) and for paths given as
// UTF-8 (the command line).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace device {

inline std::string PathText(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

inline std::filesystem::path PathFromUtf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace device
