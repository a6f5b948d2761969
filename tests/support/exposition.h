// SPDX-License-Identifier: MIT
// A strict reader of the Prometheus text exposition format 0.0.4, one line at
// a time, as Prometheus's own text parser judges it: what a test or a fuzzer
// checks the program's output against.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace exposition {

struct Line {
    enum class Kind { Blank, Comment, Help, Type, Sample };
    Kind kind = Kind::Blank;
    std::string name;                                         // Help, Type, Sample: the metric name
    std::string text;                                         // Help: the docstring unescaped; Type: the type
    std::vector<std::pair<std::string, std::string>> labels;  // Sample: names and unescaped values
    std::string value;                                        // Sample: the value as written
};

// Whether `s` is well-formed UTF-8 (no overlong forms, surrogates or code
// points past U+10FFFF).
inline bool WellFormedUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (c < 0x80) n = 1;
        else if (c >= 0xC2 && c <= 0xDF) n = 2;
        else if (c == 0xE0) { n = 3; low = 0xA0; }
        else if (c == 0xED) { n = 3; high = 0x9F; }
        else if (c >= 0xE1 && c <= 0xEF) n = 3;
        else if (c == 0xF0) { n = 4; low = 0x90; }
        else if (c >= 0xF1 && c <= 0xF3) n = 4;
        else if (c == 0xF4) { n = 4; high = 0x8F; }
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if (k == 1 ? (b < low || b > high) : (b & 0xC0) != 0x80) return false;
        }
        i += n;
    }
    return true;
}

// Whether `s` holds a control character (U+0000-U+001F, U+007F-U+009F)
// other than a line feed; `s` must be well-formed UTF-8.
inline bool HasControl(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if ((c < 0x20 && c != '\n') || c == 0x7F) return true;
        if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9F) return true;
    }
    return false;
}

namespace detail {

inline bool NameStart(char c, bool colon) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (colon && c == ':');
}
inline bool NameChar(char c, bool colon) { return NameStart(c, colon) || (c >= '0' && c <= '9'); }

// A metric name (colons allowed) or a label name at `at`; empty when there is none.
inline std::string Name(std::string_view line, std::size_t& at, bool colon) {
    const std::size_t start = at;
    if (at < line.size() && NameStart(line[at], colon))
        while (++at < line.size() && NameChar(line[at], colon)) {
        }
    return std::string(line.substr(start, at - start));
}

inline void Blanks(std::string_view line, std::size_t& at) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
}

// A float as Go's strconv.ParseFloat takes it, or Inf/NaN in their forms.
inline bool Float(std::string_view v) {
    if (v == "NaN" || v == "+Inf" || v == "-Inf" || v == "Inf") return true;
    std::size_t i = 0;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
    std::size_t digits = 0;
    auto digitsRun = [&] {
        for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) ++digits;
    };
    digitsRun();
    if (i < v.size() && v[i] == '.') {
        ++i;
        digitsRun();
    }
    if (digits == 0) return false;
    if (i < v.size() && (v[i] == 'e' || v[i] == 'E')) {
        ++i;
        if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
        const std::size_t start = i;
        while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i;
        if (i == start) return false;
    }
    return i == v.size();
}

inline bool Integer(std::string_view v) {
    std::size_t i = v.size() > 0 && v[0] == '-' ? 1 : 0;
    if (i == v.size()) return false;
    for (; i < v.size(); ++i)
        if (v[i] < '0' || v[i] > '9') return false;
    return true;
}

}  // namespace detail

// Reads one line (without its line feed). Returns the error, or nullopt with
// `out` filled in.
inline std::optional<std::string> Parse(std::string_view line, Line& out) {
    using detail::Blanks;
    out = Line{};
    if (line.find('\n') != std::string_view::npos) return "a line feed inside the line";
    if (!WellFormedUtf8(line)) return "not well-formed UTF-8";
    std::size_t at = 0;
    Blanks(line, at);
    if (at == line.size()) return std::nullopt;
    if (line[at] == '#') {
        out.kind = Line::Kind::Comment;
        ++at;
        Blanks(line, at);
        const std::size_t word = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
        const std::string_view keyword = line.substr(word, at - word);
        if (keyword != "HELP" && keyword != "TYPE") return std::nullopt;
        Blanks(line, at);
        out.name = detail::Name(line, at, true);
        if (out.name.empty()) return "no metric name after # " + std::string(keyword);
        if (at < line.size() && line[at] != ' ' && line[at] != '\t') return "a bad metric name after # " + std::string(keyword);
        Blanks(line, at);
        if (keyword == "TYPE") {
            out.kind = Line::Kind::Type;
            out.text = std::string(line.substr(at));
            for (const char* type : {"counter", "gauge", "histogram", "summary", "untyped"})
                if (out.text == type) return std::nullopt;
            return "unknown metric type '" + out.text + "'";
        }
        out.kind = Line::Kind::Help;
        for (; at < line.size(); ++at) {
            if (line[at] != '\\') {
                out.text += line[at];
            } else if (at + 1 < line.size() && (line[at + 1] == '\\' || line[at + 1] == 'n')) {
                out.text += line[++at] == 'n' ? '\n' : '\\';
            } else {
                out.text += '\\';  // the format keeps any other backslash in a docstring as it is
            }
        }
        return std::nullopt;
    }

    out.kind = Line::Kind::Sample;
    out.name = detail::Name(line, at, true);
    if (out.name.empty()) return "no metric name";
    std::size_t before = at;
    Blanks(line, at);
    if (at < line.size() && line[at] == '{') {
        ++at;
        for (;;) {
            Blanks(line, at);
            if (at < line.size() && line[at] == '}') break;
            std::string label = detail::Name(line, at, false);
            if (label.empty()) return "a bad label name";
            if (label.starts_with("__")) return "label name '" + label + "' is reserved";
            for (const auto& seen : out.labels)
                if (seen.first == label) return "label '" + label + "' twice";
            Blanks(line, at);
            if (at >= line.size() || line[at] != '=') return "no '=' after label " + label;
            ++at;
            Blanks(line, at);
            if (at >= line.size() || line[at] != '"') return "no opening quote for label " + label;
            std::string value;
            for (++at;; ++at) {
                if (at >= line.size()) return "label " + label + "'s value is not closed";
                const char c = line[at];
                if (c == '"') break;
                if (c != '\\') {
                    value += c;
                    continue;
                }
                if (++at >= line.size()) return "label " + label + "'s value ends in a backslash";
                if (line[at] == '\\') value += '\\';
                else if (line[at] == '"') value += '"';
                else if (line[at] == 'n') value += '\n';
                else return "label " + label + " has the escape '\\" + std::string(1, line[at]) + "'";
            }
            ++at;
            out.labels.emplace_back(std::move(label), std::move(value));
            Blanks(line, at);
            if (at < line.size() && line[at] == ',') {
                ++at;
                continue;
            }
            if (at < line.size() && line[at] == '}') break;
            return "no ',' or '}' after label " + out.labels.back().first;
        }
        ++at;
        before = at;
        Blanks(line, at);
    }
    if (at == before) return "no blank before the value";
    const std::size_t valueStart = at;
    while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
    out.value = std::string(line.substr(valueStart, at - valueStart));
    if (!detail::Float(out.value)) return "'" + out.value + "' is not a number";
    Blanks(line, at);
    if (at == line.size()) return std::nullopt;
    const std::size_t stampStart = at;
    while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
    if (!detail::Integer(line.substr(stampStart, at - stampStart))) return "a bad timestamp";
    Blanks(line, at);
    if (at != line.size()) return "text after the timestamp";
    return std::nullopt;
}

// Checks a whole exposition: every line reads, the text ends with a line
// feed, a TYPE comes before its family's first sample and at most once, and
// no label value holds a control character but an (escaped) line feed. Returns the first error with its
// line number, or nullopt.
inline std::optional<std::string> Check(std::string_view text) {
    if (!text.empty() && text.back() != '\n') return "the text does not end with a line feed";
    std::vector<std::string> typed;
    std::size_t number = 0;
    for (std::size_t at = 0; at < text.size(); ++number) {
        const std::size_t end = text.find('\n', at);
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        Line parsed;
        const auto where = [&] { return "line " + std::to_string(number + 1) + ": "; };
        if (auto error = Parse(line, parsed)) return where() + *error + ": " + std::string(line);
        if (parsed.kind == Line::Kind::Type) {
            for (const auto& name : typed)
                if (name == parsed.name) return where() + "a second TYPE for " + parsed.name;
            typed.push_back(parsed.name);
        }
        if (parsed.kind == Line::Kind::Sample) {
            bool known = false;
            for (const auto& name : typed) known = known || name == parsed.name;
            if (!known) return where() + "a sample of " + parsed.name + " before its TYPE";
            for (const auto& [label, value] : parsed.labels)
                if (HasControl(value)) return where() + "a control character in label " + label;
        }
    }
    return std::nullopt;
}

}  // namespace exposition
