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
    {8, 9, "mat_ids"},         {35, 36, "pid"},           {339, 340, "legend_ids"},
    {768, 769, "belt_ids"},    {770, 771, "retractor_ids"}, {772, 773, "slipring_ids"},
    {1279, 1280, "ICV_ID."},   {1285, 1286, "ICV_ID."},
};

struct TypeRange {
    int first;
    int last;
    const char* branch;   // generic ranges: the branch entered from the root
    const char* idName;   // generic ranges: the range's id list
    OwnReader own;        // own ranges: their reader
    bool eightDigits;     // states named d%08d unless the probe finds otherwise
};

const TypeRange kRanges[] = {
    {2, 28, "abstat", "ids", nullptr, false},
    {29, 55, "abstat_pbm", "ids", nullptr, false},
    {56, 86, nullptr, nullptr, ReadAbstatCpg, false},
    {87, 120, nullptr, nullptr, ReadAbstatCpm, false},
    {121, 137, "cpm_sensor", "ids", nullptr, false},
    {138, 154, "pg_sensor", "ids", nullptr, false},
    {155, 197, nullptr, nullptr, ReadPgStat, false},
    {198, 224, "disbout", "nelb", nullptr, false},
    {225, 233, "demflow", "ids", nullptr, true},
    {234, 255, "demtrh", "ids", nullptr, false},
    {256, 268, "pblast_sensor", "ids", nullptr, false},
    {269, 278, "pllyout", "ids", nullptr, false},
    {279, 287, "sphflow", "ids", nullptr, true},
    {288, 312, "sphout", "ids", nullptr, false},
    {313, 334, "traleh", "ids", nullptr, false},
    {335, 353, "nodfor", "ids", nullptr, false},
    {354, 380, "nodout", "ids", nullptr, false},
    {381, 407, "nodouthf", "ids", nullptr, false},
    {408, 445, nullptr, nullptr, ReadElout, false},
    {446, 485, nullptr, nullptr, ReadSsstat, false},
    {486, 520, "glstat", "ids", nullptr, false},
    {521, 538, "deforc", "ids", nullptr, false},
    {539, 556, "matsum", "ids", nullptr, false},
    {557, 579, "trhist", "num_tracer", nullptr, false},
    {580, 601, nullptr, nullptr, ReadTprint, false},
    {602, 620, nullptr, nullptr, ReadNcforc, false},
    {621, 636, "rcforc", "ids", nullptr, false},
    {637, 654, "secforc", "ids", nullptr, false},
    {655, 671, "dcfail", "ids", nullptr, false},
    {672, 681, "prtube", "nids", nullptr, false},
    {682, 695, "gceout", "ids", nullptr, false},
    {696, 705, "defgeo", "ids", nullptr, false},
    {706, 720, "dem_rcforc", "ids", nullptr, true},
    {721, 748, "brngout", "brngid", nullptr, false},
    {749, 767, "dbfsi", "ids", nullptr, false},
    {768, 785, "sbtout", "ids", nullptr, false},
    {786, 803, nullptr, nullptr, ReadBndout, false},
    {804, 820, nullptr, nullptr, ReadNbndout, false},
    {821, 822, "jntforc", "ids", nullptr, false},
    {823, 883, nullptr, "ids", nullptr, false}, // branch by id_kind, below
    {884, 889, "nodout_ssd", "ids", nullptr, false},
    {890, 915, nullptr, nullptr, ReadNodoutSsd, false},
    {916, 930, "nodout_psd", "ids", nullptr, false},
    {931, 943, "nodout_spcm", "ids", nullptr, false},
    {944, 955, nullptr, nullptr, ReadRwforc, false},
    {956, 969, nullptr, nullptr, ReadNodforSsd, false},
    {970, 1022, nullptr, nullptr, ReadEloutdet, false},
    {1023, 1079, nullptr, nullptr, ReadFrequencyElements, false},
    {1080, 1122, nullptr, nullptr, ReadFrequencyElements, false},
    {1123, 1145, nullptr, nullptr, ReadFrequencyElements, false},
    {1146, 1199, "rbdout", "ids", nullptr, false},
    {1200, 1213, "sleout", "ids", nullptr, false},
    {1214, 1234, nullptr, nullptr, ReadSpcforc, false},
    {1235, 1246, "swforc", "ids", nullptr, false},
    {1247, 1253, "curvout", "ids", nullptr, false},
    {1254, 1265, "dbsensor", "ids", nullptr, false},
    {1266, 1274, "dbbemac", "ids", nullptr, false},
    {1275, 1286, "icvout", "ICVI_ID.", nullptr, false},
    {1287, 1292, nullptr, nullptr, ReadSphvicinity, false},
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
    if (row->own) return row->own(r, type, target, param);
    if (type >= 823 && type <= 883) {
        const char* branch = JointBranch(param.id_kind);
        return branch && Generic(r, *row, branch, type, target, param);
    }
    const bool answer = Generic(r, *row, row->branch, type, target, param);
    if (!answer && type >= 759 && type <= 762) {
        // dbfsi stores either of two names for the same quantity.
        const int partner = (type % 2 == 1) ? type + 1 : type - 1;
        return ReadTableHistory(r, partner, *target.Doubles(), param);
    }
    return answer;
}

}  // namespace zqbinout
