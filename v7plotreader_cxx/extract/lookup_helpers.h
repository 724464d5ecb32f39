// Small lookups that the extraction items of both precisions share: presence tests decided by
// the control words, section positions, history-variable counts, the global block, part and
// plotted-id lookups, discrete-element variable names, the companion family search and sorted
// id search.
#pragma once

#include <cstdint>
#include <string>

#include <zqreader/records.h>

class V7plotReaderImpRaw;

namespace zqextract {

bool IsComplexV7ssd(const V7plotReaderImpRaw& r);
bool HasStrainData(const V7plotReaderImpRaw& r, int ist);
// Number of materials (parts) for the rigid-wall layout of the global block.
std::int64_t ReadSortArray(V7plotReaderImpRaw& r, int ist);
int GetSolidHistoryVarNum(const V7plotReaderImpRaw& r, int ist);
int GetShellHistoryVarNum(const V7plotReaderImpRaw& r, int ist);
// Position of the rigid-body section in the geometry of the mesh of state ist.
std::int64_t GetRigidBodyMotionOffset(const V7plotReaderImpRaw& r, int ist);

// One discrete-element variable entry as read: a type code and a name of up to 7 characters.
struct DesVarEntry {
    std::int32_t code;
    char name[8];
};
// Fills `out` from `in`; 1 when the entry is to be dropped, else 0.
int ParseDesVarName(const DesVarEntry& in, V7P_VAR& out);

int GetPartIndex(V7plotReaderImpRaw& r, int id);

// Replaces the first "v7plot" of the file name of `path` with `word` and answers whether the
// directory holds a family of that name; `out` then receives its path.
bool FindCompanionFamily(const std::string& path, const std::string& word, std::string& out);

}  // namespace zqextract
