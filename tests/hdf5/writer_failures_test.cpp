// Refused paths and failed writes: code 2, never true, nothing of the host's left changed.
#include "hdf5_test_util.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fixtures/scripted_reader.h"
#include "fixtures/temp_dir.h"
#include "v7plotreader_cxx/reader_access.h"

namespace {

using hdf5_test::Thrown;

// A model whose one large item makes the file big.
std::shared_ptr<zqtest::ScriptedReader> BigModel(int values) {
    auto r = std::make_shared<zqtest::ScriptedReader>();
    r->answers[V7P_NUM_STATES] = {true, zqtest::BytesOf<int>({1})};
    r->answers[V7P_NEW_GEOM_STATE] = {true, zqtest::BytesOf<int>({0})};
    r->answers[V7P_HAS_NODE_TEMPERATURE_DIVIDE_TIME] = {true, zqtest::BytesOf<char>({1})};
    std::vector<char> bytes(4 * static_cast<std::size_t>(values));
    for (int i = 0; i < values; ++i) {
        const float v = static_cast<float>(i);
        std::memcpy(bytes.data() + 4 * i, &v, 4);
    }
    r->answers[V7P_NODE_TEMPERATURE_DIVIDE_TIME] = {true, bytes};
    r->lengths[V7P_NODE_TEMPERATURE_DIVIDE_TIME] = values;
    return r;
}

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
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    { std::ofstream("kept.h5") << "precious"; }
    EXPECT_EQ(Thrown([&] { reader.WriteHdf5File("kept.h5", false, false, 0.0f); }),
              (std::pair<int, std::string>{2, "Failed to create kept.h5"}));
    std::ifstream kept("kept.h5");
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "precious");
    EXPECT_EQ(Thrown([&] { reader.WriteHdf5File(dir.file("no/such/dir/x.h5").c_str(), false, false, 0.0f); }).first, 2);
    EXPECT_EQ(Thrown([&] { reader.WriteHdf5File(dir.path().c_str(), false, false, 0.0f); }).first, 2);
    ASSERT_EQ(chdir("/"), 0);
    // A backslash names a directory too.
    const std::string besideDir = dir.path() + "\\x.h5";
    EXPECT_EQ(Thrown([&] { reader.WriteHdf5File(besideDir.c_str(), false, false, 0.0f); }).first, -1);
    // Here the name is a file beside the temporary folder, which the folder's clean-up misses.
    std::remove(besideDir.c_str());
}

TEST(WriterFailures, UnwritableDirectory) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
    zqtest::TempDir dir("hdf5_ro");
    ASSERT_EQ(chmod(dir.path().c_str(), 0500), 0);
    V7plotReader reader = V7plotReaderAccess::Make(BigModel(4));
    const HostState before = HostState::Now();
    const std::string path = dir.file("x.h5");
    EXPECT_EQ(Thrown([&] { reader.WriteHdf5File(path.c_str(), false, false, 0.0f); }),
              (std::pair<int, std::string>{2, "Failed to create " + path}));
    EXPECT_TRUE(HostState::Now() == before);
    chmod(dir.path().c_str(), 0700);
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
    const auto thrown =
        Thrown([&] { answered = reader.WriteHdf5File(dir.file("short.h5").c_str(), false, false, 0.0f); });
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(thrown.first, 2);
    EXPECT_FALSE(thrown.second.empty());
    EXPECT_FALSE(answered);
    EXPECT_EQ(reader.GetMessageLevel(), 2);
    EXPECT_TRUE(HostState::Now() == before);
}

TEST(WriterFailures, RequiredAnswersRefusedEndTheWrite) {
    zqtest::TempDir dir("hdf5_refused");
    auto imp = BigModel(4);
    imp->answers.erase(V7P_NEW_GEOM_STATE);
    V7plotReader reader = V7plotReaderAccess::Make(imp);
    EXPECT_EQ(Thrown([&] { reader.WriteHdf5File(dir.file("x.h5").c_str(), false, false, 0.0f); }).first, 2);
    imp->answers.erase(V7P_NUM_STATES);
    EXPECT_EQ(Thrown([&] { reader.WriteHdf5File(dir.file("y.h5").c_str(), false, false, 0.0f); }).first, 2);
    // A reader failure of one item leaves only that item out.
    auto failing = BigModel(4);
    failing->fail = [](V7P_DataType type) {
        if (type == V7P_NODE_TEMPERATURE_DIVIDE_TIME) throw V7plotException("", 8);
    };
    V7plotReader quiet = V7plotReaderAccess::Make(failing);
    EXPECT_TRUE(quiet.WriteHdf5File(dir.file("z.h5").c_str(), false, false, 0.0f));
    hdf5_test::OpenFile f(dir.file("z.h5"));
    EXPECT_TRUE(hdf5_test::Exists(f.id(), "/states/0"));
    EXPECT_FALSE(hdf5_test::Exists(f.id(), "/states/0/V7P_NODE_TEMPERATURE_DIVIDE_TIME"));
}

}  // namespace
