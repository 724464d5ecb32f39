#pragma once
// Which columns of the CPM particle-geometry records hold integers: those whose variable carries
// type code 1. The double reader's whole block and the widening of single answers (the block and
// the named variables) decide by this one rule, so that the double-precision reader of an 8-byte
// family and the widened chain answer of a 4-byte family give the same doubles.
namespace zqextract {

inline bool CpmVarIsInteger(long long typeCode) { return typeCode == 1; }

}  // namespace zqextract
