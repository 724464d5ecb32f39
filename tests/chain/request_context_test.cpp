// What a request brings down the chain (the part filter's selection, the piece sink of a measure
// or of the widening) reaches the pick that writes its answer through every layer that passes the
// request on, also one that asks the layers below into a buffer of its own; a layer that knows only
// the public operation drops it. The answers are the same either way.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <zqreader/datatypes.h>
#include <zqreader/v7plotreader.h>

#include "common/answer_output.h"
#include "fixtures/element_family.h"
#include "fixtures/temp_dir.h"
#include "v7plotreader_cxx/derived/check_file_type.h"
#include "v7plotreader_cxx/chain/facade.h"
#include "v7plotreader_cxx/core/forwarding.h"
#include "v7plotreader_cxx/chain/precision_adapter.h"
#include "v7plotreader_cxx/derived/processed_data.h"
#include "v7plotreader_cxx/core/request.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "v7plotreader_cxx/extract/item_table.h"
#include "fixtures/request_params.h"

namespace {

constexpr int kShells = 3000;
constexpr std::uint32_t kMark = 0x7fc0beef;  // a NaN payload no read produces

// Three parts of a thousand shells each; with `rigid`, material 2 is rigid and its shells have no
// record in the block.
std::string WriteShells(const zqtest::TempDir& dir, bool rigid) {
    zqfix::ElementFamilySpec s;
    s.numStates = 2;
    s.numShells = kShells;
    s.shellWords = 7;
    for (int e = 0; e < kShells; ++e) s.shellMats.push_back(1 + e / 1000);
    if (rigid) s.materialTypes = {1, 20, 1};
    s.stateWord = [](int ist, int, int elem, int word) {
        return float((elem * 7 + word * 13 + ist * 5) % 211 - 105) * 0.5f + float(word);
    };
    return zqfix::WriteElementFamily(dir.path(), s);
}

// Asks shell stresses of the reader below into a marked buffer of its own, then copies that
// buffer into the caller's; passes every other request on. Counts the shells the reader below
// left as marked. This one knows only the public operation.
class CopyingLayer : public ForwardingReader<V7plotReaderImp> {
public:
    CopyingLayer(V7plotReaderImp* inner, zqreader::RequestReader* innerRequests)
        : inner_(inner), innerRequests_(innerRequests) {}
    bool GetData(V7P_DataType type, char* buf, const V7P_Parameter& param, bool) override {
        return Copy(type, buf, zqreader::Request(param));
    }
    int IsAdaptive() override { return inner_->IsAdaptive(); }
    void Close() override { inner_->Close(); }

    long long untouched = -1;  // of the last shell stress request

protected:
    bool Copy(V7P_DataType type, char* buf, const zqreader::Request& request) {
        if (type != V7P_SHELL_STRESS) return zqreader::Pass(*inner_, innerRequests_, type, buf, request);
        std::vector<std::uint32_t> mine(std::size_t(6) * kShells, kMark);
        const bool result =
            zqreader::Pass(*inner_, innerRequests_, type, reinterpret_cast<char*>(mine.data()), request);
        untouched = 0;
        for (int e = 0; e < kShells; ++e) {
            bool marked = true;
            for (int c = 0; c < 6; ++c) marked = marked && mine[std::size_t(6) * e + c] == kMark;
            untouched += marked ? 1 : 0;
        }
        // Stored through the answer object, as every layer stores: the layers above know what was
        // written from its record.
        zqcommon::Put(buf, 0, mine.data(), static_cast<long long>(mine.size()) * 4);
        return result;
    }
    V7plotReaderImp* ForwardTarget() override { return inner_.get(); }

private:
    std::unique_ptr<V7plotReaderImp> inner_;
    zqreader::RequestReader* innerRequests_;
};

// The same layer, passing the request it is handed with everything it brings.
class RequestCopyingLayer final : public CopyingLayer, public zqreader::RequestReader {
public:
    using CopyingLayer::CopyingLayer;
    using CopyingLayer::GetData;
    bool GetData(V7P_DataType type, char* buf, const zqreader::Request& request) override {
        return Copy(type, buf, request);
    }
};

// The plot chain with the copying layer between the availability check and the raw reader.
struct LayeredChain {
    CopyingLayer* layer;
    std::unique_ptr<V7plotReaderVersion> front;
    LayeredChain(const std::string& base, bool passesRequests) {
        V7plotReaderImpRaw* raw = new V7plotReaderImpRaw(base, zqextract::PlotItems());
        RequestCopyingLayer* requests = passesRequests ? new RequestCopyingLayer(raw, raw) : nullptr;
        layer = requests ? requests : new CopyingLayer(raw, raw);
        front.reset(new V7plotReaderVersion(
            new V7plotReaderFacade(new V7plotReaderProcessedData(new V7plotReaderCheckFileType(layer, requests)))));
    }
    std::vector<char> Answer(V7P_DataType type, const V7P_Parameter& p, std::size_t bytes, bool wantDouble = false) {
        std::vector<char> out(bytes, '\x5a');
        EXPECT_TRUE(front->GetData(type, out.data(), p, wantDouble));
        return out;
    }
};

using zqtest::At;

// A part's shells are read through the copying layer; the cut is the whole-model answer's either
// way. When the layer passes the request on, a part's plain records go past its buffer straight
// into the caller's answer, and where shells without a record (rigid) make the pick write its own
// buffer, only the part's records are written there; a public layer has its buffer written whole.
TEST(RequestContext, APartsSelectionCrossesALayerThatCopiesTheBuffer) {
    const struct {
        bool rigid;
        int part;
        int untouchedWhenPassed;  // shells of the layer's buffer left as marked
    } cases[] = {{false, 1, kShells}, {true, 1, 2000}, {true, 2, 2000}};
    for (const auto& tc : cases) {
        zqtest::TempDir dir{"request-context"};
        const std::string base = WriteShells(dir, tc.rigid);
        V7plotReader plain(base.c_str(), "v7plot");
        for (bool passes : {true, false}) {
            SCOPED_TRACE(testing::Message() << (passes ? "layer passes requests" : "public layer")
                                            << (tc.rigid ? ", rigid" : "") << ", part " << tc.part);
            LayeredChain chain(base, passes);
            for (int ist = 0; ist < 2; ++ist) {
                std::vector<char> whole(std::size_t(24) * kShells);
                plain.GetData(V7P_SHELL_STRESS, whole.data(), At(ist, 0), false);
                const std::vector<char> part =
                    chain.Answer(V7P_SHELL_STRESS, At(ist, 0).Part(tc.part), std::size_t(24) * 1000 + 8);
                EXPECT_EQ(std::vector<char>(part.begin(), part.end() - 8),
                          std::vector<char>(whole.begin() + 24000 * tc.part, whole.begin() + 24000 * (tc.part + 1)))
                    << "ist " << ist;
                EXPECT_EQ(std::string(part.end() - 8, part.end()), std::string(8, '\x5a'));
                EXPECT_EQ(chain.layer->untouched, passes ? tc.untouchedWhenPassed : 0) << "ist " << ist;
            }
        }
    }
}

// The von Mises measure and the widening to 8 bytes take the stresses piece by piece through the
// copying layer (every shell left as marked in its buffer) when it passes the request on, with and
// without shells that have no record.
TEST(RequestContext, PieceSinksCrossALayerThatCopiesTheBuffer) {
    for (bool rigid : {false, true}) {
        zqtest::TempDir dir{"request-context"};
        const std::string base = WriteShells(dir, rigid);
        V7plotReader plain(base.c_str(), "v7plot");
        std::vector<char> mises(std::size_t(4) * kShells), stress(std::size_t(24) * kShells);
        plain.GetData(V7P_SHELL_VON_MISES_STRESS, mises.data(), At(1, 0), false);
        plain.GetData(V7P_SHELL_STRESS, stress.data(), At(1, 0), false);
        std::vector<char> wide(2 * stress.size());
        for (std::size_t i = 0; i < stress.size() / 4; ++i) {
            float f;
            std::memcpy(&f, stress.data() + 4 * i, 4);
            const double d = f;
            std::memcpy(wide.data() + 8 * i, &d, 8);
        }
        for (bool passes : {true, false}) {
            SCOPED_TRACE(std::string(passes ? "layer passes requests" : "public layer") + (rigid ? ", rigid" : ""));
            LayeredChain chain(base, passes);
            EXPECT_EQ(chain.Answer(V7P_SHELL_VON_MISES_STRESS, At(1, 0), mises.size()), mises);
            EXPECT_EQ(chain.layer->untouched, passes ? kShells : 0);
            EXPECT_EQ(chain.Answer(V7P_SHELL_STRESS, At(1, 0), wide.size(), true), wide);
            EXPECT_EQ(chain.layer->untouched, passes ? kShells : 0);
            // A request that brings nothing is answered in the layer's buffer.
            EXPECT_EQ(chain.Answer(V7P_SHELL_STRESS, At(1, 0), stress.size()), stress);
            EXPECT_EQ(chain.layer->untouched, 0);
        }
    }
}

}  // namespace
