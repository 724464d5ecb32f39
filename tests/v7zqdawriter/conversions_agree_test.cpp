// A plot family, its archive and its HDF5 export answer every element result and node vector of a
// state alike: the family's values (the archive's elements in its part order), or, where the family
// holds nothing for the request or the archive's configuration left the variable out, a refusal as
// not stored (the archive, code 8) and false (the export), the buffer untouched. Never zeros for
// what the family does not hold.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <zqreader/exceptions.h>

#include "common/stored_items.h"
#include "fixtures/failure.h"
#include "fixtures/frequency_family.h"
#include "fixtures/request_params.h"
#include "fixtures/stored_items_family.h"
#include "writer_harness.h"

namespace {

using zqstore::ElementItem;
using zqstore::Form;
using zqtest::At;

constexpr float kFill = -7.25f;

struct Answer {
    int outcome = 0;  // 1 true, 0 false, -1 refused
    int code = 0;
    std::string text;
    std::vector<float> room;  // kFill where nothing was written

    bool Untouched() const {
        return std::all_of(room.begin(), room.end(), [](float v) { return v == kFill; });
    }
};

Answer Ask(V7plotReader& r, V7P_DataType type, const V7P_Parameter& p, std::size_t floats) {
    Answer a;
    a.room.assign(floats + 16, kFill);
    const auto failure = zqtest::FailureOf([&] {
        a.outcome = r.GetData(type, reinterpret_cast<char*>(a.room.data()), p, false) ? 1 : 0;
    });
    if (failure) {
        a.outcome = -1;
        a.code = failure->code;
        a.text = failure->text;
    }
    return a;
}

std::string Describe(const Answer& a) {
    return a.outcome == 1 ? "true" : a.outcome == 0 ? "false" : "code " + std::to_string(a.code) + " " + a.text;
}

// The (ipt, ihv) of each value set of a row, by the family's counts.
std::vector<std::pair<int, int>> Points(const ElementItem& row, int maxint, int histories) {
    std::vector<std::pair<int, int>> points;
    switch (row.form) {
    case Form::Plain: points.push_back({-1, -1}); break;
    case Form::PerPoint:
        for (int i = 0; i < maxint; ++i) points.push_back({i, -1});
        break;
    case Form::PerPointHistory:
        for (int i = 0; i < maxint; ++i)
            for (int h = 0; h < histories; ++h) points.push_back({i, h});
        break;
    case Form::Surface:
    case Form::SurfaceMean:
        for (int k = 0; k < 3; ++k) points.push_back({k, -1});
        break;
    }
    return points;
}

// The family's element position of the archive's position k: grouped by part, in order within each.
std::vector<int> StoredOrder(V7plotReader& plot, const zqreader::ElementClassRow& c, const V7P_Parameter& p, int n) {
    std::vector<int> records(static_cast<std::size_t>(n * c.recordWords));
    plot.GetData(c.connectivity, reinterpret_cast<char*>(records.data()), p, false);
    std::vector<std::pair<int, int>> keyed;
    for (int i = 0; i < n; ++i) keyed.push_back({records[static_cast<std::size_t>(i * c.recordWords + c.materialWord())], i});
    std::sort(keyed.begin(), keyed.end());
    std::vector<int> order;
    for (const auto& k : keyed) order.push_back(k.second);
    return order;
}

struct Shape {
    const char* what;
    zqtest::PlotFamilySpec spec;
    std::set<std::string> off;  // element variables the archive's configuration switches off
};

std::vector<Shape> Shapes() {
    return {
        {"every element variable", zqfix::StoredItemsFamily(), {}},
        {"no plastic or thermal strain", zqfix::StoredItemsFamily(false), {}},
        {"stress and plastic strain switched off", zqfix::StoredItemsFamily(), {"stress", "plastic strain"}},
        {"a complex frequency family", zqfix::ConvertibleFrequencyFamily(21, true), {}},
        {"a frequency family with von Mises words", zqfix::ConvertibleFrequencyFamily(22, false), {}},
        {"two meshes without accelerations",
         zqtest::WriterFamilyWithNextMesh([](zqtest::MeshModel& m) { m.numNodes = 24; }),
         {}},
    };
}

struct Readers {
    zqtest::ConvertedFamily family;
    std::unique_ptr<V7plotReader> archive, exported;

    explicit Readers(const Shape& shape) : family(shape.spec) {
        family.Config(zqtest::AllOnConfig("", "all", "all", shape.off));
        testing::internal::CaptureStdout();
        const bool converted = family.Convert();
        const std::string h5 = family.dir.file("export.h5");
        const bool exportedOk = family.plot->WriteHdf5File(h5.c_str(), false, false, 0.0f);
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(converted && exportedOk);
        archive = family.Converted();
        exported = std::make_unique<V7plotReader>(h5.c_str(), "v7hdf5");
    }
};

// What the family does not hold, the conversions do not answer either.
void ExpectNotHeld(const Answer& archive, const Answer& exported, const std::string& what) {
    EXPECT_EQ(archive.outcome, -1) << what << ": archive " << Describe(archive);
    EXPECT_EQ(archive.code, 8) << what << ": archive " << Describe(archive);
    EXPECT_TRUE(archive.Untouched()) << what;
    EXPECT_EQ(exported.outcome, 0) << what << ": export " << Describe(exported);
    EXPECT_TRUE(exported.Untouched()) << what;
}

TEST(ConversionsAgree, ElementResultsAreTheFamilysOrNotStored) {
    for (const Shape& shape : Shapes()) {
        SCOPED_TRACE(shape.what);
        Readers r(shape);
        V7plotReader& plot = *r.family.plot;
        int compared = 0, notHeld = 0;
        const int states = plot.GetDataInt(V7P_NUM_STATES, V7P_Parameter());
        for (int ist = 0; ist < states; ++ist)
            for (const ElementItem& row : zqstore::kElementItems) {
                const zqreader::ElementClassRow& c = zqreader::ElementClass(row.kind);
                const int n = plot.GetDataInt(c.count, At(ist));
                if (n <= 0) continue;
                const std::vector<int> order = StoredOrder(plot, c, At(ist), n);
                const std::size_t w = static_cast<std::size_t>(row.components);
                const std::size_t floats = static_cast<std::size_t>(n) * w;
                const bool off = shape.off.count(row.variable) != 0;
                for (const auto& [ipt, ihv] :
                     Points(row, plot.GetDataInt(c.maxint, At(ist)), plot.GetDataInt(c.historyCount, At(ist)))) {
                    const V7P_Parameter p = At(ist, ipt, ihv);
                    const std::string what = "type " + std::to_string(row.type) + " ist " + std::to_string(ist) +
                                             " ipt " + std::to_string(ipt) + " ihv " + std::to_string(ihv);
                    const Answer family = Ask(plot, row.type, p, floats);
                    const Answer archive = Ask(*r.archive, row.type, p, floats);
                    const Answer exported = Ask(*r.exported, row.type, p, floats);
                    if (family.outcome != 1) {
                        ExpectNotHeld(archive, exported, what);
                        ++notHeld;
                        continue;
                    }
                    ++compared;
                    if (off) {
                        EXPECT_EQ(archive.code, 8) << what << ": archive " << Describe(archive);
                        EXPECT_TRUE(archive.Untouched()) << what;
                    } else {
                        ASSERT_EQ(archive.outcome, 1) << what << ": archive " << Describe(archive);
                        for (std::size_t k = 0; k < order.size(); ++k)
                            for (std::size_t j = 0; j < w; ++j)
                                ASSERT_EQ(archive.room[k * w + j], family.room[static_cast<std::size_t>(order[k]) * w + j])
                                    << what << ": archive element " << k << " component " << j;
                        EXPECT_EQ(archive.room[floats], kFill) << what;
                    }
                    // The export leaves out the surfaces it does not store (shell strain's mean).
                    if (row.surfaces() && (row.hdf5Points >> ipt & 1u) == 0) {
                        EXPECT_EQ(exported.outcome, 0) << what << ": export " << Describe(exported);
                        continue;
                    }
                    ASSERT_EQ(exported.outcome, 1) << what << ": export " << Describe(exported);
                    EXPECT_TRUE(std::equal(family.room.begin(), family.room.end(), exported.room.begin())) << what;
                }
            }
        EXPECT_GT(compared + notHeld, 0);
    }
}

TEST(ConversionsAgree, NodeVectorsAreTheFamilysOrNotStored) {
    for (const Shape& shape : Shapes()) {
        SCOPED_TRACE(shape.what);
        Readers r(shape);
        V7plotReader& plot = *r.family.plot;
        const int states = plot.GetDataInt(V7P_NUM_STATES, V7P_Parameter());
        for (int ist = 0; ist < states; ++ist)
            for (V7P_DataType type : {V7P_NODE_COORDINATES, V7P_NODE_VELOCITIES, V7P_NODE_ACCELERATIONS}) {
                const std::string what = "type " + std::to_string(type) + " ist " + std::to_string(ist);
                const std::size_t floats = 3 * static_cast<std::size_t>(plot.GetDataInt(V7P_NUM_NODES, At(ist)));
                const Answer family = Ask(plot, type, At(ist), floats);
                ASSERT_EQ(family.outcome, 1) << what << ": " << Describe(family);
                const Answer archive = Ask(*r.archive, type, At(ist), floats);
                const Answer exported = Ask(*r.exported, type, At(ist), floats);
                if (plot.GetDataLength(type, At(ist)) == 0) {
                    ExpectNotHeld(archive, exported, what);
                    continue;
                }
                ASSERT_EQ(archive.outcome, 1) << what << ": archive " << Describe(archive);
                EXPECT_EQ(archive.room, family.room) << what;
                // The export holds what a plot database's flags announce.
                if (exported.outcome == 1) EXPECT_EQ(exported.room, family.room) << what;
            }
    }
}

}  // namespace
