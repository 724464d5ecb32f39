// One pass over the members of a family: each mesh's control block and geometry, the title
// trailer, and every state found by its time word. Reads only the words it needs: the headers,
// the descriptor blocks of the geometry, and one time word per state.

#include "v7plotreader_cxx/raw/checked_int.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <utility>

using namespace v7raw;

namespace {

constexpr float kEndMarker = -999999.0f;
constexpr float kEndTime = 1.0e20f;

}  // namespace

// Members from `first` through the one holding the last byte of `bytes` layout bytes, never
// reaching into another mesh's member; at least 1.
int V7plotReaderImpRaw::MembersSpanned(int first, int64_t bytes) const
{
    int count = 1;
    int64_t covered = first < numFamilyFiles ? familyFiles[first].layoutBytes : 0;
    while (covered < bytes && first + count < numFamilyFiles && !familyFiles[first + count].isAdaptiveMember) {
        covered += familyFiles[first + count].layoutBytes;
        ++count;
    }
    return count;
}

// Brings the mesh members back to what the mesh read last left them, after a later mesh failed
// part way through its control block or geometry.
void V7plotReaderImpRaw::RestoreMesh(int meshMember, const ControlBlock& saved, ControlBlock* header,
                                     StateLayout* layout)
{
    const int fd = EnsureMemberOpen(meshMember);
    SeekFile(fd, 0, 0);
    currentFd = fd;
    if (ReadControlBlock(fd, header) >= 0) {
        int64_t gds = 0, ges = 0;
        CalculateGeometryLayout(header, &gds, &ges, meshMember);
        if (plotRangeLayout)
            CalculatePlotStateLayout(header, layout, gds, ges);
        else
            CalculateStateLayout(header, layout, gds, ges);
    }
    controlBlock = saved;
}

// A mesh's shared record: positions, offsets and control-word copies, its member and the members
// its geometry spans; its states follow from the next state on.
void V7plotReaderImpRaw::AddMesh(ControlBlock* header, StateLayout* layout, int member, int members)
{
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
void V7plotReaderImpRaw::ReserveStates()
{
    constexpr int64_t kReserveCap = int64_t(1) << 24;
    int64_t bytes = 0;
    for (int k = 0; k < numFamilyFiles; ++k)
        bytes += familyFiles[k].layoutBytes;
    const int64_t estimate = (stateSize > 0 ? bytes / stateSize : 0) + numFamilyFiles + 1;
    stateRecords.entries.reserve(static_cast<size_t>(std::min(estimate, kReserveCap)));
}

int V7plotReaderImpRaw::ScanFamily()
{
    // One small entry per state; the table is reserved once from the family's size (see
    // ReserveStates) so that a long run neither copies it while growing nor keeps slack twice.
    stateRecords.entries.clear();
    stateRecords.meshes.clear();
    stateRecords.files = familyFiles.data();
    expandedRecords.clear();
    std::memset(&controlBlock, 0, sizeof controlBlock);
    numStates = 0;
    int firstStateMember = -1;

    const int F = numFamilyFiles;
    ControlBlock header{};
    StateLayout layout;
    int64_t geomSize = 0;
    int meshMember = 0;
    int meshFirstState = 0;
    int64_t savedStateSize = 0;
    int lowestOpen = 0;  // members below this index are closed

    auto closeBelow = [&](int k) {
        for (; lowestOpen < k && lowestOpen < F; ++lowestOpen) {
            if (familyFiles[lowestOpen].fd > 0) {
                CloseFile(familyFiles[lowestOpen].fd);
                familyFiles[lowestOpen].fd = 0;
            }
        }
    };
    int m = 0;
    while (m < F) {
        if (numStates > 0 && (controlBlock[cw::CFD_FLAGS_1] & cw::MULTISOLVER_MARKER))
            break;
        const bool meshStart = m == 0 || familyFiles[m].isAdaptiveMember;
        int64_t pos = 0;
        if (meshStart) {
            closeBelow(m);
            const ControlBlock before = controlBlock;
            try {
                currentFd = EnsureMemberOpen(m);
                SeekFile(currentFd, 0, 0);
                if (ReadControlBlock(currentFd, &header) < 0)
                    ThrowMalformed();
                if (m == 0) {
                    std::memcpy(controlBlock.words, header.words, 64 * sizeof(int32_t));
                    controlBlock[cw::SOLID_STRESS_FLAG] = solidStressFlag;
                    controlBlock[cw::SOLID_PLASTIC_STRAIN_FLAG] = solidPlasticStrainFlag;
                    controlBlock[cw::INTERFACE_WORD52] = header[cw::INTERFACE_WORD52];
                }
                int64_t gds = 0, ges = 0;
                geomSize = CalculateGeometryLayout(&header, &gds, &ges, m);
                if (plotRangeLayout) {
                    stateSize = CalculatePlotStateLayout(&header, &layout, gds, ges);
                } else {
                    stateSize = CalculateStateSize(&header);
                    CalculateStateLayout(&header, &layout, gds, ges);
                }
                if (header[cw::CFD_FLAGS_1] & cw::MULTISOLVER_MARKER)
                    stateSize = familyFiles[m].layoutBytes - geomSize;
                if (stateSize <= 0 || geomSize <= 0)
                    ThrowMalformed();
            } catch (const V7plotException& e) {
                // A later mesh cut short while the run was writing it: keep every state before it.
                if (m == 0 || e.GetCode() != 6)
                    throw;
                RestoreMesh(meshMember, before, &header, &layout);
                stateSize = savedStateSize;
                break;
            }
            meshMember = m;
            meshFirstState = numStates;
            savedStateSize = stateSize;
            AddMesh(&header, &layout, m, MembersSpanned(m, geomSize));
            if (m == 0)
                ReserveStates();
            pos = geomSize;
            // The end-of-states marker may follow the geometry with no state after it.
            if (pos + 4 <= familyFiles[m].layoutBytes) {
                float word = 0.0f;
                if (ReadWords(currentFd, &word, 4, pos * wordFactor) == 4 && word == kEndMarker) {
                    SeekFile(currentFd, (pos + 4) * wordFactor, 0);
                    ReadTrailerAfterMarker(currentFd);
                    if (firstStateMember < 0)
                        firstStateMember = m + 1;
                    ++m;
                    continue;
                }
            }
        }
        const bool geometryInMember = geomSize < familyFiles[meshMember].layoutBytes;

        // The run of members the current state occupies, and its length: any state may run on
        // into the members after its own.
        int runStart = m;
        int numFiles = 1;
        int64_t runLen = familyFiles[m].layoutBytes;
        bool endOfFamily = false;
        int nextMember = -1;

        for (;;) {
            if (numFiles == 1 && pos >= runLen && runStart + 1 < F && !(meshStart && numStates == meshFirstState)) {
                // The state begins where its member ends: it lies in the next member.
                const int next = runStart + 1;
                if (familyFiles[next].isAdaptiveMember) {
                    nextMember = next;
                    break;
                }
                pos -= runLen;
                runStart = next;
                runLen = familyFiles[next].layoutBytes;
                continue;
            }
            // A state that does not fit in the rest of its member continues in the next one,
            // in the mesh member and in continuation members alike.
            bool newMesh = false;
            while ((CheckedInt(pos) + stateSize).v > runLen) {
                int next = runStart + numFiles;
                if (next >= F) {
                    endOfFamily = true;
                    break;
                }
                if (familyFiles[next].isAdaptiveMember) {
                    newMesh = true;
                    nextMember = next;
                    break;
                }
                runLen += familyFiles[next].layoutBytes;
                if (++numFiles > INT16_MAX)
                    ThrowMalformed();
            }
            if (endOfFamily || newMesh)
                break;

            const bool meshFirst = meshStart && numStates == meshFirstState;
            if (meshFirst && !geometryInMember && pos >= familyFiles[runStart].layoutBytes) {
                // The geometry fills its member (or more): the first state starts at the first
                // member that begins after it.
                int64_t start = 0;
                int k = runStart;
                while (start < pos) {
                    start += familyFiles[k].layoutBytes;
                    ++k;
                }
                if (k >= F) {
                    endOfFamily = true;
                    break;
                }
                if (familyFiles[k].isAdaptiveMember) {
                    nextMember = k;
                    break;
                }
                runStart = k;
                numFiles = 1;
                runLen = familyFiles[k].layoutBytes;
                pos = 0;
                continue;
            }

            StateEntry rec{};
            rec.stateStart = pos;
            rec.firstFile = runStart;
            rec.mesh = static_cast<int32_t>(stateRecords.meshes.size()) - 1;
            rec.numFiles = static_cast<int16_t>(numFiles);

            // The member holding the time word.
            int k = runStart;
            int64_t off = pos;
            while (off >= familyFiles[k].layoutBytes && k + 1 < runStart + numFiles) {
                off -= familyFiles[k].layoutBytes;
                ++k;
            }
            closeBelow(runStart);
            int fd = EnsureMemberOpen(k);
            currentFd = fd;
            float time = 0.0f;
            const bool readable = ReadWords(fd, &time, 4, off * wordFactor) == 4;

            if (readable && meshFirst && geometryInMember && time == 0.0f &&
                !familyFiles[meshMember].isAdaptiveMember)
                firstStateMember = 0;
            if (!readable || time == kEndMarker || time >= kEndTime || time != time) {
                nextMember = k + 1;
                break;
            }

            rec.stateFileIndex = k;
            rec.time = time;
            stateRecords.entries.push_back(rec);
            ++numStates;

            // The next state's run begins at the last member gathered, counted from its start.
            const int last = runStart + numFiles - 1;
            pos = pos + stateSize - (runLen - familyFiles[last].layoutBytes);
            runStart = last;
            numFiles = 1;
            runLen = familyFiles[last].layoutBytes;
        }
        if (endOfFamily)
            break;
        m = nextMember;
    }

    if (numStates == 0) {
        // No state: entry 0 still leads to the last mesh's geometry.
        StateEntry rec{};
        rec.stateStart = geomSize;
        rec.firstFile = stateRecords.meshes.empty() ? 0 : stateRecords.meshes.back().record.meshFileIndex;
        rec.numFiles = 1;
        if (stateRecords.meshes.empty())
            AddMesh(&header, &layout, 0, MembersSpanned(0, geomSize));
        rec.mesh = static_cast<int32_t>(stateRecords.meshes.size()) - 1;
        stateRecords.meshes.back().record.init_geom = 0;
        stateRecords.entries.push_back(rec);
    }
    currentFd = F > 0 ? familyFiles[0].fd : 0;

    std::vector<StateEntry>& e = stateRecords.entries;
    if (firstStateMember >= 0 && numStates > 0 && firstStateMember != e[0].stateFileIndex &&
        e[0].stateFileIndex > firstStateMember) {
        int diff = e[0].stateFileIndex - firstStateMember;
        for (int i = 0; i < numStates; ++i)
            e[i].stateFileIndex -= diff;
    }
    return numStates;
}
