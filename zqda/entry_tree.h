#pragma once

// The entries of one directory of an open archive, in name order: one sorted array of (name key,
// node), looked up by binary search. Opening builds a directory's array once from a member's table
// (a whole table at a time); single insertions that land amid a large array wait in a small sorted
// side array that is merged in when it grows, so a writer that makes names in any order pays about
// the square root of the directory's size per name, not its size. The array holds node pointers and
// never owns the nodes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

struct ZQDATable;

namespace zqda {

// The first eight bytes of a name, first byte highest, zeros past its end. Names hold no zero byte,
// so two names order as their keys do where the keys differ, and are equal when their keys are and
// the last key byte is zero (both shorter than eight bytes).
inline std::uint64_t NameKey(std::string_view name) {
    std::uint64_t key = 0;
    if (name.size() >= 8) {
        unsigned char bytes[8];
        std::memcpy(bytes, name.data(), 8);
        for (const unsigned char b : bytes) key = key << 8 | b;
        return key;
    }
    for (const char c : name) key = key << 8 | static_cast<unsigned char>(c);
    return name.empty() ? 0 : key << (8 * (8 - name.size()));
}
// The same for a name with a terminator.
std::uint64_t NameKey(const char* name);

struct Entry {
    std::uint64_t key;  // NameKey of the node's name
    ZQDATable* node;
};

class EntryList {
public:
    int Count() const { return static_cast<int>(sorted_.size() + recent_.size()); }
    // The entry named `name` (key given, or worked out), or null.
    ZQDATable* Find(const char* name) const { return Find(NameKey(name), name); }
    ZQDATable* Find(std::uint64_t key, const char* name) const;
    // Takes in a node whose name no entry holds. Throws std::bad_alloc with the list unchanged.
    void Insert(ZQDATable* node);
    // Takes out the entry of that node's name; false when there is none.
    bool Remove(const ZQDATable* node);
    // Keeps exactly the entries for which keep(node) is true, in their order.
    template <class Keep>
    void RemoveUnless(Keep keep) {
        MergeRecent();
        std::vector<Entry>& all = sorted_;
        std::size_t out = 0;
        for (const Entry& e : all)
            if (keep(e.node)) all[out++] = e;
        if (out != all.size()) {
            all.resize(out);
            ++version_;
        }
    }
    // Holds exactly `sorted` (distinct names in ascending order, keys set); `sorted` is left empty
    // with the room the list had.
    void Assign(std::vector<Entry>& sorted);
    // Holds nothing; keeps a little room for the next use.
    void Clear();
    // Every entry in name order. Merges the side array in first, without allocating.
    const std::vector<Entry>& Sorted() const;
    // Changes on every insertion, removal and assignment, so that a walk can notice them.
    std::uint64_t Version() const { return version_; }

private:
    void MergeRecent() const;

    // Mutable: merging the side array in keeps the order and what the list holds.
    mutable std::vector<Entry> sorted_;
    mutable std::vector<Entry> recent_;  // insertions amid a large array, sorted; sorted_ has room for them
    std::uint64_t version_ = 0;
};

// Orders an entry against a name with its key: negative, 0 or positive as the entry's name sorts
// before, with or after it (bytes as unsigned values, a prefix first).
int CompareEntry(const Entry& e, std::uint64_t key, const char* name);

// One walk over a directory's entries in name order. Walks live in the caller's state, so two
// listings of one directory do not disturb each other. A walk whose list changed ends (answers
// null) and starts over.
class EntryWalk {
public:
    // Next entry in name order, or null at the end (the following call starts again).
    ZQDATable* Next(const EntryList& list);
    void Reset() { active_ = false; }

private:
    std::size_t next_ = 0;
    bool active_ = false;
    std::uint64_t version_ = 0;
};

}  // namespace zqda
