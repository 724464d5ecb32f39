#pragma once

// How the export takes the reader's answers: an item the source does not hold is left out; a read
// that fails because the source failed (or of an item whose flag says it is held) ends the export
// with code 2, so that a true answer is a complete export.

#include <zqreader/exceptions.h>

#include <exception>
#include <string>

namespace zqhdf5 {

[[noreturn]] void ReadFailed(const std::string& item, int code, const std::string& what);

// A refusal that says the source cannot give the item from what it holds, as against one that
// says the source itself failed: its files are closed, short or missing (code 4), or another
// reader's failure (an archive's, an HDF5 file's, a compressed family's, a path's).
inline bool NotHeld(const V7plotException& e) {
    const int code = e.GetCode();
    return code == 3 || code == 6 || code == 8 || code == 9;
}

// A request whose refusal may say that the source does not hold the item: false then (as for a
// false answer). A failure of the source ends the export.
template <class F>
bool OptionalRead(const std::string& item, F&& request) {
    try {
        return request();
    } catch (const V7plotException& e) {
        if (NotHeld(e)) return false;
        ReadFailed(item, e.GetCode(), e.what());
    } catch (const std::exception& e) {
        ReadFailed(item, 2, e.what());
    }
}

}  // namespace zqhdf5
