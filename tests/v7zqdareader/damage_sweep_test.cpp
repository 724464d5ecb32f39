// A sweep of damaged copies of a small converted archive: every request at two states, and the
// getters that size their own answer, each answer the intact one, a refusal (code 10) that wrote
// nothing, or a value the damage itself changed.

#include <gtest/gtest.h>

#include "fixtures/damage_sweep.h"
#include "fixtures/zqda_writer_fixture.h"
#include "tests/v7zqdareader/archive_harness.h"

using namespace zqdareadertest;

namespace {

// Builds the question list for the sweep: 3 requests asked once, then 27 more and 6 getters for
// each of two states, so 57 requests and 12 getters in all. states must be at least 1, because the
// last state is asked as states - 1.
zqtest::SweepTable Table(int states) {
    zqtest::SweepTable t;
    t.kind = "v7zqda";
    t.code = 10;
    t.room = 32 * 1024;
    t.requests = {{V7P_NUM_STATES, At(0)}, {V7P_TIMES, At(0)}, {V7P_PART_IDS, At(0)}};
    // The first and the last state: with five states, 0 and 4. With a single state both passes ask
    // state 0 and push the same rows twice.
    for (int ist : {0, states - 1}) {
        for (V7P_DataType type :
             {V7P_NUM_NODES, V7P_NODE_IDS, V7P_NODE_COORDINATES, V7P_NODE_VELOCITIES, V7P_NODE_ACCELERATIONS,
              V7P_NUM_SOLID, V7P_SOLID_IDS, V7P_SHELL_CONNECTIVITY_MAT, V7P_SHELL_MX, V7P_SHELL_THICKNESS,
              V7P_SOLID_STRAIN, V7P_SHELL_STRAIN, V7P_GLOBAL_KINETIC_ENERGY, V7P_ALL_DELETION, V7P_SHELL_DELETION,
              V7P_BEAM_AXIAL_FORCE, V7P_SOLID_ELEMENT_CENTROID})
            t.requests.push_back({type, At(ist)});
        // These three are read at an integration point, here 0, and each is asked in three forms,
        // which gives nine requests per state.
        for (V7P_DataType type : {V7P_SOLID_STRESS, V7P_SHELL_STRESS, V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN}) {
            t.requests.push_back({type, At(ist, 0)});
            t.requests.push_back({type, At(ist, 0).Part(1)});
            t.requests.push_back({type, At(ist, 0).Part(-1).Component(2)});
        }
        t.requests.push_back({V7P_PART_KINETIC_ENERGY, At(ist, -1).Part(1)});
        using zqtest::AsBytes;
        // The lambdas capture ist by value because they are kept in the table and run after this
        // loop has ended; a captured reference would dangle.
        t.getters.push_back({"GetDataFloatArray(V7P_SHELL_THICKNESS)", AsBytes<float>([ist](V7plotReader& r) {
                                 return r.GetDataFloatArray(V7P_SHELL_THICKNESS, At(ist));
                             })});
        t.getters.push_back({"GetDataIntArray(V7P_NODE_IDS)", AsBytes<int>([ist](V7plotReader& r) {
                                 return r.GetDataIntArray(V7P_NODE_IDS, At(ist));
                             })});
        t.getters.push_back({"GetDataVectorArray(V7P_NODE_VELOCITIES)", AsBytes<V7P_Vector>([ist](V7plotReader& r) {
                                 return r.GetDataVectorArray(V7P_NODE_VELOCITIES, At(ist));
                             })});
        // Stress needs an integration point, so this getter passes At(ist, 0) where the others
        // pass the state alone.
        t.getters.push_back({"GetDataTensorArray(V7P_SOLID_STRESS)", AsBytes<V7P_Tensor>([ist](V7plotReader& r) {
                                 return r.GetDataTensorArray(V7P_SOLID_STRESS, At(ist, 0));
                             })});
        t.getters.push_back(
            {"GetDataShellArray", AsBytes<V7P_Shell>([ist](V7plotReader& r) { return r.GetDataShellArray(At(ist)); })});
        t.getters.push_back(
            {"GetDataSolidArray", AsBytes<V7P_Solid>([ist](V7plotReader& r) { return r.GetDataSolidArray(At(ist)); })});
    }
    return t;
}

}  // namespace

TEST(ZqdaDamageSweep, EveryAnswerIsTheIntactOneARefusalOrTheDamagedValue) {
    const zqtest::ConvertedArchiveSpec spec;
    zqtest::TempDir dir("zqda_sweep");
    const std::string path = dir.file("model.out");
    zqtest::WriteConvertedArchive(path, spec);
    // Read before the sweep starts, so the reference is the archive exactly as it was written.
    const std::vector<std::uint8_t> intact = zqtest::ReadFileBytes(path);
    // The state count comes from the same spec that wrote the file, which keeps the last state
    // asked inside the archive.
    const std::vector<std::string> faults = zqtest::SweepFile(Table(zqtest::ArchiveStates(spec)), path, intact);
    // ADD_FAILURE does not end the test, so one run reports every fault in the list.
    for (const std::string& f : faults) ADD_FAILURE() << f;
}
