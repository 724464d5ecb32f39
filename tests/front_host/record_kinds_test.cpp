// A typed getter answers only items whose records are its own: an item of another value kind or
// record width is refused (code 2, naming the getter and the item) before anything is asked, on
// every reader, and the getter of the item's own kind answers the planted values.

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include <functional>
#include <string>
#include <vector>

#include "fixtures/ispg_archive_builder.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "front_host_family.h"
#include "fixtures/failure.h"

namespace {

using fronthost::At;
using R = V7plotReader;

const char* Which(const fronthost::ThreeReaders& three, const V7plotReader* r) {
    return r == three.plot.get() ? "v7plot" : r == three.zqda.get() ? "v7zqda" : "v7hdf5";
}

struct WrongPair {
    const char* getter;
    const char* item;
    std::function<void(R&)> ask;
};

TEST(RecordKinds, AGetterOfAnotherKindOrWidthIsRefused) {
    fronthost::ThreeReaders three;
    const WrongPair pairs[] = {
        // One float answered as an int, one int as a float.
        {"GetDataInt", "V7P_GLOBAL_KINETIC_ENERGY", [](R& r) { r.GetDataInt(V7P_GLOBAL_KINETIC_ENERGY, At(2)); }},
        {"GetDataFloat", "V7P_NUM_NODES", [](R& r) { r.GetDataFloat(V7P_NUM_NODES, At(2)); }},
        {"GetDataFloat", "V7P_NEW_GEOM", [](R& r) { r.GetDataFloat(V7P_NEW_GEOM, At(0)); }},
        {"GetDataBool", "V7P_GLOBAL_KINETIC_ENERGY", [](R& r) { r.GetDataBool(V7P_GLOBAL_KINETIC_ENERGY, At(2)); }},
        // Records of another width.
        {"GetDataTensorArray", "V7P_NODE_COORDINATES",
         [](R& r) { r.GetDataTensorArray(V7P_NODE_COORDINATES, At(2)); }},
        {"GetDataVectorArray", "V7P_SOLID_STRESS", [](R& r) { r.GetDataVectorArray(V7P_SOLID_STRESS, At(1, 0)); }},
        {"GetDataVectorDoubleArray", "V7P_SOLID_STRESS",
         [](R& r) { r.GetDataVectorDoubleArray(V7P_SOLID_STRESS, At(1, 0)); }},
        {"GetDataVarArray", "V7P_NODE_IDS", [](R& r) { r.GetDataVarArray(V7P_NODE_IDS, V7P_Parameter()); }},
        // Values of another kind.
        {"GetDataString", "V7P_NODE_IDS", [](R& r) { r.GetDataString(V7P_NODE_IDS, V7P_Parameter()); }},
        {"GetDataString", "V7P_TIMES", [](R& r) { r.GetDataString(V7P_TIMES, V7P_Parameter()); }},
        {"GetDataIntArray", "V7P_NODE_COORDINATES", [](R& r) { r.GetDataIntArray(V7P_NODE_COORDINATES, At(2)); }},
        {"GetDataIntArray", "V7P_TITLE", [](R& r) { r.GetDataIntArray(V7P_TITLE, V7P_Parameter()); }},
        {"GetDataFloatArray", "V7P_NODE_IDS", [](R& r) { r.GetDataFloatArray(V7P_NODE_IDS, V7P_Parameter()); }},
        {"GetDataFloatArray", "V7P_SHELL_IDS", [](R& r) { r.GetDataFloatArray(V7P_SHELL_IDS, V7P_Parameter()); }},
        {"GetDataDoubleArray", "V7P_TIMES", [](R& r) { r.GetDataDoubleArray(V7P_TIMES, V7P_Parameter()); }},
        {"GetDataLongLongArray", "V7P_NODE_IDS",
         [](R& r) { r.GetDataLongLongArray(V7P_NODE_IDS, V7P_Parameter()); }},
        {"GetDataVectorDoubleArray", "V7P_NODE_COORDINATES",
         [](R& r) { r.GetDataVectorDoubleArray(V7P_NODE_COORDINATES, At(2)); }},
        // One 8-byte count, as two ints, two floats or a text of its bytes.
        {"GetDataIntArray", "V7P_NUM_SOLID_STATE_DATA",
         [](R& r) { r.GetDataIntArray(V7P_NUM_SOLID_STATE_DATA, At(1)); }},
        {"GetDataFloatArray", "INF_NUM_SEGMENT_STATE_DATA",
         [](R& r) { r.GetDataFloatArray(INF_NUM_SEGMENT_STATE_DATA, At(1)); }},
        {"GetDataString", "V7P_NUM_SHELL_STATE_DATA", [](R& r) { r.GetDataString(V7P_NUM_SHELL_STATE_DATA, At(1)); }},
        {"GetDataIntArray", "V7P_NUM_USER_NUMBER_ALL_DATA",
         [](R& r) { r.GetDataIntArray(V7P_NUM_USER_NUMBER_ALL_DATA, V7P_Parameter()); }},
    };
    for (V7plotReader* r : {three.plot.get(), three.zqda.get(), three.hdf5.get()})
        for (const WrongPair& pair : pairs)
            for (int level : {V7P_MESSAGE_NONE, V7P_MESSAGE_NORMAL}) {
                SCOPED_TRACE(std::string(pair.getter) + "(" + pair.item + ") on " + Which(three, r));
                r->SetMessageLevel(static_cast<V7P_MessageType>(level));
                const auto failure = zqtest::FailureOf([&] { pair.ask(*r); });
                if (level == V7P_MESSAGE_NONE)
                    EXPECT_EQ(failure, (zqtest::Failure{2, ""}));
                else
                    EXPECT_TRUE(failure && failure->code == 2 &&
                                failure->text.rfind(std::string(pair.item) + ": " + pair.getter + " cannot answer it: ",
                                                    0) == 0)
                        << testing::PrintToString(failure);
            }
}

// An ISPG archive's counts of result variables are ints: read as ints, refused as floats or a text.
TEST(RecordKinds, AnIspgListingsCountIsAnInt) {
    zqtest::TempDir dir{"record_kinds_ispg"};
    zqtest::WriteIspgArchive(dir.file("ispg"));
    V7plotReader r(dir.file("ispg").c_str(), "v7ispg");
    r.SetMessageLevel(V7P_MESSAGE_NORMAL);
    for (V7P_DataType type : {V7P_ISPG_NUM_NODE_DATA, V7P_ISPG_NUM_ELEMENT_DATA}) {
        const int count = r.GetDataInt(type, V7P_Parameter());
        EXPECT_GT(count, 0) << type;
        EXPECT_EQ(r.GetDataIntArray(type, V7P_Parameter()), std::vector<int>{count}) << type;
        EXPECT_TRUE(zqtest::FailsContaining([&] { r.GetDataFloatArray(type, V7P_Parameter()); }, 2,
                                            "GetDataFloatArray cannot answer it: its records are one int"));
        EXPECT_TRUE(zqtest::FailsContaining([&] { r.GetDataString(type, V7P_Parameter()); }, 2,
                                            "GetDataString cannot answer it: its records are one int"));
    }
}

// The model's planted values: word w of state s is s * 100000 + w; the globals come first (the
// kinetic energy is word 1), then three coordinates per node.
float Planted(int state, long long word) { return zqtest::StateValue(0, state, word); }

TEST(RecordKinds, TheGetterOfTheItemsOwnKindAnswersThePlantedValues) {
    fronthost::ThreeReaders three;
    const zqtest::MeshModel& mesh = zqtest::WriterFamilySpec().mesh;
    for (V7plotReader* r : {three.plot.get(), three.zqda.get(), three.hdf5.get()}) {
        SCOPED_TRACE(Which(three, r));
        EXPECT_EQ(r->GetDataFloat(V7P_GLOBAL_KINETIC_ENERGY, At(2)), Planted(2, 1));
        EXPECT_EQ(r->GetDataInt(V7P_NUM_NODES, At(2)), mesh.numNodes);
        EXPECT_EQ(r->GetDataString(V7P_TITLE, V7P_Parameter()), "BUILDER MODEL");
        const std::vector<float> times = r->GetDataFloatArray(V7P_TIMES, V7P_Parameter());
        ASSERT_EQ(times.size(), static_cast<std::size_t>(mesh.numStates));
        for (int s = 0; s < mesh.numStates; ++s) EXPECT_EQ(times[s], zqtest::StateTime(s)) << s;
        const std::vector<int> ids = r->GetDataIntArray(V7P_NODE_IDS, V7P_Parameter());
        ASSERT_EQ(ids.size(), static_cast<std::size_t>(mesh.numNodes));
        for (int i = 0; i < mesh.numNodes; ++i) EXPECT_EQ(ids[i], 1000 + i) << i;
        // Nodes keep their order on every reader; the values follow the globals.
        const std::vector<V7P_Vector> xyz = r->GetDataVectorArray(V7P_NODE_COORDINATES, At(2));
        const std::vector<float> flat = r->GetDataFloatArray(V7P_NODE_COORDINATES, At(2));
        ASSERT_EQ(xyz.size(), static_cast<std::size_t>(mesh.numNodes));
        ASSERT_EQ(flat.size(), 3 * xyz.size());
        for (int i = 0; i < mesh.numNodes; ++i)
            for (int c = 0; c < 3; ++c) {
                const float want = Planted(2, 1 + mesh.numGlobals + 3 * i + c);
                EXPECT_EQ(xyz[i].components[c], want) << "node " << i << " component " << c;
                EXPECT_EQ(flat[3 * i + c], want) << "node " << i << " component " << c;
            }
        const std::vector<V7P_Tensor> stress = r->GetDataTensorArray(V7P_SHELL_STRESS, At(2, 0));
        EXPECT_EQ(stress.size(), static_cast<std::size_t>(mesh.numShells));
    }
}

// A component of an archive's element result (`icomp`) is one float an element: the float getter
// answers GetData's floats, a getter of tensors refuses it before the archive is asked.
TEST(RecordKinds, AnArchivesComponentIsOneFloatAnElement) {
    fronthost::ThreeReaders three;
    V7P_Parameter p = At(1, 0);
    p.icomp = 2;
    const long long n = three.zqda->GetDataLength(V7P_SOLID_STRESS, p);
    ASSERT_GT(n, 0);
    std::vector<float> written(static_cast<std::size_t>(n));
    ASSERT_TRUE(three.zqda->GetData(V7P_SOLID_STRESS, reinterpret_cast<char*>(written.data()), p, false));
    EXPECT_EQ(three.zqda->GetDataFloatArray(V7P_SOLID_STRESS, p), written);
    // The archive's component 2 of each element is the whole tensor's third value.
    const std::vector<V7P_Tensor> whole = three.zqda->GetDataTensorArray(V7P_SOLID_STRESS, At(1, 0));
    ASSERT_EQ(whole.size(), written.size());
    for (std::size_t i = 0; i < whole.size(); ++i) EXPECT_EQ(whole[i].GetZZ(), written[i]) << i;
    three.zqda->SetMessageLevel(V7P_MESSAGE_NORMAL);
    EXPECT_TRUE(zqtest::FailsWith([&] { three.zqda->GetDataTensorArray(V7P_SOLID_STRESS, p); }, 2,
                                  "V7P_SOLID_STRESS: GetDataTensorArray cannot answer it: its records are one float, "
                                  "the getter's 6 floats!"));
}

// An item whose answer is empty gives an empty text, without looking into storage it does not have
// (the sanitizers watch the call); one the reader answers false, "error".
TEST(RecordKinds, AnEmptyTextIsEmpty) {
    fronthost::ThreeReaders three;
    EXPECT_EQ(three.plot->GetDataString(INF_FRINGE_LABEL_LIST, V7P_Parameter()), "");
    char none = 0;
    ASSERT_FALSE(three.hdf5->GetData(INF_FRINGE_LABEL_LIST, &none, V7P_Parameter(), false));
    EXPECT_EQ(three.hdf5->GetDataString(INF_FRINGE_LABEL_LIST, V7P_Parameter()), "error");
    EXPECT_TRUE(zqtest::FailsWith([&] { three.zqda->GetDataString(INF_FRINGE_LABEL_LIST, V7P_Parameter()); }, 10))
        << "answered on v7zqda";
}

}  // namespace
