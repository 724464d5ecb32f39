// Writes the seed corpus of fuzz_config_text: the sample configuration and lines of every command.
#include <string>

#include "fixtures/writer_config_samples.h"
#include "fuzz/config_fuzz_input.h"

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    // Adjacent literals without a comma between them join into one seed, so the two lines from
    // "stress1" to "varend" form a single configuration and the list holds six. A comma added
    // there would split it.
    return zqfuzz::WriteSeeds(
        argv[1],
        {
            zqtest::kTextConfigSample,
            "statestart\nseparate 1, 3,5\nrange-99999999\nrange 0-\nstateend\npartstart\nrange: 2-4, 7-7\npartend\n",
            "varstart\nstress1: shell, component: 1,0,0,1,0,0\nhistory variable: shell, all: 1\nmxy: shell, all: 0\n"
            "thickness: solid, all: 1\nvarend\n",
            "varstart\nvelocity: node, component: 0,1,1\ntemperature: node, all: 0\nstress: shell , all: 1\n",
            "DefaultMode False\r\nGLOBALVAR: true\r\npartvar =\r\n  ! not a comment\r\n",
            "varstart\nhistory var: beam, component: 1,1\naxial stress2: beam, all: 1\n",
        });
}
