/*
 * Wraps the handle-based ZQDA calls so that a missing archive or a failed read becomes a plain
 * answer instead of an error to decode. The whole-dataset reads share one path: Query gives type
 * and length, Fits holds the length against the size cap, the buffer is sized, Read fills it, and
 * the buffer is cut to what arrived. Names are resolved from the archive's current directory, a
 * state all calls on the handle share, which ScopedCd changes and puts back. Attach has to come
 * before any of this, since a negative handle makes the calls fail.
 */
#include "binout/binout_archive.h"

#include <cstring>
#include <limits>

#include <zqreader/zqda.h>

#include "binout/read_buffer.h"
#include "zqda/zqda_read_internal.h"

namespace zqbinout {

// An earlier handle is overwritten without being closed, so Close must come first if one is open.
void BinoutArchive::Attach(int handle, std::uint64_t sizeCap) {
    handle_ = handle;
    cap_ = sizeCap;
}

// The class has no destructor, so its owner must call this. Resetting the handle also makes later
// queries and reads answer as if nothing were attached.
void BinoutArchive::Close() {
    if (handle_ < 0) return;
    zqda_close(handle_);
    handle_ = -1;
}

VarInfo BinoutArchive::Query(const std::string& name) const {
    VarInfo info;
    if (handle_ < 0) return info;
    int type = -1, flag = -1;
    std::size_t length = 0;
    zqda_queryvar(handle_, name.c_str(), &type, &length, &flag);
    info.type = type;
    // An absent name has length 0 whatever the call left in the variable.
    info.length = type < 0 ? 0 : length;
    return info;
}

bool BinoutArchive::Cd(const std::string& path) const { return handle_ >= 0 && zqda_cd(handle_, path.c_str()) >= 0; }

std::string BinoutArchive::Pwd() const {
    if (handle_ < 0) return std::string();
    const char* p = zqda_getpwd(handle_);
    // An empty answer means the place is unknown; ScopedCd then refuses to move.
    return p ? std::string(p) : std::string();
}

long long BinoutArchive::EntryCount() const {
    const VarInfo dot = Query(".");
    return dot.IsDirectory() ? static_cast<long long>(dot.length) : -1;
}

namespace {

// Walks the entries of a directory in the archive's order until `take` answers false; false when
// the directory is none.
template <class Take>
bool WalkDirectory(int handle, const std::string& dir, Take take) {
    if (handle < 0) return false;
    ZQDADir* d = zqda_opendir(handle, dir.c_str());
    if (!d) return false;
    char name[512];
    for (;;) {
        // An empty name marks the end, so the buffer is cleared before each call, or the previous
        // name would keep the loop going.
        name[0] = '\0';
        int type = -1, flag = -1;
        std::size_t length = 0;
        zqda_readdir(d, name, &type, &length, &flag);
        if (name[0] == '\0' || !take(name, type)) break;
    }
    zqda_closedir(d);
    // Stopping early through take is also a success; false only means that the directory did not
    // open.
    return true;
}

}  // namespace

bool BinoutArchive::List(const std::string& dir, std::vector<std::string>& out) const {
    return WalkDirectory(handle_, dir, [&](const char* name, int) {
        out.emplace_back(name);
        return true;
    });
}

bool BinoutArchive::ListDirectories(const std::string& dir, std::vector<std::string>& out) const {
    const std::string prefix = !dir.empty() && dir.back() == '/' ? dir : dir + "/";
    return WalkDirectory(handle_, dir, [&](const char* name, int type) {
        // A link counts as what it leads to.
        if (type == 0 || (type == ZQDA_LINK && Query(prefix + name).IsDirectory())) out.emplace_back(name);
        return true;
    });
}

bool BinoutArchive::LostAtOrAfter(const std::string& name) const {
    return handle_ >= 0 && zqda::LostAtOrAfter(handle_, name.c_str());
}

bool BinoutArchive::CountFits(long long n, std::uint64_t width) const {
    // Dividing the cap avoids an overflow in n * width. With a cap of 100 and width 8 the limit is
    // 12 items; 13 would need 104 bytes. A width of 0 counts as 1.
    return n >= 0 && static_cast<std::uint64_t>(n) <= cap_ / (width ? width : 1);
}

bool BinoutArchive::HoldsStateDirectory(const std::string& dir) const {
    bool found = false;
    WalkDirectory(handle_, dir, [&](const char* name, int type) {
        if (name[0] > 'd') return false;
        const std::size_t n = std::strlen(name);
        // At least one digit and nothing else must follow the "d": "d000001" passes, "d" and
        // "d12x" do not. Links are not followed here, unlike in ListDirectories.
        found = type == 0 && name[0] == 'd' && n > 1 && std::strspn(name + 1, "0123456789") == n - 1;
        return !found;
    });
    return found;
}

bool BinoutArchive::Fits(const VarInfo& info) const {
    const int size = zqda_type_size(info.type);
    // The length is checked before the cast, since a larger one would turn negative. A type
    // without a known size is counted as one byte per element.
    return info.length <= static_cast<std::size_t>(std::numeric_limits<long long>::max()) &&
           CountFits(static_cast<long long>(info.length), size > 0 ? static_cast<std::uint64_t>(size) : 1);
}

long long BinoutArchive::Read(int typeId, const char* name, std::size_t offset, std::size_t count, void* dst) const {
    if (handle_ < 0) return -1;
    return zqda_read(handle_, typeId, name, offset, count, dst);
}

bool BinoutArchive::ReadInts(const std::string& name, std::vector<int>& out) const {
    out.clear();
    const VarInfo info = Query(name);
    return info.IsVariable() && Fits(info) && ReadInts(name, info.length, out);
}

bool BinoutArchive::ReadInts(const std::string& name, std::size_t count, std::vector<int>& out) const {
    out.clear();
    if (count > static_cast<std::size_t>(std::numeric_limits<long long>::max()) ||
        !CountFits(static_cast<long long>(count), 4))
        return false;
    out.resize(count);
    // A count of 0 succeeds with an empty list and no read. A failed read counts as nothing
    // arrived, while a short one keeps its elements and answers false, which ReadCpmBags relies on
    // for "pid".
    long long got = count ? Read(ZQDA_I4, name.c_str(), 0, count, out.data()) : 0;
    if (got < 0) got = 0;
    out.resize(static_cast<std::size_t>(got));
    return static_cast<std::size_t>(got) == count;
}

bool BinoutArchive::ReadReals(const std::string& name, std::vector<float>& out) const {
    out.clear();
    const VarInfo info = Query(name);
    if (!info.IsVariable() || !Fits(info)) return false;
    const int type = NarrowType(info.type);
    out.resize(info.length);
    long long got = info.length ? Read(type, name.c_str(), 0, info.length, out.data()) : 0;
    if (got < 0) got = 0;
    out.resize(static_cast<std::size_t>(got));
    if (type == ZQDA_I4)
        for (float& f : out) f = static_cast<float>(ValueAt(type, reinterpret_cast<const char*>(&f), 0));
    return static_cast<std::size_t>(got) == info.length;
}

int BinoutArchive::ReadInt(const std::string& name, int fallback) const {
    int v = 0;
    // With the default fallback a stored 0 and a missing dataset look the same; pass another
    // fallback to tell them apart.
    return Read(ZQDA_I4, name.c_str(), 0, 1, &v) == 1 ? v : fallback;
}

bool BinoutArchive::ReadText(const std::string& name, std::string& out) const {
    out.clear();
    const VarInfo info = Query(name);
    if (!info.IsVariable() || !Fits(info)) return false;
    out.resize(info.length);
    long long got = info.length ? Read(ZQDA_I1, name.c_str(), 0, info.length, &out[0]) : 0;
    if (got < 0) got = 0;
    out.resize(static_cast<std::size_t>(got));
    return static_cast<std::size_t>(got) == info.length;
}

ScopedCd::ScopedCd(const BinoutArchive& archive, const std::string& dir) : archive_(archive) {
    from_ = archive.Pwd();
    // Without a known starting directory there would be no way back, so nothing is entered. The
    // archive is held by reference and must outlive this object.
    entered_ = !from_.empty() && archive.Cd(dir);
}

bool ScopedCd::Leave() {
    if (!entered_) return true;
    // Cleared before the step back, so the destructor does not try again after an explicit Leave,
    // even a failed one.
    entered_ = false;
    return archive_.Cd(from_);
}

}  // namespace zqbinout
