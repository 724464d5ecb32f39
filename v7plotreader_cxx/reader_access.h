#pragma once

// Builds a V7plotReader around readers made elsewhere (test doubles, for instance), bypassing the
// type text.

#include <zqreader/ispg_reader.h>
#include <zqreader/readerimp.h>
#include <zqreader/v7plotreader.h>

#include "v7plotreader_cxx/core/messages.h"
#include "v7plotreader_cxx/core/request.h"
#include "v7plotreader_cxx/core/written_size.h"
#include "v7plotreader_cxx/core/writer_source.h"

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace zqreader {
struct AnswerRoom;
}

struct V7plotReaderAccess {
    // A reader whose type has the internal overload is held with it.
    template <class Reader>
    static V7plotReader Make(std::shared_ptr<Reader> imp, std::shared_ptr<V7plotReaderImp> companion = nullptr) {
        V7plotReader reader(imp, std::move(companion));
        if constexpr (std::is_base_of_v<zqreader::RequestReader, Reader>)
            reader.requests_ = std::shared_ptr<zqreader::RequestReader>(imp, imp.get());
        return reader;
    }
    // Opens the reader of the kind the reader was given, at `where` (a std::string or a
    // std::wstring); a kind that names no reader leaves it without one.
    template <class Path>
    static void Open(V7plotReader& reader, const Path& where);
    // Returns the previous setting.
    static bool SetQuiet(V7plotReader& reader, bool quiet) {
        const bool was = reader.quiet_;
        reader.quiet_ = quiet;
        return was;
    }
    // GetData with everything a request record carries (a block pass, for one): refused, routed
    // and mapped as the public operation is; a reader held without the internal overload (the
    // companion, a reader other than the plot chain) is asked with the parameter alone.
    static bool GetData(V7plotReader& reader, V7P_DataType type, char* buffer, const zqreader::Request& request);
    // Where the texts of a request on `reader` go, as its level, callback and quiet setting say now.
    static zqreader::MessageRoute Messages(V7plotReader& reader) {
        return zqreader::MessageRoute{reader.messageCallback_, reader.messageLevel_, reader.quiet_};
    }
    // The files the reader reads (the members of a plot database family, the companion), so that
    // a writer never writes onto its own source.
    static std::vector<std::string> SourceFiles(const V7plotReader& reader);
    // One request on the reader that answers `type` (the public operation's body): `ask(target)`
    // asks it, bounded by the room the length of `sized` gives (answer_room.h), in double precision
    // with `wantDouble`.
    template <class Ask>
    static bool Answer(V7plotReader& reader, V7P_DataType type, char* buffer, const V7P_Parameter& sized,
                       bool wantDouble, Ask ask);
    // Answer's body, for a caller that holds the reader's turn; `pass`: the block pass the request
    // brings, whose kept picks a later walk fills.
    template <class Ask>
    static bool AnswerInTurn(V7plotReader& reader, V7P_DataType type, char* buffer, const V7P_Parameter& sized,
                             bool wantDouble, Ask ask, zqreader::BlockPass* pass = nullptr);
    // One request of a typed getter, inside the caller's turn, answered as GetData answers it: sized
    // as GetData sizes it (the reader's length asked once), then `place(room)` makes room for it
    // (room.answer: the bytes a true answer writes) and answers where it is, and the reader is
    // asked into that room, held to it as GetData is: a true answer wrote exactly room.answer.
    // The place, called through a reference that allocates nothing (it lives as long as the call).
    class PlaceRef {
    public:
        template <class F>
        PlaceRef(const F& place)  // NOLINT: made from any callable
            : place_(&place),
              call_([](const void* p, const zqreader::AnswerRoom& room) {
                  return (*static_cast<const F*>(p))(room);
              }) {}
        char* operator()(const zqreader::AnswerRoom& room) const { return call_(place_, room); }

    private:
        const void* place_;
        char* (*call_)(const void*, const zqreader::AnswerRoom&);
    };
    static bool GetDataPlaced(V7plotReader& reader, V7P_DataType type, const V7P_Parameter& param, PlaceRef place);

    // A writer's reads of `reader`: Turn is held for the whole write, and the requests of the
    // source (WriterSourceOf) go through the public operations' checks inside it.
    static auto Turn(V7plotReader& reader) { return reader.TakeTurn(); }
    static bool GetDataInTurn(V7plotReader& reader, V7P_DataType type, char* buffer, const V7P_Parameter& param);
    static bool GetDataInTurn(V7plotReader& reader, V7P_DataType type, char* buffer,
                              const zqreader::Request& request);
    // The reader's count for the request, bounded by the files behind it.
    static long long GetDataLengthInTurn(V7plotReader& reader, V7P_DataType type, const V7P_Parameter& param);
    static long long GetDataLengthInTurn(V7plotReader& reader, V7P_DataType type, const V7P_Parameter& param,
                                         const zqreader::MessageRoute& route);
    // GetDataLength's body: 0 for an item of one value; else the answer of the item's count type
    // for the same request, refused only where that count refuses it, for a type the catalog does
    // not hold and for a part of an item that has none, then with GetData's code and text where
    // GetData refuses the request too.
    static long long CountedLength(V7plotReader& reader, V7P_DataType type, const V7P_Parameter& param);
    // Refuses, as GetData refuses it (its code and text; an archive's or ISPG reader's exception as
    // its length throws it), a request GetData refuses before it writes a byte of its answer.
    static void RefuseAsData(V7plotReader& reader, V7P_DataType type, const V7P_Parameter& param);
    // RefuseAsData that tells, where GetData does not refuse the request, whether it answers true.
    static bool AnswersAsData(V7plotReader& reader, V7P_DataType type, const V7P_Parameter& param);
    static void CheckRoom(const V7plotReader& reader, V7P_DataType type, long long n, long long recordBytes);
    static const std::string& Kind(const V7plotReader& reader) { return reader.kind_; }
    // The kind of the reader that answers `type` (the companion answers its own items).
    static std::string KindAsked(const V7plotReader& reader, V7P_DataType type) {
        return reader.companion_ && zqreader::IsIspgType(type) ? std::string("v7ispg") : reader.kind_;
    }
    // The implementation, closed or not (getImp answers null once a "v7plot" reader is closed).
    static V7plotReaderImp* Imp(const V7plotReader& reader) { return reader.imp_.get(); }

private:
    // The body of AnswerInTurn and GetDataPlaced: `place` gives the buffer once the request is
    // sized (`sized`), `ask(target, buffer)` asks it.
    template <class Place, class Ask>
    static bool AnswerPlaced(V7plotReader& reader, V7P_DataType type, const V7P_Parameter& sized, bool wantDouble,
                             zqreader::BlockPass* pass, Place place, Ask ask);
    // The room of one request, sized silently.
    static zqreader::AnswerRoom SizeInTurn(V7plotReader& reader, V7plotReaderImp& target, V7P_DataType type,
                                           const V7P_Parameter& param, bool wantDouble);
};

// The source a writer reads `reader` through; its requests are valid only while the caller holds
// V7plotReaderAccess::Turn of the reader.
class WriterSourceOf final : public zqreader::WriterSource {
public:
    explicit WriterSourceOf(V7plotReader& reader) : reader_(reader) {}
    bool GetData(V7P_DataType type, char* buffer, const V7P_Parameter& param) override {
        return V7plotReaderAccess::GetDataInTurn(reader_, type, buffer, param);
    }
    bool GetData(V7P_DataType type, char* buffer, const zqreader::Request& request) override {
        return V7plotReaderAccess::GetDataInTurn(reader_, type, buffer, request);
    }
    long long GetDataLength(V7P_DataType type, const V7P_Parameter& param) override {
        return V7plotReaderAccess::GetDataLengthInTurn(reader_, type, param);
    }
    void CheckRoom(V7P_DataType type, long long n, long long recordBytes) const override {
        V7plotReaderAccess::CheckRoom(reader_, type, n, recordBytes);
    }
    int MessageLevel() const override { return reader_.GetMessageLevel(); }
    void SetMessageLevel(int level) override { reader_.SetMessageLevel(static_cast<V7P_MessageType>(level)); }
    bool SetQuiet(bool quiet) override { return V7plotReaderAccess::SetQuiet(reader_, quiet); }
    zqreader::MessageRoute Messages() const override { return V7plotReaderAccess::Messages(reader_); }
    void PrintMessage(const char* text, float value) override { reader_.PrintMessage(text, value); }
    std::vector<std::string> SourceFiles() const override { return V7plotReaderAccess::SourceFiles(reader_); }
    V7plotReaderImp* Reader() const override { return V7plotReaderAccess::Imp(reader_); }
    // The readers of a plot database's conversions are decorators without its control block.
    bool IsPlotDatabase() const override {
        V7plotReaderImp* imp = V7plotReaderAccess::Imp(reader_);
        if (imp == nullptr || dynamic_cast<V7ISPGReaderImp*>(imp) != nullptr) return false;
        return dynamic_cast<V7plotReaderImpDecorator*>(imp) == nullptr || imp->GetControlBlock() != nullptr;
    }
    std::string Kind() const override { return V7plotReaderAccess::Kind(reader_); }

private:
    V7plotReader& reader_;
};
