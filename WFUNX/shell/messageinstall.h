// Builds a new installation's message tables Message and Error from the readable text file
// install/messages.txt ("TABLE NUMBER | heading | text" lines).
#pragma once

#include "platform/dbe/structure.h"

#include <string>
#include <vector>

namespace zem {

struct MessageText {
    char table = 'M';  // 'M' Message, 'E' Error
    int number = 0;
    std::string heading;
    std::string text;
};

// MESSKOPF C60, MESSTEXT C254, MESSMEMO M: the layout of both tables.
xb::dbe::Structure messageTableStructure();

// Reads the messages of the text; false with "line N: reason" in *error for a malformed line, a table
// letter other than M or E, a number out of range, a duplicate number or a heading too long.
bool parseMessageTexts(const std::string& content, std::vector<MessageText>& out, std::string* error);

// Creates Message and Error in the system directory, one record per number from 1 to the highest one
// listed, the unlisted ones empty. Nothing is created when the file cannot be read or has an error.
bool MessageInstall(const std::string& sourceFile, std::string* error);

// Brings the message tables of an installation to the texts of the file, in place under record locks so
// that stations using them meanwhile read old or new texts, never none: a text or heading that differs
// is written anew, numbers beyond the tables' end are appended; a record the file does not list stays.
// changed counts the records written. False with the reason when a table cannot be opened or a record
// stays locked elsewhere (the records written before stay written; a second run goes on from there).
bool MessageUpdate(const std::vector<MessageText>& texts, int& changed, std::string* error);

}  // namespace zem
