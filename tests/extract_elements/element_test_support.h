#pragma once
// Opening a fixture family and asking the raw reader for an item with a buffer of the right size.

#include <zqreader/datatypes.h>
#include <zqreader/exceptions.h>
#include <zqreader/records.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/element_family.h"
#include "fixtures/item_probe.h"
#include "fixtures/request_params.h"
#include "fixtures/temp_dir.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "v7plotreader_cxx/extract/item_table.h"

namespace zqtest {

struct Family {
    TempDir dir{"extract_elements"};
    std::unique_ptr<V7plotReaderImpRaw> reader;

    explicit Family(const zqfix::ElementFamilySpec& spec) {
        reader = std::make_unique<V7plotReaderImpRaw>(zqfix::WriteElementFamily(dir.path(), spec), zqextract::PlotItems());
    }

    // `n` values of T; the buffer is padded so an overrun shows as changed sentinels.
    template <class T>
    std::vector<T> Get(int type, const V7P_Parameter& p, std::size_t n) {
        return zqtest::GetItem<T>(*reader, type, p, n);
    }
    int Int(int type, const V7P_Parameter& p = V7P_Parameter()) { return Get<std::int32_t>(type, p, 1)[0]; }
    int Flag(int type, const V7P_Parameter& p = V7P_Parameter()) { return Get<char>(type, p, 1)[0]; }

    // The item fails with this message and code.
    void ExpectError(int type, const V7P_Parameter& p, const std::string& message, int code) {
        zqtest::ExpectItemError(*reader, type, p, message, code, false);
    }
};

// One refusal: the item, the request, the message and the code.
struct ErrorCase {
    int type;
    V7P_Parameter p;
    const char* message;
    int code;
};


}  // namespace zqtest
