// Damaged ISPG archives, one row per kind of damage: every answer is the undamaged archive's bytes,
// a refusal (code 10) or the false of a state directory the archive lacks, with the buffer
// untouched; true with the buffer untouched only for a variable the archive simply does not hold.
// An archive replaced while the reader has it open answers every item as it was opened.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include "fixtures/archive_damage.h"
#include "fixtures/filled_answer.h"
#include "fixtures/ispg_archive_builder.h"
#include "fixtures/temp_dir.h"

namespace {

constexpr unsigned char kFill = 0xA5;
constexpr std::size_t kRoom = 16 * 1024;

struct Request {
    V7P_DataType type;
    int ist;
};

std::string Describe(const Request& r) { return "type " + std::to_string(r.type) + " ist " + std::to_string(r.ist); }

std::vector<Request> Requests(int states) {
    std::vector<Request> out{{V7P_ISPG_VERSION, 0}, {V7P_ISPG_NUM_STATES, 0}, {V7P_ISPG_RUN_TIME, 0}};
    for (int ist = 0; ist < states; ++ist)
        for (V7P_DataType t :
             {V7P_ISPG_NUM_ELEMENTS, V7P_ISPG_ELEMENT_CONNECTIVITY, V7P_ISPG_ELEMENT_USER_ID, V7P_ISPG_ELEMENT_PART_ID,
              V7P_ISPG_NUM_NODES, V7P_ISPG_NODE_COORD, V7P_ISPG_NODE_USER_ID, V7P_ISPG_NODE_PRESSURE,
              V7P_ISPG_NODE_TEMPERATURE, V7P_ISPG_NODE_STRESSES, V7P_ISPG_NUM_PARTS, V7P_ISPG_PART_USER_ID,
              V7P_ISPG_CYCLE, V7P_ISPG_TIME, V7P_ISPG_NODE_DATA, V7P_ISPG_ELEMENT_DATA})
            out.push_back({t, ist});
    return out;
}

using Answer = zqtest::FilledAnswer;

Answer Ask(V7plotReader& reader, const Request& r) {
    V7P_Parameter p;
    p.ist = r.ist;
    return zqtest::AskFilled(reader, r.type, p, kRoom, kFill);
}

using Damage = std::function<void(std::vector<std::uint8_t>&, const std::vector<zqtest::ZqdaEntry>&)>;

struct Row {
    const char* what;
    Damage damage;       // of the archive's bytes before the reader opens it
    bool replaceWhileOpen;
    Request target;       // refused, or false for a lost state directory
    const char* refusal;  // start of the target's refusal text; null: refused or false
    std::vector<Request> absent;  // items the damage left the archive without: true, buffer untouched
};

const zqtest::ZqdaEntry& TableVariable(const std::vector<zqtest::ZqdaEntry>& e, const std::string& path) {
    return zqtest::FindEntry(e, path, 4, true);
}

}  // namespace

TEST(IspgDamagedArchive, EveryAnswerIsTheIntactOneOrARefusal) {
    const std::vector<Row> rows{
        {"cut inside a state's node block",
         [](std::vector<std::uint8_t>& b, const std::vector<zqtest::ZqdaEntry>& e) {
             b.resize(zqtest::FindEntry(e, "/d000001/node/nodal coord", 3, false).record.offset + 30);
         },
         false, {V7P_ISPG_NODE_COORD, 1}, "the ISPG archive", {}},
        {"renamed count entry",
         [](std::vector<std::uint8_t>& b, const std::vector<zqtest::ZqdaEntry>& e) {
             const zqtest::ZqdaEntry& v = TableVariable(e, "/d000001/node/totalnode");
             b[v.record.offset + 9 + v.record.text.size() - 1] = 'f';
         },
         false, {V7P_ISPG_NODE_COORD, 1}, "damaged archive: \"nodal coord\" in /d000001/node ",
         {{V7P_ISPG_NUM_NODES, 1}}},
        {"huge count word",
         [](std::vector<std::uint8_t>& b, const std::vector<zqtest::ZqdaEntry>& e) {
             zqtest::PutWord(b, zqtest::VariableCountAt(TableVariable(e, "/d000001/node/nodal coord")), 0x7fffffff);
         },
         false, {V7P_ISPG_NODE_COORD, 1}, "damaged archive: \"nodal coord\" in /d000001/node ", {}},
        {"short count word",
         [](std::vector<std::uint8_t>& b, const std::vector<zqtest::ZqdaEntry>& e) {
             zqtest::PutWord(b, zqtest::VariableCountAt(TableVariable(e, "/d000001/node/nodal pressure")), 0);
         },
         false, {V7P_ISPG_NODE_PRESSURE, 1}, "damaged archive: \"nodal pressure\" in /d000001/node ", {}},
        {"one damaged word of the node block",
         [](std::vector<std::uint8_t>& b, const std::vector<zqtest::ZqdaEntry>& e) {
             zqtest::PutWord(b, zqtest::VariableOffsetAt(TableVariable(e, "/d000001/node/totalnode")), b.size() + 64);
         },
         false, {V7P_ISPG_NUM_NODES, 1}, "damaged archive: \"totalnode\" in /d000001/node cannot be read whole;", {}},
        {"coordinates reaching past the archive's end",
         [](std::vector<std::uint8_t>& b, const std::vector<zqtest::ZqdaEntry>& e) {
             // A few values lie inside the file: none of them may reach the buffer.
             zqtest::PutWord(b, zqtest::VariableOffsetAt(TableVariable(e, "/d000001/node/nodal coord")), b.size() - 60);
         },
         false, {V7P_ISPG_NODE_COORD, 1}, "damaged archive: \"nodal coord\" in /d000001/node cannot be read whole;",
         {}},
        {"4096 zero bytes inside the entry table",
         [](std::vector<std::uint8_t>& b, const std::vector<zqtest::ZqdaEntry>& e) {
             zqtest::ZeroBytes(b, zqtest::FindEntry(e, "/d000001/node", 2, true).record.offset, 4096);
         },
         false, {V7P_ISPG_NODE_COORD, 1}, nullptr, {}},
        // The reader keeps the file it read at open: every answer is the archive's as opened.
        {"archive replaced while open", nullptr, true, {V7P_ISPG_NODE_COORD, 1}, nullptr, {}},
    };

    const zqtest::IspgArchiveSpec spec;
    const std::vector<Request> requests = Requests(spec.states);
    std::vector<Answer> intact;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        zqtest::TempDir dir("ispg_damaged");
        const std::string path = dir.file("run.ispg");
        zqtest::WriteIspgArchive(path, spec);
        if (intact.empty()) {
            V7plotReader sound(path.c_str(), "v7ispg");
            for (const Request& r : requests) intact.push_back(Ask(sound, r));
            for (std::size_t i = 0; i < requests.size(); ++i)
                ASSERT_EQ(intact[i].outcome, 1) << Describe(requests[i]) << ": " << intact[i].text;
        }
        if (row.damage) {
            std::vector<std::uint8_t> bytes = zqtest::ReadFileBytes(path);
            row.damage(bytes, zqtest::LocateEntries(bytes));
            zqtest::WriteFileBytes(path, bytes);
        }
        V7plotReader reader(path.c_str(), "v7ispg");
        if (row.replaceWhileOpen) {
            // Another archive of that name, of other value widths, put in its place as a writer does.
            zqtest::IspgArchiveSpec other;
            other.eightByteValues = true;
            zqtest::WriteIspgArchive(dir.file("next.ispg"), other);
            ASSERT_EQ(std::rename(dir.file("next.ispg").c_str(), path.c_str()), 0);
        }
        int refused = 0;
        for (std::size_t i = 0; i < requests.size(); ++i) {
            const Request& r = requests[i];
            const Answer got = Ask(reader, r);
            const bool absent = std::any_of(row.absent.begin(), row.absent.end(),
                                            [&](const Request& a) { return a.type == r.type && a.ist == r.ist; });
            if (got.outcome == 1 && !(absent && got.Untouched())) {
                EXPECT_TRUE(got.bytes == intact[i].bytes) << Describe(r) << " answered other bytes";
                continue;
            }
            if (got.outcome == 1) continue;
            ++refused;
            if (got.outcome == -1) EXPECT_EQ(got.code, 10) << Describe(r) << ": " << got.text;
            EXPECT_TRUE(got.Untouched()) << Describe(r) << " wrote into the buffer and refused";
        }
        if (row.replaceWhileOpen) {
            EXPECT_EQ(refused, 0);
            continue;
        }
        EXPECT_GT(refused, 0);
        const Answer target = Ask(reader, row.target);
        EXPECT_TRUE(target.Untouched());
        if (row.refusal == nullptr) {
            EXPECT_NE(target.outcome, 1);
            if (target.outcome == -1) EXPECT_EQ(target.code, 10);
            continue;
        }
        EXPECT_EQ(target.outcome, -1);
        EXPECT_EQ(target.code, 10);
        EXPECT_EQ(target.text.compare(0, std::strlen(row.refusal), row.refusal), 0) << target.text;
    }
}
