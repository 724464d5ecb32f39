// The reader's own texts: on standard output by default, silenced by a writer's quiet setting and
// by a level outside 0..2, handed whole to the host's callback when one is set.

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fixtures/damaged_count_family.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/failure.h"
#include "v7plotreader_cxx/reader_access.h"

namespace {

const std::string kBothPartsWarning =
    "\nWarning: both ipart and ipart_user are given, ZQ-Reader will use ipart_user to extract data.\n";

std::vector<std::pair<std::string, float>> g_heard;

void Hear(const char* text, float value) { g_heard.emplace_back(text, value); }

struct Captured {
    std::string out, err, failure;
};

// What `f` writes on standard output and standard error, and the text of a failure it raises.
template <class F>
Captured Capture(F&& f) {
    Captured c;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    if (const auto failure = zqtest::FailureOf<std::exception>(f))
        c.failure = failure->text.empty() ? "failed" : failure->text;
    c.err = testing::internal::GetCapturedStderr();
    c.out = testing::internal::GetCapturedStdout();
    return c;
}

// A family whose parts have user ids.
zqtest::PlotFamilySpec WithPartIds() {
    zqtest::PlotFamilySpec spec;
    spec.mesh.userNumbers = zqtest::UserNumberSection(spec.mesh);
    return spec;
}

class MessageSink : public ::testing::Test {
protected:
    void SetUp() override { g_heard.clear(); }

    std::string Family(const zqtest::PlotFamilySpec& spec = WithPartIds()) {
        const std::string base = dir_.file("v7plot" + std::to_string(n_++));
        zqtest::WritePlotFamily(spec, base);
        return base;
    }

    // Shell thicknesses of the first part asked by index and by user id at once: the part filter
    // warns and takes the user id.
    static void AskByBothPartFields(V7plotReader& reader) {
        std::vector<float> buf(64);
        reader.GetData(V7P_SHELL_THICKNESS, reinterpret_cast<char*>(buf.data()), BothPartFields(reader), false);
    }
    // The first part named by index and by user id at once.
    static V7P_Parameter BothPartFields(V7plotReader& reader) {
        const std::vector<int> ids = reader.GetDataIntArray(V7P_PART_IDS, V7P_Parameter());
        EXPECT_FALSE(ids.empty());
        V7P_Parameter p;
        p.ist = 0;
        p.ipart = 0;
        p.ipart_user = ids.empty() ? 0 : ids.front();
        return p;
    }

    zqtest::TempDir dir_{"message_sink"};
    int n_ = 0;
};

TEST_F(MessageSink, DefaultOutputIsTheSameTextsOnStandardOutput) {
    struct Case {
        const char* name;
        zqtest::PlotWordFormat format;
        const char* text;
    } cases[] = {
        {"4-byte integers as floats", {4, false, false, true}, " Binary file appears to be Tolvex format\n"},
        {"the same, other byte order", {4, true, false, true}, " Binary file appears to be Tolvex format\n"},
        {"8-byte Cray integers as floats", {8, false, true, true}, " Binary file appears to be Cray Tolvex format\n"},
        {"8-byte Cray words", {8, false, true, false}, " v7plot files are 64-bit Cray format\n"},
        {"8-byte IEEE words, bytes reversed",
         {8, true, false, false},
         " v7plot files are 64-bit ieee format (endian swapped)\n"},
        {"4-byte IEEE words", {4, false, false, false}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zqtest::PlotFamilySpec spec;
        spec.format = c.format;
        const std::string base = Family(spec);
        const Captured got = Capture([&] { V7plotReader reader(base.c_str(), "v7plot"); });
        EXPECT_EQ(got.failure, "");
        EXPECT_EQ(got.out, c.text);
        EXPECT_EQ(got.err, "");
    }

    V7plotReader reader(Family().c_str(), "v7plot");
    const Captured got = Capture([&] { AskByBothPartFields(reader); });
    EXPECT_EQ(got.failure, "");
    EXPECT_EQ(got.out, kBothPartsWarning);
    EXPECT_EQ(got.err, "");
}

TEST_F(MessageSink, QuietOrALevelOutsideTheRangeSilencesThem) {
    struct Case {
        const char* name;
        int level;
        bool quiet;
        bool printed;
    } cases[] = {
        {"none", V7P_MESSAGE_NONE, false, true},
        {"normal", V7P_MESSAGE_NORMAL, false, true},
        {"verbose", V7P_MESSAGE_VERBOSE, false, true},
        {"level 3", 3, false, false},
        {"level -1", -1, false, false},
        {"quiet", V7P_MESSAGE_NONE, true, false},
        {"quiet, verbose", V7P_MESSAGE_VERBOSE, true, false},
    };
    V7plotReader reader(Family().c_str(), "v7plot");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reader.SetMessageLevel(static_cast<V7P_MessageType>(c.level));
        V7plotReaderAccess::SetQuiet(reader, c.quiet);
        const Captured got = Capture([&] { AskByBothPartFields(reader); });
        EXPECT_EQ(got.out, c.printed ? kBothPartsWarning : "");
        EXPECT_EQ(got.err, "");
    }
    // A copy keeps its own setting: the original, quiet, does not silence it.
    V7plotReaderAccess::SetQuiet(reader, true);
    V7plotReader copy = reader;
    V7plotReaderAccess::SetQuiet(copy, false);
    copy.SetMessageLevel(V7P_MESSAGE_NONE);
    EXPECT_EQ(Capture([&] { AskByBothPartFields(copy); }).out, kBothPartsWarning);
    EXPECT_EQ(Capture([&] { AskByBothPartFields(reader); }).out, "");
}

TEST_F(MessageSink, TheCallbackReceivesEachTextWholeInsteadOfStandardOutput) {
    V7plotReader reader(Family().c_str(), "v7plot");
    reader.SetMessageCallback(Hear);
    Captured got = Capture([&] { AskByBothPartFields(reader); });
    EXPECT_EQ(got.out, "");
    ASSERT_EQ(g_heard.size(), 1u);
    EXPECT_EQ(g_heard[0].first, kBothPartsWarning);
    EXPECT_EQ(g_heard[0].second, 0.0f);

    // Silenced, the callback hears nothing either.
    g_heard.clear();
    reader.SetMessageLevel(static_cast<V7P_MessageType>(3));
    got = Capture([&] { AskByBothPartFields(reader); });
    EXPECT_EQ(got.out, "");
    EXPECT_TRUE(g_heard.empty());

    // A read past the files of a damaged family: the raw reader's text reaches the callback.
    g_heard.clear();
    V7plotReader damaged(Family(zqtest::DamagedCountFamily(16)).c_str(), "v7plot");
    damaged.SetMessageCallback(Hear);
    std::vector<char> buf(4096);
    got = Capture([&] {
        EXPECT_THROW(damaged.GetData(V7P_SHELL_CONNECTIVITY_MAT, buf.data(), V7P_Parameter(), false), V7plotException);
    });
    EXPECT_EQ(got.out, "");
    ASSERT_EQ(g_heard.size(), 1u);
    EXPECT_EQ(g_heard[0].first.rfind("Attempt to read at position ", 0), 0u) << g_heard[0].first;
    EXPECT_NE(g_heard[0].first.find(", beyond current file for state #1 called by: ReadShell\n"), std::string::npos)
        << g_heard[0].first;

    // Without the callback the texts go back to standard output.
    reader.SetMessageLevel(V7P_MESSAGE_NONE);
    reader.SetMessageCallback(nullptr);
    g_heard.clear();
    EXPECT_EQ(Capture([&] { AskByBothPartFields(reader); }).out, kBothPartsWarning);
    EXPECT_TRUE(g_heard.empty());
}

// A host whose callback asks the reader again, on the thread that holds the reader's turn.
V7plotReader* g_askBack = nullptr;
std::vector<int> g_askedBack;

void AskBack(const char* text, float value) {
    Hear(text, value);
    static bool inside = false;
    if (g_askBack == nullptr || inside || g_askedBack.size() >= 3) return;
    inside = true;
    g_askedBack.push_back(g_askBack->GetDataInt(V7P_NUM_NODES, V7P_Parameter()));
    inside = false;
}

// Runs `f` and fails (ending the program, as a stuck turn cannot be left) when it has not
// returned within a minute.
template <class F>
void WithinAMinute(const char* what, F&& f) {
    std::packaged_task<void()> task(std::forward<F>(f));
    std::future<void> done = task.get_future();
    std::thread(std::move(task)).detach();
    if (done.wait_for(std::chrono::minutes(1)) == std::future_status::timeout) {
        ADD_FAILURE() << what << " did not return: the callback's request waits on the turn its caller holds";
        std::_Exit(1);
    }
    done.get();
}

// The callback is called while a request, a typed getter or a write holds the reader's turn; a
// host may ask the reader from it.
TEST_F(MessageSink, ACallbackMayAskTheReaderAgain) {
    zqtest::TempDir out("message_sink_write");
    V7plotReader reader(Family().c_str(), "v7plot");
    const int nodes = reader.GetDataInt(V7P_NUM_NODES, V7P_Parameter());
    ASSERT_GT(nodes, 0);
    reader.SetMessageCallback(AskBack);
    g_askBack = &reader;
    ASSERT_FALSE(reader.GetDataIntArray(V7P_PART_IDS, V7P_Parameter()).empty());
    const V7P_Parameter both = BothPartFields(reader);
    const auto once = [&](const char* what, auto&& ask) {
        SCOPED_TRACE(what);
        g_askedBack.clear();
        g_heard.clear();
        WithinAMinute(what, ask);
        ASSERT_FALSE(g_heard.empty());
        EXPECT_EQ(g_askedBack, std::vector<int>(g_askedBack.size(), nodes));
        EXPECT_FALSE(g_askedBack.empty());
    };
    once("GetData", [&] { AskByBothPartFields(reader); });
    once("a typed getter", [&] { EXPECT_FALSE(reader.GetDataFloatArray(V7P_SHELL_THICKNESS, both).empty()); });
    once("WriteHdf5File", [&] {
        EXPECT_TRUE(reader.WriteHdf5File(out.file("model.h5").c_str(), false, false, 0.0f));
    });
    g_askBack = nullptr;
}

}  // namespace
