// Writes the input as a one-member plot family, opens it with the raw reader and reads the
// geometry and every state. Any exception other than V7plotException, or a sanitizer report, is
// a finding.

#include "fixtures/plot_family_builder.h"
#include "fixtures/plot_family_probe.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::string g_base;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char dir[] = "/tmp/zqreader_fuzz_plot_XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    // The reader writes its keyword-deck extract into the current directory.
    if (chdir(dir) != 0) std::abort();
    g_base = std::string(dir) + "/v7plot";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zqtest::WriteBytes(g_base, std::vector<uint8_t>(data, data + size));
    zqtest::ProbePlotFamily(g_base);
    return 0;
}
