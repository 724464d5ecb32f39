#pragma once

// Builds a V7plotReader around readers made elsewhere (test doubles, for instance), bypassing the
// type text.

#include <zqreader/readerimp.h>
#include <zqreader/v7plotreader.h>

#include "v7plotreader_cxx/core/messages.h"
#include "v7plotreader_cxx/core/request.h"

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

struct V7plotReaderAccess {
    // A reader whose type has the internal overload is held with it.
    template <class Reader>
    static V7plotReader Make(std::shared_ptr<Reader> imp, std::shared_ptr<V7plotReaderImp> companion = nullptr) {
        V7plotReader reader(imp, std::move(companion));
        if constexpr (std::is_base_of_v<zqextract::RequestReader, Reader>)
            reader.requests_ = std::shared_ptr<zqextract::RequestReader>(imp, imp.get());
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
    static bool GetData(V7plotReader& reader, V7P_DataType type, char* buffer, const zqextract::Request& request);
    // Where the texts of a request on `reader` go, as its level, callback and quiet setting say now.
    static zqreader::MessageRoute Messages(V7plotReader& reader) {
        return zqreader::MessageRoute{reader.messageCallback_, reader.messageLevel_, reader.quiet_};
    }
    // The files the reader reads (the members of a plot database family, the companion), so that
    // a writer never writes onto its own source.
    static std::vector<std::string> SourceFiles(const V7plotReader& reader);
    // One request on the reader that answers `type` (the public operation's body): `ask(target)`
    // asks it.
    template <class Ask>
    static bool Answer(V7plotReader& reader, V7P_DataType type, char* buffer, Ask ask);
    // The same, bounded: with `sized`, by the room its length gives where the reader's lengths
    // bound its answers (answer_room.h), in double precision with `wantDouble`; with `cap` >= 0,
    // by `cap` bytes.
    template <class Ask>
    static bool Answer(V7plotReader& reader, V7P_DataType type, char* buffer, const V7P_Parameter* sized,
                       long long cap, bool wantDouble, Ask ask);
};
