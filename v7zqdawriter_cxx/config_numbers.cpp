/*
 * Scans configuration text by hand, so that the accepted forms are exactly those spelled out in
 * the loops, and reports out-of-range input through flags or a false result instead of exceptions.
 * ReadListNumber narrows its text to bare digits before AtoiSaturated computes the value; the
 * remaining helpers escape text for messages and fold ASCII case.
 */
#include "v7zqdawriter_cxx/config_numbers.h"

#include <climits>
#include <cmath>
#include <cstdlib>

int AtoiSaturated(std::string_view text, bool* saturated) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    // The negative side reaches one further: "-2147483648" is in range, while "2147483648" is past
    // it.
    const long long limit = negative ? static_cast<long long>(INT_MAX) + 1 : INT_MAX;
    long long value = 0;
    bool past = false;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + (text[at] - '0');
        if (value > limit) {
            // Clamping at each step keeps the next multiplication far inside long long, however
            // many digits follow.
            value = limit;
            past = true;
        }
    }
    if (saturated) *saturated = past;
    if (negative) return static_cast<int>(-value);
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

bool ReadListNumber(std::string_view text, int& value, bool* past) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t from = 0, to = text.size();
    while (from < to && blank(text[from])) ++from;
    while (to > from && blank(text[to - 1])) --to;
    const std::string_view digits = text.substr(from, to - from);
    for (char c : digits)
        if (c < '0' || c > '9') return false;
    bool saturated = false;
    value = AtoiSaturated(digits, &saturated);
    if (past) *past = saturated;
    return true;
}

std::string QuotedForMessage(std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            out += "\\u00";
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

void ToLowerAsciiInPlace(char* text, std::size_t n) {
    // Without a branch, so that the loop runs many bytes a step.
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char u = static_cast<unsigned char>(text[i]);
        // The subtraction wraps for bytes below 'A' ('@' gives 255), so one comparison tests both
        // ends of the range. 'A' is 0x41, and setting 0x20 makes it 0x61, 'a'.
        text[i] = static_cast<char>(u | (static_cast<unsigned char>(u - 'A') < 26 ? 0x20 : 0));
    }
}

std::string ToLowerAscii(std::string text) {
    ToLowerAsciiInPlace(&text[0], text.size());
    return text;
}

// The grammar is walked first because strtod alone would also take leading blanks, hexadecimal,
// "inf" and "nan".
bool ReadFiniteNumber(const std::string& text, double& value) {
    std::size_t at = 0;
    auto digits = [&] {
        const std::size_t from = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
        return at > from;
    };
    if (at < text.size() && text[at] == '-') ++at;
    if (!digits()) return false;
    if (at < text.size() && text[at] == '.') {
        ++at;
        if (!digits()) return false;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        if (!digits()) return false;
    }
    if (at != text.size()) return false;
    value = std::strtod(text.c_str(), nullptr);
    // "1e999" passes the grammar but overflows to infinity, and is refused here; `value` has been
    // overwritten by then.
    return std::isfinite(value);
}
