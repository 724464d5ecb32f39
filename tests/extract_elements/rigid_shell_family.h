#pragma once
// A family of 7-word shells, shell 3 of every 7 of a rigid material, large enough that a state
// block is read in several pieces; one state per member, state 1 straddling two members.

#include <string>
#include <utility>

#include "fixtures/element_family.h"
#include "fixtures/temp_dir.h"

namespace zqtest {

inline std::string WriteRigidShellFamily(const TempDir& dir, const char* name, int shells, int states,
                                         decltype(zqfix::ElementFamilySpec::stateWord) stateWord) {
    zqfix::ElementFamilySpec s;
    s.numStates = states;
    s.numShells = shells;
    s.shellWords = 7;
    s.shellPoints = 1;
    s.materialTypes = {1, 20, 1};
    s.shellMats.resize(static_cast<std::size_t>(shells));
    for (int e = 0; e < shells; ++e) s.shellMats[static_cast<std::size_t>(e)] = e % 7 == 3 ? 2 : e % 2 ? 3 : 1;
    s.stateWord = std::move(stateWord);
    PlotFamilySpec plot = zqfix::ToPlotFamily(s);
    plot.statesPerMember = 1;
    plot.straddleState = 1;
    const std::string base = dir.file(name);
    WritePlotFamily(plot, base);
    return base;
}

}  // namespace zqtest
