// Time histories: one record per state of a global value, of one node's or element's entry of a
// whole-model array, or of one element's tensor read at its own address.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <zqreader/exceptions.h>

#include "common/word_stores.h"
#include "v7plotreader_cxx/core/holding_flags.h"
#include "v7plotreader_cxx/derived/check_file_type.h"
#include "v7plotreader_cxx/derived/processed_data.h"
#include "v7plotreader_cxx/extract/item_table.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"

namespace {

enum class HistoryKind { Global, Picked, Tensor };

struct HistoryRow {
    int first;
    int last;  // inclusive
    HistoryKind kind;
    int recordBytes;
};

const HistoryRow kHistoryRows[] = {
    {V7P_GLOBAL_KINETIC_ENERGY_HISTORY, V7P_GLOBAL_TOTAL_ENERGY_HISTORY, HistoryKind::Global, 4},
    {V7P_GLOBAL_VELOCITY_HISTORY, V7P_GLOBAL_VELOCITY_HISTORY, HistoryKind::Global, 12},
    {V7P_NODE_TEMPERATURE_HISTORY, V7P_BEAM_DELETION_HISTORY, HistoryKind::Picked, 4},
    {V7P_NODE_HEAT_FLUX_HISTORY, V7P_NODE_COORDINATES_HISTORY, HistoryKind::Picked, 12},
    {V7P_NODE_COORDINATES_DOUBLE_HISTORY, V7P_NODE_COORDINATES_DOUBLE_HISTORY, HistoryKind::Picked, 24},
    {V7P_NODE_VELOCITIES_HISTORY, V7P_SHELL_ELEMENT_CENTROID_HISTORY, HistoryKind::Picked, 12},
    {V7P_SOLID_STRESS_HISTORY, V7P_SPH_STRAIN_RATE_HISTORY, HistoryKind::Tensor, 24},
};

bool IsCentroid(V7P_DataType type) {
    return type == V7P_SOLID_ELEMENT_CENTROID || type == V7P_TSHELL_ELEMENT_CENTROID ||
           type == V7P_BEAM_ELEMENT_CENTROID || type == V7P_SHELL_ELEMENT_CENTROID;
}

bool IsShellTensor(V7P_DataType type) {
    return type >= V7P_SHELL_STRESS_HISTORY && type <= V7P_SHELL_THERMAL_STRAIN_HISTORY;
}

// A history of an item the family holds nothing for.
[[noreturn]] void NotStored(const std::string& base) { throw V7plotException(base + ": not stored in database!", 8); }

}  // namespace

bool V7plotReaderProcessedData::History(V7P_DataType type, char* buf, const V7P_Parameter& param) {
    const HistoryRow* row = std::find_if(std::begin(kHistoryRows), std::end(kHistoryRows),
                                         [&](const HistoryRow& r) { return type >= r.first && type <= r.last; });
    if (row == std::end(kHistoryRows)) return false;
    auto name = [&] { return GetTypeName(type); };  // for the messages only
    V7P_Parameter perState(param);
    // The states' records are gathered first and stored at once: a state that cannot be read
    // refuses the history with the buffer as it was.
    std::vector<char> records;
    const auto gathered = [&](int n) {
        records.assign(static_cast<size_t>(std::max(n, 0)) * row->recordBytes, 0);
        return records.data();
    };
    const auto answer = [&] {
        zqcommon::Put(buf, 0, records.data(), static_cast<long long>(records.size()));
        return true;
    };

    if (row->kind == HistoryKind::Global) {
        const V7P_DataType base = GetBaseType(type);
        const int n = AskInnerInt(V7P_NUM_STATES, param);
        char* out = gathered(n);
        for (int s = 0; s < n; ++s) {
            perState.ist = s;
            inner_->GetData(base, out + static_cast<size_t>(s) * row->recordBytes, perState, false);
        }
        return answer();
    }

    if (IsAdaptive()) throw V7plotException("History data extraction does not support adaptive model", 2);
    if (param.iuser < 0) throw V7plotException(name() + " needs iuser", 3);
    int index = -1;
    GetData(GetInternalIdType(type), reinterpret_cast<char*>(&index), param, false);
    if (index < 0) throw V7plotException(name() + ": error iuser!", 3);
    const int n = AskInnerInt(V7P_NUM_STATES, param);

    if (row->kind == HistoryKind::Picked) {
        const V7P_DataType base = GetBaseType(type);
        // The filters count per part; the inner reader writes the whole model.
        V7P_Parameter whole(param);
        whole.ipart = -1;
        whole.ipart_user = -1;
        whole.ipart_set.clear();
        // Words the family keeps for other quantities are refused with the item's own reason.
        if (raw_) zqextract::RequireStored(*raw_, base, whole);
        const long long length = GetDataLength(base, whole);
        if (length == 0 || HoldsNothing(base, whole)) NotStored(GetTypeName(base));
        if (index >= length) throw V7plotException(name() + ": error iuser!", 3);
        std::vector<char> array(static_cast<size_t>(length) * row->recordBytes, 0);
        char* out = gathered(n);
        for (int s = 0; s < n; ++s) {
            perState.ist = s;
            if (IsCentroid(base))
                GetData(base, array.data(), perState, false);
            else
                inner_->GetData(base, array.data(), perState, false);
            std::memcpy(out + static_cast<size_t>(s) * row->recordBytes,
                        array.data() + static_cast<size_t>(index) * row->recordBytes, row->recordBytes);
        }
        return answer();
    }

    // Shells of rigid materials and rigid-body parts have no record in the state block.
    int stored = index;
    if (IsShellTensor(type)) stored = StoredShellRecord(index, param);
    const bool meanOfSurfaces =
        param.ipt == 0 && (type == V7P_TSHELL_STRAIN_HISTORY || type == V7P_SHELL_STRAIN_HISTORY);
    std::vector<HistoryAddress>& lower = historyAddresses_[0];
    std::vector<HistoryAddress>& upper = historyAddresses_[1];
    // The addresses are checked, and the base's words found stored, also for a rigid shell.
    const int at = std::max(stored, 0);
    if (meanOfSurfaces) {
        perState.ipt = 1;
        GetHistoryAddresses(type, perState, at, n, lower);
        perState.ipt = 2;
        GetHistoryAddresses(type, perState, at, n, upper);
    } else {
        GetHistoryAddresses(type, perState, at, n, lower);
    }
    // The particle quantities the flag list leaves out have no words at all.
    const V7P_DataType base = GetBaseType(type);
    RequireHeld(base, param);
    if (stored < 0) {
        const size_t bytes = static_cast<size_t>(std::max(n, 0)) * row->recordBytes;
        zqcommon::Zero(buf, 0, static_cast<long long>(bytes));
        return true;
    }
    char* out = gathered(n);
    for (int s = 0; s < n; ++s) {
        float six[6] = {};
        if (meanOfSurfaces) {
            float a[6] = {}, b[6] = {};
            ReadSpecialData(s, reinterpret_cast<char*>(a), lower[static_cast<size_t>(s)]);
            ReadSpecialData(s, reinterpret_cast<char*>(b), upper[static_cast<size_t>(s)]);
            for (int i = 0; i < 6; ++i) six[i] = 0.5f * (a[i] + b[i]);
        } else {
            ReadSpecialData(s, reinterpret_cast<char*>(six), lower[static_cast<size_t>(s)]);
        }
        std::memcpy(out + static_cast<size_t>(s) * row->recordBytes, six,
                    std::min(sizeof six, static_cast<size_t>(row->recordBytes)));
    }
    return answer();
}

void V7plotReaderProcessedData::RequireHeld(V7P_DataType base, const V7P_Parameter& param) {
    if (HoldsNothing(base, param)) NotStored(GetTypeName(base));
}

bool V7plotReaderProcessedData::HoldsNothing(V7P_DataType type, const V7P_Parameter& param) {
    return !zqreader::HoldsAnything(*inner_, type, param) || (raw_ && raw_->OwnLength(type, param) == 0);
}

int V7plotReaderProcessedData::StoredShellRecord(int index, const V7P_Parameter& param) {
    const int shells = AskInnerInt(V7P_NUM_SHELL, param);
    if (index >= shells) throw V7plotException("V7P_SHELL_INTERNAL_ID: iuser exceeds range!", 3);
    // Histories are asked element by element: the records are worked out once for the mesh.
    if (storedShellsOf_ != shells) {
        storedShells_ = StoredShellRecords(shells, param);
        storedShellsOf_ = shells;
    }
    return storedShells_.empty() ? index : storedShells_[static_cast<size_t>(index)];
}

std::vector<int> V7plotReaderProcessedData::StoredShellRecords(int shells, const V7P_Parameter& param) {
    long long materials = 0;
    inner_->GetData(V7P_NUM_MATERIAL_TYPE, reinterpret_cast<char*>(&materials), param, false);
    const int bodies = AskInnerInt(V7P_NUM_RIGID_BODY_IN_RIGID_BODY_MOTION, param);
    if (materials <= 0 && bodies <= 0) return {};
    // Sizes come from the family: the raw reader has checked them against it.
    std::vector<int> types(static_cast<size_t>(std::max<long long>(materials, 0)), 0);
    if (!types.empty()) inner_->GetData(V7P_MATERIAL_TYPE, reinterpret_cast<char*>(types.data()), param, false);
    // Material types without a rigid one leave every shell its record: the connectivity is not read.
    if (bodies <= 0 && std::find(types.begin(), types.end(), 20) == types.end()) return {};
    std::vector<int> rigidParts(static_cast<size_t>(std::max(bodies, 0)), 0);
    if (!rigidParts.empty())
        inner_->GetData(V7P_PART_INTERNAL_IDS_IN_RIGID_BODY_MOTION, reinterpret_cast<char*>(rigidParts.data()), param,
                        false);
    std::sort(rigidParts.begin(), rigidParts.end());
    std::vector<int> records(static_cast<size_t>(shells) * 9, 0);
    inner_->GetData(V7P_SHELL_CONNECTIVITY_MAT, reinterpret_cast<char*>(records.data()), param, false);
    // Each shell's record among the stored ones; -1 for a rigid shell, which has none.
    std::vector<int> stored(static_cast<size_t>(shells), -1);
    int next = 0;
    for (size_t e = 0; e < stored.size(); ++e) {
        const int mat = records[e * 9 + 8];
        const bool byType =
            mat >= 1 && mat <= static_cast<int>(types.size()) && types[static_cast<size_t>(mat - 1)] == 20;
        if (!byType && !std::binary_search(rigidParts.begin(), rigidParts.end(), mat)) stored[e] = next++;
    }
    return stored;
}
