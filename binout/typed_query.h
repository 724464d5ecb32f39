#pragma once

// The typed query: dispatch of a BINOUT_DataType to the reader of its range, the generic branch
// reader and the operations every typed reader shares.

#include <string>
#include <vector>

#include <zqreader/binout_types.h>

#include "binout/typed_target.h"

class BinoutReaderImp;

namespace zqbinout {

bool GetTypedData(BinoutReaderImp& r, int type, char* dst, const BINOUT_Parameter& param);

// A range the generic reader serves: its branch below the root and its id list.
struct GenericRange {
    int first;
    int last;
    const char* branch;
    const char* idName;
};
std::vector<GenericRange> GenericRanges();

// Generic branch reader: enters `branch` from the root and serves `type` by its role.
bool ReadBranchData(BinoutReaderImp& r, const std::string& branch, int type, const TypedTarget& dst,
                    const BINOUT_Parameter& param, const std::string& idName);
// Serves the count, time, id and component roles in the current branch; false for other roles.
// handled says whether the role was one of those.
bool ReadHead(BinoutReaderImp& r, int type, const TypedTarget& dst, const std::string& idName, bool& handled);

// State count of the current branch (or of its first sub-branch holding states); leaves the first
// state directory current.
int GetStateCount(BinoutReaderImp& r);
bool ReadTableHistory(BinoutReaderImp& r, int type, std::vector<double>& dst, const BINOUT_Parameter& param);
bool ReadTableIntHistory(BinoutReaderImp& r, int type, std::vector<int>& dst, const BINOUT_Parameter& param);
// The three table histories `first`, `first` + 1 and `first` + 2 combined state by state into dst;
// false, dst as it was, unless all three answer with as many states each.
bool CombineHistories(BinoutReaderImp& r, int first, std::vector<double>& dst, const BINOUT_Parameter& param,
                      double (*combine)(double, double, double));
// The length of the vector (a, b, c).
double Magnitude(double a, double b, double c);
bool SelectId(BinoutReaderImp& r, const BINOUT_Parameter& param);
bool IsGlobalType(const BinoutReaderImp& r, int type);
bool SkipSingleSided(BinoutReaderImp& r, int type);

// Readers of the ranges with their own branch layout, each (reader, type, dst, param).
using OwnReader = bool (*)(BinoutReaderImp&, int, const TypedTarget&, const BINOUT_Parameter&);
bool ReadSsstat(BinoutReaderImp& r, int type, const TypedTarget& dst, const BINOUT_Parameter& param);
bool ReadTprint(BinoutReaderImp& r, int type, const TypedTarget& dst, const BINOUT_Parameter& param);
bool ReadBndout(BinoutReaderImp& r, int type, const TypedTarget& dst, const BINOUT_Parameter& param);
bool ReadNbndout(BinoutReaderImp& r, int type, const TypedTarget& dst, const BINOUT_Parameter& param);
bool ReadSpcforc(BinoutReaderImp& r, int type, const TypedTarget& dst, const BINOUT_Parameter& param);
bool ReadNcforc(BinoutReaderImp& r, int type, const TypedTarget& dst, const BINOUT_Parameter& param);
bool ReadRwforc(BinoutReaderImp& r, int type, const TypedTarget& dst, const BINOUT_Parameter& param);
bool ReadElout(BinoutReaderImp& r, int type, const TypedTarget& dst, const BINOUT_Parameter& param);
bool ReadEloutdet(BinoutReaderImp& r, int type, const TypedTarget& dst, const BINOUT_Parameter& param);
bool ReadFrequencyElements(BinoutReaderImp& r, int type, const TypedTarget& dst, const BINOUT_Parameter& param);
bool ReadNodoutSsd(BinoutReaderImp& r, int type, const TypedTarget& dst, const BINOUT_Parameter& param);
bool ReadNodforSsd(BinoutReaderImp& r, int type, const TypedTarget& dst, const BINOUT_Parameter& param);
bool ReadPgStat(BinoutReaderImp& r, int type, const TypedTarget& dst, const BINOUT_Parameter& param);
bool ReadAbstatCpm(BinoutReaderImp& r, int type, const TypedTarget& dst, const BINOUT_Parameter& param);
bool ReadAbstatCpg(BinoutReaderImp& r, int type, const TypedTarget& dst, const BINOUT_Parameter& param);
bool ReadSphvicinity(BinoutReaderImp& r, int type, const TypedTarget& dst, const BINOUT_Parameter& param);

}  // namespace zqbinout
