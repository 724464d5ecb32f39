#pragma once

// Height-balanced search tree of one directory's entries, ordered by a comparison routine. It holds
// item pointers and never owns the items. Each item carries the tree node that links it (an item is
// in one tree at a time), so building and clearing a tree allocates nothing and a lookup finds the
// item where it finds the node.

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
    // The node that an item carries.
    using NodeOf = Node* (*)(void* item);

    // Null when memory runs out.
    static AvlTree* Create(Compare compare, NodeOf nodeOf);
    static void Free(AvlTree* tree);

    // The held item that compares equal to `item`, or null. With `insert` and no equal item, `item` is
    // inserted (through its own node) and null is answered.
    void* FindOrInsert(void* item, bool insert);
    void* Find(const void* key, KeyCompare keyCompare) const;
    // Removes the held item that compares equal to `item`; false when there is none.
    bool Delete(const void* item);

    // Holds exactly `sorted` (distinct items in ascending order) as a balanced tree, with one
    // comparison-free pass instead of an insertion per item.
    void Rebuild(const std::vector<void*>& sorted);
    int Count() const { return count_; }
    // Items in ascending order.
    std::vector<void*> SortedItems() const;
    // Holds nothing (the items' nodes are left as they are).
    void Clear();
    // Changes on every insertion, deletion and clear, so that a walk can notice them.
    std::uint64_t Version() const { return version_; }
    const Node* Root() const { return root_; }

private:
    AvlTree(Compare compare, NodeOf nodeOf) : compare_(compare), nodeOf_(nodeOf) {}
    Node* Insert(Node* node, void* item, void** found);
    Node* Remove(Node* node, const void* item, bool* removed);
    Node* RemoveMax(Node* node, Node** removed);

    Compare compare_;
    NodeOf nodeOf_;
    int count_ = 0;
    std::uint64_t version_ = 0;
    Node* root_ = nullptr;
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
