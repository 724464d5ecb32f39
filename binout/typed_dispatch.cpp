// The typed query's dispatch: each range of BINOUT_DataType to its branch and reader.

#include "binout/binout_reader_imp.h"
#include "binout/typed_query.h"

namespace zqbinout {
namespace {

struct IdListOverride {
    int first;
    int last;
    const char* idName;
};

// Values whose id list is not their range's.
const IdListOverride kIdLists[] = {
    {BINOUT_ABSTAT_MAT_IDS_NUM, BINOUT_ABSTAT_MAT_IDS, "mat_ids"},
    {BINOUT_ABSTAT_PBM_PID_NUM, BINOUT_ABSTAT_PBM_PID, "pid"},
    {BINOUT_NODFOR_LEGEND_IDS_NUM, BINOUT_NODFOR_LEGEND_IDS, "legend_ids"},
    {BINOUT_SBTOUT_BELT_IDS_NUM, BINOUT_SBTOUT_BELT_IDS, "belt_ids"},
    {BINOUT_SBTOUT_RETRACTOR_IDS_NUM, BINOUT_SBTOUT_RETRACTOR_IDS, "retractor_ids"},
    {BINOUT_SBTOUT_SLIPRING_IDS_NUM, BINOUT_SBTOUT_SLIPRING_IDS, "slipring_ids"},
    {BINOUT_ICVOUT_ICV_ID_NUM, BINOUT_ICVOUT_ICV_ID, "ICV_ID."},
    {BINOUT_ICVOUT_ICV_PRESSURE, BINOUT_ICVOUT_ICV_VOLUME, "ICV_ID."},
};

using History = BinoutReaderImp::HistoryReader;
constexpr History kPlain = &BinoutReaderImp::ReadPlainHistory;
constexpr History kAbstatPbm = &BinoutReaderImp::ReadAbstatPbmHistory;
constexpr History kAbstatCpg = &BinoutReaderImp::ReadAbstatCpgHistory;
constexpr History kAbstatCpm = &BinoutReaderImp::ReadAbstatCpmHistory;
constexpr History kCpmSensor = &BinoutReaderImp::ReadCpmSensorHistory;
constexpr History kPgStat = &BinoutReaderImp::ReadPgStatHistory;
constexpr History kIdList = &BinoutReaderImp::ReadIdListHistory;
constexpr History kJoint = &BinoutReaderImp::ReadJointHistory;
constexpr History kRwforc = &BinoutReaderImp::ReadRwforcHistory;
constexpr History kFrequency = &BinoutReaderImp::ReadFrequencyHistory;
constexpr History kElout = &BinoutReaderImp::ReadEloutHistory;
constexpr History kEloutdet = &BinoutReaderImp::ReadEloutdetHistory;

struct TypeRange {
    int first;
    int last;
    const char* branch;  // generic ranges: the branch entered from the root
    const char* idName;  // generic ranges: the range's id list
    OwnReader own;       // own ranges: their reader
    bool eightDigits;    // states named d%08d unless the probe finds otherwise
    History history;     // the histories of the range's branch (an own reader may pick another)
};

const TypeRange kRanges[] = {
    {BINOUT_ABSTAT_STATE_NUM, BINOUT_ABSTAT_VOLUME, "abstat", "ids", nullptr, false, kPlain},
    {BINOUT_ABSTAT_PBM_STATE_NUM, BINOUT_ABSTAT_PBM_Z_FORCE_RESULTANT, "abstat_pbm", "ids", nullptr, false, kAbstatPbm},
    {BINOUT_ABSTAT_CPG_STATE_NUM, BINOUT_ABSTAT_CPG_PART_VFRATE, nullptr, nullptr, ReadAbstatCpg, false, kAbstatCpg},
    {BINOUT_ABSTAT_CPM_STATE_NUM, BINOUT_ABSTAT_CPM_TRANSE, nullptr, nullptr, ReadAbstatCpm, false, kAbstatCpm},
    {BINOUT_CPM_SENSOR_STATE_NUM, BINOUT_CPM_SENSOR_NPART, "cpm_sensor", "ids", nullptr, false, kCpmSensor},
    {BINOUT_PG_SENSOR_STATE_NUM, BINOUT_PG_SENSOR_NPART, "pg_sensor", "ids", nullptr, false, kPlain},
    {BINOUT_PG_STAT_STATE_NUM, BINOUT_PG_STAT_VALUE_42, nullptr, nullptr, ReadPgStat, false, kPgStat},
    {BINOUT_DISBOUT_STATE_NUM, BINOUT_DISBOUT_T_DIR_Z, "disbout", "nelb", nullptr, false, kIdList},
    {BINOUT_DEMFLOW_STATE_NUM, BINOUT_DEMFLOW_RESULTANT, "demflow", "ids", nullptr, true, kPlain},
    {BINOUT_DEMTRH_STATE_NUM, BINOUT_DEMTRH_PRES, "demtrh", "ids", nullptr, false, kPlain},
    {BINOUT_PBLAST_SENSOR_STATE_NUM, BINOUT_PBLAST_SENSOR_PRESSURE, "pblast_sensor", "ids", nullptr, false, kPlain},
    {BINOUT_PLLYOUT_STATE_NUM, BINOUT_PLLYOUT_WRAP_ANGLE, "pllyout", "ids", nullptr, false, kPlain},
    {BINOUT_SPHFLOW_STATE_NUM, BINOUT_SPHFLOW_RESULTANT, "sphflow", "ids", nullptr, true, kPlain},
    {BINOUT_SPHOUT_STATE_NUM, BINOUT_SPHOUT_ACT, "sphout", "ids", nullptr, false, kPlain},
    {BINOUT_TRALEH_STATE_NUM, BINOUT_TRALEH_HISTORY_VAR, "traleh", "ids", nullptr, false, kPlain},
    {BINOUT_NODFOR_STATE_NUM, BINOUT_NODFOR_Z_LOCAL, "nodfor", "ids", nullptr, false, kPlain},
    {BINOUT_NODOUT_STATE_NUM, BINOUT_NODOUT_Z_VELOCITY, "nodout", "ids", nullptr, false, kPlain},
    {BINOUT_NODOUTHF_STATE_NUM, BINOUT_NODOUTHF_Z_VELOCITY, "nodouthf", "ids", nullptr, false, kPlain},
    {BINOUT_ELOUT_STATE_NUM, BINOUT_ELOUT_HISTORY_VAR, nullptr, nullptr, ReadElout, false, kElout},
    {BINOUT_SSSTAT_STATE_NUM, BINOUT_SSSTAT_INERTIA_24, nullptr, nullptr, ReadSsstat, false, kPlain},
    {BINOUT_GLSTAT_STATE_NUM, BINOUT_GLSTAT_STONEWALL_ENERGY, "glstat", "ids", nullptr, false, kPlain},
    {BINOUT_DEFORC_STATE_NUM, BINOUT_DEFORC_Z_FORCE_2, "deforc", "ids", nullptr, false, kPlain},
    {BINOUT_MATSUM_STATE_NUM, BINOUT_MATSUM_Z_RBVELOCITY, "matsum", "ids", nullptr, false, kPlain},
    {BINOUT_TRHIST_STATE_NUM, BINOUT_TRHIST_PRESSURE, "trhist", "num_tracer", nullptr, false, kPlain},
    {BINOUT_TPRINT_STATE_NUM, BINOUT_TPRINT_NORM, nullptr, nullptr, ReadTprint, false, kPlain},
    {BINOUT_NCFORC_BRANCH_NUM, BINOUT_NCFORC_Z, nullptr, nullptr, ReadNcforc, false, kIdList},
    {BINOUT_RCFORC_ID_NUM, BINOUT_RCFORC_Z_MOMENT, "rcforc", "ids", nullptr, false, kPlain},
    {BINOUT_SECFORC_ID_NUM, BINOUT_SECFORC_AREA, "secforc", "ids", nullptr, false, kPlain},
    {BINOUT_DCFAIL_ID_NUM, BINOUT_DCFAIL_BENDING_MOMENT, "dcfail", "ids", nullptr, false, kPlain},
    {BINOUT_PRTUBE_ID_NUM, BINOUT_PRTUBE_DENSITY, "prtube", "nids", nullptr, false, kPlain},
    {BINOUT_GCEOUT_ID_NUM, BINOUT_GCEOUT_MOMENT_MAGNITUDE, "gceout", "ids", nullptr, false, kPlain},
    {BINOUT_DEFGEO_ID_NUM, BINOUT_DEFGEO_MAX_DISPLACEMENT, "defgeo", "ids", nullptr, false, kPlain},
    {BINOUT_DEM_RCFORC_ID_NUM, BINOUT_DEM_RCFORC_MASS, "dem_rcforc", "ids", nullptr, true, kPlain},
    {BINOUT_BRNGOUT_ID_NUM, BINOUT_BRNGOUT_BYL, "brngout", "brngid", nullptr, false, kPlain},
    {BINOUT_DBFSI_ID_NUM, BINOUT_DBFSI_PDT, "dbfsi", "ids", nullptr, false, kPlain},
    {BINOUT_SBTOUT_BELT_IDS_NUM, BINOUT_SBTOUT_RING_THET, "sbtout", "ids", nullptr, false, kPlain},
    {BINOUT_BNDOUT_STATE_NUM, BINOUT_BNDOUT_ETOTAL, nullptr, nullptr, ReadBndout, false, kPlain},
    {BINOUT_NBNDOUT_STATE_NUM, BINOUT_NBNDOUT_ETOTAL, nullptr, nullptr, ReadNbndout, false, kPlain},
    {BINOUT_JNTFORC_BRANCH_NUM, BINOUT_JNTFORC_BRANCHES, "jntforc", "ids", nullptr, false, kJoint},
    {BINOUT_JNTFORC_ID_NUM, BINOUT_JNTFORC_JOINT_ENERGY_3, nullptr, "ids", nullptr, false,
     kJoint},  // branch by id_kind, below
    {BINOUT_NODOUT_SSD_STATE_NUM, BINOUT_NODOUT_SSD_FREQUENCIES, "nodout_ssd", "ids", nullptr, false, kFrequency},
    {BINOUT_NODOUT_SSD_COMPONENT_NUM, BINOUT_NODOUT_SSD_MOD_CTR_UZ, nullptr, nullptr, ReadNodoutSsd, false, kFrequency},
    {BINOUT_NODOUT_PSD_STATE_NUM, BINOUT_NODOUT_PSD_Z_ACCL, "nodout_psd", "ids", nullptr, false, kFrequency},
    {BINOUT_NODOUT_SPCM_ID_NUM, BINOUT_NODOUT_SPCM_Z_ACCL, "nodout_spcm", "ids", nullptr, false, kFrequency},
    {BINOUT_RWFORC_STATE_NUM, BINOUT_RWFORC_Z_FORCE, nullptr, nullptr, ReadRwforc, false, kRwforc},
    {BINOUT_NODFOR_SSD_STATE_NUM, BINOUT_NODFOR_SSD_Z_TOTAL, nullptr, nullptr, ReadNodforSsd, false, kFrequency},
    {BINOUT_ELOUTDET_STATE_NUM, BINOUT_ELOUTDET_UPPER_EPS_ZX, nullptr, nullptr, ReadEloutdet, false, kEloutdet},
    {BINOUT_ELOUT_SSD_STATE_NUM, BINOUT_ELOUT_SSD_MOD_CTR_TORSION, nullptr, nullptr, ReadFrequencyElements, false,
     kFrequency},
    {BINOUT_ELOUT_PSD_STATE_NUM, BINOUT_ELOUT_PSD_AXIAL_STRAIN, nullptr, nullptr, ReadFrequencyElements, false,
     kFrequency},
    {BINOUT_ELOUT_SPCM_ID_NUM, BINOUT_ELOUT_SPCM_AXIAL_STRAIN, nullptr, nullptr, ReadFrequencyElements, false,
     kFrequency},
    {BINOUT_RBDOUT_STATE_NUM, BINOUT_RBDOUT_LOCAL_VZ, "rbdout", "ids", nullptr, false, kIdList},
    {BINOUT_SLEOUT_STATE_NUM, BINOUT_SLEOUT_TOTAL_SLAVE, "sleout", "ids", nullptr, false, kPlain},
    {BINOUT_SPCFORC_STATE_NUM, BINOUT_SPCFORC_Z_RESULTANT, nullptr, nullptr, ReadSpcforc, false, kPlain},
    {BINOUT_SWFORC_STATE_NUM, BINOUT_SWFORC_TORSION, "swforc", "ids", nullptr, false, kPlain},
    {BINOUT_CURVOUT_STATE_NUM, BINOUT_CURVOUT_VALUES, "curvout", "ids", nullptr, false, kPlain},
    {BINOUT_DBSENSOR_STATE_NUM, BINOUT_DBSENSOR_Z, "dbsensor", "ids", nullptr, false, kPlain},
    {BINOUT_DBBEMAC_STATE_NUM, BINOUT_DBBEMAC_SPL, "dbbemac", "ids", nullptr, false, kPlain},
    {BINOUT_ICVOUT_STATE_NUM, BINOUT_ICVOUT_ICV_VOLUME, "icvout", "ICVI_ID.", nullptr, false, kPlain},
    {BINOUT_SPHVICINITY_OUTPUT_NUM, BINOUT_SPHVICINITY_TOTAL_MASS, nullptr, nullptr, ReadSphvicinity, false, kPlain},
};

const TypeRange* RangeOf(int type) {
    for (const TypeRange& row : kRanges)
        if (type >= row.first && type <= row.last) return &row;
    return nullptr;
}

std::string IdListOf(const TypeRange& row, int type) {
    for (const IdListOverride& o : kIdLists)
        if (type >= o.first && type <= o.last) return o.idName;
    return row.idName;
}

// jntforc joint values: the sub-directory by id_kind; null for any other kind.
const char* JointBranch(int idKind) {
    switch (idKind) {
    case -1:
    case 34: return "jntforc/joints";
    case 35: return "jntforc/type0";
    case 36: return "jntforc/type1";
    default: return nullptr;
    }
}

bool Generic(BinoutReaderImp& r, const TypeRange& row, const char* branch, int type, const TypedTarget& dst,
             const BINOUT_Parameter& param) {
    if (row.eightDigits) r.SetStateDigits(8);
    return ReadBranchData(r, branch, type, dst, param, IdListOf(row, type));
}

}  // namespace

std::vector<GenericRange> GenericRanges() {
    std::vector<GenericRange> out;
    for (const TypeRange& row : kRanges)
        if (row.branch) out.push_back({row.first, row.last, row.branch, row.idName});
    return out;
}

bool GetTypedData(BinoutReaderImp& r, int type, char* dst, const BINOUT_Parameter& param) {
    const TypedTarget target(type, dst);
    if (!target.valid()) return false;  // outside 0-1292, 197, or no destination
    if (type == BINOUT_BRANCH_NUM || type == BINOUT_BRANCHES) {
        // The current directory: the root right after opening.
        std::vector<std::string> names;
        if (type == BINOUT_BRANCHES) return r.GetBranch(*target.Strings());
        r.GetBranch(names);
        return target.WriteCount(names.size());
    }
    const TypeRange* row = RangeOf(type);
    if (!row) return false;
    r.m_history = row->history;
    if (row->own) return row->own(r, type, target, param);
    if (type >= BINOUT_JNTFORC_ID_NUM && type <= BINOUT_JNTFORC_JOINT_ENERGY_3) {
        const char* branch = JointBranch(param.id_kind);
        return branch && Generic(r, *row, branch, type, target, param);
    }
    const bool answer = Generic(r, *row, row->branch, type, target, param);
    if (!answer && type >= BINOUT_DBFSI_MOUT && type <= BINOUT_DBFSI_FLUX) {
        // dbfsi stores either of two names for the same quantity.
        const int partner = (type % 2 == 1) ? type + 1 : type - 1;
        return ReadTableHistory(r, partner, *target.Doubles(), param);
    }
    return answer;
}

}  // namespace zqbinout
