// Caller fields at the edges of int, through the front class: refused with an exception code,
// never computed past.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/request_params.h"
#include "fixtures/failure.h"

namespace {

// code 0: answered.
struct BoundsCase {
    V7P_DataType type;
    V7P_Parameter param;
    int code;
    const char* label;
};

int Outcome(V7plotReader& reader, const BoundsCase& c, std::vector<char>& buf) {
    const auto failure = zqtest::FailureOf([&] { reader.GetData(c.type, buf.data(), c.param, false); });
    return failure ? failure->code : 0;
}

using zqtest::At;

TEST(ParameterBounds, PartIndexWithoutASuccessorIsRefused) {
    zqtest::TempDir dir{"bounds"};
    zqtest::PlotFamilySpec spec;
    spec.mesh.numStates = 3;
    const std::string base = dir.file("model.v7p");
    zqtest::WritePlotFamily(spec, base);
    V7plotReader reader(base.c_str(), "v7plot");

    const BoundsCase cases[] = {
        // The whole model's refusal comes first: the family stores no heat flux.
        {V7P_NODE_HEAT_FLUX, At(0x5f200101), 8, "node item, whole model, huge state"},
        {V7P_NODE_HEAT_FLUX, At(0x5f200101).Part(INT_MAX), 8, "node item, huge state"},
        {V7P_NODE_COORDINATES, At(0).Part(INT_MAX), 2, "node item"},
        {V7P_SHELL_STRESS, At(0, 0).Part(INT_MAX), 2, "element item"},
        {V7P_IS_SHELL, At(0).Part(INT_MAX), 0, "class query"},
        {V7P_NUM_SOLID_PART, At(0).Part(INT_MAX), 0, "count query"},
    };
    std::vector<char> buf(4096);
    for (const BoundsCase& c : cases) {
        EXPECT_EQ(Outcome(reader, c, buf), c.code) << c.label;
        // The last index is refused as any other index past the parts.
        BoundsCase past = c;
        past.param.ipart = 1000;
        EXPECT_EQ(Outcome(reader, past, buf), c.code) << c.label << " (index 1000)";
        // The length may answer; a refusal of it has the same code.
        if (const auto length = zqtest::FailureOf([&] { reader.GetDataLength(c.type, c.param); }))
            EXPECT_EQ(length->code, c.code) << c.label << " (length)";
    }
}

}  // namespace
