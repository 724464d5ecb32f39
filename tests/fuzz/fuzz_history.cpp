// Opens a plot family made of the input bytes (4-byte words: the single-precision reader, 8-byte
// words: the double-precision one) and asks the frequency-domain, fatigue and time-history items,
// the histories for the first plotted ids of every class, into a buffer sized from the family's
// largest count (or the stated length, where larger): a damaged family may only be refused with an
// exception, and each answer holds to the invariant (room_oracle.h AskStated).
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

struct Asker {
    V7plotReaderImpRaw& r;
    int width;  // bytes of a count or an id
    std::vector<char> buf;

    std::int64_t Count(int type, const V7P_Parameter& p) {
        std::int64_t n = 0;
        try {
            r.GetData(static_cast<V7P_DataType>(type), reinterpret_cast<char*>(&n), p, false);
        } catch (const V7plotException&) {
            return 0;
        }
        return width == 4 ? static_cast<std::int32_t>(n) : n;
    }

    // Under the room oracle: the last kGuard bytes of buf are past the room.
    void Ask(int type, const V7P_Parameter& p) {
        const zqtest::StatedAnswer stated = fuzzroom::Stated(&r, type, p, width == 8, true);
        const std::size_t room = fuzzroom::RoomFor(stated, buf.size() - fuzzroom::kGuard, kMaxBytes);
        if (room == 0) return;
        if (room + fuzzroom::kGuard > buf.size()) buf.resize(room + fuzzroom::kGuard);
        fuzzroom::AskStated(stated, type, buf.data(), room, true, [&](char* b) {
            return r.GetData(static_cast<V7P_DataType>(type), b, p, width == 8);
        });
    }

    // The first ids of a plotted-id list (what a host would pass as iuser).
    std::vector<std::int64_t> FirstIds(int countType, int idsType, const V7P_Parameter& p) {
        const std::int64_t n = std::min<std::int64_t>(Count(countType, p), 3);
        std::vector<std::int64_t> ids;
        if (n <= 0) return ids;
        std::fill(buf.begin(), buf.end(), 0);
        Ask(idsType, p);
        for (std::int64_t i = 0; i < n; ++i) {
            std::int64_t v = 0;
            if (width == 4) {
                std::int32_t x;
                std::copy(buf.data() + 4 * i, buf.data() + 4 * i + 4, reinterpret_cast<char*>(&x));
                v = x;
            } else {
                std::copy(buf.data() + 8 * i, buf.data() + 8 * i + 8, reinterpret_cast<char*>(&v));
            }
            ids.push_back(v);
        }
        return ids;
    }
};

void AskAll(Asker& a, V7P_Parameter p) {
    for (int type = V7P_NUM_FREQUENCY; type <= V7T_BEAM_AXIAL_STRAIN_HISTORY; ++type) a.Ask(type, p);
    struct Class {
        int count, ids, first, last;
    };
    const Class classes[] = {
        {V7T_NUM_NODES_PLOT, V7T_NODE_IDS_PLOT, V7T_NODE_TEMPERATURE_HISTORY, V7T_NODE_ACCELERATIONS_HISTORY},
        {V7T_NUM_SOLID_PLOT, V7T_SOLID_IDS_PLOT, V7T_SOLID_STRESS_HISTORY, V7T_SOLID_STRAIN_HISTORY},
        {V7T_NUM_SHELL_PLOT, V7T_SHELL_IDS_PLOT, V7T_SHELL_STRESS_HISTORY, V7T_SHELL_NXY_HISTORY},
        {V7T_NUM_BEAM_PLOT, V7T_BEAM_IDS_PLOT, V7T_BEAM_AXIAL_FORCE_HISTORY, V7T_BEAM_AXIAL_STRAIN_HISTORY},
    };
    for (const Class& c : classes)
        for (std::int64_t id : a.FirstIds(c.count, c.ids, p)) {
            V7P_Parameter h(p);
            h.iuser = static_cast<int>(id);
            for (int ipt : {0, 1, 3}) {
                h.ipt = ipt;
                for (int type = c.first; type <= c.last; ++type) a.Ask(type, h);
            }
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ScratchFamily scratch("/tmp/zq_fuzz_history_XXXXXX");
    if (size < 256) return 0;
    if (FILE* f = std::fopen(scratch.base.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    std::unique_ptr<V7plotReaderImpRaw> reader;
    std::unique_ptr<DoubleModeScope> mode;
    try {
        auto wide = std::make_unique<V7plotReaderImpRawDouble>(scratch.base, zqextract::PlotItems());
        if (wide->Is64BitFile()) {
            reader = std::move(wide);
            mode = std::make_unique<DoubleModeScope>(static_cast<V7plotReaderImpRawDouble*>(reader.get()));
        } else {
            reader = std::make_unique<V7plotReaderImpRaw>(scratch.base, zqextract::PlotItems());
        }
    } catch (const std::exception&) {
        return 0;
    }
    Asker a{*reader, mode ? 8 : 4, {}};
    // Room for 24 values of the widest width per entity of the largest count the family declares.
    std::int64_t most = 512;
    for (int type : {V7P_NUM_STATES, V7P_NUM_NODES, V7P_NUM_SOLID, V7P_NUM_TSHELL, V7P_NUM_BEAM, V7P_NUM_SHELL,
                     V7P_NUM_FREQUENCY, V7T_NUM_NODES_PLOT, V7T_NUM_SOLID_PLOT, V7T_NUM_SHELL_PLOT, V7T_NUM_BEAM_PLOT,
                     V7P_NUM_PARTS, V7P_NUM_PART_NAME})
        most = std::max(most, a.Count(type, V7P_Parameter()));
    if (most * 192 > kMaxBytes) return 0;
    a.buf.assign(static_cast<std::size_t>(most * 192) + fuzzroom::kGuard, 0);
    V7P_Parameter p;
    AskAll(a, p);
    p.ist = 1;
    p.ipt = 1;
    p.ireserved0 = 2;
    AskAll(a, p);
    p.ist = 0;
    p.ipt = 0;
    p.ireserved0 = 0;
    p.idmin = 1;
    p.idmax = 2;
    AskAll(a, p);
    return 0;
}
