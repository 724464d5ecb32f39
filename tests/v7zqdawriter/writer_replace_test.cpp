// Writing over an existing archive: the old family stays byte for byte until the new one is
// complete, and a failed write leaves nothing of its own in the folder.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <zqreader/exceptions.h>

#include "fixtures/child_process.h"
#include "v7zqdawriter_cxx/zqda_writer_imp.h"
#include "writer_harness.h"

namespace {

namespace fs = std::filesystem;
using zqtest::ConvertedFamily;
using zqtest::ConvertWithRollover;

// Every entry of the folder with its bytes ("<folder>" for a folder).
std::map<std::string, std::string> Snapshot(const std::string& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string& bytes = out[e.path().filename().string()];
        if (e.is_directory()) {
            bytes = "<folder>";
            continue;
        }
        std::ifstream in(e.path(), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    return out;
}

std::vector<std::string> Names(const std::map<std::string, std::string>& snapshot) {
    std::vector<std::string> names;
    for (const auto& e : snapshot) names.push_back(e.first);
    return names;
}

// Runs `body` in a child process; its exit status (-1 when it did not exit normally).
int InChild(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What a conversion in the child ended with.
enum ChildResult { kFailedWithCode10 = 0, kReturned = 1, kOtherException = 2, kOtherCode = 3 };

int ConvertExpectingFailure(ConvertedFamily& f, std::uint64_t rollover) {
    try {
        ConvertWithRollover(f, rollover);
        return kReturned;
    } catch (const ZQDAWriterException& e) {
        return e.GetCode() == 10 ? kFailedWithCode10 : kOtherCode;
    } catch (...) {
        return kOtherException;
    }
}

// The largest member of a family converted alone with that rollover.
std::uintmax_t LargestMember(std::uint64_t rollover) {
    ConvertedFamily probe;
    EXPECT_TRUE(ConvertWithRollover(probe, rollover));
    std::uintmax_t largest = 0;
    for (const auto& e : fs::directory_iterator(probe.dir.path()))
        if (e.path().filename().string().rfind("model.zqda", 0) == 0) largest = std::max(largest, e.file_size());
    return largest;
}

TEST(WriterReplace, AFileSizeLimitPartWayLeavesTheOldArchiveByteForByte) {
    const std::uintmax_t single = LargestMember(0);
    const std::uintmax_t rolled = LargestMember(1);
    ASSERT_GT(single, 0u);
    ASSERT_GT(rolled, 0u);
    struct Case {
        std::uint64_t rollover;  // of the rewrite that fails
        std::uintmax_t limit;
    };
    // One member cut early, midway or late; a family cut in its largest member.
    const Case cases[] = {
        {0, single / 4},
        {0, single / 2},
        {0, single * 9 / 10},
        {1, rolled * 9 / 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rollover " + std::to_string(c.rollover) + ", limit " + std::to_string(c.limit));
        ConvertedFamily f;
        ASSERT_TRUE(ConvertWithRollover(f, 1));  // the old archive: five members
        const auto before = Snapshot(f.dir.path());
        ASSERT_EQ(before.count("model.zqda%004"), 1u);
        testing::internal::CaptureStderr();
        const int result = InChild([&] {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = static_cast<rlim_t>(c.limit);
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 100;
            return ConvertExpectingFailure(f, c.rollover);
        });
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, kFailedWithCode10);
        const auto after = Snapshot(f.dir.path());
        EXPECT_EQ(Names(after), Names(before));
        EXPECT_TRUE(after == before) << "a file of the folder changed";
    }
}

TEST(WriterReplace, AShorterRewriteLeavesNoMemberOfTheLongerArchive) {
    ConvertedFamily f;
    ASSERT_TRUE(ConvertWithRollover(f, 1));
    auto others = Snapshot(f.dir.path());
    for (auto it = others.begin(); it != others.end();)
        it = it->first.rfind("model.zqda", 0) == 0 ? others.erase(it) : std::next(it);
    ASSERT_TRUE(ConvertWithRollover(f, 0));
    auto after = Snapshot(f.dir.path());
    ASSERT_EQ(after.count("model.zqda"), 1u);
    after.erase("model.zqda");
    // No member of the old family, no folder the write used: just what was there besides the archive.
    EXPECT_EQ(Names(after), Names(others));
    EXPECT_TRUE(after == others);
    auto zq = f.Converted();
    V7P_Parameter last;
    last.ist = f.spec.mesh.numStates - 1;
    std::vector<V7P_Vector> coords(static_cast<std::size_t>(f.spec.mesh.numNodes));
    ASSERT_TRUE(zq->GetData(V7P_NODE_COORDINATES, reinterpret_cast<char*>(coords.data()), last, false));
    const std::vector<V7P_Vector> direct = f.plot->GetDataVectorArray(V7P_NODE_COORDINATES, last);
    ASSERT_EQ(direct.size(), coords.size());
    EXPECT_EQ(0, std::memcmp(direct.data(), coords.data(), coords.size() * sizeof(V7P_Vector)));
}

// In a child without root's rights, so that the folder's mode binds when the suite runs as root.
TEST(WriterReplace, AReadOnlyFolderFailsAndKeepsTheOldArchive) {
    ConvertedFamily f;
    ASSERT_TRUE(ConvertWithRollover(f, 1));
    const auto before = Snapshot(f.dir.path());
    ASSERT_EQ(chmod(f.dir.path().c_str(), 0555), 0);
    const zqtest::ChildEnd child = zqtest::RunUnprivileged([&] { return ConvertExpectingFailure(f, 0); });
    chmod(f.dir.path().c_str(), 0755);
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.status, kFailedWithCode10);
    EXPECT_TRUE(Snapshot(f.dir.path()) == before);
}

TEST(WriterReplace, AFolderInTheWayIsNeverMovedOrEmptied) {
    struct Case {
        const char* folder;      // in the archive's folder
        std::uint64_t rollover;  // of the write that meets it
    };
    for (const Case& c : {Case{"model.zqda", 0}, Case{"model.zqda%002", 1}}) {
        SCOPED_TRACE(c.folder);
        ConvertedFamily f;
        const std::string folder = f.dir.file(c.folder);
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        std::ofstream(folder + "/kept") << "kept";
        const auto before = Snapshot(f.dir.path());
        testing::internal::CaptureStderr();
        EXPECT_EQ(ConvertExpectingFailure(f, c.rollover), kFailedWithCode10);
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(Snapshot(f.dir.path()) == before);
        EXPECT_TRUE(Snapshot(folder) == (std::map<std::string, std::string>{{"kept", "kept"}}));
    }
}

}  // namespace
