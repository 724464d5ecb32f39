/*
 * Exercises the switches behind one variable, and then TypeVarConfig, which routes a call to the
 * variable of the given type within a group. VarConfigFactory builds a switch object from a table
 * row, and its kind decides how names and components are treated. The object starts fully on, the
 * default mode answers until something is set explicitly, and sub-variables can get entries of
 * their own. Bad names, components and kinds end in a ZQDAWriterException with code 10.
 */
#include <gtest/gtest.h>

#include <zqreader/exceptions.h>

#include "tests/writer_config/config_files.h"
#include "v7zqdawriter_cxx/var_item_tables.h"
#include "v7zqdawriter_cxx/var_switches.h"
#include "fixtures/failure.h"

namespace {

// Returns null when the table has no row of this type. The tests dereference the result at once,
// so the type has to belong to the table passed with it.
std::unique_ptr<IVarConfig> Make(const std::vector<ConfigVarItem>& table, V7P_DataType type) {
    for (const ConfigVarItem& item : table)
        if (item.type == type) return VarConfigFactory::GetInstance().CreateVarConfig(item);
    return nullptr;
}

}  // namespace

TEST(VarSwitches, FreshAndDefaultMode) {
    for (const auto& group : varItemGroups) {
        for (const ConfigVarItem& item : group) {
            auto v = VarConfigFactory::GetInstance().CreateVarConfig(item);
            EXPECT_TRUE(v->GetVarConfig(item.name)) << item.name;
            EXPECT_TRUE(v->GetCompConfig(item.name, 0)) << item.name;
            v->SetDefaultMode(false);
            EXPECT_FALSE(v->GetVarConfig(item.name)) << item.name;
            EXPECT_FALSE(v->GetCompConfig(item.name, 0)) << item.name;
            // An explicit setting outranks the default: the second SetDefaultMode(false) must not
            // switch the variable off again.
            v->SetVarConfig(item.name, true);
            v->SetDefaultMode(false);
            EXPECT_TRUE(v->GetVarConfig(item.name)) << item.name;
            EXPECT_EQ(v->GetVarType(), item.type);
        }
    }
}

TEST(VarSwitches, NormalComponentsAndAnyName) {
    auto strain = Make(solidVarItems, V7P_SOLID_STRAIN);  // kind 0, six components
    // The first component set makes the component switches count, and those not set are off.
    // Setting component 2 to false therefore turns off all six, while the variable as a whole
    // stays on.
    strain->SetCompConfig("strain", 2, false);
    for (int k = 0; k < 6; ++k) EXPECT_FALSE(strain->GetCompConfig("strain", k)) << k;
    EXPECT_TRUE(strain->GetVarConfig("strain"));
    strain->SetDefaultMode(false);
    // With the default off, switching on one component also makes the whole variable answer true;
    // component 0 stays off.
    strain->SetCompConfig("strain", 1, true);
    EXPECT_TRUE(strain->GetVarConfig("strain"));
    EXPECT_TRUE(strain->GetCompConfig("strain", 1));
    EXPECT_FALSE(strain->GetCompConfig("strain", 0));

    auto thickness = Make(shellVarItems, V7P_SHELL_THICKNESS);
    // This kind has no sub-variables and ignores the name when setting, so "anything" reaches
    // thickness. MatchVarName still compares the name and refuses "thickness2".
    thickness->SetVarConfig("anything", false);
    EXPECT_FALSE(thickness->GetVarConfig("thickness"));
    EXPECT_TRUE(thickness->IsVarName("thickness"));
    EXPECT_FALSE(thickness->MatchVarName("thickness2"));
}

TEST(VarSwitches, SubVariables) {
    auto stress = Make(shellVarItems, V7P_SHELL_STRESS);
    EXPECT_FALSE(stress->IsVarName("stress3"));
    EXPECT_FALSE(stress->MatchVarName("stress3"));
    // Setting an unknown name that extends "stress" creates its entry; before that neither name
    // check accepts it. From then on MatchVarName also accepts "stress9", which has no entry.
    stress->SetVarConfig("stress3", false);
    EXPECT_TRUE(stress->IsVarName("stress3"));
    EXPECT_TRUE(stress->MatchVarName("stress9"));
    EXPECT_FALSE(stress->GetVarConfig("stress3"));
    for (int k = 0; k < 6; ++k) EXPECT_FALSE(stress->GetCompConfig("stress3", k));
    EXPECT_TRUE(stress->GetVarConfig("stress4"));  // no entry: the variable's own answer
    stress->SetVarConfig("stress3", true);
    EXPECT_TRUE(stress->GetVarConfig("stress3"));
    EXPECT_FALSE(stress->GetCompConfig("stress3", 0));  // its component switches stay in force
    // A component set on a new sub-variable switches it on with only that component.
    stress->SetCompConfig("stress7", 4, true);
    EXPECT_TRUE(stress->GetVarConfig("stress7"));
    EXPECT_TRUE(stress->GetCompConfig("stress7", 4));
    EXPECT_FALSE(stress->GetCompConfig("stress7", 3));
    // Own switches do not reach a sub-variable that has an entry.
    stress->SetVarConfig("stress", false);
    EXPECT_TRUE(stress->GetVarConfig("stress7"));
    EXPECT_FALSE(stress->GetVarConfig("stress5"));
    // "stres" is shorter than the variable's name, so it cannot be a sub-variable of it and the
    // query throws.
    EXPECT_TRUE(zqtest::FailsWith<ZQDAWriterException>([&] { stress->GetVarConfig("stres"); }, 10,
                                                       "stres do not exist in variable list"));

    // The name does not begin with "strain", yet this variable accepts it and keeps a switch under
    // it.
    auto strain = Make(shellVarItems, V7P_SHELL_STRAIN);
    EXPECT_NO_THROW(strain->SetVarConfig("plastic strain1", false));
    EXPECT_FALSE(strain->GetVarConfig("plastic strain1"));
}

TEST(VarSwitches, HistoryVariables) {
    // A history variable has the single component 0, so index 1 is refused when reading and index
    // 2 when writing.
    auto history = Make(shellVarItems, V7P_SHELL_HISTORY_VAR);
    EXPECT_TRUE(zqtest::FailsWith<ZQDAWriterException>([&] { history->GetCompConfig("history var", 1); }, 10,
                                                       "history var just have 1 compoent (component 0);"));
    EXPECT_TRUE(zqtest::FailsWith<ZQDAWriterException>([&] { history->SetCompConfig("history var", 2, true); }, 10,
                                                       "history var just have 1 compoent (component 0);"));
    history->SetDefaultMode(false);
    // Setting component 0 gives "history var ipt2" an entry and switches it on. "history var ipt3"
    // has none and falls back to the default, which is off.
    history->SetCompConfig("history var ipt2", 0, true);
    EXPECT_TRUE(history->GetCompConfig("history var ipt2", 0));
    EXPECT_TRUE(history->GetVarConfig("history var ipt2"));
    EXPECT_FALSE(history->GetVarConfig("history var ipt3"));
}

TEST(VarSwitches, ComponentBeyondTheVariableIsRefused) {
    // Three components mean indices 0 to 2, so 3 is the first one refused.
    auto velocity = Make(nodeVarItems, V7P_NODE_VELOCITIES);
    EXPECT_TRUE(zqtest::FailsWith<ZQDAWriterException>([&] { velocity->SetCompConfig("velocity", 3, true); }, 10,
                                                       "velocity has only 3 components;"));
    EXPECT_TRUE(zqtest::FailsWith<ZQDAWriterException>([&] { velocity->GetCompConfig("velocity", 99); }, 10,
                                                       "velocity has only 3 components;"));
    EXPECT_TRUE(velocity->GetVarConfig("velocity"));  // unchanged
    auto temperature = Make(nodeVarItems, V7P_NODE_TEMPERATURE);
    // The index is checked before an entry is made: "temperature1" would be a new sub-variable,
    // but the refused call leaves no trace of it, as the name check afterwards shows.
    EXPECT_TRUE(zqtest::FailsWith<ZQDAWriterException>([&] { temperature->SetCompConfig("temperature1", 1, true); }, 10,
                                                       "temperature1 has only 1 components;"));
    EXPECT_FALSE(temperature->IsVarName("temperature1"));
}

TEST(VarSwitches, GroupRoutingAndFactory) {
    TypeVarConfig shell(shellVarItems);
    EXPECT_TRUE(zqtest::FailsWith<ZQDAWriterException>([&] { shell.GetVarConfig("stress", V7P_SOLID_STRESS, -1); }, 10,
                                                       "stress do not exist in variable list"));
    // Routing goes by type, so the made-up name still reaches thickness.
    shell.SetVarConfig("whatever", V7P_SHELL_THICKNESS, false, -1);
    EXPECT_FALSE(shell.GetVarConfig("thickness", V7P_SHELL_THICKNESS, -1));
    // The component is the last argument here, after the switch value, whereas
    // ZQDAWriterConfig::SetVarConfig takes it before the value. Setting component 2 leaves
    // component 1 off.
    shell.SetVarConfig("stress", V7P_SHELL_STRESS, true, 2);
    EXPECT_TRUE(shell.GetVarConfig("stress", V7P_SHELL_STRESS, 2));
    EXPECT_FALSE(shell.GetVarConfig("stress", V7P_SHELL_STRESS, 1));
    shell.SetDefaultMode(false);
    EXPECT_FALSE(shell.GetVarConfig("mx", V7P_SHELL_MX, -1));
    // Stress was set explicitly through its component, so it stays on where the untouched mx
    // follows the new default.
    EXPECT_TRUE(shell.GetVarConfig("stress", V7P_SHELL_STRESS, -1));

    EXPECT_TRUE(zqtest::FailsWith<ZQDAWriterException>(
        [] {
            // The tables use kinds 0, 1 and 2; the factory has nothing to build for kind 3 and
            // throws.
            VarConfigFactory::GetInstance().CreateVarConfig({"odd", V7P_SHELL_MX, 1, 3});
        },
        10, "odd has some problem to create var config."));
    // The group creates its variables while it is constructed, so one bad row after a good one
    // makes the whole construction fail.
    std::vector<ConfigVarItem> broken = {shellVarItems[0], {"odd", V7P_SHELL_MX, 1, 7}};
    EXPECT_TRUE(zqtest::FailsWith<ZQDAWriterException>([&] { TypeVarConfig t(broken); }, 10,
                                                       "odd has some problem to create var config."));

    IPartConfig part(7, false);
    EXPECT_EQ(part.GetPartIndex(), 7);
    EXPECT_FALSE(part.GetMode());
    part.SetMode(true);
    EXPECT_TRUE(part.GetMode());
    IStateConfig state(3, true);
    EXPECT_EQ(state.GetStateIndex(), 3);
}
