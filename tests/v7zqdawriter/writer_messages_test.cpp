// The archive writer's own lines (progress, an unreadable configuration, the text of the failure
// it rethrows): on their streams by default, silenced by the quiet setting and by a level outside
// 0..2, handed whole to the host's callback when one is set.

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <zqreader/exceptions.h>
#include <zqreader/readerimp.h>
#include <zqreader/v7plotreader.h>

#include "v7plotreader_cxx/reader_access.h"
#include "writer_harness.h"

namespace {

// Order matters: one test joins these and compares the whole of stdout, another compares them by
// index with what the callback heard. The lines for states 1 and 3 match the "1,3" that Convert
// puts in the configuration, so the two must change together.
const char* const kProgress[] = {
    "preparations are in progress...\n", "Writing Nodal Coord and Element Connectivity...\n",
    "Writing state data...\n",           "Writing state 1 data...\n",
    "Writing state 3 data...\n",         "Done writing data.\n",
};
const char kConfigError[] = "some error in config file;\n";

// Global because Hear is a plain function with no context argument. It outlives a single test, and
// a test that converts several times must clear it between runs.
std::vector<std::pair<std::string, float>> g_heard;
void Hear(const char* text, float value) { g_heard.emplace_back(text, value); }

// Forwards to a real reader; the shell stresses past the first state throw something that is no
// standard exception.
struct OddFailure : V7plotReaderImp {
    // Not owned: it belongs to the family's reader, which Convert declares before the wrapper and
    // so destroys after it.
    V7plotReaderImp* inner;
    explicit OddFailure(V7plotReaderImp* inner) : inner(inner) {}
    bool GetData(V7P_DataType t, char* buf, const V7P_Parameter& p, bool d) override {
        // An int gets past the ZQDAWriterException handler in Convert and lands in `catch (int)`.
        // Requests with ist 0 are still forwarded.
        if (t == V7P_SHELL_STRESS && p.ist >= 1) throw 7;
        return inner->GetData(t, buf, p, d);
    }
    long long GetDataLength(V7P_DataType t, const V7P_Parameter& p) override { return inner->GetDataLength(t, p); }
};

// How one conversion ended: `written` is the call's return value, while `code` and `odd` are set
// only when it threw, so they keep 0 and false after a normal return.
struct Outcome {
    std::string out, err;
    bool written = false;
    int code = 0;  // of a writer exception
    bool odd = false;
};

// BadConfig changes only the configuration and OddFailure only the reader, so each run has a
// single cause of failure.
enum class Run { States1And3, BadConfig, OddFailure };

// Converts the family one way with `reader` set up by `setUp`, capturing both streams.
template <class SetUp>
Outcome Convert(Run run, SetUp setUp) {
    zqtest::ConvertedFamily f;
    // The bad text stops after the colon, so it is not complete JSON and parsing must fail.
    f.Config(run == Run::BadConfig ? "{\"state_on\": " : zqtest::AllOnConfig("", "1,3"));
    // Built in every run, though only OddFailure uses it, so that the reference below can bind to
    // either reader.
    V7plotReader odd = V7plotReaderAccess::Make(std::make_shared<OddFailure>(f.plot->getImp()));
    V7plotReader& reader = run == Run::OddFailure ? odd : *f.plot;
    // Runs before the capture starts, on whichever reader was chosen, so the outcome holds only
    // what the conversion prints.
    setUp(reader);
    Outcome o;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    try {
        o.written = reader.WriteZqdaFile(f.archivePath.c_str(), f.configPath.c_str());
    } catch (const ZQDAWriterException& e) {
        o.code = e.GetCode();
    } catch (int) {
        o.odd = true;
    }
    o.err = testing::internal::GetCapturedStderr();
    o.out = testing::internal::GetCapturedStdout();
    return o;
}

std::string Joined(const char* const* lines, std::size_t n) {
    std::string all;
    for (std::size_t i = 0; i < n; ++i) all += lines[i];
    return all;
}

class WriterMessages : public ::testing::Test {
protected:
    void SetUp() override { g_heard.clear(); }
};

TEST_F(WriterMessages, DefaultOutputIsTheSameTextsOnTheSameStreams) {
    const Outcome ok = Convert(Run::States1And3, [](V7plotReader&) {});
    EXPECT_TRUE(ok.written);
    EXPECT_EQ(ok.out, Joined(kProgress, std::size(kProgress)));
    EXPECT_EQ(ok.err, "");

    const Outcome bad = Convert(Run::BadConfig, [](V7plotReader&) {});
    EXPECT_EQ(bad.code, 10);
    // rfind with position 0 can match only at the start, which makes this a "starts with" check.
    EXPECT_EQ(bad.out.rfind(kConfigError, 0), 0u) << bad.out;  // then the parser's own text
    // The prefix is 27 characters, so at least 29 are required: a lone extra newline would not
    // pass as the parser's text.
    EXPECT_GT(bad.out.size(), std::string(kConfigError).size() + 1);
    EXPECT_EQ(bad.out.back(), '\n');
    EXPECT_EQ(bad.err, kConfigError);

    const Outcome odd = Convert(Run::OddFailure, [](V7plotReader&) {});
    EXPECT_TRUE(odd.odd);
    EXPECT_EQ(odd.err, "unexcepted error;\n");
    // Only the first progress line is required, as the throw cuts the rest short at a point this
    // test leaves open.
    EXPECT_EQ(odd.out.rfind(kProgress[0], 0), 0u) << odd.out;
}

TEST_F(WriterMessages, QuietOrALevelOutsideTheRangeSilencesThem) {
    struct Case {
        const char* name;
        // An int, so that the table can hold 3 and -1; the cast to the enum comes in setUp.
        int level;
        bool quiet;
        bool printed;
    } cases[] = {
        {"normal", V7P_MESSAGE_NORMAL, false, true},
        {"verbose", V7P_MESSAGE_VERBOSE, false, true},
        {"level 3", 3, false, false},
        {"level -1", -1, false, false},
        {"quiet", V7P_MESSAGE_NONE, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto setUp = [&c](V7plotReader& r) {
            r.SetMessageLevel(static_cast<V7P_MessageType>(c.level));
            V7plotReaderAccess::SetQuiet(r, c.quiet);
        };
        const Outcome ok = Convert(Run::States1And3, setUp);
        EXPECT_TRUE(ok.written);
        EXPECT_EQ(ok.out, c.printed ? Joined(kProgress, std::size(kProgress)) : "");
        EXPECT_EQ(ok.err, "");

        const Outcome bad = Convert(Run::BadConfig, setUp);
        EXPECT_EQ(bad.code, 10);  // the failure itself still reaches the host
        // One comparison covers both directions: a printing case must give some text, a silent one
        // none.
        EXPECT_EQ(bad.out.empty(), !c.printed) << bad.out;
        EXPECT_EQ(bad.err, c.printed ? kConfigError : "");
    }
}

TEST_F(WriterMessages, TheCallbackReceivesEachTextWholeInsteadOfTheStreams) {
    const auto withCallback = [](V7plotReader& r) { r.SetMessageCallback(Hear); };
    const Outcome ok = Convert(Run::States1And3, withCallback);
    EXPECT_TRUE(ok.written);
    EXPECT_EQ(ok.out, "");
    EXPECT_EQ(ok.err, "");
    // Fatal on a mismatch, because the loop below indexes kProgress by the size of g_heard.
    ASSERT_EQ(g_heard.size(), std::size(kProgress));
    for (std::size_t i = 0; i < g_heard.size(); ++i) {
        EXPECT_EQ(g_heard[i].first, kProgress[i]);
        EXPECT_EQ(g_heard[i].second, 0.0f);
    }

    // The configuration's report is one text (its line and the parser's), then the failure's.
    g_heard.clear();
    const Outcome bad = Convert(Run::BadConfig, withCallback);
    EXPECT_EQ(bad.code, 10);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "");
    // Fatal, since both entries are indexed below.
    ASSERT_EQ(g_heard.size(), 2u);
    EXPECT_EQ(g_heard[0].first.rfind(kConfigError, 0), 0u) << g_heard[0].first;
    EXPECT_GT(g_heard[0].first.size(), std::string(kConfigError).size() + 1);
    EXPECT_EQ(g_heard[1].first, kConfigError);

    g_heard.clear();
    const Outcome odd = Convert(Run::OddFailure, withCallback);
    EXPECT_TRUE(odd.odd);
    EXPECT_EQ(odd.out, "");
    EXPECT_EQ(odd.err, "");
    // Calling back() on an empty vector is undefined, hence the fatal check. The failure's text
    // must come last, after whatever progress was reported.
    ASSERT_FALSE(g_heard.empty());
    EXPECT_EQ(g_heard.back().first, "unexcepted error;\n");
}

}  // namespace
