// An archive reached through a symbolic link (here one in another folder) is one family in one
// place: every write mode adds its members beside the file the link leads to, under that file's
// name; every reader and the writers' lock look for them there; the link stays a link.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <zqreader/exceptions.h>
#include <zqreader/zqda.h>

#include "fixtures/child_process.h"
#include "fixtures/failure.h"
#include "fixtures/temp_dir.h"
#include "writer_harness.h"

namespace {

namespace fs = std::filesystem;
using zqtest::ConvertedFamily;
using zqtest::Held;
using zqtest::Put;
using zqtest::kModes;
using zqtest::Mode;

std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// `L -> other/arc`: the archive in a folder of its own, the link beside that folder.
struct LinkedArchive {
    zqtest::TempDir dir{"writer_link"};
    std::string folder = dir.file("other");
    std::string target = dir.file("other/arc");
    std::string link = dir.file("L");
    LinkedArchive() {
        fs::create_directory(folder);
        if (symlink("other/arc", link.c_str()) != 0) ADD_FAILURE() << "no link";
    }
};

// Writes `first`, starts the next member, writes `second`: true when every call answered true.
bool WriteAcrossAMember(const std::string& path, int mode, const char* first, const char* second) {
    const int h = zqda_open(path.c_str(), mode);
    if (h < 0) return false;
    const bool written = Put(h, first, 1) && zqda_nextfile(h) > 0 && Put(h, second, 2);
    return zqda_close(h) == 1 && written;
}

TEST(WriterLink, EveryWriteModeWritesItsMembersWhereTheLinkLeads) {
    for (const Mode& m : kModes) {
        SCOPED_TRACE(m.name);
        LinkedArchive a;
        // The family there before: a base and a member, written at the target's own path.
        ASSERT_TRUE(WriteAcrossAMember(a.target, ZQDA_WRITEONLY, "/old", "/older"));
        ASSERT_TRUE(WriteAcrossAMember(a.link, m.mode, "/a", "/b"));
        const std::vector<std::string> all = {"/old", "/older", "/a", "/b"};
        const std::vector<std::string> expected =
            m.keeps ? all : std::vector<std::string>{"/a", "/b"};
        // Read whole through the link and through its target, and by the readers' other open.
        EXPECT_EQ(Held(a.link, all), expected);
        EXPECT_EQ(Held(a.target, all), expected);
        const char* const paths[] = {a.link.c_str()};
        const int many = zqda_open_many(paths, 1);
        ASSERT_GE(many, 0);
        for (const std::string& name : all)
            EXPECT_EQ(zqtest::Exists(many, name), std::find(expected.begin(), expected.end(), name) != expected.end())
                << name;
        zqda_close(many);
        EXPECT_EQ(zqda_test(a.link.c_str()), 1);
        // Nothing beside the link but the link, which still leads where it did.
        EXPECT_EQ(Entries(a.dir.path()), (std::vector<std::string>{"L", "other"}));
        EXPECT_TRUE(fs::is_symlink(a.link));
        EXPECT_EQ(fs::read_symlink(a.link), "other/arc");
        for (const std::string& name : Entries(a.folder)) EXPECT_EQ(name.rfind("arc", 0), 0u) << name;
        EXPECT_TRUE(fs::exists(a.target + "%001"));
    }
}

// zqda_reopen and zqda_fopen cut the family where the link leads and continue its member there.
TEST(WriterLink, ReopenCutsAndContinuesTheFamilyWhereTheLinkLeads) {
    LinkedArchive a;
    const int h = zqda_open(a.target.c_str(), ZQDA_WRITEONLY);
    ASSERT_GE(h, 0);
    ASSERT_TRUE(Put(h, "/base", 1));
    ASSERT_EQ(zqda_nextfile(h), 1);
    ASSERT_TRUE(Put(h, "/one", 2));
    ASSERT_EQ(zqda_nextfile(h), 2);
    ASSERT_TRUE(Put(h, "/two", 3));
    ASSERT_EQ(zqda_close(h), 1);
    // Member 1 whole, member 2 gone: what it held with it.
    const int r = zqda_reopen(a.link.c_str(), 1, 0, ZQDA_APPEND);
    ASSERT_GE(r, 0);
    EXPECT_TRUE(Put(r, "/again", 4));
    EXPECT_EQ(zqda_close(r), 1);
    const std::vector<std::string> all = {"/base", "/one", "/two", "/again"};
    const std::vector<std::string> expected = {"/base", "/one", "/again"};
    EXPECT_EQ(Held(a.link, all), expected);
    EXPECT_EQ(Held(a.target, all), expected);
    EXPECT_EQ(Entries(a.folder), (std::vector<std::string>{"arc", "arc%001"}));
    EXPECT_EQ(Entries(a.dir.path()), (std::vector<std::string>{"L", "other"}));
}

// One lock for the family whichever name it is written by: a second writer of this process is
// refused through the other name, and one of another process waits for the first.
TEST(WriterLink, TheLinkAndItsTargetAreOneWriteTarget) {
    LinkedArchive a;
    ASSERT_TRUE(WriteAcrossAMember(a.target, ZQDA_WRITEONLY, "/old", "/older"));
    const struct {
        const char* name;
        std::string first, second;
    } orders[] = {{"the link, then the target", a.link, a.target}, {"the target, then the link", a.target, a.link}};
    for (const auto& o : orders) {
        SCOPED_TRACE(o.name);
        zqtest::StepGate gate;
        const int first = zqtest::StartInChild([&] {
            alarm(60);
            const int h = zqda_open(o.first.c_str(), ZQDA_READWRITE);
            if (h < 0 || !Put(h, "/first", 1)) return 1;
            if (zqda_open(o.second.c_str(), ZQDA_APPEND) >= 0 || *_zqda_errno() != 8) return 2;
            zqtest::StepGate::Hold();
            return zqda_close(h) == 1 ? 0 : 3;
        });
        ASSERT_TRUE(gate.WaitUntilHeld());
        // In another process: it waits until the first closes, then adds to what it wrote.
        const int second = zqtest::StartInChild([&] {
            alarm(60);
            const int g = zqda_open(o.second.c_str(), ZQDA_APPEND);
            return g >= 0 && Put(g, "/second", 2) && zqda_close(g) == 1 ? 0 : 1;
        });
        usleep(300 * 1000);
        EXPECT_TRUE(zqtest::ChildRunning(second)) << "the second writer did not wait";
        EXPECT_EQ(zqtest::Hidden(a.folder), std::vector<std::string>{".arc.writer-lock"});
        gate.Resume();
        const zqtest::ChildEnd one = zqtest::WaitChild(first), two = zqtest::WaitChild(second);
        EXPECT_TRUE(one.exited && one.status == 0) << one.status;
        EXPECT_TRUE(two.exited && two.status == 0) << two.status;
        const std::vector<std::string> names = {"/old", "/older", "/first", "/second"};
        EXPECT_EQ(Held(a.link, names), names);
        // The lock file was made beside the archive, and went with its holders.
        EXPECT_EQ(Entries(a.dir.path()), (std::vector<std::string>{"L", "other"}));
        EXPECT_EQ(zqtest::Hidden(a.folder), std::vector<std::string>{});
        ASSERT_TRUE(WriteAcrossAMember(a.target, ZQDA_WRITEONLY, "/old", "/older"));
    }
}

// The converter writes its members where the link leads, as the archive library's modes do;
// the "v7zqda" reader reads the family whole through the link and through its target, and the
// library's own open finds the same variables.
TEST(WriterLink, AConvertedFamilyWrittenThroughALinkReadsWholeBothWays) {
    ConvertedFamily f;
    const std::string folder = f.dir.file("other");
    ASSERT_TRUE(fs::create_directory(folder));
    const std::string target = folder + "/model.zqda";
    const std::string link = f.dir.file("linked.zqda");
    ASSERT_EQ(symlink("other/model.zqda", link.c_str()), 0);
    f.archivePath = link;
    ASSERT_TRUE(zqtest::ConvertWithRollover(f, 1));  // a member per state
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::exists(target + "%001"));
    for (const auto& e : fs::directory_iterator(f.dir.path())) {
        const std::string name = e.path().filename().string();
        EXPECT_EQ(name.find("linked.zqda%"), std::string::npos) << name;
    }
    const int states = f.spec.mesh.numStates;
    // The last state lives in the last member: its coordinates are the source's.
    V7P_Parameter last;
    last.ist = states - 1;
    const std::vector<V7P_Vector> source = f.plot->GetDataVectorArray(V7P_NODE_COORDINATES, last);
    ASSERT_EQ(source.size(), static_cast<std::size_t>(f.spec.mesh.numNodes));
    for (const std::string& path : {link, target}) {
        SCOPED_TRACE(path);
        V7plotReader reader(path.c_str(), "v7zqda");
        EXPECT_EQ(reader.GetDataInt(V7P_NUM_STATES, V7P_Parameter()), states);
        std::vector<V7P_Vector> read;
        zqtest::FailureOf<std::exception>([&] { read = reader.GetDataVectorArray(V7P_NODE_COORDINATES, last); });
        ASSERT_EQ(read.size(), source.size());
        EXPECT_EQ(0, std::memcmp(read.data(), source.data(), source.size() * sizeof(V7P_Vector)));
    }
    // The library's mode 2 through the link adds to the same family.
    const int h = zqda_open(link.c_str(), ZQDA_READWRITE);
    ASSERT_GE(h, 0);
    EXPECT_TRUE(Put(h, "/added", 1));
    EXPECT_EQ(zqda_close(h), 1);
    EXPECT_EQ(Held(target, {"/added"}), std::vector<std::string>{"/added"});
    V7plotReader again(link.c_str(), "v7zqda");
    EXPECT_EQ(again.GetDataInt(V7P_NUM_STATES, V7P_Parameter()), states);
}

}  // namespace
