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

// A number of a range list, as every configuration's lists write it: blanks, decimal digits, blanks.
// The empty (or blank) text reads 0, as an empty item or bound of the lists' format does. Any other
// text (a sign, a fraction, an exponent, a letter) is no number: false, so that nothing is dropped
// unseen. `past` tells whether the digits went past the int range (the value is then INT_MAX).
bool ReadListNumber(std::string_view text, int& value, bool* past = nullptr);

// `text` as a message shows it: in double quotes, with the quote, the backslash and every byte below
// 0x20 (NUL included) escaped as JSON writes them, so that no byte cuts or hides the message.
std::string QuotedForMessage(std::string_view text);

// A number written as JSON writes one (optional minus, digits, fraction, exponent; nothing else,
// no blanks): its value, when it is finite. A value too small for a double reads as 0.
bool ReadFiniteNumber(const std::string& text, double& value);

// A to Z become a to z; every other byte stays.
std::string ToLowerAscii(std::string text);
void ToLowerAsciiInPlace(char* text, std::size_t n);
