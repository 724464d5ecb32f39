// What the widening keeps between requests of one reader: answers up to the bound reuse one
// buffer; a larger answer's buffers are freed when its request ends.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <zqreader/datatypes.h>

#include "v7plotreader_cxx/core/widen_answer.h"

namespace {

// Node temperatures (one float a node) of `nodes` nodes, node i answering i + 0.5.
class Temperatures : public zqreader::NarrowAnswers {
public:
    zqreader::WidenMemory memory;
    long long nodes = 0;
    zqreader::WidenMemory* Memory() override { return &memory; }
    bool Ask(V7P_DataType, char* buf, std::size_t, const V7P_Parameter&) override {
        for (long long i = 0; i < nodes; ++i) {
            const float v = static_cast<float>(i) + 0.5f;
            std::memcpy(buf + 4 * i, &v, 4);
        }
        return true;
    }
    long long Length(V7P_DataType, const V7P_Parameter&) override { return nodes; }
};

std::vector<double> Widened(Temperatures& source) {
    std::vector<double> out(static_cast<std::size_t>(source.nodes));
    EXPECT_TRUE(
        zqreader::WidenAnswer(source, V7P_NODE_TEMPERATURE, reinterpret_cast<char*>(out.data()), V7P_Parameter()));
    return out;
}

}  // namespace

TEST(WidenMemory, AnswersPastTheBoundAreNotKept) {
    EXPECT_EQ(zqreader::kWidenKeptBytes, std::size_t(64) << 20);
    Temperatures source;
    source.memory.keptBytes = 4096;
    source.nodes = 100;  // 400 bytes: kept
    EXPECT_EQ(Widened(source)[99], 99.5);
    const std::size_t kept = source.memory.answer.capacity();
    EXPECT_GE(kept, 400u);
    EXPECT_LE(kept, 4096u);
    source.nodes = 10000;  // 40,000 bytes: freed after the request, answered whole
    const std::vector<double> large = Widened(source);
    EXPECT_EQ(large[0], 0.5);
    EXPECT_EQ(large[9999], 9999.5);
    EXPECT_EQ(source.memory.answer.capacity(), 0u);
    EXPECT_LE(source.memory.piece.capacity(), 4096u);
    source.nodes = 100;  // small again: a buffer is kept again
    EXPECT_EQ(Widened(source)[42], 42.5);
    EXPECT_GE(source.memory.answer.capacity(), 400u);
}
