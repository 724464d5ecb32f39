/*
 * Converts text between wide strings, one code point per wchar_t, and UTF-8, keeping no state
 * between calls. The two directions treat bad input differently: encoding gives up on the whole
 * string at the first value that has no UTF-8 form, while decoding always returns a string, with
 * U+FFFD where bytes cannot be read.
 */
#include "platform/wide_path.h"

#include <cstdint>

namespace zqplatform {

namespace {

// Bytes the UTF-8 form of one code point takes; 0 for a value without one.
std::size_t Utf8Length(wchar_t unit) {
    // As unsigned, a negative wchar_t lands above 0x10FFFF and so gets 0.
    const std::uint32_t cp = static_cast<std::uint32_t>(unit);
    if (cp <= 0x7F) return 1;
    if (cp <= 0x7FF) return 2;
    if (cp <= 0xFFFF) return 3;
    if (cp <= 0x10FFFF) return 4;
    return 0;
}

// Needs room for four bytes at `out`; writes no terminator, and nothing at all when it returns 0.
// U+20AC becomes E2 82 AC.
std::size_t EncodeUtf8(wchar_t unit, char* out) {
    const std::uint32_t cp = static_cast<std::uint32_t>(unit);
    const std::size_t n = Utf8Length(unit);
    switch (n) {
    case 1: out[0] = static_cast<char>(cp); break;
    case 2:
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        break;
    case 3:
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        break;
    case 4:
        out[0] = static_cast<char>(0xF0 | (cp >> 18));
        out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[3] = static_cast<char>(0x80 | (cp & 0x3F));
        break;
    default: break;
    }
    return n;
}

}  // namespace

std::optional<std::string> WideToUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    char bytes[4];
    for (wchar_t unit : text) {
        const std::size_t n = EncodeUtf8(unit, bytes);
        // What was encoded so far is dropped; empty text still gives an empty string, not nullopt.
        if (n == 0) return std::nullopt;
        out.append(bytes, n);
    }
    return out;
}

std::wstring Utf8ToWide(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        std::uint32_t cp = 0;
        // The smallest value that needs this sequence length: C0 80 decodes to 0, below 0x80, and
        // is refused.
        std::uint32_t least = 0;
        if (lead < 0x80) {
            out.push_back(static_cast<wchar_t>(lead));
            ++i;
            continue;
        }
        if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            cp = lead & 0x1F;
            least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            cp = lead & 0x0F;
            least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            cp = lead & 0x07;
            least = 0x10000;
        }
        // A stray continuation byte leaves `extra` at 0; the bounds test keeps a sequence cut off
        // by the end of the text from being read past it.
        bool valid = extra != 0 && i + extra < size;
        for (std::size_t k = 1; valid && k <= extra; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                valid = false;
            else
                cp = (cp << 6) | (next & 0x3F);
        }
        // Overlong forms and values beyond the code space are not characters.
        if (valid && (cp < least || cp > 0x10FFFF)) valid = false;
        if (!valid) {
            out.push_back(static_cast<wchar_t>(0xFFFD));
            // Only one byte is skipped, so a valid character right after a broken sequence
            // survives: E2 82 41 gives U+FFFD twice, then "A".
            ++i;
            continue;
        }
        out.push_back(static_cast<wchar_t>(cp));
        i += extra + 1;
    }
    return out;
}

}  // namespace zqplatform
