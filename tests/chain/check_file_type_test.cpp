/*
 * Pins down how the file-type check sits between a caller and the raw reader. The first test
 * compares both the answer and the exact sequence of types the raw reader was asked for, so an
 * extra, missing or reordered gate query fails. The second checks that the remaining operations
 * reach the raw reader.
 */
#include <gtest/gtest.h>

#include <vector>

#include "chain/fake_plot_reader.h"
#include "v7plotreader_cxx/derived/check_file_type.h"

namespace {

struct GateCase {
    const char* what;
    std::vector<std::pair<int, char>> flags;
    int asked;
    std::vector<int> expectedCalls;  // types the raw reader sees, in order
    char expectedAnswer;
};

TEST(CheckFileType, GatesAskTheirHeadsBeforeTheType) {
    // In the "fatigue only" row, 103 reads unset, 127 reads 1 and ends the search for a family,
    // then 103 is asked again as the head of 104; still unset, it gives 0 without 104 being asked.
    const std::vector<GateCase> cases = {
        {"no result family: nine heads, then 0", {}, 104, {103, 127, 132, 139, 143, 147, 149, 155, 160}, 0},
        {"fatigue only: own head unset", {{127, 1}}, 104, {103, 127, 103}, 0},
        {"frequency family present", {{103, 1}, {104, 1}}, 104, {103, 103, 104}, 1},
        {"ALE gate open through the 2D flag", {{164, 1}, {163, 0}}, 163, {163, 164, 163}, 0},
        {"ALE item with both flags unset", {{163, 0}, {164, 0}}, 170, {163, 164}, 0},
        {"part titles are never gated", {{10, 1}}, 10, {10}, 1},
        {"adaptive flag is never gated", {{21, 1}}, 21, {21}, 1},
        {"DES data without a plot family", {{3, 0}, {393, 1}}, 393, {3}, 0},
        {"DES data in a plot family", {{3, 1}, {393, 1}}, 393, {3, 393}, 1},
        {"multisolver item behind its gate", {{174, 1}, {177, 1}}, 177, {174, 177}, 1},
        {"multisolver part names are not gated", {{175, 1}}, 175, {175}, 1},
    };
    for (const GateCase& c : cases) {
        auto* raw = new FakePlotReader;
        for (const auto& f : c.flags) raw->flags[f.first] = f.second;
        V7plotReaderCheckFileType check(raw);
        // No row expects 9, so an answer left unwritten fails.
        char answer = 9;
        EXPECT_TRUE(check.GetData(static_cast<V7P_DataType>(c.asked), &answer, V7P_Parameter(), true)) << c.what;
        EXPECT_EQ(answer, c.expectedAnswer) << c.what;
        EXPECT_EQ(raw->Types(), c.expectedCalls) << c.what;
        // The request passes true for doubles, yet gate and item queries must both arrive with
        // false.
        for (const FakeCall& call : raw->calls) EXPECT_FALSE(call.wantDouble) << c.what;
    }
}

TEST(CheckFileType, ForwardsEveryOtherOperationToTheRawReader) {
    auto* raw = new FakePlotReader;
    V7plotReaderCheckFileType check(raw);
    V7P_Parameter p;
    p.ist = 2;
    EXPECT_EQ(check.MySpecialSeek(1, 40, "x"), 41);
    EXPECT_EQ(check.MySpecialRead(1, 3, nullptr, 16, "y"), 16);
    EXPECT_EQ(check.GetShellStateAddress(p), 1002);
    EXPECT_FALSE(check.Is64BitFile());
    check.EnterDoubleMode();
    check.LeaveDoubleMode();
    check.Close();
    EXPECT_EQ(raw->forwarded, (std::vector<std::string>{"seek", "read", "shelladdr", "64bit", "enter", "leave"}));
    // Close is counted apart from the forwarded list, and raw must outlive it to be read here.
    EXPECT_EQ(raw->closeCount, 1);
}

}  // namespace
