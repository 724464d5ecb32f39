#pragma once

// Where one element's value lies in the packed per-state datasets of the element branches, from
// the per-element counts the state stores beside them. Pure functions: 64-bit sums, and a
// selection outside the element's own counts names no value rather than a neighbour's.

#include <cstddef>
#include <vector>

namespace zqbinout {

// Positions are >= 0; these two mean no value.
constexpr long long kListShort = -1;  // a count list the rule needs is missing or too short
constexpr long long kNoValue = -2;    // the selection lies outside the element or the sums overflow

using Counts = std::vector<int>;

// Sum over the elements before e of f(p); false when the sum leaves any size a file can have.
template <class F>
bool SumBefore(std::size_t e, F f, long long& sum) {
    constexpr long long kLimit = 1LL << 61;
    sum = 0;
    for (std::size_t p = 0; p < e; ++p) {
        sum += f(p);
        if (sum > kLimit || sum < -kLimit) return false;
    }
    return true;
}

// Point `ipt` of element e when each element holds nip[p] values.
long long PointPosition(const Counts& nip, std::size_t e, long long ipt);
// Layer `layer` of point `ipt` of element e when each element holds nip[p] x npl[p] values.
long long LayerPosition(const Counts& nip, const Counts& npl, std::size_t e, long long ipt, long long layer);

// "_hist" branches: stress column `column` of point `ipt` (9 values per point, ndata[p] per element).
long long HistStressPosition(const Counts& ndata, std::size_t e, long long ipt, int column);
// History variable `k` of point `ipt`; nhist[p] values per element, spread evenly over its points.
long long HistVariablePosition(const Counts& ndata, const Counts& nhist, std::size_t e, long long ipt, int k);
// Strain column of element e when `length` strain values are shared evenly by `elements` elements.
long long HistStrainPosition(std::size_t length, std::size_t elements, std::size_t e, int column);

// Detailed element output.
struct DetailFlags {
    int intsts = 0, nodsts = 0, intstn = 0, nodstn = 0;
    bool Both() const { return (intsts && nodsts) || (intstn && nodstn); }
    bool IntegrationOnly() const { return (intsts && !nodsts) || (intstn && !nodstn); }
    bool NodalOnly() const { return (!intsts && nodsts) || (!intstn && nodstn); }
};
struct DetailSelection {
    int kind = 0;     // 1 shell, 2 thick shell, 4 solid
    int dataSub = 0;  // 2: nodal points
    std::size_t element = 0;
    long long ipt = 0, layer = 0, nqt = 0;
};
// Which count lists a kind needs ("nip", "npl", "nqt").
struct DetailNeeds {
    bool nip = false, npl = false, nqt = false;
};
DetailNeeds DetailListsNeeded(const DetailSelection& sel);
// Lists are null when absent; each must hold n entries where needed.
long long DetailPosition(const DetailSelection& sel, const DetailFlags& flags, const Counts* nip, const Counts* npl,
                         const Counts* nqt, std::size_t n);

}  // namespace zqbinout
