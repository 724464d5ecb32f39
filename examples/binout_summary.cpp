// Opens a binout time-history family by the path of one of its members, lists its branches with
// their ids and components, and prints one history: a component of one id against time.
//
//   binout_summary <a member of the family, e.g. binout0000> [branch] [component] [id]
//
// Without a branch, the first branch that has ids is shown, with its first component and id.

#include <zqreader/zqreader.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Texts(const BinoutStringArray& list) {
    std::vector<std::string> out;
    for (unsigned long long i = 0; i < list.size(); ++i) out.emplace_back(list[i]);
    return out;
}

std::string Joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) out += (out.empty() ? "" : ", ") + t;
    return out.empty() ? "none" : out;
}

struct Branch {
    std::string path;
    std::vector<unsigned int> ids;
    std::vector<std::string> components;
    bool idsListed = false;  // false: the branch's ids could not be read (a damaged branch)
};

// Every call but the constructor answers false on failure: a branch without ids or components
// lists none.
Branch Describe(BinoutReader& reader, const std::string& path) {
    Branch b{path, {}, {}};
    if (!reader.SetBranch(path.c_str())) return b;
    b.idsListed = reader.GetId(b.ids);
    BinoutStringArray names;
    if (reader.GetComponent(names)) b.components = Texts(names);
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 5) {
        std::fprintf(stderr, "usage: %s <binout member> [branch] [component] [id]\n", argv[0]);
        return 2;
    }
    if (!BinoutReader::IsValid(argv[1])) {
        std::fprintf(stderr, "binout_summary: %s is not a member of a readable binout family\n", argv[1]);
        return 1;
    }
    try {
        BinoutReader reader(argv[1]);
        BinoutStringArray top;
        reader.GetBranch(top);  // at the root: the top-level branch names, without "/"
        std::vector<Branch> branches;
        for (const std::string& name : Texts(top)) branches.push_back(Describe(reader, "/" + name));
        std::printf("branches: %zu\n", branches.size());
        for (const Branch& b : branches)
            std::printf("  %s: %zu ids, components: %s\n", b.path.c_str(), b.ids.size(), Joined(b.components).c_str());

        Branch shown;
        if (argc > 2) {
            if (!reader.SetBranch(argv[2])) {
                std::fprintf(stderr, "binout_summary: the family has no branch %s\n", argv[2]);
                return 1;
            }
            shown = Describe(reader, argv[2]);
        } else {
            for (const Branch& b : branches)
                if (!b.ids.empty() && !b.components.empty()) {
                    shown = Describe(reader, b.path);
                    break;
                }
        }
        if (shown.path.empty()) return 0;
        const std::string component = argc > 3 ? argv[3] : shown.components.empty() ? "" : shown.components.front();
        const unsigned int id = argc > 4            ? static_cast<unsigned int>(std::strtoul(argv[4], nullptr, 10))
                                : shown.ids.empty() ? 0u
                                                    : shown.ids.front();
        std::vector<double> x, y;
        // Branches of whole-model values (energies) have no ids to choose; an id the branch does
        // not hold is refused by SetId.
        const bool idChosen = (shown.idsListed && shown.ids.empty()) || reader.SetId(id);
        if (!idChosen || !reader.SetComponent(component.c_str()) || !reader.GetXArray(x) || !reader.GetYArray(y)) {
            std::fprintf(stderr, "binout_summary: %s has no history of %s for id %u\n", shown.path.c_str(),
                         component.c_str(), id);
            return 1;
        }
        if (shown.ids.empty())
            std::printf("%s in %s, %zu states:\n", component.c_str(), shown.path.c_str(), y.size());
        else
            std::printf("%s of id %u in %s, %zu states:\n", component.c_str(), id, shown.path.c_str(), y.size());
        for (std::size_t i = 0; i < x.size() && i < y.size(); ++i)
            std::printf("  state %zu: time %g  %g\n", i + 1, x[i], y[i]);
    } catch (const BinoutException& e) {
        std::fprintf(stderr, "binout_summary: %s\n", e.what());
        return 1;
    }
    return 0;
}
