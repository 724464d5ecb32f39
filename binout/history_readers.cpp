// GetYArray's dispatch, the generic component reader and the readers only the typed query uses.

#include <limits>

#include "binout/binout_reader_imp.h"
#include "binout/branch_rules.h"
#include "binout/history_engine.h"

using namespace zqbinout;

namespace {

using YReader = BinoutReaderImp::HistoryReader;

// Built on the first call and kept for the rest of the run. The handlers are member pointers, so
// they work on the branch, component and selection the reader holds when GetYArray calls them.
const std::vector<BranchRule<YReader>>& YTable() {
    static const std::vector<BranchRule<YReader>> table = {
        {{"/elout/beam_hist", "/elout/solid_hist", "/elout/shell_hist", "/elout/thickshell_hist"},
         {},
         &BinoutReaderImp::ReadHistBranchHistory},
        {{"/elout/shell", "/elout/thickshell", "/elout/solid", "/elout/beam"}, {}, &BinoutReaderImp::ReadEloutHistory},
        {{"/eloutdet/solid", "/eloutdet/shell", "/eloutdet/thickshell"}, {}, &BinoutReaderImp::ReadEloutdetHistory},
        {{"/nodout_ssd", "/nodout_psd", "/nodout_spcm", "/nodfor_ssd"},
         {"/elout_ssd", "/elout_psd", "/elout_spcm"},
         &BinoutReaderImp::ReadFrequencyHistory},
        {{"/rbdout", "/disbout"}, {"/ncforc"}, &BinoutReaderImp::ReadIdListHistory},
        {{}, {"/jntforc"}, &BinoutReaderImp::ReadJointHistory},
        {{"/rwforc/forces", "/rwforc/transducer"}, {}, &BinoutReaderImp::ReadRwforcHistory},
        {{"/abstat_pbm"}, {}, &BinoutReaderImp::ReadAbstatPbmHistory},
        {{"/pg_stat"}, {}, &BinoutReaderImp::ReadPgStatHistory},
        {{"/cpm_sensor"}, {}, &BinoutReaderImp::ReadCpmSensorHistory},
        {{"/abstat_cpm"}, {}, &BinoutReaderImp::ReadAbstatCpmHistory},
        {{"/abstat_cpg"}, {}, &BinoutReaderImp::ReadAbstatCpgHistory},
        {{}, {}, &BinoutReaderImp::ReadPlainHistory},
    };
    return table;
}

// The selected id looked up in the state's own "ids" (six-digit state names whatever the branch uses).
StatePick PickById(HistoryState& st) {
    // The position is searched anew in each state, so an id that changes place between states is
    // still followed. A state without the id gives 0.0 and the history goes on.
    std::size_t at = 0;
    return st.FindId("ids", at) ? StatePick::At(at) : StatePick::Zero();
}

}  // namespace

bool BinoutReaderImp::GetYArray(std::vector<double>& y) {
    const auto* row = FindRule(YTable(), m_branch);
    return AnswerList(y, [&](std::vector<double>& out) {
        // RunHistory appends, so values left in the list would stand before the first state's.
        out.clear();
        return row && row->handler && (this->*row->handler)(out);
    });
}

bool BinoutReaderImp::ReadPlainHistory(std::vector<double>& y) { return ReadComponentHistory(y, "", false); }

bool BinoutReaderImp::ReadChosenHistory(std::vector<double>& y) {
    // A reader chosen beforehand takes the place of the branch table; without one the table
    // decides.
    if (!m_history) return GetYArray(y);
    return AnswerList(y, [&](std::vector<double>& out) {
        out.clear();
        return (this->*m_history)(out);
    });
}

bool BinoutReaderImp::ReadComponentHistory(std::vector<double>& y, const std::string& subdir, bool byId) {
    HistorySpec spec;
    spec.subdir = subdir;
    spec.dataset = m_component;
    // Without this pick the value is read at m_idIndex, and a state too short for that position
    // refuses the history instead of giving 0.0.
    if (byId) spec.pick = PickById;
    return RunHistory(*this, spec, y);
}

bool BinoutReaderImp::ReadIntHistory(std::vector<int>& values) {
    std::vector<double> y;
    HistorySpec spec;
    spec.dataset = m_component;
    // A refusal leaves the caller's list as it was.
    if (!RunHistory(*this, spec, y)) return false;
    std::vector<int> answer;
    answer.reserve(y.size());
    // A double holds every 32-bit integer exactly, so integer data comes through unchanged. Real
    // data is cut toward zero: 2.9 gives 2 and -2.9 gives -2.
    for (double v : y) answer.push_back(static_cast<int>(v));
    values.swap(answer);
    return true;
}

// The index counts from 0 and state names from 1, so index 0 reads state 1. Type and length are
// taken from state 1 whichever state is asked for. The list is emptied before the checks, so a
// refusal leaves it empty, and true can come with fewer values than state 1 holds.
bool BinoutReaderImp::ReadStateValues(std::vector<double>& values, int stateIndex) {
    values.clear();
    if (stateIndex < 0) return false;
    StatePath path(ResolveDigits(StateWidth::kFollow, m_stateDigits), m_component);
    const VarInfo first = m_archive.Query(path.For(1));
    if (!first.IsVariable() || !m_archive.Fits(first)) return false;
    int type = first.type;
    char* block = m_readBuffer.Reserve(type, first.length);
    if (!block) return false;
    long long got =
        m_archive.Read(type, path.For(static_cast<long long>(stateIndex) + 1).c_str(), 0, first.length, block);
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
        // Each selected index covers 25 consecutive elements and k picks one of them, hence the
        // limit of 24: k = 3 with index 2 reads element 53. If each state holds only 50 elements,
        // index 2 passes RunHistory's test against the length, but element 53 is past the end and
        // each state gives 0.0.
        return StatePick::At(static_cast<std::size_t>(k) + 25 * static_cast<std::size_t>(st.reader().m_idIndex));
    };
    if (!RunHistory(*this, spec, y)) return false;
    values = std::move(y);
    return true;
}
