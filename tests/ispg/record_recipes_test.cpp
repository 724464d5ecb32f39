// ISPG archives with one entry of their tables damaged: a record deleted, retyped, or a folder
// renamed. Every answer is whole or refused (the strict oracle, damage_recipes.h): true writes
// exactly its length in values of the width the entry stores (a single value, of length 0, one),
// false and a refusal leave the buffer as it was, and a request whose length is refused is
// refused too, with the same code.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zqreader/v7plotreader.h>

#include "fixtures/archive_damage.h"
#include "fixtures/damage_recipes.h"
#include "fixtures/failure.h"
#include "fixtures/ispg_archive_builder.h"
#include "fixtures/request_params.h"
#include "fixtures/temp_dir.h"

namespace {

using zqtest::At;

zqtest::StrictTally Judge(const std::string& path, int states) {
    zqtest::StrictTally tally;
    V7plotReader reader(path.c_str(), "v7ispg");
    for (int ist : {0, states - 1})
        for (int t = V7P_ISPG_VERSION; t <= V7P_ISPG_ELEMENT_DATA; ++t)
            tally.Add("type " + std::to_string(t) + " ist " + std::to_string(ist),
                      zqtest::JudgeStrict(reader, static_cast<V7P_DataType>(t), At(ist), 10));
    return tally;
}

}  // namespace

// Every entry of the archive's tables damaged in turn; the version, state count and run time
// deleted among them, which once answered true with nothing written.
TEST(IspgRecordRecipes, EveryTableEntryDamagedAnswersWholeOrRefuses) {
    zqtest::IspgArchiveSpec spec;
    spec.elementPressureWidth = 2;
    zqtest::TempDir dir("ispg_records");
    const std::string path = dir.file("run.ispg");
    zqtest::WriteIspgArchive(path, spec);
    const std::vector<std::uint8_t> intact = zqtest::ReadFileBytes(path);
    {
        const zqtest::StrictTally tally = Judge(path, spec.states);
        for (const std::string& f : tally.faults) ADD_FAILURE() << "intact: " << f;
        EXPECT_EQ(tally.refused, 0);
        EXPECT_GT(tally.filled, 40);
    }
    const std::vector<zqtest::DamagedCopy> copies =
        zqtest::TableRecordRecipes(intact, [](const zqtest::ZqdaEntry&) { return true; });
    ASSERT_GT(copies.size(), 60u);
    for (const zqtest::DamagedCopy& copy : copies) {
        zqtest::WriteFileBytes(path, copy.bytes);
        for (const std::string& f : Judge(path, spec.states).faults) ADD_FAILURE() << copy.what << ": " << f;
    }
}

// The single values of the control and metadata directories deleted: refused (code 10), the
// buffer as it was, since the directory written with them is there.
TEST(IspgRecordRecipes, DeletedControlAndMetadataValuesAreRefused) {
    const zqtest::IspgArchiveSpec spec;
    zqtest::TempDir dir("ispg_records");
    const std::string path = dir.file("run.ispg");
    zqtest::WriteIspgArchive(path, spec);
    const std::vector<std::uint8_t> intact = zqtest::ReadFileBytes(path);
    const struct {
        const char* entry;
        V7P_DataType type;
        const char* text;
    } rows[] = {
        {"/control/ispg_version", V7P_ISPG_VERSION,
         "damaged archive: \"ispg_version\" in /control is missing, though the archive holds the directory written "
         "with it;"},
        {"/control/totalstate", V7P_ISPG_NUM_STATES,
         "damaged archive: \"totalstate\" in /control is missing, though the archive holds the directory written "
         "with it;"},
        {"/metadata/runtime", V7P_ISPG_RUN_TIME,
         "damaged archive: \"runtime\" in /metadata is missing, though the archive holds the directory written with "
         "it;"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.entry);
        const std::vector<zqtest::DamagedCopy> deleted = zqtest::TableRecordRecipes(
            intact, [&](const zqtest::ZqdaEntry& e) { return e.record.cmd == 4 && e.path == row.entry; });
        ASSERT_FALSE(deleted.empty());
        zqtest::WriteFileBytes(path, deleted.front().bytes);
        V7plotReader reader(path.c_str(), "v7ispg");
        for (int ist : {0, spec.states - 1}) {
            std::vector<char> buf(64, '\x5a');
            EXPECT_TRUE(zqtest::FailsWith([&] { reader.GetData(row.type, buf.data(), At(ist), false); }, 10, row.text));
            EXPECT_EQ(buf, std::vector<char>(64, '\x5a'));
        }
    }
}
