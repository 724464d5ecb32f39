#include "v7plotreader_cxx/answer_room.h"

#include "v7plotreader_cxx/core/datatype_catalog.h"
#include "v7plotreader_cxx/core/written_size.h"
#include "v7plotreader_cxx/front_refusal.h"

#include <zqreader/ispg_reader.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>

namespace zqreader {
namespace {

// What the formats answer for what a file does not hold: true with nothing written (the item
// says so, AnswerOutput::HoldsNothing). Every other true answer of a bounded request fills its
// room. Ranges of types, first to last.
constexpr V7P_DataType kAbsentAnswers[][2] = {
    // Ids of solids, thick shells and beams, and shell ids whose shells are not the listed ones,
    // in an interface-force database: it lists the ids of its segments alone.
    {V7P_SOLID_IDS, V7P_SOLID_IDS},
    {V7P_TSHELL_IDS, V7P_TSHELL_IDS},
    {V7P_BEAM_IDS, V7P_BEAM_IDS},
    {V7P_SHELL_IDS, V7P_SHELL_IDS},
    // The name of a part in a family without part titles.
    {V7P_PART_NAME, V7P_PART_NAME},
    {V7T_PART_NAME, V7T_PART_NAME},
    // The segment ids of an interface-force database that lists none, and of its views.
    {INF_SEGMENT_IDS, INF_SEGMENT_IDS},
    {FSIFOR_SEGMENT_IDS, FSIFOR_SEGMENT_IDS},
    {BLSTFOR_SEGMENT_IDS, BLSTFOR_SEGMENT_IDS},
    {FSIFOR2_SEGMENT_IDS, FSIFOR2_SEGMENT_IDS},
    // The node vectors and deletion words of a state that holds no such block, and their views'
    // twins; the frequency count and list of a family that lists none.
    {V7P_NODE_COORDINATES, V7P_NODE_ACCELERATIONS_DOUBLE},
    {V7P_ALL_DELETION, V7P_BEAM_DELETION},
    {INF_NODE_COORDINATES, INF_NODE_ACCELERATIONS_DOUBLE},
    {FSIFOR_NODE_COORDINATES, FSIFOR_NODE_ACCELERATIONS_DOUBLE},
    {BLSTFOR_NODE_COORDINATES, BLSTFOR_NODE_ACCELERATIONS_DOUBLE},
    {FSIFOR2_NODE_COORDINATES, FSIFOR2_NODE_ACCELERATIONS_DOUBLE},
    {V7P_EIGV_NODE_COORDINATES, V7P_EIGV_NODE_ACCELERATIONS_DOUBLE},
    {V7P_NUM_FREQUENCY, V7P_FREQUENCIES},
    // The nodes of a multisolver domain without coordinates of its own or of its volume (type 23),
    // and the values of a domain variable listed but never stored (201).
    {V7P_MS_DOMAIN_NODE_COORDINATES, V7P_MS_DOMAIN_NODE_COORDINATES},
    {V7P_MS_DOMAIN_NODE_COORDINATES_IN_STATE, V7P_MS_DOMAIN_NODE_COORDINATES_IN_STATE},
    {V7P_MS_DOMAIN_DATA_IN_STATE, V7P_MS_DOMAIN_DATA_IN_STATE},
};

// Requests whose length counts records the answer need not fill: the room still bounds the
// answer, but how much of it a true answer writes is not known.
// - An archive's one-component request writes one float per element (a node item, which takes no
//   component, whole records), and its heat flux as many floats per node as the archive stores
//   components.
// - An ISPG variable is read whole in the element type the archive stores, which no other entry
//   states: its reader claims the stored bytes itself.
// - Plot items whose length is not what every sound family's answer writes, each for the reason
//   beside it.
constexpr V7P_DataType kIspgWholeVariables[][2] = {
    {V7P_ISPG_ELEMENT_CONNECTIVITY, V7P_ISPG_ELEMENT_PART_ID},
    {V7P_ISPG_NODE_COORD, V7P_ISPG_NODE_STRESSES},
    {V7P_ISPG_PART_USER_ID, V7P_ISPG_PART_USER_ID},
};
constexpr V7P_DataType kPlotLengthNotWritten[][2] = {
    // The element count also counts kinds no record of the class holds (triangles, beams, 8-node
    // records of the two-dimensional and surface types), which no count of their own states.
    {V7P_MS_SOLID_CONNECTIVITY_MAT, V7P_MS_SHELL_CONNECTIVITY_MAT},
    {V7P_MS_SOLID_CONNECTIVITY_MAT_IN_STATE, V7P_MS_SHELL_CONNECTIVITY_MAT_IN_STATE},
};

template <std::size_t N>
bool InRanges(const V7P_DataType (&ranges)[N][2], V7P_DataType type) {
    return std::any_of(std::begin(ranges), std::end(ranges),
                       [type](const V7P_DataType(&r)[2]) { return type >= r[0] && type <= r[1]; });
}


// The room of an item of one record, kept per type and precision where no flag of the request
// decides it: a request of one value pays for no sizing.
Written OneRecord(V7P_DataType type, bool wide, const std::function<bool(V7P_DataType)>& askFlag) {
    struct Kept {
        std::atomic<bool> known{false};
        std::atomic<long long> answer{0}, room{0};
    };
    static Kept kept[2][kDataTypeCount];
    Kept* k = type >= 0 && type < kDataTypeCount ? &kept[wide ? 1 : 0][type] : nullptr;
    if (k != nullptr && k->known.load(std::memory_order_acquire)) return {k->answer.load(), k->room.load()};
    bool asked = false;
    const Written w = WrittenForOne(
        type,
        [&](V7P_DataType flag) {
            asked = true;
            return askFlag(flag);
        },
        wide);
    if (k != nullptr && !asked) {
        k->answer.store(w.answer);
        k->room.store(w.room);
        k->known.store(true, std::memory_order_release);
    }
    return w;
}

// What the front knows of each reader kind's answers.
struct KindRow {
    const char* kind;
    bool lengthBounds;  // GetDataLength states the length of every item it writes
    int damageCode;
    bool widens;  // want-double answers widen the records ("v7zqda" and "v7ispg" answer as asked without it)
};

constexpr KindRow kKinds[] = {
    {"v7plot", true, 6, true},
    {"v7zqda", true, 10, false},
    {"v7ispg", true, 10, false},
    {"v7hdf5", true, 2, true},
};

const KindRow* KindOf(const std::string& kind) {
    for (const KindRow& row : kKinds)
        if (kind == row.kind) return &row;
    return nullptr;
}

}  // namespace

bool LengthBoundsAnswers(const std::string& kind) {
    const KindRow* row = KindOf(kind);
    return row != nullptr && row->lengthBounds;
}

int DamageCode(const std::string& kind) {
    const KindRow* row = KindOf(kind);
    return row != nullptr ? row->damageCode : 10;
}

bool AnswersNothingWhenAbsent(V7P_DataType type) {
    return InRanges(kAbsentAnswers, type);
}

bool FillsWholeRecords(const std::string& kind, V7P_DataType type, const V7P_Parameter& param) {
    if (kind == "v7zqda") return param.icomp < 0 && type != V7P_NODE_HEAT_FLUX;
    if (kind == "v7ispg") return !InRanges(kIspgWholeVariables, type);
    if (kind == "v7plot") return !InRanges(kPlotLengthNotWritten, type);
    return true;
}

AnswerRoom RoomOf(V7plotReaderImp& target, const std::string& kind, V7P_DataType type, const V7P_Parameter& param,
                  bool wantDouble, int level, long long length) {
    const KindRow* kindRow = KindOf(kind);
    const bool wide = wantDouble && kindRow != nullptr && kindRow->widens;
    // Sizing asks the reader itself: nothing it does here is bounded by another request's room.
    const zqcommon::OutputScope none(nullptr);
    // An item of one record needs no length: its room is the record's.
    const DataTypeRow* row = IsIspgType(type) ? nullptr : CatalogRow(type);
    const bool one = row != nullptr && row->length == LEN_NONE;
    long long n = 0;
    try {
        if (!one) n = length >= 0 ? length : target.GetDataLength(type, param);
    } catch (...) {
        // The item answers its own refusal.
        return {};
    }
    if (n < 0) return {};
    // An ISPG single value (length 0) is one element of the width its entry states.
    if (n == 0 && IsIspgType(type)) {
        auto* ispg = dynamic_cast<V7ISPGReaderImp*>(&target);
        const long long bytes = ispg != nullptr ? ispg->SingleValueBytes(type, param) : -1;
        if (bytes <= 0) return {};
        return {bytes, FillsWholeRecords(kind, type, param) ? bytes : -1};
    }
    // A counted request of no records writes nothing.
    if (n == 0 && row != nullptr && (row->length >= 0 || row->length == LEN_RULE)) return {0, 0};
    const auto askFlag = [&](V7P_DataType flagType) {
        char flag = 0;
        try {
            target.GetData(flagType, &flag, param, false);
        } catch (...) {
        }
        return flag != 0;
    };
    Written written = n > 0 ? WrittenFor(type, n, askFlag, wide) : OneRecord(type, wide, askFlag);
    // A domain variable widens every 4-byte value of its single-precision answer to 8 bytes,
    // whatever the shape that sizes its record.
    if (wide && n > 0 && row != nullptr && row->widen.rule == WidenRule::Domain) {
        const Written narrow = WrittenFor(type, n, askFlag, false);
        written = {Times(narrow.answer, 2), Times(narrow.room, 2)};
    }
    if (written.answer < 0 || written.room < 0) {
        // A length of more records than any buffer holds (a damaged count) is refused, not left
        // unbounded.
        const Written one = n > 0 ? WrittenFor(type, 1, askFlag, wide) : kUnknown;
        if (one.room > 0 && Times(n, one.room) < 0)
            ThrowFrontRefusal(type, "the length of the answer is more than any buffer holds: the file is damaged!",
                              DamageCode(kind), level);
        return {};
    }
    return {written.room, FillsWholeRecords(kind, type, param) ? written.answer : -1};
}

void CheckFilled(const zqcommon::AnswerOutput& output, V7P_DataType type, long long answer, int level) {
    if (!output.Tracked() || output.Fills(answer)) return;
    if (output.Nothing() && output.Extent() == 0 && AnswersNothingWhenAbsent(type)) return;
    ThrowFrontRefusal(type,
                      ("the answer wrote " + std::to_string(output.ClaimedOf(answer)) + " of the " +
                       std::to_string(answer) + " bytes its length gives: the file is damaged!")
                          .c_str(),
                      output.Code(), level);
}

long long FrontHeldRule::AnswerOf(V7plotReaderImp& sizer, V7P_DataType type, const V7P_Parameter& param) const {
    // Sizing says nothing to the host, as the front's own does not.
    MessageRoute silent = route_;
    silent.quiet = true;
    const MessageScope sizing(silent);
    return RoomOf(sizer, kind_, type, param, false, route_.level).answer;
}

void FrontHeldRule::CheckFilled(const zqcommon::AnswerOutput& output, V7P_DataType type, long long answer) const {
    zqreader::CheckFilled(output, type, answer, route_.level);
}

}  // namespace zqreader
