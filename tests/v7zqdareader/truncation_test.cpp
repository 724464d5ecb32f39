// Converted archives cut short: every answer is the intact archive's bytes or a refusal (code 10),
// never success with the buffer untouched, zeros or a partial record.

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/v7zqdareader/archive_harness.h"
#include "fixtures/filled_answer.h"
#include "fixtures/zqda_writer_fixture.h"
#include "fixtures/failure.h"
#include "tests/v7zqdawriter/writer_harness.h"

using namespace zqdareadertest;

namespace {

// The fill is not zero, so zeros written into the buffer can be told from bytes never written.
constexpr unsigned char kFill = 0xCD;
constexpr std::size_t kRoom = 64 * 1024;


// The items a host reads state by state, whole model, by part and by component.
std::vector<Request> Requests(int states) {
    // These items belong to the archive as a whole, so they are asked once, with state -1.
    std::vector<Request> out{{V7P_NUM_STATES, At(-1)},      {V7P_TIMES, At(-1)}, {V7P_NUM_PARTS, At(-1)},
                             {V7P_PART_IDS, At(-1)},        {V7P_TITLE, At(-1)}, {V7P_NUM_TEMPERATURE, At(-1)},
                             {V7P_HAS_SHELL_STRESS, At(-1)}};
    const V7P_DataType perState[] = {V7P_NUM_NODES,          V7P_NODE_IDS,
                                     V7P_NODE_COORDINATES,   V7P_NODE_VELOCITIES,
                                     V7P_NODE_ACCELERATIONS, V7P_NUM_SOLID,
                                     V7P_NUM_SHELL,          V7P_NUM_BEAM,
                                     V7P_NUM_TSHELL,         V7P_SHELL_MAXINT,
                                     V7P_SOLID_MAXINT,       V7P_SHELL_HISTORY_VAR_NUM,
                                     V7P_SOLID_IDS,          V7P_SHELL_CONNECTIVITY_MAT,
                                     V7P_SHELL_THICKNESS,    V7P_SHELL_MX,
                                     V7P_BEAM_AXIAL_FORCE,   V7P_GLOBAL_KINETIC_ENERGY,
                                     V7P_GLOBAL_VELOCITY,    V7P_NEW_GEOM_STATE};
    const V7P_DataType perIpt[] = {V7P_SHELL_STRESS, V7P_SOLID_STRESS, V7P_SHELL_EFFECTIVE_PLASTIC_STRAIN,
                                   V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN};
    // Each state adds 20 plain requests, 4 x 3 per integration point and 6 single ones, 38 in all;
    // three states give 7 + 3 x 38 = 121 requests. The order is fixed, because the cut test pairs
    // answers with requests by index.
    for (int ist = 0; ist < states; ++ist) {
        for (V7P_DataType t : perState) out.push_back({t, At(ist)});
        for (V7P_DataType t : perIpt) {
            out.push_back({t, At(ist, 0)});
            out.push_back({t, At(ist, 0).Part(1)});
            // Part -1 with a component asks for one component without picking a part, unlike the
            // request above, which picks part 1 and no component.
            out.push_back({t, At(ist, 0).Part(-1).Component(0)});
        }
        out.push_back({V7P_SHELL_STRAIN, At(ist, 0)});
        out.push_back({V7P_SHELL_STRAIN, At(ist, 2).Part(0).Component(3)});
        out.push_back({V7P_SOLID_STRAIN, At(ist)});
        out.push_back({V7P_SHELL_THICKNESS, At(ist, -1).Part(2)});
        out.push_back({V7P_PART_KINETIC_ENERGY, At(ist, -1).Part(1)});
        out.push_back({V7P_PART_VELOCITY, At(ist, -1).Part(0)});
    }
    return out;
}

using Answer = zqtest::FilledAnswer;

// The intact and the cut archive are asked with the same room and fill, so their answers can be
// compared byte for byte.
Answer Ask(V7plotReader& reader, const Request& r) { return zqtest::AskFilled(reader, r.type, r.param, kRoom, kFill); }

// Binary mode and stream buffer iterators keep every byte, whitespace included. A file that can't
// be opened yields an empty vector, not an error.
std::vector<unsigned char> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}


// The writer's family with accelerations, so that every node vector asked is stored.
zqtest::PlotFamilySpec WithAccelerations() {
    // Requests asks for node accelerations, and the cut test demands that the intact archive
    // answers every request, so the flag must be set before the family is built.
    zqtest::PlotFamilySpec spec = zqtest::WriterFamilySpec();
    spec.mesh.accelerationFlag = 1;
    return spec;
}

// A family converted with every variable on, and its archive's bytes.
struct Converted {
    // The family member is already built when this body runs. Configuration has to precede
    // conversion, and the archive can be read only after conversion has written it. The check is
    // an EXPECT because a fatal ASSERT returns from the function, which a constructor doesn't
    // allow.
    Converted() {
        family.Config(zqtest::AllOnConfig());
        EXPECT_TRUE(family.Convert());
        whole = FileBytes(family.archivePath);
    }
    // The archive's first `keep` bytes as a fresh archive in `dir`; its path.
    std::string Cut(const zqtest::TempDir& dir, std::size_t keep) const {
        // The caller must keep `keep` within whole.size(), as write would otherwise read past the
        // vector. The stream is a temporary that closes at the end of its statement, so the bytes
        // are in the file before the path is returned.
        const std::string path = dir.file("model.zqda");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(whole.data()), static_cast<std::streamsize>(keep));
        return path;
    }
    zqtest::ConvertedFamily family{WithAccelerations()};
    std::vector<unsigned char> whole;
};

}  // namespace

TEST(ZqdaTruncation, CutArchiveAnswersTheIntactBytesOrRefuses) {
    const Converted converted;
    const zqtest::ConvertedFamily& family = converted.family;
    const std::vector<unsigned char>& whole = converted.whole;
    // Fails early on an empty or tiny archive, whose percentage cuts would fall on nearly the same
    // few bytes.
    ASSERT_GT(whole.size(), 1000u);

    auto intactReader = family.Converted();
    const int states = intactReader->GetDataInt(V7P_NUM_STATES, V7P_Parameter());
    ASSERT_EQ(states, family.spec.mesh.numStates);
    const std::vector<Request> requests = Requests(states);
    std::vector<Answer> intact;
    for (const Request& r : requests) intact.push_back(Ask(*intactReader, r));
    // Every request needs a good baseline, or a refusal from a cut archive would prove nothing
    // about the cut.
    for (std::size_t i = 0; i < requests.size(); ++i)
        ASSERT_EQ(intact[i].outcome, 1) << Describe(requests[i]) << ": " << intact[i].text;

    // Every other percent, and inside each symbol table, where a cut leaves a state partly listed.
    std::vector<std::size_t> cuts;
    // Gives 50 cuts, at 1, 3, ... 99 percent. Multiplying before dividing keeps the precision:
    // 12345 bytes at 3 percent is 370.
    for (int percent = 1; percent < 100; percent += 2) cuts.push_back(whole.size() * percent / 100);
    // Each record with cmd 5 adds cuts at a quarter, half and three quarters of its length: offset
    // 1000 and rlen 400 give 1100, 1200 and 1300.
    for (const zqtest::ZqdaRecord& r : zqtest::ParseWriterMember(whole))
        if (r.cmd == 5)
            for (std::uint64_t k = 1; k < 4; ++k) cuts.push_back(static_cast<std::size_t>(r.offset + r.rlen * k / 4));
    int opened = 0, refusals = 0;
    for (const std::size_t keep : cuts) {
        SCOPED_TRACE("cut at byte " + std::to_string(keep) + " of " + std::to_string(whole.size()));
        // Declared before the reader, so the reader is destroyed first and no longer uses the
        // archive when the directory object goes.
        zqtest::TempDir dir("zqda_cut");
        const std::string path = converted.Cut(dir, keep);
        std::unique_ptr<V7plotReader> reader;
        // Only these two exception types are named as acceptable ways to refuse an opening.
        if (zqtest::FailureOf<ZQDAWriterException, V7plotException>(
                [&] { reader = std::make_unique<V7plotReader>(path.c_str(), "v7zqda"); }))
            continue;  // not opened at all: a refusal
        ++opened;
        for (std::size_t i = 0; i < requests.size(); ++i) {
            const Answer got = Ask(*reader, requests[i]);
            if (got.outcome == 1) {
                // Index i names the same request in both lists, so the cut archive's answer is
                // held against the intact answer to that request.
                EXPECT_TRUE(got.bytes == intact[i].bytes)
                    << Describe(requests[i]) << " answered other bytes from byte "
                    << (std::mismatch(got.bytes.begin(), got.bytes.end(), intact[i].bytes.begin()).first -
                        got.bytes.begin());
                continue;
            }
            // Anything but outcome 1 counts as a refusal. The code is checked only for outcome -1,
            // while the untouched buffer is required of every refusal.
            ++refusals;
            if (got.outcome == -1) EXPECT_EQ(got.code, 10) << Describe(requests[i]) << ": " << got.text;
            EXPECT_TRUE(got.Untouched()) << Describe(requests[i]) << " wrote into the buffer and refused";
        }
    }
    // The cuts reach into the states: most archives open, and some answers are refused.
    EXPECT_GT(opened, 25);
    EXPECT_GT(refusals, 0);
}

// Cut before the last state's symbol table: the archive still counts that state, and every item of
// it is refused with a text naming the item and the state; the states before it answer.
TEST(ZqdaTruncation, RefusalNamesTheItemAndTheState) {
    const Converted converted;
    // Each match overwrites the one before, so the loop ends with the offset of the last table; 0
    // means that none was found.
    std::size_t lastTable = 0;
    for (const zqtest::ZqdaRecord& r : zqtest::ParseWriterMember(converted.whole))
        if (r.cmd == 5) lastTable = static_cast<std::size_t>(r.offset);
    ASSERT_GT(lastTable, 0u);
    zqtest::TempDir dir("zqda_cut");
    // Keeping exactly lastTable bytes drops that table from its first byte on, along with whatever
    // follows it.
    V7plotReader reader(converted.Cut(dir, lastTable).c_str(), "v7zqda");
    const int last = converted.family.spec.mesh.numStates - 1;
    ASSERT_EQ(reader.GetDataInt(V7P_NUM_STATES, V7P_Parameter()), last + 1);
    // State indices start at 0 while the count starts at 1, so with three states the text says
    // state 2 is missing though the archive counts 3 states.
    const std::string counts = " of state " + std::to_string(last) + " is missing, though the archive counts " +
                               std::to_string(last + 1) + " states;";
    const std::pair<Request, std::string> cases[] = {
        {{V7P_NODE_COORDINATES, At(last)}, "nodes/coord/coord"},
        {{V7P_NODE_VELOCITIES, At(last)}, "nodes/velocity/velocity"},
        {{V7P_PART_KINETIC_ENERGY, At(last, -1).Part(0)}, "part/kineticenergy"},
        {{V7P_SHELL_STRESS, At(last, 0)}, "shell/stress"},
        {{V7P_SOLID_STRESS, At(last, 0).Part(-1).Component(2)}, "solid/stress"},
        {{V7P_SHELL_THICKNESS, At(last)}, "shell/thickness/"},
        {{V7P_HAS_DELETION, At(last)}, "deletion"},
    };
    // The whole text is compared, not a part of it: for shell stress with three states it begins
    // with damaged archive: "shell/stress" of state 2 is missing. A change to the reader's wording
    // must be repeated here.
    for (const auto& c : cases) {
        SCOPED_TRACE(Describe(c.first));
        const Answer got = Ask(reader, c.first);
        EXPECT_EQ(got.outcome, -1);
        EXPECT_EQ(got.code, 10);
        EXPECT_EQ(got.text, "damaged archive: \"" + c.second + "\"" + counts);
        EXPECT_TRUE(got.Untouched());
        // The same request one state earlier must succeed, which shows that the refusal comes from
        // the missing state and not from the request. This needs a family of at least two states,
        // since with one the index would become -1.
        Request before = c.first;
        before.param.ist = last - 1;
        EXPECT_EQ(Ask(reader, before).outcome, 1);
    }
}
