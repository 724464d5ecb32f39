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
    Answer(V7P_HAS_STRAIN, BytesOf<char>({1}));
    Answer(V7P_HAS_TEMPERATURE, BytesOf<char>({1}), false);  // a false answer is no flag, whatever it left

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
    imp->lengths[V7P_TITLE] = 80;
    Answer(V7P_TITLE, std::vector<char>(80, 'T'));
    EXPECT_EQ(reader.GetDataString(V7P_TITLE, param), std::string(80, 'T'));

    std::vector<char> shortText(80, 'x');
    std::memcpy(shortText.data(), "crash run\0tail", 14);
    Answer(V7P_TITLE, shortText);
    EXPECT_EQ(reader.GetDataString(V7P_TITLE, param), "crash run");

    Answer(V7P_TITLE, shortText, false);
    EXPECT_EQ(reader.GetDataString(V7P_TITLE, param), "error");

    // A length of 0 is asked too: true is an empty text, false "error".
    imp->lengths[V7P_TITLE] = 0;
    Answer(V7P_TITLE, {});
    EXPECT_EQ(reader.GetDataString(V7P_TITLE, param), "");
    Answer(V7P_TITLE, {}, false);
    EXPECT_EQ(reader.GetDataString(V7P_TITLE, param), "error");
}

TEST_F(Getters, LengthSizedArraysAskTheItemOnceAndAnswerWhatItWrote) {
    // Length 0: the item is asked all the same, once, into room for nothing; true is empty.
    Answer(V7P_PART_IDS, {});
    Answer(V7P_SOLID_STRESS, {});
    EXPECT_TRUE(reader.GetDataIntArray(V7P_PART_IDS, param).empty());
    EXPECT_TRUE(reader.GetDataTensorArray(V7P_SOLID_STRESS, param).empty());
    for (int type : {V7P_PART_IDS, V7P_SOLID_STRESS}) {
        int asked = 0;
        for (const auto& call : imp->calls) asked += call.type == type && !call.nullBuffer;
        EXPECT_EQ(asked, 1) << type;
    }
    // The length is asked once; no count stands in for it.
    EXPECT_EQ(imp->lengthCalls, (std::vector<int>{V7P_PART_IDS, V7P_SOLID_STRESS}));
    EXPECT_FALSE(imp->Asked(V7P_NUM_PARTS));
    EXPECT_FALSE(imp->Asked(V7P_NUM_SOLID));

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
    // A getter of plain numbers reads the same bytes as its numbers.
    EXPECT_EQ(reader.GetDataFloatArray(V7P_SOLID_STRESS, param).size(), 12u);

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

// The getter answers what GetData of the same request answers, asked with the caller's parameter
// unchanged: an item of one record is that record for an array getter too; an item whose record is
// not the getter's is refused (code 2) before anything is asked.
TEST_F(Getters, AnswerWhatGetDataOfTheSameRequestAnswers) {
    param.ist = 2;
    param.ipart = 1;
    imp->lengths[V7P_SOLID_STRESS] = 2;
    Answer(V7P_SOLID_STRESS, BytesOf<float>({100, 101, 102, 103, 104, 105, 200, 201, 202, 203, 204, 205}));
    EXPECT_EQ(reader.GetDataTensorArray(V7P_SOLID_STRESS, param).size(), 2u);
    Answer(V7P_NUM_NODES, BytesOf<int>({12}));
    EXPECT_EQ(reader.GetDataIntArray(V7P_NUM_NODES, param), std::vector<int>{12});
    Answer(V7P_GLOBAL_VELOCITY, BytesOf<float>({1.f, 2.f, 3.f}));
    const auto velocity = reader.GetDataVectorArray(V7P_GLOBAL_VELOCITY, param);
    ASSERT_EQ(velocity.size(), 1u);
    EXPECT_EQ(velocity[0].GetZ(), 3.f);
    for (const auto& call : imp->calls) {
        EXPECT_EQ(call.param.ist, 2) << call.type;
        EXPECT_EQ(call.param.ipart, 1) << call.type;
    }

    imp->calls.clear();
    for (int level : {V7P_MESSAGE_NONE, V7P_MESSAGE_NORMAL}) {
        reader.SetMessageLevel(static_cast<V7P_MessageType>(level));
        const char* text =
            "V7P_NUM_NODES: GetDataString cannot answer it: its records are one int, the getter's a text!";
        EXPECT_TRUE(zqtest::FailsWith([&] { reader.GetDataString(V7P_NUM_NODES, param); }, 2,
                                      level == V7P_MESSAGE_NONE ? "" : text))
            << level;
    }
    EXPECT_TRUE(imp->calls.empty());
}

// The kind of an item's records decides the getters that answer it, before the reader is asked:
// an 8-byte count (the state-data counts, the user numbers' byte count) only as 8-byte ints, an
// ISPG listing's count only as ints (its ISPG reader states its width: tests/front_host); never as
// two ints, two floats or a text of its bytes.
TEST_F(Getters, CountsAreReadOnlyAsTheirOwnKind) {
    reader.SetMessageLevel(V7P_MESSAGE_NORMAL);
    const std::vector<char> count = BytesOf<long long>({5000000001LL});
    for (V7P_DataType type : {V7P_NUM_SOLID_STATE_DATA, V7P_NUM_SOLID_THERMAL_STATE_DATA, V7P_NUM_TSHELL_STATE_DATA,
                              V7P_NUM_BEAM_STATE_DATA, V7P_NUM_SHELL_STATE_DATA, V7P_NUM_SPH_STATE_DATA,
                              INF_NUM_SEGMENT_STATE_DATA, V7P_NUM_USER_NUMBER_ALL_DATA}) {
        Answer(type, count);
        imp->calls.clear();
        const std::string name = V7plotReaderTool().GetTypeName(type);
        EXPECT_TRUE(zqtest::FailsWith([&] { reader.GetDataIntArray(type, param); }, 2,
                                      name + ": GetDataIntArray cannot answer it: its records are one 8-byte int, "
                                             "the getter's one int!"));
        EXPECT_TRUE(zqtest::FailsWith([&] { reader.GetDataFloatArray(type, param); }, 2,
                                      name + ": GetDataFloatArray cannot answer it: its records are one 8-byte int, "
                                             "the getter's one float!"));
        EXPECT_TRUE(zqtest::FailsWith([&] { reader.GetDataString(type, param); }, 2,
                                      name + ": GetDataString cannot answer it: its records are one 8-byte int, "
                                             "the getter's a text!"));
        EXPECT_TRUE(zqtest::FailsWith([&] { reader.GetDataInt(type, param); }, 2));
        EXPECT_TRUE(zqtest::FailsWith([&] { reader.GetDataFloat(type, param); }, 2));
        EXPECT_TRUE(zqtest::FailsWith([&] { reader.GetDataDoubleArray(type, param); }, 2));
        EXPECT_TRUE(imp->calls.empty()) << name;
        EXPECT_EQ(reader.GetDataLongLongArray(type, param), std::vector<long long>{5000000001LL}) << name;
    }
    for (V7P_DataType type : {V7P_ISPG_NUM_NODE_DATA, V7P_ISPG_NUM_ELEMENT_DATA}) {
        imp->calls.clear();
        EXPECT_TRUE(zqtest::FailsContaining([&] { reader.GetDataFloatArray(type, param); }, 2,
                                            "GetDataFloatArray cannot answer it: its records are one int"));
        EXPECT_TRUE(zqtest::FailsContaining([&] { reader.GetDataString(type, param); }, 2,
                                            "GetDataString cannot answer it: its records are one int"));
        EXPECT_TRUE(zqtest::FailsWith([&] { reader.GetDataLongLongArray(type, param); }, 2));
        EXPECT_TRUE(imp->calls.empty()) << type;
    }
}

// Bytes that are not whole records of the getter's are refused (code 2, naming the getter): as
// its length states them before the item is asked, as the reader wrote them where nothing states them.
TEST_F(Getters, AnAnswerOfBrokenRecordsIsRefused) {
    reader.SetMessageLevel(V7P_MESSAGE_NORMAL);
    imp->lengths[V7P_USER_NUMBER_ALL_DATA] = 12;  // bytes: three ints
    Answer(V7P_USER_NUMBER_ALL_DATA, BytesOf<int>({-37, 62, 65}));
    EXPECT_EQ(reader.GetDataIntArray(V7P_USER_NUMBER_ALL_DATA, param), (std::vector<int>{-37, 62, 65}));
    imp->calls.clear();
    EXPECT_TRUE(zqtest::FailsWith([&] { reader.GetDataV7datArray(V7P_USER_NUMBER_ALL_DATA, param); }, 2,
                                  "V7P_USER_NUMBER_ALL_DATA: GetDataV7datArray cannot answer it: its answer of 12 "
                                  "bytes is not a whole number of 528-byte records!"));
    EXPECT_TRUE(zqtest::FailsWith([&] { reader.GetDataVectorDoubleArray(V7P_USER_NUMBER_ALL_DATA, param); }, 2));
    EXPECT_TRUE(zqtest::FailsWith([&] { reader.GetDataInt(V7P_USER_NUMBER_ALL_DATA, param); }, 2,
                                  "V7P_USER_NUMBER_ALL_DATA: GetDataInt cannot answer it: its answer is not one "
                                  "4-byte value!"));
    EXPECT_FALSE(imp->Asked(V7P_USER_NUMBER_ALL_DATA));
}

// Each element getter asks its record type alone, sized by its length; its count type is not asked.
TEST_F(Getters, ElementArraysAskTheirRecordTypeAlone) {
    Answer(V7P_SOLID_CONNECTIVITY_MAT, {});
    EXPECT_TRUE(reader.GetDataSolidArray(param).empty());
    EXPECT_TRUE(imp->Asked(V7P_SOLID_CONNECTIVITY_MAT));
    // A record request that answers false answers no records, whatever its length.
    imp->lengths[V7P_BEAM_CONNECTIVITY_THIRD_MAT] = 1;
    Answer(V7P_BEAM_CONNECTIVITY_THIRD_MAT, BytesOf<int>({1, 2, 3, 0, 0, 7}), false);
    EXPECT_TRUE(reader.GetDataBeamArray(param).empty());

    imp->lengths[V7P_SHELL_CONNECTIVITY_MAT] = 2;
    Answer(V7P_SHELL_CONNECTIVITY_MAT, BytesOf<int>({1, 2, 3, 4, 0, 0, 0, 0, 7, 5, 6, 7, 8, 0, 0, 0, 0, 9}));
    const auto shells = reader.GetDataShellArray(param);
    ASSERT_EQ(shells.size(), 2u);
    EXPECT_EQ(shells[1].GetNode(0), 5);
    EXPECT_EQ(shells[1].GetMat(), 9);

    // The three multisolver getters, with the caller's domain.
    param.index_multisolver = 2;
    const std::vector<char> one(44, 0);
    for (V7P_DataType type : {V7P_MS_SOLID_CONNECTIVITY_MAT_IN_STATE, V7P_MS_SHELL_CONNECTIVITY_MAT_IN_STATE,
                              V7P_MS_BEAM_CONNECTIVITY_MAT_IN_STATE, INF_SEGMENT_CONNECTIVITY_MAT,
                              V7P_DES_NODAL_MAT_RADIUS_MASS_INERTIA, V7P_SPH_NODE_MAT}) {
        imp->lengths[type] = 1;
        Answer(type, one);
    }
    imp->lengths[V7P_SPH_NODE_MAT] = 4;
    EXPECT_EQ(reader.GetDataMSSolidArray(param).size(), 1u);
    Answer(V7P_MS_SHELL_CONNECTIVITY_MAT_IN_STATE, std::vector<char>(36, 0));
    EXPECT_EQ(reader.GetDataMSShellArray(param).size(), 1u);
    Answer(V7P_MS_BEAM_CONNECTIVITY_MAT_IN_STATE, std::vector<char>(24, 0));
    EXPECT_EQ(reader.GetDataMSBeamArray(param).size(), 1u);
    for (const auto& call : imp->calls)
        if (call.type == V7P_MS_SOLID_CONNECTIVITY_MAT_IN_STATE ||
            call.type == V7P_MS_SHELL_CONNECTIVITY_MAT_IN_STATE || call.type == V7P_MS_BEAM_CONNECTIVITY_MAT_IN_STATE) {
            EXPECT_EQ(call.param.index_multisolver, 2) << call.type;
        }
    Answer(INF_SEGMENT_CONNECTIVITY_MAT, std::vector<char>(36, 0));
    EXPECT_EQ(reader.GetDataSegmentArray(param).size(), 1u);
    Answer(V7P_DES_NODAL_MAT_RADIUS_MASS_INERTIA, std::vector<char>(20, 0));
    EXPECT_EQ(reader.GetDataDesArray(param).size(), 1u);
    Answer(V7P_SPH_NODE_MAT, std::vector<char>(32, 0));
    EXPECT_EQ(reader.GetDataSphArray(param).size(), 4u);
    imp->lengths[V7P_TSHELL_CONNECTIVITY_MAT] = 1;
    Answer(V7P_TSHELL_CONNECTIVITY_MAT, BytesOf<int>({1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 33}));
    EXPECT_EQ(reader.GetDataTshellArray(param).at(0).GetMat(), 33);
    for (int count : {V7P_NUM_SOLID, V7P_NUM_TSHELL, V7P_NUM_BEAM, V7P_NUM_SHELL, V7P_NUM_SPH, V7P_NUM_DES_ELEM_IN_GEOM,
                      V7P_MS_DOMAIN_NUM_ELEM_IN_STATE, INF_NUM_SEGMENTS})
        EXPECT_FALSE(imp->Asked(count)) << count;
}

TEST_F(Getters, RigidBodyMotionAsksTheRecordsEvenForNoBodies) {
    Answer(V7P_RIGID_BODY_STATE_DATA_IN_RIGID_BODY_MOTION, {});
    EXPECT_TRUE(reader.GetDataRBodyMotionArray(param).empty());
    ASSERT_TRUE(imp->Asked(V7P_RIGID_BODY_STATE_DATA_IN_RIGID_BODY_MOTION));
    // ... into room that is not a null buffer.
    for (const auto& call : imp->calls) EXPECT_FALSE(call.nullBuffer) << call.type;
    EXPECT_FALSE(imp->Asked(V7P_NUM_RIGID_BODY_IN_RIGID_BODY_MOTION));

    imp->lengths[V7P_RIGID_BODY_STATE_DATA_IN_RIGID_BODY_MOTION] = 2;
    imp->lengths[V7P_RIGID_BODY_STATE_DATA_DOUBLE_IN_RIGID_BODY_MOTION] = 2;
    Answer(V7P_RIGID_BODY_STATE_DATA_DOUBLE_IN_RIGID_BODY_MOTION, std::vector<char>(2 * 192, 0));
    std::vector<float> values(48);
    for (int i = 0; i < 48; ++i) values[i] = 100.f + i;
    std::vector<char> bytes(values.size() * sizeof(float));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    Answer(V7P_RIGID_BODY_STATE_DATA_IN_RIGID_BODY_MOTION, bytes);
    const auto bodies = reader.GetDataRBodyMotionArray(param);
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0].rotation[8], 111.f);
    EXPECT_EQ(bodies[0].angular_acceleration[2], 123.f);
    EXPECT_EQ(bodies[1].position[0], 124.f);
    EXPECT_EQ(reader.GetDataRBodyMotionDoubleArray(param).size(), 2u);
    // Bodies whose records the reader does not give: none.
    Answer(V7P_RIGID_BODY_STATE_DATA_IN_RIGID_BODY_MOTION, bytes, false);
    EXPECT_TRUE(reader.GetDataRBodyMotionArray(param).empty());
}

// The segments of the caller's surface, sized by their length (its own segment count): no other
// count is asked, and a surface the reader refuses leaves the getter with its refusal.
TEST_F(Getters, RoadSurfaceSegmentsOfOneSurface) {
    param.ist = 5;
    for (const auto& want : {std::make_pair(0, 12), std::make_pair(1, 3)}) {
        imp->lengths[V7P_SEGMENT_CONNECTIVITY_OF_SURFACE_IN_RIGID_ROAD_SURFACE] = want.second;
        Answer(V7P_SEGMENT_CONNECTIVITY_OF_SURFACE_IN_RIGID_ROAD_SURFACE, std::vector<char>(16 * want.second, 0));
        param.isurface = want.first;
        imp->calls.clear();
        EXPECT_EQ(reader.GetDataSegmentOfRoadSurfArray(param).size(), static_cast<std::size_t>(want.second));
        ASSERT_EQ(imp->calls.size(), 1u);
        EXPECT_EQ(imp->calls[0].param.ist, 5);
        EXPECT_EQ(imp->calls[0].param.isurface, want.first);
    }

    param.isurface = 0;
    Answer(V7P_SEGMENT_CONNECTIVITY_OF_SURFACE_IN_RIGID_ROAD_SURFACE, {}, false);
    EXPECT_TRUE(reader.GetDataSegmentOfRoadSurfArray(param).empty());

    imp->fail = [](V7P_DataType type) {
        if (type == V7P_SEGMENT_CONNECTIVITY_OF_SURFACE_IN_RIGID_ROAD_SURFACE)
            throw V7plotException("isurface exceeds range!", 3);
    };
    param.isurface = 2;
    EXPECT_TRUE(zqtest::FailsWith([&] { reader.GetDataSegmentOfRoadSurfArray(param); }, 3, "isurface exceeds range!"));
}

TEST_F(Getters, FailuresLeaveAsTheFrontClassMapsThem) {
    imp->fail = [](V7P_DataType type) {
        if (type == V7P_MS_SHELL_CONNECTIVITY_MAT_IN_STATE)
            throw V7plotExceptionSinglePart("by part failed\n", 3, 3, "this domain type is not shell!");
    };
    imp->lengths[V7P_MS_SHELL_CONNECTIVITY_MAT_IN_STATE] = 4;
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

// An item whose records nothing states (its length counts nodes, its width is the reader's):
// asked all the same, it answers what GetData answers: empty where the reader writes nothing, and
// what the reader writes is refused as GetData refuses it (its room is none). A length the
// request lacks a parameter for is held as a refused length: a false answer is empty, a true one
// refused as the length was.
TEST_F(Getters, ItemsOfUnstatedSizeAreAskedAllTheSame) {
    reader.SetMessageLevel(V7P_MESSAGE_NORMAL);
    imp->lengths[V7P_NODE_UNDEFINED] = 2;
    EXPECT_TRUE(reader.GetDataFloatArray(V7P_NODE_UNDEFINED, param).empty());
    Answer(V7P_NODE_UNDEFINED, {});
    EXPECT_TRUE(reader.GetDataFloatArray(V7P_NODE_UNDEFINED, param).empty());
    Answer(V7P_NODE_UNDEFINED, BytesOf<float>({1, 2, 3, 4, 5, 6}));
    std::vector<float> room(6);
    const auto asGetData = zqtest::FailureOf<V7plotException>(
        [&] { reader.GetData(V7P_NODE_UNDEFINED, reinterpret_cast<char*>(room.data()), param, false); });
    ASSERT_TRUE(asGetData);
    EXPECT_TRUE(zqtest::FailsWith([&] { reader.GetDataFloatArray(V7P_NODE_UNDEFINED, param); }, asGetData->code,
                                  asGetData->text));
    imp->fail = [](V7P_DataType type) {
        if (type == V7P_NODE_UNDEFINED) throw V7plotException("No such values in database!", 8);
    };
    EXPECT_TRUE(zqtest::FailsWith([&] { reader.GetDataFloatArray(V7P_NODE_UNDEFINED, param); }, 8,
                                  "No such values in database!"));

    // The length refused until the item itself is asked.
    std::size_t asked = 0;
    imp->fail = [&](V7P_DataType type) {
        if (type == V7P_NODE_DISPLACEMENTS && imp->calls.size() == asked) throw V7plotException("needs ist!", 3);
    };
    asked = imp->calls.size();
    EXPECT_TRUE(reader.GetDataVectorArray(V7P_NODE_DISPLACEMENTS, param).empty());
    Answer(V7P_NODE_DISPLACEMENTS, {});
    asked = imp->calls.size();
    EXPECT_TRUE(zqtest::FailsWith([&] { reader.GetDataVectorArray(V7P_NODE_DISPLACEMENTS, param); }, 3, "needs ist!"));
    EXPECT_EQ(imp->calls.size(), asked + 1);
}

// An int reads a flag byte exactly, the flag's value; a float still refuses it.
TEST_F(Getters, IntReadsAFlagByteExactly) {
    Answer(V7P_HAS_STRAIN, BytesOf<char>({1}));
    Answer(V7P_HAS_TEMPERATURE, BytesOf<char>({0}));
    EXPECT_EQ(reader.GetDataInt(V7P_HAS_STRAIN, param), 1);
    EXPECT_EQ(reader.GetDataInt(V7P_HAS_TEMPERATURE, param), 0);
    EXPECT_THROW(reader.GetDataFloat(V7P_HAS_STRAIN, param), V7plotException);
}
