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
    // The interface-force items and their views on the fluid-structure family (flag 8) with a
    // state and a variable index (mask bits 0 and 17: ist picks 1, index_var_inf picks 2),
    // single, and double on both word sizes.
    for (int type = 582; type <= 685; ++type) {
        const std::uint8_t hi = type >> 8, lo = type & 0xFF;
        for (std::uint8_t flags : {8, 9, 11})
            emit({hi, lo, flags, 0x00, 0x02, 0x00, 0x01, 2, 3, 0});
    }
    return 0;
}
