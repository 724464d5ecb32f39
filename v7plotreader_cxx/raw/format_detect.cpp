// Recognition of a family's word size, byte order and number form from its first 256 bytes.

#include "v7plotreader_cxx/core/messages.h"
#include "v7plotreader_cxx/raw/checked_int.h"
#include "v7plotreader_cxx/raw/family.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "v7plotreader_cxx/raw/word_format.h"

#include <cerrno>
#include <cstring>

using namespace v7raw;

namespace {

constexpr int kHeaderBytes = 256;

// Closes a descriptor on every way out of a scope.
struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd > 0) V7plotReaderImpRaw::CloseFile(fd);
    }
};

uint32_t Word(const unsigned char* header, int k) {
    uint32_t v;
    std::memcpy(&v, header + 4 * k, 4);
    return v;
}

bool InRange(int32_t n) { return n >= 3 && n <= 9; }

bool PlausibleVersion(float v) { return v == 0.0f || (v > 900.0f && v < 1000.0f); }

struct Converted {
    int32_t word15;
    float version;
};

Converted ConvertIeee(const unsigned char* header, int wordOrder) {
    unsigned char out[128];
    IeeeToFloat(header, out, 32, wordOrder);
    return {static_cast<int32_t>(Word(out, 15)), BitsToFloat(Word(out, 14))};
}

Converted ConvertCray(const unsigned char* header) {
    unsigned char out[128];
    CrayToFloat(header, out, 32);
    return {static_cast<int32_t>(Word(out, 15)), BitsToFloat(Word(out, 14))};
}

// The 8-byte IEEE layouts the detection below tries: halves byte-reversed or not, high half
// first or last.
struct IeeeLayout {
    int byteSwap;
    int wordOrder;
};
const IeeeLayout kIeeeLayouts[] = {{0, 0}, {2, 0}, {2, 1}, {0, 1}};

float IeeeWord(const unsigned char* header, const IeeeLayout& l, int k) {
    unsigned char in[8], out[4];
    std::memcpy(in, header + 8 * k, 8);
    if (l.byteSwap != 0) SwapHalves8(in, 1);
    IeeeToFloat(in, out, 1, l.wordOrder);
    return BitsToFloat(Word(out, 0));
}

// The header as read and the copy the steps convert, with the words the steps have found so far.
// Each step either decides the layout or leaves what it learnt for the next.
struct HeaderProbe {
    unsigned char pristine[kHeaderBytes];
    unsigned char work[kHeaderBytes];
    FamilyWords words;
    int32_t word15 = 0;  // control word 15 as the steps so far read it
    bool say = true;     // the steps name the layout they recognise
};

// Integer words stored as 4-byte floats, in either byte order: the work copy's control words
// become integers.
void FourByteIntsAsFloats(HeaderProbe& p) {
    if (Word(p.work, 17) == 0x40C00000u) {
        if (p.say) zqreader::Say(" Binary file appears to be Tolvex format\n");
        p.words.isTolvex = 1;
        FloatToIntArray(p.work, 16);
    } else if (ByteReversed(Word(p.work, 17)) == 0x40C00000u) {
        if (p.say) zqreader::Say(" Binary file appears to be Tolvex format\n");
        p.words.isTolvex = 1;
        p.words.byteSwap = 1;
        SwapBytes4(p.work, 16);
        FloatToIntArray(p.work, 16);
    }
    p.word15 = static_cast<int32_t>(Word(p.work, 15));
}

void CrayIntsAsFloats(HeaderProbe& p) {
    if (p.words.isTolvex) return;
    unsigned char f[4];
    CrayToFloat(p.work + 8 * 17, f, 1);
    if (Word(f, 0) != 0x40C00000u) return;
    if (p.say) zqreader::Say(" Binary file appears to be Cray Tolvex format\n");
    p.words.isTolvex = 1;
    p.words.wordFactor = 2;
    p.words.wordKind = 1;
    CrayToFloat(p.work + 8 * 15, f, 1);
    p.word15 = RoundToInt(BitsToFloat(Word(f, 0)));
}

// Integer words stored as 8-byte IEEE floats. Word 15 must fit as well, so that a stray 6.0 in
// another layout's header claims nothing.
bool IeeeIntsAsFloats(HeaderProbe& p) {
    if (p.words.isTolvex) return false;
    for (const IeeeLayout& l : kIeeeLayouts) {
        if (FloatToBits(IeeeWord(p.pristine, l, 17)) != 0x40C00000u ||
            !InRange(RoundToInt(IeeeWord(p.pristine, l, 15))))
            continue;
        if (p.say) zqreader::Say(" Binary file appears to be dpieee Tolvex format\n");
        p.words.isTolvex = 1;
        p.words.wordFactor = 2;
        p.words.wordKind = 2;
        p.words.byteSwap = l.byteSwap;
        p.words.wordOrder = l.wordOrder;
        return true;
    }
    return false;
}

bool FourByteWords(HeaderProbe& p) {
    if (InRange(p.word15)) return true;
    if (InRange(static_cast<int32_t>(ByteReversed(static_cast<uint32_t>(p.word15))))) {
        p.words.byteSwap = 1;
        return true;
    }
    return false;
}

// 8-byte words, high half first, halves in machine order.
bool EightByteHighHalfFirst(HeaderProbe& p) {
    const Converted c = ConvertIeee(p.work, 0);
    if (!InRange(c.word15)) return false;
    p.words.wordFactor = 2;
    if (p.words.isTolvex) return true;
    if (PlausibleVersion(c.version)) {
        p.words.wordKind = 2;
        return true;
    }
    if (PlausibleVersion(ConvertCray(p.work).version)) {
        p.words.wordKind = 1;
        if (p.say) zqreader::Say(" v7plot files are 64-bit Cray format\n");
        return true;
    }
    return false;
}

// 8-byte words with the bytes of each half reversed, in both half orders (the first try on the
// work copy, the second on the header as read).
bool EightByteHalvesReversed(HeaderProbe& p) {
    for (;;) {
        SwapHalves8(p.work, 32);
        const Converted c = ConvertIeee(p.work, p.words.wordOrder);
        if (InRange(c.word15)) {
            p.words.wordFactor = 2;
            p.words.byteSwap = 2;
            if (PlausibleVersion(c.version)) {
                p.words.wordKind = 2;
                if (p.say) zqreader::Say(" v7plot files are 64-bit ieee format (endian swapped)\n");
                return true;
            }
            unsigned char f[4];
            CrayToFloat(p.work + 8 * 14, f, 1);
            const float v = BitsToFloat(Word(f, 0));
            if (v > 900.0f && v < 1000.0f) {
                p.words.wordKind = 1;
                if (p.say) zqreader::Say(" v7plot files are 64-bit Cray format (endian swapped)\n");
                return true;
            }
        }
        if (p.words.wordOrder != 0) return false;
        p.words.wordOrder = 1;
        std::memcpy(p.work, p.pristine, kHeaderBytes);
    }
}

// 8-byte words, low half first, in machine order.
bool EightByteLowHalfFirst(HeaderProbe& p) {
    std::memcpy(p.work, p.pristine, kHeaderBytes);
    p.words.wordOrder = 1;
    const Converted c = ConvertIeee(p.work, 1);
    if (!InRange(c.word15)) return false;
    p.words.wordFactor = 2;
    p.words.byteSwap = 0;
    if (!PlausibleVersion(c.version)) return false;
    p.words.wordKind = 2;
    return true;
}

// Runs the steps on the header in `p.pristine` until one decides its layout.
bool RecognizeHeader(HeaderProbe& p) {
    std::memcpy(p.work, p.pristine, kHeaderBytes);
    FourByteIntsAsFloats(p);
    CrayIntsAsFloats(p);
    using Step = bool (*)(HeaderProbe&);
    const Step decides[] = {IeeeIntsAsFloats, FourByteWords, EightByteHighHalfFirst, EightByteHalvesReversed,
                            EightByteLowHalfFirst};
    for (Step step : decides)
        if (step(p)) return true;
    return false;
}

}  // namespace

int V7plotReaderImpRaw::ProbeHeader(const std::string& path, int flags) {
    int fd = OpenFile(path, flags);
    // An open refused for a reason without a text of its own still names it.
    if (fd < 0) throw V7plotException(v7raw::OpenFailureText(path, errno), 4);
    FdCloser guard{fd};
    unsigned char header[kHeaderBytes];
    if (ReadBytes(fd, header, kHeaderBytes) < kHeaderBytes) ThrowMalformed();
    SeekFile(fd, 0, 0);
    guard.fd = -1;
    int32_t n = static_cast<int32_t>(Word(header, 15));
    int32_t nr = static_cast<int32_t>(ByteReversed(static_cast<uint32_t>(n)));
    if (!((n >= 3 && n <= 7) || (nr >= 3 && nr <= 7))) return fd;
    int32_t m = static_cast<int32_t>(Word(header, 52));
    if (m == 0) return fd;
    bool reversed = false;
    if (m < 0 || m > 100000) {
        m = static_cast<int32_t>(ByteReversed(static_cast<uint32_t>(m)));
        reversed = true;
    }
    if (m > 100 && m < 1000) return fd + (reversed ? 200000 : 100000);
    return fd;
}

int V7plotReaderImpRaw::DetectFormat(const std::string& path, FamilyWords& out) {
    HeaderProbe p;
    const int probe = ProbeHeader(path, 1);
    FdCloser guard{probe % 100000};
    if (probe > 100000) throw V7plotException("File is FEMZIP format!This version does not support FEMZIP format!", 5);
    if (ReadBytes(guard.fd, p.pristine, kHeaderBytes) < kHeaderBytes) ThrowMalformed();
    CloseFile(guard.fd);
    guard.fd = -1;
    if (!RecognizeHeader(p)) return -1;
    out = p.words;
    return 0;
}

bool V7plotReaderImpRaw::IsPlotHeader(const unsigned char* header, std::size_t bytes) {
    if (bytes < static_cast<std::size_t>(kHeaderBytes)) return false;
    HeaderProbe p;
    p.say = false;
    std::memcpy(p.pristine, header, kHeaderBytes);
    return RecognizeHeader(p);
}
