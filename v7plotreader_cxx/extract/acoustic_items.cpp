// Acoustic result families and the eigenvector items. An acoustic family keeps the ordinary
// layout and parks its quantities in ordinary slots: one word of each node's velocity or
// acceleration triple, six words per field point in each shell record, field-point ids in the
// global words. Each node item is a row of one table (kind, block, slot, texts); the eigenvector
// items are the node items under other names.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <zqreader/datatypes.h>

#include "v7plotreader_cxx/extract/element_support.h"
#include "v7plotreader_cxx/extract/item_support.h"
#include "v7plotreader_cxx/extract/precision.h"

namespace zqextract {
namespace {

using RA = RawAccess;

enum class NodeBlock { Velocity, Acceleration };

// One node quantity of an acoustic kind: where it lies and how its kind words a refusal.
struct AcousticNodeItem {
    int first, last;  // values sharing block and texts; the slot is value - first
    int fileType;     // control word 11 of the kind
    NodeBlock block;
    const char* prefix;  // "<prefix> doesn't exist!", "<prefix> needs ist!", "<prefix>: ist exceeds range!"
    int missingCode;     // code of the missing-ist refusal
    bool fieldPoint;     // the state is chosen by field point and step
};

const AcousticNodeItem kNodeItems[] = {
    {V7P_ACS_ACOUSTIC_PRESSURE_REAL, V7P_ACS_ACOUSTIC_INTENSITY, 26, NodeBlock::Velocity, "V7P_ACS data", 3, false},
    {V7P_ACS_SOUND_PRESSURE_LEVEL_dB, V7P_ACS_NORMAL_VELOCITY_IMAGINARY, 26, NodeBlock::Acceleration, "V7P_ACS data", 3,
     false},
    {V7P_ATV_ACOUSTIC_PRESSURE_REAL, V7P_ATV_SOUND_PRESSURE_LEVEL_dB, 27, NodeBlock::Velocity, "V7P_ATV data", 3, true},
    {V7P_EIGV_AC_ACOUSTIC_PRESSURE_REAL, V7P_EIGV_AC_ACOUSTIC_PRESSURE_REAL, 28, NodeBlock::Velocity,
     "V7P_EIGV_AC data", 2, false},
    {V7P_ERP_NORMAL_VELOCITY_REAL, V7P_ERP_NORMAL_VELOCITY_ABSOLUTE, 29, NodeBlock::Velocity, "V7P_ERP data", 3, false},
    {V7P_ERP_ACOUSTIC_INTENSITY, V7P_ERP_ACOUSTIC_ERP_DENSITY, 29, NodeBlock::Acceleration, "V7P_ERP data", 3, false},
    {V7P_ACP_ACOUSTIC_PRESSURE_REAL, V7P_ACP_ACOUSTIC_INTENSITY, 30, NodeBlock::Velocity, "V7P_ACP data", 3, false},
    {V7P_ACP_SOUND_PRESSURE_LEVEL_dB, V7P_ACP_SOUND_PRESSURE_LEVEL_dB, 30, NodeBlock::Acceleration, "V7P_ACP data", 3,
     false},
};

const AcousticNodeItem& NodeItemOf(int type) {
    for (const AcousticNodeItem& m : kNodeItems)
        if (type >= m.first && type <= m.last) return m;
    return kNodeItems[0];
}

constexpr int kAtv = 27;
constexpr int kAcc = 31;

bool IsKind(const V7plotReaderImpRaw& r, int fileType) { return RA::Cw(r, cw::FILE_TYPE) == fileType; }

// A stored float id truncated toward zero. Words no integer of the reader's width can hold (NaN,
// infinities, huge values from a damaged file) saturate instead of overflowing the conversion.
template <class P>
std::int64_t TruncateId(typename P::Real v) {
    using Int = typename P::Int;
    if (std::isnan(v)) return 0;
    const long double lo = static_cast<long double>(std::numeric_limits<Int>::min());
    const long double hi = static_cast<long double>(std::numeric_limits<Int>::max());
    const long double x = std::trunc(static_cast<long double>(v));
    if (x <= lo) return std::numeric_limits<Int>::min();
    if (x >= hi) return std::numeric_limits<Int>::max();
    return static_cast<std::int64_t>(x);
}

// The first `n` global words of state ist (after its time word) as ids. Read whatever the
// number of states: a one-state family keeps its field point.
template <class P>
std::vector<std::int64_t> GlobalIds(V7plotReaderImpRaw& r, int ist, std::int64_t n) {
    std::vector<std::int64_t> ids;
    if (n <= 0) return ids;
    CheckBlockSize(r, n);  // a damaged count allocates nothing
    const StateRecord s = RA::State(r, ist);
    std::vector<typename P::Real> words(static_cast<std::size_t>(n));
    ReadStateReals<P>(r, ist, RA::StateStart(s) + 4, words.data(), n, "ReadStateGlobals", "globals");
    ids.reserve(words.size());
    for (const auto v : words) ids.push_back(TruncateId<P>(v));
    return ids;
}

// ATV: the successive distinct first global words over the states, a leading id 0 uncounted.
template <class P>
std::vector<std::int64_t> AtvFieldPoints(V7plotReaderImpRaw& r) {
    std::vector<std::int64_t> out;
    std::int64_t previous = 0;
    for (int s = 0; s < RA::NumStates(r); ++s) {
        const bool hasGlobal = RA::State(r, s).numGlobals > 0;
        const std::int64_t id = hasGlobal ? GlobalIds<P>(r, s, 1)[0] : 0;
        if (id != previous) {
            out.push_back(id);
            previous = id;
        }
    }
    return out;
}

// ACC: control word 36 ids from the global words of state 0. More ids than that state holds
// words (or ids without a state to hold them) describe a damaged family.
template <class P>
std::vector<std::int64_t> AccFieldPoints(V7plotReaderImpRaw& r) {
    const std::int64_t f = RA::Cw(r, cw::SHELL_IPT_CODE);
    if (f <= 0) return {};
    const std::int64_t available = RA::NumStates(r) > 0 ? RA::State(r, 0).numGlobals : 0;
    if (f > available) ThrowMalformed();
    return GlobalIds<P>(r, 0, f);
}

// Position of the first id equal to `wanted`; -1 when none is.
std::int64_t Position(const std::vector<std::int64_t>& ids, std::int64_t wanted) {
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == wanted) return static_cast<std::int64_t>(i);
    return -1;
}

// One slot of the node block of `state` for the requested nodes (all, or idmin..idmax).
template <class P>
void ReadNodeSlot(const ItemCall& c, int state, NodeBlock block, int slot) {
    using T = typename P::Real;
    V7plotReaderImpRaw& r = c.reader;
    V7P_Parameter p(c.param);
    p.ist = state;
    const IdRange range = CheckIdRange(p, RangeRole::Data, [&] {
        V7P_Parameter whole(p);
        whole.idmin = whole.idmax = -1;
        return NestedInt(r, V7P_NUM_NODES, whole);
    });
    if (!RA::NodeBlockStored(r, block == NodeBlock::Velocity ? 1 : 2)) return;
    const StateRecord s = RA::State(r, state);
    const std::int64_t nodes = s.numNodes;
    const std::int64_t first = range.given ? range.first : 0;
    const std::int64_t count = range.given ? std::min<std::int64_t>(range.count, nodes - first) : nodes;
    if (count <= 0) return;
    const std::int64_t offset = block == NodeBlock::Velocity ? RA::VelocityOffset(s) : RA::AccelerationOffset(s);
    const auto words = LazyStateReals<P>(r, state, offset + 3 * first, 3 * count, "ReadNode", "");
    FillBuffer<T>(c, count, [&](T* out) {
        CheckPick(PickCopy(ForAnswer(words.data(), c.request), static_cast<long long>(words.size()), count,
                           RecordWindow{3, slot, 1}, nullptr, out));
    });
}

template <class P>
void NodeItemBody(const ItemCall& c) {
    V7plotReaderImpRaw& r = c.reader;
    const AcousticNodeItem& m = NodeItemOf(c.type);
    const std::string prefix = m.prefix;
    const int slot = c.type - m.first;
    if (!IsKind(r, m.fileType)) Fail(prefix + " doesn't exist!", 8);
    const V7P_Parameter& p = c.param;
    if (!m.fieldPoint) {
        if (p.ist == -1) Fail(prefix + " needs ist!", m.missingCode);
        CheckIstRange(r, p.ist, prefix + ": ist exceeds range!");
        return ReadNodeSlot<P>(c, p.ist, m.block, slot);
    }
    if (p.ist == -1 || p.ifieldpoint == -1) Fail(prefix + " needs ist, ifieldpoint!", 3);
    const std::vector<std::int64_t> ids = AtvFieldPoints<P>(r);
    if (ids.empty()) Fail(prefix + " doesn't have field points!", 8);
    const std::int64_t perPoint = RA::NumStates(r) / static_cast<std::int64_t>(ids.size());
    if (p.ist > perPoint - 1 || p.ist < -1) Fail(prefix + ": ist exceeds range!", 3);
    const std::int64_t at = Position(ids, p.ifieldpoint);
    if (at < 0) Fail(prefix + ": ifieldpoint exceeds range!", 3);
    ReadNodeSlot<P>(c, static_cast<int>(at * perPoint + p.ist), m.block, slot);
}

template <class P>
void AtvCount(const ItemCall& c) {
    if (!IsKind(c.reader, kAtv)) Fail("V7P_ATV_NUM_FIELD_POINT doesn't exist!", 8);
    PutInt<P>(c, static_cast<std::int64_t>(AtvFieldPoints<P>(c.reader).size()));
}

template <class P>
void AtvIds(const ItemCall& c) {
    if (!IsKind(c.reader, kAtv)) Fail("V7P_ATV_FIELD_POINTS doesn't exist!", 8);
    const std::vector<std::int64_t> ids = AtvFieldPoints<P>(c.reader);
    WriteIds<P>(c, ids, 0, static_cast<std::int64_t>(ids.size()));
}

template <class P>
void AccCount(const ItemCall& c) {
    if (!IsKind(c.reader, kAcc)) Fail("V7P_ACC_NUM_FIELD_POINT doesn't exist!", 8);
    PutInt<P>(c, RA::Cw(c.reader, cw::SHELL_IPT_CODE));
}

template <class P>
void AccIds(const ItemCall& c) {
    if (!IsKind(c.reader, kAcc)) Fail("V7P_ACC_FIELD_POINTS doesn't exist!", 8);
    const std::vector<std::int64_t> ids = AccFieldPoints<P>(c.reader);
    WriteIds<P>(c, ids, 0, static_cast<std::int64_t>(ids.size()));
}

// One word of a field point's six in every shell record; rigid shells have no record and
// answer 0.
template <class P>
void AccShell(const ItemCall& c) {
    using T = typename P::Real;
    V7plotReaderImpRaw& r = c.reader;
    const V7P_Parameter& p = c.param;
    if (!IsKind(r, kAcc)) Fail("V7P_ACC_SHELL data doesn't exist!", 8);
    if (p.ist == -1 || p.ifieldpoint == -1) Fail("V7P_ACC_SHELL needs ist, ifieldpoint!", 3);
    CheckIstRange(r, p.ist, "V7P_ACC_SHELL: ist exceeds range!");
    const std::int64_t at = Position(AccFieldPoints<P>(r), p.ifieldpoint);
    if (at < 0) Fail("V7P_ACC_SHELL: ifieldpoint exceeds range!", 2);
    const StateRecord s = RA::State(r, p.ist);
    const long long width = RA::ShellWords(s);
    // A field point owns words 6p..6p+2 of the record; a record too short for them is damaged.
    if (6 * at + 2 >= width) ThrowMalformed();
    const long long shells = s.numShells > 0 ? s.numShells : 0;
    if (shells == 0) return;
    const SkipList skip = RigidShellSkips(c, p.ist);
    const SkipList* sk = skip.empty() ? nullptr : &skip;
    const auto block = LazyStateReals<P>(r, p.ist, s.shellOffset, StoredRecords(shells, sk) * width,
                                         "ReadStateShellStressData", "frequency domain state stress data");
    const RecordWindow w{width, 6 * at + (c.type - V7P_ACC_SHELL_ACOUSTIC_PRESSURE_CONTRIBUTION_REAL), 1};
    FillBuffer<T>(c, shells, [&](T* out) {
        CheckPick(
            PickCopy(ForAnswer(block.data(), c.request), static_cast<long long>(block.size()), shells, w, sk, out));
    });
}

// ---- eigenvector items: the node items under other names ----

int EigenvectorTwin(int type) {
    switch (type) {
    case V7P_EIGV_NODE_COORDINATES: return V7P_NODE_COORDINATES;
    case V7P_EIGV_NODE_VELOCITIES: return V7P_NODE_VELOCITIES;
    case V7P_EIGV_NODE_ACCELERATIONS: return V7P_NODE_ACCELERATIONS;
    case V7P_EIGV_NODE_COORDINATES_DOUBLE: return V7P_NODE_COORDINATES_DOUBLE;
    case V7P_EIGV_NODE_VELOCITIES_DOUBLE: return V7P_NODE_VELOCITIES_DOUBLE;
    default: return V7P_NODE_ACCELERATIONS_DOUBLE;
    }
}

void EigenvectorCount(const ItemCall& c) { Nested(c.reader, V7P_NUM_NODES, c.buffer, c.param); }

void EigenvectorNodes(const ItemCall& c) {
    static const IstMessages msg{" needs ist!", " ist exceeds range!"};
    CheckIst(c.reader, c.param.ist, msg);
    Nested(c.reader, EigenvectorTwin(c.type), c.buffer, c.param);
}

}  // namespace

template <class P>
void RegisterAcousticItems(ItemTable& t) {
    for (const AcousticNodeItem& m : kNodeItems) t.SetRange(m.first, m.last, &NodeItemBody<P>);
    t.Set(V7P_ATV_NUM_FIELD_POINT, &AtvCount<P>);
    t.Set(V7P_ATV_FIELD_POINTS, &AtvIds<P>);
    t.Set(V7P_EIGV_NUM_NODES, &EigenvectorCount);
    t.SetRange(V7P_EIGV_NODE_COORDINATES, V7P_EIGV_NODE_ACCELERATIONS_DOUBLE, &EigenvectorNodes);
    t.SetNothing(V7P_EIGV_NODE_COORDINATES, V7P_EIGV_NODE_ACCELERATIONS_DOUBLE,
                 [](V7plotReaderImpRaw& r, int type, const V7P_Parameter& param) {
                     return NothingAs(r, EigenvectorTwin(type), param);
                 });
    t.Set(V7P_ACC_NUM_FIELD_POINT, &AccCount<P>);
    t.Set(V7P_ACC_FIELD_POINTS, &AccIds<P>);
    t.SetRange(V7P_ACC_SHELL_ACOUSTIC_PRESSURE_CONTRIBUTION_REAL,
               V7P_ACC_SHELL_ACOUSTIC_PRESSURE_CONTRIBUTION_PERCENTAGE, &AccShell<P>);
}

template void RegisterAcousticItems<SinglePrecision>(ItemTable&);
template void RegisterAcousticItems<DoublePrecision>(ItemTable&);

}  // namespace zqextract
