// Families of every kind the builders make (adaptive meshes of differing counts, without ids, 4-
// and 8-byte words, both byte orders) export, and the export answers every item the plot reader
// answers, byte for byte, at every state, integration point and history variable of that state;
// what the plot reader does not answer the export answers as not held, never as damage.
#include "hdf5_test_util.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/acoustic_family_builder.h"
#include "fixtures/element_family.h"
#include "fixtures/frequency_family.h"
#include "fixtures/interface_force_builder.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/request_params.h"
#include "fixtures/temp_dir.h"
#include "hdf5_samples.h"
#include "v7plotreader_cxx/core/datatype_names.h"
#include "v7plotreader_cxx/core/element_classes.h"
#include "common/stored_items.h"
#include "hdf5/hdf5_value_kinds.h"

namespace {

using hdf5_test::AnswerBytes;
using hdf5_test::Thrown;
using zqtest::At;

struct Answer {
    bool ok = false;
    int code = -1;
    std::string text;
    std::vector<char> bytes;
};

constexpr char kPattern = '\x5a';

Answer Ask(V7plotReader& reader, V7P_DataType type, const V7P_Parameter& p, std::size_t bytes) {
    Answer a;
    a.bytes.assign(bytes + 64, kPattern);
    try {
        a.ok = reader.GetData(type, a.bytes.data(), p, false);
    } catch (const V7plotException& e) {
        a.code = e.GetCode();
        a.text = e.what();
    }
    return a;
}

int IntOr0(V7plotReader& r, V7P_DataType type, const V7P_Parameter& p) {
    int v = 0;
    try {
        if (!r.GetData(type, reinterpret_cast<char*>(&v), p, false)) return 0;
    } catch (const V7plotException&) {
        return 0;
    }
    return v;
}

long long LengthOr0(V7plotReader& r, V7P_DataType type, const V7P_Parameter& p) {
    try {
        return r.GetDataLength(type, p);
    } catch (const V7plotException&) {
        return 0;
    }
}

// Points asked past the last one of a class (the surfaces of a shell lie past its points).
constexpr int kPastLast = 3;

bool Gated(V7plotReader& direct, const StorageDescriptor& row, const V7P_Parameter& p) {
    try {
        return row.hasFlagId == -1 || direct.GetDataBool(static_cast<V7P_DataType>(row.hasFlagId), p);
    } catch (const V7plotException&) {
        return false;
    }
}

struct Outcome {
    int compared = 0;
    int notHeld = 0;
};

// Every row at every state and, for element items, at every point and history variable the
// plot reader counts at that state (and one past each).
Outcome CompareFamily(V7plotReader& direct, V7plotReader& exported) {
    Outcome out;
    const int states = direct.GetDataInt(V7P_NUM_STATES, V7P_Parameter());
    const bool adaptive = direct.GetDataBool(V7P_IS_ADAPTIVE, V7P_Parameter());
    for (const auto& [type, row] : Hdf5StorageTable()) {
        const std::string name = zqreader::DataTypeName(type);
        const bool perState = row.kind != 0 || GlobalCopiesOf(type, adaptive) != GlobalCopies::Whole;
        for (int ist = 0; ist < (perState ? states : 1); ++ist) {
            int maxint = 0, nhv = 0;
            if (row.perIpt) {
                const zqstore::ElementItem* item = zqstore::ElementItemOf(type);
                if (item == nullptr) continue;
                const zqreader::ElementClassRow& cls = zqreader::ElementClass(item->kind);
                maxint = IntOr0(direct, cls.maxint, At(ist)) + kPastLast;
                nhv = IntOr0(direct, cls.historyCount, At(ist));
            }
            for (int ipt = row.perIpt ? 0 : -1; ipt < (row.perIpt ? maxint : 0); ++ipt) {
                for (int ihv = row.perIhv ? 0 : -1; ihv < (row.perIhv ? nhv + 1 : 0); ++ihv) {
                    const V7P_Parameter p = At(ist, ipt, ihv);
                    const std::string what = name + " ist " + std::to_string(ist) + " ipt " + std::to_string(ipt) +
                                             " ihv " + std::to_string(ihv);
                    long long n = LengthOr0(direct, type, p);
                    if (const zqhdf5::ConnectivityLayout* c = zqhdf5::ConnectivityOf(row.valueType))
                        n = IntOr0(direct, c->countType, p);
                    const std::size_t bytes = AnswerBytes(row, n);
                    const Answer want = Ask(direct, type, p, bytes);
                    const Answer got = Ask(exported, type, p, bytes);
                    // Never refused as damage: the file is sound.
                    EXPECT_NE(got.code, 2) << what << ": " << got.text;
                    EXPECT_NE(got.code, 6) << what << ": " << got.text;
                    // The writer stores what its gate lets through, at the points the class has.
                    const bool stored = Gated(direct, row, p) &&
                                        (!row.perIpt || zqhdf5::StoredAtPoint(type, ipt, maxint - kPastLast));
                    const bool held = stored && want.ok && (bytes > 0) && (row.valueType < 6 || n > 0);
                    if (!held) {
                        if (!got.ok) ++out.notHeld;
                        // An empty answer the plot reader gives is the export's "not held".
                        if (got.ok && want.ok) EXPECT_EQ(got.bytes, want.bytes) << what;
                        if (got.ok && !want.ok) ADD_FAILURE() << what << " answered where the plot reader does not";
                        continue;
                    }
                    EXPECT_TRUE(got.ok) << what << " not read back (" << got.code << " " << got.text << ")";
                    if (!got.ok) continue;
                    ++out.compared;
                    if (row.valueType == 3) {
                        EXPECT_EQ(std::string(got.bytes.data(), strnlen(got.bytes.data(), bytes)),
                                  std::string(want.bytes.data(), strnlen(want.bytes.data(), bytes)))
                            << what;
                        continue;
                    }
                    EXPECT_EQ(got.bytes, want.bytes) << what;
                }
            }
        }
    }
    return out;
}

struct Family {
    const char* what;
    std::function<std::string(const std::string& dir)> write;  // answers the base path
};

std::function<std::string(const std::string&)> Plot(std::function<void(zqtest::PlotFamilySpec&)> shape) {
    return [shape](const std::string& dir) {
        zqtest::PlotFamilySpec spec;
        shape(spec);
        const std::string base = dir + "/family_v7plot";
        zqtest::WritePlotFamily(spec, base);
        return base;
    };
}

// Shell and thick-shell history variables per mesh (control word 35), records fitted.
void HistoryVars(zqtest::MeshModel& m, int n) {
    m.controlOverrides[35] = n;
    zqtest::FitRecordWords(m);
}

// An adaptive family: the first mesh as given, then one mesh per entry of `histories` (its
// history-variable count), each with two more nodes and two states.
void Adaptive(zqtest::PlotFamilySpec& s, int first, std::vector<int> histories) {
    HistoryVars(s.mesh, first);
    s.mesh.numStates = 2;
    int nodes = s.mesh.numNodes;
    for (int h : histories) {
        zqtest::MeshModel next = s.mesh;
        nodes += 2;
        next.numNodes = nodes;
        HistoryVars(next, h);
        s.adaptiveMeshes.push_back(next);
    }
}

const std::vector<Family>& Families() {
    static const std::vector<Family> families = {
        {"the builder's default (no ids)", Plot([](zqtest::PlotFamilySpec&) {})},
        {"ids, three points", Plot([](zqtest::PlotFamilySpec& s) { s = hdf5_test::FamilyWithIds(); })},
        {"8-byte words", Plot([](zqtest::PlotFamilySpec& s) { s.format.wordBytes = 8; })},
        {"8-byte words, big-endian, with ids",
         Plot([](zqtest::PlotFamilySpec& s) {
             s = hdf5_test::FamilyWithIds();
             s.format.wordBytes = 8;
             s.format.bigEndian = true;
         })},
        {"history variables", Plot([](zqtest::PlotFamilySpec& s) { HistoryVars(s.mesh, 2); })},
        {"adaptive, the third mesh with fewer history variables",
         Plot([](zqtest::PlotFamilySpec& s) { Adaptive(s, 2, {2, 1}); })},
        {"adaptive, the second mesh with more history variables",
         Plot([](zqtest::PlotFamilySpec& s) { Adaptive(s, 2, {3, 2}); })},
        {"adaptive, 8-byte, history variables only in the second mesh",
         Plot([](zqtest::PlotFamilySpec& s) {
             s.format.wordBytes = 8;
             Adaptive(s, 0, {2});
         })},
        {"adaptive with ids",
         Plot([](zqtest::PlotFamilySpec& s) {
             s = hdf5_test::FamilyWithIds();
             s.mesh.numStates = 2;
             zqtest::MeshModel next = s.mesh;
             s.adaptiveMeshes.push_back(next);
         })},
        {"adaptive, ids in the first mesh only",
         Plot([](zqtest::PlotFamilySpec& s) {
             s = hdf5_test::FamilyWithIds();
             s.mesh.numStates = 2;
             zqtest::MeshModel next = s.mesh;
             next.userNumbers.clear();
             s.adaptiveMeshes.push_back(next);
         })},
        {"adaptive, ids in the second mesh only",
         Plot([](zqtest::PlotFamilySpec& s) {
             s = hdf5_test::FamilyWithIds();
             s.mesh.numStates = 2;
             zqtest::MeshModel next = s.mesh;
             s.mesh.userNumbers.clear();
             s.adaptiveMeshes.push_back(next);
         })},
        {"a complex frequency family",
         [](const std::string& dir) { return zqfix::WriteElementFamily(dir, zqfix::FrequencyFamily(21, true)); }},
        {"deletion per node, temperatures, integers stored as floats",
         Plot([](zqtest::PlotFamilySpec& s) {
             s.mesh.deletion = 1;
             s.mesh.temperatureCode = 1;
             s.format.intsAsFloats = true;
         })},
        {"deletion per element, shell resultants off",
         Plot([](zqtest::PlotFamilySpec& s) {
             s.mesh.deletion = 2;
             s.mesh.controlOverrides[45] = 0;
             zqtest::FitRecordWords(s.mesh);
         })},
        {"time-history id ranges",
         Plot([](zqtest::PlotFamilySpec& s) {
             s.mesh.nodeRanges = {{1, 3}, {10, 10}};
             s.mesh.shellRanges = {{2, 3}};
         })},
        {"rigid bodies",
         Plot([](zqtest::PlotFamilySpec& s) {
             s.mesh.accelerationFlag = 1;
             s.mesh.rigidBodies = {zqtest::RigidBodyModel{2, {2, 4}}};
             s.mesh.activeNodes = {1, 3, 5, 6, 7, 8, 9, 10, 11, 12};
             s.mesh.materialTypes = {1, 20};
         })},
        {"several members with a trailer",
         Plot([](zqtest::PlotFamilySpec& s) {
             s = hdf5_test::FamilyWithIds();
             s.statesPerMember = 1;
             s.trailer.present = true;
             s.trailer.partTitles = {{1, "ONE"}, {2, "TWO"}};
         })},
        {"an interface-force family",
         [](const std::string& dir) { return zqfix::WriteInterfaceFamily(dir, zqfix::InterfaceFamilySpec()); }},
        {"an acoustic family",
         [](const std::string& dir) { return zqfix::WriteAcousticFamily(dir, "acs", zqfix::AcousticFamilySpec()); }},
    };
    return families;
}

TEST(BuilderFamilies, EveryFamilyExportsAndReadsBackEveryItemThePlotReaderAnswers) {
    for (const Family& family : Families()) {
        SCOPED_TRACE(family.what);
        zqtest::TempDir dir("hdf5_families");
        const std::string base = family.write(dir.path());
        const std::string out = dir.file("export.h5");
        V7plotReader direct(base.c_str(), "v7plot");
        bool answered = false;
        const auto thrown = Thrown([&] { answered = direct.WriteHdf5File(out.c_str(), false, false, 0.0f); });
        ASSERT_TRUE(answered) << thrown.first << " " << thrown.second;
        V7plotReader exported(out.c_str(), "v7hdf5");
        const Outcome o = CompareFamily(direct, exported);
        EXPECT_GT(o.compared, 50);
    }
}

}  // namespace
