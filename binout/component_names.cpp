/*
 * Keeps the component names of packed data as ordered tables, each name paired with an integer
 * column key. Each table is a function-local static, built on the first call and handed out by
 * const reference, so its address stays valid for later callers. The order of the names is data:
 * outside the stress table the key is the position, and AppendNames takes a prefix. Inserting or
 * moving a name therefore changes both the keys that KeyOf returns and the names a shortened list
 * shows.
 */
#include "binout/component_names.h"

namespace zqbinout {

namespace {

// Gives each name its position as key, starting at 0. Only the pointers are stored, so the names
// must outlive the table, as string literals do.
NameTable Numbered(std::initializer_list<const char*> names) {
    NameTable t;
    int k = 0;
    for (const char* n : names) t.push_back({n, k++});
    return t;
}

}  // namespace

// Keys are written out because they start at 1, which leaves 0, KeyOf's default fallback, free to
// mean that no entry matched.
const NameTable& HistoryStressNames() {
    static const NameTable t = {{"sig_xx", 1}, {"sig_yy", 2}, {"sig_zz", 3}, {"sig_xy", 4},
                                {"sig_yz", 5}, {"sig_zx", 6}, {"effsg", 7},  {"yield", 8}};
    return t;
}
const NameTable& ShellStrainNames() {
    static const NameTable t =
        Numbered({"lower_eps_xx", "lower_eps_yy", "lower_eps_zz", "lower_eps_xy", "lower_eps_yz", "lower_eps_zx",
                  "upper_eps_xx", "upper_eps_yy", "upper_eps_zz", "upper_eps_xy", "upper_eps_yz", "upper_eps_zx"});
    return t;
}
const NameTable& SolidStrainNames() {
    static const NameTable t = Numbered({"eps_xx", "eps_yy", "eps_zz", "eps_xy", "eps_yz", "eps_zx"});
    return t;
}
const NameTable& BeamResultantNames() {
    static const NameTable t = Numbered({"axial", "shear_s", "shear_t", "moment_s", "moment_t", "torsion"});
    return t;
}
const NameTable& NodalSteadyStateNames() {
    // The nine translational names come first so that a prefix of 9 leaves out the rotations.
    static const NameTable t = Numbered(
        {"translational-x-disp", "translational-x-vel", "translational-x-accl", "translational-y-disp",
         "translational-y-vel", "translational-y-accl", "translational-z-disp", "translational-z-vel",
         "translational-z-accl", "rotational-x-disp", "rotational-x-vel", "rotational-x-accl", "rotational-y-disp",
         "rotational-y-vel", "rotational-y-accl", "rotational-z-disp", "rotational-z-vel", "rotational-z-accl"});
    return t;
}
const NameTable& NodalRandomNames() {
    static const NameTable t =
        Numbered({"x-disp", "y-disp", "z-disp", "x-vel", "y-vel", "z-vel", "x-accl", "y-accl", "z-accl"});
    return t;
}
const NameTable& NodalSpectrumNames() {
    // Grouped by axis, unlike the random table, which is grouped by quantity: x-vel has key 1 here
    // and key 3 there.
    static const NameTable t =
        Numbered({"x-disp", "x-vel", "x-accl", "y-disp", "y-vel", "y-accl", "z-disp", "z-vel", "z-accl"});
    return t;
}
const NameTable& NodalForceNames() {
    static const NameTable t = Numbered({"x-force", "y-force", "z-force", "x-total", "y-total", "z-total"});
    return t;
}
const NameTable& SolidSpectralNames() {
    static const NameTable t = Numbered({"sig_xx", "sig_yy", "sig_zz", "sig_xy", "sig_yz", "sig_zx", "eps_xx", "eps_yy",
                                         "eps_zz", "eps_xy", "eps_yz", "eps_zx"});
    return t;
}
const NameTable& ShellSpectralNames() {
    // Six stresses, then six lower and six upper strains, so a prefix of 6 gives the stresses
    // alone.
    static const NameTable t =
        Numbered({"sig_xx", "sig_yy", "sig_zz", "sig_xy", "sig_yz", "sig_zx", "lower_eps_xx", "lower_eps_yy",
                  "lower_eps_zz", "lower_eps_xy", "lower_eps_yz", "lower_eps_zx", "upper_eps_xx", "upper_eps_yy",
                  "upper_eps_zz", "upper_eps_xy", "upper_eps_yz", "upper_eps_zx"});
    return t;
}
const NameTable& BeamSpectralNames() {
    static const NameTable t = Numbered({"axial", "shear_s", "shear_t", "moment_s", "moment_t", "torsion", "sigma_11",
                                         "sigma_12", "sigma_31", "plastic_eps", "axial_strain"});
    return t;
}

void AppendNames(const NameTable& table, std::size_t k, std::vector<std::string>& out) {
    for (std::size_t i = 0; i < k && i < table.size(); ++i) out.emplace_back(table[i].name);
}

int KeyOf(const NameTable& table, const std::string& name, int fallback) {
    // The whole name must match, including case, and the first match wins.
    for (const NamedColumn& c : table)
        if (name == c.name) return c.key;
    return fallback;
}

}  // namespace zqbinout
