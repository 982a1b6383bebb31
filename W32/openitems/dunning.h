// Dunning letters and account statements. A run prints one letter per customer for a list of open items
// (table Wopdeb) inside one print job: the letter's head and foot texts of the kind from the parameter
// record, the customer's address, one table row per item with its days overdue, due date and the running
// open sum. After a print that ran to its end the run is booked: the date of the last dunning on the
// address, the kind's dunning date on the items, a change-history row per item and one row per letter in
// the address's dunning archive (AkMahnPr).
//
// Kinds: "K" account statement, "1" to "4" dunning levels, "S" cash-discount dunning letter; any other
// kind prints with empty texts and dates no item. The forms are those of the profile "532_" + kind.
//
// Two runs stand on it: the marked items of the list "Forderungen" (mask "532", WlWODMahn) and the items of
// the marked addresses of the address list (mask "2000", WlAKWODMahn, dunningaddresses.h). GUI thread only.
#pragma once

#include "WFUNX/output/outputdef.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace w32::openitems {

using xb::Value;

constexpr int kBookDunning = 2341;  // yes/no: book the letters just printed
constexpr int kNothingToDun = 2656;  // no item of the marked addresses qualifies
constexpr int kNoDunnableCustomer = 2657;  // the list's items belong only to blocked or missing customers
constexpr int kDunnedToday = 2658;  // yes/no: the items &MSG& were dunned at this level today already

// One item of a run: its record number in Wopdeb, its customer's reference, its date as yyyymmdd. stamp:
// booking sets the kind's dunning date on the item (an item listed for information keeps its dates).
struct DunningEntry {
    uint32_t record = 0;
    std::string customer;
    std::string date;
    bool stamp = true;
};
using RunList = std::vector<DunningEntry>;

// Orders the list by customer reference and date, so that a customer's items follow one another, oldest
// first.
void sortRunList(RunList& list);

// The kind an entry is called with: NIL or "" is "K".
std::string dunningKind(const Value& kind);
// The item field a kind dates on booking ("DAT_MAHN1" … "DAT_MAHN4"); "" for the other kinds.
std::string dunningDateField(const std::string& kind);
// The letter's name in the dunning archive: "Kontoauszug", "1. Mahnung" … "4. Mahnung", "Skonto-Mahnung",
// "Mahnung " + kind.
std::string dunningTitle(const std::string& kind);
// The kind's head (or foot) text of the parameter record with its "MAHN" placeholders replaced on the
// current record of itemAlias; "" for a kind without texts.
std::string dunningText(const std::string& kind, bool head, const std::string& itemAlias);

// Whether the address area finds the customer and the address is not blocked for dunning (MAHNSPERRE
// "J"). The area is left on the address found.
bool dunnable(const std::string& addressAlias, const std::string& customer);
// The entry the first letter is printed for: the first whose customer is dunnable; -1 when none is.
int firstLetter(const RunList& list, const std::string& addressAlias);

// Before the job prints: "Kunde", the address of the first letter's item (the current record of itemAlias)
// with "Land_Bezeichnung", the designer's samples of "MahnSumme", "Tage", "Faellig", and "KopfText",
// "FussText".
void defineFirstLetter(int job, const std::string& kind, const std::string& itemAlias, int mask);

// The letters of the list, printed into the running job of def (its Alias: the items; the address area
// under slot 27 of mask): a new letter (table end, project state reset, texts, address, first page) at each
// customer who gets one, a row per item with all its fields, "MahnSumme", "Tage" and "Faellig", the
// progress box. A blocked or missing customer gets nothing. Sets JobEnde; the last answer of the row print
// (0 when no row was printed; -99 after the user cancelled, which ends the walk).
int dunningLetters(const RunList& list, const zem::ZemOutputDefRef& def, const std::string& kind, int mask);

// What one print of letters is made of: the chosen form (profile, designer flag, project file, its
// title), the kind, the item and address areas, the number their slots are registered under (532, 2000),
// the preview choice to start with and the fax number of the output.
struct LetterRun {
    Value profile;
    bool designer = false;
    Value projectFile, text;
    std::string kind, itemAlias, addressAlias;
    int mask = 0;
    bool preview = false;
    Value faxNr{};
};
// Prints the letters of list through a new output definition (def): the language of the first letter's
// customer (list[first]), the job, the first letter's names, the letter block, the run and the job's close.
// The item area is left on list[first]'s record. The run's status.
int printLetters(const LetterRun& run, const RunList& list, size_t first, zem::ZemOutputDefRef& def);

// Books the list: per item of a dunnable customer a change-history row on the address, LMAHNDAT today
// and, for entries to stamp, the kind's dunning date; per letter a row of the dunning archive. Records that
// cannot be locked keep their values (the lock reports it); the booking goes on.
void bookDunning(const RunList& list, const std::string& kind, const std::string& itemAlias,
                 const std::string& addressAlias, const std::string& progressText);

// Before a run prints: when items the run would date were dunned with this kind today already (their
// dunning date of the kind is today), question 2658 naming their invoices; false on no. True for a kind
// that dates no item.
bool dunningAgainConfirmed(const RunList& list, const std::string& kind, const std::string& itemAlias);

// Whether a run ended as a print that ran to its end (not the designer, not cancelled, not failed).
bool printedToEnd(int status, const zem::ZemOutputDefRef& def);

// The entry of the menu: the form choice of "532_" + kind (NIL: "K") for the run over the list's marks.
void WlWODMahn(const Value& kind = Value());
// The run: the marked items of the open list "Forderungen" (or its current item), printed with the chosen
// form and booked after question 2341. A numeric designer flag, or no open list, does nothing.
void WlWODMahnFunc(const Value& profile, const Value& designer, const Value& projectFile, const Value& text,
                   const Value& object, const Value& kind);

// The preview choice the next run of WlWODMahn starts with (false at program start).
bool& dunningPreview();

// Called after every row a letter prints, with the job (tests read the row's names from the job).
using DunningRowHook = std::function<void(int job)>;
DunningRowHook setDunningRowHook(DunningRowHook hook);

void registerDunning();

}  // namespace w32::openitems
