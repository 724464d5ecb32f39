// Every element variable and class flag of the stored-items table, converted from a family that
// holds them all and read back: each is stored once, in the directories its row names, and the
// archive reader answers it as the plot family does.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <zqreader/exceptions.h>
#include <zqreader/zqda.h>

#include "common/stored_items.h"
#include "fixtures/stored_items_family.h"
#include "fixtures/failure.h"
#include "fixtures/request_params.h"
#include "writer_harness.h"

namespace {

using zqstore::ElementItem;
using zqstore::Form;

// The entries of an archive directory (only its sub-directories, or all), as often as the listing
// names them.
std::multiset<std::string> Entries(int h, const std::string& dir, bool directoriesOnly) {
    std::multiset<std::string> out;
    ZQDADir* listing = zqda_opendir(h, dir.c_str());
    if (listing == nullptr) return out;
    char name[64];
    for (;;) {
        int type = 0, member = 0;
        std::size_t length = 0;
        zqda_readdir(listing, name, &type, &length, &member);
        if (type < 0) break;
        if (type == 0 || !directoriesOnly) out.insert(name);
    }
    zqda_closedir(listing);
    return out;
}

// The directories the writer makes for a row, by the row's form and surfaces.
std::vector<std::string> StoredDirectories(const ElementItem& row, int maxint, int histories) {
    const std::string v = row.variable;
    std::vector<std::string> dirs;
    switch (row.form) {
    case Form::Plain: dirs.push_back(v); break;
    case Form::PerPoint:
        for (int i = 0; i < maxint; ++i) dirs.push_back(v + std::to_string(i));
        break;
    case Form::PerPointHistory:
        for (int i = 0; i < maxint; ++i)
            for (int h = 0; h < histories; ++h)
                dirs.push_back(v + "ihv" + std::to_string(h) + "ipt" + std::to_string(i));
        break;
    case Form::Surface:
    case Form::SurfaceMean:
        for (int k = 0; k < 3; ++k)
            if (row.archivePoints >> k & 1u) dirs.push_back(v + std::to_string(k));
        break;
    }
    return dirs;
}

// Plot element order of the archive's position k: elements grouped by part, in order within each.
std::vector<int> StoredOrder(V7plotReader& plot, const zqreader::ElementClassRow& c, const V7P_Parameter& p) {
    const int n = plot.GetDataInt(c.count, p);
    std::vector<int> records(static_cast<std::size_t>(n * c.recordWords));
    plot.GetData(c.connectivity, reinterpret_cast<char*>(records.data()), p, false);
    std::vector<std::pair<int, int>> keyed;
    for (int i = 0; i < n; ++i)
        keyed.push_back({records[static_cast<std::size_t>(i * c.recordWords + c.materialWord())], i});
    std::sort(keyed.begin(), keyed.end());
    std::vector<int> order;
    for (const auto& k : keyed) order.push_back(k.second);
    return order;
}

std::vector<float> Answer(V7plotReader& r, const ElementItem& row, const V7P_Parameter& p, std::size_t elements) {
    std::vector<float> values(elements * static_cast<std::size_t>(row.components) + 16, -7.0f);
    if (!r.GetData(row.type, reinterpret_cast<char*>(values.data()), p, false)) values.clear();
    return values;
}

class StoredItems : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        family = new zqtest::ConvertedFamily(zqfix::StoredItemsFamily());
        family->Config(zqtest::AllOnConfig());
        testing::internal::CaptureStdout();
        const bool written = family->Convert();
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(written);
    }
    static void TearDownTestSuite() {
        delete family;
        family = nullptr;
    }
    static zqtest::ConvertedFamily* family;
};
zqtest::ConvertedFamily* StoredItems::family = nullptr;

// Each state's class directory holds one directory per stored value set of each row, and nothing
// else; the family answers every row, so every row is written.
TEST_F(StoredItems, EveryElementVariableIsWrittenOnceWhereItsRowSays) {
    V7plotReader& plot = *family->plot;
    const int h = zqda_open(family->archivePath.c_str(), ZQDA_READONLY);
    ASSERT_GE(h, 0);
    std::set<int> written;
    const int states = plot.GetDataInt(V7P_NUM_STATES, V7P_Parameter());
    for (int ist = 0; ist < states; ++ist) {
        V7P_Parameter p;
        p.ist = ist;
        for (const zqreader::ElementClassRow& c : zqreader::kElementClasses) {
            if (c.maxint == zqreader::kNoItem) continue;
            const int maxint = plot.GetDataInt(c.maxint, p);
            const int histories = plot.GetDataInt(c.historyCount, p);
            std::multiset<std::string> expected;
            for (const ElementItem& row : zqstore::kElementItems) {
                if (row.kind != c.kind) continue;
                ASSERT_TRUE(row.archiveGate == zqreader::kNoItem || plot.GetDataBool(row.archiveGate, p))
                    << "the family lacks " << row.type;
                for (const std::string& d : StoredDirectories(row, maxint, histories)) expected.insert(d);
                written.insert(row.type);
            }
            const std::string dir = "/state_data/" + std::to_string(ist) + "/" + c.name + "/";
            EXPECT_EQ(Entries(h, dir, true), expected) << dir;
        }
    }
    zqda_close(h);
    EXPECT_EQ(written.size(), std::size(zqstore::kElementItems));
}

// The archive reader's answer to every value set of every row: the plot family's (elements in the
// archive's part order), or, for a variable in `off`, a refusal as not stored (code 8), never
// zeros; any other refusal, or one of the family, fails. A history variable that is off has its
// count stored 0, and its first value set is refused as not stored.
void ExpectRowsReadBack(zqtest::ConvertedFamily& family, const std::set<std::string>& off) {
    V7plotReader& plot = *family.plot;
    const auto archive = family.Converted();
    std::set<int> readBack;
    const int states = plot.GetDataInt(V7P_NUM_STATES, V7P_Parameter());
    for (int ist = 0; ist < states; ++ist) {
        V7P_Parameter p;
        p.ist = ist;
        for (const ElementItem& row : zqstore::kElementItems) {
            const zqreader::ElementClassRow& c = zqreader::ElementClass(row.kind);
            const std::vector<int> order = StoredOrder(plot, c, p);
            ASSERT_FALSE(order.empty()) << c.name;
            const bool isOff = off.count(row.variable) != 0;
            const int maxint = plot.GetDataInt(c.maxint, p);
            const int histories = plot.GetDataInt(c.historyCount, p);
            if (isOff && row.perHistory()) {
                EXPECT_EQ(archive->GetDataInt(c.historyCount, p), 0) << c.name;
                const auto refused = zqtest::FailureOf([&] { Answer(*archive, row, zqtest::At(ist, 0, 0), order.size()); });
                EXPECT_TRUE(refused && refused->code == 8) << "type " << row.type << ": " << testing::PrintToString(refused);
                readBack.insert(row.type);
                continue;
            }
            for (const auto& [ipt, ihv] : zqfix::ValueSets(row, maxint, histories)) {
                V7P_Parameter q = p;
                q.ipt = ipt;
                q.ihv = ihv;
                const std::string what = "type " + std::to_string(row.type) + " ist " + std::to_string(ist) +
                                         " ipt " + std::to_string(ipt) + " ihv " + std::to_string(ihv);
                std::vector<float> want = Answer(plot, row, q, order.size());
                ASSERT_FALSE(want.empty()) << what;
                if (isOff) {
                    const auto refused = zqtest::FailureOf([&] { Answer(*archive, row, q, order.size()); });
                    EXPECT_TRUE(refused && refused->code == 8) << what << ": " << testing::PrintToString(refused);
                    readBack.insert(row.type);
                    continue;
                }
                std::vector<float> got;
                if (const auto failure =
                        zqtest::FailureOf<std::exception>([&] { got = Answer(*archive, row, q, order.size()); })) {
                    ADD_FAILURE() << what << ": " << failure->text;
                    continue;
                }
                ASSERT_FALSE(got.empty()) << what;
                const std::size_t w = static_cast<std::size_t>(row.components);
                for (std::size_t k = 0; k < order.size(); ++k)
                    for (std::size_t j = 0; j < w; ++j)
                        ASSERT_EQ(got[k * w + j], want[static_cast<std::size_t>(order[k]) * w + j])
                            << what << " element " << k << " component " << j;
                readBack.insert(row.type);
            }
        }
    }
    EXPECT_EQ(readBack.size(), std::size(zqstore::kElementItems));
}

TEST_F(StoredItems, EveryElementVariableReadsBackAsThePlotAnswers) { ExpectRowsReadBack(*family, {}); }

// Variables switched off by the configuration: the flags the archive keeps say so wherever they
// announce a switchable variable (the stresses of every class by the one "stress" switch), so the
// archive reader answers each missing variable as not written (code 8), never as damaged or zeros.
TEST(StoredItemsSwitchedOff, MissingVariablesAreNotStoredAndTheRestReadBack) {
    const std::set<std::string> offSets[] = {
        {"stress"},
        {"strain", "thickness", "mx", "effective plastic strain"},
        {"history var", "plastic strain", "thermal strain", "axial stress", "internal energy density"},
    };
    for (const std::set<std::string>& off : offSets) {
        SCOPED_TRACE(*off.begin());
        zqtest::ConvertedFamily family(zqfix::StoredItemsFamily());
        family.Config(zqtest::AllOnConfig("", "all", "all", off));
        testing::internal::CaptureStdout();
        const bool written = family.Convert();
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(written);
        ExpectRowsReadBack(family, off);
    }
}

// Each class flag the archive keeps is one byte in its class's flags directory and reads back.
TEST_F(StoredItems, EveryClassFlagIsStoredOnceAndReadsBack) {
    V7plotReader& plot = *family->plot;
    const auto archive = family->Converted();
    const int h = zqda_open(family->archivePath.c_str(), ZQDA_READONLY);
    ASSERT_GE(h, 0);
    for (const zqreader::ElementClassRow& c : zqreader::kElementClasses) {
        if (c.maxint == zqreader::kNoItem) continue;
        std::multiset<std::string> expected;
        for (const zqstore::ClassFlag& flag : zqstore::kClassFlags) {
            if (flag.kind != c.kind || flag.archiveName == nullptr) continue;
            expected.insert(flag.archiveName);
            const std::string path = std::string("/flags/") + c.name + "/" + flag.archiveName;
            const std::vector<char> bytes = zqtest::ReadVar<char>(h, path, ZQDA_I1);
            ASSERT_EQ(bytes.size(), 1u) << path;
            EXPECT_EQ(bytes[0] != 0, plot.GetDataBool(flag.type, V7P_Parameter())) << path;
            EXPECT_EQ(archive->GetDataBool(flag.type, V7P_Parameter()), bytes[0] != 0) << path;
        }
        EXPECT_EQ(Entries(h, std::string("/flags/") + c.name + "/", false), expected) << c.name;
    }
    zqda_close(h);
}

}  // namespace
