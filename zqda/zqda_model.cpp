#include "zqda/zqda_model.h"

#include <algorithm>
#include <cstring>

namespace zqda {

const char kNoName[] = "";
const char kRootName[] = "/";

std::recursive_mutex& GlobalMutex() {
    // Never destroyed: archives may still be closed by static destructors of other units.
    static std::recursive_mutex* mutex = new std::recursive_mutex;
    return *mutex;
}

// ---------------------------------------------------------------------------------------------
// Types

namespace {

struct TypeTable {
    ZQDAType types[kTypeCount];
    TypeTable() {
        struct Def {
            const char* name;
            int size;
            int baseId;
        };
        static const Def defs[kTypeCount] = {
            {"I*1", 1, 1},     {"I*2", 2, 2},
            {"I*4", 4, 3},     {"I*8", 8, 4},
            {"U*1", 1, 5},     {"U*2", 2, 6},
            {"U*4", 4, 7},     {"U*8", 8, 8},
            {"R*4", 4, 9},     {"R*8", 8, 10},
            {"LINK", 1, 11},   {"int", 4, 3},
            {"short", 2, 2},   {"long", 4, 3},
            {"uint", 4, 7},    {"ushort", 2, 6},
            {"ulong", 4, 7},   {"float", 4, 9},
            {"double", 8, 10}, {"integer", 4, 3},
            {"real", 4, 9},    {"double precision", 8, 10},
        };
        for (int i = 0; i < kTypeCount; ++i) {
            ZQDAType& t = types[i];
            std::memset(&t, 0, sizeof t);
            std::strncpy(t.name, defs[i].name, sizeof t.name - 1);
            t.size = defs[i].size;
            t.id = static_cast<std::uint8_t>(i + 1);
            t.base = &types[defs[i].baseId - 1];
        }
    }
};

const TypeTable& Types() {
    static const TypeTable table;
    return table;
}

}  // namespace

const ZQDAType* TypeById(int id) {
    if (id < 1 || id > kTypeCount) return nullptr;
    return Types().types[id - 1].base;
}

const ZQDAType* TypeByName(const char* name) {
    if (!name) return nullptr;
    for (const ZQDAType& t : Types().types)
        if (std::strncmp(t.name, name, sizeof t.name - 1) == 0 && std::strlen(name) < sizeof t.name) return t.base;
    return nullptr;
}

void RegisterTypes(ZQDAFile& file) {
    if (file.typeCount == 0) file.typeCount = kTypeCount;
}

// ---------------------------------------------------------------------------------------------
// Node pool

namespace {

struct NodePool {
    // Free nodes as a stack of pointers: taking one touches no other node, so opening a large
    // archive is no chain of cache misses through scattered nodes. Its capacity always covers
    // every node made, so giving one back never allocates.
    std::vector<ZQDATable*> free;
    std::vector<ZQDATable*> blocks;  // never returned to the system
};

NodePool& Pool() {
    static NodePool* pool = new NodePool;
    return *pool;
}

constexpr int kNodeBlock = 200;

}  // namespace

ZQDATable* NewZQDATable() {
    NodePool& pool = Pool();
    if (pool.free.empty()) {
        try {
            pool.blocks.reserve(pool.blocks.size() + 1);
            pool.free.reserve((pool.blocks.size() + 1) * kNodeBlock);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        ZQDATable* block = new (std::nothrow) ZQDATable[kNodeBlock];
        if (!block) return nullptr;
        pool.blocks.push_back(block);
        for (int i = kNodeBlock; i-- > 0;) pool.free.push_back(&block[i]);  // taken in address order
    }
    ZQDATable* node = pool.free.back();
    pool.free.pop_back();
    std::memset(node, 0, sizeof *node);
    node->name = kNoName;
    return node;
}

void ReleaseSubtree(ZQDATable* node, ZQDAFile* names) {
    if (!node) return;
    // Breadth first without recursion. Only nodes that may be directories are looked at; the
    // entries of a directory that never had a subdirectory are variables and go back unread, so
    // that closing a large archive is no chain of cache misses through scattered nodes.
    std::vector<ZQDATable*> order{node};  // every node, parents before their entries
    std::vector<ZQDATable*> directories{node};
    std::vector<const AvlTree::Node*> pending;
    for (std::size_t i = 0; i < directories.size(); ++i) {
        ZQDATable* dir = directories[i];
        AvlTree* entries = dir->entries;
        if (!entries) continue;
        const bool look = dir->madeSubdirectory != 0;
        // In name order, walking the tree's nodes directly: entries made in that order go back
        // to the pool in it, so that the next archive takes them sequentially.
        for (const AvlTree::Node* n = entries->Root(); n || !pending.empty();) {
            for (; n; n = n->left) pending.push_back(n);
            n = pending.back();
            pending.pop_back();
            ZQDATable* entry = static_cast<ZQDATable*>(n->item);
            order.push_back(entry);
            if (look) directories.push_back(entry);
            n = n->right;
        }
        AvlTree::Free(entries);
    }
    if (names)
        for (const ZQDATable* n : order) names->GiveBackName(n->name);
    // NewZQDATable clears a node when it is taken again: nothing is written to the nodes here.
    NodePool& pool = Pool();
    for (std::size_t k = order.size(); k-- > 0;) pool.free.push_back(order[k]);
}

int CompareEntries(const void* a, const void* b) {
    return std::strcmp(static_cast<const ZQDATable*>(a)->name, static_cast<const ZQDATable*>(b)->name);
}

int CompareNameToEntry(const void* name, const void* entry) {
    return std::strcmp(static_cast<const char*>(name), static_cast<const ZQDATable*>(entry)->name);
}

}  // namespace zqda

// ---------------------------------------------------------------------------------------------
// Tree operations

using zqda::AvlTree;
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
    const char* next = path;
    ZQDATable* node = cwd ? cwd : root;
    if (*next == '/') {
        node = root;
        ++next;
    }
    char c[kMaxNameLength + 1];
    int depth = Depth(node);
    ZQDATable* firstMade = nullptr;
    while (*next) {
        const char* slash = std::strchr(next, '/');
        const std::size_t whole = slash ? static_cast<std::size_t>(slash - next) : std::strlen(next);
        const std::size_t size = whole < kMaxNameLength ? whole : kMaxNameLength;
        std::memcpy(c, next, size);
        c[size] = '\0';
        // A trailing "/" ends the path as an empty component would, as a last one.
        const bool last = !slash || !slash[1];
        next = slash ? slash + 1 : next + whole;
        if (std::strcmp(c, ".") == 0) continue;
        if (std::strcmp(c, "..") == 0) {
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
        ZQDATable* found =
            node->entries ? static_cast<ZQDATable*>(node->entries->Find(c, zqda::CompareNameToEntry)) : nullptr;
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
            node->entries = AvlTree::Create(zqda::CompareEntries);
            if (!node->entries) {
                if (allocFailed) *allocFailed = true;
                return nullptr;
            }
        }
        ZQDATable* fresh = zqda::NewZQDATable();
        if (!fresh) {
            if (allocFailed) *allocFailed = true;
            return nullptr;
        }
        try {
            fresh->name = KeepName(c, size);
        } catch (const std::bad_alloc&) {
            zqda::ReleaseSubtree(fresh, this);
            if (allocFailed) *allocFailed = true;
            return nullptr;
        }
        fresh->parent = node;
        if (last && type)
            fresh->type = type->base;
        else
            node->madeSubdirectory = 1;
        bool failed = false;
        node->entries->FindOrInsert(fresh, true, &failed);
        if (failed) {
            zqda::ReleaseSubtree(fresh, this);
            if (allocFailed) *allocFailed = true;
            return nullptr;
        }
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
    if (node->parent && node->parent->entries) node->parent->entries->Delete(node);
    // Nothing may keep pointing into the released subtree.
    if (Contains(node, openVariable)) openVariable = nullptr;
    if (Contains(node, cwd)) cwd = node->parent ? node->parent : root;
    zqda::ReleaseSubtree(node, this);
    ++treeEpoch;
}

namespace {
// Size class of a name of n bytes with its terminator: 0 for 8 bytes, ... 7 for 64.
std::size_t NameClass(std::size_t n) { return n / 8; }
}  // namespace

const char* ZQDAFile::KeepName(const char* p, std::size_t n) {
    const std::size_t cls = NameClass(n);
    char* out = nullptr;
    if (cls < 8 && !freeNames[cls].empty()) {
        out = freeNames[cls].back();
        freeNames[cls].pop_back();
    } else {
        const std::size_t room = (cls + 1) * 8;
        if (nameBlockSize - nameBlockUsed < room) {
            constexpr std::size_t kNameBlock = 64 * 1024;
            const std::size_t size = std::max(kNameBlock, room);
            nameBlocks.reserve(nameBlocks.size() + 1);
            nameBlocks.push_back(std::unique_ptr<char[]>(new char[size]));
            nameBlockUsed = 0;
            nameBlockSize = size;
        }
        out = nameBlocks.back().get() + nameBlockUsed;
        nameBlockUsed += room;
    }
    std::memcpy(out, p, n);
    out[n] = '\0';
    return out;
}

void ZQDAFile::GiveBackName(const char* name) {
    if (name == zqda::kNoName || name == zqda::kRootName) return;
    const std::size_t cls = NameClass(std::strlen(name));
    if (cls >= 8) return;
    try {
        freeNames[cls].push_back(const_cast<char*>(name));
    } catch (const std::bad_alloc&) {
        // Out of memory: the slot stays unused until the archive is released.
    }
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
    // Pre-order list of every node; handled in reverse so that a directory sees its entries gone.
    std::vector<ZQDATable*> order{root};
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (AvlTree* entries = order[i]->entries) {
            zqda::AvlWalk walk;
            while (void* item = walk.Next(*entries)) order.push_back(static_cast<ZQDATable*>(item));
        }
    }
    // Directories on the way to the current one keep it as an entry, so they stay.
    bool deleted = false;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        ZQDATable* n = *it;
        if (n == root || n == cwd) continue;
        const bool drop = n->IsDirectory() ? (!n->entries || n->entries->Count() == 0) : !n->dirty;
        if (!drop) continue;
        if (n->parent && n->parent->entries) n->parent->entries->Delete(n);
        if (n == openVariable) openVariable = nullptr;
        zqda::ReleaseSubtree(n, this);
        deleted = true;
    }
    if (deleted) ++treeEpoch;
}

// ---------------------------------------------------------------------------------------------
// The open-archive table

namespace zqda {

namespace {
std::vector<std::unique_ptr<ZQDAFile>>& Table() {
    static auto* table = new std::vector<std::unique_ptr<ZQDAFile>>;
    return *table;
}
}  // namespace

int SlotCount() { return static_cast<int>(Table().size()); }

ZQDAFile* SlotAt(int handle) {
    if (handle < 0 || handle >= SlotCount()) return nullptr;
    return Table()[static_cast<std::size_t>(handle)].get();
}

ZQDAFile* OpenFile(int handle) {
    ZQDAFile* f = SlotAt(handle);
    return f && !f->slotFree ? f : nullptr;
}

ZQDAFile* CheckHandle(int handle, const char* function) {
    ZQDAFile* f = OpenFile(handle);
    if (!f) {
        SetError(kErrBadHandle);
        Diag("%s: invalid handle %d", function, handle);
    }
    return f;
}

int AllocMoreDaf(int n) {
    auto& table = Table();
    const std::size_t old = table.size();
    try {
        if (n < 0) throw std::bad_alloc();
        table.reserve(old + static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) table.push_back(std::make_unique<ZQDAFile>());
    } catch (...) {
        table.resize(old);
        SetError(kErrMalloc);
        Diag("alloc_more_daf: malloc of %d failed\n", n);
        return -1;
    }
    return 1;
}

int TakeFreeSlot() {
    for (int i = 0; i < SlotCount(); ++i)
        if (Table()[static_cast<std::size_t>(i)]->slotFree) return i;
    const int first = SlotCount();
    if (AllocMoreDaf(10) < 0) return -1;
    return first;
}

namespace {
// Back to a cleared record; generation and epoch move on so that saved references notice.
void ResetRecord(ZQDAFile& file) {
    const std::uint64_t generation = file.generation + 1;
    const std::uint64_t epoch = file.treeEpoch + 1;
    file.~ZQDAFile();
    new (&file) ZQDAFile();
    file.generation = generation;
    file.treeEpoch = epoch;
}
}  // namespace

bool InitSlot(ZQDAFile& file) {
    ResetRecord(file);
    file.root = NewZQDATable();
    if (!file.root) {
        file.slotFree = 1;
        return false;
    }
    file.root->name = kRootName;
    file.cwd = file.root;
    file.slotFree = 0;
    return true;
}

void ReleaseSlot(ZQDAFile& file) {
    if (file.readStream && file.readStream != file.writeStream) std::fclose(file.readStream);
    if (file.writeStream) std::fclose(file.writeStream);
    file.readStream = file.writeStream = nullptr;
    ReleaseSubtree(file.root);
    ResetRecord(file);
    file.slotFree = 1;
}

}  // namespace zqda
