// Placeholder: replaced by the frequency, force and airbag readers.
#include "binout/binout_reader_imp.h"
// Each reader down to the airbag ones answers false for any branch and leaves the caller's vector
// as it was, neither emptied nor filled, so its contents say nothing about the read.
bool BinoutReaderImp::ReadFrequencyHistory(std::vector<double>&) { return false; }
bool BinoutReaderImp::ReadIdListHistory(std::vector<double>&) { return false; }
bool BinoutReaderImp::ReadJointHistory(std::vector<double>&) { return false; }
bool BinoutReaderImp::ReadRwforcHistory(std::vector<double>&) { return false; }
bool BinoutReaderImp::ReadSpcHistory(std::vector<double>&, int) { return false; }
bool BinoutReaderImp::ReadAbstatPbmHistory(std::vector<double>&) { return false; }
bool BinoutReaderImp::ReadPgStatHistory(std::vector<double>&) { return false; }
bool BinoutReaderImp::ReadCpmSensorHistory(std::vector<double>&) { return false; }
bool BinoutReaderImp::ReadAbstatCpmHistory(std::vector<double>&) { return false; }
bool BinoutReaderImp::ReadAbstatCpgHistory(std::vector<double>&) { return false; }
// Answers 0 for any input and looks at neither array, so null pointers and zero counts are
// accepted.
int BinoutReaderImp::FindBagOfPart(const int*, int, const int*, int, int) { return 0; }
