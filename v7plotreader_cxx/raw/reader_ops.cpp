// Small reader operations: the stored-list check, where each element class's block of a state begins, record lengths,
// the control block, state table and summary counters, and the double-precision mode.

#include "v7plotreader_cxx/raw/checked_int.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"

#include <zqreader/exceptions.h>

#include "v7plotreader_cxx/core/checked_count.h"

#include <algorithm>
#include <cstring>

int V7plotReaderImpRaw::IsAdaptive() { return isAdaptive == 1 ? 1 : 0; }

// No list answers more than twice the words it is stored in (a connectivity record gains the
// ten-node pair and padding, an id list rides on the records it names).
void V7plotReaderImpRaw::CheckStoredList(long long values) { CheckWordsInFamily(values / 2); }

int64_t V7plotReaderImpRaw::FamilyBytesFrom(int first) const {
    int64_t bytes = 0;
    for (int i = first; i >= 0 && i < numFamilyFiles; ++i) bytes += familyFiles[static_cast<size_t>(i)].layoutBytes;
    return bytes;
}

void V7plotReaderImpRaw::CheckWordsInFamily(int64_t words) const {
    if (!zqreader::CountFits(words, 4, FamilyBytesFrom(0))) v7raw::ThrowMalformed();
}

long long V7plotReaderImpRaw::StateAddress(const V7P_Parameter& param, int countType, const char* absentMessage,
                                           bool needIpt, const char* missingMessage, int64_t StateRecord::*offset) {
    if (countType >= 0) {
        int count = 0;
        GetData(static_cast<V7P_DataType>(countType), reinterpret_cast<char*>(&count), param, false);
        if (count == 0) throw V7plotException(absentMessage, 9);
    }
    int ipt = param.ipt;
    if (countType == V7P_NUM_SOLID && solidIntegrationPoints == 1) ipt = 0;
    if (param.ist == -1 || (needIpt && ipt < 0)) throw V7plotException(missingMessage, 3);
    if (param.ist > numStates - 1 || param.ist < -1) throw V7plotException("ist exceeds range!", 3);
    const StateRecord& rec = stateRecords[param.ist];
    return rec.stateStart + 4 * (rec.*offset);
}

long long V7plotReaderImpRaw::GetSolidStateAddress(V7P_Parameter param) {
    return StateAddress(param, V7P_NUM_SOLID, "no solid element in database!", true, "needs ist, ipt!",
                        &StateRecord::solidOffset);
}

long long V7plotReaderImpRaw::GetShellStateAddress(V7P_Parameter param) {
    return StateAddress(param, V7P_NUM_SHELL, "no shell element in database!", true, "needs ist, ipt!",
                        &StateRecord::shellOffset);
}

long long V7plotReaderImpRaw::GetTshellStateAddress(V7P_Parameter param) {
    return StateAddress(param, V7P_NUM_TSHELL, "no tshell element in database!", true, "needs ist, ipt!",
                        &StateRecord::tshellOffset);
}

long long V7plotReaderImpRaw::GetBeamStateAddress(V7P_Parameter param) {
    return StateAddress(param, V7P_NUM_BEAM, "no beam element in database!", false, "need ist!",
                        &StateRecord::beamOffset);
}

long long V7plotReaderImpRaw::GetSphStateAddress(V7P_Parameter param) {
    return StateAddress(param, -1, "", false, "needs ist!", &StateRecord::sphOffset);
}

// Record lengths: a state outside the table is answered with state 0's layout.
static StateRecord RecordFor(const V7plotReaderImpRaw& r, int ist) {
    if (ist < 0 || ist >= static_cast<int>(r.stateRecords.size())) ist = 0;
    return r.stateRecords[ist];
}

long long V7plotReaderImpRaw::GetSolidRecordLength(V7P_Parameter param) {
    return 4LL * RecordFor(*this, param.ist).solidWords;
}

long long V7plotReaderImpRaw::GetShellRecordLength(V7P_Parameter param) {
    return 4LL * RecordFor(*this, param.ist).shellWords;
}

long long V7plotReaderImpRaw::GetTshellRecordLength(V7P_Parameter param) {
    return 4LL * RecordFor(*this, param.ist).tshellWords;
}

long long V7plotReaderImpRaw::GetBeamRecordLength(V7P_Parameter param) {
    return 4LL * RecordFor(*this, param.ist).beamWords;
}

long long V7plotReaderImpRaw::GetSphRecordLength(V7P_Parameter) { return 4LL * sphWordsPerParticle; }

ControlBlock* V7plotReaderImpRaw::GetControlBlock() { return &controlBlock; }

// The whole records as one array, built on the first request: the table itself keeps only what
// differs per state. The array is a snapshot of the table at that request.
StateRecord* V7plotReaderImpRaw::GetStateRecords() {
    if (stateRecords.empty()) return nullptr;
    if (expandedRecords.size() != stateRecords.size()) {
        expandedRecords.clear();
        expandedRecords.reserve(stateRecords.size());
        for (size_t i = 0; i < stateRecords.size(); ++i) expandedRecords.push_back(stateRecords[i]);
    }
    return expandedRecords.data();
}

bool V7plotReaderImpRaw::GetSummaryCounters(void* out) {
    // The states counted are those the reader holds a record of: callers index the state table
    // by them.
    SummaryCounters c = summaryCounters;
    c.numStates = static_cast<int32_t>(std::min<std::size_t>(static_cast<std::size_t>(std::max(c.numStates, 0)),
                                                             stateRecords.size()));
    std::memcpy(out, &c, sizeof c);
    return true;
}

bool V7plotReaderImpRaw::Is64BitFile() { return Words().Is64Bit(); }

// Double mode is the 8-byte width held from one call to the other; entering twice holds it once.
void V7plotReaderImpRaw::EnterDoubleMode() {
    if (!enteredDoubleMode) enteredDoubleMode.emplace(wordMode, 8);
}

void V7plotReaderImpRaw::LeaveDoubleMode() { enteredDoubleMode.reset(); }

void V7plotReaderImpRaw::FillSummaryCounters() {
    SummaryCounters& c = summaryCounters;
    std::memset(&c, 0, sizeof c);
    c.solidThermalStrainWords = solidThermalStrainWords;
    c.solidPlasticStrainWords = solidPlasticStrainWords;
    std::copy_n(sphFlagList.begin(), std::min<size_t>(10, sphFlagList.size()), c.sphFlags);
    c.solidIntegrationPoints = solidIntegrationPoints;
    c.numStates = numStates;
}
