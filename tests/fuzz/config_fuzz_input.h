#pragma once

// Shared by the writer configuration fuzz targets: the input as a file, and the questions asked.

#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <zqreader/datatypes.h>
#include <zqreader/exceptions.h>

namespace zqfuzz {

// One file in a private temporary folder, rewritten per input and removed at exit.
class InputFile {
public:
    explicit InputFile(const char* tag) {
        std::string tmpl = std::string("/tmp/") + tag + ".XXXXXX";
        if (mkdtemp(&tmpl[0])) dir_ = tmpl;
        path_ = (dir_.empty() ? std::string("/tmp/") + tag + ".input" : dir_ + "/input");
    }
    ~InputFile() {
        std::remove(path_.c_str());
        if (!dir_.empty()) ::rmdir(dir_.c_str());
    }
    const std::string& Write(const std::uint8_t* data, std::size_t size) {
        if (std::FILE* f = std::fopen(path_.c_str(), "wb")) {
            if (size) std::fwrite(data, 1, size, f);
            std::fclose(f);
        }
        return path_;
    }

private:
    std::string dir_, path_;
};

// One type per group and kind, a type without a row and one outside every table.
constexpr V7P_DataType kQueryTypes[] = {
    V7P_BEAM_AXIAL_FORCE,  V7P_BEAM_AXIAL_STRESS, V7P_BEAM_HISTORY_VAR, V7P_SOLID_STRESS,      V7P_SOLID_STRAIN,
    V7P_SOLID_HISTORY_VAR, V7P_SHELL_STRESS,      V7P_SHELL_THICKNESS,  V7P_SHELL_HISTORY_VAR, V7P_TSHELL_STRAIN,
    V7P_NODE_TEMPERATURE,  V7P_NODE_VELOCITIES,   V7P_SHELL_MAXINT,     V7P_PART_IDS,
};
constexpr int kQueryIndices[] = {INT_MIN, -1, 0, 1, 2, 3, 7, 100, 99999999, INT_MAX};

// A question that may be refused with the writer's exception.
template <class F>
void Ask(F&& question) {
    try {
        question();
    } catch (const ZQDAWriterException&) {}
}

// The questions every configuration class answers alike.
template <class Config>
void AskStatesAndModes(const Config& config) {
    for (int index : kQueryIndices) {
        Ask([&] { config.GetPartConfig(index); });
        Ask([&] { config.GetStateConfig(index); });
    }
    config.GetGlobalVarMode();
    config.GetPartVarMode();
}

// Writes each seed as a file of its own into `dir` (made if absent).
inline int WriteSeeds(const char* dir, const std::vector<std::string>& seeds) {
    std::system(("mkdir -p '" + std::string(dir) + "'").c_str());
    int n = 0;
    for (const std::string& seed : seeds)
        std::ofstream(std::string(dir) + "/seed" + std::to_string(n++), std::ios::binary) << seed;
    return 0;
}

}  // namespace zqfuzz
