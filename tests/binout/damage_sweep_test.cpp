// A sweep of damaged copies of a small binout family: the ids and the histories of two components
// at two ids, each answer the intact one, a refusal (false, the list left as it was) or a value
// the damage itself changed; a cut may end a history early (its states past the cut are gone), a
// renamed directory may not (its states are still held, elsewhere).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "fixtures/archive_damage.h"
#include "fixtures/damage_sweep.h"
#include "fixtures/largest_allocation.h"
#include "fixtures/zqda_writer_fixture.h"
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
    bool history;  // a time list or history: a cut may shorten it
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
    const std::vector<DamagedCopy> copies = StandardCopies(intact);
    const bool measured = LargestAllocation::Known();
    std::size_t faults = 0, renamedIds = 0, renamedRefused = 0;
    for (const DamagedCopy& copy : copies) {
        const bool renamedDirectory = DamageInsideTableName(intact, copy, 2);
        WriteFileBytes(path, copy.bytes);
        std::vector<Ask> got;
        LargestAllocation::Reset();
        try {
            got = AskAll(path);
        } catch (const BinoutException&) {
            continue;  // nothing left to open
        }
        if (measured && LargestAllocation::Get() > (std::size_t(64) << 20))
            ADD_FAILURE() << copy.what << ": allocated " << LargestAllocation::Get() << " bytes", ++faults;
        for (std::size_t i = 0; i < got.size() && i < sound.size(); ++i) {
            const Listed& a = got[i].answer;
            const Listed& s = sound[i].answer;
            std::string fault;
            if (got[i].what != sound[i].what) fault = got[i].what;
            // A family cut short, or whose symbol tables break partway, loses the states past the
            // break (as its README says): a history may be the first states of the intact one. A
            // renamed directory breaks nothing: the states it moved elsewhere are still held.
            else if (a.ok && got[i].history && a.bytes.size() < s.bytes.size() && !renamedDirectory)
                fault =
                    std::equal(a.bytes.begin(), a.bytes.end(), s.bytes.begin()) ? "" : "cut short with other values";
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
