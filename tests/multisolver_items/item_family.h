// The family the multisolver item tests read: builder domains after the structure, part titles
// in the trailer, and the request that names a domain, a state and a variable.
#pragma once

#include "fixtures/multisolver_builder.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/request_params.h"

#include <zqreader/records.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zqtest {

// ms null: a plain family without domains.
inline std::string WriteItemFamily(const TempDir& dir, const char* name, int wordBytes, int states,
                                   std::vector<std::pair<int32_t, std::string>> titles, const MultisolverModel* ms) {
    PlotFamilySpec spec;
    spec.format.wordBytes = wordBytes;
    spec.mesh.numStates = states;
    spec.trailer.present = true;
    spec.trailer.partTitles = std::move(titles);
    if (ms) AddMultisolver(spec.mesh, *ms);
    const std::string path = dir.file(name);
    WritePlotFamily(spec, path);
    return path;
}

using zqtest::At;

// The planted answers of the builder's domains, as numbers.
// Connectivity: record e over n nodes holds nodes (e + k) % n + 1 in the slots `from` names
// (-1: a word written 0), and part e % parts + 1 at `partAt`.
inline std::vector<double> Records(int64_t count, int64_t nodes, int parts, int width, int partAt,
                                   const std::vector<int>& from) {
    std::vector<double> out;
    for (int64_t e = 0; e < count; ++e) {
        std::vector<double> rec(static_cast<size_t>(width), 0.0);
        for (size_t w = 0; w < from.size(); ++w)
            if (from[w] >= 0) rec[w] = double((e + from[w]) % nodes + 1);
        rec[static_cast<size_t>(partAt)] = double(e % parts + 1);
        out.insert(out.end(), rec.begin(), rec.end());
    }
    return out;
}

inline std::vector<double> Coords(const MsDomainModel& d, int domain, int state, int64_t nodes) {
    std::vector<double> v;
    for (int64_t i = 0; i < nodes; ++i)
        for (int k = 0; k < 3; ++k) v.push_back(MsCoord(d, domain, state, i, k));
    return v;
}

// The values of variable `var` (its index in the domain's list) in a state.
inline std::vector<double> Values(const MultisolverModel& ms, int domain, int state, int var) {
    const MsDomainModel& d = ms.domains[static_cast<size_t>(domain)];
    std::vector<double> v;
    const int64_t n = MsVarValues(d.vars[static_cast<size_t>(var)], MsEntities(d, state));
    for (int64_t j = 0; j < n; ++j) v.push_back(MsValueD(d, domain, state, var, j));
    return v;
}

inline std::vector<double> Concat(std::vector<double> a, const std::vector<double>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace zqtest
