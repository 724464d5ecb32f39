/*
 * Supplies the fallback answers of a reader that has nothing of its own to give: each query
 * returns zero or false whatever its arguments, with no file touched and no state kept.
 */
#include <zqreader/readerimp.h>

V7plotReaderImp::~V7plotReaderImp() = default;

// The 0 is the same for every type, so a caller cannot tell an unknown item from an empty one by
// it.
long long V7plotReaderImp::GetDataLength(V7P_DataType, const V7P_Parameter&) { return 0; }

int V7plotReaderImp::MySpecialSeek(int, long long, const char*) { return 0; }

// The buffer is left unwritten, which the count of 0 agrees with.
long long V7plotReaderImp::MySpecialRead(int, int, void*, long long, const char*) { return 0; }

// In this group a 0 stands for no address or length; the parameter record comes by value, so
// nothing done here could reach the caller's.
long long V7plotReaderImp::GetSolidStateAddress(V7P_Parameter) { return 0; }
long long V7plotReaderImp::GetSolidRecordLength(V7P_Parameter) { return 0; }
long long V7plotReaderImp::GetShellStateAddress(V7P_Parameter) { return 0; }
long long V7plotReaderImp::GetShellRecordLength(V7P_Parameter) { return 0; }
long long V7plotReaderImp::GetTshellStateAddress(V7P_Parameter) { return 0; }
long long V7plotReaderImp::GetTshellRecordLength(V7P_Parameter) { return 0; }
long long V7plotReaderImp::GetBeamStateAddress(V7P_Parameter) { return 0; }
long long V7plotReaderImp::GetBeamRecordLength(V7P_Parameter) { return 0; }
long long V7plotReaderImp::GetSphStateAddress(V7P_Parameter) { return 0; }
long long V7plotReaderImp::GetSphRecordLength(V7P_Parameter) { return 0; }

// A reader without a state layout has no counters to give: false, the block as it was.
bool V7plotReaderImp::GetSummaryCounters(void*) { return false; }

V7plotReaderImpDecorator::~V7plotReaderImpDecorator() = default;
