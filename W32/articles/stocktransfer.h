// Stock transfers between the four warehouses of an article ("Lagerumbuchungen", mask "560DIV_B"): for
// the article list's current article the present stock, the quantities in and out and the new stock of
// each warehouse, the total of the present stocks and the transfer date. The quantities are work fields
// of the article record (BESTANDZ/BESTANDA/BESTANDN … BESTAND4Z/4A/4N, WEDATUM), so an unposted transfer
// is there again the next time. The check-mark button prints the transfer on a form of profile
// "560DIV_B" and, after a print that went out, asks (2672) and posts: every warehouse's stock becomes
// stock + in - out, each non-zero quantity becomes one journal row in WEin ("Umbuchung"), the work fields
// and the date are cleared. GUI thread only.
#pragma once

#include "platform/value/value.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace w32::articles {

using xb::Value;

// The question before the posting.
constexpr int kPostTransfer = 2672;
// A posting that could not write its journal (the reason): nothing was posted.
constexpr int kTransferNotPosted = 2696;

// Opens the mask for the article list's current article, or fronts it. Without the article list:
// message 2688 and nothing opens.
void WartWeQuvel();
// The recalculation: total of the present stocks into totalText; under the record lock the field just
// left (a control, or NIL) stored and the four new stocks computed (without a field and with the new
// stocks right, nothing is locked or written); the window shows the record again (also when the lock was
// refused).
void WartWeQuvelDisp(const Value& alias, const Value& window, const Value& totalText, const Value& field);
// The form choice of profile "560DIV_B" for the open mask (message 2688 while it is not open).
void WartWeQuvelPrn();
// The print block's work: the current article printed alone on the chosen form; after a print or preview
// that ran to its end question 2672, then the posting (see postTransfer). designer: NIL is false, a
// number ends the run at once. The form choice is closed and the article's row refreshed afterwards.
void WlWeQuvelFunc(const Value& profile, const Value& designer, const Value& projectFile, const Value& text,
                   const Value& formChoice, const Value& browseNumber);
// Posts the pending transfer of the current article of alias, all or nothing: under the article's lock
// the journal rows are appended first; when one cannot be written the rows of this posting are deleted
// again, nothing else changes and message 2696 names the reason. Then the stocks, the cleared work fields
// and the empty date are committed together. Before the first row every new stock and journal quantity
// is tried against its field: one that does not fit refuses the posting (2705, naming it). False when
// nothing was posted (lock refused: message 102).
bool postTransfer(const std::string& alias);
// Appends the journal rows of one warehouse (1-4) for the article of alias: in > 0 a row of +in, out a
// row of -out; dated WEDATUM or today, supplier UMLNR of the parameter record with its address identity
// (blanks for none). The record numbers of the rows appended go to rows; false when one could not be
// written (the reason in why; rows appended before it stay listed).
bool WAUmbuchWe(int warehouse, double in, double out, const std::string& alias, std::vector<uint32_t>& rows,
                std::string& why);

// Called after each journal row was appended, with its number in this posting (1, 2, …) (tests make a
// later append fail here).
using TransferRowHook = std::function<void(int row)>;
TransferRowHook setTransferRowHook(TransferRowHook hook);

// Registers the functions above by name.
void registerStockTransfer();

}  // namespace w32::articles
