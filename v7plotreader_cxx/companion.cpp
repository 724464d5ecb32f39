#include "v7plotreader_cxx/companion.h"

#include <algorithm>
#include <array>

#include "v7plotreader_cxx/core/written_size.h"

namespace {

using zqreader::kCompanionPathChars;

// Asked of the implementation directly: no failure mapping applies, and the answers of GetData
// are not consulted, only what it wrote.
template <class Char>
std::optional<std::basic_string<Char>> Query(V7plotReaderImp& imp) {
    const V7P_Parameter param;
    unsigned char flag = 0;
    imp.GetData(V7P_HAS_V7ISPG, reinterpret_cast<char*>(&flag), param, false);
    if (flag == 0) return std::nullopt;
    std::array<Char, kCompanionPathChars> path{};
    imp.GetData(V7P_V7ISPG_FILE_NAME, reinterpret_cast<char*>(path.data()), param, false);
    const auto end = std::find(path.begin(), path.end(), Char(0));
    if (end == path.end()) return std::nullopt;
    return std::basic_string<Char>(path.begin(), end);
}

}  // namespace

std::optional<std::string> QueryCompanionPath(V7plotReaderImp& imp) { return Query<char>(imp); }

std::optional<std::wstring> QueryCompanionPathW(V7plotReaderImp& imp) { return Query<wchar_t>(imp); }
