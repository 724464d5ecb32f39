// Reads the input as the archive writer's flat JSON configuration and asks every question over a
// few types and indices: only ZQDAWriterException may leave.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <zqreader/exceptions.h>
#include <zqreader/writer_config.h>

#include "fuzz/config_fuzz_input.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The constructor prints parse errors on standard output.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static zqfuzz::InputFile file("fuzz_config_flat");
    try {
        ZQDASimpleJsonWriterConfig config(file.Write(data, size));
        for (V7P_DataType type : zqfuzz::kQueryTypes) {
            zqfuzz::Ask([&] { config.GetVarConfig("stress1", type, 1, 2); });
            config.GetVarCompressionFlag("", type, 0);
            config.GetReductionThreshold(type);
        }
        zqfuzz::AskStatesAndModes(config);
        config.GetThreshold();
        std::vector<int> parts, numParts, types;
        zqfuzz::Ask([&] { config.GetGroupedPartsByMat(parts, numParts, types); });
        ZQDASimpleJsonWriterConfig copy(config);
        copy.GetNoconfigFlag();
    } catch (const ZQDAWriterException&) {}
    return 0;
}
