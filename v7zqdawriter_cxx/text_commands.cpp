#include "v7zqdawriter_cxx/text_commands.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include <zqreader/exceptions.h>

#include "v7zqdawriter_cxx/config_numbers.h"
#include "v7zqdawriter_cxx/text_config_access.h"
#include "v7zqdawriter_cxx/var_item_tables.h"

const IndexTarget kStateTarget = {true, "State config error;", "State config error;", "state range format error;"};
const IndexTarget kPartTarget = {false, "part config error;", "Part config error;", "part range format error;"};

namespace {

// Index lists and ranges read pieces into 10 characters, variable-line fields into 50.
constexpr std::streamsize kPieceBuffer = 10;
constexpr std::streamsize kFieldBuffer = 50;

std::string_view AfterColon(std::string_view dealStr) {
    return !dealStr.empty() && dealStr[0] == ':' ? dealStr.substr(1) : dealStr;
}

// Calls `use` with each comma-separated piece of `text`; a piece longer than 9 characters
// throws `tooLong` (the pieces before it have been used). A trailing comma adds no piece.
template <class F>
void ForEachPiece(std::string_view text, const char* tooLong, F&& use) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != ',') ++end;  // pieces are short: no call for them
        if (end - start > std::size_t(kPieceBuffer - 1)) throw ZQDAWriterException(tooLong, 10);
        use(text.substr(start, end - start));
        start = end + 1;
    }
}

// The number of a piece (at most 9 characters, so never past the int range); an empty piece reads
// 0. A piece that is no number throws `error` rather than being read up to its first other
// character ("1-5" as 1, "x" as 0).
int PieceNumber(std::string_view piece, const char* error) {
    int n = 0;
    if (!ReadListNumber(piece, n)) throw ZQDAWriterException(error, 10);
    return n;
}

void SetIndices(ZQDAWriterConfig& config, const IndexTarget& target, std::int64_t lo, std::int64_t hi) {
    if (target.states)
        ZQDAWriterConfigAccess::SelectStates(config, lo, hi);
    else
        ZQDAWriterConfigAccess::SelectParts(config, lo, hi);
}

// The next field up to `delim`, at most 49 characters; once a field is too long every later one
// reads as empty.
std::string Field(std::istringstream& istr, char delim) {
    char field[kFieldBuffer] = "";
    istr.getline(field, kFieldBuffer, delim);
    return field;
}

int ElementGroup(std::string word) {
    word.erase(0, word.find_first_not_of(' '));
    static const char* const kWords[kNumVarGroups] = {"beam", "solid", "shell", "tshell", "node"};
    for (int group = 0; group < kNumVarGroups; ++group)
        if (word == kWords[group]) return group;
    throw ZQDAWriterException("Single variable format error;", 10);
}

// A switch value; -1 is refused.
bool SwitchValue(const std::string& text) {
    const int v = AtoiSaturated(text);
    if (v == -1) throw ZQDAWriterException("Single variable format error;", 10);
    return v != 0;
}

}  // namespace

const DealState* ModeCommand::Execute(std::string_view dealStr, const std::string&, ZQDAWriterConfig* config) const {
    std::istringstream istr{std::string(AfterColon(dealStr))};
    std::string flag;
    istr >> flag;
    if (flag == "true")
        Apply(*config, true);
    else if (flag == "false")
        Apply(*config, false);
    return OtherDealState::Instance();
}

const DealState* SeparateCommand::Execute(std::string_view dealStr, const std::string&,
                                          ZQDAWriterConfig* config) const {
    ForEachPiece(AfterColon(dealStr), target_.listTooLong, [&](std::string_view piece) {
        const int n = PieceNumber(piece, target_.listTooLong);
        SetIndices(*config, target_, n, n);
    });
    return target_.states ? StateDealState::Instance() : PartDealState::Instance();
}

const DealState* RangeCommand::Execute(std::string_view dealStr, const std::string&, ZQDAWriterConfig* config) const {
    ForEachPiece(AfterColon(dealStr), target_.rangeTooLong, [&](std::string_view piece) {
        std::size_t dash = 0;
        while (dash < piece.size() && piece[dash] != '-') ++dash;
        if (dash == piece.size()) throw ZQDAWriterException(target_.rangeFormat, 10);
        const int a = PieceNumber(piece.substr(0, dash), target_.rangeFormat);
        const int b = PieceNumber(piece.substr(dash + 1), target_.rangeFormat);
        if (b < a) throw ZQDAWriterException(target_.rangeFormat, 10);
        SetIndices(*config, target_, a, b);
    });
    return target_.states ? StateDealState::Instance() : PartDealState::Instance();
}

const DealState* VarLineCommand::Execute(std::string_view dealStr, const std::string& keyword,
                                         ZQDAWriterConfig* config) const {
    std::istringstream istr{std::string(dealStr)};
    const std::string suffix = Field(istr, ':');
    const std::string name = keepSuffix_ ? keyword + suffix : keyword;
    const int group = ElementGroup(Field(istr, ','));
    const ConfigVarItem* item = nullptr;
    for (const ConfigVarItem& row : varItemGroups[group])
        if (!item && row.name == keyword) item = &row;
    if (!item) throw ZQDAWriterException("Variable not found;", 10);

    std::string comp = Field(istr, ':');
    comp.erase(0, comp.find_first_not_of(" \t"));
    if (comp == "component") {
        char value[kFieldBuffer];
        for (int i = 0; istr.getline(value, kFieldBuffer, ','); ++i)
            config->SetVarConfig(name, item->type, group, i, SwitchValue(value));
    } else if (comp == "all") {
        std::string rest;
        std::getline(istr, rest, '\0');
        config->SetVarConfig(name, item->type, group, -1, SwitchValue(rest));
    }
    return VarDealState::Instance();
}
