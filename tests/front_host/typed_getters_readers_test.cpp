// The typed getters answer on a converted archive and on an HDF5 export what they answer on the
// plot family itself, although those readers size no item: the answer is sized by the item's count.

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "front_host_family.h"
#include "fixtures/failure.h"

namespace {

using fronthost::At;

using Records = std::vector<std::vector<char>>;

template <class T>
Records AsRecords(const std::vector<T>& values) {
    Records out;
    for (const T& v : values) {
        std::vector<char> bytes(sizeof(T));
        std::memcpy(bytes.data(), &v, sizeof(T));
        out.push_back(bytes);
    }
    return out;
}

struct Row {
    const char* what;
    // The getter's answer as records.
    std::function<Records(V7plotReader&)> ask;
    // Records are keyed by these ids where a converted file may hold them in another order; none
    // for model-wide lists.
    V7P_DataType ids;
};

template <class T>
std::function<Records(V7plotReader&)> Getter(std::vector<T> (V7plotReader::*getter)(V7P_DataType, const V7P_Parameter&),
                                             V7P_DataType type, V7P_Parameter p = V7P_Parameter()) {
    return [=](V7plotReader& r) { return AsRecords((r.*getter)(type, p)); };
}

template <class T>
std::function<Records(V7plotReader&)> Elements(std::vector<T> (V7plotReader::*getter)(const V7P_Parameter&)) {
    return [=](V7plotReader& r) { return AsRecords((r.*getter)(V7P_Parameter())); };
}

constexpr V7P_DataType kNoIds = V7P_TITLE;

// id -> record; for a model-wide list, position -> record.
std::map<long long, std::vector<char>> Keyed(V7plotReader& r, const Row& row) {
    const Records records = row.ask(r);
    std::vector<int> ids;
    if (row.ids != kNoIds) ids = r.GetDataIntArray(row.ids, V7P_Parameter());
    std::map<long long, std::vector<char>> keyed;
    for (std::size_t i = 0; i < records.size(); ++i)
        keyed[row.ids == kNoIds ? static_cast<long long>(i)
                                : (i < ids.size() ? ids[i] : -1 - static_cast<long long>(i))] = records[i];
    return keyed;
}

TEST(TypedGettersOnEveryReader, AnswerWhatThePlotFamilyAnswers) {
    fronthost::ThreeReaders three;
    using R = V7plotReader;
    const Row rows[] = {
        {"part ids", Getter<int>(&R::GetDataIntArray, V7P_PART_IDS), kNoIds},
        {"node ids", Getter<int>(&R::GetDataIntArray, V7P_NODE_IDS), kNoIds},
        {"solid ids", Getter<int>(&R::GetDataIntArray, V7P_SOLID_IDS), V7P_SOLID_IDS},
        {"shell ids", Getter<int>(&R::GetDataIntArray, V7P_SHELL_IDS), V7P_SHELL_IDS},
        {"beam ids", Getter<int>(&R::GetDataIntArray, V7P_BEAM_IDS), V7P_BEAM_IDS},
        {"times", Getter<float>(&R::GetDataFloatArray, V7P_TIMES), kNoIds},
        {"node coordinates", Getter<V7P_Vector>(&R::GetDataVectorArray, V7P_NODE_COORDINATES, At(2)), V7P_NODE_IDS},
        {"node velocities", Getter<V7P_Vector>(&R::GetDataVectorArray, V7P_NODE_VELOCITIES, At(3)), V7P_NODE_IDS},
        {"solid stress", Getter<V7P_Tensor>(&R::GetDataTensorArray, V7P_SOLID_STRESS, At(1, 0)), V7P_SOLID_IDS},
        {"shell stress", Getter<V7P_Tensor>(&R::GetDataTensorArray, V7P_SHELL_STRESS, At(2, 0)), V7P_SHELL_IDS},
        {"solids", Elements<V7P_Solid>(&R::GetDataSolidArray), V7P_SOLID_IDS},
        {"shells", Elements<V7P_Shell>(&R::GetDataShellArray), V7P_SHELL_IDS},
        {"title",
         [](R& r) {
             const std::string t = r.GetDataString(V7P_TITLE, V7P_Parameter());
             return Records{std::vector<char>(t.begin(), t.end())};
         },
         kNoIds},
    };
    for (const Row& row : rows) {
        const auto want = Keyed(*three.plot, row);
        ASSERT_FALSE(want.empty()) << row.what;
        ASSERT_FALSE(want.begin()->second.empty()) << row.what;
        for (V7plotReader* other : {three.zqda.get(), three.hdf5.get()}) {
            const char* which = other == three.zqda.get() ? "v7zqda" : "v7hdf5";
            std::map<long long, std::vector<char>> got;
            if (const auto failure = zqtest::FailureOf([&] { got = Keyed(*other, row); })) {
                ADD_FAILURE() << row.what << " on " << which << ": code " << failure->code;
                continue;
            }
            EXPECT_EQ(got, want) << row.what << " on " << which;
        }
    }
}

// An item of a class the model has no element of is empty; an item of one record is that record
// for an array getter as for GetData, on every reader.
TEST(TypedGettersOnEveryReader, EmptyOnlyWhereTheCountIsZero) {
    fronthost::ThreeReaders three;
    EXPECT_TRUE(three.plot->GetDataFloatArray(V7P_SPH_MASS, At(0)).empty());
    for (V7plotReader* r : {three.plot.get(), three.zqda.get(), three.hdf5.get()}) {
        int nodes = 0;
        ASSERT_TRUE(r->GetData(V7P_NUM_NODES, reinterpret_cast<char*>(&nodes), V7P_Parameter(), false));
        EXPECT_EQ(r->GetDataIntArray(V7P_NUM_NODES, V7P_Parameter()), std::vector<int>{nodes});
    }
}

}  // namespace
