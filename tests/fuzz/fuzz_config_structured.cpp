// Reads the input as a structured JSON writer configuration and asks every variable of every
// group under several names, and states and parts: only ZQDAWriterException may leave.
#include <cstddef>
#include <cstdint>
#include <string>

#include <zqreader/exceptions.h>
#include <zqreader/writer_config.h>

#include "fuzz/config_fuzz_input.h"
#include "v7zqdawriter_cxx/var_item_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static zqfuzz::InputFile file("fuzz_config_structured");
    try {
        ZQDAWriterJsonConfig config(file.Write(data, size));
        for (int group = -1; group <= kNumVarGroups; ++group) {
            const std::size_t g = group < 0 ? 0 : std::size_t(group) % varItemGroups.size();
            for (const ConfigVarItem& item : varItemGroups[g])
                for (const std::string& name : {item.name, item.name + "3", item.name + "ipt2ihv99999999999",
                                                item.name + "ihv-1", std::string("x")})
                    config.GetVarConfig(name, item.type, group, 0);
        }
        zqfuzz::AskStatesAndModes(config);
    } catch (const ZQDAWriterException&) {}
    return 0;
}
