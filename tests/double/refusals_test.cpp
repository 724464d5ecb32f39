// What the double-precision reader refuses, as a table: the values without a body, the state
// and id-range checks, and the indexes it checks where a file would otherwise be read out of
// range.

#include <gtest/gtest.h>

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

// One row of the table: a request and the exact message and code it must be refused with. Both are
// compared for equality, so rewording a message in the reader breaks its row.
struct Refusal {
    int type;
    V7P_Parameter param;
    const char* message;
    int code;
};

using zqtest::At;

// An 8-byte family on disk with an open reader on it. Members are destroyed in reverse order, so
// the reader goes before the directory that holds its files; keep `dir` declared first.
struct Wide {
    zqtest::TempDir dir{"double-refusals"};
    std::string base;
    std::unique_ptr<V7plotReader> reader;
    explicit Wide(zqtest::PlotFamilySpec spec = zqdouble::BaseModel()) {
        // The 8 is the word size in bytes: want-double reaches the double-precision reader only on
        // a family of 8-byte words, while a 4-byte one would be answered by widening.
        base = zqdouble::WriteFamily(dir, "m.v7p", spec, 8, &zqdouble::WideLayouts()[0]);
        reader.reset(new V7plotReader(base.c_str(), "v7plot"));
    }
};

TEST(DoubleRefusals, ValuesWithoutABodyAnswerTypeError) {
    Wide w;
    // Values the single-precision reader answers, and the derived values of the chain.
    const int noBody[] = {5,   31,  32,  180, 184, 186, 190, 209, 227, 229, 235, 237, 241, 246, 259, 261,
                          266, 271, 291, 299, 314, 316, 318, 320, 354, 360, 368, 381, 392, 459, 516, 581,
                          596, 600, 638, 685, 719, 725, 731, 737, 798, 814, 823, 902, 903, 904};
    for (int type : noBody) {
        // State, point and history variable are all given, so the refusal comes from the type and
        // not from a missing index.
        const Answer a = Ask(*w.reader, type, At(1, 0, 0), true);
        EXPECT_FALSE(a.ok) << type;
        EXPECT_EQ(a.message, "Type error!") << type;
        EXPECT_EQ(a.code, 2) << type;
    }
}

TEST(DoubleRefusals, StateIdRangeAndIndexChecks) {
    Wide w;
    // States count from 0, so this number is itself the first index past the end, which the rows
    // below use as At(states).
    const int states = zqdouble::BaseModel().mesh.numStates;
    // The range 0 to 0 is refused for its idmax even on a plain count; 0 to 1000 below gets past
    // that check and fails against the size of the model instead.
    V7P_Parameter range = At(1);
    range.idmin = 0;
    range.idmax = 0;
    V7P_Parameter tooFar = At(1);
    tooFar.idmin = 0;
    tooFar.idmax = 1000;
    V7P_Parameter part = At(1);
    part.ipart = 1000;
    V7P_Parameter wall = At(1);
    wall.i_rigid_wall = 3;
    // An ist of -1 counts as not given and draws "needs ist!", while -2 is a given value out of
    // range. Code 3 marks a bad parameter, code 8 data the database does not hold.
    const std::vector<Refusal> rows = {
        {V7P_NODE_COORDINATES, At(-1), "V7P_NODE_COORDINATES needs ist!", 3},
        {V7P_NODE_COORDINATES, At(-2), "V7P_NODE_COORDINATES: ist exceeds range!", 3},
        {V7P_NODE_COORDINATES, At(states), "V7P_NODE_COORDINATES: ist exceeds range!", 3},
        {V7P_NODE_VELOCITIES, At(-1), "V7P_NODE_VELOCITIES needs ist!", 3},
        {V7P_NUM_NODES, range, "idmax must be greater than 0", 3},
        {V7P_NODE_COORDINATES, tooFar, "idmax exceeds range", 3},
        {V7P_NODE_TEMPERATURE, At(-1), "needs ist!", 3},
        {V7P_NODE_TEMPERATURE_DOUBLE, At(-1), "V7P_NODE_TEMPERATURE needs ist!", 3},
        {V7P_NODE_TEMPERATURE_DOUBLE, At(states), "V7P_NODE_TEMPERATURE: ist exceeds range!", 3},
        {V7P_NODE_HEAT_FLUX, At(1), "No heat flux in v7plot", 8},
        {V7P_SHELL_STRESS, At(-1, 0), "V7P_SHELL_STRESS needs ist, ipt!", 3},
        {V7P_SHELL_STRESS, At(1, 5), "V7P_SHELL_STRESS: ipt exceeds range!", 3},
        {V7P_SHELL_HISTORY_VAR, At(1, 0, 0), "V7P_SHELL_HISTORY_VAR: no shell history var in database!", 8},
        {V7P_SOLID_STRESS, At(states, 0), "V7P_SOLID_STRESS: ist exceeds range!", 3},
        {V7P_PART_MASS, part, "ipart exceeds range!", 3},
        {V7P_PART_NAME, part, "ipart exceeds range!", 3},
        {V7P_RIGID_WALL_FORCE, wall, "V7P_RIGID_WALL_FORCE: i_rigid_wall exceeds range!", 3},
        {V7P_EXTRA_CONTROL, At(0), "No extra control in database!", 8},
    };
    // The rows share one reader, so each request after the first also runs on a reader that has
    // just refused.
    for (const Refusal& r : rows) {
        const Answer a = Ask(*w.reader, r.type, r.param, true);
        EXPECT_FALSE(a.ok) << r.type << " " << r.message;
        EXPECT_EQ(a.message, r.message) << r.type;
        EXPECT_EQ(a.code, r.code) << r.type;
    }
}

TEST(DoubleRefusals, ThreeTemperaturesRefuseAPointOutsideThem) {
    zqtest::PlotFamilySpec spec = zqdouble::BaseModel();
    // With three temperatures per node the valid points are 0, 1 and 2.
    spec.mesh.temperatureCode = 3;
    Wide w(spec);
    for (int type : {V7P_NODE_TEMPERATURE, V7P_NODE_TEMPERATURE_DOUBLE}) {
        // One value just below the valid points and one just above them.
        for (int ipt : {-1, 3}) {
            const Answer a = Ask(*w.reader, type, At(1, ipt), true);
            EXPECT_EQ(a.code, 3) << type << " " << ipt;
        }
        // The last valid point answers, so the refusals above come from the point and not from the
        // item.
        EXPECT_TRUE(Ask(*w.reader, type, At(1, 2), true).ok) << type;
    }
}

TEST(DoubleRefusals, CountsAreEightBytesAndWantDoubleFalseChangesNothing) {
    zqtest::TempDir dir{"double-direct"};
    const std::string base = zqdouble::WriteFamily(dir, "m.v7p", zqdouble::BaseModel(), 8, &zqdouble::WideLayouts()[1]);
    // Built directly, without the front class, so the wantDouble argument reaches this reader's
    // own GetData.
    V7plotReaderImpRawDouble reader(base, zqextract::PlotItems());
    for (int type : {V7P_NUM_NODES, V7P_NUM_SHELL, V7P_NUM_STATES, V7P_NUM_PARTS}) {
        // The fills differ, so eight bytes left unwritten in both buffers could not compare equal.
        std::vector<char> a(16, '\x33'), b(16, '\x44');
        reader.GetData(static_cast<V7P_DataType>(type), a.data(), V7P_Parameter(), false);
        reader.GetData(static_cast<V7P_DataType>(type), b.data(), V7P_Parameter(), true);
        EXPECT_EQ(std::vector<char>(a.begin(), a.begin() + 8), std::vector<char>(b.begin(), b.begin() + 8)) << type;
        // The ninth byte keeps its fill, so the count takes no more than eight bytes.
        EXPECT_EQ(a[8], '\x33') << type;
        // The low byte comes first: a count of 8 reads 08 00 00 00 00 00 00 00. A four-byte write
        // would leave the fill in a[4].
        EXPECT_GT(a[0], 0) << type;
        EXPECT_EQ(a[4], 0) << type;  // the high half of a small count
    }
}

// The 8-byte reader answers whole models only: with a part named, the items a host sizes by the
// part are refused instead of overrunning its buffer; part-level items still answer by index.
TEST(DoubleRefusals, PartSelectionOfNodeAndElementItemsIsRefused) {
    // The part is named in three ways, by index, by user id and as a set, and each must be refused
    // on its own.
    Wide w;
    V7P_Parameter byIndex = At(0);
    byIndex.ipart = 0;
    V7P_Parameter byId = At(0);
    byId.ipart_user = 1;
    V7P_Parameter bySet = At(0);
    bySet.ipart_set = {1};
    for (const V7P_Parameter& p : {byIndex, byId, bySet})
        for (int type : {V7P_NODE_INITIAL_COORDINATES, V7P_NODE_COORDINATES, V7P_SHELL_STRESS}) {
            const Answer a = Ask(*w.reader, type, p, true);
            EXPECT_FALSE(a.ok) << type;
            EXPECT_EQ(a.message, "Type error!") << type;
            EXPECT_EQ(a.code, 2) << type;
        }
    EXPECT_TRUE(Ask(*w.reader, V7P_PART_NAME, byIndex, true).ok);
}

}  // namespace
