#include "v7plotreader_cxx/extract/rigid_body_motion.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "v7plotreader_cxx/extract/item_support.h"
#include "v7plotreader_cxx/extract/precision.h"
#include "v7plotreader_cxx/extract/rigid_body_section.h"

namespace zqextract {
namespace {

constexpr int kMotionValues = 24;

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

// Node numbers as read, widened.
template <class P>
std::vector<std::int64_t> Widened(const std::vector<typename P::Int>& ids) {
    return std::vector<std::int64_t>(ids.begin(), ids.end());
}

[[noreturn]] void BadNode() { Fail("Rigid body node number out of range!", 6); }

}  // namespace

template <class P, class T>
void ApplyRigidBodyMotion(V7plotReaderImpRaw& r, const V7P_Parameter& param, void* nodesPtr, MotionKind kind,
                          bool displacements) {
    auto* nodes = static_cast<unsigned char*>(nodesPtr);
    const std::int64_t bodies = NestedCount<P>(r, V7P_NUM_RIGID_BODY_IN_RIGID_BODY_MOTION, V7P_Parameter());
    if (bodies <= 0) return;

    std::vector<double> motion(std::size_t(bodies) * kMotionValues);
    std::vector<double> motion0(motion.size());
    Nested(r, V7P_RIGID_BODY_STATE_DATA_DOUBLE_IN_RIGID_BODY_MOTION, motion.data(), param);
    Nested(r, V7P_RIGID_BODY_STATE_DATA_DOUBLE_IN_RIGID_BODY_MOTION, motion0.data(), V7P_Parameter());

    // Rotation of each body relative to state 0, stored over the current rotation.
    for (std::int64_t b = 0; b < bodies; ++b) {
        double* c = &motion[std::size_t(b) * kMotionValues + 3];
        const double* i0 = &motion0[std::size_t(b) * kMotionValues + 3];
        double a[9];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) a[3 * j + i] = c[i] * i0[j] + c[3 + i] * i0[3 + j] + c[6 + i] * i0[6 + j];
        std::memcpy(c, a, sizeof a);
    }

    const int numNodes = NestedInt(r, V7P_NUM_NODES, param);
    if (numNodes <= 0) return;

    // Spread the stored values to their nodes; from the last to the first so it works in place
    // when the list ascends, through a copy otherwise.
    const std::int64_t numActive = NestedCount<P>(r, V7P_NUM_ACTIVE_NODE_IN_RIGID_BODY_MOTION, param);
    // One walk of the section serves the active list and every body's list.
    RigidBodySection<P> section(r, GeometryState(r, param.ist));
    std::vector<typename P::Int> activeRaw(numActive > 0 ? static_cast<std::size_t>(numActive) : 0);
    if (numActive > 0) section.ActiveIds(activeRaw.data());
    const std::vector<std::int64_t> active = Widened<P>(activeRaw);
    if (static_cast<std::int64_t>(active.size()) > numNodes) BadNode();
    bool ascending = true;
    for (std::size_t k = 0; k < active.size(); ++k) {
        if (active[k] < 1 || active[k] > numNodes) BadNode();
        if (k > 0 && active[k] <= active[k - 1]) ascending = false;
    }
    // Every node is stored or moves with a body; one that is neither has no value in the file, and
    // is refused before any value is spread.
    std::vector<std::vector<std::int64_t>> bodyNodes(static_cast<std::size_t>(bodies));
    std::vector<char> covered(static_cast<std::size_t>(numNodes), 0);
    for (const std::int64_t node : active) covered[static_cast<std::size_t>(node - 1)] = 1;
    for (std::int64_t b = 0; b < bodies; ++b) {
        std::vector<typename P::Int> ids(static_cast<std::size_t>(section.Body(static_cast<int>(b), "rigid body data").nodes));
        section.NodeIds(static_cast<int>(b), ids.data());
        bodyNodes[static_cast<std::size_t>(b)] = Widened<P>(ids);
        for (const std::int64_t node : bodyNodes[static_cast<std::size_t>(b)]) {
            if (node < 1 || node > numNodes) BadNode();
            covered[static_cast<std::size_t>(node - 1)] = 1;
        }
    }
    if (std::find(covered.begin(), covered.end(), 0) != covered.end())
        Fail("Rigid body data leaves nodes without a value!", 6);
    const std::size_t rec = 3 * sizeof(T);
    zqcommon::Claim(reinterpret_cast<char*>(nodes), 0, static_cast<long long>(rec) * numNodes);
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
        const std::vector<std::int64_t>& members = bodyNodes[static_cast<std::size_t>(b)];
        const double* m = &motion[std::size_t(b) * kMotionValues];
        const double* ref0 = &motion0[std::size_t(b) * kMotionValues];
        const double* a = m + 3;
        for (const std::int64_t node : members) {
            const std::int64_t p = node - 1;
            const double d[3] = {init[3 * p] - ref0[0], init[3 * p + 1] - ref0[1], init[3 * p + 2] - ref0[2]};
            double rr[3];
            for (int k = 0; k < 3; ++k) rr[k] = a[k] * d[0] + a[3 + k] * d[1] + a[6 + k] * d[2];
            double v[3];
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
                    for (int k = 0; k < 3; ++k) v[k] -= init[3 * p + k];
            }
            for (int k = 0; k < 3; ++k) Store<T>(nodes, 3 * p + k, v[k]);
        }
    }
}

template void ApplyRigidBodyMotion<SinglePrecision, float>(V7plotReaderImpRaw&, const V7P_Parameter&, void*, MotionKind,
                                                           bool);
template void ApplyRigidBodyMotion<SinglePrecision, double>(V7plotReaderImpRaw&, const V7P_Parameter&, void*,
                                                            MotionKind, bool);
template void ApplyRigidBodyMotion<DoublePrecision, double>(V7plotReaderImpRaw&, const V7P_Parameter&, void*,
                                                            MotionKind, bool);

}  // namespace zqextract
