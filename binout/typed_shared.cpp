// Operations every typed reader shares: state count, id selection and the table history read.

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>

#include "binout/binout_reader_imp.h"
#include "binout/typed_query.h"

namespace zqbinout {
namespace {

// Sub-branch levels the state count descends before it gives up.
constexpr int kMaxBranchDepth = 16;

// ids position of `id` and, for 53/54, the part and species.
bool SelectIdAndPart(BinoutReaderImp& r, const BINOUT_Parameter& param) {
    std::vector<unsigned int> ids, parts;
    r.SetIdName("ids");
    r.ReadIdDataset(ids);
    const auto at = std::find(ids.begin(), ids.end(), static_cast<unsigned int>(param.id));
    // The position in "ids" becomes the index to read: with ids 10, 20, 30, asking for 20 gives 1.
    // An id that is not found leaves m_idIndex and m_id unchanged, and the function answers false.
    if (at != ids.end()) {
        r.m_idIndex = static_cast<unsigned int>(at - ids.begin());
        r.m_id = static_cast<unsigned int>(param.id);
    }
    r.SetIdName("pid");
    r.ReadIdDataset(parts);
    if (std::find(parts.begin(), parts.end(), static_cast<unsigned int>(param.part_id)) != parts.end())
        r.m_partId = param.part_id;
    // Kind 53 leaves m_extra as it was.
    if (param.id_kind == 54) r.m_extra = param.extra;
    return at != ids.end();
}

bool SetIdIn(BinoutReaderImp& r, const char* idName, int id) {
    r.SetIdName(idName);
    return r.SetId(static_cast<unsigned int>(id));
}

// Common steps of the table history reads: find the component, select the id, set the query.
bool PrepareTableRead(BinoutReaderImp& r, int type, const BINOUT_Parameter& param) {
    const char* component = BinoutComponentOf(type);
    if (!component) return false;
    // A global type is read at position 0 without looking at param.id, so an unknown id cannot
    // refuse it.
    if (IsGlobalType(r, type))
        r.SetIdIndex(0);
    else if (!SelectId(r, param))
        return false;
    // Has to follow the id selection, because it starts from the m_idIndex chosen there and may
    // move it.
    if (!SkipSingleSided(r, type)) return false;
    r.SetQueryType(type);
    r.SetComponent(component);
    return true;
}

}  // namespace

int GetStateCount(BinoutReaderImp& r) {
    BinoutArchive& a = r.m_archive;
    long long entries = a.EntryCount();
    if (entries <= 0) return 0;
    // The name of the first state depends on how many digits the branch pads with; any count other
    // than 8 or 1 is taken as six.
    const char* first = r.m_stateDigits == 8 ? "d00000001" : r.m_stateDigits == 1 ? "d1" : "d000001";
    // Paths already entered: a second arrival at the same path fails the insert below and stops
    // the descent.
    std::set<std::string> visited{a.Pwd()};
    for (int depth = 0;; ++depth) {
        if (a.Cd(first)) break;
        entries = a.EntryCount();
        if (entries <= 0) break;
        std::vector<std::string> names;
        a.List(".", names);
        // A link cycle or a deep chain of sub-branches ends the descent.
        if (names.empty() || depth >= kMaxBranchDepth || !a.Cd(names.front()) || !visited.insert(a.Pwd()).second) {
            // One entry becomes a count of 0 through the subtraction at the end.
            entries = 1;
            break;
        }
    }
    if (entries <= 0) return 0;
    // One entry of the directory is not counted as a state, so a branch that holds its states
    // directly and has 101 entries gives 100. The bound keeps the cast to int in range.
    return static_cast<int>(std::min<long long>(entries - 1, INT_MAX));
}

// Most kinds name their own id list, replacing the one the caller set. The numbers match the
// id_kind values that the typed readers test.
bool SelectId(BinoutReaderImp& r, const BINOUT_Parameter& param) {
    const int kind = param.id_kind;
    if (kind >= 5 && kind <= 10) {
        // Kinds 5 to 10 map to the values stored in "types". The last step skips 5: kind 10 gives
        // index 5 and so the value 6.
        static const int kTypeValue[] = {0, 1, 2, 3, 4, 6};
        return r.SetIdOfType(param.id, kTypeValue[kind - 5], "types");
    }
    switch (kind) {
    case 11:
    case 13:
    case 15: return SetIdIn(r, "ids", param.id);
    case 12: return SetIdIn(r, "mat_ids", param.id);
    case 14: return SetIdIn(r, "pid", param.id);
    case 16: return SetIdIn(r, "legend_ids", param.id);
    case 17:
    // Both kinds search by side; the flag is true for 17 and false for 18.
    case 18: return r.SetIdSide(static_cast<unsigned int>(param.id), kind == 17);
    case 19: return SetIdIn(r, "belt_ids", param.id);
    case 20: return SetIdIn(r, "retractor_ids", param.id);
    case 21: return SetIdIn(r, "slipring_ids", param.id);
    case 42: return SetIdIn(r, "node_id", param.id);
    case 43: return SetIdIn(r, "group_id", param.id);
    case 53:
    case 54: return SelectIdAndPart(r, param);
    // Uses the id list named last, so a caller with a list of its own must call SetIdName first,
    // as ReadSpcforc does for kind 38.
    default: return r.SetId(static_cast<unsigned int>(param.id));
    }
}

// The first two branches decide by themselves; the range test on the type applies only outside
// them.
bool IsGlobalType(const BinoutReaderImp& r, int type) {
    if (r.m_branch == "/glstat") return type != BINOUT_GLSTAT_STONEWALL_ENERGY;
    if (r.m_branch == "/dbbemac") return type == BINOUT_DBBEMAC_FREQ;
    return type >= BINOUT_SLEOUT_TOTAL_ENERGY && type <= BINOUT_SLEOUT_TOTAL_SLAVE;
}

bool SkipSingleSided(BinoutReaderImp& r, int type) {
    if (type != BINOUT_SLEOUT_MASTER) return true;
    // "master" holds no entry for single-sided interfaces: count them out of the position.
    long long n = r.m_idIndex;
    std::vector<int> flags;
    r.GetMetadataInts(flags, "single_sided");
    for (long long i = 0; i <= n; ++i) {
        // A position past the end of the flags counts as not single-sided, so with no flags at all
        // the index stays the same.
        const bool single = i < static_cast<long long>(flags.size()) && flags[static_cast<std::size_t>(i)] == 1;
        if (!single) continue;
        if (n == 0) return false;
        --n;
    }
    r.SetIdIndex(static_cast<unsigned int>(n));
    return true;
}

bool ReadTableHistory(BinoutReaderImp& r, int type, std::vector<double>& dst, const BINOUT_Parameter& param) {
    // When the preparation refuses, nothing is read and dst is not touched.
    return PrepareTableRead(r, type, param) && r.ReadChosenHistory(dst);
}

bool ReadTableIntHistory(BinoutReaderImp& r, int type, std::vector<int>& dst, const BINOUT_Parameter& param) {
    // An absent dataset is a failure, not an empty success.
    return PrepareTableRead(r, type, param) && r.ReadIntHistory(dst);
}

bool CombineHistories(BinoutReaderImp& r, int first, std::vector<double>& dst, const BINOUT_Parameter& param,
                      double (*combine)(double, double, double)) {
    std::vector<double> a, b, c;
    // The reads stop at the first refusal. Each one selects the id again, so no selection has to
    // be carried from one component to the next.
    if (!ReadTableHistory(r, first, a, param) || !ReadTableHistory(r, first + 1, b, param) ||
        !ReadTableHistory(r, first + 2, c, param) || a.size() != b.size() || b.size() != c.size())
        return false;
    std::vector<double> out(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) out[i] = combine(a[i], b[i], c[i]);
    // The result is built apart and swapped in last, which also lets dst hold older values until
    // all three reads have succeeded.
    dst.swap(out);
    return true;
}

// For example (2, 3, 6) gives the square root of 4 + 9 + 36 = 49, which is 7.
double Magnitude(double a, double b, double c) { return std::fabs(std::sqrt(a * a + b * b + c * c)); }

}  // namespace zqbinout
