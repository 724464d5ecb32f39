// A sweep of damaged copies of a small ISPG archive: every request at two states, each answer the
// intact one, a refusal (code 10) that wrote nothing, or a value the damage itself changed.

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>

#include "fixtures/archive_damage.h"
#include "fixtures/damage_recipes.h"
#include "fixtures/damage_sweep.h"
#include "fixtures/ispg_archive_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/zqda_writer_fixture.h"
#include "fixtures/request_params.h"
#include "fixtures/failure.h"

namespace {

using zqtest::At;

zqtest::SweepTable Table(int states) {
    zqtest::SweepTable t;
    t.kind = "v7ispg";
    t.code = 10;
    t.room = 16 * 1024;
    t.requests = {{V7P_ISPG_VERSION, At(0)}, {V7P_ISPG_NUM_STATES, At(0)}, {V7P_ISPG_RUN_TIME, At(0)}};
    for (int ist : {0, states - 1}) {
        for (V7P_DataType type :
             {V7P_ISPG_NUM_ELEMENTS, V7P_ISPG_ELEMENT_CONNECTIVITY, V7P_ISPG_ELEMENT_USER_ID, V7P_ISPG_ELEMENT_PART_ID,
              V7P_ISPG_NUM_NODES, V7P_ISPG_NODE_COORD, V7P_ISPG_NODE_USER_ID, V7P_ISPG_NODE_PRESSURE,
              V7P_ISPG_NODE_TEMPERATURE, V7P_ISPG_NODE_STRESSES, V7P_ISPG_NUM_PARTS, V7P_ISPG_PART_USER_ID,
              V7P_ISPG_CYCLE, V7P_ISPG_TIME, V7P_ISPG_NODE_DATA, V7P_ISPG_ELEMENT_DATA})
            t.requests.push_back({type, At(ist)});
        using zqtest::AsBytes;
        t.getters.push_back({"GetDataIntArray(V7P_ISPG_NODE_USER_ID)", AsBytes<int>([ist](V7plotReader& r) {
                                 return r.GetDataIntArray(V7P_ISPG_NODE_USER_ID, At(ist));
                             })});
        t.getters.push_back({"GetDataFloatArray(V7P_ISPG_NODE_PRESSURE)", AsBytes<float>([ist](V7plotReader& r) {
                                 return r.GetDataFloatArray(V7P_ISPG_NODE_PRESSURE, At(ist));
                             })});
    }
    // A renamed entry leaves the archive without that variable, which answers as one the archive does
    // not hold (true, nothing written): the reader cannot tell a renamed variable from an absent one.
    t.dropsItems = zqtest::DamageOnlyRenames;
    return t;
}

}  // namespace

TEST(IspgDamageSweep, EveryAnswerIsTheIntactOneARefusalOrTheDamagedValue) {
    const zqtest::IspgArchiveSpec spec;
    zqtest::TempDir dir("ispg_sweep");
    const std::string path = dir.file("run.ispg");
    zqtest::WriteIspgArchive(path, spec);
    const std::vector<std::uint8_t> intact = zqtest::ReadFileBytes(path);
    const std::vector<std::string> faults = zqtest::SweepFile(Table(spec.states), path, intact);
    for (const std::string& f : faults) ADD_FAILURE() << f;
}

// The seeded recipes (bit flips, random bytes, 4 KiB block copies, cuts at every 4 KiB) on an
// archive with element results of two widths: every listed or counted item fills exactly the room
// its length states, or is refused with code 10 and the buffer as it was.
TEST(IspgDamageSweep, RecipesAnswerWithinTheirRoomOrRefuse) {
    zqtest::IspgArchiveSpec spec;
    spec.elementPressureWidth = 2;
    zqtest::TempDir dir("ispg_recipes");
    const std::string path = dir.file("run.ispg");
    zqtest::WriteIspgArchive(path, spec);
    const std::vector<std::uint8_t> intact = zqtest::ReadFileBytes(path);
    const auto judge = [&](int* answered) {
        std::vector<std::string> faults;
        V7plotReader reader(path.c_str(), "v7ispg");
        for (int ist : {0, spec.states - 1})
            for (V7P_DataType type :
                 {V7P_ISPG_ELEMENT_CONNECTIVITY, V7P_ISPG_ELEMENT_USER_ID, V7P_ISPG_ELEMENT_PART_ID, V7P_ISPG_NODE_COORD,
                  V7P_ISPG_NODE_USER_ID, V7P_ISPG_NODE_PRESSURE, V7P_ISPG_NODE_TEMPERATURE, V7P_ISPG_NODE_STRESSES,
                  V7P_ISPG_PART_USER_ID, V7P_ISPG_NODE_DATA, V7P_ISPG_ELEMENT_DATA}) {
                std::size_t room = 0;
                zqtest::FailureOf<V7ISPGReaderException>([&] { room = zqtest::StatedRoom(reader, type, At(ist)); });
                const zqtest::RoomAnswer got = zqtest::AskInRoom(reader, type, At(ist), room);
                const std::string fault = zqtest::JudgeRoom(got, 10);
                if (!fault.empty())
                    faults.push_back("type " + std::to_string(type) + " ist " + std::to_string(ist) + ": " + fault);
                if (got.outcome == 1 && room > 0) ++*answered;
            }
        return faults;
    };
    int answered = 0;
    EXPECT_TRUE(judge(&answered).empty());
    EXPECT_EQ(answered, 22);
    for (const zqtest::DamagedCopy& copy : zqtest::RecipeCopies(intact, 53, 16)) {
        zqtest::WriteFileBytes(path, copy.bytes);
        int ignored = 0;
        for (const std::string& f : judge(&ignored)) ADD_FAILURE() << copy.what << ": " << f;
    }
}
