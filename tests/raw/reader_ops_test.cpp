/*
 * Exercises the raw reader on plot families that the tests write into a temporary directory. A
 * typical test builds a reader over a spec, asks for addresses, counters or words, and compares
 * them with values computed by the fixture for the same state and position. MySpecialSeek and
 * MySpecialRead share a position between calls, while ReadAt names its own and leaves member
 * descriptors open in familyFiles. Other tests close the reader, cut or remove members, or lower
 * the descriptor limit, then check failure codes and whether descriptors were given back.
 */
#include "plotcore_test_util.h"
#include "fixtures/failure.h"

#include <zqreader/v7plotreader.h>

#include <algorithm>
#include <cstdio>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace plotcore_test;

class ReaderOps : public InTempDir {};

TEST_F(ReaderOps, StateAddressesAndTheirRefusals) {
    zqtest::PlotFamilySpec spec;
    spec.mesh.numStates = 4;
    spec.mesh.shellIpt = 3;
    Write(spec);
    // CountingReader answers the element counts from the control block, so the address queries can
    // find their classes present without going through the extraction.
    CountingReader r(Base(), zqextract::PlotItems());
    V7P_Parameter p;
    p.ist = 2;
    p.ipt = 0;
    const StateRecord& s = r.stateRecords[2];
    // stateStart is in bytes and the offsets are in 4-byte words, hence the factor 4. With ipt 0
    // nothing is added for the integration point.
    EXPECT_EQ(r.GetSolidStateAddress(p), s.stateStart + 4 * s.solidOffset);
    EXPECT_EQ(r.GetShellStateAddress(p), s.stateStart + 4 * s.shellOffset);
    EXPECT_EQ(r.GetTshellStateAddress(p), s.stateStart + 4 * s.tshellOffset);
    EXPECT_EQ(r.GetBeamStateAddress(p), s.stateStart + 4 * s.beamOffset);
    EXPECT_EQ(r.GetSphStateAddress(p), s.stateStart + 4 * s.sphOffset);
    EXPECT_EQ(r.GetSolidRecordLength(p), 4 * spec.mesh.solidWords);
    EXPECT_EQ(r.GetShellRecordLength(p), 4 * spec.mesh.shellWords);
    EXPECT_EQ(r.GetTshellRecordLength(p), 4 * spec.mesh.tshellWords);
    EXPECT_EQ(r.GetBeamRecordLength(p), 4 * spec.mesh.beamWords);

    // Solids with one integration point need no ipt; shells do.
    p.ipt = -1;
    EXPECT_EQ(r.GetSolidStateAddress(p), s.stateStart + 4 * s.solidOffset);
    EXPECT_EQ(r.GetBeamStateAddress(p), s.stateStart + 4 * s.beamOffset);
    // Calls the address queries through member pointers so one loop covers them. An ist or ipt of
    // -1 counts as not given and yields the message that asks for it, while -2 and 4 are given but
    // outside the four states 0 to 3. Both kinds of refusal carry code 3.
    struct Case {
        int ist, ipt;
        long long (V7plotReaderImpRaw::*op)(V7P_Parameter);
        const char* message;
        int code;
    } cases[] = {
        {2, -1, &V7plotReaderImpRaw::GetShellStateAddress, "needs ist, ipt!", 3},
        {-1, 0, &V7plotReaderImpRaw::GetShellStateAddress, "needs ist, ipt!", 3},
        {-1, 0, &V7plotReaderImpRaw::GetBeamStateAddress, "need ist!", 3},
        {-1, 0, &V7plotReaderImpRaw::GetSphStateAddress, "needs ist!", 3},
        {4, 0, &V7plotReaderImpRaw::GetSolidStateAddress, "ist exceeds range!", 3},
        {-2, 0, &V7plotReaderImpRaw::GetTshellStateAddress, "ist exceeds range!", 3},
    };
    for (const Case& c : cases) {
        V7P_Parameter q;
        q.ist = c.ist;
        q.ipt = c.ipt;
        EXPECT_TRUE(zqtest::FailsWith([&] { (r.*c.op)(q); }, c.code, c.message)) << c.message;
    }
    // A record length outside the table is state 0's.
    p.ist = -1;
    EXPECT_EQ(r.GetShellRecordLength(p), 4 * spec.mesh.shellWords);
}

TEST_F(ReaderOps, AbsentClassIsReportedBeforeTheParameter) {
    zqtest::PlotFamilySpec spec;
    spec.mesh.numShells = 0;
    spec.mesh.numBeams = 0;
    Write(spec);
    CountingReader r(Base(), zqextract::PlotItems());
    V7P_Parameter p;
    // An ist of -1 would give code 3 for a class that exists. Getting code 9 shows that the
    // element count is tested before the parameter is looked at.
    p.ist = -1;
    EXPECT_TRUE(zqtest::FailsWith([&] { r.GetShellStateAddress(p); }, 9, "no shell element in database!"));
    EXPECT_TRUE(zqtest::FailsWith([&] { r.GetBeamStateAddress(p); }, 9));
    // The count query goes through the extraction: a class that is present gives its address.
    V7plotReaderImpRaw raw(Base(), zqextract::PlotItems());
    p.ist = 0;
    p.ipt = 0;
    EXPECT_NO_THROW(raw.GetSolidStateAddress(p));
    EXPECT_NO_THROW(raw.GetSphStateAddress(p));
}

TEST_F(ReaderOps, SummaryCountersAndControlBlock) {
    zqtest::PlotFamilySpec spec;
    spec.mesh.numStates = 25;
    spec.mesh.controlOverrides[56] = 1100;  // plastic and thermal strain tensors of solids
    // Seven basic words plus six for each of the two tensors make 19 per solid. The width has to
    // agree with the control override, because the fixture is given both separately.
    spec.mesh.solidWords = 7 + 12;
    Write(spec);
    V7plotReaderImpRaw r(Base(), zqextract::PlotItems());
    int32_t c[14];
    // Prefilled with a value no counter should have, so a slot left unwritten shows up, including
    // those expected to be 0.
    std::fill(c, c + 14, -7);
    EXPECT_TRUE(r.GetSummaryCounters(c));
    EXPECT_EQ(c[0], 6);
    EXPECT_EQ(c[1], 6);
    for (int i = 2; i < 12; ++i) EXPECT_EQ(c[i], 0);
    EXPECT_EQ(c[12], 2);  // 19 words / 7 per point
    EXPECT_EQ(c[13], 25);
    // The block is handed out by address, not as a copy, so the pointer is good for as long as the
    // reader lives.
    ASSERT_EQ(r.GetControlBlock(), &r.controlBlock);
    EXPECT_EQ(r.GetControlBlock()->words[cw::SOLID_STRESS_FLAG], 1);
    const StateRecord* all = r.GetStateRecords();
    ASSERT_NE(all, nullptr);
    for (int i = 0; i < r.numStates; ++i) {
        EXPECT_EQ(all[i].stateStart, r.stateRecords[i].stateStart);
        EXPECT_FLOAT_EQ(all[i].time, r.stateRecords[i].time);
        EXPECT_EQ(all[i].shellOffset, r.stateRecords[i].shellOffset);
    }
}

// The counters are exactly their 56 bytes, the state count that of the state records held, and
// the front's reader chain hands them on as the raw reader gives them.
TEST_F(ReaderOps, SummaryCountersAreTheirBlockAndBoundedByTheStateTable) {
    zqtest::PlotFamilySpec spec;
    spec.mesh.numStates = 25;
    Write(spec);
    V7plotReaderImpRaw r(Base(), zqextract::PlotItems());
    // Two slots more than the 14 counters: 14 times 4 bytes is 56, and the last two must keep
    // their -7 if nothing is written past the block.
    int32_t c[16];
    std::fill(c, c + 16, -7);
    ASSERT_TRUE(r.GetSummaryCounters(c));
    EXPECT_EQ(c[13], 25);
    EXPECT_EQ(c[14], -7);
    EXPECT_EQ(c[15], -7);
    // A table that holds fewer records than the scan counted: the count is the table's.
    r.stateRecords.entries.resize(10);
    ASSERT_TRUE(r.GetSummaryCounters(c));
    // The resize touched the entries alone, so a count taken from the earlier scan would still be
    // 25.
    EXPECT_EQ(c[13], 10);

    V7plotReader front(Base().c_str(), "v7plot");
    // Refill, so that neither the 10 from the last call nor an old value can pass for an answer of
    // the front's reader.
    std::fill(c, c + 16, -7);
    ASSERT_TRUE(front.getImp()->GetSummaryCounters(c));
    EXPECT_EQ(c[13], 25);
    EXPECT_EQ(c[14], -7);
}

TEST_F(ReaderOps, DoubleModeIsRestoredWhenAReadThrows) {
    zqtest::PlotFamilySpec spec;
    spec.format.wordBytes = 8;
    spec.format.bigEndian = true;
    Write(spec);
    V7plotReaderImpRaw r(Base(), zqextract::PlotItems());
    // The two modes start at nonzero values, so the return to 2 checked at the end differs from
    // the 0 seen inside the scope.
    ASSERT_EQ(r.wordMode.ReadByteSwap(), 2);
    ASSERT_EQ(r.wordMode.ReadWordKind(), 2);
    EXPECT_TRUE(zqtest::FailsWith(
        [&] {
            // The scope widens words to 8 bytes and turns both conversions off until it is
            // destroyed. GetData throws while it is alive, so the old modes can come back only
            // through its destructor during unwinding.
            DoubleModeScope scope(&r);
            EXPECT_EQ(r.wordMode.Width(), 8);
            EXPECT_EQ(r.wordMode.ReadByteSwap(), 0);
            EXPECT_EQ(r.wordMode.ReadWordKind(), 0);
            V7P_Parameter p;
            r.GetData(V7P_IS_SHELL, nullptr, p, true);  // a type without an item: "Type error!"
        },
        2));
    EXPECT_EQ(r.wordMode.Width(), 4);
    EXPECT_EQ(r.wordMode.ReadByteSwap(), 2);
    EXPECT_EQ(r.wordMode.ReadWordKind(), 2);
}

TEST_F(ReaderOps, DoubleReaderDeliversStoredWords) {
    zqtest::PlotFamilySpec spec;
    spec.format.wordBytes = 8;
    Write(spec);
    V7plotReaderImpRawDouble r(Base(), zqextract::PlotItems());
    EXPECT_TRUE(r.Is64BitFile());
    EXPECT_EQ(r.numStates, 3);
    EXPECT_EQ(r.wordMode.ReadByteSwap(), 0);
    EXPECT_EQ(r.wordMode.ReadWordKind(), 0);
    // Double mode changes nothing but the flag.
    r.EnterDoubleMode();
    r.LeaveDoubleMode();
    EXPECT_EQ(r.wordMode.ReadWordKind(), 0);
    // A position of the 4-byte layout reads the stored 8-byte word.
    const StateRecord& s = r.stateRecords[1];
    double d = 0;
    // Addresses stay in the 4-byte layout even for an 8-byte file: word n of the state is at
    // stateStart + 4 * n. The read length, however, is that of the delivered double, 8 bytes for
    // one word.
    int fd = r.MySpecialSeek(1, s.stateStart + 4 * s.shellOffset, "test");
    ASSERT_EQ(r.MySpecialRead(1, fd, &d, 8, "shell"), 8);
    EXPECT_DOUBLE_EQ(d, zqtest::StateValue(0, 1, s.shellOffset));
}

TEST_F(ReaderOps, ReadsPastTheDataAreErrors) {
    zqtest::PlotFamilySpec spec;
    // One state per member puts state 2 at the end of the last file, so no following member can
    // supply the missing bytes.
    spec.statesPerMember = 1;
    Write(spec);
    V7plotReaderImpRaw r(Base(), zqextract::PlotItems());
    std::vector<float> buf(4096);
    // The last state's data ends with its member: a longer read is short, never a success.
    int fd = r.MySpecialSeek(2, r.stateRecords[2].stateStart, "test");
    // One word more than the state holds is enough to fail; the buffer is large so that the file,
    // not the buffer, sets the limit.
    EXPECT_TRUE(zqtest::FailsWith([&] { r.MySpecialRead(2, fd, buf.data(), r.stateSize + 4, "state"); }, 4));
    EXPECT_TRUE(zqtest::FailsWith([&] { r.MySpecialSeek(2, r.familyFiles[3 - 1].layoutBytes + 16, "test"); }, 4));
    EXPECT_TRUE(zqtest::FailsWith([&] { r.MySpecialSeek(2, -4, "test"); }, 4));
    // The default family has states 0 to 2, so state 3 is a bad parameter (code 3), unlike the bad
    // positions above, which are read errors (code 4).
    EXPECT_TRUE(zqtest::FailsWith([&] { r.MySpecialSeek(3, 0, "test"); }, 3));
    // Later reads still work.
    fd = r.MySpecialSeek(1, r.stateRecords[1].stateStart, "test");
    EXPECT_EQ(r.MySpecialRead(1, fd, buf.data(), 4, "time"), 4);
    EXPECT_FLOAT_EQ(buf[0], zqtest::StateTime(1));
}

TEST_F(ReaderOps, SeveralReadsAfterOneSeekAreConsecutive) {
    zqtest::PlotFamilySpec spec;
    // Splits state 1 over two members, so the consecutive reads below have to cross a file
    // boundary.
    spec.straddleState = 1;
    Write(spec);
    V7plotReaderImpRaw r(Base(), zqextract::PlotItems());
    const StateRecord& s = r.stateRecords[1];
    ASSERT_EQ(s.numFiles, 2);
    int fd = r.MySpecialSeek(1, s.stateStart, "test");
    std::vector<float> all;
    // Reads five words at a time without seeking again. If stateSize is not a multiple of 20 the
    // last piece runs on into the next state, which is why the comparison below also stops at
    // stateSize / 4 words.
    for (int64_t done = 0; done < r.stateSize; done += 20) {
        float part[5];
        ASSERT_EQ(r.MySpecialRead(1, fd, part, 20, "part"), 20);
        all.insert(all.end(), part, part + 5);
    }
    // Each read went on at the position the last one left, across the two members.
    EXPECT_FLOAT_EQ(all[0], zqtest::StateTime(1));
    for (size_t k = 1; k < all.size() && k < static_cast<size_t>(r.stateSize / 4); ++k)
        ASSERT_FLOAT_EQ(all[k], zqtest::StateValue(0, 1, static_cast<int64_t>(k))) << k;
}

// Reads that name their position (every read of the extraction) leave the cursor of the
// seek-then-read pair alone: a read elsewhere between the seek and the read does not move it.
TEST_F(ReaderOps, AReadElsewhereBetweenSeekAndReadLeavesThePairsPosition) {
    zqtest::PlotFamilySpec spec;
    Write(spec);
    V7plotReaderImpRaw r(Base(), zqextract::PlotItems());
    ASSERT_GE(r.getNumStates(), 3);
    const int fd = r.MySpecialSeek(1, r.stateRecords[1].stateStart, "test");
    float elsewhere[3];
    // Reads three words of another state, 12 bytes, between the seek and its reads. Had it moved
    // the shared position, the next read would return something other than the time of state 1.
    ASSERT_EQ(r.ReadAt(2, r.stateRecords[2].stateStart, elsewhere, sizeof elsewhere, "test", "other", false), 12);
    float words[2];
    ASSERT_EQ(r.MySpecialRead(1, fd, &words[0], 4, "time"), 4);
    // No new seek: this read must continue at word 1, where the previous one stopped.
    ASSERT_EQ(r.MySpecialRead(1, fd, &words[1], 4, "next"), 4);
    EXPECT_FLOAT_EQ(words[0], zqtest::StateTime(1));
    EXPECT_FLOAT_EQ(words[1], zqtest::StateValue(0, 1, 1));
}

TEST_F(ReaderOps, QueriesAfterCloseOrWithMembersGone) {
    zqtest::PlotFamilySpec spec;
    spec.statesPerMember = 1;
    std::vector<std::string> paths = Write(spec);
    {
        V7plotReaderImpRaw r(Base(), zqextract::PlotItems());
        r.Close();
        // A second Close must do no harm; the calls after it still fail with code 4 instead of
        // reopening the family.
        r.Close();
        EXPECT_TRUE(zqtest::FailsWith([&] { r.MySpecialSeek(0, 0, "test"); }, 4));
        EXPECT_TRUE(zqtest::FailsWith([&] { r.MyInitialSeek(0, 0, "test"); }, 4));
        float f;
        EXPECT_TRUE(zqtest::FailsWith([&] { r.MySpecialRead(0, 3, &f, 4, "x"); }, 4));
    }
    V7plotReaderImpRaw r(Base(), zqextract::PlotItems());
    // The member goes after construction, which leaves no descriptor open, so the seek has to open
    // it by path and finds it missing. The other members stay readable.
    std::remove(paths[2].c_str());
    EXPECT_TRUE(zqtest::FailsWith([&] { r.MySpecialSeek(2, 0, "test"); }, 4, paths[2] + " is missing!"));
    int fd = r.MySpecialSeek(1, 0, "test");
    float t;
    EXPECT_EQ(r.MySpecialRead(1, fd, &t, 4, "time"), 4);
}

TEST_F(ReaderOps, MembersStayOpenBetweenRequestsUpToTheBound) {
    zqtest::PlotFamilySpec spec;
    spec.statesPerMember = 1;
    spec.mesh.numStates = 40;
    std::vector<std::string> paths = Write(spec);
    // dup returns the lowest free descriptor, so this records where free numbers begin. If it is 5
    // now and a reader leaks descriptor 5, the same probe at the end gives 6.
    int before = dup(0);
    close(before);
    {
        V7plotReaderImpRaw r(Base(), zqextract::PlotItems());
        ASSERT_EQ(r.numStates, 40);
        // A member counts as open when its fd is above 0; closed ones hold 0 or less.
        auto openCount = [&] {
            int n = 0;
            for (int i = 0; i < r.numFamilyFiles; ++i) n += r.familyFiles[i].fd > 0;
            return n;
        };
        // Each state is in a member of its own, so 40 reads open 40 files in turn. Once the limit
        // is reached, a further member can be opened only if a kept one is closed.
        for (int ist = 0; ist < 40; ++ist) {
            float t = 0;
            r.ReadAt(ist, r.stateRecords[ist].stateStart, &t, 4, "test", "time", false);
            ASSERT_FLOAT_EQ(t, zqtest::StateTime(ist)) << ist;
            ASSERT_LE(openCount(), V7plotReaderImpRaw::kOpenMemberLimit);
        }
        EXPECT_EQ(openCount(), V7plotReaderImpRaw::kOpenMemberLimit);
        // A member removed while its descriptor is kept answers what it held; once the
        // descriptor has gone (here pushed out by other members) it answers "missing", code 4.
        const int last = r.stateRecords[39].stateFileIndex;
        ASSERT_GT(r.familyFiles[last].fd, 0);
        std::remove(paths[last].c_str());
        float t = 0;
        // Removing a file takes away its name; the data stays readable through a descriptor that
        // is still open.
        r.ReadAt(39, r.stateRecords[39].stateStart, &t, 4, "test", "time", false);
        EXPECT_FLOAT_EQ(t, zqtest::StateTime(39));
        // Reading as many other members as may be open leaves no room for the last one, so its
        // descriptor is closed and the next request must go by path. This needs a limit below 40,
        // or the loop would touch state 39 itself.
        for (int ist = 0; ist < V7plotReaderImpRaw::kOpenMemberLimit; ++ist)
            r.ReadAt(ist, r.stateRecords[ist].stateStart, &t, 4, "test", "time", false);
        ASSERT_LE(r.familyFiles[last].fd, 0);
        EXPECT_TRUE(
            zqtest::FailsWith([&] { r.ReadAt(39, r.stateRecords[39].stateStart, &t, 4, "test", "time", false); }, 4,
                              paths[last] + " is missing!"));
        r.Close();
        EXPECT_EQ(openCount(), 0);
    }
    {
        V7plotReaderImpRaw r(Base(), zqextract::PlotItems());
        float t = 0;
        // This reader goes out of scope with a member open and no call to Close, so the descriptor
        // probe below also covers its destructor. It is built while the last member is missing and
        // must still read state 3.
        r.ReadAt(3, r.stateRecords[3].stateStart, &t, 4, "test", "time", false);
        EXPECT_FLOAT_EQ(t, zqtest::StateTime(3));
    }
    int after = dup(0);
    close(after);
    EXPECT_EQ(before, after);
}

// A kept member cut short or removed since it was opened: the read that comes back short gives
// code 4, never the words of the next member in place of the missing ones.
TEST_F(ReaderOps, KeptMemberCutShortGivesCode4) {
    zqtest::PlotFamilySpec spec;
    // Two states per member put states 2 and 3 in the same file, so the cut can spare one and
    // damage the other.
    spec.statesPerMember = 2;
    spec.mesh.numStates = 6;
    std::vector<std::string> paths = Write(spec);
    for (bool removeToo : {false, true}) {
        SCOPED_TRACE(removeToo ? "cut and removed" : "cut");
        // The first pass left a truncated member behind, so the second starts from a newly written
        // family.
        if (removeToo) paths = Write(spec);
        V7plotReaderImpRaw r(Base(), zqextract::PlotItems());
        const StateRecord& s = r.stateRecords[3];
        ASSERT_EQ(r.stateRecords[2].stateFileIndex, s.stateFileIndex);
        std::vector<float> all(static_cast<size_t>(r.stateSize / 4));
        float t = 0;
        // Opens the member before it is changed, so the reads that follow start out with a kept
        // descriptor.
        r.ReadAt(2, r.stateRecords[2].stateStart, &t, 4, "test", "time", false);
        const int member = s.stateFileIndex;
        ASSERT_GT(r.familyFiles[member].fd, 0);
        // Keep the first state of the member and half of the second.
        ASSERT_EQ(truncate(paths[member].c_str(), static_cast<off_t>(s.stateStart + r.stateSize / 2)), 0);
        // Takes the path away while the descriptor still leads to the shortened data, so a short
        // read and a missing name occur together.
        if (removeToo) {
            const std::string kept = paths[member] + ".kept";
            ASSERT_EQ(std::rename(paths[member].c_str(), kept.c_str()), 0);
            std::remove(kept.c_str());
        }
        r.ReadAt(2, r.stateRecords[2].stateStart, &t, 4, "test", "time", false);
        EXPECT_FLOAT_EQ(t, zqtest::StateTime(2));
        // Half of state 3 is gone, so the read comes back short and gives code 4 in both passes. A
        // message is expected just for the removed member, whose path no longer exists.
        EXPECT_TRUE(
            zqtest::FailsWith([&] { r.ReadAt(3, s.stateStart, all.data(), r.stateSize, "test", "state", false); }, 4,
                              removeToo ? std::optional<std::string>(paths[member] + " is missing!") : std::nullopt));
    }
}

TEST_F(ReaderOps, ConstructionLeavesNoFileOpen) {
    zqtest::PlotFamilySpec spec;
    spec.statesPerMember = 1;
    spec.mesh.numStates = 40;
    Write(spec);
    int before = dup(0);
    close(before);
    {
        V7plotReaderImpRaw r(Base(), zqextract::PlotItems());
        EXPECT_EQ(r.numFamilyFiles, 40);
        // Building the reader has to look into the members to count states, yet none may remain
        // open afterwards.
        for (int i = 0; i < r.numFamilyFiles; ++i) EXPECT_LE(r.familyFiles[i].fd, 0);
    }
    int after = dup(0);
    close(after);
    EXPECT_EQ(before, after);
}

TEST_F(ReaderOps, MoreMembersThanOpenFilesAllowed) {
    zqtest::PlotFamilySpec spec;
    spec.statesPerMember = 1;
    spec.mesh.numStates = 80;
    Write(spec);
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    int probe = dup(0);  // the lowest free descriptor tells how many are in use
    close(probe);
    rlimit low = saved;
    // Leaves room for about sixteen more descriptors: with a probe of 5 the limit is 21, so the
    // highest usable number is 20. Eighty members cannot be open at once under that. Lowering
    // rlim_cur alone lets the old value be put back later.
    low.rlim_cur = static_cast<rlim_t>(probe + 16);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    int states = 0;
    float last = 0;
    // Failures are caught, and the results copied out, so the limit is restored before anything is
    // asserted. The reader is destroyed inside the lambda, while the low limit still holds.
    const auto failure = zqtest::FailureOf([&] {
        V7plotReaderImpRaw r(Base(), zqextract::PlotItems());
        states = r.numStates;
        int fd = r.MySpecialSeek(79, r.stateRecords[79].stateStart, "test");
        r.MySpecialRead(79, fd, &last, 4, "time");
    });
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(failure, std::nullopt);
    EXPECT_EQ(states, 80);
    EXPECT_FLOAT_EQ(last, zqtest::StateTime(79));
}

TEST_F(ReaderOps, FailedReadRetriesThroughTheReadersOwnBuffer) {
    Write(zqtest::PlotFamilySpec());
    V7plotReaderImpRaw a(Base(), zqextract::PlotItems()), b(Base(), zqextract::PlotItems());
    // A directory can be opened for reading, but read on it fails, which gives a descriptor whose
    // failure is repeatable.
    int dirFd = open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dirFd, 0);
    char buf[64];
    // Every read of a directory fails: the retry fails too and the count stays short.
    EXPECT_EQ(a.ReadBytes(dirFd, buf, sizeof buf), 0);
    close(dirFd);
    // The failed read made the first reader fill its buffer. The second reader's stays empty, so
    // the buffer belongs to one reader and is not shared between them.
    EXPECT_FALSE(a.bounceBuffer.empty());
    EXPECT_TRUE(b.bounceBuffer.empty());
}
