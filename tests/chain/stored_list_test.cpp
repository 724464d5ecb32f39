// The stored-list check travels down the chain beside the published interface: every forwarding
// layer passes it on to the reader that can tell, and a reader that cannot tell lets it pass.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include <zqreader/readerimp.h>

#include "v7plotreader_cxx/core/forwarding.h"
#include "v7plotreader_cxx/core/stored_list.h"

static_assert(!std::is_base_of_v<zqreader::StoredListCheck, V7plotReaderImp>);
static_assert(!std::is_base_of_v<zqreader::StoredListCheck, V7plotReaderImpDecorator>);

namespace {

// Written against the published interface only.
struct HostReader : V7plotReaderImp {
    bool GetData(V7P_DataType, char*, const V7P_Parameter&, bool) override { return false; }
};

struct TellingReader : HostReader, zqreader::StoredListCheck {
    void CheckStoredList(long long values) override {
        asked.push_back(values);
        if (values > limit) throw std::runtime_error("list larger than stored");
    }
    long long limit = 100;
    std::vector<long long> asked;
};

class Layer : public ForwardingReader<V7plotReaderImp> {
public:
    explicit Layer(std::unique_ptr<V7plotReaderImp> inner) : inner_(std::move(inner)) {}
    bool GetData(V7P_DataType, char*, const V7P_Parameter&, bool) override { return false; }

protected:
    V7plotReaderImp* ForwardTarget() override { return inner_.get(); }

private:
    std::unique_ptr<V7plotReaderImp> inner_;
};

}  // namespace

TEST(StoredListCheck, ReachesTheReaderThatCanTellThroughEveryLayer) {
    auto telling = std::make_unique<TellingReader>();
    TellingReader* inner = telling.get();
    Layer front(std::make_unique<Layer>(std::move(telling)));
    EXPECT_NO_THROW(zqreader::CheckStoredList(front, 100));
    EXPECT_THROW(zqreader::CheckStoredList(front, 101), std::runtime_error);
    EXPECT_EQ(inner->asked, (std::vector<long long>{100, 101}));
}

TEST(StoredListCheck, AReaderThatCannotTellPassesIt) {
    HostReader alone;
    EXPECT_NO_THROW(zqreader::CheckStoredList(alone, 1LL << 40));
    Layer front(std::make_unique<Layer>(std::make_unique<HostReader>()));
    EXPECT_NO_THROW(zqreader::CheckStoredList(front, 1LL << 40));
}
