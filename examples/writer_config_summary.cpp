// Reads one writer configuration of each format and prints what each says about states, parts
// and a few variables. States (and parts, except the flat form's part ids) are asked by position from
// 0, over the ranges the labels name; a configuration may select more beyond them.
//
//   writer_config_summary <flat.json> <structured.json> <config.txt>

#include <zqreader/zqreader.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Joins the accepted integers of the inclusive range with single spaces: an ask that holds for 0,
// 2 and 3 of 0-3 gives "0 2 3", one that holds for none gives "none". As a template it takes each
// caller's capturing lambda directly.
template <class Ask>
std::string Selected(int from, int to, Ask ask) {
    std::string out;
    for (int i = from; i <= to; ++i)
        if (ask(i)) out += (out.empty() ? "" : " ") + std::to_string(i);
    return out.empty() ? "none" : out;
}

const char* YesNo(bool b) { return b ? "yes" : "no"; }

// Prints on even when the no-configuration flag is set, so the lines below then show what the
// object answers without one.
void Flat(const std::string& path) {
    const ZQDASimpleJsonWriterConfig c(path);
    std::printf("%s (flat JSON)%s\n", path.c_str(), c.GetNoconfigFlag() ? ": no configuration" : "");
    std::printf("  states selected of positions 0-9: %s\n",
                Selected(0, 9, [&](int i) { return c.GetStateConfig(i); }).c_str());
    std::printf("  part ids selected of ids 0-9: %s\n",
                Selected(0, 9, [&](int i) { return c.GetPartConfig(i); }).c_str());
    std::printf("  shell stress %s, shell strain %s, node velocity %s\n",
                YesNo(c.GetVarConfig("", V7P_SHELL_STRESS, 0, 0)), YesNo(c.GetVarConfig("", V7P_SHELL_STRAIN, 0, 0)),
                YesNo(c.GetVarConfig("", V7P_NODE_VELOCITIES, 0, 0)));
    std::printf("  stress compressed %s, strain reduction %g, threshold %g\n",
                YesNo(c.GetVarCompressionFlag("", V7P_SHELL_STRESS, 0)), c.GetReductionThreshold(V7P_SHELL_STRAIN),
                c.GetThreshold());
    std::printf("  global variables %s, part variables %s\n", YesNo(c.GetGlobalVarMode()), YesNo(c.GetPartVarMode()));
    std::vector<int> parts, numParts, types;
    if (c.GetGroupedPartsByMat(parts, numParts, types)) {
        std::printf("  part groups:");
        // The parts come as one flat list and numParts cuts it into groups, so this index runs on
        // across groups and is not reset. With parts 5 7 9 and numParts 2 1 the line ends in " [5
        // 7] [9]". The counts must not add up to more than parts holds.
        std::size_t at = 0;
        for (int n : numParts) {
            std::printf(" [");
            for (int k = 0; k < n; ++k) std::printf(k ? " %d" : "%d", parts[at++]);
            std::printf("]");
        }
        std::printf("\n");
    }
}

void Structured(const std::string& path) {
    const ZQDAWriterJsonConfig c(path);
    std::printf("%s (structured JSON)\n", path.c_str());
    std::printf("  states selected of positions 0-9: %s\n",
                Selected(0, 9, [&](int i) { return c.GetStateConfig(i); }).c_str());
    std::printf("  parts selected of positions 0-9: %s\n",
                Selected(0, 9, [&](int i) { return c.GetPartConfig(i); }).c_str());
    // The point is asked through the name, "stress0" to "stress5"; the numeric arguments stay the
    // same for all six questions.
    std::printf("  shell stress at points (ipt 0-5): %s\n", Selected(0, 5, [&](int i) {
                                                                return c.GetVarConfig("stress" + std::to_string(i),
                                                                                      V7P_SHELL_STRESS, 2, 0);
                                                            }).c_str());
    // For history variables the name carries point and variable together, joined to "history var"
    // without a space.
    std::printf("  shell thickness %s, shell history var ipt1ihv4 %s, ipt1ihv1 %s\n",
                YesNo(c.GetVarConfig("thickness", V7P_SHELL_THICKNESS, 2, 0)),
                YesNo(c.GetVarConfig("history vaript1ihv4", V7P_SHELL_HISTORY_VAR, 2, 0)),
                YesNo(c.GetVarConfig("history vaript1ihv1", V7P_SHELL_HISTORY_VAR, 2, 0)));
    std::printf("  global variables %s, part variables %s\n", YesNo(c.GetGlobalVarMode()), YesNo(c.GetPartVarMode()));
}

void Text(const std::string& path) {
    const ZQDAWriterConfig c(path);
    std::printf("%s (plain text)\n", path.c_str());
    std::printf("  states selected of positions 0-12: %s\n",
                Selected(0, 12, [&](int i) { return c.GetStateConfig(i); }).c_str());
    std::printf("  parts selected of positions 0-9: %s\n",
                Selected(0, 9, [&](int i) { return c.GetPartConfig(i); }).c_str());
    // Stress and thickness are asked once each, with -1 as the last argument. Velocity is asked
    // for 0, 1 and 2 in turn, so a configuration that takes only the last of them prints "2".
    std::printf("  shell stress %s, shell thickness %s, node velocity components: %s\n",
                YesNo(c.GetVarConfig("stress", V7P_SHELL_STRESS, 2, -1)),
                YesNo(c.GetVarConfig("thickness", V7P_SHELL_THICKNESS, 2, -1)),
                Selected(0, 2, [&](int k) { return c.GetVarConfig("velocity", V7P_NODE_VELOCITIES, 4, k); }).c_str());
    std::printf("  global variables %s, part variables %s\n", YesNo(c.GetGlobalVarMode()), YesNo(c.GetPartVarMode()));
}

}  // namespace

int main(int argc, char** argv) {
    // The program name and three paths make four. Exit codes: 2 for wrong usage, 1 for a
    // configuration error, 0 otherwise.
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <flat.json> <structured.json> <config.txt>\n", argv[0]);
        return 2;
    }
    // One handler serves all three: the first configuration that throws ends the run, and what was
    // printed before it stays on standard output.
    try {
        Flat(argv[1]);
        Structured(argv[2]);
        Text(argv[3]);
    } catch (const ZQDAWriterException& e) {
        std::fprintf(stderr, "configuration error %d: %s\n", e.GetCode(), e.what());
        return 1;
    }
    return 0;
}
