#pragma once

// wchar_t holds UTF-32 code points on this platform; the system calls take UTF-8.

#include <cstddef>
#include <optional>
#include <string>

namespace zqplatform {

// The UTF-8 form of a wide text, the one conversion of wide paths and texts: surrogate values are
// encoded on their own as three bytes; nothing when the text holds a value above U+10FFFF.
std::optional<std::string> WideToUtf8(const std::wstring& text);

// The wide form of a UTF-8 text; a byte that starts no valid sequence becomes U+FFFD.
std::wstring Utf8ToWide(const std::string& text);

}  // namespace zqplatform
