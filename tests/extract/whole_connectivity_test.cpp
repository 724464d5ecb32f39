// A whole class's connectivity on a fresh reader: read through the thread's scratch room and expanded
// into the answer over several reads of the class, with no piece of the reader's paged in for it.
#include <cstdint>
#include <vector>

#include "extract_test_util.h"

using namespace extract_test;

namespace {

// Elements a class: more than one read of about 256 KB holds (7,281 solid records of 4-byte words).
constexpr int kElements = 20000;

zqtest::PlotFamilySpec ClassesSpec(int wordBytes) {
    zqtest::PlotFamilySpec spec;
    spec.format.wordBytes = wordBytes;
    zqtest::MeshModel& m = spec.mesh;
    m.numNodes = 4 * kElements + 8;
    m.numSolids = m.numTshells = m.numBeams = m.numShells = kElements;
    m.numSolidMats = m.numTshellMats = m.numBeamMats = m.numShellMats = 3;
    m.numStates = 1;
    m.elements.connectivityWord = [](int cls, int e, int k) -> std::int32_t {
        const int words[] = {9, 9, 6, 5};
        if (k == words[cls] - 1) return 1 + (e / 7 + cls) % 3;  // the part, in runs of 7
        return 1 + (4 * e + 3 * k + cls) % (4 * kElements + 8);
    };
    return spec;
}

}  // namespace

TEST(WholeConnectivity, ExpandedInTheAnswerOnAFreshReader) {
    struct Class {
        int type, storedWords, answerWords;
    };
    const Class classes[] = {{V7P_SOLID_CONNECTIVITY_MAT, 9, 11},
                             {V7P_TSHELL_CONNECTIVITY_MAT, 9, 11},
                             {V7P_BEAM_CONNECTIVITY_THIRD_MAT, 6, 6},
                             {V7P_SHELL_CONNECTIVITY_MAT, 5, 9}};
    for (int wordBytes : {4, 8}) {
        for (int cls = 0; cls < 4; ++cls) {
            SCOPED_TRACE(testing::Message() << "word bytes " << wordBytes << ", class " << cls);
            Family f(ClassesSpec(wordBytes));
            const Class& c = classes[cls];
            const auto word = f.mesh().elements.connectivityWord;
            const std::vector<std::int32_t> got =
                f.Get<std::int32_t>(c.type, At(0), static_cast<std::size_t>(c.answerWords) * kElements, -7);
            std::int64_t wrong = 0;
            for (int e = 0; e < kElements; ++e) {
                const std::int32_t* rec = got.data() + static_cast<std::size_t>(c.answerWords) * e;
                for (int k = 0; k < c.answerWords; ++k) {
                    std::int32_t want = 0;
                    if (k == c.answerWords - 1)
                        want = word(cls, e, c.storedWords - 1);
                    else if (k < c.storedWords - 1 && (c.answerWords == c.storedWords || k < (cls == 3 ? 4 : 8)))
                        want = word(cls, e, k);
                    wrong += rec[k] != want;
                }
            }
            EXPECT_EQ(wrong, 0);
            // No piece of the reader's was paged in.
            EXPECT_EQ(f.reader().pieceBuffer.capacity(), 0u);
        }
    }
}
