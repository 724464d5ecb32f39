/*
 * Writes an interface-force family from a spec into a temporary directory, opens it with the
 * single- or double-precision raw reader and offers typed requests on it. The spec is kept beside
 * the reader, so a test can work out the expected values from the same description that produced
 * the files. The window helper lists those values in the order the reader returns them, segment by
 * segment.
 */
#pragma once
// Opening a builder-made interface-force family in the raw readers and in the front class.

#include <zqreader/datatypes.h>
#include <zqreader/exceptions.h>
#include <zqreader/records.h>
#include <zqreader/v7plotreader.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/interface_force_builder.h"
#include "fixtures/item_probe.h"
#include "fixtures/temp_dir.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "v7plotreader_cxx/extract/item_table.h"
#include "fixtures/request_params.h"

namespace zqtest {

struct InterfaceFamily {
    // Declared before `reader`, so it is destroyed after it and the directory outlives the open
    // family.
    TempDir dir{"interface_force"};
    zqfix::InterfaceFamilySpec spec;
    std::string path;
    std::unique_ptr<V7plotReaderImpRaw> reader;

    // `doubleReader`: the double-precision reader (families of 8-byte words only).
    explicit InterfaceFamily(const zqfix::InterfaceFamilySpec& s, bool doubleReader = false) : spec(s) {
        path = zqfix::WriteInterfaceFamily(dir.path(), spec);
        if (doubleReader)
            reader = std::make_unique<V7plotReaderImpRawDouble>(path, zqextract::PlotItems());
        else
            reader = std::make_unique<V7plotReaderImpRaw>(path, zqextract::PlotItems());
    }

    template <class T>
    std::vector<T> Get(int type, const V7P_Parameter& p, std::size_t n) {
        return GetItem<T>(*reader, type, p, n);
    }
    long long Count(int type, const V7P_Parameter& p = V7P_Parameter()) {
        // The double-precision reader answers counts as 8-byte integers, the single one as 4-byte,
        // so the width read must follow the reader's actual type.
        if (dynamic_cast<V7plotReaderImpRawDouble*>(reader.get())) return Get<std::int64_t>(type, p, 1)[0];
        return Get<std::int32_t>(type, p, 1)[0];
    }
    void ExpectError(int type, const V7P_Parameter& p, const std::string& message, int code) {
        ExpectItemError(*reader, type, p, message, code, true);
    }
};

using zqtest::At;

// The planted words of one quantity of every segment: `words` consecutive words from `first`.
inline std::vector<float> PlantedWindow(const zqfix::InterfaceFamilySpec& s, int ist, int first, int words) {
    std::vector<float> v;
    for (int seg = 0; seg < s.numSegments; ++seg)
        for (int k = 0; k < words; ++k) v.push_back(zqfix::SegmentWord(s, ist, seg, first + k));
    return v;
}

}  // namespace zqtest
