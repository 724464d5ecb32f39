// Failures in the middle of a write: the host receives the very exception, the text is on
// standard error, and nothing of the unfinished archive is left.

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/resource.h>

#include <zqreader/exceptions.h>
#include <zqreader/readerimp.h>
#include <zqreader/zqda.h>
#include <zqreader/zqda_writer.h>

#include "v7plotreader_cxx/reader_access.h"
#include "writer_harness.h"
#include "fixtures/failure.h"

namespace {

// Makes conversions fail at chosen points and checks what the host, the console and the folder are
// left with. FaultyReader sits between the writer and a real reader: V7plotReaderAccess::Make
// wraps it in a V7plotReader, and the writer's value reads then pass through its GetData. Other
// tests limit the file size of the process or pass a reader of another kind. Injected is a type of
// the tests' own, so catching it at the host shows that the writer did not translate it.
struct Injected : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Forwards to a real reader; from state `fromState` on, type `type` throws or answers false.
struct FaultyReader : V7plotReaderImp {
    // Not owned: the family whose reader this points to must outlive the faulty reader, which is
    // why the tests declare the family first.
    V7plotReaderImp* inner;
    V7P_DataType type;
    // Counted from 0, unlike the progress messages: fromState 1 fails while "Writing state 2
    // data..." is the latest message.
    int fromState;
    bool throwIt;
    // Takes precedence over throwIt, and is set after construction by the test that needs it.
    bool raw = false;
    FaultyReader(V7plotReaderImp* inner, V7P_DataType type, int fromState, bool throwIt)
        : inner(inner), type(type), fromState(fromState), throwIt(throwIt) {}
    bool GetData(V7P_DataType t, char* buf, const V7P_Parameter& p, bool d) override {
        if (t == type && p.ist >= fromState) {
            if (raw) throw V7plotExceptionRaw("raw failure", 8);
            if (throwIt) throw Injected("injected failure");
            // The buffer is left untouched, so a caller that ignored the answer would go on with
            // whatever the buffer held before.
            return false;
        }
        return inner->GetData(t, buf, p, d);
    }
    // Lengths always come from the real reader, so the failure strikes when values are read and
    // not when buffers are sized.
    long long GetDataLength(V7P_DataType t, const V7P_Parameter& p) override { return inner->GetDataLength(t, p); }
};

TEST(WriterFailures, AReaderExceptionMidStateReachesTheHostUnchanged) {
    zqtest::ConvertedFamily f;
    V7plotReader faulty =
        V7plotReaderAccess::Make(std::make_shared<FaultyReader>(f.plot->getImp(), V7P_SHELL_STRESS, 2, true));
    testing::internal::CaptureStderr();
    // A kind without a code: the capture answers code -1.
    EXPECT_TRUE(zqtest::FailsWith<Injected>(
        [&] {
            // This test goes through the writer class itself, as a host may; the next two go
            // through WriteZqdaFile.
            ZQDAv7Wrtier writer(&faulty, f.archivePath.c_str());
            writer.WriteFile(f.configPath);
        },
        -1, "injected failure"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "injected failure\n");
    // Nothing of the unfinished archive is left: no member, no folder it was written in.
    for (const auto& e : std::filesystem::directory_iterator(f.dir.path())) {
        const std::string name = e.path().filename().string();
        // Only the family's own files may remain. No configuration is written in this test, as
        // config.json would lie in the same folder and fail the check.
        EXPECT_TRUE(name.rfind("model.v7p", 0) == 0) << name;
    }
}

TEST(WriterFailures, AValueReadThatAnswersFalseIsCodeTenNotZeros) {
    zqtest::ConvertedFamily f;
    V7plotReader faulty =
        V7plotReaderAccess::Make(std::make_shared<FaultyReader>(f.plot->getImp(), V7P_BEAM_AXIAL_FORCE, 0, false));
    testing::internal::CaptureStderr();
    // A false answer carries no exception, so the writer has to raise its own; only a part of its
    // text is compared.
    EXPECT_TRUE(zqtest::FailsContaining<ZQDAWriterException>(
        [&] { faulty.WriteZqdaFile(f.archivePath.c_str(), f.configPath.c_str()); }, 10, "302"));
    testing::internal::GetCapturedStderr();
}

TEST(WriterFailures, TheReadersConsoleIsQuietButItsExceptionTextStays) {
    zqtest::ConvertedFamily f;
    auto imp = std::make_shared<FaultyReader>(f.plot->getImp(), V7P_SHELL_STRESS, 1, true);
    imp->raw = true;
    V7plotReader faulty = V7plotReaderAccess::Make(imp);
    // The reader's messages are switched on, so a quiet console cannot be explained by the message
    // level.
    faulty.SetMessageLevel(V7P_MESSAGE_NORMAL);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const auto failure = zqtest::FailureOf([&] { faulty.WriteZqdaFile(f.archivePath.c_str(), f.configPath.c_str()); });
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(failure && failure->text == "raw failure") << testing::PrintToString(failure);
    EXPECT_EQ(err, "raw failure\n");
    EXPECT_EQ(out.find("raw failure"), std::string::npos) << out;
    EXPECT_NE(out.find("Writing state 2 data..."), std::string::npos);
}

TEST(WriterFailures, AShortWriteIsCodeTenNeverSuccess) {
    // The family is written before the limit is in force, otherwise building it would hit the
    // limit and not the conversion.
    zqtest::ConvertedFamily f;
    struct Limit {
        rlimit saved{};
        void (*handler)(int);
        Limit() {
            getrlimit(RLIMIT_FSIZE, &saved);
            // The default action of SIGXFSZ ends the process. Ignored, it lets the write past the
            // limit return an error that the writer can report.
            handler = std::signal(SIGXFSZ, SIG_IGN);
            rlimit small = saved;
            // Only the soft limit is lowered; with the hard limit unchanged, the destructor can
            // raise it again without special rights.
            small.rlim_cur = 4096;
            setrlimit(RLIMIT_FSIZE, &small);
        }
        ~Limit() {
            setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, handler);
        }
    };
    testing::internal::CaptureStderr();
    std::optional<zqtest::Failure> failure;
    {
        // The block ends the limit before the captured text is collected and results are reported,
        // so the test's own files are not cut short.
        Limit limit;
        failure = zqtest::FailureOf<ZQDAWriterException>([&] { f.Convert(); });
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(failure && failure->code == 10) << testing::PrintToString(failure) << " " << err;
}

}  // namespace

// Only a plot database family converts, and its converted archive again (to the same bytes); the
// reader of an HDF5 export or an ISPG archive is refused with that text, before anything is made
// or printed.
TEST(WriterFailures, ReadersOfOtherKindsAreRefusedWithTheKindsThatConvert) {
    zqtest::ConvertedFamily f;
    testing::internal::CaptureStdout();
    const bool converted = f.Convert();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(converted);
    const std::string exported = f.dir.file("model.h5");
    ASSERT_TRUE(f.plot->WriteHdf5File(exported.c_str(), false, false, 0.0f));
    const auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };

    // A second path is needed because the first archive is the source being read.
    const std::string again = f.dir.file("again.zqda");
    V7plotReader archive(f.archivePath.c_str(), "v7zqda");
    testing::internal::CaptureStdout();
    const bool reconverted = archive.WriteZqdaFile(again.c_str(), f.configPath.c_str());
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(reconverted);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two whole binary files.
    EXPECT_TRUE(bytes(again) == bytes(f.archivePath));

    // The ISPG case opens the very archive that was just converted as "v7zqda", so it is the
    // reader's kind that decides the refusal, not the file.
    const struct {
        const char* kind;
        std::string path;
    } others[] = {{"v7hdf5", exported}, {"v7ispg", f.archivePath}};
    for (const auto& other : others) {
        for (bool hostsWriter : {false, true}) {
            SCOPED_TRACE(std::string(other.kind) + (hostsWriter ? ", the host's writer" : ", WriteZqdaFile"));
            // Opened before the captures start, so anything printed while opening does not count
            // as output of the refused conversion.
            V7plotReader reader(other.path.c_str(), other.kind);
            // Both ways of converting share this target for a kind, so a file left by the first
            // would also fail the second.
            const std::string target = f.dir.file(std::string(other.kind) + ".zqda");
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            const auto failure = zqtest::FailureOf<ZQDAWriterException>([&] {
                if (hostsWriter)
                    ZQDAv7Wrtier(&reader, target.c_str()).WriteFile(f.configPath);
                else
                    reader.WriteZqdaFile(target.c_str(), f.configPath.c_str());
            });
            const std::string printed = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
            EXPECT_EQ(failure, (zqtest::Failure{10,
                                                "only a \"v7plot\" reader (a plot database family) can be converted to "
                                                "an archive, or a \"v7zqda\" reader of one it wrote;"}));
            EXPECT_EQ(printed, "");
            EXPECT_FALSE(std::filesystem::exists(target));
        }
    }
}
