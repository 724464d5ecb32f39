#pragma once

// What every HDF5 call of ours goes through: the library version check, quiet error printing for
// the length of one call, and the translation of the library's exceptions.

#include <H5Cpp.h>

#include <string>

namespace zqhdf5 {

// True when the library loaded at run time is the one whose headers we were built with.
bool LibraryMatchesHeaders();
// Both versions as "major.minor.release".
std::string RuntimeLibraryVersion();
std::string HeaderLibraryVersion();

// The process's one turn at the HDF5 library. The library's own lock is taken and dropped around
// each of its calls, so readers on several threads would change hands at every call and spend more
// time passing that lock than reading; holding ours over a whole request (or a whole writer step)
// lets threads take turns at request granularity instead. Re-entrant: a request may ask its own
// reader for counts while it holds the turn.
void TakeLibrary();
void ReleaseLibrary();
class LibraryTurn {
public:
    LibraryTurn();
    ~LibraryTurn();
    LibraryTurn(const LibraryTurn&) = delete;
    LibraryTurn& operator=(const LibraryTurn&) = delete;
};

// Switches the library's automatic error printing off and puts back whatever the host had.
class QuietErrors {
public:
    QuietErrors();
    ~QuietErrors();
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

private:
    H5E_auto2_t func_ = nullptr;
    void* data_ = nullptr;
    bool saved_ = false;
};

// The library's detail message of an exception (its function name when the detail is empty).
std::string DetailOf(const H5::Exception& e);

[[noreturn]] void ThrowTranslated(const H5::Exception& e);

// Runs f; a library exception leaves as V7plotException code 2 with its detail message.
template <class F>
auto Translated(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const H5::Exception& e) {
        ThrowTranslated(e);
    }
}

}  // namespace zqhdf5
