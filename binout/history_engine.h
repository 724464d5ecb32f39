#pragma once

// The one state loop of every history: query the first state's dataset, then for each state ask
// the reader's pick where its value lies and read that one element of the state's dataset.
// Each reader only sets it up: which dataset, which state-name width, how a state's position is
// found, and what a position outside what was read gives.

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "binout/binout_archive.h"
#include "binout/state_names.h"

class BinoutReaderImp;

namespace zqbinout {

struct StatePick {
    // kDirect: the pick computed the value itself; kFail: stop and answer false.
    enum Kind { kValue, kZero, kSkip, kStop, kDirect, kFail };
    Kind kind = kValue;
    std::size_t position = 0;
    double value = 0.0;

    static StatePick At(std::size_t p) { return {kValue, p}; }
    static StatePick Zero() { return {kZero, 0}; }
    static StatePick Skip() { return {kSkip, 0}; }
    static StatePick Stop() { return {kStop, 0}; }
    static StatePick Direct(double v) { return {kDirect, 0, v}; }
    static StatePick Fail() { return {kFail, 0}; }
};

// What a pick sees of the state being read: its number and its auxiliary lists.
class HistoryState {
public:
    explicit HistoryState(BinoutReaderImp& reader) : reader_(reader) {}
    BinoutReaderImp& reader() { return reader_; }
    long long state() const { return state_; }
    void SetState(long long s) { state_ = s; }
    // A whole per-state list of 4-byte integers at "<state name>/<rest>", named with `digits`;
    // storage is reused from state to state and stays valid until the next state. Null when the
    // state has no such dataset.
    const std::vector<int>* Ints(int digits, const std::string& rest);
    // The same for a whole list of 4-byte reals (integers converted).
    const std::vector<float>* Reals(int digits, const std::string& rest);
    // One element as a 4-byte real; false when the state's dataset does not hold it.
    bool RealAt(int digits, const std::string& rest, std::size_t position, double& value);
    // Position of the selected id (m_id) in the state's own six-digit list `idName`; m_idIndex
    // follows it. The list, or null when the state has no such list or the id is not in it.
    const std::vector<int>* FindId(const std::string& idName, std::size_t& position);
    // The state's dataset of that name: type and length (type -1 when absent).
    VarInfo Query(int digits, const std::string& rest);
    // True once a list of this state was held by the archive but not delivered whole.
    bool damaged() const { return damaged_; }

private:
    struct Aux {
        int digits;
        std::string rest;
        StatePath path;
        std::vector<int> values;
        std::vector<float> reals;
    };
    Aux& Find(int digits, const std::string& rest);
    BinoutReaderImp& reader_;
    long long state_ = 0;
    bool damaged_ = false;
    std::deque<Aux> aux_;  // stable: a pick may hold several lists at once
};

struct HistorySpec {
    std::string subdir;   // empty, or a directory text ending in '/' between state and dataset
    std::string dataset;  // the dataset read in every state
    StateWidth width = StateWidth::kFollow;
    bool keepIndex = false;  // false: a selected position past the first state's data becomes 0
    // Where the state's value lies; without one, the selected id's position.
    std::function<StatePick(HistoryState&)> pick;
    // What a position past what the state's read delivered gives.
    StatePick::Kind whenShort = StatePick::kZero;
    // false: a first state without the dataset is no failure; states are then read as 4-byte reals.
    bool firstRequired = true;
    // Every state holds the dataset (always so without a pick): one that lacks it, or holds less
    // than the position asked for, is damage and refuses the history.
    bool everyState = false;
};

// Appends one value per state to y; false (nothing appended) when the first state has no such
// dataset or its block cannot be had, and when a state's dataset or list holds the value asked
// for but cannot deliver it, or (a history without a pick of its own) holds less than the first
// state's: the branch's values are then damaged, and a short history would pass for a whole one.
// The same when the branch's states are not 1..its count (a damaged table filed some elsewhere),
// or the family lost entries at or after the file holding its last state.
bool RunHistory(BinoutReaderImp& reader, const HistorySpec& spec, std::vector<double>& y);

}  // namespace zqbinout
