/*
 * Prints the version string the linked zqreader library reports for itself.
 */
#include <zqreader/zqreader.h>

#include <cstdio>

int main() {
    std::printf("zqreader %s\n", GetZQReaderVersion());
    return 0;
}
