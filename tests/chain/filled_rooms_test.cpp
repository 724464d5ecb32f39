// Every data type asked on sound families of every kind the builders make, whole, for parts and
// for every multisolver domain, in both precisions: a true answer writes every byte of the room
// its length and the catalog's documented record give and none past it, every other answer leaves
// the buffer as it was; a sound file is never refused as damaged (codes 4 and 6, the bounded
// output's "bytes its length gives" or "bytes of room"); and an item never answers a request whose
// words it declares the family does not store.

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "fixtures/catalog_families.h"
#include "fixtures/damage_recipes.h"
#include "fixtures/temp_dir.h"
#include "fixtures/failure.h"
#include "fixtures/stated_answer.h"
#include "v7plotreader_cxx/answer_room.h"
#include "v7plotreader_cxx/chain/part_filter_base.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"
#include "v7plotreader_cxx/core/datatype_names.h"
#include "v7plotreader_cxx/extract/item_table.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"

namespace {

bool RefusedByTheRoom(const zqtest::RoomAnswer& got) {
    return got.outcome == -1 &&
           (got.text.find("bytes its length gives") != std::string::npos ||
            got.text.find("bytes of room") != std::string::npos);
}

// The fault of one request on a sound family, empty when none. Every type alike: the room is the
// reader's length times the record the catalog documents (stated_answer.h); a true answer writes
// exactly it, a false answer or a refusal nothing, and a refused length refuses the answer. `raw`
// reads the same family: what the item declares it reads, and whether the family stores it.
std::string Fault(V7plotReader& r, V7plotReaderImpRaw& raw, int type, const V7P_Parameter& p, bool wantDouble,
                  bool* answered) {
    const auto t = static_cast<V7P_DataType>(type);
    // The room the front gives the request: the reader's own length (the host's GetDataLength is
    // refused where GetData is, and a request is asked here all the same).
    const zqtest::StatedAnswer stated = zqtest::RoomStated(r, t, p, wantDouble);
    const std::size_t room = stated.bytes > 0 ? static_cast<std::size_t>(stated.bytes) : 0;
    const zqtest::RoomAnswer got = zqtest::AskInRoom(r, t, p, room, wantDouble);
    *answered = got.outcome == 1;
    if (RefusedByTheRoom(got)) return "refused by its room " + std::to_string(room) + ": " + got.text;
    if (got.outcome == -1 && (got.code == 4 || got.code == 6 || got.text.find("damaged") != std::string::npos))
        return "refused as damaged: " + got.text;
    if (got.outcome != 1) return zqtest::JudgeRoom(got, got.code);
    if (const zqextract::Unstored u = zqextract::UnstoredAs(raw, type, p))
        return "answered what the family does not store (" + u.text + ")";
    if (stated.refused) return "true, though its length was refused: " + stated.text;
    if (stated.bytes < 0) return "true, and the catalog documents no record for it";
    return zqtest::JudgeRoom(got, got.code);
}

// The part requests of a type the part filters cut: one part, and a set of two.
std::vector<V7P_Parameter> PartRequests(int type, const V7P_Parameter& base) {
    if (!V7plotReaderPartFilterBase::IsCutPerPart(static_cast<V7P_DataType>(type))) return {};
    std::vector<V7P_Parameter> out(2, base);
    out[0].ipart = 0;
    out[1].ipart_set = {1, 2};
    return out;
}

TEST(FilledRooms, SoundFamiliesFillEveryRoomTheyAnswer) {
    zqtest::TempDir dir{"filled-rooms"};
    const std::vector<zqchaintest::Family> families = zqchaintest::Families(dir);
    const std::vector<V7P_Parameter> bases = zqchaintest::Bases();
    std::vector<std::string> faults;
    int answered = 0;
    std::set<int> answeredTypes;
    for (const zqchaintest::Family& f : families) {
        if (f.stateOnly) continue;
        // Refusals carry their texts.
        f.reader->SetMessageLevel(V7P_MESSAGE_NORMAL);
        V7plotReaderImpRaw raw(f.path, zqextract::PlotItems());
        for (int t = 0; t < zqreader::kDataTypeCount; ++t) {
            const auto note = [&](const std::string& what, const std::string& fault) {
                if (!fault.empty())
                    faults.push_back(f.label + " " + zqreader::DataTypeName(t) + " " + what + ": " + fault);
            };
            // The first base that answers, at its first and last state, and for parts; every base
            // in double precision.
            for (std::size_t b = 0; b < bases.size(); ++b) {
                bool ok = false, wide = false;
                note("base " + std::to_string(b) + " in double", Fault(*f.reader, raw, t, bases[b], true, &wide));
                note("base " + std::to_string(b), Fault(*f.reader, raw, t, bases[b], false, &ok));
                if (!ok) continue;
                ++answered;
                answeredTypes.insert(t);
                std::vector<V7P_Parameter> more = PartRequests(t, bases[b]);
                // Every domain of a multisolver family, each of its own shape.
                if (std::string(zqreader::CatalogRow(t)->params).find("index_multisolver") != std::string::npos)
                    for (const V7P_Parameter& other : bases)
                        if (other.index_multisolver > bases[b].index_multisolver) more.push_back(other);
                if (f.states > 1) {
                    more.push_back(bases[b]);
                    more.back().ist = f.states - 1;
                }
                for (std::size_t m = 0; m < more.size(); ++m)
                    for (bool wantDouble : {false, true}) {
                        bool also = false;
                        note("base " + std::to_string(b) + " request " + std::to_string(m) +
                                 (wantDouble ? " in double" : ""),
                             Fault(*f.reader, raw, t, more[m], wantDouble, &also));
                    }
                break;
            }
        }
    }
    EXPECT_GT(answered, zqreader::kDataTypeCount);
    if (std::getenv("FILLED_ROOMS_UNANSWERED")) {
        for (int t = 0; t < zqreader::kDataTypeCount; ++t)
            if (!answeredTypes.count(t)) std::printf("unanswered %d %s\n", t, zqreader::DataTypeName(t));
    }
    std::string all;
    for (const std::string& fault : faults) all += fault + "\n";
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << all;
}

}  // namespace
