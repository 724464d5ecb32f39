#pragma once

// Where one value lies in the whole-branch blocks of the frequency-domain branches, from the
// counts stored in their "metadata". Pure functions; a position outside its block gives 0.0.

#include <string>

namespace zqbinout {

// Element classes of the frequency-domain element branches, taken from the branch path.
enum class FrequencyClass { kNone, kBeam, kSolid, kShell, kThickShell };
FrequencyClass FrequencyClassOf(const std::string& branch);

// position -1: the value is 0.0; length: the block length the counts give.
struct BlockPosition {
    long long position = -1;
    long long length = 0;
    bool Holds() const { return position >= 0 && position < length; }
};

// A selection outside 0 .. count - 1 becomes 0.
inline long long Clamp(long long index, long long count) { return index >= 0 && index < count ? index : 0; }

BlockPosition NodoutSsdPosition(int c, long long node, int nDispComp, long long nNode);
BlockPosition NodforSsdPosition(int c, long long id, long long nNode, long long nGroup);
// Data subs 1 to 4 of the "_ssd" element branches.
BlockPosition EloutSsdPosition(FrequencyClass cls, int c, long long elem, long long ipt, long long ncomp,
                               long long maxint, long long nElem);
// Per-mode values (data sub 5) of an element.
BlockPosition ModePosition(FrequencyClass cls, long long mode, long long ipt, long long nMode, long long maxint);
// "_psd" element branches: stresses in "stress", strains (c > 5) in "strain" with ns per element.
BlockPosition EloutPsdPosition(FrequencyClass cls, int c, long long elem, long long ipt, long long ns, long long maxint,
                               long long nElem);
BlockPosition EloutSpcmPosition(FrequencyClass cls, int c, long long elem, long long ipt, long long beamip,
                                long long maxint, long long nElem);

}  // namespace zqbinout
