#pragma once
// Time-history families with every element class plotted and each state word planted by what it
// belongs to: (state, class, plot position, word of the record), so that a history test checks
// the words of one element's record without restating where the reader finds them.

#include <cstdint>
#include <utility>
#include <vector>

#include <zqreader/records.h>

#include "fixtures/plot_family_builder.h"
#include "fixtures/request_params.h"

namespace zqhist {

enum Class { kOther = 0, kSolid = 1, kShell = 2, kBeam = 3 };

using zqtest::At;

inline float Planted(int state, int cls, std::int64_t q, std::int64_t word) {
    return float(state * 100000 + cls * 10000 + q * 100 + word);
}

inline std::int64_t Covered(const std::vector<std::pair<int32_t, int32_t>>& ranges) {
    std::int64_t n = 0;
    for (const auto& r : ranges) n += std::int64_t(r.second) - r.first + 1;
    return n;
}

// Walks the state in the order the family stores it: globals, nodes, solids (leading word, 56
// words each, records), thick shells, the shells' first part, beams, shell records.
inline float ClassifiedWord(const zqtest::MeshModel& m, int state, std::int64_t w) {
    std::int64_t at = m.numGlobals > 6 ? m.numGlobals + 1 : 0;
    const std::int64_t nodeWords = 3 * (m.coordFlag + m.velocityFlag + m.accelerationFlag);
    if (!m.nodeRanges.empty()) at += 1 + Covered(m.nodeRanges) * nodeWords;
    // True when w lies in the n records of `width` words at `at`; moves `at` past them otherwise.
    const auto records = [&](std::int64_t n, std::int64_t width) -> bool {
        if (w >= at && w < at + n * width) return true;
        at += n * width;
        return false;
    };
    const std::int64_t nS = Covered(m.solidRanges), nT = Covered(m.tshellRanges), nB = Covered(m.beamRanges),
                       nSh = Covered(m.shellRanges);
    std::int64_t start = 0;
    if (!m.solidRanges.empty()) {
        at += 1 + 56 * nS;
        start = at;
        if (records(nS, m.solidWords))
            return Planted(state, kSolid, (w - start) / m.solidWords, (w - start) % m.solidWords);
    }
    if (!m.tshellRanges.empty()) at += 1 + nT * (m.tshellWords + 56);
    if (!m.shellRanges.empty()) at += 1 + 28 * nSh;
    if (!m.beamRanges.empty()) {
        at += 1;
        start = at;
        if (records(nB, m.beamWords))
            return Planted(state, kBeam, (w - start) / m.beamWords, (w - start) % m.beamWords);
    }
    if (!m.shellRanges.empty()) {
        start = at;
        if (records(nSh, m.shellWords))
            return Planted(state, kShell, (w - start) / m.shellWords, (w - start) % m.shellWords);
    }
    return Planted(state, kOther, 0, w % 100);
}

// Plants every state word of the mesh as it stands (call again after changing its layout).
inline void Plant(zqtest::MeshModel& m) {
    zqtest::MeshModel copy = m;
    copy.stateWord = nullptr;
    m.stateWord = [copy](int s, std::int64_t w) { return ClassifiedWord(copy, s, w); };
}

// Two of four solids (records of 13 words: stress, plastic strain, strain), shells 3 and 1 in
// that order (2 points of 7 words, resultants, 3 words, both surface strains: 37 words), both
// beams (2 points: 16 words), user ids 2000 + i (solids), 3000 + i (beams), 4000 + i (shells).
inline zqtest::PlotFamilySpec ElementHistoryModel(int wordBytes) {
    zqtest::PlotFamilySpec p;
    p.format.wordBytes = wordBytes;
    zqtest::MeshModel& m = p.mesh;
    m.numSolids = 4;
    m.solidWords = 13;
    m.numShells = 3;
    m.shellIpt = 2;
    m.shellWords = 2 * 7 + 8 + 3 + 12;
    m.numBeams = 2;
    m.beamWords = 6 + 5 * 2;
    m.nodeRanges = {{1, 2}};
    m.solidRanges = {{2, 3}};
    m.shellRanges = {{3, 3}, {1, 1}};
    m.beamRanges = {{1, 2}};
    m.numStates = 3;
    m.userNumbers = zqtest::UserNumberSection(m);
    Plant(m);
    return p;
}

}  // namespace zqhist
