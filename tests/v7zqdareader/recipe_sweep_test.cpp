// Converted archives damaged by the seeded recipes (bit flips, random bytes, 4 KiB block copies,
// cuts at every 4 KiB; blocks swapped between members, members deleted, emptied or replaced by
// another family's): every answer fills exactly the room its length states, or is refused (code
// 10, or 8 for an item the damaged archive no longer holds) with the buffer as it was.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/archive_damage.h"
#include "fixtures/damage_recipes.h"
#include "fixtures/zqda_writer_fixture.h"
#include "fixtures/failure.h"
#include "tests/v7zqdareader/archive_harness.h"

#include "fixtures/class_absence.h"

using namespace zqdareadertest;
namespace fs = std::filesystem;

namespace {

std::vector<Request> Requests(int states) {
    std::vector<Request> out{{V7P_NUM_STATES, At(0)},
                             {V7P_TIMES, At(0)},
                             {V7P_TITLE, At(-1)},
                             {V7P_HAS_PART_IDS, At(-1)},
                             {V7P_HAS_TSHELL_STRESS, At(-1)},
                             {V7P_USER_NUMBER_CONTROL, At(-1)},
                             {V7P_EXTRA_CONTROL, At(-1)},
                             {V7P_PART_IDS, At(0)}};
    for (int ist : {0, states - 1})
        for (V7P_DataType type :
             {V7P_NUM_NODES, V7P_NODE_IDS, V7P_NODE_COORDINATES, V7P_NODE_VELOCITIES, V7P_SOLID_IDS,
              V7P_SHELL_CONNECTIVITY_MAT, V7P_SHELL_THICKNESS, V7P_SOLID_STRAIN, V7P_GLOBAL_KINETIC_ENERGY,
              V7P_ALL_DELETION, V7P_NODE_TEMPERATURE, V7P_NODE_HEAT_FLUX}) {
            out.push_back({type, At(ist)});
            out.push_back({type, At(ist, 0).Part(1)});
        }
    for (int ist : {0, states - 1}) out.push_back({V7P_SOLID_STRESS, At(ist, 0)});
    return out;
}

// The faults of every request on the family in `dir` opened at `base`.
std::vector<std::string> Judge(const std::string& base, const std::vector<Request>& requests, int* answered = nullptr) {
    std::vector<std::string> faults;
    std::unique_ptr<V7plotReader> reader;
    if (zqtest::FailureOf<std::exception>([&] { reader = std::make_unique<V7plotReader>(base.c_str(), "v7zqda"); }))
        return faults;  // refused at open
    for (const Request& r : requests) {
        // The front passes the archive reader's own refusal of a length unchanged.
        std::size_t room = 0;
        zqtest::FailureOf<ZQDAWriterException>([&] { room = zqtest::StatedRoom(*reader, r.type, r.param); });
        const zqtest::RoomAnswer got = zqtest::AskInRoom(*reader, r.type, r.param, room);
        // An item the damage took away may be refused as not stored; a part named for an item
        // that takes none, as of its part.
        const bool ofPart = got.code == 2 && zqtest::UnwitnessedPartRefusal(r.type, r.param).empty();
        const std::string fault = zqtest::JudgeRoom(got, got.code == 8 || ofPart ? got.code : 10);
        if (answered != nullptr && got.outcome == 1 && got.room > 0) ++*answered;
        if (!fault.empty()) faults.push_back(Describe(r) + ": " + fault);
    }
    return faults;
}

std::vector<std::string> Names(const std::string& dir, const std::string& base) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(base, 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(ZqdaRecipeSweep, OneMemberAnswersWithinItsRoomOrRefuses) {
    const zqtest::ConvertedArchiveSpec spec;
    zqtest::TempDir dir("zqda_recipes");
    const std::string path = dir.file("model.out");
    zqtest::WriteConvertedArchive(path, spec);
    const std::vector<std::uint8_t> intact = zqtest::ReadFileBytes(path);
    const std::vector<Request> requests = Requests(zqtest::ArchiveStates(spec));
    int answered = 0;
    EXPECT_TRUE(Judge(path, requests, &answered).empty());
    EXPECT_GT(answered, 40);
    for (const zqtest::DamagedCopy& copy : zqtest::RecipeCopies(intact, 52, 16)) {
        zqtest::WriteFileBytes(path, copy.bytes);
        for (const std::string& f : Judge(path, requests)) ADD_FAILURE() << copy.what << ": " << f;
    }
}

TEST(ZqdaRecipeSweep, FamiliesAnswerWithinTheirRoomOrRefuse) {
    zqtest::TempDir dir("zqda_recipes"), otherDir("zqda_recipes_other");
    zqtest::ConvertedArchiveSpec spec;
    spec.maxMemberSize = 24000;
    zqtest::WriteConvertedArchive(dir.file("model.out"), spec);
    zqtest::ConvertedArchiveSpec otherSpec = spec;
    otherSpec.geomStates = {0, 0, 0};
    otherSpec.reduced = false;
    zqtest::WriteConvertedArchive(otherDir.file("model.out"), otherSpec);
    const std::vector<std::string> names = Names(dir.path(), "model.out");
    ASSERT_GT(names.size(), 2u);
    const zqtest::FamilyFiles intact = zqtest::ReadFamily(dir.path(), names);
    const zqtest::FamilyFiles other = zqtest::ReadFamily(otherDir.path(), Names(otherDir.path(), "model.out"));
    const std::vector<Request> requests = Requests(zqtest::ArchiveStates(spec));
    int answered = 0;
    EXPECT_TRUE(Judge(dir.file("model.out"), requests, &answered).empty());
    EXPECT_GT(answered, 40);
    for (const zqtest::DamagedFamily& damaged : zqtest::FamilyRecipes(intact, other, 53, 3)) {
        zqtest::WriteFamily(dir.path(), names, damaged.members);
        for (const std::string& f : Judge(dir.file("model.out"), requests)) ADD_FAILURE() << damaged.what << ": " << f;
    }
}
