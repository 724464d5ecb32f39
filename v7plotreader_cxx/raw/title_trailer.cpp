// The trailer after the end-of-states marker: fringe labels, part titles, header title and the
// keyword deck, which is written out as "v7prop_ascii.k" in the current directory.

#include "v7plotreader_cxx/raw/checked_int.h"
#include "v7plotreader_cxx/raw/member_cursor.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "v7plotreader_cxx/raw/word_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <cerrno>
#include <string>

#include <fcntl.h>
#include <unistd.h>

using namespace v7raw;

namespace {

constexpr int kTitleChars = 72;
constexpr int kDeckLineChars = 80;
constexpr int32_t kHeaderTitle = 90000;
constexpr int32_t kMorePartTitles = 90020;
constexpr int32_t kMorePartTitles2 = 90021;
constexpr int32_t kKeywordDeck = 90100;
constexpr int32_t kFringeLabels = 90200;

bool IsPartTitleCode(int32_t code) { return code > 90000 && code < 90020; }
bool IsTrailerCode(int32_t code) { return code >= kHeaderTitle && code <= kFringeLabels; }

constexpr char kDeckName[] = "v7prop_ascii.k";

// The deck extract under a temporary name in the current directory until Commit renames it into
// place; dropped when not committed.
struct DeckFile {
    std::FILE* out = nullptr;
    std::string tempName;

    bool Create() {
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < 16 && !out; ++attempt) {
            tempName = std::string(kDeckName) + "." + std::to_string(::getpid()) + "." +
                       std::to_string(counter.fetch_add(1)) + ".tmp";
            int fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0) {
                if (errno == EEXIST) continue;
                break;
            }
            out = ::fdopen(fd, "w");
            if (!out) {
                ::close(fd);
                ::unlink(tempName.c_str());
            }
        }
        if (!out) tempName.clear();
        return out != nullptr;
    }
    bool Commit() {
        if (!out) return false;
        bool ok = std::fclose(out) == 0;
        out = nullptr;
        ok = ok && std::rename(tempName.c_str(), kDeckName) == 0;
        if (!ok) ::unlink(tempName.c_str());
        tempName.clear();
        return ok;
    }
    ~DeckFile() {
        if (out) {
            std::fclose(out);
            ::unlink(tempName.c_str());
        }
    }
};

}  // namespace

// Trailer words are plain integers; a family that stores its integers as floats may write them
// either way. The code word tells which: its plain value is a known code, or its float one is.
// The words of a record follow the encoding of its code word.
int V7plotReaderImpRaw::ReadTrailerWord(int fd, int32_t* out, bool isCode) {
    if (ReadWords(fd, out, 4) != 4) return 0;
    if (!Words().isTolvex) return 1;
    if (isCode) {
        int32_t asFloat = *out;
        FloatToIntArray(&asFloat, 1);
        trailerIntsAsFloats = !IsTrailerCode(*out) && IsTrailerCode(asFloat);
    }
    if (trailerIntsAsFloats) FloatToIntArray(out, 1);
    return 1;
}

void V7plotReaderImpRaw::ReadPartTitleRecords(int fd, int first, int count) {
    // Texts are raw bytes; the words around them are wordFactor times wider in the file.
    RequireHeld((CheckedInt(count) * (4 * Words().wordFactor + kTitleChars)).v,
                MemberCursor(*this, fd).RemainingFileBytes());
    const size_t need = static_cast<size_t>(first) + count;
    if (partTitles.size() < need) partTitles.resize(need, PartTitle{});
    if (partTitleDamaged.size() < need) partTitleDamaged.resize(need, 0);
    for (int i = 0; i < count; ++i) {
        PartTitle& t = partTitles[first + i];
        int32_t id = 0;
        char buf[kTitleChars + 1] = {};
        if (!ReadTrailerWord(fd, &id, false) || ReadBytes(fd, buf, kTitleChars) != kTitleChars) ThrowMalformed();
        buf[kTitleChars] = '\0';
        bool printable = true;
        for (size_t c = 0; buf[c] != '\0'; ++c) {
            unsigned char u = static_cast<unsigned char>(buf[c]);
            if (u < 0x20 || u > 0x7E) printable = false;
        }
        std::memset(t.name, 0, sizeof t.name);
        if (printable) std::memcpy(t.name, buf, kTitleChars + 1);
        t.id = id;
        // A writer pads a title with blanks: characters the kept name drops (a NUL before them,
        // a byte outside the printable range) are a damaged record, not a part without a name.
        const bool written = std::any_of(buf, buf + kTitleChars, [](char ch) { return ch != '\0' && ch != ' '; });
        partTitleDamaged[first + i] = written && t.name[0] == '\0' ? 1 : 0;
    }
}

char* V7plotReaderImpRaw::TrimDeckLine(char* line) {
    size_t len = std::strlen(line);
    while (len > 0) {
        unsigned char c = static_cast<unsigned char>(line[len - 1]);
        if (c < 0x20 || c > 0x7F || c == ' ' || c == '\'')
            --len;
        else
            break;
    }
    line[len] = '\0';
    return line;
}

void V7plotReaderImpRaw::WriteKeywordDeck(int fd) {
    int32_t m = 0;
    if (!ReadTrailerWord(fd, &m, false)) return;
    if (m > 0) RequireHeld((CheckedInt(m) * kDeckLineChars).v, MemberCursor(*this, fd).RemainingFileBytes());
    // Written beside its place under a name of its own and renamed into place, so that readers
    // opening families at once never interleave their lines.
    DeckFile deck;
    if (!deck.Create() || m <= 0) {
        deck.Commit();
        return;
    }
    std::vector<char> lines(static_cast<size_t>(m) * kDeckLineChars);
    if (ReadBytes(fd, lines.data(), lines.size()) != static_cast<int64_t>(lines.size())) ThrowMalformed();
    bool ok = true;
    for (int32_t i = 0; i < m; ++i) {
        char line[kDeckLineChars + 1];
        std::memcpy(line, &lines[static_cast<size_t>(i) * kDeckLineChars], kDeckLineChars);
        line[kDeckLineChars] = '\0';
        ok = ok && std::fprintf(deck.out, "%s\n", TrimDeckLine(line)) >= 0;
    }
    ok = ok && std::fprintf(deck.out, "*END\n") >= 0;
    deckWritten = ok && deck.Commit() ? 1 : 0;
}

void V7plotReaderImpRaw::ReadTrailerAfterMarker(int fd) {
    int32_t code = 0;
    bool have = ReadTrailerWord(fd, &code, true) != 0;

    if (have && interfaceFile && code == kFringeLabels) {
        int32_t n = 0, l = 0;
        if (!ReadTrailerWord(fd, &n, false) || !ReadTrailerWord(fd, &l, false) || n < 0 || l < 0) ThrowMalformed();
        RequireHeld((CheckedInt(n) * (CheckedInt(8) * l + 4 * Words().wordFactor)).v,
                    MemberCursor(*this, fd).RemainingFileBytes());
        hasFringeLabels = 1;
        numFringeLabels = n;
        fringeLabelChars = 8 * l;
        fringeLabelTypes.assign(static_cast<size_t>(n), 0);
        fringeLabelNames.assign(static_cast<size_t>(n) * fringeLabelChars, '\0');
        for (int32_t i = 0; i < n; ++i) {
            // Labels of no characters leave the name table empty: no element to point at.
            if (!ReadTrailerWord(fd, &fringeLabelTypes[i], false) ||
                ReadBytes(fd, fringeLabelNames.data() + static_cast<size_t>(i) * fringeLabelChars, fringeLabelChars) !=
                    fringeLabelChars)
                ThrowMalformed();
        }
        controlBlock[cw::NUM_SPH_RANGES] = -997;
        have = ReadTrailerWord(fd, &code, true) != 0;
    }
    ReadTitleRecords(fd, code, have);
    if (have && code == kKeywordDeck) WriteKeywordDeck(fd);
}

int V7plotReaderImpRaw::ReadTitleRecords(int fd, int32_t& code, bool& have) {
    int n = 0;
    if (have && IsPartTitleCode(code)) {
        if (!ReadTrailerWord(fd, &n, false)) ThrowMalformed();
        hasPartTitles = 1;
        ReadPartTitleRecords(fd, 0, n);
        if (n > numPartTitles) numPartTitles = n;
        have = ReadTrailerWord(fd, &code, true) != 0;
    }
    if (have && code == kHeaderTitle) {
        char buf[kTitleChars + 1] = {};
        if (ReadBytes(fd, buf, kTitleChars) != kTitleChars) ThrowMalformed();
        std::memcpy(headerTitle, buf, sizeof headerTitle);
        hasHeaderTitle = 1;
        have = ReadTrailerWord(fd, &code, true) != 0;
    }
    return n;
}

void V7plotReaderImpRaw::ReadTitleSection() {
    const int fd = currentFd;
    float marker = 0.0f;
    if (ReadWords(fd, &marker, 4) != 4 || marker != -999999.0f) return;
    int32_t code = 0;
    bool have = ReadTrailerWord(fd, &code, true) != 0;
    int k = ReadTitleRecords(fd, code, have);
    const bool multisolver = controlBlock[cw::CFD_FLAGS_1] == cw::MULTISOLVER_MARKER;
    for (int32_t more : {kMorePartTitles, kMorePartTitles2}) {
        if (have && multisolver && code == more) {
            int32_t n = 0;
            if (!ReadTrailerWord(fd, &n, false)) ThrowMalformed();
            ReadPartTitleRecords(fd, k, n);
            if (k + n > numPartTitles) numPartTitles = k + n;
            if (more == kMorePartTitles) k += n;
            have = ReadTrailerWord(fd, &code, true) != 0;
        }
    }
    if (have && code == kKeywordDeck) WriteKeywordDeck(fd);
}
