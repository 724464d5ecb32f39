// Memory of an archive's directory tree: the node pool, the pool of entry lists and the name store.
// Released archives hand their blocks to the next archive whole.

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "zqda/zqda_model.h"

namespace zqda {

const char kNoName[] = "";
const char kRootName[] = "/";

}  // namespace zqda

namespace {

constexpr std::size_t kNodeBlockNodes = 4096;
// Blocks kept for the next archive at most (about 32 MB); more go back to the system.
constexpr std::size_t kMaxCachedNodeBlocks = 128;
constexpr std::size_t kListBlockLists = 1024;
constexpr std::size_t kMaxCachedListBlocks = 64;
constexpr std::size_t kNameBlockBytes = 64 * 1024;  // names are at most 64 bytes with their terminator
constexpr std::size_t kMaxCachedNameBlocks = 128;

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
using NameBlocks = BlockCache<char, kMaxCachedNameBlocks>;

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
    zqda::EntryList* list =
        CutFromBlocks<zqda::EntryList, kListBlockLists, kMaxCachedListBlocks>(listBlocks, listBlockUsed);
    // Empty already, unless an archive left one behind outside its tree.
    if (list) list->Clear();
    return list;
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
    // No node is left to name.
    for (std::vector<char*>& names : freeNames) names.clear();
    nameBlockUsed = nameBlockSize = 0;
    NameBlocks::Keep(nameBlocks);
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
            nameBlocks.reserve(nameBlocks.size() + 1);
            std::unique_ptr<char[]> block = NameBlocks::Take();
            if (!block) block.reset(new char[kNameBlockBytes]);
            nameBlocks.push_back(std::move(block));
            nameBlockUsed = 0;
            nameBlockSize = kNameBlockBytes;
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
