/*
 * Computes the flat index of one value in a dataset that stores elements one after another with
 * varying sizes. The functions share one pattern: check the selection against the element's own
 * counts, add up the sizes of the elements before it with SumBefore, then add the offset inside
 * the element through Total. DetailPosition chooses the layout by element kind and output flags
 * and hands the simple cases to PointPosition and LayerPosition. No state is kept between calls,
 * and failures come back as negative codes.
 */
#include "binout/element_positions.h"

namespace zqbinout {

namespace {

// Widens the count to 64 bits before callers multiply, so products of two counts do not overflow
// int. The index is not checked here.
long long At(const Counts& c, std::size_t p) { return c[p]; }

bool Inside(long long v, long long count) { return v >= 0 && v < count; }

// Any negative sum becomes kNoValue, so it cannot be mistaken for kListShort, which is -1.
long long Total(long long base, long long rest) {
    const long long sum = base + rest;
    return sum < 0 ? kNoValue : sum;
}

}  // namespace

// With nip {2, 3}, point 1 of element 1 lies at 2 + 1 = 3.
long long PointPosition(const Counts& nip, std::size_t e, long long ipt) {
    long long before = 0;
    if (e >= nip.size() || !Inside(ipt, At(nip, e))) return kNoValue;
    if (!SumBefore(
            e, [&](std::size_t p) { return At(nip, p); }, before))
        return kNoValue;
    return Total(before, ipt);
}

// Layers run fastest. With nip {2, 2} and npl {3, 3}, layer 2 of point 1 of element 1 lies at 6 +
// 1 * 3 + 2 = 11.
long long LayerPosition(const Counts& nip, const Counts& npl, std::size_t e, long long ipt, long long layer) {
    long long before = 0;
    if (e >= nip.size() || e >= npl.size()) return kNoValue;
    if (!Inside(ipt, At(nip, e)) || !Inside(layer, At(npl, e))) return kNoValue;
    if (!SumBefore(
            e, [&](std::size_t p) { return At(nip, p) * At(npl, p); }, before))
        return kNoValue;
    return Total(before, ipt * At(npl, e) + layer);
}

long long HistStressPosition(const Counts& ndata, std::size_t e, long long ipt, int column) {
    long long before = 0;
    if (e >= ndata.size() || !Inside(ipt, At(ndata, e) / 9) || !Inside(column, 9)) return kNoValue;
    if (!SumBefore(
            e, [&](std::size_t p) { return At(ndata, p); }, before))
        return kNoValue;
    // With ndata {18, 27}, column 4 of point 2 of element 1 lies at 18 + 18 + 4 = 40.
    return Total(before, 9 * ipt + column);
}

long long HistVariablePosition(const Counts& ndata, const Counts& nhist, std::size_t e, long long ipt, int k) {
    if (e >= ndata.size() || e >= nhist.size()) return kNoValue;
    const long long nip = At(ndata, e) / 9;
    // Also guards the division below against an element without points.
    if (nip <= 0 || !Inside(ipt, nip)) return kNoValue;
    const long long nhv = At(nhist, e) / nip;
    if (!Inside(k, nhv)) return kNoValue;
    long long before = 0;
    // Each element counts only whole shares per point: 7 history values over 2 points count as 6.
    auto perElement = [&](std::size_t p) {
        const long long points = At(ndata, p) / 9;
        return points > 0 ? At(nhist, p) / points * points : 0;  // no points, no history values
    };
    if (!SumBefore(e, perElement, before)) return kNoValue;
    return Total(before, ipt * nhv + k);
}

long long HistStrainPosition(std::size_t length, std::size_t elements, std::size_t e, int column) {
    if (elements == 0 || e >= elements) return kNoValue;
    // With 24 values for 2 elements the stride is 12, so column 5 of element 1 is 17. A stride of
    // 0 lets no column pass the next check.
    const std::size_t stride = length / elements;
    if (!Inside(column, static_cast<long long>(stride))) return kNoValue;
    return static_cast<long long>(e * stride + static_cast<std::size_t>(column));
}

DetailNeeds DetailListsNeeded(const DetailSelection& sel) {
    DetailNeeds n;
    switch (sel.kind) {
    case 4:
        n.nip = true;
        n.nqt = sel.dataSub == 2;
        break;
    case 1: n.nip = n.npl = n.nqt = true; break;
    case 2: n.nip = n.npl = true; break;
    default: break;
    }
    return n;
}

long long DetailPosition(const DetailSelection& sel, const DetailFlags& flags, const Counts* nip, const Counts* npl,
                         const Counts* nqt, std::size_t n) {
    // A list counts as usable only when it is present and has exactly n entries.
    auto whole = [n](const Counts* c) { return c && c->size() == n; };
    const std::size_t i = sel.element;
    const bool nodal = sel.dataSub == 2;
    long long before = 0;
    switch (sel.kind) {
    case 4:  // solid: every element's point values, then (nodal) every element's nodal values
        if (!nodal) {
            if (!whole(nip)) return kListShort;
            return PointPosition(*nip, i, sel.ipt);
        } else {
            if (!whole(nqt)) return kListShort;
            // Nodal values start after the point values of all n elements, not just the earlier
            // ones. With intsts set, nip {8, 8} and nqt {8, 8}, nodal value 3 of element 1 lies at
            // 16 + 8 + 3 = 27.
            long long points = 0;
            if (flags.intsts && whole(nip) &&
                !SumBefore(
                    n, [&](std::size_t p) { return At(*nip, p); }, points))
                return kNoValue;
            const long long q = PointPosition(*nqt, i, sel.nqt);
            return q < 0 ? q : Total(points, q);
        }
    case 1: {  // shell: per point its layers, then (both) its nodal values
        if (!whole(nip) || !whole(npl) || !whole(nqt)) return kListShort;
        if (i >= n) return kNoValue;
        const long long pts = At(*nip, i), layers = At(*npl, i), nodes = At(*nqt, i);
        if (!Inside(sel.ipt, pts)) return kNoValue;
        // With both outputs each point is a block of layers followed by nodal values. For 3 layers
        // and 4 nodes, point 1 of the first element has layer 2 at 7 + 2 = 9 and nodal value 1 at
        // 7 + 3 + 1 = 11.
        if (flags.Both()) {
            if (!SumBefore(
                    i, [&](std::size_t p) { return (At(*npl, p) + At(*nqt, p)) * At(*nip, p); }, before))
                return kNoValue;
            if (!nodal)
                return Inside(sel.layer, layers) ? Total(before, sel.ipt * (layers + nodes) + sel.layer) : kNoValue;
            return Inside(sel.nqt, nodes) ? Total(before, sel.ipt * (layers + nodes) + layers + sel.nqt) : kNoValue;
        }
        if (!nodal && flags.IntegrationOnly()) return LayerPosition(*nip, *npl, i, sel.ipt, sel.layer);
        if (nodal && flags.NodalOnly()) {
            if (!Inside(sel.nqt, nodes)) return kNoValue;
            if (!SumBefore(
                    i, [&](std::size_t p) { return At(*nip, p) * At(*nqt, p); }, before))
                return kNoValue;
            return Total(before, sel.ipt * nodes + sel.nqt);
        }
        return 0;
    }
    case 2: {  // thick shell: per element its point and layer values, then (both) 8 nodal values
        if (!whole(nip) || !whole(npl)) return kListShort;
        if (i >= n) return kNoValue;
        if (nodal) {
            if (!Inside(sel.nqt, 8)) return kNoValue;
            // The 8 nodal values follow all points of their element. With nip 2 and npl 3
            // throughout, a block is 14 long, so nodal value 5 of element 1 lies at 14 + 6 + 5 =
            // 25.
            if (flags.Both()) {
                if (!SumBefore(
                        i, [&](std::size_t p) { return At(*nip, p) * At(*npl, p) + 8; }, before))
                    return kNoValue;
                return Total(before, At(*nip, i) * At(*npl, i) + sel.nqt);
            }
            // Without point values each element is just 8 long: value 3 of element 2 lies at 19.
            if (flags.NodalOnly()) return Total(8 * static_cast<long long>(i), sel.nqt);
            return 0;
        }
        if (!Inside(sel.ipt, At(*nip, i)) || !Inside(sel.layer, At(*npl, i))) return kNoValue;
        // Earlier elements still count their 8 nodal values, although this selection is a layer.
        if (flags.Both()) {
            if (!SumBefore(
                    i, [&](std::size_t p) { return At(*nip, p) * At(*npl, p) + 8; }, before))
                return kNoValue;
            return Total(before, sel.ipt * At(*npl, i) + sel.layer);
        }
        if (flags.IntegrationOnly()) return LayerPosition(*nip, *npl, i, sel.ipt, sel.layer);
        return 0;
    }
    default: return 0;
    }
}

}  // namespace zqbinout
