#pragma once

// What the archive writer needs of ZQDASimpleJsonWriterConfig beyond its answers: the text of a
// refusal when its lists select nothing of the family being converted, naming the key and value.

#include <cstddef>
#include <string>

#include <zqreader/writer_config.h>

struct ZQDASimpleJsonWriterConfigAccess {
    // `plain` ("No states ouputed;" or the parts' text) followed, where a list was read and the
    // family holds `held` states (or parts), by what the list is and that it selects none of them.
    static std::string NothingSelected(const ZQDASimpleJsonWriterConfig* config, bool parts, std::size_t held,
                                       const std::string& plain);
};
