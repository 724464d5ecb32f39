// Questions about an open archive answered from its directory tree: what a name is, directory
// listings, the current directory, the data bytes held, the mode, and type sizes.

#include <cstring>
#include <new>
#include <vector>

#include <zqreader/zqda.h>

#include "zqda/zqda_model.h"

// A listing keeps its own walk and remembers which archive and which tree state it was opened on:
// after a close, a reuse of the slot or the deletion of nodes it ends instead of touching freed
// memory.
struct ZQDADir {
    int handle = -1;
    std::uint64_t generation = 0;
    std::uint64_t treeEpoch = 0;
    ZQDATable* directory = nullptr;
    // Borrowed from the directory node, as the node pointer is from the archive's tree. Null here
    // ends the listing at the first zqda_readdir, even if entries are added later.
    zqda::EntryList* entries = nullptr;  // null when the directory had no entries when opened
    zqda::EntryWalk walk;
};

namespace zqda {

namespace {

int EntryCount(const ZQDATable* dir) { return dir->entries ? dir->entries->Count() : 0; }

// Fills type, length and file number for one name. A failed lookup leaves -1, 0, -1. A directory
// gives 0, its entry count and -1, so one with three entries reads 0, 3, -1. A variable gives its
// type id, its element count (not bytes) and 0. Each output pointer may be null.
void QueryCore(int handle, const char* name, int* typeId, size_t* length, int* fileNum, bool followLinks,
               const char* who) {
    int t = -1;
    size_t n = 0;
    int num = -1;
    if (ZQDAFile* file = CheckHandle(handle, who)) {
        if (ZQDATable* node = file->FindNode(name, nullptr, false, followLinks)) {
            if (node->IsDirectory()) {
                t = 0;
                n = static_cast<size_t>(EntryCount(node));
            } else {
                t = node->type->id;
                n = static_cast<size_t>(node->length);
                num = 0;
            }
        }
    }
    if (typeId) *typeId = t;
    if (length) *length = n;
    if (fileNum) *fileNum = num;
}

// Must pass before the listing's node pointer is followed. The generation tells a reused slot from
// the archive first opened there, and the epoch tells a changed tree from the one seen at opening.
bool ListingValid(const ZQDADir& d) {
    const ZQDAFile* file = OpenFile(d.handle);
    return file && file->generation == d.generation && file->treeEpoch == d.treeEpoch;
}

// The end is told by type -1 and an empty name. The length becomes the largest size_t, which keeps
// it apart from an empty directory's 0.
void EndMarker(char* name, int* typeId, size_t* length, int* fileNum) {
    if (name) name[0] = '\0';
    if (typeId) *typeId = -1;
    if (length) *length = static_cast<size_t>(-1);
    if (fileNum) *fileNum = -1;
}

}  // namespace

}  // namespace zqda

using namespace zqda;

extern "C" {

ZQREADER_API void zqda_query(int handle, const char* name, int* type_id, size_t* length) {
    GuardedVoid([&] { QueryCore(handle, name, type_id, length, nullptr, true, "zqda_query"); });
}

// Does not follow a link in the final lookup, so a link is described by its own type and stored
// length instead of its target's.
ZQREADER_API void zqda_lquery(int handle, const char* name, int* type_id, size_t* length) {
    GuardedVoid([&] { QueryCore(handle, name, type_id, length, nullptr, false, "zqda_query"); });
}

ZQREADER_API void zqda_queryvar(int handle, const char* name, int* type_id, size_t* length, int* filenum) {
    GuardedVoid([&] { QueryCore(handle, name, type_id, length, filenum, true, "zqda_queryvar"); });
}

ZQREADER_API ZQDADir* zqda_opendir(int handle, const char* path) {
    return Guarded(static_cast<ZQDADir*>(nullptr), [&]() -> ZQDADir* {
        ZQDAFile* file = CheckHandle(handle, "zqda_opendir");
        if (!file) return nullptr;
        ZQDATable* node = file->FindNode(path, nullptr, false, true);
        // A missing path and a path that names a variable fail alike, with the same error code.
        // Links are followed, so a link to a directory can be listed.
        if (!node || !node->IsDirectory()) {
            SetError(kErrQueryDir);
            if (file->readMember)
                Diag("zqda_opendir: cannot find directory %s in file %s%c%s", path ? path : "",
                     file->readMember->directory.c_str(), '\\', file->readMember->fileName.c_str());
            else
                Diag("zqda_opendir: cannot find directory %s in file ", path ? path : "");
            return nullptr;
        }
        // The caller owns the listing and releases it with zqda_closedir.
        ZQDADir* d = new ZQDADir;
        d->handle = handle;
        d->generation = file->generation;
        d->treeEpoch = file->treeEpoch;
        d->directory = node;
        d->entries = node->entries;
        return d;
    });
}

ZQREADER_API void zqda_readdir(ZQDADir* dir, char* name, int* type_id, size_t* length, int* filenum) {
    GuardedVoid([&] {
        // The order matters: the directory node is read only once ListingValid has shown that the
        // tree is unchanged. The last test ends the listing if the directory now holds another
        // entry list than the one being walked.
        if (!dir || !dir->entries || !ListingValid(*dir) || dir->directory->entries != dir->entries) {
            EndMarker(name, type_id, length, filenum);
            return;
        }
        const ZQDATable* e = dir->walk.Next(*dir->entries);
        if (!e) {
            EndMarker(name, type_id, length, filenum);
            return;
        }
        if (name) {
            // The caller's buffer needs kMaxNameLength + 1 bytes: strncpy pads to the full width
            // and adds no terminator to a name that fills it.
            std::strncpy(name, e->name, kMaxNameLength);
            name[kMaxNameLength] = '\0';
        }
        if (e->IsDirectory()) {
            if (type_id) *type_id = 0;
            if (length) *length = static_cast<size_t>(EntryCount(e));
            if (filenum) *filenum = -1;
        } else {
            if (type_id) *type_id = e->type->id;
            if (length) *length = static_cast<size_t>(e->length);
            if (filenum) *filenum = 0;
        }
    });
}

ZQREADER_API void zqda_closedir(ZQDADir* dir) {
    GuardedVoid([&] { delete dir; });
}

ZQREADER_API const char* zqda_getpwd(int handle) {
    return Guarded(static_cast<const char*>(""), [&]() -> const char* {
        ZQDAFile* file = CheckHandle(handle, "zqda_getpwd");
        if (!file) {
            ResultText().clear();
            return ResultText().c_str();
        }
        // The path is copied into storage that outlives the call, so the caller must not free it,
        // and a later call may overwrite it.
        NodePathText() = file->CwdPath();
        return NodePathText().c_str();
    });
}

// Sums element size times length over the variables, so 100 elements of 8 bytes add 800. Lengths
// come from the tree and no file is read. A link adds its own stored elements, not its target's.
// An archive that is not open gives 0.
ZQREADER_API uint64_t zqda_totalmemory(int handle) {
    return Guarded(std::uint64_t{0}, [&]() -> std::uint64_t {
        ZQDAFile* file = OpenFile(handle);
        if (!file || !file->root) return 0;
        std::uint64_t total = 0;
        // An explicit stack replaces recursion, so deep nesting costs heap instead of call stack.
        // Visiting order does not affect the sum.
        std::vector<const ZQDATable*> pending{file->root};
        while (!pending.empty()) {
            const ZQDATable* n = pending.back();
            pending.pop_back();
            if (!n->IsDirectory()) {
                total += static_cast<std::uint64_t>(n->type->size) * n->length;
            } else if (n->entries) {
                for (const Entry& e : n->entries->Sorted()) pending.push_back(e.node);
            }
        }
        return total;
    });
}

ZQREADER_API int zqda_getmode(int handle) {
    return Guarded(-1, [&] {
        ZQDAFile* file = CheckHandle(handle, "zqda_getmode");
        return file ? file->mode : -1;
    });
}

// An unknown type id gives 0, so check before dividing by the result.
ZQREADER_API int zqda_type_size(int type_id) {
    const ZQDAType* t = TypeById(type_id);
    return t ? t->size : 0;
}

// Maps 8-byte types to their narrower partners, such as ZQDA_R8 to ZQDA_R4. Any other id, even an
// unknown one, comes back unchanged.
ZQREADER_API int zqda_type_narrow(int type_id) {
    switch (type_id) {
    case ZQDA_I8: return ZQDA_I4;
    case ZQDA_U8: return ZQDA_U4;
    case ZQDA_R8: return ZQDA_R4;
    case ZQDA_LONG: return ZQDA_INT;
    case ZQDA_ULONG: return ZQDA_UINT;
    case ZQDA_DOUBLE: return ZQDA_FLOAT;
    case ZQDA_DOUBLE_PRECISION: return ZQDA_REAL;
    default: return type_id;
    }
}

}  // extern "C"
