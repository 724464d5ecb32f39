// Refused paths and failed writes: code 2, never true, nothing of the host's left changed.
#include "hdf5_test_util.h"

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fixtures/child_process.h"
#include "fixtures/scripted_reader.h"
#include "fixtures/temp_dir.h"
#include "fixtures/failure.h"
#include "v7plotreader_cxx/reader_access.h"

namespace {

using hdf5_test::Contents;
using hdf5_test::Entries;

// A model whose one item makes the file as big as it holds values.
std::shared_ptr<zqtest::ScriptedReader> BigModel(int values) { return hdf5_test::OneItemModel(values); }

struct HostState {
    H5E_auto2_t func = nullptr;
    void* data = nullptr;
    static HostState Now() {
        HostState s;
        H5Eget_auto2(H5E_DEFAULT, &s.func, &s.data);
        return s;
    }
    bool operator==(const HostState& o) const { return func == o.func && data == o.data; }
};

TEST(WriterFailures, RefusedPathsCreateNothing) {
    zqtest::TempDir dir("hdf5_paths");
    V7plotReader reader = V7plotReaderAccess::Make(BigModel(4));
    // Each refusal says why.
    const std::string missing = dir.file("no/such/dir/x.h5");
    const auto absent = zqtest::FailureOf([&] { reader.WriteHdf5File(missing.c_str(), false, false, 0.0f); });
    EXPECT_TRUE(absent && absent->code == 2 &&
                hdf5_test::FailedToCreate(absent->text, missing, "its folder \"" + dir.file("no/such/dir") + "\" does not exist"))
        << testing::PrintToString(absent);
    const auto folder = zqtest::FailureOf([&] { reader.WriteHdf5File(dir.path().c_str(), false, false, 0.0f); });
    EXPECT_TRUE(folder && folder->code == 2 && hdf5_test::FailedToCreate(folder->text, dir.path(), ""))
        << testing::PrintToString(folder);
    EXPECT_TRUE(
        zqtest::FailsWith([&] { reader.WriteHdf5File("", false, false, 0.0f); }, 2, "Failed to create : no file name"));
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{});
    // A backslash is part of the name here: the file lands beside the temporary folder.
    const std::string besideDir = dir.path() + "\\x.h5";
    EXPECT_EQ(zqtest::FailureOf([&] { reader.WriteHdf5File(besideDir.c_str(), false, false, 0.0f); }), std::nullopt);
    // The folder's clean-up misses a file beside it.
    std::remove(besideDir.c_str());
}

// A name without a directory part is a file of the working folder, for the writer and the reader.
TEST(WriterFailures, BareNameIsAFileOfTheWorkingFolder) {
    zqtest::TempDir dir("hdf5_bare");
    V7plotReader reader = V7plotReaderAccess::Make(BigModel(4));
    char* here = getcwd(nullptr, 0);
    ASSERT_NE(here, nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    { std::ofstream("conv.h5") << "older"; }
    bool answered = false;
    const auto written = zqtest::FailureOf([&] { answered = reader.WriteHdf5File("conv.h5", false, false, 0.0f); });
    int states = -1;
    const auto opened = zqtest::FailureOf([&] {
        V7plotReader back("conv.h5", "v7hdf5");
        back.GetData(V7P_NUM_STATES, reinterpret_cast<char*>(&states), V7P_Parameter(), false);
    });
    const auto missing = zqtest::FailureOf([&] { V7plotReader("missing.h5", "v7hdf5"); });
    ASSERT_EQ(chdir(here), 0);
    std::free(here);
    EXPECT_EQ(written, std::nullopt);
    EXPECT_TRUE(answered);
    EXPECT_EQ(opened, std::nullopt);
    EXPECT_EQ(states, 1);
    EXPECT_TRUE(missing && missing->code == 2 && !missing->text.empty()) << testing::PrintToString(missing);
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"conv.h5"});
}

// In a child without root's rights, so that the folder's mode binds when the suite runs as root.
TEST(WriterFailures, UnwritableDirectory) {
    zqtest::TempDir dir("hdf5_ro");
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    const std::string path = dir.file("x.h5");
    const zqtest::ChildEnd child = zqtest::RunUnprivileged([&] {
        V7plotReader reader = V7plotReaderAccess::Make(BigModel(4));
        const HostState before = HostState::Now();
        const auto failure = zqtest::FailureOf([&] { reader.WriteHdf5File(path.c_str(), false, false, 0.0f); });
        if (!failure || failure->code != 2 || !hdf5_test::FailedToCreate(failure->text, path, std::strerror(EACCES))) {
            std::fprintf(stderr, "%s\n", testing::PrintToString(failure).c_str());
            return 1;
        }
        return HostState::Now() == before ? 0 : 2;
    });
    chmod(dir.path().c_str(), 0700);
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{});
}

TEST(WriterFailures, ShortWriteEndsWithCodeTwoAndRestoresTheHost) {
    zqtest::TempDir dir("hdf5_short");
    V7plotReader reader = V7plotReaderAccess::Make(BigModel(1 << 20));  // 4 MiB of values
    reader.SetMessageLevel(static_cast<V7P_MessageType>(2));
    const HostState before = HostState::Now();
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool answered = false;
    const auto failure =
        zqtest::FailureOf([&] { answered = reader.WriteHdf5File(dir.file("short.h5").c_str(), false, false, 0.0f); });
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(failure && failure->code == 2 && !failure->text.empty()) << testing::PrintToString(failure);
    EXPECT_FALSE(answered);
    EXPECT_EQ(reader.GetMessageLevel(), 2);
    EXPECT_TRUE(HostState::Now() == before);
}

TEST(WriterFailures, RequiredAnswersRefusedEndTheWrite) {
    zqtest::TempDir dir("hdf5_refused");
    auto imp = BigModel(4);
    imp->answers.erase(V7P_NEW_GEOM_STATE);
    V7plotReader reader = V7plotReaderAccess::Make(imp);
    EXPECT_TRUE(zqtest::FailsWith([&] { reader.WriteHdf5File(dir.file("x.h5").c_str(), false, false, 0.0f); }, 2));
    imp->answers.erase(V7P_NUM_STATES);
    EXPECT_TRUE(zqtest::FailsWith([&] { reader.WriteHdf5File(dir.file("y.h5").c_str(), false, false, 0.0f); }, 2));
    // An item the source says it does not hold (its flag false) is left out.
    auto absent = BigModel(4);
    absent->answers[V7P_HAS_NODE_TEMPERATURE_DIVIDE_TIME] = {true, zqtest::BytesOf<char>({0})};
    V7plotReader quiet = V7plotReaderAccess::Make(absent);
    EXPECT_TRUE(quiet.WriteHdf5File(dir.file("z.h5").c_str(), false, false, 0.0f));
    {
        hdf5_test::OpenFile f(dir.file("z.h5"));
        EXPECT_TRUE(hdf5_test::Exists(f.id(), "/states/0"));
        EXPECT_FALSE(hdf5_test::Exists(f.id(), "/states/0/V7P_NODE_TEMPERATURE_DIVIDE_TIME"));
    }
    EXPECT_FALSE(absent->Asked(V7P_NODE_TEMPERATURE_DIVIDE_TIME));
    // One whose flag says it is held ends the export whenever its read fails or gives nothing:
    // the source failed (its files closed or short: 4, 10), or refuses what it declared (3, 6, 8,
    // 9, or a false answer). The file there stays as it was. A node vector alike, whose flag the
    // file does not keep (a reader of the file then knows it held from the control words).
    const std::string before = Contents(dir.file("z.h5"));
    const std::pair<V7P_DataType, std::string> items[] = {
        {V7P_NODE_TEMPERATURE_DIVIDE_TIME, "V7P_NODE_TEMPERATURE_DIVIDE_TIME"},
        {V7P_NODE_VELOCITIES, "V7P_NODE_VELOCITIES"}};
    for (const auto& [held, name] : items) {
        for (int code : {0, 3, 4, 6, 8, 9, 10}) {
            SCOPED_TRACE(name + " " + std::to_string(code));
            auto broken = BigModel(4);
            broken->answers[V7P_HAS_NODE_VELOCITIES] = {true, zqtest::BytesOf<char>({1})};
            broken->answers[V7P_NODE_VELOCITIES] = {true, std::vector<char>(12 * 4, '\0')};
            broken->lengths[V7P_NODE_VELOCITIES] = 4;
            if (code == 0)
                broken->answers[held].ok = false;
            else
                broken->fail = [code, type = held](V7P_DataType asked) {
                    if (asked == type) throw V7plotException("", code);
                };
            V7plotReader reader = V7plotReaderAccess::Make(broken);
            bool answered = false;
            const std::string why = code == 0 ? ": the source holds it but gave nothing"
                                              : " (code " + std::to_string(code) + ")";
            EXPECT_TRUE(zqtest::FailsWith(
                [&] { answered = reader.WriteHdf5File(dir.file("z.h5").c_str(), false, false, 0.0f); }, 2,
                name + " could not be read" + why));
            EXPECT_FALSE(answered);
            EXPECT_TRUE(Contents(dir.file("z.h5")) == before);
            EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"z.h5"}));
        }
    }
}

// The export of a model too large for the file-size limit, over an existing export, in a child
// process that then ends through the library's own shutdown: what the child saw, its exit status
// and what it printed.
struct ChildExport {
    int status = -1;
    std::string printed;
};

ChildExport ExportInChild(const std::string& target, bool compress, const std::string& log) {
    std::cout.flush();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(out, 2);
        V7plotReader reader = V7plotReaderAccess::Make(BigModel(1 << 20));
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit small;
        getrlimit(RLIMIT_FSIZE, &small);
        small.rlim_cur = 16 * 1024;
        setrlimit(RLIMIT_FSIZE, &small);
        bool answered = false;
        const auto failure =
            zqtest::FailureOf([&] { answered = reader.WriteHdf5File(target.c_str(), compress, false, 0.0f); });
        std::printf("thrown %d %s\n", failure ? failure->code : -1, failure ? failure->text.c_str() : "");
        // exit, not _exit: the library's shutdown runs, where a file left open used to crash.
        std::exit(!answered && failure && failure->code == 2 && !failure->text.empty() ? 0 : 3);
    }
    ChildExport child;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid) child.status = status;
    std::ifstream in(log);
    child.printed.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return child;
}

TEST(WriterFailures, FileSizeLimitKeepsTheOldFileAndTheHostEndsNormally) {
    for (bool compress : {false, true}) {
        zqtest::TempDir dir("hdf5_limit");
        zqtest::TempDir logs("hdf5_limit_log");
        const std::string target = dir.file("out.h5");
        V7plotReader small = V7plotReaderAccess::Make(BigModel(4));
        ASSERT_TRUE(small.WriteHdf5File(target.c_str(), compress, false, 0.0f));
        const std::string before = Contents(target);
        const ChildExport child = ExportInChild(target, compress, logs.file("child.txt"));
        EXPECT_TRUE(WIFEXITED(child.status))
            << "compress " << compress << ", signal " << (WIFSIGNALED(child.status) ? WTERMSIG(child.status) : 0);
        EXPECT_EQ(WIFEXITED(child.status) ? WEXITSTATUS(child.status) : -1, 0) << child.printed;
        // Quiet: the one line is the child's own.
        EXPECT_EQ(std::count(child.printed.begin(), child.printed.end(), '\n'), 1) << child.printed;
        EXPECT_EQ(child.printed.find("H5Dclose"), std::string::npos) << child.printed;
        EXPECT_TRUE(Contents(target) == before) << "compress " << compress;
        EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"out.h5"});
    }
}

}  // namespace
