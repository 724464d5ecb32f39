/*
 * Moves an archive handle in and out of directories, splits text, formats integers and stores
 * record components, with one template behind both split overloads.
 */
#include "common/archive_helpers.h"

#include <cassert>
#include <sstream>

#include <zqreader/zqda.h>

CdGuard::CdGuard(int handle, const char* dir) : handle_(handle) {
    // Kept outside the assert, so the move still happens when NDEBUG removes the check.
    const int cdstatus = zqda_cd(handle_, dir);
    assert(cdstatus >= 0);
    (void)cdstatus;
}

CdGuard::~CdGuard() {
    // A relative move: any other directory change made inside the block must be undone before this
    // runs.
    const int cdstatus = zqda_cd(handle_, "..");
    assert(cdstatus >= 0);
    (void)cdstatus;
}

namespace {

template <class Text>
void SplitText(const Text& text, std::vector<Text>& pieces, const Text& delimiter) {
    // An empty delimiter would match at start without advancing it, so the loop below would never
    // end.
    if (delimiter.empty()) {
        if (!text.empty()) pieces.push_back(text);
        return;
    }
    typename Text::size_type start = 0;
    // "a//b/" split at "/" matches at 1, 2 and 4, giving "a", "" and "b"; start ends at 5, the
    // size, so no tail follows.
    for (auto p = text.find(delimiter); p != Text::npos; p = text.find(delimiter, start)) {
        pieces.push_back(text.substr(start, p - start));
        start = p + delimiter.size();
    }
    if (start < text.size()) pieces.push_back(text.substr(start));
}

}  // namespace

void SplitString(const std::string& text, std::vector<std::string>& pieces, const std::string& delimiter) {
    SplitText(text, pieces, delimiter);
}

void SplitString(const std::wstring& text, std::vector<std::wstring>& pieces, const std::wstring& delimiter) {
    SplitText(text, pieces, delimiter);
}

std::string IntToString(int value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

void ScalarValueSlot(float* out, float value, std::size_t pos) {
    assert(pos == 0);
    if (pos == 0) out[0] = value;
}

void TensorValueSlot(float* values, float value, std::size_t pos) {
    assert(pos < 6);
    // Still guards the six slots when the assert is compiled out.
    if (pos < 6) values[pos] = value;
}
