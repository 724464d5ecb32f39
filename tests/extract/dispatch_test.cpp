// The frame every item shares: values without a body, the state-index and id-range checks and
// their messages, and that wantDouble changes nothing.
#include "extract_test_util.h"
#include "fixtures/request_params.h"
#include "fixtures/failure.h"

using namespace extract_test;

namespace {

// One refused request and the error it must raise; what only labels the row when an expectation
// fails.
struct CheckCase {
    const char* what;
    int type;
    V7P_Parameter param;
    const char* message;
    int code;
};

using zqtest::At;

}  // namespace

TEST(Dispatch, ValuesWithoutABodyAreTypeErrors) {
    Family f(NodeSpec());
    // Asking takes a plain int and casts it, so numbers that need not be V7P_DataType enumerators,
    // such as -1, can be requested.
    for (int type : {-1, 904, 5000, 180, 184, 209, 235, 237, 241, 516, 576, 577, 581, 798, 823}) {
        EXPECT_TRUE(zqtest::FailsWith(Asking(f.reader(), type, V7P_Parameter()), 2, "Type error!")) << type;
    }
}

TEST(Dispatch, CommonChecksReportTheItemsMessages) {
    // The rows below depend on these sizes: 12 nodes allow ids 0 to 11 and 3 states allow ist 0 to
    // 2, so Ids(0, 12) and At(3) are each the first value past the end. NodeSpec sets no ids, part
    // titles or temperatures, which the rows marked absent rely on.
    zqtest::PlotFamilySpec spec = NodeSpec(12, 3);
    Family f(spec);
    // Code 3 marks a bad or missing argument, 8 data the family does not hold and 9 the missing
    // rigid bodies. Wording differs between items, so each text is pinned as it stands. The user
    // part row fails although ipart 0 is given: a user id is not ignored in favour of ipart.
    const CheckCase cases[] = {
        {"missing ist", V7P_NODE_COORDINATES, At(-1), "V7P_NODE_COORDINATES needs ist!", 3},
        {"ist past the last", V7P_NODE_COORDINATES, At(3), "V7P_NODE_COORDINATES: ist exceeds range!", 3},
        {"ist below -1", V7P_NODE_VELOCITIES, At(-2), "V7P_NODE_VELOCITIES: ist exceeds range!", 3},
        {"double coordinates", V7P_NODE_COORDINATES_DOUBLE, At(-1), "needs ist!", 3},
        {"double velocities", V7P_NODE_VELOCITIES_DOUBLE, At(-1), "V7P_NODE_VELOCITIES_DOUBLE needs ist!", 3},
        {"global energy", V7P_GLOBAL_KINETIC_ENERGY, At(-1), "need ist!", 3},
        {"global velocity", V7P_GLOBAL_VELOCITY, At(-1), "needs ist!", 3},
        {"global range", V7P_GLOBAL_TOTAL_ENERGY, At(7), "ist exceeds range!", 3},
        {"count range 0..0", V7P_NUM_NODES, At(0).Ids(0, 0), "idmax must be greater than 0", 3},
        {"data idmax -1", V7P_NODE_INITIAL_COORDINATES, At(0).Ids(5, -1), "idmax must be greater than or equal to 0",
         3},
        {"idmin -1", V7P_NODE_INITIAL_COORDINATES, At(0).Ids(-1, 3), "idmin must be greater than or equal to 0", 3},
        {"idmax < idmin", V7P_NODE_COORDINATES, At(0).Ids(4, 3), "idmax must be greater than or equal to idmin", 3},
        {"idmax = count", V7P_NODE_INITIAL_COORDINATES, At(0).Ids(0, 12), "idmax exceeds range", 3},
        {"temperatures absent", V7P_NODE_TEMPERATURE, At(0), "No temperature in database!", 8},
        {"heat flux absent", V7P_NODE_HEAT_FLUX, At(0), "No heat flux in v7plot", 8},
        {"kinetic energy density absent", V7P_NODE_KINETIC_ENERGY_DENSITY, At(0),
         "No kinetic energy density in Database", 8},
        {"part without ist", V7P_PART_INTERNAL_ENERGY, At(-1).Part(0), "need ist, ipart or ipart_user!", 3},
        {"user part without ids", V7P_PART_MASS, At(0).Part(0).UserPart(777), "No ids in database!", 8},
        {"part velocity", V7P_PART_VELOCITY, At(0).Part(-1), "needs ist, ipart or ipart_user!", 3},
        {"part index past the parts", V7P_PART_KINETIC_ENERGY, At(0).Part(5), "ipart exceeds range!", 3},
        {"part name", V7P_PART_NAME, At(0).Part(-1), "needs ipart!", 3},
        {"part titles absent", V7P_PART_NAME_STRUCT, At(0), "no data in database", 8},
        {"ids absent", V7P_NODE_IDS, At(0), "No ids in database!", 8},
        {"part ids absent", V7P_PART_IDS, At(0), "No ids in database!", 8},
        {"wall force", V7P_RIGID_WALL_FORCE, At(0), "V7P_RIGID_WALL_FORCE needs ist, i_rigid_wall!", 3},
        {"no rigid bodies", V7P_NUM_NODES_IN_RIGID_BODY_MOTION, At(0), "No rigid body in database!", 9},
        {"motion without ist", V7P_RIGID_BODY_STATE_DATA_IN_RIGID_BODY_MOTION, At(-1),
         "V7P_RIGID_BODY_STATE_DATA_IN_RIGID_BODY_MOTION needs ist", 3},
        {"double motion range", V7P_RIGID_BODY_STATE_DATA_DOUBLE_IN_RIGID_BODY_MOTION, At(3),
         "V7P_RIGID_BODY_STATE_DATA_DOUBLE_IN_RIGID_BODY_MOTION: ist exceeds range!", 3},
        {"new geometry state range", V7P_NEW_GEOM_STATE, At(3), "V7P_NEW_GEOM_STATE: ist exceeds range!", 3},
    };
    // All rows share one reader, so every request after the first also runs on a reader that has
    // just refused one.
    for (const CheckCase& c : cases) {
        EXPECT_TRUE(zqtest::FailsWith(Asking(f.reader(), c.type, c.param), c.code, c.message)) << c.what;
    }
}

TEST(Dispatch, OneNodeRangeIsAcceptedByDataItems) {
    Family f(NodeSpec());
    // Both ends of a range are included, so 0..0 is one node, though V7P_NUM_NODES refuses that
    // same range. The buffer has room for two nodes and starts at -1, so a second node written by
    // mistake would show in v[3].
    const auto v = f.Get<float>(V7P_NODE_INITIAL_COORDINATES, At(0).Ids(0, 0), 6, -1.0f);
    EXPECT_EQ(v[0], zqtest::NodeCoord(0, 0));
    EXPECT_EQ(v[2], zqtest::NodeCoord(0, 2));
    EXPECT_EQ(v[3], -1.0f);  // one node only
}

TEST(Dispatch, WantDoubleChangesNothing) {
    Family f(NodeSpec());
    for (int type : {V7P_NODE_COORDINATES, V7P_GLOBAL_VELOCITY, V7P_TIMES, V7P_TITLE}) {
        // Equal zero filling makes the untouched tails match. Coordinates take 12 x 3 x 4 = 144
        // bytes; had the flag widened them to doubles, the 288 bytes would still fit and show as a
        // difference.
        std::vector<char> a(1024, 0), b(1024, 0);
        f.reader().GetData(static_cast<V7P_DataType>(type), a.data(), At(1), false);
        f.reader().GetData(static_cast<V7P_DataType>(type), b.data(), At(1), true);
        EXPECT_EQ(a, b) << type;
    }
}

TEST(Dispatch, ErrorsLeaveTheReaderUsable) {
    Family f(NodeSpec());
    // The refused item is a _DOUBLE one and the next request is for floats, so a word size left
    // over from the failure would spoil the values.
    EXPECT_TRUE(zqtest::FailsWith(Asking(f.reader(), V7P_NODE_INITIAL_COORDINATES_DOUBLE, At(0).Ids(0, 99)), 3));
    // The conversion settings are back: 4-byte values come out right.
    const auto v = f.Get<float>(V7P_NODE_INITIAL_COORDINATES, V7P_Parameter(), 36);
    EXPECT_EQ(v[1], zqtest::NodeCoord(0, 1));
}
