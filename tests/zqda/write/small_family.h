#pragma once
// A small family for the writer tests that judge what a family holds after a write: "/b" and "/b2"
// in the base, in two symbol tables, and with members "/m1" in arc%001 and "/m2" in arc%002; a
// writer adds "/n". Each entry holds a value of its own, so a reader's answer tells which write it
// comes from.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include <zqreader/zqda.h>

namespace zqtest {

using FamilyNames = std::set<std::string>;
// What ReadSmallFamily answers where the open is refused.
inline const char* const kRefusedFamily = "(refused)";

inline bool PutI4(int h, const char* name, std::int32_t value) {
    return zqda_write(h, ZQDA_I4, name, 1, &value) == 1;
}

// Writes the family at `arc`; `firstTableEnd` is where the base's first symbol table ends.
inline void WriteSmallFamily(const std::string& arc, bool members, std::size_t* firstTableEnd) {
    const int h = zqda_open(arc.c_str(), ZQDA_WRITEONLY);
    ASSERT_GE(h, 0);
    ASSERT_TRUE(PutI4(h, "/b", 10));
    ASSERT_EQ(zqda_flush(h), 0);
    *firstTableEnd = zqda_fsize(h);
    ASSERT_TRUE(PutI4(h, "/b2", 13));
    if (members) {
        ASSERT_EQ(zqda_nextfile(h), 1);
        ASSERT_TRUE(PutI4(h, "/m1", 11));
        ASSERT_EQ(zqda_nextfile(h), 2);
        ASSERT_TRUE(PutI4(h, "/m2", 12));
    }
    ASSERT_EQ(zqda_close(h), 1);
}

// The names a reader finds in the archive open as `h` (a name read with another value than planted
// has a "?"), or {kRefusedFamily}; the archive is closed.
inline FamilyNames NamesIn(int h) {
    if (h < 0) return {kRefusedFamily};
    FamilyNames seen;
    const std::pair<const char*, std::int32_t> all[] = {{"/b", 10}, {"/b2", 13}, {"/m1", 11}, {"/m2", 12}, {"/n", 20}};
    for (const auto& [name, value] : all) {
        std::int32_t v = 0;
        if (zqda_read(h, ZQDA_I4, name, 0, 1, &v) == 1) seen.insert(v == value ? name : std::string(name) + "?");
    }
    zqda_close(h);
    return seen;
}

// The same of the family at `arc`, open for reading.
inline FamilyNames ReadSmallFamily(const std::string& arc) { return NamesIn(zqda_open(arc.c_str(), ZQDA_READONLY)); }

inline std::string NamesText(const FamilyNames& names) {
    std::string t;
    for (const std::string& n : names) t += n + " ";
    return t;
}

}  // namespace zqtest
