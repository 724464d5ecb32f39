// Rigid road surfaces: the section's header counts, node ids and coordinates, the surfaces with
// their segments, and the surfaces' motion in a state. The surface part is read as one block per
// surface (id, segment count n, 4n node words) by every item that walks it.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <zqreader/datatypes.h>

#include "v7plotreader_cxx/extract/element_support.h"

namespace zqextract {
namespace {

using RA = RawAccess;
// Passed as both text arguments of each geometry read here, so node and surface reads carry the
// same wording.
constexpr const char* kGeom = "road surface geom data";

// The text the gate failure of each item starts with.
const char* GateName(int type) {
    // The texts of the three per-surface items differ from their enumerators, so they cannot be
    // derived from the names. The default serves the state data item.
    switch (type) {
    case V7P_SURFACE_IDS_IN_RIGID_ROAD_SURFACE: return "V7P_ID_OF_SURFACE";
    case V7P_NUM_SEGMENTS_OF_SURFACE_IN_RIGID_ROAD_SURFACE: return "V7P_NUM_SEGMENTS_OF_SURFACE";
    case V7P_SEGMENT_CONNECTIVITY_OF_SURFACE_IN_RIGID_ROAD_SURFACE: return "V7P_CONNECTIVITY_OF_SURFACE";
    case V7P_NUM_NODES_IN_RIGID_ROAD_SURFACE: return "V7P_NUM_NODES_IN_RIGID_ROAD_SURFACE";
    case V7P_NUM_SEGMENTS_IN_RIGID_ROAD_SURFACE: return "V7P_NUM_SEGMENTS_IN_RIGID_ROAD_SURFACE";
    case V7P_NUM_SURFACES_IN_RIGID_ROAD_SURFACE: return "V7P_NUM_SURFACES_IN_RIGID_ROAD_SURFACE";
    case V7P_MOTION_IN_RIGID_ROAD_SURFACE: return "V7P_MOTION_IN_RIGID_ROAD_SURFACE";
    case V7P_NODE_IDS_IN_RIGID_ROAD_SURFACE: return "V7P_NODE_IDS_IN_RIGID_ROAD_SURFACE";
    case V7P_NODE_COORDINATES_IN_RIGID_ROAD_SURFACE: return "V7P_NODE_COORDINATES_IN_RIGID_ROAD_SURFACE";
    default: return "V7P_RGSURF_STATE_DATA";
    }
}

// Each handler calls this first: presence is tested before the header is fetched, and refusing
// negative counts keeps the sizes and positions computed from them from going negative.
const RoadSurfaceHeader& Gate(const ItemCall& c) {
    if (!RA::HasRoadSurface(c.reader)) Fail(std::string(GateName(c.type)) + ": no road surface data in database", 8);
    const RoadSurfaceHeader& h = RA::RoadSurface(c.reader);
    if (h.nodes < 0 || h.segments < 0 || h.surfaces < 0) Fail("road surface geom data: negative count", 6);
    return h;
}

template <class P>
void HeaderWord(const ItemCall& c) {
    const RoadSurfaceHeader& h = Gate(c);
    // The default is the motion item, the last of the registered range. Its count is divided by 4
    // to give words, as Motion does when it reads: 24 gives 6.
    switch (c.type) {
    case V7P_NUM_NODES_IN_RIGID_ROAD_SURFACE: return PutInt<P>(c, h.nodes);
    case V7P_NUM_SEGMENTS_IN_RIGID_ROAD_SURFACE: return PutInt<P>(c, h.segments);
    case V7P_NUM_SURFACES_IN_RIGID_ROAD_SURFACE: return PutInt<P>(c, h.surfaces);
    default: return PutInt<P>(c, h.motion / 4);
    }
}

template <class P>
void Nodes(const ItemCall& c) {
    const RoadSurfaceHeader& h = Gate(c);
    V7plotReaderImpRaw& r = c.reader;
    const bool ids = c.type == V7P_NODE_IDS_IN_RIGID_ROAD_SURFACE;
    // One word per node for ids, three for coordinates. The cast widens before multiplying, since
    // 3 * 800,000,000 does not fit 32 bits.
    const std::int64_t words = (ids ? 1 : 3) * std::int64_t(h.nodes);
    if (words <= 0) return;
    // Four header words come first, then the ids, then the coordinates. Positions advance 4 per
    // word whatever P is: with 10 nodes the ids start at +16 and the coordinates at +56.
    const std::int64_t pos = RA::RoadSurfacePosition(r) + 16 + (ids ? 0 : 4 * std::int64_t(h.nodes));
    CheckBlockSize(r, words);
    CheckGeomSpan(r, 0, pos, 4 * words);
    if (ids) {
        using I = typename P::Int;
        FillBuffer<I>(c, words, [&](I* out) { ReadGeomInts<P>(r, 0, pos, out, words, kGeom, kGeom); });
    } else {
        using T = typename P::Real;
        FillBuffer<T>(c, words, [&](T* out) { ReadGeomReals<P>(r, 0, pos, out, words, kGeom, kGeom); });
    }
}

// One surface of the surface part: its id, segment count and where its node words start.
struct Surface {
    // `first` is an index into the words read by Surfaces, not a file position.
    std::int64_t id = 0, segments = 0, first = 0;
};

// Reads the surface part once and walks it; counts that are negative, or blocks that do not end
// exactly where the part does, mean the file is damaged.
template <class P>
std::vector<Surface> Surfaces(V7plotReaderImpRaw& r, const RoadSurfaceHeader& h, std::vector<typename P::Int>& words) {
    // Two words per surface and four per segment: 2 surfaces with 5 segments in total take 4 + 20
    // = 24 words. They start after the header and four words per node (id and x, y, z), hence 16 *
    // nodes.
    const std::int64_t n = 2 * std::int64_t(h.surfaces) + 4 * std::int64_t(h.segments);
    const std::int64_t pos = RA::RoadSurfacePosition(r) + 16 + 16 * std::int64_t(h.nodes);
    CheckBlockSize(r, n);
    CheckGeomSpan(r, 0, pos, 4 * n);
    words.assign(static_cast<std::size_t>(n), 0);
    if (n > 0) ReadGeomInts<P>(r, 0, pos, words.data(), n, kGeom, kGeom);
    std::vector<Surface> out;
    std::int64_t at = 0;
    for (std::int32_t s = 0; s < h.surfaces; ++s) {
        // The id and the count must both lie inside the list before they are indexed.
        if (at + 2 > n) Fail("road surface geom data: surface list runs past its end", 6);
        Surface f;
        f.id = words[static_cast<std::size_t>(at)];
        f.segments = words[static_cast<std::size_t>(at + 1)];
        f.first = at + 2;
        // Dividing the room left, rather than multiplying the stored count, keeps a huge count
        // from overflowing. With n = 24 and first = 2, at most 5 segments pass.
        if (f.segments < 0 || f.segments > (n - f.first) / 4)
            Fail("road surface geom data: surface list runs past its end", 6);
        // Surfaces of 2 and 3 segments give first = 2, at = 10, then first = 12, at = 24, which
        // equals n.
        at = f.first + 4 * f.segments;
        out.push_back(f);
    }
    // Leftover words mean the surfaces' own counts add up to less than the header's segment total.
    if (at != n) Fail("road surface geom data: surface list does not fill its section", 6);
    return out;
}

template <class P>
void SurfaceItems(const ItemCall& c) {
    const RoadSurfaceHeader& h = Gate(c);
    V7plotReaderImpRaw& r = c.reader;
    using I = typename P::Int;
    int i = 0;
    // The id list covers all surfaces and ignores isurface. The other two items need it, 0-based,
    // and refuse a bad one before anything is read; both use the connectivity name in the message.
    if (c.type != V7P_SURFACE_IDS_IN_RIGID_ROAD_SURFACE) {
        i = c.param.isurface;
        if (i == -1) Fail("V7P_CONNECTIVITY_OF_SURFACE needs isurface", 3);
        if (i < 0 || i >= h.surfaces) Fail("V7P_CONNECTIVITY_OF_SURFACE: isurface exceeds range", 2);
    }
    std::vector<I> words;
    const std::vector<Surface> surfaces = Surfaces<P>(r, h, words);
    if (c.type == V7P_SURFACE_IDS_IN_RIGID_ROAD_SURFACE) {
        for (std::size_t s = 0; s < surfaces.size(); ++s) {
            const I id = static_cast<I>(surfaces[s].id);
            c.Put(sizeof id * s, &id, sizeof id);
        }
        return;
    }
    // In range, because Surfaces either fails or returns exactly h.surfaces entries.
    const Surface& f = surfaces[static_cast<std::size_t>(i)];
    if (c.type == V7P_NUM_SEGMENTS_OF_SURFACE_IN_RIGID_ROAD_SURFACE) return PutInt<P>(c, f.segments);
    // Skips the id and count and copies the node words as read: 3 segments at first = 12 give
    // words 12..23. A surface without segments writes nothing.
    if (f.segments > 0) c.Put(0, words.data() + f.first, sizeof(I) * static_cast<std::size_t>(4 * f.segments));
}

template <class P>
void Motion(const ItemCall& c) {
    const RoadSurfaceHeader& h = Gate(c);
    V7plotReaderImpRaw& r = c.reader;
    // Comes before the state is looked up, and before the empty return, so a bad ist is refused
    // even when there is no motion to read.
    CheckIst(r, c.param.ist, {"V7P_RGSURF_STATE_DATA needs ist", "V7P_RGSURF_STATE_DATA: ist exceeds range!"});
    const std::int64_t words = h.motion / 4;
    if (words <= 0) return;
    CheckBlockSize(r, words);
    const StateRecord& s = RA::State(r, c.param.ist);
    using T = typename P::Real;
    FillBuffer<T>(c, words, [&](T* out) {
        // roadSurfaceOffset counts words from the state's start, so an offset of 100 lands 400
        // further on.
        ReadStateReals<P>(r, c.param.ist, s.stateStart + 4 * s.roadSurfaceOffset, out, words, "ReadRoadSurfaceVector",
                          "road state data");
    });
}

}  // namespace

template <class P>
void RegisterRoadSurfaceItems(ItemTable& t) {
    // SetRange relies on the order of the enumerators: a value placed between two ends goes to
    // that range's handler, and HeaderWord would answer an unknown one with the motion count.
    t.SetRange(V7P_NUM_NODES_IN_RIGID_ROAD_SURFACE, V7P_MOTION_IN_RIGID_ROAD_SURFACE, &HeaderWord<P>);
    t.SetRange(V7P_NODE_IDS_IN_RIGID_ROAD_SURFACE, V7P_NODE_COORDINATES_IN_RIGID_ROAD_SURFACE, &Nodes<P>);
    t.SetRange(V7P_SURFACE_IDS_IN_RIGID_ROAD_SURFACE, V7P_SEGMENT_CONNECTIVITY_OF_SURFACE_IN_RIGID_ROAD_SURFACE,
               &SurfaceItems<P>);
    t.Set(V7P_RGSURF_STATE_DATA, &Motion<P>);
}

// The template body is visible only in this source file, so both precisions are instantiated here
// for callers elsewhere to link.
template void RegisterRoadSurfaceItems<SinglePrecision>(ItemTable&);
template void RegisterRoadSurfaceItems<DoublePrecision>(ItemTable&);

}  // namespace zqextract
