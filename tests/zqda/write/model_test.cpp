// The in-memory model: entry lists, path resolution, node paths, pooled memory, the type registry, the table of
// open archives, and the pure helpers of the format (path compression, member names).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <zqreader/zqda.h>

#include "fixtures/temp_dir.h"
#include "fixtures/zqda_writer_fixture.h"
#include "zqda/entry_tree.h"
#include "zqda/zqda_format.h"
#include "zqda/zqda_model.h"

using zqda::EntryList;
using zqda::EntryWalk;
using Names = std::vector<std::string>;

namespace {

// Directory entries of the given names, as nodes of their own.
struct Nodes {
    std::vector<std::string> names;
    std::vector<ZQDATable> nodes;
    explicit Nodes(std::vector<std::string> n) : names(std::move(n)), nodes(names.size()) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            nodes[i] = ZQDATable{};
            nodes[i].name = names[i].c_str();
        }
    }
    ZQDATable* operator[](std::size_t i) { return &nodes[i]; }
};

Names Walk(const EntryList& list, EntryWalk& walk) {
    Names out;
    while (ZQDATable* n = walk.Next(list)) out.push_back(n->name);
    return out;
}

Names Listed(const EntryList& list) {
    Names out;
    for (const zqda::Entry& e : list.Sorted()) out.push_back(e.node->name);
    return out;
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
    EntryList list;
    // Keys decide most orders; names that share their first eight bytes, or are prefixes of one
    // another, are told apart by their bytes as unsigned values.
    Nodes items({"b", "B", "a10", "a9", "component_10", "component_1", "component", "componenu", "\xe9t\xe9",
                 "componen", "component_2"});
    for (std::size_t i = 0; i < items.nodes.size(); ++i) list.Insert(items[i]);
    const Names expected{"B",           "a10",         "a9",          "b",         "componen",   "component",
                         "component_1", "component_10", "component_2", "componenu", "\xe9t\xe9"};
    for (const std::string& n : expected) ASSERT_NE(list.Find(n.c_str()), nullptr) << n;
    EXPECT_EQ(list.Find("a9"), items[3]);
    for (const char* missing : {"a", "component_", "component_11", "c", "\xe9", ""})
        EXPECT_EQ(list.Find(missing), nullptr) << missing;
    EntryWalk walk;
    EXPECT_EQ(Walk(list, walk), expected);
    EXPECT_STREQ(walk.Next(list)->name, "B");  // after the end it starts again
    // A second walk is independent of the first.
    EntryWalk other;
    EXPECT_STREQ(other.Next(list)->name, "B");
    EXPECT_STREQ(walk.Next(list)->name, "a10");
    // A change of the list ends a walk in progress instead of following stale entries.
    EXPECT_TRUE(list.Remove(items[0]));
    EXPECT_FALSE(list.Remove(items[0]));
    EXPECT_EQ(walk.Next(list), nullptr);
    EXPECT_EQ(Walk(list, walk).size(), expected.size() - 1);
    EntryList empty;
    EXPECT_EQ(walk.Next(empty), nullptr);
}

TEST(ZqdaEntryTree, InsertionsInAnyOrderAndRemovals) {
    // In order (appended), reversed and scrambled, into lists large enough that insertions amid
    // them wait in the side array; half of them removed again.
    for (const int stride : {1, -1, 7919}) {
        std::vector<std::string> names;
        for (int i = 0; i < 5000; ++i) {
            const int k = stride == 1 ? i : stride == -1 ? 4999 - i : (i * stride) % 5000;
            names.push_back("n" + std::to_string(k));
        }
        Nodes items(names);
        EntryList list;
        for (std::size_t i = 0; i < names.size(); ++i) {
            list.Insert(items[i]);
            if (i % 997 == 0) {
                EXPECT_EQ(list.Find(names[i].c_str()), items[i]);
                EXPECT_EQ(list.Count(), static_cast<int>(i + 1));
            }
        }
        for (std::size_t i = 0; i < names.size(); i += 2) EXPECT_TRUE(list.Remove(items[i]));
        EXPECT_EQ(list.Count(), 2500);
        for (std::size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(list.Find(names[i].c_str()), i % 2 ? items[i] : nullptr) << names[i];
        // Insertions after removals, then every entry once in ascending order.
        for (std::size_t i = 0; i < names.size(); i += 4) list.Insert(items[i]);
        const Names listed = Listed(list);
        ASSERT_EQ(listed.size(), 3750u);
        for (std::size_t i = 1; i < listed.size(); ++i) EXPECT_LT(listed[i - 1], listed[i]);
        list.RemoveUnless([](const ZQDATable* n) { return n->name[1] == '1'; });
        for (const std::string& n : Listed(list)) EXPECT_EQ(n[1], '1');
    }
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

// Nodes, entry lists and names of a closed archive serve the next one: what that one lists and
// finds is its own, whichever blocks it was given.
TEST(ZqdaModel, PooledMemoryCarriesNothingIntoTheNextArchive) {
    zqtest::TempDir dir;
    auto write = [&](const std::string& base, const std::string& prefix) {
        zqtest::ZqdaWriter w(dir.file(base));
        for (int d = 0; d < 1500; ++d) {
            w.Cd("/" + prefix + std::to_string(d));
            for (int v = 0; v < 3; ++v) w.Write<std::int32_t>(prefix + "_var" + std::to_string(v), ZQDA_I4, {d});
        }
        w.Close();
    };
    write("x", "first");
    write("y", "second");
    for (const char* base : {"x", "y", "x"}) {
        const std::string prefix = base[0] == 'x' ? "first" : "second";
        const int h = zqda_open(dir.file(base).c_str(), ZQDA_READONLY);
        ASSERT_GE(h, 0);
        int type = 0;
        size_t n = 0;
        zqda_query(h, "/", &type, &n);
        EXPECT_EQ(n, 1500u) << base;
        for (int d = 0; d < 1500; d += 7) {
            const std::string path = "/" + prefix + std::to_string(d);
            zqda_query(h, path.c_str(), &type, &n);
            ASSERT_EQ(type, 0) << path;
            ASSERT_EQ(n, 3u) << path;
            ZQDADir* listing = zqda_opendir(h, path.c_str());
            ASSERT_NE(listing, nullptr);
            for (int v = 0; v < 3; ++v) {
                char name[64];
                size_t length = 0;
                int filenum = 0;
                zqda_readdir(listing, name, &type, &length, &filenum);
                EXPECT_EQ(name, prefix + "_var" + std::to_string(v));
            }
            zqda_closedir(listing);
        }
        EXPECT_EQ(zqda_close(h), 1);
    }
}

TEST(ZqdaModel, TypeRegistry) {
    const ZQDAType* r8 = zqda::TypeById(10);
    ASSERT_NE(r8, nullptr);
    EXPECT_EQ(r8->id, 10);
    EXPECT_EQ(zqda::TypeById(19), r8);
    EXPECT_EQ(zqda::TypeById(ZQDA_ULONG), zqda::TypeById(ZQDA_U4));
    EXPECT_EQ(zqda::TypeById(ZQDA_LINK)->size, 1);
    EXPECT_EQ(zqda::TypeById(0), nullptr);
    EXPECT_EQ(zqda::TypeById(23), nullptr);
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
    zqda::SplitFamilyPath("\\run", d, b);  // only '/' names the root
    EXPECT_EQ(d + "|" + b, ".|\\run");
    zqda::SplitFamilyPath("/", d, b);
    EXPECT_EQ(d + "|" + b, ".|");
}
