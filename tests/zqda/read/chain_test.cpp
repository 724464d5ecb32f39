// The member chain walk on hand-made members: other widths and orders, chains that lead back,
// circles, and damage at every byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "fixtures/temp_dir.h"
#include "fixtures/zqda_bytes_builder.h"
#include "zqda/zqda_chain.h"

namespace {

using zqtest::ZqdaBytesBuilder;
using zqtest::ZqdaHandVar;
using zqtest::ZqdaWidths;

// Turns each callback into one line of text, so that whole walks can be compared with ==. A
// variable becomes "var", name, type, offset and count, such as "var x 3 ", followed by the last
// two numbers. The views are copied into strings because a string_view does not own its
// characters.
struct Recorded : zqda::ChainSink {
    std::vector<std::string> events;
    int OnCd(std::string_view p) override {
        events.push_back("cd " + std::string(p));
        return 0;
    }
    int OnVariable(std::string_view n, int tid, std::uint64_t off, std::uint64_t count) override {
        events.push_back("var " + std::string(n) + " " + std::to_string(tid) + " " + std::to_string(off) + " " +
                         std::to_string(count));
        return 0;
    }
};

// The starting values mark how far a walk got: firstCode stays -1 when the header was refused, and
// res keeps its initial state unless the first record was read with code 0.
struct Walk {
    int headerOk = 0, firstCode = -1;
    zqda::ChainResult res;
    Recorded sink;
};

// Runs the three reading stages in order, each only if the one before succeeded: header, first
// record, chain. The result owns its strings, so it stays valid after the file is closed.
Walk WalkBytes(const std::vector<std::uint8_t>& bytes) {
    Walk w;
    std::FILE* f = std::tmpfile();
    // An empty vector may return a null data pointer, so nothing is written in that case.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fflush(f);
    // A stream that was just written must be flushed or repositioned before it is read; this also
    // moves back to the first byte.
    std::rewind(f);
    unsigned char h[8];
    // A cut member may give fewer than 8 bytes. The count goes to the header parser, which has to
    // refuse a short header without using the unread rest of h.
    const std::size_t n = std::fread(h, 1, 8, f);
    zqda::MemberLayout m;
    w.headerOk = zqda::ParseMemberHeader(h, n, &m);
    if (w.headerOk) {
        zqda::FieldReader r(f, m);
        std::uint64_t start = 0;
        w.firstCode = zqda::ReadFirstRecord(r, &start);
        if (w.firstCode == 0) w.res = zqda::WalkChain(r, start, w.sink);
    }
    // The FieldReader works on f, so the file may be closed only after the walk. Closing it also
    // removes the temporary file.
    std::fclose(f);
    return w;
}

TEST(ZqdaChain, ReadsEveryWidthAndOrder) {
    const std::vector<std::int32_t> vals = {1, -2, 3};
    for (int width : {1, 2, 4, 8}) {
        for (int order : {0, 1}) {
            ZqdaWidths w;
            w.L = w.O = width == 1 ? 2 : width;  // lengths of one byte cannot hold these records
            w.C = w.T = width;
            w.order = order;
            ZqdaBytesBuilder b =
                zqtest::BuildHandMember(w, {ZqdaHandVar::Of("/", "x", 3, vals), ZqdaHandVar::Of("/a/b", "y", 3, vals)});
            Walk r = WalkBytes(b.bytes());
            ASSERT_TRUE(r.headerOk);
            ASSERT_EQ(r.firstCode, 0);
            EXPECT_EQ(r.res.code, 0) << width << " " << order;
            ASSERT_EQ(r.sink.events.size(), 4u);
            EXPECT_EQ(r.sink.events[0], "cd /");
            EXPECT_EQ(r.sink.events[2], "cd /a/b");
            // Only the first 8 characters are compared, because the data offset that follows
            // changes with the widths.
            EXPECT_EQ(r.sink.events[1].substr(0, 8), "var x 3 ");
            // The final link is the last field of the member, so its position is the size less
            // that field's width.
            EXPECT_EQ(r.res.linkPos, b.size() - w.O);
        }
    }
}

TEST(ZqdaChain, RefusesUnusableHeaders) {
    // Five of the headers differ in a single byte from the usable 8, 8, 8, 1, 1, 1, 0, 0. The last
    // one has usable values but just seven bytes.
    const std::vector<std::vector<std::uint8_t>> bad = {{8, 3, 8, 1, 1, 1, 0, 0}, {8, 8, 0, 1, 1, 1, 0, 0},
                                                        {8, 8, 8, 9, 1, 1, 0, 0}, {8, 8, 8, 1, 7, 1, 0, 0},
                                                        {8, 8, 8, 1, 1, 2, 0, 0}, {8, 8, 8, 1, 1, 1, 0}};
    for (const auto& h : bad) EXPECT_FALSE(WalkBytes(h).headerOk);
}

// Two tables where the first in the chain lies after the second in the file.
ZqdaBytesBuilder BackwardChain(bool circular) {
    ZqdaBytesBuilder b;
    b.header();
    const std::size_t first = b.symbolTableOffset();
    b.cd("/");
    const std::size_t dx = b.data(3, "x", std::vector<std::int32_t>{7});
    const std::size_t t1 = b.beginTable();
    b.cd("/");
    b.variable("x", 3, dx, 1);
    // endTable writes this table's position into the link it is given and returns the position of
    // the table's own link, which is kept for patching later.
    const std::size_t end1 = b.endTable(first);  // first -> t1 for now
    const std::size_t t2 = b.beginTable();
    b.cd("/d");
    b.variable("y", 3, dx, 1);
    // Passing the same link again overwrites it, so the chain now starts at t2 and t1 can be
    // reached only through the patch below.
    b.endTable(first);  // first -> t2
    // Chain: first -> t2 -> t1 (backwards) -> [circular ? t2 : end].
    const std::size_t end2 = b.size() - 8;
    b.patchInt(end2, static_cast<std::int64_t>(t1), 8);
    // A link of 0 ends the chain.
    b.patchInt(end1, circular ? static_cast<std::int64_t>(t2) : 0, 8);
    return b;
}

TEST(ZqdaChain, BackwardChainIsReadAndACircleEnds) {
    Walk ok = WalkBytes(BackwardChain(false).bytes());
    EXPECT_EQ(ok.res.code, 0);
    EXPECT_EQ(ok.sink.events.size(), 4u);
    Walk loop = WalkBytes(BackwardChain(true).bytes());
    // The circular walk visits t2 and t1 and then meets t2 again. It stops with code 15 and does
    // not report t2's records a second time, so the count stays 4.
    EXPECT_EQ(loop.res.code, 15);
    EXPECT_EQ(loop.sink.events.size(), 4u);
}

TEST(ZqdaChain, DamageAnywhereEndsWithACodeNotACrash) {
    ZqdaBytesBuilder b =
        zqtest::BuildHandMember(ZqdaWidths(), {ZqdaHandVar::Of("/", "x", 3, std::vector<std::int32_t>{1, 2}),
                                               ZqdaHandVar::Of("/s/t", "y", 10, std::vector<double>{0.5})});
    const std::vector<std::uint8_t>& good = b.bytes();
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        Walk w = WalkBytes(std::vector<std::uint8_t>(good.begin(), good.begin() + cut));
        // A proper prefix of the member must fail, but the stage depends on the cut: in the
        // header, at the first record or during the walk.
        EXPECT_TRUE(!w.headerOk || w.firstCode != 0 || w.res.code != 0) << "cut at " << cut;
    }
    for (std::size_t at = 0; at < good.size(); ++at) {
        // For a byte read as signed these are zero, the largest value, the smallest value and -1,
        // which gives extreme lengths and offsets when the byte is part of a number.
        for (std::uint8_t v : {0x00, 0x7f, 0x80, 0xff}) {
            std::vector<std::uint8_t> bad = good;
            bad[at] = v;
            WalkBytes(bad);  // any outcome but a crash, a hang or a sanitizer report
        }
    }
}

// A member of the writer's layout is parsed with direct loads; with header byte 6 set it is the
// same records in a layout of other writers, parsed field by field. Both must agree on every damaged
// or cut form: the same records taken in, the same code, the same positions.
TEST(ZqdaChain, DirectParseAgreesWithFieldByField) {
    ZqdaBytesBuilder b;
    b.header();
    const std::size_t first = b.symbolTableOffset();
    b.cd("/");
    const std::size_t dx = b.data(3, "x", std::vector<std::int32_t>{1, 2});
    const std::size_t dy = b.data(10, "long_name_of_a_variable", std::vector<double>{0.5});
    b.beginTable();
    b.cd("/");
    b.variable("x", 3, dx, 2);
    b.skip(5);
    b.cd("s/t");
    b.variable("long_name_of_a_variable", 10, dy, 1);
    b.variable("x", 3, dx, 1);
    const std::size_t end1 = b.endTable(first);
    b.beginTable();
    b.cd("/u");
    // Type 9 and count 2 do not agree with the data record at dy, which was written as one element
    // of type 10. The walk passes on what the table says and still ends with code 0.
    b.variable("z", 9, dy, 2);
    b.endTable(end1);
    const std::vector<std::uint8_t>& good = b.bytes();
    auto same = [](const Walk& a, const Walk& c, const std::string& what) {
        EXPECT_EQ(a.headerOk, c.headerOk) << what;
        EXPECT_EQ(a.firstCode, c.firstCode) << what;
        EXPECT_EQ(a.res.code, c.res.code) << what;
        EXPECT_EQ(a.res.linkPos, c.res.linkPos) << what;
        EXPECT_EQ(a.res.failPos, c.res.failPos) << what;
        EXPECT_EQ(a.sink.events, c.sink.events) << what;
    };
    // Takes the bytes by value, so setting byte 6 for the second walk leaves the caller's copy
    // alone. The size check keeps that write inside a short vector.
    auto compare = [&](std::vector<std::uint8_t> bytes, const std::string& what) {
        const Walk direct = WalkBytes(bytes);
        if (bytes.size() > 6) bytes[6] = 1;
        same(direct, WalkBytes(bytes), what);
    };
    const Walk whole = WalkBytes(good);
    ASSERT_EQ(whole.res.code, 0);
    // The skipped bytes leave no event, and "s/t" is reported as written, without being joined to
    // the directory before it.
    EXPECT_EQ(whole.sink.events,
              (std::vector<std::string>{"cd /", "var x 3 " + std::to_string(dx) + " 2", "cd s/t",
                                        "var long_name_of_a_variable 10 " + std::to_string(dy) + " 1",
                                        "var x 3 " + std::to_string(dx) + " 1", "cd /u",
                                        "var z 9 " + std::to_string(dy) + " 2"}));
    compare(good, "whole");
    // Cuts and damage start at byte 8, so the 8-byte header stays whole and the pair differs just
    // in byte 6.
    for (std::size_t cut = 8; cut < good.size(); ++cut)
        compare(std::vector<std::uint8_t>(good.begin(), good.begin() + cut), "cut at " + std::to_string(cut));
    for (std::size_t at = 8; at < good.size(); ++at)
        for (std::uint8_t v : {0x00, 0x01, 0x7f, 0x80, 0xff}) {
            std::vector<std::uint8_t> bad = good;
            bad[at] = v;
            compare(bad, "byte " + std::to_string(at) + " = " + std::to_string(v));
        }
}

TEST(ZqdaChain, HugeLengthsAreRefused) {
    ZqdaBytesBuilder b =
        zqtest::BuildHandMember(ZqdaWidths(), {ZqdaHandVar::Of("/", "x", 3, std::vector<std::int32_t>{1})});
    // The CD "/" inside the table sits right after BEGINSYMBOLTABLE.
    const std::size_t tableAt = static_cast<std::size_t>(b.bytes()[17]);
    // The lengths are negative, too small for a record, far beyond the end of the file, and so
    // large that adding a file position would overflow.
    for (std::int64_t len : {std::int64_t(-1), std::int64_t(1), std::int64_t(1) << 40, INT64_MAX}) {
        // Each length is tried on fresh copies, so the damage does not add up. The record inside
        // the table must give code 4, while for the table's own record any nonzero code will do.
        ZqdaBytesBuilder c = b;
        c.patchInt(tableAt + 9, len, 8);
        EXPECT_EQ(WalkBytes(c.bytes()).res.code, 4) << len;
        ZqdaBytesBuilder d = b;
        d.patchInt(tableAt, len, 8);
        EXPECT_NE(WalkBytes(d.bytes()).res.code, 0) << len;
    }
}

}  // namespace
