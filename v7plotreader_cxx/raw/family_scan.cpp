// One pass over the members of a family: each mesh's control block and geometry, the title
// trailer, and every state found by its time word. Reads only the words it needs: the headers,
// the descriptor blocks of the geometry, and one time word per state.

#include "v7plotreader_cxx/core/checked_count.h"
#include "v7plotreader_cxx/raw/checked_int.h"
#include "v7plotreader_cxx/raw/family.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "v7plotreader_cxx/raw/word_format.h"

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

using namespace v7raw;

namespace {

constexpr float kEndMarker = -999999.0f;
constexpr float kEndTime = 1.0e20f;
constexpr double kEndMarkerWide = -999999.0;
constexpr double kEndTimeWide = 1.0e20;

// What a time word says about the member's states.
enum class EndWord { kNone, kMarker, kEndTime };

// A time word as the scan reads it: the time answered for it, and the end word it is, judged in
// the word's own precision.
struct TimeWord {
    bool readable = false;
    float time = std::numeric_limits<float>::quiet_NaN();
    EndWord end = EndWord::kNone;
    // A time a writer writes: a finite number. The end words are judged apart.
    bool Finite() const { return readable && std::isfinite(time); }
};

}  // namespace

// Members from `first` through the one holding the last byte of `bytes` layout bytes, never
// reaching into another mesh's member; at least 1.
int V7plotReaderImpRaw::MembersSpanned(int first, int64_t bytes) const {
    int count = 1;
    int64_t covered = first < numFamilyFiles ? familyFiles[first].layoutBytes : 0;
    while (covered < bytes && first + count < numFamilyFiles && !familyFiles[first + count].isAdaptiveMember) {
        covered += familyFiles[first + count].layoutBytes;
        ++count;
    }
    return count;
}

// Brings the mesh members back to what the mesh read last left them, after a later mesh failed
// part way through its control block or geometry. A mesh member that no longer reads whole is
// refused rather than decoded from what the failed read left behind.
void V7plotReaderImpRaw::RestoreMesh(int meshMember, const ControlBlock& saved, ControlBlock* header,
                                     StateLayout* layout) {
    const int fd = EnsureMemberOpen(meshMember);
    SeekFile(fd, 0, 0);
    currentFd = fd;
    ReadControlBlock(fd, header);
    int64_t gds = 0, ges = 0;
    CalculateGeometryLayout(header, &gds, &ges, meshMember);
    if (plotRangeLayout)
        CalculatePlotStateLayout(header, layout, gds, ges);
    else
        CalculateStateLayout(header, layout, gds, ges);
    controlBlock = saved;
}

// A mesh's shared record: positions, offsets and control-word copies, its member and the members
// its geometry spans; its states follow from the next state on.
void V7plotReaderImpRaw::AddMesh(ControlBlock* header, StateLayout* layout, int member, int members) {
    StateTable::Mesh mesh;
    mesh.record = StateRecord{};
    FillStateRecord(header, layout, &mesh.record, 0);
    mesh.record.numFiles = 1;
    mesh.record.meshFileIndex = member;
    mesh.record.meshFiles = &familyFiles[member];
    mesh.record.meshNumFiles = members;
    mesh.record.init_geom = numStates;
    mesh.controlWords = meshControlWords;
    stateRecords.meshes.push_back(std::move(mesh));
}

// Room for every state the family's members can hold at the first mesh's state size, capped:
// one allocation for a long run, none wasted on a short one beyond the estimate.
void V7plotReaderImpRaw::ReserveStates() {
    constexpr int64_t kReserveCap = int64_t(1) << 24;
    int64_t bytes = 0;
    for (int k = 0; k < numFamilyFiles; ++k) bytes += familyFiles[k].layoutBytes;
    const int64_t estimate = (stateSize > 0 ? bytes / stateSize : 0) + numFamilyFiles + 1;
    stateRecords.entries.reserve(static_cast<size_t>(std::min(estimate, kReserveCap)));
}

// The walk of ScanFamily: the mesh it is in, and what the table needs once the walk ends.
struct FamilyScan {
    static constexpr int kStay = -2;  // a step's answer: go on with the same mesh's states
    static constexpr int kEnd = -1;   // the family ends here

    // The run of members the current state occupies, and its length: any state may run on into
    // the members after its own.
    struct Run {
        int start;
        int numFiles;
        int64_t len;
    };

    explicit FamilyScan(V7plotReaderImpRaw& reader) : r(reader), lost(static_cast<size_t>(F), 0) {
        for (int k = 1; k < F; ++k)
            lost[k] = r.familyFiles[k].afterEmpty != 0 ||
                      !v7raw::FollowsDirectly(r.familyFiles[k - 1].suffix, r.familyFiles[k].suffix);
    }

    V7plotReaderImpRaw& r;
    const int F = r.numFamilyFiles;
    // Members that follow a member emptied or missing from the family: a writer leaves neither,
    // and what it held is not known, so no state is read from them on.
    std::vector<uint8_t> lost;
    ControlBlock header{};
    StateLayout layout;
    int64_t geomSize = 0;
    int meshMember = 0;
    int meshFirstState = 0;
    int64_t savedStateSize = 0;
    int lowestOpen = 0;  // members below this index are closed
    int firstStateMember = -1;
    // A time word at this offset of this member (or before it) that is a time or an end word.
    int placedMember = -1;
    int64_t placedUpTo = 0;

    int64_t Len(int k) const { return r.familyFiles[k].layoutBytes; }
    bool AfterLost(int k) const { return lost[static_cast<size_t>(k)] != 0; }
    bool StartsMesh(int k) const { return r.familyFiles[k].isAdaptiveMember != 0; }

    void CloseBelow(int k) {
        for (; lowestOpen < k && lowestOpen < F; ++lowestOpen) {
            if (r.familyFiles[lowestOpen].fd > 0) {
                V7plotReaderImpRaw::CloseFile(r.familyFiles[lowestOpen].fd);
                r.familyFiles[lowestOpen].fd = 0;
            }
        }
    }

    // The control block, geometry and state layout of the mesh starting at member m.
    void ReadMeshLayout(int m) {
        r.currentFd = r.EnsureMemberOpen(m);
        V7plotReaderImpRaw::SeekFile(r.currentFd, 0, 0);
        r.ReadControlBlock(r.currentFd, &header);
        // A later mesh is known by the dimension word the base was recognised by: a block
        // without it describes no mesh (its states would be read at a size it does not give).
        const int32_t dim = r.meshControlWords[cw::DIM_CODE];
        if (m > 0 && (dim < 3 || dim > 9)) ThrowMalformed();
        if (m == 0) {
            std::memcpy(r.controlBlock.words, header.words, 64 * sizeof(int32_t));
            r.controlBlock[cw::SOLID_STRESS_FLAG] = r.solidStressFlag;
            r.controlBlock[cw::SOLID_PLASTIC_STRAIN_FLAG] = r.solidPlasticStrainFlag;
            r.controlBlock[cw::INTERFACE_WORD52] = header[cw::INTERFACE_WORD52];
        }
        int64_t gds = 0, ges = 0;
        geomSize = r.CalculateGeometryLayout(&header, &gds, &ges, m);
        if (r.plotRangeLayout) {
            r.stateSize = r.CalculatePlotStateLayout(&header, &layout, gds, ges);
        } else {
            r.stateSize = r.CalculateStateSize(&header);
            r.CalculateStateLayout(&header, &layout, gds, ges);
        }
        if (header[cw::CFD_FLAGS_1] & cw::MULTISOLVER_MARKER) r.stateSize = Len(m) - geomSize;
        if (r.stateSize <= 0 || geomSize <= 0 || GeometryCut(m)) ThrowMalformed();
    }

    // The geometry runs on out of member m, and what follows is not the rest of it. A writer ends
    // a member inside a mesh's geometry only when the member is full, and starts the first state
    // in a member of its own: every member the geometry runs out of has one length (and ends on a
    // word), the member the geometry ends in ends before a state would (the first state is placed
    // in the run of members gathered for it, which holds one beginning after the geometry), and
    // where the family's (or its mesh's) other members are of one length, the full member has it
    // too.
    bool GeometryCut(int m) const {
        if (geomSize <= Len(m)) return false;
        int64_t covered = 0;
        int k = m;
        for (; k < F && (k == m || !StartsMesh(k)); ++k) {
            if (k > m && AfterLost(k)) return true;
            if (covered + Len(k) >= geomSize) break;
            if (r.familyFiles[k].endsInWord || Len(k) != Len(m)) return true;
            covered += Len(k);
        }
        if (k == F) return CutPastTheFamily();
        if (k > m && StartsMesh(k)) return false;
        if (covered + Len(k) - geomSize >= r.stateSize) return true;
        // The family's members, or else those of m's own mesh (meshes may differ in size).
        int meshEnd = m + 1;
        while (meshEnd < F && !StartsMesh(meshEnd)) ++meshEnd;
        return OthersShareAnotherLength(m, 0, F) ||
               ((m > 0 || meshEnd < F) && OthersShareAnotherLength(m, m, meshEnd));
    }

    // The geometry runs on past the family's last member: no member holds its rest. Where the
    // family's files could answer a geometry of its size, its counts are what a writer wrote and
    // the files were cut inside it (its items would state lengths their reads cannot fill). A
    // geometry larger than the files could ever answer is a damaged count instead: the family
    // opens without a state, and every item sized by the count is refused by it.
    bool CutPastTheFamily() const {
        int64_t familyBytes = 0;
        for (int k = 0; k < F; ++k) familyBytes += Len(k) * r.Words().wordFactor;
        return zqreader::CountFits(geomSize, r.Words().wordFactor, familyBytes, zqreader::kPlotAnswerExpansion,
                                   zqreader::kFixedRecordSlack);
    }

    // Whether the members of [from, to) other than m share one length that m does not have: at
    // least two of them, the range's last member aside where it is shorter or longer (a run may
    // stop part way through a member).
    bool OthersShareAnotherLength(int m, int from, int to) const {
        int64_t shared = -1;
        int count = 0;
        for (int k = from; k < to; ++k) {
            if (k == m) continue;
            if (shared < 0) shared = Len(k);
            if (Len(k) == shared)
                ++count;
            else if (k + 1 < to)
                return false;
        }
        return count >= 2 && shared != Len(m);
    }

    // False when a later mesh was cut short while the run was writing it: every state before it
    // is kept, and the walk ends.
    bool ReadMesh(int m) {
        CloseBelow(m);
        const ControlBlock before = r.controlBlock;
        try {
            ReadMeshLayout(m);
        } catch (const V7plotException& e) {
            if (m == 0 || e.GetCode() != 6) throw;
            r.RestoreMesh(meshMember, before, &header, &layout);
            r.stateSize = savedStateSize;
            return false;
        }
        meshMember = m;
        meshFirstState = r.numStates;
        savedStateSize = r.stateSize;
        r.AddMesh(&header, &layout, m, r.MembersSpanned(m, geomSize));
        if (m == 0) r.ReserveStates();
        return true;
    }

    // The end-of-states marker may follow the geometry with no state after it.
    bool EndsAtMarker(int m, int64_t pos) {
        if (pos + 4 > Len(m)) return false;
        const int wf = r.Words().wordFactor;
        if (ReadTime(r.currentFd, pos).end != EndWord::kMarker) return false;
        V7plotReaderImpRaw::SeekFile(r.currentFd, (pos + 4) * wf, 0);
        r.ReadTrailerAfterMarker(r.currentFd);
        if (firstStateMember < 0) firstStateMember = m + 1;
        return true;
    }

    // The state begins where its member ends: it lies in the next member, unless that member was
    // cut (the cut took the state's start, and what follows is not where it continues).
    int StartInNextMember(Run& run, int64_t& pos) const {
        if (r.familyFiles[run.start].endsInWord) return kEnd;
        const int next = run.start + 1;
        if (AfterLost(next)) return kEnd;
        if (StartsMesh(next)) return next;
        pos -= run.len;
        run = Run{next, 1, Len(next)};
        return kStay;
    }

    // A state that does not fit in the rest of its member continues in the next one, in the mesh
    // member and in continuation members alike.
    int GatherRun(Run& run, int64_t pos) const {
        while ((CheckedInt(pos) + r.stateSize).v > run.len) {
            const int next = run.start + run.numFiles;
            if (next >= F || AfterLost(next)) return kEnd;
            if (StartsMesh(next)) return next;
            run.len += Len(next);
            if (++run.numFiles > INT16_MAX) ThrowMalformed();
        }
        return kStay;
    }

    // Whether the state at pos runs on out of a member that ends inside a word: the cut took the
    // rest of it, and the states after it cannot be placed (how much the cut took is not known).
    bool CrossesCut(const Run& run, int64_t pos) const {
        int64_t end = 0;
        for (int k = run.start; k + 1 < run.start + run.numFiles; ++k) {
            end += Len(k);
            if (end > pos && r.familyFiles[k].endsInWord) return true;
        }
        return false;
    }

    // Whether the mesh's members end whole at pos of the run, where the next mesh's member
    // begins: at the end of its last state, or at an end word that ends its member (EndsMember).
    // A mesh whose geometry or last state runs past them was cut (or overwritten) there.
    bool EndsWhole(const Run& run, int64_t pos) const {
        if (pos == run.len) return true;
        if (pos > run.len || run.len - pos < 4) return false;
        int k = run.start;
        int64_t off = pos;
        while (off >= Len(k) && k + 1 < run.start + run.numFiles) {
            off -= Len(k);
            ++k;
        }
        const int fd = r.EnsureMemberOpen(k);
        const EndWord end = ReadTime(fd, off).end;
        return end != EndWord::kNone && EndsMember(fd, k, off, end);
    }

    // The next mesh starts after a mesh that did not end whole, or that holds no state (a new mesh
    // follows states of the one before): the states from the cut on cannot be numbered (how many
    // the cut took is not known), so the family ends at the last whole state before it. A first
    // mesh whose geometry was cut holds nothing to answer.
    int CutBeforeMesh(int next, const Run& run, int64_t pos) const {
        if (EndsWhole(run, pos) && r.numStates > meshFirstState) return next;
        return pos > run.len ? CutGeometry() : kEnd;
    }

    int CutGeometry() const {
        if (meshMember == 0) ThrowMalformed();
        return kEnd;
    }

    // The geometry fills its member (or more): the first state starts at the first member that
    // begins after it; what follows the geometry in its last member is not read. A geometry
    // reaching the next mesh leaves its mesh no state: cut, as CutBeforeMesh judges it.
    int SkipFilledGeometry(Run& run, int64_t& pos) const {
        int64_t start = 0;
        int k = run.start;
        while (start < pos) {
            start += Len(k);
            ++k;
        }
        if (k >= F || StartsMesh(k) || AfterLost(k)) return kEnd;
        run = Run{k, 1, Len(k)};
        pos = 0;
        return kStay;
    }

    // Whether a later state slot of member k than the one at off holds a readable time word that
    // is a number (a time or an end word): then the member's count of states is known past off.
    // Met on damaged files only: kept out of the per-state path, whose cost the open is.
    __attribute__((noinline, cold)) bool PlacedLater(int k, int64_t off) {
        if (k == placedMember && off < placedUpTo) return true;
        const int fd = r.EnsureMemberOpen(k);
        for (int64_t at = off + r.stateSize; at + 4 <= Len(k); at += r.stateSize) {
            const TimeWord word = ReadTime(fd, at);
            if (!word.readable) return false;
            if (!std::isnan(word.time)) {
                placedMember = k;
                placedUpTo = at;
                return true;
            }
        }
        return false;
    }

    // The time word at off (4-byte view) of fd. A word of 8 bytes is answered narrowed towards
    // zero, as every read narrows it, and judged as the double it is: 1.0e20 is an end time,
    // though it reads as 9.9999994e19, and an IEEE word of the infinities' exponent, which the
    // reads take for an integer word, is the infinity or NaN it stores.
    TimeWord ReadTime(int fd, int64_t off) const {
        TimeWord t;
        const FamilyWords& w = r.Words();
        if (!w.Is64Bit()) {
            float time = 0.0f;
            if (r.ReadWords(fd, &time, 4, off * w.wordFactor) != 4) return t;
            t.readable = true;
            t.time = time;
            t.end = time == kEndMarker ? EndWord::kMarker : time >= kEndTime ? EndWord::kEndTime : EndWord::kNone;
            return t;
        }
        unsigned char stored[8];
        if (r.ReadBytes(fd, stored, 8, off * 2) != 8) return t;
        double wide = 0.0;
        std::memcpy(&wide, stored, 8);
        v7raw::NarrowWords8(stored, &t.time, 1, w.byteSwap, w.wordOrder, w.wordKind);
        v7raw::NormalizeWords8(&wide, 1, w.byteSwap, w.wordOrder, w.wordKind);
        if (w.wordKind != 1 && !std::isfinite(wide)) t.time = static_cast<float>(wide);
        t.readable = true;
        t.end = wide == kEndMarkerWide ? EndWord::kMarker : wide >= kEndTimeWide ? EndWord::kEndTime : EndWord::kNone;
        return t;
    }

    // Whether the bytes of member k from file offset `from` to its end are all zero (none
    // included): a page or a preallocated rest a writer left after its end word.
    __attribute__((noinline, cold)) bool ZerosToEnd(int fd, int k, int64_t from) const {
        constexpr int64_t kPiece = int64_t(1) << 16;
        const int64_t end = Len(k) * r.Words().wordFactor;
        if (from >= end) return true;
        std::vector<unsigned char> piece(static_cast<size_t>(std::min(kPiece, end - from)));
        for (int64_t at = from; at < end;) {
            const int64_t want = std::min<int64_t>(static_cast<int64_t>(piece.size()), end - at);
            if (r.ReadBytes(fd, piece.data(), static_cast<uint64_t>(want), at) != want) return false;
            if (std::any_of(piece.begin(), piece.begin() + want, [](unsigned char b) { return b != 0; })) return false;
            at += want;
        }
        return true;
    }

    // The format ends a member's states at an end word: its remaining bytes hold no state. The
    // marker does so whatever follows it (a title trailer, padding, stale bytes). An end time
    // does so where only zeros follow it to the member's end; one followed by other bytes (the
    // rest of a state, or a state after it) is a damaged time word. Where the next member
    // continues its mesh and less than a state follows the end time, the state it heads would
    // run on into that member: zeros after it are then the start of a state whose rest the next
    // member holds, and only an end time that is its member's last word ends the member.
    bool EndsMember(int fd, int k, int64_t off, EndWord word) const {
        if (word == EndWord::kMarker) return true;
        const int64_t after = Len(k) - off - 4;
        if (after > 0 && Len(k) - off < r.stateSize && k + 1 < F && !StartsMesh(k + 1)) return false;
        return ZerosToEnd(fd, k, (CheckedInt(off) + 4).v * r.Words().wordFactor);
    }

    // The state at pos of the run, known by its time word; the run moves on to the next state's.
    // An end word ends the member's states as EndsMember judges it; one that ends nothing, a
    // time word that is no number, or one that cannot be read, is damage.
    int RecordState(Run& run, int64_t& pos, bool meshFirst, bool geometryInMember) {
        StateEntry rec{};
        rec.stateStart = pos;
        rec.firstFile = run.start;
        rec.mesh = static_cast<int32_t>(r.stateRecords.meshes.size()) - 1;
        rec.numFiles = static_cast<int16_t>(run.numFiles);

        // The member holding the time word.
        int k = run.start;
        int64_t off = pos;
        while (off >= Len(k) && k + 1 < run.start + run.numFiles) {
            off -= Len(k);
            ++k;
        }
        CloseBelow(run.start);
        const int fd = r.EnsureMemberOpen(k);
        r.currentFd = fd;
        const TimeWord word = ReadTime(fd, off);

        if (word.readable && meshFirst && geometryInMember && word.time == 0.0f && !StartsMesh(meshMember))
            firstStateMember = 0;
        if (word.end != EndWord::kNone && EndsMember(fd, k, off, word.end)) return k + 1;
        if (!word.Finite() || word.end != EndWord::kNone) {
            // A writer writes no such time word. The state keeps its place where a later state
            // of the member places it; a mesh's first state places nothing (its layout may be
            // what was damaged).
            if (meshFirst || !PlacedLater(k, off)) return kEnd;
            rec.damaged = 1;
        }

        rec.stateFileIndex = k;
        rec.time = word.time;
        r.stateRecords.entries.push_back(rec);
        ++r.numStates;

        // The next state's run begins at the last member gathered, counted from its start.
        const int last = run.start + run.numFiles - 1;
        pos = pos + r.stateSize - (run.len - Len(last));
        run = Run{last, 1, Len(last)};
        return kStay;
    }

    // The states from pos of member m on; answers the member where the walk goes on, or kEnd.
    int ScanStates(int m, int64_t pos, bool meshStart) {
        const bool geometryInMember = geomSize < Len(meshMember);
        Run run{m, 1, Len(m)};
        for (;;) {
            const bool meshFirst = meshStart && r.numStates == meshFirstState;
            int next;
            if (run.numFiles == 1 && pos >= run.len && run.start + 1 < F && !meshFirst) {
                next = StartInNextMember(run, pos);
            } else if ((next = GatherRun(run, pos)) == kStay) {
                if (meshFirst && !geometryInMember && pos >= Len(run.start))
                    next = SkipFilledGeometry(run, pos);
                else if (run.numFiles > 1 && CrossesCut(run, pos))
                    next = kEnd;
                else
                    next = RecordState(run, pos, meshFirst, geometryInMember);
            } else if (next != kEnd) {
                next = CutBeforeMesh(next, run, pos);
            }
            if (next != kStay) return next;
        }
    }

    void Finish() {
        StateTable& t = r.stateRecords;
        if (r.numStates == 0) {
            // No state: entry 0 still leads to the last mesh's geometry.
            StateEntry rec{};
            rec.stateStart = geomSize;
            rec.firstFile = t.meshes.empty() ? 0 : t.meshes.back().record.meshFileIndex;
            rec.numFiles = 1;
            if (t.meshes.empty()) r.AddMesh(&header, &layout, 0, r.MembersSpanned(0, geomSize));
            rec.mesh = static_cast<int32_t>(t.meshes.size()) - 1;
            t.meshes.back().record.init_geom = 0;
            t.entries.push_back(rec);
        }
        r.currentFd = F > 0 ? r.familyFiles[0].fd : 0;

        std::vector<StateEntry>& e = t.entries;
        if (firstStateMember >= 0 && r.numStates > 0 && firstStateMember != e[0].stateFileIndex &&
            e[0].stateFileIndex > firstStateMember) {
            const int diff = e[0].stateFileIndex - firstStateMember;
            for (int i = 0; i < r.numStates; ++i) e[i].stateFileIndex -= diff;
        }
    }
};

int V7plotReaderImpRaw::ScanFamily() {
    // One small entry per state; the table is reserved once from the family's size (see
    // ReserveStates) so that a long run neither copies it while growing nor keeps slack twice.
    stateRecords.entries.clear();
    stateRecords.meshes.clear();
    stateRecords.files = familyFiles.data();
    expandedRecords.clear();
    std::memset(&controlBlock, 0, sizeof controlBlock);
    numStates = 0;

    FamilyScan scan(*this);
    int m = 0;
    while (m >= 0 && m < numFamilyFiles) {
        if (numStates > 0 && (controlBlock[cw::CFD_FLAGS_1] & cw::MULTISOLVER_MARKER)) break;
        if (scan.AfterLost(m)) break;
        const bool meshStart = m == 0 || familyFiles[m].isAdaptiveMember;
        int64_t pos = 0;
        if (meshStart) {
            if (!scan.ReadMesh(m)) break;
            pos = scan.geomSize;
            if (scan.EndsAtMarker(m, pos)) {
                ++m;
                continue;
            }
        }
        m = scan.ScanStates(m, pos, meshStart);
    }
    scan.Finish();
    return numStates;
}
