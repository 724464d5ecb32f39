// An export holds every result its source flags as held: a family whose records lack the room for
// a result its own flags announce is refused with code 2 and the file there kept; sound families of
// every shape (records without room for the strains among them) export and read back their planted
// words.
#include "hdf5_test_util.h"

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
#include "fixtures/failure.h"
#include "hdf5_samples.h"

namespace {

using hdf5_test::Contents;
using hdf5_test::Entries;

using zqtest::At;

// Word of the first shell record in a state of the builder's layout (time word 0).
std::int64_t FirstShellWord(const zqtest::MeshModel& m) {
    return 1 + m.numGlobals + 3 * int64_t(m.numNodes) * (m.coordFlag + m.velocityFlag + m.accelerationFlag) +
           int64_t(m.numSolids) * m.solidWords + int64_t(m.numTshells) * m.tshellWords +
           int64_t(m.numBeams) * m.beamWords;
}

struct Shape {
    const char* what;
    std::function<void(zqtest::PlotFamilySpec&)> shape;
};

TEST(HeldItems, SoundFamiliesExportAndReadBackTheirPlantedWords) {
    const std::vector<Shape> shapes = {
        {"the builder's default", [](zqtest::PlotFamilySpec&) {}},
        {"three points with ids", [](zqtest::PlotFamilySpec& s) { s = hdf5_test::FamilyWithIds(); }},
        {"no surface strains",
         [](zqtest::PlotFamilySpec& s) { zqtest::FitRecordWords(s.mesh, false); }},
        {"shells alone",
         [](zqtest::PlotFamilySpec& s) {
             s.mesh.numSolids = s.mesh.numTshells = s.mesh.numBeams = 0;
             s.mesh.numSolidMats = s.mesh.numTshellMats = s.mesh.numBeamMats = 0;
             zqtest::FitRecordWords(s.mesh);
         }},
        {"no shells",
         [](zqtest::PlotFamilySpec& s) {
             s.mesh.numShells = s.mesh.numShellMats = 0;
             zqtest::FitRecordWords(s.mesh);
         }},
        // Records with words past the flagged ones but too few for the strains: no strain is held.
        {"shell records without their strains", [](zqtest::PlotFamilySpec& s) { s.mesh.shellWords = 24; }},
        {"thick-shell records without their strains", [](zqtest::PlotFamilySpec& s) { s.mesh.tshellWords = 8; }},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        zqtest::TempDir dir("hdf5_held");
        zqtest::PlotFamilySpec spec;
        shape.shape(spec);
        const std::string base = dir.file("family_v7plot");
        zqtest::WritePlotFamily(spec, base);
        const std::string out = dir.file("export.h5");
        bool answered = false;
        {
            V7plotReader plot(base.c_str(), "v7plot");
            const auto failure =
                zqtest::FailureOf([&] { answered = plot.WriteHdf5File(out.c_str(), false, false, 0.0f); });
            ASSERT_TRUE(answered) << testing::PrintToString(failure);
        }
        V7plotReader exported(out.c_str(), "v7hdf5");
        const zqtest::MeshModel& m = spec.mesh;
        EXPECT_EQ(exported.GetDataFloatArray(V7P_TIMES, At(0)).size(), static_cast<std::size_t>(m.numStates));
        if (m.numShells == 0) {
            EXPECT_TRUE(exported.GetDataShellArray(At(0)).empty());
            continue;
        }
        // The shell records' words as planted, read through the export: stress at the last point,
        // thickness after the points and resultants, the outer-surface strain after those.
        const int points = m.shellIpt, G = 7;
        const bool strains = m.shellWords == points * G + 8 + 4 + 12;
        for (int ist = 0; ist < m.numStates; ++ist) {
            const std::vector<V7P_Tensor> stress = exported.GetDataTensorArray(V7P_SHELL_STRESS, At(ist, points - 1));
            const std::vector<float> thickness = exported.GetDataFloatArray(V7P_SHELL_THICKNESS, At(ist));
            const std::vector<V7P_Tensor> outer = exported.GetDataTensorArray(V7P_SHELL_STRAIN, At(ist, 2));
            ASSERT_EQ(stress.size(), static_cast<std::size_t>(m.numShells));
            ASSERT_EQ(thickness.size(), static_cast<std::size_t>(m.numShells));
            EXPECT_EQ(outer.size(), strains ? stress.size() : 0u);
            for (int e = 0; e < m.numShells; ++e) {
                const std::int64_t record = FirstShellWord(m) + int64_t(e) * m.shellWords;
                EXPECT_EQ(stress[e].GetXX(), zqtest::StateValue(0, ist, record + (points - 1) * G)) << e;
                EXPECT_EQ(thickness[e], zqtest::StateValue(0, ist, record + points * G + 8)) << e;
                if (strains) EXPECT_EQ(outer[e].GetZX(), zqtest::StateValue(0, ist, record + points * G + 11 + 6 + 5)) << e;
            }
        }
    }
}

TEST(HeldItems, AFlaggedResultTheSourceCannotGiveEndsTheExport) {
    // Records cut short inside the words their own flags announce: the plot reader declares the
    // result and refuses it as malformed.
    const std::vector<std::pair<Shape, std::string>> cuts = {
        {{"shell records cut inside the resultants", [](zqtest::PlotFamilySpec& s) { s.mesh.shellWords = 10; }},
         "V7P_SHELL_THICKNESS"},
        {{"thick-shell records cut inside the stress", [](zqtest::PlotFamilySpec& s) { s.mesh.tshellWords = 4; }},
         "V7P_TSHELL_STRESS_IPT_0"},
    };
    for (const auto& [cut, item] : cuts) {
        SCOPED_TRACE(cut.what);
        zqtest::TempDir dir("hdf5_held_cut");
        const std::string out = dir.file("export.h5");
        {
            zqtest::PlotFamilySpec sound;
            zqtest::WritePlotFamily(sound, dir.file("sound_v7plot"));
            V7plotReader plot(dir.file("sound_v7plot").c_str(), "v7plot");
            ASSERT_TRUE(plot.WriteHdf5File(out.c_str(), false, false, 0.0f));
        }
        const std::string before = Contents(out);
        zqtest::PlotFamilySpec spec;
        cut.shape(spec);
        zqtest::WritePlotFamily(spec, dir.file("cut_v7plot"));
        V7plotReader plot(dir.file("cut_v7plot").c_str(), "v7plot");
        bool answered = false;
        const auto failure = zqtest::FailureOf([&] { answered = plot.WriteHdf5File(out.c_str(), true, false, 0.0f); });
        EXPECT_FALSE(answered);
        EXPECT_TRUE(failure && failure->code == 2 && failure->text.rfind(item + " could not be read (code 6)", 0) == 0)
            << testing::PrintToString(failure);
        EXPECT_TRUE(Contents(out) == before);
        EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"cut_v7plot", "export.h5", "sound_v7plot"}));
    }
}

// The node vectors of families of every kind the builders make: the export reads each back as the
// source answers it, also on the kinds whose flags a host is told are closed (frequency,
// interface-force and acoustic families); where the source answers nothing it answers nothing, and
// it never refuses, whatever the stored control words hold (ranges, complex flags of 2, a mesh per
// state).
TEST(HeldItems, NodeVectorsOfEveryFamilyKindReadBackAsTheSourceAnswersThem) {
    struct Source {
        const char* what;
        std::function<std::string(const std::string& dir)> write;
    };
    const auto plot = [](std::function<void(zqtest::PlotFamilySpec&)> shape) {
        return [shape](const std::string& dir) {
            zqtest::PlotFamilySpec spec;
            shape(spec);
            const std::string base = dir + "/family_v7plot";
            zqtest::WritePlotFamily(spec, base);
            return base;
        };
    };
    // An adaptive family whose meshes store velocities or not.
    const auto twoMeshes = [](zqtest::PlotFamilySpec& s, int firstVelocities, int secondVelocities) {
        s.mesh.velocityFlag = firstVelocities;
        zqtest::MeshModel second = s.mesh;
        second.numNodes = 14;
        second.velocityFlag = secondVelocities;
        second.numStates = 2;
        s.adaptiveMeshes.push_back(second);
    };
    const std::vector<Source> sources = {
        {"the builder's default", plot([](zqtest::PlotFamilySpec&) {})},
        {"accelerations without velocities",
         plot([](zqtest::PlotFamilySpec& s) {
             s.mesh.velocityFlag = 0;
             s.mesh.accelerationFlag = 1;
         })},
        {"no node vectors in the states",
         plot([](zqtest::PlotFamilySpec& s) { s.mesh.coordFlag = s.mesh.velocityFlag = 0; })},
        {"time-history id ranges",
         plot([](zqtest::PlotFamilySpec& s) {
             s.mesh.nodeRanges = {{1, 3}, {10, 10}};
             s.mesh.shellRanges = {{2, 3}};
         })},
        {"8-byte words without velocities",
         plot([](zqtest::PlotFamilySpec& s) {
             s.format.wordBytes = 8;
             s.mesh.velocityFlag = 0;
         })},
        {"a second mesh without velocities", plot([&](zqtest::PlotFamilySpec& s) { twoMeshes(s, 1, 0); })},
        {"a first mesh without velocities, a second with them",
         plot([&](zqtest::PlotFamilySpec& s) { twoMeshes(s, 0, 1); })},
        {"rigid bodies",
         plot([](zqtest::PlotFamilySpec& s) {
             s.mesh.accelerationFlag = 1;
             s.mesh.rigidBodies = {zqtest::RigidBodyModel{2, {2, 4}}};
             s.mesh.activeNodes = {1, 3, 5, 6, 7, 8, 9, 10, 11, 12};
             s.mesh.materialTypes = {1, 20};
         })},
        {"a complex frequency family",
         [](const std::string& dir) { return zqfix::WriteElementFamily(dir, zqfix::FrequencyFamily(21, true)); }},
        {"an interface-force family",
         [](const std::string& dir) { return zqfix::WriteInterfaceFamily(dir, zqfix::InterfaceFamilySpec()); }},
        {"an acoustic family without accelerations",
         [](const std::string& dir) {
             zqfix::AcousticFamilySpec spec;
             spec.accelerations = false;
             return zqfix::WriteAcousticFamily(dir, "acs", spec);
         }},
    };
    const V7P_DataType vectors[] = {V7P_NODE_INITIAL_COORDINATES, V7P_NODE_COORDINATES, V7P_NODE_VELOCITIES,
                                    V7P_NODE_ACCELERATIONS};
    const auto floats = [](const std::vector<V7P_Vector>& v) {
        std::vector<float> out(3 * v.size());
        if (!v.empty()) std::memcpy(out.data(), v.data(), out.size() * sizeof(float));
        return out;
    };
    int held = 0, notHeld = 0;
    for (const Source& source : sources) {
        SCOPED_TRACE(source.what);
        zqtest::TempDir dir("hdf5_node_vectors");
        const std::string base = source.write(dir.path());
        V7plotReader direct(base.c_str(), "v7plot");
        std::string why;
        const auto opened = hdf5_test::ExportAndOpen(direct, dir.file("export.h5"), &why);
        ASSERT_TRUE(opened) << why;
        V7plotReader& exported = *opened;
        const int states = direct.GetDataInt(V7P_NUM_STATES, V7P_Parameter());
        for (int ist = 0; ist < states; ++ist) {
            // The source's answer; a vector it refuses as not stored holds nothing.
            const auto answer = [&](V7P_DataType v) {
                std::vector<V7P_Vector> out;
                if (zqtest::FailureOf([&] { out = direct.GetDataVectorArray(v, At(ist)); })) out.clear();
                return floats(out);
            };
            for (V7P_DataType v : vectors) {
                SCOPED_TRACE(std::to_string(v) + " state " + std::to_string(ist));
                std::vector<V7P_Vector> got;
                EXPECT_EQ(zqtest::FailureOf([&] { got = exported.GetDataVectorArray(v, At(ist)); }), std::nullopt);
                std::vector<float> source = answer(v);
                // The export keeps the initial coordinates with the coordinates of the states.
                if (v == V7P_NODE_INITIAL_COORDINATES && answer(V7P_NODE_COORDINATES).empty())
                    source.clear();
                EXPECT_EQ(floats(got), source);
                ++(source.empty() ? notHeld : held);
            }
        }
    }
    EXPECT_GT(held, 0);
    EXPECT_GT(notHeld, 0);
}

}  // namespace
