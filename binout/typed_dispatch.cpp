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

// How the values of a range are read: a generic range by the branch it enters from the root and
// its id list, any other by its own reader.
struct Reading {
    const char* branch;  // generic ranges: the branch entered from the root
    const char* idName;  // generic ranges: the range's id list
    OwnReader own;       // own ranges: their reader
    bool eightDigits;    // states named d%08d unless the probe finds otherwise
    History history;     // the histories of the range's branch (an own reader may pick another)
};

// The reading of each range of binout_types.def, by the range's word; the ranges themselves
// are the file's.
namespace by_word {
constexpr Reading NONE{nullptr, nullptr, nullptr, false, nullptr};  // answered before any range
constexpr Reading ABSTAT{"abstat", "ids", nullptr, false, kPlain};
constexpr Reading ABSTAT_PBM{"abstat_pbm", "ids", nullptr, false, kAbstatPbm};
constexpr Reading ABSTAT_CPG{nullptr, nullptr, ReadAbstatCpg, false, kAbstatCpg};
constexpr Reading ABSTAT_CPM{nullptr, nullptr, ReadAbstatCpm, false, kAbstatCpm};
constexpr Reading CPM_SENSOR{"cpm_sensor", "ids", nullptr, false, kCpmSensor};
constexpr Reading PG_SENSOR{"pg_sensor", "ids", nullptr, false, kPlain};
constexpr Reading PG_STAT{nullptr, nullptr, ReadPgStat, false, kPgStat};
constexpr Reading DISBOUT{"disbout", "nelb", nullptr, false, kIdList};
constexpr Reading DEMFLOW{"demflow", "ids", nullptr, true, kPlain};
constexpr Reading DEMTRH{"demtrh", "ids", nullptr, false, kPlain};
constexpr Reading PBLAST_SENSOR{"pblast_sensor", "ids", nullptr, false, kPlain};
constexpr Reading PLLYOUT{"pllyout", "ids", nullptr, false, kPlain};
constexpr Reading SPHFLOW{"sphflow", "ids", nullptr, true, kPlain};
constexpr Reading SPHOUT{"sphout", "ids", nullptr, false, kPlain};
constexpr Reading TRALEH{"traleh", "ids", nullptr, false, kPlain};
constexpr Reading NODFOR{"nodfor", "ids", nullptr, false, kPlain};
constexpr Reading NODOUT{"nodout", "ids", nullptr, false, kPlain};
constexpr Reading NODOUTHF{"nodouthf", "ids", nullptr, false, kPlain};
constexpr Reading ELOUT{nullptr, nullptr, ReadElout, false, kElout};
constexpr Reading SSSTAT{nullptr, nullptr, ReadSsstat, false, kPlain};
constexpr Reading GLSTAT{"glstat", "ids", nullptr, false, kPlain};
constexpr Reading DEFORC{"deforc", "ids", nullptr, false, kPlain};
constexpr Reading MATSUM{"matsum", "ids", nullptr, false, kPlain};
constexpr Reading TRHIST{"trhist", "num_tracer", nullptr, false, kPlain};
constexpr Reading TPRINT{nullptr, nullptr, ReadTprint, false, kPlain};
constexpr Reading NCFORC{nullptr, nullptr, ReadNcforc, false, kIdList};
constexpr Reading RCFORC{"rcforc", "ids", nullptr, false, kPlain};
constexpr Reading SECFORC{"secforc", "ids", nullptr, false, kPlain};
constexpr Reading DCFAIL{"dcfail", "ids", nullptr, false, kPlain};
constexpr Reading PRTUBE{"prtube", "nids", nullptr, false, kPlain};
constexpr Reading GCEOUT{"gceout", "ids", nullptr, false, kPlain};
constexpr Reading DEFGEO{"defgeo", "ids", nullptr, false, kPlain};
constexpr Reading DEM_RCFORC{"dem_rcforc", "ids", nullptr, true, kPlain};
constexpr Reading BRNGOUT{"brngout", "brngid", nullptr, false, kPlain};
constexpr Reading DBFSI{"dbfsi", "ids", nullptr, false, kPlain};
constexpr Reading SBTOUT{"sbtout", "ids", nullptr, false, kPlain};
constexpr Reading BNDOUT{nullptr, nullptr, ReadBndout, false, kPlain};
constexpr Reading NBNDOUT{nullptr, nullptr, ReadNbndout, false, kPlain};
constexpr Reading JNTFORC{"jntforc", "ids", nullptr, false, kJoint};
constexpr Reading NODOUT_SSD{"nodout_ssd", "ids", nullptr, false, kFrequency};
constexpr Reading NODOUT_PSD{"nodout_psd", "ids", nullptr, false, kFrequency};
constexpr Reading NODOUT_SPCM{"nodout_spcm", "ids", nullptr, false, kFrequency};
constexpr Reading RWFORC{nullptr, nullptr, ReadRwforc, false, kRwforc};
constexpr Reading NODFOR_SSD{nullptr, nullptr, ReadNodforSsd, false, kFrequency};
constexpr Reading ELOUTDET{nullptr, nullptr, ReadEloutdet, false, kEloutdet};
constexpr Reading ELOUT_SSD{nullptr, nullptr, ReadFrequencyElements, false, kFrequency};
constexpr Reading ELOUT_PSD{nullptr, nullptr, ReadFrequencyElements, false, kFrequency};
constexpr Reading ELOUT_SPCM{nullptr, nullptr, ReadFrequencyElements, false, kFrequency};
constexpr Reading RBDOUT{"rbdout", "ids", nullptr, false, kIdList};
constexpr Reading SLEOUT{"sleout", "ids", nullptr, false, kPlain};
constexpr Reading SPCFORC{nullptr, nullptr, ReadSpcforc, false, kPlain};
constexpr Reading SWFORC{"swforc", "ids", nullptr, false, kPlain};
constexpr Reading CURVOUT{"curvout", "ids", nullptr, false, kPlain};
constexpr Reading DBSENSOR{"dbsensor", "ids", nullptr, false, kPlain};
constexpr Reading DBBEMAC{"dbbemac", "ids", nullptr, false, kPlain};
constexpr Reading ICVOUT{"icvout", "ICVI_ID.", nullptr, false, kPlain};
constexpr Reading SPHVICINITY{nullptr, nullptr, ReadSphvicinity, false, kPlain};
}  // namespace by_word

// Ranges whose values from `from` to the range's end are read otherwise than the ones before.
struct Tail {
    int from;
    Reading reading;
};
constexpr Tail kTails[] = {
    {BINOUT_JNTFORC_ID_NUM, {nullptr, "ids", nullptr, false, kJoint}},  // branch by id_kind, below
    {BINOUT_NODOUT_SSD_COMPONENT_NUM, {nullptr, nullptr, ReadNodoutSsd, false, kFrequency}},
};

struct TypeRange {
    int first;
    int last;
    const Reading* reading;
};

// The ranges of binout_types.def, each split where a tail starts.
std::vector<TypeRange> SplitRanges() {
#define X(value, name, role, component)
#define RANGE(first, last, word) {first, last, &by_word::word},
    const TypeRange whole[] = {
#include "binout/binout_types.def"
    };
#undef RANGE
#undef X
    std::vector<TypeRange> out;
    for (TypeRange range : whole) {
        for (const Tail& tail : kTails)
            if (tail.from > range.first && tail.from <= range.last) {
                out.push_back({range.first, tail.from - 1, range.reading});
                range = {tail.from, range.last, &tail.reading};
            }
        out.push_back(range);
    }
    return out;
}

const std::vector<TypeRange>& Ranges() {
    static const std::vector<TypeRange> ranges = SplitRanges();
    return ranges;
}

const TypeRange* RangeOf(int type) {
    for (const TypeRange& row : Ranges())
        if (type >= row.first && type <= row.last) return &row;
    return nullptr;
}

std::string IdListOf(const TypeRange& row, int type) {
    for (const IdListOverride& o : kIdLists)
        if (type >= o.first && type <= o.last) return o.idName;
    return row.reading->idName;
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
    if (row.reading->eightDigits) r.SetStateDigits(8);
    return ReadBranchData(r, branch, type, dst, param, IdListOf(row, type));
}

}  // namespace

std::vector<GenericRange> GenericRanges() {
    std::vector<GenericRange> out;
    for (const TypeRange& row : Ranges())
        if (row.reading->branch) out.push_back({row.first, row.last, row.reading->branch, row.reading->idName});
    return out;
}

bool GetTypedData(BinoutReaderImp& r, int type, char* dst, const BINOUT_Parameter& param) {
    const TypedTarget target(type, dst);
    if (!target.valid()) return false;  // outside 0-1292, 197, or no destination
    if (type == BINOUT_BRANCH_NUM || type == BINOUT_BRANCHES) {
        // The current directory: the root right after opening.
        std::vector<std::string> names;
        return target.Put(r.GetBranch(names), names);
    }
    const TypeRange* row = RangeOf(type);
    if (!row) return false;
    const Reading& how = *row->reading;
    r.m_history = how.history;
    if (how.own) return how.own(r, type, target, param);
    if (!how.branch) {
        // The jntforc joint values, the one tail without a branch of its own.
        const char* branch = JointBranch(param.id_kind);
        return branch && Generic(r, *row, branch, type, target, param);
    }
    const bool answer = Generic(r, *row, how.branch, type, target, param);
    if (!answer && type >= BINOUT_DBFSI_MOUT && type <= BINOUT_DBFSI_FLUX) {
        // dbfsi stores either of two names for the same quantity.
        const int partner = (type % 2 == 1) ? type + 1 : type - 1;
        return ReadTableHistory(r, partner, *target.Doubles(), param);
    }
    return answer;
}

}  // namespace zqbinout
