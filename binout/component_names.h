#pragma once

// The fixed component-name tables of the packed branches (element history and frequency-domain
// branches), each name with its column key; shared by the component lists and the history readers.

#include <cstddef>
#include <string>
#include <vector>

namespace zqbinout {

struct NamedColumn {
    const char* name;
    int key;
};

using NameTable = std::vector<NamedColumn>;

const NameTable& HistoryStressNames();
const NameTable& ShellStrainNames();
const NameTable& SolidStrainNames();
const NameTable& BeamResultantNames();
const NameTable& NodalSteadyStateNames();
const NameTable& NodalRandomNames();
const NameTable& NodalSpectrumNames();
const NameTable& NodalForceNames();
const NameTable& SolidSpectralNames();
const NameTable& ShellSpectralNames();
const NameTable& BeamSpectralNames();

// The first k names of a table appended to a list (all of it when k is past its end).
void AppendNames(const NameTable& table, std::size_t k, std::vector<std::string>& out);
// Key of the entry equal to name; fallback when none is.
int KeyOf(const NameTable& table, const std::string& name, int fallback = 0);

}  // namespace zqbinout
