// Per-node thermal and contact results of a state: the optional blocks that follow the node
// coordinate block, each placed after the ones present before it.
#include <cstdint>
#include <cstring>
#include <string>

#include "v7plotreader_cxx/extract/item_support.h"
#include "v7plotreader_cxx/extract/precision.h"

namespace zqextract {
namespace {

using RA = RawAccess;

// Sizes of the blocks in words per node, from the control words.
struct Layout {
    int tempCode;            // control word 19 mod 10
    std::int64_t tempWords;  // temperatures and heat flux together: 1, 4, 6 or 0 per node
    std::int64_t rate;       // temperature rate: 1 or 0
    std::int64_t residual;   // residual force and moment: 6 or 0
    // Taken from the extra control words unnormalised: w78 counts three-word vectors per node,
    // while w79 and w81 enter the offsets directly as words per node.
    std::int64_t w78, w79, w81;
};

// The single source of block sizes for both the presence tests and the offsets, so the two cannot
// disagree. The temperature code is the last decimal digit only: a control word of 12 gives code 2
// and four words per node.
Layout LayoutOf(const V7plotReaderImpRaw& r) {
    Layout l;
    l.tempCode = RA::Cw(r, cw::TEMPERATURE_CODE) % 10;
    // Code 2 is one temperature plus three flux words, code 3 is three temperatures plus three
    // flux words. Codes above 3 count as no words, which also moves the later blocks forward.
    l.tempWords = l.tempCode == 1 ? 1 : l.tempCode == 2 ? 4 : l.tempCode == 3 ? 6 : 0;
    l.rate = GetDecimalDigit(RA::Cw(r, cw::NODAL_OUTPUT_DIGITS), 0) != 0 ? 1 : 0;
    l.residual = GetDecimalDigit(RA::Cw(r, cw::NODAL_OUTPUT_DIGITS), 1) != 0 ? 6 : 0;
    l.w78 = RA::Extra(r, cw::extra::NODE_PENETRATION_OUTPUT);
    l.w79 = RA::Extra(r, cw::extra::NODE_CONTACT_ENERGY_OUTPUT);
    l.w81 = RA::Extra(r, cw::extra::NODE_KINETIC_ENERGY_OUTPUT);
    return l;
}

struct ThermalItem {
    int type;
    const char* name;
    const char* absent;  // message (code 8) when the block is not stored
    // May be null, in which case BlockItem decides from the control word itself. A new row with a
    // null test would get the mass scaling rule.
    bool (*present)(const Layout&);
    std::int64_t (*offsetPerNode)(const Layout&);  // words per node before the block
    int width;                                     // words per node
    const char* caller;
    const char* array;
};

// Each offset adds up the blocks stored before the row's own: temperatures and flux, rate,
// residual, penetrations, contact energy, kinetic energy, mass scaling. With tempWords 4, rate 1,
// residual 6, w78 = 2 and w79 = 1, the kinetic energy starts 4 + 1 + 6 + 6 + 1 = 18 words per node
// in. A new block must be added to every offset behind it.
const ThermalItem kItems[] = {
    {V7P_NODE_HEAT_FLUX, "V7P_NODE_HEAT_FLUX", "No heat flux in v7plot", [](const Layout& l) { return l.tempCode > 1; },
     [](const Layout& l) -> std::int64_t { return l.tempCode == 3 ? 3 : 1; }, 3, "ReadStateNodalHeatFluxData",
     "nodal heat flux"},
    {V7P_NODE_MASS_SCALING, "V7P_NODE_MASS_SCALING", "No mass scaling in Database",
     nullptr,  // decided by control word 19 itself, below
     [](const Layout& l) -> std::int64_t { return l.tempWords + l.rate + l.residual + 3 * l.w78 + l.w79 + l.w81; }, 1,
     "ReadStateNodalMassingScalarData", "nodal massing scalar"},
    {V7P_NODE_TEMPERATURE_DIVIDE_TIME, "V7P_NODE_TEMPERATURE_DIVIDE_TIME", "No dTemp/dt in Database",
     [](const Layout& l) { return l.rate != 0; }, [](const Layout& l) -> std::int64_t { return l.tempWords; }, 1,
     "ReadStateNodalDT/dtData", "nodal DT/dt"},
    {V7P_NODE_RESIDUAL_FORCE, "V7P_NODE_RESIDUAL_FORCE", "No residual force in Database",
     [](const Layout& l) { return l.residual != 0; },
     [](const Layout& l) -> std::int64_t { return l.tempWords + l.rate; }, 3, "ReadStateNodalResidualData",
     "nodal residual"},
    {V7P_NODE_RESIDUAL_MOMENT, "V7P_NODE_RESIDUAL_MOMENT", "No residual moment in Database",
     [](const Layout& l) { return l.residual != 0; },
     [](const Layout& l) -> std::int64_t { return l.tempWords + l.rate + 3; }, 3, "ReadStateNodalResidualData",
     "nodal residual"},
    {V7P_NODE_PENETRATION, "V7P_NODE_PENETRATION", "No penetrations in Database",
     [](const Layout& l) { return l.w78 != 0; },
     [](const Layout& l) -> std::int64_t { return l.tempWords + l.rate + l.residual; }, 3,
     "ReadStateNodalPenetrationData", "nodal penetration"},
    {V7P_NODE_RELATIVE_PENETRATION, "V7P_NODE_RELATIVE_PENETRATION", "No relative penetrations in Database",
     [](const Layout& l) { return l.w78 >= 2; },
     [](const Layout& l) -> std::int64_t { return l.tempWords + l.rate + l.residual + 3; }, 3,
     "ReadStateNodalRelativePenetrationData", "nodal relative penetration"},
    {V7P_NODE_CONTACT_ENERGY_DENSITY, "V7P_NODE_CONTACT_ENERGY_DENSITY", "No contact energy density in Database",
     [](const Layout& l) { return l.w79 != 0; },
     [](const Layout& l) -> std::int64_t { return l.tempWords + l.rate + l.residual + 3 * l.w78; }, 1,
     "ReadStateNodalContactEnergyData", "nodal contact energy"},
    {V7P_NODE_KINETIC_ENERGY_DENSITY, "V7P_NODE_KINETIC_ENERGY_DENSITY", "No kinetic energy density in Database",
     [](const Layout& l) { return l.w81 == 1; },
     [](const Layout& l) -> std::int64_t { return l.tempWords + l.rate + l.residual + 3 * l.w78 + l.w79; }, 1,
     "ReadStateNodalKineticEnergyData", "nodal kinetic energy"},
};

// Falls back to the first row for an unknown type, but BlockItem is registered for exactly the
// types in the table, so its lookup finds a row.
const ThermalItem& ItemOf(int type) {
    for (const ThermalItem& it : kItems)
        if (it.type == type) return it;
    return kItems[0];
}

// The node range of the request (the buffer is sized by V7P_NUM_NODES, which honours it).
IdRange NodeRange(const ItemCall& c, std::int64_t numNodes) {
    return CheckIdRange(c.param, RangeRole::Data, [&] { return numNodes; });
}

// Answers every row of kItems with one routine: the row says whether the block is there, where it
// starts and how wide it is. A missing block is reported before the ist checks, so a file without
// the data gives code 8 even when ist is bad too.
template <class P>
void BlockItem(const ItemCall& c) {
    const ThermalItem& it = ItemOf(c.type);
    const Layout l = LayoutOf(c.reader);
    // Mass scaling is flagged by the digits above the last one: a control word of 12 means
    // temperature code 2 with mass scaling, a plain 2 means none.
    const bool present = it.present ? it.present(l) : RA::Cw(c.reader, cw::TEMPERATURE_CODE) >= 10;
    if (!present) Fail(it.absent, 8);
    const std::string name = it.name;
    if (c.param.ist < 0) Fail(name + " needs ist!", 3);
    CheckIstRange(c.reader, c.param.ist, name + ": ist exceeds range!");
    const auto& st = RA::State(c.reader, c.param.ist);
    const std::int64_t n = st.numNodes;
    const IdRange range = NodeRange(c, n);
    // Blocks lie one after another, each holding its quantity for all nodes, so the words per node
    // are multiplied by the full node count n and not by the requested count. With n = 100 and two
    // words per node before it, a block starts 200 words, or 800 bytes, behind the temperature
    // offset.
    std::int64_t base = RA::StateStart(st) + 4 * (RA::TemperatureOffset(st) + it.offsetPerNode(l) * n);
    // In this one combination the rate is not taken from behind the temperatures: the position is
    // replaced by the one three words per node past the velocity offset.
    if (c.type == V7P_NODE_TEMPERATURE_DIVIDE_TIME && l.tempCode == 1 && RA::Cw(c.reader, cw::COORD_FLAG) == 0)
        base = RA::StateStart(st) + 4 * (RA::VelocityOffset(st) + 3 * n);
    // A node range only shifts the start inside the block and shortens the read. For a three-word
    // item with first = 10 the read skips 30 words, or 120 bytes.
    const std::int64_t first = range.given ? range.first : 0;
    const std::int64_t count = range.given ? range.count : n;
    ReadStateReals<P>(c.reader, c.param.ist, base + 4 * it.width * first, c.buffer, it.width * count, it.caller,
                      it.array);
}

// Temperatures: one slot, or slot `ipt` of three.
struct TemperatureSlot {
    std::int64_t pos;
    std::int64_t count;
};

// Shared by the single and double temperature items, which differ only in the ist messages and the
// type they write. Missing data is reported first, then a bad ist, then a bad ipt.
TemperatureSlot LocateTemperature(const ItemCall& c, const IstMessages& msg) {
    const Layout l = LayoutOf(c.reader);
    if (l.tempCode == 0) Fail("No temperature in database!", 8);
    CheckIst(c.reader, c.param.ist, msg);
    int slot = 0;
    // Only code 3 stores three temperatures, so ipt is neither checked nor used for the other
    // codes.
    if (l.tempCode == 3) {
        if (c.param.ipt < 0 || c.param.ipt > 2) Fail("ipt exceeds range!", 3);
        slot = c.param.ipt;
    }
    const auto& st = RA::State(c.reader, c.param.ist);
    const std::int64_t n = st.numNodes;
    const IdRange range = NodeRange(c, n);
    const std::int64_t first = range.given ? range.first : 0;
    // Slots are stored whole, one behind the other: with n = 100, slot 2 and first = 5 the read
    // starts 205 words behind the temperature offset.
    return {RA::StateStart(st) + 4 * (RA::TemperatureOffset(st) + slot * n + first), range.given ? range.count : n};
}

template <class P>
void Temperature(const ItemCall& c) {
    const TemperatureSlot s = LocateTemperature(c, kPlainIst);
    ReadStateReals<P>(c.reader, c.param.ist, s.pos, c.buffer, s.count, "ReadStateNodalData", "nodal temperature");
}

template <class P>
void TemperatureDouble(const ItemCall& c) {
    const TemperatureSlot s = LocateTemperature(c, NamedIst("V7P_NODE_TEMPERATURE"));
    ReadStateDoubles(c.reader, c.param.ist, s.pos, c.buffer, s.count, "ReadStateNodalData", "nodal temperature");
}

}  // namespace

// One handler serves all table rows and finds its row again through the request's type, so a new
// block item needs a row in kItems and no registration of its own.
template <class P>
void RegisterThermalItems(ItemTable& t) {
    t.Set(V7P_NODE_TEMPERATURE, &Temperature<P>);
    t.Set(V7P_NODE_TEMPERATURE_DOUBLE, &TemperatureDouble<P>);
    for (const ThermalItem& it : kItems) t.Set(it.type, &BlockItem<P>);
}

template void RegisterThermalItems<SinglePrecision>(ItemTable&);
template void RegisterThermalItems<DoublePrecision>(ItemTable&);

}  // namespace zqextract
