// Legends: ids paired with fixed-width titles in "metadata".

#include "binout/binout_reader_imp.h"

using namespace zqbinout;

namespace {

// Title of one field: at most width - 1 characters, ended by a NUL, trailing blanks dropped.
std::string FieldTitle(const std::string& legend, std::size_t start, std::size_t width) {
    std::string t = legend.substr(start, width - 1);
    const std::size_t nul = t.find('\0');
    if (nul != std::string::npos) t.resize(nul);
    const std::size_t last = t.find_last_not_of(' ');
    t.resize(last == std::string::npos ? 0 : last + 1);
    return t;
}

}  // namespace

unsigned int BinoutReaderImp::GetLegendNum() {
    const VarInfo v = m_archive.Query("metadata/legend_ids");
    return v.IsVariable() ? static_cast<unsigned int>(v.length) : 0u;
}

// Lists the archive holds but cannot deliver whole are refused, never answered short; so are the
// legends of a damaged branch (BranchDamaged). A refusal leaves the caller's lists as they were.
bool BinoutReaderImp::GetLegend(std::vector<unsigned int>& ids, std::vector<std::string>& titles) {
    if (BranchDamaged()) return false;
    std::vector<int> legendIds;
    std::vector<std::string> named;
    if (m_archive.Query("metadata/legend_ids").IsVariable()) {
        if (!m_archive.ReadInts("metadata/legend_ids", legendIds)) return false;
        std::string legend;
        if (!legendIds.empty() && m_archive.Query("metadata/legend").IsVariable() &&
            !m_archive.ReadText("metadata/legend", legend))
            return false;
        const std::size_t n = legendIds.size();
        const std::size_t width = n ? legend.size() / n : 0;
        named.reserve(n);
        for (std::size_t k = 0; k < n; ++k)
            named.push_back(width < 2 ? std::string() : FieldTitle(legend, k * width, width));
    }
    ids.assign(legendIds.begin(), legendIds.end());
    titles.swap(named);
    return true;
}

bool BinoutReaderImp::SetLegend(const std::string& title) {
    std::vector<unsigned int> ids;
    std::vector<std::string> titles;
    GetLegend(ids, titles);
    if (ids.empty()) return false;
    // A title the legend does not hold selects nothing, as an unknown name does for the other setters.
    for (std::size_t k = 0; k < titles.size() && k < ids.size(); ++k)
        if (titles[k] == title) return SetId(ids[k]);
    return false;
}
