// The windows of the payment-transfer sets, stacked on one another: the sets "Zahlungsverkehr" (mask "750",
// browse 750), the orders of the current set "Zahlungsset Aufträge" ("750DT", 751) and the documents of
// the current order "Zahlungsset Auftrags-Details" ("750DTD", 752) with their record mask ("750DTDM");
// each child follows its parent's current row. The column functions of the orders, and the copy and the
// reset of a set's bank file. GUI thread only.
#pragma once

#include "platform/value/value.h"

#include <string>

namespace w32::transfers {

using xb::Value;

// Opens the set window with the rights of the menu number (NIL: "50012"), or brings it to the front.
void ZvExp(const Value& rightsKey = Value());
// A set header made by hand (by name from a stored text; the set window's "Neu" and "Kopieren" make none,
// message 2764): the header the alias stands on gets today, kind "L", file flag "J", its own DATAREFNR
// as set number and the client's first own account (whatever its kind); a copied header starts with no
// totals and no file-run or copy date.
void ZvExpNewrecord(const Value& browse);
// Opens the orders of the set window's current set (NIL: browse 750), or fronts them; nothing without the
// set window.
void ZvExpEinsehen(const Value& browse = Value());
// Opens the details of the orders window's current order with their record mask, or fronts them;
// nothing without the orders window.
void ZvExpPosDisp(const Value& browse = Value());
// The detail mask of the details window (window, browse, mask name, alias NIL: the selected one, rights):
// amount, document and purpose. A changed amount moves the totals of its order and set with it, under
// the set's header lock; a processed set's details are not changed (2518).
void ZvExpMEinsehen(const Value& window, const Value& browse, const Value& mask, const Value& alias,
                    const Value& rights);

// Columns of the orders window (its browse number): the sum and the number of the current order's
// details (0 without any), and "gebucht" when the order is in the set's bank file, else 7 blanks.
double ZvExpGetbetrag(const Value& browse);
double ZvExpGetAnzahl(const Value& browse);
std::string ZvExpGebucht(const Value& browse);
// The name of the customer (supplier) of the current row of alias, looked up in slot 27 of the browse.
std::string ZvExpKunde(const Value& browse, const Value& alias);

// Copies the bank file of the set window's current set to a file the user chooses (default "dtaus" in
// the folder last chosen): 2517 without a file, 2514 and a history entry when cancelled or not copied,
// else ZsDtaCopy stamped under the header's lock and 2515.
void ZvExpDtaCopy(const Value& browse);
// Resets the set window's current set after question 2516: the dates of the file run and the copy
// emptied under the header's lock, the bank file deleted, a history entry. A set whose file was copied
// out asks 2520 too, and its file stays under a name with today's date.
void ZvExpRueck(const Value& browse);

// The folder the copy dialog starts in (the last one chosen); tests reset it.
void setCopyFolder(const std::string& folder);

void registerSetWindows();

}  // namespace w32::transfers
