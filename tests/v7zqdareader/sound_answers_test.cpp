// The calls a host makes of archives written by WriteZqdaFile, each with its sound answer: flags
// the archive does not hold answer false, items it cannot hold are refused as the plot family
// refuses them, lengths size every answer; and the damaged flags and counts that once answered true
// with nothing written.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/v7zqdareader/archive_harness.h"
#include "tests/v7zqdawriter/writer_harness.h"
#include "fixtures/failure.h"

using namespace zqdareadertest;
using zqtest::ItemOverride;

namespace {

zqtest::PlotFamilySpec WithExtraControl() {
    zqtest::PlotFamilySpec spec = zqtest::WriterFamilySpec();
    spec.mesh.extraControlWords.assign(24, 0);
    return spec;
}

struct Outcome {
    int code;      // 0: answered
    long long n;   // the stated length, -1 where it is refused
    std::string first;  // the answer's first bytes as text, or the refusal's start
};

Outcome Ask(V7plotReader& r, V7P_DataType type, const V7P_Parameter& p) {
    std::vector<char> buf(4096, '\x5a');
    long long n = -1;
    const auto lengthRefused =
        zqtest::FailureOf<V7plotException, ZQDAWriterException>([&] { n = r.GetDataLength(type, p); });
    bool answered = false;
    if (const auto failure = zqtest::FailureOf([&] { answered = r.GetData(type, buf.data(), p, false); })) {
        EXPECT_EQ(buf, std::vector<char>(4096, '\x5a')) << type << " refused after writing";
        // A length refused is refused as the request is; a count the archive can give is answered.
        if (lengthRefused) EXPECT_EQ(lengthRefused, failure) << type;
        return {failure->code, n, failure->text};
    }
    EXPECT_FALSE(lengthRefused.has_value()) << type;
    if (!answered) return {-1, n, "false"};
    return {0, n, std::to_string(static_cast<unsigned char>(buf[0]))};
}

}  // namespace

TEST(ZqdaSoundAnswers, CallsOfConvertedFamilies) {
    zqtest::ConvertedFamily family(WithExtraControl());
    family.Config(zqtest::AllOnConfig());
    ASSERT_TRUE(family.Convert());
    auto archive = family.Converted();
    int nodes = 0;
    ASSERT_TRUE(archive->GetData(V7P_NUM_NODES, reinterpret_cast<char*>(&nodes), At(0), false));
    ASSERT_GT(nodes, 0);
    struct Row {
        V7P_DataType type;
        V7P_Parameter param;
        Outcome expected;
    };
    const Row rows[] = {
        // The family has no thick shells: their flags are false, as the plot family answers.
        {V7P_HAS_TSHELL_STRESS, At(-1), {0, 0, "0"}},
        {V7P_HAS_TSHELL_HISTORY_VAR, At(-1), {0, 0, "0"}},
        {V7P_HAS_SHELL_STRESS, At(-1), {0, 0, "1"}},
        // Never stored by the writer: refused as not stored; their lengths are the node count.
        {V7P_NODE_COORDINATES_DOUBLE, At(1), {8, nodes, "No double-precision node values in v7zqda"}},
        {V7P_NODE_VELOCITIES_DOUBLE, At(1), {8, nodes, "No double-precision node values in v7zqda"}},
        {V7P_NODE_ACCELERATIONS_DOUBLE, At(1), {8, nodes, "No double-precision node values in v7zqda"}},
        // A family without temperatures: refused as the plot family refuses them; their lengths
        // are their count type's, the node count.
        {V7P_NODE_TEMPERATURE, At(1, 0), {8, nodes, "No temperature in database!"}},
        {V7P_NODE_HEAT_FLUX, At(1), {8, nodes, "No heat flux in v7zqda"}},
        // The extra control words the family counts, sized by their length.
        {V7P_NUM_EXTRA_CONTROL, At(-1), {0, 0, "24"}},
        {V7P_NODE_COORDINATES, At(1), {0, nodes, ""}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        const Outcome got = Ask(*archive, row.type, row.param);
        EXPECT_EQ(got.code, row.expected.code) << got.first;
        EXPECT_EQ(got.n, row.expected.n);
        if (!row.expected.first.empty()) EXPECT_EQ(got.first.compare(0, row.expected.first.size(), row.expected.first), 0) << got.first;
    }
    EXPECT_EQ(archive->GetDataLength(V7P_EXTRA_CONTROL, At(-1)), 24);
    std::vector<int> extra(25, -1);
    ASSERT_TRUE(archive->GetData(V7P_EXTRA_CONTROL, reinterpret_cast<char*>(extra.data()), At(-1), false));
    std::vector<int> plotExtra(24, -2);
    ASSERT_TRUE(family.plot->GetData(V7P_EXTRA_CONTROL, reinterpret_cast<char*>(plotExtra.data()), At(-1), false));
    EXPECT_EQ(std::vector<int>(extra.begin(), extra.begin() + 24), plotExtra);
    EXPECT_EQ(extra[24], -1);
}

// Damaged flags and counts: refused (code 10) with the buffer as it was, never true with nothing.
TEST(ZqdaSoundAnswers, DamagedFlagsAndCountsAreRefused) {
    struct Case {
        const char* what;
        const char* key;
        ItemOverride item;
        V7P_DataType type;
        const char* addition;  // a renamed entry: the damaged name
    };
    const Case cases[] = {
        {"flag of no element", "/flags/|partids", ItemOverride::Bytes({}), V7P_HAS_PART_IDS, nullptr},
        {"flag renamed", "/flags/|partids", ItemOverride::Skip(), V7P_HAS_PART_IDS, "/flags/|partidr"},
        {"class flag renamed", "/flags/shell/|shellstress", ItemOverride::Skip(), V7P_HAS_SHELL_STRESS,
         "/flags/shell/|shellstresr"},
        {"user numbers lost", "/flags/usernumbercontrol/|usernumbercontrol", ItemOverride::Skip(),
         V7P_USER_NUMBER_CONTROL, nullptr},
        {"user numbers short", "/flags/usernumbercontrol/|usernumbercontrol", ItemOverride::Ints({7, 8}),
         V7P_USER_NUMBER_CONTROL, nullptr},
        {"extra control lost", "/|extracontrol", ItemOverride::Skip(), V7P_EXTRA_CONTROL, nullptr},
        {"node count zeroed", "/nodes/|nums", ItemOverride::Ints({0}), V7P_NUM_NODES, nullptr},
        {"node vector count zeroed", "/state_data/1/nodes/coord/|num_nodes", ItemOverride::Ints({0}),
         V7P_NODE_COORDINATES, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zqtest::ConvertedArchiveSpec spec;
        spec.overrides[c.key] = c.item;
        if (c.addition != nullptr) spec.additions[c.addition] = ItemOverride::Bytes({1});
        Archive a(spec);
        std::vector<char> buf(4096, '\x5a');
        EXPECT_TRUE((zqtest::FailsWith<V7plotException, ZQDAWriterException>(
            [&] { a.reader->GetData(c.type, buf.data(), At(1), false); }, 10)));
        EXPECT_EQ(buf, std::vector<char>(4096, '\x5a'));
    }
}
