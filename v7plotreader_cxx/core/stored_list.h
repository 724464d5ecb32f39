#pragma once

// The chain's own check of a list's size against the stored data, kept apart from the published
// reader interface: hosts that implement or call that interface never see it. The raw reader
// answers it; the layers that forward to another reader pass it on.

#include <zqreader/readerimp.h>

namespace zqreader {

class StoredListCheck {
public:
    // Refuses a list of `values` integers that a layer above is about to ask whole (connectivity,
    // ids) when the stored data could not hold it: its count came from damaged control words.
    // Called before anything is allocated for the list.
    virtual void CheckStoredList(long long values) = 0;

protected:
    ~StoredListCheck() = default;
};

// Asks `reader` to check a list of `values` integers; a reader that cannot tell passes it.
inline void CheckStoredList(V7plotReaderImp& reader, long long values) {
    if (auto* check = dynamic_cast<StoredListCheck*>(&reader)) check->CheckStoredList(values);
}

}  // namespace zqreader
