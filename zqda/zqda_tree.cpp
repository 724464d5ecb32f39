// Operations on an archive's directory tree: path resolution (making what is missing), deletion,
// node paths and pruning.

#include <cstring>
#include <string>
#include <vector>

#include "zqda/archive_path.h"
#include "zqda/zqda_model.h"

using zqda::kMaxNameLength;

namespace {

int Depth(const ZQDATable* node) {
    int d = 0;
    for (; node && node->parent; node = node->parent) ++d;
    return d;
}

}  // namespace

ZQDATable* ZQDAFile::FindNode(const char* path, const ZQDAType* type, bool makeMissing, bool followLinks,
                              bool* allocFailed) {
    if (allocFailed) *allocFailed = false;
    if (!path || !*path || !root) return nullptr;
    // Components are taken one at a time into a fixed buffer: a lookup allocates nothing.
    zqda::PathSteps steps(path);
    ZQDATable* node = steps.Absolute() ? root : cwd ? cwd : root;
    char c[kMaxNameLength + 1];
    int depth = Depth(node);
    ZQDATable* firstMade = nullptr;
    while (steps.Next()) {
        const std::size_t size = steps.Name().size() < kMaxNameLength ? steps.Name().size() : kMaxNameLength;
        std::memcpy(c, steps.Name().data(), size);
        c[size] = '\0';
        // A trailing "/" ends the path as an empty component would, as a last one.
        const bool last = steps.Final();
        if (steps.Here()) continue;
        if (steps.Up()) {
            if (node->parent) {
                node = node->parent;
                --depth;
            }
            continue;
        }
        if (followLinks && node->IsLink()) {
            node = zqda::ResolveLink(*this, node);
            if (!node) return nullptr;
            depth = Depth(node);
        }
        if (!node->IsDirectory()) return nullptr;
        ZQDATable* found = node->entries ? node->entries->Find(c) : nullptr;
        if (found) {
            node = found;
            ++depth;
            continue;
        }
        if (!makeMissing) return nullptr;
        if (!(last && type) && depth >= zqda::kMaxDirectoryDepth) {
            // Too deep for any reader of ours: undo what this call made.
            if (firstMade) DeleteNode(firstMade);
            return nullptr;
        }
        if (!node->entries) {
            node->entries = NewEntries();
            if (!node->entries) {
                if (allocFailed) *allocFailed = true;
                return nullptr;
            }
        }
        ZQDATable* fresh = NewNode();
        if (!fresh) {
            if (allocFailed) *allocFailed = true;
            return nullptr;
        }
        try {
            fresh->name = KeepName(c, size);
        } catch (const std::bad_alloc&) {
            ReleaseSubtree(fresh);
            if (allocFailed) *allocFailed = true;
            return nullptr;
        }
        fresh->parent = node;
        if (last && type)
            fresh->type = type->base;
        try {
            node->entries->Insert(fresh);
        } catch (const std::bad_alloc&) {
            ReleaseSubtree(fresh);
            if (allocFailed) *allocFailed = true;
            return nullptr;
        }
        if (!fresh->type) node->madeSubdirectory = 1;
        node = fresh;
        ++depth;
        if (!firstMade) firstMade = fresh;
        if (!node->IsDirectory()) return node;
    }
    if (followLinks && node->IsLink()) node = zqda::ResolveLink(*this, node);
    return node;
}

ZQDATable* ZQDAFile::ChangeDir(const char* path, bool makeMissing, bool* allocFailed) {
    ZQDATable* node = FindNode(path, nullptr, makeMissing, true, allocFailed);
    if (!node || !node->IsDirectory()) return nullptr;
    cwd = node;
    return node;
}

ZQDATable* ZQDAFile::CreateVariable(const ZQDAType* type, const char* path, bool* allocFailed) {
    if (!type) return nullptr;
    ZQDATable* node = FindNode(path, type, true, false, allocFailed);
    if (!node || node->type != type->base) return nullptr;
    return node;
}

namespace {
bool Contains(const ZQDATable* subtree, const ZQDATable* node) {
    for (; node; node = node->parent)
        if (node == subtree) return true;
    return false;
}
}  // namespace

void ZQDAFile::DeleteNode(ZQDATable* node) {
    if (!node || node == root) return;
    if (node->parent && node->parent->entries) node->parent->entries->Remove(node);
    // Nothing may keep pointing into the released subtree.
    if (Contains(node, openVariable)) openVariable = nullptr;
    if (Contains(node, cwd)) cwd = node->parent ? node->parent : root;
    ReleaseSubtree(node);
    ++treeEpoch;
}

std::string ZQDAFile::NodePath(const ZQDATable* node) const {
    if (!node || !node->parent) return "/";
    std::vector<const ZQDATable*> chain;
    for (const ZQDATable* n = node; n && n->parent; n = n->parent) chain.push_back(n);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        path += '/';
        path += (*it)->name;
    }
    return path;
}

void ZQDAFile::Prune() {
    if (!root) return;
    // Every directory, each before its entries; handled in reverse, so that a directory sees the
    // entries it loses gone.
    std::vector<ZQDATable*> directories{root};
    std::size_t nodes = 0;
    for (std::size_t i = 0; i < directories.size(); ++i)
        if (zqda::EntryList* entries = directories[i]->entries) {
            nodes += static_cast<std::size_t>(entries->Count());
            for (const zqda::Entry& e : entries->Sorted())
                if (e.node->IsDirectory()) directories.push_back(e.node);
        }
    // Room for every node first: nothing below may fail halfway through a directory.
    std::vector<ZQDATable*> dropped;
    dropped.reserve(nodes);
    for (auto it = directories.rbegin(); it != directories.rend(); ++it) {
        if (!(*it)->entries) continue;
        (*it)->entries->RemoveUnless([&](ZQDATable* n) {
            // Directories on the way to the current one keep it as an entry, so they stay.
            const bool drop =
                n != cwd && (n->IsDirectory() ? (!n->entries || n->entries->Count() == 0) : !n->dirty);
            if (drop) dropped.push_back(n);
            return !drop;
        });
    }
    for (ZQDATable* n : dropped) {
        if (n == openVariable) openVariable = nullptr;
        ReleaseSubtree(n);
    }
    if (!dropped.empty()) ++treeEpoch;
}
