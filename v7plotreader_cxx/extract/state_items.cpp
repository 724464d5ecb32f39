// States, times, new geometry, the global block of a state (model and per-part energies,
// velocities, masses) and the rigid walls.
#include <cstdint>
#include <cstring>
#include <vector>

#include "v7plotreader_cxx/extract/item_support.h"
#include "v7plotreader_cxx/extract/precision.h"
#include "v7plotreader_cxx/extract/user_numbers.h"

namespace zqextract {
namespace {

using RA = RawAccess;

template <class P>
void NumStates(const ItemCall& c) {
    PutInt<P>(c, RA::NumStates(c.reader));
}

template <class P>
void Times(const ItemCall& c) {
    // Without a buffer there is nowhere to write, so nothing is done. The caller sizes the buffer
    // from V7P_NUM_STATES, one value per state.
    if (!c.buffer) return;
    const int n = RA::NumStates(c.reader);
    for (int i = 0; i < n; ++i) {
        const typename P::Real t = RA::Time(c.reader, i);
        c.Put(sizeof t * i, &t, sizeof t);
    }
}

template <class P>
void NewGeom(const ItemCall& c) {
    // Without adaptivity the answer is 0 for any ist, which is not even checked.
    if (!RA::Adaptive(c.reader)) return PutInt<P>(c, 0);
    const int ist = c.param.ist;
    if (ist < 0) Fail("Adaptive model needs ist!", 3);
    CheckIstRange(c.reader, ist, "V7P_NEW_GEOM: ist exceeds range!");
    // A state opens a new geometry when it is its own init_geom. If states 5 to 9 share the mesh
    // written at 5, only state 5 answers 1.
    PutInt<P>(c, RA::State(c.reader, ist).init_geom == ist ? 1 : 0);
}

template <class P>
void NewGeomState(const ItemCall& c) {
    const int ist = c.param.ist;
    // Without adaptivity state 0 is consulted, yet the ist passed in still goes through the range
    // check below.
    int s = 0;
    if (RA::Adaptive(c.reader)) {
        if (ist == -1) Fail("Adaptive model needs ist!", 3);
        s = ist;
    }
    CheckIstRange(c.reader, ist, "V7P_NEW_GEOM_STATE: ist exceeds range!");
    // Answers the state where the mesh in use began: 5 for state 7 when states 5 to 9 share a
    // mesh.
    PutInt<P>(c, RA::State(c.reader, s).init_geom);
}

// Reads words [first, first + count) of the global block of state ist into `out` (P::Real
// each). A word past the block, whose length the state's control words give, is one the family
// does not store (code 8): a block of the model's values alone, or none. Only the words asked are
// read: the block's size comes from the file, and a damaged count made it huge. `count` is 1, or
// 3 for a velocity; the words pass through a local so that a failed read leaves the caller's
// buffer as it was.
template <class P>
void ReadGlobals(const ItemCall& c, int ist, std::int64_t first, int count, void* out, const char* notStored) {
    const auto& st = RA::State(c.reader, ist);
    // The end of the range may touch the end of the block: with 6 globals a velocity at words 3 to
    // 5 passes, while a part value, which starts at word 6 or later, is refused.
    if (first < 0 || first + count > st.numGlobals) Fail(notStored, 8);
    if (GlobalWordsHoldFieldPoints(c.reader))
        Fail("the global words of an acoustic field-point database hold its field-point ids!", 8);
    // Room for the largest count only, so a caller that passes more than 3 needs a larger array
    // here.
    typename P::Real words[3];
    // The globals begin one 4-byte word after the state's start, so word 3 lies at 4 + 4 * 3 = 16
    // past it.
    ReadStateReals<P>(c.reader, ist, RA::StateStart(st) + 4 + 4 * first, words, count, "ReadStateGlobals", "globals");
    const long long bytes = static_cast<long long>(sizeof(typename P::Real)) * count;
    zqcommon::Put(static_cast<char*>(out), 0, words, bytes);
}

template <class P>
void GlobalValue(const ItemCall& c) {
    const bool velocity = c.type == V7P_GLOBAL_VELOCITY;
    CheckIst(c.reader, c.param.ist, IstMessages{velocity ? "needs ist!" : "need ist!", "ist exceeds range!"});
    // The model's own values fill the first six words. A single value's index is its id's distance
    // from the kinetic energy, and the velocity takes words 3 to 5.
    const int first = velocity ? 3 : c.type - V7P_GLOBAL_KINETIC_ENERGY;
    ReadGlobals<P>(c, c.param.ist, first, velocity ? 3 : 1, c.buffer, "No global data in database!");
}

template <class P>
void NumParts(const ItemCall& c) {
    PutInt<P>(c, static_cast<std::int32_t>(PartCount(c.reader)));
}

template <class P>
void NumPartNames(const ItemCall& c) {
    PutInt<P>(c, RA::NumPartTitles(c.reader));
}

// A family without part titles holds no part names.
bool NoPartNames(V7plotReaderImpRaw& r, int, const V7P_Parameter&) { return !RA::HasPartTitles(r); }

template <class P>
void PartName(const ItemCall& c) {
    // A missing index is an error even in a family without titles; the range is checked only once
    // titles are known to exist.
    if (c.param.ipart < 0) Fail("needs ipart!", 3);
    if (NoPartNames(c.reader, c.type, c.param)) return;
    if (c.param.ipart >= RA::NumPartTitles(c.reader)) Fail("ipart exceeds range!", 3);
    if (RA::PartTitleDamaged(c.reader, c.param.ipart)) ThrowMalformed();
    // Copies the 80 bytes as stored and adds no terminating zero.
    c.Put(0, RA::PartTitleRecord(c.reader, c.param.ipart), 80);
}

template <class P>
void PartNameStruct(const ItemCall& c) {
    // Unlike PartName, which returns quietly, this item fails when the family has no titles.
    if (!RA::HasPartTitles(c.reader)) Fail("no data in database", 8);
    // 80 bytes of name, then the id in the precision's width.
    const std::size_t record = 80 + sizeof(typename P::Int);
    // All the titles are checked before the first one is written, so a damaged title leaves the
    // buffer untouched.
    for (int i = 0; i < RA::NumPartTitles(c.reader); ++i)
        if (RA::PartTitleDamaged(c.reader, i)) ThrowMalformed();
    for (int i = 0; i < RA::NumPartTitles(c.reader); ++i) {
        const char* title = RA::PartTitleRecord(c.reader, i);
        std::int32_t id;
        // The id is the four bytes right after the name. It is copied bytewise because the record
        // is a plain char pointer with no promise of alignment, then widened to the precision's
        // integer.
        std::memcpy(&id, title + 80, 4);
        const typename P::Int wide = id;
        c.Put(record * std::size_t(i), title, 80);
        c.Put(record * std::size_t(i) + 80, &wide, sizeof wide);
    }
}

template <class P>
void PartValue(const ItemCall& c) {
    const bool velocity = c.type == V7P_PART_VELOCITY;
    int p = c.param.ipart;
    // A positive user number takes precedence over ipart, which is then ignored.
    if (c.param.ipart_user > 0) p = GetPartIndex(c.reader, c.param.ipart_user);
    if (c.param.ist == -1 || p == -1)
        Fail(velocity ? "needs ist, ipart or ipart_user!" : "need ist, ipart or ipart_user!", 3);
    CheckIstRange(c.reader, c.param.ist, "ist exceeds range!");
    const std::int64_t slots = PartSlots(c.reader);
    if (p < 0 || p >= slots) Fail("ipart exceeds range!", 3);
    std::int64_t first;
    // Behind the six model words come arrays with one entry per slot: internal energy, kinetic
    // energy, then velocities of three words each. With 10 slots, part 2 has its internal energy
    // at word 8, its kinetic energy at 18 and its velocity at 2 * 10 + 3 * 2 + 6 = 32.
    switch (c.type) {
    case V7P_PART_INTERNAL_ENERGY:
    case V7P_PART_KINETIC_ENERGY: first = std::int64_t(c.type - V7P_PART_INTERNAL_ENERGY) * slots + p + 6; break;
    case V7P_PART_VELOCITY: first = 2 * std::int64_t(slots) + 3 * p + 6; break;
    default: first = std::int64_t(c.type - 202) * slots + p + 6; break;  // mass, hourglass
    }
    ReadGlobals<P>(c, c.param.ist, first, velocity ? 3 : 1, c.buffer, "No part data in database!");
}

// Words per rigid wall in the global block: 4, or 1 in files written before positions were.
int WordsPerWall(const V7plotReaderImpRaw& r) {
    // The integer division drops the last six digits of the version: 970123456 becomes 970 and
    // gives one word, 971000000 gives four. A file type of zero or less gives four whatever the
    // version.
    return (RA::Cw(r, cw::FILE_TYPE) > 0 && RA::Cw(r, cw::CODE_VERSION) / 1000000 < 971) ? 1 : 4;
}

int RigidWallCount(V7plotReaderImpRaw& r, int ist) {
    const std::int64_t parts = ReadSortArray(r, ist);
    // What remains after 6 model words and 7 per part belongs to the walls. With 84 globals, 10
    // parts and 4 words per wall that is (84 - 70 - 6) / 4 = 2 walls; a remainder is dropped.
    const std::int64_t w = (RA::Cw(r, cw::NUM_GLOBALS) - 7 * parts - 6) / WordsPerWall(r);
    // A block too short for the part values makes the difference negative, which counts as no
    // walls.
    return w < 0 ? 0 : static_cast<int>(w);  // at most control word 18
}

template <class P>
void NumRigidWalls(const ItemCall& c) {
    // Without adaptivity the count is taken for state 0 and ist is ignored.
    int ist = 0;
    if (RA::Adaptive(c.reader)) {
        ist = c.param.ist;
        if (ist < 0) Fail("V7P_NUM_RIGID_WALL: adaptive model needs ist!", 3);
        CheckIstRange(c.reader, ist, "V7P_NUM_RIGID_WALL: ist exceeds range!");
    }
    PutInt<P>(c, RigidWallCount(c.reader, ist));
}

template <class P>
void RigidWallForce(const ItemCall& c) {
    const char* range = "V7P_RIGID_WALL_FORCE: i_rigid_wall exceeds range!";
    if (c.param.ist == -1 || c.param.i_rigid_wall == -1) Fail("V7P_RIGID_WALL_FORCE needs ist, i_rigid_wall!", 3);
    CheckIstRange(c.reader, c.param.ist, "V7P_RIGID_WALL_FORCE: ist exceeds range!");
    const int walls = NestedInt(c.reader, V7P_NUM_RIGID_WALL, c.param);
    if (c.param.i_rigid_wall < 0 || c.param.i_rigid_wall >= walls) Fail(range, 3);
    const std::int64_t parts = ReadSortArray(c.reader, c.param.ist);
    // Wall forces follow the part values, one word per wall: with 10 parts, wall 1 is at 70 + 1 +
    // 6 = 77.
    ReadGlobals<P>(c, c.param.ist, 7 * parts + c.param.i_rigid_wall + 6, 1, c.buffer, "No rigid wall data in database!");
}

template <class P>
void RigidWallPosition(const ItemCall& c) {
    const char* range = "V7P_RIGID_WALL_POSITION: i_rigid_wall exceeds range!";
    if (c.param.ist == -1 || c.param.i_rigid_wall == -1) Fail("V7P_RIGID_WALL_POSITION needs ist, i_rigid_wall!", 3);
    CheckIstRange(c.reader, c.param.ist, "V7P_RIGID_WALL_POSITION: ist exceeds range!");
    const std::int64_t parts = ReadSortArray(c.reader, c.param.ist);
    // Files with one word per wall hold the force alone, so they are turned away before the walls
    // are counted.
    if (WordsPerWall(c.reader) == 1) Fail("No rigid wall position in database!", 8);
    const int walls = NestedInt(c.reader, V7P_NUM_RIGID_WALL, c.param);
    // No walls at all is reported as missing data, code 8, before the index test could call it a
    // range error.
    if (walls == 0) Fail("V7P_RIGID_WALL_FORCE: no rigidwall data!", 8);
    if (c.param.i_rigid_wall < 0 || c.param.i_rigid_wall >= walls) Fail(range, 3);
    // Positions lie behind the forces of all the walls, three words each. With 10 parts and 2
    // walls, wall 1 starts at 70 + 2 + 3 + 6 = 81 and ends at 83, the last word of an 84-word
    // block.
    ReadGlobals<P>(c, c.param.ist, 7 * parts + walls + 3 * c.param.i_rigid_wall + 6, 3, c.buffer,
                   "No rigid wall position in database!");
}

}  // namespace

template <class P>
void RegisterStateItems(ItemTable& t) {
    t.Set(V7P_NUM_STATES, &NumStates<P>);
    t.Set(V7P_TIMES, &Times<P>);
    t.Set(V7P_NEW_GEOM, &NewGeom<P>);
    t.Set(V7P_NEW_GEOM_STATE, &NewGeomState<P>);
    // GlobalValue works out the word from the id, so the ids in this range must keep the order of
    // the words in the block.
    t.SetRange(V7P_GLOBAL_KINETIC_ENERGY, V7P_GLOBAL_VELOCITY, &GlobalValue<P>);
    t.Set(V7P_NUM_PARTS, &NumParts<P>);
    t.Set(V7P_NUM_PART_NAME, &NumPartNames<P>);
    t.Set(V7P_PART_NAME, &PartName<P>);
    // Shares the test that PartName makes itself, so the table and the handler agree on when there
    // is no name to give.
    t.SetNothing(V7P_PART_NAME, V7P_PART_NAME, &NoPartNames);
    t.Set(V7P_PART_NAME_STRUCT, &PartNameStruct<P>);
    // PartValue also computes positions from ids; a type added to this range would land in its
    // default case.
    t.SetRange(V7P_PART_INTERNAL_ENERGY, V7P_PART_HOURGLASS, &PartValue<P>);
    t.Set(V7P_NUM_RIGID_WALL, &NumRigidWalls<P>);
    t.Set(V7P_RIGID_WALL_FORCE, &RigidWallForce<P>);
    t.Set(V7P_RIGID_WALL_POSITION, &RigidWallPosition<P>);
}

// Instantiates the registration, and with it the handlers above, for both precisions.
template void RegisterStateItems<SinglePrecision>(ItemTable&);
template void RegisterStateItems<DoublePrecision>(ItemTable&);

}  // namespace zqextract
