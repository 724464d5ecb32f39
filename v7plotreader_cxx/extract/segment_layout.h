#pragma once
// Where each result lies inside one segment record of an interface-force state: output flags
// 60..63 say which groups the record holds, in a fixed order; no flag set means all of them.

#include "v7plotreader_cxx/extract/record_picker.h"

namespace zqextract {

// The four result groups in record order.
enum class SegmentGroup { Pressure, Shears, Forces, Gaps };

struct SegmentLayout {
    long long width = 0;   // words per segment record
    bool flagged = false;  // some flag above 0: only the flagged groups are stored
    bool present[4] = {true, true, true, true};

    // flags: control words 60..63 as stored.
    static SegmentLayout FromFlags(long long width, const int flags[4]) {
        SegmentLayout L;
        L.width = width;
        L.flagged = flags[0] > 0 || flags[1] > 0 || flags[2] > 0 || flags[3] > 0;
        for (int g = 0; g < 4; ++g) L.present[g] = !L.flagged || flags[g] > 0;
        return L;
    }
    bool Has(SegmentGroup g) const { return present[static_cast<int>(g)]; }
    long long ShearStart() const { return Has(SegmentGroup::Pressure) ? 1 : 0; }
    long long ForceStart() const { return ShearStart() + (Has(SegmentGroup::Shears) ? 3 : 0); }
    long long GapStart() const { return ForceStart() + (Has(SegmentGroup::Forces) ? 12 : 0); }
    // Words the flags announce (the full layout's 21 when no flag is set).
    long long AnnouncedWords() const { return GapStart() + (Has(SegmentGroup::Gaps) ? 5 : 0); }

    RecordWindow Pressure() const { return {width, 0, 1}; }
    RecordWindow Shear(int k) const { return {width, ShearStart() + k, 1}; }              // k 0..2
    RecordWindow Force(int node) const { return {width, ForceStart() + 3LL * node, 3}; }  // node 0..3
    RecordWindow Gap(int node) const { return {width, GapStart() + node, 1}; }            // node 0..3
    RecordWindow Energy() const { return {width, GapStart() + 4, 1}; }
};

}  // namespace zqextract
