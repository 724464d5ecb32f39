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
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/binout_builder.h"
#include "fixtures/child_process.h"
#include "fixtures/converted_archive_builder.h"
#include "fixtures/failure.h"
#include "fixtures/hdf5_file_builder.h"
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
// file).
std::string FailureTextUnprivileged(const std::function<void()>& open) {
    return zqtest::TextFromChild(zqtest::RunUnprivileged, [&] { return FailureText(open); });
}

// FailureText in a child that an alarm ends: an open that waited on a FIFO would hang the suite.
std::string FailureTextInTime(const std::function<void()>& open) {
    return zqtest::TextFromChild(
        [](const std::function<int()>& body) {
            return zqtest::RunInChild([&] {
                alarm(20);
                return body();
            });
        },
        [&] { return FailureText(open); });
}

// The first `bytes` bytes of `from`, written as `to`: a file cut short.
void CopyStart(const std::string& from, const std::string& to, std::size_t bytes) {
    std::ifstream in(from, std::ios::binary);
    std::vector<char> start(bytes);
    ASSERT_TRUE(in.read(start.data(), static_cast<std::streamsize>(bytes)));
    std::ofstream(to, std::ios::binary).write(start.data(), static_cast<std::streamsize>(bytes));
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

// Every reader, given what it cannot open, names the path and what is wrong with it after the
// text and code it documents: a missing path, a folder, a FIFO or a device (refused by stat,
// never opened), an empty file, a file of another kind, a file of its own kind cut short.
TEST(OpenRefusals, EachReaderNamesThePathAndWhatIsWrongWithIt) {
    zqtest::TempDir dir{"open_refusals"};
    const auto at = [&](const char* name) { return dir.file(name); };
    ASSERT_EQ(mkdir(at("folder").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
    { std::ofstream empty(at("empty")); }
    ASSERT_GE(zqtest::WritePlotFamily(zqtest::PlotFamilySpec(), at("plot")).size(), 1u);
    ASSERT_EQ(mkdir(at("h5").c_str(), 0755), 0);
    const std::string h5 = zqtest::ExportPlotFamily(zqtest::PlotFamilySpec(), at("h5"), false, false, 0.0f);
    const std::string h5Bytes = std::to_string(std::filesystem::file_size(h5));
    CopyStart(h5, at("cut.h5"), 2000);
    CopyStart(h5, at("signature.h5"), 8);
    zqtest::WriteConvertedArchive(at("model.zqda"));
    CopyStart(at("model.zqda"), at("short.zqda"), 20);
    ASSERT_EQ(mkdir(at("bo").c_str(), 0755), 0);
    zqtest::BinoutBuilder family;
    zqtest::AddBinoutBranch(family, zqtest::BinoutBranchSpec());
    ASSERT_EQ(family.Write(at("bo"), {"binout"}).size(), 1u);
    CopyStart(at("bo/binout"), at("cutbin"), 20);
    // Cut past the records a member begins with: its symbol table lay past the cut.
    CopyStart(at("model.zqda"), at("cut40.zqda"), 40);
    CopyStart(at("bo/binout"), at("cutbin40"), 40);
    // A link to itself; a chain of 41 links to a file, one more than the system follows.
    ASSERT_EQ(symlink(at("loop").c_str(), at("loop").c_str()), 0);
    ASSERT_EQ(symlink(at("model.zqda").c_str(), at("chain40").c_str()), 0);
    for (int k = 39; k >= 0; --k)
        ASSERT_EQ(symlink(at(("chain" + std::to_string(k + 1)).c_str()).c_str(),
                          at(("chain" + std::to_string(k)).c_str()).c_str()),
                  0);
    std::ofstream(at("model.k")) << "*KEYWORD\n" << std::string(300, '$') << "\n*END\n";

    const std::string missing = " cannot be opened because the path is not found";
    const std::string loop = " cannot be opened because its links go round in a loop";
    const std::string chain = " cannot be opened because it is reached through more links than the system follows";
    const struct {
        std::string path;
        std::string zqda;    // "v7zqda": "10 files not found; "<path>" <what>;"
        std::string hdf5;    // "v7hdf5": "2 H5Fopen failed: <path> <what>!"
        std::string binout;  // BinoutReader: "-1 <its text> <path> <what>"
    } cases[] = {
        {at("missing"), missing, missing, "Filename Not Found!" + missing},
        {at("folder"), " is a folder", " is a folder", "File Open Failure! is a folder"},
        {at("fifo"), " is a FIFO, not a regular file", " is a FIFO, not a regular file",
         "File Open Failure! is a FIFO, not a regular file"},
        {"/dev/null", " is a device, not a regular file", " is a device, not a regular file",
         "File Open Failure! is a device, not a regular file"},
        {at("empty"), " is empty", " is empty, not an HDF5 file", "File Open Failure! is empty"},
        {at("plot"), " is a plot database base", " is a plot database base, not an HDF5 file",
         "File Open Failure! is not a binout file"},
        {h5, " is an HDF5 file", "", "File Open Failure! is an HDF5 file"},
        {at("model.zqda"), "", " is an archive file, not an HDF5 file",
         "File Open Failure! is an archive that holds no binout branch"},
        {at("cut.h5"), " is an HDF5 file", " is cut short: 2000 bytes of the " + h5Bytes + " its superblock names",
         "File Open Failure! is an HDF5 file"},
        {at("signature.h5"), " is an HDF5 file", " is cut short: 8 bytes, too few for its superblock",
         "File Open Failure! is an HDF5 file"},
        {at("short.zqda"), " is cut short: 20 bytes", " is an archive file, not an HDF5 file",
         "File Open Failure! is cut short: 20 bytes"},
        {at("cutbin"), " is cut short: 20 bytes", " is an archive file, not an HDF5 file",
         "File Open Failure! is cut short: 20 bytes"},
        {at("cut40.zqda"), " is cut short: 40 bytes", " is an archive file, not an HDF5 file",
         "File Open Failure! is cut short: 40 bytes"},
        {at("cutbin40"), " is cut short: 40 bytes", " is an archive file, not an HDF5 file",
         "File Open Failure! is cut short: 40 bytes"},
        {at("loop"), loop, loop, "Filename Not Found!" + loop},
        {at("chain0"), chain, chain, "Filename Not Found!" + chain},
        {at("model.k"), " is named as a keyword input or a plot file, not an archive member", " is not an HDF5 file",
         "File Open Failure! is not a binout file"},
    };
    // The binout text puts the path after its own words: "File Open Failure! <path> is ...".
    const auto binoutText = [](const std::string& path, const std::string& text) {
        const std::size_t cut = text.find('!') + 1;
        return "-1 " + text.substr(0, cut) + " " + path + text.substr(cut);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FailureTextInTime([&] { ReadStates(c.path, "v7zqda"); }),
                  c.zqda.empty() ? "none" : "10 files not found; \"" + c.path + "\"" + c.zqda + ";");
        EXPECT_EQ(FailureTextInTime([&] { ReadStates(c.path, "v7hdf5"); }),
                  c.hdf5.empty() ? "none" : "2 H5Fopen failed: " + c.path + c.hdf5 + "!");
        EXPECT_EQ(FailureTextInTime([&] { ReadTimes(c.path); }), binoutText(c.path, c.binout));
    }
    // Each sound file still opens as what it is.
    EXPECT_EQ(FailureText([&] { ReadTimes(at("bo/binout")); }), "none");
    EXPECT_EQ(FailureText([&] { ReadStates(at("plot"), "v7plot"); }), "none");
}
