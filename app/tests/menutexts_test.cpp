// The menu of a new installation against the functions this program has: every entry's call text
// compiles, and the functions it names are registered, but for the entries of screens not built yet,
// which the menu leaves out while their function is missing.
#include "WFUNX/dictionary/installfile.h"
#include "app/registerall.h"
#include "platform/macro/callcheck.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// What menu entries call and no screen of this program answers yet (the business subsystems).
const std::set<std::string> kNotBuilt = {"WOPDSPERRE", "WOPDZAHLM"};

TEST(MenuTexts, EveryEntryCompilesAndCallsOnlyRegisteredFunctions)
{
    oxa::registerAllFunctions();
    std::vector<zem::InstallTable> tables;
    std::string error;
    ASSERT_TRUE(zem::loadInstallTables(OXA_SOURCE_DIR "/install/dictionary", tables, &error)) << error;
    const zem::InstallTable* menu = nullptr;
    for (const auto& t : tables)
        if (t.name == "MENU")
            menu = &t;
    ASSERT_NE(menu, nullptr);
    size_t calls = 0;
    std::set<std::string> missing;
    for (const auto& row : menu->rows) {
        auto it = row.find("FUNKTION");
        if (it == row.end() || it->second.find_first_not_of(' ') == std::string::npos)
            continue;
        std::string call = it->second;
        if (call.find('(') == std::string::npos)
            call += "()";  // as the menu builder completes a bare name
        const xb::CallCheck check = xb::unregisteredCalls(call);
        const std::string nr = row.at("NUMMER");
        EXPECT_EQ(check.error, nullptr) << nr << ": " << call << ": " << check.error->description;
        for (const auto& name : check.unknown) {
            EXPECT_TRUE(kNotBuilt.count(name)) << nr << ": " << call << " calls " << name << ", which is not registered";
            missing.insert(name);
        }
        ++calls;
    }
    EXPECT_GT(calls, 40u);
    // A screen built since is taken off the list.
    for (const auto& name : kNotBuilt)
        EXPECT_TRUE(missing.count(name)) << name << " is registered now: take it off the list";
}

}  // namespace
