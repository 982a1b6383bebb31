// Word templates and salutation templates. Table WordCfg (system directory, ".pro") names the template
// documents the Word mail merge offers for the marked addresses of a list; the window "904" with its record
// mask "904M" maintains it. Table AnrCfg (data root) holds a salutation pair per salutation key, edited in
// the cells of the window "905"; AdrConfigAnr1 / AdrConfigAnr2 make an address's two salutation lines from
// it. GUI thread only, except the two salutation functions, which touch only the work areas they are given.
#pragma once

#include "platform/value/value.h"

#include <string>
#include <vector>

namespace zem {

using xb::Value;

namespace wordcfg {
constexpr const char* kListMask = "904";
constexpr const char* kRecordMask = "904M";
constexpr int kListBrowse = 904;
constexpr const char* kSalutationMask = "905";
constexpr int kSalutationBrowse = 905;
}  // namespace wordcfg

// The window "Word Vorlagen" (application-modal), or the open one to the front.
void Wordconfig();
// Its record mask: description, and the template file with a lookup button opening the file dialog.
void WordConfigM(const Value& owner, const Value& browse, const Value& mask, const Value& alias, const Value& rights);

// The window "Anrede Vorgaben" (application-modal, cells KUERZEL, ANREDE1, ANREDE2), or the open one to
// the front.
void Anrconfig();

// The first salutation line of the current address: its own Anrede, else ANREDE1 of the AnrCfg row of the
// upper-cased key (sought in the salutation alias's order). "" when either alias is NIL.
Value AdrConfigAnr1(const Value& key, const Value& salutationAlias, const Value& addressAlias);
// The letter salutation: the address's own ANREDE2 (when the table has it), else the row's ANREDE2, with
// "<NAME>", "<VORNAME>", "<TITEL>" and "<AGRAD>" each replaced at its first occurrence. "" when either
// alias is NIL; a NIL key counts as a blank.
Value AdrConfigAnr2(const Value& key, const Value& salutationAlias, const Value& addressAlias);

// Registers the functions above by name.
void registerWordTemplateFunctions();

}  // namespace zem
