// Writes small one-member plot families, in every word layout, as the fuzz corpus.

#include "fixtures/damaged_count_family.h"
#include "fixtures/multisolver_builder.h"
#include "fixtures/plot_family_builder.h"

#include <cstdio>
#include <string>

#include <sys/stat.h>

// Builds small plot families in memory and saves the first member of each as a numbered seed in
// the directory named by argv[1]. A grid of word layouts times mesh variants comes first, then
// multisolver meshes, then meshes with a damaged count word. One counter names the files of all
// three groups, so adding a layout or a variant renumbers the seeds after it.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s corpus-dir\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    mkdir(dir.c_str(), 0755);

    zqtest::MeshModel small;
    small.numNodes = 4;
    small.numSolids = 1;
    small.numTshells = 1;
    small.numBeams = 1;
    small.numShells = 2;
    small.numStates = 2;

    // The multisolver loop picks entries 0, 2 and 3 by position, so a new layout belongs at the
    // end.
    const zqtest::PlotWordFormat formats[] = {
        {4, false, false, false}, {4, true, false, false}, {8, false, false, false},
        {8, true, false, false},  {8, false, true, false}, {4, false, false, true},
    };
    // Six layouts times four variants give seed_0 to seed_23, the three multisolver layouts
    // seed_24 to seed_26; the damaged counts start at seed_27.
    int n = 0;
    for (const zqtest::PlotWordFormat& f : formats) {
        for (int variant = 0; variant < 4; ++variant) {
            // A fresh spec in each pass keeps one variant's settings out of the next; variant 0
            // adds nothing and is the bare small mesh.
            zqtest::PlotFamilySpec spec;
            spec.format = f;
            spec.mesh = small;
            if (variant == 1) {
                spec.mesh.deletion = 2;
                spec.mesh.userNumbers = {10, 20, 30};
                spec.mesh.extraControlWords = {0, 0, 0, 0};
                spec.endMarker = 1.0e20f;
            }
            if (variant == 2) {
                spec.trailer.present = true;
                spec.trailer.partTitles = {{1, "Part one"}, {2, "Part two"}};
                spec.trailer.hasHeaderTitle = true;
                spec.trailer.headerTitle = "Seed";
                spec.trailer.hasKeywordDeck = true;
                spec.trailer.keywordDeck = {"*KEYWORD", "*END"};
            }
            if (variant == 3) {
                spec.mesh.numGlobals = 8;
                // The ranges stay within the small mesh: the highest numbers named are node 4 of 4
                // and shell 2 of 2.
                spec.mesh.nodeRanges = {{1, 2}, {4, 4}};
                spec.mesh.shellRanges = {{1, 2}};
            }
            std::vector<zqtest::PlotMember> members = zqtest::BuildPlotFamily(spec);
            zqtest::WriteBytes(dir + "/seed_" + std::to_string(n++), members[0].bytes);
        }
    }
    // Multisolver domains of every type the builder writes, in 4- and 8-byte words.
    for (const zqtest::PlotWordFormat& f : {formats[0], formats[2], formats[3]}) {
        zqtest::PlotFamilySpec spec;
        spec.format = f;
        spec.mesh = small;
        zqtest::AddMultisolver(spec.mesh, zqtest::SampleMultisolverModel());
        zqtest::WriteBytes(dir + "/seed_" + std::to_string(n++), zqtest::BuildPlotFamily(spec)[0].bytes);
    }
    // One count control word damaged to hundreds of millions, in 4- and 8-byte words.
    for (int wordBytes : {4, 8})
        for (int word : zqtest::DamagedCountWords())
            zqtest::WriteBytes(dir + "/seed_" + std::to_string(n++),
                               zqtest::BuildPlotFamily(zqtest::DamagedCountFamily(word, wordBytes))[0].bytes);
    return 0;
}
