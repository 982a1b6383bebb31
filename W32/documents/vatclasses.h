// VAT classes and revenue accounts: one line of a sales document booked into the totals of the run
// (net, VAT and gross per class, the document's sums, its revenue-account rows), and the nets of a
// document's lines for posting and the statistics.
//
// Money is reckoned to the cent with the runtime's ROUND (halves away from zero). Line amounts are the
// stored two-decimal GESAMT: on a document with VAT (MITMWST "J") they include the VAT, on one without they
// are the amounts. Per class the net is the class's gross divided out and rounded once, its VAT the gross
// less that net, so net + VAT = gross per class and for the document, and the rows add up to V_summeB.
#pragma once

#include "platform/value/value.h"

#include <array>
#include <span>
#include <string>
#include <vector>

namespace xb::dbe {
class WorkArea;
}

namespace w32::documents {

using xb::Value;

// The VAT class of a line's code: codes 1 and 8 class 1, 2 and 9 class 2, 0 class 0; -1 for any other.
int vatClassOf(double code);

// Whether a flag field holds "J" (a text beginning with it).
bool flagJ(const Value& v);

// The numeric value of an account text: its leading number, leading blanks skipped; 0 for empty or
// non-numeric text.
double accountNumber(const std::string& account);

// The revenue account QUVELKTO0..9 of the parameter record the code (its first character, "1".."9" or
// "0") selects, as stored; "0" for no code, a blank or a letter.
std::string GetQuvelKto(const Value& code);

class DocTotals;

// Books an amount on a revenue-account row of the totals: added to the first goods row of the same
// numeric account and cost centre when mergeable (a goods line with a cost centre up to 9), else a new row,
// which later goods lines may merge into only when this one is mergeable.
void bookRevenueRow(DocTotals& t, const std::string& account, double amount, double costCentre, bool mergeable);

// Books the current line of lineAlias into the totals of the run (V_Summ0..2, V_Sumw1..2, V_Summe,
// V_summeB, V_Spende, V_Warenwert, V_first, V_FrMwst, V_DMwSt, V_KOntoArr). The header area stands on the
// document, the article area (may be NIL) on the line's article. A line of an advert document (ANZEIGE
// "J") is priced from its advert fields at rate 2 and adds its net and VAT to the sums.
// Goods rows with the same numeric account and a cost centre up to 9 are merged; donation, advert and
// freight rows never are, and nothing merges into them.
void WRechSummen(const Value& lineAlias, const Value& headerAlias, const Value& articleAlias);

// The net of an advert line from its advert fields (base amounts less both discounts, plus surcharge and
// further amount, less commission and exchange, plus the extra amount), to the cent.
double advertNet(xb::dbe::WorkArea& line);

// A line as the totals see it: its stored amount (an advert line: its advert net), VAT code, and whether it
// is booked at all (an article line with article number), as a donation or as an advert.
struct NetLine {
    double amount = 0;
    double code = 0;
    bool booked = true;
    bool donation = false;
    bool advert = false;
};
// The line read from the current record of a line table (GESAMT, MWST, PTEXT, ARTNR, SPENDE; the advert
// fields for a line of an advert document). A field the table lacks reads as empty.
NetLine netLineOf(xb::dbe::WorkArea& lines, bool advertDocument = false);

// Reads lines as the totals see them from one line table, the working lines or the archived ones, with
// the field positions looked up once (a run over many lines).
class NetLineReader {
public:
    explicit NetLineReader(xb::dbe::WorkArea& lines);
    // The current record, as netLineOf reads it.
    NetLine read(bool advertDocument = false) const;

private:
    xb::dbe::WorkArea& lines_;
    int gesamt_, code_, text_, number_, donation_;
};

// The net of each line, the share of the document's net it was booked with: on a document with VAT
// (mitMwSt "J") the lines of a class are divided out one by one and rounded, the cent rest of the class
// going to its largest line, so that they add up to the class's net; a donation's net is its amount, an
// advert line's its advert net; a
// line the totals do not book, or one of no class on a document with VAT, has net 0. Without VAT every
// booked line's net is its amount. The rates are those the document was (or is) reckoned with: posting
// passes the parameter record's, the statistics rebuild those archived with the document.
std::vector<double> lineNets(std::span<const NetLine> lines, const Value& mitMwSt, double rate1, double rate2);

// The net of a class's gross at a rate: gross x 100 / (100 + rate), rounded to the cent.
double classNet(double gross, double rate);

// The gross of a document's totals per VAT class, {class 1, class 2, class 0}: the goods' net and VAT of
// the class plus the freight's net and VAT the freight was split into it; class 0 holds the rest of
// V_summeB (VAT-free goods and freight, donations), so that the three add up to it. The open item's VAT
// shares, which split a cash discount over the discount accounts, follow them.
std::array<double, 3> classGross(const DocTotals& t);

void registerVatClassFunctions();

}  // namespace w32::documents
