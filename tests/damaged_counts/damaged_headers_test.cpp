// Small plot families damaged where their headers lie: count words set huge, control-block and
// state-header words set near and far from their values, bytes inserted and deleted, the base
// cut at every word of its first KiB. Every answer is whole or a refusal: true writes exactly the
// request's length times its width, a refusal (code 6, or 4 for a read the files cannot give)
// leaves the buffer as it was, no std::bad_alloc reaches the host, and a state keeps its index:
// what ist k answers is state k's data or a refusal.

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/damage_recipes.h"
#include "fixtures/damaged_count_family.h"
#include "fixtures/failure.h"
#include "fixtures/interface_force_builder.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/scripted_reader.h"
#include "fixtures/sound_shapes.h"
#include "fixtures/temp_dir.h"
#include "largest_allocation.h"
#include "v7plotreader_cxx/answer_room.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"
#include "v7plotreader_cxx/reader_access.h"

namespace {

V7P_Parameter At(int ist, int ipt = -1) {
    V7P_Parameter p;
    p.ist = ist;
    p.ipt = ipt;
    return p;
}

V7P_Parameter Part(int ipart) {
    V7P_Parameter p;
    p.ipart = ipart;
    return p;
}

std::size_t Bytes(const std::vector<zqtest::PlotMember>& members) {
    std::size_t n = 0;
    for (const auto& m : members) n += m.bytes.size();
    return n;
}

struct Family {
    zqtest::TempDir dir{"damaged_headers"};
    std::string base = dir.file("f");
    std::vector<zqtest::PlotMember> members;

    explicit Family(const zqtest::PlotFamilySpec& spec) : members(zqtest::BuildPlotFamily(spec)) { WriteAll(); }
    void WriteAll() const {
        for (const auto& m : members) zqtest::WriteBytes(base + m.suffix, m.bytes);
    }
    void WriteMember(std::size_t i, const std::vector<std::uint8_t>& bytes) const {
        zqtest::WriteBytes(base + members[i].suffix, bytes);
    }
};

// Refused, as a damaged file is, or answered below the bound of the files behind the reader.
bool RefusedAsDamaged(const std::optional<zqtest::Failure>& f) { return f && (f->code == 6 || f->code == 4); }

}  // namespace

// An 8-byte family whose count word reads 0x7fffffff (21 KB of files): no length states more
// records than the files hold bytes, no item allocates past a few times the family, and nothing
// the host sees is std::bad_alloc (this program refuses allocations above 256 MiB).
TEST(DamagedHeaders, HugeCountWordBoundsEveryLengthAndAllocation) {
    for (int wordBytes : {8, 4}) {
        for (int word : zqtest::DamagedCountWords()) {
            SCOPED_TRACE(std::to_string(wordBytes) + "-byte words, word " + std::to_string(word));
            zqtest::PlotFamilySpec spec = zqtest::DamagedCountFamily(word, wordBytes);
            spec.mesh.controlOverrides[word] = 0x7fffffff;
            const Family f(spec);
            const std::size_t familyBytes = Bytes(f.members);
            const long long mostRecords = 8LL * static_cast<long long>(familyBytes) + 64 * 1024;
            const std::size_t mostAllocated = 4 * familyBytes + (std::size_t(1) << 20);
            V7plotReader reader(f.base.c_str(), "v7plot");
            constexpr long long kMostAsked = 4096;  // records of up to 256 bytes: larger answers are not asked
            std::vector<char> buf(std::size_t(kMostAsked) * 256 + 4 * familyBytes);
            for (int ist : {1, -1})
                for (bool wantDouble : {false, true})
                    for (int type = 0; type <= 928; ++type) {
                        if (!zqreader::CatalogRow(type)) continue;
                        const auto t = static_cast<V7P_DataType>(type);
                        const std::string what = "type " + std::to_string(type) + " ist " + std::to_string(ist) +
                                                 (wantDouble ? " (double)" : "");
                        V7P_Parameter p = At(ist, 0);
                        long long n = 0;
                        zqtest::ResetLargestAllocation();
                        try {
                            const auto refused = zqtest::FailureOf([&] { n = reader.GetDataLength(t, p); });
                            if (refused) n = 0;
                        } catch (const std::bad_alloc&) {
                            ADD_FAILURE() << what << ": GetDataLength let std::bad_alloc through";
                        }
                        EXPECT_LE(n, mostRecords) << what;
                        EXPECT_LE(zqtest::LargestAllocation(), mostAllocated) << what << " length";
                        if (n > kMostAsked) continue;
                        zqtest::ResetLargestAllocation();
                        try {
                            zqtest::FailureOf([&] { reader.GetData(t, buf.data(), p, wantDouble); });
                        } catch (const std::bad_alloc&) {
                            ADD_FAILURE() << what << ": GetData let std::bad_alloc through";
                        }
                        EXPECT_LE(zqtest::LargestAllocation(), mostAllocated) << what;
                    }
        }
    }
}

// The counts of the derived measures are checked before their scratch is sized.
TEST(DamagedHeaders, HugeSolidCountRefusesDerivedMeasuresAsDamaged) {
    zqtest::PlotFamilySpec spec = zqtest::DamagedCountFamily(23, 8);
    spec.mesh.controlOverrides[23] = 0x7fffffff;
    const Family f(spec);
    V7plotReader reader(f.base.c_str(), "v7plot");
    for (V7P_DataType t : {V7P_SOLID_VON_MISES_STRESS, V7P_SOLID_ELEMENT_CENTROID}) {
        std::vector<char> buf(1 << 16, 'x');
        zqtest::ResetLargestAllocation();
        const auto failure = zqtest::FailureOf([&] { reader.GetData(t, buf.data(), At(1, 0), false); });
        EXPECT_TRUE(RefusedAsDamaged(failure)) << t;
        EXPECT_LT(zqtest::LargestAllocation(), std::size_t(1) << 24) << t;
        EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](char c) { return c == 'x'; })) << t;
        EXPECT_TRUE(RefusedAsDamaged(zqtest::FailureOf([&] { reader.GetDataLength(t, At(1, 0)); }))) << t;
    }
}

// However a reader runs out of memory, the host is told the way every refusal tells it.
TEST(DamagedHeaders, AnAllocationThatFailsIsARefusal) {
    auto scripted = std::make_shared<zqtest::ScriptedReader>();
    scripted->fail = [](V7P_DataType) { throw std::bad_alloc(); };
    V7plotReader reader = V7plotReaderAccess::Make(scripted);
    char buf[8] = {};
    const auto data = zqtest::FailureOf([&] { reader.GetData(V7P_NODE_COORDINATES, buf, At(0), false); });
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->code, zqreader::DamageCode(""));
    const auto length = zqtest::FailureOf([&] { reader.GetDataLength(V7P_NODE_COORDINATES, At(0)); });
    ASSERT_TRUE(length.has_value());
    EXPECT_EQ(length->code, zqreader::DamageCode(""));
}

namespace {

// What ist k answers of the state items the cut test compares: a global word at the state's
// start, the node coordinates in its middle, the shell stresses at its end (empty: refused).
std::vector<std::vector<char>> AskState(V7plotReader& reader, int ist) {
    std::vector<std::vector<char>> out;
    for (const auto& probe : {std::make_pair(V7P_GLOBAL_KINETIC_ENERGY, -1), std::make_pair(V7P_NODE_COORDINATES, -1),
                              std::make_pair(V7P_SHELL_STRESS, 0)}) {
        std::vector<char> buf(4096, 0);
        bool ok = false;
        if (zqtest::FailureOf([&] { ok = reader.GetData(probe.first, buf.data(), At(ist, probe.second), false); }) ||
            !ok)
            buf.clear();
        out.push_back(std::move(buf));
    }
    return out;
}

struct CutCase {
    const char* what;
    zqtest::PlotFamilySpec spec;
};

// Small bases before members that hold their states (or the next mesh): titles in the base and
// states one or two a member (two states only: the last member is the only other one of their
// length), states in the base and two a member, a state across two members, adaptive families,
// and an interface-force family.
std::vector<CutCase> SmallBaseFamilies() {
    std::vector<CutCase> out;
    for (int wordBytes : {4, 8}) {
        zqtest::PlotFamilySpec titled;
        titled.format.wordBytes = wordBytes;
        titled.statesPerMember = 1;
        titled.trailer.present = true;
        titled.trailer.partTitles = {{1, "first"}, {2, "second"}};
        out.push_back({"titles in the base, a state a member", titled});
        titled.statesPerMember = 2;
        out.push_back({"titles in the base, two states a member", titled});
        zqtest::PlotFamilySpec two = zqfix::SmallBaseFamily(false);
        two.format.wordBytes = wordBytes;
        out.push_back({"titles in the base, two states in members of their own", two});
        zqtest::PlotFamilySpec inBase;
        inBase.format.wordBytes = wordBytes;
        inBase.mesh.numStates = 6;
        inBase.statesPerMember = 2;
        out.push_back({"states in the base, two a member", inBase});
        zqtest::PlotFamilySpec across;
        across.format.wordBytes = wordBytes;
        across.mesh.numStates = 4;
        across.straddleState = 1;
        out.push_back({"a state across two members", across});
        zqtest::PlotFamilySpec adaptive;
        adaptive.format.wordBytes = wordBytes;
        adaptive.mesh.numStates = 2;
        adaptive.adaptiveMeshes.push_back(adaptive.mesh);
        adaptive.adaptiveMeshes.back().numNodes = 14;
        out.push_back({"adaptive", adaptive});
        zqtest::PlotFamilySpec smallAdaptive = zqfix::SmallBaseFamily(true);
        smallAdaptive.format.wordBytes = wordBytes;
        smallAdaptive.mesh.numStates = 3;
        out.push_back({"adaptive, titles in the base, a state a member", smallAdaptive});
        zqfix::InterfaceFamilySpec inf;
        inf.numbering = zqfix::Numbering::Header10;
        zqtest::PlotFamilySpec segments = zqfix::ToPlotFamily(inf);
        segments.format.wordBytes = wordBytes;
        segments.trailer.present = true;
        segments.statesPerMember = 1;
        out.push_back({"interface forces, titles in the base, a state a member", segments});
    }
    return out;
}

// Cuts of the base at every word from 256 bytes on, below 1024 and to the end of the geometry, and
// one byte past each: the family opens with the states before the cut, or is refused; ist k never
// answers another state's data. A cut inside the geometry is refused at open as damage: inside a
// word, the base was cut; on a word boundary, the base is shorter than the full member a writer
// ends inside a geometry (the member after it holds a state's worth past the rest of the
// geometry, or the members after it share another length).
void CheckCuts(const CutCase& c) {
    const Family f(c.spec);
    const std::size_t wb = static_cast<std::size_t>(c.spec.format.wordBytes);
    SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(wb) + "-byte words");
    std::vector<std::vector<std::vector<char>>> intact;
    {
        V7plotReader reader(f.base.c_str(), "v7plot");
        const int n = zqtest::StatesOf(reader);
        ASSERT_GT(n, 1);
        for (int k = 0; k < n; ++k) intact.push_back(AskState(reader, k));
    }
    const std::vector<std::uint8_t>& base = f.members[0].bytes;
    const std::size_t geometry = static_cast<std::size_t>(zqtest::GeometryWordCount(c.spec.mesh)) * wb;
    const std::size_t end = std::min(std::max<std::size_t>(1024, geometry), base.size());
    // States in the base before members of states: a cut on a word of them reads as a state
    // running on into the next member, as a family may be written (doc/damaged-files.md): not judged.
    const bool statesRunOn = !c.spec.trailer.present && c.spec.adaptiveMeshes.empty();
    for (std::size_t cut = 256 / wb * wb; cut < end; cut += cut % wb == 0 ? 1 : wb - 1) {
        if (cut >= geometry && cut % wb == 0 && statesRunOn) continue;
        f.WriteMember(0, std::vector<std::uint8_t>(base.begin(), base.begin() + static_cast<std::ptrdiff_t>(cut)));
        std::unique_ptr<V7plotReader> reader;
        const auto refused = zqtest::FailureOf([&] { reader = std::make_unique<V7plotReader>(f.base.c_str(), "v7plot"); });
        if (cut < geometry) {
            EXPECT_TRUE(refused && refused->code == 6) << "cut at " << cut << ": a cut geometry is opened";
            continue;
        }
        if (!reader) continue;
        const int n = zqtest::StatesOf(*reader);
        EXPECT_LE(n, static_cast<int>(intact.size())) << "cut at " << cut;
        for (int k = 0; k < std::min<int>(n, static_cast<int>(intact.size())); ++k) {
            const std::vector<std::vector<char>> got = AskState(*reader, k);
            for (std::size_t i = 0; i < got.size(); ++i) {
                if (!got[i].empty()) {
                    EXPECT_TRUE(got[i] == intact[k][i]) << "cut at " << cut << ": ist " << k << " answers other data";
                }
            }
        }
    }
}

}  // namespace

// A base smaller than 4 KiB cut in its geometry or its states, before members that hold the
// next states or the next mesh: a cut geometry is refused at open, and no state is renumbered.
TEST(DamagedHeaders, CutBaseNeverRenumbersStates) {
    for (const CutCase& c : SmallBaseFamilies()) CheckCuts(c);
}

namespace {

struct Probe {
    V7P_DataType type;
    V7P_Parameter param;
};

std::vector<Probe> Probes(int states, bool interfaceFamily) {
    std::vector<Probe> out;
    std::vector<int> ists;
    if (states > 0) ists.push_back(0);
    if (states > 1) ists.push_back(states - 1);
    for (int ist : ists) {
        if (interfaceFamily) {
            for (V7P_DataType t : {INF_NODE_COORDINATES, INF_NODE_VELOCITIES, INF_NODE_VELOCITIES_DOUBLE})
                out.push_back({t, At(ist)});
            continue;
        }
        for (V7P_DataType t : {V7P_NODE_VELOCITIES, V7P_NODE_VELOCITIES_DOUBLE, V7P_NODE_ACCELERATIONS,
                               V7P_SOLID_VON_MISES_STRESS, V7P_ALL_DELETION})
            out.push_back({t, At(ist)});
        out.push_back({V7P_SHELL_STRESS, At(ist, 0)});
    }
    if (interfaceFamily) {
        for (V7P_DataType t : {INF_SEGMENT_IDS, FSIFOR_SEGMENT_IDS, BLSTFOR_SEGMENT_IDS, FSIFOR2_SEGMENT_IDS})
            out.push_back({t, At(-1)});
        return out;
    }
    for (V7P_DataType t : {V7P_SHELL_CONNECTIVITY_MAT, V7P_PART_NAME_STRUCT, V7T_PART_NAME_STRUCT, V7P_TIMES})
        out.push_back({t, At(-1)});
    out.push_back({V7P_PART_NAME, Part(0)});
    out.push_back({V7T_PART_NAME, Part(1)});
    return out;
}

// The codes a damaged header may refuse a request with: 6 malformed, 4 a read the files cannot
// give, and what the damaged words themselves say, the request checked against them: 3 a state,
// point or id past what they count, 8 a block they say is not stored, 9 a class they say is absent.
bool DamagedHeaderCode(int code) { return code == 3 || code == 4 || code == 6 || code == 8 || code == 9; }

struct SweepFamily {
    std::string what;
    zqtest::PlotFamilySpec spec;
    bool interfaceFamily = false;
};

// Where the headers of member `i` lie: its control block (and the extra words after it) when it
// starts a mesh, and the first words of each state it holds.
zqtest::HeaderRecipe RecipeFor(const SweepFamily& family, const std::vector<zqtest::PlotMember>& members,
                               std::size_t i) {
    zqtest::HeaderRecipe r;
    const std::size_t wb = static_cast<std::size_t>(family.spec.format.wordBytes);
    r.wordBytes = wb;
    const std::size_t n = members[i].bytes.size();
    const zqtest::MeshModel& mesh = i == 0 ? family.spec.mesh : family.spec.adaptiveMeshes.at(i - 1);
    const std::size_t geometry = static_cast<std::size_t>(zqtest::GeometryWordCount(mesh)) * wb;
    const std::size_t state = static_cast<std::size_t>(zqtest::StateWordCount(mesh)) * wb;
    r.at.push_back({0, std::min(n, 64 * wb)});
    const bool statesHere = !family.spec.trailer.present;
    for (std::size_t at = geometry; statesHere && state > 0 && at < n; at += state) r.at.push_back({at, at + 4 * wb});
    r.shifts = {64 * wb, std::min(geometry, n), n / 2};
    r.cutsBelow = 1024;
    r.oddCuts = {1, 3, 257, 511, 777, 1023};
    return r;
}

struct Tally {
    std::size_t copies = 0, opened = 0, answers = 0;
    std::map<int, std::size_t> refusedBy;  // by code
    std::vector<std::string> faults;
};

void SweepMember(const SweepFamily& family, std::size_t member, Tally& tally) {
    const Family f(family.spec);
    const auto copies = zqtest::HeaderCopies(f.members[member].bytes, RecipeFor(family, f.members, member));
    for (const zqtest::DamagedCopy& copy : copies) {
        ++tally.copies;
        f.WriteMember(member, copy.bytes);
        std::unique_ptr<V7plotReader> reader;
        try {
            reader = zqtest::OpenedCopy(f.base);
        } catch (const std::exception& e) {
            tally.faults.push_back(family.what + ": " + copy.what + ": open threw " + e.what());
            continue;
        }
        if (!reader) continue;
        ++tally.opened;
        reader->SetMessageLevel(V7P_MESSAGE_NORMAL);  // refusals carry their texts
        for (const Probe& p : Probes(zqtest::StatesOf(*reader), family.interfaceFamily)) {
            const std::string what = zqtest::Describe({p.type, p.param});
            zqtest::RoomAnswer got;
            try {
                got = zqtest::AskInRoom(*reader, p.type, p.param, zqtest::StatedRoom(*reader, p.type, p.param));
            } catch (const std::exception& e) {
                tally.faults.push_back(family.what + ": " + copy.what + ": " + what + ": threw " + e.what());
                continue;
            }
            ++tally.answers;
            if (got.outcome == -1) ++tally.refusedBy[got.code];
            // One rule for every request: true fills its room exactly, anything else leaves the
            // buffer as it was, and a refusal carries one of the codes of a damaged header.
            std::string fault = zqtest::JudgeRoom(got, got.code);
            if (fault.empty() && got.outcome == -1 && !DamagedHeaderCode(got.code))
                fault = "refused with code " + std::to_string(got.code) + ": " + got.text;
            if (!fault.empty()) tally.faults.push_back(family.what + ": " + copy.what + ": " + what + ": " + fault);
        }
    }
    f.WriteAll();
}

std::vector<SweepFamily> SweepFamilies() {
    std::vector<SweepFamily> out;
    for (int wordBytes : {4, 8}) {
        const std::string w = std::to_string(wordBytes) + "-byte ";
        SweepFamily titled{w + "family with part titles and deletion words", {}};
        titled.spec.format.wordBytes = wordBytes;
        titled.spec.mesh.deletion = 2;
        titled.spec.mesh.accelerationFlag = 1;
        titled.spec.trailer.present = true;
        titled.spec.trailer.partTitles = {{1, "first"}, {2, "second"}, {3, "third"}};
        titled.spec.statesPerMember = 2;
        out.push_back(titled);
        if (wordBytes == 8) continue;  // the 4-byte adaptive family carries the second mesh's recipes
        SweepFamily adaptive{w + "adaptive family", {}};
        adaptive.spec.format.wordBytes = wordBytes;
        adaptive.spec.mesh.numStates = 2;
        adaptive.spec.adaptiveMeshes.push_back(adaptive.spec.mesh);
        adaptive.spec.adaptiveMeshes.back().numNodes = 14;
        out.push_back(adaptive);
    }
    zqfix::InterfaceFamilySpec inf;
    inf.numbering = zqfix::Numbering::Header10;
    out.push_back({"interface-force family", zqfix::ToPlotFamily(inf), true});
    return out;
}

}  // namespace

// The control block and state headers of every member that starts a mesh, each word set to
// w + 1, w - 1, 2w, w / 2, 0, -1, 0x7fffffff and 0x80000000; 4 to 12 bytes inserted and deleted;
// cuts at every word of the first KiB and at odd offsets.
TEST(DamagedHeaders, HeaderWordsShiftsAndCutsAnswerWholeOrRefuse) {
    Tally tally;
    for (const SweepFamily& family : SweepFamilies()) {
        SweepMember(family, 0, tally);
        for (std::size_t i = 1; i <= family.spec.adaptiveMeshes.size(); ++i) SweepMember(family, i, tally);
    }
    std::printf("%zu damaged copies, %zu opened, %zu answers\n", tally.copies, tally.opened, tally.answers);
    for (const auto& c : tally.refusedBy) std::printf("  refused with code %d: %zu\n", c.first, c.second);
    EXPECT_GT(tally.opened, tally.copies / 4);
    std::string all;
    for (std::size_t i = 0; i < tally.faults.size() && i < (std::getenv("ZQ_ALL_FAULTS") ? tally.faults.size() : 60); ++i) all += tally.faults[i] + "\n";
    EXPECT_TRUE(tally.faults.empty()) << tally.faults.size() << " faults:\n" << all;
}

// A part title whose characters the kept name drops (a word of it zeroed or set to bytes outside
// the printable range) is refused as damaged, for that part and for the list of all names; the
// other titles answer, and a title stored as no characters at all is the empty name it is.
TEST(DamagedHeaders, DamagedPartTitleIsRefusedNotAnsweredAsZeros) {
    for (int wordBytes : {4, 8}) {
        for (std::uint32_t value : {0u, 0xffffffffu, 0x7fffffffu}) {
            SCOPED_TRACE(std::to_string(wordBytes) + "-byte words, name word set to " + std::to_string(value));
            zqtest::PlotFamilySpec spec;
            spec.format.wordBytes = wordBytes;
            spec.trailer.present = true;
            spec.trailer.partTitles = {{1, "first part"}, {2, "second part"}, {3, std::string(72, '\0')}};
            const Family f(spec);
            std::vector<std::uint8_t> base = f.members[0].bytes;
            const std::string title = "first part";
            const auto at = std::search(base.begin(), base.end(), title.begin(), title.end());
            ASSERT_NE(at, base.end());
            std::memcpy(&*at, &value, 4);
            f.WriteMember(0, base);
            V7plotReader reader(f.base.c_str(), "v7plot");
            for (V7P_DataType t : {V7P_PART_NAME, V7T_PART_NAME}) {
                std::vector<char> buf(256, 'x');
                const auto refused = zqtest::FailureOf([&] { reader.GetData(t, buf.data(), Part(0), false); });
                ASSERT_TRUE(refused.has_value()) << t;
                EXPECT_EQ(refused->code, 6) << t;
                EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](char c) { return c == 'x'; })) << t;
                ASSERT_TRUE(reader.GetData(t, buf.data(), Part(1), false)) << t;
                EXPECT_EQ(std::string(buf.data(), 11), "second part") << t;
                std::fill(buf.begin(), buf.end(), 'x');
                ASSERT_TRUE(reader.GetData(t, buf.data(), Part(2), false)) << t;
                EXPECT_TRUE(std::all_of(buf.begin(), buf.begin() + 80, [](char c) { return c == '\0'; })) << t;
            }
            for (V7P_DataType t : {V7P_PART_NAME_STRUCT, V7T_PART_NAME_STRUCT}) {
                std::vector<char> buf(4096, 'x');
                const auto refused = zqtest::FailureOf([&] { reader.GetData(t, buf.data(), V7P_Parameter(), false); });
                ASSERT_TRUE(refused.has_value()) << t;
                EXPECT_EQ(refused->code, 6) << t;
                EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](char c) { return c == 'x'; })) << t;
            }
        }
    }
}
