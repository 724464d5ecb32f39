// Sample sources of the HDF5 tests and the HDF5 reader's fuzz target.
#pragma once

#include <cstdint>
#include <vector>

#include "fixtures/hdf5_file_builder.h"
#include "fixtures/plot_family_builder.h"

namespace hdf5_test {

// The builder's default mesh with user ids (10-word header): nodes 1000.., solids 2000..,
// beams 3000.., shells 4000.., thick shell 5000, parts 1..5; shells and thick shells of 3
// points, their records as long as the points declare.
inline zqtest::PlotFamilySpec FamilyWithIds() {
    zqtest::PlotFamilySpec spec;
    spec.mesh.shellIpt = 3;
    zqtest::FitRecordWords(spec.mesh);
    std::vector<int32_t> words = {1, 13, 15, 17, 20, 12, 2, 2, 3, 1};
    for (int i = 0; i < 12; ++i) words.push_back(1000 + i);
    for (int base : {2000, 3000}) words.insert(words.end(), {base, base + 1});
    words.insert(words.end(), {4000, 4001, 4002, 5000, 61, 62, 63, 64, 65});
    spec.mesh.userNumbers = words;
    return spec;
}

// A hand-made file: two states, state 1 redirected to 0 for its reference items; 5 solids, 1 beam,
// 1 shell, 2 parts (ids 12 and 7) with groups in state 0; both encodings.
inline void HandMadeFile(zqtest::Hdf5FileBuilder& b, bool reductionFlag) {
    if (reductionFlag) b.IntAttribute("global", "reduction", 1);
    b.State(0, 0);
    b.State(1, 0);
    b.IntAttribute("states/0", "V7P_NUM_SOLID", 5);
    b.IntAttribute("states/0", "V7P_NUM_BEAM", 1);
    b.IntAttribute("states/0", "V7P_NUM_SHELL", 1);
    b.IntAttribute("states/0", "V7P_NUM_NODES", 4);
    b.IntAttribute("states/0", "V7P_NUM_PARTS", 2);
    b.IntDataset("states/0", "V7P_PART_IDS", {12, 7});
    b.FloatDataset("states/0", "V7P_BEAM_CONNECTIVITY_THIRD_MAT", {1, 2, 30, 40, 50, 7});
    b.FloatDataset("states/0", "V7P_SHELL_CONNECTIVITY_MAT", {1, 2.9f, 3, 4, 9});
    b.SameValueDataset("states/1", "V7P_NODE_TEMPERATURE_DIVIDE_TIME", 1.5f, 4);
    b.ReducedDataset("states/1", "V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN_IPT_0", {7, 9}, {1, 3}, 5);
    b.FloatAttribute("states/1", "V7P_GLOBAL_KINETIC_ENERGY", 3.25f);
    b.Group("states/0/12");
    b.Group("states/0/7");
    b.FloatDataset("states/0/12", "V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN_IPT_0", {1, 2, 3});
    b.FloatDataset("states/0/7", "V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN_IPT_0", {4, 5});
    b.TextAttribute("global", "V7P_TITLE", "HAND");
}

}  // namespace hdf5_test
