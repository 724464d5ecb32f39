// Sweeps of damaged copies of a small export: counts, values and connectivity at two states, and
// the getters that size their own answer, each answer the intact one, a refusal (code 2) that
// wrote nothing, or a value the damage itself changed; no allocation above 64 MiB.

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/child_process.h"
#include "fixtures/damage_recipes.h"
#include "fixtures/damage_sweep.h"
#include "fixtures/hdf5_file_builder.h"
#include "fixtures/request_params.h"
#include "fixtures/temp_dir.h"
#include "fixtures/zqda_writer_fixture.h"
#include "fixtures/failure.h"
#include "hdf5_samples.h"
#include "hdf5_test_util.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"
#include "v7plotreader_cxx/core/widening_table.h"
#include "v7plotreader_cxx/core/datatype_names.h"

namespace {

using zqtest::At;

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
    // The copies are read in a child: a few damaged structures leave the HDF5 library itself unable
    // to shut down (its own tools say "infinite loop closing library" on them), which would be
    // blamed on whatever this process runs after them.
    const std::string faults = zqtest::TextFromChild(zqtest::RunInChild, [&] {
        std::string text;
        std::size_t n = 0;
        // Where the damage makes the name of a state's result unfindable (a zeroed block or word
        // in a group's name heap or index), a result the file says it holds is refused with code
        // 2: by its stored flag, or for the node coordinates and velocities by the control words
        // it stores. The first faults are enough to show, and stay within the pipe's buffer.
        for (const std::string& f : zqtest::SweepFile(Table(), path, intact))
            if (++n <= 40) text += f.substr(0, 800) + "\n";
        if (n > 40) text += std::to_string(n - 40) + " more faults\n";
        return text;
    });
    EXPECT_EQ(faults, "");
}

namespace {

// Bit flips, random bytes, 4 KiB blocks copied from elsewhere in the file, cuts at every 4 KiB and
// the file replaced by another family's export: every answer fills exactly the room its stated
// length gives, or is false or a refusal (code 2) with the buffer as it was; in single precision
// and widened. Exports of a family with ids, plain and with its tensors reduced, and of an
// adaptive one whose meshes differ in ids and history variables, compressed.
struct RecipeSource {
    const char* what;
    zqtest::PlotFamilySpec spec;
    bool compress;
    bool reduce = false;
};

std::vector<RecipeSource> RecipeSources() {
    zqtest::PlotFamilySpec ids = hdf5_test::FamilyWithIds();
    ids.mesh.shellIpt = 1;
    zqtest::FitRecordWords(ids.mesh);
    zqtest::PlotFamilySpec adaptive = ids;
    adaptive.mesh.numStates = 2;
    adaptive.mesh.controlOverrides[35] = 2;
    zqtest::FitRecordWords(adaptive.mesh);
    zqtest::MeshModel second = adaptive.mesh;
    second.userNumbers.clear();
    second.controlOverrides[35] = 1;
    zqtest::FitRecordWords(second);
    adaptive.adaptiveMeshes.push_back(second);
    return {{"ids", ids, false}, {"ids, reduced", ids, false, true}, {"adaptive, compressed", adaptive, true}};
}

// The faults of one copy's answers, one line each.
std::vector<std::string> RoomFaults(const std::string& path, const zqtest::SweepTable& table, int& answered) {
    std::vector<std::string> faults;
    std::unique_ptr<V7plotReader> reader;
    if (const auto refusal =
            zqtest::FailureOf([&] { reader = std::make_unique<V7plotReader>(path.c_str(), "v7hdf5"); })) {
        if (refusal->code != 2) faults.push_back("open refused with code " + std::to_string(refusal->code));
        return faults;
    }
    for (const zqtest::SweepRequest& r : table.requests) {
        for (bool wide : {false, true}) {
            std::size_t room = zqtest::StatedRoom(*reader, r.type, r.param);
            if (wide && zqreader::CatalogRow(r.type)->widen.rule != zqreader::WidenRule::Forward) room *= 2;
            const zqtest::RoomAnswer got = zqtest::AskInRoom(*reader, r.type, r.param, room, wide);
            answered += got.outcome == 1;
            const std::string fault = zqtest::JudgeRoom(got, 2);
            if (!fault.empty())
                faults.push_back(std::string(zqreader::DataTypeName(r.type)) + " ist " + std::to_string(r.param.ist) +
                                 (wide ? " (double)" : "") + ": " + fault);
        }
    }
    return faults;
}

// The first frame below the sanitizer's interceptor lies in the HDF5 library: the library read
// past its own buffers while parsing the damaged structures, before any check of ours ran.
bool LibraryFault(const std::string& log) {
    const std::size_t report = log.find("ERROR: AddressSanitizer");
    if (report == std::string::npos) return false;
    const std::size_t frame = log.find("    #1 ", report);
    const std::size_t end = log.find('\n', frame);
    return frame != std::string::npos && log.substr(frame, end - frame).find("libhdf5") != std::string::npos;
}

TEST(Hdf5DamageSweep, DamageRecipesMeetTheRoomOracle) {
    zqtest::SweepTable table = Table();
    for (V7P_DataType type : {V7P_CONTROL, V7P_TITLE, V7P_NEW_GEOM_STATE, V7P_GLOBAL_KINETIC_ENERGY,
                              V7P_GLOBAL_VELOCITY, V7P_HAS_SHELL_STRESS, V7P_SHELL_CONNECTIVITY_MAT,
                              V7P_SHELL_HISTORY_VAR_NUM})
        table.requests.push_back({type, At(1)});
    for (int ist : {0, 2}) table.requests.push_back({V7P_SHELL_HISTORY_VAR, zqtest::At(ist, 0, 1)});
    zqtest::TempDir otherDir("hdf5_recipes_other");
    const std::vector<std::uint8_t> other =
        zqtest::ReadFileBytes(zqtest::ExportPlotFamily(zqtest::PlotFamilySpec(), otherDir.path(), true, false, 0.0f));
    for (const RecipeSource& source : RecipeSources()) {
        SCOPED_TRACE(source.what);
        zqtest::TempDir dir("hdf5_recipes");
        const std::vector<std::uint8_t> intact =
            zqtest::ReadFileBytes(zqtest::ExportPlotFamily(source.spec, dir.path(), source.compress, source.reduce, 0.5f));
        if (source.reduce) {
            const std::string mark = "is_reduction";
            EXPECT_NE(std::search(intact.begin(), intact.end(), mark.begin(), mark.end()), intact.end());
        }
        std::vector<zqtest::DamagedCopy> copies = zqtest::RecipeCopies(intact, 5202, 24);
        copies.push_back({"another family's export", other, 0, intact.size()});
        const std::string path = dir.file("damaged.h5");
        const std::string faultsFile = dir.file("faults.txt"), logFile = dir.file("child.log");
        int intactAnswers = 0;
        EXPECT_EQ(RoomFaults((zqtest::WriteBytes(path, intact), path), table, intactAnswers),
                  std::vector<std::string>{});
        EXPECT_GT(intactAnswers, 30);
        int libraryFaults = 0;
        // The copies run in a child, one after another; a fault of the library's own parsing ends
        // the child at that copy, and the next child goes on from the copy after it.
        for (std::size_t first = 0; first < copies.size();) {
            std::remove(faultsFile.c_str());
            const zqtest::ChildEnd end = zqtest::RunInChild([&] {
                const int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                if (log >= 0) dup2(log, 2);
                alarm(120);
                std::ofstream out(faultsFile);
                for (std::size_t k = first; k < copies.size(); ++k) {
                    out << "@" << k << std::endl;
                    zqtest::WriteBytes(path, copies[k].bytes);
                    int answered = 0;
                    for (const std::string& fault : RoomFaults(path, table, answered))
                        out << copies[k].what << ": " << fault << std::endl;
                }
                return out.good() ? 0 : 3;
            });
            std::size_t reached = first;
            std::ifstream in(faultsFile);
            for (std::string line; std::getline(in, line);) {
                if (line.rfind("@", 0) == 0)
                    reached = static_cast<std::size_t>(std::stoul(line.substr(1)));
                else
                    ADD_FAILURE() << line;
            }
            if (end.exited && end.status == 0) break;
            const std::string log = hdf5_test::Contents(logFile);
            // The sanitizer ends the child by a signal or with its exit status, as its options say.
            if (LibraryFault(log))
                ++libraryFaults;
            else
                ADD_FAILURE() << copies[reached].what << ": the child ended " << (end.exited ? "with " : "by signal ")
                              << end.status << "\n"
                              << log.substr(0, 4000);
            first = reached + 1;
        }
        // The library's own faults are rare; each is reported, not hidden.
        if (libraryFaults > 0)
            std::cout << source.what << ": " << libraryFaults << " of " << copies.size()
                      << " copies ended in the HDF5 library's own parsing\n";
        EXPECT_LE(libraryFaults, static_cast<int>(copies.size()) / 10);
    }
}

}  // namespace
