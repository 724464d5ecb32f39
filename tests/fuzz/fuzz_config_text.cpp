// Reads the input as a plain-text writer configuration and asks every variable and component of
// every group, and states and parts: only ZQDAWriterException may leave.
#include <cstddef>
#include <cstdint>

#include <zqreader/exceptions.h>
#include <zqreader/writer_config.h>

#include "fuzz/config_fuzz_input.h"
#include "v7zqdawriter_cxx/var_item_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static zqfuzz::InputFile file("fuzz_config_text");
    try {
        ZQDAWriterConfig config(file.Write(data, size));
        for (int group = 0; group < kNumVarGroups; ++group)
            for (const ConfigVarItem& item : varItemGroups[group])
                for (int comp = -1; comp <= item.ncomp; ++comp) {
                    zqfuzz::Ask([&] { config.GetVarConfig(item.name, item.type, group, comp); });
                    zqfuzz::Ask([&] { config.GetVarConfig(item.name + "1", item.type, group, comp); });
                }
        zqfuzz::AskStatesAndModes(config);
    } catch (const ZQDAWriterException&) {}
    return 0;
}
