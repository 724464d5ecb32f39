// A plot family, its archive and its HDF5 export answer every element result and node vector of a
// state alike: the family's values (the archive's elements in its part order), or, where the family
// holds nothing for the request or the archive's configuration left the variable out, a refusal as
// not stored (the archive, code 8) and false (the export), the buffer untouched. Never zeros for
// what the family does not hold. Each mesh of an adaptive family says what its own states hold.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <hdf5.h>

#include <zqreader/exceptions.h>

#include "common/model_records.h"
#include "common/stored_items.h"
#include "hdf5/hdf5_storage_table.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"
#include "fixtures/acoustic_family_builder.h"
#include "fixtures/archive_damage.h"
#include "fixtures/class_absence.h"
#include "fixtures/catalog_families.h"
#include "fixtures/element_family.h"
#include "fixtures/failure.h"
#include "fixtures/frequency_family.h"
#include "fixtures/request_params.h"
#include "fixtures/sound_shapes.h"
#include "fixtures/stored_items_family.h"
#include "fixtures/user_ids.h"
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

std::string PointLabel(int type, int ist, int ipt, int ihv) {
    return "type " + std::to_string(type) + " ist " + std::to_string(ist) + " ipt " + std::to_string(ipt) + " ihv " +
           std::to_string(ihv);
}

std::string Describe(const Answer& a) {
    return a.outcome == 1 ? "true" : a.outcome == 0 ? "false" : "code " + std::to_string(a.code) + " " + a.text;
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

// A mesh whose shells store no resultants (the flag word and the records follow).
void WithoutShellResultants(zqtest::MeshModel& m) {
    m.controlOverrides[45] = 0;
    zqtest::FitRecordWords(m);
}

// The writer's family and a second mesh of 24 nodes; `first` and `second` change each.
template <class First, class Second>
zqtest::PlotFamilySpec TwoMeshes(First first, Second second) {
    zqtest::PlotFamilySpec s = zqtest::WriterFamilyWithNextMesh([&](zqtest::MeshModel& m) {
        m.numNodes = 24;
        second(m);
    });
    first(s.mesh);
    return s;
}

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
        // Each mesh restates its control words: shell resultants in one mesh and not the other.
        {"a second mesh without shell resultants", TwoMeshes([](zqtest::MeshModel&) {}, WithoutShellResultants), {}},
        {"a first mesh without shell resultants", TwoMeshes(WithoutShellResultants, [](zqtest::MeshModel&) {}), {}},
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

// Every element result of every state of `plot`, compared with its archive and export; `off` the
// variables the archive's configuration switched off. Answers how many requests it compared.
int ExpectElementResultsAgree(V7plotReader& plot, V7plotReader& archive, V7plotReader& exportedReader,
                               const std::set<std::string>& off) {
    int compared = 0, notHeld = 0;
    const int states = plot.GetDataInt(V7P_NUM_STATES, V7P_Parameter());
    const bool plotDatabase = plot.GetDataBool(V7P_HAS_V7PLOT, V7P_Parameter());
    for (int ist = 0; ist < states; ++ist)
        for (const ElementItem& row : zqstore::kElementItems) {
            const zqreader::ElementClassRow& c = zqreader::ElementClass(row.kind);
            int n = 0;
            if (!plot.GetData(c.count, reinterpret_cast<char*>(&n), At(ist), false) || n <= 0) continue;
            const std::vector<int> order = StoredOrder(plot, c, At(ist), n);
            const std::size_t w = static_cast<std::size_t>(row.components);
            const std::size_t floats = static_cast<std::size_t>(n) * w;
            const bool isOff = off.count(row.variable) != 0;
            const auto points =
                zqfix::ValueSets(row, plot.GetDataInt(c.maxint, At(ist)), plot.GetDataInt(c.historyCount, At(ist)));
            // The family's flag says what its item answers at the first point; a kind that is no plot
            // database answers every such flag 0.
            if (!points.empty()) {
                const Answer first = Ask(plot, row.type, At(ist, points[0].first, points[0].second), floats);
                EXPECT_EQ(plot.GetDataBool(row.flag, At(ist)), plotDatabase && first.outcome == 1)
                    << "type " << row.type << " ist " << ist << ": flag " << row.flag << ", " << Describe(first);
            }
            for (const auto& [ipt, ihv] : points) {
                const V7P_Parameter p = At(ist, ipt, ihv);
                const std::string what = PointLabel(row.type, ist, ipt, ihv);
                const Answer family = Ask(plot, row.type, p, floats);
                const Answer stored = Ask(archive, row.type, p, floats);
                const Answer exported = Ask(exportedReader, row.type, p, floats);
                if (family.outcome != 1) {
                    ExpectNotHeld(stored, exported, what);
                    ++notHeld;
                    continue;
                }
                ++compared;
                if (isOff) {
                    EXPECT_EQ(stored.code, 8) << what << ": archive " << Describe(stored);
                    EXPECT_TRUE(stored.Untouched()) << what;
                } else {
                    EXPECT_EQ(stored.outcome, 1) << what << ": archive " << Describe(stored);
                    std::size_t differ = 0;
                    for (std::size_t k = 0; k < order.size(); ++k)
                        for (std::size_t j = 0; j < w; ++j)
                            differ += stored.room[k * w + j] != family.room[static_cast<std::size_t>(order[k]) * w + j];
                    EXPECT_EQ(differ, 0u) << what << ": archive values";
                    EXPECT_EQ(stored.room[floats], kFill) << what;
                }
                // The export leaves out the surfaces it does not store (shell strain's mean).
                if (row.surfaces() && (row.hdf5Points >> ipt & 1u) == 0) {
                    EXPECT_EQ(exported.outcome, 0) << what << ": export " << Describe(exported);
                    continue;
                }
                EXPECT_EQ(exported.outcome, 1) << what << ": export " << Describe(exported);
                EXPECT_TRUE(std::equal(family.room.begin(), family.room.end(), exported.room.begin())) << what;
            }
        }
    return compared + notHeld;
}

TEST(ConversionsAgree, ElementResultsAreTheFamilysOrNotStored) {
    for (const Shape& shape : Shapes()) {
        SCOPED_TRACE(shape.what);
        Readers r(shape);
        EXPECT_GT(ExpectElementResultsAgree(*r.family.plot, *r.archive, *r.exported, shape.off), 0);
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

// Model and state items beside the element results: the family's answer, or a refusal as not
// stored, on the archive (code 8) and the export (false). `part` items are asked for part 0, the
// node lists and vectors for the whole model.
struct ModelItem {
    V7P_DataType type;
    bool perState;
    bool part;
    std::size_t floats;  // the room, in 4-byte words (per node for the node items)
    bool perNode;
};
constexpr ModelItem kModelItems[] = {
    {V7P_NUM_STATES, false, false, 1, false},
    {V7P_NUM_PARTS, false, false, 1, false},
    {V7P_PART_IDS, false, false, 0, false},  // sized by the part count
    {V7P_NUM_NODES, true, false, 1, false},
    {V7P_NODE_IDS, true, false, 1, true},
    {V7P_NODE_COORDINATES, true, false, 3, true},
    {V7P_NODE_VELOCITIES, true, false, 3, true},
    {V7P_NODE_ACCELERATIONS, true, false, 3, true},
    {V7P_GLOBAL_KINETIC_ENERGY, true, false, 1, false},
    {V7P_GLOBAL_VELOCITY, true, false, 3, false},
    {V7P_PART_INTERNAL_ENERGY, true, true, 1, false},
    {V7P_PART_MASS, true, true, 1, false},
    {V7P_NUM_USER_NUMBER_CONTROL, false, false, 1, false},
};

// Whether the family answers nothing for the request: refused as not stored, or true with length 0.
bool HoldsNothing(V7plotReader& plot, const Answer& a, V7P_DataType type, const V7P_Parameter& p) {
    if (a.outcome == -1) return a.code == 8;
    return a.outcome == 1 && a.Untouched() && plot.GetDataLength(type, p) == 0;
}

// A mesh without solids and beams.
void WithoutSolidsOrBeams(zqtest::MeshModel& m) {
    m.numSolids = 0;
    m.numBeams = 0;
    zqtest::FitRecordWords(m);
    m.userNumbers = zqtest::UserNumberSection(m);
}

// The builders' families: the catalog's plot families (the ISPG archive aside) and the sound shapes
// it does not hold itself.
std::vector<std::pair<std::string, std::unique_ptr<V7plotReader>>> BuilderFamilies(const zqtest::TempDir& dir) {
    std::vector<std::pair<std::string, std::unique_ptr<V7plotReader>>> out;
    for (zqchaintest::Family& f : zqchaintest::Families(dir))
        if (f.label != "ispg") out.emplace_back(f.label, std::move(f.reader));
    const auto plot = [&](const std::string& label, const zqtest::PlotFamilySpec& spec) {
        zqtest::WritePlotFamily(spec, dir.file(label));
        out.emplace_back(label, std::make_unique<V7plotReader>(dir.file(label).c_str(), "v7plot"));
    };
    plot("every-class", zqfix::ToPlotFamily(zqfix::EveryClassFamily()));
    plot("tensors-without-ids", zqfix::ToPlotFamily(zqfix::TensorFamily(1100, 12)));
    plot("tensors-short-records", zqfix::ToPlotFamily(zqfix::TensorFamily(1100, 5)));
    plot("sph-strain-and-rate", zqfix::ToPlotFamily(zqfix::SphStrainFamily(12)));
    plot("sph-no-strain", zqfix::ToPlotFamily(zqfix::SphStrainFamily(0)));
    // Solids of two integration points, each with its own strain: the conversions keep the first.
    zqfix::ElementFamilySpec twoPoints = zqfix::TensorFamily(0, 12);
    twoPoints.solidWords *= 2;
    plot("two-point-solids", zqfix::WithUserIds(twoPoints));
    plot("adaptive-accelerations-apart", zqfix::AdaptiveAccelerationFamily(4, 0b010));
    // A time-history database of 8-byte words: its states hold the plotted elements alone, which
    // its ordinary element items do not read.
    zqtest::PlotFamilySpec history;
    history.format.wordBytes = 8;
    history.mesh.userNumbers = zqtest::SequentialUserIds(history.mesh);
    history.mesh.nodeRanges = {{2, 3}};
    history.mesh.solidRanges = {{2, 2}};
    history.mesh.tshellRanges = {{1, 1}};
    history.mesh.beamRanges = {{1, 2}};
    history.mesh.shellRanges = {{3, 3}, {1, 2}};
    plot("history-8", history);
    // A mesh without solids (and without beams) after one with them.
    const auto withoutSolids = WithoutSolidsOrBeams;
    plot("adaptive-solids-then-none", TwoMeshes([](zqtest::MeshModel&) {}, withoutSolids));
    // And the reverse: the later mesh's solids and beams are its own states' to answer.
    plot("adaptive-none-then-solids", TwoMeshes(withoutSolids, [](zqtest::MeshModel&) {}));
    // So also where the first mesh's control words give its absent classes no record words.
    const auto withoutSolidWords = [&](zqtest::MeshModel& m) {
        withoutSolids(m);
        m.solidWords = 0;
        m.beamWords = 0;
    };
    plot("adaptive-none-then-solids-no-words", TwoMeshes(withoutSolidWords, [](zqtest::MeshModel&) {}));
    // Three meshes, the last without solids and beams: its states answer that they hold none.
    zqtest::PlotFamilySpec three = TwoMeshes([](zqtest::MeshModel&) {}, [](zqtest::MeshModel&) {});
    zqtest::MeshModel last = three.adaptiveMeshes[0];
    last.numNodes = 26;
    withoutSolids(last);
    three.adaptiveMeshes.push_back(last);
    plot("adaptive-three-meshes-last-without-solids", three);
    // An eigenvector family whose shells keep ordinary records: no plot database, so its flags say
    // nothing is stored, while its items answer the records.
    zqfix::AcousticFamilySpec modes;
    modes.fileType = 11;
    modes.numShells = 3;
    modes.shellWords = 19;  // one point, the resultants, thickness and energy
    const std::string modesBase = zqfix::WriteAcousticFamily(dir.path(), "eigenvector-shells", modes);
    out.emplace_back("eigenvector-shells", std::make_unique<V7plotReader>(modesBase.c_str(), "v7plot"));
    // Families of nodes alone, without parts: an eigenvector, a pressure and a field-point kind.
    for (int fileType : {11, 26, 30}) {
        zqfix::AcousticFamilySpec nodesOnly;
        nodesOnly.fileType = fileType;
        nodesOnly.noParts = true;
        const std::string label = "no-parts-" + std::to_string(fileType);
        const std::string base = zqfix::WriteAcousticFamily(dir.path(), label, nodesOnly);
        out.emplace_back(label, std::make_unique<V7plotReader>(base.c_str(), "v7plot"));
    }
    return out;
}

// Whether the family's global block holds part value `type` of its last part too: a block that
// holds it for the first parts alone gives the archive, which stores one value for every stored
// part or none (its layout), none of them.
bool HeldForEveryPart(V7plotReader& plot, V7P_DataType type, V7P_Parameter p, int parts) {
    p.ipart = parts - 1;
    const Answer last = Ask(plot, type, p, 3);
    return last.outcome != -1 || last.code != 8;
}

// The requests of `row` at the points a request may name: in and past the class's points.
std::vector<std::pair<int, int>> EveryPoint(const ElementItem& row, int maxint, int histories) {
    std::set<int> points = {-1, 0, 1, 2, 3};
    for (int k = 0; k < 2; ++k) points.insert(std::max(maxint, 0) + k);
    std::vector<std::pair<int, int>> out;
    for (int ipt : points)
        for (int ihv : row.perHistory() ? std::vector<int>{0, std::max(histories, 1)} : std::vector<int>{-1})
            out.push_back({ipt, ihv});
    return out;
}

// Per state and class: the family's connectivity records, whole (the midside nodes of 8-node
// shells, a solid's extra words), on its archive (in the archive's part order) and its export;
// the centroids the family answers from its coordinates, on the archive.
void ExpectElementGeometryAgrees(V7plotReader& plot, V7plotReader& archive, V7plotReader& exported) {
    const int states = plot.GetDataInt(V7P_NUM_STATES, V7P_Parameter());
    for (int ist = 0; ist < states; ++ist)
        for (const zqreader::ElementClassRow& c : zqreader::kElementClasses) {
            if (c.maxint == zqreader::kNoItem) continue;
            int n = 0;
            if (!plot.GetData(c.count, reinterpret_cast<char*>(&n), At(ist), false) || n <= 0) continue;
            const std::string what = std::string(c.name) + " ist " + std::to_string(ist);
            const std::size_t words = static_cast<std::size_t>(n * c.recordWords);
            std::vector<int> family(words + 4, -77), stored(words + 4, -77), held(words + 4, -77);
            ASSERT_TRUE(plot.GetData(c.connectivity, reinterpret_cast<char*>(family.data()), At(ist), false)) << what;
            ASSERT_TRUE(archive.GetData(c.connectivity, reinterpret_cast<char*>(stored.data()), At(ist), false))
                << what;
            ASSERT_TRUE(exported.GetData(c.connectivity, reinterpret_cast<char*>(held.data()), At(ist), false))
                << what;
            EXPECT_EQ(held, family) << what << ": export";
            const std::vector<int> order = StoredOrder(plot, c, At(ist), n);
            const std::size_t w = static_cast<std::size_t>(c.recordWords);
            for (std::size_t k = 0; k < order.size(); ++k)
                EXPECT_TRUE(std::equal(family.begin() + static_cast<long>(order[k] * w),
                                       family.begin() + static_cast<long>((order[k] + 1) * w),
                                       stored.begin() + static_cast<long>(k * w)))
                    << what << ": archive record " << k;
            // Centroids: wherever the state holds coordinates, from them, on the family and its archive.
            const std::size_t floats = 3 * static_cast<std::size_t>(n);
            const Answer centroids = Ask(plot, c.centroid, At(ist), floats);
            const Answer archived = Ask(archive, c.centroid, At(ist), floats);
            if (plot.GetDataLength(V7P_NODE_COORDINATES, At(ist)) == 0) {
                EXPECT_EQ(centroids.code, 8) << what << ": " << Describe(centroids);
                EXPECT_NE(archived.outcome, 1) << what << ": archive";
                continue;
            }
            ASSERT_EQ(centroids.outcome, 1) << what << " centroids: " << Describe(centroids);
            ASSERT_EQ(archived.outcome, 1) << what << " archive centroids: " << Describe(archived);
            for (std::size_t k = 0; k < order.size(); ++k)
                for (std::size_t j = 0; j < 3; ++j)
                    EXPECT_EQ(archived.room[k * 3 + j], centroids.room[static_cast<std::size_t>(order[k]) * 3 + j])
                        << what << ": archive centroid " << k;
        }
}

// What the conversions hold of an element variable at point `ipt` that the family answers for a class
// the state holds: the archive answers (1) or refuses with its code, the export answers or not.
struct Kept {
    int archive;
    bool exported;
};

Kept KeptAt(const ElementItem& row, int ipt, int maxint) {
    // Each surface the writer stores, as its point set says; a surface the archive leaves out is not
    // stored (8). The archive reader answers a mean surface (ipt 0) from the inner and outer ones, as
    // the family does, whether or not it stored it; the export answers the datasets it stores alone,
    // and it keeps shell strain's inner and outer surfaces only: false for the mean, also right,
    // since it holds nothing under that name and makes up no values.
    if (row.surfaces()) {
        const bool inRange = ipt >= 0 && ipt < 3;
        const bool mean = row.form == Form::SurfaceMean && ipt == 0;
        return {inRange && (mean || (row.archivePoints >> ipt & 1u) != 0) ? 1 : 8,
                inRange && (row.hdf5Points >> ipt & 1u) != 0};
    }
    // A solid's strain lies in the words of each point: both keep its first point alone.
    if (zqstore::StoredForFirstPointOnly(row.type) && !zqstore::AtFirstPoint(ipt)) return {8, false};
    // A class of one integration point: the family reads its only point for any ipt (-1 and past
    // the last included), where the conversions hold each stored point by its number: the archive
    // checks ipt against the class's point count first (code 10, as for any parameter out of its
    // range), the export finds nothing under that point's name. Both are right for their files,
    // which keep point 0 alone; neither answers another point with point 0's values.
    if (row.perPoint() && (ipt < 0 || ipt >= maxint)) return {10, false};
    return {1, true};
}

// The archive's text for a variable it did not store at that point.
std::string NotStoredText(const ElementItem& row, int ipt) {
    return "\"" + std::string(zqreader::ElementClass(row.kind).name) + "/" + row.variable + " of ipt " +
           std::to_string(ipt) + "\" is not stored in the archive;";
}

// What the family refuses, neither conversion answers: an element variable at a point past the
// class's, or at one of a variable the family reads point by point (the conversions keep its first
// point), and the per-class counts of a class the state's mesh lacks (the family's code 9 on both).
// What it answers, each conversion answers exactly where it stores that point (KeptAt). What it
// counts, both answer alike.
void ExpectNothingAnsweredThatTheFamilyRefuses(V7plotReader& plot, V7plotReader& archive, V7plotReader& exported) {
    const int states = plot.GetDataInt(V7P_NUM_STATES, V7P_Parameter());
    for (int ist = 0; ist < states; ++ist) {
        for (const ElementItem& row : zqstore::kElementItems) {
            const zqreader::ElementClassRow& c = zqreader::ElementClass(row.kind);
            int n = 0;
            if (!plot.GetData(c.count, reinterpret_cast<char*>(&n), At(ist), false) || n <= 0) continue;
            const std::size_t floats = static_cast<std::size_t>(n) * static_cast<std::size_t>(row.components);
            const int maxint = plot.GetDataInt(c.maxint, At(ist));
            const std::vector<int> order = StoredOrder(plot, c, At(ist), n);
            for (const auto& [ipt, ihv] : EveryPoint(row, maxint, plot.GetDataInt(c.historyCount, At(ist)))) {
                const V7P_Parameter p = At(ist, ipt, ihv);
                const std::string what = PointLabel(row.type, ist, ipt, ihv);
                const Answer family = Ask(plot, row.type, p, floats);
                const Answer stored = Ask(archive, row.type, p, floats);
                const Answer held = Ask(exported, row.type, p, floats);
                if (family.outcome != 1) {
                    EXPECT_NE(stored.outcome, 1) << what << ": the family " << Describe(family);
                    EXPECT_TRUE(stored.Untouched()) << what;
                    EXPECT_NE(held.outcome, 1) << what << ": the family " << Describe(family);
                    EXPECT_TRUE(held.Untouched()) << what;
                    continue;
                }
                // The class is present: neither conversion refuses it as absent. Each holds the
                // points its writer stores, and answers those alone, writing nothing elsewhere.
                const Kept kept = KeptAt(row, ipt, maxint);
                if (kept.archive == 1) {
                    EXPECT_EQ(stored.outcome, 1) << what << ": archive " << Describe(stored);
                } else {
                    EXPECT_EQ(stored.outcome, -1) << what << ": archive " << Describe(stored);
                    EXPECT_EQ(stored.code, kept.archive) << what << ": archive " << Describe(stored);
                    EXPECT_EQ(stored.text, kept.archive == 10 ? "error ipt in parameter, please check it;"
                                                              : NotStoredText(row, ipt))
                        << what;
                    EXPECT_TRUE(stored.Untouched()) << what << ": archive";
                }
                EXPECT_EQ(held.outcome, kept.exported ? 1 : 0) << what << ": export " << Describe(held);
                if (!kept.exported) EXPECT_TRUE(held.Untouched()) << what << ": export";
                // An answer is the family's values (the archive's in its part order).
                if (held.outcome == 1)
                    EXPECT_TRUE(std::equal(family.room.begin(), family.room.end(), held.room.begin()))
                        << what << ": export";
                if (stored.outcome != 1) continue;
                const std::size_t w = static_cast<std::size_t>(row.components);
                std::size_t differ = 0;
                for (std::size_t k = 0; k < order.size(); ++k)
                    for (std::size_t j = 0; j < w; ++j)
                        differ += stored.room[k * w + j] != family.room[static_cast<std::size_t>(order[k]) * w + j];
                EXPECT_EQ(differ, 0u) << what << ": archive values";
            }
        }
        // The counts of each class, its points and its history variables, judged by the family's
        // own count of the class at the state: a class the mesh holds is counted alike on the
        // family and both conversions; one it lacks answers 0 and its per-class counts are refused
        // as absent (code 9) everywhere, with the family's text, the buffer untouched. SPH
        // particles, which neither conversion keeps, have no per-class counts.
        for (const zqreader::ElementClassRow& c : zqreader::kElementClasses) {
            if (c.maxint == zqreader::kNoItem) continue;
            std::string why;
            const std::optional<int> n = zqtest::ClassCountAt(plot, c, At(ist), &why);
            ASSERT_TRUE(n) << c.name << " ist " << ist << ": the family's count " << why;
            for (V7P_DataType type : {c.count, c.maxint, c.historyCount}) {
                const std::string what = "type " + std::to_string(type) + " ist " + std::to_string(ist) + ", " +
                                         std::to_string(*n) + " " + c.name + " elements";
                // The family's refusals carry their text at the normal message level.
                plot.SetMessageLevel(V7P_MESSAGE_NORMAL);
                testing::internal::CaptureStdout();
                const Answer family = Ask(plot, type, At(ist), 1);
                testing::internal::GetCapturedStdout();
                plot.SetMessageLevel(V7P_MESSAGE_NONE);
                const Answer stored = Ask(archive, type, At(ist), 1);
                const Answer held = Ask(exported, type, At(ist), 1);
                if (*n == 0 && type != c.count) {
                    EXPECT_EQ(family.code, 9) << what << ": " << Describe(family);
                    EXPECT_EQ(stored.code, 9) << what << ": archive " << Describe(stored);
                    EXPECT_EQ(held.code, 9) << what << ": export " << Describe(held);
                    // The family's text is its own refusal after the item's name.
                    EXPECT_NE(family.text.find(": " + stored.text), std::string::npos) << what << ": " << stored.text;
                    EXPECT_EQ(held.text, stored.text) << what;
                    EXPECT_TRUE(family.Untouched() && stored.Untouched() && held.Untouched()) << what;
                    continue;
                }
                // Counted as the family counts at that state (the time-history kinds included).
                ASSERT_EQ(family.outcome, 1) << what << ": " << Describe(family);
                EXPECT_EQ(stored.outcome, 1) << what << ": archive " << Describe(stored);
                EXPECT_EQ(stored.room, family.room) << what << ": archive";
                EXPECT_EQ(held.outcome, 1) << what << ": export " << Describe(held);
                EXPECT_EQ(held.room, family.room) << what << ": export";
            }
        }
    }
}

// Whether a conversion keeps flag `type`: the archive its model flags and its classes' flags, the
// export the items of its storage table.
bool ArchiveKeeps(int type) {
    const zqstore::ModelRecord* model = zqstore::ModelRecordOf(type);
    const zqstore::ClassFlag* cls = zqstore::ClassFlagOf(type);
    return (model != nullptr && model->folder == zqstore::Folder::Flags) || (cls != nullptr && cls->archiveName != nullptr);
}
// Whether a part is of a class: the archive answers it for the classes it stores.
bool ArchiveKeepsClassOf(int isType) {
    for (const zqreader::ElementClassRow& c : zqreader::kElementClasses)
        if (c.isType == isType) return c.maxint != zqreader::kNoItem;
    return false;
}
bool ExportKeeps(int type) { return Hdf5StorageTable().count(static_cast<V7P_DataType>(type)) != 0; }

// The flags a state's own mesh decides (the catalog's FollowsStateMesh), at every state, and
// whether each part is of a class there: each conversion that keeps a flag answers it as the
// family answers it at that state; one that does not keep it answers nothing for it. Answers how
// many answers were compared.
int ExpectStateFlagsAgree(V7plotReader& plot, V7plotReader& archive, V7plotReader& exported) {
    int compared = 0;
    const int states = plot.GetDataInt(V7P_NUM_STATES, V7P_Parameter());
    const int parts = plot.GetDataInt(V7P_NUM_PARTS, V7P_Parameter());
    for (int ist = 0; ist < states; ++ist)
        for (int type = 0; type < zqreader::kDataTypeCount; ++type) {
            const zqreader::DataTypeRow* row = zqreader::CatalogRow(type);
            if (!zqreader::FollowsStateMesh(type) || row->length != zqreader::LEN_NONE ||
                std::string(row->widen.fields) != "c")
                continue;
            const bool ofPart = row->derived == zqreader::DERIVED_PART_IS_OF_CLASS;
            if (row->cut != zqreader::Cut::Pass && !ofPart) continue;
            for (int part = 0; part < (ofPart ? parts : 1); ++part) {
            V7P_Parameter p = At(ist);
            if (ofPart) p.ipart = part;
            const V7P_DataType t = static_cast<V7P_DataType>(type);
            const std::string what = "flag " + std::to_string(type) + " ist " + std::to_string(ist) +
                                     (ofPart ? " part " + std::to_string(part) : "");
            const Answer family = Ask(plot, t, p, 1);
            const Answer stored = Ask(archive, t, p, 1);
            const Answer held = Ask(exported, t, p, 1);
            if (family.outcome != 1) {
                EXPECT_NE(stored.outcome, 1) << what << ": the family " << Describe(family);
                EXPECT_NE(held.outcome, 1) << what << ": the family " << Describe(family);
                continue;
            }
            const char byte = reinterpret_cast<const char*>(family.room.data())[0];
            // Whether a part is of a class is answered on the archive from the state's own elements.
            for (const auto& [name, answer, keeps] :
                 {std::make_tuple("archive", &stored, ofPart ? ArchiveKeepsClassOf(type) : ArchiveKeeps(type)),
                  std::make_tuple("export", &held, ExportKeeps(type))}) {
                if (!keeps) {
                    if (answer->outcome == 1)
                        EXPECT_EQ(int(reinterpret_cast<const char*>(answer->room.data())[0]), int(byte))
                            << what << ": " << name;
                    continue;
                }
                ++compared;
                EXPECT_EQ(answer->outcome, 1) << what << ": " << name << " " << Describe(*answer);
                if (answer->outcome == 1)
                    EXPECT_EQ(int(reinterpret_cast<const char*>(answer->room.data())[0]), int(byte))
                        << what << ": " << name;
            }
            }
        }
    return compared;
}

// A measure of a class's tensors where the state's mesh has no element of the class is refused as
// its tensors are (code 9, their text), on the family and on both conversions.
void ExpectMeasuresOfAnAbsentClassRefused(V7plotReader& plot, V7plotReader& archive, V7plotReader& exported) {
    struct Measures {
        V7P_DataType count, stress, strain;
        int first;  // the von Mises stress; the strain measures start 8 further on
    };
    const Measures classes[] = {{V7P_NUM_SOLID, V7P_SOLID_STRESS, V7P_SOLID_STRAIN, V7P_SOLID_VON_MISES_STRESS},
                                {V7P_NUM_TSHELL, V7P_TSHELL_STRESS, V7P_TSHELL_STRAIN, V7P_TSHELL_VON_MISES_STRESS},
                                {V7P_NUM_SHELL, V7P_SHELL_STRESS, V7P_SHELL_STRAIN, V7P_SHELL_VON_MISES_STRESS}};
    const int states = plot.GetDataInt(V7P_NUM_STATES, V7P_Parameter());
    for (int ist = 0; ist < states; ++ist)
        for (const Measures& c : classes) {
            const Answer count = Ask(plot, c.count, At(ist), 1);
            if (count.outcome != 1 || count.room[0] != 0.0f) continue;  // 0 as an int is 0.0f too
            for (int k : {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13}) {
                const V7P_DataType type = static_cast<V7P_DataType>(c.first + k);
                const V7P_DataType input = k < 8 ? c.stress : c.strain;
                const V7P_Parameter p = At(ist, 0, -1);
                const std::string what = "type " + std::to_string(type) + " ist " + std::to_string(ist);
                const Answer base = Ask(plot, input, p, 1);
                const Answer family = Ask(plot, type, p, 1);
                if (base.outcome == -1 && base.code == 9) {
                    EXPECT_EQ(family.outcome, -1) << what << ": " << Describe(family);
                    EXPECT_EQ(family.code, 9) << what << ": " << Describe(family);
                    EXPECT_EQ(family.text, base.text) << what;
                    EXPECT_TRUE(family.Untouched()) << what;
                    // Its length is the class's count at that state: 0.
                    long long n = -1;
                    EXPECT_FALSE(zqtest::FailureOf([&] { n = plot.GetDataLength(type, p); })) << what;
                    EXPECT_EQ(n, 0) << what << ": length";
                }
                for (V7plotReader* r : {&archive, &exported}) {
                    const Answer a = Ask(*r, type, p, 1);
                    EXPECT_NE(a.outcome, 1) << what << ": " << Describe(a);
                    EXPECT_TRUE(a.Untouched()) << what;
                }
            }
        }
}

// Every family shape the builders make converts with both writers, and its archive and export
// answer what the family answers: its values, or a refusal as not stored where it holds nothing.
// The kinds whose flags a host is told are closed (interface-force, acoustic, frequency and fatigue
// families) included: the conversions hold what the family's items answer.
TEST(ConversionsAgree, EveryBuilderShapeConvertsAndReadsBackWhatTheFamilyAnswers) {
    zqtest::TempDir dir{"builder-shapes"};
    for (auto& [label, reader] : BuilderFamilies(dir)) {
        SCOPED_TRACE(label);
        V7plotReader& plot = *reader;
        const std::string archivePath = dir.file(label + ".zqda"), h5 = dir.file(label + ".h5");
        testing::internal::CaptureStdout();
        const auto zqda = zqtest::FailureOf([&] { EXPECT_TRUE(plot.WriteZqdaFile(archivePath.c_str(), "")); });
        const auto hdf5 = zqtest::FailureOf([&] { EXPECT_TRUE(plot.WriteHdf5File(h5.c_str(), false, false, 0.0f)); });
        testing::internal::GetCapturedStdout();
        ASSERT_FALSE(zqda) << "WriteZqdaFile: code " << zqda->code << " " << zqda->text;
        ASSERT_FALSE(hdf5) << "WriteHdf5File: code " << hdf5->code << " " << hdf5->text;
        V7plotReader archive(archivePath.c_str(), "v7zqda");
        V7plotReader exported(h5.c_str(), "v7hdf5");
        const int states = plot.GetDataInt(V7P_NUM_STATES, V7P_Parameter());
        const int parts = plot.GetDataInt(V7P_NUM_PARTS, V7P_Parameter());
        for (const ModelItem& item : kModelItems)
            for (int ist = 0; ist < (item.perState ? states : 1); ++ist) {
                V7P_Parameter p = At(ist);
                if (item.part) p.ipart = 0;
                if (item.part && parts <= 0) continue;
                std::size_t floats = item.floats;
                if (item.type == V7P_PART_IDS) floats = static_cast<std::size_t>(std::max(parts, 0));
                if (item.perNode) floats *= static_cast<std::size_t>(std::max(plot.GetDataInt(V7P_NUM_NODES, p), 0));
                const std::string what = "type " + std::to_string(item.type) + " ist " + std::to_string(ist);
                const Answer family = Ask(plot, item.type, p, floats);
                const Answer stored = Ask(archive, item.type, p, floats);
                const Answer exportedAnswer = Ask(exported, item.type, p, floats);
                if (HoldsNothing(plot, family, item.type, p)) {
                    // A part's value is refused by the export as one it keeps for the whole model.
                    if (item.part && exportedAnswer.code == 8) {
                        EXPECT_EQ(stored.code, 8) << what << ": archive " << Describe(stored);
                        EXPECT_TRUE(stored.Untouched() && exportedAnswer.Untouched()) << what;
                    } else {
                        ExpectNotHeld(stored, exportedAnswer, what);
                    }
                    continue;
                }
                ASSERT_EQ(family.outcome, 1) << what << ": " << Describe(family);
                // The export holds values of the whole model only (a part's: code 8).
                if (item.part) {
                    EXPECT_EQ(exportedAnswer.code, 8) << what << ": export " << Describe(exportedAnswer);
                    EXPECT_TRUE(exportedAnswer.Untouched()) << what;
                } else {
                    EXPECT_EQ(exportedAnswer.outcome, 1) << what << ": export " << Describe(exportedAnswer);
                    EXPECT_EQ(exportedAnswer.room, family.room) << what << ": export";
                }
                if (item.part && !HeldForEveryPart(plot, item.type, p, parts)) {
                    EXPECT_EQ(stored.code, 8) << what << ": archive " << Describe(stored);
                    EXPECT_TRUE(stored.Untouched()) << what;
                    continue;
                }
                EXPECT_EQ(stored.outcome, 1) << what << ": archive " << Describe(stored);
                if (stored.outcome == 1) EXPECT_EQ(stored.room, family.room) << what << ": archive";
            }
        ExpectElementResultsAgree(plot, archive, exported, {});
        ExpectElementGeometryAgrees(plot, archive, exported);
        ExpectNothingAnsweredThatTheFamilyRefuses(plot, archive, exported);
        const int flags = ExpectStateFlagsAgree(plot, archive, exported);
        if (plot.GetDataBool(V7P_IS_ADAPTIVE, V7P_Parameter())) EXPECT_GT(flags, 0);
        ExpectMeasuresOfAnAbsentClassRefused(plot, archive, exported);
    }
}

// A fatigue family's flags say nothing of its node blocks, while its coordinates answer: its
// element centroids are answered from them, as its archive answers them.
TEST(ConversionsAgree, AFatigueFamilysCentroidsFollowItsCoordinates) {
    Readers r(Shape{"fatigue", zqfix::ConvertibleFrequencyFamily(25, false), {}});
    V7plotReader& plot = *r.family.plot;
    const int nodes = plot.GetDataInt(V7P_NUM_NODES, At(0));
    for (int ist = 0; ist < plot.GetDataInt(V7P_NUM_STATES, V7P_Parameter()); ++ist) {
        const Answer coordinates = Ask(plot, V7P_NODE_COORDINATES, At(ist), 3 * static_cast<std::size_t>(nodes));
        ASSERT_EQ(coordinates.outcome, 1) << Describe(coordinates);
        for (const zqreader::ElementClassRow& c : zqreader::kElementClasses) {
            if (c.centroid == zqreader::kNoItem) continue;
            const int n = plot.GetDataInt(c.count, At(ist));
            ASSERT_GT(n, 0) << c.name;
            const std::string what = std::string(c.name) + " ist " + std::to_string(ist);
            const Answer family = Ask(plot, c.centroid, At(ist), 3 * static_cast<std::size_t>(n));
            ASSERT_EQ(family.outcome, 1) << what << ": " << Describe(family);
            const Answer stored = Ask(*r.archive, c.centroid, At(ist), 3 * static_cast<std::size_t>(n));
            ASSERT_EQ(stored.outcome, 1) << what << ": archive " << Describe(stored);
            const std::vector<int> order = StoredOrder(plot, c, At(ist), n);
            for (std::size_t k = 0; k < order.size(); ++k)
                for (std::size_t j = 0; j < 3; ++j)
                    EXPECT_EQ(stored.room[3 * k + j], family.room[3 * static_cast<std::size_t>(order[k]) + j]) << what;
            if (c.kind != zqreader::kinds::Beam) continue;
            // A beam's centroid is the midpoint of its two nodes.
            std::vector<int> records(static_cast<std::size_t>(n * c.recordWords));
            ASSERT_TRUE(plot.GetData(c.connectivity, reinterpret_cast<char*>(records.data()), At(ist), false));
            for (int e = 0; e < n; ++e)
                for (int j = 0; j < 3; ++j) {
                    const auto at = [&](int word) {
                        return coordinates.room[3 * static_cast<std::size_t>(records[e * c.recordWords + word] - 1) + j];
                    };
                    EXPECT_EQ(family.room[3 * static_cast<std::size_t>(e) + j], 0.5f * (at(0) + at(1))) << what;
                }
        }
    }
}

// A family of nodes alone, without parts, converts: its archive and export answer its nodes and
// states (the planted values of each state's node blocks) and no part: the part ids as the family
// answers them (not stored: it has no ids; nothing, where a plot database of nodes alone has ids).
// One whose elements name parts it does not have is refused before anything is made.
TEST(ConversionsAgree, AFamilyWithoutPartsConvertsItsNodesAndStates) {
    zqtest::TempDir dir{"no-parts"};
    for (int fileType : {11, 30}) {
        SCOPED_TRACE("file type " + std::to_string(fileType));
        zqfix::AcousticFamilySpec spec;
        spec.fileType = fileType;
        spec.noParts = true;
        const std::string label = "nodes-" + std::to_string(fileType);
        const std::string base = zqfix::WriteAcousticFamily(dir.path(), label, spec);
        V7plotReader plot(base.c_str(), "v7plot");
        ASSERT_EQ(plot.GetDataInt(V7P_NUM_PARTS, V7P_Parameter()), 0);
        const std::string archivePath = dir.file(label + ".zqda"), h5 = dir.file(label + ".h5");
        testing::internal::CaptureStdout();
        const auto zqda = zqtest::FailureOf([&] { EXPECT_TRUE(plot.WriteZqdaFile(archivePath.c_str(), "")); });
        const auto hdf5 = zqtest::FailureOf([&] { EXPECT_TRUE(plot.WriteHdf5File(h5.c_str(), false, false, 0.0f)); });
        testing::internal::GetCapturedStdout();
        ASSERT_FALSE(zqda) << zqda->code << " " << zqda->text;
        ASSERT_FALSE(hdf5) << hdf5->code << " " << hdf5->text;
        V7plotReader archive(archivePath.c_str(), "v7zqda");
        V7plotReader exported(h5.c_str(), "v7hdf5");
        EXPECT_EQ(Ask(plot, V7P_PART_IDS, V7P_Parameter(), 0).code, 8);
        ExpectNotHeld(Ask(archive, V7P_PART_IDS, V7P_Parameter(), 0), Ask(exported, V7P_PART_IDS, V7P_Parameter(), 0),
                      "the part ids of a family without ids");
        for (V7plotReader* r : {&archive, &exported}) {
            EXPECT_EQ(r->GetDataInt(V7P_NUM_STATES, V7P_Parameter()), spec.numStates);
            EXPECT_EQ(r->GetDataInt(V7P_NUM_PARTS, V7P_Parameter()), 0);
            for (int ist = 0; ist < spec.numStates; ++ist) {
                EXPECT_EQ(r->GetDataInt(V7P_NUM_NODES, At(ist)), spec.numNodes);
                EXPECT_EQ(r->GetDataInt(V7P_NUM_SHELL, At(ist)), 0);
                for (int block = zqfix::kCoordBlock; block <= zqfix::kAccelerationBlock; ++block) {
                    const V7P_DataType type = block == zqfix::kCoordBlock      ? V7P_NODE_COORDINATES
                                              : block == zqfix::kVelocityBlock ? V7P_NODE_VELOCITIES
                                                                               : V7P_NODE_ACCELERATIONS;
                    const Answer a = Ask(*r, type, At(ist), 3 * static_cast<std::size_t>(spec.numNodes));
                    const Answer family = Ask(plot, type, At(ist), 3 * static_cast<std::size_t>(spec.numNodes));
                    // What the family refuses or holds nothing of (the pressure kind's coordinate
                    // block), the conversions do not answer.
                    if (family.outcome != 1 || plot.GetDataLength(type, At(ist)) == 0) {
                        EXPECT_NE(a.outcome, 1) << "type " << type;
                        continue;
                    }
                    ASSERT_EQ(a.outcome, 1) << "type " << type << " ist " << ist << ": " << Describe(a);
                    EXPECT_EQ(a.room, family.room) << "type " << type << " ist " << ist;
                    // The velocity and acceleration blocks hold the family's planted words.
                    if (block != zqfix::kCoordBlock)
                        EXPECT_EQ(a.room[3 * 2 + 1], zqfix::AcousticNodeValue(ist, block, 2, 1)) << "type " << type;
                }
            }
        }
    }
    // A plot database of nodes alone with user ids: its part-id flag says it has ids, its part
    // count is 0, and its archive holds no ids: a sound archive, whose ids of no part are nothing,
    // as the family's are. The export keeps no dataset of nothing and answers it as an item it does
    // not hold (false).
    {
        zqtest::PlotFamilySpec nodes;
        zqtest::MeshModel& m = nodes.mesh;
        m.numSolids = m.numSolidMats = m.numTshells = m.numTshellMats = 0;
        m.numBeams = m.numBeamMats = m.numShells = m.numShellMats = 0;
        m.numGlobals = 6;
        m.userNumbers = zqtest::UserNumberSection(m);
        const std::string base = dir.file("nodes-with-ids");
        zqtest::WritePlotFamily(nodes, base);
        V7plotReader plot(base.c_str(), "v7plot");
        ASSERT_EQ(plot.GetDataInt(V7P_NUM_PARTS, V7P_Parameter()), 0);
        ASSERT_TRUE(plot.GetDataBool(V7P_HAS_PART_IDS, V7P_Parameter()));
        const std::string archivePath = dir.file("nodes-with-ids.zqda"), h5 = dir.file("nodes-with-ids.h5");
        testing::internal::CaptureStdout();
        const bool converted =
            plot.WriteZqdaFile(archivePath.c_str(), "") && plot.WriteHdf5File(h5.c_str(), false, false, 0.0f);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(converted);
        V7plotReader archive(archivePath.c_str(), "v7zqda");
        V7plotReader exported(h5.c_str(), "v7hdf5");
        for (V7plotReader* r : {&plot, &archive, &exported})
            EXPECT_EQ(r->GetDataLength(V7P_PART_IDS, V7P_Parameter()), 0);
        for (V7plotReader* r : {&plot, &archive}) {
            const Answer ids = Ask(*r, V7P_PART_IDS, V7P_Parameter(), 0);
            EXPECT_EQ(ids.outcome, 1) << Describe(ids);
            EXPECT_TRUE(ids.Untouched());
        }
        const Answer exportIds = Ask(exported, V7P_PART_IDS, V7P_Parameter(), 0);
        EXPECT_EQ(exportIds.outcome, 0) << Describe(exportIds);
        EXPECT_TRUE(exportIds.Untouched());
    }
    // Shells whose part number the family has no part for: refused, and nothing made.
    zqfix::AcousticFamilySpec shells;
    shells.fileType = 11;
    shells.noParts = true;
    shells.numShells = 3;
    shells.shellWords = 19;
    const std::string base = zqfix::WriteAcousticFamily(dir.path(), "shells-without-parts", shells);
    V7plotReader plot(base.c_str(), "v7plot");
    ASSERT_EQ(plot.GetDataInt(V7P_NUM_PARTS, V7P_Parameter()), 0);
    ASSERT_EQ(plot.GetDataInt(V7P_NUM_SHELL, At(0)), 3);
    const std::string archivePath = dir.file("shells-without-parts.zqda");
    testing::internal::CaptureStdout();
    const auto refused =
        zqtest::FailureOf<V7plotException, ZQDAWriterException>([&] { plot.WriteZqdaFile(archivePath.c_str(), ""); });
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, 10);
    EXPECT_EQ(refused->text, "element 0 of class shell has part number 1 outside 1..0;");
    EXPECT_FALSE(std::filesystem::exists(archivePath));
}

// The meshes of AdaptiveAccelerationFamily: their first state, states and nodes.
struct MeshRun {
    int first, states, nodes;
};
constexpr MeshRun kMeshes[] = {{0, 3, 10}, {3, 4, 13}, {7, 2, 15}};
constexpr V7P_DataType kNodeBlocks[] = {V7P_NODE_COORDINATES, V7P_NODE_VELOCITIES, V7P_NODE_ACCELERATIONS};

struct AccelerationCase {
    const char* what;
    int wordBytes;
    unsigned meshes;  // bit k: mesh k stores accelerations
};
constexpr AccelerationCase kAccelerationCases[] = {
    {"the first mesh alone stores accelerations", 4, 0b001},
    {"the later meshes alone store accelerations", 4, 0b110},
    {"every mesh but the middle one, 8-byte words", 8, 0b101},
};

Shape AccelerationShape(const AccelerationCase& c) {
    return {c.what, zqfix::AdaptiveAccelerationFamily(c.wordBytes, c.meshes), {}};
}

// Each mesh of an adaptive family restates its control words: a mesh may store accelerations the
// others do not. Its states answer its own blocks, or nothing, on the family and both conversions.
TEST(ConversionsAgree, EachMeshOfAnAdaptiveFamilyAnswersTheNodeVectorsItStores) {
    for (const AccelerationCase& c : kAccelerationCases) {
        SCOPED_TRACE(c.what);
        Readers r(AccelerationShape(c));
        V7plotReader& plot = *r.family.plot;
        ASSERT_EQ(plot.GetDataInt(V7P_NUM_STATES, V7P_Parameter()), 9);
        // Without a state, the flag is the first mesh's.
        char first = 9;
        ASSERT_TRUE(plot.GetData(V7P_HAS_NODE_ACCELERATIONS, &first, V7P_Parameter(), false));
        EXPECT_EQ(first, static_cast<char>(c.meshes & 1u));
        for (int mesh = 0; mesh < 3; ++mesh)
            for (int ist = kMeshes[mesh].first; ist < kMeshes[mesh].first + kMeshes[mesh].states; ++ist) {
                const int n = kMeshes[mesh].nodes;
                const std::size_t floats = 3 * static_cast<std::size_t>(n);
                const bool accelerations = (c.meshes >> mesh & 1u) != 0;
                char flag = 9;
                ASSERT_TRUE(plot.GetData(V7P_HAS_NODE_ACCELERATIONS, &flag, At(ist), false));
                EXPECT_EQ(flag, accelerations ? 1 : 0) << "state " << ist;
                EXPECT_EQ(plot.GetDataLength(V7P_NODE_ACCELERATIONS_DOUBLE, At(ist)), accelerations ? n : 0)
                    << "state " << ist;
                for (int block = 0; block < 3; ++block) {
                    const V7P_DataType type = kNodeBlocks[block];
                    const std::string what = "type " + std::to_string(type) + " ist " + std::to_string(ist);
                    const Answer family = Ask(plot, type, At(ist), floats);
                    const Answer archive = Ask(*r.archive, type, At(ist), floats);
                    const Answer exported = Ask(*r.exported, type, At(ist), floats);
                    ASSERT_EQ(family.outcome, 1) << what << ": " << Describe(family);
                    const bool held = block < 2 || accelerations;
                    EXPECT_EQ(plot.GetDataLength(type, At(ist)), held ? n : 0) << what;
                    if (!held) {
                        EXPECT_TRUE(family.Untouched()) << what;
                        ExpectNotHeld(archive, exported, what);
                        continue;
                    }
                    for (int i = 0; i < n; ++i)
                        for (int k = 0; k < 3; ++k)
                            ASSERT_EQ(family.room[static_cast<std::size_t>(3 * i + k)],
                                      zqfix::AdaptiveNodeValue(ist, block, i, k))
                                << what << " node " << i;
                    EXPECT_EQ(family.room[floats], kFill) << what;
                    ASSERT_EQ(archive.outcome, 1) << what << ": archive " << Describe(archive);
                    EXPECT_EQ(archive.room, family.room) << what;
                    ASSERT_EQ(exported.outcome, 1) << what << ": export " << Describe(exported);
                    EXPECT_EQ(exported.room, family.room) << what;
                }
            }
    }
}

// What a state lost that the other states of its own mesh hold is damage, on both conversions;
// the states of a mesh that never held it still answer it as not stored.
TEST(ConversionsAgree, AStateLosingWhatItsOwnMeshHoldsIsRefusedAsDamaged) {
    struct Case {
        AccelerationCase shape;
        int lost;      // the state whose accelerations are taken from both conversions
        int holder;    // the first state of its mesh
        int notHeld;   // a state of a mesh without accelerations
    };
    const Case cases[] = {
        {kAccelerationCases[0], 1, 0, 4},
        {kAccelerationCases[1], 5, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape.what);
        Readers r(AccelerationShape(c.shape));
        r.archive.reset();
        r.exported.reset();
        const std::string h5 = r.family.dir.file("export.h5");
        {
            const std::string dir = "/state_data/" + std::to_string(c.lost) + "/nodes/acceleration";
            std::vector<std::uint8_t> bytes = zqtest::ReadFileBytes(r.family.archivePath);
            const std::vector<zqtest::ZqdaEntry> entries = zqtest::LocateEntries(bytes);
            const zqtest::ZqdaEntry& e = zqtest::FindEntry(entries, dir, 2, true);
            bytes[e.record.offset + 9 + e.record.text.size() - 1] = 'z';
            zqtest::WriteFileBytes(r.family.archivePath, bytes);
            const hid_t file = H5Fopen(h5.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
            ASSERT_GE(file, 0);
            const std::string dataset = "states/" + std::to_string(c.lost) + "/V7P_NODE_ACCELERATIONS";
            EXPECT_GE(H5Ldelete(file, dataset.c_str(), H5P_DEFAULT), 0);
            H5Fclose(file);
        }
        V7plotReader archive(r.family.archivePath.c_str(), "v7zqda");
        V7plotReader exported(h5.c_str(), "v7hdf5");
        const std::size_t floats = 3 * 15;
        const Answer lostArchive = Ask(archive, V7P_NODE_ACCELERATIONS, At(c.lost), floats);
        EXPECT_EQ(lostArchive.code, 10) << Describe(lostArchive);
        EXPECT_EQ(lostArchive.text, "damaged archive: \"nodes/acceleration/acceleration\" of state " +
                                        std::to_string(c.lost) + " is missing, though the archive holds it for state " +
                                        std::to_string(c.holder) + ";");
        EXPECT_TRUE(lostArchive.Untouched());
        const Answer lostExport = Ask(exported, V7P_NODE_ACCELERATIONS, At(c.lost), floats);
        EXPECT_EQ(lostExport.code, 2) << Describe(lostExport);
        EXPECT_EQ(lostExport.text,
                  "V7P_NODE_ACCELERATIONS: the file holds the item but its dataset cannot be found: the file is "
                  "damaged!");
        EXPECT_TRUE(lostExport.Untouched());
        ExpectNotHeld(Ask(archive, V7P_NODE_ACCELERATIONS, At(c.notHeld), floats),
                      Ask(exported, V7P_NODE_ACCELERATIONS, At(c.notHeld), floats), "a mesh without accelerations");
        // The holder keeps its values.
        EXPECT_EQ(Ask(archive, V7P_NODE_ACCELERATIONS, At(c.holder), floats).outcome, 1);
        EXPECT_EQ(Ask(exported, V7P_NODE_ACCELERATIONS, At(c.holder), floats).outcome, 1);
    }
}

// An archive whose states keep no flags of their own (one written before they did) answers every
// state with the model's flags, its first state's, as it always did; a state whose flags folder
// lacks one of them is refused as damaged.
TEST(ConversionsAgree, AnArchiveWithoutItsStatesFlagsAnswersTheModelsFlags) {
    Readers r(Shape{"solids in a later mesh", TwoMeshes(WithoutSolidsOrBeams, [](zqtest::MeshModel&) {}), {}});
    V7plotReader& plot = *r.family.plot;
    const int states = plot.GetDataInt(V7P_NUM_STATES, V7P_Parameter());
    ASSERT_EQ(states, 4);
    // The later mesh's solids are announced by the family and by the archive as written now.
    for (V7plotReader* reader : {&plot, r.archive.get(), r.exported.get()}) {
        EXPECT_FALSE(reader->GetDataBool(V7P_HAS_SOLID_STRESS, At(0)));
        EXPECT_TRUE(reader->GetDataBool(V7P_HAS_SOLID_STRESS, At(2)));
        EXPECT_TRUE(reader->GetDataBool(V7P_HAS_SOLID_IDS, At(3)));
    }
    r.archive.reset();
    const std::vector<std::uint8_t> written = zqtest::ReadFileBytes(r.family.archivePath);
    const std::vector<zqtest::ZqdaEntry> entries = zqtest::LocateEntries(written);
    // Every state's flags folder renamed away: the archive as the writer wrote it before.
    std::vector<std::uint8_t> before = written;
    int renamed = 0;
    for (const zqtest::ZqdaEntry& e : entries) {
        const std::size_t at = e.record.text.find("flags");
        if (e.record.cmd != 2 || e.path.rfind("/state_data/", 0) != 0 || at == std::string::npos) continue;
        before[e.record.offset + 9 + at] = 'g';
        ++renamed;
    }
    ASSERT_GT(renamed, 0);
    zqtest::WriteFileBytes(r.family.archivePath, before);
    {
        V7plotReader archive(r.family.archivePath.c_str(), "v7zqda");
        for (int ist = 0; ist < states; ++ist) {
            EXPECT_FALSE(archive.GetDataBool(V7P_HAS_SOLID_STRESS, At(ist))) << "state " << ist;
            EXPECT_FALSE(archive.GetDataBool(V7P_HAS_SOLID_IDS, At(ist))) << "state " << ist;
            EXPECT_TRUE(archive.GetDataBool(V7P_HAS_SHELL_STRESS, At(ist))) << "state " << ist;
        }
        // Its solids' values are still there, as the family's.
        EXPECT_EQ(archive.GetDataInt(V7P_NUM_SOLID, At(2)), plot.GetDataInt(V7P_NUM_SOLID, At(2)));
    }
    // One flag of a state's folder lost: damage.
    std::vector<std::uint8_t> lost = written;
    const zqtest::ZqdaEntry* flag = nullptr;
    for (const zqtest::ZqdaEntry& e : entries)
        if (e.inTable && e.record.cmd != 2 && e.path == "/state_data/2/flags/solid/solidstress") flag = &e;
    ASSERT_NE(flag, nullptr);
    lost[flag->record.offset + 9 + flag->record.text.size() - 1] = 'z';
    zqtest::WriteFileBytes(r.family.archivePath, lost);
    V7plotReader archive(r.family.archivePath.c_str(), "v7zqda");
    const Answer damaged = Ask(archive, V7P_HAS_SOLID_STRESS, At(2), 1);
    EXPECT_EQ(damaged.code, 10) << Describe(damaged);
    EXPECT_NE(damaged.text.find("damaged archive"), std::string::npos) << damaged.text;
    EXPECT_NE(damaged.text.find("solidstress"), std::string::npos) << damaged.text;
    EXPECT_TRUE(damaged.Untouched());
    EXPECT_TRUE(archive.GetDataBool(V7P_HAS_SOLID_STRESS, At(3)));
}

}  // namespace
