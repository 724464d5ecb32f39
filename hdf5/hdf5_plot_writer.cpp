#include "hdf5/hdf5_plot_writer.h"

#include "common/stored_items.h"
#include "hdf5/hdf5_dataset_writer.h"
#include "hdf5/hdf5_guard.h"
#include "hdf5/hdf5_value_kinds.h"
#include "v7plotreader_cxx/core/element_classes.h"
#include "v7plotreader_cxx/core/reader_seams.h"

#include <zqreader/exceptions.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

namespace {

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// A hidden name in the target's folder, so that the rename stays within one file system.
std::string TemporaryName(const std::string& target) {
    static std::atomic<unsigned> serial{0};
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    return folder + "." + name + "." + std::to_string(getpid()) + "." + std::to_string(serial++) + ".tmp";
}

// Objects the unwinding left open on the file (none when every handle was scoped).
void CloseObjectsOf(hid_t file) {
    const unsigned types = H5F_OBJ_DATASET | H5F_OBJ_GROUP | H5F_OBJ_DATATYPE | H5F_OBJ_ATTR | H5F_OBJ_LOCAL;
    const ssize_t n = H5Fget_obj_count(file, types);
    if (n <= 0) return;
    std::vector<hid_t> ids(static_cast<std::size_t>(n));
    const ssize_t got = H5Fget_obj_ids(file, types, ids.size(), ids.data());
    for (ssize_t i = 0; i < got; ++i)
        while (H5Iis_valid(ids[static_cast<std::size_t>(i)]) > 0 && H5Idec_ref(ids[static_cast<std::size_t>(i)]) > 0) {}
}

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

// Surface results exist for their surfaces whatever the number of integration points.
std::vector<int> SurfacePoints(V7P_DataType type) {
    std::vector<int> points;
    const zqstore::ElementItem* item = zqstore::ElementItemOf(type);
    for (int k = 0; item != nullptr && item->hdf5Points >> k != 0; ++k)
        if (item->hdf5Points >> k & 1u) points.push_back(k);
    return points;
}

// Tensors reduced by ranking their elements by a von Mises twin.
bool IsReducible(V7P_DataType type) {
    const zqstore::ElementItem* item = zqstore::ElementItemOf(type);
    return item != nullptr && item->twin != zqstore::kNoTwin;
}

}  // namespace

Hdf5PlotWriter::Hdf5PlotWriter(V7plotReader* reader, const char* file, bool compress, bool reduce, float ratio)
    : compress(compress), reduce(reduce), ratio(ratio), m_reader(reader), m_target(file != nullptr ? file : "") {
    const V7plotException refused("Failed to create " + m_target, 2);
    if (reader == nullptr || m_target.empty() || !zqhdf5::LibraryMatchesHeaders()) throw refused;
    // The rename would replace what a truncating create refused: another kind of file, or one we
    // may not write.
    struct stat st;
    if (stat(m_target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode) || access(m_target.c_str(), W_OK) != 0) throw refused;
        m_mode = static_cast<int>(st.st_mode & 07777);
    }
    H5open();
    zqhdf5::QuietErrors quiet;
    const hid_t fapl = zqhdf5::ExportFileAccess(m_outcome);
    if (fapl < 0) throw refused;
    // A name that is taken is skipped, never truncated.
    for (int attempt = 0; attempt < 16 && m_file < 0; ++attempt) {
        m_temporary = TemporaryName(m_target);
        m_outcome = zqhdf5::WriteOutcome();
        m_file = H5Fcreate(m_temporary.c_str(), H5F_ACC_EXCL, H5P_DEFAULT, fapl);
        if (m_file < 0 && m_outcome.created) std::remove(m_temporary.c_str());
        if (m_file < 0 && (m_outcome.created || !Exists(m_temporary))) break;
    }
    H5Pclose(fapl);
    if (m_file < 0) throw refused;
    m_tool.SetReader(reader->getImp());
    fillHdf5StorageTable();
}

Hdf5PlotWriter::~Hdf5PlotWriter() { Discard(); }

void Hdf5PlotWriter::Discard() {
    if (m_file < 0) return;
    zqhdf5::QuietErrors quiet;
    // Whatever is still unwritten is dropped, so the close cannot fail.
    m_outcome.quiet = true;
    if (m_outcome.error == 0) m_outcome.error = ECANCELED;
    CloseObjectsOf(m_file);
    H5Fclose(m_file);
    m_file = H5I_INVALID_HID;
    std::remove(m_temporary.c_str());
}

void Hdf5PlotWriter::Commit() {
    // Everything is flushed to the disk by now; a failure of the close's last writes is only noted.
    m_outcome.quiet = true;
    // Closed once only: a second close of a file whose close failed would touch freed memory.
    const bool closed = H5Fclose(m_file) >= 0;
    m_file = H5I_INVALID_HID;
    if (!closed || m_outcome.error != 0) {
        std::remove(m_temporary.c_str());
        throw V7plotException(FailureText("H5Fclose failed"), 2);
    }
    if (m_mode >= 0) chmod(m_temporary.c_str(), static_cast<mode_t>(m_mode));
    if (std::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        const int renameError = errno;
        std::remove(m_temporary.c_str());
        throw V7plotException("Failed to create " + m_target + ": " + std::strerror(renameError), 2);
    }
}

std::string Hdf5PlotWriter::FailureText(const std::string& detail) const {
    const int error = m_outcome.error;
    return error != 0 && error != ECANCELED ? detail + ": " + std::strerror(error) : detail;
}

bool Hdf5PlotWriter::Write() {
    zqhdf5::QuietErrors quiet;
    try {
        WriteAll();
        Commit();
        return true;
    } catch (const H5::Exception& e) {
        const std::string text = FailureText(zqhdf5::DetailOf(e));
        Discard();
        throw V7plotException(text, 2);
    } catch (const V7plotException& e) {
        Discard();
        throw V7plotException(e.what(), 2);
    } catch (const std::exception&) {
        Discard();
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
    // Items per point are element variables, whose class has integration points.
    const zqstore::ElementItem* item = zqstore::ElementItemOf(row.first);
    if (item == nullptr) return;
    const zqreader::ElementClassRow& counts = zqreader::ElementClass(item->kind);
    if (CountOrZero(*m_reader, counts.count, param) == 0) return;
    std::vector<int> points = SurfacePoints(row.first);
    if (points.empty())
        for (int ipt = 0, n = CountOrZero(*m_reader, counts.maxint, V7P_Parameter()); ipt < n; ++ipt)
            points.push_back(ipt);
    if (!d.perIhv) {
        for (int ipt : points) {
            param.ipt = ipt;
            WriteItem(group, row, name + "_IPT_" + std::to_string(ipt), param);
        }
        return;
    }
    const int nhv = CountOrZero(*m_reader, counts.historyCount, V7P_Parameter());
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
