// Writes the seed corpus of the archive fuzz target: members made by our writer and hand-made
// members of other widths and byte orders.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <zqreader/zqda.h>

#include "fixtures/temp_dir.h"
#include "fixtures/zqda_bytes_builder.h"
#include "fixtures/zqda_writer_fixture.h"

namespace {

// Mode "wb" empties an existing file first, so a rerun replaces a seed instead of adding to it.
void SaveBytes(const std::string& path, const std::vector<std::uint8_t>& b) {
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
    }
}

}  // namespace

// Seeds reach the output directory by two routes: the writer's members are made in tmp and copied
// over at the end, the hand-made ones are saved there directly. Returns 2 without a directory
// argument and 1 when a std::exception stops the building, which also skips the copy.
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string out = argv[1];
    mkdir(out.c_str(), 0755);
    zqtest::TempDir tmp("seed_zqda");
    try {
        {
            zqtest::ZqdaWriter w(tmp.file("empty"));
            w.Close();
        }
        {
            zqtest::ZqdaWriter w(tmp.file("mixed"));
            w.Write("ints", ZQDA_I4, std::vector<std::int32_t>{1, -2, 300000});
            w.Write("a/b/bytes", ZQDA_U1, std::vector<std::uint8_t>{1, 2, 255});
            w.Flush();
            w.Cd("/state/1");
            w.Write("r8", ZQDA_R8, std::vector<double>{0.5, 1e300});
            w.Write("r4", ZQDA_R4, std::vector<float>{1.5f});
            w.Write("i8", ZQDA_I8, std::vector<std::int64_t>{-5});
            // Seen from /state/1 the target climbs to /state and comes back down, so it names the
            // r8 written above.
            w.WriteLink("l", "../1/r8");
            // A link to itself: following it never reaches a variable, so a reader has to bound
            // the chase.
            w.WriteLink("/loop", "/loop");
            w.Cd("/");
            w.Write("i2", ZQDA_I2, std::vector<std::int16_t>{-7, 7});
            w.Close();
        }
        {
            // Directory paths longer than any fixed buffer, and a link into them.
            std::string deep;
            // Each pass adds a slash and 60 equal letters, so 40 passes give 40 * 61 = 2440
            // characters.
            for (int i = 0; i < 40; ++i) deep += "/" + std::string(60, static_cast<char>('a' + i % 26));
            zqtest::ZqdaWriter w(tmp.file("longpath"));
            w.Write(deep + "/v", ZQDA_I4, std::vector<std::int32_t>{4, 5});
            w.WriteLink("/l", deep + "/v");
            w.Close();
        }
        const std::vector<std::int32_t> ints = {-5, 70000};
        const std::vector<double> reals = {0.25};
        for (int width : {1, 2, 4}) {
            zqtest::ZqdaWidths w;
            // Width 1 sets L and O to 2 but C and T to 1; widths 2 and 4 set all four alike.
            w.L = w.O = width == 1 ? 2 : width;
            w.C = w.T = width;
            w.order = width == 4 ? 0 : 1;
            zqtest::BuildHandMember(
                w, {zqtest::ZqdaHandVar::Of("/", "i", 3, ints), zqtest::ZqdaHandVar::Of("/d/e", "r", 10, reals)})
                .save(out + "/hand" + std::to_string(width));
        }
        // Other writers' names: longer than a node holds, and holding a path.
        zqtest::BuildHandMember(zqtest::ZqdaWidths(), {zqtest::ZqdaHandVar::Of("/d", std::string(70, 'n'), 3, ints),
                                                       zqtest::ZqdaHandVar::Of("/d", "sub/v", 3, ints)})
            .save(out + "/foreignnames");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "seed_zqda_archive: %s\n", e.what());
        return 1;
    }
    // These names must match the ones given to tmp.file above, and the copy must come after each
    // writer's Close.
    for (const char* n : {"empty", "mixed", "longpath"}) SaveBytes(out + "/" + n, zqtest::ReadFileBytes(tmp.file(n)));
    return 0;
}
