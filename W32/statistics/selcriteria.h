// The criteria of the stored selections over addresses and articles. The task engine calls each with the
// module's alias standing on the record under test, the thread key of the run and, where the call text
// passes it, the condition (a ZemTbSelParameter); the value returned is compared with the condition's
// compare values. A criterion reads only the tables the module's open step filed for the thread
// (selopen.h) and reports nothing: missing arguments, an empty customer number or reference and a thread
// table that is not there give the empty value of its type. The sales criteria fill the condition's sales
// figures (CompareUmsatzobj) for the period and the same period a year earlier.
//
// Orders left behind: the invoice-line archive stays on "WhrpKnAn" after the address line criteria
// (AkIsArtNr, AkGetArtUmTag, AkGetGutUmTag); AklAstsales gives the header archive its order back.
// Invoice lines whose reference holds no valid posting date count in no period.
#pragma once

#include "platform/value/value.h"

namespace w32::statistics {

using xb::Value;

// --- Record criteria of the address selection ---------------------------------------------------------
// Date of the customer's latest archived invoice or credit note; the empty date when there is none.
Value AklAstsales(const Value& alias, const Value& threadKey);
// Article number of the customer's first archived history line whose number begins with the compare value
// (each value of a comma list in turn: the first found wins); "" when there is none.
Value AkIsArtNr(const Value& alias, const Value& threadKey, const Value& condition);
// Sum of the rests of the customer's open items (total NIL or true) or of those at a dunning level.
Value AkGetWodBetrag(const Value& alias, const Value& threadKey, const Value& total = Value());
// "J" when an open item of the customer has reached a dunning level, else "N".
Value AkGetWodFaellig(const Value& alias, const Value& threadKey);
// "J" when the customer is neither blocked nor excluded from dunning and an unblocked item has reached a
// dunning level, else "N".
Value AkGetWodMahn(const Value& alias, const Value& threadKey);
// Federal state of a domestic address from its postcode (tables PLZEX and BLAND): its name, or with the
// number flag its number as two digits ("05"); 50 blanks when it cannot be found.
Value AkSelGetBland(const Value& alias, const Value& threadKey, const Value& asNumber = Value());
// The same name from the lookup tables a browse filed under slots 51 and 52.
Value AkGetBland(const Value& browse, const Value& alias);
// The named field of the address the record refers to (DATAREFNRK), from the thread's addresses (slot 27).
Value AdrSelCharField(const Value& alias, const Value& threadKey, const Value& field);

// --- Sales criteria -----------------------------------------------------------------------------------
// Customer's invoiced amount in the period (net, gross with the flag; credit notes subtracted), with the
// count flag invoices less credit notes. From the invoice archive headers.
Value AkGetUmMon(const Value& alias, const Value& threadKey, const Value& condition, const Value& count = Value(),
                 const Value& gross = Value());
// Largest single invoice of the customer in the period (gross unless the flag is false); credit notes left out.
Value AkGetMaxEumsatz(const Value& alias, const Value& threadKey, const Value& condition,
                      const Value& gross = Value());
// Customer's archived history lines in the period whose article passes the parameter and the internal
// article criteria: amount, with the quantity flag the net quantity, else with the count flag the lines.
Value AkGetArtUmTag(const Value& alias, const Value& threadKey, const Value& condition,
                    const Value& quantity = Value(), const Value& gross = Value(), const Value& count = Value());
// The same over the customer's credit-note lines only.
Value AkGetGutUmTag(const Value& alias, const Value& threadKey, const Value& condition,
                    const Value& quantity = Value(), const Value& gross = Value(), const Value& count = Value());
// Amount (quantity) of the record's statistics month rows in the period, or of the previous year's period.
Value AkGetWkMonUm(const Value& alias, const Value& threadKey, const Value& condition,
                   const Value& quantity = Value(), const Value& previousYear = Value());
// Change of the record's monthly statistics amount (quantity) against the previous year in percent of the
// previous year's figure; 0 when that is 0.
Value AkGetIncreaseProzMonUm(const Value& alias, const Value& threadKey, const Value& condition,
                             const Value& quantity = Value());
// Amount (quantity) of the record's statistics total row ("MPGESAMT" with the online flag); 0 when none.
Value WaGesamtUms(const Value& alias, const Value& threadKey, const Value& condition, const Value& quantity = Value(),
                  const Value& online = Value());
// The article's archived history lines in the period whose customers pass the internal address criteria:
// amount (gross with the flag) or quantity; the previous year's figures go to the sales object only.
Value WaGetArtUmMon(const Value& alias, const Value& threadKey, const Value& condition,
                    const Value& quantity = Value(), const Value& gross = Value());
// The same without the internal criteria.
Value WaGetArtUmTagAdr(const Value& alias, const Value& threadKey, const Value& condition,
                       const Value& quantity = Value(), const Value& gross = Value());

void registerSelectionCriteria();

}  // namespace w32::statistics
