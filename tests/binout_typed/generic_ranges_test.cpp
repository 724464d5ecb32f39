// Every value of every generic range, end to end through GetData on a family the typed builder wrote.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "binout/binout_type_table.h"
#include "binout/typed_query.h"
#include "typed_test_util.h"

using namespace typedtest;

namespace {

// The ids GetId gives on a branch for an id list, through the navigation calls.
std::vector<unsigned int> IdsOf(binouttest::OpenFamily& f, const std::string& branch, const std::string& idName) {
    BinoutReaderImp& r = f.imp();
    // Callers pass names without a leading slash, and a typed query can leave a state directory
    // current, so the lookup has to start again from the root.
    r.m_archive.Cd("/");
    // A failed branch is recorded but does not end the function; callers check the length of the
    // returned list before they index it.
    EXPECT_TRUE(r.SetBranch(branch));
    // The list name has to be chosen before GetId, since one branch can hold several id lists, as
    // icvout does here.
    r.SetIdName(idName);
    std::vector<unsigned int> ids;
    r.GetId(ids);
    return ids;
}

// GoogleTest constructs the fixture anew for each test, so a directory left current, or a family
// closed, in one test does not carry over to the next.
struct TypedFamily : ::testing::Test {
    binouttest::OpenFamily f{TypedBuilder()};
};

// The component datasets the histories of the generic branches read, as the output names them,
// typed here and not taken from the reader's table: runs of consecutive values from `first`,
// names in value order. A name may recur within a branch: such values read the same dataset.
struct NameRun {
    // Spelled without a leading slash, because it is compared directly with the branch of a
    // GenericRange; NamedBuilder adds the slash when it forms a path.
    const char* branch;
    // Value that names[0] stands for; names[i] belongs to first + i. With first = 10 in abstat,
    // "density" at index 3 is value 13.
    int first;
    // Inserting or removing a name shifts the values of the names after it, so a gap in the
    // numbering needs a new run, as between the two glstat runs.
    std::vector<std::string> names;
};

// The table is built on the first call and lives until the program ends, which is why RunOf can
// hand out pointers into it. The order of runs matters where a branch has more than one:
// BranchNames numbers components in that order, so glstat's "time_step" follows the three names of
// the run at 490 and becomes component 3.
const std::vector<NameRun>& NameRuns() {
    static const std::vector<NameRun> runs = {
        {"abstat",
         10,
         {"blocked_area", "unblocked_area", "leakage", "density", "dm_dt_in", "dm_dt_out", "dm_dt_outp", "dm_dt_outv",
          "dm_in", "dm_out", "dm_outp", "dm_outv", "gas_temp", "internal_energy", "pressure", "reaction",
          "surface_area", "total_mass", "volume"}},
        {"abstat_pbm",
         37,
         {"air_inter_e", "air_trans_e", "detonation_product_inter_e", "detonation_product_trans_e",
          "outside_domain_inter_e", "outside_domain_trans_e", "pressure_air", "pressure_det_products",
          "pressure_resultant", "surface_area", "x_force_air", "x_force_det_products", "x_force_resultant",
          "y_force_air", "y_force_det_products", "y_force_resultant", "z_force_air", "z_force_det_products",
          "z_force_resultant"}},
        {"cpm_sensor",
         127,
         {"ave_velx", "ave_vely", "ave_velz", "ave_velr", "temp", "rho", "pressure", "sensor_x", "sensor_y", "sensor_z",
          "npart"}},
        {"pg_sensor",
         144,
         {"ave_velx", "ave_vely", "ave_velz", "ave_velr", "temp", "rho", "pressure", "sensor_x", "sensor_y", "sensor_z",
          "npart"}},
        {"disbout", 204, {"r_dis_axial", "r_dis_ns", "r_dis_nt", "axial_rot", "rot_s",    "rot_t",   "rslt_axial",
                          "rslt_ns",     "rslt_nt",  "torsion",  "moment_s",  "moment_t", "axial_x", "axial_y",
                          "axial_z",     "s_dir_x",  "s_dir_y",  "s_dir_z",   "t_dir_x",  "t_dir_y", "t_dir_z"}},
        {"demflow", 231, {"mflow+", "mflow-", "resultant"}},
        {"demtrh",
         240,
         {"x", "y", "z", "vx", "vy", "vz", "sx", "sy", "sz", "sxy", "syz", "szx", "por", "v_ro", "coord#", "pres"}},
        {"pblast_sensor", 262, {"counts", "x", "y", "z", "temperature", "density", "pressure"}},
        {"pllyout", 275, {"slip", "slip_rate", "force", "wrap_angle"}},
        {"sphflow", 285, {"mflow+", "mflow-", "resultant"}},
        {"sphout",
         294,
         {"sig_xx", "sig_yy", "sig_zz", "sig_xy", "sig_yz", "sig_zx", "eps_xx", "eps_yy", "eps_zz", "eps_xy", "eps_yz",
          "eps_zx", "density", "smooth", "yield", "effsg", "temperature", "neigh", "act"}},
        {"traleh", 319, {"x", "y", "z", "vx", "vy", "vz", "sx", "sy", "sz", "sxy", "syz", "szx", "efp", "rho", "rvol"}},
        {"nodfor",
         343,
         {"energy", "x_force", "y_force", "z_force", "etotal", "x_total", "y_total", "z_total", "x_local", "y_local",
          "z_local"}},
        {"nodout", 360, {"rx_acceleration", "rx_displacement", "rx_velocity",     "ry_acceleration", "ry_displacement",
                         "ry_velocity",     "rz_acceleration", "rz_displacement", "rz_velocity",     "x_acceleration",
                         "x_coordinate",    "x_displacement",  "x_velocity",      "y_acceleration",  "y_coordinate",
                         "y_displacement",  "y_velocity",      "z_acceleration",  "z_coordinate",    "z_displacement",
                         "z_velocity"}},
        {"nodouthf",
         387,
         {"rx_acceleration", "rx_displacement", "rx_velocity",  "ry_acceleration", "ry_displacement", "ry_velocity",
          "rz_acceleration", "rz_displacement", "rz_velocity",  "x_acceleration",  "x_coordinate",    "x_displacement",
          "x_velocity",      "y_acceleration",  "y_coordinate", "y_displacement",  "y_velocity",      "z_acceleration",
          "z_coordinate",    "z_displacement",  "z_velocity"}},
        {"glstat", 490, {"number_of_nodes", "number_of_elements", "nzc"}},
        {"glstat",
         495,
         {"time_step",
          "kinetic_energy",
          "internal_energy",
          "rb_stopper_energy",
          "spring_and_damper_energy",
          "joint_internal_energy",
          "hourglass_energy",
          "system_damping_energy",
          "sliding_interface_energy",
          "external_work",
          "eroded_kinetic_energy",
          "eroded_internal_energy",
          "eroded_hourglass_energy",
          "total_energy",
          "energy_ratio",
          "energy_ratio_wo_eroded",
          "global_x_velocity",
          "global_y_velocity",
          "global_z_velocity",
          "added_mass",
          "percent_increase",
          "total_mass",
          "x_mass_center",
          "y_mass_center",
          "z_mass_center",
          "stonewall_energy"}},
        {"deforc",
         529,
         {"displacement", "resultant_force", "x_force", "y_force", "z_force", "displacement", "resultant_force",
          "x_force", "y_force", "z_force"}},
        {"matsum",
         545,
         {"internal_energy", "kinetic_energy", "eroded_internal_energy", "eroded_kinetic_energy", "mass",
          "hourglass_energy", "x_momentum", "y_momentum", "z_momentum", "x_rbvelocity", "y_rbvelocity",
          "z_rbvelocity"}},
        {"trhist",
         563,
         {"fiop", "x", "y", "z", "vx", "vy", "vz", "sx", "sy", "sz", "sxy", "syz", "szx", "efp", "rvl", "rho"}},
        {"rcforc",
         627,
         {"mass", "tie_area", "tie_count", "x_force", "y_force", "z_force", "resultant_force", "x_moment", "y_moment",
          "z_moment"}},
        {"secforc",
         643,
         {"x_force", "y_force", "z_force", "total_force", "x_moment", "y_moment", "z_moment", "total_moment",
          "x_centroid", "y_centroid", "z_centroid", "area"}},
        {"dcfail",
         661,
         {"area", "bending_term", "effective_strain_rate", "failure_function", "normal_term", "shear_term", "area_sol",
          "axial_force", "shear_force", "torsional_moment", "bending_moment"}},
        {"prtube", 678, {"area", "pressure", "velocity", "density"}},
        {"gceout",
         688,
         {"x_force", "y_force", "z_force", "x_moment", "y_moment", "z_moment", "force_magnitude", "moment_magnitude"}},
        {"defgeo", 702, {"x_displacement", "y_displacement", "z_displacement", "max_displacement"}},
        {"dem_rcforc",
         712,
         {"x_force", "y_force", "z_force", "total_f", "x_moment", "y_moment", "z_moment", "total_m", "mass"}},
        {"brngout", 727, {"ffxg", "ffyg", "ffzg", "fmxg", "fmyg", "fmzg", "ffx", "ffy", "ffz", "fmx", "fmy",
                          "dxg",  "dyg",  "dzg",  "axg",  "ayg",  "azg",  "dxl", "dyl", "dzl", "bxl", "byl"}},
        {"dbfsi",
         755,
         {"fx", "fy", "fz", "pres", "mout", "pleak", "obsolete", "flux", "gx", "gy", "gz", "Ptmp", "PDt"}},
        {"sbtout",
         778,
         {"belt_force", "belt_length", "retractor_force", "retractor_pull_out", "ring_slip", "ring_fb1", "ring_fb2",
          "ring_thet"}},
        {"nodout_psd", 922, {"x-disp", "y-disp", "z-disp", "x-vel", "y-vel", "z-vel", "x-accl", "y-accl", "z-accl"}},
        {"nodout_spcm", 935, {"x-disp", "x-vel", "x-accl", "y-disp", "y-vel", "y-accl", "z-disp", "z-vel", "z-accl"}},
        {"rbdout", 1152, {"dircos_11",  "dircos_12",  "dircos_13",  "dircos_21",  "dircos_22",  "dircos_23",
                          "dircos_31",  "dircos_32",  "dircos_33",  "global_ax",  "global_ay",  "global_az",
                          "global_dx",  "global_dy",  "global_dz",  "global_rax", "global_ray", "global_raz",
                          "global_rdx", "global_rdy", "global_rdz", "global_rvx", "global_rvy", "global_rvz",
                          "global_vx",  "global_vy",  "global_vz",  "global_x",   "global_y",   "global_z",
                          "local_ax",   "local_ay",   "local_az",   "local_dx",   "local_dy",   "local_dz",
                          "local_rax",  "local_ray",  "local_raz",  "local_rdx",  "local_rdy",  "local_rdz",
                          "local_rvx",  "local_rvy",  "local_rvz",  "local_vx",   "local_vy",   "local_vz"}},
        {"sleout",
         1206,
         {"friction_energy", "master", "slave", "slave+master", "total_energy", "total_friction", "total_master",
          "total_slave"}},
        {"swforc", 1241, {"axial", "failure", "length", "resultant_moment", "shear", "torsion"}},
        {"curvout", 1253, {"values"}},
        {"dbsensor", 1260, {"pressure", "solid_id", "temperature", "x", "y", "z"}},
        {"dbbemac", 1272, {"freq", "pres", "spl"}},
        {"icvout", 1283, {"ICVI_Area", "ICVI_flow_rate", "ICV_Pressure", "ICV_Volume"}},
    };
    return runs;
}

// Finds the run by a half-open interval test. The glstat run at 490 has three names and covers 490
// to 492; 493 and 494 lie before the next run at 495 and give a null pointer. Runs must not
// overlap, because the first match wins.
const NameRun* RunOf(int type) {
    for (const NameRun& run : NameRuns())
        if (type >= run.first && type < run.first + static_cast<int>(run.names.size())) return &run;
    // PlantedComponent turns this null into -1, which the history test reports as a missing name.
    return nullptr;
}

// A branch's distinct names in value order: the family plants component k under name k.
std::vector<std::string> BranchNames(const std::string& branch) {
    // Runs of the same branch are merged and a repeated name keeps its first place. The ten deforc
    // names shrink to five, so "displacement" at 529 and again at 534 are both component 0. A
    // branch without a run gives an empty list, which NamedBuilder uses to leave it out.
    std::vector<std::string> names;
    for (const NameRun& run : NameRuns())
        if (branch == run.branch)
            for (const std::string& n : run.names)
                if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
    return names;
}

// The planted component of a history value, -1 for a value no run lists.
int PlantedComponent(int type) {
    // Goes from value to name and from name to its place among the distinct names. Value 536 is
    // index 7 of the deforc run, "x_force", whose first occurrence is at 2, so the result is 2 and
    // not 7.
    const NameRun* run = RunOf(type);
    if (!run) return -1;
    const std::vector<std::string> names = BranchNames(run->branch);
    const std::string& name = run->names[static_cast<std::size_t>(type - run->first)];
    // The search cannot fail: BranchNames collects from the same run that supplied the name.
    return static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
}

// The spectrum block of nodout_spcm, 9 values per node in its own order (x-disp, x-vel, x-accl,
// y-..., z-...): a state number no state directory holds, so that a value read from a state shows.
constexpr int kSpectrumMark = 9;

// Every generic branch with histories, its states planted under the names above; besides, what
// the reader needs to find ids and values: the range's id list, lists of other names, sensor
// counts, eight-digit states, the random-response blocks and the spectrum block.
zqtest::BinoutBuilder NamedBuilder() {
    // The place in this list is the position passed to BinoutPlanted, so id 102 owns position 1.
    const std::vector<long long> ids = {101, 102, 103};
    zqtest::BinoutBuilder b;
    // GenericRanges can name a branch more than once. Its names come from the whole branch and not
    // from one range, so a single write covers the later ranges too.
    std::set<std::string> written;
    for (const zqbinout::GenericRange& range : zqbinout::GenericRanges()) {
        zqtest::BinoutBranchSpec spec;
        spec.path = "/" + std::string(range.branch);
        spec.components = BranchNames(range.branch);
        // The empty test comes first, so a branch without names is skipped before it is entered in
        // the set. For a repeated branch the insert reports false and the first range's idName
        // stays in force.
        if (spec.components.empty() || !written.insert(range.branch).second) continue;
        spec.ids = ids;
        spec.states = zqtest::kTypedStates;
        spec.idName = range.idName;
        for (const char* eight : {"demflow", "sphflow", "dem_rcforc"})
            if (spec.path == std::string("/") + eight) spec.digits = 8;
        if (spec.path == "/nodout_psd") spec.axis = "frequency";
        // A second id list with numbers apart from 101 to 103, so that the two lists can be told
        // apart when pressure and volume are selected by it.
        if (spec.path == "/icvout") b.Ints("/icvout/metadata/ICV_ID.", {501, 502, 503});
        // The demtrh ids are counted by the length of a dataset beside the components.
        if (spec.path == "/demtrh") spec.components.push_back("fiop");
        // Branches whose ids are a list of another name, in the metadata or beside the states.
        for (const char* own :
             {"/pblast_sensor/metadata/id", "/traleh/metadata/iop", "/nodout_psd/metadata/uid", "/nodout_spcm/uid"})
            if (std::string(own).rfind(spec.path + "/", 0) == 0) b.Ints(own, ids);
        // Sensors are numbered 1 to their count.
        if (spec.path == "/cpm_sensor" || spec.path == "/pg_sensor") b.Ints(spec.path + "/metadata/nsensor", {3});
        // Runs after the adjustments above, because the spec has to hold its final digits, axis
        // and components when the states are written.
        zqtest::AddBinoutBranch(b, spec);
        if (spec.path == "/nodout_psd") {
            // Per state three blocks (displacement, velocity, acceleration) of x, y, z per node.
            b.Ints("/nodout_psd/metadata/n_node", {3});
            // Block order has to follow the order of the names in the nodout_psd run: k picks the
            // block and c the axis within it. For k = 1 and c = 2 the offset is 5, which is
            // "z-vel" in the velocity block.
            const char* const blocks[] = {"displacement", "velocity", "acceleration"};
            for (int s = 1; s <= spec.states; ++s)
                for (int k = 0; k < 3; ++k) {
                    // Values are laid out node by node, so axis c of node n sits at 3 * n + c; the
                    // y value of the second node is at 4. The planted number still takes the node
                    // as its position and the distinct name as its component.
                    std::vector<double> v;
                    for (int n = 0; n < 3; ++n)
                        for (int c = 0; c < 3; ++c)
                            v.push_back(
                                zqtest::BinoutPlanted(s, n, PlantedComponent(BINOUT_NODOUT_PSD_X_DISP + 3 * k + c)));
                    // The directory name must use the same digit count as the states written by
                    // AddBinoutBranch, or the blocks would land in directories of their own.
                    b.Reals("/nodout_psd/" + zqtest::BinoutStateName(spec.digits, s) + "/" + blocks[k], v);
                }
        }
        if (spec.path == "/nodout_spcm") {
            // For this branch the node count lies directly under the branch, not in metadata as it
            // does for nodout_psd.
            b.Ints("/nodout_spcm/n_node", {3});
            std::vector<double> vad;
            // Value c of node n sits at 9 * n + c, so "x-vel" of the second node is at 10. The
            // index c serves as the component directly, because the nine names of this run are
            // distinct and in the same order.
            for (int n = 0; n < 3; ++n)
                for (int c = 0; c < 9; ++c) vad.push_back(zqtest::BinoutPlanted(kSpectrumMark, n, c));
            b.Reals("/nodout_spcm/vad", vad);
        }
    }
    return b;
}

// Its datasets carry the names typed in NameRuns, so a wrong dataset name in the reader's table
// leads to a failed query or a wrong number instead of agreeing with itself.
struct NamedFamily : ::testing::Test {
    binouttest::OpenFamily f{NamedBuilder()};
};

// Walks the numeric ranges, asks GetData for each history value it does not skip, and compares the
// answer with the number planted for that position and component. Because the planted number
// depends on the state, the position and the component, a mix-up of id or dataset is meant to show
// as a different curve.
TEST_F(NamedFamily, EveryHistoryReadsItsPlantedComponent) {
    int checked = 0;
    const std::vector<unsigned int> icvIds = IdsOf(f, "icvout", "ICV_ID.");
    // The loop takes ids[1] from this list for pressure and volume, so a shorter list has to stop
    // the test here.
    ASSERT_GE(icvIds.size(), 2u);
    for (const zqbinout::GenericRange& range : zqbinout::GenericRanges()) {
        const std::string branch = range.branch;
        // NameRuns has no run for jntforc, so NamedBuilder writes no such branch;
        // JointsBySubDirectory queries it on the typed family.
        if (branch == "jntforc") continue;
        // The last value of a range is inclusive.
        for (int type = range.first; type <= range.last; ++type) {
            const BinoutTypeInfo* info = FindBinoutType(type);
            // Counts, times and component lists are covered by HeadsOfEveryGenericRange.
            if (info->role != BinoutRole::HISTORY && info->role != BinoutRole::INT_HISTORY) continue;
            if (type >= 529 && type <= 538) continue;  // springs: their own test
            const int component = PlantedComponent(type);
            // A history value added to a range without a name in NameRuns stops the test here. The
            // check also has to precede the next line, which dereferences the result of RunOf.
            ASSERT_GE(component, 0) << type << " " << info->name << ": no name listed";
            ASSERT_EQ(RunOf(type)->branch, branch) << type;
            const std::vector<unsigned int> rangeIds = IdsOf(f, branch, range.idName);
            ASSERT_GE(rangeIds.size(), 2u) << branch;
            BinoutReaderImp& imp = f.imp();
            // IsGlobalType is given the reader as well as the type, so the branch is made current
            // again before the call.
            imp.m_archive.Cd("/");
            imp.SetBranch(branch);
            // A global value has no row of ids and is planted at position 0. For the others
            // position 1 goes with ids[1] below, and the two must change together; the second id
            // is used because a reader that ignored the id and took the first would go unnoticed
            // with ids[0].
            const int position = zqbinout::IsGlobalType(imp, type) ? 0 : 1;
            const std::vector<unsigned int>& ids =
                (type == BINOUT_ICVOUT_ICV_PRESSURE || type == BINOUT_ICVOUT_ICV_VOLUME) ? icvIds : rangeIds;
            const BINOUT_Parameter p = Param(static_cast<int>(ids[1]));
            if (info->role == BinoutRole::INT_HISTORY) {
                // GetData receives its destination as a char pointer, so the compiler cannot check
                // the element type. The vector has to match the role: int for INT_HISTORY, double
                // for HISTORY.
                std::vector<int> y;
                ASSERT_TRUE(Get(f.r(), type, y, p)) << type;
                const std::vector<double> expected = Planted(position, component);
                // Equal lengths are required before the loop indexes both vectors.
                ASSERT_EQ(y.size(), expected.size()) << type;
                for (std::size_t i = 0; i < y.size(); ++i) EXPECT_EQ(y[i], static_cast<int>(expected[i])) << type;
            } else {
                // The starting -1.0 exposes a query that reports success without writing its
                // result.
                std::vector<double> y{-1.0};
                ASSERT_TRUE(Get(f.r(), type, y, p)) << type << " " << info->name;
                // nodout_spcm answers one spectrum value of the node, not a history over states.
                const std::vector<double> expected =
                    branch == "nodout_spcm"
                        ? std::vector<double>{zqtest::BinoutPlanted(kSpectrumMark, position, component)}
                        : Planted(position, component);
                EXPECT_EQ(y, expected) << type << " " << info->name;
            }
            ++checked;
        }
    }
    // Without a lower bound the test would also pass if the ranges came back empty or the role
    // filter dropped too much.
    EXPECT_GT(checked, 300);  // the loop reached the ranges
}

// Checks the values that describe a branch, not its histories: state count, time axis, id count
// and component list. Roles outside these four pass through the chain without a check.
TEST_F(TypedFamily, HeadsOfEveryGenericRange) {
    for (const zqbinout::GenericRange& range : zqbinout::GenericRanges()) {
        const std::string branch = range.branch;
        if (branch == "jntforc" || branch == "nodout_spcm") continue;
        for (int type = range.first; type <= range.last; ++type) {
            const BinoutRole role = FindBinoutType(type)->role;
            if (role == BinoutRole::STATE_NUM) {
                EXPECT_EQ(Count(f.r(), type), zqtest::kTypedStates) << type;
            } else if (role == BinoutRole::TIME) {
                std::vector<double> x;
                ASSERT_TRUE(Get(f.r(), type, x)) << type;
                // These two branches run over frequencies, so their length alone is compared; the
                // others must give the exact planted times.
                if (branch == "nodout_ssd" || branch == "nodout_psd")
                    EXPECT_EQ(x.size(), 3u) << type;
                else
                    EXPECT_EQ(x, (std::vector<double>{0.5, 1.0, 1.5})) << type;
            } else if (role == BinoutRole::ID_NUM) {
                EXPECT_EQ(Count(f.r(), type), 3) << type << " " << branch;
            } else if (role == BinoutRole::COMPONENTS) {
                BinoutStringArray names;
                ASSERT_TRUE(f.r().GetData(static_cast<BINOUT_DataType>(type), reinterpret_cast<char*>(&names), Param()))
                    << type;
                // An empty list would agree with a count of zero on the next line, so it is ruled
                // out first.
                EXPECT_GT(names.size(), 0u) << type;
                // Relies on the numbering of the types: the component count is the value directly
                // before the component list.
                EXPECT_EQ(Count(f.r(), type - 1), static_cast<int>(names.size())) << type;
            }
        }
    }
}

// Covers branches that hold more than one id list. The lists use different numbers, so an answer
// from the wrong list cannot pass.
TEST_F(TypedFamily, IdListsOfSplitRows) {
    std::vector<unsigned int> ids;
    ASSERT_TRUE(Get(f.r(), BINOUT_ABSTAT_MAT_IDS, ids));
    EXPECT_EQ(ids, (std::vector<unsigned int>{7, 8, 9}));
    ASSERT_TRUE(Get(f.r(), BINOUT_SBTOUT_RETRACTOR_IDS, ids));
    EXPECT_EQ(ids, (std::vector<unsigned int>{301, 302, 303}));
    ASSERT_TRUE(Get(f.r(), BINOUT_ICVOUT_ICV_ID, ids));
    EXPECT_EQ(ids, (std::vector<unsigned int>{501, 502, 503}));
    // The legend ids are planted out of order and must come back in that order, not sorted.
    ASSERT_TRUE(Get(f.r(), BINOUT_NODFOR_LEGEND_IDS, ids));
    EXPECT_EQ(ids, (std::vector<unsigned int>{103, 101, 102}));
    // A belt history by the belt list.
    std::vector<double> y;
    // The second argument, 19, selects the belt list. Belt 202 is the second entry there, hence
    // position 1 in the expected curve.
    ASSERT_TRUE(Get(f.r(), BINOUT_SBTOUT_BELT_FORCE, y, Param(202, 19)));
    EXPECT_EQ(y, Planted(1, zqtest::TypedComponentIndex(BINOUT_SBTOUT_BELT_FORCE)));
    // The same kind with 102 must be refused, because that number is not in the belt list.
    EXPECT_FALSE(Get(f.r(), BINOUT_SBTOUT_BELT_FORCE, y, Param(102, 19)));
}

TEST_F(TypedFamily, JointsBySubDirectory) {
    EXPECT_EQ(Count(f.r(), BINOUT_JNTFORC_ID_NUM, Param(0, -1)), 3);
    EXPECT_EQ(Count(f.r(), BINOUT_JNTFORC_ID_NUM, Param(0, 34)), 3);
    bool answer = true;
    // A refused count comes back as -7, which no real count can be, and the flag passed as the
    // last argument turns false.
    EXPECT_EQ(Count(f.r(), BINOUT_JNTFORC_ID_NUM, Param(0, 35), &answer), -7);
    EXPECT_FALSE(answer);  // no jntforc/type0
    EXPECT_EQ(Count(f.r(), BINOUT_JNTFORC_ID_NUM, Param(0, 5), &answer), -7);
    EXPECT_FALSE(answer);  // no such sub-directory kind
    EXPECT_EQ(Count(f.r(), BINOUT_JNTFORC_BRANCH_NUM), 1);
    // jntforc holds sub-branches, not states: its count is that of its first sub-branch.
    EXPECT_EQ(Count(f.r(), BINOUT_JNTFORC_STATE_NUM, Param(0, -1)), 3);
}

TEST_F(TypedFamily, WholeDatabaseValuesListTheCurrentDirectory) {
    BinoutStringArray names;
    // Has to run before the state count further down: the count refers to the current directory,
    // which at this point is still the root. The list on the next line must agree with it.
    const int before = Count(f.r(), BINOUT_BRANCH_NUM);
    ASSERT_TRUE(f.r().GetData(BINOUT_BRANCHES, reinterpret_cast<char*>(&names), Param()));
    EXPECT_EQ(static_cast<int>(names.size()), before);
    EXPECT_GT(before, 30);
    // The state count leaves the first state directory of nodout current.
    EXPECT_EQ(Count(f.r(), BINOUT_NODOUT_STATE_NUM), 3);
    // Fixes the starting point of the two queries that follow; from here the same types describe
    // the contents of one state directory and no longer the branches of the family.
    EXPECT_EQ(f.pwd(), "/nodout/d000001");
    BinoutStringArray state;
    ASSERT_TRUE(f.r().GetData(BINOUT_BRANCHES, reinterpret_cast<char*>(&state), Param()));
    EXPECT_EQ(Count(f.r(), BINOUT_BRANCH_NUM), static_cast<int>(state.size()));
    EXPECT_EQ(state.size(), zqtest::TypedComponents(354, 380).size() + 1);  // components and time
}

// A refused query must return false and also leave the caller's result as it was, which is why the
// destinations start with recognisable values.
TEST_F(TypedFamily, RefusedQueries) {
    std::vector<double> y{4.0};
    // Numbers below and above the known types; the cast in the loop passes them through as if they
    // were enumerators.
    const int outside[] = {-1, 1293, 100000};
    for (int type : outside) {
        int n = -7;
        EXPECT_FALSE(f.r().GetData(static_cast<BINOUT_DataType>(type), reinterpret_cast<char*>(&n), Param()));
        EXPECT_EQ(n, -7);
    }
    // A null destination is refused even though the type itself is valid.
    EXPECT_FALSE(f.r().GetData(BINOUT_NODOUT_STATE_NUM, nullptr, Param()));
    EXPECT_FALSE(Get(f.r(), BINOUT_PG_STAT_VALUE_42, y));
    // The type exists and its branch is present, but 999 is not among the ids.
    EXPECT_FALSE(Get(f.r(), BINOUT_NODOUT_X_DISPLACEMENT, y, Param(999)));
    EXPECT_EQ(y, (std::vector<double>{4.0}));
    // Comes last because the family is gone afterwards. The following query uses id 101, unlike
    // the 999 above, so it tests the closed reader and not an unknown id.
    f.r().Close();
    EXPECT_FALSE(Get(f.r(), BINOUT_NODOUT_X_DISPLACEMENT, y, Param(101)));
}

// Recomputes two values from the histories they are built on. Types 570 to 572 are sx, sy and sz
// of trhist, and 630 to 632 are the three force components of rcforc.
TEST_F(TypedFamily, DerivedMatchesTheThreeInputs) {
    std::vector<double> y;
    ASSERT_TRUE(Get(f.r(), BINOUT_TRHIST_PRESSURE, y, Param(2)));
    std::vector<double> a, b, c;
    Get(f.r(), 570, a, Param(2));
    Get(f.r(), 571, b, Param(2));
    Get(f.r(), 572, c, Param(2));
    ASSERT_EQ(y.size(), 3u);
    // The pressure is the negative mean of the three normal stresses: 3, 6 and 9 give -6. The
    // grouping of the sum matters for rounding, although EXPECT_DOUBLE_EQ tolerates a difference
    // of a few units in the last place.
    for (std::size_t i = 0; i < y.size(); ++i) EXPECT_DOUBLE_EQ(y[i], -((a[i] + b[i]) + c[i]) / 3.0);
    ASSERT_TRUE(Get(f.r(), BINOUT_RCFORC_RESULTANT_FORCE, y, Param(102)));
    Get(f.r(), 630, a, Param(102));
    Get(f.r(), 631, b, Param(102));
    Get(f.r(), 632, c, Param(102));
    // The resultant is the root of the summed squares, state by state: components 3, 4 and 12 give
    // 13.
    for (std::size_t i = 0; i < y.size(); ++i)
        EXPECT_DOUBLE_EQ(y[i], std::sqrt(a[i] * a[i] + b[i] * b[i] + c[i] * c[i]));
}

TEST_F(TypedFamily, CrossCheckWithNavigationCalls) {
    // The typed history equals what the public navigation calls give for the same selection.
    std::vector<double> typed, nav;
    ASSERT_TRUE(Get(f.r(), BINOUT_SECFORC_TOTAL_MOMENT, typed, Param(103)));
    BinoutReader& r = f.r();
    // The leading slash makes the path absolute, so it does not matter which directory the typed
    // query left current.
    ASSERT_TRUE(r.SetBranch("/secforc"));
    ASSERT_TRUE(r.SetId(103u));
    ASSERT_TRUE(r.SetComponent("total_moment"));
    ASSERT_TRUE(r.GetYArray(nav));
    EXPECT_EQ(typed, nav);
    std::vector<double> x;
    // The time query stays in secforc, so GetXArray can read the axis of the same branch without
    // another SetBranch.
    ASSERT_TRUE(Get(f.r(), BINOUT_SECFORC_TIME, typed));
    ASSERT_TRUE(r.GetXArray(x));
    EXPECT_EQ(typed, x);
}

}  // namespace
