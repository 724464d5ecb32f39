#include "hdf5/hdf5_plot_writer.h"

#include "hdf5/hdf5_dataset_writer.h"
#include "hdf5/hdf5_guard.h"
#include "hdf5/hdf5_value_kinds.h"
#include "v7plotreader_cxx/element_classes.h"
#include "v7plotreader_cxx/reader_seams.h"

#include <zqreader/exceptions.h>

#include <sys/stat.h>

#include <exception>
#include <vector>

namespace {

bool HasDirectoryPart(const std::string& path) { return path.find_first_of("/\\") != std::string::npos; }

// The reader's message level, quiet while the file is written.
class QuietReader {
public:
    explicit QuietReader(V7plotReader& reader) : reader_(reader), saved_(reader.GetMessageLevel()) {
        reader_.SetMessageLevel(V7P_MESSAGE_NONE);
    }
    ~QuietReader() { reader_.SetMessageLevel(saved_); }

private:
    V7plotReader& reader_;
    V7P_MessageType saved_;
};

// A count the walk cannot go on without.
int RequiredInt(V7plotReader& reader, V7P_DataType type, const V7P_Parameter& param) {
    int value = 0;
    if (!reader.GetData(type, reinterpret_cast<char*>(&value), param, false)) throw V7plotException("", 2);
    return value;
}

int CountOrZero(V7plotReader& reader, V7P_DataType type, const V7P_Parameter& param) {
    try {
        int value = 0;
        return reader.GetData(type, reinterpret_cast<char*>(&value), param, false) ? value : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

// The per-point classes: the table's classes with integration points (SPH has none).
const zqreader::ElementClassRow* CountsOfClass(int elementType) {
    const zqreader::ElementClassRow* row = zqreader::ElementClassOf(elementType);
    return row != nullptr && row->maxint != zqreader::kNoItem ? row : nullptr;
}

// Surface results exist for their surfaces whatever the number of integration points.
std::vector<int> SurfacePoints(V7P_DataType type) {
    switch (type) {
    case V7P_SHELL_STRAIN: return {1, 2};
    case V7P_SHELL_PLASTIC_STRAIN:
    case V7P_TSHELL_STRAIN: return {0, 1, 2};
    default: return {};
    }
}

bool IsReducible(V7P_DataType type) {
    switch (type) {
    case V7P_SOLID_STRESS:
    case V7P_SHELL_STRESS:
    case V7P_TSHELL_STRESS:
    case V7P_SOLID_STRAIN:
    case V7P_SHELL_STRAIN:
    case V7P_TSHELL_STRAIN: return true;
    default: return false;
    }
}

}  // namespace

Hdf5PlotWriter::Hdf5PlotWriter(V7plotReader* reader, const char* file, bool compress, bool reduce, float ratio)
    : compress(compress), reduce(reduce), ratio(ratio), m_reader(reader) {
    const std::string path = file != nullptr ? file : "";
    const V7plotException refused("Failed to create " + path, 2);
    // Checked before anything is created, so that a refused name leaves an existing file alone.
    if (reader == nullptr || !HasDirectoryPart(path) || !zqhdf5::LibraryMatchesHeaders()) throw refused;
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) throw refused;
    H5open();
    zqhdf5::QuietErrors quiet;
    m_file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    if (m_file < 0) throw refused;
    m_tool.SetReader(reader->getImp());
    fillHdf5StorageTable();
}

// After a failed write the close itself usually fails (it flushes into the same full file), and
// this library version then keeps the file's id while freeing what it points to, so that its own
// shutdown crashes the host. Such a file is left open to the library, which closes it once at
// shutdown.
Hdf5PlotWriter::~Hdf5PlotWriter() {
    if (m_failed) return;
    zqhdf5::QuietErrors quiet;
    H5Fclose(m_file);
}

bool Hdf5PlotWriter::Write() {
    zqhdf5::QuietErrors quiet;
    try {
        return WriteAll();
    } catch (const H5::Exception& e) {
        m_failed = true;
        throw V7plotException(zqhdf5::DetailOf(e), 2);
    } catch (const V7plotException& e) {
        throw V7plotException(e.what(), 2);
    } catch (const std::exception&) {
        throw V7plotException("", 2);
    }
}

bool Hdf5PlotWriter::WriteAll() {
    QuietReader quietReader(*m_reader);
    m_table = Hdf5StorageTable();
    for (const auto& row : m_table) m_reduceByType[row.first] = Reduction{IsReducible(row.first), ratio};

    const V7P_Parameter defaults;
    const int numStates = RequiredInt(*m_reader, V7P_NUM_STATES, defaults);
    H5::H5File file(m_file);
    H5::Group global = file.createGroup("global");
    H5::Group states = file.createGroup("states");
    if (reduce) zqhdf5::WriteIntAttribute(global, "reduction", 1);
    const bool adaptive = m_reader->GetDataBool(V7P_IS_ADAPTIVE, defaults);

    for (const auto& row : m_table) {
        const std::string name = m_tool.GetTypeName(row.first);
        if (name.empty() || row.second.kind != 0) continue;
        if (adaptive && (name == "V7P_CONTROL" || name == "V7P_USER_NUMBER_CONTROL")) {
            for (int i = 0; i < numStates; ++i) {
                V7P_Parameter param;
                param.ist = i;
                WriteItem(global, row, name + "_" + std::to_string(i), param);
            }
        } else {
            WriteItem(global, row, name, defaults);
        }
    }
    for (int ist = 0; ist < numStates; ++ist) WriteState(states, ist, numStates);
    file.flush(H5F_SCOPE_GLOBAL);
    return true;
}

void Hdf5PlotWriter::WriteState(H5::Group& states, int ist, int numStates) {
    V7P_Parameter param;
    param.ist = ist;
    const int ref = RequiredInt(*m_reader, V7P_NEW_GEOM_STATE, param);
    H5::Group group = states.createGroup(std::to_string(ist));
    zqhdf5::WriteIntAttribute(group, "reference_frame", ref);

    const double rows = static_cast<double>(m_table.size());
    int k = 0;
    for (const auto& row : m_table) {
        const std::string name = m_tool.GetTypeName(row.first);
        if (name.empty()) continue;
        const float share = static_cast<float>((ist * rows + k) / (numStates * rows));
        ++k;
        m_reader->PrintMessage(("Doing write " + name + "_ist_" + std::to_string(ist) + ".").c_str(), 100.0f * share);
        switch (row.second.kind) {
        case 1: WriteItem(group, row, name, param); break;
        case 3:
            if (ref == ist) WriteItem(group, row, name, param);
            break;
        case 2: WriteElementItem(group, row, name, param); break;
        default: break;
        }
    }
}

void Hdf5PlotWriter::WriteElementItem(H5::Group& group, const Hdf5StorageMap::value_type& row, const std::string& name,
                                      V7P_Parameter param) {
    const StorageDescriptor& d = row.second;
    if (d.perPart) {
        for (int id : m_reader->GetDataIntArray(V7P_PART_IDS, V7P_Parameter())) {
            param.ipart_user = id;
            WriteItem(group, row, name + "_IPART_USER_" + std::to_string(id), param);
        }
        return;
    }
    if (!d.perIpt) {
        WriteItem(group, row, name, param);
        return;
    }
    const zqreader::ElementClassRow* counts = CountsOfClass(m_tool.GetElementType(row.first));
    if (counts == nullptr || CountOrZero(*m_reader, counts->count, param) == 0) return;
    std::vector<int> points = SurfacePoints(row.first);
    if (points.empty())
        for (int ipt = 0, n = CountOrZero(*m_reader, counts->maxint, V7P_Parameter()); ipt < n; ++ipt)
            points.push_back(ipt);
    if (!d.perIhv) {
        for (int ipt : points) {
            param.ipt = ipt;
            WriteItem(group, row, name + "_IPT_" + std::to_string(ipt), param);
        }
        return;
    }
    const int nhv = CountOrZero(*m_reader, counts->historyCount, V7P_Parameter());
    for (int ipt : points) {
        for (int ihv = 0; ihv < nhv; ++ihv) {
            param.ipt = ipt;
            param.ihv = ihv;
            WriteItem(group, row, name + "_IPT_" + std::to_string(ipt) + "_IHV_" + std::to_string(ihv), param);
        }
    }
}

void Hdf5PlotWriter::WriteItem(H5::Group& group, const Hdf5StorageMap::value_type& row, const std::string& name,
                               const V7P_Parameter& param) {
    const StorageDescriptor& d = row.second;
    if (d.hasFlagId != -1) {
        bool open = false;
        try {
            open = m_reader->GetDataBool(static_cast<V7P_DataType>(d.hasFlagId), param);
        } catch (const std::exception&) {}
        if (!open) return;
    }
    const Reduction& r = m_reduceByType[row.first];
    const zqhdf5::EncodeContext context{*m_reader,
                                        m_tool,
                                        row.first,
                                        d,
                                        param,
                                        group,
                                        name,
                                        compress,
                                        reduce && d.hasFlagId != -1 && r.reduce,
                                        static_cast<float>(r.ratio),
                                        m_scratch};
    zqhdf5::ValueKindOf(d.valueType).encode(context);
}

bool RunHdf5Writer(V7plotReader& reader, const char* file, bool compress, bool reduce, float ratio) {
    Hdf5PlotWriter writer(&reader, file, compress, reduce, ratio);
    return writer.Write();
}
