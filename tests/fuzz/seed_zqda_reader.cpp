// Writes the seed corpus of the converted-archive reader fuzz target: single-member fixture
// archives, plain, reduced, with "flags" items and with damaged element counts, and an ISPG
// archive.
#include <sys/stat.h>

#include <string>

#include <functional>
#include <vector>

#include "fixtures/archive_damage.h"
#include "fixtures/converted_archive_builder.h"
#include "fixtures/ispg_archive_builder.h"

namespace {

using Edit = std::function<void(std::vector<std::uint8_t>&, const std::vector<zqtest::ZqdaEntry>&)>;

// The member at `path` damaged in place by `edit`.
void Damage(const std::string& path, const Edit& edit) {
    std::vector<std::uint8_t> bytes = zqtest::ReadFileBytes(path);
    edit(bytes, zqtest::LocateEntries(bytes));
    zqtest::WriteFileBytes(path, bytes);
}

const zqtest::ZqdaEntry& TableVariable(const std::vector<zqtest::ZqdaEntry>& e, const std::string& path) {
    return zqtest::FindEntry(e, path, 4, true);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string out = argv[1];
    mkdir(out.c_str(), 0755);
    zqtest::ConvertedArchiveSpec reduced;
    zqtest::ConvertedArchiveSpec plain;
    plain.reduced = false;
    zqtest::ConvertedArchiveSpec flags;
    flags.withFlags = true;
    zqtest::ConvertedArchiveSpec short_;
    short_.geomStates = {0, 1};
    const zqtest::ConvertedArchiveSpec* specs[] = {&reduced, &plain, &flags, &short_};
    int k = 0;
    for (const zqtest::ConvertedArchiveSpec* spec : specs) {
        zqtest::WriteConvertedArchive(out + "/converted" + std::to_string(k++), *spec);
    }
    // Element counts damaged to hundreds of millions: nothing may be sized by them alone.
    for (const char* cls : {"solid", "shell"}) {
        zqtest::ConvertedArchiveSpec damaged;
        damaged.overrides[std::string("/") + cls + "/|nums"] = zqtest::ItemOverride::Ints({0x20000015});
        zqtest::WriteConvertedArchive(out + "/damaged_" + cls, damaged);
    }
    // Entries that say the archive holds what it cannot give: renamed, too long, pointing past the
    // member, and a symbol table partly zeroed.
    const std::string values = "/state_data/1/solid/stress0/values";
    const std::pair<const char*, Edit> edits[] = {
        {"renamed",
         [&](std::vector<std::uint8_t>& b, const std::vector<zqtest::ZqdaEntry>& e) {
             const zqtest::ZqdaEntry& v = TableVariable(e, values);
             b[v.record.offset + 9 + v.record.text.size() - 1] = 'z';
         }},
        {"huge_count",
         [&](std::vector<std::uint8_t>& b, const std::vector<zqtest::ZqdaEntry>& e) {
             zqtest::PutWord(b, zqtest::VariableCountAt(TableVariable(e, values)), 0x7fffffff);
         }},
        {"huge_length",
         [&](std::vector<std::uint8_t>& b, const std::vector<zqtest::ZqdaEntry>& e) {
             zqtest::PutWord(b, TableVariable(e, values).record.offset, 0x7fffffff);
         }},
        {"past_member",
         [&](std::vector<std::uint8_t>& b, const std::vector<zqtest::ZqdaEntry>& e) {
             zqtest::PutWord(b, zqtest::VariableOffsetAt(TableVariable(e, values)), b.size() + 4096);
         }},
        {"zeroed_table",
         [](std::vector<std::uint8_t>& b, const std::vector<zqtest::ZqdaEntry>& e) {
             zqtest::ZeroBytes(b, zqtest::FindEntry(e, "/state_data/1/nodes/velocity", 2, true).record.offset, 4096);
         }},
    };
    for (const auto& edit : edits) {
        const std::string path = out + "/damaged_entry_" + edit.first;
        zqtest::WriteConvertedArchive(path, zqtest::ConvertedArchiveSpec());
        Damage(path, edit.second);
    }
    zqtest::IspgArchiveSpec ispg;
    ispg.states = 2;
    ispg.elements = 10;
    ispg.nodes = 8;
    zqtest::WriteIspgArchive(out + "/ispg", ispg);
    // An ISPG node block whose count entry points past the member, and one renamed.
    zqtest::WriteIspgArchive(out + "/ispg_past_member", ispg);
    Damage(out + "/ispg_past_member", [](std::vector<std::uint8_t>& b, const std::vector<zqtest::ZqdaEntry>& e) {
        zqtest::PutWord(b, zqtest::VariableOffsetAt(TableVariable(e, "/d000001/node/totalnode")), b.size() + 64);
    });
    zqtest::WriteIspgArchive(out + "/ispg_renamed", ispg);
    Damage(out + "/ispg_renamed", [](std::vector<std::uint8_t>& b, const std::vector<zqtest::ZqdaEntry>& e) {
        const zqtest::ZqdaEntry& v = TableVariable(e, "/d000001/node/totalnode");
        b[v.record.offset + 9 + v.record.text.size() - 1] = 'f';
    });
    return 0;
}
