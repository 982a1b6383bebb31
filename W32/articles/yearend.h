// The two maintenance runs over the whole article table: the year-end closing, which rolls the year's
// figures of every article into the previous-year fields and keeps a copy of the table from before and
// after the run, and the conversion of the ISBN-10 numbers into ISBN-13. GUI thread only.
#pragma once

#include "platform/value/value.h"

#include <string>
#include <string_view>

namespace w32::articles {

using xb::Value;

// Messages of the runs.
constexpr int kYearEndQuestion = 1516;   // yes/no before the closing (the year)
constexpr int kYearClosed = 2693;        // this year's closing ran already (the year)
constexpr int kArticlesInUse = 2694;     // the article table cannot be had for the run alone

// The marker of an ISBN that does not have the shape group-publisher-title-check.
inline constexpr const char* kIsbnError = "** Fehler **";

// The ISBN-13 of an ISBN-10 written with hyphens: "978-" + its first three groups + "-" + the EAN-13 check
// digit over "978" and the nine characters of the groups (a character that is no digit counts 0); the old
// check character plays no part. kIsbnError unless the trimmed text has exactly three hyphens and the
// groups hold nine characters together.
std::string isbn13Of(std::string_view isbn10);

// The copies of the article table of a year's closing, beside the table in the client group's data
// directory: "PRE<year>" from before the run, "<year>" from after it.
std::string yearEndCopy(int year, bool before);

// The business year a closing run today closes (businessYearToClose by the client's start month).
int yearToClose();

// The year-end closing of yearToClose(): in a business year's last month the year ending then (stock is
// counted on its last day), else the one that ended last (StartGjMon; the year named by the calendar year
// it begins in, 1516 asks with its label "2025" or "2025/2026"). After yes: the article table is locked
// for the run (refused: 2694, nothing changed), copied to PRE<year>, every article rolled (QUMSLJ and
// QUMSJNVJ take QUMSJN, which becomes 0; ABESTANDVJ takes ABESTAND, which becomes the sum of the four
// stocks; VERWARTLJ takes VERWART; BUCHWERTVJ becomes VERWART x EK; VERWART becomes 0), then copied to
// <year>; the article list's rows are shown again. A year whose PRE copy exists is refused (2693); a copy
// from before that cannot be written ends the run before any article changes (message 107 with the reason).
void WartJAbschluss();

// The ISBN-13 of every article (ISBN2007 from ISBN, see isbn13Of), with the table opened for the run
// alone; this station's article list is closed first. When the table is in use elsewhere: 2694 and
// nothing written.
void Trv2007();

// Registers both runs by name.
void registerYearEnd();

}  // namespace w32::articles
