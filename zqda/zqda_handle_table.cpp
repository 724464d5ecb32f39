// The open-archive table: slots by handle, their states, and the archive locks that each exported
// call holds.

#include <atomic>
#include <mutex>
#include <new>

#include "zqda/zqda_model.h"

namespace zqda {

namespace {
// Innermost CallLocks of this thread; the constructor and destructor keep nested ones chained
// through outer_.
thread_local CallLocks* t_callLocks = nullptr;
}  // namespace

CallLocks::CallLocks() : outer_(t_callLocks) { t_callLocks = this; }

// Unlocks in the reverse order of Hold: more_ was filled after held_, so it is emptied first.
CallLocks::~CallLocks() {
    for (std::size_t k = more_.size(); k-- > 0;) more_[k]->unlock();
    for (int k = count_; k-- > 0;) held_[k]->unlock();
    t_callLocks = outer_;
}

CallLocks* CallLocks::Current() { return t_callLocks; }

// The first four locks need no allocation. One entry is recorded for each lock() call, so an
// archive held twice is also unlocked twice, as a recursive mutex requires.
void CallLocks::Hold(std::recursive_mutex& lock) {
    if (count_ < 4) {
        lock.lock();
        held_[count_++] = &lock;
        return;
    }
    // Room is made before locking: if the allocation throws, no lock is left held without a record
    // of it.
    more_.reserve(more_.size() + 1);
    lock.lock();
    more_.push_back(&lock);
}

namespace {

// A slot goes from free to reserved while its record is being filled, then to open, then back to
// free. OpenFile accepts only the open state, so a half-built archive stays out of its reach.
enum SlotState : int { kSlotFree, kSlotReserved, kSlotOpen };

struct Slot {
    std::recursive_mutex lock;  // held by every call on the archive open here
    // Changed under the table's lock only; read anywhere.
    std::atomic<int> state{kSlotFree};
    ZQDAFile file;
};

struct SlotTable {
    std::mutex lock;  // held only while slots are looked up, reserved, freed or added
    // Slots are held by pointer so that their addresses survive growth of the vector; FindSlot's
    // result is used after the table's lock is released.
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
        // Drops only the slots added by this call, so existing handles and their archives are
        // unaffected.
        slots.resize(old);
        SetError(kErrMalloc);
        Diag("alloc_more_daf: malloc of %d failed\n", n);
        return -1;
    }
    return 1;
}

void SetState(int handle, SlotState state) {
    std::lock_guard<std::mutex> guard(Table().lock);
    // The release store pairs with the acquire loads in OpenFile and IsOpenSlot: a thread that
    // sees the open state also sees the record filled before it.
    if (Slot* slot = SlotLocked(handle)) slot->state.store(state, std::memory_order_release);
}

}  // namespace

int SlotCount() {
    std::lock_guard<std::mutex> guard(Table().lock);
    return static_cast<int>(Table().slots.size());
}

// Ignores the state and takes no archive lock, which is how a reserved slot's record is reached
// before it is published.
ZQDAFile* SlotAt(int handle) {
    Slot* slot = FindSlot(handle);
    return slot ? &slot->file : nullptr;
}

ZQDAFile* OpenFile(int handle) {
    Slot* slot = FindSlot(handle);
    if (!slot || slot->state.load(std::memory_order_acquire) != kSlotOpen) return nullptr;
    CallLocks* call = CallLocks::Current();
    if (!call) return &slot->file;
    // Waits without the table's lock, so a busy archive does not block lookups of others. The lock
    // stays with the call until its CallLocks ends, even if null is returned below.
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

int TakeFreeSlot() {
    std::lock_guard<std::mutex> guard(Table().lock);
    auto& slots = Table().slots;
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (slots[i]->state.load(std::memory_order_relaxed) == kSlotFree) {
            slots[i]->state.store(kSlotReserved, std::memory_order_relaxed);
            return static_cast<int>(i);
        }
    // With ten slots all in use, first is 10, the table grows to twenty and handle 10 is returned.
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
    // The record is emptied before the state changes; in the other order another thread could
    // reserve the slot during the cleanup.
    if (ZQDAFile* file = SlotAt(handle)) ReleaseSlot(*file);
    SetState(handle, kSlotFree);
}

namespace {
// Back to a cleared record; generation and epoch move on so that saved references notice.
void ResetRecord(ZQDAFile& file) {
    // Both counters are read before the destructor runs, since the new record at the same address
    // starts afresh.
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
    // Must come before writeStream is closed and cleared: DropReadStream compares the two pointers
    // to avoid closing a shared stream twice.
    file.DropReadStream();
    if (file.writeStream) std::fclose(file.writeStream);
    file.readStream = file.writeStream = nullptr;
    // Nodes and names go with their blocks.
    file.ReleaseTree();
    ResetRecord(file);
}

}  // namespace zqda

bool ZQDAFile::DropReadStream() {
    std::FILE* const stream = readStream;
    // A stream shared with writeStream, as Create sets up, or marked as kept is only forgotten
    // here, not closed, and that counts as success.
    const bool owned = stream && stream != writeStream && !readStreamKept;
    if (owned && readStreamCounted) zqda::ReturnReadingShare();
    readStream = nullptr;
    readStreamKept = readStreamCounted = readStreamPassing = false;
    return !owned || std::fclose(stream) == 0;
}
