// The raw discrete-element and CPM blocks of an 8-byte family: two DES groups and a CPM section
// of two airbags, every word planted.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <zqreader/datatypes.h>

#include "double_family.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "v7plotreader_cxx/extract/item_table.h"
#include "fixtures/request_params.h"

namespace {

using zqdouble::Answer;
using zqdouble::Ask;

// The sizes of zqdouble::ParticleModel's CPM section.
constexpr int kA = 2, kB = 4, kC = 3, kD = 5, kAirbags = 2;
using zqdouble::ParticleModel;

// The model is written twice under one name: the first pass serves to learn where the DES and
// particle words start within a state, the second marks which particle words are integers. The
// reader is opened on the second result. Both offsets are word indices as zqtest::StateValue takes
// them.
struct Family {
    zqtest::TempDir dir{"double-des"};
    std::string base;
    std::int64_t desOffset = 0, particleOffset = 0;
    std::unique_ptr<V7plotReader> reader;

    explicit Family(const zqdouble::WideLayout& layout) {
        zqtest::PlotFamilySpec spec = ParticleModel();
        // Type code 1 declares the integer column of a group record.
        spec.mesh.desCpm.cpmAirbagIds[0] = 1;
        base = zqdouble::WriteFamily(dir, "d.v7p", spec, 8, &layout);
        {
            // The raw reader lives in its own block so that it is destroyed before the same path
            // is written again. The offsets taken from record 1 serve for each state the tests
            // read.
            V7plotReaderImpRaw raw(base, zqextract::PlotItems());
            desOffset = raw.stateRecords[1].desOffset;
            particleOffset = raw.stateRecords[1].particleOffset;
        }
        // The integer words of the particle blocks: the first word of each geometry record, the
        // first three of each particle record.
        const std::int64_t geometry = particleOffset, particles = particleOffset + kAirbags * kD;
        // With D = 5, words 0 and 5 of the 10 geometry words are integers. The 12 particle words
        // follow (B = 4, C = 3), and there words 3, 7 and 11 are the reals. Words outside both
        // blocks are not marked.
        spec.mesh.stateIntWord = [geometry, particles](int, std::int64_t w) {
            if (w >= geometry && w < particles) return (w - geometry) % kD == 0;
            return w >= particles && w < particles + kC * kB && (w - particles) % kB < 3;
        };
        base = zqdouble::WriteFamily(dir, "d.v7p", spec, 8, &layout);
        reader.reset(new V7plotReader(base.c_str(), "v7plot"));
    }

    // Copies the answer bit for bit into 8-byte words. The expectation is not fatal, so a refused
    // request is reported with its message and the caller still gets a vector to compare.
    std::vector<std::int64_t> Ints(int type, const V7P_Parameter& p = V7P_Parameter()) {
        const Answer a = Ask(*reader, type, p, true);
        EXPECT_TRUE(a.ok) << type << " " << a.message;
        std::vector<std::int64_t> out(a.bytes.size() / 8);
        std::memcpy(out.data(), a.bytes.data(), 8 * out.size());
        return out;
    }
    // The words are copied, not converted, so an 8-byte integer in the answer would show up as a
    // wrong real.
    std::vector<double> Reals(int type, const V7P_Parameter& p) {
        const std::vector<std::int64_t> words = Ints(type, p);
        std::vector<double> out(words.size());
        std::memcpy(out.data(), words.data(), 8 * out.size());
        return out;
    }
};

// StateValue takes the index of a word within the state, so the expected contents of a block
// follow from its offset and length alone.
std::vector<double> Planted(int state, std::int64_t first, std::int64_t n) {
    std::vector<double> out;
    for (std::int64_t w = first; w < first + n; ++w) out.push_back(zqtest::StateValue(0, state, w));
    return out;
}

using zqtest::At;

TEST(DesCpmBlocks, ControlWordsListsAndGroupBlocks) {
    // Rows 0, 1 and 3 are little-endian, big-endian, and big-endian with exchanged halves.
    for (int layout : {0, 1, 3}) {
        SCOPED_TRACE(layout);
        Family f(zqdouble::WideLayouts()[layout]);
        // The extended words and lists are those of the last group; a family of the first kind
        // holds 8 extended words, and its count says so.
        EXPECT_EQ(f.Ints(V7P_NUM_DES_EXTENDED_CONTROL), std::vector<std::int64_t>{8});
        // These are the words of the second header in ParticleModel, not of the first with its 2
        // parts and 3 elements; the type list below likewise holds the five codes of group 1.
        EXPECT_EQ(f.Ints(V7P_DES_EXTENDED_CONTROL), (std::vector<std::int64_t>{1, 1, 1, 2, 1, 1, 1, 2}));
        EXPECT_EQ(f.Ints(V7P_NUM_DES_VAR_TYPE_LIST), std::vector<std::int64_t>{5});
        EXPECT_EQ(f.Ints(V7P_DES_VAR_TYPE_LIST), (std::vector<std::int64_t>{13, 23, 33, 43, 53}));
        EXPECT_EQ(f.Ints(V7P_NUM_DES_VAR_NAME_LIST), std::vector<std::int64_t>{40});
        const std::vector<std::int64_t> names = f.Ints(V7P_DES_VAR_NAME_LIST);
        ASSERT_GE(names.size(), 8u);
        EXPECT_EQ(names[0], 'a' + 8);
        // Group 0: 2 x 2 + 3 x 3 words; group 1 after it: 1 x 1 + 2 x 2.
        EXPECT_EQ(f.Ints(V7P_NUM_DES_STATE_DATA, At(1).Des(0)), std::vector<std::int64_t>{13});
        EXPECT_EQ(f.Ints(V7P_NUM_DES_STATE_DATA, At(1).Des(1)), std::vector<std::int64_t>{5});
        EXPECT_EQ(f.Reals(V7P_DES_STATE_DATA, At(2).Des(0)), Planted(2, f.desOffset, 13));
        // Group 1 starts 13 words into the block, so a wrong size for group 0 would shift the
        // values read here.
        EXPECT_EQ(f.Reals(V7P_DES_STATE_DATA, At(1).Des(1)), Planted(1, f.desOffset + 13, 5));
        // Elements 1..2 of group 0: after the part records and one element record.
        EXPECT_EQ(f.Ints(V7P_NUM_DES_STATE_DATA, At(1).Des(0).Ids(1, 2)), std::vector<std::int64_t>{6});
        // Element ids are zero-based and the range includes both ends: ids 1 and 2 give 2 x 3 = 6
        // words, starting at word 7, after 4 part words and the 3 words of element 0.
        EXPECT_EQ(f.Reals(V7P_DES_STATE_DATA, At(1).Des(0).Ids(1, 2)), Planted(1, f.desOffset + 4 + 3, 6));
        const Answer past = Ask(*f.reader, V7P_DES_STATE_DATA, At(1).Des(2), true);
        EXPECT_EQ(past.message, "V7P_DES_STATE_DATA: ides exceeds range!");
        EXPECT_EQ(past.code, 3);
        const Answer bad = Ask(*f.reader, V7P_NUM_DES_STATE_DATA, At(1).Des(-2), true);
        EXPECT_EQ(bad.message, "V7P_NUM_DES_STATE_DATA: error ides!");
        EXPECT_EQ(Ask(*f.reader, V7P_DES_STATE_DATA, At(-1).Des(0), true).message,
                  "V7P_DES_STATE_DATA: needs var_name, ist!");
        // Group 0 has elements 0 to 2 in a state, so 3 is one past the last.
        EXPECT_EQ(Ask(*f.reader, V7P_DES_STATE_DATA, At(1).Des(0).Ids(0, 3), true).message, "idmax exceeds range");
    }
}

TEST(DesCpmBlocks, ParticleAssociationAndStateBlocks) {
    for (int layout : {0, 1, 3}) {
        SCOPED_TRACE(layout);
        Family f(zqdouble::WideLayouts()[layout]);
        EXPECT_EQ(f.Ints(V7P_NUM_CPM_GEOM_ALL_DATA), std::vector<std::int64_t>{kA * kAirbags});
        // The association words were planted as -500 - i, two for each of the two airbags.
        EXPECT_EQ(f.Ints(V7P_CPM_GEOM_ALL_DATA, At(0)), (std::vector<std::int64_t>{-500, -501, -502, -503}));
        EXPECT_EQ(f.Ints(V7P_NUM_CPM_STATE_ALL_DATA), std::vector<std::int64_t>{kB * kC});
        EXPECT_EQ(f.Ints(V7P_NUM_CPM_STATE_GEOM_ALL_DATA), std::vector<std::int64_t>{kD * kAirbags});
        // Integer words come back as reals of the same value, so the whole block reads as planted.
        EXPECT_EQ(f.Reals(V7P_CPM_STATE_GEOM_ALL_DATA, At(2)), Planted(2, f.particleOffset, kD * kAirbags));
        // The particle records follow the 5 x 2 = 10 geometry words and take 4 x 3 = 12 words. The
        // model has states 0 to 2, so the request for state 3 below is refused.
        EXPECT_EQ(f.Reals(V7P_CPM_STATE_ALL_DATA, At(1)), Planted(1, f.particleOffset + kD * kAirbags, kB * kC));
        EXPECT_EQ(Ask(*f.reader, V7P_CPM_STATE_ALL_DATA, At(3), true).message,
                  "V7P_CPM_STATE_DATA: ist exceeds range!");
    }
}

TEST(DesCpmBlocks, AFamilyWithoutThemAnswersNothingOrRefuses) {
    zqtest::TempDir dir{"double-nodes"};
    const std::string base = zqdouble::WriteFamily(dir, "p.v7p", zqdouble::BaseModel(), 8, &zqdouble::WideLayouts()[0]);
    V7plotReader reader(base.c_str(), "v7plot");
    // These counts succeed with an 8-byte zero when the section is absent, while
    // V7P_NUM_CPM_GEOM_ALL_DATA is refused in the table below. Code that asks for a count first
    // has to handle both outcomes.
    for (int type : {V7P_NUM_DES_EXTENDED_CONTROL, V7P_NUM_DES_VAR_TYPE_LIST, V7P_NUM_CPM_STATE_ALL_DATA,
                     V7P_NUM_CPM_STATE_GEOM_ALL_DATA}) {
        const Answer a = Ask(reader, type, At(1), true);
        EXPECT_TRUE(a.ok) << type;
        EXPECT_EQ(a.bytes, std::vector<unsigned char>(8, 0)) << type;
    }
    EXPECT_TRUE(Ask(reader, V7P_DES_EXTENDED_CONTROL, At(1), true).bytes.empty());
    struct Refusal {
        int type;
        const char* message;
        int code;
    };
    // The DES request differs from the CPM ones: with no groups it fails the range check on ides,
    // with code 3 instead of 8.
    for (const Refusal& r :
         {Refusal{V7P_NUM_CPM_GEOM_ALL_DATA, "V7P_NUM_CPM_GEOM_ALL_DATA: cannot read cpm data!", 8},
          Refusal{V7P_CPM_GEOM_ALL_DATA, "V7P_CPM_GEOM_ALL_DATA: cannot read cpm data!", 8},
          Refusal{V7P_CPM_STATE_ALL_DATA, "V7P_CPM_STATE_ALL_DATA: cannot read cpm data!", 8},
          Refusal{V7P_CPM_STATE_GEOM_ALL_DATA, "V7P_CPM_STATE_GEOM_ALL_DATA: cannot read cpm data!", 8},
          Refusal{V7P_DES_STATE_DATA, "V7P_DES_STATE_DATA: ides exceeds range!", 3}}) {
        const Answer a = Ask(reader, r.type, At(1), true);
        EXPECT_EQ(a.message, r.message) << r.type;
        EXPECT_EQ(a.code, r.code) << r.type;
    }
}

}  // namespace
