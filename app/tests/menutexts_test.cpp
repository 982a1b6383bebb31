// The menu of a new installation against the functions this program has: every entry's call text
// compiles, and the functions it names are registered, but for the entries of screens not built yet,
// which the menu leaves out while their function is missing.
#include "WFUNX/dictionary/installfile.h"
#include "app/registerall.h"
#include "platform/macro/callcheck.h"
#include "platform/value/text.h"

#include <QString>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// What menu entries call and no screen of this program answers yet (the business subsystems).
const std::set<std::string> kNotBuilt = {};

std::vector<zem::InstallTable> installTables()
{
    std::vector<zem::InstallTable> tables;
    std::string error;
    EXPECT_TRUE(zem::loadInstallTables((std::string(OXA_SOURCE_DIR) + "/install/dictionary").c_str(), tables, &error)) << error;
    return tables;
}

const zem::InstallTable* menuTable(const std::vector<zem::InstallTable>& tables)
{
    for (const auto& t : tables)
        if (t.name == "MENU")
            return &t;
    return nullptr;
}

TEST(MenuTexts, EveryEntryCompilesAndCallsOnlyRegisteredFunctions)
{
    oxa::registerAllFunctions();
    const auto tables = installTables();
    const zem::InstallTable* menu = menuTable(tables);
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

// Two entries of one pull-down with the same underlined letter: Alt+letter only moves between them and
// opens neither, so a clerk working by keys cannot reach either entry directly.
TEST(MenuTexts, TheEntriesOfOneMenuHaveDistinctLetters)
{
    const auto tables = installTables();
    const zem::InstallTable* menu = menuTable(tables);
    ASSERT_NE(menu, nullptr);
    std::set<std::string> numbers;
    for (const auto& row : menu->rows)
        numbers.insert(xb::trimBlanks(row.at("NUMMER")));
    std::map<std::string, std::map<char32_t, std::string>> letters;  // head -> letter -> entry
    for (const auto& row : menu->rows) {
        const std::string nr = xb::trimBlanks(row.at("NUMMER"));
        const std::string prompt = xb::trimBlanks(row.at("PROMPT"));
        if (nr.size() < 5 || !numbers.count(nr.substr(0, nr.size() - 2)) ||
            prompt.find_first_not_of('-') == std::string::npos)
            continue;  // a head of its own, or a separator
        const QString text = QString::fromStdString(prompt);
        const qsizetype bs = text.indexOf(QLatin1Char('\\'));
        const QChar letter = bs >= 0 && bs + 1 < text.size() ? text.at(bs + 1) : text.at(0);
        const char32_t key = letter.toLower().unicode();
        auto [it, fresh] = letters[nr.substr(0, nr.size() - 2)].emplace(key, nr + " \"" + prompt + "\"");
        EXPECT_TRUE(fresh) << nr << " \"" << prompt << "\" takes the letter of " << it->second;
    }
    EXPECT_GT(letters.size(), 10u);
}

}  // namespace
