// Airbag histories: values per bag, per chamber, per part of a bag or per part and gas species,
// positioned from the bag tables in the branch's "metadata".

#include <cstdio>

#include "binout/binout_reader_imp.h"
#include "binout/history_engine.h"

using namespace zqbinout;

namespace {

// Reads the values of one fixed position in every state of "<state>/<subdir><component>".
bool ReadAtPosition(BinoutReaderImp& r, const std::string& subdir, std::size_t position, StateWidth width,
                    std::vector<double>& y) {
    HistorySpec spec;
    spec.subdir = subdir;
    spec.dataset = r.m_component;
    spec.width = width;
    spec.keepIndex = true;
    // The position comes from tables that do not change with the state, so the callback ignores
    // its argument and answers the same element for every state.
    spec.pick = [position](HistoryState&) { return StatePick::At(position); };
    return RunHistory(r, spec, y);
}

// Unlike ReadAtPosition this sets no pick, so which element is read is left to RunHistory and the
// selection held in the reader.
bool ReadAtSelection(BinoutReaderImp& r, const std::string& subdir, std::vector<double>& y) {
    HistorySpec spec;
    spec.subdir = subdir;
    spec.dataset = r.m_component;
    spec.width = StateWidth::kSix;
    return RunHistory(r, spec, y);
}

// The bag tables of "/abstat_cpm"; false when a list the caller needs is missing or inconsistent.
struct CpmBags {
    std::vector<int> ids, nparts, nspec, pid;
    std::size_t bags() const { return ids.size(); }
};

// Callers may index by bag without further checks once this returns true: nparts, and nspec when
// species is set, hold at least one entry per bag. The step into "metadata" is undone on every
// return, so the histories are then read from the branch directory again.
bool ReadCpmBags(BinoutReaderImp& r, CpmBags& t, bool species) {
    ScopedCd metadata(r.m_archive, "metadata");
    if (!metadata.entered() || !r.m_archive.ReadInts("ids", t.ids)) return false;
    if (!r.m_archive.ReadInts("nparts", t.nparts) || t.nparts.size() < t.bags()) return false;
    if (species && (!r.m_archive.ReadInts("nspec", t.nspec) || t.nspec.size() < t.bags())) return false;
    // The result is ignored on purpose of the sum below: a list that arrived short still holds
    // what was read, and it is accepted only if it covers all counted parts.
    r.m_archive.ReadInts("pid", t.pid);
    long long parts = 0;
    for (std::size_t b = 0; b < t.bags(); ++b) {
        // A negative count would move the running sums backwards. Without species nspec was not
        // read and is empty, so it must not be indexed.
        if (t.nparts[b] < 0 || (species && t.nspec[b] < 0)) return false;
        parts += t.nparts[b];
    }
    // This lets CpmPartPosition index pid by the sum of earlier counts plus a place within the bag
    // and stay inside the list.
    return parts <= static_cast<long long>(t.pid.size());
}

// Position of the selected part (group 6) in the part values of all bags.
bool CpmPartPosition(BinoutReaderImp& r, std::size_t& q) {
    CpmBags t;
    if (!ReadCpmBags(r, t, false)) return false;
    // With several bags the part decides the bag, and m_idIndex is overwritten with it; a single
    // bag leaves m_idIndex as it was.
    if (t.bags() > 1)
        r.m_idIndex = static_cast<unsigned int>(BinoutReaderImp::FindBagOfPart(
            t.nparts.data(), static_cast<int>(t.bags()), t.pid.data(), static_cast<int>(t.pid.size()), r.m_partId));
    const std::size_t bag = r.m_idIndex;
    // A part no bag lists gives -1, which becomes the largest unsigned value and is refused here.
    if (bag >= t.bags()) return false;
    q = 0;
    // With nparts {2, 3}, pid {11, 12, 21, 22, 23} and part 22, the bag is 1, the sum gives q = 2,
    // and the match at j = 1 makes it 3.
    for (std::size_t p = 0; p < bag; ++p) q += static_cast<std::size_t>(t.nparts[p]);
    for (int j = 0; j < t.nparts[bag]; ++j)
        if (t.pid[q + static_cast<std::size_t>(j)] == r.m_partId) {
            q += static_cast<std::size_t>(j);
            break;
        }
    return true;
}

// Position of the selected part and species (group 7): per part nspec + 1 values, the default last.
bool CpmSpeciesPosition(BinoutReaderImp& r, std::size_t& q) {
    CpmBags t;
    if (!ReadCpmBags(r, t, true)) return false;
    const std::size_t bag = r.m_idIndex;
    if (bag >= t.bags()) return false;
    std::size_t partPos = t.pid.size();
    for (std::size_t i = 0; i < t.pid.size(); ++i)
        if (t.pid[i] == r.m_partId) {
            partPos = i;
            break;
        }
    if (partPos == t.pid.size()) return false;
    long long base = 0, before = 0;
    for (std::size_t p = 0; p < bag; ++p) {
        base += (static_cast<long long>(t.nspec[p]) + 1) * t.nparts[p];
        before += t.nparts[p];
    }
    // m_extra counts species from 1, and 0 picks the last slot. With nparts {2, 1}, nspec {3, 2}
    // and the part at pid index 2 in bag 1, base is 8 and before is 2: m_extra 1 gives position 8,
    // m_extra 0 gives 10.
    const long long h = r.m_extra != 0 ? static_cast<long long>(r.m_extra) - 1 : t.nspec[bag];
    const long long pos =
        (static_cast<long long>(partPos) - before) * (static_cast<long long>(t.nspec[bag]) + 1) + base + h;
    // A part listed ahead of the selected bag makes partPos - before negative, which can pull the
    // sum below zero.
    if (pos < 0) return false;
    q = static_cast<std::size_t>(pos);
    return true;
}

// The number is padded to the same width as the state names: id 7 gives "bag000007/", or
// "bag00000007/" with eight digits.
std::string CpgBagDir(const BinoutReaderImp& r) {
    char buf[32];
    std::snprintf(buf, sizeof buf, r.m_stateDigits == 8 ? "bag%08u/" : "bag%06u/", r.m_id);
    return buf;
}

}  // namespace

bool BinoutReaderImp::ReadAbstatPbmHistory(std::vector<double>& y) {
    return ReadAtSelection(*this, m_idName == "ids" ? "" : "bag_data/", y);
}

// An id name outside these three is refused, whereas ReadAbstatPbmHistory sends every name but
// "ids" to "bag_data/".
bool BinoutReaderImp::ReadPgStatHistory(std::vector<double>& y) {
    if (m_idName == "ids") return ReadAtSelection(*this, "", y);
    if (m_idName == "pid") return ReadAtSelection(*this, "bag_data/", y);
    if (m_idName == "chamber_uid") return ReadAtSelection(*this, "chamber_data/", y);
    return false;
}

bool BinoutReaderImp::ReadCpmSensorHistory(std::vector<double>& y) { return ReadComponentHistory(y, "", false); }

bool BinoutReaderImp::ReadAbstatCpmHistory(std::vector<double>& y) {
    std::size_t q = 0;
    switch (m_dataSub) {
    case 5: return ReadComponentHistory(y, "", false);
    case 8: return ReadComponentHistory(y, "chamber_data/", false);
    // The left side of && runs first, so q is set before it is used, and a failed lookup reads
    // nothing.
    case 6: return CpmPartPosition(*this, q) && ReadAtPosition(*this, "bag_data/", q, StateWidth::kFollow, y);
    case 7: return CpmSpeciesPosition(*this, q) && ReadAtPosition(*this, "bag_data/", q, StateWidth::kFollow, y);
    default: return false;
    }
}

bool BinoutReaderImp::ReadAbstatCpgHistory(std::vector<double>& y) {
    const std::string bag = CpgBagDir(*this);
    if (m_dataSub == 9) return ReadComponentHistory(y, bag, false);
    if (m_dataSub != 10) return false;
    std::size_t part = 0;
    {
        // The block ends before the values are read, because the bag directory is relative to the
        // branch and not to "metadata".
        ScopedCd metadata(m_archive, "metadata");
        std::vector<int> pids;
        const int count = metadata.entered() ? m_archive.ReadInt("nparts") : 0;
        if (count > 0) m_archive.ReadInts("pids", pids);
        // A count smaller than the list limits the search: with nparts 3 and five pids only the
        // first three are compared.
        const std::size_t n = count > 0 && static_cast<std::size_t>(count) < pids.size() ? count : pids.size();
        for (std::size_t i = 0; i < n; ++i)
            if (pids[i] == m_partId) {
                part = i;
                break;
            }
    }
    return ReadAtPosition(*this, bag, part, StateWidth::kFollow, y);
}

// Takes the first place where partId is listed and finds the bag whose share of the list covers
// it. Answers -1 for a part that is not listed and 0 when either table is null.
int BinoutReaderImp::FindBagOfPart(const int* counts, int bagCount, const int* partIds, int partIdCount, int partId) {
    if (!counts || !partIds) return 0;
    int i = -1;
    for (int k = 0; k < partIdCount; ++k)
        if (partIds[k] == partId) {
            i = k;
            break;
        }
    if (i < 0) return -1;
    long long accumulated = 0;
    for (int j = 0; j < bagCount; ++j) {
        accumulated += counts[j];
        // The index is zero-based, hence the strict comparison: with counts {2, 3} index 2 is not
        // covered by the sum 2, but by 5, so the bag is 1.
        if (accumulated > i) return j;
    }
    return 0;
}
