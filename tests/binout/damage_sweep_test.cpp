// A sweep of damaged copies of a small binout family: the ids and the histories of two components
// at two ids, each answer the intact one, a refusal (false, the list left as it was) or a value
// the damage itself changed. Never true with fewer entries than the family holds: a cut breaks the
// symbol table that listed the last states, and a renamed directory leaves them elsewhere.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "fixtures/archive_damage.h"
#include "fixtures/binout_typed_builder.h"
#include "fixtures/damage_recipes.h"
#include "fixtures/damage_sweep.h"
#include "fixtures/largest_allocation.h"
#include "fixtures/zqda_writer_fixture.h"
#include "fixtures/failure.h"
#include "tests/binout/binout_test_util.h"

using namespace zqtest;
using namespace binouttest;

namespace {

// One answer of the family, as the bytes of its values as the archive stores them (4 bytes each).
struct Listed {
    bool ok = false;
    std::vector<unsigned char> bytes;
};

template <class T, class Stored>
Listed AsStored(bool ok, const std::vector<T>& values) {
    Listed l{ok, {}};
    for (const T& v : values) {
        const Stored s = static_cast<Stored>(v);
        const auto* p = reinterpret_cast<const unsigned char*>(&s);
        l.bytes.insert(l.bytes.end(), p, p + sizeof s);
    }
    return l;
}

struct Ask {
    std::string what;
    bool history;  // a time list or history
    Listed answer;
};

std::vector<Ask> AskAll(const std::string& path) {
    std::vector<Ask> out;
    BinoutReader r(path.c_str());
    if (!r.SetBranch("/nodout")) return out;
    std::vector<unsigned int> ids{7};
    const bool idsOk = r.GetId(ids);
    // A refusal leaves the caller's list as it was.
    const bool kept = idsOk || ids == std::vector<unsigned int>{7};
    out.push_back({kept ? "ids" : "ids changed by a refusal", false, AsStored<unsigned int, unsigned int>(idsOk, ids)});
    std::vector<double> x;
    const bool xOk = r.GetXArray(x);
    out.push_back({"times", true, AsStored<double, float>(xOk, x)});
    for (unsigned int index : {0u, 3u})
        for (const char* component : {"x_displacement", "y_displacement"}) {
            std::vector<double> y;
            const bool ok = r.SetIdIndex(index) && r.SetComponent(component) && r.GetYArray(y);
            out.push_back(
                {std::string(component) + " of id " + std::to_string(index), true, AsStored<double, float>(ok, y)});
        }
    return out;
}

}  // namespace

TEST(BinoutDamageSweep, EveryAnswerIsTheIntactOneARefusalOrTheDamagedValue) {
    BinoutBuilder b;
    BinoutBranchSpec spec;
    spec.ids = {101, 102, 103, 104};
    spec.states = 10;
    AddBinoutBranch(b, spec);
    OpenFamily family(b);
    family.reader.reset();
    const std::string path = family.members.front();
    const std::vector<std::uint8_t> intact = ReadFileBytes(path);
    const std::vector<Ask> sound = AskAll(path);
    ASSERT_EQ(sound.size(), 6u);
    for (const Ask& a : sound) ASSERT_TRUE(a.answer.ok && !a.answer.bytes.empty()) << a.what;
    std::vector<DamagedCopy> copies = StandardCopies(intact);
    for (unsigned seed : {21u, 22u, 23u})
        for (DamagedCopy& c : RecipeCopies(intact, seed)) copies.push_back(std::move(c));
    const bool measured = LargestAllocation::Known();
    std::size_t faults = 0, renamedIds = 0, renamedRefused = 0;
    for (const DamagedCopy& copy : copies) {
        const bool renamedDirectory = DamageInsideTableName(intact, copy, 2);
        WriteFileBytes(path, copy.bytes);
        std::vector<Ask> got;
        LargestAllocation::Reset();
        if (zqtest::FailureOf<BinoutException>([&] { got = AskAll(path); })) continue;  // nothing left to open
        if (measured && LargestAllocation::Get() > (std::size_t(64) << 20))
            ADD_FAILURE() << copy.what << ": allocated " << LargestAllocation::Get() << " bytes", ++faults;
        for (std::size_t i = 0; i < got.size() && i < sound.size(); ++i) {
            const Listed& a = got[i].answer;
            const Listed& s = sound[i].answer;
            std::string fault;
            // A table that breaks off, or a directory renamed away, is the witness that states may be
            // missing: a history is never the first states of the intact one.
            if (got[i].what != sound[i].what)
                fault = got[i].what;
            else
                fault = JudgeSized(s.ok, s.bytes, a.ok, a.bytes, intact, copy);
            // A state's directory renamed in the symbol table files the entries after it,
            // "metadata/ids" among them, under another directory; the branch's states still hold
            // values for four ids, so its ids are refused, never answered true and empty.
            if (renamedDirectory && got[i].what == "ids") {
                if (fault == "true with 0 bytes, intact 16") ++renamedIds;
                if (!a.ok) ++renamedRefused;
            }
            if (!fault.empty()) ADD_FAILURE() << copy.what << ": " << got[i].what << ": " << fault, ++faults;
        }
    }
    std::printf("%zu bytes, %zu damaged copies, %zu faults\n", intact.size(), copies.size(), faults);
    // The renamed-directory copies (see above): none answers its ids true and empty, and those
    // whose damage moved "metadata" refuse them.
    EXPECT_EQ(renamedIds, 0u);
    EXPECT_GE(renamedRefused, 2u);
}

namespace {

// The answers of "/nodout" after every branch was visited (the ids dataset of "/nodout_ssd" is
// "uid"): ids, times, components, the typed time and ids, and two histories. A refusal must leave
// the caller's list as it was; `kept` records it.
struct Recipe {
    std::string what;
    bool history;
    Listed answer;
    bool kept = true;
};

template <class T>
bool Unchanged(bool ok, const std::vector<T>& list, const std::vector<T>& sentinel) {
    return ok || list == sentinel;
}

std::vector<Recipe> AskAfterVisits(const std::string& path) {
    std::vector<Recipe> out;
    BinoutReader r(path.c_str());
    BinoutStringArray top;
    r.GetBranch(top);
    for (unsigned long long i = 0; i < top.size(); ++i) {
        if (!r.SetBranch((std::string("/") + top[i]).c_str())) continue;
        std::vector<unsigned int> ids;
        r.GetId(ids);
        BinoutStringArray names;
        r.GetComponent(names);
    }
    if (!r.SetBranch("/nodout")) return out;
    const std::vector<unsigned int> idSentinel{7};
    const std::vector<double> xSentinel{-1.5};
    std::vector<unsigned int> ids = idSentinel;
    const bool idsOk = r.GetId(ids);
    out.push_back({"ids", false, AsStored<unsigned int, unsigned int>(idsOk, ids), Unchanged(idsOk, ids, idSentinel)});
    std::vector<double> x = xSentinel;
    const bool xOk = r.GetXArray(x);
    out.push_back({"times", true, AsStored<double, float>(xOk, x), Unchanged(xOk, x, xSentinel)});
    BinoutStringArray names;
    TextList(names).push_back("kept");
    const bool namesOk = r.GetComponent(names);
    Listed joined{namesOk, {}};
    for (const std::string& n : TextList(names)) joined.bytes.insert(joined.bytes.end(), n.begin(), n.end() + 1);
    out.push_back({"components", false, joined, namesOk || TextList(names) == std::vector<std::string>{"kept"}});
    std::vector<double> typedTime = xSentinel;
    const bool ttOk = r.GetData(BINOUT_NODOUT_TIME, reinterpret_cast<char*>(&typedTime), BINOUT_Parameter{});
    out.push_back(
        {"typed time", true, AsStored<double, float>(ttOk, typedTime), Unchanged(ttOk, typedTime, xSentinel)});
    std::vector<unsigned int> typedIds = idSentinel;
    const bool tiOk = r.GetData(BINOUT_NODOUT_IDS, reinterpret_cast<char*>(&typedIds), BINOUT_Parameter{});
    out.push_back({"typed ids", false, AsStored<unsigned int, unsigned int>(tiOk, typedIds),
                   Unchanged(tiOk, typedIds, idSentinel)});
    for (unsigned int index : {0u, 2u}) {
        r.SetBranch("/nodout");
        std::vector<double> y = xSentinel;
        const bool ok = r.SetIdIndex(index) && r.SetComponent("y_displacement") && r.GetYArray(y);
        out.push_back({"y_displacement of id " + std::to_string(index), true, AsStored<double, float>(ok, y),
                       Unchanged(ok, y, xSentinel)});
    }
    return out;
}

// "/nodout" over two members (states 1-3 in the first, 4-6 in the second) beside every sample layout.
BinoutBuilder TwoMemberFamily() {
    BinoutBuilder b;
    AddBinoutSampleBranches(b, 3);
    b.NextMember();
    for (int s = 4; s <= 6; ++s) {
        const std::string d = "/nodout/" + BinoutStateName(6, s) + "/";
        b.Reals(d + "time", {BinoutPlantedTime(s)});
        for (int c = 0; c < 2; ++c)
            b.Reals(d + (c ? "y_displacement" : "x_displacement"),
                    {BinoutPlanted(s, 0, c), BinoutPlanted(s, 1, c), BinoutPlanted(s, 2, c)});
    }
    return b;
}

}  // namespace

// The damage recipes (bit flips, random bytes, block copies, cuts at every 4 KiB, blocks swapped
// between members, members deleted, emptied or replaced by another family's) on a two-member
// family: every answer of "/nodout" is the intact one, a value the damage changed, or a refusal
// that leaves the caller's list as it was; never true with an empty or short list, except a
// history or time axis that ends where a member lost whole (deleted, or replaced by another
// family's sound one) ended the family: nothing left in it tells that states are missing.
TEST(BinoutDamageSweep, RecipesOnATwoMemberFamily) {
    const BinoutBuilder b = TwoMemberFamily();
    TempDir dir("binout_recipes");
    const std::vector<std::string> names = {"binout", "binout0001"};
    b.Write(dir.path(), names);
    const FamilyFiles intact = ReadFamily(dir.path(), names);
    ASSERT_EQ(intact.size(), 2u);
    FamilyFiles other;
    {
        TempDir otherDir("binout_other");
        BinoutBuilder o;
        AddTypedBinoutBranches(o);
        o.NextMember();
        AddBinoutBranch(o, BinoutBranchSpec{});
        o.Write(otherDir.path(), names);
        other = ReadFamily(otherDir.path(), names);
    }
    const std::string base = dir.file("binout");
    const std::vector<Recipe> sound = AskAfterVisits(base);
    ASSERT_EQ(sound.size(), 7u);
    for (const Recipe& a : sound) ASSERT_TRUE(a.answer.ok && !a.answer.bytes.empty()) << a.what;
    std::size_t copies = 0, faults = 0, lastMemberDamaged = 0;
    for (unsigned seed : {11u, 12u}) {
        for (const DamagedFamily& d : FamilyRecipes(intact, other, seed, 4)) {
            ++copies;
            if (d.member + 1 == intact.size() && d.what.find("deleted") == std::string::npos) ++lastMemberDamaged;
            WriteFamily(dir.path(), names, d.members);
            std::vector<Recipe> got;
            if (zqtest::FailureOf<BinoutException>([&] { got = AskAfterVisits(base); }))
                continue;  // nothing left to open
            const DamagedCopy copy{d.what, {}, d.from, d.to};
            const std::vector<std::uint8_t>& intactMember = intact[d.member].bytes;
            // A cut, an emptied member or a broken table in the last member leaves its witness (a
            // member whose tables break off, or that is no archive): the short lists are refused.
            // The first member deleted takes the branch's "metadata" and first states with it.
            const bool endsEarly =
                (d.what.find("deleted") != std::string::npos && d.member + 1 == intact.size()) ||
                d.what.find("replaced") != std::string::npos;
            for (std::size_t i = 0; i < got.size() && i < sound.size(); ++i) {
                const Listed& a = got[i].answer;
                const Listed& s = sound[i].answer;
                std::string fault;
                if (!got[i].kept)
                    fault = "refused but changed the caller's list";
                else if (a.ok && got[i].history && endsEarly && a.bytes.size() < s.bytes.size())
                    fault = std::equal(a.bytes.begin(), a.bytes.end(), s.bytes.begin()) ? ""
                                                                                        : "cut short with other values";
                else if (a.ok && !got[i].history && a.bytes.size() < s.bytes.size() &&
                         d.what.find("replaced") == std::string::npos)
                    fault = "true with " + std::to_string(a.bytes.size()) + " bytes, intact " +
                            std::to_string(s.bytes.size());
                else if (d.what.find("replaced") == std::string::npos)
                    fault = JudgeSized(s.ok, s.bytes, a.ok, a.bytes, intactMember, copy);
                if (!fault.empty()) ADD_FAILURE() << d.what << ": " << got[i].what << ": " << fault, ++faults;
            }
        }
    }
    WriteFamily(dir.path(), names, intact);
    std::printf("%zu damaged families, %zu faults\n", copies, faults);
    EXPECT_GE(copies, 40u);
    EXPECT_GE(lastMemberDamaged, 20u);
}
