// Branch, state and x-axis navigation.

#include <zqreader/zqda.h>

#include "binout/binout_reader_imp.h"
#include "binout/branch_rules.h"
#include "binout/history_engine.h"

using namespace zqbinout;

namespace {

// Element kind of the element branches, 0 for any other: a branch's own, whatever was visited before.
int ElementKindOf(const std::string& branch) {
    static const std::pair<const char*, int> kinds[] = {
        {"/elout/shell", 1},           {"/elout/shell_hist", 1},    {"/eloutdet/shell", 1}, {"/elout/thickshell", 2},
        {"/elout/thickshell_hist", 2}, {"/eloutdet/thickshell", 2}, {"/elout/beam", 3},     {"/elout/beam_hist", 3},
        {"/elout/solid", 4},           {"/elout/solid_hist", 4},    {"/eloutdet/solid", 4},
    };
    for (const auto& k : kinds)
        if (branch == k.first) return k.second;
    return 0;
}

}  // namespace

// A branch starts from the same selection whichever branches were visited before: an id dataset
// name, a component or a selector chosen on one branch would otherwise answer for another (the
// ids of "/nodout" looked up as "uid" after "/nodout_ssd", and found nowhere).
bool BinoutReaderImp::SetBranch(const std::string& path) {
    if (!m_archive.Cd(path)) return false;
    m_branch = m_archive.Pwd();
    DetectStateDigits();
    m_idName = "ids";
    m_component.clear();
    m_idIndex = 0;
    m_iptIndex = 0;
    m_nplIndex = 0;
    m_nqtIndex = 0;
    m_dataSub = 0;
    m_freqModeIndex = 0;
    m_elemKind = ElementKindOf(m_branch);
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

bool BinoutReaderImp::LastStatesLost(int digits) const {
    const long long n = StateCount();
    return n >= 0 && m_archive.LostAtOrAfter(n > 0 ? StateName(digits, n) : std::string("metadata"));
}

bool BinoutReaderImp::FirstStateMoved(int digits) const { return !HoldsState(digits, 1) && HoldsState(digits, 2); }

bool BinoutReaderImp::HoldsState(int digits, long long state) const {
    return m_archive.Query(StateName(digits, state)).IsDirectory();
}

bool BinoutReaderImp::BranchDamaged() const {
    const long long entries = m_archive.EntryCount();
    if (entries < 0 || m_branch.empty() || m_branch == "/") return false;
    // The writer keeps no directory without entries.
    if (entries == 0) return true;
    const VarInfo meta = m_archive.Query("metadata");
    if (meta.IsDirectory() && meta.length == 0) return true;
    // A directory without states (the root's groups, "/elout") has nothing more to hold. One with
    // states holds "metadata" and its first state: a member lost before them leaves the later
    // states alone.
    if (!m_archive.HoldsStateDirectory(".")) return false;
    if (!meta.IsDirectory() || !HoldsState(m_stateDigits, 1) || StatesMisfiled(m_stateDigits)) return true;
    const std::string first = StateName(m_stateDigits, 1) + "/";
    for (const char* axis : {"time", "frequency", "freq"})
        if (m_archive.Query(first + axis).IsVariable()) return false;
    return true;
}

bool BinoutReaderImp::HoldsBranch() const {
    // Branches lie at most a few levels down ("/bndout/velocity/nodes"); the search is bounded.
    // Every open runs it: "metadata" is looked up by name before a directory is walked, so that a
    // branch's states (thousands of entries the open has just read) are never listed again.
    constexpr int kMaxDepth = 4;
    constexpr std::size_t kMaxDirectories = 4096;
    std::vector<std::pair<std::string, int>> pending{{"/", 0}};
    std::size_t visited = 0;
    std::vector<std::string> names;
    while (!pending.empty() && visited++ < kMaxDirectories) {
        const auto [dir, depth] = pending.back();
        pending.pop_back();
        const std::string prefix = dir == "/" ? dir : dir + "/";
        if (depth > 0 && m_archive.Query(prefix + "metadata").IsDirectory()) return true;
        if (depth >= kMaxDepth) continue;
        names.clear();
        if (!m_archive.ListDirectories(dir, names)) continue;
        for (const std::string& n : names) pending.push_back({prefix + n, depth + 1});
    }
    return false;
}

bool BinoutReaderImp::OnBranch() const {
    if (m_branch.empty()) return false;
    // A folder of branches ("/", "/elout") holds no "metadata" of its own, but directories that do.
    const std::string prefix = m_branch == "/" ? m_branch : m_branch + "/";
    if (m_archive.Query(prefix + "metadata").IsDirectory()) return true;
    std::vector<std::string> names;
    if (!m_archive.List(m_branch, names)) return true;
    for (const std::string& n : names)
        if (m_archive.Query(prefix + n + "/metadata").IsDirectory()) return false;
    return true;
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
    return AnswerList(
        x, [&](std::vector<double>& out) { return IsFrequencyBranch() ? ReadFrequencies(out) : ReadTimes(out); });
}

bool BinoutReaderImp::ReadTimes(std::vector<double>& x) {
    x.clear();
    HistorySpec spec;
    spec.dataset = "time";
    spec.keepIndex = true;
    spec.everyState = true;
    spec.pick = [](HistoryState&) { return StatePick::At(0); };
    if (RunHistory(*this, spec, x)) return true;
    // No first time: no axis, unless the states may have been lost with a damaged file. A time the
    // branch holds but cannot deliver, or a state without one, is damage: refused rather than
    // answered short or with a made-up 0.
    return !FirstStateHolds(*this, spec) && !LastStatesLost(m_stateDigits);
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
        if (FirstStateHolds(*this, spec) || StatesUncertain(ResolveDigits(spec.width, m_stateDigits))) return false;
        // A frequency branch without a first "frequency" still has one point per state.
        const long long n = StateCount();
        if (n > 0 && !m_archive.CountFits(n)) return false;
        if (n > 0) x.assign(static_cast<std::size_t>(n), 0.0);
    }
    return true;
}
