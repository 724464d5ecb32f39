// Answers kept by a block pass and filled by one walk over the block equal the answers asked one
// by one: several pieces, rigid shells without a record, a state split across two members.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <zqreader/datatypes.h>
#include <zqreader/v7plotreader.h>

#include "fixtures/element_family.h"
#include "fixtures/temp_dir.h"
#include "rigid_shell_family.h"
#include "v7plotreader_cxx/extract/block_pass.h"

namespace {

// Several pieces of 37449 records of 7 words; shell 3 of every 7 is rigid.
constexpr int kShells = 80000;

std::string WriteModel(const zqtest::TempDir& dir) {
    return zqtest::WriteRigidShellFamily(dir, "pass.v7p", kShells, 3, [](int ist, int, int e, int j) {
        return float((e * 7 + j * 13 + ist) % 101 - 50) * 0.75f + j;
    });
}

struct Ask {
    V7P_DataType type;
    int floats;  // per shell
};
const Ask kAsks[] = {{V7P_SHELL_STRESS, 6}, {V7P_SHELL_EFFECTIVE_PLASTIC_STRAIN, 1}, {V7P_SHELL_STRESS, 6}};

std::vector<float> Plain(V7plotReader& r, const Ask& a, int ist) {
    std::vector<float> out(static_cast<std::size_t>(a.floats) * kShells, -7.0f);
    V7P_Parameter p;
    p.ist = ist;
    p.ipt = 0;
    EXPECT_TRUE(r.GetData(a.type, reinterpret_cast<char*>(out.data()), p, false));
    return out;
}

TEST(BlockPass, OneWalkFillsEveryKeptAnswerAsAskedAlone) {
    zqtest::TempDir dir("block_pass");
    V7plotReader reader(WriteModel(dir).c_str(), "v7plot");
    for (int ist = 0; ist < 3; ++ist) {  // state 1 lies across two members: answered at once
        std::vector<std::vector<float>> answers;
        for (const Ask& a : kAsks) answers.emplace_back(static_cast<std::size_t>(a.floats) * kShells, -7.0f);
        zqextract::BlockPass pass;
        {
            const zqextract::PassScope scope(&pass);
            for (std::size_t i = 0; i < answers.size(); ++i) {
                V7P_Parameter p;
                p.ist = ist;
                p.ipt = 0;
                pass.Expect(answers[i].data(), answers[i].size() * sizeof(float), i + 1 == answers.size());
                ASSERT_TRUE(reader.GetData(kAsks[i].type, reinterpret_cast<char*>(answers[i].data()), p, false));
            }
        }
        for (std::size_t i = 0; i < answers.size(); ++i) {
            EXPECT_FALSE(pass.Unfilled(answers[i].data())) << i;
            EXPECT_EQ(answers[i], Plain(reader, kAsks[i], ist)) << "state " << ist << " ask " << i;
        }
    }
}

TEST(BlockPass, AnAnswerNoWalkFilledIsLeftAsItWasAndSaysSo) {
    zqtest::TempDir dir("block_pass");
    V7plotReader reader(WriteModel(dir).c_str(), "v7plot");
    std::vector<float> kept(6 * static_cast<std::size_t>(kShells), -7.0f);
    zqextract::BlockPass pass;
    {
        const zqextract::PassScope scope(&pass);
        V7P_Parameter p;
        p.ist = 0;
        p.ipt = 0;
        pass.Expect(kept.data(), kept.size() * sizeof(float), false);
        ASSERT_TRUE(reader.GetData(V7P_SHELL_STRESS, reinterpret_cast<char*>(kept.data()), p, false));
        // An ask of another state, marked to run, walks its own block only.
        p.ist = 2;
        std::vector<float> other(kShells, -7.0f);
        pass.Expect(other.data(), other.size() * sizeof(float), true);
        ASSERT_TRUE(
            reader.GetData(V7P_SHELL_EFFECTIVE_PLASTIC_STRAIN, reinterpret_cast<char*>(other.data()), p, false));
        EXPECT_FALSE(pass.Unfilled(other.data()));
        EXPECT_EQ(other, Plain(reader, kAsks[1], 2));
    }
    EXPECT_TRUE(pass.Unfilled(kept.data()));
    EXPECT_EQ(kept, std::vector<float>(kept.size(), -7.0f));
}

}  // namespace
