// One pass over the members of a family: each mesh's control block and geometry, the title
// trailer, and every state found by its time word. Reads only the words it needs: the headers,
// the descriptor blocks of the geometry, and one time word per state.

#include "v7plotreader_cxx/raw/checked_int.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"

#include <cstdint>
#include <cstring>

using namespace v7raw;

namespace {

constexpr int kTableStep = 5000;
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

int V7plotReaderImpRaw::ScanFamily()
{
    StateRecord blank{};
    blank.numFiles = 1;
    // Capacity grows in steps of kTableStep; records are added as states are found, so a
    // family of a few states costs a few records.
    stateRecords.clear();
    stateRecords.reserve(kTableStep);
    stateRecords.push_back(blank);
    stateControlWords.assign(1, {});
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
    auto grow = [&]() {
        if (static_cast<size_t>(numStates) >= stateRecords.size()) {
            stateRecords.push_back(blank);  // geometric growth keeps the scan linear in states
            stateControlWords.resize(stateRecords.size());
        }
    };

    int m = 0;
    while (m < F) {
        if (numStates > 0 && (controlBlock[cw::CFD_FLAGS_1] & cw::MULTISOLVER_MARKER))
            break;
        const bool meshStart = m == 0 || familyFiles[m].isAdaptiveMember;
        int64_t pos = 0;
        if (meshStart) {
            grow();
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
            stateRecords[numStates].meshFileIndex = m;
            stateRecords[numStates].meshFiles = &familyFiles[m];
            stateRecords[numStates].meshNumFiles = MembersSpanned(m, geomSize);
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

        // The run of members the current state occupies, and its length. States may run into
        // the next member from the mesh member, and the first state of any member may.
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

            StateRecord& rec = stateRecords[numStates];
            rec.init_geom = meshFirstState;
            rec.stateFiles = &familyFiles[runStart];
            rec.numFiles = static_cast<int16_t>(numFiles);
            FillStateRecord(&header, &layout, &rec, pos);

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
            if (readable && meshFirst && geometryInMember && time == kEndMarker) {
                SeekFile(fd, (off + 4) * wordFactor, 0);
                ReadTrailerAfterMarker(fd);
                if (firstStateMember < 0)
                    firstStateMember = k + 1;
                nextMember = k + 1;
                break;
            }
            if (!readable || time == kEndMarker || time >= kEndTime || time != time) {
                nextMember = k + 1;
                break;
            }

            rec.stateFileIndex = k;
            rec.time = time;
            ++numStates;
            grow();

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
        StateRecord& rec = stateRecords[0];
        rec.init_geom = 0;
        rec.stateFiles = F > 0 ? &familyFiles[0] : nullptr;
        rec.meshFiles = F > 0 ? &familyFiles[0] : nullptr;
        rec.meshFileIndex = 0;
        rec.meshNumFiles = MembersSpanned(0, geomSize);
        FillStateRecord(&header, &layout, &rec, geomSize);
    }
    currentFd = F > 0 ? familyFiles[0].fd : 0;
    const size_t keep = numStates > 0 ? static_cast<size_t>(numStates) : 1;
    stateRecords.resize(keep);
    stateRecords.shrink_to_fit();
    stateControlWords.resize(keep);
    stateControlWords.shrink_to_fit();

    if (firstStateMember >= 0 && numStates > 0 && firstStateMember != stateRecords[0].stateFileIndex &&
        stateRecords[0].stateFileIndex > firstStateMember) {
        int diff = stateRecords[0].stateFileIndex - firstStateMember;
        for (int i = 0; i < numStates; ++i)
            stateRecords[i].stateFileIndex -= diff;
    }
    return numStates;
}
