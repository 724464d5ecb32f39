#pragma once

// The class availability flags that the archive writer stores as 0 when its configuration leaves
// their variable out: the one list the writer stores them by and the archive reader trusts them by.
// The writer asks the configuration about `asked`; the configuration answers by variable name, and
// each row's `asked` carries the name of the variable its flag announces (checked below), so such a
// flag reads 1 only where the writer wrote that variable.

#include <cstddef>

#include <zqreader/datatypes.h>

#include "common/stored_items.h"

namespace zqstore {

struct ConfiguredFlag {
    V7P_DataType flag;
    const char* name;  // the name the writer passes with its question
    V7P_DataType asked;
};

// clang-format off
inline constexpr ConfiguredFlag kConfiguredFlags[] = {
    {V7P_HAS_SOLID_STRESS, "solidstress", V7P_SOLID_STRESS},
    {V7P_HAS_SHELL_STRESS, "solidstress", V7P_SOLID_STRESS},
    {V7P_HAS_TSHELL_STRESS, "solidstress", V7P_SOLID_STRESS},
    {V7P_HAS_SOLID_EFFECTIVE_PLASTIC_STRAIN, "solideffectiveplasticstrain", V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN},
    {V7P_HAS_SHELL_EFFECTIVE_PLASTIC_STRAIN, "solideffectiveplasticstrain", V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN},
    {V7P_HAS_TSHELL_EFFECTIVE_PLASTIC_STRAIN, "solideffectiveplasticstrain", V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN},
    {V7P_HAS_SOLID_STRAIN, "solidstrain", V7P_SOLID_STRAIN},
    {V7P_HAS_SHELL_STRAIN, "solidstrain", V7P_SOLID_STRAIN},
    {V7P_HAS_TSHELL_STRAIN, "solidstrain", V7P_SOLID_STRAIN},
    {V7P_HAS_SHELL_THICKNESS, "shellthickness", V7P_SHELL_THICKNESS},
    {V7P_HAS_SHELL_MX, "shellmx", V7P_SHELL_MX},
    {V7P_HAS_SHELL_MY, "shellmy", V7P_SHELL_MY},
    {V7P_HAS_SHELL_MXY, "shellmxy", V7P_SHELL_MXY},
    {V7P_HAS_SHELL_NX, "shellnx", V7P_SHELL_NX},
    {V7P_HAS_SHELL_NY, "shellny", V7P_SHELL_NY},
    {V7P_HAS_SHELL_NXY, "shellnxy", V7P_SHELL_NXY},
    {V7P_HAS_SHELL_QX, "shellqx", V7P_SHELL_QX},
    {V7P_HAS_SHELL_QY, "shellqy", V7P_SHELL_QY},
};
// clang-format on

// The row of a flag the configuration decides; null for any other type.
constexpr const ConfiguredFlag* ConfiguredFlagOf(int flag) {
    for (const ConfiguredFlag& f : kConfiguredFlags)
        if (f.flag == flag) return &f;
    return nullptr;
}

constexpr bool SameText(const char* a, const char* b) {
    for (; *a != '\0' && *a == *b; ++a, ++b) {}
    return *a == *b;
}

// The shell and thick-shell flags are asked about the solid variable: sound only while every
// flag's question names the variable the flag announces.
constexpr bool AskedAsAnnounced() {
    // Names, not row pointers: GCC's null-pointer sanitizer cannot fold a check on a row's address.
    for (const ConfiguredFlag& f : kConfiguredFlags) {
        const char* asked = nullptr;
        const char* announced = nullptr;
        for (const ElementItem& row : kElementItems) {
            if (row.type == f.asked) asked = row.variable;
            if (row.flag == f.flag) announced = row.variable;
        }
        if (asked == nullptr || announced == nullptr || !SameText(asked, announced)) return false;
    }
    return true;
}
static_assert(AskedAsAnnounced(), "a configured flag asks about another variable than the one it announces");

}  // namespace zqstore
