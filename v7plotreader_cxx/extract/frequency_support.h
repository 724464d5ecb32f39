// What the frequency-domain and fatigue items share: the family kinds, the state rule of the
// one-state kinds, the choice of the complex half, and one element class's block of a state with
// the record arithmetic both families use.
#pragma once

#include <cstdint>
#include <string>

#include <zqreader/records.h>

#include "v7plotreader_cxx/core/element_classes.h"
#include "v7plotreader_cxx/extract/element_layouts.h"
#include "v7plotreader_cxx/extract/element_support.h"

namespace zqextract {

// File types 21, 22, 23, 24 and 32.
bool IsFrequencyFamily(const V7plotReaderImpRaw& r);
// Kinds 24 and 32 and one-state families answer state 0 whatever was asked.
int FrequencyState(const V7plotReaderImpRaw& r, int ist);
// Option (`ireserved0`) outside 0..2: "<prefix>: option exceeds range!" (3).
void CheckOption(const V7P_Parameter& p, const std::string& prefix);
// The imaginary half is read: a complex family and option 2.
bool ImaginaryHalf(const V7plotReaderImpRaw& r, const V7P_Parameter& p);

using zqreader::ElementKind;
namespace kinds = zqreader::kinds;

// One class's block of a state and the arithmetic of its records.
struct FreqElements {
    int ist = 0;
    long long elements = 0;     // answers, one per element of the class
    long long width = 0;        // W
    long long half = 0;         // words of the half the offsets are taken in (W/2 when complex)
    long long group = 0;        // G, words of one integration point
    long long strainFirst = 0;  // inner-surface tensor of shells and thick shells
    std::int64_t offset = 0;    // block start, words after the state's start
    SolidLayout solid;          // solids: the tensors that close the record
    SkipList skip;              // shells without a record
    const char* caller = "";
    const char* array = "";
};

FreqElements FrequencyElements(const ItemCall& c, ElementKind cls, const V7P_Parameter& p);

// The class's records of the state, one positioned read.
template <class P>
WordBlock<typename P::Real> ReadFrequencyBlock(const ItemCall& c, const FreqElements& e) {
    const long long stored = StoredRecords(e.elements, e.skip.empty() ? nullptr : &e.skip);
    return LazyStateReals<P>(c.reader, e.ist, e.offset, stored * e.width, e.caller, e.array);
}

}  // namespace zqextract
