// Typed readers of the subsystem statistics, the thermal output and the particle vicinity.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <zqreader/zqda.h>

#include "binout/typed_own_frame.h"

namespace zqbinout {
namespace {

// Position in the 25-value inertia record of the types 464-485 (7, 10 and 11 have no type).
int InertiaPosition(int type) {
    // The steps jump over the positions without a type: 470 gives 6, 471 gives 8, 472 gives 9, 473
    // gives 12, and 485 gives 24, the last of the record.
    const int k = type - 464;
    if (k <= 6) return k;
    if (k <= 8) return k + 1;
    return k + 3;
}

// One value of every output directory of a particle set, in output order.
bool ReadVicinityOutputs(BinoutReaderImp& r, int id, const char* dataset, std::vector<double>& dst) {
    char set[32];
    // The id is padded to eight digits, so set 1 is "s00000001".
    std::snprintf(set, sizeof set, "s%08d", id);
    ScopedCd in(r.m_archive, set);
    // A set that cannot be entered is refused before dst is cleared, so the caller keeps its old
    // values.
    if (!in.entered()) return false;
    const long long n = r.m_archive.EntryCount();
    dst.clear();
    for (long long k = 1; k <= n; ++k) {
        char name[64];
        std::snprintf(name, sizeof name, "o%08lld/%s", k, dataset);
        const VarInfo info = r.m_archive.Query(name);
        // An output without this dataset is skipped, not filled with a zero, so dst may hold fewer
        // values than there are outputs.
        if (!info.IsVariable()) continue;
        // Element 0 in its stored type, converted: a real or an integer of any width.
        double value = 0;
        // The integer read is tried only when the real one does not deliver its single element.
        // Whole numbers beyond 2^53 may be rounded in the conversion to double.
        if (r.m_archive.Read(ZQDA_R8, name, 0, 1, &value) != 1) {
            long long whole = 0;
            if (r.m_archive.Read(ZQDA_I8, name, 0, 1, &whole) != 1) continue;
            value = static_cast<double>(whole);
        }
        dst.push_back(value);
    }
    return true;
}

}  // namespace

bool ReadSsstat(BinoutReaderImp& r, int type, const TypedTarget& dst, const BINOUT_Parameter& param) {
    if (!EnterOwnBranch(r, "ssstat")) return false;
    if (type == BINOUT_SSSTAT_SUBSYSTEM_NUM) {
        std::vector<unsigned int> systems;
        r.SetIdName("systems");
        const bool answer = r.GetId(systems);
        return dst.AnswerCount(answer, systems.size());
    }
    // Both subsystem lists are served before ReadHead, since they do not use the branch's ordinary
    // id list.
    if (type == BINOUT_SSSTAT_SUBSYSTEMS) return r.GetSubsystemIds(*dst.Uints());
    bool handled = false;
    const bool head = ReadHead(r, type, dst, r.m_idName, handled);
    if (handled) return head;
    // Types up to 455 belong to no subsystem and ignore param.id; everything after this line needs
    // a subsystem that can be selected.
    if (type <= 455) return ReadGlobalHistory(r, type, *dst.Doubles());
    if (!r.SetSubsystemId(param.id)) return false;
    // Types 456 to 463 each have a component of their own.
    if (type <= 463) {
        const char* component = BinoutComponentOf(type);
        if (!component) return false;
        r.SetComponent(component);
        return r.ReadChosenHistory(*dst.Doubles());
    }
    // The 22 types from 464 share this one component and differ only in the position read from
    // each record.
    r.SetComponent("subsystem_inertia_info");
    return r.ReadRecordHistory(*dst.Doubles(), InertiaPosition(type));
}

bool ReadTprint(BinoutReaderImp& r, int type, const TypedTarget& dst, const BINOUT_Parameter& param) {
    if (!EnterOwnBranch(r, "tprint")) return false;
    // Node values by "ids", part values by "mat ids".
    const bool parts = type == 583 || type == 585 || type == 587 || type == 589 || (type >= 596 && type <= 598);
    const char* idName = parts ? "mat ids" : "ids";
    if (type >= 590 && type <= 598) {
        // SelectId falls back on the list named last when id_kind has no list of its own, so the
        // name is set before the read.
        r.SetIdName(idName);
        return ReadTableHistory(r, type, *dst.Doubles(), param);
    }
    // These types answer with one number worked out over all the values that param.column selects,
    // not with a history.
    if (type >= 599) {
        std::vector<double> t;
        r.SetComponent("temperature");
        r.ReadStateValues(t, param.column);
        double& out = *dst.Double();
        if (t.empty()) {
            // No temperatures: no smallest or largest value; the norm of nothing is 0.
            if (type != BINOUT_TPRINT_NORM) return false;
            out = 0.0;
            return true;
        }
        if (type == BINOUT_TPRINT_MIN)
            out = *std::min_element(t.begin(), t.end());
        else if (type == BINOUT_TPRINT_MAX)
            out = *std::max_element(t.begin(), t.end());
        else {
            // The norm is the root of the sum of squares, not divided by the number of values: 3
            // and 4 give 5.
            double s = 0;
            for (double v : t) s += v * v;
            out = std::sqrt(s);
        }
        return true;
    }
    bool handled = false;
    // Only types below 590 get here. ReadHead answers false for a role it does not serve, so
    // handled needs no test.
    return ReadOwnHead(r, type, dst, idName, handled);
}

bool ReadSphvicinity(BinoutReaderImp& r, int type, const TypedTarget& dst, const BINOUT_Parameter& param) {
    if (!r.SetBranch("/sphvicinity")) return false;
    switch (type) {
    case BINOUT_SPHVICINITY_OUTPUT_NUM: {
        // The number of outputs is taken from the first set, whatever param.id asks for.
        ScopedCd first(r.m_archive, "s00000001");
        if (!first.entered()) return false;
        const long long n = r.m_archive.EntryCount();
        // A negative entry count is written as 0, since the cast to an unsigned size would turn it
        // into a huge number.
        return dst.WriteCount(n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    case BINOUT_SPHVICINITY_OUTPUT_TIME: return ReadVicinityOutputs(r, param.id, "output_time", *dst.Doubles());
    case BINOUT_SPHVICINITY_COUNT: return ReadVicinityOutputs(r, param.id, "count", *dst.Doubles());
    case BINOUT_SPHVICINITY_TOTAL_MASS: return ReadVicinityOutputs(r, param.id, "total_mass", *dst.Doubles());
    default: {
        bool handled = false;
        return ReadHead(r, type, dst, r.m_idName, handled);
    }
    }
}

}  // namespace zqbinout
