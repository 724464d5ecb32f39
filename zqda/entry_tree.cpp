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

AvlTree* AvlTree::Create(Compare compare) { return new (std::nothrow) AvlTree(compare); }

void AvlTree::Free(AvlTree* tree) { delete tree; }

AvlTree::~AvlTree() {
    for (Node* block : blocks_) delete[] block;
}

bool AvlTree::ReserveNodes(std::size_t n) {
    if (freeCount_ >= n) return true;
    const std::size_t more = n - freeCount_;
    try {
        blocks_.reserve(blocks_.size() + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    Node* block = new (std::nothrow) Node[more];
    if (!block) return false;
    blocks_.push_back(block);
    for (std::size_t i = more; i-- > 0;) {
        block[i].right = free_;
        free_ = &block[i];
    }
    freeCount_ += more;
    return true;
}

AvlTree::Node* AvlTree::TakeNode(void* item) {
    if (!free_ && !ReserveNodes(static_cast<std::size_t>(std::clamp(count_ / 2, 5, 1000)))) return nullptr;
    Node* node = free_;
    free_ = node->right;
    --freeCount_;
    *node = Node{1, item, nullptr, nullptr};
    return node;
}

void AvlTree::GiveNode(Node* node) {
    node->item = nullptr;
    node->left = nullptr;
    node->right = free_;
    free_ = node;
    ++freeCount_;
}

AvlTree::Node* AvlTree::Insert(Node* node, void* item, void** found, bool* failed) {
    if (!node) {
        Node* fresh = TakeNode(item);
        if (!fresh) {
            *failed = true;
            return nullptr;
        }
        ++count_;
        return fresh;
    }
    const int c = compare_(item, node->item);
    if (c == 0) {
        *found = node->item;
        return node;
    }
    if (c < 0) {
        Node* sub = Insert(node->left, item, found, failed);
        if (*failed || *found) return node;
        node->left = sub;
    } else {
        Node* sub = Insert(node->right, item, found, failed);
        if (*failed || *found) return node;
        node->right = sub;
    }
    return Rebalance(node);
}

void* AvlTree::FindOrInsert(void* item, bool insert, bool* failed) {
    if (failed) *failed = false;
    if (!insert) {
        for (Node* n = root_; n;) {
            const int c = compare_(item, n->item);
            if (c == 0) return n->item;
            n = c < 0 ? n->left : n->right;
        }
        return nullptr;
    }
    void* found = nullptr;
    bool allocFailed = false;
    Node* newRoot = Insert(root_, item, &found, &allocFailed);
    if (allocFailed) {
        if (failed) *failed = true;
        return nullptr;
    }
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

AvlTree::Node* AvlTree::RemoveMax(Node* node, void** item) {
    if (!node->right) {
        *item = node->item;
        Node* left = node->left;
        GiveNode(node);
        return left;
    }
    node->right = RemoveMax(node->right, item);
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
        if (!node->left || !node->right) {
            Node* child = node->left ? node->left : node->right;
            GiveNode(node);
            return child;
        }
        // The in-order predecessor's item takes the place of the removed one.
        void* pred = nullptr;
        node->left = RemoveMax(node->left, &pred);
        node->item = pred;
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

// The balanced tree of nodes[lo, hi), already holding their items in order.
AvlTree::Node* BuildBalanced(const std::vector<AvlTree::Node*>& nodes, std::size_t lo, std::size_t hi) {
    if (lo >= hi) return nullptr;
    const std::size_t mid = lo + (hi - lo) / 2;
    AvlTree::Node* n = nodes[mid];
    n->left = BuildBalanced(nodes, lo, mid);
    n->right = BuildBalanced(nodes, mid + 1, hi);
    Update(n);
    return n;
}

}  // namespace

bool AvlTree::Rebuild(const std::vector<void*>& sorted) {
    // Every new node is taken before the old ones go back, so that running out of memory leaves
    // the tree as it was.
    std::vector<Node*> nodes;
    try {
        nodes.reserve(sorted.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!ReserveNodes(sorted.size())) return false;
    for (void* item : sorted) {
        Node* node = TakeNode(item);
        if (!node) {
            for (Node* n : nodes) GiveNode(n);
            return false;
        }
        nodes.push_back(node);
    }
    Clear();
    root_ = BuildBalanced(nodes, 0, nodes.size());
    count_ = static_cast<int>(nodes.size());
    ++version_;
    return true;
}

std::vector<void*> AvlTree::SortedItems() const {
    std::vector<void*> items;
    items.reserve(static_cast<size_t>(count_));
    AvlWalk walk;
    while (void* item = walk.Next(*this)) items.push_back(item);
    return items;
}

void AvlTree::Clear() {
    // Post-order without recursion: detach children before giving a node back.
    std::vector<Node*> pending;
    if (root_) pending.push_back(root_);
    while (!pending.empty()) {
        Node* n = pending.back();
        pending.pop_back();
        if (n->left) pending.push_back(n->left);
        if (n->right) pending.push_back(n->right);
        GiveNode(n);
    }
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
