// The "v7hdf5" reader on damaged exports. The input is a recipe: its first byte picks one of three
// small files the fixture builders make (an export, a reduced export, a hand-made file with part
// groups and both encodings), the rest is a list of damages done to it through the HDF5 library:
// attributes set to any value or type, datasets replaced by others of any extent, element type or
// rank (stored or not), encoding attributes added, objects removed. The reader then answers what a
// host asks: the typed getters (which size their rooms from the counts the file gives) and GetData
// of every stored item into room those counts give, each held to the invariant (room_oracle.h
// AskStated). Refusals are fine; a crash, a sanitizer report or an allocation past the fuzz limits
// is not.
//
// Bytes of the file's own structures are not fuzzed here: the system HDF5 library parses those, and
// its own faults on crafted structures (doc/damaged-files.md, HDF5 files) are not what this target looks for.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <H5Cpp.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include "fixtures/hdf5_file_builder.h"
#include "fuzz/room_oracle.h"
#include "fixtures/plot_family_builder.h"
#include "hdf5/hdf5_storage_table.h"
#include "tests/hdf5/hdf5_samples.h"

namespace {

const std::string& Dir() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/fuzz_hdf5_reader.XXXXXX";
        const char* made = mkdtemp(tmpl);
        return std::string(made ? made : "/tmp");
    }();
    return dir;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

zqtest::PlotFamilySpec Small() {
    zqtest::PlotFamilySpec spec = hdf5_test::FamilyWithIds();
    spec.mesh.numStates = 2;
    spec.mesh.shellIpt = 2;
    zqtest::FitRecordWords(spec.mesh);
    return spec;
}

void HandMade(const std::string& path) {
    zqtest::Hdf5FileBuilder b(path);
    hdf5_test::HandMadeFile(b, true);
    b.IntAttribute("global", "V7P_NUM_STATES", 2);
    b.FloatDataset("global", "V7P_TIMES", {0.5f, 1.0f});
}

// A base file's bytes and the objects a damage can name.
struct Base {
    std::string bytes;
    std::vector<std::string> datasets;
    std::vector<std::pair<std::string, std::string>> attributes;  // object, name
};

herr_t CollectAttribute(hid_t, const char* name, const H5A_info_t*, void* out) {
    auto* list = static_cast<std::pair<std::string, std::vector<std::string>>*>(out);
    list->second.push_back(name);
    return 0;
}

herr_t CollectObject(hid_t root, const char* name, const H5O_info_t* info, void* out) {
    Base& base = *static_cast<Base*>(out);
    if (info->type == H5O_TYPE_DATASET) base.datasets.push_back(name);
    std::pair<std::string, std::vector<std::string>> names{name, {}};
    hsize_t idx = 0;
    H5Aiterate_by_name(root, name, H5_INDEX_NAME, H5_ITER_INC, &idx, CollectAttribute, &names, H5P_DEFAULT);
    for (const std::string& a : names.second) base.attributes.emplace_back(name, a);
    return 0;
}

Base Load(const std::string& path) {
    Base base;
    base.bytes = ReadAll(path);
    const hid_t f = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    H5Ovisit(f, H5_INDEX_NAME, H5_ITER_INC, CollectObject, &base);
    H5Fclose(f);
    return base;
}

const std::vector<Base>& Bases() {
    static const std::vector<Base> bases = [] {
        H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
        std::vector<Base> made;
        const std::string dir = Dir();
        for (bool reduce : {false, true}) {
            const std::string sub = dir + (reduce ? "/reduced" : "/plain");
            mkdir(sub.c_str(), 0700);
            made.push_back(Load(zqtest::ExportPlotFamily(Small(), sub, false, reduce, 0.5f)));
        }
        HandMade(dir + "/hand.h5");
        made.push_back(Load(dir + "/hand.h5"));
        return made;
    }();
    return bases;
}

// The recipe's bytes, read as numbers; zeros once it is used up.
class Recipe {
public:
    Recipe(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool more() const { return at_ < size_; }
    std::uint32_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint32_t Word() {
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v |= Byte() << (8 * k);
        return v;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

hid_t TypeOf(std::uint32_t pick) {
    static const hid_t* types[] = {&H5T_NATIVE_FLOAT_g, &H5T_NATIVE_INT_g,   &H5T_NATIVE_DOUBLE_g,  &H5T_NATIVE_SCHAR_g,
                                   &H5T_NATIVE_SHORT_g, &H5T_NATIVE_LLONG_g, &H5T_NATIVE_LDOUBLE_g, &H5T_NATIVE_UINT_g};
    return *types[pick % 8];
}

void WriteAttribute(hid_t file, const std::string& object, const std::string& name, hid_t type, hsize_t n,
                    std::uint32_t value) {
    H5Adelete_by_name(file, object.c_str(), name.c_str(), H5P_DEFAULT);
    const hid_t space = n == 0 ? H5Screate(H5S_SCALAR) : H5Screate_simple(1, &n, nullptr);
    const hid_t a =
        H5Acreate_by_name(file, object.c_str(), name.c_str(), type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    std::vector<std::uint32_t> values(std::max<hsize_t>(n, 1) * 4, value);
    H5Awrite(a, H5T_NATIVE_UINT32 == type ? type : H5T_NATIVE_UINT32, values.data());
    H5Aclose(a);
    H5Sclose(space);
}

void ReplaceDataset(hid_t file, const std::string& path, hid_t type, int rank, hsize_t n, bool stored,
                    std::uint32_t value) {
    H5Ldelete(file, path.c_str(), H5P_DEFAULT);
    const hsize_t dims[2] = {n, 2};
    const hid_t space = H5Screate_simple(rank, dims, nullptr);
    const hid_t d = H5Dcreate2(file, path.c_str(), type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    const hsize_t count = rank == 2 ? 2 * n : n;
    if (stored && count <= (1u << 16)) {
        std::vector<std::uint32_t> values(count, value);
        for (std::size_t k = 0; k < values.size(); ++k) values[k] += static_cast<std::uint32_t>(k);
        H5Dwrite(d, H5T_NATIVE_UINT32, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data());
    }
    H5Dclose(d);
    H5Sclose(space);
}

// At most eight damages of the recipe, each naming its object by position in the base's lists.
void Damage(const Base& base, const std::string& path, Recipe& recipe) {
    const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
    if (file < 0) return;
    for (int step = 0; step < 8 && recipe.more(); ++step) {
        const std::uint32_t op = recipe.Byte() % 6;
        const std::uint32_t which = recipe.Byte();
        const std::uint32_t value = recipe.Word();
        const std::uint32_t shape = recipe.Byte();
        if (op <= 1 && !base.attributes.empty()) {
            const auto& a = base.attributes[which % base.attributes.size()];
            // op 0: one value of another number; op 1: another type or count of values.
            if (op == 0)
                WriteAttribute(file, a.first, a.second, H5T_NATIVE_INT, 1, value);
            else
                WriteAttribute(file, a.first, a.second, TypeOf(shape), shape >> 5, value);
        } else if (op <= 3 && !base.datasets.empty()) {
            const std::string& d = base.datasets[which % base.datasets.size()];
            // op 2: another extent (small, or any when nothing is stored); op 3: another type and rank.
            const bool stored = (shape & 1) != 0;
            const hsize_t n = stored ? value % 4096 : value;
            if (op == 2)
                ReplaceDataset(file, d, (shape & 2) ? H5T_NATIVE_INT : H5T_NATIVE_FLOAT, 1, n, stored, value);
            else
                ReplaceDataset(file, d, TypeOf(shape >> 1), 1 + ((shape >> 4) & 1), value % 64, true, value);
        } else if (op == 4 && !base.datasets.empty()) {
            static const char* kEncodings[] = {"same_value", "all_length", "is_reduction"};
            const std::string& d = base.datasets[which % base.datasets.size()];
            WriteAttribute(file, d, kEncodings[shape % 3], (shape & 4) ? H5T_NATIVE_FLOAT : H5T_NATIVE_INT, 1, value);
        } else if (op == 5) {
            if ((shape & 1) && !base.datasets.empty())
                H5Ldelete(file, base.datasets[which % base.datasets.size()].c_str(), H5P_DEFAULT);
            else if (!base.attributes.empty()) {
                const auto& a = base.attributes[which % base.attributes.size()];
                H5Adelete_by_name(file, a.first.c_str(), a.second.c_str(), H5P_DEFAULT);
            }
        }
    }
    H5Fclose(file);
}

template <class Get>
void Typed(Get&& get) {
    try {
        get();
    } catch (const V7plotException&) {}
}

int Count(V7plotReader& r, V7P_DataType type, const V7P_Parameter& p) {
    int n = 0;
    try {
        n = r.GetDataInt(type, p);
    } catch (const V7plotException&) {}
    return n > 0 ? n : 0;
}

// Every stored item through GetData, into room the counts give (as a host sizes it).
void AskStored(V7plotReader& r, const V7P_Parameter& p) {
    long long most = 4096;
    for (V7P_DataType t :
         {V7P_NUM_NODES, V7P_NUM_SOLID, V7P_NUM_SHELL, V7P_NUM_TSHELL, V7P_NUM_BEAM, V7P_NUM_PARTS, V7P_NUM_STATES})
        most = std::max(most, 44LL * Count(r, t, p));
    constexpr std::size_t kMost = std::size_t{64} << 20;
    if (static_cast<std::size_t>(most) > kMost) return;  // a host could not size this either
    std::vector<char> buf;
    for (const auto& row : Hdf5StorageTable()) {
        const zqtest::StatedAnswer stated = fuzzroom::Stated(r, row.first, p);
        const std::size_t room = fuzzroom::RoomFor(stated, static_cast<std::size_t>(most), kMost);
        if (room == 0) continue;
        buf.resize(std::max(buf.size(), room + fuzzroom::kGuard));
        fuzzroom::AskStated(stated, row.first, buf.data(), room, false,
                            [&](char* b) { return r.GetData(row.first, b, p, false); });
    }
}

void AskEverything(const std::string& path) {
    std::unique_ptr<V7plotReader> reader;
    try {
        reader = std::make_unique<V7plotReader>(path.c_str(), "v7hdf5");
    } catch (const V7plotException&) {
        return;
    }
    V7plotReader& r = *reader;
    std::vector<V7P_Parameter> params(4);
    params[1].ist = 1, params[1].ipt = 0, params[1].ihv = 0;
    params[2].ist = 0, params[2].ipt = 0, params[2].ipart_user = 12;
    params[3].ist = 1, params[3].ipt = 1, params[3].ipart_set = {12, 7};
    for (const V7P_Parameter& p : params) {
        Typed([&] { r.GetDataShellArray(p); });
        Typed([&] { r.GetDataSolidArray(p); });
        Typed([&] { r.GetDataBeamArray(p); });
        Typed([&] { r.GetDataTshellArray(p); });
        Typed([&] { r.GetDataFloatArray(V7P_TIMES, p); });
        Typed([&] { r.GetDataIntArray(V7P_PART_IDS, p); });
        Typed([&] { r.GetDataIntArray(V7P_NODE_IDS, p); });
        Typed([&] { r.GetDataVectorArray(V7P_NODE_COORDINATES, p); });
        Typed([&] { r.GetDataVectorArray(V7P_NODE_INITIAL_COORDINATES, p); });
        Typed([&] { r.GetDataTensorArray(V7P_SHELL_STRESS, p); });
        Typed([&] { r.GetDataTensorArray(V7P_SOLID_STRESS, p); });
        Typed([&] { r.GetDataFloatArray(V7P_SHELL_THICKNESS, p); });
        Typed([&] { r.GetDataFloatArray(V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN, p); });
        Typed([&] { r.GetDataFloatArray(V7P_NODE_TEMPERATURE_DIVIDE_TIME, p); });
        Typed([&] { r.GetDataFloat(V7P_GLOBAL_KINETIC_ENERGY, p); });
        Typed([&] { r.GetDataVector(V7P_GLOBAL_VELOCITY, p); });
        Typed([&] { r.GetDataString(V7P_TITLE, p); });
        Typed([&] { r.GetDataFloatArray(V7P_CONTROL, p); });
        Typed([&] { r.GetDataDoubleArray(V7P_NODE_COORDINATES, p); });
        AskStored(r, p);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<Base>& bases = Bases();
    Recipe recipe(data, size);
    const Base& base = bases[recipe.Byte() % bases.size()];
    const std::string path = Dir() + "/export.h5";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(base.bytes.data(), static_cast<std::streamsize>(base.bytes.size()));
    }
    Damage(base, path, recipe);
    AskEverything(path);
    return 0;
}
