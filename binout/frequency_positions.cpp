/*
 * Turns a component number, an element or node index and the counts stored with a branch into one
 * offset within a flat block. Each function computes the offset and the block length in 128-bit
 * arithmetic and passes both through Pos, which rejects an offset outside the block. Component
 * numbers 0 to 5 are stresses and higher ones strains in the element functions, which is why many
 * of them split at c > 5. Indices are expected to be in range already, since an index too large
 * for its row can still land inside the block.
 */
#include "binout/frequency_positions.h"

#include <climits>

#include "platform/path_split.h"

namespace zqbinout {

namespace {

// Counts come from the file: the arithmetic is wide enough for any of them, and a position that
// leaves its block names no value.
__extension__ typedef __int128 Wide;

// A rejected position becomes -1 with length 0, so Holds() is false. The length is capped when it
// does not fit in a long long; the position is below it and is narrowed as it is.
BlockPosition Pos(Wide position, Wide length) {
    if (position < 0 || position >= length) return {-1, 0};
    return {static_cast<long long>(position), length > LLONG_MAX ? LLONG_MAX : static_cast<long long>(length)};
}

bool Layered(FrequencyClass cls) { return cls == FrequencyClass::kShell || cls == FrequencyClass::kThickShell; }

}  // namespace

FrequencyClass FrequencyClassOf(const std::string& branch) {
    const zqplatform::PathSplit split = zqplatform::SplitPath(branch, "/");
    // "/elout_ssd" alone has the folder "/" and no class, while "/elout_ssd/beam" gives kBeam.
    if (split.folder == "/") return FrequencyClass::kNone;  // the parent branch itself
    const std::string& last = split.name;
    if (last == "beam") return FrequencyClass::kBeam;
    if (last == "solid") return FrequencyClass::kSolid;
    if (last == "shell") return FrequencyClass::kShell;
    if (last == "thickshell") return FrequencyClass::kThickShell;
    return FrequencyClass::kNone;
}

BlockPosition NodoutSsdPosition(int c, long long node, int nDispComp, long long nNode) {
    const Wide length = Wide(nDispComp) * 3 * nNode;
    // With six components the block has two halves of 9 values per node, and c from 9 on lies in
    // the second. For 10 nodes, node 2 and c = 11 give 18 + 11 + 90 - 9 = 110, which is 90 + 18 +
    // 2.
    if (nDispComp == 6) return Pos(c < 9 ? Wide(node) * 9 + c : Wide(node) * 9 + c + Wide(nNode) * 9 - 9, length);
    if (nDispComp == 3 && c <= 8) return Pos(Wide(node) * 9 + c, length);
    return Pos(-1, length);
}

BlockPosition NodforSsdPosition(int c, long long id, long long nNode, long long nGroup) {
    const Wide length = (Wide(nNode) + nGroup) * 3;
    // All nodes come first, three values each, then the groups. With 10 nodes, group 2 and c = 4
    // give 30 + 6 + 1 = 37.
    return Pos(c >= 3 ? Wide(nNode) * 3 + Wide(id) * 3 + c - 3 : Wide(id) * 3 + c, length);
}

BlockPosition EloutSsdPosition(FrequencyClass cls, int c, long long elem, long long ipt, long long ncomp,
                               long long maxint, long long nElem) {
    // A row is everything stored for one element, `ncomp` values long. In the shell rows each
    // integration point takes seven of them, so `at` is where the selected point starts.
    const Wide length = Wide(nElem) * ncomp, row = Wide(elem) * ncomp, seven = Wide(7) * maxint, at = Wide(7) * ipt;
    switch (cls) {
    case FrequencyClass::kBeam: return Pos(ncomp <= 6 && c > 5 ? -1 : row + c, length);
    case FrequencyClass::kSolid:
        // Strains exist only in rows longer than seven values. They start at slot 7, so c = 6
        // skips slot 6, which no component reads.
        if (ncomp > 7) return Pos(c > 5 ? row + c + 1 : row + c, length);
        return Pos(c > 5 ? -1 : row + c, length);
    case FrequencyClass::kThickShell:
        // Strains follow the points: with `maxint` 3 they need more than 21 values per row, and c
        // = 6 is slot 21.
        if (ncomp > seven) return Pos(c > 5 ? row + seven + c - 6 : row + at + c, length);
        return Pos(c > 5 ? -1 : row + at + c, length);
    case FrequencyClass::kShell:
        // For shells the strain offset is fixed and does not depend on `maxint`: c = 6 is slot 32
        // of the row.
        if (ncomp > 33) return Pos(c > 5 ? row + c + 26 : row + at + c, length);
        return Pos(c > 5 ? -1 : row + at + c, length);
    case FrequencyClass::kNone: break;
    }
    return Pos(-1, 0);
}

BlockPosition ModePosition(FrequencyClass cls, long long mode, long long ipt, long long nMode, long long maxint) {
    // All modes of one point lie together: point 2 and mode 3 of 5 modes give 2 * 5 + 3 = 13.
    if (Layered(cls)) return Pos(Wide(ipt) * nMode + mode, Wide(maxint) * nMode);
    return Pos(mode, nMode);
}

BlockPosition EloutPsdPosition(FrequencyClass cls, int c, long long elem, long long ipt, long long ns, long long maxint,
                               long long nElem) {
    if (c > 5) {
        if (ns <= 0) return Pos(-1, 0);
        return Pos(Wide(elem) * ns + c - 6, Wide(ns) * nElem);
    }
    // With 3 points per element, element 1, point 2 and c = 4 give 21 + 14 + 4 = 39.
    if (Layered(cls)) return Pos(Wide(elem) * 7 * maxint + Wide(7) * ipt + c, Wide(7) * maxint * nElem);
    return Pos(Wide(elem) * 7 + c, Wide(7) * nElem);
}

BlockPosition EloutSpcmPosition(FrequencyClass cls, int c, long long elem, long long ipt, long long beamip,
                                long long maxint, long long nElem) {
    if (cls == FrequencyClass::kBeam) {
        // Each beam has six values of its own, then five per integration point. With `beamip` 2
        // the stride is 16, so element 1, point 1 and c = 8 give 16 + 5 + 8 = 29.
        const Wide stride = Wide(5) * beamip + 6;
        if (c <= 5) return Pos(elem * stride + c, stride * nElem);
        return Pos(beamip <= 0 ? -1 : elem * stride + Wide(5) * ipt + c, stride * nElem);
    }
    if (cls == FrequencyClass::kSolid) return Pos(c > 5 ? -1 : Wide(elem) * 7 + c, Wide(7) * nElem);
    return Pos(c > 5 ? -1 : Wide(elem) * 7 * maxint + Wide(7) * ipt + c, Wide(7) * maxint * nElem);
}

}  // namespace zqbinout
