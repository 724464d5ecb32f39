// Model-level items: state table, geometry states, globals, parts, nodes and node vectors.

#include <cstring>

#include "tests/v7zqdareader/archive_harness.h"

using namespace zqdareadertest;
using zqtest::ArchiveNodes;

TEST(ZqdaModelItems, StateTableAndGeometryStates) {
    Archive& a = Shared();
    EXPECT_EQ(a.Int(V7P_NUM_STATES), 5);
    const std::vector<float> times = a.Get<float>(V7P_TIMES, V7P_Parameter(), 5);
    EXPECT_FLOAT_EQ(times[3], 0.503f);
    const int geom[] = {0, 0, 2, 2, 4};
    const int newGeom[] = {0, 0, 1, 0, 1};
    for (int ist = 0; ist < 5; ++ist) {
        SCOPED_TRACE(ist);
        EXPECT_EQ(a.Int(V7P_NEW_GEOM_STATE, At(ist)), geom[ist]);
        EXPECT_EQ(a.Int(V7P_NEW_GEOM, At(ist)), newGeom[ist]);
        EXPECT_EQ(a.Int(V7P_NUM_NODES, At(ist)), ArchiveNodes(geom[ist]));
        const std::vector<int> ids = a.Get<int>(V7P_NODE_IDS, At(ist), ArchiveNodes(geom[ist]));
        EXPECT_EQ(ids.back(), zqtest::ArchiveNodeId(geom[ist], ArchiveNodes(geom[ist]) - 1));
        EXPECT_EQ(a.Int(V7P_NUM_SOLID, At(ist)), geom[ist] == 4 ? 6 : 7);
    }
    EXPECT_EQ(a.Int(V7P_NEW_GEOM_STATE, At(-1)), 0);
}

TEST(ZqdaModelItems, WholeAndSliceItems) {
    Archive& a = Shared();
    const std::vector<char> title = a.Get<char>(V7P_TITLE, V7P_Parameter(), 80);
    EXPECT_EQ(std::string(title.data()), "converted archive fixture");
    EXPECT_EQ(static_cast<unsigned char>(a.Get<char>(V7P_CONTROL, V7P_Parameter(), 256)[200]), 200);
    // The three extra control words control word 57 counts, of the 64 kept.
    EXPECT_EQ(a.Int(V7P_NUM_EXTRA_CONTROL), 3);
    EXPECT_EQ(static_cast<unsigned char>(a.Get<char>(V7P_EXTRA_CONTROL, V7P_Parameter(), 12)[0]), 255);
    EXPECT_EQ(static_cast<unsigned char>(a.Get<char>(V7P_EXTRA_CONTROL, V7P_Parameter(), 12)[11]), 244);
    EXPECT_EQ(a.Int(V7P_NUM_TEMPERATURE), 2);
    EXPECT_EQ(a.Int(V7P_NUM_PARTS), 3);
    EXPECT_EQ(a.Get<int>(V7P_PART_IDS, V7P_Parameter(), 3), (std::vector<int>{11, 22, 33}));
    EXPECT_EQ(a.Int(V7P_NUM_PART_NAME), 3);
    EXPECT_EQ(std::string(a.Get<char>(V7P_PART_NAME, At(0, -1).Part(1), 80).data()), "part 22");
    const std::vector<char> full = a.Get<char>(V7P_PART_NAME, At(0, -1).Part(2), 80, 'Z');
    EXPECT_EQ(full[79], 'x');  // exactly 80 characters, no terminator
    const std::vector<char> structs = a.Get<char>(V7P_PART_NAME_STRUCT, V7P_Parameter(), 84 * 3);
    EXPECT_EQ(std::string(structs.data() + 84 + 4), "part 22");
    EXPECT_EQ(a.Int(V7P_NUM_USER_NUMBER_CONTROL), 3);
    EXPECT_EQ(a.Get<int>(V7P_USER_NUMBER_CONTROL, V7P_Parameter(), 3), (std::vector<int>{7, 8, 9}));

    EXPECT_EQ(
        a.Get<float>(V7P_GLOBAL_VELOCITY, At(2), 3),
        (std::vector<float>{zqtest::ArchiveGlobal(2, 3), zqtest::ArchiveGlobal(2, 4), zqtest::ArchiveGlobal(2, 5)}));
    EXPECT_EQ(a.Get<float>(V7P_GLOBAL_TOTAL_ENERGY, At(4), 1)[0], zqtest::ArchiveGlobal(4, 2));
    EXPECT_EQ(a.Get<float>(V7P_PART_MASS, At(3, -1).Part(1), 1)[0], zqtest::ArchivePartValue(3, 1, 2));
    EXPECT_EQ(a.Get<float>(V7P_PART_VELOCITY, At(3, -1).Part(2), 3)[1], zqtest::ArchivePartValue(3, 2, 5));
    EXPECT_EQ(a.Get<float>(V7P_PART_INTERNAL_ENERGY, At(1, -1).Part(0), 1)[0], zqtest::ArchivePartValue(1, 0, 0));

    // Temperature layer 1 of state 4 (geometry 4).
    const std::vector<float> t1 = a.Get<float>(V7P_NODE_TEMPERATURE, At(4, 1), ArchiveNodes(4));
    EXPECT_EQ(t1[5], zqtest::ArchiveTemperature(4, 1, 5));
    EXPECT_EQ(a.Get<float>(V7P_NODE_HEAT_FLUX, At(2), 3 * ArchiveNodes(2))[3 * 7 + 2],
              zqtest::ArchiveTemperature(2, 9, 7) + 2.0f);
}

TEST(ZqdaModelItems, FlagsAndItemsNeverStored) {
    Archive& a = Shared();
    struct Case {
        V7P_DataType type;
        char expected;
    };
    const Case cases[] = {{V7P_IS_ADAPTIVE, 0},           {V7P_HAS_TEMPERATURE, 1},        {V7P_HAS_HEAT_FLUX, 1},
                          {V7P_HAS_SOLID_STRESS, 1},      {V7P_HAS_SHELL_MX, 0},           {V7P_HAS_TSHELL_STRESS, 1},
                          {V7P_HAS_SHELL_THICKNESS, 0},   {V7P_HAS_BEAM_AXIAL_STRAIN, 0}};
    for (const Case& c : cases) EXPECT_EQ(a.Get<char>(c.type, V7P_Parameter(), 1, 'u')[0], c.expected) << c.type;
    // The double-precision node items are never stored: refused as not stored, the buffer as it was.
    double d = -1.0;
    EXPECT_TRUE((zqtest::FailsWith<V7plotException, ZQDAWriterException>(
        [&] { a.reader->GetData(V7P_NODE_COORDINATES_DOUBLE, reinterpret_cast<char*>(&d), At(1), false); }, 8,
        "No double-precision node values in v7zqda")));
    EXPECT_EQ(d, -1.0);
}

TEST(ZqdaModelItems, NodeVectorsExpandReducedFields) {
    Archive& a = Shared();
    for (int ist : {0, 3}) {
        SCOPED_TRACE(ist);
        const int geom = ist == 3 ? 2 : 0;
        const int n = ArchiveNodes(geom);
        const std::vector<float> coord = Flat(a.Get<V7P_Vector>(V7P_NODE_COORDINATES, At(ist), n));
        const std::vector<float> velocity = Flat(a.Get<V7P_Vector>(V7P_NODE_VELOCITIES, At(ist), n));
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(coord[3 * i + c], zqtest::ArchiveNodeVector(ist, 0, i).components[c]);
                const float v =
                    zqtest::ArchiveVelocityKept(ist, i) ? zqtest::ArchiveNodeVector(ist, 1, i).components[c] : 0.0f;
                EXPECT_EQ(velocity[3 * i + c], v) << i;
            }
    }
    // Initial coordinates: those of the geometry of the state asked (the first without a state),
    // as the plot family answers them.
    for (int ist : {-1, 0, 1, 2, 3, 4}) {
        SCOPED_TRACE(ist);
        const int geom = ist < 2 ? 0 : ist < 4 ? 2 : 4;
        const int n = ArchiveNodes(geom);
        EXPECT_EQ(a.reader->GetDataLength(V7P_NODE_INITIAL_COORDINATES, At(ist)), n);
        const std::vector<float> initial = Flat(a.Get<V7P_Vector>(V7P_NODE_INITIAL_COORDINATES, At(ist), n));
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(initial[3 * i + c], zqtest::ArchiveInitialCoord(geom, i).components[c]) << i;
    }
}

TEST(ZqdaModelItems, InternalIds) {
    Archive& a = Shared();
    V7P_Parameter p = At(3);
    p.iuser = zqtest::ArchiveNodeId(2, 21);
    EXPECT_EQ(a.Int(V7P_NODE_INTERNAL_ID, p), 21);
    V7P_Parameter part;
    part.iuser = 33;
    EXPECT_EQ(a.Int(V7P_PART_INTERNAL_ID, part), 2);
    V7P_Parameter solid = At(0, -1).Part(2);
    solid.iuser = zqtest::ArchiveElementId(0, zqtest::kArchiveSolid, 4);
    EXPECT_EQ(a.Int(V7P_SOLID_INTERNAL_ID, solid), 1);  // counted within the part
    part.iuser = 44;
    EXPECT_TRUE((zqtest::FailsWith<V7plotException, ZQDAWriterException>([&] { a.Int(V7P_PART_INTERNAL_ID, part); }, 10,
                                                                         "iuser is not found")));
    EXPECT_TRUE((zqtest::FailsWith<V7plotException, ZQDAWriterException>([&] { a.Int(V7P_NODE_INTERNAL_ID, At(0)); },
                                                                         10, "iuser is not found")));
    // A part with none of a class's elements holds no user id of the class either.
    int emptyParts = 0;
    for (int ipart = 0; ipart < 3; ++ipart) {
        V7P_Parameter inPart = At(0, -1).Part(ipart);
        if (a.Int(V7P_NUM_SOLID, inPart) != 0) continue;
        ++emptyParts;
        inPart.iuser = zqtest::ArchiveElementId(0, zqtest::kArchiveSolid, 0);
        EXPECT_TRUE((zqtest::FailsWith<V7plotException, ZQDAWriterException>(
            [&] { a.Int(V7P_SOLID_INTERNAL_ID, inPart); }, 10, "iuser is not found")));
    }
    EXPECT_EQ(emptyParts, 1);
}

TEST(ZqdaModelItems, CallerFaultsAreRefused) {
    Archive& a = Shared();
    char buf[64] = {};
    struct Case {
        V7P_DataType type;
        V7P_Parameter param;
        const char* message;
    };
    const Case cases[] = {
        {V7P_GLOBAL_KINETIC_ENERGY, At(-1), "do not exist the state, ist = -1"},
        {V7P_NODE_COORDINATES, At(-1), "do not exist the state, ist = -1"},
        {V7P_NODE_TEMPERATURE, At(0, -1), "error ipt in parameter, please check it;"},
        {V7P_PART_NAME, At(0), "do not exist the part, ipart = -1"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE((zqtest::FailsWith<V7plotException, ZQDAWriterException>(
            [&] { a.reader->GetData(c.type, buf, c.param, false); }, 10, c.message)))
            << c.type;
}

// A header of no words, as the archive format stores "no header": the count answers 0 and the
// header writes nothing.
TEST(ZqdaModelItems, UserNumberHeaderOfNoWords) {
    zqtest::ConvertedArchiveSpec spec;
    spec.overrides["/flags/usernumbercontrol/|numusernumbercontrol"] = zqtest::ItemOverride::Ints({0});
    spec.overrides["/flags/usernumbercontrol/|usernumbercontrol"] = zqtest::ItemOverride::Ints({});
    Archive a(spec);
    EXPECT_EQ(a.Int(V7P_NUM_USER_NUMBER_CONTROL), 0);
    EXPECT_EQ(a.Get<int>(V7P_USER_NUMBER_CONTROL, V7P_Parameter(), 0, -5), std::vector<int>());
}
