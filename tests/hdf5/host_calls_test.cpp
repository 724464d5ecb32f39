// Ordinary host calls on sound exports and odd inputs, each with its sound answer: items the
// export leaves out answered as not held, ratios outside their range refused before anything is
// written, a FIFO refused without being opened, want-double answers of false leaving the buffer
// as it was, and lengths that size every answer exactly.
#include "hdf5_test_util.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fixtures/child_process.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/request_params.h"
#include "fixtures/temp_dir.h"
#include "fixtures/failure.h"
#include "hdf5_samples.h"
#include "v7plotreader_cxx/core/datatype_names.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"
#include "v7plotreader_cxx/core/widening_table.h"
#include "v7plotreader_cxx/core/written_size.h"

namespace {

using hdf5_test::Entries;
using zqtest::At;

// A family without ids (control word 39 = 0), exported.
struct NoIds {
    zqtest::TempDir dir{"hdf5_no_ids"};
    std::string out = dir.file("export.h5");
    NoIds() { zqtest::ExportPlotFamily(zqtest::PlotFamilySpec(), dir.path(), false, false, 0.0f); }
};

TEST(HostCalls, AFamilyWithoutIdsAnswersItsIdsAndPartsAsNotHeld) {
    NoIds f;
    V7plotReader exported(f.out.c_str(), "v7hdf5");
    std::vector<int> ids;
    EXPECT_EQ(zqtest::FailureOf([&] { ids = exported.GetDataIntArray(V7P_PART_IDS, At(0)); }), std::nullopt);
    EXPECT_TRUE(ids.empty());
    for (V7P_DataType type : {V7P_PART_IDS, V7P_NODE_IDS, V7P_SHELL_IDS}) {
        std::vector<char> buf(64, 'x');
        bool answered = true;
        EXPECT_EQ(zqtest::FailureOf([&] { answered = exported.GetData(type, buf.data(), At(1), false); }), std::nullopt)
            << zqreader::DataTypeName(type);
        EXPECT_FALSE(answered) << zqreader::DataTypeName(type);
        EXPECT_EQ(buf, std::vector<char>(64, 'x')) << zqreader::DataTypeName(type);
    }
    // Element results are stored for the whole model only.
    std::vector<char> buf(4096);
    for (const V7P_Parameter& p : {At(0, 0).UserPart(1), At(2, 0).UserPart(2), At(1, 0).Part(0)})
        EXPECT_TRUE(zqtest::FailsWith([&] { exported.GetData(V7P_SHELL_STRESS, buf.data(), p, false); }, 8));
    EXPECT_TRUE(
        zqtest::FailsWith([&] { exported.GetData(V7P_SHELL_THICKNESS, buf.data(), At(1).UserPart(2), false); }, 8));
}

// The export of an adaptive family whose meshes count other numbers of history variables holds
// each mesh's variables at its states, and nothing past them.
TEST(HostCalls, AdaptiveMeshesExportTheirOwnHistoryVariables) {
    struct Case {
        const char* what;
        int first, second, third;
    };
    for (const Case& c : {Case{"the third mesh holds fewer", 2, 2, 1}, Case{"the second mesh holds more", 2, 3, 2}}) {
        SCOPED_TRACE(c.what);
        zqtest::TempDir dir("hdf5_adaptive_history");
        zqtest::PlotFamilySpec spec;
        spec.mesh.numStates = 2;
        const auto withHistory = [](zqtest::MeshModel m, int nhv, int nodes) {
            m.numNodes = nodes;
            m.controlOverrides[35] = nhv;
            zqtest::FitRecordWords(m);
            return m;
        };
        const int nodes = spec.mesh.numNodes;
        spec.adaptiveMeshes = {withHistory(spec.mesh, c.second, nodes + 2), withHistory(spec.mesh, c.third, nodes + 4)};
        spec.mesh = withHistory(spec.mesh, c.first, nodes);
        const std::string path = zqtest::ExportPlotFamily(spec, dir.path(), false, false, 0.0f);
        V7plotReader direct(dir.file("family_v7plot").c_str(), "v7plot");
        V7plotReader exported(path.c_str(), "v7hdf5");
        const int counts[3] = {c.first, c.second, c.third};
        for (int ist = 0; ist < 6; ++ist) {
            const int nhv = counts[ist / 2];
            EXPECT_EQ(exported.GetDataInt(V7P_SHELL_HISTORY_VAR_NUM, At(ist)), nhv) << ist;
            for (int ihv = 0; ihv < 3; ++ihv) {
                std::vector<float> got;
                EXPECT_EQ(zqtest::FailureOf(
                              [&] { got = exported.GetDataFloatArray(V7P_SHELL_HISTORY_VAR, At(ist, 0, ihv)); }),
                          std::nullopt)
                    << ist << " " << ihv;
                if (ihv < nhv) {
                    EXPECT_FALSE(got.empty()) << ist << " " << ihv;
                    EXPECT_EQ(got, direct.GetDataFloatArray(V7P_SHELL_HISTORY_VAR, At(ist, 0, ihv))) << ist << " " << ihv;
                } else {
                    EXPECT_TRUE(got.empty()) << ist << " " << ihv;
                }
            }
        }
    }
}

TEST(HostCalls, ARatioOutsideItsRangeIsRefusedBeforeAnythingIsWritten) {
    zqtest::TempDir dir("hdf5_ratio");
    zqtest::WritePlotFamily(zqtest::PlotFamilySpec(), dir.file("family_v7plot"));
    V7plotReader reader(dir.file("family_v7plot").c_str(), "v7plot");
    const std::string out = dir.file("export.h5");
    const float inf = std::numeric_limits<float>::infinity();
    for (float ratio : {std::nanf(""), inf, -inf, 1e30f, 1.5f, -0.25f}) {
        bool answered = false;
        EXPECT_TRUE(zqtest::FailsContaining([&] { answered = reader.WriteHdf5File(out.c_str(), true, true, ratio); }, 2,
                                            "ratio"))
            << ratio;
        EXPECT_FALSE(answered) << ratio;
        EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"family_v7plot"}) << ratio;
    }
    // Within 0..1 the reduction runs; without reduction the ratio is not used.
    for (float ratio : {0.0f, 0.5f, 1.0f}) EXPECT_TRUE(reader.WriteHdf5File(out.c_str(), false, true, ratio)) << ratio;
    EXPECT_TRUE(reader.WriteHdf5File(out.c_str(), false, false, std::nanf("")));
    // The stresses of the reduced export are the family's where kept, never all zeros.
    EXPECT_TRUE(reader.WriteHdf5File(out.c_str(), false, true, 0.0f));
    V7plotReader exported(out.c_str(), "v7hdf5");
    const std::vector<V7P_Tensor> stress = exported.GetDataTensorArray(V7P_SHELL_STRESS, At(1, 0));
    ASSERT_FALSE(stress.empty());
    bool nonZero = false;
    for (const V7P_Tensor& t : stress) nonZero = nonZero || t.GetXX() != 0.0f;
    EXPECT_TRUE(nonZero);
}

// The open runs in a child that an alarm ends: a reader that opened the FIFO would wait for ever.
TEST(HostCalls, AFifoIsRefusedWithoutBeingOpened) {
    zqtest::TempDir dir("hdf5_fifo");
    const std::string fifo = dir.file("export.h5");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const zqtest::ChildEnd end = zqtest::RunInChild([&] {
        alarm(20);
        const auto failure = zqtest::FailureOf([&] { V7plotReader reader(fifo.c_str(), "v7hdf5"); });
        if (!failure) return 1;
        return failure->code == 2 && failure->text.find("not a regular file") != std::string::npos ? 0 : 2;
    });
    EXPECT_TRUE(end.exited) << "signal " << end.status;
    EXPECT_EQ(end.status, 0);
}

// want-double requests the file cannot answer: false, and the caller's buffer as it was.
TEST(HostCalls, WantDoubleFalseLeavesTheBufferAsItWas) {
    zqtest::TempDir dir("hdf5_double_false");
    const std::string path = zqtest::ExportPlotFamily(hdf5_test::FamilyWithIds(), dir.path(), false, false, 0.0f);
    V7plotReader exported(path.c_str(), "v7hdf5");
    struct Request {
        V7P_DataType type;
        V7P_Parameter p;
    };
    const std::vector<Request> requests = {
        {V7P_NEW_GEOM_STATE, At(0)},          {V7P_NEW_GEOM_STATE, At(2)},
        {V7P_NUM_NODES, At(9)},               {V7P_NODE_COORDINATES, At(7)},
        {V7P_SHELL_STRESS, At(1, 9)},         {V7P_SOLID_HISTORY_VAR, At(1, 0, 4)},
        {V7P_GLOBAL_KINETIC_ENERGY, At(12)},  {V7P_SOLID_CONNECTIVITY_MAT, At(5)},
        {V7P_NODE_ACCELERATIONS, At(1)},      {V7P_SHELL_THICKNESS, At(-1)},
        {V7P_SOLID_VON_MISES_STRESS, At(1)},
    };
    for (const Request& r : requests) {
        std::vector<char> buf(4096, '\x6b');
        bool answered = true;
        const std::string what = std::string(zqreader::DataTypeName(r.type)) + " ist " + std::to_string(r.p.ist);
        EXPECT_EQ(zqtest::FailureOf([&] { answered = exported.GetData(r.type, buf.data(), r.p, true); }), std::nullopt)
            << what;
        EXPECT_FALSE(answered) << what;
        EXPECT_EQ(buf, std::vector<char>(4096, '\x6b')) << what;
    }
}

// Every item the export answers fills exactly the room its length gives (records of the
// catalog's width), in single and double precision: bytes a second fill pattern shows unwritten
// are none inside the room, and none past it are touched.
TEST(HostCalls, LengthsSizeEveryAnswerExactly) {
    zqtest::TempDir dir("hdf5_lengths");
    const std::string path = zqtest::ExportPlotFamily(hdf5_test::FamilyWithIds(), dir.path(), false, false, 0.0f);
    V7plotReader exported(path.c_str(), "v7hdf5");
    int answered = 0;
    for (const auto& entry : Hdf5StorageTable()) {
        const V7P_DataType type = entry.first;
        const StorageDescriptor& row = entry.second;
        for (int ist : {0, 2}) {
            for (int ipt = row.perIpt ? 0 : -1; ipt <= (row.perIpt ? 2 : -1); ++ipt) {
                const V7P_Parameter p = At(ist, ipt, row.perIhv ? 0 : -1);
                const std::string what = std::string(zqreader::DataTypeName(type)) + " ist " + std::to_string(ist) +
                                         " ipt " + std::to_string(ipt);
                const long long n = exported.GetDataLength(type, p);
                const auto flag = [&](V7P_DataType t) {
                    char f = 0;
                    exported.GetData(t, &f, p, false);
                    return f != 0;
                };
                for (bool wide : {false, true}) {
                    const zqreader::Written one = zqreader::WrittenForOne(type, flag);
                    zqreader::Written w = n > 0 ? zqreader::WrittenFor(type, n, flag) : one;
                    if (w.room < 0) w = zqreader::WrittenFor(type, 1, flag);
                    ASSERT_GE(w.room, 0) << what;
                    // Widened, every number doubles; texts and flags pass as they are.
                    const bool doubles = wide && zqreader::CatalogRow(type)->widen.rule != zqreader::WidenRule::Forward;
                    const std::size_t room = static_cast<std::size_t>(w.room) * (doubles ? 2 : 1);
                    std::vector<char> a(room + 64, '\x11'), b(room + 64, '\x77');
                    bool okA = false, okB = false;
                    const auto refusedA = zqtest::FailureOf([&] { okA = exported.GetData(type, a.data(), p, wide); });
                    zqtest::FailureOf([&] { okB = exported.GetData(type, b.data(), p, wide); });
                    ASSERT_EQ(okA, okB) << what;
                    if (refusedA) continue;  // refused by the widening
                    if (!okA) {
                        EXPECT_EQ(a, std::vector<char>(room + 64, '\x11')) << what;
                        continue;
                    }
                    ++answered;
                    // Texts of the catalog's width are written whole (cleared past their characters).
                    std::size_t unwritten = 0;
                    for (std::size_t i = 0; i < room; ++i) unwritten += a[i] == '\x11' && b[i] == '\x77';
                    EXPECT_EQ(unwritten, 0u) << what << (wide ? " (double)" : "");
                    for (std::size_t i = room; i < room + 64; ++i) {
                        EXPECT_EQ(a[i], '\x11') << what << " byte " << i << " past the room of " << room;
                        if (a[i] != '\x11') break;
                    }
                }
            }
        }
    }
    EXPECT_GT(answered, 100);
}

}  // namespace
