#include "hdf5/hdf5_plot_writer.h"

#include "common/stored_items.h"
#include "hdf5/hdf5_dataset_writer.h"
#include "hdf5/hdf5_guard.h"
#include "hdf5/hdf5_plot_writer_reads.h"
#include "hdf5/hdf5_value_kinds.h"
#include "platform/family_replace.h"
#include "platform/file_steps.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"
#include "v7plotreader_cxx/core/element_classes.h"
#include "v7plotreader_cxx/core/holding_flags.h"
#include "v7plotreader_cxx/core/messages.h"
#include "v7plotreader_cxx/core/reader_seams.h"

#include <zqreader/exceptions.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

namespace {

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

// The reader's message level, and its own console notes, quiet while the file is written.
class QuietReader {
public:
    explicit QuietReader(zqreader::WriterSource& source)
        : source_(source), saved_(source.MessageLevel()), wasQuiet_(source.SetQuiet(true)) {
        source_.SetMessageLevel(V7P_MESSAGE_NONE);
    }
    ~QuietReader() {
        source_.SetMessageLevel(saved_);
        source_.SetQuiet(wasQuiet_);
    }

private:
    zqreader::WriterSource& source_;
    int saved_;
    bool wasQuiet_;
};

// The tool's count requests, asked of the source.
class SourceCounts : public V7plotReaderImp {
public:
    explicit SourceCounts(zqreader::WriterSource& source) : source_(source) {}
    bool GetData(V7P_DataType type, char* buf, const V7P_Parameter& param, bool) override {
        return source_.GetData(type, buf, param);
    }

private:
    zqreader::WriterSource& source_;
};

// Why the library failed: the system's reason for a failed write of ours, else the deepest
// message of the library's error stack.
std::string LibraryReason(const zqhdf5::WriteOutcome& outcome) {
    if (outcome.error != 0) return std::strerror(outcome.error);
    std::string deepest;
    H5Ewalk2(
        H5E_DEFAULT, H5E_WALK_DOWNWARD,
        [](unsigned, const H5E_error2_t* e, void* data) -> herr_t {
            if (e->desc != nullptr && *e->desc != '\0') *static_cast<std::string*>(data) = e->desc;
            return 0;
        },
        &deepest);
    return deepest.empty() ? "the HDF5 library gave no reason" : deepest;
}

// A count the walk cannot go on without.
int RequiredInt(zqreader::WriterSource& source, V7P_DataType type, const V7P_Parameter& param) {
    int value = 0;
    if (!source.GetData(type, reinterpret_cast<char*>(&value), param)) throw V7plotException("", 2);
    return value;
}

// A count of what the source may not hold (0 then); a failed read ends the export.
int CountOrZero(zqreader::WriterSource& source, V7P_DataType type, const V7P_Parameter& param) {
    int value = 0;
    const bool held = zqhdf5::OptionalRead(
        "data type " + std::to_string(type), [&] { return source.GetData(type, reinterpret_cast<char*>(&value), param); });
    return held ? value : 0;
}

// The flag byte the source leaves, whatever its answer.
bool Flag(zqreader::WriterSource& source, V7P_DataType type, const V7P_Parameter& param) {
    char flag = 0;
    source.GetData(type, &flag, param);
    return flag != 0;
}

// An item's gate as its item decides by: the export holds what the family answers, also where a
// host is told a whole kind of database holds no such section (the global values and node ids of
// an interface-force or acoustic family).
bool Gate(zqreader::WriterSource& source, V7P_DataType type, const V7P_Parameter& param) {
    const zqreader::FlagsAsItemsDecide asked;
    return Flag(source, type, param);
}

// The model's part ids, as many as the source's length says (else the tool's count); none when
// the source answers false.
std::vector<int> PartIds(zqreader::WriterSource& source, const V7plotReaderTool& tool) {
    const V7P_Parameter whole;
    long long n = source.GetDataLength(V7P_PART_IDS, whole);
    if (n == 0) n = tool.GetDataLength(V7P_PART_IDS, whole);
    if (n <= 0) return {};
    source.CheckRoom(V7P_PART_IDS, n, static_cast<long long>(sizeof(int)));
    std::vector<int> ids(static_cast<std::size_t>(n));
    if (!source.GetData(V7P_PART_IDS, reinterpret_cast<char*>(ids.data()), whole)) return {};
    return ids;
}

// Surface results exist for their surfaces whatever the number of integration points.
std::vector<int> SurfacePoints(V7P_DataType type) {
    std::vector<int> points;
    const unsigned surfaces = zqhdf5::SurfaceBits(type);
    for (int k = 0; surfaces >> k != 0; ++k)
        if (zqhdf5::StoredAtPoint(type, k, 0)) points.push_back(k);
    return points;
}

bool AnswersOnePart(V7P_DataType type) {
    const zqreader::DataTypeRow* row = zqreader::CatalogRow(type);
    return row != nullptr && row->derived == zqreader::DERIVED_PART_RECORD;
}

// Tensors reduced by ranking their elements by a von Mises twin.
bool IsReducible(V7P_DataType type) {
    const zqstore::ElementItem* item = zqstore::ElementItemOf(type);
    return item != nullptr && item->twin != zqreader::kNoItem;
}

}  // namespace

Hdf5PlotWriter::Hdf5PlotWriter(zqreader::WriterSource* source, const char* file, bool compress, bool reduce,
                               float ratio, const std::vector<std::string>& sources)
    : compress(compress), reduce(reduce), ratio(ratio), m_source(source), m_target(file != nullptr ? file : "") {
    const auto refused = [&](const std::string& reason) {
        return V7plotException("Failed to create " + m_target + ": " + (reason.empty() ? "no reason given" : reason), 2);
    };
    if (source == nullptr) throw refused("no reader to export");
    if (m_target.empty()) throw refused("no file name");
    if (!zqhdf5::LibraryMatchesHeaders())
        throw refused("the HDF5 library loaded is " + zqhdf5::RuntimeLibraryVersion() + ", built against " +
                      zqhdf5::HeaderLibraryVersion());
    // Refused before anything beside it is touched.
    if (zqplatform::IsAnyOf(m_target, sources)) throw refused("it is a file of the family being exported");
    // A link is written through; what the caller may not write, or is no regular file, is refused:
    // the rename would replace what a truncating create refused.
    std::string reason;
    bool begun = false;
    {
        const zqreader::MessageScope messages(source->Messages());
        begun = m_replace.Begin(m_target, reason, [this] { zqreader::SayWriterWaits(m_target); });
    }
    if (!begun) throw refused(reason);
    // Only now: a wait for another writer of the target holds no HDF5 reader of the process.
    m_turn.emplace();
    H5open();
    zqhdf5::QuietErrors quiet;
    const hid_t fapl = zqhdf5::ExportFileAccess(m_outcome, m_replace.Descriptor());
    if (fapl < 0) throw refused(LibraryReason(m_outcome));
    m_file = H5Fcreate(m_replace.Temporary().c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, fapl);
    H5Pclose(fapl);
    if (m_file < 0) throw refused(LibraryReason(m_outcome));
    m_counts = std::make_unique<SourceCounts>(*source);
    m_tool.SetReader(m_counts.get());
    fillHdf5StorageTable();
}

Hdf5PlotWriter::~Hdf5PlotWriter() { Discard(); }

void Hdf5PlotWriter::Discard() {
    if (m_file >= 0) {
        zqhdf5::QuietErrors quiet;
        // Whatever is still unwritten is dropped, so the close cannot fail.
        m_outcome.quiet = true;
        if (m_outcome.error == 0) m_outcome.error = ECANCELED;
        CloseObjectsOf(m_file);
        H5Fclose(m_file);
        m_file = H5I_INVALID_HID;
    }
    m_replace.Discard();
}

void Hdf5PlotWriter::Commit() {
    // Everything is flushed to the disk by now; a failure of the close's last writes is only noted.
    m_outcome.quiet = true;
    // Closed once only: a second close of a file whose close failed would touch freed memory.
    const bool closed = H5Fclose(m_file) >= 0;
    m_file = H5I_INVALID_HID;
    if (!closed || m_outcome.error != 0) {
        m_replace.Discard();
        throw V7plotException(FailureText("H5Fclose failed"), 2);
    }
    std::string reason;
    if (!m_replace.Commit(reason)) throw V7plotException("Failed to create " + m_target + ": " + reason, 2);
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
    } catch (...) {
        // What the host's callback threw is the host's own: it leaves as it was thrown.
        if (m_hostFailure) {
            Discard();
            std::rethrow_exception(m_hostFailure);
        }
        try {
            throw;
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
}

bool Hdf5PlotWriter::WriteAll() {
    QuietReader quietReader(*m_source);
    m_table = Hdf5StorageTable();
    for (const auto& row : m_table) m_reduceByType[row.first] = Reduction{IsReducible(row.first), ratio};

    const V7P_Parameter defaults;
    const int numStates = RequiredInt(*m_source, V7P_NUM_STATES, defaults);
    H5::H5File file(m_file);
    H5::Group global = file.createGroup("global");
    H5::Group states = file.createGroup("states");
    if (reduce) zqhdf5::WriteIntAttribute(global, "reduction", 1);
    const bool adaptive = Flag(*m_source, V7P_IS_ADAPTIVE, defaults);
    m_adaptive = adaptive;
    m_reference = 0;

    for (const auto& row : m_table) {
        const std::string name = m_tool.GetTypeName(row.first);
        if (name.empty() || row.second.kind != 0) continue;
        const GlobalCopies copies = GlobalCopiesOf(row.first, adaptive);
        if (copies != GlobalCopies::PerStateOnly) WriteItem(global, row, name, defaults);
        if (copies == GlobalCopies::Whole) continue;
        for (int i = 0; i < numStates; ++i) {
            V7P_Parameter param;
            param.ist = i;
            WriteItem(global, row, name + "_" + std::to_string(i), param);
        }
    }
    for (int ist = 0; ist < numStates; ++ist) WriteState(states, ist, numStates);
    file.flush(H5F_SCOPE_GLOBAL);
    return true;
}

void Hdf5PlotWriter::WriteState(H5::Group& states, int ist, int numStates) {
    V7P_Parameter param;
    param.ist = ist;
    const int ref = RequiredInt(*m_source, V7P_NEW_GEOM_STATE, param);
    m_reference = ref;
    H5::Group group = states.createGroup(std::to_string(ist));
    zqhdf5::WriteIntAttribute(group, "reference_frame", ref);

    const double rows = static_cast<double>(m_table.size());
    int k = 0;
    for (const auto& row : m_table) {
        const std::string name = m_tool.GetTypeName(row.first);
        if (name.empty()) continue;
        const float share = static_cast<float>((ist * rows + k) / (numStates * rows));
        ++k;
        try {
            m_source->PrintMessage(("Doing write " + name + "_ist_" + std::to_string(ist) + ".").c_str(),
                                   100.0f * share);
        } catch (...) {
            m_hostFailure = std::current_exception();
            throw;
        }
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
        for (int id : PartIds(*m_source, m_tool)) {
            param.ipart_user = id;
            WriteItem(group, row, name + "_IPART_USER_" + std::to_string(id), param);
        }
        return;
    }
    for (const V7P_Parameter& at : ElementAsks(row, param)) {
        if (!m_ahead.Planned(row.first, at)) ReadAheadFrom(group, row.first, at);
        if (m_ahead.Stored(row.first, at)) continue;
        WriteItem(group, row, ElementName(row, name, at), at);
    }
}

std::string Hdf5PlotWriter::ElementName(const Hdf5StorageMap::value_type& row, const std::string& name,
                                        const V7P_Parameter& at) {
    const StorageDescriptor& d = row.second;
    std::string full = name;
    if (d.perIpt) full += "_IPT_" + std::to_string(at.ipt);
    if (d.perIpt && d.perIhv) full += "_IHV_" + std::to_string(at.ihv);
    return full;
}

std::vector<V7P_Parameter> Hdf5PlotWriter::ElementAsks(const Hdf5StorageMap::value_type& row, V7P_Parameter param) {
    const StorageDescriptor& d = row.second;
    if (!d.perIpt) return {param};
    // Items per point are element variables, whose class has integration points.
    const zqstore::ElementItem* item = zqstore::ElementItemOf(row.first);
    if (item == nullptr) return {};
    const zqreader::ElementClassRow& counts = zqreader::ElementClass(item->kind);
    if (CountOrZero(*m_source, counts.count, param) == 0) return {};
    std::vector<int> points = SurfacePoints(row.first);
    // The state's own mesh counts its points and history variables.
    if (points.empty())
        for (int ipt = 0, n = CountOrZero(*m_source, counts.maxint, param); ipt < n; ++ipt) points.push_back(ipt);
    std::vector<V7P_Parameter> asks;
    if (!d.perIhv) {
        for (int ipt : points) {
            param.ipt = ipt;
            asks.push_back(param);
        }
        return asks;
    }
    const int nhv = CountOrZero(*m_source, counts.historyCount, param);
    for (int ipt : points) {
        for (int ihv = 0; ihv < nhv; ++ihv) {
            param.ipt = ipt;
            param.ihv = ihv;
            asks.push_back(param);
        }
    }
    return asks;
}

// The export asks each element item at each point on its own, and each request alone would walk
// its class's whole state block: the requests of this item from `param` on, and of the items of
// the same class after it, are read ahead together, with one walk for as many as a batch holds.
// What is not read here is asked by the writer as always.
// A batch ends where its windows or its answers held whole would pass their bounds, so that the
// export's room does not grow with the family: a class whose items pass them is walked again.
void Hdf5PlotWriter::ReadAheadFrom(H5::Group& group, V7P_DataType type, const V7P_Parameter& param) {
    m_ahead.Clear();
    const zqstore::ElementItem* first = zqstore::ElementItemOf(type);
    if (first == nullptr) return;
    std::vector<zqhdf5::AheadAsk> asks;
    std::size_t windows = 0, whole = 0;
    zqhdf5::ChunkFilter* const filter = compress ? &m_filter : nullptr;
    try {
        for (auto row = m_table.find(type); row != m_table.end(); ++row) {
            const zqstore::ElementItem* item = zqstore::ElementItemOf(row->first);
            if (item == nullptr || row->second.kind != 2) continue;
            if (item->kind != first->kind) break;
            const std::string name = m_tool.GetTypeName(row->first);
            V7P_Parameter all;
            all.ist = param.ist;
            for (const V7P_Parameter& at : ElementAsks(*row, all)) {
                // The requests before `param` are written already.
                if (row->first == type && (at.ipt < param.ipt || (at.ipt == param.ipt && at.ihv < param.ihv))) continue;
                // A request not read ahead is planned all the same (of no bytes), so that it starts
                // no read ahead of its own.
                zqhdf5::AheadAsk ask;
                ask.type = row->first;
                ask.param = at;
                // Rows the writer skips or asks part by part are not the whole model's answers.
                if (!name.empty() && !row->second.perPart && !AnswersOnePart(row->first) && ReadsAhead(*row, at)) {
                    const long long n = m_source->GetDataLength(row->first, at);
                    ask.recordBytes = row->second.valueType == 9 ? sizeof(V7P_Tensor) : sizeof(float);
                    if (n > 0 && static_cast<unsigned long long>(n) <= SIZE_MAX / ask.recordBytes)
                        ask.bytes = static_cast<std::size_t>(n) * ask.recordBytes;
                }
                // A reduced tensor's von Mises twin ranks its elements: measured from the tensors
                // the walk reads, which are held whole for it. Any other answer is stored as read.
                std::size_t twinBytes = 0;
                const bool reduced = ask.bytes != 0 && Reduced(*row);
                if (reduced) {
                    try {
                        const long long n = m_source->GetDataLength(item->twin, at);
                        if (n > 0 && static_cast<unsigned long long>(n) <= SIZE_MAX / sizeof(float))
                            twinBytes = static_cast<std::size_t>(n) * sizeof(float);
                    } catch (const std::exception&) {
                        // The writer asks it, and meets its refusal, itself.
                    }
                } else if (ask.bytes != 0) {
                    ask.group = &group;
                    ask.name = ElementName(*row, name, at);
                }
                const std::size_t window =
                    ask.group != nullptr ? zqhdf5::DatasetInSlabs::WindowBytes(ask.bytes / sizeof(float), compress) : 0;
                const std::size_t held = reduced ? ask.bytes + twinBytes : 0;
                if (!asks.empty() && (windows + window > zqhdf5::ReadAhead::kWindowBytes ||
                                      (whole != 0 && whole + held > zqhdf5::ReadAhead::kWholeBytes))) {
                    m_ahead.Fill(*m_source, asks, filter);
                    return;
                }
                asks.push_back(ask);
                if (twinBytes != 0) {
                    zqhdf5::AheadAsk twin;
                    twin.type = item->twin;
                    twin.param = at;
                    twin.bytes = twinBytes;
                    twin.measure = true;
                    asks.push_back(twin);
                }
                windows += window;
                whole += held;
            }
        }
    } catch (const std::exception&) {
        // A count or gate that fails here fails again, with its own message, when the writer asks it.
    }
    m_ahead.Fill(*m_source, asks, filter);
}

// Whether the writer's tensors of the item are reduced by its von Mises twin.
bool Hdf5PlotWriter::Reduced(const Hdf5StorageMap::value_type& row) const {
    const auto r = m_reduceByType.find(row.first);
    return reduce && row.second.hasFlagId != -1 && r != m_reduceByType.end() && r->second.reduce;
}

// Whether the writer will ask the item's values at `param`: its gate answers true.
bool Hdf5PlotWriter::ReadsAhead(const Hdf5StorageMap::value_type& row, const V7P_Parameter& param) {
    const StorageDescriptor& d = row.second;
    if (d.valueType != 7 && d.valueType != 9) return false;
    if (d.valueType == 7 && d.count != 0) return false;
    if (d.hasFlagId != -1 && !Gate(*m_source, static_cast<V7P_DataType>(d.hasFlagId), param)) return false;
    return true;
}

// An item a reader of the file will take as held (a witness it can see) must be stored, or the
// export fails; any other the source may decline.
bool Hdf5PlotWriter::Witnessed(const Hdf5StorageMap::value_type& row) const {
    const HeldWitness witness = HeldWitnessOf(row.first, row.second);
    return witness == HeldWitness::Count ||
           (witness == HeldWitness::Gate && GateWitnesses(row.second, m_adaptive, m_reference));
}

void Hdf5PlotWriter::WriteItem(H5::Group& group, const Hdf5StorageMap::value_type& row, const std::string& name,
                               const V7P_Parameter& param) {
    const StorageDescriptor& d = row.second;
    // One part's record is no whole-model item: asked without a part it is refused, and the file
    // never holds it.
    if (AnswersOnePart(row.first) && param.ipart_user <= 0) return;
    if (d.hasFlagId != -1) {
        bool held = false;
        if (!zqhdf5::OptionalRead(name, [&] {
                held = Gate(*m_source, static_cast<V7P_DataType>(d.hasFlagId), param);
                return true;
            }) ||
            !held)
            return;
    }
    const Reduction& r = m_reduceByType[row.first];
    const zqhdf5::EncodeContext context{*m_source,
                                        m_tool,
                                        row.first,
                                        d,
                                        param,
                                        group,
                                        name,
                                        compress ? &m_filter : nullptr,
                                        Reduced(row),
                                        static_cast<float>(r.ratio),
                                        m_scratch,
                                        Witnessed(row) ? zqhdf5::Holding::Held : zqhdf5::Holding::Maybe,
                                        &m_ahead};
    zqhdf5::ValueKindOf(d.valueType).encode(context);
}

bool RunHdf5Writer(zqreader::WriterSource& source, const char* file, bool compress, bool reduce, float ratio) {
    // A reader of a kind no type text names has nothing to export: refused with the text its
    // requests give, as the archive writer refuses it.
    if (source.Reader() == nullptr) throw V7plotException("Undefined file type!", 2);
    // The ratio is the share of an item's largest von Mises value an element must exceed to be
    // kept: outside 0..1 (or not a number) every element would be stored as zero.
    if (reduce && !(ratio >= 0.0f && ratio <= 1.0f))
        throw V7plotException("the reduction ratio " + std::to_string(ratio) + " is not a number from 0 to 1!", 2);
    // The export walks a plot database's items as the plot chain answers them; the readers of its
    // conversions (an archive, an HDF5 file) and of ISPG archives answer other sets, which would
    // make a partial file.
    if (!source.IsPlotDatabase())
        throw V7plotException("only a \"v7plot\" reader (a plot database family) can be exported to HDF5", 2);
    Hdf5PlotWriter writer(&source, file, compress, reduce, ratio, source.SourceFiles());
    return writer.Write();
}
