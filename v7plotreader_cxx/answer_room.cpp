#include "v7plotreader_cxx/answer_room.h"

#include "v7plotreader_cxx/core/datatype_catalog.h"
#include "v7plotreader_cxx/core/reader_seams.h"
#include "v7plotreader_cxx/core/widening_table.h"
#include "v7plotreader_cxx/core/written_size.h"
#include "v7plotreader_cxx/front_refusal.h"

#include <algorithm>
#include <atomic>
#include <functional>

namespace zqreader {
namespace {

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
    int damageCode;
    bool widens;  // want-double answers widen the records ("v7zqda" and "v7ispg" answer as asked without it)
};

constexpr KindRow kKinds[] = {
    {"v7plot", 6, true},
    {"v7zqda", 10, false},
    {"v7ispg", 10, false},
    {"v7hdf5", 2, true},
};

// A reader of no known kind (one made around the type text) is held as the plot chain is: the
// catalog's records, widened where want-double asks.
constexpr KindRow kOtherKind{"", 10, true};

const KindRow& KindOf(const std::string& kind) {
    for (const KindRow& row : kKinds)
        if (kind == row.kind) return row;
    return kOtherKind;
}

// The bytes of `n` records (one where no count sizes the row) that the catalog's rules leave
// unstated: the companion's path where there is one, in the characters of the reader's own path; a
// row refused in double precision on 4-byte words, which the reader of 8-byte words answers field
// by field as every widened record; any other row whose record the catalog does not give is
// written by no answer.
long long Unstated(V7P_DataType type, const DataTypeRow* row, long long n, bool wide, int pathChar,
                   const std::function<bool(V7P_DataType)>& askFlag) {
    if (type == V7P_V7ISPG_FILE_NAME)
        return askFlag(V7P_HAS_V7ISPG) ? static_cast<long long>(kCompanionPathChars) * pathChar : 0;
    if (row == nullptr || *row->widen.fields == '\0') return 0;
    if (wide && row->widen.rule == WidenRule::Error) return Times(std::max(n, 1LL), WideRecordBytes(row->widen.fields));
    return 0;
}

}  // namespace

int DamageCode(const std::string& kind) { return KindOf(kind).damageCode; }

void RefuseNegativeLength(V7P_DataType type, long long n, const std::string& kind, int level) {
    ThrowFrontRefusal(type, ("the length of the answer is " + std::to_string(n) + ": the file is damaged!").c_str(),
                      DamageCode(kind), level);
}

AnswerRoom RoomOf(V7plotReaderImp& target, const std::string& kind, V7P_DataType type, const V7P_Parameter& param,
                  bool wantDouble, int level, int pathChar) {
    const bool wide = wantDouble && KindOf(kind).widens;
    // Sizing asks the reader itself: nothing it does here is bounded by another request's room.
    const zqcommon::OutputScope none(nullptr);
    // An item of one record needs no length: its room is the record's.
    const DataTypeRow* row = IsIspgType(type) ? nullptr : CatalogRow(type);
    const bool one = row != nullptr && row->length == LEN_NONE;
    long long n = 0;
    try {
        if (!one) n = target.GetDataLength(type, param);
    } catch (...) {
        // No room where the host could be told none: the answer meets the length's refusal.
        AnswerRoom refused;
        refused.lengthRefused = std::current_exception();
        return refused;
    }
    const auto exactly = [](long long bytes) {
        AnswerRoom room;
        room.room = room.answer = bytes;
        return room;
    };
    if (n < 0) RefuseNegativeLength(type, n, kind, level);
    // The archive readers state the bytes of the answers whose width their files decide (an ISPG
    // variable's stored element, an archive's one component); the catalog states the rest.
    const long long stated = AnswerBytes(target, type, param, n);
    if (stated >= 0) return exactly(stated);
    // A counted request of no records writes nothing: the file holds nothing for it.
    if (n == 0 && (IsIspgType(type) || (row != nullptr && row->length != LEN_NONE))) return exactly(0);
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
    if (written.answer < 0) {
        // A length of more records than any buffer holds (a damaged count) is refused.
        const Written unit = n > 0 ? WrittenFor(type, 1, askFlag, false) : kUnknown;
        const long long most = unit.room > 0 ? Times(unit.room, 2) : 0;
        if (most < 0 || Times(n, most) < 0 ||
            (written = Exactly(Unstated(type, row, n, wide, pathChar, askFlag))).answer < 0)
            ThrowFrontRefusal(type, "the length of the answer is more than any buffer holds: the file is damaged!",
                              DamageCode(kind), level);
    }
    // The room is what a true answer writes: the records the length counts, of the width asked.
    return exactly(written.answer);
}

void CheckFilled(const zqcommon::AnswerOutput& output, V7P_DataType type, long long answer, int level) {
    if (output.Claimed().Exactly(answer)) return;
    ThrowFrontRefusal(type,
                      ("the answer wrote " + std::to_string(output.Claimed().ClaimedOf(answer)) + " of the " +
                       std::to_string(answer) + " bytes its length gives: the file is damaged!")
                          .c_str(),
                      output.Code(), level);
}

zqcommon::HeldRule::Held FrontHeldRule::HeldOf(V7plotReaderImp& sizer, V7P_DataType type,
                                               const V7P_Parameter& param) const {
    // Sizing says nothing to the host, as the front's own does not.
    MessageRoute silent = route_;
    silent.quiet = true;
    const MessageScope sizing(silent);
    const AnswerRoom room = RoomOf(sizer, kind_, type, param, false, route_.level, pathChar_);
    return {room.answer, room.lengthRefused};
}

void FrontHeldRule::CheckFilled(const zqcommon::AnswerOutput& output, V7P_DataType type, long long answer) const {
    zqreader::CheckFilled(output, type, answer, route_.level);
}

}  // namespace zqreader
