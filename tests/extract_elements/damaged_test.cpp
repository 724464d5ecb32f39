// Families whose element control words lie: every element item either answers within the
// buffer its class count sizes, or refuses with an exception. The sanitizers watch the reads.
#include "element_test_support.h"
#include "fixtures/failure.h"

#include <algorithm>
#include <climits>
#include <map>
#include <set>

using namespace zqtest;

namespace {

// Type or usage (2), parameter (3), short read (4), malformed (6), not stored (8), class absent (9).
const std::set<int> kRefusalCodes = {2, 3, 4, 6, 8, 9};

zqfix::ElementFamilySpec RichModel() {
    zqfix::ElementFamilySpec s;
    s.numStates = 2;
    s.numSolids = 2;
    s.solidWords = 26;
    s.solidHistory = 19;
    s.tenNode = true;
    s.numTshells = 1;
    s.tshellWords = 2 * 8 + 12;  // two points of 8 words, the surface strains
    s.numBeams = 2;
    s.beamWords = 26;
    s.numShells = 3;
    s.shellWords = 40;
    s.shellPoints = 2;
    s.shellHistory = 1;
    s.shellFlags[2] = s.shellFlags[3] = 1;
    s.numShells8 = 1;
    s.materialTypes = {1, 20};
    s.shellMats = {1, 2, 1};
    s.deletion = 2;
    s.numSph = 2;
    s.sphFlags = {10, 1, 1, 6, 1, 1, 1, 1, 12, 1};
    s.extraWords = {1, 0, 0, 0};
    return s;
}

// The entities an item of this type answers for, as a caller sizing its buffer asks.
int CountFor(V7plotReaderImpRaw& r, int type) {
    int countType = -1;
    if (type >= 238 && type <= 265) countType = V7P_NUM_SOLID;
    if (type >= 272 && type <= 292) countType = V7P_NUM_TSHELL;
    if (type >= 300 && type <= 317) countType = V7P_NUM_BEAM;
    if (type >= 321 && type <= 355) countType = V7P_NUM_SHELL;
    if (type >= 370 && type <= 380) countType = V7P_NUM_SPH;
    if (countType < 0) return 64;
    std::int32_t n = 0;
    V7P_Parameter p;
    r.GetData(static_cast<V7P_DataType>(countType), reinterpret_cast<char*>(&n), p, false);
    return n;
}

// What the requests of AskEverything came to.
struct Outcomes {
    int answered = 0;                // true or false, within the room its class count sizes
    std::map<int, int> refusedByCode;  // V7plotException codes
    std::set<int> malformed;           // the types refused as a malformed file (code 6)
};

constexpr std::int32_t kGuard = 0x5a5a5a5a;

Outcomes AskEverything(V7plotReaderImpRaw& r) {
    Outcomes out;
    const std::pair<int, int> ranges[] = {{42, 102},  {236, 265}, {270, 292}, {298, 317},
                                          {319, 355}, {361, 380}, {850, 874}};
    for (const auto& range : ranges)
        for (int type = range.first; type <= range.second; ++type) {
            int n = 0;
            if (const auto failure = zqtest::FailureOf([&] { n = CountFor(r, type); })) {
                ++out.refusedByCode[failure->code];
                continue;
            }
            if (n < 0 || n > 100000) continue;  // no caller could size a buffer for it
            // Records of up to 20 words; 64 entities of room for the items without a class count,
            // then 64 guard words that no answer may reach.
            const std::size_t room = static_cast<std::size_t>(std::max(n, 64)) * 20;
            std::vector<std::int32_t> buf(room + 64, kGuard);
            for (int ist : {0, 1})
                for (int ipt : {0, 1}) {
                    V7P_Parameter p;
                    p.ist = ist;
                    p.ipt = ipt;
                    p.ihv = 0;
                    if (const auto failure = zqtest::FailureOf([&] {
                            r.GetData(static_cast<V7P_DataType>(type), reinterpret_cast<char*>(buf.data()), p, false);
                        })) {
                        ++out.refusedByCode[failure->code];
                        if (failure->code == 6) out.malformed.insert(type);
                    } else {
                        ++out.answered;
                    }
                    const auto written = std::find_if(buf.begin() + static_cast<std::ptrdiff_t>(room), buf.end(),
                                                      [](std::int32_t w) { return w != kGuard; });
                    EXPECT_EQ(written, buf.end()) << "type " << type << " state " << ist << " point " << ipt
                                                  << " wrote past the room of " << n << " entities";
                }
        }
    return out;
}

}  // namespace

TEST(ElementDamage, LyingControlWordsNeverReadOutOfBounds) {
    const int words[] = {23, 27, 28, 30, 31, 33, 34, 35, 36, 37, 40, 42, 43, 45, 46, 47, 55, 56, 64, 65, 66, 67};
    const std::int32_t hostile[] = {-1, INT_MIN, INT_MAX, 1 << 20, 3};
    TempDir dir("element_damage");
    const std::string base = dir.path() + "/v7plot";
    for (int word : words)
        for (std::int32_t v : hostile) {
            zqtest::PlotFamilySpec spec = zqfix::ToPlotFamily(RichModel());
            if (word < 64)
                spec.mesh.controlOverrides[word] = v;
            else
                spec.mesh.extraControlWords[static_cast<std::size_t>(word - 64)] = v;
            zqtest::WritePlotFamily(spec, base);
            std::unique_ptr<V7plotReaderImpRaw> r;
            if (zqtest::FailureOf([&] { r = std::make_unique<V7plotReaderImpRaw>(base, zqextract::PlotItems()); }))
                continue;
            SCOPED_TRACE("control word " + std::to_string(word) + " = " + std::to_string(v));
            const Outcomes o = AskEverything(*r);
            // A lie is answered within its room or refused as a file fault or a request the family
            // cannot serve; nothing else leaves the reader.
            for (const auto& refused : o.refusedByCode)
                EXPECT_TRUE(kRefusalCodes.count(refused.first)) << "code " << refused.first;
        }
}

TEST(ElementDamage, TheIntactModelAnswersEveryItem) {
    Family f(RichModel());
    const Outcomes o = AskEverything(*f.reader);
    EXPECT_EQ(f.Int(V7P_NUM_SHELL), 3);
    // Every class of the model is present and its items answer; what is refused is a request
    // the item cannot serve (derived or double items of the chain: 2; no such point or variable:
    // 3; not stored: 8; class absent: 9), never a short read, and nothing of the intact model is
    // refused as malformed.
    EXPECT_GE(o.answered, 300);
    for (const auto& refused : o.refusedByCode)
        EXPECT_TRUE(kRefusalCodes.count(refused.first) && refused.first != 4) << "code " << refused.first;
    EXPECT_EQ(o.malformed, std::set<int>{});
}
