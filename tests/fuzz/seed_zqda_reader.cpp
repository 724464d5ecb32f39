// Writes the seed corpus of the converted-archive reader fuzz target: single-member fixture
// archives, plain, reduced, with "flags" items and with damaged element counts, and an ISPG
// archive.
#include <sys/stat.h>

#include <string>

#include "fixtures/converted_archive_builder.h"
#include "fixtures/ispg_archive_builder.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string out = argv[1];
    mkdir(out.c_str(), 0755);
    zqtest::ConvertedArchiveSpec reduced;
    zqtest::ConvertedArchiveSpec plain;
    plain.reduced = false;
    zqtest::ConvertedArchiveSpec flags;
    flags.withFlags = true;
    zqtest::ConvertedArchiveSpec short_;
    short_.geomStates = {0, 1};
    const zqtest::ConvertedArchiveSpec* specs[] = {&reduced, &plain, &flags, &short_};
    int k = 0;
    for (const zqtest::ConvertedArchiveSpec* spec : specs) {
        zqtest::WriteConvertedArchive(out + "/converted" + std::to_string(k++), *spec);
    }
    // Element counts damaged to hundreds of millions: nothing may be sized by them alone.
    for (const char* cls : {"solid", "shell"}) {
        zqtest::ConvertedArchiveSpec damaged;
        damaged.overrides[std::string("/") + cls + "/|nums"] = zqtest::ItemOverride::Ints({0x20000015});
        zqtest::WriteConvertedArchive(out + "/damaged_" + cls, damaged);
    }
    zqtest::IspgArchiveSpec ispg;
    ispg.states = 2;
    ispg.elements = 10;
    ispg.nodes = 8;
    zqtest::WriteIspgArchive(out + "/ispg", ispg);
    return 0;
}
