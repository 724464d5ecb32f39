#pragma once
// Frequency-domain and fatigue families for the item tests: one model with every element class,
// opened by the single-precision reader (4-byte words) or the double-precision one (8-byte words).

#include <zqreader/datatypes.h>
#include <zqreader/exceptions.h>
#include <zqreader/records.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/element_family.h"
#include "fixtures/item_probe.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"

namespace zqfreq {

// Node word w of state ist: the time-word-relative index plus the state.
inline float NodeWord(int ist, std::int64_t w) { return float(1000 * ist + w); }

// Every class: solids W 14 (G 7, one point per half), thick shell and shells with G 7 and both
// surface strains after the points, beams of two points. `complex` doubles every record and
// node block (file type 21, control words 20-22 at 2).
inline zqfix::ElementFamilySpec FrequencyModel(int fileType, bool complex) {
  zqfix::ElementFamilySpec s;
  const int k = complex ? 2 : 1;
  s.fileType = fileType;
  s.numStates = 3;
  s.numNodes = 4;
  s.nodeFlags[0] = s.nodeFlags[1] = s.nodeFlags[2] = k;
  s.nodeWord = NodeWord;
  s.shellFlags[0] = s.shellFlags[1] = 1;
  s.numSolids = 2;
  s.solidWords = 7 * k;
  s.numTshells = 1;
  s.tshellWords = (3 * 7 + 12) * k;
  s.numBeams = 2;
  s.beamWords = (6 + 5 * 2) * k;
  s.numShells = 3;
  s.shellPoints = 3;
  s.shellWords = (3 * 7 + 12) * k;
  return s;
}

struct Family : zqtest::RawProbe {
  zqtest::TempDir dir{"freq_history"};

  explicit Family(const zqfix::ElementFamilySpec& spec,
                  const std::function<void(zqtest::PlotFamilySpec&)>& edit = {}) {
    zqtest::PlotFamilySpec p = zqfix::ToPlotFamily(spec);
    if (edit) edit(p);
    Open(p);
  }
  explicit Family(const zqtest::PlotFamilySpec& spec) { Open(spec); }
  // The reader closes its files before the folder goes.
  ~Family() { reader.reset(); }

  void Open(const zqtest::PlotFamilySpec& spec) {
    const std::string base = dir.path() + "/v7plot";
    zqtest::WritePlotFamily(spec, base);
    RawProbe::Open(base, spec.format.wordBytes);
  }
};

inline V7P_Parameter At(int ist, int ipt = -1, int option = 0) {
  V7P_Parameter p;
  p.ist = ist;
  p.ipt = ipt;
  p.ireserved0 = option;
  return p;
}

}  // namespace zqfreq
