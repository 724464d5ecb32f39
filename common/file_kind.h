#pragma once

// What is wrong with a path a reader could not open, said after the path in its refusal ("<path>
// is a folder"). Asked only once an open has failed, so a sound open costs nothing more.

#include <string>

namespace zqreader {

// What the path itself shows, as stat and an open for reading see it: "cannot be opened because
// <the system's reason>" (a missing path: "... because the path is not found"), "is a folder",
// "is a FIFO, not a regular file" (a device, a socket alike), "is empty". Empty for a regular file
// with bytes that opens. Nothing that is not a regular file is opened (a FIFO would block).
std::string PathStateText(const std::string& path);

// The kind of file a reader opens, for ContentText.
enum class WantedKind { kArchive, kHdf5 };

// Whether a file is the base of a plot database family; the plot reader's own recognition.
using PlotBaseTest = bool (*)(const std::string& path);

// What the first bytes of a regular file show it holds, for a reader of `wanted` that could not
// open it: "is an HDF5 file", "is an archive file", "is a plot database base" (when `plotBase`
// says so), or "is cut short: N bytes ..." for a file of the wanted kind too short for what its
// header names. Empty when they show nothing of the sort.
std::string ContentText(const std::string& path, WantedKind wanted, PlotBaseTest plotBase = nullptr);

// PathStateText, or where it finds nothing wrong, ContentText.
std::string WhatIsWrong(const std::string& path, WantedKind wanted, PlotBaseTest plotBase = nullptr);

}  // namespace zqreader
