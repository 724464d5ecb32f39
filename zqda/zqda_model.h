#pragma once

// The in-memory model of the archive library: the open-archive table (one ZQDAFile per handle), the
// directory tree of an archive (ZQDATable nodes whose entries live in an EntryList), the element types
// and the family members. Each open archive has its own lock, which the lookup of its handle takes
// for the rest of the exported call (CallLocks / Guarded below); the table itself is locked only for
// the instant of a lookup, so that calls on different archives run side by side.
// The element types live in zqda_types.cpp, the memory of the tree in zqda_node_pool.cpp, its
// operations in zqda_tree.cpp, a directory's entries in entry_tree.cpp and the table in
// zqda_handle_table.cpp.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/file_steps.h"
#include "zqda/entry_tree.h"
#include "zqda/zqda_errors.h"
#include "zqda/zqda_format.h"

// The model's records live at global scope (C names of the interface); its operations in zqda.
struct ZQDAType;
struct ZQDAFamilyMember;
struct ZQDATable;
struct ZQDAFile;

// A converter of a run of elements (stored size and byte order to requested size, host order).
typedef void (*ZQDAConvertFunc)(const void* source, void* destination, int count);

namespace zqda {

// ---------------------------------------------------------------------------------------------
// Locking and the C boundary

// The archive locks that one exported call holds, given back when the call returns. Scopes nest
// (a call made while another is running on the same thread); lookups register with the innermost.
class CallLocks {
public:
    CallLocks();
    ~CallLocks();
    CallLocks(const CallLocks&) = delete;
    CallLocks& operator=(const CallLocks&) = delete;

    // Locks `lock` until the scope ends. Throws std::bad_alloc (before locking) when it cannot
    // keep track of one more lock.
    void Hold(std::recursive_mutex& lock);
    // The innermost scope of this thread; null outside every exported call.
    static CallLocks* Current();

private:
    CallLocks* outer_;
    std::recursive_mutex* held_[4];
    int count_ = 0;
    std::vector<std::recursive_mutex*> more_;  // past the first four (a walk over every archive)
};

// Runs `body` as one exported call; an allocation failure (or any other exception, which must not
// cross the C boundary) becomes error code 1 and `onFail`.
template <class R, class F>
R Guarded(R onFail, F&& body) {
    CallLocks locks;
    try {
        return body();
    } catch (...) {
        SetError(kErrMalloc);
        return onFail;
    }
}

template <class F>
void GuardedVoid(F&& body) {
    CallLocks locks;
    try {
        body();
    } catch (...) {
        SetError(kErrMalloc);
    }
}

}  // namespace zqda

// ---------------------------------------------------------------------------------------------
// Element types

struct ZQDAType {
    char name[64];
    int size;              // element size in bytes ("LINK" 1)
    std::uint8_t id;       // 1..22
    const ZQDAType* base;  // itself for the eleven base types
};

namespace zqda {
constexpr int kTypeLink = 11;
constexpr int kTypeCount = 22;

// The base type registered under an id (1..22) or a name; null for anything else. The registry is a
// fixed table, identical for every archive.
const ZQDAType* TypeById(int id);
}  // namespace zqda

// ---------------------------------------------------------------------------------------------
// Family members

namespace zqda {

// A descriptor a read-only archive keeps of a file it read at open, so that its later reads come
// from that very file even once a writer has put another in its place or removed it. The
// descriptors kept by all archives of the process are counted against a share of its descriptor
// limit, so that a family of thousands of members leaves the host its own; a member past that share
// keeps none and is opened again by name (and refused when it is no longer the file read).
class KeptFile {
public:
    KeptFile() = default;
    ~KeptFile() { Close(); }
    KeptFile(const KeptFile&) = delete;
    KeptFile& operator=(const KeptFile&) = delete;

    // Takes `fd` over when fewer than `limit` descriptors are kept in the process; false leaves it
    // to the caller.
    bool Take(int fd, int limit);
    int fd() const { return fd_; }
    // A read stream of the file, made at the first call and kept with the descriptor (null when
    // none is kept or it cannot be made).
    std::FILE* Stream();
    void Close();

private:
    int fd_ = -1;
    std::FILE* stream_ = nullptr;  // owns fd_ once made
};

// How many descriptors the archives of the process may keep for reading (members' kept files and
// read streams alike): a quarter of its limit of open files, as it stands now.
int KeptFileLimit();
// Counts one more descriptor kept for reading while fewer than `limit` are; false changes nothing.
bool TakeReadingShare(int limit);
// Gives one back.
void ReturnReadingShare();

}  // namespace zqda

struct ZQDAFamilyMember {
    std::string directory;  // "." when the path had none
    std::string fileName;
    std::uint64_t linkPosition = 0;  // pointer field that receives the next symbol table's offset
    int reserved = 0;                // header byte 6
    int byteOrder = 1;               // header byte 5: 1 least significant byte first
    int L = 8, O = 8, C = 1, T = 1;  // header bytes 1..4
    int atEnd = 0;                   // the write stream stands at the end of this file
    std::uint64_t endOffset = 0;     // file length, valid while atEnd is set
    ZQDAConvertFunc convertLength = nullptr;
    ZQDAConvertFunc convertOffset = nullptr;
    ZQDAConvertFunc convertCmd = nullptr;
    ZQDAConvertFunc convertTid = nullptr;
    // The file whose symbol tables were read when the family was opened: a read-only archive
    // reads its elements from that file only, never from one put in its place since.
    struct Identity {
        bool known = false;
        std::uint64_t device = 0, inode = 0, size = 0;
        std::int64_t mtimeSeconds = 0, mtimeNanoseconds = 0;
        bool operator==(const Identity& o) const {
            return device == o.device && inode == o.inode && size == o.size && mtimeSeconds == o.mtimeSeconds &&
                   mtimeNanoseconds == o.mtimeNanoseconds;
        }
    } identity;

    // A read-only archive's descriptor of that file (none past the process's share, or for a
    // writer's archive).
    zqda::KeptFile kept;

    // Which file of the family this was when the family was read, counting from 0 in reading order
    // (files passed over included); -1 for a member the writer made.
    int readPosition = -1;

    std::string Path() const { return zqda::JoinMemberPath(directory, fileName); }
    bool HasWriterHeader() const { return L == 8 && O == 8 && C == 1 && T == 1 && byteOrder == 1 && reserved == 0; }
};

// ---------------------------------------------------------------------------------------------
// Directory tree

// Nodes are small, so that opening an archive of many variables writes little memory; a node's name
// lies in its archive's name store.
struct ZQDATable {
    const char* name;          // at most 63 bytes and a terminator; the root is "/"
    const ZQDAType* type;      // base type of a variable; null for a directory
    ZQDAFamilyMember* member;  // member holding the variable's DATA record
    int dirty;                 // must go into the next symbol table
    // Length of the name that the symbol table gave the variable, which its DATA record repeats;
    // 0 when it is the node's own name. Another writer's name may be longer or hold a path.
    std::uint16_t storedNameLength;
    // A directory was once made among the entries: releasing a directory without it need not look
    // at its entries (which are all variables) one by one.
    std::uint8_t madeSubdirectory;
    std::uint64_t offset;    // file offset of the DATA record
    std::uint64_t length;    // element count; 0 for a directory
    ZQDATable* parent;       // null for the root
    zqda::EntryList* entries;  // a directory's entries by name; null until the first entry

    bool IsDirectory() const { return type == nullptr; }
    bool IsLink() const { return type && type->id == zqda::kTypeLink; }
};

namespace zqda {

// Names of nodes that no archive's name store holds: a fresh node's and the root's.
extern const char kNoName[];
extern const char kRootName[];

}  // namespace zqda

// ---------------------------------------------------------------------------------------------
// One open archive (one slot of the table)

struct ZQDAFile {
    ZQDATable* root = nullptr;
    ZQDATable* cwd = nullptr;
    int typeCount = 0;                  // 22 once the registry is filled (first member read or written)
    ZQDATable* openVariable = nullptr;  // most recent named write while its record can still grow
    std::FILE* writeStream = nullptr;
    std::FILE* readStream = nullptr;  // may equal writeStream
    // The read stream is the read member's kept file's (KeptFile::Stream): it goes with the member.
    bool readStreamKept = false;
    // The read stream was opened by name and counts against the process's share of descriptors.
    bool readStreamCounted = false;
    // The read stream was opened by name past that share: it serves the call that opened it only
    // and is closed when that call is done (EndPassingRead).
    bool readStreamPassing = false;
    // Size of the read stream's file when it was opened (or last found larger); reads are bounded
    // by it and look again only when a request reaches past it. Unused while it is the write stream.
    std::uint64_t readStreamSize = 0;
    std::vector<std::unique_ptr<ZQDAFamilyMember>> members;
    // Members that left the list while tree nodes may still point at them; freed with the slot.
    std::vector<std::unique_ptr<ZQDAFamilyMember>> retiredMembers;
    std::string lastCdPath;  // directory named by the last data-stream CD record
    int needsCloseout = 0;
    ZQDAFamilyMember* readMember = nullptr;
    ZQDAFamilyMember* writeMember = nullptr;
    int mode = 0;  // 0..3 (4 is stored as 1)
    // The permission bits of the family a write mode opened (its old base's when it makes it
    // afresh, the member's it continues otherwise; -1: there was none): the members it makes get
    // them, as a writer's new family takes the old base's.
    int memberMode = -1;
    int directoryChanged = 0;
    // An entry table of a member broke partway when the family was read: what it listed after the
    // break is unknown, so an item not found may be one the archive holds.
    bool lostEntries = false;
    // The reading position of the last file of the family that lost entries: its table broke, it
    // is no archive at all (the writer gives every file its header), or it is missing from the
    // numbers of the continuation files around it (it holds the position between them); -1 when
    // none did.
    int lastLostPosition = -1;
    std::int64_t pendingTableCount = 0;
    std::uint64_t maxSize = zqda::kDefaultMaxSize;
    // The code of the first write, flush or member switch that failed on this archive; 0 while
    // none has. It stays, as a stream's error indicator does: every later writing call answers
    // it and writes nothing, and zqda_close answers failure, so that a host that checks only the
    // close learns that writes were lost (zqda::AnswersFailure, zqda::SettleFailure).
    int failure = 0;
    // Set during a writing call where the member may no longer be what the archive's records say
    // (a short write, a failed seek, flush or member switch); the call's failure then stays.
    bool ioFailed = false;
    // Held by a write-mode open until the archive is closed or given up: the locks of the family
    // it writes (and of the one a link at its base leads to), which every writer of a target takes.
    std::vector<std::unique_ptr<zqplatform::TargetLock>> writerLocks;
    // Changes whenever the slot is initialised or released: a listing or other saved reference can
    // tell that its archive is gone.
    std::uint64_t generation = 0;
    // Changes whenever nodes of the tree are deleted (pruning, deletion, close).
    std::uint64_t treeEpoch = 0;
    // The name store: names are appended to the last block in steps of 8 bytes; names given back
    // (a writer prunes every table it wrote) are reused by size, so a long session does not grow.
    std::vector<std::unique_ptr<char[]>> nameBlocks;
    std::size_t nameBlockUsed = 0, nameBlockSize = 0;
    std::vector<char*> freeNames[8];  // by size: 8, 16, ... 64 bytes
    // The node pool: nodes are cut from this archive's blocks in turn; nodes given back (chained
    // through `parent`) are reused first. Releasing the archive hands the blocks whole to the next
    // archive, without visiting the nodes.
    std::vector<std::unique_ptr<ZQDATable[]>> nodeBlocks;
    std::size_t nodeBlockUsed = 0;  // nodes cut from the last block
    ZQDATable* freeNodes = nullptr;
    // The directories' entry lists, pooled as the nodes are; a list given back keeps its room.
    std::vector<std::unique_ptr<zqda::EntryList[]>> listBlocks;
    std::size_t listBlockUsed = 0;
    std::vector<zqda::EntryList*> freeLists;

    // A node with every field zero and the name "", from the pool; null when memory runs out.
    ZQDATable* NewNode();
    // An empty entry list from the pool; null when memory runs out.
    zqda::EntryList* NewEntries();
    // Gives an entry list (or none) back to the pool.
    void ReleaseEntries(zqda::EntryList* list);
    // Gives a node back to the pool, its name to the name store and its (empty) list to the pool.
    void ReleaseNode(ZQDATable* node);
    // Gives a node and everything below it back to the pool and their names back to the name
    // store (the node must be out of its parent's entries, or the parent go with it).
    void ReleaseSubtree(ZQDATable* node);
    // Hands the blocks of nodes, entry lists and names on to the next archive. Leaves no tree.
    void ReleaseTree();
    // Lets the read stream go, closing it unless it is the write stream or a member's kept file
    // (and giving back its share): false when its close failed.
    bool DropReadStream();

    // Path resolution: absolute ("/..."), or relative to the current directory; "." and ".." (the
    // parent of the root is the root); components cut to 63 bytes; an empty path answers null.
    // With makeMissing, missing components are made (directories; the last one gets `type` when
    // given). With followLinks, LINK variables met on the way and at the end are followed. A
    // directory deeper than kMaxDirectoryDepth is never made (null, and nothing of the path is
    // left made). Null answers leave `*allocFailed` true when memory ran out.
    ZQDATable* FindNode(const char* path, const ZQDAType* type, bool makeMissing, bool followLinks,
                        bool* allocFailed = nullptr);
    // The directory at the path becomes current and is answered; null leaves the current one.
    ZQDATable* ChangeDir(const char* path, bool makeMissing, bool* allocFailed = nullptr);
    // The variable of that base type at the path, made with missing directories; null when the path
    // names a directory or a variable of another type.
    ZQDATable* CreateVariable(const ZQDAType* type, const char* path, bool* allocFailed = nullptr);
    // Takes the node out of its parent and releases it with everything below it (never the root);
    // a current directory or open variable inside it is let go (the current directory becomes the
    // node's parent).
    void DeleteNode(ZQDATable* node);
    // A lasting copy of n bytes at p with a terminator, for a node's name; kept until the archive
    // is released or the name is given back. Throws std::bad_alloc.
    const char* KeepName(const char* p, std::size_t n);
    // A name of KeepName may be reused; a name given by anything else is left alone.
    void GiveBackName(const char* name);
    // Absolute path of a node ("/" for the root); no length limit.
    std::string NodePath(const ZQDATable* node) const;
    std::string CwdPath() const { return NodePath(cwd); }
    // Drops every variable that is not dirty, then every directory left without entries, except the
    // root and the current directory.
    void Prune();
};

namespace zqda {

// Registers the 22 types (once per archive).
void RegisterTypes(ZQDAFile& file);

// ---------------------------------------------------------------------------------------------
// The open-archive table. Slots are stable: a ZQDAFile never moves when the table grows.
//
// A slot is free, reserved (an opening function fills its record, which nothing else touches) or
// open. Only open slots are found by handle; the lookup takes the archive's lock for the rest of
// the exported call and looks again under it, so a call that waited for a close finds the slot
// free (or holding whatever was opened in it since, as a handle reused after a close would).

int SlotCount();
// The slot's record when 0 <= handle < SlotCount(), else null (in whatever state).
ZQDAFile* SlotAt(int handle);
// The record of an archive open in that slot, else null. Inside an exported call the archive's
// lock is held from here to the end of the call.
ZQDAFile* OpenFile(int handle);
// OpenFile, or null after setting code 2 and printing "<function>: invalid handle <handle>".
ZQDAFile* CheckHandle(int handle, const char* function);
// True when an archive is open in that slot (no lock taken).
bool IsOpenSlot(int handle);
// Reserves the first free slot, growing the table by 10 when none is free; -1 (code 1) when it
// cannot grow.
int TakeFreeSlot();
// Reserves that slot when it is free, growing the table to (handle + 10) slots when it lies past
// the end: the handle, or -1 (code 1 when the table could not grow, else no code).
int ReserveSlot(int handle);
// A reserved slot's archive becomes visible to lookups.
void PublishSlot(int handle);
// Releases the record of a reserved or open slot (as ReleaseSlot) and marks it free.
void FreeSlot(int handle);
// Clears the record, makes its root "/" current; false when memory ran out.
bool InitSlot(ZQDAFile& file);
// Closes the streams, releases tree, members and registry; the slot's state is left as it is.
void ReleaseSlot(ZQDAFile& file);

// ---------------------------------------------------------------------------------------------
// Opening (shared by zqda_open, zqda_open_aes and the reopening functions): opens or creates the
// family whose base file is `path` in `slot` (-1: the first free slot). The handle, or -1.

using WriterLocks = std::vector<std::unique_ptr<zqplatform::TargetLock>>;
// Takes the writer locks of the families a write-mode open of `path` writes (waiting for another
// process's writer) and settles what dead writers of them left. 0, or -1 (code 8, the reason
// shown as `caller`'s diagnostic) when this process writes one already, a lock cannot be had or a
// dead writer's replacement cannot be looked into. A folder that is missing or that the caller may
// not write holds no lock: the open fails there, or writes only files that are there, as before.
// A writer `continuing` the family (modes 2 and 4, a cut) is refused the same way where the
// family's base is missing and another's replacement may hold it.
int TakeWriterLocks(const char* path, WriterLocks& locks, const char* caller, bool continuing);
// A cut of the family by a mode-4 reopen. The open prepares it, reads what the cut will leave (the
// base's chain ended at `offset`, the numbered members left out with `baseOnly`) and opens its
// write member, then `make`s the cut: nothing the system may still refuse comes after the step that
// cannot be undone, so a refusal leaves the family as it was.
struct FamilyCut {
    std::uint64_t offset = 0;
    bool baseOnly = false;
    // 0, or -1 with the code set and nothing changed: all the cut may be refused that changes
    // nothing, before the read; then the cut itself.
    std::function<int()> prepare, make;
    // Puts back what `make` changed, where a step of the open after it fails (a member switch that
    // must follow the cut: its member may take the name of one the cut removes).
    std::function<void()> undo;
    // Lets go what `prepare` made (and what `make` kept to undo), while the family's lock is still held.
    std::function<void()> discard;
};
// A write mode takes the writer locks itself unless `locks` holds them already, or `unlocked`
// says the caller holds the target's lock (the archive writer's private copy).
int OpenArchive(const char* path, int mode, int slot, WriterLocks locks = {}, bool unlocked = false,
                const FamilyCut* cut = nullptr);

// ---------------------------------------------------------------------------------------------
// Writer operations that the reading side also needs.

// Ends the open variable: patches its record length when appends made it grow (closeout), and
// forgets it so that a later empty-name write fails. 0, or -1 with the code set.
int EndOpenVariable(ZQDAFile& file);

// Positions the write stream at the end of the write member. False (code 3) on a failed seek.
bool SeekWriteEnd(ZQDAFile& file);

// ---------------------------------------------------------------------------------------------
// Read-side operations used by the model and the writer (implemented with the reading functions).

// Reads every member of the family bases in `file.members` (the reading half of opening): 1, or -1
// with the code set. With prune, the tree is pruned after each member.
int ReadInitialize(ZQDAFile& file, bool prune);
struct ReadOptions {
    bool prune = false;
    // A writer's read: a listing, an open (but of a file that is not there) or a read that the
    // system refuses refuses the whole read (-2, said with the path and the reason), where a
    // reader passes over what it cannot read: a writer would otherwise write a family without it.
    bool strict = false;
    // The base's chain read as a cut at this offset (the end of one of its tables) leaves it.
    std::uint64_t cutAt = 0;
    // The base alone, without its numbered members (those a cut removes).
    bool baseOnly = false;
    // A read-only open's read: each member read keeps its descriptor while fewer than this many
    // are kept in the process (0: none is kept).
    int keepFiles = 0;
};
// The same with options: 1, -1 where nothing could be read, -2 where the system refused a step.
int ReadInitialize(ZQDAFile& file, const ReadOptions& options);
// The same for a read-only archive, which no writer's lock keeps still while it is read: the
// families are read again until what was read is what stands at their names at one instant (no
// writer between two renames, every file read still at its name, none listed gone). Refused (-1,
// code 8, "<who>: Cannot open file <path>: another writer is replacing its family") when a writer
// keeps moving the files longer than a reader waits for one. A family found without its base
// beside a writer's stage is settled or refused as an open of it does (zqplatform::RecoverFamily:
// code 8, the stage and its maker named), never read as its members alone. `placeBases` puts the
// bases into `file.members` again for each new reading. The members read keep their descriptors
// (KeptFile), so the archive's values come from the files it listed, whatever is renamed over them
// later.
int ReadInitializeUnlocked(ZQDAFile& file, const char* who, const std::function<bool(ZQDAFile&)>& placeBases);
// Follows a LINK variable to the first node that is not a link; null (code 14) when it leads
// nowhere.
ZQDATable* ResolveLink(ZQDAFile& file, ZQDATable* link);

}  // namespace zqda
