#include "fixtures/plot_family_probe.h"
#include "fixtures/failure.h"
#include "plotcore_test_util.h"

#include <climits>
#include <cstring>

using namespace plotcore_test;

namespace {

zqtest::PlotFamilySpec RichSpec(int wordBytes) {
    zqtest::PlotFamilySpec spec;
    spec.format.wordBytes = wordBytes;
    spec.mesh.userNumbers = {1, 2, 3, 4, 5, 6};
    spec.mesh.extraControlWords = std::vector<int32_t>(6, 0);
    spec.mesh.numStates = 2;
    spec.trailer.present = true;
    spec.trailer.partTitles = {{7, "Part seven"}, {8, "Part eight"}};
    spec.trailer.hasHeaderTitle = true;
    spec.trailer.headerTitle = "Damaged";
    spec.trailer.hasKeywordDeck = true;
    spec.trailer.keywordDeck = {"*KEYWORD", "*END"};
    return spec;
}

// A probe may end cleanly, or with a file-access, compressed-format or malformed-file code.
bool Acceptable(int code) { return code == 0 || code == 4 || code == 5 || code == 6; }

}  // namespace

class Damaged : public InTempDir {};

// Cut the base file at every word: the family opens with fewer states or is refused; never a crash.
TEST_F(Damaged, TruncatedAtEveryWord) {
    for (int wordBytes : {4, 8}) {
        std::vector<zqtest::PlotMember> members = zqtest::BuildPlotFamily(RichSpec(wordBytes));
        for (size_t i = 1; i < members.size(); ++i) zqtest::WriteBytes(Base() + members[i].suffix, members[i].bytes);
        const std::vector<uint8_t>& whole = members[0].bytes;
        for (size_t cut = 0; cut < whole.size(); cut += wordBytes) {
            zqtest::WriteBytes(Base(), std::vector<uint8_t>(whole.begin(), whole.begin() + cut));
            int code = zqtest::ProbePlotFamily(Base());
            ASSERT_TRUE(Acceptable(code)) << wordBytes << "-byte cut at " << cut << " gave " << code;
            if (cut < 256u * wordBytes / 4) {
                EXPECT_EQ(code, 6) << cut;
            }
        }
        // States cut anywhere: the last whole state survives.
        std::vector<uint8_t> states = members[1].bytes;
        for (size_t cut = 0; cut < states.size(); cut += 4 * wordBytes + 4) {
            zqtest::WriteBytes(Base(), whole);
            zqtest::WriteBytes(Base() + members[1].suffix, std::vector<uint8_t>(states.begin(), states.begin() + cut));
            int n = -1;
            int code = zqtest::ProbePlotFamily(Base(), &n);
            ASSERT_TRUE(Acceptable(code)) << cut;
            EXPECT_EQ(n, static_cast<int>(cut / (states.size() / 2)));
        }
    }
}

// Every control word and every trailer count replaced by hostile values.
TEST_F(Damaged, HostileCountWords) {
    const int32_t hostile[] = {-1, -7, INT_MIN, INT_MAX, 1 << 30, 100000, 3};
    for (int wordBytes : {4, 8}) {
        zqtest::PlotFamilySpec spec = RichSpec(wordBytes);
        for (int word = 11; word < 64 + 6; ++word) {
            if (word == 14 || word == 17) continue;
            for (int32_t v : hostile) {
                zqtest::PlotFamilySpec s = spec;
                if (word < 64)
                    s.mesh.controlOverrides[word] = v;
                else
                    s.mesh.extraControlWords[word - 64] = v;
                Write(s);
                int code = zqtest::ProbePlotFamily(Base());
                ASSERT_TRUE(Acceptable(code)) << "word " << word << " = " << v << " gave " << code;
            }
        }
    }
}

TEST_F(Damaged, HostileTrailerCounts) {
    for (int wordBytes : {4, 8}) {
        std::vector<zqtest::PlotMember> members = zqtest::BuildPlotFamily(RichSpec(wordBytes));
        for (size_t i = 1; i < members.size(); ++i) zqtest::WriteBytes(Base() + members[i].suffix, members[i].bytes);
        // The trailer follows the geometry: overwrite each of its words in turn.
        const zqtest::MeshModel& m = RichSpec(wordBytes).mesh;
        const size_t start = static_cast<size_t>(zqtest::GeometryWordCount(m)) * wordBytes;
        for (size_t at = start; at + wordBytes <= members[0].bytes.size(); at += wordBytes) {
            for (int32_t v : {-1, INT_MAX, 1 << 24, 90001, 90100, 90000}) {
                std::vector<uint8_t> bytes = members[0].bytes;
                for (int b = 0; b < wordBytes; ++b) bytes[at + b] = 0;
                std::memcpy(&bytes[at + (wordBytes == 8 ? 0 : 0)], &v, 4);
                zqtest::WriteBytes(Base(), bytes);
                int code = zqtest::ProbePlotFamily(Base());
                ASSERT_TRUE(Acceptable(code)) << at << " = " << v << " gave " << code;
            }
        }
    }
}

// A mesh member that no longer holds its control words when a later mesh's failure brings the
// scan back to it: refused, never decoded from what the failed read left behind.
TEST_F(Damaged, MeshRestoredFromAShortenedMemberIsRefused) {
    struct Restorer : V7plotReaderImpRaw {
        using V7plotReaderImpRaw::RestoreMesh;
        using V7plotReaderImpRaw::V7plotReaderImpRaw;
    };
    Write(zqtest::PlotFamilySpec());
    Restorer r(Base(), zqextract::PlotItems());
    ASSERT_EQ(truncate(Base().c_str(), 100), 0);
    const ControlBlock saved = *r.GetControlBlock();
    ControlBlock header{};
    StateLayout layout{};
    testing::internal::CaptureStdout();
    const auto failure = zqtest::FailureOf([&] { r.RestoreMesh(0, saved, &header, &layout); });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " Error in reading Control block!!\n");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, 6);
}
