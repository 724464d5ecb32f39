// What a reader says when it cannot open what it was given: the path and the reason, at open. A
// file the user may not read is not "read-only"; a path whose folder is a file, an archive of
// another kind, each names itself rather than failing later, or with no reason.

#include <gtest/gtest.h>

#include <zqreader/binout.h>
#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/binout_builder.h"
#include "fixtures/child_process.h"
#include "fixtures/converted_archive_builder.h"
#include "fixtures/failure.h"
#include "fixtures/ispg_archive_builder.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/zqda_writer_fixture.h"

namespace {

// The failure `open` raises, as "code text" ("none" when it raises nothing).
std::string FailureText(const std::function<void()>& open) {
    const auto f =
        zqtest::FailureOf<BinoutException, V7plotException, ZQDAWriterException, V7ISPGReaderException>(open);
    return f ? std::to_string(f->code) + " " + f->text : std::string("none");
}

// FailureText in a child without root's rights (the suite runs as root in CI, and root reads any
// file): the child's answer comes back through a pipe.
std::string FailureTextUnprivileged(const std::function<void()>& open) {
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    const zqtest::ChildEnd end = zqtest::RunUnprivileged([&] {
        close(fds[0]);
        const std::string text = FailureText(open);
        const bool whole = write(fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        close(fds[1]);
        return whole ? 0 : 1;
    });
    close(fds[1]);
    std::string text;
    char piece[512];
    for (ssize_t n; (n = read(fds[0], piece, sizeof piece)) > 0;) text.append(piece, static_cast<std::size_t>(n));
    close(fds[0]);
    if (!end.exited || end.status != 0) return "child ended with " + std::to_string(end.status);
    return text;
}

void ReadStates(const std::string& path, const char* type) {
    V7plotReader reader(path.c_str(), type);
    reader.GetDataInt(V7P_NUM_STATES, V7P_Parameter());
}

void ReadTimes(const std::string& path) {
    BinoutReader reader(path.c_str());
    std::vector<double> x;
    reader.SetBranch("/nodout");
    reader.GetXArray(x);
}

}  // namespace

// A base, a member or a continuation file the user may not read: the reader names it and says so
// when it opens, with the code its constructor documents (4 "v7plot", 10 "v7zqda").
TEST(OpenRefusals, AFileTheUserMayNotReadIsNamedAtOpen) {
    zqtest::TempDir dir{"open_refusals"};
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    zqtest::PlotFamilySpec plot;
    plot.statesPerMember = 1;
    for (const char* base : {"plot", "plotm"}) ASSERT_GE(zqtest::WritePlotFamily(plot, dir.file(base)).size(), 3u);
    zqtest::ConvertedArchiveSpec archive;
    archive.maxMemberSize = 20000;
    for (const char* name : {"whole.zqda", "base.zqda", "member.zqda"}) zqtest::WriteConvertedArchive(dir.file(name), archive);
    zqtest::BinoutBuilder family;
    zqtest::BinoutBranchSpec branch;
    branch.continueAt = 2;
    zqtest::AddBinoutBranch(family, branch);
    for (const char* base : {"binout", "bo"}) {
        const std::string b = base;
        ASSERT_EQ(family.Write(dir.path(), {b, b + "0001"}).size(), 2u);
    }

    const struct {
        std::string locked;          // the file made unreadable
        std::function<void()> open;  // what the host does
        std::string text;            // what it is told
    } cases[] = {
        {dir.file("plot"), [&] { ReadStates(dir.file("plot"), "v7plot"); },
         "4 V7plotReader encounters an error when open " + dir.file("plot") + " because the user may not read it\n"},
        {dir.file("plotm01"), [&] { ReadStates(dir.file("plotm"), "v7plot"); },
         "4 V7plotReader encounters an error when open " + dir.file("plotm01") + " because the user may not read it\n"},
        {dir.file("base.zqda"), [&] { ReadStates(dir.file("base.zqda"), "v7zqda"); },
         "10 archive file \"" + dir.file("base.zqda") + "\" cannot be opened because the user may not read it;"},
        {dir.file("member.zqda%001"), [&] { ReadStates(dir.file("member.zqda"), "v7zqda"); },
         "10 archive file \"" + dir.file("member.zqda%001") + "\" cannot be opened because the user may not read it;"},
        {dir.file("binout"), [&] { ReadTimes(dir.file("binout0001")); },
         "-1 File Open Failure! " + dir.file("binout") + " cannot be opened because the user may not read it"},
        {dir.file("bo0001"), [&] { ReadTimes(dir.file("bo")); },
         "-1 File Open Failure! " + dir.file("bo0001") + " cannot be opened because the user may not read it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locked);
        ASSERT_EQ(access(c.locked.c_str(), F_OK), 0);
        // Readable, each opens and reads.
        EXPECT_EQ(FailureTextUnprivileged(c.open), "none");
        ASSERT_EQ(chmod(c.locked.c_str(), 0), 0);
        EXPECT_EQ(FailureTextUnprivileged(c.open), c.text);
        ASSERT_EQ(chmod(c.locked.c_str(), 0644), 0);
    }
    // IsValid answers as the constructor does.
    const auto valid = [&] { return BinoutReader::IsValid(dir.file("bo").c_str()) ? 1 : 0; };
    EXPECT_EQ(zqtest::RunUnprivileged(valid).status, 1);
    ASSERT_EQ(chmod(dir.file("bo0001").c_str(), 0), 0);
    EXPECT_EQ(zqtest::RunUnprivileged(valid).status, 0);
    ASSERT_EQ(chmod(dir.file("bo0001").c_str(), 0644), 0);
    // A sound archive beside them still opens for anyone.
    EXPECT_EQ(FailureTextUnprivileged([&] { ReadStates(dir.file("whole.zqda"), "v7zqda"); }), "none");
}

// A base path whose last folder is a file (a trailing "/") names the reason; an archive of
// another kind is refused when the "v7zqda" reader opens it, naming what it is, instead of every
// request saying "do not exist the state, ist = 0".
TEST(OpenRefusals, APathOrArchiveOfTheWrongKindIsNamedAtOpen) {
    zqtest::TempDir dir{"open_refusals"};
    ASSERT_GE(zqtest::WritePlotFamily(zqtest::PlotFamilySpec(), dir.file("plot")).size(), 1u);
    zqtest::WriteIspgArchive(dir.file("ispg.out"));
    zqtest::BinoutBuilder family;
    zqtest::AddBinoutBranch(family, zqtest::BinoutBranchSpec());
    ASSERT_EQ(family.Write(dir.path(), {"binout"}).size(), 1u);
    zqtest::WriteConvertedArchive(dir.file("model.zqda"));

    const std::string trailing = dir.file("plot") + "/";
    EXPECT_EQ(FailureText([&] { ReadStates(trailing, "v7plot"); }),
              "4 V7plotReader encounters an error when open " + trailing +
                  " because a name on the path that must be a folder is a file\n");
    EXPECT_EQ(FailureText([&] { ReadStates(dir.file("ispg.out"), "v7zqda"); }),
              "10 \"" + dir.file("ispg.out") +
                  "\" is an ISPG archive, not a converted plot archive: open it as \"v7ispg\";");
    EXPECT_EQ(FailureText([&] { ReadStates(dir.file("binout"), "v7zqda"); }),
              "10 \"" + dir.file("binout") +
                  "\" is a binout member, not a converted plot archive: open it with BinoutReader;");
    // The "v7ispg" reader names a binout member alike, rather than answering false to every request.
    EXPECT_EQ(FailureText([&] { ReadStates(dir.file("binout"), "v7ispg"); }),
              "10 \"" + dir.file("binout") + "\" is a binout member, not an ISPG archive: open it with BinoutReader;");
    // A converted archive still opens as "v7ispg", as documented: its ISPG items answer false.
    EXPECT_EQ(FailureText([&] { V7plotReader r(dir.file("model.zqda").c_str(), "v7ispg"); }), "none");
    // An archive of no kind either reader knows still says what it lacks.
    {
        zqtest::ZqdaWriter w(dir.file("other.zqda"));
        w.Cd("/misc");
        w.Write("values", ZQDA_I4, std::vector<std::int32_t>{7});
        w.Close();
    }
    EXPECT_EQ(FailureText([&] { ReadStates(dir.file("other.zqda"), "v7zqda"); }),
              "10 \"" + dir.file("other.zqda") +
                  "\" is not a converted plot archive: it holds no \"/state_block/statenums\";");
    // An archive whose state count lay in a file that is gone says so rather than "not a
    // converted plot archive".
    {
        zqtest::ZqdaWriter w(dir.file("cut.zqda"));
        w.SetMaxSize(4096);
        w.Cd("/part");
        w.Write("nums", ZQDA_I4, std::vector<std::int32_t>{1});
        w.Write("fill", ZQDA_I1, std::vector<char>(8192, 'x'));
        w.Cd("/state_block");
        w.Write("statenums", ZQDA_I4, std::vector<std::int32_t>{1});
        w.Close();
    }
    EXPECT_EQ(FailureText([&] { ReadStates(dir.file("cut.zqda"), "v7zqda"); }), "none") << "the sound one opens";
    ASSERT_EQ(truncate(dir.file("cut.zqda%001").c_str(), 0), 0);
    EXPECT_EQ(FailureText([&] { ReadStates(dir.file("cut.zqda"), "v7zqda"); }),
              "10 \"" + dir.file("cut.zqda") +
                  "\" holds no \"/state_block/statenums\": a file of the archive is damaged or missing;");
    // Each still opens as what it is.
    EXPECT_EQ(FailureText([&] { ReadStates(dir.file("model.zqda"), "v7zqda"); }), "none");
    EXPECT_EQ(FailureText([&] { ReadTimes(dir.file("binout")); }), "none");
    EXPECT_EQ(FailureText([&] { ReadStates(dir.file("plot"), "v7plot"); }), "none");
    {
        V7plotReader ispg(dir.file("ispg.out").c_str(), "v7ispg");
        EXPECT_GT(ispg.GetDataInt(V7P_ISPG_NUM_STATES, V7P_Parameter()), 0);
    }
}

// A file opened as "v7hdf5" that is missing, empty or of another kind, and a folder opened as
// "v7plot", are named with what is wrong, with the code each reader documents (2 and 4), instead
// of "H5Fopen failed" with no reason or a folder taken for an unrecognised plot file.
TEST(OpenRefusals, WhatIsWrongWithTheFileIsSaidAtOpen) {
    zqtest::TempDir dir{"open_refusals"};
    { std::ofstream empty(dir.file("empty.h5")); }
    std::ofstream(dir.file("text.h5")) << "this is no HDF5 file, though its name says so\n";
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);

    const std::string h5 = "2 H5Fopen failed: ";
    EXPECT_EQ(FailureText([&] { ReadStates(dir.file("missing.h5"), "v7hdf5"); }),
              h5 + dir.file("missing.h5") + " cannot be opened because the path is not found!");
    EXPECT_EQ(FailureText([&] { ReadStates(dir.file("empty.h5"), "v7hdf5"); }),
              h5 + dir.file("empty.h5") + " is empty, not an HDF5 file!");
    EXPECT_EQ(FailureText([&] { ReadStates(dir.file("text.h5"), "v7hdf5"); }),
              h5 + dir.file("text.h5") + " is not an HDF5 file!");
    // A folder is no regular file, as a FIFO is not.
    for (const char* name : {"folder", "fifo"})
        EXPECT_EQ(FailureText([&] { ReadStates(dir.file(name), "v7plot"); }),
                  "4 V7plotReader encounters an error when open " + dir.file(name) + " because it is not a regular file\n")
            << name;
}
