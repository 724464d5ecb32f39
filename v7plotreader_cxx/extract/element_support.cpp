#include "v7plotreader_cxx/extract/element_support.h"

#include <algorithm>
#include <climits>

#include <zqreader/datatypes.h>

namespace zqextract {

int RequireElements(const ItemCall& c, int countType, const char* absent) {
    const int n = NestedInt(c.reader, countType, c.param);
    if (n <= 0) Fail(absent, 9);
    return n;
}

void CheckElementParams(const ItemCall& c, const ElementItem& m, int ipt) {
    const V7P_Parameter& p = c.param;
    if (p.ist == -1 || (m.readsIpt && ipt < 0) || (m.readsIhv && p.ihv < 0)) Fail(m.missing, 3);
    CheckIstRange(c.reader, p.ist, (m.range.empty() ? m.prefix + ": ist exceeds range!" : m.range).c_str());
}

void CheckIndex(const ElementItem& m, const char* what, long long value, long long limit) {
    if (value >= limit) Fail((m.prefix.empty() ? std::string() : m.prefix + ": ") + what + " exceeds range!", 3);
}

void CheckPick(PickStatus st) {
    if (st != PickStatus::ok) Fail("Unrecognized file format!", 6);
}

MeshExtras ExtrasOf(const V7plotReaderImpRaw& r, int g) {
    MeshExtras x;
    const std::size_t i = static_cast<std::size_t>(g);
    if (i >= RawAccess::StateControl(r).size() || RawAccess::StateControl(r)[i].size() < 64) {
        x.tenNodeSolids = RawAccess::TenNodeSolids(r) != 0;
        x.shells8 = RawAccess::NumShells8(r);
        return x;
    }
    const std::vector<std::int32_t>& w = RawAccess::StateControl(r)[i];
    x.tenNodeSolids = w[cw::NUM_SOLIDS] < 0;
    x.shells8 = w[cw::NUM_SHELLS] < 0 ? std::max(0, w[cw::NUM_SHELLS8]) : 0;
    return x;
}

int ShellIntegrationPoints(const V7plotReaderImpRaw& r) {
    const long long v = RawAccess::Cw(r, cw::SHELL_IPT_CODE);
    const long long n = v < -10000 ? -v - 10000 : (v < 0 ? -v : v);
    return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

SkipList RigidShellSkips(const ItemCall& c, int ist) {
    V7plotReaderImpRaw& r = c.reader;
    const int n = RawAccess::Adaptive(r) ? RawAccess::State(r, ist).numShells : RawAccess::Cw(r, cw::NUM_SHELLS);
    if (n <= 0) return {};
    // Connectivity records of 9 ints, asked in the reader's own width.
    std::vector<std::int64_t> shells;
    auto connectivity = [&] {
        if (shells.empty()) shells = NestedInts(r, V7P_SHELL_CONNECTIVITY_MAT, 9LL * n, c.param);
    };
    const int numMaterials = RawAccess::MaterialTypes(r).empty() ? 0 : RawAccess::MaterialTypes(r)[0];
    const bool byType = RawAccess::HasMaterialTypes(r) && numMaterials > 0;
    if (byType) connectivity();
    std::vector<std::int64_t> rigidParts;
    const int bodies = NestedInt(r, V7P_NUM_RIGID_BODY_IN_RIGID_BODY_MOTION, c.param);
    if (bodies > 0) {
        rigidParts = NestedInts(r, V7P_PART_INTERNAL_IDS_IN_RIGID_BODY_MOTION, bodies, c.param);
        std::sort(rigidParts.begin(), rigidParts.end());
        connectivity();
    }
    if (shells.empty()) return {};
    SkipList skip(static_cast<std::size_t>(n), 0);
    bool any = false;
    for (int i = 0; i < n; ++i) {
        const std::int64_t mat = shells[static_cast<std::size_t>(9 * i + 8)];
        const bool typeRigid = byType && mat >= 1 && mat <= numMaterials &&
                               static_cast<std::size_t>(mat) < RawAccess::MaterialTypes(r).size() &&
                               RawAccess::MaterialTypes(r)[static_cast<std::size_t>(mat)] == 20;
        const bool bodyRigid = !rigidParts.empty() && std::binary_search(rigidParts.begin(), rigidParts.end(), mat);
        if (typeRigid || bodyRigid) skip[static_cast<std::size_t>(i)] = any = true;
    }
    if (!any) return {};
    return skip;
}

}  // namespace zqextract
