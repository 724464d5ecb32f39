#include "zqda/zqda_model.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace zqda {

const char kNoName[] = "";
const char kRootName[] = "/";

namespace {
thread_local CallLocks* t_callLocks = nullptr;
}  // namespace

CallLocks::CallLocks() : outer_(t_callLocks) { t_callLocks = this; }

CallLocks::~CallLocks() {
    for (std::size_t k = more_.size(); k-- > 0;) more_[k]->unlock();
    for (int k = count_; k-- > 0;) held_[k]->unlock();
    t_callLocks = outer_;
}

CallLocks* CallLocks::Current() { return t_callLocks; }

void CallLocks::Hold(std::recursive_mutex& lock) {
    if (count_ < 4) {
        lock.lock();
        held_[count_++] = &lock;
        return;
    }
    more_.reserve(more_.size() + 1);
    lock.lock();
    more_.push_back(&lock);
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

}  // namespace zqda

// ---------------------------------------------------------------------------------------------
// Node pool

namespace {

constexpr std::size_t kNodeBlockNodes = 4096;
// Blocks kept for the next archive at most (about 32 MB); more go back to the system.
constexpr std::size_t kMaxCachedNodeBlocks = 128;
constexpr std::size_t kListBlockLists = 1024;
constexpr std::size_t kMaxCachedListBlocks = 64;

// Blocks of released archives wait here for the next archive, so that opening one writes memory
// that is already mapped and warm instead of faulting in fresh pages.
template <class T, std::size_t kMaxBlocks>
class BlockCache {
public:
    static std::unique_ptr<T[]> Take() {
        Cache& cache = Instance();
        std::lock_guard<std::mutex> guard(cache.lock);
        if (cache.blocks.empty()) return nullptr;
        std::unique_ptr<T[]> block = std::move(cache.blocks.back());
        cache.blocks.pop_back();
        return block;
    }
    static void Keep(std::vector<std::unique_ptr<T[]>>& blocks) {
        Cache& cache = Instance();
        std::lock_guard<std::mutex> guard(cache.lock);
        for (auto& block : blocks) {
            if (cache.blocks.size() >= kMaxBlocks) break;
            try {
                cache.blocks.push_back(std::move(block));
            } catch (const std::bad_alloc&) {
                break;  // freed with the vector instead
            }
        }
        blocks.clear();
    }

private:
    struct Cache {
        std::mutex lock;
        std::vector<std::unique_ptr<T[]>> blocks;
    };
    static Cache& Instance() {
        static auto* cache = new Cache;
        return *cache;
    }
};

using NodeBlocks = BlockCache<ZQDATable, kMaxCachedNodeBlocks>;
using ListBlocks = BlockCache<zqda::EntryList, kMaxCachedListBlocks>;

// The next item of an archive's pool blocks, a new block (from the cache, else fresh) when the last
// is used up; null when memory runs out.
template <class T, std::size_t kBlockItems, std::size_t kMaxBlocks>
T* CutFromBlocks(std::vector<std::unique_ptr<T[]>>& blocks, std::size_t& used) {
    if (blocks.empty() || used == kBlockItems) {
        try {
            blocks.reserve(blocks.size() + 1);
            std::unique_ptr<T[]> block = BlockCache<T, kMaxBlocks>::Take();
            if (!block) block.reset(new T[kBlockItems]);
            blocks.push_back(std::move(block));
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        used = 0;
    }
    return &blocks.back()[used++];
}

}  // namespace

ZQDATable* ZQDAFile::NewNode() {
    ZQDATable* node = freeNodes;
    if (node) {
        freeNodes = node->parent;
    } else {
        node = CutFromBlocks<ZQDATable, kNodeBlockNodes, kMaxCachedNodeBlocks>(nodeBlocks, nodeBlockUsed);
        if (!node) return nullptr;
    }
    std::memset(node, 0, sizeof *node);
    node->name = zqda::kNoName;
    return node;
}

zqda::EntryList* ZQDAFile::NewEntries() {
    if (!freeLists.empty()) {
        zqda::EntryList* list = freeLists.back();
        freeLists.pop_back();
        return list;
    }
    return CutFromBlocks<zqda::EntryList, kListBlockLists, kMaxCachedListBlocks>(listBlocks, listBlockUsed);
}

void ZQDAFile::ReleaseEntries(zqda::EntryList* list) {
    if (!list) return;
    list->Clear();
    try {
        freeLists.push_back(list);
    } catch (const std::bad_alloc&) {
        // Out of memory: the list stays unused until the archive is released.
    }
}

void ZQDAFile::ReleaseNode(ZQDATable* node) {
    GiveBackName(node->name);
    ReleaseEntries(node->entries);
    node->parent = freeNodes;
    freeNodes = node;
}

void ZQDAFile::ReleaseSubtree(ZQDATable* node) {
    if (!node) return;
    // Breadth first without recursion; every node goes back with its name.
    std::vector<ZQDATable*> order{node};
    for (std::size_t i = 0; i < order.size(); ++i) {
        zqda::EntryList* entries = order[i]->entries;
        if (!entries) continue;
        for (const zqda::Entry& e : entries->Sorted()) order.push_back(e.node);
        ReleaseEntries(entries);
        order[i]->entries = nullptr;
    }
    for (const ZQDATable* n : order) GiveBackName(n->name);
    // In reverse, so that the subtree's first node is taken again first.
    for (std::size_t k = order.size(); k-- > 0;) {
        order[k]->parent = freeNodes;
        freeNodes = order[k];
    }
}

void ZQDAFile::ReleaseTree() {
    // Only directories are visited; the entries of a directory that never had a subdirectory made
    // among them are all variables and are not looked at, so closing a large archive costs its
    // directories, not its variables.
    std::vector<ZQDATable*> directories{root};
    for (std::size_t i = 0; i < directories.size(); ++i) {
        ZQDATable* dir = directories[i];
        zqda::EntryList* entries = dir ? dir->entries : nullptr;
        if (!entries) continue;
        if (dir->madeSubdirectory)
            for (const zqda::Entry& e : entries->Sorted())
                if (e.node->entries) directories.push_back(e.node);
        entries->Clear();
        dir->entries = nullptr;
    }
    root = cwd = openVariable = nullptr;
    freeNodes = nullptr;
    nodeBlockUsed = 0;
    NodeBlocks::Keep(nodeBlocks);
    // Every list in the blocks is empty now: those of the tree were cleared above, the others
    // when they were given back.
    freeLists.clear();
    listBlockUsed = 0;
    ListBlocks::Keep(listBlocks);
}

// ---------------------------------------------------------------------------------------------
// Tree operations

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

// ---------------------------------------------------------------------------------------------
// The open-archive table

namespace zqda {

namespace {

enum SlotState : int { kSlotFree, kSlotReserved, kSlotOpen };

struct Slot {
    std::recursive_mutex lock;  // held by every call on the archive open here
    // Changed under the table's lock only; read anywhere.
    std::atomic<int> state{kSlotFree};
    ZQDAFile file;
};

struct SlotTable {
    std::mutex lock;  // held only while slots are looked up, reserved, freed or added
    std::vector<std::unique_ptr<Slot>> slots;
};

SlotTable& Table() {
    // Never destroyed: archives may still be closed by static destructors of other units.
    static auto* table = new SlotTable;
    return *table;
}

Slot* SlotLocked(int handle) {
    const std::vector<std::unique_ptr<Slot>>& slots = Table().slots;
    if (handle < 0 || static_cast<std::size_t>(handle) >= slots.size()) return nullptr;
    return slots[static_cast<std::size_t>(handle)].get();
}

Slot* FindSlot(int handle) {
    std::lock_guard<std::mutex> guard(Table().lock);
    return SlotLocked(handle);
}

int GrowLocked(int n) {
    auto& slots = Table().slots;
    const std::size_t old = slots.size();
    try {
        if (n < 0) throw std::bad_alloc();
        slots.reserve(old + static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) slots.push_back(std::make_unique<Slot>());
    } catch (...) {
        slots.resize(old);
        SetError(kErrMalloc);
        Diag("alloc_more_daf: malloc of %d failed\n", n);
        return -1;
    }
    return 1;
}

void SetState(int handle, SlotState state) {
    std::lock_guard<std::mutex> guard(Table().lock);
    if (Slot* slot = SlotLocked(handle)) slot->state.store(state, std::memory_order_release);
}

}  // namespace

int SlotCount() {
    std::lock_guard<std::mutex> guard(Table().lock);
    return static_cast<int>(Table().slots.size());
}

ZQDAFile* SlotAt(int handle) {
    Slot* slot = FindSlot(handle);
    return slot ? &slot->file : nullptr;
}

ZQDAFile* OpenFile(int handle) {
    Slot* slot = FindSlot(handle);
    if (!slot || slot->state.load(std::memory_order_acquire) != kSlotOpen) return nullptr;
    CallLocks* call = CallLocks::Current();
    if (!call) return &slot->file;
    call->Hold(slot->lock);
    // It may have been closed while this call waited.
    return slot->state.load(std::memory_order_acquire) == kSlotOpen ? &slot->file : nullptr;
}

ZQDAFile* CheckHandle(int handle, const char* function) {
    ZQDAFile* f = OpenFile(handle);
    if (!f) {
        SetError(kErrBadHandle);
        Diag("%s: invalid handle %d", function, handle);
    }
    return f;
}

bool IsOpenSlot(int handle) {
    Slot* slot = FindSlot(handle);
    return slot && slot->state.load(std::memory_order_acquire) == kSlotOpen;
}

int AllocMoreDaf(int n) {
    std::lock_guard<std::mutex> guard(Table().lock);
    return GrowLocked(n);
}

int TakeFreeSlot() {
    std::lock_guard<std::mutex> guard(Table().lock);
    auto& slots = Table().slots;
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (slots[i]->state.load(std::memory_order_relaxed) == kSlotFree) {
            slots[i]->state.store(kSlotReserved, std::memory_order_relaxed);
            return static_cast<int>(i);
        }
    const std::size_t first = slots.size();
    if (GrowLocked(10) < 0) return -1;
    slots[first]->state.store(kSlotReserved, std::memory_order_relaxed);
    return static_cast<int>(first);
}

int ReserveSlot(int handle) {
    std::lock_guard<std::mutex> guard(Table().lock);
    if (handle < 0) return -1;
    const int count = static_cast<int>(Table().slots.size());
    if (handle >= count && GrowLocked(handle + 10 - count) < 0) return -1;
    Slot* slot = SlotLocked(handle);
    if (slot->state.load(std::memory_order_relaxed) != kSlotFree) return -1;
    slot->state.store(kSlotReserved, std::memory_order_relaxed);
    return handle;
}

void PublishSlot(int handle) { SetState(handle, kSlotOpen); }

void FreeSlot(int handle) {
    if (ZQDAFile* file = SlotAt(handle)) ReleaseSlot(*file);
    SetState(handle, kSlotFree);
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
    file.root = file.NewNode();
    if (!file.root) return false;
    file.root->name = kRootName;
    file.cwd = file.root;
    return true;
}

void ReleaseSlot(ZQDAFile& file) {
    if (file.readStream && file.readStream != file.writeStream) std::fclose(file.readStream);
    if (file.writeStream) std::fclose(file.writeStream);
    file.readStream = file.writeStream = nullptr;
    // Nodes and names go with their blocks.
    file.ReleaseTree();
    ResetRecord(file);
}

}  // namespace zqda
