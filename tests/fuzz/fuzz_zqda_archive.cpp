// Opens the input as an archive member and walks, lists and reads everything in it, each read
// held to the invariant (zqda_archive_walk.h).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <zqreader/zqda.h>

#include "fixtures/zqda_archive_walk.h"

namespace {

const std::string& MemberPath() {
    static const std::string path = [] {
        char tmpl[] = "/tmp/fuzz_zqda_archive.XXXXXX";
        const char* dir = mkdtemp(tmpl);
        return std::string(dir ? dir : "/tmp") + "/member";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = MemberPath();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    int faults = 0;
    zqtest::OpenAndWalkArchive(path, &faults);
    if (faults > 0) std::abort();  // a read wrote other than the elements it answered
    return 0;
}
