// The in-memory model: entry trees, path resolution, node paths, the type registry, the table of
// open archives, and the pure helpers of the format (path compression, member names).

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <zqreader/zqda.h>

#include "fixtures/temp_dir.h"
#include "zqda/entry_tree.h"
#include "zqda/zqda_format.h"
#include "zqda/zqda_model.h"

using zqda::AvlTree;
using zqda::AvlWalk;
using Names = std::vector<std::string>;

namespace {

struct Item {
    std::string name;
    AvlTree::Node link{};
};

int CompareItems(const void* a, const void* b) {
    return std::strcmp(static_cast<const Item*>(a)->name.c_str(), static_cast<const Item*>(b)->name.c_str());
}

AvlTree::Node* LinkOf(void* item) { return &static_cast<Item*>(item)->link; }

Names Walk(const AvlTree& tree, AvlWalk& walk) {
    Names out;
    while (void* item = walk.Next(tree)) out.push_back(static_cast<Item*>(item)->name);
    return out;
}

int Height(const AvlTree::Node* n) { return n ? 1 + std::max(Height(n->left), Height(n->right)) : 0; }

// Every node balanced and ordered.
bool Sound(const AvlTree::Node* n) {
    if (!n) return true;
    const int d = Height(n->right) - Height(n->left);
    return d >= -1 && d <= 1 && Sound(n->left) && Sound(n->right);
}

// An archive slot with an empty tree, for path resolution.
struct Archive {
    zqtest::TempDir dir;
    int handle = zqda_open(dir.file("m").c_str(), ZQDA_WRITEREAD);
    ZQDAFile& f = *zqda::OpenFile(handle);
    ~Archive() { zqda_close(handle); }
};

}  // namespace

TEST(ZqdaEntryTree, WalksInByteOrderAndRestarts) {
    AvlTree* tree = AvlTree::Create(CompareItems, LinkOf);
    std::vector<Item> items{{"b"}, {"B"}, {"a10"}, {"a9"}};
    for (Item& i : items) EXPECT_EQ(tree->FindOrInsert(&i, true), nullptr);
    Item dup{"a9"};
    EXPECT_EQ(tree->FindOrInsert(&dup, true), &items[3]);
    AvlWalk walk;
    EXPECT_EQ(Walk(*tree, walk), (Names{"B", "a10", "a9", "b"}));
    EXPECT_EQ(static_cast<Item*>(walk.Next(*tree))->name, "B");  // after the end it starts again
    // A second walk is independent of the first.
    AvlWalk other;
    EXPECT_EQ(static_cast<Item*>(other.Next(*tree))->name, "B");
    EXPECT_EQ(static_cast<Item*>(walk.Next(*tree))->name, "a10");
    // A change of the tree ends a walk in progress instead of following stale nodes.
    tree->Delete(&items[0]);
    EXPECT_EQ(walk.Next(*tree), nullptr);
    EXPECT_EQ(Walk(*tree, walk), (Names{"B", "a10", "a9"}));
    AvlTree::Free(tree);
}

TEST(ZqdaEntryTree, StaysBalancedThroughInsertionsAndDeletions) {
    AvlTree* tree = AvlTree::Create(CompareItems, LinkOf);
    std::vector<Item> items;
    for (int i = 1; i <= 9; ++i) items.push_back({std::to_string(i)});
    for (Item& i : items) tree->FindOrInsert(&i, true);
    EXPECT_EQ(Height(tree->Root()), 4);
    EXPECT_EQ(tree->Count(), 9);
    for (int i = 0; i < 9; i += 2) EXPECT_TRUE(tree->Delete(&items[static_cast<size_t>(i)]));
    Item missing{"x"};
    EXPECT_FALSE(tree->Delete(&missing));
    AvlWalk walk;
    EXPECT_EQ(Walk(*tree, walk), (Names{"2", "4", "6", "8"}));
    EXPECT_TRUE(Sound(tree->Root()));
    tree->Clear();
    EXPECT_EQ(tree->Count(), 0);
    EXPECT_EQ(walk.Next(*tree), nullptr);
    AvlTree::Free(tree);

    // Many entries in scrambled order, half of them deleted again.
    tree = AvlTree::Create(CompareItems, LinkOf);
    std::vector<Item> many;
    for (int i = 0; i < 5000; ++i) many.push_back({std::to_string((i * 7919) % 5000)});
    for (Item& i : many) tree->FindOrInsert(&i, true);
    for (int i = 0; i < 5000; i += 2) tree->Delete(&many[static_cast<size_t>(i)]);
    EXPECT_EQ(tree->Count(), 2500);
    EXPECT_TRUE(Sound(tree->Root()));
    EXPECT_LE(Height(tree->Root()), 17);
    const std::vector<void*> sorted = tree->SortedItems();
    ASSERT_EQ(sorted.size(), 2500u);
    for (size_t i = 1; i < sorted.size(); ++i) EXPECT_LT(CompareItems(sorted[i - 1], sorted[i]), 0);
    Item key{"1"};
    EXPECT_EQ(tree->FindOrInsert(&key, false), tree->FindOrInsert(&key, false));
    AvlTree::Free(tree);
}

TEST(ZqdaModel, PathResolution) {
    Archive a;
    ZQDAFile& f = a.f;
    const ZQDAType* i4 = zqda::TypeById(ZQDA_I4);
    ZQDATable* x = f.CreateVariable(i4, "a/b/x");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(f.NodePath(x), "/a/b/x");
    EXPECT_EQ(f.CreateVariable(i4, "a/b/x"), x);
    EXPECT_EQ(f.CreateVariable(zqda::TypeById(ZQDA_R4), "a/b/x"), nullptr);
    EXPECT_EQ(f.CreateVariable(zqda::TypeById(ZQDA_INT), "/a/b/x"), x);  // an alias is its base type

    EXPECT_EQ(f.FindNode("/", nullptr, false, false), f.root);
    EXPECT_EQ(f.NodePath(f.root), "/");
    EXPECT_EQ(f.FindNode("", nullptr, false, false), nullptr);
    EXPECT_EQ(f.FindNode("..", nullptr, false, false), f.root);
    ASSERT_NE(f.ChangeDir("/a/b", false), nullptr);
    EXPECT_EQ(f.FindNode(".", nullptr, false, false), f.cwd);
    EXPECT_EQ(f.FindNode("x", nullptr, false, false), x);
    EXPECT_EQ(f.FindNode("x/y", nullptr, true, false), nullptr);  // a variable has no entries
    ZQDATable* y = f.CreateVariable(i4, "y");
    EXPECT_EQ(f.FindNode("x/../y", nullptr, false, false), y);
    EXPECT_EQ(f.ChangeDir("x", true), nullptr);
    EXPECT_EQ(f.CwdPath(), "/a/b");

    EXPECT_EQ(f.FindNode("/p//q", nullptr, false, false), nullptr);
    ZQDATable* q = f.FindNode("/p//q", nullptr, true, false);
    ASSERT_NE(q, nullptr);
    EXPECT_STREQ(q->parent->name, "");
    EXPECT_EQ(f.NodePath(q), "/p//q");

    const std::string longName(70, 'n');
    ZQDATable* cut = f.FindNode(("/" + longName).c_str(), nullptr, true, false);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(std::strlen(cut->name), 63u);
    EXPECT_EQ(f.FindNode(("/" + longName.substr(0, 63)).c_str(), nullptr, false, false), cut);

    // Deep paths and long absolute paths have no fixed limit.
    std::string deep;
    for (int i = 0; i < 300; ++i) deep += "/d" + std::to_string(i);
    ZQDATable* bottom = f.FindNode(deep.c_str(), nullptr, true, false);
    ASSERT_NE(bottom, nullptr);
    EXPECT_EQ(f.NodePath(bottom), deep);

    // Deleting a directory that holds the current directory leaves no dangling current directory.
    ASSERT_NE(f.ChangeDir("/del/inner", true), nullptr);
    f.DeleteNode(f.FindNode("/del", nullptr, false, false));
    EXPECT_EQ(f.CwdPath(), "/");
    EXPECT_EQ(f.FindNode("/del", nullptr, false, false), nullptr);
    f.DeleteNode(f.root);  // the root stays
    EXPECT_EQ(f.FindNode("/a/b/x", nullptr, false, false), x);
}

TEST(ZqdaModel, TypeRegistry) {
    const ZQDAType* r8 = zqda::TypeByName("R*8");
    ASSERT_NE(r8, nullptr);
    EXPECT_EQ(r8->id, 10);
    EXPECT_EQ(zqda::TypeByName("double"), r8);
    EXPECT_EQ(zqda::TypeByName("double precision"), r8);
    EXPECT_EQ(zqda::TypeById(19), r8);
    EXPECT_EQ(zqda::TypeById(ZQDA_ULONG), zqda::TypeById(ZQDA_U4));
    EXPECT_EQ(zqda::TypeById(ZQDA_LINK)->size, 1);
    EXPECT_EQ(zqda::TypeById(0), nullptr);
    EXPECT_EQ(zqda::TypeById(23), nullptr);
    EXPECT_EQ(zqda::TypeByName("R*16"), nullptr);
}

TEST(ZqdaModel, TableGrowsWithoutMovingOpenArchives) {
    zqtest::TempDir dir;
    std::vector<int> handles;
    std::vector<ZQDAFile*> records;
    for (int i = 0; i < 11; ++i) {
        handles.push_back(zqda_open(dir.file("a" + std::to_string(i)).c_str(), ZQDA_WRITEONLY));
        ASSERT_GE(handles.back(), 0);
        records.push_back(zqda::OpenFile(handles.back()));
    }
    EXPECT_GE(zqda::SlotCount(), 20);
    for (size_t i = 0; i < handles.size(); ++i) {
        EXPECT_EQ(zqda::OpenFile(handles[i]), records[i]);
        const int v = static_cast<int>(i);
        EXPECT_EQ(zqda_write(handles[i], ZQDA_I4, "v", 1, &v), 1);
    }
    for (int h : handles) EXPECT_EQ(zqda_close(h), 1);
    EXPECT_EQ(zqda_nextopen(-1), -1);
}

TEST(ZqdaFormat, PathCompression) {
    struct Case {
        const char* from;
        const char* to;
        const char* expected;  // null: nothing to write
    };
    for (const Case& c : {Case{"/a/b/c", "/a/b", ".."}, Case{"/a", "/a/b/c", "b/c"}, Case{"/a/b", "/a/c", "/a/c"},
                          Case{"/", "/x", "/x"}, Case{"", "/x/y", "/x/y"}, Case{"/a/b", "/a/b", nullptr},
                          Case{"/aaaa/bbbb/cccc/dddd", "/aaaa/bbbb/cccc/eeee", "../eeee"},
                          Case{"/aaaa/bbbb/cccc/dddd", "/aaaa/bbbb", "../.."}, Case{"/a/b", "/a/bc", "/a/bc"},
                          Case{"/a/b", "/", "/"}}) {
        std::string out;
        const bool needed = zqda::CompressPath(c.from, c.to, out);
        EXPECT_EQ(needed, c.expected != nullptr) << c.from << " -> " << c.to;
        if (c.expected) {
            EXPECT_EQ(out, c.expected) << c.from << " -> " << c.to;
        }
    }
}

TEST(ZqdaFormat, MemberNames) {
    for (const char* yes : {"B", "B%", "B%7", "B%0012", "B%001"})
        EXPECT_TRUE(zqda::IsFamilyMemberName(yes, "B")) << yes;
    for (const char* no : {"B%1a", "B.1", "b%001", "BB", "%001"}) EXPECT_FALSE(zqda::IsFamilyMemberName(no, "B")) << no;
    EXPECT_EQ(zqda::MemberNumber("run%0012"), 12);
    EXPECT_EQ(zqda::MemberNumber("run"), 0);
    EXPECT_EQ(zqda::MemberNumber("a%b"), 0);
    EXPECT_EQ(zqda::MemberSuffix(7), "%007");
    EXPECT_EQ(zqda::MemberSuffix(1000), "%1000");
    std::string d, b;
    zqda::SplitFamilyPath("data/run", d, b);
    EXPECT_EQ(d + "|" + b, "data|run");
    zqda::SplitFamilyPath("run", d, b);
    EXPECT_EQ(d + "|" + b, ".|run");
    zqda::SplitFamilyPath("/run", d, b);
    EXPECT_EQ(d + "|" + b, "/|run");
    zqda::SplitFamilyPath("data\\sub\\run\\", d, b);
    EXPECT_EQ(d + "|" + b, "data\\sub|run");
}
