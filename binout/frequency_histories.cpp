// Frequency-domain histories: each state (one frequency) stores whole blocks over every node or
// element; one value per state is taken at a position fixed by the branch's metadata counts.

#include <cmath>
#include <cstdio>

#include "binout/binout_reader_imp.h"
#include "binout/component_names.h"
#include "binout/frequency_positions.h"
#include "binout/history_engine.h"

using namespace zqbinout;

namespace {

bool Is(const std::string& branch, const char* path) { return branch == path; }
bool Begins(const std::string& branch, const char* prefix) { return branch.rfind(prefix, 0) == 0; }

// Thick shells share the shell table, as does any class not named above.
const NameTable& ElementTable(FrequencyClass cls) {
    if (cls == FrequencyClass::kBeam) return BeamSpectralNames();
    if (cls == FrequencyClass::kSolid) return SolidSpectralNames();
    return ShellSpectralNames();
}

// Counts of "metadata" (or of the branch directory itself), 0 when absent.
struct Counts {
    // `inside` is computed from `metadata`, so it must stay declared after it: members are
    // initialised in the order of their declaration.
    explicit Counts(const BinoutArchive& a, const std::string& dir)
        : archive(a), metadata(a, dir), inside(metadata.entered() || dir.empty()) {}
    // When the directory could not be entered, the answer is 0 without a read, so an entry of the
    // same name in the current directory is not taken by mistake.
    int Get(const char* name) const { return inside ? archive.ReadInt(name, 0) : 0; }
    const BinoutArchive& archive;
    ScopedCd metadata;
    bool inside;
};

// The blocks of data subs 1 to 4: one dataset, or amplitude and phase combined.
const char* SubBlock(int dataSub) { return dataSub == 2 ? "angle" : "amplitude"; }

// Every state's value at p of the data-sub block (0.0 where p leaves the block or the state lacks it).
bool ReadSubBlocks(BinoutReaderImp& r, BlockPosition p, int dataSub, std::vector<double>& y) {
    HistorySpec spec;
    spec.dataset = SubBlock(dataSub);
    spec.width = StateWidth::kEightOrSix;
    spec.keepIndex = true;
    spec.firstRequired = false;
    const bool valid = dataSub >= 1 && dataSub <= 4;
    spec.pick = [p, dataSub, valid](HistoryState& st) {
        // An unknown data sub or a position outside the block still gives one zero per state, so
        // the history keeps its length.
        if (!valid || !p.Holds()) return StatePick::Zero();
        const std::size_t at = static_cast<std::size_t>(p.position);
        // Subs 1 and 2 are stored as they are and the engine reads them from the spec's dataset.
        // Subs 3 and 4 are computed below from amplitude and angle, and need both.
        if (dataSub <= 2) return StatePick::At(at);
        const int digits = ResolveDigits(StateWidth::kEightOrSix, st.reader().m_stateDigits);
        double amplitude = 0.0, angle = 0.0;
        if (!st.RealAt(digits, "amplitude", at, amplitude) || !st.RealAt(digits, "angle", at, angle))
            return StatePick::Zero();
        // The stored angle is in degrees, and 4 * atan(1) is pi. Amplitude 2 at 60 degrees gives
        // 1.0 for sub 3 (cosine) and about 1.732 for sub 4 (sine).
        const double radians = angle * 4.0 * std::atan(1.0) / 180.0;
        const double v = amplitude * (dataSub == 3 ? std::cos(radians) : std::sin(radians));
        // Rounded to single precision before it is handed on as a double.
        return StatePick::Direct(static_cast<double>(static_cast<float>(v)));
    };
    return RunHistory(r, spec, y);
}

// Data sub 5: the component in the per-mode directory of the selected node or element.
bool ReadModes(BinoutReaderImp& r, BlockPosition p, long long count, std::vector<double>& y) {
    // Six digits hold numbers up to 999999 only, so a larger count switches to eight digits, for
    // the directory name as well as for the states.
    const bool six = r.m_stateDigits == 6 && count <= 999999;
    char dir[32];
    // Directories are numbered from 1: index 0 opens "n000001/", or "n00000001/" with eight
    // digits.
    std::snprintf(dir, sizeof dir, six ? "n%06u/" : "n%08u/", r.m_idIndex + 1);
    HistorySpec spec;
    spec.subdir = dir;
    spec.dataset = r.m_component;
    spec.width = six ? StateWidth::kSix : StateWidth::kEight;
    spec.keepIndex = true;
    spec.firstRequired = false;
    spec.pick = [p](HistoryState&) {
        return p.Holds() ? StatePick::At(static_cast<std::size_t>(p.position)) : StatePick::Zero();
    };
    return RunHistory(r, spec, y);
}

// Every state's value at p of one named block.
bool ReadBlocks(BinoutReaderImp& r, const char* block, BlockPosition p, std::vector<double>& y) {
    HistorySpec spec;
    spec.dataset = block;
    spec.width = StateWidth::kEightOrSix;
    spec.keepIndex = true;
    spec.firstRequired = false;
    spec.pick = [p](HistoryState&) {
        return p.Holds() ? StatePick::At(static_cast<std::size_t>(p.position)) : StatePick::Zero();
    };
    return RunHistory(r, spec, y);
}

// One value of a block stored in the branch directory itself (no states).
void ReadBranchValue(BinoutReaderImp& r, const char* block, BlockPosition p, std::vector<double>& y) {
    double v = 0.0;
    const VarInfo info = r.m_archive.Query(block);
    int type = NarrowType(info.type);
    // Room for a single four-byte value, which is why only the two types tested below may be read
    // into it.
    char element[4];
    if (p.Holds() && info.IsVariable() && (type == 3 || type == 9) &&
        r.m_archive.Read(type, block, static_cast<std::size_t>(p.position), 1, element) == 1)
        v = ValueAt(type, element, 0);
    y.push_back(v);
}

// Writes the corrected index back, so the reader's selection itself changes and stays changed
// after the call. With a count of 10, a selection of 12 becomes 0, and so does any selection when
// the count is 0 or missing.
long long ClampInto(unsigned int& member, long long count) {
    member = static_cast<unsigned int>(Clamp(member, count));
    return member;
}
long long ClampInto(int& member, long long count) {
    member = static_cast<int>(Clamp(member, count));
    return member;
}

}  // namespace

// Each branch follows the same steps: read the counts, bring the selections into range, turn the
// component name into a number c, compute a position and read there. The "_spcm" branches hold no
// states and append a single value; the others run a history over the states. An unknown element
// class, or a data sub outside 1 to 5 on "/nodout_ssd" and "/elout_ssd", returns true and adds
// nothing.
bool BinoutReaderImp::ReadFrequencyHistory(std::vector<double>& y) {
    const std::string& b = m_branch;
    if (Is(b, "/nodout_spcm")) {
        const long long nNode = m_archive.ReadInt("n_node", 0);
        const long long node = ClampInto(m_idIndex, nNode);
        const int c = KeyOf(NodalSpectrumNames(), m_component);
        const long long length = 9 * nNode;
        // Nine values per node, node after node: node 2 with c = 4 is entry 22, valid once there
        // are three nodes and the block is 27 long.
        ReadBranchValue(*this, "vad", {node * 9 + c < length ? node * 9 + c : -1, length}, y);
        return true;
    }
    if (Begins(b, "/elout_spcm")) {
        const FrequencyClass cls = FrequencyClassOf(b);
        if (cls == FrequencyClass::kNone) return true;
        const long long nElem = m_archive.ReadInt("n_elem", 0);
        const long long beamip = m_archive.ReadInt("beamip", 0), maxint = m_archive.ReadInt("maxint", 0);
        const long long elem = ClampInto(m_idIndex, nElem);
        // Solids have no point selection here. Beams are limited by "beamip", both shell kinds by
        // "maxint".
        const long long ipt =
            cls == FrequencyClass::kSolid ? 0 : ClampInto(m_iptIndex, cls == FrequencyClass::kBeam ? beamip : maxint);
        const int c = KeyOf(ElementTable(cls), m_component);
        ReadBranchValue(*this, "stress", EloutSpcmPosition(cls, c, elem, ipt, beamip, maxint, nElem), y);
        return true;
    }
    if (Is(b, "/nodout_ssd")) {
        int nMode = 0, nDisp = 0, nNode = 0;
        {
            // Kept in a block of its own so that "metadata" is left again before the states are
            // read.
            Counts m(m_archive, "metadata");
            nMode = m.Get("n_mode"), nDisp = m.Get("n_disp_comp"), nNode = m.Get("n_node");
        }
        // A missing or zero count is taken as three displacement components.
        if (nDisp <= 0) nDisp = 3;
        const long long node = ClampInto(m_idIndex, nNode);
        const int c = KeyOf(NodalSteadyStateNames(), m_component);
        if (m_dataSub == 5) {
            // Without modes there is no per-mode directory to read, so this is a failure, unlike
            // an unknown data sub.
            if (nMode < 1) return false;
            const long long mode = ClampInto(m_freqModeIndex, nMode);
            // Nodes have no layers; kBeam is passed only to get the unlayered formula, where the
            // position is the mode index itself.
            return ReadModes(*this, ModePosition(FrequencyClass::kBeam, mode, 0, nMode, 0), nNode, y);
        }
        if (m_dataSub < 1 || m_dataSub > 4) return true;
        return ReadSubBlocks(*this, NodoutSsdPosition(c, node, nDisp, nNode), m_dataSub, y);
    }
    if (Is(b, "/nodout_psd")) {
        int nNode = 0;
        {
            Counts m(m_archive, "metadata");
            nNode = m.Get("n_node");
        }
        const long long node = ClampInto(m_idIndex, nNode);
        const int c = KeyOf(NodalRandomNames(), m_component);
        static const char* const blocks[] = {"displacement", "velocity", "acceleration"};
        const long long length = 3LL * nNode;
        // Three components per node in each of three blocks: c = 4 picks "velocity" (4 / 3 = 1)
        // and offset 1, so node 2 is read at entry 7.
        const long long p = node * 3 + c % 3;
        return ReadBlocks(*this, blocks[c / 3 % 3], {p < length ? p : -1, length}, y);
    }
    if (Is(b, "/nodfor_ssd")) {
        int nNode = 0, nGroup = 0;
        {
            Counts m(m_archive, "metadata");
            nNode = m.Get("n_node"), nGroup = m.Get("n_group");
        }
        const int c = KeyOf(NodalForceNames(), m_component);
        // Components from 3 on belong to node groups, so the selected index is limited by the
        // group count instead of the node count.
        const long long id = ClampInto(m_idIndex, c >= 3 ? nGroup : nNode);
        // The data sub is not checked first here: one outside 1 to 4 gives a zero for each state.
        return ReadSubBlocks(*this, NodforSsdPosition(c, id, nNode, nGroup), m_dataSub, y);
    }
    const FrequencyClass cls = FrequencyClassOf(b);
    if (cls == FrequencyClass::kNone) return true;
    const int c = KeyOf(ElementTable(cls), m_component);
    const bool layered = cls == FrequencyClass::kShell || cls == FrequencyClass::kThickShell;
    if (Begins(b, "/elout_ssd")) {
        int nMode = 0, ncomp = 0, nElem = 0, maxint = 0;
        {
            Counts m(m_archive, "metadata");
            nMode = m.Get("n_mode"), ncomp = m.Get("ncomp"), nElem = m.Get("n_elem"), maxint = m.Get("maxint");
        }
        const long long elem = ClampInto(m_idIndex, nElem);
        if (m_dataSub == 5) {
            if (nMode < 1) return false;
            const long long mode = ClampInto(m_freqModeIndex, nMode);
            // The point index is limited, and written back, only for the two shell kinds; for the
            // others the stored selection is left alone.
            const long long ipt = layered ? ClampInto(m_iptIndex, maxint) : 0;
            return ReadModes(*this, ModePosition(cls, mode, ipt, nMode, maxint), nElem, y);
        }
        if (m_dataSub < 1 || m_dataSub > 4) return true;
        const long long ipt = layered ? ClampInto(m_iptIndex, maxint) : 0;
        return ReadSubBlocks(*this, EloutSsdPosition(cls, c, elem, ipt, ncomp, maxint, nElem), m_dataSub, y);
    }
    // "_psd" element branches.
    static const char* const strainCounts[] = {"", "n_strnb_comp", "n_strnh_comp", "n_strns_comp", "n_strnt_comp"};
    int nElem = 0, maxint = 0, ns = 0;
    {
        Counts m(m_archive, "metadata");
        // The names are indexed by the value of FrequencyClass, so their order must follow the
        // enum. kNone has already returned above and never reaches its empty entry.
        nElem = m.Get("n_elem"), maxint = m.Get("maxint"), ns = m.Get(strainCounts[static_cast<int>(cls)]);
    }
    const long long elem = ClampInto(m_idIndex, nElem);
    const long long ipt = layered ? ClampInto(m_iptIndex, maxint) : 0;
    return ReadBlocks(*this, c > 5 ? "strain" : "stress", EloutPsdPosition(cls, c, elem, ipt, ns, maxint, nElem), y);
}
