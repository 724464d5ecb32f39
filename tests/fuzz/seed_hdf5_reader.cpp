// Writes the seed corpus of the HDF5 reader's fuzz target: recipes (fuzz_hdf5_reader.cpp) of each
// base file sound and with a few damages of each kind.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

void Save(const std::string& path, const std::vector<std::uint8_t>& b) {
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
    }
}

// One damage: operation, object, a 4-byte value, shape.
void Step(std::vector<std::uint8_t>& r, std::uint8_t op, std::uint8_t which, std::uint32_t value, std::uint8_t shape) {
    r.insert(r.end(), {op, which});
    for (int k = 0; k < 4; ++k) r.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
    r.push_back(shape);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string out = argv[1];
    mkdir(out.c_str(), 0755);
    for (std::uint8_t base = 0; base < 3; ++base) {
        const std::string tag = out + "/base" + std::to_string(base);
        Save(tag + "_sound", {base});
        for (std::uint8_t op = 0; op < 6; ++op)
            for (std::uint8_t which : {0, 3, 7, 12}) {
                std::vector<std::uint8_t> r{base};
                Step(r, op, which, op == 2 ? 0x20000015u : 5u, static_cast<std::uint8_t>(op * 37 + which));
                Save(tag + "_op" + std::to_string(op) + "_" + std::to_string(which), r);
            }
    }
    return 0;
}
