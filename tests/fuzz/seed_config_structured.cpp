// Writes the seed corpus of fuzz_config_structured: the sample configuration and variants of its
// base object and entries.
#include <string>

#include "fixtures/writer_config_samples.h"
#include "fuzz/config_fuzz_input.h"

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    const std::string sample = zqtest::StructuredConfigSample();
    // Swaps the first occurrence of `from` in a fresh copy of the sample, so variants never build
    // on one another. Text that is not found yields the sample unchanged: if the sample is edited,
    // these search strings must follow, or a variant becomes a mere duplicate.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = sample;
        const std::size_t at = s.find(from);
        if (at != std::string::npos) s.replace(at, from.size(), to);
        return s;
    };
    // The search strings include the JSON quotes, so a whole value or key is matched: "1,4"
    // becomes "1, 4", which differs by just a blank.
    return zqfuzz::WriteSeeds(argv[1], {
                                           sample,
                                           replaced("\"0-3,7\"", "\"-2,1,,2,2-5-9,0-2000000000\""),
                                           replaced("\"defaultmode\": false", "\"defaultmode\": \"yes\""),
                                           replaced(R"({"ipt": "1-3"})", R"({"ipt": "all"})"),
                                           replaced(R"({"ipt": "2", "ihv": "4"})", R"({"ipt": "none", "ihv": "all"})"),
                                           replaced("\"beam\"", "\"beams\""),
                                           replaced("\"1,4\"", "\"1, 4\""),
                                           "{}",
                                       });
}
