// The code-table windows: list windows over the small code tables of the system. The shipping ("KV"),
// delivery ("KL") and payment ("KZ") condition presets share table AKondVor, the five group lists (article
// groups "A", units "E", customer groups "K", cost centres "3", price lists "P") share table Agrp; each of
// these lists shows only the rows of its letter and gives a new row that letter. Beside them: the account
// lists WkontenH and Wkonten, the language codes Wsprache and the countries AlCodes. Most are edited in
// their browse cells; the payment presets and the countries in a record mask beside the list. One table of
// constants describes the windows. Closing a window over AKondVor or AlCodes rebuilds the code lists of
// the application context (ProgInit); the group lists of the context are loaded at login only.
// GUI thread only.
#pragma once

#include "WFUNX/browse/listwindow.h"
#include "platform/value/value.h"

#include <array>
#include <cstddef>

namespace zem {

using xb::Value;

namespace codetab {

using listwin::Editing;

struct Window {
    const char* function;
    const char* mask;
    int browse;
    const char* file;        // opened by this name; also the dictionary name of the browse
    const char* dir;         // directory kind; nullptr: the client's data directory
    const char* defaultKey;  // rights key without an argument; nullptr: none (no rights letters)
    bool keyFixed;           // the default key whatever is passed
    const char* title;
    const char* kennung;     // the rows shown and a new row's KENNUNG; nullptr: all rows
    Editing editing;
    std::array<const char*, 3> cells;  // ListedCells: the fields, nullptr after the last
    const char* recordMask;  // Mask: the record mask's name
    const char* dictKind;    // the browse's dictionary letter; nullptr: the default
    bool progInit;           // closing rebuilds the code lists of the context
    const char* returns;     // the field a lookup hands back
};

using enum Editing;
inline constexpr Window kWindows[] = {
    {"AversandVor", "101", 101, "Akondvor", "D", "000060304", false, "Versandarten", "KV", Cells, {}, nullptr,
     nullptr, true, "KONDITION"},
    {"ALieferVor", "102", 102, "Akondvor", "D", "000060305", false, "Lieferbedingungen", "KL", Cells, {}, nullptr,
     nullptr, true, "KONDITION"},
    {"AZahlVor", "103", 103, "Akondvor", "D", "000060306", false, "Zahlungsbedingungen", "KZ", Mask, {}, "1032",
     nullptr, true, "KONDITION"},
    {"WparaKOnten", "120", 120, "WkontenH", nullptr, "000060301", true, "Konten", nullptr, Cells, {}, nullptr,
     nullptr, false, "KONTO"},
    {"WparaDatevKOnten", "120", 121, "Wkonten", nullptr, "000060301", false, "Konten", nullptr, ListedCells,
     {"KENNUNG", "KONTO", "KONTOBEZ"}, nullptr, nullptr, false, "KONTO"},
    {"Asprachen", "108", 108, "Wsprache", "D", "000060311", false, "Sprach-Codes", nullptr, Cells, {}, nullptr,
     nullptr, false, "SPRACHE"},
    {"Laender", "109", 109, "ALcodes", "D", "000060310", false, "Länderdefinitionen", nullptr, Mask, {}, "109M",
     "D", true, "LCODE"},
    {"WparaAGrpCodes", "155", 155, "Agrp", nullptr, nullptr, false, "Artikel Gruppen", "A", ListedCells,
     {"GRUPPE", "GRUPPENBEZ"}, nullptr, nullptr, false, "GRUPPE"},
    {"WparaAEinCodes", "155", 155, "Agrp", nullptr, nullptr, false, "Artikel Einheiten", "E", ListedCells,
     {"GRUPPE", "GRUPPENBEZ"}, nullptr, nullptr, false, "GRUPPE"},
    {"WparaKGrpCodes", "155", 155, "Agrp", nullptr, nullptr, false, "Kunden Gruppen", "K", ListedCells,
     {"GRUPPE", "GRUPPENBEZ"}, nullptr, nullptr, false, "GRUPPE"},
    {"WparaKStGrpCodes", "155", 155, "Agrp", nullptr, nullptr, false, "Kostenstellen", "3", ListedCells,
     {"GRUPPE", "GRUPPENBEZ"}, nullptr, nullptr, false, "GRUPPE"},
    {"WparaVkGruppen", "155", 155, "Agrp", nullptr, nullptr, false, "Preislisten", "P", ListedCells,
     {"GRUPPE", "GRUPPENBEZ"}, nullptr, nullptr, false, "GRUPPE"},
};
inline constexpr std::size_t kWindowCount = std::size(kWindows);

// The names of the two record masks.
inline constexpr const char* kConditionSuffix = "_KOND";
inline constexpr const char* kCountryMask = "109M";

}  // namespace codetab

// The window as a list description.
listwin::ListDef listOf(const codetab::Window& w);

// Opens the window with the rights of the key (NIL or empty: its default), or brings the window open under
// its mask name to the front. Nothing opens when the table cannot be opened (the open reports it).
void openCodeTable(const codetab::Window& w, const Value& rightsKey = Value());

// The condition record mask list mask + "_KOND" of the preset under the list's browse cursor, beside the
// open list window (defaults "2000", menu "51601", key "702010806"); an open one comes to the front;
// nothing without the list window.
void WparaAuKond(const Value& listMask = Value(), const Value& menu = Value(), const Value& rightsKey = Value());

// The country record mask beside the countries list: "Maske " + the list's title.
void LaenderM(const Value& owner, const Value& browse, const Value& mask, const Value& alias, const Value& rights);

// Registers the window functions of the table, their lookups (the function's name + "Hlp"), WparaAuKond and
// LaenderM by name.
void registerCodeTableWindowFunctions();

}  // namespace zem
