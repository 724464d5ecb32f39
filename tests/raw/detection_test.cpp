/*
 * Builds plot families on disk and checks what the raw reader's constructor makes of them: it
 * either works out the word layout and indexes the states, or fails with a numbered error. A spec
 * describes the family, the builder turns it into member files, and opening the base path runs the
 * whole detection, so the reader's fields can be checked at once. Accepted files are read back
 * through seek and read pairs against the planted values. Refused ones are opened inside a
 * callable, so that the helper can compare the failure.
 */
#include "plotcore_test_util.h"
#include "fixtures/failure.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

using namespace plotcore_test;

namespace {

// Pairs a builder format with the values the reader must report for it. wordFactor is the file's
// word size in 4-byte units; byteSwap is 0 when no swap is needed and otherwise equals wordFactor.
// For 8-byte IEEE words, wordOrder is 1 when the low half comes first in the file, so exchanging
// the halves flips it and leaves byteSwap alone.
struct FormatCase {
    const char* name;
    zqtest::PlotWordFormat format;
    int wordFactor, byteSwap, wordKind, isTolvex, wordOrder;
    // The two 4-byte halves of every 8-byte word trade places, giving the layouts the builder
    // does not write.
    bool halvesExchanged = false;
};

const FormatCase kFormats[] = {
    {"4-byte little-endian", {4, false, false, false}, 1, 0, 0, 0, 0},
    {"4-byte big-endian", {4, true, false, false}, 1, 1, 0, 0, 0},
    {"8-byte IEEE little-endian", {8, false, false, false}, 2, 0, 2, 0, 1},
    {"8-byte IEEE big-endian", {8, true, false, false}, 2, 2, 2, 0, 0},
    {"8-byte Cray", {8, false, true, false}, 2, 0, 1, 0, 0},
    {"8-byte Cray swapped", {8, true, true, false}, 2, 2, 1, 0, 0},
    {"4-byte integers as floats", {4, false, false, true}, 1, 0, 0, 1, 0},
    {"4-byte integers as floats, big-endian", {4, true, false, true}, 1, 1, 0, 1, 0},
    {"8-byte Cray integers as floats", {8, false, true, true}, 2, 0, 1, 1, 0},
    {"8-byte IEEE integers as floats", {8, false, false, true}, 2, 0, 2, 1, 1},
    {"8-byte IEEE integers as floats, big-endian", {8, true, false, true}, 2, 2, 2, 1, 0},
    {"8-byte IEEE integers as floats, high half first", {8, false, false, true}, 2, 0, 2, 1, 0, true},
    {"8-byte IEEE integers as floats, reversed halves low first", {8, true, false, true}, 2, 2, 2, 1, 1, true},
};

// Bytes 0 1 2 3 4 5 6 7 become 4 5 6 7 0 1 2 3. Adding 8 to the index, rather than subtracting it
// from the size, keeps the unsigned test right for a buffer shorter than one word; a tail under 8
// bytes stays as it is.
void ExchangeHalves(std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i + 8 <= bytes.size(); i += 8)
        std::swap_ranges(bytes.begin() + i, bytes.begin() + i + 4, bytes.begin() + i + 4);
}

}  // namespace

class Detection : public InTempDir {};

// Every layout is recognised and then reads back the same planted values.
TEST_F(Detection, FormatMatrix) {
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.name);
        zqtest::PlotFamilySpec spec;
        spec.format = c.format;
        spec.mesh.numStates = 4;
        // Exchanged layouts are altered in memory and written member by member. Both branches must
        // leave the family under the base name, because the reader below opens only that.
        if (c.halvesExchanged) {
            for (zqtest::PlotMember& m : zqtest::BuildPlotFamily(spec)) {
                ExchangeHalves(m.bytes);
                zqtest::WriteBytes(Base() + m.suffix, m.bytes);
            }
        } else {
            Write(spec, "v7plot");
        }
        V7plotReaderImpRaw r(Base(), zqextract::PlotItems());
        EXPECT_EQ(r.Words().wordFactor, c.wordFactor);
        EXPECT_EQ(r.Words().byteSwap, c.byteSwap);
        EXPECT_EQ(r.Words().wordKind, c.wordKind);
        EXPECT_EQ(r.Words().isTolvex, c.isTolvex);
        EXPECT_EQ(r.Words().wordOrder, c.wordOrder);
        EXPECT_EQ(r.Is64BitFile(), c.wordFactor == 2);
        EXPECT_STREQ(reinterpret_cast<const char*>(r.controlBlock.words), "BUILDER MODEL");
        EXPECT_EQ(r.controlBlock[cw::NUM_NODES], spec.mesh.numNodes);
        EXPECT_EQ(r.controlBlock[cw::NUM_SHELLS], spec.mesh.numShells);
        ASSERT_EQ(r.numStates, 4);
        // Sizes and offsets count 4 bytes a word even when the file uses 8, so the expected value
        // is the same for every layout.
        EXPECT_EQ(r.stateSize, 4 * zqtest::StateWordCount(spec.mesh));
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(r.stateRecords[i].time, zqtest::StateTime(i));

        // Geometry through the mesh files, state data through the state files.
        float coords[6];
        int fd = r.MyInitialSeek(0, r.stateRecords[0].geomDataStart, "test");
        ASSERT_EQ(r.MyInitialRead(0, fd, coords, sizeof coords, "coords"), 24);
        // Six floats are two nodes of three coordinates: k = 4 is node 1, component 1.
        for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(coords[k], zqtest::NodeCoord(k / 3, k % 3));
        float words[3];
        const StateRecord& s = r.stateRecords[3];
        // shellOffset counts words from the start of the state, hence the factor 4 to reach bytes;
        // the planted values below are indexed by that same word number.
        fd = r.MySpecialSeek(3, s.stateStart + 4 * s.shellOffset, "test");
        ASSERT_EQ(r.MySpecialRead(3, fd, words, sizeof words, "shell"), 12);
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(words[k], zqtest::StateValue(0, 3, s.shellOffset + k));
        std::remove(Base().c_str());
    }
}

struct ErrorCase {
    const char* name;
    int code;
};

TEST_F(Detection, RefusedFiles) {
    // The path is captured by value because the returned callable outlives the parameter. Nothing
    // is opened until the helper calls it.
    auto opening = [](const std::string& path) {
        return [path] { V7plotReaderImpRaw r(path, zqextract::PlotItems()); };
    };
    zqtest::PlotFamilySpec packed;
    packed.mesh.controlOverrides[52] = 500;
    zqtest::WritePlotFamily(packed, Base("packed"));
    EXPECT_TRUE(zqtest::FailsWith(opening(Base("packed")), 5));
    // The override of word 52 is still 500 here, so the compressed mark must be recognised in
    // swapped bytes too.
    packed.format.bigEndian = true;
    zqtest::WritePlotFamily(packed, Base("packedbe"));
    EXPECT_TRUE(zqtest::FailsWith(opening(Base("packedbe")), 5));
    packed.mesh.controlOverrides[52] = 0;  // word 52 of 0: not compressed
    zqtest::WritePlotFamily(packed, Base("plainbe"));
    // The counterpart of the case above: same byte order, only word 52 differs, so the refusal
    // with 5 comes from that word and not from the big-endian layout.
    EXPECT_EQ(zqtest::FailureOf(opening(Base("plainbe"))), std::nullopt);

    zqtest::WriteBytes(Base("garbage"), std::vector<uint8_t>(4096, 0x5a));
    EXPECT_TRUE(zqtest::FailsWith(opening(Base("garbage")), 6));
    // One byte less than the 64 four-byte words (256 bytes) of a control block.
    zqtest::WriteBytes(Base("short"), std::vector<uint8_t>(255, 0));
    EXPECT_TRUE(zqtest::FailsWith(opening(Base("short")), 6));
    zqtest::WriteBytes(Base("empty"), {});
    EXPECT_TRUE(zqtest::FailsWith(opening(Base("empty")), 6));
    EXPECT_TRUE(zqtest::FailsWith(opening(Base("missing")), 7));
    // A folder is no regular file, as a FIFO is not: refused before it is opened.
    EXPECT_TRUE(zqtest::FailsWith(opening(dir_.path()), 4,
                                  "V7plotReader encounters an error when open " + dir_.path() +
                                      " because it is not a regular file\n"));
    // An open refused for a reason without a text of its own still names the reason: a link that
    // points at itself.
    ASSERT_EQ(symlink(Base("loop").c_str(), Base("loop").c_str()), 0);
    EXPECT_TRUE(zqtest::FailsWith([&] { V7plotReaderImpRaw r(Base("loop"), zqextract::PlotItems()); }, 4,
                                  "V7plotReader encounters an error when open " + Base("loop") +
                                      " because its links go round in a loop\n"))
        << "a looping link was opened";
    // A chain of links longer than the system follows fails the same way, and is named so: its
    // links do not go round.
    zqtest::WriteBytes(Base("target"), std::vector<uint8_t>(4096, 0x5a));
    ASSERT_EQ(symlink(Base("target").c_str(), Base("chain40").c_str()), 0);
    // Each link points at the next number up, and chain40 at the file. Opening chain0 therefore
    // passes 41 links and chain1 passes 40, the most Linux follows, which puts the two on either
    // side of the limit.
    for (int k = 39; k >= 0; --k)
        ASSERT_EQ(symlink(Base("chain" + std::to_string(k + 1)).c_str(), Base("chain" + std::to_string(k)).c_str()), 0);
    EXPECT_TRUE(zqtest::FailsWith([&] { V7plotReaderImpRaw r(Base("chain0"), zqextract::PlotItems()); }, 4,
                                  "V7plotReader encounters an error when open " + Base("chain0") +
                                      " because it is reached through more links than the system follows\n"));
    EXPECT_TRUE(zqtest::FailsWith(opening(Base("chain1")), 6)) << "a chain the system follows reaches the file";

    // The header alone, with no control block after it that can be read whole.
    zqtest::PlotFamilySpec spec;
    spec.mesh.extraControlWords = std::vector<int32_t>(100, 0);
    std::vector<zqtest::PlotMember> members = zqtest::BuildPlotFamily(spec);
    // The first 64 words take 256 bytes, so 300 leaves 44 bytes, or 11 of the 100 extra control
    // words.
    members[0].bytes.resize(300);
    zqtest::WriteBytes(Base("cut"), members[0].bytes);
    EXPECT_TRUE(zqtest::FailsWith(opening(Base("cut")), 6));

    // Root may open a file whatever its mode bits say, so the refusal can be tested only as
    // another user.
    if (geteuid() != 0) {
        zqtest::WritePlotFamily(zqtest::PlotFamilySpec(), Base("locked"));
        chmod(Base("locked").c_str(), 0);
        EXPECT_TRUE(zqtest::FailsWith(opening(Base("locked")), 4));
    }
}

TEST_F(Detection, FemzipProbeClosesItsDescriptor) {
    zqtest::PlotFamilySpec packed;
    packed.mesh.controlOverrides[52] = 500;
    Write(packed);
    // dup returns the lowest free descriptor, which makes it a probe for leaks. If that number is
    // 5 and nothing higher is open, 20 refused opens that each left one descriptor behind would
    // move it to 25.
    int before = dup(0);
    close(before);
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(zqtest::FailsWith([&] { V7plotReaderImpRaw r(Base(), zqextract::PlotItems()); }, 5));
    int after = dup(0);
    close(after);
    EXPECT_EQ(before, after);
}
