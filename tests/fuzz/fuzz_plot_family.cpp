// Writes the input as a one-member plot family, opens it with the raw reader and reads the
// geometry and every state; then asks the front class the ids, names, connectivity and node
// vectors of the first and last state under the invariant (room_oracle.h AskStated), each into
// the room its length gives. Any exception other than V7plotException, or a sanitizer report, is a finding.

#include "fixtures/plot_family_builder.h"
#include "fixtures/plot_family_probe.h"
#include "fuzz/room_oracle.h"

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::string g_base;

// Items and the bytes of one of their records.
constexpr struct {
    V7P_DataType type;
    long long recordBytes;
} kItems[] = {
    {V7P_PART_IDS, 4},         {V7P_NODE_IDS, 4},    {V7P_SOLID_IDS, 4},         {V7P_BEAM_IDS, 4},
    {V7P_SHELL_IDS, 4},        {V7P_TSHELL_IDS, 4},  {V7P_PART_NAME_STRUCT, 84}, {V7P_SHELL_CONNECTIVITY_MAT, 36},
    {V7T_SHELL_IDS, 4},        {V7T_NODE_IDS, 4},    {V7P_NODE_COORDINATES, 12}, {V7P_SHELL_STRESS, 24},
    {V7P_SOLID_STRESS, 24},
};

constexpr long long kMaxBytes = 1 << 22;

void AskFront() {
    try {
        V7plotReader reader(g_base.c_str(), "v7plot");
        const int states = reader.GetDataInt(V7P_NUM_STATES, V7P_Parameter());
        for (int ist : {0, states - 1}) {
            V7P_Parameter p;
            p.ist = ist < 0 ? 0 : ist;
            p.ipt = 0;
            for (const auto& item : kItems) {
                // A refused length is asked too: its answer must be refused.
                const zqtest::StatedAnswer stated = fuzzroom::Stated(reader, item.type, p);
                const std::size_t room = fuzzroom::RoomFor(stated, item.recordBytes, kMaxBytes);
                if (room == 0) continue;
                std::vector<char> buf(room + fuzzroom::kGuard);
                fuzzroom::AskStated(stated, item.type, buf.data(), room, false,
                                    [&](char* b) { return reader.GetData(item.type, b, p, false); });
            }
        }
    } catch (const V7plotException&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char dir[] = "/tmp/zqreader_fuzz_plot_XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    // The reader writes its keyword-deck extract into the current directory.
    if (chdir(dir) != 0) std::abort();
    g_base = std::string(dir) + "/v7plot";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zqtest::WriteBytes(g_base, std::vector<uint8_t>(data, data + size));
    zqtest::ProbePlotFamily(g_base);
    AskFront();
    return 0;
}
