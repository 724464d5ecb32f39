// Selection, reduction, failures and the dispatch table of the archive writer.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>
#include <sstream>
#include <vector>

#include <zqreader/exceptions.h>
#include <zqreader/zqda.h>
#include <zqreader/zqda_writer.h>

#include "v7zqdawriter_cxx/zqda_writer_imp.h"
#include "writer_harness.h"
#include "fixtures/failure.h"

namespace {

using zqtest::ConvertedFamily;
using zqtest::Exists;
using zqtest::ReadVar;

// Conversion tests build a family in its own temporary folder, may write a configuration, call
// Convert, and then read the archive back by variable path or examine the exception and the
// captured streams. Config has to come before Convert, because it sets the path that Convert hands
// on. Expected values in the stress and coordinate test are computed from the source reader,
// f.plot, and not written out as numbers. That test relies on TensorVonMises for its expectation,
// so the function is first checked here alone on tensors with known answers.
TEST(WriterVonMises, SingleAxisShearAndHydrostatic) {
    EXPECT_NEAR(TensorVonMises({{-7.0f, 0, 0, 0, 0, 0}}), 7.0f, 1e-5f);
    // The last three components are the shears: a single shear of 2 gives sqrt(3 * 2 * 2), about
    // 3.464.
    EXPECT_NEAR(TensorVonMises({{0, 0, 0, 2.0f, 0, 0}}), std::sqrt(3.0f) * 2.0f, 1e-5f);
    // Equal normal components cancel in the differences, so the result is exactly zero and needs
    // no tolerance.
    EXPECT_EQ(TensorVonMises({{5.0f, 5.0f, 5.0f, 0, 0, 0}}), 0.0f);
}

TEST(WriterSelection, StatesAndPartsFromTheConfiguration) {
    ConvertedFamily f;
    f.Config(zqtest::AllOnConfig("", "1,3", "2"));
    testing::internal::CaptureStdout();
    bool written = false;
    // Catching the exception here lets the captured output be collected on failure too, and the
    // assertion below can then print the reason.
    const auto failure = zqtest::FailureOf<std::exception>([&] { written = f.Convert(); });
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(written) << testing::PrintToString(failure);
    // The two lines must follow each other directly, which also shows that state 2 was not written
    // between them.
    EXPECT_NE(out.find("Writing state 1 data...\nWriting state 3 data...\n"), std::string::npos);
    const int h = zqda_open(f.archivePath.c_str(), ZQDA_READONLY);
    ASSERT_GE(h, 0);
    // This is the number of states in the archive, not a list of their numbers: "1,3" selects two.
    EXPECT_EQ(ReadVar<int>(h, "/state_block/statenums", ZQDA_I4), std::vector<int>{2});
    EXPECT_EQ(ReadVar<int>(h, "/part/nums", ZQDA_I4), std::vector<int>{1});
    EXPECT_EQ(ReadVar<int>(h, "/part/ids", ZQDA_I4), std::vector<int>{2});
    // State folders count from 0 in the order written, so state 3 of the family lands in folder 1.
    EXPECT_TRUE(Exists(h, "/state_data/1/nodes/coord/coord"));
    EXPECT_TRUE(Exists(h, "/solid/nums"));
    EXPECT_TRUE(Exists(h, "/flags/shell/shellstress"));
    zqda_close(h);
}

// A list that selects no state (or part) of the family is refused before anything is made, naming
// the key and the list; one that is no list at all is refused when the configuration is read.
TEST(WriterSelection, NothingSelectedFailsBeforeWriting) {
    // Only the counts are taken from this family; the messages quote them, so the expected texts
    // follow the builder's mesh if it changes.
    ConvertedFamily probe;
    const int states = probe.plot->GetDataInt(V7P_NUM_STATES, V7P_Parameter());
    const int parts = probe.plot->GetDataInt(V7P_NUM_PARTS, V7P_Parameter());
    ASSERT_GT(states, 0);
    ASSERT_GT(parts, 0);
    const std::string noState = "No states ouputed; \"state_on\" is ";
    const std::string ofStates = ": it selects none of the " + std::to_string(states) + " states of this family;";
    const std::string noPart = "No parts outputed; \"part_on\" is ";
    const std::string ofParts = ": it selects none of the " + std::to_string(parts) + " part identifiers of this family;";
    // JSON numbers are judged and quoted by their text: 0 and -1 are lists that select nothing,
    // while 1.01e2 is refused as no list although its value is 101. An empty string or empty
    // entries, as in "0,,", also count as selecting nothing.
    struct Case {
        std::string json;
        std::string text;
    } cases[] = {
        {R"({"state_on": "99"})", noState + "\"99\"" + ofStates},
        {R"({"state_on": 0})", noState + "\"0\"" + ofStates},
        {R"({"state_on": -1})", noState + "\"-1\"" + ofStates},
        {R"({"state_on": ""})", noState + "\"\"" + ofStates},
        {R"({"state_on": "all", "part_on": "99"})", noPart + "\"99\"" + ofParts},
        {R"({"part_on": "0,,"})", noPart + "\"0,,\"" + ofParts},
        {R"({"state_on": "1:3,x"})",
         "value of \"state_on\" must be \"all\" or a range list of whole numbers (A, A:B, A:B:C, A-B, separated by "
         "commas), not \"1:3,x\" in config file;"},
        {R"({"part_on": 1.01e2})",
         "value of \"part_on\" must be \"all\" or a range list of whole numbers (A, A:B, A:B:C, A-B, separated by "
         "commas), not \"1.01e2\" in config file;"},
    };
    for (const Case& c : cases) {
        // A new family, and so a new folder, for each case keeps the check for an absent archive
        // independent of the cases before it.
        ConvertedFamily f;
        f.Config(c.json);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(zqtest::FailsWith<ZQDAWriterException>([&] { f.Convert(); }, 10, c.text)) << c.json;
        const std::string err = testing::internal::GetCapturedStderr();
        // The rfind call is a prefix test: only the texts starting with "No " have their standard
        // error compared, and it must hold that text once and nothing else.
        if (c.text.rfind("No ", 0) == 0) EXPECT_EQ(err, c.text + "\n");
        EXPECT_NE(access(f.archivePath.c_str(), F_OK), 0) << c.json;
    }
}

TEST(WriterFailures, AnOutputThatCannotBeOpenedFailsAtOnce) {
    ConvertedFamily f;
    // The folders in this path were not created, so opening the archive is what fails.
    f.archivePath = f.dir.file("missing/folder/model.zqda");
    testing::internal::CaptureStderr();
    EXPECT_THROW(f.Convert(), ZQDAWriterException);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("zqda_open failed"), std::string::npos);
}

TEST(WriterFailures, StandardOutputIsNeverReplaced) {
    ConvertedFamily f;
    std::streambuf* before = std::cout.rdbuf();
    ASSERT_TRUE(f.Convert());
    // Buffers are compared by pointer once the conversion has returned; std::cout must still write
    // where the host had set it.
    EXPECT_EQ(std::cout.rdbuf(), before);
}

TEST(WriterReduction, ScalarAboveTheFractionOfTheMaximumIsKept) {
    ConvertedFamily f;
    f.Config(zqtest::AllOnConfig(
        R"(, "reduction": {"effective plastic strain": {"threshold": 0.5}, "strain": {"threshold": 0.5}})"));
    ASSERT_TRUE(f.Convert());
    const int h = zqda_open(f.archivePath.c_str(), ZQDA_READONLY);
    ASSERT_GE(h, 0);
    const std::string dir = "/state_data/0/shell/effective plastic strain0/";
    EXPECT_EQ(ReadVar<char>(h, dir + "reduction", ZQDA_I1), std::vector<char>{1});
    const auto index = ReadVar<int>(h, dir + "reduction_index", ZQDA_I4);
    const auto values = ReadVar<float>(h, dir + "values", ZQDA_FLOAT);
    // The values are packed: entry i of the index says which list position value i belongs to. The
    // stored length must therefore match the index, and the index must be as long as the values.
    EXPECT_EQ(ReadVar<int>(h, dir + "reduction_index_length", ZQDA_I4),
              std::vector<int>{static_cast<int>(index.size())});
    ASSERT_EQ(index.size(), values.size());
    // Six-component strains stay plain under a threshold.
    EXPECT_FALSE(Exists(h, "/state_data/0/shell/strain0/reduction"));
    // All seven shells are present with six components each, 42 floats, as nothing was dropped.
    EXPECT_EQ(ReadVar<float>(h, "/state_data/0/shell/strain0/values", ZQDA_FLOAT).size(), 6u * 7u);
    zqda_close(h);
}

}  // namespace

namespace {

TEST(WriterReduction, StressKeepsElementsAboveTheVonMisesThresholdAndNodesKeepLongVectors) {
    zqtest::ConvertedFamily f;
    V7P_Parameter first;
    first.ipt = 0;
    const std::vector<V7P_Tensor> stress = f.plot->GetDataTensorArray(V7P_SHELL_STRESS, first);
    ASSERT_FALSE(stress.empty());
    std::vector<float> vm;
    for (const V7P_Tensor& t : stress) vm.push_back(TensorVonMises(t));
    std::vector<float> sorted = vm;
    std::sort(sorted.begin(), sorted.end());
    // The median makes both outcomes likely: of seven sorted values this is sorted[3], so at most
    // three lie strictly above it.
    const float threshold = sorted[sorted.size() / 2];  // an element exactly at it is not kept
    char text[32];
    // A shortened decimal could fall just below the float, and the element sitting exactly at the
    // threshold would then be kept.
    std::snprintf(text, sizeof text, "%.17g", static_cast<double>(threshold));  // the float exactly
    // The two thresholds have different meanings: the one for stress is an absolute von Mises
    // value, the one for coordinates a fraction of the greatest length.
    f.Config(zqtest::AllOnConfig(R"(, "reduction": {"stress": {"threshold": )" + std::string(text) +
                                 R"(}, "coordinates": {"threshold": 0.5}})"));
    ASSERT_TRUE(f.Convert());
    const int h = zqda_open(f.archivePath.c_str(), ZQDA_READONLY);
    ASSERT_GE(h, 0);
    const std::string dir = "/state_data/0/shell/stress0/";
    EXPECT_EQ(ReadVar<int>(h, dir + "datatype", ZQDA_I4), std::vector<int>{2});
    const std::vector<int> kept = ReadVar<int>(h, dir + "reduction_index", ZQDA_I4);
    // List position k holds the k-th shell in part order.
    std::vector<int> conn(9 * stress.size());
    // GetData fills a raw buffer, so it must already have room for nine ints per shell; the ninth
    // is the part number used for sorting below.
    f.plot->GetData(V7P_SHELL_CONNECTIVITY_MAT, reinterpret_cast<char*>(conn.data()), first, false);
    std::vector<std::pair<int, int>> list;
    // Sorting pairs of part and original index orders by part first and keeps the original order
    // within a part. Parts 2, 1, 1 become (1,1), (1,2), (2,0), so shell 0 moves to list position
    // 2.
    for (std::size_t i = 0; i < stress.size(); ++i) list.push_back({conn[9 * i + 8], static_cast<int>(i)});
    std::sort(list.begin(), list.end());
    std::vector<int> expected;
    // The archive's index holds list positions, so k is recorded, while the von Mises value is
    // looked up by the shell's original index.
    for (std::size_t k = 0; k < list.size(); ++k)
        if (static_cast<double>(vm[static_cast<std::size_t>(list[k].second)]) > static_cast<double>(threshold))
            expected.push_back(static_cast<int>(k));
    EXPECT_EQ(kept, expected);
    EXPECT_EQ(ReadVar<float>(h, dir + "values", ZQDA_FLOAT).size(), 6 * expected.size());
    // Coordinates: every node whose length reaches half the longest.
    const std::string coord = "/state_data/0/nodes/coord/";
    EXPECT_EQ(ReadVar<int>(h, coord + "datatype", ZQDA_I4), std::vector<int>{1});
    const std::vector<int> nodes = ReadVar<int>(h, coord + "reduction_index", ZQDA_I4);
    const std::vector<V7P_Vector> xyz = f.plot->GetDataVectorArray(V7P_NODE_COORDINATES, first);
    auto length = [](const V7P_Vector& v) {
        const double x = v.components[0], y = v.components[1], z = v.components[2];
        return std::sqrt(x * x + y * y + z * z);
    };
    // The maximum is taken over all nodes first, as the limit depends on it. With a longest vector
    // of 10, a node of length 5 is kept, since this comparison includes equality, unlike the one
    // for stress.
    double longest = 0;
    for (const V7P_Vector& v : xyz) longest = std::max(longest, length(v));
    std::vector<int> near;
    for (std::size_t i = 0; i < xyz.size(); ++i)
        if (length(xyz[i]) >= longest * 0.5) near.push_back(static_cast<int>(i));
    // Nodes are not regrouped by part, so the index holds their plain positions in the reader's
    // array.
    EXPECT_EQ(nodes, near);
    EXPECT_EQ(ReadVar<float>(h, coord + "coord", ZQDA_FLOAT).size(), 3 * near.size());
    zqda_close(h);
}

}  // namespace
