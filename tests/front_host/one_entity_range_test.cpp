// An id range of one entity (idmin = idmax = 0) asked of a data item: its length is that one
// node, record or element in the unit of the item's count, and the answer is exactly the first
// record of the answer of the range of two. The counting items themselves keep their rule and
// refuse it.

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include <memory>
#include <string>
#include <vector>

#include "fixtures/acoustic_family_builder.h"
#include "fixtures/failure.h"
#include "fixtures/particle_sections_family.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/request_params.h"
#include "fixtures/temp_dir.h"
#include "v7zqdawriter/writer_harness.h"

namespace {

using zqtest::At;

struct Item {
    V7P_DataType type;
    long long unit;   // the length of one entity, in the count's unit
    long long bytes;  // the bytes of one entity's answer
    V7P_Parameter param;
};

struct OneFamily {
    const char* what;
    zqtest::PlotFamilySpec spec;
    std::vector<Item> items;
};

V7P_Parameter Range(V7P_Parameter p, int last) {
    p.idmin = 0;
    p.idmax = last;
    return p;
}
V7P_Parameter One(const V7P_Parameter& p) { return Range(p, 0); }

std::vector<OneFamily> Families() {
    std::vector<OneFamily> out;
    for (int wordBytes : {4, 8}) {
        zqtest::PlotFamilySpec writer = zqtest::WriterFamilySpec();
        writer.format.wordBytes = wordBytes;
        // The writer's family: 7 words per solid, 31 per shell, answered as 4-byte words.
        std::vector<Item> items = {
            {V7P_NODE_INITIAL_COORDINATES, 1, 12, At(0)},
            {V7P_NODE_INITIAL_COORDINATES_DOUBLE, 1, 24, At(0)},
            {V7P_NODE_IDS, 1, 4, At(0)},
            {V7P_NODE_COORDINATES, 1, 12, At(1)},
            {V7P_NODE_DISPLACEMENTS, 1, 12, At(1)},
            {V7P_NODE_VELOCITIES, 1, 12, At(1)},
            {V7P_NODE_COORDINATES_DOUBLE, 1, 24, At(1)},
            {V7P_NODE_VELOCITIES_DOUBLE, 1, 24, At(1)},
            {V7T_NODE_IDS, 1, 4, At(0)},
            {V7T_NODE_INITIAL_COORDINATES, 1, 12, At(0)},
            {V7P_SOLID_STATE_DATA, 7, 7 * 4, At(1)},
            {V7P_SHELL_STATE_DATA, 31, 31 * 4, At(1)},
        };
        out.push_back({wordBytes == 4 ? "writer family, 4-byte words" : "writer family, 8-byte words", writer, items});
    }
    // A family that stores displacements: the coordinates are derived from them.
    zqtest::PlotFamilySpec displaced = zqtest::WriterFamilySpec();
    displaced.mesh.controlOverrides[20] = 2;
    out.push_back({"displacements stored", displaced,
                   {{V7P_NODE_COORDINATES, 1, 12, At(1)}, {V7P_NODE_DISPLACEMENTS, 1, 12, At(1)}}});
    zqfix::AcousticFamilySpec eigen;
    eigen.fileType = 11;
    out.push_back({"eigenvectors", zqfix::ToPlotFamily(eigen),
                   {{V7P_EIGV_NODE_COORDINATES, 1, 12, At(2)},
                    {V7P_EIGV_NODE_VELOCITIES, 1, 12, At(2)},
                    {V7P_EIGV_NODE_ACCELERATIONS, 1, 12, At(2)},
                    {V7P_EIGV_NODE_COORDINATES_DOUBLE, 1, 24, At(2)},
                    {V7P_EIGV_NODE_VELOCITIES_DOUBLE, 1, 24, At(2)},
                    {V7P_EIGV_NODE_ACCELERATIONS_DOUBLE, 1, 24, At(2)}}});
    // Two words per discrete element in a state, after the set's one part word.
    out.push_back({"discrete elements", zqtest::ParticleSectionsFamily(), {{V7P_DES_STATE_DATA, 2, 8, At(1).Des(0)}}});
    return out;
}

// The bytes of an answer asked into a room of exactly `bytes`, or empty where it was refused.
std::vector<char> Answered(V7plotReader& r, V7P_DataType type, const V7P_Parameter& p, long long bytes) {
    std::vector<char> room(static_cast<std::size_t>(bytes) + 64, '\x5a');
    bool ok = false;
    if (zqtest::FailureOf([&] { ok = r.GetData(type, room.data(), p, false); }) || !ok) return {};
    return room;
}

TEST(OneEntityRange, DataItemsAnswerTheOneRecordTheirLengthGives) {
    zqtest::TempDir dir("one_entity");
    const std::vector<OneFamily> families = Families();
    for (std::size_t k = 0; k < families.size(); ++k) {
        const OneFamily& f = families[k];
        SCOPED_TRACE(f.what);
        const std::string base = dir.file("f" + std::to_string(k));
        zqtest::WritePlotFamily(f.spec, base);
        V7plotReader r(base.c_str(), "v7plot");
        r.SetMessageLevel(V7P_MESSAGE_NORMAL);
        for (const Item& item : f.items) {
            SCOPED_TRACE(item.type);
            const V7P_Parameter one = One(item.param);
            long long n = -1;
            ASSERT_FALSE(zqtest::FailureOf([&] { n = r.GetDataLength(item.type, one); }).has_value());
            EXPECT_EQ(n, item.unit);
            const V7P_Parameter two = Range(item.param, 1);
            EXPECT_EQ(r.GetDataLength(item.type, two), 2 * item.unit);
            const std::vector<char> all = Answered(r, item.type, two, 2 * item.bytes);
            const std::vector<char> first = Answered(r, item.type, one, item.bytes);
            ASSERT_FALSE(all.empty());
            ASSERT_FALSE(first.empty()) << "one entity was refused";
            EXPECT_EQ(std::vector<char>(first.begin(), first.begin() + item.bytes),
                      std::vector<char>(all.begin(), all.begin() + item.bytes));
            EXPECT_EQ(std::string(first.begin() + item.bytes, first.end()), std::string(64, '\x5a'))
                << "written past the one record";
        }
    }
}

TEST(OneEntityRange, CountingItemsKeepTheirRule) {
    zqtest::TempDir dir("one_entity");
    zqtest::WritePlotFamily(zqtest::WriterFamilySpec(), dir.file("w"));
    V7plotReader r(dir.file("w").c_str(), "v7plot");
    r.SetMessageLevel(V7P_MESSAGE_NORMAL);
    for (V7P_DataType count : {V7P_NUM_NODES, V7P_NUM_SOLID_STATE_DATA, V7P_NUM_SHELL_STATE_DATA}) {
        char buffer[8] = {};
        EXPECT_TRUE(zqtest::FailsContaining([&] { r.GetData(count, buffer, One(At(1)), false); }, 3,
                                            "idmax must be greater than 0"))
            << count;
        // A count is one value: the length sizes none, whatever the range.
        EXPECT_EQ(r.GetDataLength(count, One(At(1))), 0) << count;
    }
    // A data item's own rule still refuses what it refuses.
    EXPECT_TRUE(zqtest::FailsContaining(
        [&] { r.GetDataLength(V7P_NODE_COORDINATES, At(1).Ids(1, 0)); }, 3, "idmax must be greater than or equal to idmin"));
}

}  // namespace
