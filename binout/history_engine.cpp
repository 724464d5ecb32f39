/*
 * Appends one number per state to a caller's vector by asking a pick where the value lies and
 * reading that single element. RunHistory checks the first state's dataset, reserves a one-element
 * buffer and walks the states from 1, moving one shared HistoryState along before it calls the
 * pick. The pick can fetch auxiliary lists through HistoryState, which keeps an entry per width
 * and name and raises a flag when a list arrives short. The loop tests that flag before it uses
 * the pick's answer, and a refusal cuts the vector back to its former length.
 */
#include "binout/history_engine.h"

#include "binout/binout_reader_imp.h"
#include "binout/read_buffer.h"

#include <zqreader/zqda.h>

namespace zqbinout {

HistoryState::Aux& HistoryState::Find(int digits, const std::string& rest) {
    for (Aux& a : aux_)
        if (a.digits == digits && a.rest == rest) return a;
    aux_.push_back(Aux{digits, rest, StatePath(digits, rest), {}, {}});
    return aux_.back();
}

const std::vector<int>* HistoryState::Ints(int digits, const std::string& rest) {
    Aux& aux = Find(digits, rest);
    const std::string& path = aux.path.For(state_);
    const BinoutArchive& archive = reader_.m_archive;
    const VarInfo info = archive.Query(path);
    if (!info.IsVariable()) return nullptr;
    // One query and one read per list and state; what arrived is the list.
    long long got = 0;
    if (archive.Fits(info)) {
        aux.values.resize(info.length);
        got = info.length ? archive.Read(ZQDA_I4, path.c_str(), 0, info.length, aux.values.data()) : 0;
    }
    aux.values.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    // When Fits refuses the length, got stays 0, so a list announced with 10 entries comes back
    // empty and marks the state damaged. An announced length of 0 is a sound empty list.
    if (aux.values.size() != info.length) damaged_ = true;
    return &aux.values;
}

const std::vector<float>* HistoryState::Reals(int digits, const std::string& rest) {
    Aux& aux = Find(digits, rest);
    const std::string& path = aux.path.For(state_);
    if (!reader_.m_archive.Query(path).IsVariable()) return nullptr;
    if (!reader_.m_archive.ReadReals(path, aux.reals)) damaged_ = true;
    return &aux.reals;
}

bool HistoryState::RealAt(int digits, const std::string& rest, std::size_t position, double& value) {
    Aux& aux = Find(digits, rest);
    const std::string& path = aux.path.For(state_);
    int type = NarrowType(reader_.m_archive.Query(path).type);
    if (type != ZQDA_I4 && type != ZQDA_R4) return false;
    char element[4];
    if (reader_.m_archive.Read(type, path.c_str(), position, 1, element) != 1) return false;
    value = ValueAt(type, element, 0);
    return true;
}

const std::vector<int>* HistoryState::FindId(const std::string& idName, std::size_t& position) {
    const std::vector<int>* ids = Ints(6, idName);
    if (!ids) return nullptr;
    for (std::size_t i = 0; i < ids->size(); ++i)
        if (static_cast<unsigned int>((*ids)[i]) == reader_.m_id) {
            // Moved only on a match: a state without the id keeps the index of the state before.
            reader_.m_idIndex = static_cast<unsigned int>(i);
            position = i;
            return ids;
        }
    return nullptr;
}

VarInfo HistoryState::Query(int digits, const std::string& rest) {
    return reader_.m_archive.Query(Find(digits, rest).path.For(state_));
}

bool RunHistory(BinoutReaderImp& reader, const HistorySpec& spec, std::vector<double>& y) {
    const BinoutArchive& archive = reader.m_archive;
    const long long n = reader.StateCount();
    const int digits = ResolveDigits(spec.width, reader.m_stateDigits);
    StatePath path(digits, spec.subdir + spec.dataset);
    VarInfo first = archive.Query(path.For(1));
    // The length of 0 makes the index test below put m_idIndex at 0, unless keepIndex is set.
    if (!spec.firstRequired && !first.IsVariable()) first = VarInfo{ZQDA_R4, 0};
    if (!first.IsVariable() || !archive.Fits(first)) return false;
    if (reader.StatesUncertain(digits)) return false;
    int type = first.type;
    char* block = reader.m_readBuffer.Reserve(type, 1);
    if (!block) return false;
    if (!spec.keepIndex && reader.m_idIndex >= first.length) reader.m_idIndex = 0;
    if (n > 0 && archive.CountFits(n)) y.reserve(y.size() + static_cast<std::size_t>(n));
    const std::size_t had = y.size();
    const auto refuse = [&] {
        y.resize(had);
        return false;
    };
    HistoryState state(reader);
    for (long long s = 1; s <= n; ++s) {
        state.SetState(s);
        StatePick pick = spec.pick ? spec.pick(state) : StatePick::At(reader.m_idIndex);
        if (state.damaged()) return refuse();
        if (pick.kind == StatePick::kDirect) {
            y.push_back(pick.value);
            continue;
        }
        if (pick.kind == StatePick::kFail) return refuse();
        if (pick.kind == StatePick::kValue) {
            // Only the element asked for is read: a state shorter than the position delivers nothing.
            if (archive.Read(type, path.For(s).c_str(), pick.position, 1, block) == 1) {
                y.push_back(ValueAt(type, block, 0));
                continue;
            }
            // Asked only once a read failed: a sound history costs no second lookup per state.
            const VarInfo held = archive.Query(path.For(s));
            // With a pick and everyState false, position 5 in a state of 3 elements takes
            // whenShort. Position 2 in that state should have been delivered, so it refuses.
            if (!spec.pick || spec.everyState || (held.IsVariable() && pick.position < held.length)) return refuse();
            pick.kind = spec.whenShort;
        }
        // Only kZero and kStop act here. A skipped state adds nothing, so y can end with fewer
        // values than there are states.
        if (pick.kind == StatePick::kZero) y.push_back(0.0);
        if (pick.kind == StatePick::kStop) break;
    }
    return true;
}

}  // namespace zqbinout
