// Letters to addresses from word-processor templates (DOCX/DOTX, ODT/OTT): the template's placeholders are
// filled from the current address of a list and the logged-in user, the letter is written below
// temp/<user>/ and opened with the desktop's word processor. For a serial letter over the marked addresses
// the mail-merge data file "temp/<user number>.txt" is written beside (tab-separated, header in code page
// 850, data lines in Windows-1252, CR LF between lines and none after the last). GUI thread only.
#pragma once

#include "platform/value/value.h"

#include <string>
#include <vector>

namespace xb::dbe {
class WorkArea;
}

namespace w32::addresses {

using xb::Value;

namespace msg {
constexpr int LetterNotWritten = 100;  // the letter cannot be written or opened
constexpr int NoTemplate = 101;        // template missing, or neither DOCX nor ODT
constexpr int SerialLetter = 102;      // marks: a serial letter?
constexpr int OldDataFile = 103;       // the old data file cannot be deleted
}  // namespace msg

// A placeholder of a table: a row of the data dictionary with a pick name, and the field that fills it
// (position 0: the table has no such field).
struct WordColumn {
    std::string pickName;
    std::string field;
    int pos = 0;
};
// The dictionary rows of the table with a pick name, in dictionary order, their fields found in wa.
std::vector<WordColumn> wordColumns(const std::string& table, xb::dbe::WorkArea& wa);
// The text of a field of wa's current record as letters show it: dates dd.mm.yyyy (an empty date empty),
// numbers as Str gives them, logicals "J"/"N", tabs and line breaks as blanks, trimmed; "" for position 0.
std::string wordValue(xb::dbe::WorkArea& wa, int pos);

// Starts a letter from the template for the current address of the browse numbered browseNr; with marks
// and yes to message 102 also the serial-letter data file of the marked addresses.
void AdrStartWord(const Value& browseNr, const Value& templatePath);
// Writes the mail-merge data file of the browse's marked addresses (the current one when none is marked)
// to path, replacing it; false (after a message) when it cannot be written.
bool AdrWordDataFile(const Value& browseNr, const Value& path);

// The two by name.
void registerAddressLetters();

}  // namespace w32::addresses
