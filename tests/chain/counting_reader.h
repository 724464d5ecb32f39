#pragma once
// A link of the plot chain that counts the requests reaching the layer below it, so that a test can
// tell what an answer cost: which items were read, and how often.

#include <map>
#include <memory>

#include <zqreader/readerimp.h>

#include "v7plotreader_cxx/core/forwarding.h"

class CountingReader : public ForwardingReader<V7plotReaderImp> {
public:
    explicit CountingReader(V7plotReaderImp* inner) : inner_(inner) {}
    bool GetData(V7P_DataType type, char* buf, const V7P_Parameter& p, bool wantDouble) override {
        ++asked[type];
        return inner_->GetData(type, buf, p, wantDouble);
    }
    int IsAdaptive() override { return inner_->IsAdaptive(); }
    void Close() override { inner_->Close(); }
    // Reads of any class's connectivity.
    int Connectivity() {
        return asked[V7P_SHELL_CONNECTIVITY_MAT] + asked[V7P_SOLID_CONNECTIVITY_MAT] +
               asked[V7P_BEAM_CONNECTIVITY_THIRD_MAT];
    }
    std::map<int, int> asked;

protected:
    V7plotReaderImp* ForwardTarget() override { return inner_.get(); }

private:
    std::unique_ptr<V7plotReaderImp> inner_;
};
