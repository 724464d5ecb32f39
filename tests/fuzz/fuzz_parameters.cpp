// Asks every data type of one fixed plot family with parameters made of the input bytes, through
// the front class and with the buffer a host sizes from the answer length: a bad parameter may
// only be refused with an exception.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <zqreader/exceptions.h>
#include <zqreader/records.h>
#include <zqreader/tool.h>
#include <zqreader/v7plotreader.h>

#include "fixtures/acoustic_family_builder.h"
#include "fixtures/interface_force_builder.h"
#include "fixtures/particle_sections_family.h"
#include "fixtures/plot_family_builder.h"
#include "fuzz/room_oracle.h"
#include "v7plotreader_cxx/derived/part_types.h"

namespace {

// The plain family, or one with the acoustic or the DES, CPM, road-surface and ALE sections, or a
// fluid-structure interface-force family.
enum class Sections { plain, acoustic, particles, interfaceForce };

// A family, written once per process into a folder of its own, removed at exit: of 4-byte words
// (want-double is widened by the adapter) or of 8-byte words (the double-precision reader
// answers want-double).
struct Family {
    std::string dir, base;
    std::vector<std::string> paths;
    explicit Family(int wordBytes, Sections sections) {
        char name[] = "/tmp/zq_fuzz_parameters_XXXXXX";
        dir = mkdtemp(name) ? name : "/tmp";
        base = dir + "/model.v7p";
        zqtest::PlotFamilySpec spec =
            sections == Sections::particles ? zqtest::ParticleSectionsFamily(wordBytes) : zqtest::PlotFamilySpec();
        spec.format.wordBytes = wordBytes;
        spec.mesh.numStates = 3;
        spec.trailer.present = true;
        spec.trailer.partTitles = {{1, "FIRST"}, {2, "SECOND"}};
        if (sections == Sections::acoustic) {
            // Shell contributions of field points 11 and 12, odd shells rigid.
            zqfix::AcousticFamilySpec acc = zqfix::AccFamily({11, 12}, 4, 12);
            acc.format.wordBytes = wordBytes;
            acc.rigidOddShells = true;
            spec = zqfix::ToPlotFamily(acc);
        }
        if (sections == Sections::interfaceForce) {
            // 13-word records, a numbering section, a midside record.
            zqfix::InterfaceFamilySpec fsi;
            fsi.fileType = 8;
            fsi.words = 13;
            fsi.numStates = 3;
            fsi.numbering = zqfix::Numbering::Header10;
            fsi.midsideSegments = {2};
            fsi.format.wordBytes = wordBytes;
            spec = zqfix::ToPlotFamily(fsi);
        }
        paths = zqtest::WritePlotFamily(spec, base);
    }
    ~Family() {
        for (const std::string& p : paths) std::remove(p.c_str());
        ::rmdir(dir.c_str());
    }
};

// Each family and its reader are made on first use.
V7plotReader& Reader(bool wide, Sections sections) {
    static std::unique_ptr<Family> families[4][2];
    static std::unique_ptr<V7plotReader> readers[4][2];
    const int k = static_cast<int>(sections);
    if (!readers[k][wide]) {
        families[k][wide].reset(new Family(wide ? 8 : 4, sections));
        readers[k][wide].reset(new V7plotReader(families[k][wide]->base.c_str(), "v7plot"));
    }
    return *readers[k][wide];
}

// Reads the input front to back; past its end every read answers 0.
struct Input {
    const std::uint8_t* data;
    std::size_t size, at = 0;
    std::uint8_t Byte() { return at < size ? data[at++] : 0; }
    std::uint32_t Word() {
        std::uint32_t w = 0;
        for (int i = 0; i < 4; ++i) w = (w << 8) | Byte();
        return w;
    }
    // Mostly small or boundary values, sometimes any 32-bit value.
    int Int() {
        static const int kPicks[] = {-1,      0,           1,           2,       3,          4,    5,
                                     7,       11,          12,          13,      100,        -2,   INT_MIN,
                                     INT_MAX, INT_MAX - 1, INT_MIN + 1, 1 << 30, -(1 << 30), 65536};
        const std::uint8_t tag = Byte();
        if (tag < 0xF0) return kPicks[tag % (sizeof kPicks / sizeof kPicks[0])];
        return static_cast<int>(Word());
    }
};

// Room for a single value whose length the reader answers 0, and the widest record of any item.
constexpr long long kMinimumBytes = 4096;
constexpr long long kRecordBytes = 256;
constexpr long long kMaxBytes = 1LL << 26;

// Bytes a host gives each answered element: the record of a node or element item, else the widest.
long long RecordBytes(int type, bool wantDouble) {
    static const V7plotReaderTool tool;
    const int kind = tool.GetElementType(static_cast<V7P_DataType>(type));
    int bytes = 0;
    if (kind == V7plotReaderTool::kElementNode)
        bytes = zqderived::NodeRecordBytes(type);
    else if (kind != V7plotReaderTool::kElementNone)
        bytes = zqderived::ElementRecordBytes(type);
    if (bytes <= 0) bytes = kRecordBytes;
    return wantDouble ? 2LL * bytes : bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in{data, size};
    const int type = static_cast<int>((static_cast<unsigned>(in.Byte()) << 8 | in.Byte()) % 929);
    const std::uint8_t flags = in.Byte();
    const bool wantDouble = flags & 1;
    const bool wideFamily = flags & 2;
    V7P_Parameter p;
    int* fields[] = {&p.ist,
                     &p.ipt,
                     &p.ipart,
                     &p.ipart_user,
                     &p.i_rigid_wall,
                     &p.ides,
                     &p.ihv,
                     &p.index_multisolver,
                     &p.id_var_multisolver,
                     &p.iuser,
                     &p.ifieldpoint,
                     &p.id_fluid_group,
                     &p.icomp,
                     &p.isurface,
                     &p.i_rigid_body,
                     &p.idmin,
                     &p.idmax,
                     &p.index_var_inf};
    // A mask picks the fields the input sets; the others keep their defaults.
    const std::uint32_t mask = in.Word();
    for (std::size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i)
        if (mask & (1u << i)) *fields[i] = in.Int();
    const int setSize = in.Byte() % 9;
    for (int i = 0; i < setSize; ++i) p.ipart_set.push_back(in.Int());
    std::string name;
    for (int n = in.Byte() % 24; n > 0; --n) name.push_back(static_cast<char>(in.Byte()));
    p.var_name = name.c_str();

    const Sections sections = (flags & 16)  ? Sections::interfaceForce
                              : (flags & 8) ? Sections::particles
                              : (flags & 4) ? Sections::acoustic
                                            : Sections::plain;
    V7plotReader& reader = Reader(wideFamily, sections);
    const V7P_DataType t = static_cast<V7P_DataType>(type);
    // A refused length is asked too: its answer must be refused.
    long long length = 0;
    try {
        length = reader.GetDataLength(t, p);
    } catch (const V7plotException&) {}
    if (length < 0 || length > kMaxBytes / kRecordBytes) return 0;
    const long long bytes = length > 0 ? length * RecordBytes(type, wantDouble) : kMinimumBytes;
    // The host's length follows the request without want-double: its refusal binds that answer.
    // A want-double answer, which a precision may refuse or answer on its own, is held to the room
    // the front gives it.
    const zqtest::StatedAnswer stated =
        wantDouble ? zqtest::RoomStated(reader, t, p, true) : fuzzroom::Stated(reader, type, p, false);
    const std::size_t room = fuzzroom::RoomFor(stated, static_cast<std::size_t>(bytes), kMaxBytes);
    if (room == 0) return 0;
    std::vector<char> buffer(room + fuzzroom::kGuard);
    fuzzroom::AskStated(stated, type, buffer.data(), room, false,
                        [&](char* b) { return reader.GetData(t, b, p, wantDouble); });
    return 0;
}
