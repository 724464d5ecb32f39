#pragma once

// Helpers of the typed-query tests: a family from the typed builder and one-call queries.

#include <string>
#include <vector>

#include <zqreader/binout.h>

#include "binout/binout_reader_imp.h"
#include "binout/binout_test_util.h"
#include "fixtures/binout_typed_builder.h"

namespace typedtest {

// A family holding every branch of the typed builder.
inline zqtest::BinoutBuilder TypedBuilder() {
    zqtest::BinoutBuilder b;
    zqtest::AddTypedBinoutBranches(b);
    return b;
}

inline BINOUT_Parameter Param(int id = 0, int idKind = 0) {
    BINOUT_Parameter p{};
    p.id = id;
    p.id_kind = idKind;
    return p;
}

inline int Count(BinoutReader& r, int type, const BINOUT_Parameter& p = Param(), bool* answer = nullptr) {
    int n = -7;
    const bool ok = r.GetData(static_cast<BINOUT_DataType>(type), reinterpret_cast<char*>(&n), p);
    if (answer) *answer = ok;
    return n;
}

template <class T>
bool Get(BinoutReader& r, int type, std::vector<T>& out, const BINOUT_Parameter& p = Param()) {
    return r.GetData(static_cast<BINOUT_DataType>(type), reinterpret_cast<char*>(&out), p);
}

inline std::vector<double> Planted(int position, int component, int states = zqtest::kTypedStates) {
    std::vector<double> y;
    for (int s = 1; s <= states; ++s) y.push_back(zqtest::BinoutPlanted(s, position, component));
    return y;
}

}  // namespace typedtest
