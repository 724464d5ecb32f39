// Time histories through the front class: record s of every history equals the whole-model item of
// state s at the element, for element families laid out with several points, history words,
// strain, plastic and thermal tensors, rigid shells and both word sizes.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include "derived/derived_family.h"
#include "fixtures/element_family.h"
#include "fixtures/sound_shapes.h"
#include "fixtures/temp_dir.h"
#include "v7plotreader_cxx/extract/element_support.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "v7plotreader_cxx/extract/item_table.h"
#include "fixtures/request_params.h"
#include "fixtures/failure.h"

namespace {

using zqderived::Asking;

using zqtest::At;

struct Opened {
    zqtest::TempDir dir{"derived"};
    std::string base;
    std::unique_ptr<V7plotReader> reader;
    explicit Opened(const zqfix::ElementFamilySpec& spec) {
        zqtest::PlotFamilySpec plot = zqfix::ToPlotFamily(spec);
        plot.mesh.userNumbers = zqtest::SequentialUserIds(plot.mesh);
        for (zqtest::MeshModel& m : plot.adaptiveMeshes) m.userNumbers = zqtest::SequentialUserIds(m);
        base = dir.file("history.v7p");
        zqtest::WritePlotFamily(plot, base);
        reader = std::make_unique<V7plotReader>(base.c_str(), "v7plot");
        reader->SetMessageLevel(V7P_MESSAGE_NORMAL);
    }
};

// A history of six floats per state against the whole-model tensors at internal index `index`
// (`zeros`: the element has no record). ipt 0 of the strain types is the mean of the surfaces.
void ExpectTensorHistory(V7plotReader& reader, V7P_DataType history, V7P_DataType base, int iuser, int index, int ipt,
                         int states, bool zeros = false) {
    const std::vector<V7P_Tensor> got = reader.GetDataTensorArray(history, At(0, ipt).User(iuser));
    ASSERT_EQ(got.size(), static_cast<size_t>(states)) << history;
    for (int s = 0; s < states; ++s) {
        const auto whole = reader.GetDataTensorArray(base, At(s, ipt).User(-1));
        for (int c = 0; c < 6; ++c) {
            const float want = zeros ? 0.0f : whole.at(static_cast<size_t>(index)).components[c];
            EXPECT_EQ(got[static_cast<size_t>(s)].components[c], want)
                << "history " << history << " iuser " << iuser << " ipt " << ipt << " state " << s << " comp " << c;
        }
    }
}

zqfix::ElementFamilySpec ShellModel(int wordBytes) {
    zqfix::ElementFamilySpec s;
    s.format.wordBytes = wordBytes;
    s.numStates = 3;
    s.numShells = 4;
    s.shellWords = 64;
    s.shellPoints = 2;
    s.shellHistory = 1;
    s.shellFlags[0] = s.shellFlags[1] = s.shellFlags[2] = s.shellFlags[3] = 1;
    s.word56 = 1100;
    s.materialTypes = {1, 20, 1};
    s.shellMats = {1, 2, 1, 7};  // shell 2 (user id 2) is rigid; material 7 is outside the table
    return s;
}

TEST(Histories, ShellTensorsAtTheirOwnAddresses) {
    for (int bytes : {4, 8}) {
        Opened f(ShellModel(bytes));
        for (int e = 0; e < 4; ++e) {
            const bool rigid = e == 1;
            for (int ipt : {0, 1})
                ExpectTensorHistory(*f.reader, V7P_SHELL_STRESS_HISTORY, V7P_SHELL_STRESS, e + 1, e, ipt, 3, rigid);
            for (int ipt : {0, 1, 2}) {
                ExpectTensorHistory(*f.reader, V7P_SHELL_STRAIN_HISTORY, V7P_SHELL_STRAIN, e + 1, e, ipt, 3, rigid);
                ExpectTensorHistory(*f.reader, V7P_SHELL_PLASTIC_STRAIN_HISTORY, V7P_SHELL_PLASTIC_STRAIN, e + 1, e,
                                    ipt, 3, rigid);
            }
            ExpectTensorHistory(*f.reader, V7P_SHELL_THERMAL_STRAIN_HISTORY, V7P_SHELL_THERMAL_STRAIN, e + 1, e, -1, 3,
                                rigid);
        }
        // By hand: shell 3 (after the rigid one) holds the planted words of its own record; a part
        // named (its material 1 is part 1) changes nothing.
        for (const V7P_Parameter& p : {At(0, 1).User(3), At(0, 1).User(3).Part(0)}) {
            const auto history = f.reader->GetDataTensorArray(V7P_SHELL_STRESS_HISTORY, p);
            ASSERT_EQ(history.size(), 3u);
            for (int s = 0; s < 3; ++s)
                for (int c = 0; c < 6; ++c)
                    EXPECT_EQ(history[s].components[c], zqfix::Planted(s, zqfix::kShell, 2, 8 + c)) << s << " " << c;
        }
        // A point past the stored ones would read another element's words.
        for (int ipt : {2, 5, 2147483647})
            EXPECT_TRUE(zqtest::FailsWith(Asking(*f.reader, V7P_SHELL_STRESS_HISTORY, At(0, ipt).User(4)), 3,
                                          "V7P_SHELL_STRESS_HISTORY failed: V7P_SHELL_STRESS: ipt exceeds range!\n"))
                << ipt;
        EXPECT_TRUE(
            zqtest::FailsWith(Asking(*f.reader, V7P_SHELL_PLASTIC_STRAIN_HISTORY, At(0, 3).User(1)), 3,
                              "V7P_SHELL_PLASTIC_STRAIN_HISTORY failed: V7P_SHELL_STRAIN needs ipt = 0, 1, 2\nipt = "
                              "0: mean\nipt = 1: lower \nipt = 2: upper\n"));
    }
}

// Material types without a rigid one: every shell keeps its own record (the connectivity is
// not needed to find it).
TEST(Histories, MaterialTypesWithoutARigidOneLeaveEveryShellItsRecord) {
    for (int bytes : {4, 8}) {
        zqfix::ElementFamilySpec s = ShellModel(bytes);
        s.materialTypes = {1, 3, 1};
        Opened f(s);
        for (int e = 0; e < 4; ++e)
            ExpectTensorHistory(*f.reader, V7P_SHELL_STRESS_HISTORY, V7P_SHELL_STRESS, e + 1, e, 1, 3);
    }
}

// Which shells have a record is worked out once for the mesh, not on every history: the proof is
// a rigid shell's material word changed in the file after the first history, which a second
// reading would see.
TEST(Histories, ShellRecordsOfARigidMaterialAreWorkedOutOnce) {
    for (int bytes : {4, 8}) {
        Opened f(ShellModel(bytes));
        const auto before = f.reader->GetDataTensorArray(V7P_SHELL_STRESS_HISTORY, At(0, 1).User(3));
        std::int64_t materialWord = 0;
        {
            V7plotReaderImpRaw raw(f.base, zqextract::PlotItems());
            materialWord =
                zqextract::ConnectivityStart(raw.stateRecords[0], zqextract::MeshBlock::Shells) + 4 * (5 * 1 + 4);
        }
        const int fd = open(f.base.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const std::int64_t notRigid = 1;  // little-endian: the low word first in either width
        ASSERT_EQ(pwrite(fd, &notRigid, static_cast<size_t>(bytes), static_cast<off_t>(materialWord * (bytes / 4))),
                  bytes);
        close(fd);
        const auto after = f.reader->GetDataTensorArray(V7P_SHELL_STRESS_HISTORY, At(0, 1).User(3));
        ASSERT_EQ(after.size(), before.size());
        for (size_t s = 0; s < before.size(); ++s)
            for (int c = 0; c < 6; ++c) EXPECT_EQ(after[s].components[c], before[s].components[c]) << s << " " << c;
        // The change is there for a reader that opens the family anew.
        V7plotReader fresh(f.base.c_str(), "v7plot");
        EXPECT_NE(fresh.GetDataTensorArray(V7P_SHELL_STRESS_HISTORY, At(0, 1).User(3))[0].components[0],
                  before[0].components[0]);
    }
}

TEST(Histories, ShellStrainOfOlderAndNewerReleases) {
    for (const std::int32_t release : {5718 * 10000, 5719 * 10000}) {
        zqfix::ElementFamilySpec s;
        s.numStates = 2;
        s.numShells = 2;
        s.shellWords = 2 * 7 + 8 + 12 + 1;
        s.shellPoints = 2;
        s.shellFlags[2] = 1;
        s.shellFlags[3] = 0;
        s.release = release;
        Opened f(s);
        for (int ipt : {1, 2}) ExpectTensorHistory(*f.reader, V7P_SHELL_STRAIN_HISTORY, V7P_SHELL_STRAIN, 2, 1, ipt, 2);
    }
}

TEST(Histories, SolidTensorsWithSeveralPointsAndOnePoint) {
    for (int bytes : {4, 8}) {
        zqfix::ElementFamilySpec s;
        s.format.wordBytes = bytes;
        s.numStates = 2;
        s.numSolids = 3;
        s.solidHistory = 19;
        s.solidWords = 52;
        s.word56 = 1100;
        s.numShells = 1;
        s.shellWords = 7 + 12 + 24;
        Opened f(s);
        for (int e = 0; e < 3; ++e) {
            for (int ipt : {0, 1}) {
                ExpectTensorHistory(*f.reader, V7P_SOLID_STRESS_HISTORY, V7P_SOLID_STRESS, e + 1, e, ipt, 2);
                ExpectTensorHistory(*f.reader, V7P_SOLID_STRAIN_HISTORY, V7P_SOLID_STRAIN, e + 1, e, ipt, 2);
            }
            ExpectTensorHistory(*f.reader, V7P_SOLID_PLASTIC_STRAIN_HISTORY, V7P_SOLID_PLASTIC_STRAIN, e + 1, e, -1, 2);
            ExpectTensorHistory(*f.reader, V7P_SOLID_THERMAL_STRAIN_HISTORY, V7P_SOLID_THERMAL_STRAIN, e + 1, e, -1, 2);
        }
    }
    // One point: ipt -1 reads point 0.
    zqfix::ElementFamilySpec one;
    one.numStates = 2;
    one.numSolids = 2;
    one.solidWords = 7;
    Opened f(one);
    const auto got = f.reader->GetDataTensorArray(V7P_SOLID_STRESS_HISTORY, At(0, -1).User(2));
    const auto whole = f.reader->GetDataTensorArray(V7P_SOLID_STRESS, At(1, 0).User(-1));
    ASSERT_EQ(got.size(), 2u);
    for (int c = 0; c < 6; ++c) EXPECT_EQ(got[1].components[c], whole[1].components[c]);
}

TEST(Histories, ThickShellAndParticleTensors) {
    zqfix::ElementFamilySpec s;
    s.numStates = 2;
    s.numTshells = 2;
    s.shellPoints = 2;
    s.shellHistory = 1;
    s.tshellWords = 2 * 8 + 12;
    s.numShells = 1;  // its record size announces the strain words
    s.shellWords = 2 * 8 + 12;
    s.numSph = 2;
    s.sphFlags = {10, 1, 1, 6, 1, 1, 1, 1, 12, 1};
    s.node = [](int, int e, int k) { return (e + k) % 4 + 1; };  // particle e on node e + 1
    Opened f(s);
    for (int e = 0; e < 2; ++e) {
        for (int ipt : {0, 1})
            ExpectTensorHistory(*f.reader, V7P_TSHELL_STRESS_HISTORY, V7P_TSHELL_STRESS, e + 1, e, ipt, 2);
        for (int ipt : {0, 1, 2})
            ExpectTensorHistory(*f.reader, V7P_TSHELL_STRAIN_HISTORY, V7P_TSHELL_STRAIN, e + 1, e, ipt, 2);
    }
    // Particles are named by the user id of their node (node e + 1, id e + 1 here).
    for (int e = 0; e < 2; ++e) {
        ExpectTensorHistory(*f.reader, V7P_SPH_STRESS_HISTORY, V7P_SPH_STRESS, e + 1, e, -1, 2);
        ExpectTensorHistory(*f.reader, V7P_SPH_STRAIN_HISTORY, V7P_SPH_STRAIN, e + 1, e, -1, 2);
        ExpectTensorHistory(*f.reader, V7P_SPH_STRAIN_RATE_HISTORY, V7P_SPH_STRAIN_RATE, e + 1, e, -1, 2);
    }
}

// The refusal of one request through the front class (message level normal), or none.
std::optional<zqtest::Failure> Refusal(V7plotReader& reader, V7P_DataType type, const V7P_Parameter& p,
                                       bool wantDouble) {
    std::vector<char> buffer(4096);
    return zqtest::FailureOf([&] { reader.GetData(type, buffer.data(), p, wantDouble); });
}

// A refusal's text without the front's "<type> failed: " and its line end.
std::string RawText(const zqtest::Failure& f) {
    const std::size_t at = f.text.find("failed: ");
    std::string raw = at == std::string::npos ? f.text : f.text.substr(at + 8);
    while (!raw.empty() && raw.back() == '\n') raw.pop_back();
    return raw;
}

// A tensor the family does not store: its history is refused as the item of the tensor refuses it
// (code and text), in both word sizes and both precisions, where the records would have been read
// as another quantity or past the last element; the family's other tensors still answer.
TEST(Histories, TensorsTheFamilyDoesNotStoreAreRefusedAsTheirItems) {
    struct Case {
        const char* what;
        zqfix::ElementFamilySpec spec;
        V7P_DataType history, base;
        int ipt;
    };
    zqfix::ElementFamilySpec noStressWords = zqfix::SphStrainFamily(12);
    noStressWords.sphFlags[3] = 0;
    const Case cases[] = {
        {"no thermal strain", zqfix::TensorFamily(100, 12), V7P_SHELL_THERMAL_STRAIN_HISTORY, V7P_SHELL_THERMAL_STRAIN,
         -1},
        {"no thermal strain", zqfix::TensorFamily(100, 12), V7P_SOLID_THERMAL_STRAIN_HISTORY, V7P_SOLID_THERMAL_STRAIN,
         -1},
        {"no plastic strain", zqfix::TensorFamily(1000, 12), V7P_SHELL_PLASTIC_STRAIN_HISTORY, V7P_SHELL_PLASTIC_STRAIN,
         1},
        {"no plastic strain", zqfix::TensorFamily(1000, 12), V7P_SOLID_PLASTIC_STRAIN_HISTORY, V7P_SOLID_PLASTIC_STRAIN,
         -1},
        {"records without room for the strains", zqfix::TensorFamily(1100, 5), V7P_SHELL_STRAIN_HISTORY,
         V7P_SHELL_STRAIN, 1},
        {"records without room for the strains", zqfix::TensorFamily(1100, 5), V7P_SHELL_STRAIN_HISTORY,
         V7P_SHELL_STRAIN, 0},
        {"records without room for the strains", zqfix::TensorFamily(1100, 5), V7P_TSHELL_STRAIN_HISTORY,
         V7P_TSHELL_STRAIN, 2},
        {"no strain rates", zqfix::SphStrainFamily(6), V7P_SPH_STRAIN_RATE_HISTORY, V7P_SPH_STRAIN_RATE, -1},
        {"no particle strains", zqfix::SphStrainFamily(0), V7P_SPH_STRAIN_HISTORY, V7P_SPH_STRAIN, -1},
        {"no particle strains", zqfix::SphStrainFamily(0), V7P_SPH_STRAIN_RATE_HISTORY, V7P_SPH_STRAIN_RATE, -1},
    };
    for (const Case& c : cases)
        for (int bytes : {4, 8}) {
            SCOPED_TRACE(std::string(c.what) + ", history " + std::to_string(c.history) + ", " +
                         std::to_string(bytes) + "-byte words");
            zqfix::ElementFamilySpec spec = c.spec;
            spec.format.wordBytes = bytes;
            Opened f(spec);
            // The double-precision reader of a family of 8-byte words computes no history.
            for (bool wantDouble : {false, bytes == 4}) {
                const auto item = Refusal(*f.reader, c.base, At(0, c.ipt == 0 ? 1 : c.ipt), wantDouble);
                const auto history = Refusal(*f.reader, c.history, At(0, c.ipt).User(1), wantDouble);
                ASSERT_TRUE(item && history) << wantDouble;
                EXPECT_EQ(history->code, item->code) << history->text;
                EXPECT_TRUE(item->code == 8 || (c.base == V7P_SOLID_STRAIN && item->code == 2)) << item->text;
                EXPECT_EQ(RawText(*history), RawText(*item));
            }
        }
    // Particles that store no stress words (and no strain after them, so that fewer words than a
    // stress follow its place): the stress answers nothing, its history is refused.
    zqfix::ElementFamilySpec noStressOrStrain = noStressWords;
    noStressOrStrain.sphFlags[8] = 0;
    for (const zqfix::ElementFamilySpec& spec : {noStressOrStrain, noStressWords}) {
        Opened particles(spec);
        EXPECT_EQ(particles.reader->GetDataLength(V7P_SPH_STRESS, At(0)), 0);
        const auto stress = Refusal(*particles.reader, V7P_SPH_STRESS_HISTORY, At(0).User(1), false);
        ASSERT_TRUE(stress);
        EXPECT_EQ(stress->code, 8) << stress->text;
        EXPECT_EQ(RawText(*stress), "V7P_SPH_STRESS: not stored in database!");
    }
    Opened sph(noStressWords);
    // A history picked from a whole-model array the family does not store.
    const auto accelerations = Refusal(*sph.reader, V7P_NODE_ACCELERATIONS_HISTORY, At(0).User(1), false);
    ASSERT_TRUE(accelerations);
    EXPECT_EQ(accelerations->code, 8);
    EXPECT_EQ(RawText(*accelerations), "V7P_NODE_ACCELERATIONS: not stored in database!");

    // What the families store still answers, element by element.
    Opened noThermal(zqfix::TensorFamily(100, 12));
    Opened noPlastic(zqfix::TensorFamily(1000, 12));
    for (int e = 0; e < 3; ++e)
        for (int ipt : {0, 1, 2}) {
            ExpectTensorHistory(*noThermal.reader, V7P_SHELL_PLASTIC_STRAIN_HISTORY, V7P_SHELL_PLASTIC_STRAIN, e + 1,
                                e, ipt, 3);
            ExpectTensorHistory(*noPlastic.reader, V7P_SHELL_STRAIN_HISTORY, V7P_SHELL_STRAIN, e + 1, e, ipt, 3);
        }
    for (int e = 0; e < 2; ++e) {
        ExpectTensorHistory(*noThermal.reader, V7P_SOLID_PLASTIC_STRAIN_HISTORY, V7P_SOLID_PLASTIC_STRAIN, e + 1, e, -1,
                            3);
        ExpectTensorHistory(*noPlastic.reader, V7P_SOLID_THERMAL_STRAIN_HISTORY, V7P_SOLID_THERMAL_STRAIN, e + 1, e, -1,
                            3);
        ExpectTensorHistory(*noPlastic.reader, V7P_SHELL_THERMAL_STRAIN_HISTORY, V7P_SHELL_THERMAL_STRAIN, e + 1, e, -1,
                            3);
    }
}

TEST(Histories, PickedFromTheWholeModelArrays) {
    zqderived::DerivedFamily family;
    V7plotReader reader(family.base.c_str(), "v7plot");
    reader.SetMessageLevel(V7P_MESSAGE_NORMAL);
    const int states = 4;
    // Centroid of the wedge (user id 3) and coordinates of node 7, per state.
    const auto centroids = reader.GetDataVectorArray(V7P_SOLID_ELEMENT_CENTROID_HISTORY, At(0).User(3));
    const auto coordinates = reader.GetDataVectorArray(V7P_NODE_COORDINATES_HISTORY, At(0).User(7));
    const auto wide = reader.GetDataVectorDoubleArray(V7P_NODE_COORDINATES_DOUBLE_HISTORY, At(0).User(7));
    const auto thickness = reader.GetDataFloatArray(V7P_SHELL_THICKNESS_HISTORY, At(0).User(2));
    const auto energy = reader.GetDataFloatArray(V7P_GLOBAL_KINETIC_ENERGY_HISTORY, At(0).User(-1));
    ASSERT_EQ(centroids.size(), size_t(states));
    ASSERT_EQ(wide.size(), size_t(states));
    ASSERT_EQ(thickness.size(), size_t(states));
    ASSERT_EQ(energy.size(), size_t(states));
    for (int s = 0; s < states; ++s) {
        const V7P_Parameter at = At(s, -1).User(-1);
        const auto c = reader.GetDataVectorArray(V7P_SOLID_ELEMENT_CENTROID, at)[2];
        const auto n = reader.GetDataVectorArray(V7P_NODE_COORDINATES, at)[6];
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(centroids[s].components[k], c.components[k]) << s;
            EXPECT_EQ(coordinates[s].components[k], n.components[k]) << s;
            EXPECT_EQ(wide[s].components[k], double(n.components[k])) << s;
            EXPECT_EQ(n.components[k], zqderived::Position(s, 6)[k]);
        }
        EXPECT_EQ(thickness[s], reader.GetDataFloatArray(V7P_SHELL_THICKNESS, at)[1]);
        EXPECT_EQ(energy[s], reader.GetDataFloat(V7P_GLOBAL_KINETIC_ENERGY, at));
    }
    // A part named: the history of the element is the same.
    V7P_Parameter part = At(0).User(2);
    part.ipart = 3;
    const auto byPart = reader.GetDataFloatArray(V7P_SHELL_THICKNESS_HISTORY, part);
    EXPECT_EQ(byPart, thickness);
}

TEST(Histories, Refusals) {
    zqderived::DerivedFamily family;
    V7plotReader reader(family.base.c_str(), "v7plot");
    // An id that is not stored fails as the nested internal-id request.
    const auto unknown = zqtest::FailureOf(Asking(reader, V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN_HISTORY, At(0).User(999)));
    EXPECT_TRUE(unknown && unknown->code == 3 && unknown->text.rfind("V7P_SOLID_INTERNAL_ID failed: ", 0) == 0 &&
                unknown->text.find("HISTORY") == std::string::npos)
        << testing::PrintToString(unknown);
    EXPECT_TRUE(zqtest::FailsWith(Asking(reader, V7P_SHELL_STRESS_HISTORY, At(0).User(-1)), 3,
                                  "V7P_SHELL_STRESS_HISTORY failed: V7P_SHELL_STRESS_HISTORY needs iuser\n"));

    // Adaptive families: element histories refused, global ones answered.
    zqtest::TempDir dir{"derived"};
    zqtest::PlotFamilySpec spec;
    spec.mesh.numStates = 2;
    spec.mesh.userNumbers = zqtest::SequentialUserIds(spec.mesh);
    spec.adaptiveMeshes.push_back(spec.mesh);
    const std::string path = dir.file("adaptive.v7p");
    zqtest::WritePlotFamily(spec, path);
    V7plotReader adaptive(path.c_str(), "v7plot");
    const auto energies = adaptive.GetDataFloatArray(V7P_GLOBAL_TOTAL_ENERGY_HISTORY, At(0).User(-1));
    ASSERT_EQ(energies.size(), 4u);
    EXPECT_EQ(energies[3], adaptive.GetDataFloat(V7P_GLOBAL_TOTAL_ENERGY, At(3, -1).User(-1)));
    EXPECT_TRUE(zqtest::FailsContaining(Asking(adaptive, V7P_SHELL_STRESS_HISTORY, At(0, 0).User(1)), 2,
                                        "History data extraction does not support adaptive model"));

    // One state: one record.
    zqfix::ElementFamilySpec single;
    single.numStates = 1;
    single.numShells = 2;
    single.shellWords = 7;
    Opened one(single);
    EXPECT_EQ(one.reader->GetDataTensorArray(V7P_SHELL_STRESS_HISTORY, At(0, 0).User(2)).size(), 1u);
}

}  // namespace
