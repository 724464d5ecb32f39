#pragma once

// The parser states of the plain-text configuration: the top level and the state, part and
// variable blocks. Each state is a table of {keyword, command} rows; the first row whose keyword
// begins the line carries it out. States and commands hold nothing of a configuration: the
// configuration keeps its own current state, so files can be read on several threads at once.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <zqreader/writer_config.h>

class DealState;

class ZQDAConfParseCommand {
public:
    virtual ~ZQDAConfParseCommand();
    // Carries out the rest of a line behind `keyword`; returns the state for the next line.
    virtual const DealState* Execute(std::string_view dealStr, const std::string& keyword,
                                     ZQDAWriterConfig* config) const = 0;
};

struct KeywordRow {
    std::string keyword;
    std::unique_ptr<const ZQDAConfParseCommand> command;
};
using KeywordTable = std::vector<KeywordRow>;

class DealState {
public:
    virtual ~DealState();
    // Carries out a prepared line (left-trimmed, lower-cased, not empty) and returns the state
    // for the next line; throws "<line> format error;" when no row matches.
    const DealState* Deal(std::string_view line, ZQDAWriterConfig* config) const;

protected:
    virtual const KeywordTable& Table() const = 0;
};

// One process-wide object per state class; the classes differ only in their tables.
template <class Self>
class SingleDealState : public DealState {
public:
    static const DealState* Instance() {
        static const Self state;
        return &state;
    }
};

class OtherDealState : public SingleDealState<OtherDealState> {
protected:
    const KeywordTable& Table() const override;
};

class StateDealState : public SingleDealState<StateDealState> {
protected:
    const KeywordTable& Table() const override;
};

class PartDealState : public SingleDealState<PartDealState> {
protected:
    const KeywordTable& Table() const override;
};

class VarDealState : public SingleDealState<VarDealState> {
protected:
    const KeywordTable& Table() const override;
};
