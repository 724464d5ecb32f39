// The trailer after the end-of-states marker: fringe labels, part titles, header title and the
// keyword deck, which is written out as "v7prop_ascii.k" in the current directory.

#include "v7plotreader_cxx/raw/checked_int.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"

#include <cstdio>
#include <cstring>
#include <memory>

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

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

void V7plotReaderImpRaw::ReadPartTitleRecords(int fd, int first, int count)
{
    if (count < 0 || CheckedInt(count) * (4 + kTitleChars) > CheckedInt(MemberRemaining(fd)))
        ThrowMalformed();
    const size_t need = static_cast<size_t>(first) + count;
    if (partTitles.size() < need)
        partTitles.resize(need, PartTitle{});
    for (int i = 0; i < count; ++i) {
        PartTitle& t = partTitles[first + i];
        int32_t id = 0;
        char buf[kTitleChars + 1] = {};
        if (!ReadIntWord(fd, &id) || ReadBytes(fd, buf, kTitleChars) != kTitleChars)
            ThrowMalformed();
        buf[kTitleChars] = '\0';
        bool printable = true;
        for (size_t c = 0; buf[c] != '\0'; ++c) {
            unsigned char u = static_cast<unsigned char>(buf[c]);
            if (u < 0x20 || u > 0x7E)
                printable = false;
        }
        std::memset(t.name, 0, sizeof t.name);
        if (printable)
            std::memcpy(t.name, buf, kTitleChars + 1);
        t.id = id;
    }
}

char* V7plotReaderImpRaw::TrimDeckLine(char* line)
{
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

void V7plotReaderImpRaw::WriteKeywordDeck(int fd)
{
    int32_t m = 0;
    if (!ReadIntWord(fd, &m))
        return;
    if (m > 0 && CheckedInt(m) * kDeckLineChars > CheckedInt(MemberRemaining(fd)))
        ThrowMalformed();
    std::unique_ptr<std::FILE, FileCloser> out(std::fopen("v7prop_ascii.k", "w"));
    if (!out || m <= 0)
        return;
    std::vector<char> lines(static_cast<size_t>(m) * kDeckLineChars);
    if (ReadBytes(fd, lines.data(), lines.size()) != static_cast<int64_t>(lines.size()))
        ThrowMalformed();
    bool ok = true;
    for (int32_t i = 0; i < m; ++i) {
        char line[kDeckLineChars + 1];
        std::memcpy(line, &lines[static_cast<size_t>(i) * kDeckLineChars], kDeckLineChars);
        line[kDeckLineChars] = '\0';
        ok = ok && std::fprintf(out.get(), "%s\n", TrimDeckLine(line)) >= 0;
    }
    ok = ok && std::fprintf(out.get(), "*END\n") >= 0;
    ok = std::fclose(out.release()) == 0 && ok;
    deckWritten = ok ? 1 : 0;
}

void V7plotReaderImpRaw::ReadTrailerAfterMarker(int fd)
{
    int32_t code = 0;
    bool have = ReadIntWord(fd, &code) != 0;

    if (have && interfaceFile && code == kFringeLabels) {
        int32_t n = 0, l = 0;
        if (!ReadIntWord(fd, &n) || !ReadIntWord(fd, &l) || n < 0 || l < 0 ||
            CheckedInt(n) * (CheckedInt(8) * l + 4) > CheckedInt(MemberRemaining(fd)))
            ThrowMalformed();
        hasFringeLabels = 1;
        numFringeLabels = n;
        fringeLabelChars = 8 * l;
        fringeLabelTypes.assign(static_cast<size_t>(n), 0);
        fringeLabelNames.assign(static_cast<size_t>(n) * fringeLabelChars, '\0');
        for (int32_t i = 0; i < n; ++i) {
            if (!ReadIntWord(fd, &fringeLabelTypes[i]) ||
                ReadBytes(fd, &fringeLabelNames[static_cast<size_t>(i) * fringeLabelChars], fringeLabelChars) !=
                    fringeLabelChars)
                ThrowMalformed();
        }
        controlBlock[cw::NUM_SPH_RANGES] = -997;
        have = ReadIntWord(fd, &code) != 0;
    }
    if (have && IsPartTitleCode(code)) {
        int32_t n = 0;
        if (!ReadIntWord(fd, &n))
            ThrowMalformed();
        hasPartTitles = 1;
        ReadPartTitleRecords(fd, 0, n);
        if (n > numPartTitles)
            numPartTitles = n;
        have = ReadIntWord(fd, &code) != 0;
    }
    if (have && code == kHeaderTitle) {
        char buf[kTitleChars + 1] = {};
        if (ReadBytes(fd, buf, kTitleChars) != kTitleChars)
            ThrowMalformed();
        std::memcpy(headerTitle, buf, sizeof headerTitle);
        hasHeaderTitle = 1;
        have = ReadIntWord(fd, &code) != 0;
    }
    if (have && code == kKeywordDeck)
        WriteKeywordDeck(fd);
}

void V7plotReaderImpRaw::ReadTitleSection()
{
    const int fd = currentFd;
    float marker = 0.0f;
    if (ReadWords(fd, &marker, 4) != 4 || marker != -999999.0f)
        return;
    int32_t code = 0;
    bool have = ReadIntWord(fd, &code) != 0;
    int k = 0;
    if (have && IsPartTitleCode(code)) {
        int32_t n = 0;
        if (!ReadIntWord(fd, &n))
            ThrowMalformed();
        hasPartTitles = 1;
        ReadPartTitleRecords(fd, 0, n);
        if (n > numPartTitles)
            numPartTitles = n;
        k = n;
        have = ReadIntWord(fd, &code) != 0;
    }
    if (have && code == kHeaderTitle) {
        char buf[kTitleChars + 1] = {};
        if (ReadBytes(fd, buf, kTitleChars) != kTitleChars)
            ThrowMalformed();
        std::memcpy(headerTitle, buf, sizeof headerTitle);
        hasHeaderTitle = 1;
        have = ReadIntWord(fd, &code) != 0;
    }
    const bool multisolver = controlBlock[cw::CFD_FLAGS_1] == cw::MULTISOLVER_MARKER;
    for (int32_t more : {kMorePartTitles, kMorePartTitles2}) {
        if (have && multisolver && code == more) {
            int32_t n = 0;
            if (!ReadIntWord(fd, &n))
                ThrowMalformed();
            ReadPartTitleRecords(fd, k, n);
            if (k + n > numPartTitles)
                numPartTitles = k + n;
            if (more == kMorePartTitles)
                k += n;
            have = ReadIntWord(fd, &code) != 0;
        }
    }
    if (have && code == kKeywordDeck)
        WriteKeywordDeck(fd);
}
