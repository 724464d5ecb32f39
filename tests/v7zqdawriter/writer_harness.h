#pragma once

// A plot family written by the builder, converted with WriteZqdaFile, and both readers open.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <zqreader/v7plotreader.h>
#include <zqreader/zqda.h>

#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "v7zqdawriter_cxx/var_item_tables.h"
#include "v7zqdawriter_cxx/zqda_writer_imp.h"

namespace zqtest {

// The archive library's write modes, each with whether it continues what the archive held.
struct Mode {
    const char* name;
    int mode;
    bool keeps;  // continues what the archive held
};

inline const Mode kModes[] = {
    {"mode 1", ZQDA_WRITEONLY, false},
    {"mode 2", ZQDA_READWRITE, true},
    {"mode 3", ZQDA_WRITEREAD, false},
    {"mode 4", ZQDA_APPEND, true},
};

// One variable of an open archive in the type asked (empty when absent), and whether it exists.
template <class T>
inline std::vector<T> ReadVar(int h, const std::string& path, int typeId) {
    int tid = 0;
    std::size_t len = 0;
    zqda_query(h, path.c_str(), &tid, &len);
    if (tid <= 0) return {};
    std::vector<T> out(len * static_cast<std::size_t>(zqda_type_size(typeId)) / sizeof(T));
    if (len > 0) zqda_read(h, typeId, path.c_str(), 0, len, out.data());
    return out;
}

inline bool Exists(int h, const std::string& path) {
    int tid = 0;
    std::size_t len = 0;
    zqda_query(h, path.c_str(), &tid, &len);
    return tid > 0;
}

// Writes one int variable; true when it was written.
inline bool Put(int h, const char* name, int value) { return zqda_write(h, ZQDA_I4, name, 1, &value) == 1; }

// The names among `names` that the archive at `path` holds.
inline std::vector<std::string> Held(const std::string& path, const std::vector<std::string>& names) {
    std::vector<std::string> held;
    const int h = zqda_open(path.c_str(), ZQDA_READONLY);
    if (h < 0) return {"(no archive)"};
    for (const std::string& name : names)
        if (Exists(h, name)) held.push_back(name);
    zqda_close(h);
    return held;
}

// A mesh with every class, several parts per class, the builder's record layouts.
inline PlotFamilySpec WriterFamilySpec() {
    PlotFamilySpec spec;
    MeshModel& m = spec.mesh;
    m.numNodes = 30;
    m.numSolids = 6;
    m.numSolidMats = 2;
    m.numTshells = 0;
    m.numTshellMats = 0;
    m.numBeams = 4;
    m.numBeamMats = 2;
    m.numShells = 7;
    m.numShellMats = 3;
    m.shellWords = 31;  // one integration point (7), resultants (8), 4 more, both surface strains (12)
    m.numStates = 4;
    m.partsRunOnAcrossClasses = true;
    m.userNumbers = UserNumberSection(m);
    m.numGlobals = 6 + 7 * (m.numSolidMats + m.numTshellMats + m.numBeamMats + m.numShellMats);
    return spec;
}

// The writer's family on two meshes: the first for two states, then a copy of it that `shape`
// changes for `states` more (a new geometry), with user numbers that follow its counts.
template <class Shape>
inline PlotFamilySpec WriterFamilyWithNextMesh(Shape shape, int states = 2) {
    PlotFamilySpec spec = WriterFamilySpec();
    spec.mesh.numStates = 2;
    MeshModel next = spec.mesh;
    shape(next);
    next.numStates = states;
    next.userNumbers = UserNumberSection(next);
    spec.adaptiveMeshes.push_back(next);
    return spec;
}

// A flat configuration with every state, part and variable on, plus `extra` members
// (a JSON fragment starting with a comma, or empty).
// `off` names element variables switched off.
inline std::string AllOnConfig(const std::string& extra = "", const std::string& states = "all",
                               const std::string& parts = "all", const std::set<std::string>& off = {}) {
    std::set<std::string> elem, node;
    for (const auto& e : elemVarNameMap) elem.insert(e.second);
    for (const auto& e : nodeVarNameMap) node.insert(e.second);
    auto section = [&off](const std::set<std::string>& names) {
        std::string text = "{";
        for (const std::string& n : names)
            text += (text.size() > 1 ? ", \"" : "\"") + n + "\": \"" + (off.count(n) ? "none" : "all") + "\"";
        return text + "}";
    };
    return "{\"state_on\": \"" + states + "\", \"part_on\": \"" + parts + "\", \"elem_vars\": " + section(elem) +
           ", \"node_vars\": " + section(node) + extra + "}";
}

struct ConvertedFamily {
    TempDir dir{"zqdawriter"};
    PlotFamilySpec spec;
    std::string plotPath, archivePath, configPath;
    std::unique_ptr<V7plotReader> plot;

    explicit ConvertedFamily(PlotFamilySpec s = WriterFamilySpec()) : spec(std::move(s)) {
        plotPath = dir.file("model.v7p");
        archivePath = dir.file("model.zqda");
        configPath = "";  // no configuration: everything is converted
        WritePlotFamily(spec, plotPath);
        plot = std::make_unique<V7plotReader>(plotPath.c_str(), "v7plot");
        if (std::getenv("ZQW_VERBOSE")) plot->SetMessageLevel(V7P_MESSAGE_VERBOSE);
    }
    void Config(const std::string& json) {
        configPath = dir.file("config.json");
        std::ofstream(configPath) << json;
    }
    bool Convert() { return plot->WriteZqdaFile(archivePath.c_str(), configPath.c_str()); }
    std::unique_ptr<V7plotReader> Converted() const {
        return std::make_unique<V7plotReader>(archivePath.c_str(), "v7zqda");
    }
};

// Converts with a new member started once a member passes `rollover` bytes (1: a member per
// state; 0: the writer's own size); the writer's size comes back however the conversion ends.
inline bool ConvertWithRollover(ConvertedFamily& f, std::uint64_t rollover) {
    std::uint64_t& bytes = ZQDAv7WriterImp::RolloverBytes();
    struct Restore {
        std::uint64_t& bytes;
        std::uint64_t saved;
        ~Restore() { bytes = saved; }
    } restore{bytes, bytes};
    if (rollover != 0) bytes = rollover;
    return f.Convert();
}

using Files = std::map<std::string, std::string>;

// The archive's members with their bytes.
inline Files Members(const ConvertedFamily& f) {
    Files out;
    for (const auto& e : std::filesystem::directory_iterator(f.dir.path())) {
        const std::string name = e.path().filename().string();
        if (name.rfind("model.zqda", 0) != 0) continue;
        std::ifstream in(e.path(), std::ios::binary);
        out[name].assign(std::istreambuf_iterator<char>(in), {});
    }
    return out;
}

// Entries a write leaves beside its target (its folders and temporaries are hidden).
inline std::vector<std::string> Hidden(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string()[0] == '.') names.push_back(e.path().filename().string());
    return names;
}

}  // namespace zqtest
