#include "v7plotreader_cxx/extract/rigid_body_motion.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "v7plotreader_cxx/extract/item_support.h"
#include "v7plotreader_cxx/extract/node_pieces.h"
#include "v7plotreader_cxx/extract/precision.h"
#include "v7plotreader_cxx/extract/reads_of_runs.h"
#include "v7plotreader_cxx/extract/rigid_body_section.h"

namespace zqextract {
namespace {

constexpr int kMotionValues = 24;
// A part's node records (the stored values of its active nodes, the initial coordinates of the
// nodes bodies move) are read through gaps of up to 8 KB between the runs a read joins (a read
// costs as much as copying a few pages), at most 64 KB of records a joined read.
constexpr std::int64_t kMostJoined = (64 << 10) / 12, kCloseJoined = (8 << 10) / 12;

template <class T>
void Store(unsigned char* base, std::int64_t i, double v) {
    const T t = static_cast<T>(v);
    std::memcpy(base + sizeof(T) * i, &t, sizeof(T));
}

void Cross(const double* a, const double* b, double* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// The rigid-body counts and node numbers are P::Int wide (8 bytes in the double-precision reader).
template <class P>
std::int64_t NestedCount(V7plotReaderImpRaw& r, int type, const V7P_Parameter& p) {
    typename P::Int n = 0;
    Nested(r, type, &n, p);
    return n;
}

[[noreturn]] void BadNode() { Fail("Rigid body node number out of range!", 6); }

// The motion of each body in state `param.ist` (24 values a body), its rotation taken relative to
// state 0 and stored over the current rotation, and the motion of state 0 (`motion0`).
template <class P>
void BodyMotions(V7plotReaderImpRaw& r, const V7P_Parameter& param, std::int64_t bodies, std::vector<double>& motion,
                 std::vector<double>& motion0) {
    motion.assign(std::size_t(bodies) * kMotionValues, 0.0);
    motion0.assign(motion.size(), 0.0);
    Nested(r, V7P_RIGID_BODY_STATE_DATA_DOUBLE_IN_RIGID_BODY_MOTION, motion.data(), param);
    Nested(r, V7P_RIGID_BODY_STATE_DATA_DOUBLE_IN_RIGID_BODY_MOTION, motion0.data(), V7P_Parameter());
    for (std::int64_t b = 0; b < bodies; ++b) {
        double* c = &motion[std::size_t(b) * kMotionValues + 3];
        const double* i0 = &motion0[std::size_t(b) * kMotionValues + 3];
        double a[9];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) a[3 * j + i] = c[i] * i0[j] + c[3 + i] * i0[3 + j] + c[6 + i] * i0[6 + j];
        std::memcpy(c, a, sizeof a);
    }
}

// The active node list and each body's node list of the mesh of `param.ist`, read and checked:
// every number within the mesh's `numNodes`, and every node stored or moved by a body. True where
// the active list ascends. The numbers stay as read, P::Int wide.
template <class P>
bool ReadLayout(V7plotReaderImpRaw& r, const V7P_Parameter& param, std::int64_t bodies, int numNodes,
                std::vector<typename P::Int>& active, std::vector<std::vector<typename P::Int>>& bodyNodes) {
    const std::int64_t numActive = NestedCount<P>(r, V7P_NUM_ACTIVE_NODE_IN_RIGID_BODY_MOTION, param);
    // One walk of the section serves the active list and every body's list.
    RigidBodySection<P> section(r, GeometryState(r, param.ist));
    active.assign(numActive > 0 ? static_cast<std::size_t>(numActive) : 0, 0);
    if (numActive > 0) section.ActiveIds(active.data());
    if (static_cast<std::int64_t>(active.size()) > numNodes) BadNode();
    bool ascending = true;
    for (std::size_t k = 0; k < active.size(); ++k) {
        if (active[k] < 1 || active[k] > numNodes) BadNode();
        if (k > 0 && active[k] <= active[k - 1]) ascending = false;
    }
    // Every node is stored or moves with a body; one that is neither has no value in the file, and
    // is refused before any value is spread.
    bodyNodes.assign(static_cast<std::size_t>(bodies), {});
    std::vector<char> covered(static_cast<std::size_t>(numNodes), 0);
    for (const std::int64_t node : active) covered[static_cast<std::size_t>(node - 1)] = 1;
    for (std::int64_t b = 0; b < bodies; ++b) {
        std::vector<typename P::Int>& ids = bodyNodes[static_cast<std::size_t>(b)];
        ids.assign(static_cast<std::size_t>(section.Body(static_cast<int>(b), "rigid body data").nodes), 0);
        section.NodeIds(static_cast<int>(b), ids.data());
        for (const std::int64_t node : bodyNodes[static_cast<std::size_t>(b)]) {
            if (node < 1 || node > numNodes) BadNode();
            covered[static_cast<std::size_t>(node - 1)] = 1;
        }
    }
    if (std::find(covered.begin(), covered.end(), 0) != covered.end())
        Fail("Rigid body data leaves nodes without a value!", 6);
    return ascending;
}

// The value of a node body `m` moves (its motion, rotation relative to state 0 included), from the
// node's initial coordinates `init` and the body's motion of state 0 `ref0`.
void MovedValue(const double* m, const double* ref0, const double* init, MotionKind kind, bool displacements,
                double* v) {
    const double* a = m + 3;
    const double d[3] = {init[0] - ref0[0], init[1] - ref0[1], init[2] - ref0[2]};
    double rr[3];
    for (int k = 0; k < 3; ++k) rr[k] = a[k] * d[0] + a[3 + k] * d[1] + a[6 + k] * d[2];
    if (kind == MotionKind::Velocities) {
        double w[3];
        Cross(m + 15, rr, w);
        for (int k = 0; k < 3; ++k) v[k] = m[12 + k] + w[k];
    } else if (kind == MotionKind::Accelerations) {
        double ar[3], wr[3], wwr[3];
        Cross(m + 21, rr, ar);
        Cross(m + 15, rr, wr);
        Cross(m + 15, wr, wwr);
        for (int k = 0; k < 3; ++k) v[k] = m[18 + k] + ar[k] + wwr[k];
    } else {
        for (int k = 0; k < 3; ++k) v[k] = ((m[k] - ref0[k]) + rr[k]) + ref0[k];
        if (displacements)
            for (int k = 0; k < 3; ++k) v[k] -= init[k];
    }
}

// Initial coordinates of `n` nodes from `first` (0-based) of the mesh of `param.ist`, as doubles
// made from the values of the node array's precision, read as the item of that precision reads them.
template <class P, class T>
void InitialAsDoubles(V7plotReaderImpRaw& r, const V7P_Parameter& param, std::int64_t first, std::int64_t n,
                      double* out) {
    const int g = GeometryState(r, param.ist);
    const std::int64_t pos = RawAccess::GeomStart(RawAccess::State(r, g)) + 12 * first;
    if (sizeof(T) == 4 || P::kBytes == 8) {
        std::vector<typename P::Real> values(static_cast<std::size_t>(3 * n));
        ReadGeomReals<P>(r, g, pos, values.data(), 3 * n, "ReadGeomNode", "");
        for (std::size_t i = 0; i < values.size(); ++i) out[i] = values[i];
    } else {
        ReadGeomDoubles(r, g, pos, out, 3 * n, "ReadGeomNode", "");
    }
}

}  // namespace

template <class P, class T>
void ApplyRigidBodyMotion(V7plotReaderImpRaw& r, const V7P_Parameter& param, void* nodesPtr, MotionKind kind,
                          bool displacements, const std::function<void()>& fill) {
    auto* nodes = static_cast<unsigned char*>(nodesPtr);
    const std::size_t rec = 3 * sizeof(T);
    const std::int64_t bodies = NestedCount<P>(r, V7P_NUM_RIGID_BODY_IN_RIGID_BODY_MOTION, V7P_Parameter());
    const int numNodes = bodies > 0 ? NestedInt(r, V7P_NUM_NODES, param) : 0;
    const auto filled = [&] {
        zqcommon::Claim(reinterpret_cast<char*>(nodes), 0, static_cast<long long>(rec) * std::max(numNodes, 0));
        if (fill) fill();
    };
    if (bodies <= 0 || numNodes <= 0) return filled();

    std::vector<double> motion, motion0;
    BodyMotions<P>(r, param, bodies, motion, motion0);

    std::vector<typename P::Int> active;
    std::vector<std::vector<typename P::Int>> bodyNodes;
    const bool ascending = ReadLayout<P>(r, param, bodies, numNodes, active, bodyNodes);
    // Spread the stored values to their nodes; from the last to the first so it works in place
    // when the list ascends, through a copy otherwise.
    filled();
    if (ascending) {
        for (std::size_t k = active.size(); k-- > 0;) std::memmove(nodes + rec * (active[k] - 1), nodes + rec * k, rec);
    } else {
        const std::vector<unsigned char> stored(nodes, nodes + rec * active.size());
        for (std::size_t k = 0; k < active.size(); ++k)
            std::memcpy(nodes + rec * (active[k] - 1), stored.data() + rec * k, rec);
    }

    // Initial coordinates, in the precision of the node array.
    std::vector<double> init(3 * std::size_t(numNodes));
    if (sizeof(T) == 4) {
        std::vector<float> f(init.size());
        Nested(r, V7P_NODE_INITIAL_COORDINATES, f.data(), param);
        for (std::size_t i = 0; i < f.size(); ++i) init[i] = f[i];
    } else {
        Nested(r, V7P_NODE_INITIAL_COORDINATES_DOUBLE, init.data(), param);
    }

    for (int b = 0; b < static_cast<int>(bodies); ++b) {
        const double* m = &motion[std::size_t(b) * kMotionValues];
        const double* ref0 = &motion0[std::size_t(b) * kMotionValues];
        for (const std::int64_t node : bodyNodes[static_cast<std::size_t>(b)]) {
            const std::int64_t p = node - 1;
            double v[3];
            MovedValue(m, ref0, &init[3 * p], kind, displacements, v);
            for (int k = 0; k < 3; ++k) Store<T>(nodes, 3 * p + k, v[k]);
        }
    }
}

namespace {

// The mesh's layout as a part's node vectors take it: kept for the next request on the same mesh,
// made again from the section (with every check of the whole mesh's) where the kept one was made
// for other counts.
template <class P>
const V7plotReaderImpRaw::RigidLayout& LayoutOf(V7plotReaderImpRaw& r, const V7P_Parameter& param,
                                                std::int64_t bodies, int numNodes) {
    using Layout = V7plotReaderImpRaw::RigidLayout;
    Layout& kept = RawAccess::KeptRigidLayout(r);
    const int g = GeometryState(r, param.ist);
    const std::int64_t numActive = NestedCount<P>(r, V7P_NUM_ACTIVE_NODE_IN_RIGID_BODY_MOTION, param);
    const int width = static_cast<int>(sizeof(typename P::Int));
    if (kept.mesh != g || kept.nodes != numNodes || kept.stored != numActive || kept.bodies != bodies ||
        kept.width != width) {
        kept = Layout();
        std::vector<typename P::Int> active;
        std::vector<std::vector<typename P::Int>> bodyNodes;
        Layout made;
        made.placesAscend = ReadLayout<P>(r, param, bodies, numNodes, active, bodyNodes);
        // Each node's stored place, or the body that moves it, -1 for none. No more places than
        // nodes (ReadLayout refuses a longer list), and the geometry counts bodies in an int.
        std::vector<std::int32_t> by(static_cast<std::size_t>(numNodes), -1);
        // Calls emit(run) for each run of consecutive nodes whose `by` follows on (stored places)
        // or stays (bodies), once the run can grow no more.
        const auto eachRun = [&by](bool follows, auto emit) {
            Layout::Run run{0, 0, 0};
            for (std::size_t k = 0; k < by.size(); ++k) {
                const std::int32_t node = static_cast<std::int32_t>(k), at = by[k];
                if (at < 0) continue;
                if (run.count > 0 && run.node + run.count == node && (follows ? run.at + run.count == at : run.at == at)) {
                    ++run.count;
                    continue;
                }
                if (run.count > 0) emit(run);
                run = {node, 1, at};
            }
            if (run.count > 0) emit(run);
        };
        // Counted first, so that each list is made once at its size. A list of more lone nodes
        // than half the mesh's is kept as `by` itself (taken where `take`), in half their bytes.
        const auto make = [&eachRun, &by](Layout::List& list, bool follows, bool take) {
            std::size_t runs = 0, lone = 0;
            eachRun(follows, [&](const Layout::Run& run) { ++(run.count == 1 ? lone : runs); });
            if (lone > by.size() / 2) {
                if (take)
                    list.at = std::move(by);
                else
                    list.at = by;
                return;
            }
            list.runs.reserve(runs);
            list.lone.reserve(lone);
            eachRun(follows, [&](const Layout::Run& run) {
                if (run.count == 1)
                    list.lone.push_back({run.node, run.at});
                else
                    list.runs.push_back(run);
            });
        };
        // The last body that lists a node gives its value, as in the whole mesh's completion.
        for (std::int64_t b = 0; b < bodies; ++b)
            for (const std::int64_t node : bodyNodes[static_cast<std::size_t>(b)])
                by[static_cast<std::size_t>(node - 1)] = static_cast<std::int32_t>(b);
        make(made.moved, false, false);
        // The last place that names a node gives its value, whatever the order the active nodes
        // are stored in, as in the whole mesh's completion. Made last, as it may keep `by`.
        std::fill(by.begin(), by.end(), -1);
        for (std::size_t k = 0; k < active.size(); ++k) by[static_cast<std::size_t>(active[k] - 1)] = static_cast<std::int32_t>(k);
        make(made.active, true, true);
        made.nodes = numNodes;
        kept = std::move(made);
        kept.stored = numActive;
        kept.bodies = bodies;
        kept.width = width;
        kept.mesh = g;
    }
    return kept;
}

}  // namespace

template <class P, class T>
bool RigidBodyNodePieces(V7plotReaderImpRaw& r, const V7P_Parameter& param, MotionKind kind, bool displacements,
                         std::int64_t pos, const Request& request, const ReadNodeValues& read) {
    const int numNodes = NestedInt(r, V7P_NUM_NODES, param);
    const std::size_t rec = 3 * sizeof(T);
    PieceSink* sink = numNodes > 0 && request.SelectionFor(numNodes) ? request.SinkFor(numNodes, rec) : nullptr;
    if (!sink) return false;
    const std::int64_t bodies = NestedCount<P>(r, V7P_NUM_RIGID_BODY_IN_RIGID_BODY_MOTION, V7P_Parameter());
    if (bodies <= 0) return false;
    std::vector<double> motion, motion0;
    BodyMotions<P>(r, param, bodies, motion, motion0);
    const V7plotReaderImpRaw::RigidLayout* layout = &LayoutOf<P>(r, param, bodies, numNodes);
    const zqreader::ElementSelection& selection = *request.SelectionFor(numNodes);

    // Calls fn(node, at, lo, hi) for the nodes [lo, hi) among nodes [first, end) of each run of
    // `list` (from `node`, at `at`), its lone nodes and a kept place's as runs of one, in node
    // order.
    const auto among = [](const V7plotReaderImpRaw::RigidLayout::List& list, std::int64_t first, std::int64_t end,
                          auto fn) {
        if (!list.at.empty()) {
            for (std::int64_t node = first; node < end; ++node) {
                const std::int32_t at = list.at[static_cast<std::size_t>(node)];
                if (at >= 0) fn(node, std::int64_t(at), node, node + 1);
            }
            return;
        }
        auto run = std::upper_bound(list.runs.begin(), list.runs.end(), first,
                                    [](std::int64_t node, const auto& x) { return node < x.node; });
        if (run != list.runs.begin()) --run;
        auto lone = std::lower_bound(list.lone.begin(), list.lone.end(), first,
                                     [](const auto& x, std::int64_t node) { return x.node < node; });
        for (;;) {
            const bool aRun = run != list.runs.end() && run->node < end;
            const bool aLone = lone != list.lone.end() && lone->node < end;
            if (!aRun && !aLone) return;
            if (aRun && (!aLone || run->node < lone->node)) {
                const std::int64_t lo = std::max<std::int64_t>(first, run->node),
                                   hi = std::min<std::int64_t>(end, std::int64_t(run->node) + run->count);
                if (lo < hi) fn(std::int64_t(run->node), std::int64_t(run->at), lo, hi);
                ++run;
            } else {
                fn(std::int64_t(lone->node), std::int64_t(lone->at), std::int64_t(lone->node),
                   std::int64_t(lone->node) + 1);
                ++lone;
            }
        }
    };
    // Stored places [first, last] of nodes whose values go to the room a read fills, from its node
    // `slot` on. Places are below the active count and slots below the node count: ints.
    struct StoredRun {
        std::int32_t first, last, slot;
    };
    std::vector<StoredRun> runs, spare;
    std::vector<std::uint32_t> ends;  // runs up to each block's end (no more than the nodes: an int)
    // Sorts `runs` by stored place. A large part of a family storing its nodes in no order has a
    // run a node, and one sort of them all took longer than reading them: they are counted out
    // into blocks of places about as many as the runs first, and each block's few runs sorted.
    const auto sortByPlace = [&runs, &spare, &ends, places = layout->stored] {
        const auto byPlace = [](const StoredRun& a, const StoredRun& b) { return a.first < b.first; };
        if (runs.size() < 1024) return std::sort(runs.begin(), runs.end(), byPlace);
        int shift = 0;
        while ((places >> (shift + 1)) >= static_cast<std::int64_t>(runs.size())) ++shift;
        ends.assign(static_cast<std::size_t>(places >> shift) + 2, 0);
        for (const StoredRun& run : runs) ++ends[static_cast<std::size_t>(run.first >> shift) + 1];
        for (std::size_t b = 1; b < ends.size(); ++b) ends[b] += ends[b - 1];
        spare.resize(runs.size());
        for (const StoredRun& run : runs) spare[ends[static_cast<std::size_t>(run.first >> shift)]++] = run;
        runs.swap(spare);
        for (std::size_t b = 0, begin = 0; b + 1 < ends.size(); begin = ends[b++])
            if (ends[b] > begin + 1)
                std::sort(runs.begin() + static_cast<std::ptrdiff_t>(begin), runs.begin() + static_cast<std::ptrdiff_t>(ends[b]),
                          byPlace);
    };
    SelectedRuns stored, moved;
    std::vector<std::int64_t> movedBy;  // the body of each run of `moved`
    std::vector<double> init;
    std::vector<T> held, chunk;
    // Reads the stored values of `runs` into `room`, their runs taken in the order of their stored
    // places: runs stored close together share a read, whatever the order the active list names
    // the nodes in.
    const auto readStored = [&](unsigned char* room) {
        sortByPlace();
        stored.resize(runs.size());
        for (std::size_t k = 0; k < runs.size(); ++k) stored[k] = {runs[k].first, runs[k].last};
        const auto to = [&](std::size_t k, std::int64_t place) {
            return room + rec * static_cast<std::size_t>(runs[k].slot + (place - runs[k].first));
        };
        const std::vector<RunsRead> reads = ReadsOfRuns(stored, layout->stored, kMostJoined, kCloseJoined);
        for (std::size_t i = 0; i < reads.size(); ++i) {
            const zqcommon::OutputScope own(nullptr);
            RunsRead got = reads[i];
            if (got.runEnd - got.run == 1) {
                // A run read alone goes straight to its place, a long one in one read.
                while (i + 1 < reads.size() && reads[i + 1].run == got.run) got.last = reads[++i].last;
                read(pos + 12 * got.first, to(got.run, got.first), 3 * (got.last - got.first + 1));
                continue;
            }
            const std::int64_t count = got.last - got.first + 1;
            chunk.resize(static_cast<std::size_t>(3 * count));
            read(pos + 12 * got.first, chunk.data(), 3 * count);
            EachRunOf(got, stored, layout->stored, [&](std::int64_t s, std::int64_t m, std::size_t k) {
                std::memcpy(to(k, s), &chunk[3 * static_cast<std::size_t>(s - got.first)], rec * static_cast<std::size_t>(m));
            });
        }
    };
    // Makes a StoredRun of each run of active nodes among nodes [first, end), their slots counted
    // from `slot` for node `first`.
    const auto addActive = [&](std::int64_t first, std::int64_t end, std::int64_t slot) {
        among(layout->active, first, end, [&](std::int64_t node, std::int64_t at, std::int64_t lo, std::int64_t hi) {
            runs.push_back({static_cast<std::int32_t>(at + (lo - node)), static_cast<std::int32_t>(at + (hi - 1 - node)),
                            static_cast<std::int32_t>(slot + (lo - first))});
        });
    };
    // Where the active list is stored in another order than the nodes', the stored values of the
    // whole selection's active nodes are read first, once, into `held` (a room of the selection's
    // size, each node at its place among the selection's nodes; a moved node's place is left for
    // its body's value): read piece by piece, the places of each piece's nodes would lie all over
    // the block, and a large part would read the block once for every piece.
    const bool heldFirst = !layout->placesAscend;
    if (heldFirst) {
        std::int64_t nodes = 0;
        for (const auto& want : selection.runs) {
            const std::int64_t from = std::max<std::int64_t>(want.first, 0),
                               to = std::min<std::int64_t>(want.second + 1, numNodes);
            if (from >= to) continue;
            addActive(from, to, nodes);
            nodes += to - from;
        }
        held.resize(static_cast<std::size_t>(3 * nodes));
        readStored(reinterpret_cast<unsigned char*>(held.data()));
    }
    std::int64_t handed = 0;  // nodes of the selection handed over before the piece
    ForEachNodePiece(*sink, selection, numNodes, rec, [&](std::int64_t first, std::int64_t n, void* roomPtr) {
        auto* room = static_cast<unsigned char*>(roomPtr);
        const std::int64_t end = first + n;
        // The stored values of the active nodes among them: from `held` (the piece's nodes follow
        // those handed before), or read for the piece where the places ascend with the nodes (its
        // stretches, straight into its room).
        if (heldFirst) {
            std::memcpy(room, &held[3 * static_cast<std::size_t>(handed)], rec * static_cast<std::size_t>(n));
        } else {
            runs.clear();
            addActive(first, end, 0);
            readStored(room);
        }
        handed += n;
        // The nodes a body moves, from their own initial coordinates, read as the stored values
        // are: runs close together share a read, so that where bodies take turns node by node
        // (each node a run of its own) the nodes are not read one by one.
        moved.clear();
        movedBy.clear();
        among(layout->moved, first, end, [&](std::int64_t, std::int64_t body, std::int64_t lo, std::int64_t hi) {
            moved.push_back({lo, hi - 1});
            movedBy.push_back(body);
        });
        for (const RunsRead& got : ReadsOfRuns(moved, numNodes, kMostJoined, kCloseJoined)) {
            init.resize(static_cast<std::size_t>(3 * (got.last - got.first + 1)));
            {
                const zqcommon::OutputScope own(nullptr);
                InitialAsDoubles<P, T>(r, param, got.first, got.last - got.first + 1, init.data());
            }
            EachRunOf(got, moved, numNodes, [&](std::int64_t lo, std::int64_t m, std::size_t k) {
                const double* motionOf = &motion[std::size_t(movedBy[k]) * kMotionValues];
                const double* ref0 = &motion0[std::size_t(movedBy[k]) * kMotionValues];
                for (std::int64_t node = lo; node < lo + m; ++node) {
                    double v[3];
                    MovedValue(motionOf, ref0, &init[3 * static_cast<std::size_t>(node - got.first)], kind, displacements, v);
                    for (int c = 0; c < 3; ++c) Store<T>(room, 3 * (node - first) + c, v[c]);
                }
            });
        }
    });
    return true;
}

template void ApplyRigidBodyMotion<SinglePrecision, float>(V7plotReaderImpRaw&, const V7P_Parameter&, void*, MotionKind, bool,
                                                           const std::function<void()>&);
template void ApplyRigidBodyMotion<SinglePrecision, double>(V7plotReaderImpRaw&, const V7P_Parameter&, void*, MotionKind, bool,
                                                           const std::function<void()>&);
template void ApplyRigidBodyMotion<DoublePrecision, double>(V7plotReaderImpRaw&, const V7P_Parameter&, void*, MotionKind, bool,
                                                           const std::function<void()>&);
template bool RigidBodyNodePieces<SinglePrecision, float>(V7plotReaderImpRaw&, const V7P_Parameter&, MotionKind, bool,
                                                          std::int64_t, const Request&, const ReadNodeValues&);
template bool RigidBodyNodePieces<SinglePrecision, double>(V7plotReaderImpRaw&, const V7P_Parameter&, MotionKind, bool,
                                                           std::int64_t, const Request&, const ReadNodeValues&);
template bool RigidBodyNodePieces<DoublePrecision, double>(V7plotReaderImpRaw&, const V7P_Parameter&, MotionKind, bool,
                                                           std::int64_t, const Request&, const ReadNodeValues&);

}  // namespace zqextract
