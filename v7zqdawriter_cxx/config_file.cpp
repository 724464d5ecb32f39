/*
 * Turns away a configuration path by its kind and size before a stream is opened on it, reporting
 * each refusal as ZQDAWriterException with code 10. RequireConfiguration opens the file only to
 * prove that it opens; its stream closes on return.
 */
#include "v7zqdawriter_cxx/config_file.h"

#include <zqreader/exceptions.h>

#include "platform/fs.h"

bool OpenConfiguration(const std::string& path, std::ifstream& in) {
    if (zqplatform::ExistsButNotRegular(path))
        throw ZQDAWriterException("config file \"" + path + "\" is not a regular file;", 10);
    // Without a size to read, the check is skipped and the open below decides.
    if (const auto size = zqplatform::FileSize(path)) CheckConfigurationBytes(path, static_cast<std::size_t>(*size));
    in.open(path, std::ios::binary);
    return in.is_open();
}

void RequireConfiguration(const std::string& path) {
    if (path.empty()) return;
    std::ifstream in;
    if (!OpenConfiguration(path, in)) throw ZQDAWriterException("config file \"" + path + "\" cannot be opened;", 10);
}

void CheckConfigurationBytes(const std::string& path, std::size_t bytes) {
    if (bytes > kLargestConfiguration)
        throw ZQDAWriterException("config file \"" + path + "\" is larger than any configuration (" +
                                      std::to_string(kLargestConfiguration >> 20) + " MiB);",
                                  10);
}
