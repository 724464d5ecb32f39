#pragma once

// Height-balanced search tree of one directory's entries, ordered by a comparison routine. It holds
// item pointers and never owns the items. Nodes come from the tree's own pool (blocks that grow with
// the tree), so building and clearing large directories makes few allocations.

#include <cstdint>
#include <vector>

namespace zqda {

class AvlTree {
public:
    using Compare = int (*)(const void* a, const void* b);
    // Orders a lookup key against an item (negative, 0, positive as the key sorts before, with, after).
    using KeyCompare = int (*)(const void* key, const void* item);

    struct Node {
        int height;
        void* item;
        Node* left;
        Node* right;
    };

    // Null when memory runs out.
    static AvlTree* Create(Compare compare);
    static void Free(AvlTree* tree);

    // The held item that compares equal to `item`, or null. With `insert` and no equal item, `item` is
    // inserted and null is answered; `*failed` (when given) tells a failed allocation.
    void* FindOrInsert(void* item, bool insert, bool* failed = nullptr);
    void* Find(const void* key, KeyCompare keyCompare) const;
    // Removes the held item that compares equal to `item`; false when there is none.
    bool Delete(const void* item);

    // Holds exactly `sorted` (distinct items in ascending order) as a balanced tree, with one
    // comparison-free pass instead of an insertion per item. False, with the tree unchanged, when
    // memory runs out.
    bool Rebuild(const std::vector<void*>& sorted);
    int Count() const { return count_; }
    // Items in ascending order.
    std::vector<void*> SortedItems() const;
    // Every node back to the free list; blocks kept.
    void Clear();
    // Changes on every insertion, deletion and clear, so that a walk can notice them.
    std::uint64_t Version() const { return version_; }
    const Node* Root() const { return root_; }

private:
    explicit AvlTree(Compare compare) : compare_(compare) {}
    ~AvlTree();
    // Fills the free list up to n nodes with one block; false when memory runs out.
    bool ReserveNodes(std::size_t n);
    Node* TakeNode(void* item);
    void GiveNode(Node* node);
    Node* Insert(Node* node, void* item, void** found, bool* failed);
    Node* Remove(Node* node, const void* item, bool* removed);
    Node* RemoveMax(Node* node, void** item);

    Compare compare_;
    int count_ = 0;
    std::uint64_t version_ = 0;
    Node* root_ = nullptr;
    Node* free_ = nullptr;
    std::size_t freeCount_ = 0;
    std::vector<Node*> blocks_;
};

// One in-order walk over a tree. Walks live in the caller's state, so two listings of one directory
// do not disturb each other. A walk whose tree changed ends (answers null) and starts over.
class AvlWalk {
public:
    // Next item in ascending order, or null at the end (the following call starts again).
    void* Next(const AvlTree& tree);
    void Reset() {
        active_ = false;
        depth_ = 0;
    }

private:
    void PushLeft(const AvlTree::Node* node);
    static constexpr int kMaxDepth = 64;  // an AVL tree that high would not fit in memory
    const AvlTree::Node* stack_[kMaxDepth];
    int depth_ = 0;
    bool active_ = false;
    std::uint64_t version_ = 0;
};

}  // namespace zqda
