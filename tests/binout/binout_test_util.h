#pragma once

// Small helpers of the binout tests: a family written into a fresh folder and opened.

#include <memory>
#include <string>
#include <vector>

#include <zqreader/binout.h>

#include "binout/binout_reader_imp.h"
#include "fixtures/binout_builder.h"
#include "fixtures/temp_dir.h"

namespace binouttest {

struct OpenFamily {
    zqtest::TempDir dir{"binout"};
    std::vector<std::string> members;
    std::unique_ptr<BinoutReader> reader;

    explicit OpenFamily(const zqtest::BinoutBuilder& b, std::vector<std::string> names = {}) {
        if (names.empty())
            for (int m = 0; m < b.members(); ++m) names.push_back(m == 0 ? "binout" : "binout000" + std::to_string(m));
        members = b.Write(dir.path(), names);
        reader = std::make_unique<BinoutReader>(members.front().c_str());
    }
    BinoutReader& r() { return *reader; }
    BinoutReaderImp& imp() { return BinoutTestAccess::Imp(*reader); }
    std::string pwd() { return imp().m_archive.Pwd(); }
};

inline std::vector<std::string>& TextList(BinoutStringArray& a) { return BinoutTestAccess::Strings(a); }

}  // namespace binouttest
