// Writes the seed corpus of the binout fuzz target: encoded trees of the common layouts.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <zqreader/zqda.h>

#include "fixtures/binout_fuzz_tree.h"

namespace {

using zqtest::EncodeBinoutRecord;

// Replaces whatever an earlier run left at `path`. When the file cannot be opened the seed is
// silently skipped, and main still returns 0.
void Save(const std::string& path, const std::vector<std::uint8_t>& b) {
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
    }
}

// A branch with ids and `states` states of time and one component.
void Plain(std::vector<std::uint8_t>& in, const std::string& branch, const std::string& component, int states) {
    // The third argument keeps the records apart: 0 holds what belongs to the whole branch, and
    // state s goes under 1 + s, so three states use 2, 3 and 4. The literal 2 in main's later
    // calls therefore adds to the first state made here.
    EncodeBinoutRecord(in, branch, 0, "ids", ZQDA_I4, {11, 12, 13});
    for (int s = 1; s <= states; ++s) {
        EncodeBinoutRecord(in, branch, 1 + s, "time", ZQDA_R4, {s});
        // One value for each of the three ids, different in every state: state 2 stores 2, 4, 6
        // for ids 11, 12, 13.
        EncodeBinoutRecord(in, branch, 1 + s, component, ZQDA_R4, {s, 2 * s, 3 * s});
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string out = argv[1];
    // The result is ignored, so a folder that already exists is fine. Only the last path component
    // is created; its parent must exist.
    mkdir(out.c_str(), 0755);
    for (std::uint8_t digits = 0; digits < 3; ++digits) {
        // Each seed starts with one byte of its own, and the encoded records are appended behind
        // it. The loop writes the same two branches behind 0, 1 and 2, giving plain0, plain1 and
        // plain2.
        std::vector<std::uint8_t> in{digits};
        Plain(in, "/nodout", "x_force", 3);
        Plain(in, "/glstat", "stonewall_energy", 2);
        Save(out + "/plain" + std::to_string(digits), in);
    }
    {
        std::vector<std::uint8_t> in{0};
        Plain(in, "/elout/shell", "sig_xx", 2);
        // Three values to match the three ids Plain wrote, stored under 2, the first state. State
        // 2 of this branch, under 3, gets no nip or npl.
        EncodeBinoutRecord(in, "/elout/shell", 2, "nip", ZQDA_I4, {3, 3, 3});
        EncodeBinoutRecord(in, "/elout/shell", 2, "npl", ZQDA_I4, {2, 2, 2});
        Plain(in, "/eloutdet/solid", "sig_xx", 2);
        EncodeBinoutRecord(in, "/eloutdet/solid", 0, "intsts", ZQDA_I4, {1});
        EncodeBinoutRecord(in, "/eloutdet/solid", 0, "nodsts", ZQDA_I4, {1});
        EncodeBinoutRecord(in, "/eloutdet/solid", 2, "nip", ZQDA_I4, {2});
        EncodeBinoutRecord(in, "/eloutdet/solid", 2, "nqt", ZQDA_I4, {2});
        EncodeBinoutRecord(in, "/eloutdet/solid", 2, "locats", ZQDA_I4, {1, 2, 3, 4});
        Plain(in, "/elout/shell_hist", "hist", 1);
        // Both counts are given once per id, while strain below holds just two values for the
        // three ids.
        EncodeBinoutRecord(in, "/elout/shell_hist", 2, "ndata", ZQDA_I4, {27, 27, 27});
        EncodeBinoutRecord(in, "/elout/shell_hist", 2, "nhist", ZQDA_I4, {15, 15, 15});
        EncodeBinoutRecord(in, "/elout/shell_hist", 2, "strain", ZQDA_R4, {1, 2});
        Save(out + "/elements", in);
    }
    {
        std::vector<std::uint8_t> in{1};
        Plain(in, "/nodout_ssd", "amplitude", 2);
        EncodeBinoutRecord(in, "/nodout_ssd", 0, "uid", ZQDA_I4, {1, 2});
        EncodeBinoutRecord(in, "/nodout_ssd", 0, "n_mode", ZQDA_I4, {2});
        EncodeBinoutRecord(in, "/nodout_ssd", 0, "nfreq_ssd", ZQDA_I4, {2});
        EncodeBinoutRecord(in, "/nodout_ssd", 0, "eig_freq", ZQDA_R8, {5, 7});
        EncodeBinoutRecord(in, "/nodout_ssd", 2, "frequency", ZQDA_R4, {1});
        EncodeBinoutRecord(in, "/nodout_ssd", 2, "angle", ZQDA_R4, {1, 2});
        // Stored under 18, well beyond the 2 and 3 that Plain used for its two states, so this
        // branch has a gap in its numbering.
        EncodeBinoutRecord(in, "/nodout_ssd", 2 + 16, "x_force", ZQDA_R4, {1, 2});
        Save(out + "/frequency", in);
    }
    {
        std::vector<std::uint8_t> in{0};
        Plain(in, "/cpm_sensor", "x_force", 1);
        // Character data is passed with type -1 and one list entry per character, as for the
        // legend further down.
        EncodeBinoutRecord(in, "/cpm_sensor", 0, "revision", -1, {'4', '9', '0', '0', '0'});
        EncodeBinoutRecord(in, "/cpm_sensor", 0, "n_bags", ZQDA_I4, {2});
        EncodeBinoutRecord(in, "/cpm_sensor", 0, "id_sensor", ZQDA_I8, {4, 5});
        Plain(in, "/abstat_cpm", "x_force", 2);
        EncodeBinoutRecord(in, "/abstat_cpm", 2 + 8, "nt_species", ZQDA_R4, {1});
        Plain(in, "/nodfor", "x_force", 2);
        EncodeBinoutRecord(in, "/nodfor", 0, "legend_ids", ZQDA_I4, {12, 11});
        // Six characters for two legend ids, three each when split evenly: "a" and "bc", both
        // padded with blanks. The legend ids 12, 11 run against the order of the branch's ids.
        EncodeBinoutRecord(in, "/nodfor", 0, "legend", -1, {'a', ' ', ' ', 'b', 'c', ' '});
        Plain(in, "/rbdout", "x_force", 3);
        // Gives the second state (2 + 1 = 3) its own two ids of a narrower type, although the
        // branch lists three and x_force in that state still has three values.
        EncodeBinoutRecord(in, "/rbdout", 3, "ids", ZQDA_I2, {7, 8});
        Save(out + "/airbags", in);
    }
    {
        // Hostile counts: four-byte values.
        std::vector<std::uint8_t> in{0};
        Plain(in, "/elout/shell", "sig_xx", 1);
        const std::uint8_t wideI4 = 0x80 | 2;
        for (const char* name : {"nip", "npl"}) {
            // Encoded without values so that the record's last two bytes can be overwritten: the
            // first becomes 0x82, the second a count of 1. The four bytes pushed next then serve
            // as that one value, 2147483647 when read least significant byte first. The
            // overwriting must come before the pushes, because it finds its place from the end of
            // the vector.
            EncodeBinoutRecord(in, "/elout/shell", 2, name, ZQDA_I4, {});
            in[in.size() - 2] = wideI4;
            in.back() = 1;
            for (std::uint8_t b : {0xFF, 0xFF, 0xFF, 0x7F}) in.push_back(b);
        }
        Save(out + "/hostile", in);
    }
    {
        // States that disagree with the first: shorter, without the component, without a time.
        std::vector<std::uint8_t> in{0};
        EncodeBinoutRecord(in, "/nodout", 0, "ids", ZQDA_I4, {11, 12, 13, 14});
        for (int s = 1; s <= 4; ++s) {
            if (s != 3) EncodeBinoutRecord(in, "/nodout", 1 + s, "time", ZQDA_R4, {s});
            // With four ids, state 1 is complete, state 2 holds only the values 2, 2, state 3 has
            // four values but no time, and state 4 has a time but no x_force.
            const std::vector<int> values = s == 2 ? std::vector<int>{s, s} : std::vector<int>{s, s, s, s};
            if (s != 4) EncodeBinoutRecord(in, "/nodout", 1 + s, "x_force", ZQDA_R4, values);
        }
        Save(out + "/disagreeing", in);
    }
    return 0;
}
