// The menu paths the READMEs name ("Stammdaten" → "Belege" → "Rechnungen", or a window's "Aktionen" →
// "Bankverbindung") against the menu a new installation gets: each path is a chain of entries, each one
// below the one before, with those captions. A path the menu lacks is a README that promises a screen.
#include "WFUNX/dictionary/installfile.h"
#include "platform/value/text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

// An entry's caption as the menu shows it: without the hot-key mark "\" and what follows "<".
std::string caption(std::string prompt)
{
    prompt = prompt.substr(0, prompt.find('<'));
    std::erase(prompt, '\\');
    return xb::trimBlanks(prompt);
}

// The menu's entries: number -> caption.
std::map<std::string, std::string> menuEntries()
{
    std::vector<zem::InstallTable> tables;
    std::string error;
    EXPECT_TRUE(zem::loadInstallTables((std::string(OXA_SOURCE_DIR) + "/install/dictionary").c_str(), tables, &error))
        << error;
    std::map<std::string, std::string> entries;
    for (const auto& t : tables)
        if (t.name == "MENU")
            for (const auto& row : t.rows)
                if (row.count("NUMMER") && row.count("PROMPT"))
                    entries[xb::trimBlanks(row.at("NUMMER"))] = caption(row.at("PROMPT"));
    return entries;
}

// Whether the path goes down the menu from an entry: each caption is that of a child of the one before
// (its number the parent's and two characters more).
bool pathExists(const std::map<std::string, std::string>& entries, const std::vector<std::string>& path)
{
    std::function<bool(const std::string&, size_t)> below = [&](const std::string& parent, size_t step) {
        if (step == path.size())
            return true;
        for (const auto& [nr, text] : entries)
            if (nr.size() == parent.size() + 2 && nr.starts_with(parent) && text == path[step] && below(nr, step + 1))
                return true;
        return false;
    };
    for (const auto& [nr, text] : entries)
        if (text == path[0] && below(nr, 1))
            return true;
    return false;
}

// The paths of a text: quoted captions joined by arrows, over line breaks too.
std::vector<std::vector<std::string>> menuPaths(const std::string& text)
{
    static const std::regex chain("\"[^\"\\n]+\"(?:\\s*→\\s*\"[^\"\\n]+\")+");
    static const std::regex quoted("\"([^\"\\n]+)\"");
    std::vector<std::vector<std::string>> paths;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), chain); it != std::sregex_iterator(); ++it) {
        const std::string found = it->str();
        std::vector<std::string> path;
        for (auto q = std::sregex_iterator(found.begin(), found.end(), quoted); q != std::sregex_iterator(); ++q)
            path.push_back((*q)[1].str());
        paths.push_back(std::move(path));
    }
    return paths;
}

std::string joined(const std::vector<std::string>& path)
{
    std::string out;
    for (const std::string& p : path)
        out += (out.empty() ? "\"" : " → \"") + p + "\"";
    return out;
}

TEST(ReadmeMenuPaths, FindsPathsAndChecksThemAgainstTheMenuTree)
{
    const std::map<std::string, std::string> menu{{"500", "Stammdaten"}, {"50005", "Belege"}, {"5000504", "Rechnungen"},
                                                  {"702", "Adressen"},   {"70201", "Aktionen"}, {"7020101", "Bankverbindung"}};
    EXPECT_TRUE(pathExists(menu, {"Stammdaten", "Belege", "Rechnungen"}));
    EXPECT_TRUE(pathExists(menu, {"Belege", "Rechnungen"})) << "a path may begin below the main menu";
    EXPECT_FALSE(pathExists(menu, {"Stammdaten", "Rechnungen"})) << "a level left out";
    EXPECT_FALSE(pathExists(menu, {"Aktionen", "Rechnungen"})) << "another head's entry";
    EXPECT_FALSE(pathExists(menu, {"Stammdaten", "Belege", "Gutschriften"}));
    EXPECT_EQ(menuPaths("\"Extras\" →\n  \"Verwaltung\" → \"Datendateien\", \"Neu\" (Alt+N), \"A\" → \"B\""),
              (std::vector<std::vector<std::string>>{{"Extras", "Verwaltung", "Datendateien"}, {"A", "B"}}));
    EXPECT_EQ(caption("Rechnungs\\archiv"), "Rechnungsarchiv");
    EXPECT_EQ(caption("\\Beenden   <Alt+F4>"), "Beenden");
}

TEST(ReadmeMenuPaths, EveryPathTheReadmesNameIsInTheInstalledMenu)
{
    const std::map<std::string, std::string> entries = menuEntries();
    ASSERT_GT(entries.size(), 100u);
    size_t paths = 0;
    for (const char* file : {"README.md", "install/README.md", "W32/README.md"}) {
        std::ifstream in(std::string(OXA_SOURCE_DIR) + "/" + file);
        ASSERT_TRUE(in) << file;
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const std::vector<std::string>& path : menuPaths(text)) {
            ++paths;
            EXPECT_TRUE(pathExists(entries, path)) << file << " names " << joined(path) << ", which the menu lacks";
        }
    }
    EXPECT_GE(paths, 40u) << "the README says where each screen is";
}

}  // namespace
