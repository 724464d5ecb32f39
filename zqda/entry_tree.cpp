#include "zqda/entry_tree.h"

#include <algorithm>
#include <cstring>

#include "zqda/zqda_model.h"

namespace zqda {

namespace {

// Arrays up to this size take every insertion in place.
constexpr std::size_t kSmallList = 256;

bool Before(const Entry& a, const Entry& b) { return CompareEntry(a, b.key, b.node->name) < 0; }

// The first entry of [first, last) that does not sort before the name.
const Entry* LowerBound(const Entry* first, const Entry* last, std::uint64_t key, const char* name) {
    return std::lower_bound(first, last, key, [name](const Entry& e, std::uint64_t k) {
        return CompareEntry(e, k, name) < 0;
    });
}

// The entry of that name in a sorted array, or null.
const Entry* FindIn(const std::vector<Entry>& entries, std::uint64_t key, const char* name) {
    const Entry* end = entries.data() + entries.size();
    const Entry* at = LowerBound(entries.data(), end, key, name);
    return at != end && CompareEntry(*at, key, name) == 0 ? at : nullptr;
}

}  // namespace

std::uint64_t NameKey(const char* name) {
    std::uint64_t key = 0;
    int i = 0;
    for (; i < 8 && name[i]; ++i) key = key << 8 | static_cast<unsigned char>(name[i]);
    return i == 0 ? 0 : i == 8 ? key : key << (8 * (8 - i));
}

int CompareEntry(const Entry& e, std::uint64_t key, const char* name) {
    if (e.key != key) return e.key < key ? -1 : 1;
    // Equal keys: both names are shorter than eight bytes and equal, or both go on past them.
    if ((key & 0xff) == 0) return 0;
    return std::strcmp(e.node->name + 8, name + 8);
}

ZQDATable* EntryList::Find(std::uint64_t key, const char* name) const {
    // A name past the last one (the next of names made in order) is answered at once.
    if (recent_.empty() && (sorted_.empty() || CompareEntry(sorted_.back(), key, name) < 0)) return nullptr;
    if (const Entry* e = FindIn(sorted_, key, name)) return e->node;
    if (recent_.empty()) return nullptr;
    const Entry* e = FindIn(recent_, key, name);
    return e ? e->node : nullptr;
}

void EntryList::Insert(ZQDATable* node) {
    const Entry entry{NameKey(node->name), node};
    // Names made in order go to the end; a small array takes any name in place.
    if (recent_.empty() && (sorted_.empty() || Before(sorted_.back(), entry))) {
        sorted_.push_back(entry);
        ++version_;
        return;
    }
    if (recent_.empty() && sorted_.size() < kSmallList) {
        sorted_.insert(std::lower_bound(sorted_.begin(), sorted_.end(), entry, Before), entry);
        ++version_;
        return;
    }
    // Amid a large array: into the side array, with room kept in the main one for merging it in.
    const std::size_t need = sorted_.size() + recent_.size() + 1;
    if (sorted_.capacity() < need) sorted_.reserve(std::max(need, sorted_.capacity() * 2));
    recent_.insert(std::lower_bound(recent_.begin(), recent_.end(), entry, Before), entry);
    ++version_;
    if (recent_.size() * recent_.size() > sorted_.size()) MergeRecent();
}

bool EntryList::Remove(const ZQDATable* node) {
    const std::uint64_t key = NameKey(node->name);
    for (std::vector<Entry>* list : {&sorted_, &recent_}) {
        if (const Entry* e = FindIn(*list, key, node->name)) {
            list->erase(list->begin() + (e - list->data()));
            ++version_;
            return true;
        }
    }
    return false;
}

void EntryList::Assign(std::vector<Entry>& sorted) {
    sorted_.swap(sorted);
    sorted.clear();
    recent_.clear();
    ++version_;
}

void EntryList::Clear() {
    // Room for a state directory's few entries is kept; a larger array goes back to the system.
    constexpr std::size_t kKeptRoom = 32;
    if (sorted_.capacity() > kKeptRoom) std::vector<Entry>().swap(sorted_);
    sorted_.clear();
    std::vector<Entry>().swap(recent_);
    ++version_;
}

const std::vector<Entry>& EntryList::Sorted() const {
    MergeRecent();
    return sorted_;
}

void EntryList::MergeRecent() const {
    if (recent_.empty()) return;
    // From the back, into the room that insertions kept: no allocation.
    std::size_t i = sorted_.size(), j = recent_.size();
    sorted_.resize(i + j);
    for (std::size_t k = i + j; j > 0;) {
        if (i > 0 && Before(recent_[j - 1], sorted_[i - 1]))
            sorted_[--k] = sorted_[--i];
        else
            sorted_[--k] = recent_[--j];
    }
    recent_.clear();
}

ZQDATable* EntryWalk::Next(const EntryList& list) {
    if (active_ && version_ != list.Version()) {
        Reset();
        return nullptr;
    }
    const std::vector<Entry>& entries = list.Sorted();
    if (!active_) {
        if (entries.empty()) return nullptr;
        active_ = true;
        version_ = list.Version();
        next_ = 0;
    }
    if (next_ >= entries.size()) {
        Reset();
        return nullptr;
    }
    return entries[next_++].node;
}

}  // namespace zqda
