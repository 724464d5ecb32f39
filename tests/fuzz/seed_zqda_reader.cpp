// Writes the seed corpus of the converted-archive reader fuzz target: single-member fixture
// archives, plain, reduced and with "flags" items, and an ISPG archive.
#include <sys/stat.h>

#include <string>

#include "fixtures/converted_archive_builder.h"
#include "fixtures/ispg_archive_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/zqda_writer_fixture.h"

namespace {

void Copy(const std::string& from, const std::string& to) {
    const std::vector<std::uint8_t> bytes = zqtest::ReadFileBytes(from);
    if (std::FILE* f = std::fopen(to.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string out = argv[1];
    mkdir(out.c_str(), 0755);
    zqtest::TempDir tmp("seed_zqda_reader");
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
        const std::string path = tmp.file("model" + std::to_string(k) + ".out");
        zqtest::WriteConvertedArchive(path, *spec);
        Copy(path, out + "/converted" + std::to_string(k++));
    }
    zqtest::IspgArchiveSpec ispg;
    ispg.states = 2;
    ispg.elements = 10;
    ispg.nodes = 8;
    zqtest::WriteIspgArchive(tmp.file("run.ispg"), ispg);
    Copy(tmp.file("run.ispg"), out + "/ispg");
    return 0;
}
