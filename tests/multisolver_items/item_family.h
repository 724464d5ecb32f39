// The family the multisolver item tests read: builder domains after the structure, part titles
// in the trailer, and the request that names a domain, a state and a variable.
#pragma once

#include "fixtures/multisolver_builder.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/request_params.h"

#include <zqreader/records.h>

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

}  // namespace zqtest
