#include <gtest/gtest.h>
#include <zqreader/zqreader.h>

#include "fixtures/scripted_reader.h"
#include "v7plotreader_cxx/answer_room.h"
#include "v7plotreader_cxx/reader_access.h"
#include "fixtures/failure.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>

using zqtest::BytesOf;
using zqtest::ScriptedReader;

namespace {

class Getters : public ::testing::Test {
protected:
    Getters() : imp(std::make_shared<ScriptedReader>()), reader(V7plotReaderAccess::Make(imp)) {}

    void Answer(V7P_DataType type, std::vector<char> bytes, bool ok = true) {
        imp->answers[type] = {ok, std::move(bytes)};
    }
    void Count(V7P_DataType type, int n, bool ok = true) { Answer(type, BytesOf<int>({n}), ok); }

    std::shared_ptr<ScriptedReader> imp;
    V7plotReader reader;
    V7P_Parameter param;
};

}  // namespace

TEST_F(Getters, ScalarsGiveSentinelsOnFalse) {
    Answer(V7P_NUM_NODES, BytesOf<int>({12}));
    Answer(V7P_NUM_STATES, BytesOf<int>({99}), false);
    Answer(V7P_GLOBAL_KINETIC_ENERGY, BytesOf<float>({2.5f}));
    Answer(V7P_GLOBAL_INTERNAL_ENERGY, BytesOf<float>({7.f}), false);
    Answer(V7P_GLOBAL_VELOCITY, BytesOf<float>({1.f, 2.f, 3.f}));
    Answer(V7P_PART_VELOCITY, BytesOf<float>({4.f, 5.f, 6.f}), false);
    Answer(V7P_HAS_STRAIN, BytesOf<char>({1}), false);  // the flag byte counts, not the answer

    EXPECT_EQ(reader.GetDataInt(V7P_NUM_NODES, param), 12);
    EXPECT_EQ(reader.GetDataInt(V7P_NUM_STATES, param), -1);
    EXPECT_EQ(reader.GetDataFloat(V7P_GLOBAL_KINETIC_ENERGY, param), 2.5f);
    EXPECT_EQ(reader.GetDataFloat(V7P_GLOBAL_INTERNAL_ENERGY, param), -1.0f);
    const V7P_Vector v = reader.GetDataVector(V7P_GLOBAL_VELOCITY, param);
    EXPECT_EQ(v.GetY(), 2.f);
    const V7P_Vector bad = reader.GetDataVector(V7P_PART_VELOCITY, param);
    EXPECT_EQ(bad.GetX(), -1.f);
    EXPECT_EQ(bad.GetY(), -1.f);
    EXPECT_EQ(bad.GetZ(), -1.f);
    EXPECT_TRUE(reader.GetDataBool(V7P_HAS_STRAIN, param));
    EXPECT_FALSE(reader.GetDataBool(V7P_HAS_TEMPERATURE, param));
}

TEST_F(Getters, StringIsSizedByLengthAndCutAtTheFirstNul) {
    // A reader that sizes nothing: the title's fixed length of 80 bytes sizes it.
    Answer(V7P_TITLE, std::vector<char>(80, 'U'));
    EXPECT_EQ(reader.GetDataString(V7P_TITLE, param), std::string(80, 'U'));

    imp->lengths[V7P_TITLE] = 80;
    Answer(V7P_TITLE, std::vector<char>(80, 'T'));
    EXPECT_EQ(reader.GetDataString(V7P_TITLE, param), std::string(80, 'T'));

    std::vector<char> shortText(80, 'x');
    std::memcpy(shortText.data(), "crash run\0tail", 14);
    Answer(V7P_TITLE, shortText);
    EXPECT_EQ(reader.GetDataString(V7P_TITLE, param), "crash run");

    Answer(V7P_TITLE, shortText, false);
    EXPECT_EQ(reader.GetDataString(V7P_TITLE, param), "error");
}

TEST_F(Getters, LengthSizedArraysAskNothingForZeroAndAnswerNothingForFalse) {
    // Length 0 and a count of 0: empty, and the item itself is not asked.
    Count(V7P_NUM_PARTS, 0);
    Count(V7P_NUM_SOLID, 0);
    EXPECT_TRUE(reader.GetDataIntArray(V7P_PART_IDS, param).empty());
    EXPECT_TRUE(reader.GetDataTensorArray(V7P_SOLID_STRESS, param).empty());
    EXPECT_FALSE(imp->Asked(V7P_PART_IDS));
    EXPECT_FALSE(imp->Asked(V7P_SOLID_STRESS));

    imp->lengths[V7P_PART_IDS] = 3;
    Answer(V7P_PART_IDS, BytesOf<int>({101, 102, 103}), false);
    EXPECT_TRUE(reader.GetDataIntArray(V7P_PART_IDS, param).empty());
    Answer(V7P_PART_IDS, BytesOf<int>({101, 102, 103}));
    EXPECT_EQ(reader.GetDataIntArray(V7P_PART_IDS, param), (std::vector<int>{101, 102, 103}));

    imp->lengths[V7P_SOLID_STRESS] = 2;
    Answer(V7P_SOLID_STRESS, BytesOf<float>({100, 101, 102, 103, 104, 105, 200, 201, 202, 203, 204, 205}));
    const auto tensors = reader.GetDataTensorArray(V7P_SOLID_STRESS, param);
    ASSERT_EQ(tensors.size(), 2u);
    EXPECT_EQ(tensors[1].GetXX(), 200.f);
    EXPECT_EQ(tensors[1].GetZX(), 205.f);

    imp->lengths[V7P_NODE_COORDINATES_DOUBLE] = 2;
    Answer(V7P_NODE_COORDINATES_DOUBLE, BytesOf<double>({10, 11, 12, 20, 21, 22}));
    const auto vectors = reader.GetDataVectorDoubleArray(V7P_NODE_COORDINATES_DOUBLE, param);
    ASSERT_EQ(vectors.size(), 2u);
    EXPECT_EQ(vectors[1].components[2], 22.0);

    // A true answer that leaves records of its length unwritten is refused, never padded.
    imp->lengths[V7P_TIMES] = 4;
    Answer(V7P_TIMES, BytesOf<float>({0.5f}));
    EXPECT_TRUE(zqtest::FailsWith([&] { reader.GetDataFloatArray(V7P_TIMES, param); }, zqreader::DamageCode("")));

    imp->lengths[V7P_ISPG_NODE_DATA] = 1;
    V7DAT_DATA item{};
    std::strcpy(item.name, "pressure");
    item.type = V7P_ISPG_NODE_PRESSURE;
    item.length = 5000000000LL;
    std::vector<char> itemBytes(sizeof item);
    std::memcpy(itemBytes.data(), &item, sizeof item);
    Answer(V7P_ISPG_NODE_DATA, itemBytes);
    const auto items = reader.GetDataV7datArray(V7P_ISPG_NODE_DATA, param);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_STREQ(items[0].name, "pressure");
    EXPECT_EQ(items[0].length, 5000000000LL);
}

// Readers that size nothing (archive, HDF5) answer length 0: the item's count sizes the answer,
// asked with the caller's parameter; an item no count sizes is refused rather than answered empty.
TEST_F(Getters, LengthZeroIsSizedByTheItemsCount) {
    param.ist = 2;
    param.ipart = 1;
    Count(V7P_NUM_SOLID, 2);
    Answer(V7P_SOLID_STRESS, BytesOf<float>({100, 101, 102, 103, 104, 105, 200, 201, 202, 203, 204, 205}));
    const auto tensors = reader.GetDataTensorArray(V7P_SOLID_STRESS, param);
    ASSERT_EQ(tensors.size(), 2u);
    EXPECT_EQ(tensors[1].GetZX(), 205.f);
    for (const auto& call : imp->calls) {
        EXPECT_EQ(call.param.ist, 2) << call.type;
        EXPECT_EQ(call.param.ipart, 1) << call.type;
    }

    Count(V7P_NUM_STATES, 3);
    Answer(V7P_TIMES, BytesOf<float>({0.5f, 1.5f, 2.5f}));
    EXPECT_EQ(reader.GetDataFloatArray(V7P_TIMES, param), (std::vector<float>{0.5f, 1.5f, 2.5f}));
    // A combined count: every element class.
    Count(V7P_NUM_TSHELL, 1);
    Count(V7P_NUM_SHELL, 3);
    Count(V7P_NUM_BEAM, 4);
    Answer(V7P_ALL_DELETION, {});
    EXPECT_EQ(reader.GetDataFloatArray(V7P_ALL_DELETION, param).size(), 10u);

    imp->calls.clear();
    for (int level : {V7P_MESSAGE_NONE, V7P_MESSAGE_NORMAL}) {
        reader.SetMessageLevel(static_cast<V7P_MessageType>(level));
        const struct {
            std::function<void()> ask;
            const char* text;
        } refusals[] = {
            {[&] { reader.GetDataIntArray(V7P_NUM_NODES, param); },
             "V7P_NUM_NODES: the reader gives no length for this item!"},
            {[&] { reader.GetDataVectorArray(V7P_GLOBAL_VELOCITY, param); },
             "V7P_GLOBAL_VELOCITY: the reader gives no length for this item!"},
            // A count is no text: refused before its length is asked.
            {[&] { reader.GetDataString(V7P_NUM_NODES, param); },
             "V7P_NUM_NODES: GetDataString cannot answer it: its records are one int, the getter's a text!"},
        };
        for (const auto& refusal : refusals) {
            EXPECT_TRUE(zqtest::FailsWith([&] { refusal.ask(); }, 2, level == V7P_MESSAGE_NONE ? "" : refusal.text))
                << level << " " << refusal.text;
        }
    }
    EXPECT_TRUE(imp->calls.empty());
}

TEST_F(Getters, ElementArraysTakeTheirCountType) {
    // No solids: the connectivity is never asked.
    Count(V7P_NUM_SOLID, 0);
    EXPECT_TRUE(reader.GetDataSolidArray(param).empty());
    EXPECT_FALSE(imp->Asked(V7P_SOLID_CONNECTIVITY_MAT));
    // A count that answers false is -1: empty too.
    Count(V7P_NUM_BEAM, 7, false);
    EXPECT_TRUE(reader.GetDataBeamArray(param).empty());
    EXPECT_FALSE(imp->Asked(V7P_BEAM_CONNECTIVITY_THIRD_MAT));

    Count(V7P_NUM_SHELL, 2);
    Answer(V7P_SHELL_CONNECTIVITY_MAT, BytesOf<int>({1, 2, 3, 4, 0, 0, 0, 0, 7, 5, 6, 7, 8, 0, 0, 0, 0, 9}));
    const auto shells = reader.GetDataShellArray(param);
    ASSERT_EQ(shells.size(), 2u);
    EXPECT_EQ(shells[1].GetNode(0), 5);
    EXPECT_EQ(shells[1].GetMat(), 9);

    // A record request that answers false answers no records.
    Answer(V7P_SHELL_CONNECTIVITY_MAT, BytesOf<int>({1, 2, 3, 4, 0, 0, 0, 0, 7}), false);
    EXPECT_TRUE(reader.GetDataShellArray(param).empty());

    // The three multisolver getters share one count type.
    Count(V7P_MS_DOMAIN_NUM_ELEM_IN_STATE, 1);
    // Whole answers of zero records: one multisolver element, 3 segments, 2 discrete elements, 4
    // particles.
    for (const auto& whole :
         {std::make_pair(V7P_MS_SOLID_CONNECTIVITY_MAT_IN_STATE, 44),
          std::make_pair(V7P_MS_SHELL_CONNECTIVITY_MAT_IN_STATE, 36),
          std::make_pair(V7P_MS_BEAM_CONNECTIVITY_MAT_IN_STATE, 24),
          std::make_pair(INF_SEGMENT_CONNECTIVITY_MAT, 3 * 36),
          std::make_pair(V7P_DES_NODAL_MAT_RADIUS_MASS_INERTIA, 2 * 20), std::make_pair(V7P_SPH_NODE_MAT, 4 * 8)})
        Answer(whole.first, std::vector<char>(static_cast<std::size_t>(whole.second), 0));
    param.index_multisolver = 2;
    EXPECT_EQ(reader.GetDataMSSolidArray(param).size(), 1u);
    EXPECT_EQ(reader.GetDataMSShellArray(param).size(), 1u);
    EXPECT_EQ(reader.GetDataMSBeamArray(param).size(), 1u);
    for (int type : {V7P_MS_SOLID_CONNECTIVITY_MAT_IN_STATE, V7P_MS_SHELL_CONNECTIVITY_MAT_IN_STATE,
                     V7P_MS_BEAM_CONNECTIVITY_MAT_IN_STATE})
        EXPECT_TRUE(imp->Asked(type)) << type;
    for (const auto& call : imp->calls)
        if (call.type == V7P_MS_DOMAIN_NUM_ELEM_IN_STATE) {
            EXPECT_EQ(call.param.index_multisolver, 2);
        }

    Count(INF_NUM_SEGMENTS, 3);
    EXPECT_EQ(reader.GetDataSegmentArray(param).size(), 3u);
    Count(V7P_NUM_DES_ELEM_IN_GEOM, 2);
    EXPECT_EQ(reader.GetDataDesArray(param).size(), 2u);
    Count(V7P_NUM_SPH, 4);
    EXPECT_EQ(reader.GetDataSphArray(param).size(), 4u);
    Count(V7P_NUM_TSHELL, 1);
    Answer(V7P_TSHELL_CONNECTIVITY_MAT, BytesOf<int>({1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 33}));
    EXPECT_EQ(reader.GetDataTshellArray(param).at(0).GetMat(), 33);
}

TEST_F(Getters, RigidBodyMotionAsksTheRecordsEvenForNoBodies) {
    EXPECT_TRUE(reader.GetDataRBodyMotionArray(param).empty());
    ASSERT_TRUE(imp->Asked(V7P_RIGID_BODY_STATE_DATA_IN_RIGID_BODY_MOTION));
    // ... into room that is not a null buffer.
    for (const auto& call : imp->calls) EXPECT_FALSE(call.nullBuffer) << call.type;

    Count(V7P_NUM_RIGID_BODY_IN_RIGID_BODY_MOTION, -4, false);
    EXPECT_TRUE(reader.GetDataRBodyMotionDoubleArray(param).empty());

    Count(V7P_NUM_RIGID_BODY_IN_RIGID_BODY_MOTION, 2);
    Answer(V7P_RIGID_BODY_STATE_DATA_DOUBLE_IN_RIGID_BODY_MOTION, std::vector<char>(2 * 192, 0));
    std::vector<float> values(48);
    for (int i = 0; i < 12; ++i) values[i] = 100.f + i;  // twelve stored values, then zeros
    std::vector<char> bytes(values.size() * sizeof(float));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    Answer(V7P_RIGID_BODY_STATE_DATA_IN_RIGID_BODY_MOTION, bytes);
    const auto bodies = reader.GetDataRBodyMotionArray(param);
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0].rotation[8], 111.f);
    EXPECT_EQ(bodies[0].angular_acceleration[2], 0.f);
    EXPECT_EQ(bodies[1].position[0], 0.f);
    EXPECT_EQ(reader.GetDataRBodyMotionDoubleArray(param).size(), 2u);
    // Bodies whose records the reader does not give: none.
    Answer(V7P_RIGID_BODY_STATE_DATA_IN_RIGID_BODY_MOTION, bytes, false);
    EXPECT_TRUE(reader.GetDataRBodyMotionArray(param).empty());
}

TEST_F(Getters, RoadSurfaceSegmentsOfOneSurface) {
    Count(V7P_NUM_SURFACES_IN_RIGID_ROAD_SURFACE, 2);
    // The total segment count must not size a surface's records.
    Count(V7P_NUM_SEGMENTS_IN_RIGID_ROAD_SURFACE, 15);
    param.ist = 5;
    for (const auto& want : {std::make_pair(0, 12), std::make_pair(1, 3)}) {
        Count(V7P_NUM_SEGMENTS_OF_SURFACE_IN_RIGID_ROAD_SURFACE, want.second);
        Answer(V7P_SEGMENT_CONNECTIVITY_OF_SURFACE_IN_RIGID_ROAD_SURFACE,
               std::vector<char>(static_cast<std::size_t>(want.second) * 16, 0));
        param.isurface = want.first;
        imp->calls.clear();
        EXPECT_EQ(reader.GetDataSegmentOfRoadSurfArray(param).size(), static_cast<std::size_t>(want.second));
        // Counts are asked of the whole model (with the surface), the segments with the caller's parameter.
        for (const auto& call : imp->calls) {
            const bool segments = call.type == V7P_SEGMENT_CONNECTIVITY_OF_SURFACE_IN_RIGID_ROAD_SURFACE;
            EXPECT_EQ(call.param.ist, segments ? 5 : 0) << call.type;
            if (call.type == V7P_NUM_SEGMENTS_OF_SURFACE_IN_RIGID_ROAD_SURFACE) {
                EXPECT_EQ(call.param.isurface, want.first);
            }
        }
        EXPECT_FALSE(imp->Asked(V7P_NUM_SEGMENTS_IN_RIGID_ROAD_SURFACE));
    }

    param.isurface = 0;
    Answer(V7P_SEGMENT_CONNECTIVITY_OF_SURFACE_IN_RIGID_ROAD_SURFACE, {}, false);
    EXPECT_TRUE(reader.GetDataSegmentOfRoadSurfArray(param).empty());

    for (int surface : {-1, 2, 1000}) {
        param.isurface = surface;
        imp->calls.clear();
        EXPECT_TRUE(zqtest::FailsWith([&] { reader.GetDataSegmentOfRoadSurfArray(param); }, 3)) << surface;
        EXPECT_FALSE(imp->Asked(V7P_SEGMENT_CONNECTIVITY_OF_SURFACE_IN_RIGID_ROAD_SURFACE));
    }
}

TEST_F(Getters, FailuresLeaveAsTheFrontClassMapsThem) {
    imp->fail = [](V7P_DataType type) {
        if (type == V7P_MS_SHELL_CONNECTIVITY_MAT_IN_STATE)
            throw V7plotExceptionSinglePart("by part failed\n", 3, 3, "this domain type is not shell!");
    };
    Count(V7P_MS_DOMAIN_NUM_ELEM_IN_STATE, 4);
    reader.SetMessageLevel(V7P_MESSAGE_NORMAL);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(zqtest::FailsWith([&] { reader.GetDataMSShellArray(param); }, 3, "this domain type is not shell!"));
    testing::internal::GetCapturedStdout();
}

// Items whose record the widening table does not give: the room covers what each writes, and an
// item of unknown size is refused rather than risk a write past the answer.
TEST_F(Getters, RoomForRecordsTheTableDoesNotShape) {
    // The companion's coordinates: the length counts nodes, each of three values.
    imp->lengths[V7P_ISPG_NODE_COORD] = 2;
    Answer(V7P_ISPG_NODE_COORD, BytesOf<float>({1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(reader.GetDataFloatArray(V7P_ISPG_NODE_COORD, param), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    // Displacements: vectors, though the table refuses their double-precision form.
    imp->lengths[V7P_NODE_DISPLACEMENTS] = 2;
    Answer(V7P_NODE_DISPLACEMENTS, BytesOf<float>({1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(reader.GetDataFloatArray(V7P_NODE_DISPLACEMENTS, param).size(), 6u);
    // A multisolver variable: its flags give the record.
    imp->lengths[V7P_MS_DOMAIN_DATA_IN_STATE] = 2;
    Answer(V7P_MS_VAR_IS_VECTOR, BytesOf<char>({1}));
    Answer(V7P_MS_DOMAIN_DATA_IN_STATE, BytesOf<float>({1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(reader.GetDataFloatArray(V7P_MS_DOMAIN_DATA_IN_STATE, param).size(), 6u);
    // A flag has no written size that a length could scale.
    imp->lengths[V7P_HAS_STRAIN] = 4;
    Answer(V7P_HAS_STRAIN, BytesOf<char>({1}));
    EXPECT_TRUE(zqtest::FailsWith([&] { reader.GetDataIntArray(V7P_HAS_STRAIN, param); }, 2));
    EXPECT_FALSE(imp->Asked(V7P_HAS_STRAIN));
}

// An int reads a flag byte exactly, the flag's value; a float still refuses it.
TEST_F(Getters, IntReadsAFlagByteExactly) {
    Answer(V7P_HAS_STRAIN, BytesOf<char>({1}));
    Answer(V7P_HAS_TEMPERATURE, BytesOf<char>({0}));
    EXPECT_EQ(reader.GetDataInt(V7P_HAS_STRAIN, param), 1);
    EXPECT_EQ(reader.GetDataInt(V7P_HAS_TEMPERATURE, param), 0);
    EXPECT_THROW(reader.GetDataFloat(V7P_HAS_STRAIN, param), V7plotException);
}
