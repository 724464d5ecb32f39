// Writes the seed corpus of fuzz_config_flat: the sample configuration and the range, section and
// grouping forms the reader distinguishes, and lists it refuses.
#include <string>

#include "fixtures/writer_config_samples.h"
#include "fuzz/config_fuzz_input.h"

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    return zqfuzz::WriteSeeds(
        argv[1],
        {
            zqtest::kFlatConfigSample,
            R"({"state_on": "1:10:4,1-3,2,1,,3", "part_on": "10:12,-2"})",
            R"({"state_on": "all", "part_on": "1:2000000000", "elem_vars": "novalue", "node_vars": "all"})",
            R"({"state_on": "0:3", "part_on": "5-", "threshold": "x", "reduction": {"stress": {"threshold": 3}}})",
            R"({"elem_vars_by_mats_compress": {"parts": [1, 2], "numParts": [3], "partGroupTypes": 0}})",
            R"({"state_on": 1e3, "part_on": " 1 : 9 : 2 ,101,y"})",
            R"({"state_on": "2:", "part_on": 1.01e2, "st\u0000ate_on": "-1"})",
            R"({"elem_vars_compress": "novalue", "node_vars_compress": {"velocity": "ON"}, "global_vars": "No"})",
            "{}",
            "",
        });
}
