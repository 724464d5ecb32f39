#pragma once

// Small helpers of the binout tests: a family written into a fresh folder and opened.

#include <algorithm>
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

// Gives every state directory the builder wrote ("d" and digits) its time, as every state of a
// binout family holds one, where the fixture wrote no time (or frequency) of its own.
inline void GiveStatesTimes(zqtest::BinoutBuilder& b) {
    std::vector<std::string> states, timed;
    for (const zqtest::BinoutDataset& d : b.datasets()) {
        std::size_t at = 0;
        while ((at = d.path.find("/d", at)) != std::string::npos) {
            std::size_t end = at + 2;
            while (end < d.path.size() && d.path[end] >= '0' && d.path[end] <= '9') ++end;
            if (end > at + 2 && end < d.path.size() && d.path[end] == '/') {
                const std::string state = d.path.substr(0, end);
                const std::string rest = d.path.substr(end + 1);
                (rest == "time" || rest == "frequency" || rest == "freq" ? timed : states).push_back(state);
                break;
            }
            at = end;
        }
    }
    for (const std::string& s : states)
        if (std::find(timed.begin(), timed.end(), s) == timed.end()) {
            b.Reals(s + "/time", {0.5});
            timed.push_back(s);
        }
}

inline std::vector<std::string>& TextList(BinoutStringArray& a) { return BinoutTestAccess::Strings(a); }

}  // namespace binouttest
