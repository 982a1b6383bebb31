// The context menu of a list's rows and the clipboard profiles it offers: text layouts of a record
// stored per window (profile group = the window's mask name) and user in table ZWProfil; copying the
// current record by a profile; the field catalogue of a table from the data dictionary (also used by
// the selection criteria); and the configuration window "Profile Zwischenablage" ("901", record mask
// "901M") with its pick list. GUI thread only.
//
// A profile's items, as array-in-memo text in ZWProfil.PROFILE: {field name}, {":LZ"} (a blank that
// joins the next item to the line), {":ZS"} (an empty line); a non-empty list ends with {}.
#pragma once

#include "platform/value/value.h"

#include <string>
#include <vector>

namespace zem {

using xb::Value;

namespace clipprof {
constexpr int EntryFailed = 2055;  // a profile entry or item could not be built or read (it is left out)
constexpr int ConfigBusy = 2057;   // "Konfigurieren" while "901" edits another window's profiles
constexpr const char* ConfigMask = "901";
constexpr const char* ConfigRecordMask = "901M";
constexpr int ConfigBrowse = 901;
constexpr int GroupWidth = 15;     // ZWProfil.PROFIL
constexpr const char* Blank = ":LZ";
constexpr const char* EmptyLine = ":ZS";
// The lists whose Word entries call AdrStartWord: the address lists.
constexpr int WordBrowses[] = {2000, 2648};
// The mail-merge data file writer of the address lists, (browse number, file name), by name.
constexpr const char* WordDataFile = "AdrWordDataFile";
}  // namespace clipprof

// The field catalogue of a table: {caption, picture, field name} per dictionary field with a Pickname,
// extended by {type, length}; with pseudo the entries ":LZ" and ":ZS" ({caption, "", "", "", ""}); sorted
// by caption. Without the dictionary only the pseudo entries (or nothing).
Value ZwColConfigArr(const Value& file, const Value& pseudo = Value(), const Value& extended = Value());

// The row context menu of a browse (not yet shown), owned by window: the user's and the all-users
// clipboard profiles of group, "Konfigurieren" for administrators, and with a registered browse number
// "Kopieren", "Markieren", the window's options and print menus, "Word" and the window's extra entries.
Value ZwMenuGen(const Value& group, const Value& window, const Value& alias, const Value& file,
                const Value& number);

// Copies the current record of alias to the clipboard by the profile in that record of ZWProfil.
void ZwAct(const Value& record, const Value& alias);
// The clipboard text of an item list over the current record of alias (2055 for an item that is no
// field of it).
std::string ZwText(const Value& items, const std::string& alias);

// The configuration window of the profiles of group (or the open one brought forward).
void ZwColConfig(const Value& lookup, const Value& owner, const Value& group, const Value& alias, const Value& file);
void ZwColConfigM(const Value& window, const Value& browse, const Value& mask, const Value& alias,
                  const Value& rights, const Value& group);
// The captions of the current profile's items.
Value ZwColConfigGet(const Value& window);
// Stores the chosen captions as the current profile's items.
void ZwColConfigSave(const Value& dialog, const Value& chosen);

// Every row of WordCfg, whoever made it, as {description, file} trimmed, in the order of the descriptions:
// the entries of a list's "Word" submenu. Empty when the table cannot be opened.
struct WordTemplate {
    std::string description, file;
};
std::vector<WordTemplate> wordTemplates();

void registerClipProfileFunctions();

}  // namespace zem
