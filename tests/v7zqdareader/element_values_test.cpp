// Element results: every stored element variable, whole model, by part, by component and both,
// plain and reduced, with and without "flags" items.

#include <algorithm>

#include "tests/v7zqdareader/archive_harness.h"

#include "fixtures/zqda_writer_fixture.h"
#include "v7zqdareader_cxx/zqda_v7_reader.h"

using namespace zqdareadertest;
using zqtest::ArchiveForm;
using zqtest::ArchiveVariable;

namespace {

struct Request {
    int ipt;
    int ihv;
};

// The requests a variable answers: every stored integration point (and history variable), and
// the mid surface of the surface strains.
std::vector<Request> Requests(const ArchiveVariable& v) {
    std::vector<Request> out;
    switch (v.form) {
    case ArchiveForm::Plain: out.push_back({-1, -1}); break;
    case ArchiveForm::PerIpt:
        for (int k = 0; k < zqtest::ArchiveMaxint(v.cls); ++k) out.push_back({k, -1});
        break;
    case ArchiveForm::PerIptIhv:
        for (int k = 0; k < zqtest::ArchiveMaxint(v.cls); ++k)
            for (int h = 0; h < zqtest::ArchiveHistoryCount(v.cls); ++h) out.push_back({k, h});
        break;
    case ArchiveForm::Surfaces12:
    case ArchiveForm::Surfaces012:
        for (int k = 0; k < 3; ++k) out.push_back({k, -1});
        break;
    }
    return out;
}

float Expected(const zqtest::ConvertedArchiveSpec& spec, const ArchiveVariable& v, int state, Request r, int e, int c) {
    const int var = v.form == ArchiveForm::PerIptIhv ? 10 + r.ihv : v.var;
    if ((v.form == ArchiveForm::Surfaces12 && r.ipt == 0) ||
        (v.form == ArchiveForm::Surfaces012 && r.ipt == 0 && v.var == 2))
        return (zqtest::ArchiveExpected(spec, state, v.cls, var, 1, e, c) +
                zqtest::ArchiveExpected(spec, state, v.cls, var, 2, e, c)) /
               2.0f;
    return zqtest::ArchiveExpected(spec, state, v.cls, var, r.ipt, e, c);
}

// Whether component c of the request is stored: a mid surface needs it on both surfaces.
bool ComponentStored(const zqtest::ConvertedArchiveSpec& spec, const ArchiveVariable& v, Request r, int c) {
    const int var = v.form == ArchiveForm::PerIptIhv ? 10 + r.ihv : v.var;
    const auto stored = [&](int ipt) { return zqtest::ArchiveLayout(spec, v.cls, var, ipt).components[c] != 0; };
    if ((v.form == ArchiveForm::Surfaces12 && r.ipt == 0) ||
        (v.form == ArchiveForm::Surfaces012 && r.ipt == 0 && v.var == 2))
        return stored(1) && stored(2);
    return stored(r.ipt);
}

// A component the directory does not store is refused as not stored, the buffer untouched.
void ExpectNotStored(Archive& a, V7P_DataType type, const V7P_Parameter& p) {
    std::vector<float> buf(8, -1.0f);
    const auto failure = zqtest::FailureOf<V7plotException, ZQDAWriterException>(
        [&] { a.reader->GetData(type, reinterpret_cast<char*>(buf.data()), p, false); });
    EXPECT_TRUE(failure && failure->code == 8) << testing::PrintToString(failure);
    EXPECT_EQ(buf, std::vector<float>(8, -1.0f));
}

void CheckEveryVariable(Archive& a) {
    const int parts = 3;
    for (const ArchiveVariable& v : zqtest::ArchiveVariables())
        for (int state = 0; state < zqtest::ArchiveStates(a.spec); ++state) {
            const int geom = a.spec.geomStates[state];
            const int n = zqtest::ArchiveElements(geom, v.cls);
            for (const Request r : Requests(v)) {
                SCOPED_TRACE(testing::Message()
                             << "type " << v.type << " state " << state << " ipt " << r.ipt << " ihv " << r.ihv);
                V7P_Parameter p = At(state, r.ipt);
                p.ihv = r.ihv;
                const std::vector<float> whole = a.Get<float>(v.type, p, static_cast<std::size_t>(n * v.width));
                for (int e = 0; e < n; ++e)
                    for (int c = 0; c < v.width; ++c)
                        ASSERT_EQ(whole[e * v.width + c], Expected(a.spec, v, state, r, e, c)) << e << "," << c;
                // One component: the same values, one per element.
                for (int c = 0; c < v.width; ++c) {
                    V7P_Parameter pc = p;
                    pc.icomp = c;
                    if (!ComponentStored(a.spec, v, r, c)) {
                        ExpectNotStored(a, v.type, pc);
                        continue;
                    }
                    const std::vector<float> comp = a.Get<float>(v.type, pc, static_cast<std::size_t>(n));
                    for (int e = 0; e < n; ++e) ASSERT_EQ(comp[e], whole[e * v.width + c]) << "icomp " << c;
                }
                // One part: the part's run of the whole answer, also for one component.
                const std::vector<int> counts = zqtest::ArchiveElemsnum(geom, v.cls);
                int first = 0;
                for (int part = 0; part < parts; ++part) {
                    V7P_Parameter pp = p;
                    pp.ipart = part;
                    const std::size_t count = static_cast<std::size_t>(counts[part]);
                    const std::vector<float> mine = a.Get<float>(v.type, pp, count * v.width);
                    for (std::size_t i = 0; i < count * v.width; ++i)
                        ASSERT_EQ(mine[i], whole[first * v.width + i]) << "part " << part;
                    pp.icomp = v.width - 1;
                    if (ComponentStored(a.spec, v, r, v.width - 1)) {
                        const std::vector<float> one = a.Get<float>(v.type, pp, count);
                        for (std::size_t i = 0; i < count; ++i)
                            ASSERT_EQ(one[i], whole[(first + i) * v.width + v.width - 1]);
                    } else {
                        ExpectNotStored(a, v.type, pp);
                    }
                    first += counts[part];
                }
            }
        }
}

}  // namespace

TEST(ZqdaElementValues, EveryVariablePlainAndReduced) {
    Archive a;
    CheckEveryVariable(a);
}

TEST(ZqdaElementValues, RestrictedReadsThroughFlagsItems) {
    zqtest::ConvertedArchiveSpec spec;
    spec.withFlags = true;
    Archive a(spec);
    CheckEveryVariable(a);
}

TEST(ZqdaElementValues, AcrossFamilyMembers) {
    zqtest::ConvertedArchiveSpec spec;
    spec.maxMemberSize = 4096;
    spec.reduced = false;
    Archive a(spec);
    CheckEveryVariable(a);
}

TEST(ZqdaElementValues, IntegrationPointAndComponentChecks) {
    Archive a;
    float buf[64] = {};
    struct Case {
        V7P_DataType type;
        int ist, ipt, ihv, icomp;
        const char* message;
    };
    const Case cases[] = {
        {V7P_SOLID_STRESS, 0, 2, -1, -1, "error ipt in parameter, please check it;"},
        {V7P_SOLID_HISTORY_VAR, 0, 5, 7, -1, "error ipt in parameter, please check it;"},  // ipt before ihv
        {V7P_SOLID_HISTORY_VAR, 0, 0, 2, -1, "error ihv in parameter, please check it;"},
        {V7P_SHELL_STRAIN, 0, 3, -1, -1, "error ipt in parameter, please check it;"},
        {V7P_SHELL_STRESS, 0, 0, -1, 6, "error icomp in parameter, please check it;"},
        {V7P_SHELL_STRESS, 0, 0, -1, -2, "error icomp in parameter, please check it;"},
        {V7P_BEAM_AXIAL_FORCE, 0, -1, -1, 1, "error icomp in parameter, please check it;"},
        {V7P_SOLID_STRAIN, -1, -1, -1, -1, "do not exist the state, ist = -1"},
    };
    for (const Case& c : cases) {
        V7P_Parameter p = At(c.ist, c.ipt);
        p.ihv = c.ihv;
        p.icomp = c.icomp;
        EXPECT_TRUE((zqtest::FailsWith<V7plotException, ZQDAWriterException>(
            [&] { a.reader->GetData(c.type, reinterpret_cast<char*>(buf), p, false); }, 10, c.message)))
            << c.type;
    }
    // Shell surfaces pass with two integration points; plastic strain at the mid surface is stored.
    const std::vector<float> plastic = a.Get<float>(V7P_SHELL_PLASTIC_STRAIN, At(1, 0), 5 * 6);
    EXPECT_EQ(plastic[6 * 4 + 5], zqtest::Planted(1, zqtest::kArchiveShell, 3, 4, 0, 5));
}

// What the directory says was not stored is refused as not stored (code 8), never answered as
// zeros; stored values that are gone are refused as damage.
TEST(ZqdaElementValues, MissingValuesAreRefusedUnlessNothingWasStored) {
    zqtest::ConvertedArchiveSpec spec;
    spec.overrides["/state_data/1/shell/mx/|values"] = zqtest::ItemOverride::Skip();
    spec.overrides["/state_data/2/shell/my/|values"] = zqtest::ItemOverride::Skip();
    spec.overrides["/state_data/2/shell/my/|component"] = zqtest::ItemOverride::Bytes({0});
    spec.overrides["/state_data/3/shell/mxy/|component"] = zqtest::ItemOverride::Skip();
    Archive a(spec);
    for (const V7P_Parameter& p : {At(1), At(1, -1).Part(1)}) {
        std::vector<float> buf(8, -1.0f);
        EXPECT_TRUE((zqtest::FailsWith<V7plotException, ZQDAWriterException>(
            [&] { a.reader->GetData(V7P_SHELL_MX, reinterpret_cast<char*>(buf.data()), p, false); }, 10,
            "damaged archive: \"values\" in /state_data/1/shell/mx/ does not "
            "hold the kept elements;")));
        EXPECT_EQ(buf, std::vector<float>(8, -1.0f));
    }
    // No component stored.
    ExpectNotStored(a, V7P_SHELL_MY, At(2));
    ExpectNotStored(a, V7P_SHELL_MY, At(2, -1).Part(1));
    float one = -1.0f;
    EXPECT_TRUE((zqtest::FailsWith<V7plotException, ZQDAWriterException>(
        [&] { a.reader->GetData(V7P_SHELL_MXY, reinterpret_cast<char*>(&one), At(3), false); }, 10,
        "damaged archive: \"component\" in /state_data/3/shell/mxy/ is missing;")));
}

// Whole tensor records from long component blocks: runs that cross the reader's pieces (one ends
// three elements into its last piece), parts whose first element starts mid-vector, and answers
// at each float alignment of the caller's buffer, large ones (written around the cache) and small.
TEST(ZqdaElementValues, LongTensorsAcrossPieces) {
    zqtest::TempDir dir("zqda_reader");
    const std::string path = dir.file("model.out");
    const std::vector<int> parts{5, static_cast<int>(kZqdaPieceFloats) + 3, 7000 + 11};
    const int n = parts[0] + parts[1] + parts[2];
    std::vector<float> records(6 * static_cast<std::size_t>(n));  // the answer of the whole model
    {
        zqtest::ZqdaWriter w(path);
        w.Cd("/state_block/");
        w.Write("statenums", ZQDA_I4, std::vector<int>{1});
        w.Write("newgeomstate", ZQDA_I4, std::vector<int>{0});
        w.Cd("/part/");
        w.Write("nums", ZQDA_I4, std::vector<int>{3});
        w.Write("ids", ZQDA_I4, std::vector<int>{1, 2, 3});
        w.Cd("/shell/");
        w.Write("nums", ZQDA_I4, std::vector<int>{n});
        w.Write("elemsnum", ZQDA_I4, parts);
        w.Write("maxint", ZQDA_I4, std::vector<int>{2});
        std::vector<float> blocks(records.size());
        for (std::size_t c = 0; c < 6; ++c)
            for (std::size_t e = 0; e < static_cast<std::size_t>(n); ++e)
                records[6 * e + c] = blocks[c * n + e] = static_cast<float>(e * 10 + c);
        w.Cd("/state_data/0/shell/stress0/");
        w.Write("component", ZQDA_I1, std::vector<char>(6, 1));
        w.Write("values", ZQDA_R4, blocks);
        w.Close();
    }
    V7plotReader reader(path.c_str(), "v7zqda");
    for (int part = -1; part < 3; ++part)
        for (std::size_t shift = 0; shift < 4; ++shift) {  // floats past a 16-byte aligned start
            SCOPED_TRACE(testing::Message() << "part " << part << " shift " << shift);
            V7P_Parameter p = At(0, 0);
            p.ipart = part;
            const std::size_t first = part <= 0 ? 0 : part == 1 ? parts[0] : parts[0] + parts[1];
            const std::size_t count = part < 0 ? n : parts[static_cast<std::size_t>(part)];
            std::vector<float> got(shift + 6 * count + 1, -1.0f);  // guards before and past the answer
            EXPECT_TRUE(reader.GetData(V7P_SHELL_STRESS, reinterpret_cast<char*>(got.data() + shift), p, false));
            EXPECT_EQ(std::count(got.begin(), got.begin() + shift, -1.0f), static_cast<long>(shift)) << "wrote before";
            EXPECT_EQ(got.back(), -1.0f) << "wrote past the answer";
            const auto want = records.begin() + 6 * first;
            const auto bad = std::mismatch(want, want + 6 * count, got.begin() + shift);
            ASSERT_TRUE(bad.first == want + 6 * count)
                << "element " << (bad.first - want) / 6 << " component " << (bad.first - want) % 6 << ": "
                << *bad.second << " instead of " << *bad.first;
        }
}

// A part without elements of the class answers the same wherever the caller's buffer lies: a
// component the directory did not store is refused as not stored, also for no elements.
TEST(ZqdaElementValues, APartWithoutElementsAnswersAlikeAtAnyBufferAddress) {
    zqtest::TempDir dir{"zqda_reader"};
    zqtest::WriteConvertedArchive(dir.file("model.out"), zqtest::ConvertedArchiveSpec());
    ZQDAv7ReaderImp reader(dir.file("model.out").c_str());
    int emptyParts = 0;
    for (int part = 0; part < 3; ++part) {
        // Shell stress at ipt 1 stores components 0, 2 and 5.
        const V7P_Parameter p = At(1, 1).Part(part).Component(1);
        if (reader.GetDataLength(V7P_SHELL_STRESS, p) != 0) continue;
        ++emptyParts;
        alignas(float) char buffer[16] = {};
        for (const std::size_t shift : {0, 1})
            EXPECT_TRUE((zqtest::FailsWith<V7plotException, ZQDAWriterException>(
                [&] { reader.GetData(V7P_SHELL_STRESS, buffer + shift, p, false); }, 8)))
                << "part " << part << ", shift " << shift;
    }
    EXPECT_EQ(emptyParts, 1);
}
