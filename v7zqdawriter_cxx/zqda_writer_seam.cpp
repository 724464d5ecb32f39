// The exported front of the archive writer, the front class's seam, and the writer's checked
// archive and reader calls.
#include <cerrno>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>
#include <zqreader/writer_config.h>
#include <zqreader/zqda.h>
#include <zqreader/zqda_writer.h>

#include "v7plotreader_cxx/core/holding_flags.h"
#include "v7plotreader_cxx/core/messages.h"
#include "v7plotreader_cxx/reader_access.h"
#include "v7plotreader_cxx/core/reader_seams.h"
#include "v7plotreader_cxx/core/writer_source.h"
#include "v7zqdawriter_cxx/zqda_writer_imp.h"
#include "zqda/zqda_abandon.h"

namespace {

[[noreturn]] void ArchiveFailure(const char* call, const std::string& what, int err) {
    throw ZQDAWriterException(
        std::string(call) + " failed for \"" + what + "\" (archive error " + std::to_string(err) + ");", 10);
}

const char* TypeText(V7P_DataType type) {
    static thread_local char text[32];
    std::snprintf(text, sizeof text, "data type %d", static_cast<int>(type));
    return text;
}

}  // namespace

ZQDAv7Wrtier::ZQDAv7Wrtier(V7plotReader* reader, const char* outputPath, bool)
    : m_imp(new ZQDAv7WriterImp(reader, outputPath)) {}

ZQDAv7Wrtier::~ZQDAv7Wrtier() = default;

namespace {

// The writer's own lines follow the reader's message setting as it stands when the write starts
// (the writer quiets the reader itself while it reads); a failure's text goes there before it
// leaves.
bool WriteReporting(ZQDAv7WriterImp& writer, const std::string& configPath) {
    const zqreader::MessageScope messages(writer.m_source != nullptr ? writer.m_source->Messages()
                                                                     : zqreader::MessageRoute());
    try {
        return writer.WriteFile(configPath);
    } catch (const std::runtime_error& e) {
        zqreader::SayOnError("%s\n", e.what());
        throw;
    } catch (...) {
        zqreader::SayOnError("unexcepted error;\n");
        throw;
    }
}

// The writer walks the items of a plot database; its converted archive answers them again, an
// HDF5 export or an ISPG archive does not.
void RefuseOtherKinds(const zqreader::WriterSource& source) {
    if (!source.IsPlotDatabase() && source.Kind() != "v7zqda")
        throw ZQDAWriterException("only a \"v7plot\" reader (a plot database family) can be converted to an archive, "
                                  "or a \"v7zqda\" reader of one it wrote;",
                                  10);
}

}  // namespace

// A host's own writer holds the reader's turn for the whole write, as WriteZqdaFile does.
bool ZQDAv7Wrtier::WriteFile(std::string configPath) {
    V7plotReader* front = m_imp->m_front;
    if (front == nullptr) return WriteReporting(*m_imp, configPath);
    const auto turn = V7plotReaderAccess::Turn(*front);
    WriterSourceOf source(*front);
    if (source.Reader() != nullptr) RefuseOtherKinds(source);
    struct Detach {
        ZQDAv7WriterImp& writer;
        ~Detach() { writer.m_source = nullptr; }
    } detach{*m_imp};
    m_imp->m_source = &source;
    return WriteReporting(*m_imp, configPath);
}

void ZQDAv7Wrtier::SetConfig(ZQDASimpleJsonWriterConfig* config) { m_imp->SetConfig(config); }

bool RunZqdaWriter(zqreader::WriterSource& source, const char* outputPath, const char* configPath) {
    // A reader of a kind no type text names has nothing to convert: refused before anything is
    // printed or made beside the output, with the text its requests give.
    if (source.Reader() == nullptr) throw V7plotException("Undefined file type!", 2);
    RefuseOtherKinds(source);
    ZQDAv7WriterImp writer(&source, outputPath != nullptr ? outputPath : "");
    return WriteReporting(writer, configPath != nullptr ? configPath : "");
}

// The archive is opened by each WriteFile, so that the target's lock is held by the call alone.
ZQDAv7WriterImp::ZQDAv7WriterImp(V7plotReader* reader, const char* path)
    : m_path(path != nullptr ? path : ""), m_front(reader) {}

ZQDAv7WriterImp::ZQDAv7WriterImp(zqreader::WriterSource* source, const char* path)
    : m_path(path != nullptr ? path : ""), m_source(source) {}

ZQDAv7WriterImp::~ZQDAv7WriterImp() { Abandon(); }

void ZQDAv7WriterImp::Open() {
    m_openError = 0;
    m_openFailure.clear();
    if (!m_stage.Begin(m_path, m_openFailure, [this] { zqreader::SayWriterWaits(m_path); })) return;
    m_handle = zqda::OpenStagedArchive(m_stage.Path().c_str());
    if (m_handle < 0) {
        m_openError = *_zqda_errno();
        m_stage.Discard();
    }
}

void ZQDAv7WriterImp::Commit() {
    const int handle = m_handle;
    m_handle = -1;
    // A close that fails frees the handle too: it may be another archive's by now.
    if (zqda_close(handle) < 0) ArchiveFailure("zqda_close", m_path, *_zqda_errno());
    std::string message;
    if (!m_stage.Commit(message)) throw ZQDAWriterException(message, 10);
}

void ZQDAv7WriterImp::Abandon() {
    if (m_handle >= 0) zqda::AbandonArchive(m_handle);
    m_handle = -1;
    m_stage.Discard();
}

void ZQDAv7WriterImp::SetConfig(ZQDASimpleJsonWriterConfig* config) {
    m_config = config;
    m_prepared = false;
}

void ZQDAv7WriterImp::Put(const char* name, int typeId, std::size_t count, const void* data) {
    if (zqda_write(m_handle, typeId, name, count, data) < 0) ArchiveFailure("zqda_write", name, *_zqda_errno());
}

void ZQDAv7WriterImp::Cd(const char* dir) {
    if (zqda_cd(m_handle, dir) < 0) ArchiveFailure("zqda_cd", dir, *_zqda_errno());
}

void ZQDAv7WriterImp::Flush() {
    if (zqda_flush(m_handle) < 0) ArchiveFailure("zqda_flush", m_path, *_zqda_errno());
}

void ZQDAv7WriterImp::Need(V7P_DataType type, void* buffer, const V7P_Parameter& param, zqreader::BlockPass* pass) {
    zqreader::Request request(param);
    request.pass = pass;
    if (!(pass ? m_source->GetData(type, static_cast<char*>(buffer), request)
               : m_source->GetData(type, static_cast<char*>(buffer), param)))
        throw ZQDAWriterException(std::string("the reader has no answer for ") + TypeText(type) + " (state " +
                                      std::to_string(param.ist) + ");",
                                  10);
}

bool ZQDAv7WriterImp::NeedIfHeld(V7P_DataType type, void* buffer, const V7P_Parameter& param,
                                 zqreader::BlockPass* pass) {
    try {
        Need(type, buffer, param, pass);
        return true;
    } catch (const V7plotException& e) {
        if (e.GetCode() != 8) throw;
        return false;
    }
}

bool ZQDAv7WriterImp::Ask(V7P_DataType type, void* buffer, const V7P_Parameter& param) {
    return m_source->GetData(type, static_cast<char*>(buffer), param);
}

int ZQDAv7WriterImp::AskInt(V7P_DataType type, const V7P_Parameter& param) {
    int value = 0;
    if (!Ask(type, &value, param)) return 0;
    return value;
}

int ZQDAv7WriterImp::NeedInt(V7P_DataType type, const V7P_Parameter& param) {
    int value = 0;
    Need(type, &value, param);
    return value;
}

bool ZQDAv7WriterImp::AskFlag(V7P_DataType type, const V7P_Parameter& param) {
    char value = 0;
    if (!Ask(type, &value, param)) return false;
    return value != 0;
}

bool ZQDAv7WriterImp::NeedFlag(V7P_DataType type, const V7P_Parameter& param) {
    char value = 0;
    Need(type, &value, param);
    return value != 0;
}

bool ZQDAv7WriterImp::GateFlag(V7P_DataType type, const V7P_Parameter& param) {
    const zqreader::FlagsAsItemsDecide asked;
    return NeedFlag(type, param);
}

std::uint64_t& ZQDAv7WriterImp::RolloverBytes() {
    static std::uint64_t bytes = 100000000;
    return bytes;
}
