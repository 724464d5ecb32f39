#include <zqreader/exceptions.h>
#include <zqreader/readerimp.h>
#include <zqreader/tool.h>

#include "v7plotreader_cxx/datatype_names.h"

#include <array>
#include <cstdint>

namespace {

// Count type that sizes each data type: (first, last, count type) ranges. Types in no range, and
// the combined types handled in GetDataLength, are not sized.
struct CountRange {
    int first;
    int last;
    int countType;
};

constexpr CountRange kCountRanges[] = {
    {192, 192, 191},
    {516, 576, 191},
    {200, 200, 199},
    {203, 203, 201},
    {214, 234, 213},
    {577, 577, 213},
    {688, 693, 213},
    {738, 743, 213},
    {746, 748, 213},
    {750, 765, 213},
    {238, 257, 236},
    {261, 261, 236},
    {266, 269, 236},
    {363, 363, 236},
    {579, 579, 236},
    {694, 696, 236},
    {714, 719, 236},
    {774, 777, 236},
    {263, 263, 262},
    {265, 265, 264},
    {272, 289, 270},
    {293, 297, 270},
    {364, 364, 270},
    {580, 580, 270},
    {697, 699, 270},
    {720, 725, 270},
    {300, 314, 298},
    {318, 318, 298},
    {366, 366, 298},
    {581, 581, 298},
    {700, 710, 298},
    {726, 731, 298},
    {321, 343, 319},
    {345, 353, 319},
    {356, 360, 319},
    {365, 365, 319},
    {578, 578, 319},
    {711, 713, 319},
    {732, 737, 319},
    {768, 770, 319},
    {778, 781, 319},
    {370, 391, 367},
    {407, 407, 396},
    {408, 408, 398},
    {400, 400, 399},
    {402, 402, 401},
    {404, 404, 403},
    {406, 406, 405},
    {414, 414, 410},
    {420, 420, 410},
    {417, 417, 411},
    {413, 413, 412},
    {416, 416, 415},
    {419, 419, 418},
    {425, 426, 421},
    {427, 428, 423},
    {430, 430, 424},
    {429, 429, 428},
    {434, 434, 431},
    {437, 438, 431},
    {435, 435, 432},
    {436, 436, 433},
    {452, 452, 451},
    {455, 455, 451},
    {454, 454, 453},
    {457, 457, 456},
    {462, 464, 456},
    {466, 466, 465},
    {472, 472, 471},
    {511, 511, 471},
    {474, 474, 473},
    {476, 478, 475},
    {490, 492, 475},
    {513, 513, 475},
    {480, 480, 479},
    {512, 512, 479},
    {489, 489, 483},
    {493, 493, 484},
    {494, 494, 485},
    {498, 498, 486},
    {500, 500, 487},
    {495, 495, 488},
    {448, 449, 509},
    {583, 583, 582},
    {585, 592, 584},
    {594, 595, 593},
    {600, 613, 593},
    {597, 597, 596},
    {599, 599, 598},
    {615, 615, 614},
    {617, 617, 616},
    {619, 626, 618},
    {628, 637, 627},
    {639, 639, 638},
    {641, 648, 640},
    {650, 658, 649},
    {660, 660, 659},
    {662, 669, 661},
    {671, 685, 670},
    {687, 687, 686},
    {745, 745, 744},
    {767, 767, 766},
    {773, 773, 772},
    {783, 783, 782},
    {804, 807, 782},
    {813, 816, 782},
    {822, 833, 782},
    {839, 849, 782},
    {789, 789, 788},
    {792, 792, 790},
    {800, 801, 799},
    {803, 803, 802},
    {809, 810, 808},
    {812, 812, 811},
    {818, 819, 817},
    {821, 821, 820},
    {835, 836, 834},
    {838, 838, 837},
    {853, 853, 852},
    {856, 856, 855},
    {858, 858, 857},
    {860, 860, 859},
    {862, 862, 861},
    {864, 864, 863},
    {866, 866, 865},
    {868, 868, 867},
    {870, 870, 869},
    {872, 872, 871},
    {874, 874, 873},
    {876, 876, 875},
    {878, 878, 877},
    {880, 880, 879},
    {882, 882, 881},
    {884, 884, 883},
    {886, 886, 885},
    {888, 888, 887},
    {890, 890, 889},
    {892, 892, 891},
    {894, 894, 893},
    {896, 896, 895},
    {900, 900, 898},
};

constexpr std::array<std::int16_t, zqreader::kDataTypeCount> BuildCountTypes() {
    std::array<std::int16_t, zqreader::kDataTypeCount> table{};
    for (auto& entry : table) entry = -1;
    for (const CountRange& range : kCountRanges)
        for (int type = range.first; type <= range.last; ++type) table[type] = static_cast<std::int16_t>(range.countType);
    return table;
}

constexpr std::array<std::int16_t, zqreader::kDataTypeCount> kCountTypes = BuildCountTypes();

// Token after the prefix (the element class word where there is one).
int KindOfToken(const std::string& token) {
    if (token == "NODE") return V7plotReaderTool::kElementNode;
    if (token == "BEAM") return V7plotReaderTool::kElementBeam;
    if (token == "SHELL") return V7plotReaderTool::kElementShell;
    if (token == "TSHELL") return V7plotReaderTool::kElementTshell;
    if (token == "SOLID") return V7plotReaderTool::kElementSolid;
    if (token == "SPH") return V7plotReaderTool::kElementSph;
    return V7plotReaderTool::kElementNone;
}

}  // namespace

V7plotReaderTool::V7plotReaderTool() = default;

V7plotReaderTool::~V7plotReaderTool() = default;

const std::unordered_map<int, std::string>& V7plotReaderTool::GetTypeNames() const {
    static const std::unordered_map<int, std::string> names = [] {
        std::unordered_map<int, std::string> built;
        for (int value = 0; value < zqreader::kDataTypeCount; ++value) {
            const char* name = zqreader::DataTypeName(value);
            if (name[0] != '\0') built.emplace(value, name);
        }
        return built;
    }();
    return names;
}

std::string V7plotReaderTool::GetTypeName(V7P_DataType type) const { return zqreader::DataTypeName(type); }

int V7plotReaderTool::GetElementType(V7P_DataType type) const {
    switch (type) {
    case V7P_NUM_NODES: return kElementNode;
    case V7P_NUM_BEAM: return kElementBeam;
    case V7P_NUM_SHELL: return kElementShell;
    case V7P_NUM_TSHELL: return kElementTshell;
    case V7P_NUM_SOLID: return kElementSolid;
    case V7P_NUM_SPH: return kElementSph;
    default: break;
    }
    const std::string name = zqreader::DataTypeName(type);
    const std::size_t first = name.find('_');
    if (first == std::string::npos) return kElementNone;
    const std::size_t second = name.find('_', first + 1);
    return KindOfToken(name.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1));
}

V7P_DataType V7plotReaderTool::GetBaseType(V7P_DataType type) const {
    const std::string name = zqreader::DataTypeName(type);
    const std::size_t last = name.rfind('_');
    if (last != std::string::npos) {
        const int base = zqreader::DataTypeByName(name.substr(0, last).c_str());
        if (base >= 0) return static_cast<V7P_DataType>(base);
    }
    throw V7plotException("NO " + name + "!", 2);
}

long long V7plotReaderTool::AskCount(V7P_DataType countType, const V7P_Parameter& param) const {
    if (reader_ == nullptr) throw V7plotException("V7plotReaderTool has no reader!", 2);
    // A reader leaves a 4-byte count in the low half (or an 8-byte count in the whole).
    long long count = 0;
    reader_->GetData(countType, reinterpret_cast<char*>(&count), param, false);
    return count;
}

long long V7plotReaderTool::GetDataLength(V7P_DataType type, const V7P_Parameter& param) const {
    switch (type) {
    case V7P_TITLE:
    case V7P_PART_NAME:
    case V7P_MS_DOMAIN_NAME:
    case V7P_MS_VAR_NAME:
    case V7T_PART_NAME:
        return 80;
    case V7P_ALL_DELETION: {
        long long total = 0;
        for (V7P_DataType count : {V7P_NUM_SOLID, V7P_NUM_TSHELL, V7P_NUM_SHELL, V7P_NUM_BEAM}) total += AskCount(count, param);
        return total;
    }
    case V7P_MS_ELEMENT_CONNECTIVITY_SHELL:
        return AskCount(V7P_MS_NUM_TRIA, param) + AskCount(V7P_MS_NUM_QUAD, param);
    case V7P_MS_PARTS_LIST:
        return 2 * AskCount(V7P_MS_NUMBER_OF_PARTS, param);
    case INF_FRINGE_LABEL_LIST: {
        // Both counts come from the file: their product is formed in 64 bits and checked.
        const long long labels = AskCount(INF_NUM_FRINGE_LABEL, param);
        const long long width = AskCount(INF_NUM_FRINGE_LABEL_8CHARACTERS, param);
        long long product = 0;
        if (__builtin_mul_overflow(labels, width, &product))
            throw V7plotException("INF_FRINGE_LABEL_LIST: label count out of range!", 6);
        return product;
    }
    default:
        break;
    }
    if (type < 0 || type >= zqreader::kDataTypeCount || kCountTypes[type] < 0) return 0;
    return AskCount(static_cast<V7P_DataType>(kCountTypes[type]), param);
}
