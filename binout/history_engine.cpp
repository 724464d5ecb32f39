#include "binout/history_engine.h"

#include "binout/binout_reader_imp.h"
#include "binout/read_buffer.h"

namespace zqbinout {

const std::vector<int>* HistoryState::Ints(int digits, const std::string& rest) {
    Aux* aux = nullptr;
    for (Aux& a : aux_)
        if (a.digits == digits && a.rest == rest) aux = &a;
    if (!aux) {
        aux_.push_back(Aux{digits, rest, StatePath(digits, rest), {}});
        aux = &aux_.back();
    }
    const std::string& path = aux->path.For(state_);
    if (!reader_.m_archive.Query(path).IsVariable()) return nullptr;
    reader_.m_archive.ReadInts(path, aux->values);
    return &aux->values;
}

bool RunHistory(BinoutReaderImp& reader, const HistorySpec& spec, std::vector<double>& y) {
    const BinoutArchive& archive = reader.m_archive;
    const long long n = reader.StateCount();
    StatePath path(ResolveDigits(spec.width, reader.m_stateDigits), spec.subdir + spec.dataset);
    const VarInfo first = archive.Query(path.For(1));
    if (!first.IsVariable() || !archive.Fits(first)) return false;
    int type = first.type;
    char* block = reader.m_readBuffer.Reserve(type, 1);
    if (!block) return false;
    if (!spec.keepIndex && reader.m_idIndex >= first.length) reader.m_idIndex = 0;
    if (n > 0 && archive.CountFits(n)) y.reserve(y.size() + static_cast<std::size_t>(n));
    HistoryState state(reader);
    for (long long s = 1; s <= n; ++s) {
        state.SetState(s);
        StatePick pick = spec.pick ? spec.pick(state) : StatePick::At(reader.m_idIndex);
        if (pick.kind == StatePick::kValue) {
            // Only the element asked for is read: a state shorter than the position delivers nothing.
            if (archive.Read(type, path.For(s).c_str(), pick.position, 1, block) == 1) {
                y.push_back(ValueAt(type, block, 0));
                continue;
            }
            pick.kind = spec.whenShort;
        }
        if (pick.kind == StatePick::kZero) y.push_back(0.0);
        if (pick.kind == StatePick::kStop) break;
    }
    return true;
}

}  // namespace zqbinout
