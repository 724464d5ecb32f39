// A family lies beside the path given, under its name, as the format lays it out. Only where that
// folder holds no member of the name and a link at the base leads to a file with members of its
// own name beside it, the family is that file's (a base linked alone reads whole). The writers find
// a family by that rule, and where no member of the link's name lies beside it they write the
// family beside the file the link leads to, new or not: a family written through a link is the one
// both names read. The link stays and leads where it did.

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

// A one-member archive holding `name`, at `path`: a member of any family it is renamed into.
bool WriteMemberFile(const std::string& path, const char* name) {
    const int h = zqda_open(path.c_str(), ZQDA_WRITEONLY);
    return h >= 0 && Put(h, name, 7) && zqda_close(h) == 1;
}

// The family as the format lays it out: the base through the link, its member beside the link.
// Every reader of the library takes the member; the member's own name opens; the link's target
// alone is a family of its own, without it.
TEST(WriterLink, AFamilyWithItsMembersBesideTheLinkReadsWhole) {
    LinkedArchive a;
    ASSERT_TRUE(WriteMemberFile(a.target, "/base"));
    ASSERT_TRUE(WriteMemberFile(a.dir.file("made"), "/member"));
    ASSERT_EQ(std::rename(a.dir.file("made").c_str(), (a.link + "%001").c_str()), 0);
    const std::vector<std::string> names = {"/base", "/member"};
    EXPECT_EQ(Held(a.link, names), names);
    EXPECT_EQ(Held(a.link + "%001", names), std::vector<std::string>{"/member"});
    EXPECT_EQ(Held(a.target, names), std::vector<std::string>{"/base"});
    const char* const paths[] = {a.link.c_str()};
    const int many = zqda_open_many(paths, 1);
    ASSERT_GE(many, 0);
    for (const std::string& name : names) EXPECT_TRUE(zqtest::Exists(many, name)) << name;
    zqda_close(many);
    EXPECT_EQ(zqda_test(a.link.c_str()), 1);
    EXPECT_EQ(zqda_test((a.link + "%001").c_str()), 1);
    // Named as the path given names it.
    const int h = zqda_open(a.link.c_str(), ZQDA_READONLY);
    ASSERT_GE(h, 0);
    EXPECT_EQ(std::string(zqda_getname(h)), a.link);
    EXPECT_EQ(std::string(zqda_getbasename(h)), "L");
    zqda_close(h);
}

// Every write mode through the link, from three families there before: the target's own (members
// beside it, none beside the link), the family beside the link, and a base linked alone. Modes 2
// and 4 continue the family where it lies, modes 1 and 3 replace it there: beside the link where
// its members lie there, else beside the target. The link stays and leads where it did.
TEST(WriterLink, EveryWriteModeWritesTheFamilyWhereItsWritersFindIt) {
    enum Layout { kTargets, kBesideTheLink, kAlone };
    const struct {
        const char* name;
        Layout layout;
    } layouts[] = {{"the target's family", kTargets}, {"a family beside the link", kBesideTheLink},
                   {"a base linked alone", kAlone}};
    for (const auto& l : layouts)
        for (const Mode& m : kModes) {
            SCOPED_TRACE(std::string(l.name) + ", " + m.name);
            LinkedArchive a;
            std::vector<std::string> before = {"/old"};
            if (l.layout == kTargets) {
                ASSERT_TRUE(WriteAcrossAMember(a.target, ZQDA_WRITEONLY, "/old", "/older"));
                before.push_back("/older");
            } else {
                ASSERT_TRUE(WriteMemberFile(a.target, "/old"));
            }
            if (l.layout == kBesideTheLink) {
                ASSERT_TRUE(WriteMemberFile(a.dir.file("made"), "/older"));
                ASSERT_EQ(std::rename(a.dir.file("made").c_str(), (a.link + "%001").c_str()), 0);
                before.push_back("/older");
            }
            ASSERT_TRUE(WriteAcrossAMember(a.link, m.mode, "/a", "/b"));
            std::vector<std::string> expected = m.keeps ? before : std::vector<std::string>{};
            expected.push_back("/a");
            expected.push_back("/b");
            const std::vector<std::string> all = {"/old", "/older", "/a", "/b"};
            auto inOrder = [&](std::vector<std::string> names) {
                std::vector<std::string> out;
                for (const std::string& n : all)
                    if (std::find(names.begin(), names.end(), n) != names.end()) out.push_back(n);
                return out;
            };
            EXPECT_EQ(Held(a.link, all), inOrder(expected));
            // Where the members are: beside the link where they lay there, else beside the target.
            const bool besideTarget = l.layout != kBesideTheLink;
            std::vector<std::string> here = {"L", "other"}, there = {"arc", "arc%001"};
            if (besideTarget) {
                if (m.keeps && l.layout == kTargets) there.push_back("arc%002");
            } else {
                there = {"arc"};
                here.push_back("L%001");
                if (m.keeps) here.push_back("L%002");
            }
            std::sort(here.begin(), here.end());
            EXPECT_EQ(Entries(a.dir.path()), here);
            EXPECT_EQ(Entries(a.folder), there);
            EXPECT_TRUE(fs::is_symlink(a.link));
            EXPECT_EQ(fs::read_symlink(a.link), "other/arc");
            // The target read alone is its own family: whole where the family is its own.
            if (besideTarget) EXPECT_EQ(Held(a.target, all), inOrder(expected));
            const char* const paths[] = {a.link.c_str()};
            const int many = zqda_open_many(paths, 1);
            ASSERT_GE(many, 0);
            for (const std::string& name : all)
                EXPECT_EQ(zqtest::Exists(many, name),
                          std::find(expected.begin(), expected.end(), name) != expected.end())
                    << name;
            zqda_close(many);
        }
}

// zqda_reopen cuts the family where it lies and continues its member there: the target's family
// beside the target, a family beside the link beside the link.
TEST(WriterLink, ReopenCutsAndContinuesTheFamilyWhereItLies) {
    for (const bool besideTheLink : {false, true}) {
        SCOPED_TRACE(besideTheLink ? "beside the link" : "beside the target");
        LinkedArchive a;
        const std::string family = besideTheLink ? a.link : a.target;
        ASSERT_TRUE(WriteMemberFile(a.target, "/base"));
        ASSERT_TRUE(WriteMemberFile(a.dir.file("one"), "/one"));
        ASSERT_TRUE(WriteMemberFile(a.dir.file("two"), "/two"));
        ASSERT_EQ(std::rename(a.dir.file("one").c_str(), (family + "%001").c_str()), 0);
        ASSERT_EQ(std::rename(a.dir.file("two").c_str(), (family + "%002").c_str()), 0);
        // Member 1 whole, member 2 gone: what it held with it.
        const int r = zqda_reopen(a.link.c_str(), 1, 0, ZQDA_APPEND);
        ASSERT_GE(r, 0);
        EXPECT_TRUE(Put(r, "/again", 4));
        EXPECT_EQ(zqda_close(r), 1);
        const std::vector<std::string> all = {"/base", "/one", "/two", "/again"};
        const std::vector<std::string> expected = {"/base", "/one", "/again"};
        EXPECT_EQ(Held(a.link, all), expected);
        EXPECT_EQ(Held(family, all), expected);
        const std::vector<std::string> there = besideTheLink ? std::vector<std::string>{"arc"}
                                                             : std::vector<std::string>{"arc", "arc%001"};
        const std::vector<std::string> here = besideTheLink ? std::vector<std::string>{"L", "L%001", "other"}
                                                            : std::vector<std::string>{"L", "other"};
        EXPECT_EQ(Entries(a.folder), there);
        EXPECT_EQ(Entries(a.dir.path()), here);
    }
}

// Writers whose families share a file take turns, whichever name each writes by: the target's
// own family written by both names, and a family stored with its members beside the link, whose
// base alone the target's name writes. A second writer of this process is refused through the
// other name, and one of another process waits.
TEST(WriterLink, WritersOfTheLinkAndOfItsTargetTakeTurns) {
    for (const bool besideTheLink : {false, true}) {
        LinkedArchive a;
        auto reset = [&] {
            for (const std::string& name : Entries(a.dir.path()))
                if (name.rfind("L%", 0) == 0) fs::remove(a.dir.file(name));
            if (!besideTheLink) return WriteAcrossAMember(a.target, ZQDA_WRITEONLY, "/old", "/older");
            return WriteMemberFile(a.target, "/old") && WriteMemberFile(a.dir.file("made"), "/mine") &&
                   std::rename(a.dir.file("made").c_str(), (a.link + "%001").c_str()) == 0;
        };
        ASSERT_TRUE(reset());
        const struct {
            const char* name;
            std::string first, second;
        } orders[] = {{"the link, then the target", a.link, a.target},
                      {"the target, then the link", a.target, a.link}};
        for (const auto& o : orders) {
            SCOPED_TRACE(std::string(besideTheLink ? "members beside the link, " : "the target's family, ") + o.name);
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
            // Each wrote its family, one after the other: the link's holds the base the target's
            // name writes.
            const std::vector<std::string> names = {"/old", "/older", "/mine", "/first", "/second"};
            if (!besideTheLink) {
                EXPECT_EQ(Held(a.link, names), (std::vector<std::string>{"/old", "/older", "/first", "/second"}));
                EXPECT_EQ(Held(a.target, names), Held(a.link, names));
            } else {
                const bool linkFirst = o.first == a.link;
                EXPECT_EQ(Held(a.link, names), (std::vector<std::string>{"/old", "/mine", "/first", "/second"}));
                EXPECT_EQ(Held(a.target, names),
                          (std::vector<std::string>{"/old", linkFirst ? "/second" : "/first"}));
            }
            // The lock files went with their holders.
            EXPECT_EQ(zqtest::Hidden(a.dir.path()), std::vector<std::string>{});
            EXPECT_EQ(zqtest::Hidden(a.folder), std::vector<std::string>{});
            ASSERT_TRUE(reset());
        }
    }
}

// The converter writes a new family through the link where the library's write modes would:
// beside the file the link leads to, in place of the family there. The "v7zqda" reader and the
// library read it whole by both names, and the library's mode 2 adds to it there.
TEST(WriterLink, AConvertedFamilyWrittenThroughALinkLiesBesideItsTarget) {
    for (const bool targetHadMembers : {false, true}) {
        SCOPED_TRACE(targetHadMembers ? "the target had a family of its own" : "a new archive");
        ConvertedFamily f;
        const std::string folder = f.dir.file("other");
        ASSERT_TRUE(fs::create_directory(folder));
        const std::string target = folder + "/model.zqda";
        const std::string link = f.dir.file("linked.zqda");
        ASSERT_EQ(symlink("other/model.zqda", link.c_str()), 0);
        if (targetHadMembers) {
            f.archivePath = target;
            ASSERT_TRUE(zqtest::ConvertWithRollover(f, 1));
            ASSERT_TRUE(fs::exists(target + "%001"));
        }
        f.archivePath = link;
        ASSERT_TRUE(zqtest::ConvertWithRollover(f, 1));  // a member per state
        // The link itself stays; the file it leads to is the new base, its members beside it.
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), "other/model.zqda");
        const std::vector<std::string> family = Entries(folder);
        ASSERT_GE(family.size(), 2u);
        EXPECT_EQ(family.front(), "model.zqda");
        for (const std::string& name : family) EXPECT_EQ(name.rfind("model.zqda", 0), 0u) << name;
        EXPECT_TRUE(fs::exists(target + "%001"));
        for (const std::string& name : Entries(f.dir.path())) EXPECT_EQ(name.find("linked.zqda%"), std::string::npos);
        const int states = f.spec.mesh.numStates;
        // The last state lives in the last member: its coordinates are the source's.
        V7P_Parameter last;
        last.ist = states - 1;
        const std::vector<V7P_Vector> source = f.plot->GetDataVectorArray(V7P_NODE_COORDINATES, last);
        ASSERT_EQ(source.size(), static_cast<std::size_t>(f.spec.mesh.numNodes));
        {
            V7plotReader reader(link.c_str(), "v7zqda");
            EXPECT_EQ(reader.GetDataInt(V7P_NUM_STATES, V7P_Parameter()), states);
            V7plotReader byTarget(target.c_str(), "v7zqda");
            EXPECT_EQ(byTarget.GetDataInt(V7P_NUM_STATES, V7P_Parameter()), states);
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
        EXPECT_EQ(Held(link, {"/added"}), std::vector<std::string>{"/added"});
        EXPECT_EQ(Held(target, {"/added"}), std::vector<std::string>{"/added"});
        V7plotReader again(link.c_str(), "v7zqda");
        EXPECT_EQ(again.GetDataInt(V7P_NUM_STATES, V7P_Parameter()), states);
    }
}

// A family with its members beside the link is written there, and the converter moves the new
// base from its folder beside the link to where the link leads: into another file system it
// cannot, and says so before anything is made. Any other family through such a link is written
// beside the file it leads to, in that file system.
TEST(WriterLink, AConversionThroughALinkIntoAnotherFileSystemIsWrittenBesideTheTarget) {
    ConvertedFamily f;
    char pattern[] = "/dev/shm/zqreader-linkXXXXXX";
    struct stat here, there;
    if (stat(f.dir.path().c_str(), &here) != 0 || mkdtemp(pattern) == nullptr)
        GTEST_SKIP() << "no second file system at /dev/shm";
    const std::string elsewhere = pattern;
    struct Remove {
        std::string path;
        ~Remove() { fs::remove_all(path); }
    } remove{elsewhere};
    if (stat(elsewhere.c_str(), &there) != 0 || there.st_dev == here.st_dev)
        GTEST_SKIP() << "/dev/shm is on the temporary folder's file system";
    const std::string target = elsewhere + "/model.zqda";
    const std::string link = f.dir.file("linked.zqda");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ASSERT_TRUE(WriteMemberFile(target, "/old"));
    ASSERT_TRUE(WriteMemberFile(f.dir.file("made"), "/beside"));
    ASSERT_EQ(std::rename(f.dir.file("made").c_str(), (link + "%001").c_str()), 0);
    const std::vector<std::string> before = Entries(f.dir.path());
    f.archivePath = link;
    const auto failure = zqtest::FailureOf<ZQDAWriterException>([&] { f.Convert(); });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code, 10);
    EXPECT_EQ(failure->text, "zqda_open failed for \"" + link + "\" (its link leads to \"" + target +
                                 "\" on another file system, where the new base cannot be moved);");
    EXPECT_EQ(Entries(f.dir.path()), before);
    EXPECT_EQ(Entries(elsewhere), std::vector<std::string>{"model.zqda"});
    EXPECT_EQ(Held(link, {"/old", "/beside"}), (std::vector<std::string>{"/old", "/beside"}));
    // Without it, the family is the target's, written where it lies.
    ASSERT_TRUE(fs::remove(link + "%001"));
    ASSERT_TRUE(zqtest::ConvertWithRollover(f, 1));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::exists(target + "%001"));
    std::vector<std::string> after = before;
    after.erase(std::find(after.begin(), after.end(), "linked.zqda%001"));
    EXPECT_EQ(Entries(f.dir.path()), after);
    V7plotReader reader(link.c_str(), "v7zqda");
    EXPECT_EQ(reader.GetDataInt(V7P_NUM_STATES, V7P_Parameter()), f.spec.mesh.numStates);
}

// A plot family whose base alone is linked under another name reads whole from the file the
// link leads to, and exports whole; where members of the link's own name lie beside it, they are
// the family, as the format lays it out.
TEST(WriterLink, APlotFamilyWhoseBaseIsLinkedAloneReadsAndExportsWhole) {
    zqtest::TempDir dir{"plot_link"};
    ASSERT_TRUE(fs::create_directory(dir.file("data")));
    ASSERT_TRUE(fs::create_directory(dir.file("work")));
    zqtest::PlotFamilySpec spec = zqtest::WriterFamilySpec();
    spec.statesPerMember = 1;
    const std::vector<std::string> written = zqtest::WritePlotFamily(spec, dir.file("data/v7plot"));
    ASSERT_GE(written.size(), 3u);
    const std::string link = dir.file("work/run");
    ASSERT_EQ(symlink("../data/v7plot", link.c_str()), 0);
    const int states = spec.mesh.numStates;
    auto statesOf = [](const std::string& path, const char* kind) {
        V7plotReader reader(path.c_str(), kind);
        return reader.GetDataInt(V7P_NUM_STATES, V7P_Parameter());
    };
    EXPECT_EQ(statesOf(dir.file("data/v7plot"), "v7plot"), states);
    EXPECT_EQ(statesOf(link, "v7plot"), states);
    {
        V7plotReader plot(link.c_str(), "v7plot");
        const std::string exported = dir.file("work/run.h5");
        ASSERT_TRUE(plot.WriteHdf5File(exported.c_str(), false, false, 0.0f));
        EXPECT_EQ(statesOf(exported, "v7hdf5"), states);
        // The files it reads are its source: an export onto the last one is refused.
        EXPECT_TRUE(zqtest::FailureOf<std::exception>([&] {
                        plot.WriteHdf5File(written.back().c_str(), false, false, 0.0f);
                    }).has_value());
    }
    // The same family with its first member beside the link: that is the family (a copy of the
    // base and that member read alone answers the same).
    fs::copy_file(written[1], link + written[1].substr(dir.file("data/v7plot").size()));
    fs::copy_file(written[0], dir.file("work/copy"));
    fs::copy_file(written[1], dir.file("work/copy") + written[1].substr(dir.file("data/v7plot").size()));
    const int besideTheLink = statesOf(dir.file("work/copy"), "v7plot");
    ASSERT_LT(besideTheLink, states);
    EXPECT_EQ(statesOf(link, "v7plot"), besideTheLink);
}

}  // namespace
