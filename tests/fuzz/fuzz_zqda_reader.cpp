// Opens the input as a converted archive and, through the same bytes, as an ISPG archive, and
// asks every answered data type as a host does: buffers sized from the count items the archive
// answers first, never larger than those counts allow, each answer held to the invariant
// (room_oracle.h AskStated: a refused length refuses the answer, true writes exactly its stated
// length, false and a refusal nothing). Then asks the front class's typed getters of both
// readers, which size their own buffers from what the archive says.
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <zqreader/exceptions.h>

#include <zqreader/ispg_reader.h>
#include <zqreader/v7plotreader.h>
#include "fuzz/room_oracle.h"
#include "v7zqdareader_cxx/zqda_v7_reader.h"

namespace {

constexpr std::size_t kMostBytes = std::size_t{64} << 20;

const std::string& Dir() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/fuzz_zqda_reader.XXXXXX";
        const char* made = mkdtemp(tmpl);
        return std::string(made ? made : "/tmp");
    }();
    return dir;
}

long long Count(ZQDAv7ReaderImp& r, V7P_DataType type, const V7P_Parameter& p) {
    int n = 0;
    try {
        r.GetData(type, reinterpret_cast<char*>(&n), p, false);
    } catch (const ZQDAWriterException&) {}
    return n > 0 ? n : 0;
}

// Bytes a host would reserve for any item of this request.
long long BufferBytes(ZQDAv7ReaderImp& r, const V7P_Parameter& p) {
    V7P_Parameter whole = p;
    whole.ipart = -1;
    long long most = 256;
    const long long nodes = Count(r, V7P_NUM_NODES, whole);
    const long long initial = Count(r, V7P_NUM_NODES, V7P_Parameter());
    most = std::max(most, 24 * std::max(nodes, initial));
    for (V7P_DataType t : {V7P_NUM_SOLID, V7P_NUM_SHELL, V7P_NUM_TSHELL, V7P_NUM_BEAM})
        most = std::max(most, 4 * 11 * Count(r, t, whole) + 0);
    long long elements = 0;
    for (V7P_DataType t : {V7P_NUM_SOLID, V7P_NUM_SHELL, V7P_NUM_TSHELL, V7P_NUM_BEAM}) elements += Count(r, t, whole);
    most = std::max(most, 4 * elements);
    most = std::max(most, 4 * Count(r, V7P_NUM_STATES, whole));
    most = std::max(most, 80 * Count(r, V7P_NUM_PARTS, whole));
    most = std::max(most, 84 * Count(r, V7P_NUM_PART_NAME, whole));
    most = std::max(most, 4 * Count(r, V7P_NUM_USER_NUMBER_CONTROL, whole));
    return most;
}

void AskEverything(const std::string& path) {
    std::unique_ptr<ZQDAv7ReaderImp> reader;
    try {
        reader = std::make_unique<ZQDAv7ReaderImp>(path.c_str());
    } catch (const ZQDAWriterException&) {
        return;
    }
    std::vector<V7P_Parameter> params(4);
    params[1].ist = 1, params[1].ipt = 0, params[1].ihv = 0;
    params[2].ist = 4, params[2].ipt = 1, params[2].ipart = 2, params[2].iuser = 5020;
    params[3].ist = 2, params[3].ipt = 0, params[3].icomp = 2, params[3].ipart = 0;
    for (const V7P_Parameter& p : params) {
        const long long bytes = BufferBytes(*reader, p);
        if (static_cast<std::size_t>(bytes) > kMostBytes) continue;  // a host could not size this either
        std::vector<char> buf;
        for (const auto& entry : ZQDAv7ReaderImp::typeGetlist()) {
            const zqtest::StatedAnswer stated = fuzzroom::Stated(reader.get(), entry.first, p);
            const std::size_t room = fuzzroom::RoomFor(stated, static_cast<std::size_t>(bytes), kMostBytes);
            if (room == 0) continue;
            buf.resize(std::max(buf.size(), room + fuzzroom::kGuard));
            fuzzroom::AskStated(stated, entry.first, buf.data(), room, true,
                                [&](char* b) { return reader->GetData(entry.first, b, p, false); });
        }
    }
}

void AskIspg(const std::string& path) {
    V7ISPGReaderImp reader(path);
    V7P_Parameter p;
    for (int ist : {0, 1}) {
        p.ist = ist;
        long long most = 512;
        for (int t = V7P_ISPG_VERSION; t <= V7P_ISPG_ELEMENT_DATA; ++t) {
            const V7P_DataType type = static_cast<V7P_DataType>(t);
            long long length = 0;
            try {
                length = reader.GetDataLength(type, p);
            } catch (const V7ISPGReaderException&) {
                continue;  // a damaged count: its answer must be refused too
            }
            most = std::max(most, 24 * length);  // stored widths up to 8 bytes
            if (type == V7P_ISPG_NODE_DATA || type == V7P_ISPG_ELEMENT_DATA)
                most = std::max(most, static_cast<long long>(sizeof(V7DAT_DATA)) * length);
        }
        if (static_cast<std::size_t>(most) > kMostBytes) continue;
        std::vector<char> buf;
        for (int t = V7P_ISPG_VERSION; t <= V7P_ISPG_ELEMENT_DATA; ++t) {
            // The oracle states the values of their stored width itself: no exemption.
            const zqtest::StatedAnswer stated = fuzzroom::Stated(&reader, t, p);
            const std::size_t room = fuzzroom::RoomFor(stated, static_cast<std::size_t>(most), kMostBytes);
            if (room == 0) continue;
            buf.resize(std::max(buf.size(), room + fuzzroom::kGuard));
            fuzzroom::AskStated(stated, t, buf.data(), room, true, [&](char* b) {
                return reader.GetData(static_cast<V7P_DataType>(t), b, p, false);
            });
        }
    }
}

// Runs one typed getter; the readers' refusals are fine.
template <class Get>
void Typed(Get&& get) {
    try {
        get();
    } catch (const V7plotException&) {
    } catch (const ZQDAWriterException&) {
    } catch (const V7ISPGReaderException&) {}
}

void AskTypedGetters(const std::string& path) {
    for (const char* kind : {"v7zqda", "v7ispg"}) {
        std::unique_ptr<V7plotReader> reader;
        try {
            reader = std::make_unique<V7plotReader>(path.c_str(), kind);
        } catch (const std::runtime_error&) {
            continue;
        }
        V7plotReader& r = *reader;
        V7P_Parameter p;
        for (int ist : {0, 1}) {
            p.ist = ist;
            p.ipt = 0;
            Typed([&] { r.GetDataShellArray(p); });
            Typed([&] { r.GetDataSolidArray(p); });
            Typed([&] { r.GetDataBeamArray(p); });
            Typed([&] { r.GetDataTshellArray(p); });
            Typed([&] { r.GetDataInt(V7P_NUM_STATES, p); });
            Typed([&] { r.GetDataFloatArray(V7P_TIMES, p); });
            Typed([&] { r.GetDataIntArray(V7P_PART_IDS, p); });
            Typed([&] { r.GetDataVectorArray(V7P_NODE_COORDINATES, p); });
            Typed([&] { r.GetDataVectorArray(V7P_NODE_VELOCITIES, p); });
            Typed([&] { r.GetDataTensorArray(V7P_SHELL_STRESS, p); });
            Typed([&] { r.GetDataTensorArray(V7P_SOLID_STRESS, p); });
            Typed([&] { r.GetDataFloatArray(V7P_SHELL_THICKNESS, p); });
            Typed([&] { r.GetDataFloat(V7P_GLOBAL_KINETIC_ENERGY, p); });
            for (int t = V7P_ISPG_VERSION; t <= V7P_ISPG_ELEMENT_DATA; ++t) {
                const V7P_DataType type = static_cast<V7P_DataType>(t);
                Typed([&] { r.GetDataIntArray(type, p); });
                Typed([&] { r.GetDataFloatArray(type, p); });
            }
            Typed([&] { r.GetDataV7datArray(V7P_ISPG_NODE_DATA, p); });
            Typed([&] { r.GetDataV7datArray(V7P_ISPG_ELEMENT_DATA, p); });
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = Dir() + "/model.out";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    AskEverything(path);
    AskIspg(path);
    AskTypedGetters(path);
    return 0;
}
