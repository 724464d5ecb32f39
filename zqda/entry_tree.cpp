#include "zqda/entry_tree.h"

#include <algorithm>
#include <new>

namespace zqda {

namespace {

int HeightOf(const AvlTree::Node* n) { return n ? n->height : 0; }

void Update(AvlTree::Node* n) { n->height = 1 + std::max(HeightOf(n->left), HeightOf(n->right)); }

AvlTree::Node* RotateRight(AvlTree::Node* n) {
    AvlTree::Node* l = n->left;
    n->left = l->right;
    l->right = n;
    Update(n);
    Update(l);
    return l;
}

AvlTree::Node* RotateLeft(AvlTree::Node* n) {
    AvlTree::Node* r = n->right;
    n->right = r->left;
    r->left = n;
    Update(n);
    Update(r);
    return r;
}

AvlTree::Node* Rebalance(AvlTree::Node* n) {
    Update(n);
    const int balance = HeightOf(n->right) - HeightOf(n->left);
    if (balance < -1) {
        if (HeightOf(n->left->right) > HeightOf(n->left->left)) n->left = RotateLeft(n->left);
        return RotateRight(n);
    }
    if (balance > 1) {
        if (HeightOf(n->right->left) > HeightOf(n->right->right)) n->right = RotateRight(n->right);
        return RotateLeft(n);
    }
    return n;
}

}  // namespace

AvlTree* AvlTree::Create(Compare compare, NodeOf nodeOf) { return new (std::nothrow) AvlTree(compare, nodeOf); }

void AvlTree::Free(AvlTree* tree) { delete tree; }

AvlTree::Node* AvlTree::Insert(Node* node, void* item, void** found) {
    if (!node) {
        Node* fresh = nodeOf_(item);
        *fresh = Node{1, item, nullptr, nullptr};
        ++count_;
        return fresh;
    }
    const int c = compare_(item, node->item);
    if (c == 0) {
        *found = node->item;
        return node;
    }
    if (c < 0) {
        Node* sub = Insert(node->left, item, found);
        if (*found) return node;
        node->left = sub;
    } else {
        Node* sub = Insert(node->right, item, found);
        if (*found) return node;
        node->right = sub;
    }
    return Rebalance(node);
}

void* AvlTree::FindOrInsert(void* item, bool insert) {
    if (!insert) {
        for (Node* n = root_; n;) {
            const int c = compare_(item, n->item);
            if (c == 0) return n->item;
            n = c < 0 ? n->left : n->right;
        }
        return nullptr;
    }
    void* found = nullptr;
    Node* newRoot = Insert(root_, item, &found);
    if (found) return found;
    root_ = newRoot;
    ++version_;
    return nullptr;
}

void* AvlTree::Find(const void* key, KeyCompare keyCompare) const {
    for (Node* n = root_; n;) {
        const int c = keyCompare(key, n->item);
        if (c == 0) return n->item;
        n = c < 0 ? n->left : n->right;
    }
    return nullptr;
}

AvlTree::Node* AvlTree::RemoveMax(Node* node, Node** removed) {
    if (!node->right) {
        *removed = node;
        return node->left;
    }
    node->right = RemoveMax(node->right, removed);
    return Rebalance(node);
}

AvlTree::Node* AvlTree::Remove(Node* node, const void* item, bool* removed) {
    if (!node) return nullptr;
    const int c = compare_(item, node->item);
    if (c < 0) {
        node->left = Remove(node->left, item, removed);
    } else if (c > 0) {
        node->right = Remove(node->right, item, removed);
    } else {
        *removed = true;
        if (!node->left || !node->right) return node->left ? node->left : node->right;
        // The in-order predecessor's node takes the removed node's place (each item keeps its
        // own node).
        Node* pred = nullptr;
        Node* left = RemoveMax(node->left, &pred);
        pred->left = left;
        pred->right = node->right;
        return Rebalance(pred);
    }
    return Rebalance(node);
}

bool AvlTree::Delete(const void* item) {
    bool removed = false;
    root_ = Remove(root_, item, &removed);
    if (removed) {
        --count_;
        ++version_;
    }
    return removed;
}

namespace {

// The balanced tree of the items sorted[lo, hi), linked through their own nodes.
AvlTree::Node* BuildBalanced(const std::vector<void*>& sorted, AvlTree::NodeOf nodeOf, std::size_t lo,
                             std::size_t hi) {
    if (lo >= hi) return nullptr;
    const std::size_t mid = lo + (hi - lo) / 2;
    AvlTree::Node* n = nodeOf(sorted[mid]);
    n->item = sorted[mid];
    n->left = BuildBalanced(sorted, nodeOf, lo, mid);
    n->right = BuildBalanced(sorted, nodeOf, mid + 1, hi);
    Update(n);
    return n;
}

}  // namespace

void AvlTree::Rebuild(const std::vector<void*>& sorted) {
    root_ = BuildBalanced(sorted, nodeOf_, 0, sorted.size());
    count_ = static_cast<int>(sorted.size());
    ++version_;
}

std::vector<void*> AvlTree::SortedItems() const {
    std::vector<void*> items;
    items.reserve(static_cast<size_t>(count_));
    AvlWalk walk;
    while (void* item = walk.Next(*this)) items.push_back(item);
    return items;
}

void AvlTree::Clear() {
    root_ = nullptr;
    count_ = 0;
    ++version_;
}

void AvlWalk::PushLeft(const AvlTree::Node* node) {
    for (; node && depth_ < kMaxDepth; node = node->left) stack_[depth_++] = node;
}

void* AvlWalk::Next(const AvlTree& tree) {
    if (active_ && version_ != tree.Version()) {
        Reset();
        return nullptr;
    }
    if (!active_) {
        if (!tree.Root()) return nullptr;
        active_ = true;
        version_ = tree.Version();
        depth_ = 0;
        PushLeft(tree.Root());
    }
    if (depth_ == 0) {
        Reset();
        return nullptr;
    }
    const AvlTree::Node* top = stack_[--depth_];
    PushLeft(top->right);
    return top->item;
}

}  // namespace zqda
