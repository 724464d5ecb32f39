// The generic branch reader of the typed query: one switch over the roles of a range's values.

#include <cmath>
#include <string>

#include "binout/binout_reader_imp.h"
#include "binout/typed_query.h"

namespace zqbinout {
namespace {

// deforc: spring ids split by their "irot" entry (0 translational, else rotational).
bool SplitSprings(BinoutReaderImp& r, std::vector<unsigned int>& translational, std::vector<unsigned int>& rotational) {
    std::vector<unsigned int> irot, ids;
    r.SetIdName("irot");
    r.GetId(irot);
    r.SetIdName("ids");
    const bool answer = r.GetId(ids);
    for (std::size_t k = 0; k < irot.size() && k < ids.size(); ++k)
        (irot[k] == 0 ? translational : rotational).push_back(ids[k]);
    return answer;
}

bool ReadSpringHistory(BinoutReaderImp& r, int type, std::vector<double>& dst, const BINOUT_Parameter& param) {
    std::vector<unsigned int> irot;
    r.SetIdName("irot");
    r.GetId(irot);
    r.SetIdName("ids");
    SelectId(r, param);
    if (r.m_idIndex >= irot.size()) return false;
    const bool rotational = irot[r.m_idIndex] != 0;
    // A translational spring has no rotational values and the other way round.
    if (rotational != (type >= BINOUT_DEFORC_DISPLACEMENT_2)) return true;
    return ReadTableHistory(r, type, dst, param);
}

// trhist pressure and the rcforc resultant: three histories combined state by state. Each holds
// one value per state of the branch: one that cannot be read, or lengths that disagree (an entry
// retyped or cut), are damage, refused with the caller's list as it was.
bool ReadDerived(BinoutReaderImp& r, int type, std::vector<double>& dst, const BINOUT_Parameter& param) {
    const int first = type == BINOUT_TRHIST_PRESSURE ? BINOUT_TRHIST_SX : BINOUT_RCFORC_X_FORCE;
    std::vector<double> a, b, c;
    if (!ReadTableHistory(r, first, a, param) || !ReadTableHistory(r, first + 1, b, param) ||
        !ReadTableHistory(r, first + 2, c, param))
        return false;
    if (a.size() != b.size() || b.size() != c.size()) return false;
    std::vector<double> out;
    out.reserve(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (type == BINOUT_TRHIST_PRESSURE) {
            out.push_back(-((a[i] + b[i]) + c[i]) / 3.0);
        } else {
            double s = 0;
            s += a[i] * a[i];
            s += b[i] * b[i];
            s += c[i] * c[i];
            out.push_back(std::fabs(std::sqrt(s)));
        }
    }
    dst.swap(out);
    return true;
}

// traleh history variable ihv at integration point ipt.
bool ReadHistoryVariable(BinoutReaderImp& r, std::vector<double>& dst, const BINOUT_Parameter& param) {
    const std::string name = (param.ihv < 10 ? "hv0" : "hv") + std::to_string(param.ihv);
    if (!r.SetId(static_cast<unsigned int>(param.id))) return false;
    if (!r.SetIpt(static_cast<unsigned int>(param.ipt))) return false;
    r.SetComponent(name);
    return r.ReadChosenHistory(dst);
}

// Integration points, layers or nqt values of the current element branch, by the value's name.
bool ReadSelectorList(BinoutReaderImp& r, int type, const TypedTarget& dst) {
    const std::string name = FindBinoutType(type)->name;
    std::vector<unsigned int> scratch;
    std::vector<unsigned int>& list = dst.Uints() ? *dst.Uints() : scratch;
    bool answer = false;
    if (name.find("_IPT") != std::string::npos)
        answer = r.GetIpt(list);
    else if (name.find("_NPL") != std::string::npos)
        answer = r.GetNpl(list);
    else
        answer = r.GetNqt(list);
    return dst.Uints() ? answer : dst.AnswerCount(answer, scratch.size());
}

}  // namespace

bool ReadHead(BinoutReaderImp& r, int type, const TypedTarget& dst, const std::string& idName, bool& handled) {
    handled = true;
    switch (FindBinoutType(type)->role) {
    case BinoutRole::STATE_NUM:
        // A damaged branch, or one whose last states may have been lost, leaves a count that is
        // not the branch's: refused.
        if (r.BranchDamaged() || r.LastStatesLost(r.m_stateDigits)) return false;
        return dst.WriteCount(static_cast<std::size_t>(GetStateCount(r)));
    case BinoutRole::TIME: return r.GetXArray(*dst.Doubles());
    case BinoutRole::ID_NUM: {
        std::vector<unsigned int> ids;
        r.SetIdName(idName);
        const bool answer = r.GetId(ids);
        return dst.AnswerCount(answer, ids.size());
    }
    case BinoutRole::IDS: r.SetIdName(idName); return r.GetId(*dst.Uints());
    case BinoutRole::COMPONENT_NUM: {
        std::vector<std::string> names;
        const bool answer = r.GetComponent(names);
        return dst.AnswerCount(answer, names.size());
    }
    case BinoutRole::COMPONENTS: return r.GetComponent(*dst.Strings());
    case BinoutRole::BRANCH_NUM: {
        std::vector<std::string> names;
        r.GetBranch(names);
        return dst.WriteCount(names.size());
    }
    case BinoutRole::BRANCHES: return r.GetBranch(*dst.Strings());
    case BinoutRole::MODE_NUM: {
        std::vector<double> modes;
        r.GetFrequencyMode(modes);
        return dst.WriteCount(modes.size());
    }
    case BinoutRole::FREQUENCIES: return r.GetFrequencyMode(*dst.Doubles());
    case BinoutRole::SERIAL_NUM: {
        std::vector<unsigned int> numbers;
        if (!r.GetId(numbers)) return false;
        return dst.WriteCount(numbers.size());
    }
    case BinoutRole::SERIALS: return r.GetId(*dst.Uints());
    case BinoutRole::SELECTOR_NUM:
    case BinoutRole::SELECTORS: return ReadSelectorList(r, type, dst);
    default: handled = false; return false;
    }
}

bool ReadBranchData(BinoutReaderImp& r, const std::string& branch, int type, const TypedTarget& dst,
                    const BINOUT_Parameter& param, const std::string& idName) {
    r.m_archive.Cd("/");
    if (!r.SetBranch(branch)) return false;
    r.DetectStateDigits();
    r.SetIdName(idName);
    bool handled = false;
    const bool head = ReadHead(r, type, dst, idName, handled);
    if (handled) return head;
    switch (FindBinoutType(type)->role) {
    case BinoutRole::HISTORY_VAR: return ReadHistoryVariable(r, *dst.Doubles(), param);
    case BinoutRole::INT_HISTORY: return ReadTableIntHistory(r, type, *dst.Ints(), param);
    case BinoutRole::SPRING_NUM:
    case BinoutRole::SPRINGS: {
        std::vector<unsigned int> translational, rotational;
        const bool answer = SplitSprings(r, translational, rotational);
        return dst.AnswerUints(answer, type <= BINOUT_DEFORC_TRANSLATIONAL ? translational : rotational);
    }
    case BinoutRole::DERIVED: return ReadDerived(r, type, *dst.Doubles(), param);
    case BinoutRole::FREQUENCY: return ReadTableHistory(r, BINOUT_DBBEMAC_FREQ, *dst.Doubles(), param);
    case BinoutRole::HISTORY:
        if (type >= BINOUT_DEFORC_DISPLACEMENT && type <= BINOUT_DEFORC_Z_FORCE_2)
            return ReadSpringHistory(r, type, *dst.Doubles(), param);
        return ReadTableHistory(r, type, *dst.Doubles(), param);
    default: return false;
    }
}

}  // namespace zqbinout
