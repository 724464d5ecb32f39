// The fluid-structure, blast and second fluid-structure views: result words picked from the
// segment records, geometry items that answer (and fail) exactly as the interface-force items.
#include "interface_force/interface_test_support.h"
#include "v7plotreader_cxx/core/datatype_names.h"
#include "fixtures/failure.h"

namespace zqtest {
namespace {

// Both ends are item codes and belong to the range. An item's distance from `first` is taken as
// the index of its word in the segment record, so the codes between must stay consecutive and in
// word order.
struct WordFamily {
    int first, last;
};
const WordFamily kWordFamilies[] = {
    {FSIFOR_NORMAL_INTERFACE_PRESSURE, FSIFOR_Z_INTERFACE_VELOCITY},
    {BLSTFOR_EFFECTIVE_PRESSURE, BLSTFOR_Z_VELOCITY_OF_BLAST_WIND},
    {FSIFOR2_PRESSURE, FSIFOR2_VZ_P},
};

TEST(FluidStructureWords, EachItemPicksItsWordOrRefusesPastTheRecord) {
    for (int width : {8, 13}) {
        zqfix::InterfaceFamilySpec s;
        s.fileType = 8;
        s.words = width;
        InterfaceFamily f(s);
        for (const WordFamily& fam : kWordFamilies)
            for (int type = fam.first; type <= fam.last; ++type) {
                const int k = type - fam.first;
                SCOPED_TRACE(std::to_string(type) + " width " + std::to_string(width));
                // At width 8 the item at offset 8 is the first to be refused; at width 13 the same
                // item reads word 8.
                if (k >= width) {
                    f.ExpectError(type, At(1), std::string(zqreader::DataTypeName(type)) + " doesn't exist!", 8);
                    continue;
                }
                // One word per segment, so the three default segments give three floats.
                EXPECT_EQ(f.Get<float>(type, At(1), 3), PlantedWindow(s, 1, k, 1));
            }
        // The default family has states 0 and 1, so -1 counts as no state given and 2 as past the
        // end, each with its own message.
        f.ExpectError(FSIFOR_X_FORCE, At(-1), "needs ist!", 3);
        f.ExpectError(BLSTFOR_WAVE_INDEX, At(2), "ist exceeds range!", 3);
    }
}

TEST(FluidStructureWords, ForwardersAnswerAndFailAsTheirInterfaceItem) {
    zqfix::InterfaceFamilySpec s;
    s.fileType = 8;
    s.words = 8;
    s.numbering = zqfix::Numbering::Header10;
    s.midsideSegments = {2};
    InterfaceFamily f(s);
    const int views[] = {FSIFOR_NUM_STATES, BLSTFOR_NUM_STATES, FSIFOR2_NUM_STATES};
    const V7P_Parameter requests[] = {At(0), At(1), At(-1), At(5)};
    for (int view : views)
        for (int n = 0; n < 14; ++n)
            for (const V7P_Parameter& p : requests) {
                // Items are paired by position: the view's n-th code against the n-th
                // interface-force code, which needs both enumerations in the same order.
                const int type = view + n;
                const int twin = INF_NUM_STATES + n;
                SCOPED_TRACE(std::to_string(type) + " ist " + std::to_string(p.ist));
                // Equal fill in both buffers makes a byte written by only one of the two items
                // show up as a difference.
                std::vector<unsigned char> a(4096, 0xA5), b(4096, 0xA5);
                const auto fa = zqtest::FailureOf([&] {
                    f.reader->GetData(static_cast<V7P_DataType>(type), reinterpret_cast<char*>(a.data()), p, false);
                });
                const auto fb = zqtest::FailureOf([&] {
                    f.reader->GetData(static_cast<V7P_DataType>(twin), reinterpret_cast<char*>(b.data()), p, false);
                });
                EXPECT_EQ(fa, fb);
                EXPECT_EQ(a, b);
            }
}

}  // namespace
}  // namespace zqtest
