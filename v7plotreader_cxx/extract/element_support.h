// What the element-class items share: the class-count gate, one bounded read of a state block
// in the precision of the request, the picker's verdict as an exception, and the rule that says
// which shells have no record in a state's shell block.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <zqreader/records.h>

#include "v7plotreader_cxx/extract/item_support.h"
#include "v7plotreader_cxx/extract/lookup_helpers.h"
#include "v7plotreader_cxx/extract/precision.h"
#include "v7plotreader_cxx/extract/record_picker.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "v7plotreader_cxx/raw/word_format.h"

namespace zqextract {

// The count item of a class, asked with the caller's parameter; 0 is refused with `absent` (9).
int RequireElements(const ItemCall& c, int countType, const char* absent);

// The texts of one element state item and the parameters it reads.
struct ElementItem {
  std::string prefix;     // the enumerator text the range messages start with
  std::string absent;     // the class has no element (code 9)
  std::string missing;    // ist, ipt or ihv not given (code 3)
  std::string notStored;  // the quantity is not in the records
  bool readsIpt = false;
  bool readsIhv = false;
  std::string range;      // the range message when it is not "<prefix>: ist exceeds range!"
};

// Missing parameters, then the range of ist, code 3. `ipt` is the
// value after any item rule that stands in for a missing one.
void CheckElementParams(const ItemCall& c, const ElementItem& m, int ipt);

// Parameters that index into a record: beyond the stored points or variables they would name the
// words of another element (code 3).
void CheckIndex(const ElementItem& m, const char* what, long long value, long long limit);

// Integer words of the geometry, stored as floats in one variant of the format.
inline void IntsFromFile(const V7plotReaderImpRaw& r, std::int32_t* words, std::int64_t n) {
  if (r.isTolvex) v7raw::FloatToIntArray(words, n);
}

// Refuses a block larger than the whole family before anything is allocated for it (code 6).
void CheckBlockSize(const V7plotReaderImpRaw& r, std::int64_t words);

// Turns a refused pick into an exception: the control words describe records that do not hold
// the requested words (code 6).
void CheckPick(PickStatus st);

// Control word 36 as a count of shell integration points.
int ShellIntegrationPoints(const V7plotReaderImpRaw& r);

// Shells of state `ist` whose record the shell block leaves out: material type 20, or a part
// that is a rigid body. Empty when there are none. Material numbers outside the material table
// count as not rigid.
SkipList RigidShellSkips(const ItemCall& c, int ist);

// The words of one state block; left uninitialised until the read fills them.
template <class T>
class WordBlock {
 public:
  explicit WordBlock(std::int64_t n) : data_(n > 0 ? new T[static_cast<std::size_t>(n)] : nullptr), size_(n > 0 ? n : 0) {}
  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }
  std::size_t size() const { return static_cast<std::size_t>(size_); }
  const T* begin() const { return data_.get(); }
  const T* end() const { return data_.get() + size_; }

 private:
  std::unique_ptr<T[]> data_;
  std::int64_t size_;
};

// Words of one state block, converted to the request's value type.
template <class P>
WordBlock<typename P::Real> ReadStateReals(V7plotReaderImpRaw& r, int ist, std::int64_t wordOffset,
                                             std::int64_t words, const char* caller, const char* array);

template <>
inline WordBlock<float> ReadStateReals<SinglePrecision>(V7plotReaderImpRaw& r, int ist,
                                                          std::int64_t wordOffset, std::int64_t words,
                                                          const char* caller, const char* array) {
  CheckBlockSize(r, words);
  WordBlock<float> block(words);
  if (words > 0)
    ReadState(r, ist, r.stateRecords[static_cast<std::size_t>(ist)].stateStart + 4 * wordOffset,
              block.data(), 4 * words, caller, array);
  return block;
}

template <>
inline WordBlock<double> ReadStateReals<DoublePrecision>(V7plotReaderImpRaw& r, int ist,
                                                           std::int64_t wordOffset, std::int64_t words,
                                                           const char* caller, const char* array) {
  CheckBlockSize(r, words);
  WordBlock<double> block(words);
  if (words > 0)
    ReadStateDoubles(r, ist, r.stateRecords[static_cast<std::size_t>(ist)].stateStart + 4 * wordOffset,
                     block.data(), words, caller, array);
  return block;
}

// Runs fill(T* out) over the caller's buffer of n values; a buffer that is not aligned for T is
// filled through a temporary copy.
template <class T, class Fill>
void FillBuffer(char* buffer, std::int64_t n, Fill fill) {
  if (reinterpret_cast<std::uintptr_t>(buffer) % alignof(T) == 0) {
    fill(reinterpret_cast<T*>(buffer));
    return;
  }
  std::vector<T> tmp(static_cast<std::size_t>(n));
  fill(tmp.data());
  std::memcpy(buffer, tmp.data(), tmp.size() * sizeof(T));
}

}  // namespace zqextract
