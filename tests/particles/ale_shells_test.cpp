// ALE fluid results of 2-D shells beside rigid shells, the ALE availability flags, and fluid words
// read only for ALE elements, in single precision (4-byte family) and double precision (8-byte
// family), against planted words.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <zqreader/datatypes.h>
#include <zqreader/v7plotreader.h>

#include "answer_words.h"
#include "fixtures/answer_probe.h"
#include "fixtures/element_family.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/request_params.h"

namespace {

using zqtest::Answer;

struct Opened {
    zqtest::TempDir dir{"ale-shells"};
    std::unique_ptr<V7plotReader> reader;
    bool wide;
    Opened(const zqfix::ElementFamilySpec& spec, int controlWord52) : wide(spec.format.wordBytes == 8) {
        zqtest::PlotFamilySpec plot = zqfix::ToPlotFamily(spec);
        plot.mesh.controlOverrides[52] = controlWord52;
        const std::string base = dir.file("a.v7p");
        zqtest::WritePlotFamily(plot, base);
        reader.reset(new V7plotReader(base.c_str(), "v7plot"));
        reader->SetMessageLevel(V7P_MESSAGE_NORMAL);  // refusals carry the item's text
    }
    Answer Get(int type, const V7P_Parameter& p) { return zqtest::Ask(*reader, type, p, wide); }
    std::vector<double> Reals(int type, const V7P_Parameter& p) {
        const Answer a = Get(type, p);
        EXPECT_TRUE(a.ok) << type << " " << a.message;
        return zqparticles::RealWords(a, wide);
    }
};

// Four shells: 0 and 3 of ALE material 3, 1 rigid (material 2 of type 20, no state record),
// 2 of the plain material 1. Shell records: 6 stress words, plastic strain, then the fluid words.
zqfix::ElementFamilySpec Shells2D(int wordBytes) {
    zqfix::ElementFamilySpec s;
    s.format.wordBytes = wordBytes;
    s.numStates = 2;
    s.numShells = 4;
    s.shellWords = 7 + 6;
    s.materialTypes = {1, 20, 1};
    s.shellMats = {3, 2, 1, 3};
    s.aleMaterials = {3};
    return s;
}

using zqtest::At;

TEST(AleShells, FluidWordsOfTwoDimensionalShellsBesideRigidShells) {
    for (int bytes : {4, 8}) {
        SCOPED_TRACE(bytes);
        Opened f(Shells2D(bytes), -2);
        struct Row {
            int type;
            int group;
            int word;  // after the 7 stress and strain words; 2 groups
        };
        for (const Row& r : {Row{V7P_2D_ALE_DENSITY, 1, 0}, Row{V7P_2D_ALE_VOLUME_FRACTION, 1, 1},
                             Row{V7P_2D_ALE_VOLUME_FRACTION, 2, 2}, Row{V7P_2D_ALE_DOMINANT_MATERIAL, 1, 3},
                             Row{V7P_2D_ALE_SPECIES_MASS, 1, 4}, Row{V7P_2D_ALE_SPECIES_MASS, 2, 5}}) {
            SCOPED_TRACE(std::to_string(r.type) + "/" + std::to_string(r.group));
            const std::vector<double> v = f.Reals(r.type, At(1, 0).FluidGroup(r.group));
            const std::vector<double> want = {zqfix::Planted(1, zqfix::kShell, 0, 7 + r.word), 0.0, 0.0,
                                              zqfix::Planted(1, zqfix::kShell, 3, 7 + r.word)};
            EXPECT_EQ(v, want);
        }
        struct Refusal {
            int type;
            V7P_Parameter p;
            const char* text;
            int code;
        };
        for (const Refusal& r :
             {Refusal{V7P_2D_ALE_VOLUME_FRACTION, At(1, 0).FluidGroup(3),
                      "V7P_2D_ALE_VOLUME_FRACTION: id_fluid_group exceeds range!", 3},
              Refusal{V7P_2D_ALE_SPECIES_MASS, At(9, 0).FluidGroup(0), "needs id_fluid_group(starts from 1)", 3},
              Refusal{V7P_2D_ALE_DENSITY, At(9, 0).FluidGroup(1), "ist exceeds range!", 3},
              Refusal{V7P_2D_ALE_DENSITY, At(-1, 0).FluidGroup(1), "needs ist, ipt!", 3}}) {
            const Answer a = f.Get(r.type, r.p);
            EXPECT_FALSE(a.ok) << r.type;
            EXPECT_NE(a.message.find(r.text), std::string::npos) << "[" << a.message << "]";
            EXPECT_EQ(a.code, r.code) << a.message;
        }
    }
    // Without stored species masses the words after the dominant material are other results.
    Opened plain(Shells2D(4), 2);
    const Answer a = plain.Get(V7P_2D_ALE_SPECIES_MASS, At(1, 0).FluidGroup(1));
    EXPECT_NE(a.message.find("V7P_2D_ALE_SPECIES_MASS: no species mass in database!"), std::string::npos) << a.message;
    EXPECT_EQ(a.code, 8);
    EXPECT_EQ(plain.Reals(V7P_2D_ALE_DOMINANT_MATERIAL, At(1, 0).FluidGroup(1)).back(),
              zqfix::Planted(1, zqfix::kShell, 3, 7 + 3));
}

// Flags 163-173 by where the ALE material is used, and the sign of control word 52.
TEST(AleShells, AvailabilityFlagsFollowTheClassesThatUseTheAleMaterial) {
    const int threeD[] = {V7P_HAS_ALE, V7P_ALE_HAS_MATERIAL_IDS, V7P_ALE_HAS_DENSITY, V7P_ALE_HAS_VOLUME_FRACTION,
                          V7P_ALE_HAS_DOMINANT_MATERIAL};
    const int twoD[] = {V7P_HAS_2D_ALE, V7P_2D_ALE_HAS_DENSITY, V7P_2D_ALE_HAS_VOLUME_FRACTION,
                        V7P_2D_ALE_HAS_DOMINANT_MATERIAL};
    struct Case {
        const char* name;
        bool solidsUseAle, shellsUseAle, beamUsesAle;
        int word52;
        bool want3D, want2D;
    };
    for (const Case& k : {Case{"2-D, species", false, true, false, -2, false, true},
                          Case{"2-D, no species", false, true, false, 2, false, true},
                          Case{"3-D, species", true, false, false, -1, true, false},
                          Case{"3-D, no species", true, false, false, 1, true, false},
                          Case{"both classes", true, true, false, -1, false, false},
                          Case{"a beam uses it", true, false, true, -1, false, false},
                          Case{"2-D with a beam", false, true, true, -1, false, false}})
        for (int bytes : {4, 8}) {
            SCOPED_TRACE(std::string(k.name) + "/" + std::to_string(bytes));
            zqfix::ElementFamilySpec s = Shells2D(bytes);
            s.numSolids = 2;
            s.solidWords = 7;
            s.solidMats = {k.solidsUseAle ? 3 : 1, 1};
            if (!k.shellsUseAle) s.shellMats = {1, 2, 1, 1};
            s.numBeams = 2;
            s.beamWords = 6;
            s.beamMats = {1, k.beamUsesAle ? 3 : 1};
            Opened f(s, k.word52);
            auto flag = [&](int type) {
                const Answer a = f.Get(type, V7P_Parameter());
                EXPECT_TRUE(a.ok) << type << " " << a.message;
                return !a.bytes.empty() && a.bytes[0] == 1;
            };
            for (int type : threeD) EXPECT_EQ(flag(type), k.want3D) << type;
            for (int type : twoD) EXPECT_EQ(flag(type), k.want2D) << type;
            EXPECT_EQ(flag(V7P_ALE_HAS_SPECIES_MASS), k.want3D && k.word52 < 0);
            EXPECT_EQ(flag(V7P_2D_ALE_HAS_SPECIES_MASS), k.want2D && k.word52 < 0);
        }
}

}  // namespace

namespace {

// Fluid words are read only for elements of an ALE material: families whose elements have none
// answer zeros even though their records hold no fluid words, while an ALE element whose fluid
// words lie past its record is a malformed family. Two solids and two shells, records of
// `words` words (7 stress and strain words, then any fluid words), in both word sizes.
TEST(AleShells, FluidWordsReadOnlyForAleElements) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> ale, solidMats, shellMats;
        int words, word52;
        int code;  // 0: answered
    };
    const Case cases[] = {
        {"no ALE material", {}, {1, 1}, {1, 2}, 7, 0, 0},
        {"an ALE material no element has", {3}, {1, 2}, {2, 1}, 7, -2, 0},
        {"ALE and other elements", {3}, {3, 1}, {1, 3}, 7 + 6, -2, 0},
        {"ALE words past the record", {3}, {3, 1}, {1, 3}, 7, -2, 6},
    };
    struct Item {
        int type, cls, group, word;  // word after the 7 stress and strain words; 2 groups
    };
    const Item items[] = {{V7P_ALE_DENSITY, zqfix::kSolid, 1, 0},
                          {V7P_ALE_VOLUME_FRACTION, zqfix::kSolid, 2, 2},
                          {V7P_ALE_DOMINANT_MATERIAL, zqfix::kSolid, 1, 3},
                          {V7P_ALE_SPECIES_MASS, zqfix::kSolid, 1, 4},
                          {V7P_2D_ALE_DENSITY, zqfix::kShell, 1, 0},
                          {V7P_2D_ALE_VOLUME_FRACTION, zqfix::kShell, 1, 1},
                          {V7P_2D_ALE_DOMINANT_MATERIAL, zqfix::kShell, 1, 3},
                          {V7P_2D_ALE_SPECIES_MASS, zqfix::kShell, 2, 5}};
    for (const Case& k : cases)
        for (int bytes : {4, 8}) {
            SCOPED_TRACE(std::string(k.name) + "/" + std::to_string(bytes));
            zqfix::ElementFamilySpec s;
            s.format.wordBytes = bytes;
            s.numSolids = 2;
            s.solidWords = k.words;
            s.numShells = 2;
            s.shellWords = k.words;
            s.materialTypes = {1, 1, 1};
            s.solidMats = k.solidMats;
            s.shellMats = k.shellMats;
            s.aleMaterials = k.ale;
            Opened f(s, k.word52);
            for (const Item& it : items) {
                // Without fluid groups there is no group to ask for.
                if (k.word52 == 0 && it.word != 0 && it.word != 3) continue;
                SCOPED_TRACE(it.type);
                const Answer a = f.Get(it.type, At(1, 0).FluidGroup(it.group));
                if (k.code) {
                    EXPECT_FALSE(a.ok);
                    EXPECT_EQ(a.code, k.code) << a.message;
                    EXPECT_NE(a.message.find("Unrecognized file format!"), std::string::npos) << a.message;
                    continue;
                }
                const std::vector<std::int32_t>& mats = it.cls == zqfix::kSolid ? k.solidMats : k.shellMats;
                std::vector<double> want;
                for (int e = 0; e < 2; ++e)
                    want.push_back(mats[e] == 3 && !k.ale.empty() ? zqfix::Planted(1, it.cls, e, 7 + it.word) : 0.0);
                EXPECT_TRUE(a.ok) << a.message;
                EXPECT_EQ(zqparticles::RealWords(a, f.wide), want);
            }
        }
}

}  // namespace
