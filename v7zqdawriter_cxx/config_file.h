#pragma once

// Opening a configuration file. A path that is not a regular file (a FIFO that blocks, a device
// that never ends) is refused before it is opened, and no configuration is larger than
// kLargestConfiguration: a longer text is refused instead of read without bound.

#include <cstddef>
#include <fstream>
#include <string>

constexpr std::size_t kLargestConfiguration = std::size_t(8) << 20;

// False when nothing can be opened at the path (each reader keeps its own answer to that);
// ZQDAWriterException (10) for a path that is no regular file, or a file past the bound.
bool OpenConfiguration(const std::string& path, std::ifstream& in);

// A conversion's configuration: the empty path means none (everything written); any other path
// must open as OpenConfiguration opens it, or the conversion is refused (10) before it starts: a
// mistyped name would otherwise convert everything.
void RequireConfiguration(const std::string& path);

// Throws ZQDAWriterException (10) once `bytes` read from the configuration pass the bound.
void CheckConfigurationBytes(const std::string& path, std::size_t bytes);
