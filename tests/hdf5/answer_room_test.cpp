// The room of a "v7hdf5" answer: every store into the caller's buffer claims it, a true answer
// fills the room its length gives, a room short of the answer is refused before a byte is
// written, reduced datasets read with the flag off state the kept values they answer, and
// want-double answers of false leave the buffer as it was.
#include "hdf5_test_util.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/answer_output.h"
#include "fixtures/hdf5_file_builder.h"
#include "fixtures/request_params.h"
#include "fixtures/temp_dir.h"
#include "fixtures/failure.h"
#include "hdf5/hdf5_reader.h"
#include "hdf5_samples.h"
#include "v7plotreader_cxx/answer_room.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"
#include "v7plotreader_cxx/core/datatype_names.h"

namespace {

using zqtest::At;

std::string What(V7P_DataType type, const V7P_Parameter& p) {
    return std::string(zqreader::DataTypeName(type)) + " ist " + std::to_string(p.ist) + " ipt " +
           std::to_string(p.ipt);
}

// The requests of every stored item at two states and three points.
template <class F>
void EachStoredRequest(F f) {
    for (const auto& [type, row] : Hdf5StorageTable())
        for (int ist : {0, 2})
            for (int ipt = row.perIpt ? 0 : -1; ipt <= (row.perIpt ? 2 : -1); ++ipt)
                f(type, At(ist, ipt, row.perIhv ? 0 : -1));
}

struct Outcome {
    bool ok = false;
    int code = -1;
    long long extent = 0;
    bool exact = false;  // exactly the room claimed
};

// One request of the reader into `buf`, through an output of `room` bytes that a true answer
// must fill.
Outcome AskBounded(HDF5ReaderImp& reader, V7P_DataType type, const V7P_Parameter& p, std::vector<char>& buf,
                   long long room) {
    zqcommon::AnswerOutput output(buf.data(), room, 2, room);
    const zqcommon::OutputScope scope(&output);
    Outcome o;
    if (const auto failure = zqtest::FailureOf([&] { o.ok = reader.GetData(type, buf.data(), p, false); }))
        o.code = failure->code;
    o.extent = output.Claimed().Extent();
    o.exact = output.Claimed().Exactly(room);
    return o;
}

class Exports : public ::testing::TestWithParam<bool> {};

// Every stored item of a sound export, plain and with its tensors reduced: the answer through the
// room the front gives it is the unbounded one, and exactly every byte of it claimed.
TEST_P(Exports, EveryStoreClaimsItsRoomAndATrueAnswerFillsIt) {
    const bool reduce = GetParam();
    zqtest::TempDir dir("hdf5_room");
    const std::string path = zqtest::ExportPlotFamily(hdf5_test::FamilyWithIds(), dir.path(), false, reduce, 0.5f);
    HDF5ReaderImp reader(path.c_str());
    int answered = 0;
    EachStoredRequest([&](V7P_DataType type, const V7P_Parameter& p) {
        const std::string what = What(type, p);
        const zqreader::AnswerRoom room = zqreader::RoomOf(reader, "v7hdf5", type, p);
        ASSERT_GE(room.room, 0) << what;
        ASSERT_EQ(room.answer, room.room) << what;
        std::vector<char> free(static_cast<std::size_t>(room.room) + 64, '\x5a');
        bool freeOk = false;
        const auto freeFailure = zqtest::FailureOf([&] { freeOk = reader.GetData(type, free.data(), p, false); });
        std::vector<char> bounded(free.size(), '\x5a');
        const Outcome o = AskBounded(reader, type, p, bounded, room.room);
        EXPECT_EQ(o.code, freeFailure ? freeFailure->code : -1) << what << ": " << testing::PrintToString(freeFailure);
        EXPECT_EQ(o.ok, freeOk) << what;
        EXPECT_EQ(bounded, free) << what;
        if (!o.ok) return;
        ++answered;
        EXPECT_TRUE(o.exact) << what;
        EXPECT_EQ(o.extent, room.room) << what;
    });
    EXPECT_GT(answered, 100);
}

// The same answers in a room one byte short: refused (code 2) before a byte is written.
TEST_P(Exports, ARoomShortOfTheAnswerIsRefusedBeforeAByteIsWritten) {
    zqtest::TempDir dir("hdf5_room_short");
    const std::string path =
        zqtest::ExportPlotFamily(hdf5_test::FamilyWithIds(), dir.path(), false, GetParam(), 0.5f);
    HDF5ReaderImp reader(path.c_str());
    int refused = 0;
    EachStoredRequest([&](V7P_DataType type, const V7P_Parameter& p) {
        const zqreader::AnswerRoom room = zqreader::RoomOf(reader, "v7hdf5", type, p);
        std::vector<char> probe(static_cast<std::size_t>(room.room) + 64, '\x5a');
        bool held = false;
        zqtest::FailureOf([&] { held = reader.GetData(type, probe.data(), p, false); });
        if (!held || room.room == 0) return;
        std::vector<char> buf(probe.size(), '\x5a');
        const Outcome o = AskBounded(reader, type, p, buf, room.room - 1);
        EXPECT_EQ(o.code, 2) << What(type, p);
        EXPECT_EQ(buf, std::vector<char>(probe.size(), '\x5a')) << What(type, p);
        ++refused;
    });
    EXPECT_GT(refused, 100);
}

INSTANTIATE_TEST_SUITE_P(Hdf5, Exports, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Reduced" : "Whole"; });

// A reduced dataset read with the file's reduction flag off answers its kept values, packed: the
// length counts them (a record they fill in part counted whole) and the getters answer the scalar's;
// kept values that end inside a tensor are refused; with the flag on the length is the whole count.
TEST(AnswerRoom, AReducedDatasetReadWithTheFlagOffStatesItsKeptValues) {
    for (bool flag : {false, true}) {
        SCOPED_TRACE(flag ? "flag on" : "flag off");
        zqtest::TempDir dir("hdf5_kept");
        const std::string path = dir.file("kept.h5");
        {
            zqtest::Hdf5FileBuilder b(path);
            hdf5_test::HandMadeFile(b, flag);
            // Seven kept values of five tensors: one whole tensor and one of a second.
            b.ReducedDataset("states/1", "V7P_SOLID_STRESS_IPT_0", {1, 2, 3, 4, 5, 6, 7}, {6, 7, 8, 9, 10, 11, 12},
                             30);
            b.ReducedDataset("states/0/12", "V7P_SOLID_STRESS_IPT_0", {1, 2, 3, 4, 5, 6}, {0, 1, 2, 3, 4, 5}, 12);
            b.ReducedDataset("states/0/7", "V7P_SOLID_STRESS_IPT_0", {8}, {5}, 6);
        }
        V7plotReader r(path.c_str(), "v7hdf5");
        const V7P_Parameter whole = At(1, 0);
        EXPECT_EQ(r.GetDataLength(V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN, whole), flag ? 5 : 2);
        EXPECT_EQ(r.GetDataFloatArray(V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN, whole),
                  flag ? (std::vector<float>{0, 7, 0, 9, 0}) : (std::vector<float>{7, 9}));
        EXPECT_EQ(r.GetDataLength(V7P_SOLID_STRESS, whole), flag ? 5 : 2);
        // Kept values that end inside a tensor are no whole records: with the flag off no length
        // states them, and a true answer would not be exactly its length, so they are refused.
        std::vector<float> stress(40, -1.0f);
        V7P_Parameter parts = At(0, 0);
        parts.ipart_set = {12, 7};
        EXPECT_EQ(r.GetDataLength(V7P_SOLID_STRESS, parts), flag ? 3 : 2);
        std::vector<float> byParts(24, -1.0f);
        if (!flag) {
            EXPECT_TRUE(zqtest::FailsWith([&] {
                r.GetData(V7P_SOLID_STRESS, reinterpret_cast<char*>(stress.data()), whole, false);
            }, 2));
            EXPECT_TRUE(zqtest::FailsWith([&] {
                r.GetData(V7P_SOLID_STRESS, reinterpret_cast<char*>(byParts.data()), parts, false);
            }, 2));
            continue;
        }
        ASSERT_TRUE(r.GetData(V7P_SOLID_STRESS, reinterpret_cast<char*>(stress.data()), whole, false));
        std::vector<float> expected(40, -1.0f);
        std::fill(expected.begin(), expected.begin() + 30, 0.0f);
        for (int k = 0; k < 7; ++k) expected[static_cast<std::size_t>(6 + k)] = static_cast<float>(1 + k);
        EXPECT_EQ(stress, expected);
        // A part set: the parts' values one after another.
        ASSERT_TRUE(r.GetData(V7P_SOLID_STRESS, reinterpret_cast<char*>(byParts.data()), parts, false));
        std::vector<float> partsExpected(24, -1.0f);
        for (int k = 0; k < 6; ++k) partsExpected[static_cast<std::size_t>(k)] = static_cast<float>(1 + k);
        std::fill(partsExpected.begin() + 6, partsExpected.begin() + 18, 0.0f);
        partsExpected[17] = 8;
        EXPECT_EQ(byParts, partsExpected);
    }
}

// Every named type asked in double precision, at states the file holds and does not: an answer of
// false leaves the caller's buffer as it was.
TEST(AnswerRoom, WantDoubleFalseLeavesTheBufferAsItWasForEveryType) {
    zqtest::TempDir dir("hdf5_double_sweep");
    const std::string path = zqtest::ExportPlotFamily(hdf5_test::FamilyWithIds(), dir.path(), false, false, 0.0f);
    V7plotReader r(path.c_str(), "v7hdf5");
    int falseAnswers = 0;
    for (int value = 0; value < zqreader::kDataTypeCount; ++value) {
        if (zqreader::DataTypeName(value)[0] == '\0' || zqreader::CatalogRow(value) == nullptr) continue;
        const auto type = static_cast<V7P_DataType>(value);
        for (const V7P_Parameter& p : {At(0, 0, 0), At(1), At(2, 1), At(9), At(-1)}) {
            std::vector<char> buf(1 << 16, '\x6b');
            bool answered = true;
            const auto failure = zqtest::FailureOf([&] { answered = r.GetData(type, buf.data(), p, true); });
            if (failure || answered) continue;
            ++falseAnswers;
            EXPECT_EQ(buf, std::vector<char>(1 << 16, '\x6b')) << What(type, p);
        }
    }
    EXPECT_GT(falseAnswers, 500);
}

}  // namespace
