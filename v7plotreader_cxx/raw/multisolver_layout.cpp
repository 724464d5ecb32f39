// The multisolver layout walk. Counts from the file are checked against the member before they
// size anything: a bad count in the geometry fails the open; in a state, that state and the rest
// of its member are dropped, as for a truncated last state.

#include "multisolver_layout.h"

#include "checked_int.h"
#include "v7plotreaderimp_raw.h"

#include <zqreader/exceptions.h>

#include <cstdlib>

namespace {

constexpr float kEndMarker = -999999.0f;


// A state block that does not fit its member.
struct StateOverrun {};

}  // namespace

struct MultisolverWalk {
    V7plotReaderImpRaw& r;
    MultisolverLayout& L;
    int n;
    int64_t geomLimit = 0;
    // The state walked now: its member, and -1 in the geometry.
    int stateMember = -1;

    [[noreturn]] void Overrun(int ist) const {
        if (ist < 0) v7raw::ThrowMalformed();
        throw StateOverrun{};
    }

    void Need(int64_t pos, int64_t bytes, int ist) const {
        const int64_t limit = ist < 0 ? geomLimit : r.familyFiles[stateMember].layoutBytes;
        if (pos < 0 || bytes < 0 || bytes > limit || pos > limit - bytes) Overrun(ist);
    }

    int32_t ReadInt(int64_t pos, int ist) {
        Need(pos, 4, ist);
        int32_t v = 0;
        if (ist < 0) {
            const int fd = r.MyInitialSeek(0, pos, "CalculateMSStatePointerNewFormat");
            if (r.MyInitialRead(0, fd, &v, 4, "Read an integer of Multisolver;") != 4) Overrun(ist);
        } else {
            const int fd = r.EnsureMemberOpen(stateMember);
            if (r.ReadWords(fd, &v, 4, pos * r.Words().wordFactor) != 4) Overrun(ist);
        }
        return v;
    }

    // The time word at pos of the state member; false when it cannot be read.
    bool ReadTime(int64_t pos, float& time) {
        const int fd = r.EnsureMemberOpen(stateMember);
        return r.ReadWords(fd, &time, 4, pos * r.Words().wordFactor) == 4;
    }

    MSItemOffset& Record(int item, int idx, int ist) {
        if (ist >= 0) {
            auto& s = L.domainsStatesOffset[ist][idx].itemOffset;
            auto it = s.find(item);
            if (it != s.end()) return it->second;
        }
        return L.domainsInitOffset[idx][item];
    }

    // The value of a count already walked, from the state's record when it has one.
    int64_t CountValue(int item, int idx, int ist) {
        if (ist >= 0) {
            auto& s = L.domainsStatesOffset[ist][idx].itemOffset;
            auto it = s.find(item);
            if (it != s.end() && it->second.offset >= 0) return it->second.value;
        }
        auto& g = L.domainsInitOffset[idx];
        auto it = g.find(item);
        if (it == g.end() || it->second.offset < 0) v7raw::ThrowMalformed();
        return it->second.value;
    }

    int64_t RelatedValue(int item, int type, int idx, int ist) {
        const auto& rel = L.relateItemList.at(type);
        auto it = rel.find(item);
        if (it == rel.end()) v7raw::ThrowMalformed();
        return CountValue(it->second, idx, ist);
    }

    int64_t Array(MSItemOffset& R, int64_t pos, int64_t records, int64_t recordBytes, int ist) {
        if (records < 0 || (records > 0 && recordBytes > (INT64_MAX / 4) / records)) Overrun(ist);
        const int64_t bytes = records * recordBytes;
        Need(pos, bytes, ist);
        if (R.offset < 0) R.offset = pos;
        return pos + bytes;
    }

    int64_t WalkItem(int item, int64_t pos, int ist, int type, int idx) {
        if (ist >= 0 && IsGeomItemExist4Solver(item, type) && !IsStateItemExist4Solver(item, type)) ist = -1;
        switch (GetMSItemShape(item)) {
        case MsItemShape::Count: {
            MSItemOffset& R = Record(item, idx, ist);
            if (R.offset < 0) {
                const int32_t v = ReadInt(pos, ist);
                if (v < 0) Overrun(ist);
                R.offset = pos;
                R.value = v;
            }
            return pos + 4;
        }
        case MsItemShape::Array:
            return Array(Record(item, idx, ist), pos, RelatedValue(item, type, idx, ist), GetMSItemRecordBytes(item),
                         ist);
        case MsItemShape::EnergyGroupNodes:
            return Array(Record(item, idx, ist), pos, RelatedValue(item, type, idx, ist) + 1, 4, ist);
        case MsItemShape::MeshHeader: return Array(Record(item, idx, ist), pos, 10, 4, ist);
        case MsItemShape::EdgeDomainList: {
            // Sized by the sum of the edge counts of every edge domain (item 33's values).
            const int64_t domains = RelatedValue(msitem::NUMBER_OF_EDGES_PER_DOMAIN, type, idx, ist);
            const int64_t at = Record(msitem::NUMBER_OF_EDGES_PER_DOMAIN, idx, ist).offset;
            if (at < 0) v7raw::ThrowMalformed();
            int64_t sum = 0;
            for (int64_t k = 0; k < domains; ++k) {
                const int32_t v = ReadInt(at + 4 * k, ist);
                if (v < 0 || sum > INT64_MAX / 8 - v) Overrun(ist);
                sum += v;
            }
            return Array(Record(item, idx, ist), pos, sum, 4, ist);
        }
        case MsItemShape::SolverFlagGroup: {
            const int64_t flags = RelatedValue(item, type, idx, ist);
            if ((flags & 0x1) && (flags & 0x10))
                for (const MultisolverItem* e = GetBemEdgeList(); e->item != -1; ++e)
                    if (e->item >= msitem::NUMBER_OF_EDGES) pos = WalkItem(e->item, pos, ist, 14, idx);
            return pos;
        }
        case MsItemShape::None: return pos;
        }
        return pos;
    }

    void Geometry(int64_t& pos) {
        L.domainsIds.assign(static_cast<size_t>(n), 0);
        L.domainsInitOffset.assign(static_cast<size_t>(n), {});
        for (int i = 0; i < n; ++i) {
            const int type = ReadInt(pos, -1);
            pos += 4;
            const MultisolverDomainType* row = FindMultisolverDomainType(type);
            if (!row) throw V7plotException("domain id do not match!", 6);
            L.domainsIds[i] = type;
            for (const MultisolverItem* e = row->geometryItems; e->item != -1; ++e)
                L.domainsInitOffset[i].emplace(e->item, MSItemOffset{});
            if (type == 14)
                for (const MultisolverItem* e = GetBemEdgeList(); e->item != -1; ++e)
                    if (e->item >= msitem::NUMBER_OF_EDGES) L.domainsInitOffset[i].emplace(e->item, MSItemOffset{});
            BuildRelateItemList(L.relateItemList, type);
            for (const MultisolverItem* e = row->geometryItems; e->item != -1; ++e)
                pos = WalkItem(e->item, pos, -1, type, i);
        }
    }

    // The multisolver block of state ist starting at M; answers its length.
    int64_t StateBlock(int ist, int64_t M) {
        int64_t pos = M;
        auto& states = L.domainsStatesOffset[ist];
        for (int idx = 0; idx < n; ++idx) {
            const int type = L.domainsIds[idx];
            const MultisolverDomainType* row = FindMultisolverDomainType(type);
            MSDomainStateOffset& d = states[idx];
            d = MSDomainStateOffset{};
            if (row->stateItems) {
                for (const MultisolverItem* e = row->stateItems; e->item != -1; ++e)
                    d.itemOffset.emplace(e->item, MSItemOffset{});
                for (const MultisolverItem* e = row->stateItems; e->item != -1; ++e)
                    pos = WalkItem(e->item, pos, ist, type, idx);
            }
            const int64_t k = CountValue(msitem::SIZE_VARIABLE_COMPONENT, idx, ist);
            const int64_t flag =
                IsItemExist4Solver(msitem::SOLVER_FLAG, type) ? CountValue(msitem::SOLVER_FLAG, idx, ist) : 0;
            if (flag != 0) {
                const int64_t nodes = CountValue(msitem::NUMBER_OF_NODES, idx, ist);
                Need(pos, nodes * 12, ist);  // nodes < 2^31: no overflow
                pos += nodes * 12;
            }
            const int64_t nv = CountValue(msitem::NUMBER_OF_OUTPUT_VARS, idx, -1);
            if (nv > 0) {
                const int64_t at = L.domainsInitOffset[idx].at(msitem::ARRAY_OF_OUTPUT_VARS).offset;
                if (at < 0) v7raw::ThrowMalformed();
                std::vector<int32_t> codes(static_cast<size_t>(nv));  // already checked against the geometry
                const int fd = r.MyInitialSeek(0, at, "GetMultisolverItemArray");
                if (r.MyInitialRead(0, fd, codes.data(), 4 * nv, "GetMultisolverItemArray") != 4 * nv) v7raw::ThrowMalformed();
                for (int32_t code : codes) {
                    d.varOffset.emplace(code, pos);
                    const int64_t values = GetMSVarSize(code, k);
                    if (values > (INT64_MAX / 8)) Overrun(ist);
                    Need(pos, values * 4, ist);
                    pos += values * 4;
                }
            }
        }
        return pos - M;
    }
};

namespace {

// Where the domain geometry starts: after the extra element arrays of the first mesh.
int64_t DomainGeometryStart(const V7plotReaderImpRaw& r, const StateRecord& rec0) {
    const int64_t A = r.tenNodeSolids ? int64_t(std::abs(int64_t(r.controlBlock[cw::NUM_SOLIDS]))) * 8 : 0;
    const int64_t B = r.numShells8 > 0 ? int64_t(r.numShells8) * 20 : 0;
    const int64_t C = r.numSolids20 > 0 ? int64_t(r.numSolids20) * 52 : 0;
    const int64_t D = r.numSolids27 > 0 && r.controlBlock[cw::NUM_EXTRA_WORDS] != 0 && r.GetExtraControlWord(74) == 0 &&
                              r.GetExtraControlWord(75) == 0
                          ? int64_t(r.numSolids27) * 80
                          : 0;
    return rec0.geomExtraStart + A + B + C + D;
}

bool AnyAdaptiveDomain(const MultisolverLayout& L) {
    for (int t : L.domainsIds)
        if (IsAdaptiveDomain(t)) return true;
    return false;
}

// The states rebuilt from the end of the domain geometry, member by member. Built aside: the
// walk still reads the domain geometry through the old state 0.
struct DomainStateScan {
    MultisolverWalk& w;
    const bool anyAdaptive;
    const int64_t structural;  // bytes of a state before its domain blocks
    const int64_t blockAt;     // where the domain blocks start in a state
    std::vector<StateEntry> entries;
    int i = 0;  // the state walked now
    int64_t lastLen = 0;
    int64_t lastM = 0;

    // Without adaptive domains every state has the first one's shape, moved to its own blocks.
    void RepeatShape(int64_t M) {
        auto& now = w.L.domainsStatesOffset[i];
        const auto& before = w.L.domainsStatesOffset[i - 1];
        for (int idx = 0; idx < w.n; ++idx) {
            now[idx] = MSDomainStateOffset{};
            for (const auto& v : before[idx].varOffset) now[idx].varOffset.emplace(v.first, v.second + (M - lastM));
        }
    }

    // The length of state i at p, whose blocks start at M; -1 when they overrun the member.
    int64_t StateLength(int64_t p, int64_t M) {
        try {
            if (i == 0 || anyAdaptive) {
                w.Need(p, structural, i);
                return structural + w.StateBlock(i, M);
            }
            RepeatShape(M);
            return lastLen;
        } catch (const StateOverrun&) {
            return -1;
        }
    }

    // The states of member j from p on, until its end, an end marker or a state that does not fit.
    void ScanMember(int j, int64_t p, const StateEntry& first) {
        const int64_t bytes = w.r.familyFiles[j].layoutBytes;
        w.stateMember = j;
        while (p >= 0 && p + 4 <= bytes) {
            if (w.L.domainsStatesOffset.size() <= static_cast<size_t>(i))
                w.L.domainsStatesOffset.emplace_back(static_cast<size_t>(w.n));
            float time = 0.0f;
            if (!w.ReadTime(p, time) || time == kEndMarker) return;
            const int64_t M = p + blockAt;
            const int64_t len = StateLength(p, M);
            if (len <= 0 || static_cast<double>(time) >= 1.0e40 || time != time || p + len > bytes) return;
            StateEntry e{};
            e.stateStart = p;
            e.time = time;
            e.stateFileIndex = j;
            e.firstFile = j;
            e.mesh = first.mesh;
            e.numFiles = 1;
            entries.push_back(e);
            lastLen = len;
            lastM = M;
            p += len;
            ++i;
        }
    }
};

}  // namespace

void CalculateMSStatePointerNewFormat(V7plotReaderImpRaw& r, int n) {
    MultisolverLayout& L = r.multisolver;
    L = MultisolverLayout{};
    if (r.stateRecords.entries.empty()) return;
    const StateEntry first = r.stateRecords.entries[0];
    const StateRecord rec0 = r.stateRecords[0];
    const int64_t G0 = DomainGeometryStart(r, rec0);

    MultisolverWalk w{r, L, n};
    w.geomLimit = r.MeshFileBytes(0);
    // Each domain takes at least its type word.
    if (n < 0 || G0 > w.geomLimit || int64_t(n) > (w.geomLimit - G0) / 4) v7raw::ThrowMalformed();
    int64_t pos = G0;
    w.Geometry(pos);

    // A title section may follow the last domain.
    if (pos + 4 <= w.geomLimit) {
        const int fd = r.MyInitialSeek(0, pos, "CalculateMSStatePointerNewFormat");
        r.currentFd = fd;
        r.ReadTitleSection();
    }

    DomainStateScan scan{w, AnyAdaptiveDomain(L), r.CalculateStateSize(&r.controlBlock), 4 * rec0.stateEndOffset, {}};
    L.domainsStatesOffset.clear();
    const int firstMember = first.firstFile;
    for (int j = firstMember; j < r.numFamilyFiles; ++j) {
        if (j > firstMember && r.familyFiles[j].isAdaptiveMember) break;
        scan.ScanMember(j, j == firstMember ? first.stateStart + (pos - G0) : 0, first);
    }
    const int i = scan.i;
    L.domainsStatesOffset.resize(static_cast<size_t>(i));
    r.numStates = i;
    if (i == 0) {
        StateEntry e = first;
        e.stateStart = first.stateStart + (pos - G0);
        scan.entries.push_back(e);
    }
    r.stateRecords.entries.swap(scan.entries);
}
