// Placeholder until the frequency-domain reader lands.
#include "binout/binout_reader_imp.h"
bool BinoutReaderImp::ReadFrequencyHistory(std::vector<double>&) { return false; }
