/*
 * Matches a configuration line against the keyword table of the current state and hands the text
 * behind the keyword to that row's command, whose return value is the state for the next line.
 * Openers in the top-level table lead into a state, part or variable block and the block's own
 * closer leads back, so blocks cannot nest. The tables are shared by all configurations, and the
 * commands write to the one passed in.
 */
#include "v7zqdawriter_cxx/text_parser_states.h"

#include <zqreader/exceptions.h>

#include "v7zqdawriter_cxx/text_commands.h"

namespace {

template <class Command>
KeywordRow Row(const char* keyword) {
    return KeywordRow{keyword, std::make_unique<Command>()};
}

}  // namespace

ZQDAConfParseCommand::~ZQDAConfParseCommand() = default;
DealState::~DealState() = default;

const DealState* DealState::Deal(std::string_view line, ZQDAWriterConfig* config) const {
    for (const KeywordRow& row : Table()) {
        const std::string& k = row.keyword;
        // The match needs no word boundary: "history var#2: solid, all: 1" runs the "history var"
        // row with "#2: solid, all: 1" as the rest. The size test must precede line[0]; as no
        // keyword is empty, it proves that character exists.
        if (line.size() >= k.size() && line[0] == k[0] && line.compare(0, k.size(), k) == 0)
            return row.command->Execute(line.substr(k.size()), k, config);
    }
    // The throw leaves the configuration's current state as it was, since the caller assigns only
    // a returned state.
    throw ZQDAWriterException(std::string(line) + " format error;", 10);
}

const KeywordTable& OtherDealState::Table() const {
    // Initialised once even when several threads arrive together. Rows are pushed one by one
    // because their unique_ptr cannot be copied out of an initializer list.
    static const KeywordTable table = [] {
        KeywordTable t;
        t.push_back(Row<StateStartCommand>("statestart"));
        t.push_back(Row<PartStartCommand>("partstart"));
        t.push_back(Row<VarStartCommand>("varstart"));
        t.push_back(Row<GlobalVarCommand>("globalvar"));
        t.push_back(Row<PartVarCommand>("partvar"));
        t.push_back(Row<DefaultModeCommand>("defaultmode"));
        return t;
    }();
    return table;
}

const KeywordTable& StateDealState::Table() const {
    static const KeywordTable table = [] {
        KeywordTable t;
        t.push_back(Row<SeparateStateCommand>("separate"));
        t.push_back(Row<RangeStateCommand>("range"));
        t.push_back(Row<StateEndCommand>("stateend"));
        return t;
    }();
    return table;
}

const KeywordTable& PartDealState::Table() const {
    static const KeywordTable table = [] {
        KeywordTable t;
        t.push_back(Row<SeparatePartCommand>("separate"));
        t.push_back(Row<RangePartCommand>("range"));
        t.push_back(Row<PartEndCommand>("partend"));
        return t;
    }();
    return table;
}

const KeywordTable& VarDealState::Table() const {
    // "mxy" before "mx" and "nxy" before "nx": the first prefix match wins.
    static const KeywordTable table = [] {
        KeywordTable t;
        // The command looks its keyword up, spelled exactly as here, among the item names of the
        // line's element group. MultiVarCommand and HisVarCommand keep the text before the colon,
        // so "stress_a:" sets "stress_a"; SingleVarCommand sets the bare keyword.
        t.push_back(Row<MultiVarCommand>("stress"));
        t.push_back(Row<MultiVarCommand>("effective plastic strain"));
        t.push_back(Row<MultiVarCommand>("strain"));
        t.push_back(Row<SingleVarCommand>("thickness"));
        t.push_back(Row<HisVarCommand>("history var"));
        t.push_back(Row<MultiVarCommand>("plastic strain"));
        t.push_back(Row<SingleVarCommand>("thermal strain"));
        t.push_back(Row<SingleVarCommand>("mxy"));
        t.push_back(Row<SingleVarCommand>("mx"));
        t.push_back(Row<SingleVarCommand>("my"));
        t.push_back(Row<SingleVarCommand>("qx"));
        t.push_back(Row<SingleVarCommand>("qy"));
        t.push_back(Row<SingleVarCommand>("nxy"));
        t.push_back(Row<SingleVarCommand>("nx"));
        t.push_back(Row<SingleVarCommand>("ny"));
        t.push_back(Row<SingleVarCommand>("internal energy density"));
        t.push_back(Row<SingleVarCommand>("axial force"));
        t.push_back(Row<SingleVarCommand>("s shear resultant"));
        t.push_back(Row<SingleVarCommand>("t shear resultant"));
        t.push_back(Row<SingleVarCommand>("s bending moment"));
        t.push_back(Row<SingleVarCommand>("t bending moment"));
        t.push_back(Row<SingleVarCommand>("torsional resultant"));
        t.push_back(Row<MultiVarCommand>("axial stress"));
        t.push_back(Row<MultiVarCommand>("rs shear stress"));
        t.push_back(Row<MultiVarCommand>("tr shear stress"));
        t.push_back(Row<MultiVarCommand>("axial plastic strain"));
        t.push_back(Row<MultiVarCommand>("axial strain"));
        t.push_back(Row<MultiVarCommand>("temperature"));
        t.push_back(Row<SingleVarCommand>("velocity"));
        t.push_back(Row<SingleVarCommand>("acceleration"));
        t.push_back(Row<VarEndCommand>("varend"));
        return t;
    }();
    return table;
}
