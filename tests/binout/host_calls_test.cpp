// What a host gets from ordinary calls on sound families and from ordinary mistakes: a branch's
// answers whatever was visited before, setters that refuse what the branch does not hold, a
// family test that knows a binout family from other archives, and paths that are not files.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "fixtures/archive_damage.h"
#include "fixtures/child_process.h"
#include "fixtures/converted_archive_builder.h"
#include "fixtures/ispg_archive_builder.h"
#include "fixtures/zqda_writer_fixture.h"
#include "fixtures/failure.h"
#include "tests/binout/binout_test_util.h"

using namespace zqtest;
using namespace binouttest;

namespace {

using Ids = std::vector<unsigned int>;

// "/nodout" with ids 101, 102, 103 beside "/nodout_ssd" (whose ids are "uid") and the other layouts.
BinoutBuilder NodeFamily() {
    BinoutBuilder b;
    AddBinoutSampleBranches(b, 3);
    return b;
}

// Every branch at the root visited the way a host lists a family: ids, components, selectors.
void VisitEveryBranch(BinoutReader& r) {
    ASSERT_TRUE(r.SetBranch("/"));
    BinoutStringArray top;
    ASSERT_TRUE(r.GetBranch(top));
    for (unsigned long long i = 0; i < top.size(); ++i) {
        ASSERT_TRUE(r.SetBranch((std::string("/") + top[i]).c_str()));
        Ids ids;
        r.GetId(ids);
        BinoutStringArray names;
        r.GetComponent(names);
        r.SetDataSub(5);
        if (names.size()) r.SetComponent(names[0]);
        r.SetIdIndex(1);
    }
}

// Runs `body` in a child that an alarm ends after a few seconds: a call that blocks fails the test
// instead of hanging the suite.
bool EndsInTime(const std::function<int()>& body) {
    const ChildEnd end = RunInChild([&] {
        alarm(5);
        return body();
    });
    return end.exited && end.status == 0;
}

}  // namespace

// The ids of "/nodout" after "/nodout_ssd" (whose ids are "uid") was visited: the branch's own.
TEST(BinoutHostCalls, ABranchAnswersTheSameWhateverWasVisitedBefore) {
    OpenFamily f(NodeFamily());
    ASSERT_TRUE(f.r().SetBranch("/nodout"));
    Ids fresh;
    ASSERT_TRUE(f.r().GetId(fresh));
    ASSERT_EQ(fresh, (Ids{101, 102, 103}));
    std::vector<double> time;
    ASSERT_TRUE(f.r().GetXArray(time));
    BinoutStringArray components;
    ASSERT_TRUE(f.r().GetComponent(components));
    const std::vector<std::string> freshComponents = TextList(components);

    VisitEveryBranch(f.r());
    ASSERT_TRUE(f.r().SetBranch("/nodout"));
    Ids ids;
    EXPECT_TRUE(f.r().GetId(ids));
    EXPECT_EQ(ids, fresh);
    std::vector<double> x;
    EXPECT_TRUE(f.r().GetXArray(x));
    EXPECT_EQ(x, time);
    BinoutStringArray again;
    EXPECT_TRUE(f.r().GetComponent(again));
    EXPECT_EQ(TextList(again), freshComponents);
    // Each id its own history; an id the branch does not hold is refused.
    ASSERT_TRUE(f.r().SetComponent("x_displacement"));
    for (std::size_t k = 0; k < fresh.size(); ++k) {
        ASSERT_TRUE(f.r().SetId(fresh[k]));
        std::vector<double> y;
        ASSERT_TRUE(f.r().GetYArray(y));
        EXPECT_EQ(
            y, (std::vector<double>{BinoutPlanted(1, static_cast<int>(k), 0), BinoutPlanted(2, static_cast<int>(k), 0),
                                    BinoutPlanted(3, static_cast<int>(k), 0)}));
    }
    EXPECT_FALSE(f.r().SetId(999u));
    // The typed query answers the same after the visit.
    VisitEveryBranch(f.r());
    std::vector<unsigned int> typedIds{7};
    EXPECT_TRUE(f.r().GetData(BINOUT_NODOUT_IDS, reinterpret_cast<char*>(&typedIds), BINOUT_Parameter{}));
    EXPECT_EQ(typedIds, fresh);
}

TEST(BinoutHostCalls, SettersRefuseWhatTheBranchDoesNotHold) {
    OpenFamily f(NodeFamily());
    BinoutReaderImp& r = f.imp();
    ASSERT_TRUE(f.r().SetBranch("/nodout"));
    ASSERT_TRUE(f.r().SetComponent("y_displacement"));
    ASSERT_TRUE(f.r().SetId(103u));
    struct Case {
        const char* call;
        std::function<bool()> run;
        bool answer;
    } cases[] = {
        {"SetComponent(\"no such\")", [&] { return f.r().SetComponent("no such"); }, false},
        {"SetComponent(nullptr)", [&] { return f.r().SetComponent(nullptr); }, false},
        {"SetComponent(\"\")", [&] { return f.r().SetComponent(""); }, false},
        {"SetId((const char*)nullptr)", [&] { return f.r().SetId(static_cast<const char*>(nullptr)); }, false},
        {"SetId(\"no such\")", [&] { return f.r().SetId("no such"); }, false},
        {"SetId(999)", [&] { return f.r().SetId(999u); }, false},
        {"SetId(101, true) without sides", [&] { return f.r().SetId(101u, true); }, false},
        {"SetIdIndex(3) of 3 ids", [&] { return f.r().SetIdIndex(3); }, false},
        {"SetComponent(\"x_displacement\")", [&] { return f.r().SetComponent("x_displacement"); }, true},
        {"SetId(\"ids\")", [&] { return f.r().SetId("ids"); }, true},
        {"SetIdIndex(2)", [&] { return f.r().SetIdIndex(2); }, true},
    };
    for (const Case& c : cases) {
        const std::string component = r.m_component, idName = r.m_idName;
        const unsigned index = r.m_idIndex;
        EXPECT_EQ(c.run(), c.answer) << c.call;
        if (!c.answer) {
            EXPECT_EQ(r.m_component, component) << c.call;
            EXPECT_EQ(r.m_idName, idName) << c.call;
            EXPECT_EQ(r.m_idIndex, index) << c.call;
        }
    }
    // The id dataset a branch holds under another name is taken there; a frequency mode past the
    // two the branch lists is not.
    ASSERT_TRUE(f.r().SetBranch("/nodout_ssd"));
    EXPECT_TRUE(f.r().SetId("uid"));
    EXPECT_TRUE(f.r().SetFrequencyMode(2));
    EXPECT_EQ(r.m_freqModeIndex, 1);
    EXPECT_FALSE(f.r().SetFrequencyMode(3));
    EXPECT_FALSE(f.r().SetFrequencyMode(0));
    EXPECT_EQ(r.m_freqModeIndex, 1);
}

TEST(BinoutHostCalls, IsValidKnowsABinoutFamilyFromOtherArchives) {
    TempDir dir("binout_valid");
    BinoutBuilder b = NodeFamily();
    b.NextMember();
    AddBinoutBranch(b, BinoutBranchSpec{});  // "/nodout" again, in a second member
    const std::vector<std::string> members = b.Write(dir.path(), {"binout", "binout0001"});
    for (const std::string& m : members) EXPECT_TRUE(BinoutReader::IsValid(m.c_str())) << m;
    WriteConvertedArchive(dir.file("converted.zqda"));
    WriteIspgArchive(dir.file("run.ispg"));
    for (const char* other : {"converted.zqda", "run.ispg"}) {
        EXPECT_FALSE(BinoutReader::IsValid(dir.file(other).c_str())) << other;
    }
    EXPECT_FALSE(BinoutReader::IsValid(nullptr));
    EXPECT_FALSE(BinoutReader::IsValid(dir.file("missing").c_str()));
}

// The reader is built only on what IsValid accepts: a converted or ISPG archive holds no branch.
TEST(BinoutHostCalls, TheConstructorRefusesWhatIsValidRefuses) {
    TempDir dir("binout_valid");
    WriteConvertedArchive(dir.file("converted.zqda"));
    WriteIspgArchive(dir.file("run.ispg"));
    for (const char* other : {"converted.zqda", "run.ispg"}) {
        ASSERT_FALSE(BinoutReader::IsValid(dir.file(other).c_str())) << other;
        EXPECT_TRUE(zqtest::FailsWith<BinoutException>(
            [&] { BinoutReader r(dir.file(other).c_str()); }, -1,
            "File Open Failure! " + dir.file(other) + " is an archive that holds no binout branch"))
            << other;
    }
    const std::vector<std::string> members = NodeFamily().Write(dir.path(), {"binout0000"});
    ASSERT_TRUE(BinoutReader::IsValid(members[0].c_str()));
    EXPECT_NO_THROW(BinoutReader r(members[0].c_str()));
}

// The time axis, components and ids belong to a branch: before SetBranch, on the root and on a
// folder of branches ("/elout") they are refused (false, the caller's list as it was), while the
// folder still lists its branches and leads into them.
TEST(BinoutHostCalls, ListsOfABranchNeedABranch) {
    BinoutBuilder b = NodeFamily();
    BinoutBranchSpec shell;
    shell.path = "/elout/shell";
    AddBinoutBranch(b, shell);
    BinoutBranchSpec solid;
    solid.path = "/elout/solid";
    AddBinoutBranch(b, solid);
    OpenFamily f(b);
    const auto refused = [&](const char* where) {
        std::vector<double> x{7.0};
        Ids ids{7};
        BinoutStringArray components, names;
        EXPECT_FALSE(f.r().GetXArray(x)) << where;
        EXPECT_FALSE(f.r().GetId(ids)) << where;
        EXPECT_FALSE(f.r().GetId(names)) << where;
        EXPECT_FALSE(f.r().GetComponent(components)) << where;
        EXPECT_EQ(x, std::vector<double>{7.0}) << where;
        EXPECT_EQ(ids, Ids{7}) << where;
        EXPECT_EQ(components.size(), 0u) << where;
        EXPECT_EQ(names.size(), 0u) << where;
    };
    refused("before SetBranch");
    ASSERT_TRUE(f.r().SetBranch("/"));
    refused("the root");
    ASSERT_TRUE(f.r().SetBranch("/elout"));
    refused("/elout");
    BinoutStringArray below;
    ASSERT_TRUE(f.r().GetBranch(below));
    bool listsShell = false;
    for (unsigned long long i = 0; i < below.size(); ++i) listsShell = listsShell || std::string(below[i]) == "shell";
    EXPECT_TRUE(listsShell);
    ASSERT_TRUE(f.r().SetBranch("shell"));
    std::vector<double> x;
    Ids ids;
    BinoutStringArray components;
    EXPECT_TRUE(f.r().GetXArray(x));
    EXPECT_EQ(x.size(), 3u);
    EXPECT_TRUE(f.r().GetId(ids));
    EXPECT_EQ(ids, (Ids{101, 102, 103}));
    EXPECT_TRUE(f.r().GetComponent(components));
    EXPECT_GT(components.size(), 0u);
}

// A legend title the branch does not list selects nothing, as the other setters answer for an
// unknown name.
TEST(BinoutHostCalls, SetLegendRefusesATitleTheLegendDoesNotHold) {
    OpenFamily f(NodeFamily());
    BinoutReaderImp& r = f.imp();
    ASSERT_TRUE(f.r().SetBranch("/nodfor"));
    ASSERT_TRUE(f.r().SetLegend("rear"));
    const unsigned index = r.m_idIndex;
    EXPECT_FALSE(f.r().SetLegend("nosuch"));
    EXPECT_FALSE(f.r().SetLegend(""));
    EXPECT_EQ(r.m_idIndex, index);
    EXPECT_TRUE(f.r().SetLegend("front"));
    EXPECT_NE(r.m_idIndex, index);
}

// A FIFO blocks an open for reading until a writer comes: it is refused before anything opens it.
TEST(BinoutHostCalls, APathThatIsNotARegularFileIsRefusedWithoutBlocking) {
    TempDir dir("binout_fifo");
    const std::string fifo = dir.file("binout");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(EndsInTime([&] { return BinoutReader::IsValid(fifo.c_str()) ? 1 : 0; }));
    EXPECT_TRUE(EndsInTime([&] {
        const auto failure = zqtest::FailureOf<BinoutException>([&] { BinoutReader r(fifo.c_str()); });
        if (!failure) return 1;
        return failure->text == "File Open Failure! " + fifo + " is a FIFO, not a regular file" ? 0 : 2;
    }));
    // A sound member beside it: the FIFO is no member, and the family opens without touching it.
    BinoutBuilder b;
    AddBinoutBranch(b, BinoutBranchSpec{});
    const std::vector<std::string> members = b.Write(dir.path(), {"binout0001"});
    EXPECT_TRUE(EndsInTime([&] {
        BinoutReader r(members[0].c_str());
        return r.SetBranch("/nodout") ? 0 : 1;
    }));
}

// A branch that lacks what every binout branch holds refuses every list, through the public calls
// and the typed query alike, and leaves the caller's list as it was.
TEST(BinoutHostCalls, ADamagedBranchRefusesItsListsAndKeepsTheCallersList) {
    struct Case {
        const char* what;
        std::function<void(BinoutBuilder&)> add;
        bool damaged;
    } cases[] = {
        {"sound", [](BinoutBuilder&) {}, false},
        {"states without metadata", [](BinoutBuilder& b) { b.Reals("/nodout/d000001/time", {0.5}); }, true},
        {"a first state without its time",
         [](BinoutBuilder& b) {
             b.Ints("/nodout/metadata/ids", {1, 2});
             b.Reals("/nodout/d000001/x_displacement", {1, 2});
         },
         true},
        {"states after a gap at the first",
         [](BinoutBuilder& b) {
             b.Ints("/nodout/metadata/ids", {1, 2});
             b.Reals("/nodout/d000002/time", {1.0});
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BinoutBuilder b;
        if (!c.damaged) {
            BinoutBranchSpec spec;
            AddBinoutBranch(b, spec);
        }
        c.add(b);
        b.Ints("/glstat/metadata/title", {0});
        OpenFamily f(b);
        ASSERT_TRUE(f.r().SetBranch("/nodout"));
        Ids ids{7};
        std::vector<double> x{1.5};
        BinoutStringArray names;
        TextList(names).push_back("kept");
        EXPECT_EQ(f.r().GetId(ids), !c.damaged);
        EXPECT_EQ(f.r().GetXArray(x), !c.damaged);
        EXPECT_EQ(f.r().GetComponent(names), !c.damaged);
        std::vector<double> typedTime{2.5};
        Ids typedIds{9};
        EXPECT_EQ(f.r().GetData(BINOUT_NODOUT_TIME, reinterpret_cast<char*>(&typedTime), BINOUT_Parameter{}),
                  !c.damaged);
        EXPECT_EQ(f.r().GetData(BINOUT_NODOUT_IDS, reinterpret_cast<char*>(&typedIds), BINOUT_Parameter{}), !c.damaged);
        if (c.damaged) {
            EXPECT_EQ(ids, Ids{7});
            EXPECT_EQ(x, std::vector<double>{1.5});
            EXPECT_EQ(TextList(names), std::vector<std::string>{"kept"});
            EXPECT_EQ(typedTime, std::vector<double>{2.5});
            EXPECT_EQ(typedIds, Ids{9});
        } else {
            EXPECT_EQ(ids, (Ids{101, 102, 103}));
            EXPECT_EQ(x.size(), 3u);
            EXPECT_EQ(typedIds, ids);
        }
    }
}

// The writer keeps no directory without entries (a directory entered and left empty is not
// written): a "metadata" or a first state left empty lost its entries to damage. Here their
// table records are turned into records the reader skips.
TEST(BinoutHostCalls, AnEmptyMetadataOrFirstStateRefusesTheBranchLists) {
    BinoutBuilder b;
    AddBinoutBranch(b, BinoutBranchSpec{});
    OpenFamily f(b);
    f.reader.reset();
    const std::vector<std::uint8_t> intact = ReadFileBytes(f.members[0]);
    const std::vector<ZqdaEntry> entries = LocateEntries(intact);
    for (const char* emptied : {"/nodout/metadata/", "/nodout/d000001/"}) {
        SCOPED_TRACE(emptied);
        std::vector<std::uint8_t> bytes = intact;
        for (const ZqdaEntry& e : entries)
            if (e.inTable && e.record.cmd == 4 && e.path.rfind(emptied, 0) == 0) bytes[e.record.offset + 8] = 1;
        WriteFileBytes(f.members[0], bytes);
        BinoutReader r(f.members[0].c_str());
        ASSERT_TRUE(r.SetBranch("/nodout"));
        Ids ids{7};
        std::vector<double> x{1.5};
        BinoutStringArray names;
        TextList(names).push_back("kept");
        EXPECT_FALSE(r.GetId(ids));
        EXPECT_FALSE(r.GetXArray(x));
        EXPECT_FALSE(r.GetComponent(names));
        EXPECT_EQ(ids, Ids{7});
        EXPECT_EQ(x, std::vector<double>{1.5});
        EXPECT_EQ(TextList(names), std::vector<std::string>{"kept"});
    }
}
