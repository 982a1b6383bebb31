// Small functions that stored texts reach by name: when a record was created or last changed (from its
// audit stamps), the web map search of an address, and the rewriting of a text for such a search.
#pragma once

#include "platform/value/value.h"

#include <string>

namespace w32::statistics {

using xb::Value;

// The creation ("N…") or last change (any other kind) of the current record of alias: its date (NewDatum,
// ChangeDate; an empty date stays empty) or, with timeFlag, its time of day in seconds since midnight
// (NewZeit, ChangeTime). A time text that is not "hh:mm:ss" gives 0, as do an alias that is not open and a
// table without the stamps (those give an empty date as the date).
Value ZemRecordstate(const Value& kind, const Value& alias, const Value& timeFlag = Value());

// The text without its outer blanks, umlauts and ß written with two letters ("ä" "ae", "Ä" "AE" …, "ß"
// "ss"), "/", "\" and "&" dropped, every other character kept; blanks that come to the ends are trimmed.
// Shows the wait pointer meanwhile when called on the GUI thread.
std::string ZemChangeUmlaute(const std::string& text);

// The query of the map search for the current address of alias: the query keys "?&ie=iso&hl=de&q="
// followed by street, postcode and country ("Deutschland" for an empty country code or "D", else the
// country's name), rewritten by ZemChangeUmlaute, converted to code page 1252 and percent-encoded (a blank
// becomes "+", which also separates the three parts). "" when alias is not open.
std::string mapQuery(const std::string& alias);
// The page of the map search: the address of the configuration file (CONFIG/KARTE.TXT, line
// "Adresse=…"), the built-in default when the file or its line is missing.
std::string mapSearchAddress();
// Opens the map search of the current address of alias in the web browser; nothing when alias is not open.
void AdrShowMaps(const Value& alias);

// Registers ZemRecordstate, ZemChangeUmlaute and AdrShowMaps by name.
void registerRecordStateFunctions();

}  // namespace w32::statistics
