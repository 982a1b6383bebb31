// The open-item rules: from the current record of an open item (table Wopdeb), its customer's address
// (Adressen) and the client's parameter record (MValues) they compute whether cash discount applies, the
// discount rate, days and amount, the rest owed, the due date, the days overdue, the dunning level and the
// customer's direct-debit flag. They keep no state, never write, and move only the address work area (onto
// the item's customer).
//
// Aliases: every rule takes the item, address and parameter aliases. One not given is the one registered
// under the browse number (default 532, the overall open-item list): slot 9 the item, slot 27 the address;
// the parameter record is the application context's ValAlias. A caller in a background thread passes all
// three of its own aliases, so that no rule reaches the mask registry or the GUI thread's work areas.
// An alias that names no open work area of the calling thread counts as a table at end of file.
//
// Dates are calendar days; amounts are compared and answered rounded to cents.
#pragma once

#include "platform/value/date.h"
#include "platform/value/value.h"

namespace xb::dbe {
class WorkArea;
}

namespace w32::openitems {

using xb::Value;

constexpr int kOpenItemList = 532;      // the overall open-item list
constexpr int kCustomerItemList = 536;  // the open items of one customer, under the address list

// The work areas one rule call reads, resolved from its arguments.
struct OpAreas {
    xb::dbe::WorkArea* item = nullptr;
    xb::dbe::WorkArea* address = nullptr;
    xb::dbe::WorkArea* params = nullptr;
};
// Resolves the aliases as the header says (browse NIL: 532).
OpAreas resolveAreas(const Value& browse, const Value& item, const Value& address, const Value& params);

// Today as the rules see it: the workstation's date, or the one a test set (an empty date restores it).
xb::Date opToday();
void setOpToday(xb::Date day);

// The rules over resolved areas (what the registered functions call after resolving their arguments).
bool sktoOk(const OpAreas& a);
double sktoBetrag(const OpAreas& a);
double sktoPct(const OpAreas& a, bool force);
int sktoTage(const OpAreas& a);
double rest(const OpAreas& a);
xb::Date faellig(const OpAreas& a);
int mahnTage(const OpAreas& a);
int mahnStufe(const OpAreas& a);
std::string ls(const OpAreas& a);

// The rules with the arguments stored texts pass; the parameter alias is the last argument of each
// (WOpdMahnStufe keeps its own order).
bool WOpdSktoOk(const Value& browse = Value(), const Value& item = Value(), const Value& address = Value(),
                const Value& params = Value());
double WOpdSktoBetrag(const Value& browse = Value(), const Value& item = Value(), const Value& address = Value(),
                      const Value& params = Value());
double WOpdSktoPct(const Value& browse = Value(), const Value& force = Value(), const Value& item = Value(),
                   const Value& address = Value(), const Value& params = Value());
int WOpdSktoTage(const Value& browse = Value(), const Value& item = Value(), const Value& address = Value(),
                 const Value& params = Value());
double WOpdRest(const Value& browse = Value(), const Value& item = Value(), const Value& address = Value(),
                const Value& params = Value());
xb::Date WOpdFaellig(const Value& browse = Value(), const Value& item = Value(), const Value& address = Value(),
                     const Value& params = Value());
int WOpdMahnTage(const Value& browse = Value(), const Value& item = Value(), const Value& address = Value(),
                 const Value& params = Value());
int WOpdMahnStufe(const Value& browse = Value(), const Value& unused = Value(), const Value& item = Value(),
                  const Value& params = Value(), const Value& address = Value());
std::string WOpdLS(const Value& browse = Value(), const Value& item = Value(), const Value& address = Value(),
                   const Value& params = Value());

// Field access of the open-item module: trimmed text, number, date of a field of the area's current
// record ("", 0, the empty date when the area or field is missing).
std::string opText(xb::dbe::WorkArea* wa, const char* field);
double opNum(xb::dbe::WorkArea* wa, const char* field);
xb::Date opDate(xb::dbe::WorkArea* wa, const char* field);
// An amount rounded to cents.
double cents(double amount);

void registerOpenItemRules();

}  // namespace w32::openitems
