// The small functions stored texts reach by name, as a column, a criterion or a menu entry calls them: the
// record state from the audit stamps, the umlaut replacement, and the map search of an address, whose link
// the desktop's handler (a recorder here) gets.
#include "W32/statistics/recordstate.h"
#include "W32/tests/w32fixture.h"
#include "platform/macro/macro.h"
#include "platform/os/desktop.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using xb::Value;
namespace fs = std::filesystem;
using w32::statistics::ZemChangeUmlaute;

class RecordState : public w32test::Session {
protected:
    void SetUp() override
    {
        Session::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(zem::NeUse(Value("Adressen"), Value("ADR")));
        wa = xb::dbe::areaByAlias("ADR");
        ASSERT_TRUE(wa);
        wa->goTop();
        ASSERT_FALSE(wa->eof());
    }
    // Writes fields of the current address under its lock.
    void write(std::initializer_list<std::pair<const char*, Value>> fields)
    {
        ASSERT_TRUE(zem::NeRLock(Value("ADR")));
        for (const auto& [name, v] : fields)
            ASSERT_TRUE(wa->fieldPut(wa->fieldPos(name), v)) << name;
        EXPECT_TRUE(zem::NeCommit(Value("ADR")));
        zem::NeUnlock(Value("ADR"));
    }
    xb::dbe::WorkArea* wa = nullptr;
};

// Both kinds as date and as seconds, through the registered name as a stored column calls it; a time
// text that is not "hh:mm:ss" gives 0, an empty date stays empty, an alias not open gives both empty.
TEST_F(RecordState, DatesAndTimesOfCreationAndChange)
{
    const xb::Date created = xb::Date::fromYmd(2024, 5, 17), changed = xb::Date::fromYmd(2026, 1, 2);
    write({{"NEWDATUM", Value(created)}, {"NEWZEIT", Value("08:30:15")}, {"CHANGEDATE", Value(changed)},
           {"CHANGETIME", Value("23:59:59")}});
    auto eval = [](const std::string& call) { return xb::macroEval(call); };
    EXPECT_EQ(eval("ZemRecordstate('N', 'ADR')").asDate(), created);
    EXPECT_EQ(eval("ZemRecordstate('Neu', 'ADR', .f.)").asDate(), created) << "the kind's first letter";
    EXPECT_EQ(eval("ZemRecordstate('C', 'ADR')").asDate(), changed);
    EXPECT_EQ(eval("ZemRecordstate('n', 'ADR')").asDate(), changed) << "only a capital N is the creation";
    EXPECT_EQ(eval("ZemRecordstate('N', 'ADR', .t.)").asNum(), 8 * 3600 + 30 * 60 + 15);
    EXPECT_EQ(eval("ZemRecordstate('', 'ADR', .t.)").asNum(), 86399);

    struct Case {
        const char* stored;
        double seconds;
    } times[] = {
        {"00:00:00", 0}, {"12:05:09", 43509}, {"", 0}, {"        ", 0}, {"8:30:15", 0}, {"08:30", 0},
        {"24:00:00", 0}, {"08:60:00", 0},     {"08-30-15", 0}, {"ab:cd:ef", 0}, {"08:30:1x", 0},
    };
    for (const Case& c : times) {
        write({{"CHANGETIME", Value(c.stored)}});
        EXPECT_EQ(w32::statistics::ZemRecordstate(Value("X"), Value("ADR"), Value(true)).asNum(), c.seconds)
            << "'" << c.stored << "'";
    }

    write({{"CHANGEDATE", Value(xb::Date())}});
    const Value empty = w32::statistics::ZemRecordstate(Value("X"), Value("ADR"));
    ASSERT_TRUE(empty.isDate());
    EXPECT_TRUE(empty.asDate().empty());
    EXPECT_TRUE(w32::statistics::ZemRecordstate(Value("N"), Value("NIRGENDS")).asDate().empty());
    EXPECT_EQ(w32::statistics::ZemRecordstate(Value("N"), Value("NIRGENDS"), Value(true)).asNum(), 0);
}

TEST_F(RecordState, UmlautsAreWrittenWithTwoLetters)
{
    struct Case {
        const char* text;
        const char* result;
    } cases[] = {
        {"äöüÄÖÜß", "aeoeueAEOEUEss"},
        {"Große Straße 5 / 7", "Grosse Strasse 5  7"},  // the slash goes, both blanks stay
        {"Äpfel & Öl", "AEpfel  OEl"},
        {"a/b\\c&d", "abcd"},
        {"   Müller   ", "Mueller"},
        {"/ Weg 1 &", "Weg 1"},  // blanks that come to the ends go too
        {"Café Zoë", "Café Zoë"},
        {"", ""},
        {"&/\\", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZemChangeUmlaute(c.text), c.result) << c.text;
    EXPECT_EQ(xb::macroEval("ZemChangeUmlaute(' Große Straße / 7 ')").toStr(), "Grosse Strasse  7") << "by its name";
}

class MapSearch : public RecordState {
protected:
    void SetUp() override
    {
        RecordState::SetUp();
        if (HasFatalFailure())
            return;
        dir = temp.path() / "opener";
        fs::create_directories(dir);
        std::ofstream(dir / "recorder") << "#!/bin/sh\nprintf '%s' \"$1\" > '" << (dir / "opened").string() << "'\n";
        fs::permissions(dir / "recorder", fs::perms::owner_all);
        xb::os::setDesktopOpener((dir / "recorder").string(), true);
    }
    void TearDown() override
    {
        xb::os::setDesktopOpener("xdg-open");
        RecordState::TearDown();
    }
    // What the handler got ("" when it did not run), and forget it.
    std::string opened()
    {
        std::ifstream in(dir / "opened");
        std::stringstream ss;
        ss << in.rdbuf();
        fs::remove(dir / "opened");
        return ss.str();
    }
    fs::path dir;
};

constexpr const char* kPage = "https://maps.google.de/maps?&ie=iso&hl=de&q=";

// The link for each kind of country code and for the characters a query must not carry as they are.
TEST_F(MapSearch, TheLinkCarriesTheAddressEncoded)
{
    struct Case {
        const char* street;
        const char* postcode;
        const char* code;
        std::string query;
    } cases[] = {
        {"Hauptstraße 5", "02826", "", "Hauptstrasse+5+02826+Deutschland"},
        {"Hauptstraße 5", "02826", "D", "Hauptstrasse+5+02826+Deutschland"},
        {"Ringstraße 12", "1010", "A", "Ringstrasse+12+1010+OEsterreich"},
        {"Place #3 + 5% Café & Co", "1201", "CH", "Place+%233+%2B+5%25+Caf%E9++Co+1201+Schweiz"},
        {"Weg 1/2 ? = x", "", "D", "Weg+12+%3F+%3D+x++Deutschland"},
        {"Łódzka 7", "90-001", "D", "%3F%F3dzka+7+90-001+Deutschland"},  // Ł is not in code page 1252
        {"", "", "", "++Deutschland"},
    };
    for (const Case& c : cases) {
        write({{"STRASSE", Value(c.street)}, {"PLZ", Value(c.postcode)}, {"LCODE", Value(c.code)}});
        xb::macroEval("AdrShowMaps('ADR')");
        EXPECT_EQ(opened(), kPage + c.query) << c.street << " / " << c.code;
    }
    xb::macroEval("AdrShowMaps('NIRGENDS')");
    w32::statistics::AdrShowMaps(Value());
    EXPECT_EQ(opened(), "") << "no address, no browser";
}

// The page comes from the installation's configuration file; without the file, the default.
TEST_F(MapSearch, ThePageIsConfigured)
{
    const std::string config = zem::GenFname("KARTE", Value("C"), Value("T"));
    ASSERT_TRUE(fs::exists(config)) << "a new installation writes it";
    EXPECT_EQ(w32::statistics::mapSearchAddress(), "https://maps.google.de/maps");
    std::ofstream(config, std::ios::trunc) << "# eigene Kartensuche\n\n  adresse = https://karten.example/suche  \n";
    write({{"STRASSE", Value("Am Markt 1")}, {"PLZ", Value("02826")}, {"LCODE", Value("D")}});
    w32::statistics::AdrShowMaps(Value("ADR"));
    EXPECT_EQ(opened(), "https://karten.example/suche?&ie=iso&hl=de&q=Am+Markt+1+02826+Deutschland");
    std::ofstream(config, std::ios::trunc) << "Adresse=\n";
    EXPECT_EQ(w32::statistics::mapSearchAddress(), "https://maps.google.de/maps") << "an empty address";
    fs::remove(config);
    EXPECT_EQ(w32::statistics::mapSearchAddress(), "https://maps.google.de/maps");
}

// The address list's "Aktionen" → "Karte im Web" searches the list's current address.
TEST_F(MapSearch, TheAddressListsMenuSearchesTheCurrentAddress)
{
    xb::callFunction("Adressen", xb::Args());
    settle();
    auto list = window("2000");
    ASSERT_TRUE(list);
    const std::string alias = list->cargo[2].toStr();
    xb::dbe::WorkArea* adr = xb::dbe::areaByAlias(alias);
    ASSERT_TRUE(adr && !adr->eof());
    const std::string street = xb::trimBlanks(adr->fieldGet(adr->fieldPos("STRASSE")).toStr());
    ASSERT_FALSE(street.empty());
    ASSERT_TRUE(chooseMenuPath(list, {"Aktionen", "Karte im Web"}));
    const std::string link = opened();
    EXPECT_TRUE(link.starts_with(kPage)) << link;
    EXPECT_NE(link.find(xb::trimBlanks(adr->fieldGet(adr->fieldPos("PLZ")).toStr())), std::string::npos) << link;
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

}  // namespace
