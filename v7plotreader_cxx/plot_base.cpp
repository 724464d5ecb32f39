/*
 * Decides from at most the first 256 bytes of a regular file whether it is a plot database base.
 */
#include "v7plotreader_cxx/plot_base.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/read_at.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"

namespace zqreader {

bool IsPlotDatabaseBase(const std::string& path) {
    int fd;
    do {
        // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; S_ISREG then leaves
        // got at 0.
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    struct stat info;
    unsigned char header[256];
    std::size_t got = 0;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) got = zqplatform::ReadAt(fd, header, sizeof header, 0);
    close(fd);
    return got > 0 && V7plotReaderImpRaw::IsPlotHeader(header, got);
}

}  // namespace zqreader
