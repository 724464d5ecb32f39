// Opens an 8-byte plot family made of the input bytes with the double-precision reader and asks
// every value with a few parameter sets, into a buffer sized from the family's largest count: a
// damaged family may only be refused with an exception, and each answer holds to the invariant
// (room_oracle.h AskStated).
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <zqreader/datatypes.h>
#include <zqreader/exceptions.h>
#include <zqreader/records.h>

#include "fuzz/room_oracle.h"
#include "fuzz/scratch_family.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "v7plotreader_cxx/extract/item_table.h"

namespace {

constexpr std::int64_t kMaxBytes = 1 << 24;

std::int64_t Count(V7plotReaderImpRaw& r, int type, const V7P_Parameter& p) {
    std::int64_t n = 0;
    try {
        r.GetData(static_cast<V7P_DataType>(type), reinterpret_cast<char*>(&n), p, false);
    } catch (const V7plotException&) {
        return 0;
    }
    return n;
}

void AskAll(V7plotReaderImpRaw& r, const V7P_Parameter& p) {
    // Room for the widest record (24 doubles) of the largest class the family declares.
    std::int64_t most = 512;
    for (int type :
         {V7P_NUM_STATES, V7P_NUM_PARTS, V7P_NUM_PART_NAME, V7P_NUM_NODES, V7P_NUM_SOLID, V7P_NUM_TSHELL, V7P_NUM_BEAM,
          V7P_NUM_SHELL, V7P_NUM_SPH, V7P_NUM_RIGID_BODY_IN_RIGID_BODY_MOTION, V7P_NUM_EXTRA_CONTROL,
          V7P_NUM_GLOBAL_STATE_DATA, V7P_NUM_SHELL_STATE_DATA, V7P_NUM_SOLID_STATE_DATA, V7P_NUM_USER_NUMBER_CONTROL,
          V7P_NUM_PART_TREE_DATA, V7P_NUM_DES_STATE_DATA, V7P_NUM_CPM_STATE_ALL_DATA, V7P_NUM_CPM_GEOM_ALL_DATA,
          V7P_MS_DOMAIN_NUM_NODE_IN_STATE, V7P_MS_DOMAIN_NUM_ELEM_IN_STATE, V7P_MS_DOMAIN_VAR_LENGTH,
          V7P_MS_DOMAIN_VAR_NUM, V7P_MS_NUMBER_OF_PARTS, V7P_MS_DOMAIN_NUM_NODE_ON_SURFACE_IN_STATE,
          V7P_NUM_DES_ELEM_IN_GEOM, V7P_NUM_DES_ELEM_IN_STATE, V7P_NUM_CPM_PARTICLE_IN_GEOM,
          V7P_NUM_CPM_PARTICLE_IN_STATE, V7P_NUM_NODES_IN_RIGID_ROAD_SURFACE,
          // the interface-force counts ignore idmin/idmax, as their items do
          INF_NUM_NODES, INF_NUM_SEGMENTS})
        most = std::max(most, Count(r, type, p));
    std::int64_t userBytes = Count(r, V7P_NUM_USER_NUMBER_ALL_DATA, p);
    const std::int64_t bytes = std::max(most * 192, userBytes + 8);
    if (bytes <= 0 || bytes > kMaxBytes) return;
    std::vector<char> buf;
    for (int type = 0; type <= 903; ++type) {
        const zqtest::StatedAnswer stated = fuzzroom::Stated(&r, type, p, true, true);
        const std::size_t room = fuzzroom::RoomFor(stated, static_cast<std::size_t>(bytes), kMaxBytes);
        if (room == 0) continue;
        buf.resize(std::max(buf.size(), room + fuzzroom::kGuard));
        fuzzroom::AskStated(stated, type, buf.data(), room, true, [&](char* b) {
            return r.GetData(static_cast<V7P_DataType>(type), b, p, true);
        });
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ScratchFamily scratch("/tmp/zq_fuzz_double_XXXXXX");
    if (size < 512) return 0;
    if (FILE* f = std::fopen(scratch.base.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    std::unique_ptr<V7plotReaderImpRawDouble> reader;
    try {
        reader = std::make_unique<V7plotReaderImpRawDouble>(scratch.base, zqextract::PlotItems());
    } catch (const std::exception&) {
        return 0;
    }
    if (!reader->Is64BitFile()) return 0;
    const DoubleModeScope mode(reader.get());
    V7P_Parameter p;
    AskAll(*reader, p);
    p.ist = 1;
    p.ipt = 1;
    p.ipart = 1;
    p.ihv = 0;
    p.i_rigid_wall = 0;
    p.i_rigid_body = 0;
    p.index_multisolver = 0;
    p.id_var_multisolver = 0;
    AskAll(*reader, p);
    p.ist = 0;
    p.ides = 0;
    p.idmin = 1;
    p.idmax = 2;
    AskAll(*reader, p);
    p.idmin = p.idmax = -1;
    p.ifieldpoint = 12;  // a field point of the acoustic seeds
    AskAll(*reader, p);
    return 0;
}
