// Element-class items: presence, counts, element lists by part, centroids, mean surface strain
// and deletion.

#include "tests/v7zqdareader/archive_harness.h"

using namespace zqdareadertest;
using zqtest::kArchiveBeam;
using zqtest::kArchiveShell;
using zqtest::kArchiveSolid;
using zqtest::kArchiveTshell;

// Counts and presence are asked by part first and then for the whole model, because a part without
// elements must answer 0 while the class as a whole is still present.
TEST(ZqdaElementGeometry, PresenceAndCountsByPart) {
    Archive& a = Shared();
    // Ties the two request types of a class to the fixture's class number, so one loop can serve
    // all four classes.
    struct Case {
        V7P_DataType presence, count;
        int cls;
    };
    const Case cases[] = {{V7P_IS_SOLID, V7P_NUM_SOLID, kArchiveSolid},
                          {V7P_IS_SHELL, V7P_NUM_SHELL, kArchiveShell},
                          {V7P_IS_TSHELL, V7P_NUM_TSHELL, kArchiveTshell},
                          {V7P_IS_BEAM, V7P_NUM_BEAM, kArchiveBeam}};
    for (const Case& c : cases) {
        const std::vector<int> counts = zqtest::ArchiveElemsnum(0, c.cls);
        for (int part = 0; part < 3; ++part) {
            // Parts are asked by zero-based index, and the -1 in At leaves the integration point
            // unset.
            EXPECT_EQ(a.Int(c.count, At(0, -1).Part(part)), counts[part]) << c.cls << " part " << part;
            // Presence is a single byte and must follow the part's own count: solids of {3, 0, 4}
            // answer 1, 0, 1.
            EXPECT_EQ(a.Get<char>(c.presence, At(0, -1).Part(part), 1, 'u')[0], counts[part] > 0 ? 1 : 0);
        }
        // Without a part: the whole model.
        EXPECT_EQ(a.Get<char>(c.presence, V7P_Parameter(), 1, 'u')[0], 1);
        // With no parameter given, the count must be that of the first geometry over all parts.
        EXPECT_EQ(a.Int(c.count), zqtest::ArchiveElements(0, c.cls));
    }
    // These are numbers of points and variables, not highest indices: with two integration points
    // a solid accepts ipt 0 and 1, and with two history variables ihv 0 and 1.
    EXPECT_EQ(a.Int(V7P_SOLID_MAXINT), 2);
    EXPECT_EQ(a.Int(V7P_TSHELL_MAXINT), 3);
    EXPECT_EQ(a.Int(V7P_SOLID_HISTORY_VAR_NUM, At(4)), 2);
}

TEST(ZqdaElementGeometry, RecordsByPartReadThePartsRun) {
    Archive& a = Shared();
    // Solids {3, 0, 4}: part 2 is records 3 to 6, part 1 has none.
    const std::vector<int> all = a.Get<int>(V7P_SOLID_CONNECTIVITY_MAT, V7P_Parameter(), 7 * 11);
    // A solid record is eleven words, ten node words and then the part word. Part 2 starts after
    // three records, at word 33, and its four records run to word 77, the end of the whole answer.
    const std::vector<int> part2 = a.Get<int>(V7P_SOLID_CONNECTIVITY_MAT, At(0, -1).Part(2), 4 * 11);
    EXPECT_EQ(part2, std::vector<int>(all.begin() + 3 * 11, all.end()));
    // The stored part word counts from one while the request counts from zero, so part index 2
    // reads back as 3.
    EXPECT_EQ(part2[10], 3);                                     // part word
    a.Get<int>(V7P_SOLID_CONNECTIVITY_MAT, At(0, -1).Part(1), 0);  // nothing written
    const std::vector<int> ids = a.Get<int>(V7P_SHELL_IDS, At(0, -1).Part(1), 3);
    // Part 0 holds two shells, so the first id of part 1 is that of shell index 2 in the whole
    // class.
    EXPECT_EQ(ids[0], zqtest::ArchiveElementId(0, kArchiveShell, 2));
    // A later geometry: state 4 has its own solid list of six.
    const std::vector<int> later = a.Get<int>(V7P_SOLID_IDS, At(4), 6);
    EXPECT_EQ(later[5], zqtest::ArchiveElementId(4, kArchiveSolid, 5));
    // Beam records are six words long, so 6 + 5 is the last word of the second beam: its part
    // word, again one more than the index asked for.
    EXPECT_EQ(a.Get<int>(V7P_BEAM_CONNECTIVITY_THIRD_MAT, At(2, -1).Part(2), 12)[6 + 5], 3);
}

// The expected centroid is rebuilt from the coordinates and connectivity, averaging only the node
// positions that count for each element's shape. The reader has to recognise the shape from the
// record, since solids of four, six, eight and ten nodes share one record width.
TEST(ZqdaElementGeometry, CentroidsFollowTheElementShape) {
    Archive& a = Shared();
    // State 4 has its own geometry, so both the node coordinates and the element lists must be
    // taken from there and not from the first one.
    for (int ist : {1, 4}) {
        const int geom = a.spec.geomStates[ist];
        const int n = zqtest::ArchiveNodes(geom);
        const std::vector<float> coords = Flat(a.Get<V7P_Vector>(V7P_NODE_COORDINATES, At(ist), n));
        // Node words count from one: word 1 is the node at coords[0] to coords[2], and word w
        // starts at 3 * (w - 1).
        auto mean = [&](std::vector<int> words, int c) {
            float sum = 0.0f;
            for (int w : words) sum += coords[3 * (w - 1) + c];
            return sum / static_cast<float>(words.size());
        };
        struct Case {
            V7P_DataType type;
            int cls;
            int element;
            std::vector<int> positions;  // node words averaged
        };
        // Solid 1 leaves out positions 5 and 7, which would otherwise pull the mean of its six
        // nodes off. The beam averages only the first two of its six words.
        const std::vector<Case> cases{
            {V7P_SOLID_ELEMENT_CENTROID, kArchiveSolid, 0, {0, 1, 2, 3}},
            {V7P_SOLID_ELEMENT_CENTROID, kArchiveSolid, 1, {0, 1, 2, 3, 4, 6}},
            {V7P_SOLID_ELEMENT_CENTROID, kArchiveSolid, 2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
            {V7P_SOLID_ELEMENT_CENTROID, kArchiveSolid, 3, {0, 1, 2, 3, 4, 5, 6, 7}},
            {V7P_SHELL_ELEMENT_CENTROID, kArchiveShell, 0, {0, 1, 2}},
            {V7P_SHELL_ELEMENT_CENTROID, kArchiveShell, 1, {0, 1, 2, 3, 4, 5, 6, 7}},
            {V7P_SHELL_ELEMENT_CENTROID, kArchiveShell, 2, {0, 1, 2, 3}},
            {V7P_TSHELL_ELEMENT_CENTROID, kArchiveTshell, 1, {0, 1, 2, 3, 4, 5, 6, 7}},
            {V7P_BEAM_ELEMENT_CENTROID, kArchiveBeam, 2, {0, 1}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.type << " element " << c.element << " state " << ist);
            const int count = zqtest::ArchiveElements(geom, c.cls);
            const std::vector<float> got = Flat(a.Get<V7P_Vector>(c.type, At(ist), count));
            const std::vector<int> w = zqtest::ArchiveConnectivity(geom, c.cls, c.element);
            std::vector<int> words;
            for (int k : c.positions) words.push_back(w[k]);
            // The answer holds three floats per element, so element 2 is compared at floats 6 to
            // 8. The comparison allows for rounding because the order of summing may differ.
            for (int axis = 0; axis < 3; ++axis) EXPECT_FLOAT_EQ(got[3 * c.element + axis], mean(words, axis));
        }
        // By part: one record per element of the part.
        const std::vector<float> whole =
            Flat(a.Get<V7P_Vector>(V7P_SOLID_ELEMENT_CENTROID, At(ist), zqtest::ArchiveElements(geom, kArchiveSolid)));
        const std::vector<float> part2 = Flat(a.Get<V7P_Vector>(V7P_SOLID_ELEMENT_CENTROID, At(ist, -1).Part(2), 4));
        // Part 2 is the last part, so its four centroids are the final twelve floats. At state 4,
        // with six solids, they are floats 6 to 17 of 18.
        EXPECT_EQ(part2, std::vector<float>(whole.end() - 12, whole.end()));
    }
}

// Asking for integration point 0 of the thick shell strain must give half the sum of points 1 and
// 2, compared exactly. The answer is two elements of six components.
TEST(ZqdaElementGeometry, MeanSurfaceStrainIsTheMeanOfTheSurfaces) {
    Archive& a = Shared();
    const std::vector<float> mid = a.Get<float>(V7P_TSHELL_STRAIN, At(2, 0), 2 * 6);
    for (int e = 0; e < 2; ++e)
        for (int c = 0; c < 6; ++c)
            EXPECT_EQ(mid[6 * e + c], (zqtest::Planted(2, kArchiveTshell, 2, e, 1, c) +
                                       zqtest::Planted(2, kArchiveTshell, 2, e, 2, c)) /
                                          2.0f);
}

TEST(ZqdaElementGeometry, DeletionUnpacksBitsPerClassAndPart) {
    Archive& a = Shared();
    EXPECT_EQ(a.Get<char>(V7P_HAS_DELETION, At(0), 1, 'u')[0], 0);
    EXPECT_EQ(a.Get<char>(V7P_HAS_DELETION, At(3), 1, 'u')[0], 1);
    // A state of -1 is accepted here and answers as state 0 does, which has no deletion data.
    EXPECT_EQ(a.Get<char>(V7P_HAS_DELETION, At(-1), 1, 'u')[0], 0);  // state 0
    const std::vector<float> solids = a.Get<float>(V7P_SOLID_DELETION, At(3), 7);
    for (int e = 0; e < 7; ++e) EXPECT_EQ(solids[e], zqtest::ArchiveDeleted(3, e) ? 1.0f : 0.0f) << e;
    // Part 2 starts at beam 1, so its answer comes from bits 1 and 2 of the class. Bits are
    // numbered from the start of the class, not of the part.
    const std::vector<float> beams = a.Get<float>(V7P_BEAM_DELETION, At(2, -1).Part(2), 2);
    EXPECT_EQ(beams, (std::vector<float>{zqtest::ArchiveDeleted(2, 1) ? 1.0f : 0.0f,
                                         zqtest::ArchiveDeleted(2, 2) ? 1.0f : 0.0f}));
    // The deletion of all classes takes no part: refused with one, as the plot family refuses it.
    EXPECT_TRUE(a.RefusesPart(V7P_ALL_DELETION, At(1, -1).Part(0), "Type error!"));
    // The whole model: solids, thick shells, shells, then beams.
    std::vector<float> expected;
    // The order of the classes is part of the answer, and the element index starts again at zero
    // for each class because each has its own bits.
    for (int cls : {kArchiveSolid, kArchiveTshell, kArchiveShell, kArchiveBeam})
        for (int e = 0; e < zqtest::ArchiveElements(a.spec.geomStates[1], cls); ++e)
            expected.push_back(zqtest::ArchiveDeleted(1, e) ? 1.0f : 0.0f);
    EXPECT_EQ(a.Get<float>(V7P_ALL_DELETION, At(1), expected.size()), expected);
    // A state without deletion data, where other states hold it: the writer leaves out a state
    // with no element deleted.
    EXPECT_EQ(a.Get<float>(V7P_SOLID_DELETION, At(0), 7), std::vector<float>(7, 1.0f));
}

TEST(ZqdaElementGeometry, NineSolidsUseTwoBytes) {
    zqtest::ConvertedArchiveSpec spec;
    // Bits of nine solids: element 8 is bit 0 of the second byte.
    spec.overrides["/solid/|nums"] = zqtest::ItemOverride::Ints({9});
    // The part counts must add up to the nine solids. Part 2 then begins at solid 5, in the middle
    // of the first byte.
    spec.overrides["/solid/|elemsnum"] = zqtest::ItemOverride::Ints({3, 2, 4});
    // An id per counted solid: a count past what the archive lists is refused as damage.
    spec.overrides["/solid/|ids"] = zqtest::ItemOverride::Ints({1, 2, 3, 4, 5, 6, 7, 8, 9});
    // The connectivity also bounds the count, so it needs nine records of eleven words. Their
    // contents do not matter to the deletion items asked for here.
    spec.overrides["/solid/|connmat"] = zqtest::ItemOverride::Ints(std::vector<int>(9 * 11, 1));
    // The lowest bit comes first: 0x02 sets bit 1, which is solid 1, and 0x01 in the second byte
    // sets bit 8, which is solid 8. A set bit answers 1.0.
    spec.overrides["/state_data/1/deletion/|solid"] = zqtest::ItemOverride::Bytes({0x02, 0x01});
    Archive a(spec);
    const std::vector<float> solids = a.Get<float>(V7P_SOLID_DELETION, At(1), 9);
    EXPECT_EQ(solids, (std::vector<float>{0, 1, 0, 0, 0, 0, 0, 0, 1}));
    // Solids 5 to 8 take three bits from the first byte and one from the second, so a read by part
    // must cross the byte boundary.
    EXPECT_EQ(a.Get<float>(V7P_SOLID_DELETION, At(1, -1).Part(2), 4), (std::vector<float>{0, 0, 0, 1}));
}
