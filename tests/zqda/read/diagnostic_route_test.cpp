// The archive library's diagnostics follow the request that reached it: the host's callback when
// the request's reader has one, nowhere while a writer quiets the reader, standard error outside a
// request.

#include <gtest/gtest.h>

#include <zqreader/zqda.h>

#include <string>
#include <vector>

#include "v7plotreader_cxx/core/messages.h"

namespace {

// File-level because the route takes a plain function pointer, which can't carry a capture; each
// check clears it first so messages from an earlier one don't count.
std::vector<std::string> g_received;
void Receive(const char* text, float) { g_received.emplace_back(text); }

// Holds the report level at 1 for one scope; the destructor sets it to 0 even if the test returns
// early, which the silent test below relies on.
struct ReportLevelOne {
    ReportLevelOne() { zqda_setreportlevel(1); }
    ~ReportLevelOne() { zqda_setreportlevel(0); }
};

TEST(ZqdaDiagnosticRoute, FollowsTheRequestThatReachedTheLibrary) {
    const ReportLevelOne level;
    char buf[4];
    // `callback` and `stderrText` are the exact output expected, so a message sent to both places
    // fails: the null callback must leave `g_received` empty and fill only stderr.
    struct Case {
        const char* what;
        zqreader::MessageRoute route;
        std::vector<std::string> callback;
        std::string stderrText;
    } cases[] = {
        {"callback", {&Receive, 0, false}, {"zqda_read: invalid handle 99"}, ""},
        {"quiet", {&Receive, 0, true}, {}, ""},
        {"level outside 0..2", {&Receive, 7, false}, {}, ""},
        {"no callback", {nullptr, 1, false}, {}, "zqda_read: invalid handle 99"},
    };
    for (const Case& c : cases) {
        g_received.clear();
        testing::internal::CaptureStderr();
        {
            // The route applies while this scope lives, so the failing read sits inside the block
            // and the outputs are compared after it.
            const zqreader::MessageScope scope(c.route);
            EXPECT_EQ(zqda_read(99, ZQDA_I4, "x", 0, 1, buf), -1);
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.stderrText) << c.what;
        EXPECT_EQ(g_received, c.callback) << c.what;
    }
}

// Repeats the route and read of the "callback" case without `ReportLevelOne`, so only the level
// differs.
TEST(ZqdaDiagnosticRoute, ReportLevelZeroKeepsEveryRouteSilent) {
    char buf[4];
    g_received.clear();
    testing::internal::CaptureStderr();
    {
        const zqreader::MessageScope scope(zqreader::MessageRoute{&Receive, 0, false});
        EXPECT_EQ(zqda_read(99, ZQDA_I4, "x", 0, 1, buf), -1);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(g_received.empty());
}

}  // namespace
