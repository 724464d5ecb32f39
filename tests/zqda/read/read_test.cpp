// Reading archives written by our writer: every type in every reading mode, slices, links,
// families, several bases and the errors of zqda_read.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "fixtures/temp_dir.h"
#include "fixtures/zqda_writer_fixture.h"
#include "read_helpers.h"

namespace {

using zqreadtest::ClearErr;
using zqreadtest::Err;
using zqreadtest::Reader;
using zqtest::TempDir;
using zqtest::ZqdaWriter;

// Small values that every integer type holds exactly.
const std::vector<long long> kInts = {0, 1, 7, 100, 127};
// Each value is a sum of a few powers of two, so float holds it exactly and the R4 and R8 round
// trips can be compared with plain equality.
const std::vector<double> kReals = {0.5, -2.25, 1024.0};

// Converts the planted integers to the element type of one variable. The largest is 127, so no
// target type changes a value.
template <class T>
std::vector<T> As(const std::vector<long long>& v) {
    return std::vector<T>(v.begin(), v.end());
}

// Writes one variable per base type (ids 1..10) holding the planted values.
void WriteEveryType(ZqdaWriter& w) {
    // The number in each name is the type id; CheckEveryConversion builds the names back from the
    // ids.
    w.Write("t1", ZQDA_I1, As<std::int8_t>(kInts));
    w.Write("t2", ZQDA_I2, As<std::int16_t>(kInts));
    w.Write("t3", ZQDA_I4, As<std::int32_t>(kInts));
    w.Write("t4", ZQDA_I8, As<std::int64_t>(kInts));
    w.Write("t5", ZQDA_U1, As<std::uint8_t>(kInts));
    w.Write("t6", ZQDA_U2, As<std::uint16_t>(kInts));
    w.Write("t7", ZQDA_U4, As<std::uint32_t>(kInts));
    w.Write("t8", ZQDA_U8, As<std::uint64_t>(kInts));
    w.Write("t9", ZQDA_R4, std::vector<float>(kReals.begin(), kReals.end()));
    w.Write("t10", ZQDA_R8, kReals);
}

// Ids that hold floating-point values: 9 and 10 are written by these tests, the others are further
// ids a read may ask for. Id 20 has a size too but counts as an integer here.
bool IsReal(int id) { return id == 9 || id == 10 || id == 18 || id == 19 || id == 21 || id == 22; }

// Reads `name` as `typeId` and widens what arrived to doubles for comparison.
std::vector<double> ReadAsDoubles(int h, const std::string& name, int typeId, long long* got) {
    const int size = zqda_type_size(typeId);
    // Room for the 64 elements asked at 8 bytes each, the widest size, so the same buffer serves
    // any type id.
    std::vector<unsigned char> buf(64 * 8);
    *got = zqda_read(h, typeId, name.c_str(), 0, 64, buf.data());
    std::vector<double> out;
    // A failed read leaves *got at -1, the loop doesn't run and the result is empty; the caller
    // tells the cases apart by *got and the error code.
    for (long long i = 0; i < *got; ++i) {
        // Elements lie packed at the size of the type asked for, not of the type stored.
        const unsigned char* p = buf.data() + i * size;
        double v = 0;
        // The size alone can't say how to read the top bit: a byte of 200 is 200 for an unsigned
        // id and -56 for a signed one.
        const bool unsignedType = (typeId >= 5 && typeId <= 8) || typeId == 15 || typeId == 16 || typeId == 17;
        if (IsReal(typeId)) {
            if (size == 4) {
                float f;
                std::memcpy(&f, p, 4);
                v = f;
            } else {
                std::memcpy(&v, p, 8);
            }
        } else if (size == 1) {
            v = unsignedType ? *p : static_cast<std::int8_t>(*p);
        } else if (size == 2) {
            std::int16_t s;
            std::memcpy(&s, p, 2);
            v = unsignedType ? static_cast<std::uint16_t>(s) : s;
        } else if (size == 4) {
            std::int32_t s;
            std::memcpy(&s, p, 4);
            v = unsignedType ? static_cast<std::uint32_t>(s) : s;
        } else {
            std::int64_t s;
            std::memcpy(&s, p, 8);
            // A double holds integers exactly up to 2^53, far above the planted values, so
            // widening loses nothing here.
            v = unsignedType ? static_cast<double>(static_cast<std::uint64_t>(s)) : static_cast<double>(s);
        }
        out.push_back(v);
    }
    return out;
}

// Reads each of the ten stored types as each of the ids 1 to 22 but the link. Within one kind,
// real or integer, the values must arrive unchanged; across kinds the read must give nothing. The
// handle may come from a writer or a reader, which lets one routine serve all the modes.
void CheckEveryConversion(int h) {
    for (int stored = 1; stored <= 10; ++stored) {
        const std::string name = "t" + std::to_string(stored);
        for (int want = 1; want <= 22; ++want) {
            // A link's elements are the characters of its target, so it takes no part in numeric
            // conversion.
            if (want == ZQDA_LINK) continue;
            ClearErr();
            long long got = 0;
            const std::vector<double> v = ReadAsDoubles(h, name, want, &got);
            if (IsReal(stored) != IsReal(want)) {
                // A mismatch of kinds answers 0 elements, not -1, so a caller has to look at the
                // error code to tell it from an empty slice.
                EXPECT_EQ(got, 0) << name << " as " << want;
                EXPECT_EQ(Err(), 4);
                continue;
            }
            const std::vector<double> expect = IsReal(stored) ? kReals : As<double>(kInts);
            EXPECT_EQ(v, expect) << name << " as " << want;
            EXPECT_EQ(Err(), 0);
        }
    }
}

TEST(ZqdaRead, EveryTypeThroughEveryReadingMode) {
    TempDir dir;
    const std::string base = dir.file("all");
    // Captured before the first read, since the mismatched pairs in all three passes print to both
    // streams.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    {
        // Mode 3 reads back through the handle that writes.
        ZqdaWriter w(base, ZQDA_WRITEREAD);
        WriteEveryType(w);
        CheckEveryConversion(w.handle());
        w.Close();
    }
    {
        Reader r(base);
        ASSERT_GE(r.h(), 0);
        CheckEveryConversion(r.h());
    }
    {
        Reader r(base, ZQDA_READWRITE);
        ASSERT_GE(r.h(), 0);
        CheckEveryConversion(r.h());
    }
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    // This test doesn't raise the report level, and both messages are expected all the same. The
    // second names the archive as "all", without the directory it lies in.
    EXPECT_NE(out.find("IOLIB Error: cannot convert between real and integer types\n"), std::string::npos);
    EXPECT_NE(err.find("Error: reading variable //t9 from ZQDA file all:       Real/Integer mismatch\n"),
              std::string::npos)
        << err.substr(0, 300);
}

TEST(ZqdaRead, SlicesCountsAndErrors) {
    TempDir dir;
    const std::string base = dir.file("s");
    {
        ZqdaWriter w(base);
        std::vector<std::int32_t> v(10);
        for (int i = 0; i < 10; ++i) v[i] = 100 + i;
        w.Write("d/ten", ZQDA_I4, v);
        w.Write("dbl", ZQDA_R8, std::vector<double>{1e300, -0.5});
        w.Close();
    }
    Reader r(base);
    ASSERT_GE(r.h(), 0);
    // Five elements are asked from offset 8 of 10, so the read is cut to the last two.
    EXPECT_EQ(r.Read<std::int32_t>("d/ten", ZQDA_I4, 8, 5), (std::vector<std::int32_t>{108, 109}));
    ClearErr();
    // An offset equal to the length is an empty slice. Read also returns an empty vector on
    // failure, so the error code after it is what shows that this succeeded.
    EXPECT_TRUE(r.Read<std::int32_t>("d/ten", ZQDA_I4, 10, 5).empty());
    EXPECT_EQ(Err(), 0);
    char buf[8];
    // A count of 0 is answered before the type is looked at, so even the unknown id 99 passes;
    // with a count of 1 the same id fails with code 10.
    EXPECT_EQ(zqda_read(r.h(), 99, "d/ten", 0, 0, buf), 0);
    EXPECT_EQ(Err(), 0);
    EXPECT_EQ(zqda_read(r.h(), 99, "d/ten", 0, 1, buf), -1);
    EXPECT_EQ(Err(), 10);
    // Reading a directory gives 0 elements, while a missing name gives -1 and code 14.
    EXPECT_EQ(zqda_read(r.h(), ZQDA_I4, "d", 0, 1, buf), 0);
    EXPECT_EQ(zqda_read(r.h(), ZQDA_I4, "nothing", 0, 1, buf), -1);
    EXPECT_EQ(Err(), 14);
    EXPECT_EQ(zqda_read(99, ZQDA_I4, "d/ten", 0, 1, buf), -1);
    EXPECT_EQ(Err(), 2);
    // No buffer for the elements asked: a failure, not an answer of nothing read.
    EXPECT_EQ(zqda_read(r.h(), ZQDA_I4, "d/ten", 0, 10, nullptr), -1);
    EXPECT_EQ(Err(), 4);
    // With nothing asked, a null buffer is accepted.
    EXPECT_EQ(zqda_read(r.h(), ZQDA_I4, "d/ten", 0, 0, nullptr), 0);
    const std::vector<float> f = r.Read<float>("dbl", ZQDA_FLOAT);
    ASSERT_EQ(f.size(), 2u);
    // 1e300 is beyond the largest float, about 3.4e38, and becomes infinity rather than an error.
    EXPECT_TRUE(std::isinf(f[0]));
    EXPECT_EQ(f[1], -0.5f);
    // Relative names start from the current directory.
    ASSERT_EQ(zqda_cd(r.h(), "d"), 1);
    EXPECT_EQ(r.Read<std::int64_t>("ten", ZQDA_I8, 3, 1), (std::vector<std::int64_t>{103}));
    // From /d the path goes up to the root, down into d again and stays there for ".", so element
    // 9 is 109.
    EXPECT_EQ(r.Read<std::int64_t>("../d/./ten", ZQDA_I8, 9, 1), (std::vector<std::int64_t>{109}));
}

TEST(ZqdaRead, LinksAreFollowedAndBounded) {
    TempDir dir;
    const std::string base = dir.file("l");
    {
        ZqdaWriter w(base);
        w.Write("b/x", ZQDA_I4, std::vector<std::int32_t>{42, 43});
        // A relative target starts from the link's own directory: from a, ".." is the root, and
        // b/x is found there.
        w.WriteLink("a/l", "../b/x");
        w.WriteLink("a/abs", "/b/x");
        w.WriteLink("a/hop", "abs");  // a link to a link
        w.WriteLink("a/dirlink", "/b");
        w.WriteLink("a/missing", "/b/none");
        w.WriteLink("loop1", "loop2");
        w.WriteLink("loop2", "loop1");
        w.WriteLink("long", std::string(1024, 'x'));
        w.Close();
    }
    Reader r(base);
    ASSERT_GE(r.h(), 0);
    EXPECT_EQ(r.Read<std::int32_t>("a/l", ZQDA_I4), (std::vector<std::int32_t>{42, 43}));
    // Two links are followed, a/hop to a/abs and that to /b/x; the offset of 1 applies to the
    // variable at the end.
    EXPECT_EQ(r.Read<std::int32_t>("a/hop", ZQDA_I4, 1), (std::vector<std::int32_t>{43}));
    // A link may also stand in the middle of a path, when its target is a directory.
    EXPECT_EQ(r.Read<std::int32_t>("a/dirlink/x", ZQDA_I4), (std::vector<std::int32_t>{42, 43}));
    std::vector<char> raw(16);
    // zqda_lread reads the link itself: of the 16 characters asked, the 6 of its target arrive.
    // zqda_lquery likewise reports type 11 and length 6, where Query follows the link to the I4
    // pair.
    EXPECT_EQ(zqda_lread(r.h(), ZQDA_LINK, "a/l", 0, 16, raw.data()), 6);
    EXPECT_EQ(std::string(raw.data(), 6), "../b/x");
    EXPECT_EQ(r.Query("a/l"), std::make_pair(3, std::size_t{2}));
    int t = 0;
    std::size_t n = 0;
    zqda_lquery(r.h(), "a/l", &t, &n);
    EXPECT_EQ(t, 11);
    EXPECT_EQ(n, 6u);
    // A target that is absent, a pair of links pointing at each other and a target of 1024
    // characters all end with code 14. For the pair this also shows that following links stops at
    // some point.
    for (const char* bad : {"a/missing", "loop1", "long"}) {
        ClearErr();
        char buf[8];
        EXPECT_EQ(zqda_read(r.h(), ZQDA_I4, bad, 0, 1, buf), -1) << bad;
        EXPECT_EQ(Err(), 14) << bad;
    }
    // A missing target makes nothing in the tree.
    EXPECT_EQ(r.Query("/b/none").first, -1);
}

TEST(ZqdaRead, ReadsBetweenWritesOnOneHandle) {
    TempDir dir;
    const std::string base = dir.file("rw");
    ZqdaWriter w(base, ZQDA_WRITEREAD);
    w.Write("a", ZQDA_I4, std::vector<std::int32_t>{1, 2});
    // Each read below fills its own slot of this array, so the one comparison at the end also
    // shows that no read spilled over an earlier result.
    std::int32_t got[4] = {};
    EXPECT_EQ(zqda_read(w.handle(), ZQDA_I4, "a", 0, 2, got), 2);
    w.Write("b", ZQDA_I4, std::vector<std::int32_t>{3});
    w.NextFile();
    w.Write("c", ZQDA_I4, std::vector<std::int32_t>{4});
    // Writing has moved on to the second file by now, while b lies in the first and c in the
    // second, so these two reads need different files of the family.
    EXPECT_EQ(zqda_read(w.handle(), ZQDA_I4, "b", 0, 1, got + 2), 1);
    EXPECT_EQ(zqda_read(w.handle(), ZQDA_I4, "c", 0, 1, got + 3), 1);
    EXPECT_EQ((std::vector<std::int32_t>(got, got + 4)), (std::vector<std::int32_t>{1, 2, 3, 4}));
    // Written straight after reads elsewhere: it must land where writing stood, not where the last
    // read ended. Reopening the archive below checks that d and the earlier entries are intact.
    w.Write("d", ZQDA_I4, std::vector<std::int32_t>{5});
    w.Close();
    Reader r(base);
    for (const char* n : {"a", "b", "c", "d"}) EXPECT_EQ(r.Query(n).first, 3) << n;
    EXPECT_EQ(r.Read<std::int32_t>("d", ZQDA_I4), std::vector<std::int32_t>{5});
}

TEST(ZqdaRead, DiagnosticsOnlyAboveReportLevelZero) {
    char buf[4];
    testing::internal::CaptureStderr();
    EXPECT_EQ(zqda_read(99, ZQDA_I4, "x", 0, 1, buf), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    zqda_setreportlevel(1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(zqda_read(99, ZQDA_I4, "x", 0, 1, buf), -1);
    // The level is set without a handle and so is shared by the whole process. It has to go back
    // to 0, or later tests would print diagnostics they don't expect.
    zqda_setreportlevel(0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "zqda_read: invalid handle 99");
    EXPECT_EQ(Err(), 2);
}

}  // namespace

namespace {

// R*4 asked as R*8 is widened piece by piece inside the caller's buffer: long variables, slices
// that start and end inside pieces, and nothing written past the count asked.
TEST(ZqdaRead, LongRealsWidenedExactly) {
    TempDir dir;
    const std::string base = dir.file("wide");
    const std::size_t n = 200003;
    // Multiples of 0.25 up to 49993.5 are exact in a float, so widened values can be compared
    // without a tolerance.
    auto planted = [](std::size_t i) { return static_cast<float>(i) * 0.25f - 7.0f; };
    {
        ZqdaWriter w(base);
        std::vector<float> v(n);
        for (std::size_t i = 0; i < n; ++i) v[i] = planted(i);
        w.Write("long", ZQDA_R4, v);
        w.Close();
    }
    Reader r(base);
    ASSERT_GE(r.h(), 0);
    // Besides the whole variable and its tail, the third slice runs from one element before 65536
    // to one past 131072, and the last is a short one from the middle.
    const struct { std::size_t offset, count; } cases[] = {{0, n}, {1, n - 1}, {65535, 65538}, {n - 3, 3}, {7, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " count " << c.count);
        // One slot more than asked, set to -1.5 as a guard. For the slice of 9 from offset 7, an
        // element too many would overwrite it with planted(16), which is -3.
        std::vector<double> out(c.count + 1, -1.5);
        ASSERT_EQ(zqda_read(r.h(), ZQDA_R8, "long", c.offset, c.count, out.data()), static_cast<long long>(c.count));
        for (std::size_t i = 0; i < c.count; ++i) ASSERT_EQ(out[i], static_cast<double>(planted(c.offset + i))) << i;
        EXPECT_EQ(out[c.count], -1.5);
    }
}

// The archive is cut after it was opened and read: every later read stops at the cut with code 4,
// whatever the path (bytes as stored, widened, converted), and never reads past the file's end.
TEST(ZqdaRead, ArchiveCutAfterOpenStopsAtTheCut) {
    TempDir dir;
    const std::string base = dir.file("cut");
    const std::size_t n = 300000;
    // All values stay below 2^23, where a float still holds halves exactly, so each element is
    // distinct and can be compared exactly.
    auto planted = [](std::size_t i) { return static_cast<float>(i) + 0.5f; };
    {
        ZqdaWriter w(base);
        std::vector<float> v(n);
        for (std::size_t i = 0; i < n; ++i) v[i] = planted(i);
        w.Write("long", ZQDA_R4, v);
        w.Write("ints", ZQDA_I4, std::vector<std::int32_t>{11, 12, 13});
        w.Close();
    }
    // Where the planted floats start in the member.
    std::ifstream in(base, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The bytes of the first four elements, 0.5 to 3.5, as this machine stores them. Searching for
    // them finds the data without relying on the layout of the records before it.
    std::string pattern(16, '\0');
    for (int k = 0; k < 4; ++k) {
        const float f = planted(static_cast<std::size_t>(k));
        std::memcpy(&pattern[4 * k], &f, 4);
    }
    const std::size_t start = bytes.find(pattern);
    ASSERT_NE(start, std::string::npos);

    // Opened before the file is cut, so that the archive already knows the full lengths; the read
    // of ints proves that it was whole at that point.
    Reader r(base);
    ASSERT_GE(r.h(), 0);
    EXPECT_EQ(r.Read<std::int32_t>("ints", ZQDA_I4), (std::vector<std::int32_t>{11, 12, 13}));
    const std::size_t kept = 70000;  // the cut falls inside element `kept`
    // Keeps 4 * 70000 + 2 bytes of the variable: elements 0 to 69999 whole, and half of element
    // 70000, which must not be delivered.
    ASSERT_EQ(truncate(base.c_str(), static_cast<off_t>(start + 4 * kept + 2)), 0);

    const struct {
        int type;
        std::size_t offset;
    } cases[] = {{ZQDA_R4, 0}, {ZQDA_R8, 0}, {ZQDA_R4, 69999}, {ZQDA_R8, 100}, {ZQDA_R8, kept}, {ZQDA_R4, n - 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " offset " << c.offset);
        ClearErr();
        // Sized for n doubles, so it also has room for n floats when the type asked is R4.
        std::vector<double> out(n);
        const long long got = zqda_read(r.h(), c.type, "long", c.offset, n, out.data());
        // Elements left between the offset and the cut: 70000 from offset 0, 1 from offset 69999,
        // none from 70000 or later. Even a read that gets nothing answers 0 with code 4, not -1.
        const std::size_t expect = c.offset < kept ? kept - c.offset : 0;
        ASSERT_EQ(got, static_cast<long long>(expect));
        EXPECT_EQ(Err(), 4);
        // Every 997th element is enough to catch shifted or misplaced data without comparing them
        // all.
        for (std::size_t i = 0; i < expect; i += 997) {
            // An R4 read leaves floats packed from the start of the buffer, so they are indexed as
            // floats, not as doubles.
            const double v = c.type == ZQDA_R8 ? out[i] : reinterpret_cast<const float*>(out.data())[i];
            ASSERT_EQ(v, static_cast<double>(planted(c.offset + i))) << i;
        }
    }
    // A variable wholly past the cut, read as stored and converted.
    for (int type : {ZQDA_I4, ZQDA_I8}) {
        ClearErr();
        // The vector of 64-bit elements is large enough for both types. It would be empty after
        // any failure, so the code 4 below is what ties the result to the cut.
        EXPECT_TRUE(r.Read<std::int64_t>("ints", type).empty());
        EXPECT_EQ(Err(), 4);
    }
}

}  // namespace

// A path that exists but is no regular file is refused without being opened (a FIFO would block
// the open until a writer came), alone and among the paths of several bases.
TEST(ZqdaRead, PathsThatAreNoRegularFilesAreRefused) {
    TempDir dir;
    const std::string base = dir.file("a");
    {
        ZqdaWriter w(base);
        w.Write("v", ZQDA_I4, std::vector<std::int32_t>{1});
        w.Close();
    }
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A pipe, a directory and a character device: three kinds of path that exist and are not
    // regular files.
    for (const std::string& path : {fifo, dir.path(), std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        ClearErr();
        EXPECT_EQ(zqda_open(path.c_str(), ZQDA_READONLY), -1);
        EXPECT_EQ(Err(), 8);
        // The sound archive comes first, so a single bad path must make the whole call fail, even
        // after a good one.
        const char* paths[] = {base.c_str(), path.c_str()};
        EXPECT_EQ(zqda_open_many(paths, 2), -1);
        EXPECT_EQ(Err(), 8);
    }
    // The sound archive still opens alone, so the refusals above were due to the other path.
    Reader r(base);
    EXPECT_GE(r.h(), 0);
}
