// The one walk over an archive path's components that lookups, the symbol-table reader and link
// targets share: where a path starts, what a component is, and when it is the last.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zqda/archive_path.h"

namespace {

struct Walked {
    bool absolute = false;
    std::vector<std::string> steps;  // each as name, then "!" when final, "/" when slashed, "." / ".." marks
};

Walked Walk(std::string_view path) {
    Walked w;
    zqda::PathSteps steps(path);
    w.absolute = steps.Absolute();
    while (steps.Next()) {
        std::string s(steps.Name());
        if (steps.Here()) s += "(here)";
        if (steps.Up()) s += "(up)";
        if (steps.Slashed()) s += "/";
        if (steps.Final()) s += "!";
        w.steps.push_back(s);
    }
    return w;
}

}  // namespace

TEST(ArchivePathSteps, ComponentsStartsAndEnds) {
    struct Case {
        std::string path;
        bool absolute;
        std::vector<std::string> steps;
    };
    const std::vector<Case> cases{
        {"", false, {}},
        {"/", true, {}},
        {"a", false, {"a!"}},
        {"/a/b", true, {"a/", "b!"}},
        // A trailing separator ends the path at the component before it.
        {"/a/b/", true, {"a/", "b/!"}},
        // An empty component is one like any other.
        {"a//b", false, {"a/", "/", "b!"}},
        {"./../x/.", false, {".(here)/", "..(up)/", "x/", ".(here)!"}},
        {"...", false, {"...!"}},
        {std::string("/a\0b/c", 6), true, {std::string("a\0b/", 4), "c!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Walked w = Walk(c.path);
        EXPECT_EQ(w.absolute, c.absolute);
        EXPECT_EQ(w.steps, c.steps);
    }
}
