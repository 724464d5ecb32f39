// Opens a plot family made of the input bytes and asks the single-precision items, each with
// the buffer a caller sizes from the item's count (or its stated length, where larger): no
// request may read or write outside it, and each answer holds to the invariant (room_oracle.h
// AskStated).
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <zqreader/datatypes.h>
#include <zqreader/exceptions.h>
#include <zqreader/records.h>

#include "fuzz/room_oracle.h"
#include "fuzz/scratch_family.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "v7plotreader_cxx/extract/item_table.h"

namespace {

// The file the input becomes, in a folder of this process's own, removed at exit.
const std::string& BasePath() {
    // Built on the first call and kept for the whole run, so each input overwrites the same file
    // and the returned reference stays valid.
    static ScratchFamily scratch("/tmp/zq_fuzz_extract_XXXXXX");
    return scratch.base;
}

// The largest request made, 16 MiB. With 12-byte records that allows 1,398,101 of them; a larger
// count is skipped rather than cut down, because a shortened buffer would no longer match the
// count.
constexpr std::int64_t kMaxBytes = 1 << 24;
// Up to 1 MiB a request gets an allocation of its own, so ASan can see an access on either side of
// it. Above that the arena is used.
constexpr std::size_t kOwnBytes = 1 << 20;

// Asks `type` into a buffer of `count` x `width` bytes, under the room oracle (room_oracle.h);
// refused requests are fine. Small buffers are allocated per request (guarded at both ends). Large ones are the
// tail of one arena kept for the whole run: allocating and freeing megabytes per request under
// ASan made the harness, not the reader, take most of the run. The buffers are not zeroed, for
// the same reason.
void Ask(V7plotReaderImpRaw& r, int type, std::int64_t count, std::int64_t width, const V7P_Parameter& p) {
    // A count of -1 is how Count reports a refusal, so items whose count is refused are not asked.
    // A count of 0 goes on and is given at least one byte of room.
    if (count < 0 || count * width > kMaxBytes) return;
    const zqtest::StatedAnswer stated = fuzzroom::Stated(&r, type, p, false, true);
    const std::size_t bytes =
        fuzzroom::RoomFor(stated, static_cast<std::size_t>(count * width > 0 ? count * width : 1), kMaxBytes);
    // No room means the oracle leaves this request out, so the reader is not called.
    if (bytes == 0) return;
    static const std::unique_ptr<char[]> arena(new char[kMaxBytes + fuzzroom::kGuard]);
    std::unique_ptr<char[]> own(bytes <= kOwnBytes ? new char[bytes + fuzzroom::kGuard] : nullptr);
    // A large buffer is placed so that its guard ends exactly where the arena ends: 2 MiB starts
    // at offset 14 MiB. Writing past the guard then leaves the allocation, where ASan notices.
    // This needs bytes to be at most kMaxBytes, or the offset would wrap.
    char* buf = own ? own.get() : arena.get() + (kMaxBytes - bytes);
    fuzzroom::AskStated(stated, type, buf, bytes, true, [&](char* b) {
        return r.GetData(static_cast<V7P_DataType>(type), b, p, false);
    });
}

// Reads a 4-byte count and widens it, so that callers multiply in 64 bits. Items that answer with
// 8 bytes must not be asked through here, since they would write past n; those are read into an
// std::int64_t where they are needed.
std::int64_t Count(V7plotReaderImpRaw& r, int type, const V7P_Parameter& p) {
    // Starting at -1 makes an item that returns without writing look the same as a refused one,
    // and Ask then skips the array it would have sized.
    std::int32_t n = -1;
    try {
        r.GetData(static_cast<V7P_DataType>(type), reinterpret_cast<char*>(&n), p, false);
    } catch (const V7plotException&) {
        return -1;
    }
    return n;
}

// The interface-force items and their fluid-structure and blast views (each view's n-th item
// sized as the interface-force item it forwards to or as a segment word).
void AskInterfaceForce(V7plotReaderImpRaw& r, const V7P_Parameter& p) {
    const std::int64_t states = Count(r, INF_NUM_STATES, p);
    const std::int64_t nodes = Count(r, INF_NUM_NODES, p);
    const std::int64_t segments = Count(r, INF_NUM_SEGMENTS, p);
    // The name and value of a variable are asked through this copy, so the index does not reach
    // the other requests, which keep using p.
    V7P_Parameter var(p);
    var.index_var_inf = 1;
    for (int base : {INF_NUM_STATES, FSIFOR_NUM_STATES, BLSTFOR_NUM_STATES, FSIFOR2_NUM_STATES}) {
        // Row n gives the count and the bytes per record of item base + n, the same for all four
        // bases. With 100 nodes, row 3 asks for 100 x 12 = 1200 bytes; if the node count was
        // refused, the rows that use it are skipped.
        const std::int64_t sizes[14][2] = {{1, 4},      {states, 4}, {1, 4},         {nodes, 12},  {nodes, 4},
                                           {nodes, 12}, {nodes, 12}, {nodes, 12},    {nodes, 24},  {nodes, 24},
                                           {nodes, 24}, {1, 4},      {segments, 36}, {segments, 4}};
        for (int n = 0; n < 14; ++n) Ask(r, base + n, sizes[n][0], sizes[n][1], p);
    }
    for (int type : {INF_NUM_VAR, INF_NUM_CHARACTERS_OF_VAR_NAME}) Ask(r, type, 1, 4, p);
    Ask(r, INF_VAR_LIST, Count(r, INF_NUM_VAR, p), 4, p);
    Ask(r, INF_VAR_NAME, Count(r, INF_NUM_CHARACTERS_OF_VAR_NAME, p), 1, var);
    Ask(r, INF_VAR_VALUE, segments, 4, var);
    // The four nodal force items take three 4-byte values per segment, the others in this range
    // one.
    for (int type = INF_INTERFACE_PRESSURE; type <= INF_SURFACE_ENERGY_DENSITY; ++type)
        Ask(r, type, segments, type >= INF_N1_INTERFACE_FORCE && type <= INF_N4_INTERFACE_FORCE ? 12 : 4, p);
    // This count is answered in 8 bytes, so it bypasses Count. It stays -1 when refused, which
    // makes the request below a no-op.
    std::int64_t block = -1;
    try {
        r.GetData(INF_NUM_SEGMENT_STATE_DATA, reinterpret_cast<char*>(&block), p, false);
    } catch (const V7plotException&) {}
    Ask(r, INF_SEGMENT_STATE_DATA, block, 4, p);
    // The range covers three separate groups of per-segment items. The condition passes over the
    // ids between them, which are not sized by the segment count.
    for (int type = FSIFOR_NORMAL_INTERFACE_PRESSURE; type <= FSIFOR2_VZ_P; ++type)
        if (type <= FSIFOR_Z_INTERFACE_VELOCITY ||
            (type >= BLSTFOR_EFFECTIVE_PRESSURE && type <= BLSTFOR_Z_VELOCITY_OF_BLAST_WIND) ||
            type >= FSIFOR2_PRESSURE)
            Ask(r, type, segments, 4, p);
}

// The DES, CPM, road-surface and ALE items, each with the buffer its count item sizes.
void AskParticleSections(V7plotReaderImpRaw& r, const V7P_Parameter& given) {
    // A working copy: the selectors changed below must not leak into the requests AskAll makes
    // afterwards.
    V7P_Parameter p(given);
    p.ides = 0;
    p.isurface = 0;
    p.id_fluid_group = 1;
    for (int type = V7P_HAS_ALE; type <= V7P_2D_ALE_HAS_SPECIES_MASS; ++type) Ask(r, type, 1, 1, p);
    for (int type : {V7P_HAS_DES_DATA, V7P_HAS_CPM_DATA}) Ask(r, type, 1, 1, p);
    for (int type : {394, 395, 396, 397, 398, 399, 401, 403, 405, 410, 411, 412, 415, 418,
                     421, 422, 423, 424, 428, 771, 772, 875, 877, 879, 881, 883, 885, 887})
        Ask(r, type, 1, 4, p);
    // Each of these lists has its count in the id just before it: item 400 is sized by item 399,
    // at 20 bytes a record.
    for (int list : {400, 402, 404, 406, 413, 416, 419}) Ask(r, list, Count(r, list - 1, p), 20, p);
    Ask(r, V7P_DES_NODAL_MAT_RADIUS_MASS_INERTIA, Count(r, V7P_NUM_DES_ELEM_IN_GEOM, p), 20, p);
    const char* names[] = {"Radius", "Vol", "Y", "Pres", "p"};
    for (const char* name : names) {
        // Every name is tried on all the sections, so the reader also meets names that a section
        // may not know.
        p.var_name = name;
        Ask(r, V7P_DES_DATA_IN_STATE, Count(r, V7P_NUM_DES_ELEM_IN_STATE, p), 4, p);
        Ask(r, V7P_CPM_GEOM_DATA, Count(r, V7P_NUM_CPM_PARTICLE_IN_GEOM, p), 4, p);
        Ask(r, V7P_CPM_STATE_DATA, Count(r, V7P_NUM_CPM_PARTICLE_IN_STATE, p), 4, p);
        Ask(r, V7P_CPM_STATE_GEOM_DATA, Count(r, V7P_NUM_CPM_PARTICLE_IN_GEOM, p), 4, p);
    }
    p.var_name = given.var_name;
    const std::int64_t roadNodes = Count(r, V7P_NUM_NODES_IN_RIGID_ROAD_SURFACE, p);
    Ask(r, V7P_NODE_IDS_IN_RIGID_ROAD_SURFACE, roadNodes, 4, p);
    Ask(r, V7P_NODE_COORDINATES_IN_RIGID_ROAD_SURFACE, roadNodes, 12, p);
    Ask(r, V7P_SURFACE_IDS_IN_RIGID_ROAD_SURFACE, Count(r, V7P_NUM_SURFACES_IN_RIGID_ROAD_SURFACE, p), 4, p);
    // The segment count is asked again for each surface, because the count and the connectivity
    // must be asked with the same isurface for the buffer to fit.
    for (int surface : {0, 1}) {
        p.isurface = surface;
        Ask(r, V7P_SEGMENT_CONNECTIVITY_OF_SURFACE_IN_RIGID_ROAD_SURFACE,
            Count(r, V7P_NUM_SEGMENTS_OF_SURFACE_IN_RIGID_ROAD_SURFACE, p), 16, p);
    }
    Ask(r, V7P_RGSURF_STATE_DATA, Count(r, V7P_MOTION_IN_RIGID_ROAD_SURFACE, p), 4, p);
    Ask(r, V7P_ALE_MATERIAL_IDS, Count(r, V7P_ALE_NUM_FLUID_PART, p), 4, p);
    const std::int64_t solids = Count(r, V7P_NUM_SOLID, p), shells = Count(r, V7P_NUM_SHELL, p);
    for (int group : {1, 2}) {
        p.id_fluid_group = group;
        for (int type = V7P_ALE_DENSITY; type <= V7P_ALE_SPECIES_MASS; ++type) Ask(r, type, solids, 4, p);
        for (int type = V7P_2D_ALE_DENSITY; type <= V7P_2D_ALE_SPECIES_MASS; ++type) Ask(r, type, shells, 4, p);
    }
    // Counts and blocks alternate in this id range, hence the step of 2 and the count at block -
    // 1.
    for (int block = V7P_DES_EXTENDED_CONTROL; block <= V7P_CPM_STATE_GEOM_ALL_DATA; block += 2)
        Ask(r, block, Count(r, block - 1, p), 4, p);
}

void AskAll(V7plotReaderImpRaw& r, const V7P_Parameter& p) {
    AskParticleSections(r, p);
    for (int type : {0, 1}) Ask(r, type, 80, 1, p);
    for (int type = 2; type <= 41; ++type) Ask(r, type, 1, 4, p);
    for (int type : {103, 104, 105, 106, 127, 174, 185, 186, 187, 188, 189, 193, 194, 195,
                     196, 197, 199, 201, 210, 211, 889, 890, 895, 897, 898, 899, 902})
        Ask(r, type, 3, 4, p);
    for (int type = 132; type <= 161; ++type) Ask(r, type, 1, 1, p);
    for (int type : {198, 206, 212}) Ask(r, type, 3, 4, p);
    for (int type : {202, 204, 205, 207, 208}) Ask(r, type, 80, 1, p);
    Ask(r, 903, 512, 1, p);
    Ask(r, V7P_TIMES, Count(r, V7P_NUM_STATES, p), 4, p);
    Ask(r, V7P_PART_IDS, Count(r, V7P_NUM_PARTS, p), 4, p);
    Ask(r, V7P_PART_NAME_STRUCT, Count(r, V7P_NUM_PART_NAME, p), 84, p);
    const std::int64_t nodes = Count(r, V7P_NUM_NODES, p);
    for (int type : {214, 228, 229, 230, 231, 219, 222, 223, 224, 225}) Ask(r, type, nodes, 12, p);
    for (int type : {215, 232, 233, 234}) Ask(r, type, nodes, 24, p);
    for (int type : {216, 217, 220, 221, 226, 227}) Ask(r, type, nodes, 4, p);
    Ask(r, 218, nodes, 8, p);
    const std::int64_t bodies = Count(r, 431, p);
    Ask(r, 434, bodies, 4, p);
    Ask(r, 437, bodies, 96, p);
    Ask(r, 438, bodies, 192, p);
    // The count in 432 and the list in 435 are asked with the same body selected, otherwise the
    // list could be longer than its buffer.
    V7P_Parameter body(p);
    body.i_rigid_body = 0;
    Ask(r, 435, Count(r, 432, body), 4, body);
    Ask(r, 436, Count(r, 433, p), 4, p);
    Ask(r, 892, Count(r, 891, p), 4, p);
    Ask(r, 896, Count(r, 895, p), 4, p);
    Ask(r, 900, Count(r, 898, p), 4, p);
    // The size is a product of two counts. Without the clamp, two refusals would give -1 x -1 = 1
    // and pass for a real size; with it the product is 0, and a refused 898 beside a valid 899
    // stays negative and is skipped.
    Ask(r, 901, Count(r, 898, p) * std::max<std::int64_t>(Count(r, 899, p), 0), 1, p);
    // This item answers in 8 bytes and already gives a length in bytes, so the section is asked
    // with a width of 1. Ten 4-byte words answer 40.
    std::int64_t section = -1;
    try {
        r.GetData(V7P_NUM_USER_NUMBER_ALL_DATA, reinterpret_cast<char*>(&section), p, false);
    } catch (const V7plotException&) {}
    Ask(r, 894, section, 1, p);
    // Acoustic and eigenvector results (answers of at most 8 bytes a value).
    for (int type : {744, 749, 766}) Ask(r, type, 1, 4, p);
    Ask(r, 745, Count(r, 744, p), 4, p);
    Ask(r, 767, Count(r, 766, p), 4, p);
    // 744, 745 and 749 were asked above with sizes of their own. Items 750 to 755 need 24 bytes
    // per node, three values of 8 bytes.
    for (int type = 738; type <= 765; ++type)
        if (type != 744 && type != 745 && type != 749) Ask(r, type, nodes, type >= 750 && type <= 755 ? 24 : 4, p);
    for (int type = 768; type <= 770; ++type) Ask(r, type, Count(r, V7P_NUM_SHELL, p), 4, p);
    AskInterfaceForce(r, p);
}

// The multisolver items of the first domains, each array sized by the count a host sizes it by.
void AskDomains(V7plotReaderImpRaw& r, const V7P_Parameter& base) {
    const std::int64_t domains = std::min<std::int64_t>(Count(r, V7P_MS_NUM_DOMAINS, base), 3);
    for (int type : {175, 446, 467, 468, 469, 470, 515}) Ask(r, type, 80, 1, base);
    // At least one pass is made even when the domain count is zero or refused, so that requests
    // for a missing domain are tried too. Seven domains give three passes, at indices 0 to 2.
    for (int idx = 0; idx < std::max<std::int64_t>(domains, 1); ++idx) {
        V7P_Parameter p(base);
        p.index_multisolver = idx;
        p.id_var_multisolver = 1005;
        // Counts, flags, names and the items that write nothing or always refuse.
        for (int type :
             {439, 440, 441, 442, 443, 444, 445, 447, 450, 451, 453, 456, 458, 459, 460, 461, 465, 471, 473, 475,
              479, 481, 482, 483, 484, 485, 486, 487, 488, 496, 497, 501, 503, 504, 505, 506, 507, 508, 509, 514})
            Ask(r, type, 1, 80, p);
        for (int type = 176; type <= 179; ++type) Ask(r, type, 1, 1, p);
        // Node and element counts belong to the selected domain, so they are read anew in each
        // pass.
        const std::int64_t nodes = Count(r, V7P_MS_DOMAIN_NUM_NODE_IN_STATE, p);
        const std::int64_t elems = Count(r, V7P_MS_DOMAIN_NUM_ELEM_IN_STATE, p);
        for (int type : {452, 512}) Ask(r, type, nodes, 4, p);
        for (int type : {455, 480}) Ask(r, type, nodes, 12, p);
        for (int type : {457, 513, 491}) Ask(r, type, elems, 12, p);
        for (int type : {462, 476, 490}) Ask(r, type, elems, 44, p);
        for (int type : {463, 477, 492}) Ask(r, type, elems, 36, p);
        for (int type : {464, 478}) Ask(r, type, elems, 24, p);
        // From here each array takes its length from another item of the same domain: 473 sizes
        // 454, 471 sizes both 472 and 511, and 509 sizes 448, 449 and 510.
        Ask(r, 454, Count(r, 473, p), 4, p);
        Ask(r, 466, Count(r, 465, p), 4, p);
        Ask(r, 472, Count(r, 471, p), 24, p);
        Ask(r, 511, Count(r, 471, p), 4, p);
        for (int type : {448, 449}) Ask(r, type, Count(r, 509, p), 4, p);
        Ask(r, 510, Count(r, 509, p), 8, p);
        Ask(r, 489, Count(r, 483, p), 20, p);
        Ask(r, 493, Count(r, 484, p), 24, p);
        Ask(r, 494, Count(r, 485, p), 28, p);
        Ask(r, 495, Count(r, 488, p), 36, p);
        Ask(r, 498, Count(r, 486, p), 16, p);
        Ask(r, 500, Count(r, 487, p), 20, p);
    }
}

}  // namespace

// Writes the input over the scratch file, opens it with a new reader and puts the questions in
// four passes. The parameters accumulate from pass to pass, and the one reader serves them all, so
// whatever it keeps between requests is exercised as well.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 256) return 0;
    const std::string& path = BasePath();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    std::unique_ptr<V7plotReaderImpRaw> reader;
    try {
        reader = std::make_unique<V7plotReaderImpRaw>(path, zqextract::PlotItems());
    } catch (const std::exception&) {
        return 0;
    }
    V7P_Parameter p;
    AskAll(*reader, p);
    AskDomains(*reader, p);
    p.ist = 1;
    p.ipt = 1;
    p.ipart = 1;
    p.i_rigid_wall = 0;
    AskAll(*reader, p);
    AskDomains(*reader, p);
    // Back to the first state, now with an id range of 1 to 2; ipt and ipart keep the value 1. The
    // counts are asked with the same range as their arrays.
    p.ist = 0;
    p.idmin = 1;
    p.idmax = 2;
    AskAll(*reader, p);
    // The id range is withdrawn before the field point is set, so the last pass is not narrowed to
    // ids 1 and 2.
    p.idmin = p.idmax = -1;
    p.ifieldpoint = 12;
    AskAll(*reader, p);
    return 0;
}
