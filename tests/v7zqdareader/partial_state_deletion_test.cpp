// The deletion words of a state whose folder a damage may have cut short: the words the archive
// stores, or a refusal with code 10, never "nothing deleted" made up for a state whose deletion
// bits the damage took. The archive of a family with deleted elements in every state, in members
// smaller than a state, each member cut at every record of its data and tables.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fixtures/archive_damage.h"
#include "fixtures/archive_rewrite.h"
#include "fixtures/filled_answer.h"
#include "fixtures/request_params.h"
#include "fixtures/zqda_writer_fixture.h"
#include "tests/v7zqdawriter/writer_harness.h"

using zqtest::At;

namespace {

constexpr std::size_t kRoom = 4096;
constexpr unsigned char kFill = 0xA5;

// The writer's family with a deletion word per element, every third element deleted in each state.
zqtest::PlotFamilySpec DeletedElements() {
    zqtest::PlotFamilySpec spec = zqtest::WriterFamilySpec();
    zqtest::MeshModel& m = spec.mesh;
    m.deletion = 2;
    const std::int64_t words = zqtest::StateWordCount(m);
    const std::int64_t first = words - (m.numSolids + m.numTshells + m.numBeams + m.numShells);
    m.stateWord = [first](int state, std::int64_t w) {
        if (w >= first) return (w + state) % 3 == 0 ? 0.0f : 1.0f;
        return zqtest::StateValue(0, state, w);
    };
    return spec;
}

struct Request {
    V7P_DataType type;
    V7P_Parameter param;
};

std::vector<Request> DeletionRequests(V7plotReader& intact) {
    const int states = intact.GetDataInt(V7P_NUM_STATES, V7P_Parameter());
    const int parts = intact.GetDataInt(V7P_NUM_PARTS, V7P_Parameter());
    std::vector<Request> out;
    for (int s = 0; s < states; ++s)
        for (V7P_DataType type : {V7P_SOLID_DELETION, V7P_TSHELL_DELETION, V7P_SHELL_DELETION, V7P_BEAM_DELETION}) {
            out.push_back({type, At(s)});
            for (int p = 0; p < parts; ++p) out.push_back({type, At(s).Part(p)});
        }
    return out;
}

std::string Describe(const Request& q) {
    return "type " + std::to_string(q.type) + " ist " + std::to_string(q.param.ist) + " ipart " +
           std::to_string(q.param.ipart);
}

// Each member of the archive at `path` cut at each record (its start and its middle) in turn: every
// deletion request answers `intact`'s bytes or is refused with code 10, leaving the buffer as it was.
void ExpectCutsAnswerStoredWordsOrRefuse(const std::string& path, const std::vector<Request>& requests,
                                         const std::vector<zqtest::FilledAnswer>& intact, const std::string& label,
                                         int& refused) {
    const std::vector<std::string> members = zqtest::ArchiveMembers(path);
    for (std::size_t m = 0; m < members.size(); ++m) {
        const std::vector<std::uint8_t> bytes = zqtest::ReadFileBytes(members[m]);
        std::vector<std::uint64_t> at;
        for (const zqtest::ZqdaRecord& r : zqtest::ParseWriterMember(bytes)) {
            at.push_back(r.offset);
            if (r.rlen > 1) at.push_back(r.offset + r.rlen / 2);
        }
        for (std::uint64_t cut : at) {
            if (cut == 0 || cut >= bytes.size()) continue;
            zqtest::WriteFileBytes(members[m], std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + cut));
            const std::string what =
                label + ", member " + std::to_string(m) + " cut to " + std::to_string(cut) + " bytes: ";
            try {
                V7plotReader reader(path.c_str(), "v7zqda");
                for (std::size_t i = 0; i < requests.size(); ++i) {
                    const zqtest::FilledAnswer got =
                        zqtest::AskFilled(reader, requests[i].type, requests[i].param, kRoom, kFill);
                    if (got.outcome < 0) {
                        ++refused;
                        EXPECT_EQ(got.code, 10) << what << Describe(requests[i]) << ": " << got.text;
                        EXPECT_TRUE(got.Untouched()) << what << Describe(requests[i]);
                        continue;
                    }
                    EXPECT_EQ(got.outcome, 1) << what << Describe(requests[i]);
                    EXPECT_EQ(got.bytes, intact[i].bytes) << what << Describe(requests[i]);
                }
            } catch (const std::exception&) {
                // Refused at open: nothing to answer.
            }
        }
        zqtest::WriteFileBytes(members[m], bytes);
    }
}

TEST(PartialStateDeletion, StoredWordsOrRefused) {
    zqtest::ConvertedFamily family(DeletedElements());
    testing::internal::CaptureStdout();
    const bool ok = zqtest::ConvertWithRollover(family, 1);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ok);
    std::vector<Request> requests;
    std::vector<zqtest::FilledAnswer> intact;
    {
        V7plotReader reader(family.archivePath.c_str(), "v7zqda");
        requests = DeletionRequests(reader);
        for (const Request& q : requests) {
            intact.push_back(zqtest::AskFilled(reader, q.type, q.param, kRoom, kFill));
            ASSERT_EQ(intact.back().outcome, 1) << Describe(q) << ": " << intact.back().text;
        }
    }
    // Rewritten into members smaller than a state, so that a state's folder begins in one member and
    // ends in the next: a member cut before its first table took the end of the state before it.
    int refused = 0;
    const std::string path = family.dir.file("rewritten.zqda");
    zqtest::WriteArchiveVariables(zqtest::ArchiveVariables(family.archivePath), path, 1500);
    ExpectCutsAnswerStoredWordsOrRefuse(path, requests, intact, "members of 1500 bytes", refused);
    EXPECT_GT(refused, 0);
}

}  // namespace

namespace {

// The deletion items of every state: whole model (each item), by part index and by part id (the
// items a part cuts), want-double on and off.
struct AskedDeletion {
    V7P_DataType type;
    V7P_Parameter param;
    bool wantDouble;
};

std::vector<AskedDeletion> EveryDeletionRequest(V7plotReader& intact) {
    const int states = intact.GetDataInt(V7P_NUM_STATES, V7P_Parameter());
    const std::vector<int> ids = intact.GetDataIntArray(V7P_PART_IDS, V7P_Parameter());
    std::vector<AskedDeletion> out;
    for (int s = 0; s < states; ++s)
        for (bool wantDouble : {false, true}) {
            for (V7P_DataType type : {V7P_HAS_DELETION, V7P_ALL_DELETION}) out.push_back({type, At(s), wantDouble});
            for (V7P_DataType type : {V7P_SOLID_DELETION, V7P_TSHELL_DELETION, V7P_SHELL_DELETION, V7P_BEAM_DELETION}) {
                out.push_back({type, At(s), wantDouble});
                for (std::size_t p = 0; p < ids.size(); ++p) {
                    out.push_back({type, At(s).Part(static_cast<int>(p)), wantDouble});
                    out.push_back({type, At(s).UserPart(ids[p]), wantDouble});
                }
            }
        }
    return out;
}

}  // namespace

// Members deleted from the end of the archive, one more at a time (members of 1500 bytes, so that
// a state's folder begins in one member and ends in a later one). The writer writes a state's
// deletion words after its element classes: where a state lost its deletion folder with the
// members and lacks another of its variables too (its shell thickness, say), the deletion items of
// that state are refused with code 10, as that variable is, never answered with every element
// alive; every other deletion request answers the stored words. A state that lost its deletion
// folder alone cannot be told from one written without (no element deleted): not asked here.
TEST(PartialStateDeletion, LastMembersDeletedRefuseTheWordsOfAStateThatLostItsEnd) {
    zqtest::ConvertedFamily family(DeletedElements());
    testing::internal::CaptureStdout();
    const bool ok = zqtest::ConvertWithRollover(family, 1);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ok);
    const std::string path = family.dir.file("rewritten.zqda");
    const std::vector<zqtest::RewrittenVariable> variables = zqtest::ArchiveVariables(family.archivePath);
    zqtest::WriteArchiveVariables(variables, path, 1500);
    std::vector<AskedDeletion> requests;
    std::vector<zqtest::FilledAnswer> intact;
    {
        V7plotReader reader(path.c_str(), "v7zqda");
        requests = EveryDeletionRequest(reader);
        for (const AskedDeletion& q : requests) {
            intact.push_back(zqtest::AskFilled(reader, q.type, q.param, kRoom, kFill, q.wantDouble));
            ASSERT_EQ(intact.back().outcome, 1) << q.type << " state " << q.param.ist << ": " << intact.back().text;
        }
    }
    const std::vector<std::string> members = zqtest::ArchiveMembers(path);
    ASSERT_GT(members.size(), 4u);
    int refused = 0;
    for (std::size_t kept = members.size() - 1; kept > 0; --kept) {
        std::filesystem::remove(members[kept]);
        // What each state lost: its deletion folder, and whether anything else of it.
        std::set<std::string> left;
        for (const zqtest::RewrittenVariable& v : zqtest::ArchiveVariables(path)) left.insert(v.Path());
        std::map<int, std::pair<bool, bool>> lost;  // state: (deletion words, another variable)
        bool modelLost = false;  // the model's folders: another damage than a state's lost end
        for (const zqtest::RewrittenVariable& v : variables) {
            const std::string states = "/state_data/";
            if (left.count(v.Path()) != 0) continue;
            modelLost = modelLost || v.dir.rfind(states, 0) != 0;
            if (v.dir.rfind(states, 0) != 0) continue;
            const int s = std::stoi(v.dir.substr(states.size()));
            (v.dir.find("/deletion") != std::string::npos ? lost[s].first : lost[s].second) = true;
        }
        if (modelLost) break;
        const std::string label = "members from " + std::to_string(kept) + " deleted: ";
        std::unique_ptr<V7plotReader> reader;
        try {
            reader = std::make_unique<V7plotReader>(path.c_str(), "v7zqda");
        } catch (const std::exception&) {
            continue;  // refused at open: nothing to answer
        }
        for (std::size_t i = 0; i < requests.size(); ++i) {
            const AskedDeletion& q = requests[i];
            const auto state = lost.find(q.param.ist);
            if (state != lost.end() && state->second.first && !state->second.second) continue;  // not told apart
            const zqtest::FilledAnswer got = zqtest::AskFilled(*reader, q.type, q.param, kRoom, kFill, q.wantDouble);
            const std::string what = label + "type " + std::to_string(q.type) + " state " +
                                     std::to_string(q.param.ist) + " ipart " + std::to_string(q.param.ipart) +
                                     " ipart_user " + std::to_string(q.param.ipart_user) +
                                     (q.wantDouble ? " want-double" : "");
            if (got.outcome < 0) {
                ++refused;
                EXPECT_EQ(got.code, 10) << what << ": " << got.text;
                EXPECT_TRUE(got.Untouched()) << what;
                continue;
            }
            EXPECT_EQ(got.outcome, 1) << what;
            EXPECT_EQ(got.bytes, intact[i].bytes) << what;
        }
    }
    EXPECT_GT(refused, 0);
}
