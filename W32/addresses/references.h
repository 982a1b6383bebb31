// Lookups between an address's business numbers (customer, supplier, representative, author number), its
// identity DATAREFNR and the names shown for it, as mask fields, document checks and stored column texts
// call them. They open nothing and show no message: not found is said by the value. Display texts take
// the browse number of the list that shows them and reach its work areas through the alias registry; a
// slot the browse has not registered answers like a reference that finds nothing. Index orders a lookup
// switches are set back before it returns; where the record pointer stays is part of each contract.
// The work areas are those of the calling thread.
#pragma once

#include "platform/value/value.h"

#include <string>
#include <string_view>

namespace xb::dbe {
class WorkArea;
}

namespace w32::refs {

using xb::Value;

// What a display text shows for a reference that finds nothing.
inline constexpr const char* kNotFound = "** nicht gefunden **";
// Widths of the column texts.
constexpr size_t kNameWidth = 50;
constexpr size_t kLnrWidth = 5;
constexpr size_t kRefWidth = 10;

// The open work area of an alias of this thread; nullptr for NIL, a blank or an alias not open here.
xb::dbe::WorkArea* areaOf(const Value& alias);
// The work area filed under slot for browseNr, nullptr when none is (or it is not open in this thread).
xb::dbe::WorkArea* slotArea(const Value& browseNr, int slot);
// The field of the current record as stored ("" when the table has no such field).
std::string fieldText(xb::dbe::WorkArea& wa, std::string_view name);
// s padded with blanks or cut to n characters.
std::string fit(std::string_view s, size_t n);
// Seeks key in the current order; true when found (the pointer stays where the seek put it).
bool seekHere(xb::dbe::WorkArea& wa, const std::string& key);
// Seeks key under tag, then gives the previous order back; false without the tag (nothing moves then).
bool seekUnder(xb::dbe::WorkArea& wa, std::string_view tag, const std::string& key);
// Whether the work area stands on a record whose DATAREFNR is ref (so a lookup needs no seek).
bool standsOn(xb::dbe::WorkArea& wa, std::string_view ref);

}  // namespace w32::refs

namespace w32::addresses {

using xb::Value;

// Slots of the address lookups beyond those of aliasslots.h: whatever a list files there must carry the
// reference field the lookup reads.
namespace refslot {
constexpr int CustomerRow = 29;  // the row whose DATAREFNRK WuKunrname shows
constexpr int NamedRow = 5013;   // the row whose DATAREFNRN WuGetAdrNAme shows
}  // namespace refslot

// Number to identity: seek under the named tag (customer AdrKunr; supplier, representative and author
// "J" + number under AdrFlagL, AdrFlagV, AdrFlagA) in the address area of alias, the previous order set
// back, the pointer left on the found address (end of file when none). An empty number does nothing.
// Results: the DATAREFNR, or "" (WuGetLiefRefNr: ten blanks, and the identity padded or cut to ten).
Value WuGetKunrRefNr(const Value& number, const Value& alias);
Value WuGetLiefRefNr(const Value& number, const Value& alias);
Value WuGetVnrRefNr(const Value& number, const Value& alias);
Value WuGetAnrRefNr(const Value& number, const Value& alias);

// Identity to number, sought in the current order of alias: KUNR for kind "K" (the default), VERNR for
// "V", ANR for "U" (first letter), "" for any other kind, an empty identity or nothing found.
Value WuGetKunrNr(const Value& ref, const Value& alias, const Value& kind = Value());
// LNR of the address of identity ref, five characters; five blanks when there is none.
Value WuGetLiefNr(const Value& ref, const Value& alias);
// LNR of the supplier (DATAREFNRL) of the current row of rowAlias, from slot 27 of browseNr; five blanks.
Value WuGetLnr(const Value& rowAlias, const Value& browseNr);

// The slot whose row's DATAREFNRL WuLiefname shows, by browse number.
int liefnameSlot(int browseNr);
// Display texts of 50 characters from the address area of slot 27 (sought in its current order):
// the supplier's NAME of the row of liefnameSlot ("** nicht gefunden **" also for an empty reference);
Value WuLiefname(const Value& browseNr);
// KUNR + " " + NAME of the customer of the row of slot 29 (blanks for an empty reference);
Value WuKunrname(const Value& browseNr);
// trimmed VORNAME + " " + NAME of the address DATAREFNRN of the row of slot 5013 names (blanks when empty);
Value WuGetAdrNAme(const Value& browseNr);
// NAME of the representative or author ref (blanks when empty or without slot 27); the only one that puts
// the address pointer back where it was.
Value WuVnrname(const Value& browseNr, const Value& ref);

// The slot of the document area WuKunName reads for a kind letter (posted: the posted delivery notes for
// "L"); 0 for a letter outside the table (the selected work area is read then).
int kunNameSlot(char kind, bool posted);
// The address text of the current row of a document-like area, 50 characters: the customer's NAME (its
// ZUSATZ when the name is blank), KUNR with number, or a field by selector ("P" PLZ, "O" ORT, "Z" ZUSATZ,
// "S" STRASSE, "L" LCODE, "1" LS with "N" shown blank); a customer without any text falls back to the
// extra invoice address DATAREFNR2 of the row (slot 36, tag AzadrRef). Blanks at end of file,
// "** nicht gefunden **" when the customer is missing. The address area stays on the customer.
Value WuKunName(const Value& browseNr, const Value& kind = Value(), const Value& number = Value(),
                const Value& selector = Value(), const Value& posted = Value());

// Stores the DATAREFNR of the current address of addressAlias into DATAREFNRN of the current record of
// alias, under its record lock, committed; nothing when the lock is refused. Returns NIL.
Value WuWriteNAme(const Value& alias, const Value& addressAlias);

void registerAddressReferences();

}  // namespace w32::addresses
