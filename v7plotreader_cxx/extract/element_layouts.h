#pragma once
// Where each quantity lies inside one element record of a state block, per element class.
// Pure arithmetic over control words, kept apart from the reads so it can be checked alone.

#include "v7plotreader_cxx/core/holding_flags.h"
#include "v7plotreader_cxx/extract/record_picker.h"

namespace zqextract {

// Solid record: `points` groups of B = 6s + p + h words, the tensors closing the record.
struct SolidLayout {
    long long width = 0;    // solidWords
    int points = 1;         // solidIntegrationPoints
    int stress = 1;         // s
    int plastic = 1;        // p
    long long history = 0;  // h
    long long t2 = 0;       // plastic-strain tensor words at the record's end
    long long t3 = 0;       // thermal-strain tensor words at the record's end

    long long Group() const { return 6LL * stress + plastic + history; }
    RecordWindow Stress(long long ipt) const { return {width, ipt * Group(), 6}; }
    RecordWindow EffectivePlastic(long long ipt) const { return {width, ipt * Group() + 6LL * stress, 1}; }
    RecordWindow History(long long ipt, long long ihv) const {
        return {width, ipt * Group() + 6LL * stress + plastic + ihv, 1};
    }
    RecordWindow Strain(long long ipt) const { return {width, (ipt + 1) * Group() - t3 - t2 - 6, 6}; }
    RecordWindow PlasticTensor() const { return {width, width - t3 - 6, 6}; }
    RecordWindow ThermalTensor() const { return {width, width - 6, 6}; }
};

// Shell (and thick-shell) record: N groups of G = 6S + P + H words, then the per-element words.
struct ShellLayout {
    long long width = 0;   // W
    long long points = 0;  // N
    int S = 1, P = 1, R = 0, T = 0;
    long long H = 0;
    long long t3 = 0;            // digitFlag3Words
    bool oldStrainRule = false;  // T = 0 and release / 10000 < 5719: strain one word earlier

    long long Group() const { return 6LL * S + P + H; }
    long long Tail() const { return points * Group(); }
    RecordWindow Stress(long long ipt) const { return {width, ipt * Group(), 6}; }
    RecordWindow EffectivePlastic(long long ipt) const { return {width, width == 1 ? 0 : ipt * Group() + 6LL * S, 1}; }
    RecordWindow History(long long ipt, long long ihv) const { return {width, ipt * Group() + 6LL * S + P + ihv, 1}; }
    RecordWindow Resultant(int k) const { return {width, Tail() + k, 1}; }
    RecordWindow Thickness(int k) const { return {width, Tail() + 8LL * R + k, 1}; }
    RecordWindow Energy() const { return {width, width - 1, 1}; }
    RecordWindow Strain() const {
        long long o = Tail() + 8LL * R + 3LL * T;
        // The older layout starts one word earlier, but never before the record.
        if (oldStrainRule && o > 0) --o;
        return {width, o, 12};
    }
    // t: 0 lower, 1 middle, 2 upper.
    RecordWindow PlasticTensor(int t) const { return {width, width - t3 - 19 + 6LL * t, 6}; }
    RecordWindow ThermalTensor() const { return {width, width - t3 - 1, 6}; }
    RecordWindow TshellStrain() const { return {width, Tail(), 12}; }
    // Whether the strain window lies before the words that close the record: the plastic (`t2`,
    // 18 or 0) and thermal tensors and the last word their places leave, or the energy word.
    bool StrainBeforeTheClosingWords(long long t2) const {
        const long long closing = (t2 != 0 || t3 != 0 || T != 0) ? 1 + t2 + t3 : 0;
        const RecordWindow w = Strain();
        return InsideRecord(w) && w.first + w.words <= width - closing;
    }
};

// Beam record: six resultants, p groups of five, (p + 3) history groups of h, the energy word.
struct BeamLayout {
    long long width = 0;  // B
    long long h = 0;
    long long e = 0;

    long long Points() const { return (h + 5) == 0 ? 0 : (width - 6 - 3 * h - e) / (h + 5); }
    bool HasPointWords() const { return width - 6 - (Points() + 3) * h != 0; }
    RecordWindow Resultant(int k) const { return {width, k, 1}; }
    RecordWindow PointValue(long long ipt, int k) const { return {width, 6 + 5 * ipt + k, 1}; }
    RecordWindow History(long long ipt, long long ihv) const {
        return {width, 6 + 5 * Points() + h * (ipt + 3) + ihv, 1};
    }
    RecordWindow Energy() const { return {width, width - 1, 1}; }
};

// Particle record: word 0 unused, then the quantities in flag order.
struct SphLayout {
    long long width = 0;       // sphWordsPerParticle
    long long count[11] = {};  // c(1)..c(10)

    // flags[k] for k = 1..10 as the family stores them (0 beyond the stored list).
    static SphLayout FromFlags(long long width, const long long flags[11]) {
        SphLayout L;
        L.width = width;
        for (int j = 1; j <= 10; ++j) L.count[j] = zqreader::SphQuantityWords(j, flags);
        return L;
    }
    RecordWindow Quantity(int k) const {
        long long o = 1;
        for (int j = 1; j < k; ++j) o += count[j];
        return {width, o, count[k]};
    }
};

}  // namespace zqextract
