/*
 * Common ground for the element items: refusing a request and working out what a record or mesh
 * holds. The checks raise an error through Fail or ThrowMalformed, or hand back an Unstored whose
 * empty value means no objection. The small lookups turn control words, whose sign can carry a
 * meaning of its own, into plain counts and flags. The largest part builds a per-shell list
 * marking the shells of rigid materials or parts, from rules learned once per reader and a result
 * kept for the last mesh asked.
 */
#include "v7plotreader_cxx/extract/element_support.h"

#include <algorithm>
#include <climits>
#include <memory>

#include <zqreader/datatypes.h>

#include "v7plotreader_cxx/extract/frequency_support.h"

namespace zqextract {

// A negative count is refused with code 9 just as zero is, so a caller that gets a return value
// holds at least one element.
int RequireElements(const ItemCall& c, int countType, const char* absent) {
    const int n = NestedInt(c.reader, countType, c.param);
    if (n <= 0) Fail(absent, 9);
    return n;
}

void CheckElementParams(const ItemCall& c, const ElementItem& m, int ipt) {
    const V7P_Parameter& p = c.param;
    // Only -1 counts as a missing ist; any other value goes on to the range check below.
    if (p.ist == -1 || (m.readsIpt && ipt < 0) || (m.readsIhv && p.ihv < 0)) Fail(m.missing, 3);
    CheckIstRange(c.reader, p.ist, (m.range.empty() ? m.prefix + ": ist exceeds range!" : m.range).c_str());
}

// A state out of range gets no objection here, so this result does not show that ist is valid.
Unstored OtherQuantitiesInRecords(const V7plotReaderImpRaw& r, zqreader::ElementKind cls, int ist) {
    if (ist < 0 || ist >= RawAccess::NumStates(r)) return {};
    // Halves and a von Mises word where these items would read stresses and effective plastic strain.
    if (IsFrequencyFamily(r))
        return {"a frequency-domain database stores its element results for the V7P_FREQUENCY_ items only!", 8};
    // Damage ratio, life, frequencies and irregularity in the places of the first words.
    if (RawAccess::Cw(r, cw::FILE_TYPE) == 25)
        return {"a fatigue database stores its element results for the V7P_FTG_ items only!", 8};
    // The records of the plotted elements alone, in a layout of the time-history database's own.
    if (RawAccess::HasPlotRanges(r))
        return {"a time-history database stores its element results for the V7T_ items only!", 8};
    if (cls != zqreader::kinds::Shell) return {};
    // Six words per acoustic field point in the place of the stresses.
    if (FieldPointShells(r))
        return {"a shell-contribution database stores its shell words for the V7P_ACC_SHELL_ items only!", 8};
    // Pressure, shears, nodal forces and gaps of each segment.
    if (RawAccess::IsInfDatabase(r) != 0)
        return {"an interface-force database stores segment results in its shell records, for its own items only!",
                8};
    return {};
}

std::optional<StateRecord> RequestedState(const V7plotReaderImpRaw& r, int ist) {
    if (ist < 0 || ist >= RawAccess::NumStates(r)) return std::nullopt;
    return RawAccess::State(r, ist);
}

// Tests the upper end only: value equal to limit fails, while a negative value passes and must be
// caught elsewhere.
void CheckIndex(const ElementItem& m, const char* what, long long value, long long limit) {
    if (value >= limit) Fail((m.prefix.empty() ? std::string() : m.prefix + ": ") + what + " exceeds range!", 3);
}

void CheckPick(PickStatus st) {
    if (st != PickStatus::ok) ThrowMalformed();
}

MeshExtras ExtrasOf(const V7plotReaderImpRaw& r, int g) {
    MeshExtras x;
    const std::size_t i = static_cast<std::size_t>(g);
    // Without a full 64-word control block for mesh g, the family-wide values stand in. A negative
    // g becomes a huge index and takes this path too.
    if (i >= RawAccess::StateControl(r).size() || RawAccess::StateControl(r)[i].size() < 64) {
        x.tenNodeSolids = RawAccess::TenNodeSolids(r) != 0;
        x.shells8 = RawAccess::NumShells8(r);
        return x;
    }
    const std::vector<std::int32_t>& w = RawAccess::StateControl(r)[i];
    x.tenNodeSolids = w[cw::NUM_SOLIDS] < 0;
    // The eight-node count applies only when the shell count is negative: -100 with 40 gives 40,
    // while 100 with 40 gives 0.
    x.shells8 = w[cw::NUM_SHELLS] < 0 ? std::max(0, w[cw::NUM_SHELLS8]) : 0;
    return x;
}

bool FieldPointShells(const V7plotReaderImpRaw& r) { return RawAccess::Cw(r, cw::FILE_TYPE) == 31; }

int ShellRecordPoints(const V7plotReaderImpRaw& r, const StateRecord& s) {
    return FieldPointShells(r) ? 1 : s.shellIptCode;
}

int ShellIntegrationPoints(const V7plotReaderImpRaw& r) {
    const long long v = RawAccess::Cw(r, cw::SHELL_IPT_CODE);
    // The code's sign and size carry flags besides the count: 4 and -4 both give 4, and -10003
    // gives 3.
    const long long n = v < -10000 ? -v - 10000 : (v < 0 ? -v : v);
    return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

namespace {

using RigidShells = V7plotReaderImpRaw::RigidShells;

// The family's rules, asked once: material numbers of rigid type, parts that are rigid bodies.
void LearnRigidRules(const ItemCall& c, RigidShells& kept) {
    V7plotReaderImpRaw& r = c.reader;
    const std::vector<std::int32_t>& types = RawAccess::MaterialTypes(r);
    const int numMaterials = types.empty() ? 0 : types[0];
    std::vector<std::uint8_t> rigidMaterials;
    // Entry 0 holds the count, so materials start at entry 1; the loop stops at the shorter of
    // that count and the array.
    if (RawAccess::HasMaterialTypes(r))
        for (int m = 1; m <= numMaterials && static_cast<std::size_t>(m) < types.size(); ++m) {
            if (types[static_cast<std::size_t>(m)] != 20) continue;
            // Grows only up to the highest rigid number, so an empty table means no rigid
            // material.
            rigidMaterials.resize(static_cast<std::size_t>(m) + 1, 0);
            rigidMaterials[static_cast<std::size_t>(m)] = 1;
        }
    std::vector<std::int64_t> rigidParts;
    const int bodies = NestedInt(r, V7P_NUM_RIGID_BODY_IN_RIGID_BODY_MOTION, c.param);
    if (bodies > 0) {
        rigidParts = NestedInts(r, V7P_PART_INTERNAL_IDS_IN_RIGID_BODY_MOTION, bodies, c.param);
        // RigidShellSkips looks parts up by binary search, which needs this order.
        std::sort(rigidParts.begin(), rigidParts.end());
    }
    kept.rigidMaterials = std::move(rigidMaterials);
    kept.rigidParts = std::move(rigidParts);
    // Set last, so a failed lookup above leaves the rules unlearned and the next call tries again.
    kept.rulesKnown = true;
}

// Calls use(i, material) for shells 0 <= i < n of mesh g: their connectivity read in pieces of
// whole records, in the reader's integer width, converted as the connectivity item converts it.
template <class P, class Use>
void ForEachShellMaterial(V7plotReaderImpRaw& r, int g, std::int64_t n, Use use) {
    using I = typename P::Int;
    // Shells per piece of at most 1 MiB: 52428 with four-byte integers, 26214 with eight-byte
    // ones.
    constexpr std::int64_t kPerPiece = (1 << 20) / (5 * static_cast<std::int64_t>(sizeof(I)));
    const std::int64_t pos = ConnectivityStart(RawAccess::State(r, g), MeshBlock::Shells);
    std::unique_ptr<I[]> piece(new I[static_cast<std::size_t>(5 * std::min(n, kPerPiece))]);
    for (std::int64_t first = 0; first < n; first += kPerPiece) {
        const std::int64_t k = std::min(kPerPiece, n - first);
        ReadGeomInts<P>(r, g, pos + 4 * 5 * first, piece.get(), 5 * k, "ReadShell", "Shell element Connectivity");
        for (std::int64_t i = 0; i < k; ++i) use(first + i, static_cast<std::int64_t>(piece[5 * i + 4]));
    }
}

}  // namespace

// An empty list means no shell is marked; otherwise it has one entry per shell, 1 where the shell
// is rigid.
SkipList RigidShellSkips(const ItemCall& c, int ist) {
    V7plotReaderImpRaw& r = c.reader;
    const int n = RawAccess::Adaptive(r) ? RawAccess::State(r, ist).numShells : RawAccess::Cw(r, cw::NUM_SHELLS);
    if (n <= 0) return {};
    RigidShells& kept = RawAccess::KeptRigidShells(r);
    if (!kept.rulesKnown) LearnRigidRules(c, kept);
    // Without a rigid material or body no shell can lack its record: nothing to read.
    if (kept.rigidMaterials.empty() && kept.rigidParts.empty()) return {};
    const int g = GeometryState(r, ist);
    // One mesh is kept at a time: states sharing it reuse the list, while switching meshes reads
    // the connectivity again.
    if (kept.mesh == g && kept.shells == n) return kept.skip;

    const std::int64_t meshShells = ElementsOfMesh(r, g, kShellCount);
    CheckBlockSize(r, 5 * meshShells);
    const std::vector<std::uint8_t>& byMaterial = kept.rigidMaterials;
    const std::vector<std::int64_t>& parts = kept.rigidParts;
    SkipList skip(static_cast<std::size_t>(n), 0);
    bool any = false;
    auto use = [&](std::int64_t i, std::int64_t mat) {
        // The sign test comes before the unsigned cast, so a negative material never indexes the
        // table.
        const bool typeRigid = mat >= 0 && static_cast<std::uint64_t>(mat) < byMaterial.size() &&
                               byMaterial[static_cast<std::size_t>(mat)] != 0;
        if (typeRigid || (!parts.empty() && std::binary_search(parts.begin(), parts.end(), mat)))
            skip[static_cast<std::size_t>(i)] = any = true;
    };
    // Where the state counts more shells than the mesh holds, the surplus entries stay 0.
    const std::int64_t shells = std::min<std::int64_t>(n, meshShells);
    if (RawAccess::AnswersDouble(r))
        ForEachShellMaterial<DoublePrecision>(r, g, shells, use);
    else
        ForEachShellMaterial<SinglePrecision>(r, g, shells, use);
    if (!any) SkipList().swap(skip);
    // The list and its keys are replaced only after the read succeeds, so an error leaves the
    // earlier mesh's entry intact.
    kept.skip = std::move(skip);
    kept.shells = n;
    kept.mesh = g;
    return kept.skip;
}

}  // namespace zqextract
