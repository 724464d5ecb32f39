#pragma once

// wchar_t holds UTF-32 code points on this platform; the system calls take UTF-8.

#include <cstddef>
#include <optional>
#include <string>

namespace zqplatform {

// Bytes the UTF-8 form of one code point takes (1 to 4; surrogate values are encoded on their
// own as three bytes); 0 for a value above U+10FFFF, which has no UTF-8 form.
std::size_t Utf8Length(wchar_t unit);

// Writes the UTF-8 form of one code point into out (room for Utf8Length bytes); answers the count.
std::size_t EncodeUtf8(wchar_t unit, char* out);

// The UTF-8 form of a wide text; nothing when it holds a value above U+10FFFF.
std::optional<std::string> WideToUtf8(const std::wstring& text);

// The wide form of a UTF-8 text; a byte that starts no valid sequence becomes U+FFFD.
std::wstring Utf8ToWide(const std::string& text);

}  // namespace zqplatform
