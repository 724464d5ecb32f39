// The time-history shell connectivity answers the plain one's records; a host sizes its buffer for
// them from the record table.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/failure.h"
#include "v7plotreader_cxx/derived/part_types.h"

namespace {

struct Outcome {
    std::vector<char> bytes;
    int code = 0;
};

Outcome Ask(V7plotReader& reader, V7P_DataType type, const V7P_Parameter& p) {
    Outcome o;
    // The call below passes no buffer size, so 4096 bytes must exceed the whole answer; the 0x5A
    // fill marks bytes that were never written.
    o.bytes.assign(4096, 0x5A);
    // A failure is kept as its code, so both requests run before either is judged; 0 means none
    // was caught.
    if (const auto failure = zqtest::FailureOf([&] { reader.GetData(type, o.bytes.data(), p, false); }))
        o.code = failure->code;
    return o;
}

TEST(HistoryShellRecords, SizedAsTheShellConnectivity) {
    // One size, computed from the history type, later cuts both buffers, so the two record sizes
    // must agree.
    EXPECT_EQ(zqderived::ElementRecordBytes(V7T_SHELL_CONNECTIVITY_MAT),
              zqderived::ElementRecordBytes(V7P_SHELL_CONNECTIVITY_MAT));
    zqtest::TempDir dir{"history_shells"};
    zqtest::PlotFamilySpec spec;
    const std::string base = dir.file("model.v7p");
    zqtest::WritePlotFamily(spec, base);
    V7plotReader reader(base.c_str(), "v7plot");
    const Outcome plain = Ask(reader, V7P_SHELL_CONNECTIVITY_MAT, V7P_Parameter());
    const Outcome history = Ask(reader, V7T_SHELL_CONNECTIVITY_MAT, V7P_Parameter());
    ASSERT_EQ(plain.code, 0);
    ASSERT_EQ(history.code, 0);
    // A host sizing the answer from the record table gets room for every byte written.
    const long long n = reader.GetDataLength(V7T_SHELL_CONNECTIVITY_MAT, V7P_Parameter());
    // If n were 6 and a record 20 bytes, sized would be 120; it must stay within 4096 for the
    // iterators below.
    const std::size_t sized = static_cast<std::size_t>(n * zqderived::ElementRecordBytes(V7T_SHELL_CONNECTIVITY_MAT));
    EXPECT_GT(n, 0);
    EXPECT_EQ(std::vector<char>(history.bytes.begin(), history.bytes.begin() + sized),
              std::vector<char>(plain.bytes.begin(), plain.bytes.begin() + sized));
    // Bytes from sized onward must still hold the fill, which shows the answer did not outgrow the
    // computed size.
    EXPECT_TRUE(std::all_of(history.bytes.begin() + sized, history.bytes.end(), [](char c) { return c == 0x5A; }));
}

}  // namespace
