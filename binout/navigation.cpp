// Branch, state and x-axis navigation.

#include <zqreader/zqda.h>

#include "binout/binout_reader_imp.h"
#include "binout/branch_rules.h"
#include "binout/history_engine.h"

using namespace zqbinout;

bool BinoutReaderImp::SetBranch(const std::string& path) {
    if (!m_archive.Cd(path)) return false;
    m_branch = m_archive.Pwd();
    DetectStateDigits();
    return true;
}

bool BinoutReaderImp::DetectStateDigits() {
    SetStateDigits(zqbinout::DetectStateDigits(m_archive));
    return true;
}

long long BinoutReaderImp::StateCount() const {
    const long long entries = m_archive.EntryCount();
    return entries < 0 ? -1 : entries - 1;
}

// The count rests on "metadata" being one of the branch's entries and the states being numbered
// from 1. A damaged symbol table can file "metadata", or states, under another directory; a
// history read up to the count would then pass for a whole one.
bool BinoutReaderImp::StatesMisfiled(int digits) const {
    const long long n = StateCount();
    return n >= 0 && (FirstStateMoved(digits) || HoldsState(digits, n + 1));
}

bool BinoutReaderImp::FirstStateMoved(int digits) const { return !HoldsState(digits, 1) && HoldsState(digits, 2); }

bool BinoutReaderImp::HoldsState(int digits, long long state) const {
    return m_archive.Query(StateName(digits, state)).IsDirectory();
}

bool BinoutReaderImp::MetadataLost() const {
    return !m_archive.Query("metadata").IsDirectory() && HoldsState(m_stateDigits, 1);
}

bool BinoutReaderImp::GetBranch(std::vector<std::string>& names) {
    m_archive.List(".", names);
    return true;
}

bool BinoutReaderImp::IsFrequencyBranch() const {
    if (BranchIn(m_branch, {"/nodout_ssd", "/nodout_psd", "/nodout_spcm", "/nodfor_ssd"})) return true;
    return m_branch.size() > 9 &&
           (m_branch.compare(0, 10, "/elout_ssd") == 0 || m_branch.compare(0, 10, "/elout_psd") == 0);
}

namespace {

bool FirstStateHolds(BinoutReaderImp& r, const HistorySpec& spec) {
    StatePath path(ResolveDigits(spec.width, r.m_stateDigits), spec.subdir + spec.dataset);
    return r.m_archive.Query(path.For(1)).IsVariable();
}

}  // namespace

bool BinoutReaderImp::GetXArray(std::vector<double>& x) {
    return IsFrequencyBranch() ? ReadFrequencies(x) : ReadTimes(x);
}

bool BinoutReaderImp::ReadTimes(std::vector<double>& x) {
    x.clear();
    HistorySpec spec;
    spec.dataset = "time";
    spec.keepIndex = true;
    spec.everyState = true;
    spec.pick = [](HistoryState&) { return StatePick::At(0); };
    if (RunHistory(*this, spec, x)) return true;
    // No first time: no axis. A time the branch holds but cannot deliver, or a state without
    // one, is damage: refused rather than answered short or with a made-up 0.
    return !FirstStateHolds(*this, spec) && !StatesMisfiled(ResolveDigits(spec.width, m_stateDigits));
}

bool BinoutReaderImp::ReadFrequencies(std::vector<double>& x) {
    x.clear();
    HistorySpec spec;
    spec.dataset = "frequency";
    spec.width = StateWidth::kEightOrSix;
    spec.keepIndex = true;
    spec.everyState = true;
    spec.pick = [](HistoryState&) { return StatePick::At(0); };
    if (!RunHistory(*this, spec, x)) {
        // A first "frequency" the branch holds but cannot deliver is damage, not absence.
        if (FirstStateHolds(*this, spec)) return false;
        // A frequency branch without a first "frequency" still has one point per state, once its
        // states are where the count says.
        if (StatesMisfiled(ResolveDigits(spec.width, m_stateDigits))) return false;
        const long long n = StateCount();
        if (n > 0 && m_archive.CountFits(n)) x.assign(static_cast<std::size_t>(n), 0.0);
    }
    return true;
}
