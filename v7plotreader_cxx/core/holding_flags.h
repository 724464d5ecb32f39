#pragma once

// Items that answer true with nothing written where the file holds nothing for them, and the flag
// item that says whether it does: the item decides by the same computation the flag answers, and
// the item's length is 0 where the flag is false.

#include <zqreader/datatypes.h>
#include <zqreader/readerimp.h>
#include <zqreader/records.h>

#include "v7plotreader_cxx/core/element_classes.h"
#include "v7plotreader_cxx/core/thread_flag.h"

namespace zqreader {

// The flag item whose false answer means the file holds nothing for `type`; kNoItem where no flag
// decides it.
V7P_DataType HoldingFlag(int type);

// The words per particle of SPH quantity k (1 radius .. 10 mass, as V7P_SPH_RADIUS + k - 1) from
// the stored flag list (flags[1..10], 0 beyond the list): flag 8 codes the strain (12 strain and
// strain rate, 6 strain alone) and flag 9 the mass.
long long SphQuantityWords(int k, const long long flags[11]);

// Whether this thread is asking a holding flag for a length, or a conversion's gate: the flag is
// then answered as the item decides by, past the availability gates that answer a host.
bool AskingHolding();

// Flags asked on this thread while one lives are answered as their items decide by (scopes nest).
// A conversion asks its gates so: it holds what the family's items answer, on the kinds whose
// flags the host is told are closed as well.
class FlagsAsItemsDecide {
public:
    FlagsAsItemsDecide();

private:
    ThreadFlagScope scope_;
};

// Whether the file behind `reader` holds anything for the request, asked of `reader` by the flag
// (or the flag list) its item decides by: false gives the request a length of 0.
bool HoldsAnything(V7plotReaderImp& reader, V7P_DataType type, const V7P_Parameter& param);

}  // namespace zqreader
