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
#include "v7plotreader_cxx/chain/precision_adapter.h"
#include "v7plotreader_cxx/core/block_pass.h"
#include "v7plotreader_cxx/reader_access.h"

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

// An ask whose request carries the pass, through the front's internal entry.
bool Passed(V7plotReader& r, V7P_DataType type, std::vector<float>& answer, const V7P_Parameter& p,
            zqreader::BlockPass& pass) {
    zqreader::Request request(p);
    request.pass = &pass;
    return V7plotReaderAccess::GetData(r, type, reinterpret_cast<char*>(answer.data()), request);
}

TEST(BlockPass, OneWalkFillsEveryKeptAnswerAsAskedAlone) {
    zqtest::TempDir dir("block_pass");
    V7plotReader reader(WriteModel(dir).c_str(), "v7plot");
    for (int ist = 0; ist < 3; ++ist) {  // state 1 lies across two members: answered at once
        std::vector<std::vector<float>> answers;
        for (const Ask& a : kAsks) answers.emplace_back(static_cast<std::size_t>(a.floats) * kShells, -7.0f);
        zqreader::BlockPass pass;
        for (std::size_t i = 0; i < answers.size(); ++i) {
            V7P_Parameter p;
            p.ist = ist;
            p.ipt = 0;
            pass.Expect(answers[i].size() * sizeof(float), i + 1 == answers.size());
            ASSERT_TRUE(Passed(reader, kAsks[i].type, answers[i], p, pass));
        }
        for (std::size_t i = 0; i < answers.size(); ++i) {
            EXPECT_FALSE(pass.Unfilled(answers[i].data())) << i;
            EXPECT_EQ(answers[i], Plain(reader, kAsks[i], ist)) << "state " << ist << " ask " << i;
        }
    }
}

// Also through a copy of the front and a front made around the chain: each holds the chain's
// internal entry, so the pass reaches the pick.
TEST(BlockPass, AnAnswerNoWalkFilledIsLeftAsItWasAndSaysSo) {
    zqtest::TempDir dir("block_pass");
    const std::string path = WriteModel(dir);
    V7plotReader opened(path.c_str(), "v7plot");
    V7plotReader copy = opened;
    V7plotReader made = V7plotReaderAccess::Make(std::make_shared<V7plotReaderVersion>(path.c_str()));
    for (V7plotReader* front : {&opened, &copy, &made}) {
        SCOPED_TRACE(front == &opened ? "opened" : front == &copy ? "copy" : "made");
        V7plotReader& reader = *front;
        std::vector<float> kept(6 * static_cast<std::size_t>(kShells), -7.0f);
        zqreader::BlockPass pass;
        {
            V7P_Parameter p;
            p.ist = 0;
            p.ipt = 0;
            pass.Expect(kept.size() * sizeof(float), false);
            ASSERT_TRUE(Passed(reader, V7P_SHELL_STRESS, kept, p, pass));
            // An ask of another state, marked to run, walks its own block only.
            p.ist = 2;
            std::vector<float> other(kShells, -7.0f);
            pass.Expect(other.size() * sizeof(float), true);
            ASSERT_TRUE(Passed(reader, V7P_SHELL_EFFECTIVE_PLASTIC_STRAIN, other, p, pass));
            EXPECT_FALSE(pass.Unfilled(other.data()));
            EXPECT_EQ(other, Plain(reader, kAsks[1], 2));
        }
        EXPECT_TRUE(pass.Unfilled(kept.data()));
        EXPECT_EQ(kept, std::vector<float>(kept.size(), -7.0f));
    }
}

// A pass is kept only by the pick that writes the whole answer it expects: an ask whose answer has
// another size is answered at once, and a request without the pass keeps nothing.
TEST(BlockPass, APassOfAnotherSizeOrNoneIsAnsweredAtOnce) {
    zqtest::TempDir dir("block_pass");
    V7plotReader reader(WriteModel(dir).c_str(), "v7plot");
    V7P_Parameter p;
    p.ist = 0;
    p.ipt = 0;
    zqreader::BlockPass pass;
    std::vector<float> stress(6 * static_cast<std::size_t>(kShells), -7.0f);
    pass.Expect(stress.size() * sizeof(float) / 2, false);
    ASSERT_TRUE(Passed(reader, V7P_SHELL_STRESS, stress, p, pass));
    EXPECT_FALSE(pass.Unfilled(stress.data()));
    EXPECT_EQ(stress, Plain(reader, kAsks[0], 0));

    std::vector<float> plastic(kShells, -7.0f);
    pass.Expect(plastic.size() * sizeof(float), false);
    ASSERT_TRUE(reader.GetData(V7P_SHELL_EFFECTIVE_PLASTIC_STRAIN, reinterpret_cast<char*>(plastic.data()), p, false));
    EXPECT_FALSE(pass.Unfilled(plastic.data()));
    EXPECT_EQ(plastic, Plain(reader, kAsks[1], 0));
}

}  // namespace
