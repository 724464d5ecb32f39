// Writes the seed corpus of fuzz_parameters: every data type with the default parameters, and a
// few with a state, a part, an id range and a part set; each also with want-double on the family
// of 8-byte words.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    const std::string dir = argv[1];
    std::system(("mkdir -p '" + dir + "'").c_str());
    int n = 0;
    auto emit = [&](const std::vector<std::uint8_t>& bytes) {
        if (FILE* f = std::fopen((dir + "/seed" + std::to_string(n++)).c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
    };
    for (int type = 0; type < 929; type += 7) {
        const std::uint8_t hi = type >> 8, lo = type & 0xFF;
        emit({hi, lo, 0, 0, 0, 0, 0, 0});
        // ist 1, ipt 1 (picks 2, 2), ipart 0 (pick 1), idmin 1, idmax 3 (picks 2, 4), set {0, 1}
        emit({hi, lo, 1, 0x00, 0x01, 0x80, 0x07, 2, 2, 1, 2, 4, 2, 1, 2, 0});
        // The same two with want-double on the family of 8-byte words.
        emit({hi, lo, 3, 0, 0, 0, 0, 0});
        emit({hi, lo, 3, 0x00, 0x01, 0x80, 0x07, 2, 2, 1, 2, 4, 2, 1, 2, 0});
    }
    // The acoustic family: its items with state 1 and field point 12 (mask bits 0 and 10), and
    // with an id range too (bits 15 and 16).
    for (int type = 738; type <= 770; ++type) {
        const std::uint8_t hi = type >> 8, lo = type & 0xFF;
        for (std::uint8_t flags : {4, 5, 6, 7}) {
            emit({hi, lo, flags, 0x00, 0x00, 0x04, 0x01, 2, 9, 0, 0});
            emit({hi, lo, flags, 0x00, 0x01, 0x84, 0x01, 2, 9, 2, 4, 0, 0});
        }
    }
    // The interface-force items and their views on the fluid-structure family (flag 16) with a
    // state and a variable index (mask bits 0 and 17: ist picks 1, index_var_inf picks 2),
    // single, and double on both word sizes.
    for (int type = 582; type <= 685; ++type) {
        const std::uint8_t hi = type >> 8, lo = type & 0xFF;
        for (std::uint8_t flags : {16, 17, 19}) emit({hi, lo, flags, 0x00, 0x02, 0x00, 0x01, 2, 3, 0});
    }
    // The DES, CPM, road-surface and ALE items on the families with those sections (flag 8):
    // ist 1, ipt 0, ides 0 or 1, id_fluid_group 1 or 2, isurface 0 or 1, and a variable name.
    std::vector<int> types;
    for (int t = 163; t <= 173; ++t) types.push_back(t);
    for (int t = 393; t <= 430; ++t) types.push_back(t);
    for (int t = 771; t <= 781; ++t) types.push_back(t);
    for (int t = 875; t <= 888; ++t) types.push_back(t);
    for (int type : types)
        for (std::uint8_t flags : {8, 9, 10, 11})
            for (std::uint8_t pick : {1, 2}) {  // 0 or 1 (picks 1, 2)
                const std::uint8_t hi = type >> 8, lo = type & 0xFF;
                // mask: ist, ipt, ides, id_fluid_group, isurface (bits 0, 1, 5, 11, 13)
                std::vector<std::uint8_t> seed = {
                    hi, lo, flags, 0x00, 0x00, 0x28, 0x23, 2, 1, pick, static_cast<std::uint8_t>(pick + 1), pick, 0};
                const std::string name = type == 408   ? "Radius"
                                         : type == 414 ? "Vol"
                                         : type == 417 ? "Y"
                                         : type == 420 ? "Pres"
                                                       : "";
                seed.push_back(static_cast<std::uint8_t>(name.size()));
                seed.insert(seed.end(), name.begin(), name.end());
                emit(seed);
            }
    return 0;
}
