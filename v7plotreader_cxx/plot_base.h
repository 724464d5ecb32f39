#pragma once

// The plot reader's recognition of a plot database base, for the refusals of the other readers
// ("<path> is a plot database base").

#include <string>

namespace zqreader {

// Whether the regular file at `path` begins with a plot database's control block. Says nothing,
// throws nothing; anything that is not a regular file is not opened.
bool IsPlotDatabaseBase(const std::string& path);

}  // namespace zqreader
