// Integration-point, layer, nodal-point, data-sub and frequency-mode selectors.

#include <algorithm>

#include "binout/binout_reader_imp.h"
#include "binout/branch_rules.h"

using namespace zqbinout;

namespace {

// A host's number counted from 1 as stored counted from 0 (0 gives -1), without overflow.
int FromOne(unsigned int n) { return static_cast<int>(static_cast<long long>(n) - 1); }

// Shared by SetFrequencyMode, which refuses other branches, and GetDataSub, which reads "n_mode"
// only on these.
bool IsFrequencyModeBranch(const std::string& b) {
    return BranchIn(
        b, {"/nodout_ssd", "/elout_ssd/beam", "/elout_ssd/solid", "/elout_ssd/shell", "/elout_ssd/thickshell"});
}

// 1..n into the list (emptied first); false when n cannot be a list.
bool OneTo(const BinoutArchive& a, long long n, std::vector<unsigned int>& list) {
    // The count comes from the file, so it is tested before the loop grows the list by it. Zero or
    // a negative count passes and gives an empty list with true.
    if (n > 0 && !a.CountFits(n)) return false;
    list.clear();
    for (long long i = 1; i <= n; ++i) list.push_back(static_cast<unsigned int>(i));
    return true;
}

// A per-element list read whole; false when absent or short.
bool ReadWhole(const BinoutArchive& a, const char* name, std::vector<int>& out) {
    return a.Query(name).IsVariable() && a.ReadInts(name, out);
}

struct DetailFlags {
    int intsts = 0, nodsts = 0, intstn = 0, nodstn = 0;
};

// The four output flags of a detailed element branch; false without "metadata".
bool ReadDetailFlags(const BinoutArchive& a, DetailFlags& f) {
    ScopedCd meta(a, "metadata");
    if (!meta.entered()) return false;
    f.intsts = a.ReadInt("intsts", 0);
    f.nodsts = a.ReadInt("nodsts", 0);
    f.intstn = a.ReadInt("intstn", 0);
    f.nodstn = a.ReadInt("nodstn", 0);
    return true;
}

// The first entry of "ndata" stands for the whole branch, and the division drops a remainder: 27
// and 31 both list 1, 2, 3. "ids" must be present because its length says how many "ndata" entries
// to read.
bool HistIpt(BinoutReaderImp& r, std::vector<unsigned int>& list) {
    const BinoutArchive& a = r.m_archive;
    ScopedCd first(a, "d000001");
    if (!first.entered()) return false;
    const VarInfo ids = a.Query("ids");
    std::vector<int> ndata;
    if (!ids.IsVariable() || !a.ReadInts("ndata", ids.length, ndata) || ndata.empty()) return false;
    return OneTo(a, ndata[0] / 9, list);
}

// Only the first element's "nip" is used, so the list fits elements that share its count.
bool EloutIpt(BinoutReaderImp& r, std::vector<unsigned int>& list) {
    ScopedCd first(r.m_archive, "d000001");
    std::vector<int> nip;
    if (!first.entered() || !ReadWhole(r.m_archive, "nip", nip) || nip.empty()) return false;
    return OneTo(r.m_archive, nip[0], list);
}

// Element kinds 1 and 2 list plain numbers from 1, while kind 4 lists the stored location numbers.
// With nip[0] = 2 and locations 5, 9, kind 4 gives 5, 9 and kinds 1 and 2 give 1, 2. When neither
// integration flag is 1, nothing is added and the answer is still that of Leave.
bool DetailIpt(BinoutReaderImp& r, std::vector<unsigned int>& list) {
    const BinoutArchive& a = r.m_archive;
    DetailFlags f;
    if (!ReadDetailFlags(a, f)) return false;
    ScopedCd first(a, "d000001");
    if (!first.entered()) return false;
    std::vector<int> nip, loc;
    if (!ReadWhole(a, "nip", nip) || nip.empty()) return false;
    // "locats" wins when both location lists exist; one of them must be readable even for the
    // kinds that only count.
    const char* locName = a.Query("locats").IsVariable() ? "locats" : "locatn";
    if (!ReadWhole(a, locName, loc)) return false;
    if (f.intsts == 1 || f.intstn == 1) {
        const long long n = nip[0];
        if (n > 0 && !a.CountFits(n)) return false;
        // Only kind 4 indexes the location list by nip, so only there must the list be at least
        // that long.
        if (r.m_elemKind == 4 && n > static_cast<long long>(loc.size())) return false;
        list.clear();
        for (long long i = 0; i < n; ++i) {
            if (r.m_elemKind == 1 || r.m_elemKind == 2)
                list.push_back(static_cast<unsigned int>(i + 1));
            else if (r.m_elemKind == 4)
                list.push_back(static_cast<unsigned int>(loc[static_cast<std::size_t>(i)]));
        }
    }
    return first.Leave();
}

// A missing variable answers false, whereas a stored 0 answers true with an empty list.
bool MetadataCountIpt(BinoutReaderImp& r, std::vector<unsigned int>& list, const char* name) {
    ScopedCd meta(r.m_archive, "metadata");
    if (!meta.entered() || !r.m_archive.Query(name).IsVariable()) return false;
    return OneTo(r.m_archive, r.m_archive.ReadInt(name, 0), list);
}

// Same rule as MetadataCountIpt, but the count is looked up in the current directory, without
// entering "metadata".
bool BranchCountIpt(BinoutReaderImp& r, std::vector<unsigned int>& list, const char* name) {
    if (!r.m_archive.Query(name).IsVariable()) return false;
    return OneTo(r.m_archive, r.m_archive.ReadInt(name, 0), list);
}

}  // namespace

bool BinoutReaderImp::SetIpt(unsigned int n) {
    // Stored without a check against GetIpt's list: 3 becomes index 2, and 0 becomes -1.
    m_iptIndex = FromOne(n);
    // Undoes the 2 that SetNqt leaves in m_dataSub, so on this branch the later of the two calls
    // decides which selection holds.
    if (m_branch == "/eloutdet/solid") m_dataSub = 1;
    return true;
}

bool BinoutReaderImp::SetNpl(unsigned int n) {
    m_nplIndex = FromOne(n);
    // For shells and thick shells the layer setter does this switch back to 1, as SetIpt does for
    // solids.
    if (m_branch == "/eloutdet/shell" || m_branch == "/eloutdet/thickshell") m_dataSub = 1;
    return true;
}

// Takes a listed value, not a position: with a list of 11, 12, 13, the value 12 stores index 1. A
// repeated value selects its first place, and an unlisted one changes neither the index nor
// m_dataSub.
bool BinoutReaderImp::SetNqt(unsigned int value) {
    std::vector<unsigned int> list;
    if (!GetNqt(list)) return false;
    const auto it = std::find(list.begin(), list.end(), value);
    if (it == list.end()) return false;
    m_nqtIndex = static_cast<int>(it - list.begin());
    m_dataSub = 2;
    return true;
}

bool BinoutReaderImp::SetDataSub(unsigned int value) {
    std::vector<unsigned int> list;
    // The answer of GetDataSub is not looked at; only finding the value in the list lets it
    // through.
    GetDataSub(list);
    if (std::find(list.begin(), list.end(), value) == list.end()) return false;
    m_dataSub = static_cast<int>(value);
    return true;
}

bool BinoutReaderImp::SetFrequencyMode(unsigned int n) {
    // Only the branch is tested here; BinoutReader::SetFrequencyMode compares the number with the
    // listed frequencies before calling.
    if (!IsFrequencyModeBranch(m_branch)) return false;
    m_freqModeIndex = FromOne(n);
    return true;
}

bool BinoutReaderImp::GetIpt(std::vector<unsigned int>& out) {
    return AnswerList(out, [&](std::vector<unsigned int>& list) {
        // The branch name decides where the count is stored: the first state for the "/elout" and
        // "/eloutdet" groups, "metadata" for the ssd and psd ones, the branch itself for spcm. A
        // branch in none of the groups answers false.
        if (BranchIn(m_branch,
                     {"/elout/beam_hist", "/elout/solid_hist", "/elout/shell_hist", "/elout/thickshell_hist"}))
            return HistIpt(*this, list);
        if (BranchIn(m_branch, {"/elout/shell", "/elout/beam", "/elout/thickshell"})) return EloutIpt(*this, list);
        if (BranchIn(m_branch, {"/eloutdet/solid", "/eloutdet/shell", "/eloutdet/thickshell"}))
            return DetailIpt(*this, list);
        if (BranchIn(m_branch,
                     {"/elout_ssd/shell", "/elout_ssd/thickshell", "/elout_psd/shell", "/elout_psd/thickshell"}))
            return MetadataCountIpt(*this, list, "maxint");
        if (BranchIn(m_branch, {"/elout_spcm/shell", "/elout_spcm/thickshell"}))
            return BranchCountIpt(*this, list, "maxint");
        if (m_branch == "/elout_spcm/beam") return BranchCountIpt(*this, list, "beamip");
        return false;
    });
}

bool BinoutReaderImp::GetNpl(std::vector<unsigned int>& out) {
    return AnswerList(out, [&](std::vector<unsigned int>& list) {
        // Solids and beams are refused before any directory is entered; for the rest the first
        // element's "npl" speaks for all.
        if (!BranchIn(m_branch, {"/elout/shell", "/eloutdet/shell", "/eloutdet/thickshell"})) return false;
        ScopedCd first(m_archive, "d000001");
        std::vector<int> npl;
        if (!first.entered() || !ReadWhole(m_archive, "npl", npl) || npl.empty()) return false;
        return OneTo(m_archive, npl[0], list);
    });
}

// Lists the nodal entries of the location list, which follow the integration-point ones. The
// offset skips those and the count says how many to take. For kind 2 with nip[0] = 2 and npl[0] =
// 4, the offset is 8 and the count 8, so entries 8 to 15 are listed and the location list must
// hold at least 16.
bool BinoutReaderImp::GetNqt(std::vector<unsigned int>& out) {
    return AnswerList(out, [&](std::vector<unsigned int>& list) {
        const BinoutArchive& a = m_archive;
        DetailFlags f;
        if (!ReadDetailFlags(a, f)) return false;
        ScopedCd first(a, "d000001");
        if (!first.entered()) return false;
        std::vector<int> nip, nqt, loc, npl;
        if (!ReadWhole(a, "nip", nip) || nip.empty()) return false;
        long long count = 0;
        bool nqtRead = false;
        if (m_elemKind == 1 || m_elemKind == 4) {
            if (!ReadWhole(a, "nqt", nqt)) return false;
            nqtRead = true;
        } else if (m_elemKind == 2) {
            // Kind 2 does not read "nqt", so this fixed count stands.
            count = 8;
        }
        bool haveLoc = false;
        // Any nonzero flag makes its location list required, though only a flag equal to 1 has an
        // effect further down. With both flags set, both lists must be readable.
        if (f.intsts != 0) {
            if (!ReadWhole(a, "locats", loc)) return false;
            haveLoc = true;
        }
        if (f.intstn != 0) {
            if (!ReadWhole(a, "locatn", loc)) return false;
            haveLoc = true;
        }
        if ((m_elemKind == 1 || m_elemKind == 2) && a.Query("npl").type > 0) a.ReadInts("npl", npl);
        // Stays 0 when no integration flag is 1, since the nodal entries then start the list.
        long long offset = 0;
        if (f.intsts == 1 || f.intstn == 1) {
            if (m_elemKind == 1 && !npl.empty())
                offset = npl[0];
            else if (m_elemKind == 2 && !npl.empty())
                offset = static_cast<long long>(nip[0]) * npl[0];
            else if (m_elemKind == 4)
                offset = nip[0];
        }
        if (f.nodsts == 1 || f.nodstn == 1) {
            if (nqtRead && !nqt.empty()) count = nqt[0];
            // Nodal flags without a location list, or a list shorter than asked, give no list.
            if (!haveLoc || offset < 0 || count < 0 || offset + count > static_cast<long long>(loc.size()))
                return false;
            list.clear();
            for (long long i = offset; i < offset + count; ++i)
                list.push_back(static_cast<unsigned int>(loc[static_cast<std::size_t>(i)]));
        }
        return first.Leave();
    });
}

bool BinoutReaderImp::GetDataSub(std::vector<unsigned int>& out) {
    return AnswerList(out, [&](std::vector<unsigned int>& list) {
        const BinoutArchive& a = m_archive;
        const bool modes = IsFrequencyModeBranch(m_branch);
        const bool forces = m_branch == "/nodfor_ssd";
        ScopedCd meta(a, "metadata");
        if (!meta.entered()) return false;
        // Other branches that have "metadata" succeed with nothing added, which leaves SetDataSub
        // no value to accept.
        if (!modes && !forces) return meta.Leave();
        const int nMode = modes ? a.ReadInt("n_mode", 0) : 0;
        if (a.ReadInt("nfreq_ssd", 0) == 0) return false;
        // The state directory is named relative to the branch, so "metadata" has to be left before
        // it is entered.
        meta.Leave();
        ScopedCd first(a, m_stateDigits == 8 ? "d00000001" : "d000001");
        if (!first.entered()) return false;
        const bool amplitude = a.Query("amplitude").type > 0;
        const bool angle = a.Query("angle").type > 0;
        if (amplitude) list.push_back(1);
        if (angle) list.push_back(2);
        // The values 3 and 4 need both datasets. Amplitude alone gives 1; amplitude and angle with
        // a nonzero "n_mode" give 1 to 5. "/nodfor_ssd" never gets 5, because its mode count is
        // held at 0.
        if (amplitude && angle) {
            list.push_back(3);
            list.push_back(4);
        }
        if (nMode != 0) list.push_back(5);
        return first.Leave();
    });
}

bool BinoutReaderImp::GetFrequencyMode(std::vector<double>& out) {
    return AnswerList(out, [&](std::vector<double>& list) {
        const BinoutArchive& a = m_archive;
        ScopedCd meta(a, "metadata");
        if (!meta.entered()) return false;
        // A branch without "n_mode" still answers true with nothing added, and
        // BinoutReader::SetFrequencyMode applies no range to an empty list.
        if (a.Query("n_mode").IsVariable()) {
            const int m = a.ReadInt("n_mode", 0);
            std::vector<float> freq;
            if (m > 0) {
                a.ReadReals("eig_freq", freq);
                // Only what "eig_freq" holds: a count past it adds nothing more.
                if (freq.size() > static_cast<std::size_t>(m)) freq.resize(static_cast<std::size_t>(m));
                list.assign(freq.begin(), freq.end());
            }
        }
        meta.Leave();
        return true;
    });
}
