// User ids of parts, nodes and elements from the arbitrary-numbering section.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <zqreader/exceptions.h>

#include "v7plotreader_cxx/core/messages.h"
#include "v7plotreader_cxx/extract/item_support.h"
#include "v7plotreader_cxx/extract/mesh_bodies.h"
#include "v7plotreader_cxx/extract/precision.h"
#include "v7plotreader_cxx/extract/reads_of_runs.h"
#include "v7plotreader_cxx/extract/user_numbers.h"

namespace zqextract {
namespace {

using RA = RawAccess;

// Whether an interface-force database's shells are not the ones its rebased header `h` lists.
bool InfShellsUnlisted(const std::int64_t* h, const StateRecord& st) {
    return h[8] != st.numShells || h[6] > 0 || h[7] > 0 || h[9] > 0;
}

// An interface-force database lists the ids of its segments alone: it holds no ids of solids,
// thick shells or beams.
bool NoMeshIds(V7plotReaderImpRaw& r, int, const V7P_Parameter&) { return RA::IsInfDatabase(r) != 0; }

bool NoShellIds(V7plotReaderImpRaw& r, int, const V7P_Parameter& param) {
    return ShellIdsWritten(r, GeometryState(r, param.ist)) == 0;
}

// A list of fewer ids than shells states its own length; one id a shell leaves it to the count,
// which the part filters cut.
long long ShellIdsLength(V7plotReaderImpRaw& r, int, const V7P_Parameter& param) {
    const int g = GeometryState(r, param.ist);
    const std::int64_t written = ShellIdsWritten(r, g);
    return written == RA::State(r, g).numShells ? -1 : written;
}

// The ids of the section lie in the file, every one of them: a section the file cuts short is
// refused whichever of its lists is asked.
void CheckSectionSpan(const V7plotReaderImpRaw& r, int g, const UserNumberSection& s) {
    if (s.idCount > 0)
        CheckGeomSpan(r, g, s.start + 4 * s.headerLength, s.idCount * (RA::AnswersDouble(r) ? 4 : s.idBytes));
}

// The element classes whose ids the reader keeps for parts (RawAccess::KeptClassIds); node and
// part ids are never kept.
enum IdClass { kNoKeptIds = -1, kSolidIds, kTshellIds, kBeamIds, kShellIds };

// The ids of class `cls` (section ids [start, start + count) at `width` bytes each, as the answer
// takes them) kept by the reader for the parts of mesh g, made by fill(ids) on the second request
// of a part of the class on that mesh; null where none is kept, and the request reads its own. A
// copy whose read fails keeps nothing and is not tried again for the same ids: its read asked for
// more than the request needs, so its failure is no failure of the request, and says nothing.
template <class Fill>
const char* KeptIdsOfClass(V7plotReaderImpRaw& r, int cls, int g, const UserNumberSection& s, std::int64_t start,
                           std::int64_t count, int width, Fill fill) {
    V7plotReaderImpRaw::ClassIds& kept = RA::KeptClassIds(r, cls);
    const bool wide = RA::AnswersDouble(r);
    if (kept.mesh != g || kept.section != s.start || kept.first != start || kept.count != count ||
        kept.width != width || kept.wide != wide) {
        // Another mesh or reading: what was kept is dropped, and this request is the first.
        kept = V7plotReaderImpRaw::ClassIds();
        kept.mesh = g;
        kept.section = s.start;
        kept.first = start;
        kept.count = count;
        kept.width = width;
        kept.wide = wide;
        return nullptr;
    }
    if (!kept.ids.empty()) return kept.ids.data();
    if (kept.refused) return nullptr;
    try {
        std::vector<char> ids(static_cast<std::size_t>(count) * static_cast<std::size_t>(width));
        zqreader::MessageRoute silent;
        silent.quiet = true;
        const zqreader::MessageScope quiet(silent);
        fill(ids.data());
        kept.ids.swap(ids);
    } catch (const V7plotException&) {
        kept.refused = true;
    } catch (const std::bad_alloc&) {
        kept.refused = true;
    }
    return kept.ids.empty() ? nullptr : kept.ids.data();
}

// Answers ids [start, start + count) of the section, clamped to the ids it holds (none for a start
// outside them), refused before a store when they are fewer than the answer's length. Only those
// ids' words are read (of a part's request, those of its runs: element_selection.h, handed to its
// consumer where one takes them: piece_sink.h), a piece at a time, straight into the answer where
// its ints are the stored ones (the section was checked against the file whole: CheckSectionSpan).
// A part of an element class `cls` is answered out of the class's ids the reader keeps, once it
// keeps them (KeptIdsOfClass).
template <class P>
void WriteSectionIds(const ItemCall& c, const UserNumberSection& s, int g, std::int64_t start, std::int64_t count,
                     int cls = kNoKeptIds) {
    V7plotReaderImpRaw& r = c.reader;
    using I = typename P::Int;
    const std::int64_t base = s.start + 4 * s.headerLength;
    const bool wide = RA::AnswersDouble(r);
    const std::int64_t n = s.idCount;
    if (start < 0 || start >= n || count <= 0) count = 0;
    count = std::min(count, n - start);
    char* out = IntsOut<P>(c, count);
    if (count <= 0) return;
    const char* const kCaller = "ReadSortArray";
    const char* const kArray = "Arbitrary numbering";
    constexpr std::int64_t kPiece = 1 << 16;
    // The stored ints are the answer's own.
    const bool asStored = !wide && s.idBytes == 4 && sizeof(I) == 4;
    const auto aligned = [](const char* at) {
        return reinterpret_cast<std::uintptr_t>(at) % alignof(std::int32_t) == 0;
    };
    const bool direct = asStored && aligned(out);
    const zqreader::ElementSelection* selection = c.request.SelectionFor(count);
    // A consumer of a part's runs (piece_sink.h) takes each run as the file holds it, in its own room.
    zqreader::PieceSink* sink = asStored && selection ? c.request.SinkFor(count, sizeof(I)) : nullptr;
    std::vector<std::int64_t> widePiece;
    std::vector<std::int32_t> piece;
    // Ids [first, first + m) at their places in `to`, which holds the answer's ids from its first.
    const auto readInto = [&](char* to, std::int64_t first, std::int64_t m) {
        if (asStored && aligned(to)) {
            const std::int64_t pos = base + 4 * (start + first);
            zqcommon::Read(to, 4 * first, 4 * m,
                           [&](char* at) { return RA::ReadGeom(r, g, pos, at, 4 * m, kCaller, kArray); });
            if (RA::Tolvex(r)) v7raw::FloatToIntArray(to + 4 * first, m);
            return;
        }
        if (wide) {
            widePiece.resize(static_cast<std::size_t>(std::min(m, kPiece)));
            for (std::int64_t i = first; i < first + m; i += kPiece) {
                const std::int64_t k = std::min(kPiece, first + m - i);
                ReadGeomInts64(r, g, base + 4 * (start + i), widePiece.data(), k, kCaller, kArray);
                for (std::int64_t j = 0; j < k; ++j) PutIntAt<P>(to, i + j, widePiece[static_cast<std::size_t>(j)]);
            }
            return;
        }
        // Of an 8-byte id the first four bytes.
        const std::int64_t words = s.idBytes / 4;
        piece.resize(static_cast<std::size_t>(std::min(m, kPiece) * words));
        for (std::int64_t i = first; i < first + m; i += kPiece) {
            const std::int64_t k = std::min(kPiece, first + m - i);
            ReadGeom(r, g, base + s.idBytes * (start + i), piece.data(), s.idBytes * k, kCaller, kArray);
            if (RA::Tolvex(r)) v7raw::FloatToIntArray(piece.data(), k * words);
            for (std::int64_t j = 0; j < k; ++j) PutIntAt<P>(to, i + j, piece[static_cast<std::size_t>(j * words)]);
        }
    };
    // Answer ids [first, first + m).
    const auto read = [&](std::int64_t first, std::int64_t m) {
        if (!sink) return readInto(out, first, m);
        // The consumer's room is its own; the answer is named by its start, as a run's first id
        // is no block of its own.
        char* at = static_cast<char*>(sink->Place(first, m));
        RA::ReadGeom(r, g, base + 4 * (start + first), at, 4 * m, kCaller, kArray);
        if (RA::Tolvex(r)) v7raw::FloatToIntArray(at, m);
        sink->Done(first, m);
    };
    // Answer ids [first, first + n) of a run, from `from`, where they lie one after another.
    const auto hand = [&](const char* from, std::int64_t first, std::int64_t n) {
        if (!sink) return c.Put(sizeof(I) * first, from, sizeof(I) * n);
        if (sink->TakesRecords()) return sink->Records(from, 1, first, n);
        std::memcpy(sink->Place(first, n), from, static_cast<std::size_t>(sizeof(I) * n));
        sink->Done(first, n);
    };
    if (!selection) return read(0, count);
    const SelectedRuns& runs = selection->runs;
    if (cls != kNoKeptIds && RunsInOrder(runs, count)) {
        const auto fill = [&](char* ids) { readInto(ids, 0, count); };
        if (const char* ids = KeptIdsOfClass(r, cls, g, s, start, count, static_cast<int>(sizeof(I)), fill)) {
            for (const auto& run : runs)
                for (std::int64_t first = run.first; first <= run.second; first += kPiece)
                    hand(ids + sizeof(I) * first, first, std::min<std::int64_t>(kPiece, run.second - first + 1));
            return;
        }
    }
    // Where the stored ids are the answer's, runs close together share one read into the reader's
    // kept piece, and each run is placed out of it; a read of one run goes straight to its place.
    // Only about a page of ids between two runs is read through, which costs less than a read of
    // its own: nodes of a part lie far apart more often than elements do, and their ids are read
    // alone. Ids that are converted are read run by run.
    std::vector<char>& kept = RA::PieceBuffer(r);
    for (const RunsRead& stretch : ReadsOfRuns(runs, count, kPiece, sink || direct ? (4 << 10) / 4 : -1)) {
        const std::int64_t m = stretch.last - stretch.first + 1;
        if (stretch.runEnd == stretch.run + 1) {
            read(stretch.first, m);
            continue;
        }
        if (kept.size() < static_cast<std::size_t>(4 * m)) kept.resize(static_cast<std::size_t>(4 * m));
        char* ids = kept.data();
        ReadGeom(r, g, base + 4 * (start + stretch.first), ids, 4 * m, kCaller, kArray);
        if (RA::Tolvex(r)) v7raw::FloatToIntArray(ids, m);
        EachRunOf(stretch, runs, count, [&](std::int64_t first, std::int64_t n, std::size_t) {
            hand(ids + 4 * (first - stretch.first), first, n);
        });
    }
}

}  // namespace

std::int64_t ShellIdsWritten(V7plotReaderImpRaw& r, int g) {
    UserNumberSection s;
    if (!ReadUserNumberHeader(r, g, s)) return -1;
    std::int64_t h[16];
    std::copy(s.header, s.header + 16, h);
    RebaseUserHeader(h, s.headerLength);
    const StateRecord st = RA::State(r, g);
    // An interface-force database whose shells are not the listed ones lists none of them.
    if (RA::IsInfDatabase(r) != 0 && InfShellsUnlisted(h, st)) return 0;
    // A count whose ids the list does not hold is the file's contradiction: the item writes fewer
    // than this and is refused.
    return std::max<std::int64_t>(0, std::min<std::int64_t>(h[8], st.numShells));
}

template <class P>
void UserIdsOfMesh(const ItemCall& c, int type, int g) {
    V7plotReaderImpRaw& r = c.reader;
    UserNumberSection s;
    if (!ReadUserNumberHeader(r, g, s)) Fail("No ids in database!", 8);
    CheckSectionSpan(r, g, s);
    std::int64_t h[16];
    std::copy(s.header, s.header + 16, h);
    RebaseUserHeader(h, s.headerLength);
    const auto& st = RA::State(r, g);
    const bool inf = RA::IsInfDatabase(r) != 0;
    if (inf && InfShellsUnlisted(h, st)) {
        h[3] = -1;
        std::fill(h + 10, h + 16, 0);
    }
    switch (type) {
    case V7P_PART_IDS: {
        const std::int64_t np = PartCount(r);
        if (h[13] == 0) {
            char* out = IntsOut<P>(c, np);
            for (std::int64_t i = 0; i < np; ++i) PutIntAt<P>(out, i, i + 1);
            return;
        }
        const std::int64_t start = (h[10] > 0 && h[10] < h[11]) ? h[10] : h[11];
        return WriteSectionIds<P>(c, s, g, start, np);
    }
    case V7P_NODE_IDS: {
        // Sized by V7P_NUM_NODES, which honours the id range: so does the answer.
        const IdRange range = CheckIdRange(c.param, RangeRole::Data, [&] { return st.numNodes; });
        if (h[5] == 0) return WriteSectionIds<P>(c, s, g, 0, 0);
        const std::int64_t listed = std::min<std::int64_t>(h[5], st.numNodes);
        if (!range.given) return WriteSectionIds<P>(c, s, g, h[0], listed);
        const std::int64_t count = range.first < listed ? std::min(range.count, listed - range.first) : 0;
        return WriteSectionIds<P>(c, s, g, h[0] + range.first, count);
    }
    // An interface-force database lists ids of its segments alone: it holds none of the other
    // classes, nor shell ids when its shells are not the listed ones.
    case V7P_SOLID_IDS:
        if (inf) return;
        return WriteSectionIds<P>(c, s, g, h[1], std::min<std::int64_t>(h[6], st.numSolids), kSolidIds);
    case V7P_TSHELL_IDS:
        if (inf) return;
        return WriteSectionIds<P>(c, s, g, h[4], std::min<std::int64_t>(h[9], st.numTshells), kTshellIds);
    case V7P_BEAM_IDS:
        if (inf) return;
        return WriteSectionIds<P>(c, s, g, h[2], std::min<std::int64_t>(h[7], st.numBeams), kBeamIds);
    default:  // shells
        if (inf && h[3] == -1) return;
        return WriteSectionIds<P>(c, s, g, h[3], std::min<std::int64_t>(h[8], st.numShells), kShellIds);
    }
}

namespace {

template <class P>
void UserIds(const ItemCall& c) {
    UserIdsOfMesh<P>(c, c.type, c.type == V7P_PART_IDS ? 0 : GeometryState(c.reader, c.param.ist));
}

}  // namespace

template <class P>
void RegisterIdItems(ItemTable& t) {
    for (int type : {V7P_PART_IDS, V7P_NODE_IDS, V7P_SOLID_IDS, V7P_TSHELL_IDS, V7P_BEAM_IDS, V7P_SHELL_IDS})
        t.Set(type, &UserIds<P>);
    t.SetNothing(V7P_SOLID_IDS, V7P_SOLID_IDS, &NoMeshIds);
    t.SetNothing(V7P_TSHELL_IDS, V7P_TSHELL_IDS, &NoMeshIds);
    t.SetNothing(V7P_BEAM_IDS, V7P_BEAM_IDS, &NoMeshIds);
    t.SetNothing(V7P_SHELL_IDS, V7P_SHELL_IDS, &NoShellIds);
    t.SetLength(V7P_SHELL_IDS, V7P_SHELL_IDS, &ShellIdsLength);
}

template void RegisterIdItems<SinglePrecision>(ItemTable&);
template void RegisterIdItems<DoublePrecision>(ItemTable&);

template void UserIdsOfMesh<SinglePrecision>(const ItemCall&, int, int);
template void UserIdsOfMesh<DoublePrecision>(const ItemCall&, int, int);

}  // namespace zqextract
