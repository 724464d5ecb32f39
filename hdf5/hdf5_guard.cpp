#include "hdf5/hdf5_guard.h"

#include <zqreader/exceptions.h>

#include "v7plotreader_cxx/core/messages.h"

#include <mutex>

namespace zqhdf5 {

namespace {

std::string Join(unsigned major, unsigned minor, unsigned release) {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(release);
}

std::recursive_mutex& Library() {
    static std::recursive_mutex mutex;
    return mutex;
}

// How many times this thread holds the turn.
thread_local int t_turns = 0;

// The host's callback runs outside the turn.
int LeaveLibrary() {
    const int held = t_turns;
    for (int i = 0; i < held; ++i) ReleaseLibrary();
    return held;
}

void EnterLibrary(int held) {
    for (int i = 0; i < held; ++i) TakeLibrary();
}

[[maybe_unused]] const bool g_fenced = [] {
    zqreader::HostCallFence fence;
    fence.leave = LeaveLibrary;
    fence.enter = EnterLibrary;
    zqreader::SetHostCallFence(fence);
    return true;
}();

}  // namespace

void TakeLibrary() {
    Library().lock();
    ++t_turns;
}

void ReleaseLibrary() {
    --t_turns;
    Library().unlock();
}

LibraryTurn::LibraryTurn() { TakeLibrary(); }

LibraryTurn::~LibraryTurn() { ReleaseLibrary(); }

// H5check_version would abort the host on a mismatch; comparing the numbers lets us refuse instead.
bool LibraryMatchesHeaders() {
    unsigned major = 0, minor = 0, release = 0;
    if (H5get_libversion(&major, &minor, &release) < 0) return false;
    return major == H5_VERS_MAJOR && minor == H5_VERS_MINOR && release == H5_VERS_RELEASE;
}

std::string RuntimeLibraryVersion() {
    unsigned major = 0, minor = 0, release = 0;
    H5get_libversion(&major, &minor, &release);
    return Join(major, minor, release);
}

std::string HeaderLibraryVersion() { return Join(H5_VERS_MAJOR, H5_VERS_MINOR, H5_VERS_RELEASE); }

namespace {

// The scopes open on this thread: one inside another finds printing off already, and the outermost
// puts the host's back.
thread_local int t_quietScopes = 0;

}  // namespace

QuietErrors::QuietErrors() {
    if (t_quietScopes++ > 0) return;
    if (H5Eget_auto2(H5E_DEFAULT, &func_, &data_) >= 0) {
        saved_ = true;
        H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    }
}

QuietErrors::~QuietErrors() {
    --t_quietScopes;
    if (saved_) H5Eset_auto2(H5E_DEFAULT, func_, data_);
}

std::string DetailOf(const H5::Exception& e) {
    const std::string detail = e.getDetailMsg();
    if (!detail.empty()) return detail;
    const std::string function = e.getFuncName();
    return function.empty() ? "HDF5 library failure" : function;
}

void ThrowTranslated(const H5::Exception& e) { throw V7plotException(DetailOf(e), 2); }

}  // namespace zqhdf5
