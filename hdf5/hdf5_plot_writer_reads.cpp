/*
 * Builds and throws the exception that names an unreadable item.
 */
#include "hdf5/hdf5_plot_writer_reads.h"

namespace zqhdf5 {

void ReadFailed(const std::string& item, int code, const std::string& what) {
    // The source's own code survives only in this text, since the exception carries 2.
    std::string text = item + " could not be read (code " + std::to_string(code) + ")";
    if (!what.empty()) text += ": " + what;
    throw V7plotException(text, 2);
}

}  // namespace zqhdf5
