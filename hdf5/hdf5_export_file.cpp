#include "hdf5/hdf5_export_file.h"

#include "platform/file_steps.h"
#include "platform/read_at.h"

#include <H5FDpublic.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace zqhdf5 {

namespace {

struct Config {
    WriteOutcome* outcome;
    int descriptor;  // the file every open of the export reaches, whatever name it is opened by
};

struct ExportFile {
    H5FD_t pub;  // first: the library reaches the rest through it
    int fd;
    haddr_t eoa;
    haddr_t eof;
    WriteOutcome* outcome;
};

ExportFile* Of(H5FD_t* f) { return reinterpret_cast<ExportFile*>(f); }
const ExportFile* Of(const H5FD_t* f) { return reinterpret_cast<const ExportFile*>(f); }

// Notes the first failure; the library is told of it once, later writes are dropped.
herr_t Failed(ExportFile* f, int error) {
    if (f->outcome->error != 0) return 0;
    f->outcome->error = error != 0 ? error : EIO;
    return f->outcome->quiet ? 0 : -1;
}

bool Dropping(const ExportFile* f) { return f->outcome->error != 0; }

H5FD_t* Open(const char* name, unsigned flags, hid_t fapl, haddr_t) {
    const auto* config = static_cast<const Config*>(H5Pget_driver_info(fapl));
    if (name == nullptr || config == nullptr || config->outcome == nullptr) return nullptr;
    if (zqplatform::Step() != 0) return nullptr;
    // The replace made the file, with its permission bits, before the library asked for it: the
    // library's own opens (a look first, then the create) reach that file, never a name.
    if ((flags & H5F_ACC_RDWR) == 0 || config->descriptor < 0) return nullptr;
    const int fd = fcntl(config->descriptor, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return nullptr;
    }
    auto* f = new (std::nothrow) ExportFile{};
    if (f == nullptr) {
        close(fd);
        return nullptr;
    }
    f->fd = fd;
    f->eof = static_cast<haddr_t>(st.st_size);
    f->outcome = config->outcome;
    return &f->pub;
}

// Never fails: a close that fails leaves the library holding a freed file (see the header).
herr_t Close(H5FD_t* file) {
    ExportFile* f = Of(file);
    if (close(f->fd) != 0 && f->outcome->error == 0) f->outcome->error = errno;
    delete f;
    return 0;
}

herr_t Query(const H5FD_t*, unsigned long* flags) {
    // The layout the default driver gives: metadata and small raw data gathered into blocks.
    if (flags != nullptr)
        *flags = H5FD_FEAT_AGGREGATE_METADATA | H5FD_FEAT_ACCUMULATE_METADATA | H5FD_FEAT_DATA_SIEVE |
                 H5FD_FEAT_AGGREGATE_SMALLDATA | H5FD_FEAT_POSIX_COMPAT_HANDLE;
    return 0;
}

haddr_t GetEoa(const H5FD_t* file, H5FD_mem_t) { return Of(file)->eoa; }

herr_t SetEoa(H5FD_t* file, H5FD_mem_t, haddr_t addr) {
    Of(file)->eoa = addr;
    return 0;
}

haddr_t GetEof(const H5FD_t* file, H5FD_mem_t) { return Of(file)->eof; }

herr_t GetHandle(H5FD_t* file, hid_t, void** handle) {
    if (handle == nullptr) return -1;
    *handle = &Of(file)->fd;
    return 0;
}

herr_t Read(H5FD_t* file, H5FD_mem_t, hid_t, haddr_t addr, size_t size, void* buffer) {
    ExportFile* f = Of(file);
    auto* out = static_cast<unsigned char*>(buffer);
    int error = 0;
    const std::size_t got = zqplatform::ReadAt(f->fd, out, size, static_cast<long long>(addr), &error);
    if (error != 0) return -1;
    // Past the end of what was written: the library expects zeros.
    if (got < size) std::memset(out + got, 0, size - got);
    return 0;
}

herr_t Write(H5FD_t* file, H5FD_mem_t, hid_t, haddr_t addr, size_t size, const void* buffer) {
    ExportFile* f = Of(file);
    if (Dropping(f)) return 0;
    if (const int err = zqplatform::Step()) return Failed(f, err);
    if (addr > static_cast<haddr_t>(LLONG_MAX) || size > static_cast<haddr_t>(LLONG_MAX) - addr)
        return Failed(f, EFBIG);
    const auto* in = static_cast<const unsigned char*>(buffer);
    const haddr_t end = addr + size;
    while (size > 0) {
        const ssize_t put = pwrite(f->fd, in, size > INT_MAX ? INT_MAX : size, static_cast<off_t>(addr));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return Failed(f, put < 0 ? errno : ENOSPC);
        in += put;
        addr += static_cast<haddr_t>(put);
        size -= static_cast<size_t>(put);
    }
    if (end > f->eof) f->eof = end;
    return 0;
}

// "Complete and flushed" means on the disk: the export's final flush reaches here.
herr_t Flush(H5FD_t* file, hid_t, hbool_t) {
    ExportFile* f = Of(file);
    if (Dropping(f)) return 0;
    if (const int err = zqplatform::Step()) return Failed(f, err);
    return fsync(f->fd) == 0 ? 0 : Failed(f, errno);
}

herr_t Truncate(H5FD_t* file, hid_t, hbool_t) {
    ExportFile* f = Of(file);
    if (Dropping(f) || f->eoa == f->eof) return 0;
    if (f->eoa > static_cast<haddr_t>(LLONG_MAX)) return Failed(f, EFBIG);
    if (const int err = zqplatform::Step()) return Failed(f, err);
    if (ftruncate(f->fd, static_cast<off_t>(f->eoa)) != 0) return Failed(f, errno);
    f->eof = f->eoa;
    return 0;
}

H5FD_class_t MakeClass() {
    H5FD_class_t c;
    std::memset(&c, 0, sizeof c);
    c.name = "zqreader_export";
    c.maxaddr = static_cast<haddr_t>(LLONG_MAX);
    c.fc_degree = H5F_CLOSE_WEAK;
    c.fapl_size = sizeof(Config);
    c.open = Open;
    c.close = Close;
    c.query = Query;
    c.get_eoa = GetEoa;
    c.set_eoa = SetEoa;
    c.get_eof = GetEof;
    c.get_handle = GetHandle;
    c.read = Read;
    c.write = Write;
    c.flush = Flush;
    c.truncate = Truncate;
    const H5FD_mem_t map[H5FD_MEM_NTYPES] = H5FD_FLMAP_DICHOTOMY;  // the default driver's free lists
    std::memcpy(c.fl_map, map, sizeof map);
    return c;
}

// Registered once; the library drops the registration at its own shutdown, so it is asked again
// after a restart of the library.
hid_t Driver() {
    static const H5FD_class_t cls = MakeClass();
    static std::mutex mutex;
    static hid_t id = H5I_INVALID_HID;
    std::lock_guard<std::mutex> lock(mutex);
    if (id < 0 || H5Iget_type(id) != H5I_VFL) id = H5FDregister(&cls);
    return id;
}

}  // namespace

hid_t ExportFileAccess(WriteOutcome& outcome, int descriptor) {
    const hid_t driver = Driver();
    if (driver < 0) return H5I_INVALID_HID;
    const hid_t fapl = H5Pcreate(H5P_FILE_ACCESS);
    if (fapl < 0) return H5I_INVALID_HID;
    const Config config{&outcome, descriptor};
    if (H5Pset_driver(fapl, driver, &config) < 0) {
        H5Pclose(fapl);
        return H5I_INVALID_HID;
    }
    return fapl;
}

}  // namespace zqhdf5
