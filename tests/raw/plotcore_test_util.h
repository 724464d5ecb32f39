#pragma once
// Shared helpers of the plot-core tests: a temporary current directory (the reader writes its
// keyword-deck extract there) and a reader whose count queries answer from the control block.

#include "fixtures/failure.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "v7plotreader_cxx/extract/item_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace plotcore_test {

// Runs a test inside a fresh temporary folder as the current directory.
class InTempDir : public ::testing::Test {
protected:
    void SetUp() override {
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        saved_ = buf;
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(chdir(saved_.c_str()), 0); }

    std::string Base(const std::string& name = "v7plot") const { return dir_.file(name); }
    std::vector<std::string> Write(const zqtest::PlotFamilySpec& spec, const std::string& name = "v7plot") const {
        return zqtest::WritePlotFamily(spec, Base(name));
    }

    zqtest::TempDir dir_{"plotcore"};
    std::string saved_;
};

// The element counts the state-address operations ask for, answered from the control block as
// the extraction will; everything else stays a type error.
class CountingReader : public V7plotReaderImpRaw {
public:
    using V7plotReaderImpRaw::V7plotReaderImpRaw;
    bool GetData(V7P_DataType type, char* buf, const V7P_Parameter& param, bool wantDouble) override {
        int word = type == V7P_NUM_SOLID    ? 23
                   : type == V7P_NUM_SHELL  ? 31
                   : type == V7P_NUM_TSHELL ? 40
                   : type == V7P_NUM_BEAM   ? 28
                                            : -1;
        if (word < 0) return V7plotReaderImpRaw::GetData(type, buf, param, wantDouble);
        *reinterpret_cast<int*>(buf) = controlBlock[word];
        return true;
    }
};

}  // namespace plotcore_test
