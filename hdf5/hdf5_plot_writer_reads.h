#pragma once

// How the export takes the reader's answers: an item the source does not hold is left out; a read
// that fails because the source failed, or of an item the source says it holds (its flag, its
// class count), ends the export with code 2, so that a true answer is a complete export.

#include <zqreader/exceptions.h>

#include <exception>
#include <string>

namespace zqhdf5 {

[[noreturn]] void ReadFailed(const std::string& item, int code, const std::string& what);

// A refusal that says the source cannot give the item from what it holds, as against one that
// says the source itself failed: its files are closed, short, malformed or missing (codes 4 and
// 6), or another reader's failure (an archive's, an HDF5 file's, a compressed family's, a path's).
inline bool NotHeld(const V7plotException& e) {
    const int code = e.GetCode();
    return code == 3 || code == 8 || code == 9;
}

// What the source said of an item before it is read.
enum class Holding {
    Maybe,  // nothing: a refusal that says it does not hold the item, or a false answer, leaves it out
    Held,   // that it holds it: every refusal and every false answer ends the export
};

// A request whose answer is the item: false when the item is left out. A failure of the source
// ends the export, and so does any failure to give an item the source says it holds.
template <class F>
bool OptionalRead(const std::string& item, F&& request, Holding holding = Holding::Maybe) {
    try {
        if (request()) return true;
    } catch (const V7plotException& e) {
        if (holding == Holding::Maybe && NotHeld(e)) return false;
        ReadFailed(item, e.GetCode(), e.what());
    } catch (const std::exception& e) {
        ReadFailed(item, 2, e.what());
    }
    if (holding == Holding::Held) throw V7plotException(item + " could not be read: the source holds it but gave nothing", 2);
    return false;
}

}  // namespace zqhdf5
