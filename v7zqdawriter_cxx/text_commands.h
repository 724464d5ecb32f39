#pragma once

// The commands of the plain-text configuration, one per keyword row: block openers and closers,
// mode switches, index lists, index ranges and variable lines.

#include "v7zqdawriter_cxx/text_parser_states.h"

// Opens or closes a block: reads nothing, names the next state.
template <const DealState* (*Next)()>
class BlockCommand : public ZQDAConfParseCommand {
public:
    const DealState* Execute(std::string_view, const std::string&, ZQDAWriterConfig*) const override {
        return Next();
    }
};
class StateStartCommand : public BlockCommand<&StateDealState::Instance> {};
class PartStartCommand : public BlockCommand<&PartDealState::Instance> {};
class VarStartCommand : public BlockCommand<&VarDealState::Instance> {};
class StateEndCommand : public BlockCommand<&OtherDealState::Instance> {};
class PartEndCommand : public BlockCommand<&OtherDealState::Instance> {};
class VarEndCommand : public BlockCommand<&OtherDealState::Instance> {};

// "<keyword>[:] true|false"; any other word changes nothing.
class ModeCommand : public ZQDAConfParseCommand {
public:
    const DealState* Execute(std::string_view dealStr, const std::string& keyword,
                             ZQDAWriterConfig* config) const override;

protected:
    virtual void Apply(ZQDAWriterConfig& config, bool mode) const = 0;
};
class GlobalVarCommand : public ModeCommand {
    void Apply(ZQDAWriterConfig& config, bool mode) const override { config.SetGlobalVarMode(mode); }
};
class PartVarCommand : public ModeCommand {
    void Apply(ZQDAWriterConfig& config, bool mode) const override { config.SetPartVarMode(mode); }
};
class DefaultModeCommand : public ModeCommand {
    void Apply(ZQDAWriterConfig& config, bool mode) const override { config.SetDefaultMode(mode); }
};

// What a state or part block's commands switch, and their messages.
struct IndexTarget {
    bool states;
    const char* listTooLong;   // a "separate" piece over 9 characters (or negative)
    const char* rangeTooLong;  // a "range" piece over 9 characters
    const char* rangeFormat;   // a "range" piece without "-" or with bad bounds
};
extern const IndexTarget kStateTarget;
extern const IndexTarget kPartTarget;

// "separate[:] i,j,...": each index on.
class SeparateCommand : public ZQDAConfParseCommand {
public:
    explicit SeparateCommand(const IndexTarget& target) : target_(target) {}
    const DealState* Execute(std::string_view dealStr, const std::string& keyword,
                             ZQDAWriterConfig* config) const override;

private:
    const IndexTarget& target_;
};
class SeparateStateCommand : public SeparateCommand {
public:
    SeparateStateCommand() : SeparateCommand(kStateTarget) {}
};
class SeparatePartCommand : public SeparateCommand {
public:
    SeparatePartCommand() : SeparateCommand(kPartTarget) {}
};

// "range[:] a-b,c-d,...": each index from a to b inclusive on.
class RangeCommand : public ZQDAConfParseCommand {
public:
    explicit RangeCommand(const IndexTarget& target) : target_(target) {}
    const DealState* Execute(std::string_view dealStr, const std::string& keyword,
                             ZQDAWriterConfig* config) const override;

private:
    const IndexTarget& target_;
};
class RangeStateCommand : public RangeCommand {
public:
    RangeStateCommand() : RangeCommand(kStateTarget) {}
};
class RangePartCommand : public RangeCommand {
public:
    RangePartCommand() : RangeCommand(kPartTarget) {}
};

// "<keyword>[suffix]: <element type>, all: v" or "..., component: v0,v1,...". The suffixed
// forms name a sub-variable; the single form drops the suffix.
class VarLineCommand : public ZQDAConfParseCommand {
public:
    explicit VarLineCommand(bool keepSuffix) : keepSuffix_(keepSuffix) {}
    const DealState* Execute(std::string_view dealStr, const std::string& keyword,
                             ZQDAWriterConfig* config) const override;

private:
    bool keepSuffix_;
};
class SingleVarCommand : public VarLineCommand {
public:
    SingleVarCommand() : VarLineCommand(false) {}
};
class MultiVarCommand : public VarLineCommand {
public:
    MultiVarCommand() : VarLineCommand(true) {}
};
class HisVarCommand : public VarLineCommand {
public:
    HisVarCommand() : VarLineCommand(true) {}
};
