#include "v7zqdawriter_cxx/config_numbers.h"

#include <climits>

int AtoiSaturated(const char* text) {
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) return static_cast<int>(-value);
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

void ToLowerAsciiInPlace(char* text, std::size_t n) {
    // Without a branch, so that the loop runs many bytes a step.
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char u = static_cast<unsigned char>(text[i]);
        text[i] = static_cast<char>(u | (static_cast<unsigned char>(u - 'A') < 26 ? 0x20 : 0));
    }
}

std::string ToLowerAscii(std::string text) {
    ToLowerAsciiInPlace(&text[0], text.size());
    return text;
}
