// A length-sized getter whose value type is smaller than the item's record makes room for every
// record the reader writes, and answers all of its values: on the plot family, its converted
// archive and its HDF5 export alike.

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include <cstring>
#include <functional>
#include <vector>

#include "front_host_family.h"
#include "fixtures/failure.h"

namespace {

using fronthost::At;

template <class T>
std::vector<char> BytesOf(const std::vector<T>& values) {
    std::vector<char> bytes(values.size() * sizeof(T));
    if (!bytes.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// What the plot reader writes for the item into a buffer of `count` records.
std::vector<char> PlotRecords(V7plotReader& plot, V7P_DataType type, const V7P_Parameter& p, V7P_DataType count,
                              std::size_t recordBytes) {
    const int n = plot.GetDataInt(count, V7P_Parameter());
    std::vector<char> bytes(static_cast<std::size_t>(n > 0 ? n : 0) * recordBytes);
    if (!plot.GetData(type, bytes.data(), p, false)) bytes.clear();
    return bytes;
}

struct Row {
    const char* what;
    // The narrow getter under test, as bytes, and the number of its values.
    std::function<std::vector<char>(V7plotReader&)> narrow;
    // The same item through the getter of its own record type: the values the narrow one must give.
    std::function<std::vector<char>(V7plotReader&)> records;
    // Records the item holds and values per record.
    V7P_DataType countType;
    std::size_t valuesPerRecord;
    std::size_t valueBytes;
};

TEST(GetterRoom, NarrowGettersAnswerEveryValueOfEveryRecord) {
    fronthost::ThreeReaders three;
    using R = V7plotReader;
    const Row rows[] = {
        {"floats of node coordinates", [](R& r) { return BytesOf(r.GetDataFloatArray(V7P_NODE_COORDINATES, At(2))); },
         [](R& r) { return BytesOf(r.GetDataVectorArray(V7P_NODE_COORDINATES, At(2))); }, V7P_NUM_NODES, 3, 4},
        {"floats of node velocities", [](R& r) { return BytesOf(r.GetDataFloatArray(V7P_NODE_VELOCITIES, At(3))); },
         [](R& r) { return BytesOf(r.GetDataVectorArray(V7P_NODE_VELOCITIES, At(3))); }, V7P_NUM_NODES, 3, 4},
        {"floats of solid stress", [](R& r) { return BytesOf(r.GetDataFloatArray(V7P_SOLID_STRESS, At(1, 0))); },
         [](R& r) { return BytesOf(r.GetDataTensorArray(V7P_SOLID_STRESS, At(1, 0))); }, V7P_NUM_SOLID, 6, 4},
        {"floats of shell stress", [](R& r) { return BytesOf(r.GetDataFloatArray(V7P_SHELL_STRESS, At(2, 0))); },
         [](R& r) { return BytesOf(r.GetDataTensorArray(V7P_SHELL_STRESS, At(2, 0))); }, V7P_NUM_SHELL, 6, 4},
        {"ints of shell connectivity",
         [](R& r) { return BytesOf(r.GetDataIntArray(V7P_SHELL_CONNECTIVITY_MAT, V7P_Parameter())); },
         [](R& r) { return BytesOf(r.GetDataShellArray(V7P_Parameter())); }, V7P_NUM_SHELL, 9, 4},
        {"ints of solid connectivity",
         [](R& r) { return BytesOf(r.GetDataIntArray(V7P_SOLID_CONNECTIVITY_MAT, V7P_Parameter())); },
         [](R& r) { return BytesOf(r.GetDataSolidArray(V7P_Parameter())); }, V7P_NUM_SOLID, 11, 4},
        // A getter of the record's own type answers one value per record: the plot family's records
        // as its reader writes them.
        {"vectors of node coordinates", [](R& r) { return BytesOf(r.GetDataVectorArray(V7P_NODE_COORDINATES, At(2))); },
         [&three](R&) { return PlotRecords(*three.plot, V7P_NODE_COORDINATES, At(2), V7P_NUM_NODES, 12); },
         V7P_NUM_NODES, 1, 12},
    };
    for (V7plotReader* reader : {three.plot.get(), three.zqda.get(), three.hdf5.get()}) {
        const char* which = reader == three.plot.get() ? "v7plot" : reader == three.zqda.get() ? "v7zqda" : "v7hdf5";
        for (const Row& row : rows) {
            const int records = reader->GetDataInt(row.countType, V7P_Parameter());
            ASSERT_GT(records, 0) << row.what << " on " << which;
            std::vector<char> got, want;
            if (const auto failure = zqtest::FailureOf([&] {
                    got = row.narrow(*reader);
                    want = row.records(*reader);
                })) {
                ADD_FAILURE() << row.what << " on " << which << ": code " << failure->code;
                continue;
            }
            EXPECT_EQ(got.size(), static_cast<std::size_t>(records) * row.valuesPerRecord * row.valueBytes)
                << row.what << " on " << which;
            EXPECT_EQ(got, want) << row.what << " on " << which;
        }
    }
}

}  // namespace
