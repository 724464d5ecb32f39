// Decodes the input into a small binout tree, writes it with our archive writer and walks it
// through the public reader: every branch, id, component and selector, then a few typed queries.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <zqreader/binout.h>
#include <zqreader/zqda.h>

#include "fixtures/binout_fuzz_tree.h"
#include "fixtures/binout_typed_fuzz.h"
#include "fixtures/binout_walk.h"

namespace {

const std::string& Folder() {
    static const std::string path = [] {
        char tmpl[] = "/tmp/fuzz_binout.XXXXXX";
        const char* dir = mkdtemp(tmpl);
        return std::string(dir ? dir : "/tmp");
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zqda_setreportlevel(0);
    zqtest::BinoutBuilder tree = zqtest::DecodeBinoutTree(data, size);
    if (tree.datasets().empty()) return 0;
    try {
        const auto members = tree.Write(Folder(), {"binout"});
        BinoutReader reader(members.front().c_str());
        const zqtest::BinoutWalkResult w = zqtest::WalkBinout(reader, 16, 3);
        if (!w.directoryFaults.empty()) std::abort();
        zqtest::RunTypedQueries(reader, data, size);
    } catch (const BinoutException&) {
    } catch (const std::runtime_error&) {  // a tree the writer refuses
    }
    return 0;
}
