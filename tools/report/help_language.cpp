// SPDX-License-Identifier: MIT
#include "help_language.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace report {

namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// "language[_territory][.codeset][@modifier]"
bool IsJapaneseUtf8(std::string_view locale) {
    const std::string_view language = locale.substr(0, locale.find_first_of("_.@"));
    if (language != "ja") return false;
    const std::size_t dot = locale.find('.');
    if (dot == std::string_view::npos) return false;
    std::string_view codeset = locale.substr(dot + 1);
    codeset = codeset.substr(0, codeset.find('@'));
    std::string folded;
    for (char c : codeset)
        if (c != '-') folded += Lower(c);
    return folded == "utf8";
}

}  // namespace

bool JapaneseMessages(const char* lcAll, const char* lcMessages, const char* lang) {
    for (const char* value : {lcAll, lcMessages, lang})
        if (value != nullptr && *value != '\0') return IsJapaneseUtf8(value);
    return false;
}

bool JapaneseMessages() {
    return JapaneseMessages(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

}  // namespace report
