// The sample configurations answer as their descriptions say (the demo prints these answers).
#include <gtest/gtest.h>

#include <zqreader/writer_config.h>

#include "fixtures/temp_dir.h"
#include "fixtures/writer_config_samples.h"

TEST(WriterConfigSamples, AnswerAsDescribed) {
    zqtest::TempDir dir("zq_config_samples");
    // The order of the returned paths is fixed: index 0 goes to the flat JSON reader, 1 to the
    // structured JSON reader and 2 to the text reader. Reordering the samples would hand each file
    // to the wrong parser.
    const std::vector<std::string> paths = zqtest::WriteWriterConfigSamples(dir.path());

    ZQDASimpleJsonWriterConfig flat(paths[0]);
    for (int s = 0; s < 8; ++s) EXPECT_EQ(flat.GetStateConfig(s), s <= 2 || s == 4) << s;
    for (int p = 0; p < 6; ++p) EXPECT_EQ(flat.GetPartConfig(p), p == 1 || p == 4) << p;
    EXPECT_TRUE(flat.GetVarConfig("", V7P_SHELL_STRESS, 0, 0));
    EXPECT_FALSE(flat.GetVarConfig("", V7P_SHELL_STRAIN, 0, 0));
    EXPECT_TRUE(flat.GetVarConfig("", V7P_NODE_VELOCITIES, 0, 0));
    EXPECT_TRUE(flat.GetVarCompressionFlag("", V7P_SOLID_STRESS, 0));
    // 0.25 and 0.5 are exact in binary, so plain equality needs no tolerance.
    EXPECT_EQ(flat.GetReductionThreshold(V7P_SOLID_STRAIN), 0.25);
    EXPECT_EQ(flat.GetThreshold(), 0.5f);
    EXPECT_TRUE(flat.GetGlobalVarMode());
    EXPECT_FALSE(flat.GetPartVarMode());
    std::vector<int> parts, numParts, types;
    EXPECT_TRUE(flat.GetGroupedPartsByMat(parts, numParts, types));
    // Only the counts are compared: a group of two parts, then a group of one.
    EXPECT_EQ(numParts, (std::vector<int>{2, 1}));

    ZQDAWriterJsonConfig structured(paths[1]);
    for (int s = 0; s < 9; ++s) EXPECT_EQ(structured.GetStateConfig(s), s <= 2 || s == 7) << s;
    EXPECT_TRUE(structured.GetPartConfig(4));
    EXPECT_FALSE(structured.GetPartConfig(2));
    // The type and group are the same in both queries, so the digit after the name decides: point
    // 2 is selected and point 3 is not.
    EXPECT_TRUE(structured.GetVarConfig("stress2", V7P_SHELL_STRESS, 2, 0));
    EXPECT_FALSE(structured.GetVarConfig("stress3", V7P_SHELL_STRESS, 2, 0));
    EXPECT_TRUE(structured.GetVarConfig("thickness", V7P_SHELL_THICKNESS, 2, 0));
    // Both names give point 1, so the difference comes from the number after "ihv": 4 is selected,
    // 1 is not.
    EXPECT_TRUE(structured.GetVarConfig("history vaript1ihv4", V7P_SHELL_HISTORY_VAR, 2, 0));
    EXPECT_FALSE(structured.GetVarConfig("history vaript1ihv1", V7P_SHELL_HISTORY_VAR, 2, 0));
    EXPECT_TRUE(structured.GetGlobalVarMode());
    EXPECT_FALSE(structured.GetPartVarMode());

    ZQDAWriterConfig text(paths[2]);
    // States 10 and 11 sit on either side of the edge of the selection.
    EXPECT_TRUE(text.GetStateConfig(10));
    EXPECT_FALSE(text.GetStateConfig(11));
    EXPECT_TRUE(text.GetVarConfig("stress", V7P_SHELL_STRESS, 2, -1));
    EXPECT_FALSE(text.GetVarConfig("velocity", V7P_NODE_VELOCITIES, 4, 2));
}
