// Model header items: release and version, title, rigid-shell count, adaptive and complex
// flags, temperature kind. They read only what the reader decoded at construction.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "v7plotreader_cxx/extract/item_support.h"
#include "v7plotreader_cxx/extract/precision.h"

namespace zqextract {
namespace {

using RA = RawAccess;

// Each handler takes one ItemCall, derives its answer from control words or reader accessors, and
// writes it back through the call. RegisterHeaderItems binds the handlers to their item types,
// once per precision. The precision matters only to the handlers that answer through PutInt.
template <class P>
void CodeRelease(const ItemCall& c) {
    const int version = RA::Cw(c.reader, cw::CODE_VERSION);
    const int releaseWord = RA::Cw(c.reader, cw::RELEASE);
    // The fifth byte stays zero and ends the string for %s, since the release word fills the other
    // four.
    char release[5] = {};
    std::memcpy(release, &releaseWord, 4);
    char text[80] = {};
    // The remainder is not zero-padded: a version of 9000123 prints as "9-123".
    std::snprintf(text, sizeof text, "%s | %d-%d", release, version / 1000000, version % 1000000);
    // All 80 bytes go out, zeros after the text included, so the caller's buffer must hold them.
    c.Put(0, text, sizeof text);
}

std::string TrimBlanks(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return s;  // all blanks (or empty): unchanged
    const auto last = s.find_last_not_of(' ');
    return s.substr(first, last - first + 1);
}

template <class P>
void Title(const ItemCall& c) {
    std::string source;
    if (RA::HasHeaderTitle(c.reader)) {
        const char* t = RA::HeaderTitle(c.reader);
        source.assign(t, strnlen(t, 72));
    } else {
        char words[40];
        for (int i = 0; i < 10; ++i) {
            const int w = RA::Cw(c.reader, i);
            std::memcpy(words + 4 * i, &w, 4);
        }
        // Ten words can fill all 40 bytes without a terminator, hence the bounded length.
        source.assign(words, strnlen(words, 40));
    }
    const std::string text = TrimBlanks(source);
    PutText(c, text.data(), text.size(), 80);
}

template <class P>
void RigidShellCount(const ItemCall& c) {
    PutInt<P>(c, RA::NumRigidShells(c.reader));
}

template <class P>
void IsAdaptive(const ItemCall& c) {
    AnswerFlag(c, RA::Adaptive(c.reader));
}

template <class P>
void NumTemperature(const ItemCall& c) {
    // Only the last decimal digit counts: 20 answers 0, 13 answers 3 and 12 answers 1.
    const int d = RA::Cw(c.reader, cw::TEMPERATURE_CODE) % 10;
    PutInt<P>(c, d == 0 ? 0 : (d == 3 ? 3 : 1));
}

template <class P>
void IsComplex(const ItemCall& c) {
    AnswerFlag(c, IsComplexV7ssd(c.reader));
}

}  // namespace

template <class P>
void RegisterHeaderItems(ItemTable& t) {
    t.Set(V7P_CODE_RELEASE, &CodeRelease<P>);
    t.Set(V7P_TITLE, &Title<P>);
    t.Set(V7P_NUM_RIGID_BODY_SHELL_ELEMENT, &RigidShellCount<P>);
    t.Set(V7P_IS_ADAPTIVE, &IsAdaptive<P>);
    t.Set(V7P_NUM_TEMPERATURE, &NumTemperature<P>);
    t.Set(V7P_IS_COMPLEX_V7SSD, &IsComplex<P>);
}

// The template's body is in this source file, so other files can link only to the precisions
// instantiated here.
template void RegisterHeaderItems<SinglePrecision>(ItemTable&);
template void RegisterHeaderItems<DoublePrecision>(ItemTable&);

}  // namespace zqextract
