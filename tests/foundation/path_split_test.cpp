// The one split of a path into its folder and name, which the plot reader's family, companion and
// files-behind rules and the archive and binout family finders share.

#include <gtest/gtest.h>

#include <string>

#include "platform/path_split.h"

namespace {

TEST(PathSplit, FolderAndNameAtTheLastSeparator) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
        bool hasFolder;
    } const cases[] = {
        {"model.v7p", "", "model.v7p", false},
        {"/model.v7p", "/", "model.v7p", true},
        {"/data/run/model.v7p", "/data/run", "model.v7p", true},
        {"run/model.v7p", "run", "model.v7p", true},
        {"run\\model.v7p", "run", "model.v7p", true},
        {"a/b\\c", "a/b", "c", true},
        {"run/", "run", "", true},
        {"", "", "", false},
    };
    for (const Case& c : cases) {
        const zqplatform::PathSplit split = zqplatform::SplitPath(c.path);
        EXPECT_EQ(split.folder, c.folder) << c.path;
        EXPECT_EQ(split.name, c.name) << c.path;
        EXPECT_EQ(split.hasFolder, c.hasFolder) << c.path;
    }
    // A path opened as it stands keeps a backslash in its name.
    const zqplatform::PathSplit literal = zqplatform::SplitPath("run/a\\b.h5", "/");
    EXPECT_EQ(literal.folder, "run");
    EXPECT_EQ(literal.name, "a\\b.h5");
}

}  // namespace
