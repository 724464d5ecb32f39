// Archives converted by WriteZqdaFile with one entry of their tables damaged: a record deleted,
// retyped, or a folder renamed. Every answer is whole or refused: true writes exactly its length
// times its record width, false and a refusal leave the buffer as it was, and a request whose
// length is refused is refused too, with the same code.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/archive_damage.h"
#include "fixtures/damage_recipes.h"
#include "tests/v7zqdareader/archive_harness.h"
#include "tests/v7zqdawriter/writer_harness.h"
#include "v7zqdareader_cxx/zqda_v7_reader.h"

using namespace zqdareadertest;

namespace {

struct Asked {
    V7P_DataType type;
    V7P_Parameter param;
};

std::string Describe(const Asked& a) {
    return "type " + std::to_string(a.type) + " ist " + std::to_string(a.param.ist) + " ipart " +
           std::to_string(a.param.ipart) + " ipt " + std::to_string(a.param.ipt);
}

// Every type the archive answers, at the model, the first and the last state, whole and for a
// part, at a point.
std::vector<Asked> Requests(int states) {
    std::vector<V7P_Parameter> params;
    for (int ist : {-1, 0, states - 1}) {
        params.push_back(At(ist));
        params.push_back(At(ist, -1).Part(0));
        params.push_back(At(ist, 0));
    }
    std::vector<Asked> out;
    for (const auto& entry : ZQDAv7ReaderImp::typeGetlist())
        for (const V7P_Parameter& p : params) out.push_back({entry.first, p});
    return out;
}

// `source`: the family the archive was converted from, whose counts say which classes are absent.
zqtest::StrictTally Judge(V7plotReader& archive, const std::vector<Asked>& requests, V7plotReader& source) {
    zqtest::StrictTally tally;
    for (const Asked& a : requests)
        tally.Add(Describe(a), zqtest::JudgeStrict(archive, a.type, a.param, 10, 64 * 1024, &source));
    return tally;
}

}  // namespace

// The rows of damage that once answered true with nothing written while the length was refused:
// the shell class's per-part counts deleted, the flags or the part folder renamed.
TEST(ZqdaRecordRecipes, LengthAndAnswerAgreeOnTheDamagedModelItems) {
    zqtest::ConvertedFamily family;
    family.Config(zqtest::AllOnConfig());
    ASSERT_TRUE(family.Convert());
    const std::vector<std::uint8_t> intact = zqtest::ReadFileBytes(family.archivePath);
    const std::vector<Asked> requests = [&] {
        auto archive = family.Converted();
        return Requests(archive->GetDataInt(V7P_NUM_STATES, V7P_Parameter()));
    }();
    const std::vector<zqtest::DamagedCopy> copies = zqtest::TableRecordRecipes(intact, [](const zqtest::ZqdaEntry& e) {
        return (e.record.cmd == 4 && e.path == "/shell/elemsnum") ||
               (e.record.cmd == 2 && (e.path == "/flags" || e.path == "/part"));
    });
    ASSERT_EQ(copies.size(), 4u);  // deleted, retyped; two folders renamed
    for (const zqtest::DamagedCopy& copy : copies) {
        SCOPED_TRACE(copy.what);
        zqtest::WriteFileBytes(family.archivePath, copy.bytes);
        auto archive = family.Converted();
        const zqtest::StrictTally tally = Judge(*archive, requests, *family.plot);
        for (const std::string& f : tally.faults) ADD_FAILURE() << f;
        EXPECT_GT(tally.refused, 0);
        EXPECT_GT(tally.filled, 100);
    }
}

// Every entry of the model's tables deleted, retyped or its folder renamed, and every folder of
// one state renamed: every type the intact archive answers, for the whole model and for a part at
// a point of the last state, is whole or refused.
TEST(ZqdaRecordRecipes, EveryTableEntryDamagedAnswersWholeOrRefuses) {
    zqtest::ConvertedFamily family;
    family.Config(zqtest::AllOnConfig());
    ASSERT_TRUE(family.Convert());
    const std::vector<std::uint8_t> intact = zqtest::ReadFileBytes(family.archivePath);
    std::vector<Asked> requests;
    {
        auto archive = family.Converted();
        const int last = archive->GetDataInt(V7P_NUM_STATES, V7P_Parameter()) - 1;
        for (const auto& entry : ZQDAv7ReaderImp::typeGetlist())
            for (const V7P_Parameter& p : {At(last), At(last, 0).Part(0)}) {
                const Asked a{entry.first, p};
                const zqtest::StrictVerdict v =
                    zqtest::JudgeStrict(*archive, a.type, a.param, 10, 64 * 1024, family.plot.get());
                EXPECT_EQ(v.fault, "") << "intact: " << Describe(a);
                // What the intact archive refuses stays outside what a damaged one may answer.
                if (v.outcome == 1) requests.push_back(a);
            }
        EXPECT_GT(requests.size(), 200u);
    }
    const std::vector<zqtest::DamagedCopy> copies = zqtest::TableRecordRecipes(intact, [](const zqtest::ZqdaEntry& e) {
        return e.path.rfind("/state_data/", 0) != 0 || (e.record.cmd == 2 && e.path.rfind("/state_data/1/", 0) == 0);
    });
    ASSERT_GT(copies.size(), 150u);
    for (const zqtest::DamagedCopy& copy : copies) {
        zqtest::WriteFileBytes(family.archivePath, copy.bytes);
        std::unique_ptr<V7plotReader> archive;
        if (zqtest::FailureOf<std::exception>([&] { archive = family.Converted(); })) continue;
        for (const std::string& f : Judge(*archive, requests, *family.plot).faults)
            ADD_FAILURE() << copy.what << ": " << f;
    }
}
