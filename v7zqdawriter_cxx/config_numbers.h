#pragma once

// Number and text reading shared by the configuration readers.

#include <cstddef>
#include <string>
#include <string_view>

// Reads like atoi (leading white space, optional sign, digits up to the first other character,
// 0 without digits) but saturates at the int range instead of overflowing.
// The text ends at its end or at a NUL byte, whichever comes first.
// `saturated`, when given, tells whether the digits went past the int range.
int AtoiSaturated(std::string_view text, bool* saturated = nullptr);
inline int AtoiSaturated(const char* text) { return AtoiSaturated(std::string_view(text)); }
inline int AtoiSaturated(const std::string& text, bool* saturated = nullptr) {
    return AtoiSaturated(std::string_view(text), saturated);
}

// A number written as JSON writes one (optional minus, digits, fraction, exponent; nothing else,
// no blanks): its value, when it is finite. A value too small for a double reads as 0.
bool ReadFiniteNumber(const std::string& text, double& value);

// A to Z become a to z; every other byte stays.
std::string ToLowerAscii(std::string text);
void ToLowerAsciiInPlace(char* text, std::size_t n);
