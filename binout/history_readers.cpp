// GetYArray's dispatch, the generic component reader and the readers only the typed query uses.

#include <limits>

#include "binout/binout_reader_imp.h"
#include "binout/branch_rules.h"
#include "binout/history_engine.h"

using namespace zqbinout;

namespace {

using YReader = bool (*)(BinoutReaderImp&, std::vector<double>&);

bool Generic(BinoutReaderImp& r, std::vector<double>& y) { return r.ReadComponentHistory(y, "", false); }

template <bool (BinoutReaderImp::*Reader)(std::vector<double>&)>
bool Branch(BinoutReaderImp& r, std::vector<double>& y) { return (r.*Reader)(y); }

const std::vector<BranchRule<YReader>>& YTable() {
    static const std::vector<BranchRule<YReader>> table = {
        {{"/elout/beam_hist", "/elout/solid_hist", "/elout/shell_hist", "/elout/thickshell_hist"}, {},
         Branch<&BinoutReaderImp::ReadHistBranchHistory>},
        {{"/elout/shell", "/elout/thickshell", "/elout/solid", "/elout/beam"}, {}, Branch<&BinoutReaderImp::ReadEloutHistory>},
        {{"/eloutdet/solid", "/eloutdet/shell", "/eloutdet/thickshell"}, {}, Branch<&BinoutReaderImp::ReadEloutdetHistory>},
        {{"/nodout_ssd", "/nodout_psd", "/nodout_spcm", "/nodfor_ssd"}, {"/elout_ssd", "/elout_psd", "/elout_spcm"},
         Branch<&BinoutReaderImp::ReadFrequencyHistory>},
        {{"/rbdout", "/disbout"}, {"/ncforc"}, Branch<&BinoutReaderImp::ReadIdListHistory>},
        {{}, {"/jntforc"}, Branch<&BinoutReaderImp::ReadJointHistory>},
        {{"/rwforc/forces", "/rwforc/transducer"}, {}, Branch<&BinoutReaderImp::ReadRwforcHistory>},
        {{"/abstat_pbm"}, {}, Branch<&BinoutReaderImp::ReadAbstatPbmHistory>},
        {{"/pg_stat"}, {}, Branch<&BinoutReaderImp::ReadPgStatHistory>},
        {{"/cpm_sensor"}, {}, Branch<&BinoutReaderImp::ReadCpmSensorHistory>},
        {{"/abstat_cpm"}, {}, Branch<&BinoutReaderImp::ReadAbstatCpmHistory>},
        {{"/abstat_cpg"}, {}, Branch<&BinoutReaderImp::ReadAbstatCpgHistory>},
        {{}, {}, Generic},
    };
    return table;
}

// The selected id looked up in the state's own "ids" (six-digit state names whatever the branch uses).
StatePick PickById(HistoryState& st) {
    std::size_t at = 0;
    return st.FindId("ids", at) ? StatePick::At(at) : StatePick::Zero();
}

}  // namespace

bool BinoutReaderImp::GetYArray(std::vector<double>& y) {
    y.clear();
    const auto* row = FindRule(YTable(), m_branch);
    return row && row->handler && row->handler(*this, y);
}

bool BinoutReaderImp::ReadComponentHistory(std::vector<double>& y, const std::string& subdir, bool byId) {
    HistorySpec spec;
    spec.subdir = subdir;
    spec.dataset = m_component;
    if (byId) spec.pick = PickById;
    return RunHistory(*this, spec, y);
}

bool BinoutReaderImp::ReadIntHistory(std::vector<int>& values) {
    values.clear();
    std::vector<double> y;
    HistorySpec spec;
    spec.dataset = m_component;
    if (!RunHistory(*this, spec, y)) return false;
    values.reserve(y.size());
    for (double v : y) values.push_back(static_cast<int>(v));
    return true;
}

bool BinoutReaderImp::ReadStateValues(std::vector<double>& values, int stateIndex) {
    values.clear();
    if (stateIndex < 0) return false;
    StatePath path(ResolveDigits(StateWidth::kFollow, m_stateDigits), m_component);
    const VarInfo first = m_archive.Query(path.For(1));
    if (!first.IsVariable() || !m_archive.Fits(first)) return false;
    int type = first.type;
    char* block = m_readBuffer.Reserve(type, first.length);
    if (!block) return false;
    long long got = m_archive.Read(type, path.For(static_cast<long long>(stateIndex) + 1).c_str(), 0, first.length, block);
    if (got < 0) got = 0;
    values.reserve(static_cast<std::size_t>(got));
    for (long long i = 0; i < got; ++i) values.push_back(ValueAt(type, block, static_cast<std::size_t>(i)));
    return true;
}

bool BinoutReaderImp::ReadRecordHistory(std::vector<double>& values, int k) {
    if (k < 0 || k > 24) return false;
    HistorySpec spec;
    spec.dataset = m_component;
    spec.width = StateWidth::kSix;
    std::vector<double> y;
    spec.pick = [k](HistoryState& st) {
        return StatePick::At(static_cast<std::size_t>(k) + 25 * static_cast<std::size_t>(st.reader().m_idIndex));
    };
    if (!RunHistory(*this, spec, y)) return false;
    values = std::move(y);
    return true;
}
