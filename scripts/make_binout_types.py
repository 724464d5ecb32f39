#!/usr/bin/env python3
"""Writes binout/binout_types.def: every typed-query value of a binout family with its enumerator
name, its role and, for a history, the component dataset it reads, and each branch range
(binout/typed_dispatch.cpp takes the ranges from it). The output is checked in; a test fails when
it is stale.

    scripts/make_binout_types.py > binout/binout_types.def
    scripts/make_binout_types.py --check binout/binout_types.def   # fails when the file is stale
"""
import re
import sys

SIX = ["STATE_NUM", "TIME", "ID_NUM", "IDS", "COMPONENT_NUM", "COMPONENTS"]
IDS_FIRST = ["ID_NUM", "IDS", "STATE_NUM", "TIME", "COMPONENT_NUM", "COMPONENTS"]

# (first, last, word, role words of the leading values); the values after them are histories
# unless SPECIAL names them.
RANGES = [
    (0, 1, "", ["BRANCH_NUM", "BRANCHES"]),
    (2, 28, "ABSTAT", SIX + ["MAT_IDS_NUM", "MAT_IDS"]),
    (29, 55, "ABSTAT_PBM", SIX + ["PID_NUM", "PID"]),
    (56, 86, "ABSTAT_CPG", SIX),
    (87, 120, "ABSTAT_CPM", SIX),
    (121, 137, "CPM_SENSOR", SIX),
    (138, 154, "PG_SENSOR", SIX),
    (155, 197, "PG_STAT", ["STATE_NUM", "TIME", "ID_NUM", "IDS", "PID_NUM", "PID", "CHAMBER_UID_NUM",
                           "CHAMBER_UID", "COMPONENT_NUM", "COMPONENTS", "PID_COMPONENT_NUM",
                           "PID_COMPONENTS", "CHAMBER_UID_COMPONENT_NUM", "CHAMBER_UID_COMPONENTS"]),
    (198, 224, "DISBOUT", SIX),
    (225, 233, "DEMFLOW", SIX),
    (234, 255, "DEMTRH", SIX),
    (256, 268, "PBLAST_SENSOR", SIX),
    (269, 278, "PLLYOUT", SIX),
    (279, 287, "SPHFLOW", SIX),
    (288, 312, "SPHOUT", SIX),
    (313, 334, "TRALEH", SIX),
    (335, 353, "NODFOR", ["STATE_NUM", "TIME", "ID_NUM", "IDS", "LEGEND_IDS_NUM", "LEGEND_IDS",
                          "COMPONENT_NUM", "COMPONENTS"]),
    (354, 380, "NODOUT", SIX),
    (381, 407, "NODOUTHF", SIX),
    (408, 445, "ELOUT", SIX + ["IPT_NUM", "IPTS", "NPL_NUM", "NPLS"]),
    (446, 485, "SSSTAT", ["STATE_NUM", "TIME", "SUBSYSTEM_NUM", "SUBSYSTEMS", "COMPONENT_NUM",
                          "COMPONENTS"]),
    (486, 520, "GLSTAT", ["STATE_NUM", "TIME", "COMPONENT_NUM", "COMPONENTS"]),
    (521, 538, "DEFORC", ["STATE_NUM", "TIME", "TRANSLATIONAL_NUM", "TRANSLATIONAL", "ROTATIONAL_NUM",
                          "ROTATIONAL", "COMPONENT_NUM", "COMPONENTS"]),
    (539, 556, "MATSUM", SIX),
    (557, 579, "TRHIST", ["STATE_NUM", "TIME", "TRACER_NUM", "TRACERS", "COMPONENT_NUM", "COMPONENTS"]),
    (580, 601, "TPRINT", ["STATE_NUM", "TIME", "ID_NUM", "MAT_IDS_NUM", "IDS", "MAT_IDS", "COMPONENT_NUM",
                          "MAT_IDS_COMPONENT_NUM", "COMPONENTS", "MAT_IDS_COMPONENTS"]),
    (602, 620, "NCFORC", ["BRANCH_NUM", "BRANCHES", "ID_NUM", "IDS", "S_ID_NUM", "S_IDS", "M_ID_NUM",
                          "M_IDS", "STATE_NUM", "TIME", "COMPONENT_NUM", "COMPONENTS"]),
    (621, 636, "RCFORC", IDS_FIRST),
    (637, 654, "SECFORC", IDS_FIRST),
    (655, 671, "DCFAIL", IDS_FIRST),
    (672, 681, "PRTUBE", IDS_FIRST),
    (682, 695, "GCEOUT", IDS_FIRST),
    (696, 705, "DEFGEO", IDS_FIRST),
    (706, 720, "DEM_RCFORC", IDS_FIRST),
    (721, 748, "BRNGOUT", IDS_FIRST),
    (749, 767, "DBFSI", IDS_FIRST),
    (768, 785, "SBTOUT", ["BELT_IDS_NUM", "BELT_IDS", "RETRACTOR_IDS_NUM", "RETRACTOR_IDS",
                          "SLIPRING_IDS_NUM", "SLIPRING_IDS", "STATE_NUM", "TIME", "COMPONENT_NUM",
                          "COMPONENTS"]),
    (786, 803, "BNDOUT", SIX),
    (804, 820, "NBNDOUT", SIX),
    (821, 883, "JNTFORC", ["BRANCH_NUM", "BRANCHES"] + IDS_FIRST),
    (884, 915, "NODOUT_SSD", ["STATE_NUM", "TIME", "ID_NUM", "IDS", "MODE_NUM", "FREQUENCIES",
                              "COMPONENT_NUM", "COMPONENTS"]),
    (916, 930, "NODOUT_PSD", SIX),
    (931, 943, "NODOUT_SPCM", ["ID_NUM", "IDS", "COMPONENT_NUM", "COMPONENTS"]),
    (944, 955, "RWFORC", ["STATE_NUM", "TIME", "ID_NUM", "IDS", "NODESET_NUM", "NODESETS",
                          "COMPONENT_NUM", "COMPONENTS"]),
    (956, 969, "NODFOR_SSD", ["STATE_NUM", "TIME", "NODE_ID_NUM", "NODE_ID", "GROUP_ID_NUM", "GROUP_ID",
                              "COMPONENT_NUM", "COMPONENTS"]),
    (970, 1022, "ELOUTDET", SIX + ["IPT_NUM", "IPTS", "NPL_NUM", "NPLS", "NQT_NUM", "NQTS"]),
    (1023, 1079, "ELOUT_SSD", ["STATE_NUM", "TIME", "ID_NUM", "IDS", "IPT_NUM", "IPTS", "MODE_NUM",
                               "FREQUENCIES", "COMPONENT_NUM", "COMPONENTS"]),
    (1080, 1122, "ELOUT_PSD", ["STATE_NUM", "TIME", "ID_NUM", "IDS", "IPT_NUM", "IPTS", "COMPONENT_NUM",
                               "COMPONENTS"]),
    (1123, 1145, "ELOUT_SPCM", ["ID_NUM", "IDS", "IPT_NUM", "IPTS", "COMPONENT_NUM", "COMPONENTS"]),
    (1146, 1199, "RBDOUT", SIX),
    (1200, 1213, "SLEOUT", SIX),
    (1214, 1234, "SPCFORC", ["STATE_NUM", "TIME", "FORCE_IDS_NUM", "FORCE_IDS", "SPC_IDS_NUM", "SPC_IDS",
                             "COMPONENT_NUM", "COMPONENTS"]),
    (1235, 1246, "SWFORC", SIX),
    (1247, 1253, "CURVOUT", SIX),
    (1254, 1265, "DBSENSOR", SIX),
    (1266, 1274, "DBBEMAC", ["STATE_NUM", "FREQUENCY", "ID_NUM", "IDS", "COMPONENT_NUM", "COMPONENTS"]),
    (1275, 1286, "ICVOUT", ["STATE_NUM", "TIME", "ICVI_ID_NUM", "ICVI_ID", "ICV_ID_NUM", "ICV_ID",
                            "COMPONENT_NUM", "COMPONENTS"]),
    (1287, 1292, "SPHVICINITY", ["OUTPUT_NUM", "OUTPUT_TIME", "ID_NUM", "IDS", "COUNT", "TOTAL_MASS"]),
]

# Values inside the history part of a range whose role word is not "a history".
SPECIAL = {197: None, 493: "WALL_NUM", 494: "WALLS", 334: "HISTORY_VAR", 445: "HISTORY_VAR", 579: "PRESSURE", 795: "RESULTANT",
           599: "MIN", 600: "MAX", 601: "NORM",
           1225: "MOMENT_IDS_NUM", 1226: "MOMENT_IDS", 1227: "SPC_MIDS_NUM", 1228: "SPC_MIDS"}
for k, element in zip(range(464, 486), [0, 1, 2, 3, 4, 5, 6, 8, 9] + list(range(12, 25))):
    SPECIAL[k] = "INERTIA_%d" % element
# Histories read as 32-bit integers, named after their component.
INT_HISTORIES = {262, 311, 312, 490, 491, 492, 629}
# Histories computed from other components, named after their component.
DERIVED_WITH_COMPONENT = {633}

# Role of each role word: what dst points to and how the generic reader serves it.
ROLE_OF = {
    "BRANCH_NUM": "BRANCH_NUM", "BRANCHES": "BRANCHES", "STATE_NUM": "STATE_NUM", "TIME": "TIME",
    "FREQUENCY": "FREQUENCY", "MODE_NUM": "MODE_NUM", "FREQUENCIES": "FREQUENCIES",
    "TRACER_NUM": "SERIAL_NUM", "TRACERS": "SERIALS", "WALL_NUM": "SERIAL_NUM", "WALLS": "SERIALS",
    "SUBSYSTEM_NUM": "SERIAL_NUM", "SUBSYSTEMS": "SERIALS",
    "TRANSLATIONAL_NUM": "SPRING_NUM", "TRANSLATIONAL": "SPRINGS",
    "ROTATIONAL_NUM": "SPRING_NUM", "ROTATIONAL": "SPRINGS",
    "IPT_NUM": "SELECTOR_NUM", "IPTS": "SELECTORS", "NPL_NUM": "SELECTOR_NUM", "NPLS": "SELECTORS",
    "NQT_NUM": "SELECTOR_NUM", "NQTS": "SELECTORS",
    "HISTORY_VAR": "HISTORY_VAR", "PRESSURE": "DERIVED", "RESULTANT": "DERIVED",
    "MIN": "REDUCTION", "MAX": "REDUCTION", "NORM": "REDUCTION",
    "OUTPUT_NUM": "OUTPUT_NUM", "OUTPUT_TIME": "OUTPUT_VALUES", "COUNT": "OUTPUT_VALUES",
    "TOTAL_MASS": "OUTPUT_VALUES",
}


def role_of(word):
    if word in ROLE_OF:
        return ROLE_OF[word]
    if word.startswith("INERTIA_"):
        return "RECORD"
    if word.endswith("_COMPONENT_NUM"):
        return "COMPONENT_NUM"
    if word.endswith("_COMPONENTS") or word == "COMPONENTS":
        return "COMPONENTS"
    if word == "COMPONENT_NUM":
        return "COMPONENT_NUM"
    if word.endswith("_NUM"):
        return "ID_NUM"
    return "IDS"


# Component datasets by branch: "first-last: names" runs, names in key order.
COMPONENTS = r"""
abstat | 19 | 10-28: "blocked_area", "unblocked_area", "leakage", "density", "dm_dt_in", "dm_dt_out", "dm_dt_outp", "dm_dt_outv", "dm_in", "dm_out", "dm_outp", "dm_outv", "gas_temp", "internal_energy", "pressure", "reaction", "surface_area", "total_mass", "volume"
abstat_pbm | 19 | 37-55: "air_inter_e", "air_trans_e", "detonation_product_inter_e", "detonation_product_trans_e", "outside_domain_inter_e", "outside_domain_trans_e", "pressure_air", "pressure_det_products", "pressure_resultant", "surface_area", "x_force_air", "x_force_det_products", "x_force_resultant", "y_force_air", "y_force_det_products", "y_force_resultant", "z_force_air", "z_force_det_products", "z_force_resultant"
abstat_cpg | 25 | 62-86: "area", "average_density", "average_energy", "average_kinetic_energy", "average_pressure", "exact_density", "exact_energy", "exact_mass", "exact_pressure", "exact_temperature", "nparticles", "volume", "work_atmospheric", "work_useful", "part_areas", "part_forces_x", "part_forces_y", "part_forces_z", "part_heat_transfer", "part_heat_transfer_rate", "part_leakage", "part_mfrate", "part_pstat", "part_state", "part_vfrate"
abstat_cpm | 28 | 93-120: "volume", "pressure", "internal_energy", "dm_dt_in", "density", "dm_dt_out", "total_mass", "gas_temp", "surface_area", "reaction", "pres_particle", "inflator_e", "Trans_ke", "por_leak", "vent_leak", "area_tot", "area_unblocked", "temperature", "pres+", "pres-", "heat_convection", "enhance_vent", "leak_energy", "part_temp", "por_volume", "nt_species", "num_particle", "transE"
cpm_sensor | 11 | 127-137: "ave_velx", "ave_vely", "ave_velz", "ave_velr", "temp", "rho", "pressure", "sensor_x", "sensor_y", "sensor_z", "npart"
pg_sensor | 11 | 144-154: "ave_velx", "ave_vely", "ave_velz", "ave_velr", "temp", "rho", "pressure", "sensor_x", "sensor_y", "sensor_z", "npart"
pg_stat | 28 | 169-196: "pressure", "por_leak", "vent_leak", "area_tot", "area_unblocked", "temperature", "pres+", "pres-", "volume", "pressure", "internal_energy", "dm_dt_in", "density", "dm_dt_out", "total_mass", "gas_temp", "surface_area", "reaction", "volume", "pressure", "internal_energy", "dm_dt_in", "density", "dm_dt_out", "total_mass", "gas_temp", "surface_area", "reaction"
disbout | 21 | 204-224: "r_dis_axial", "r_dis_ns", "r_dis_nt", "axial_rot", "rot_s", "rot_t", "rslt_axial", "rslt_ns", "rslt_nt", "torsion", "moment_s", "moment_t", "axial_x", "axial_y", "axial_z", "s_dir_x", "s_dir_y", "s_dir_z", "t_dir_x", "t_dir_y", "t_dir_z"
demflow | 3 | 231-233: "mflow+", "mflow-", "resultant"
demtrh | 16 | 240-255: "x", "y", "z", "vx", "vy", "vz", "sx", "sy", "sz", "sxy", "syz", "szx", "por", "v_ro", "coord#", "pres"
pblast_sensor | 7 | 262-268: "counts", "x", "y", "z", "temperature", "density", "pressure"
pllyout | 4 | 275-278: "slip", "slip_rate", "force", "wrap_angle"
sphflow | 3 | 285-287: "mflow+", "mflow-", "resultant"
sphout | 19 | 294-312: "sig_xx", "sig_yy", "sig_zz", "sig_xy", "sig_yz", "sig_zx", "eps_xx", "eps_yy", "eps_zz", "eps_xy", "eps_yz", "eps_zx", "density", "smooth", "yield", "effsg", "temperature", "neigh", "act"
traleh | 15 | 319-333: "x", "y", "z", "vx", "vy", "vz", "sx", "sy", "sz", "sxy", "syz", "szx", "efp", "rho", "rvol"
nodfor | 11 | 343-353: "energy", "x_force", "y_force", "z_force", "etotal", "x_total", "y_total", "z_total", "x_local", "y_local", "z_local"
nodout | 21 | 360-380: "rx_acceleration", "rx_displacement", "rx_velocity", "ry_acceleration", "ry_displacement", "ry_velocity", "rz_acceleration", "rz_displacement", "rz_velocity", "x_acceleration", "x_coordinate", "x_displacement", "x_velocity", "y_acceleration", "y_coordinate", "y_displacement", "y_velocity", "z_acceleration", "z_coordinate", "z_displacement", "z_velocity"
nodouthf | 21 | 387-407: "rx_acceleration", "rx_displacement", "rx_velocity", "ry_acceleration", "ry_displacement", "ry_velocity", "rz_acceleration", "rz_displacement", "rz_velocity", "x_acceleration", "x_coordinate", "x_displacement", "x_velocity", "y_acceleration", "y_coordinate", "y_displacement", "y_velocity", "z_acceleration", "z_coordinate", "z_displacement", "z_velocity"
elout | 27 | 418-444: "sig_xx", "sig_yy", "sig_zz", "sig_xy", "sig_yz", "sig_zx", "yield", "effsg", "plastic_strain", "eps_xx", "eps_yy", "eps_zz", "eps_xy", "eps_yz", "eps_zx", "axial", "shear_s", "shear_t", "moment_s", "moment_t", "torsion", "coef_length", "visc_force", "sigma_11", "sigma_12", "sigma_31", "plastic_eps"
ssstat | 12 | 452-463: "time_step", "kin_energy_g", "int_energy_g", "hgl_energy_g", "kinetic_energy", "internal_energy", "hourglass_energy", "x_momentum", "y_momentum", "z_momentum", "kinetic_energy_ratios", "internal_energy_ratios"
glstat | 29 | 490-492: "number_of_nodes", "number_of_elements", "nzc"; 495-520: "time_step", "kinetic_energy", "internal_energy", "rb_stopper_energy", "spring_and_damper_energy", "joint_internal_energy", "hourglass_energy", "system_damping_energy", "sliding_interface_energy", "external_work", "eroded_kinetic_energy", "eroded_internal_energy", "eroded_hourglass_energy", "total_energy", "energy_ratio", "energy_ratio_wo_eroded", "global_x_velocity", "global_y_velocity", "global_z_velocity", "added_mass", "percent_increase", "total_mass", "x_mass_center", "y_mass_center", "z_mass_center", "stonewall_energy"
deforc | 10 | 529-538: "displacement", "resultant_force", "x_force", "y_force", "z_force", "displacement", "resultant_force", "x_force", "y_force", "z_force"
matsum | 12 | 545-556: "internal_energy", "kinetic_energy", "eroded_internal_energy", "eroded_kinetic_energy", "mass", "hourglass_energy", "x_momentum", "y_momentum", "z_momentum", "x_rbvelocity", "y_rbvelocity", "z_rbvelocity"
trhist | 16 | 563-578: "fiop", "x", "y", "z", "vx", "vy", "vz", "sx", "sy", "sz", "sxy", "syz", "szx", "efp", "rvl", "rho"
tprint | 9 | 590-598: "temperature", "x_flux", "y_flux", "z_flux", "t_top", "t_bottom", "average part temperature", "energy change", "heat generated"
ncforc | 7 | 614-620: "x_force", "y_force", "z_force", "pressure", "x", "y", "z"
rcforc | 10 | 627-636: "mass", "tie_area", "tie_count", "x_force", "y_force", "z_force", "resultant_force", "x_moment", "y_moment", "z_moment"
secforc | 12 | 643-654: "x_force", "y_force", "z_force", "total_force", "x_moment", "y_moment", "z_moment", "total_moment", "x_centroid", "y_centroid", "z_centroid", "area"
dcfail | 11 | 661-671: "area", "bending_term", "effective_strain_rate", "failure_function", "normal_term", "shear_term", "area_sol", "axial_force", "shear_force", "torsional_moment", "bending_moment"
prtube | 4 | 678-681: "area", "pressure", "velocity", "density"
gceout | 8 | 688-695: "x_force", "y_force", "z_force", "x_moment", "y_moment", "z_moment", "force_magnitude", "moment_magnitude"
defgeo | 4 | 702-705: "x_displacement", "y_displacement", "z_displacement", "max_displacement"
dem_rcforc | 9 | 712-720: "x_force", "y_force", "z_force", "total_f", "x_moment", "y_moment", "z_moment", "total_m", "mass"
brngout | 22 | 727-748: "ffxg", "ffyg", "ffzg", "fmxg", "fmyg", "fmzg", "ffx", "ffy", "ffz", "fmx", "fmy", "dxg", "dyg", "dzg", "axg", "ayg", "azg", "dxl", "dyl", "dzl", "bxl", "byl"
dbfsi | 13 | 755-767: "fx", "fy", "fz", "pres", "mout", "pleak", "obsolete", "flux", "gx", "gy", "gz", "Ptmp", "PDt"
sbtout | 8 | 778-785: "belt_force", "belt_length", "retractor_force", "retractor_pull_out", "ring_slip", "ring_fb1", "ring_fb2", "ring_thet"
bndout | 11 | 792-794: "x_force", "y_force", "z_force"; 796-803: "energy", "xmoment", "ymoment", "zmoment", "x_total", "y_total", "z_total", "etotal"
nbndout | 11 | 810-820: "x_force", "y_force", "z_force", "energy", "xmoment", "ymoment", "zmoment", "x_total", "y_total", "z_total", "etotal"
jntforc | 55 | 829-883: "x_force", "y_force", "z_force", "x_moment", "y_moment", "z_moment", "resultant_force", "resultant_moment", "energy", "phi_degrees", "theta_degrees", "psi_degrees", "d(phi)_dt", "d(theta)_dt", "d(psi)_dt", "phi_moment_stiffness", "phi_moment_damping", "phi_moment_total", "theta_moment_stiffness", "theta_moment_damping", "theta_moment_total", "psi_moment_stiffness", "psi_moment_damping", "psi_moment_total", "joint_energy", "alpha_degrees", "d(alpha)_dt", "gamma_degrees", "d(gamma)_dt", "beta_degrees", "d(beta)_dt", "alpha_moment_stiffness", "alpha_moment_damping", "alpha_moment_total", "gamma_scale_factor", "beta_moment_stiffness", "beta_moment_damping", "beta_moment_total", "joint_energy", "joint_extra1", "joint_extra2", "alpha_degrees", "d(alpha)_dt", "gamma_degrees", "d(gamma)_dt", "beta_degrees", "d(beta)_dt", "alpha_moment_stiffness", "alpha_moment_damping", "alpha_moment_total", "gamma_scale_factor", "beta_moment_stiffness", "beta_moment_damping", "beta_moment_total", "joint_energy"
nodout_ssd | 24 | 892-915: "translational-x-disp", "translational-x-vel", "translational-x-accl", "translational-y-disp", "translational-y-vel", "translational-y-accl", "translational-z-disp", "translational-z-vel", "translational-z-accl", "rotational-x-disp", "rotational-x-vel", "rotational-x-accl", "rotational-y-disp", "rotational-y-vel", "rotational-y-accl", "rotational-z-disp", "rotational-z-vel", "rotational-z-accl", "mod_ctr_rx", "mod_ctr_ry", "mod_ctr_rz", "mod_ctr_ux", "mod_ctr_uy", "mod_ctr_uz"
nodout_psd | 9 | 922-930: "x-disp", "y-disp", "z-disp", "x-vel", "y-vel", "z-vel", "x-accl", "y-accl", "z-accl"
nodout_spcm | 9 | 935-943: "x-disp", "x-vel", "x-accl", "y-disp", "y-vel", "y-accl", "z-disp", "z-vel", "z-accl"
rwforc | 4 | 952-955: "normal_force", "x_force", "y_force", "z_force"
nodfor_ssd | 6 | 964-969: "x-force", "y-force", "z-force", "x-total", "y-total", "z-total"
eloutdet | 41 | 982-1022: "effsg", "eps_xx", "eps_xy", "eps_yy", "eps_yz", "eps_zx", "eps_zz", "sig_xx", "sig_xy", "sig_yy", "sig_yz", "sig_zx", "sig_zz", "yield", "plastic_strain", "lower_sig_xx", "lower_sig_yy", "lower_sig_zz", "lower_sig_xy", "lower_sig_yz", "lower_sig_zx", "lower_yield", "upper_sig_xx", "upper_sig_yy", "upper_sig_zz", "upper_sig_xy", "upper_sig_yz", "upper_sig_zx", "upper_yield", "lower_eps_xx", "lower_eps_yy", "lower_eps_zz", "lower_eps_xy", "lower_eps_yz", "lower_eps_zx", "upper_eps_xx", "upper_eps_yy", "upper_eps_zz", "upper_eps_xy", "upper_eps_yz", "upper_eps_zx"
elout_ssd | 47 | 1033-1079: "sig_xx", "sig_yy", "sig_zz", "sig_xy", "sig_yz", "sig_zx", "eps_xx", "eps_yy", "eps_zz", "eps_xy", "eps_yz", "eps_zx", "lower_eps_xx", "lower_eps_yy", "lower_eps_zz", "lower_eps_xy", "lower_eps_yz", "lower_eps_zx", "upper_eps_xx", "upper_eps_yy", "upper_eps_zz", "upper_eps_xy", "upper_eps_yz", "upper_eps_zx", "axial", "shear_s", "shear_t", "moment_s", "moment_t", "torsion", "sigma_11", "sigma_12", "sigma_31", "plastic_eps", "axial_strain", "mod_ctr_sxx", "mod_ctr_syy", "mod_ctr_szz", "mod_ctr_sxy", "mod_ctr_syz", "mod_ctr_szx", "mod_ctr_axial", "mod_ctr_shears", "mod_ctr_sheart", "mod_ctr_moments", "mod_ctr_momentt", "mod_ctr_torsion"
elout_psd | 35 | 1088-1122: "sig_xx", "sig_yy", "sig_zz", "sig_xy", "sig_yz", "sig_zx", "eps_xx", "eps_yy", "eps_zz", "eps_xy", "eps_yz", "eps_zx", "lower_eps_xx", "lower_eps_yy", "lower_eps_zz", "lower_eps_xy", "lower_eps_yz", "lower_eps_zx", "upper_eps_xx", "upper_eps_yy", "upper_eps_zz", "upper_eps_xy", "upper_eps_yz", "upper_eps_zx", "axial", "shear_s", "shear_t", "moment_s", "moment_t", "torsion", "sigma_11", "sigma_12", "sigma_31", "plastic_eps", "axial_strain"
elout_spcm | 17 | 1129-1145: "sig_xx", "sig_yy", "sig_zz", "sig_xy", "sig_yz", "sig_zx", "axial", "shear_s", "shear_t", "moment_s", "moment_t", "torsion", "sigma_11", "sigma_12", "sigma_31", "plastic_eps", "axial_strain"
rbdout | 48 | 1152-1199: "dircos_11", "dircos_12", "dircos_13", "dircos_21", "dircos_22", "dircos_23", "dircos_31", "dircos_32", "dircos_33", "global_ax", "global_ay", "global_az", "global_dx", "global_dy", "global_dz", "global_rax", "global_ray", "global_raz", "global_rdx", "global_rdy", "global_rdz", "global_rvx", "global_rvy", "global_rvz", "global_vx", "global_vy", "global_vz", "global_x", "global_y", "global_z", "local_ax", "local_ay", "local_az", "local_dx", "local_dy", "local_dz", "local_rax", "local_ray", "local_raz", "local_rdx", "local_rdy", "local_rdz", "local_rvx", "local_rvy", "local_rvz", "local_vx", "local_vy", "local_vz"
sleout | 8 | 1206-1213: "friction_energy", "master", "slave", "slave+master", "total_energy", "total_friction", "total_master", "total_slave"
spcforc | 9 | 1222-1224: "x_force", "y_force", "z_force"; 1229-1234: "x_moment", "y_moment", "z_moment", "x_resultant", "y_resultant", "z_resultant"
swforc | 6 | 1241-1246: "axial", "failure", "length", "resultant_moment", "shear", "torsion"
curvout | 1 | 1253: "values"
dbsensor | 6 | 1260-1265: "pressure", "solid_id", "temperature", "x", "y", "z"
dbbemac | 3 | 1272-1274: "freq", "pres", "spl"
icvout | 4 | 1283-1286: "ICVI_Area", "ICVI_flow_rate", "ICV_Pressure", "ICV_Volume"
sphvicinity | 0 | none: 1287-1292 are read by their own reader
"""


def components():
    table = {}
    for line in COMPONENTS.strip().splitlines():
        _, count, runs = [part.strip() for part in line.split("|", 2)]
        found = 0
        for run in re.finditer(r"(\d+)(?:-(\d+))?: ((?:\"[^\"]*\"(?:, )?)+)", runs):
            first = int(run.group(1))
            last = int(run.group(2) or first)
            names = re.findall(r"\"([^\"]*)\"", run.group(3))
            if len(names) != last - first + 1:
                sys.exit("run %d-%d holds %d names" % (first, last, len(names)))
            for key, name in zip(range(first, last + 1), names):
                if key in table:
                    sys.exit("key %d twice" % key)
                table[key] = name
            found += len(names)
        if found != int(count):
            sys.exit("%s: %d names, %s expected" % (line.split("|")[0], found, count))
    return table


def spelled(name):
    """Enumerator spelling of a component name."""
    suffix = ""
    for end, word in (("+", "_PLUS"), ("-", "_MINUS"), ("#", "_NUM")):
        if name.endswith(end):
            name, suffix = name[:-1], word
            break
    return re.sub(r"[^A-Za-z0-9]+", "_", name).strip("_").upper() + suffix


def main():
    table = components()
    out = ["// Written by scripts/make_binout_types.py; do not edit.",
           "// X(value, NAME, ROLE, component): every typed-query value of a binout family, the",
           "// enumerator name after BINOUT_, its role, and the component dataset a history reads.",
           "// RANGE(first, last, WORD) closes each branch range."]
    expected = 0
    for first, last, word, lead in RANGES:
        if first != expected:
            sys.exit("range %d-%d does not follow %d" % (first, last, expected - 1))
        expected = last + 1
        seen = {}
        out.append("RANGE(%d, %d, %s)" % (first, last, word or "NONE"))
        for value in range(first, last + 1):
            component = table.get(value, "")
            offset = value - first
            if offset < len(lead):
                role_word, role = lead[offset], role_of(lead[offset])
            elif value in SPECIAL:
                role_word = SPECIAL[value]
                role = role_of(role_word) if role_word else "NONE"
                if role_word is None:
                    role_word = "VALUE_%d" % offset
            elif component:
                role_word = spelled(component)
                role = ("INT_HISTORY" if value in INT_HISTORIES else
                        "DERIVED" if value in DERIVED_WITH_COMPONENT else "HISTORY")
            else:
                sys.exit("value %d has no role" % value)
            if role not in ("HISTORY", "INT_HISTORY", "DERIVED") and component and value not in (633,):
                sys.exit("value %d has a component but role %s" % (value, role))
            seen[role_word] = seen.get(role_word, 0) + 1
            if seen[role_word] > 1:
                role_word += "_%d" % seen[role_word]
            name = (word + "_" if word else "") + role_word
            out.append("X(%d, %s, %s, \"%s\")" % (value, name, role, component))
    if expected != 1293:
        sys.exit("ranges end at %d" % (expected - 1))
    text = "\n".join(out) + "\n"
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        with open(sys.argv[2]) as f:
            if f.read() != text:
                sys.exit("%s is stale: run scripts/make_binout_types.py > %s" % (sys.argv[2], sys.argv[2]))
        return
    sys.stdout.write(text)


if __name__ == "__main__":
    main()
