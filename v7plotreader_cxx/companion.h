#pragma once

// Whether a freshly built plot reader has an ISPG family beside it, and where.

#include <zqreader/readerimp.h>

#include <optional>
#include <string>

// The companion's path as the reader answers it, in the reader's character width. Nothing when
// the reader reports no companion, or when its answer does not end within the 512-character
// buffer (such a path is never read past the buffer).
std::optional<std::string> QueryCompanionPath(V7plotReaderImp& imp);
std::optional<std::wstring> QueryCompanionPathW(V7plotReaderImp& imp);
