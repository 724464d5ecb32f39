// Plot families converted with WriteZqdaFile and read back through "v7zqda": every stored item
// equals the direct plot answer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include "v7zqdawriter_cxx/var_item_tables.h"
#include "writer_harness.h"
#include "fixtures/failure.h"

namespace {

using zqtest::ConvertedFamily;

// The bytes of one item, sized by the plot reader's length of the item.
std::vector<char> Read(V7plotReader& r, V7P_DataType type, const V7P_Parameter& p, std::size_t recordBytes,
                       long long n) {
    // Room to spare: an answer longer than the plot's shows as a difference, not an overflow.
    std::vector<char> bytes(static_cast<std::size_t>(n) * recordBytes * 2 + 4096, 0);
    r.GetData(type, bytes.data(), p, false);
    return bytes;
}

// The length comes from the plot reader even when r is the archive, so the two buffers of a
// comparison have equal size and can be compared whole, slack included.
std::vector<char> Like(V7plotReader& r, V7plotReader& plot, V7P_DataType type, const V7P_Parameter& p,
                       std::size_t bytes) {
    return Read(r, type, p, bytes, plot.GetDataLength(type, p));
}

// Looks the type up in the same rows CompareArchive walks; a component takes 4 bytes, so a row
// with ncomp 6 gives 24. A type in no row counts as one 4-byte value.
int RecordBytes(V7P_DataType type) {
    for (const auto& group : varItemGroups)
        for (const ConfigVarItem& row : group)
            if (row.type == type) return row.ncomp * 4;
    return 4;
}

// The archive stores a class's elements grouped by part: position k holds plot element order[k].
std::vector<int> StoredOrder(V7plotReader& plot, int group, const V7P_Parameter& p) {
    // These three tables share one index, group, in the order beam, solid, shell, thick shell.
    // varItemGroups, MaxintOf and HistOf are read with the same index, so a change of order has to
    // be made in all of them.
    static const V7P_DataType count[] = {V7P_NUM_BEAM, V7P_NUM_SOLID, V7P_NUM_SHELL, V7P_NUM_TSHELL};
    static const V7P_DataType conn[] = {V7P_BEAM_CONNECTIVITY_THIRD_MAT, V7P_SOLID_CONNECTIVITY_MAT,
                                        V7P_SHELL_CONNECTIVITY_MAT, V7P_TSHELL_CONNECTIVITY_MAT};
    // Words per connectivity record. The material number is the last word, which is why the sort
    // key is read at words - 1.
    static const int words[] = {6, 11, 9, 11};
    const int n = plot.GetDataInt(count[group], p);
    // The extra word keeps data() usable for an empty class, and a negative count is clamped to 0.
    // Nine shells give 9 * 9 + 1 = 82 words.
    std::vector<int> records(static_cast<std::size_t>(std::max(n, 0) * words[group]) + 1);
    if (n > 0) plot.GetData(conn[group], reinterpret_cast<char*>(records.data()), p, false);
    std::vector<std::pair<int, int>> keyed;
    for (int i = 0; i < n; ++i)
        keyed.push_back({records[static_cast<std::size_t>(i * words[group] + words[group] - 1)], i});
    // Pairs sort by material, then by plot index, so elements of one part keep their plot order.
    // Materials {2, 1, 2, 1} give the order {1, 3, 0, 2}.
    std::sort(keyed.begin(), keyed.end());
    std::vector<int> order;
    for (const auto& k : keyed) order.push_back(k.second);
    return order;
}

// Plot records rearranged into the archive's order.
std::vector<char> Reordered(const std::vector<char>& plotBytes, const std::vector<int>& order,
                            std::size_t recordBytes) {
    // Keeps the full size of the plot buffer with zeros past the last record, to match the zeroed
    // slack of an archive read. Bytes the archive writes beyond its records therefore show as a
    // difference.
    std::vector<char> out(plotBytes.size(), 0);
    for (std::size_t k = 0; k < order.size(); ++k)
        std::memcpy(&out[k * recordBytes], &plotBytes[static_cast<std::size_t>(order[k]) * recordBytes], recordBytes);
    return out;
}

// group must be 0 to 3; it is not checked here.
V7P_DataType MaxintOf(int group) {
    static const V7P_DataType m[] = {V7P_BEAM_MAXINT, V7P_SOLID_MAXINT, V7P_SHELL_MAXINT, V7P_TSHELL_MAXINT};
    return m[group];
}
V7P_DataType HistOf(int group) {
    static const V7P_DataType m[] = {V7P_BEAM_HISTORY_VAR_NUM, V7P_SOLID_HISTORY_VAR_NUM, V7P_SHELL_HISTORY_VAR_NUM,
                                     V7P_TSHELL_HISTORY_VAR_NUM};
    return m[group];
}

// Every stored item of the archive against the plot's answer for the state stored there.
void CompareArchive(ConvertedFamily& f, const std::vector<int>& stored) {
    auto zq = f.Converted();
    V7plotReader& plot = *f.plot;
    const V7P_Parameter def;
    // Has to stop the function on a mismatch: the times buffer below holds stored.size() values,
    // and the archive fills it.
    ASSERT_EQ(zq->GetDataInt(V7P_NUM_STATES, def), static_cast<int>(stored.size()));
    std::vector<float> times(stored.size()), allTimes = plot.GetDataFloatArray(V7P_TIMES, def);
    zq->GetData(V7P_TIMES, reinterpret_cast<char*>(times.data()), def, false);
    for (std::size_t s = 0; s < stored.size(); ++s) EXPECT_EQ(times[s], allTimes[static_cast<std::size_t>(stored[s])]);
    // The archive reader sizes nothing itself: every buffer is sized from the plot's answer.
    EXPECT_EQ(Like(*zq, plot, V7P_PART_IDS, def, 4), Like(plot, plot, V7P_PART_IDS, def, 4));
    // Zeroed, so a title of up to 80 characters is still terminated for the string comparison.
    char title[2][81] = {};
    zq->GetData(V7P_TITLE, title[0], def, false);
    plot.GetData(V7P_TITLE, title[1], def, false);
    EXPECT_STREQ(title[0], title[1]);
    int compared = 0;
    for (std::size_t position = 0; position < stored.size(); ++position) {
        const int ist = stored[position];
        // One state has two addresses: st is its index in the plot, at its position in the
        // archive. With stored {1, 3}, plot state 3 is read from archive position 1.
        V7P_Parameter st, at;
        st.ist = ist;
        at.ist = static_cast<int>(position);
        for (V7P_DataType t : {V7P_NODE_COORDINATES, V7P_NODE_VELOCITIES, V7P_NODE_INITIAL_COORDINATES}) {
            // Initial coordinates are those of the state's own mesh, as the plot family's.
            const V7P_Parameter direct = st;
            EXPECT_EQ(Read(*zq, t, at, 12, plot.GetDataLength(t, direct)), Like(plot, plot, t, direct, 12))
                << t << " state " << ist;
        }
        for (int group = 0; group < 4; ++group) {
            int maxint = 0, hist = 0;
            std::vector<int> order;
            // Asked anew for each state, because an adaptive family can change its element counts
            // and part order between states.
            if (zqtest::FailureOf([&] {
                    maxint = plot.GetDataInt(MaxintOf(group), st);
                    hist = plot.GetDataInt(HistOf(group), st);
                    order = StoredOrder(plot, group, st);
                }))
                continue;  // class absent
            if (order.empty()) continue;
            for (const ConfigVarItem& row : varItemGroups[static_cast<std::size_t>(group)]) {
                std::vector<std::pair<int, int>> points;  // (ipt, ihv)
                // These two rows are read at three surfaces, indexes 0 to 2, whatever the number
                // of integration points.
                const bool surfaces = row.kind == 1 && (row.name == "strain" || row.name == "plastic strain");
                if (row.kind == 0) points.push_back({-1, -1});
                for (int i = 0; row.kind >= 1 && i < (surfaces ? 3 : maxint); ++i) {
                    if (row.kind == 1) points.push_back({i, -1});
                    // One request per pair of point and history variable: maxint 2 and hist 3 give
                    // six, from (0, 0) to (1, 2). With hist 0 the row yields none.
                    for (int h = 0; row.kind == 2 && h < hist; ++h) points.push_back({i, h});
                }
                for (const auto& pt : points) {
                    V7P_Parameter p = st, q = at;
                    p.ipt = q.ipt = pt.first;
                    q.ihv = pt.second;
                    p.ihv = pt.second;
                    long long n = 0;
                    std::vector<char> a;
                    // The plot is asked first and decides whether the item exists; only then does
                    // a refusal by the archive count as a failure.
                    if (zqtest::FailureOf([&] {
                            n = plot.GetDataLength(row.type, p);
                            a = Read(plot, row.type, p, static_cast<std::size_t>(RecordBytes(row.type)), n);
                        }))
                        continue;  // not in this database
                    if (n == 0) continue;
                    std::vector<char> b;
                    // Catches any standard exception, so one unreadable item is reported with its
                    // row and state and the remaining items are still compared.
                    if (const auto failure = zqtest::FailureOf<std::exception>(
                            [&] { b = Read(*zq, row.type, q, static_cast<std::size_t>(RecordBytes(row.type)), n); })) {
                        ADD_FAILURE() << row.name << " type " << row.type << " state " << ist << " ipt " << pt.first
                                      << ": " << failure->text;
                        continue;
                    }
                    EXPECT_EQ(Reordered(a, order, static_cast<std::size_t>(RecordBytes(row.type))), b)
                        << row.name << " type " << row.type << " state " << ist << " ipt " << pt.first << " ihv "
                        << pt.second;
                    ++compared;
                }
            }
        }
    }
    // Absent classes and items are skipped silently above, so without this floor a family that
    // answered nothing would pass. Four stored states need more than 80 comparisons in total, not
    // 20 in each state.
    EXPECT_GT(compared, 20 * static_cast<int>(stored.size()));
}

TEST(WriterRoundTrip, EveryElementVariableOfEveryStateReadsBackAsThePlotAnswers) {
    ConvertedFamily f;
    ASSERT_TRUE(f.Convert());
    CompareArchive(f, {0, 1, 2, 3});
}

TEST(WriterRoundTrip, SelectedStatesAreStoredByPosition) {
    ConvertedFamily f;
    // The configuration counts states from 1, the plot reader from 0: "2,4" selects plot states 1
    // and 3.
    f.Config(zqtest::AllOnConfig("", "2,4"));
    ASSERT_TRUE(f.Convert());
    CompareArchive(f, {1, 3});
}

TEST(WriterRoundTrip, AdaptiveFamilyKeepsEachGeometry) {
    zqtest::PlotFamilySpec spec = zqtest::WriterFamilyWithNextMesh(
        [](zqtest::MeshModel& m) {
            m.numNodes = 24;
            m.numShells = 9;
            m.numSolids = 4;
        },
        3);
    {
        ConvertedFamily f(spec);
        ASSERT_TRUE(f.Convert());
        CompareArchive(f, {0, 1, 2, 3, 4});
    }
    {
        // The first stored state lies in the second geometry.
        ConvertedFamily f(spec);
        // The range includes both ends: plot states 3 and 4 land at archive positions 0 and 1, so
        // position 0 must already answer with the second geometry's nodes and elements.
        f.Config(zqtest::AllOnConfig("", "4:5"));
        ASSERT_TRUE(f.Convert());
        CompareArchive(f, {3, 4});
    }
}

}  // namespace
