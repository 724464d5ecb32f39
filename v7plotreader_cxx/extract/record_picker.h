#pragma once
// One picker for every per-element item: a state block holds fixed-width records, the item wants
// a window of words at the same place in each record. Bounds are checked once, before anything is
// written, so a layout that a file's control words get wrong never reads past the block.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zqextract {

// Where the wanted words lie in each record of a block.
struct RecordWindow {
  long long width = 0;  // words per stored record
  long long first = 0;  // first word of the window within a record (may be computed negative)
  long long words = 0;  // words in the window
};

// Elements whose record is absent from the block (rigid shells): answered as zeros, no stride.
using SkipList = std::vector<std::uint8_t>;

enum class PickStatus {
  ok,
  windowOutsideRecord,  // first < 0 or first + words > width
  blockTooShort,        // fewer stored words than the kept records need
};

// Number of elements that have a record in the block.
inline long long StoredRecords(long long elements, const SkipList* skip) {
  if (!skip) return elements;
  long long kept = 0;
  for (long long i = 0; i < elements && i < static_cast<long long>(skip->size()); ++i)
    if (!(*skip)[static_cast<std::size_t>(i)]) ++kept;
  // Elements past the end of the list are taken as stored.
  if (elements > static_cast<long long>(skip->size())) kept += elements - static_cast<long long>(skip->size());
  return kept;
}

inline PickStatus CheckWindow(const RecordWindow& w, long long elements, const SkipList* skip,
                              long long blockWords) {
  if (w.width <= 0 || w.words <= 0 || w.first < 0 || w.first + w.words > w.width)
    return PickStatus::windowOutsideRecord;
  const long long stored = StoredRecords(elements, skip);
  if (stored > 0 && (blockWords < 0 || stored > blockWords / w.width)) return PickStatus::blockTooShort;
  return PickStatus::ok;
}

inline bool IsSkipped(const SkipList* skip, long long i) {
  return skip && i < static_cast<long long>(skip->size()) && (*skip)[static_cast<std::size_t>(i)];
}

// Walks `elements` elements over `block`; for each stored one calls emit(outPtr, windowPtr), for
// each skipped one writes `outPer` zeros. `emit` must write exactly `outPer` values. Nothing is
// written unless the whole walk fits.
template <class T, class Out, class Emit>
PickStatus PickRecords(const T* block, long long blockWords, long long elements, const RecordWindow& w,
                       const SkipList* skip, Out* out, long long outPer, Emit emit) {
  const PickStatus st = CheckWindow(w, elements, skip, blockWords);
  if (st != PickStatus::ok) return st;
  long long at = w.first;
  for (long long i = 0; i < elements; ++i, out += outPer) {
    if (IsSkipped(skip, i)) {
      for (long long c = 0; c < outPer; ++c) out[c] = Out(0);
      continue;
    }
    emit(out, block + at);
    at += w.width;
  }
  return PickStatus::ok;
}

// The common case: copy the window as it stands. Tensors and single words, the usual windows,
// get copies of fixed length.
template <class T>
PickStatus PickCopy(const T* block, long long blockWords, long long elements, const RecordWindow& w,
                    const SkipList* skip, T* out) {
  const long long n = w.words;
  if (n == 1)
    return PickRecords(block, blockWords, elements, w, skip, out, 1, [](T* o, const T* in) { *o = *in; });
  if (n == 6)
    return PickRecords(block, blockWords, elements, w, skip, out, 6, [](T* o, const T* in) {
      for (int c = 0; c < 6; ++c) o[c] = in[c];
    });
  return PickRecords(block, blockWords, elements, w, skip, out, n, [n](T* o, const T* in) {
    for (long long c = 0; c < n; ++c) o[c] = in[c];
  });
}

// Two surface tensors stored one after the other; the mean is taken in the value type.
template <class T>
PickStatus PickSurfaceMean(const T* block, long long blockWords, long long elements, RecordWindow w,
                           const SkipList* skip, T* out) {
  w.words = 12;
  return PickRecords(block, blockWords, elements, w, skip, out, 6, [](T* o, const T* in) {
    for (int c = 0; c < 6; ++c) o[c] = T(0.5) * (in[c] + in[c + 6]);
  });
}

}  // namespace zqextract
