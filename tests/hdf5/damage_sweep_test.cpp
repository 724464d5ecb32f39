// Sweeps of damaged copies of a small export: counts, values and connectivity at two states, and
// the getters that size their own answer, each answer the intact one, a refusal (code 2) that
// wrote nothing, or a value the damage itself changed; no allocation above 64 MiB.

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/damage_recipes.h"
#include "fixtures/damage_sweep.h"
#include "fixtures/hdf5_file_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/zqda_writer_fixture.h"
#include "hdf5_samples.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"
#include "v7plotreader_cxx/core/widening_table.h"
#include "v7plotreader_cxx/core/datatype_names.h"

namespace {

V7P_Parameter At(int ist, int ipt = -1) {
    V7P_Parameter p;
    p.ist = ist;
    p.ipt = ipt;
    return p;
}

zqtest::SweepTable Table() {
    zqtest::SweepTable t;
    t.kind = "v7hdf5";
    t.code = 2;
    t.room = 16 * 1024;
    t.requests = {{V7P_NUM_STATES, At(0)}, {V7P_TIMES, At(0)}, {V7P_PART_IDS, At(0)}};
    for (int ist : {0, 2}) {
        for (V7P_DataType type :
             {V7P_NUM_NODES, V7P_NODE_IDS, V7P_NODE_INITIAL_COORDINATES, V7P_NODE_COORDINATES, V7P_NODE_VELOCITIES,
              V7P_NUM_SHELL, V7P_SHELL_IDS, V7P_SHELL_CONNECTIVITY_MAT, V7P_SHELL_THICKNESS, V7P_NUM_SOLID,
              V7P_SOLID_IDS, V7P_SOLID_CONNECTIVITY_MAT, V7P_NUM_BEAM})
            t.requests.push_back({type, At(ist)});
        t.requests.push_back({V7P_SOLID_STRESS, At(ist, 0)});
        t.requests.push_back({V7P_SHELL_STRESS, At(ist, 0)});
        using zqtest::AsBytes;
        t.getters.push_back({"GetDataFloatArray(V7P_SHELL_THICKNESS)", AsBytes<float>([ist](V7plotReader& r) {
                                 return r.GetDataFloatArray(V7P_SHELL_THICKNESS, At(ist));
                             })});
        t.getters.push_back({"GetDataIntArray(V7P_SHELL_IDS)", AsBytes<int>([ist](V7plotReader& r) {
                                 return r.GetDataIntArray(V7P_SHELL_IDS, At(ist));
                             })});
        t.getters.push_back(
            {"GetDataShellArray", AsBytes<V7P_Shell>([ist](V7plotReader& r) { return r.GetDataShellArray(At(ist)); })});
        t.getters.push_back({"GetDataFloatArray(V7P_TIMES)", AsBytes<float>([ist](V7plotReader& r) {
                                 return r.GetDataFloatArray(V7P_TIMES, At(ist));
                             })});
    }
    t.falseRefuses = false;
    return t;
}

}  // namespace

TEST(Hdf5DamageSweep, EveryAnswerIsTheIntactOneARefusalOrTheDamagedValue) {
    zqtest::TempDir dir("hdf5_sweep");
    zqtest::PlotFamilySpec spec = hdf5_test::FamilyWithIds();
    spec.mesh.shellIpt = 1;
    zqtest::FitRecordWords(spec.mesh);
    const std::string exported = zqtest::ExportPlotFamily(spec, dir.path(), false, false, 0.0f);
    const std::vector<std::uint8_t> intact = zqtest::ReadFileBytes(exported);
    const std::string path = dir.file("damaged.h5");
    const std::vector<std::string> faults = zqtest::SweepFile(Table(), path, intact);
    // Where the damage makes the name of a state's result unfindable (a zeroed block or word in a
    // group's name heap or index), a result the file says it holds is refused with code 2: by its
    // stored flag, or for the node coordinates and velocities by the control words it stores.
    for (const std::string& f : faults) ADD_FAILURE() << f;
}

namespace {

// Bit flips, random bytes, 4 KiB blocks copied from elsewhere in the file, cuts at every 4 KiB and
// the file replaced by another family's export: every answer fills exactly the room its stated
// length gives, or is false or a refusal (code 2) with the buffer as it was; in single precision
// and widened.
TEST(Hdf5DamageSweep, DamageRecipesMeetTheRoomOracle) {
    zqtest::TempDir dir("hdf5_recipes");
    zqtest::PlotFamilySpec spec = hdf5_test::FamilyWithIds();
    spec.mesh.shellIpt = 1;
    zqtest::FitRecordWords(spec.mesh);
    const std::vector<std::uint8_t> intact =
        zqtest::ReadFileBytes(zqtest::ExportPlotFamily(spec, dir.path(), false, false, 0.0f));
    zqtest::TempDir otherDir("hdf5_recipes_other");
    std::vector<zqtest::DamagedCopy> copies = zqtest::RecipeCopies(intact, 5202, 24);
    copies.push_back({"intact", intact, 0, 0});
    copies.push_back({"another family's export",
                      zqtest::ReadFileBytes(zqtest::ExportPlotFamily(zqtest::PlotFamilySpec(), otherDir.path(), true,
                                                                     false, 0.0f)),
                      0, intact.size()});
    zqtest::SweepTable table = Table();
    for (V7P_DataType type : {V7P_CONTROL, V7P_TITLE, V7P_NEW_GEOM_STATE, V7P_GLOBAL_KINETIC_ENERGY,
                              V7P_GLOBAL_VELOCITY, V7P_HAS_SHELL_STRESS, V7P_SHELL_CONNECTIVITY_MAT})
        table.requests.push_back({type, At(1)});
    const std::string path = dir.file("damaged.h5");
    int answered = 0;
    for (const zqtest::DamagedCopy& copy : copies) {
        zqtest::WriteBytes(path, copy.bytes);
        std::unique_ptr<V7plotReader> reader;
        try {
            reader = std::make_unique<V7plotReader>(path.c_str(), "v7hdf5");
        } catch (const V7plotException& e) {
            EXPECT_EQ(e.GetCode(), 2) << copy.what << ": " << e.what();
            continue;
        }
        for (const zqtest::SweepRequest& r : table.requests) {
            for (bool wide : {false, true}) {
                std::size_t room = zqtest::StatedRoom(*reader, r.type, r.param);
                if (wide && zqreader::CatalogRow(r.type)->widen.rule != zqchain::WidenRule::Forward) room *= 2;
                const zqtest::RoomAnswer got = zqtest::AskInRoom(*reader, r.type, r.param, room, wide);
                answered += got.outcome == 1;
                const std::string fault = zqtest::JudgeRoom(got, 2);
                if (!fault.empty())
                    ADD_FAILURE() << copy.what << ": " << zqreader::DataTypeName(r.type) << " ist " << r.param.ist
                                  << (wide ? " (double)" : "") << ": " << fault;
            }
        }
    }
    EXPECT_GT(answered, 500);
}

}  // namespace
