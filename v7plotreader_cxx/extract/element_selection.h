#pragma once
// The elements a part filter will cut out of a whole-model element answer. While a selection is
// in force, a streamed pick that writes into the filter's own answer buffer reads and writes only
// the records of the selected runs (at their whole-model places) and leaves the rest of that
// buffer untouched; every other pick answers in full as always, so the filter's cut is right
// either way. The selection travels in a per-thread slot because the chain's fixed operations
// carry only the public parameter record from the filter down to the picker.

#include <utility>
#include <vector>

namespace zqextract {

struct ElementSelection {
    const void* answer = nullptr;                       // the buffer the filter hands down
    long long elements = 0;                             // elements of the class in the answer
    std::vector<std::pair<long long, long long>> runs;  // first..last, inclusive, ascending, disjoint
};

namespace detail {
inline const ElementSelection*& SelectionSlot() {
    thread_local const ElementSelection* slot = nullptr;
    return slot;
}
}  // namespace detail

// Holds a selection for the life of the scope.
class SelectElements {
public:
    explicit SelectElements(const ElementSelection* s) : saved_(detail::SelectionSlot()) {
        detail::SelectionSlot() = s;
    }
    ~SelectElements() { detail::SelectionSlot() = saved_; }
    SelectElements(const SelectElements&) = delete;
    SelectElements& operator=(const SelectElements&) = delete;

private:
    const ElementSelection* saved_;
};

// The selection for a pick of `elements` elements into `answer`, taken once.
inline const ElementSelection* TakeSelection(const void* answer, long long elements) {
    const ElementSelection* s = detail::SelectionSlot();
    if (!s || s->answer != answer || s->elements != elements) return nullptr;
    detail::SelectionSlot() = nullptr;
    return s;
}

}  // namespace zqextract
