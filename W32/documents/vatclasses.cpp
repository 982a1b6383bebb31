/*
 * Adds document lines one by one to the running totals: net and VAT per class, goods value, gross,
 * and revenue rows by account and cost centre. WRechSummen reads the line and header where their
 * tables stand and works on the shared DocTotals from runTotals, so each call builds on the lines
 * added before it. lineNets works out the nets of a whole list at once without touching those
 * totals. Both divide the net out of a class's summed gross rather than line by line, which is why
 * their class sums agree.
 */
#include "W32/documents/vatclasses.h"

#include "W32/documents/docfields.h"
#include "W32/documents/doctotals.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/text.h"

#include <cmath>

namespace w32::documents {

namespace dbe = xb::dbe;
using xb::arg;
using xb::Args;

namespace {

// Applied after each step of a calculation, so that sums stay whole cents and do not gather binary
// remainders.
double cents(double x) { return xb::xbRound(x, 2); }

// A null area gives the fallback, so callers need not test whether the parameter record or article
// table is there.
Value fieldOr(dbe::WorkArea* wa, const char* field, const Value& fallback = Value())
{
    return wa ? docfield::getOr(*wa, field, fallback) : fallback;
}
double numOf(dbe::WorkArea* wa, const char* field) { return fieldOr(wa, field).toNum(); }
std::string trimmedOf(dbe::WorkArea* wa, const char* field) { return xb::trimBlanks(fieldOr(wa, field).toStr()); }

// The names of a class's sums; class 0 has no VAT sum.
const char* netSum(int cls) { return cls == 1 ? "V_Summ1" : cls == 2 ? "V_Summ2" : "V_Summ0"; }
// Test for class 0 before calling: it would get the name of class 2's sum.
const char* vatSum(int cls) { return cls == 1 ? "V_Sumw1" : "V_Sumw2"; }

// The parameter record's account of a class: on a document with VAT KONTOWA1, KONTOWA2 or KONTOWAF, on
// one without KONTOWAA.
std::string classAccount(dbe::WorkArea* params, int cls, bool vat)
{
    if (!vat)
        return trimmedOf(params, "KONTOWAA");
    return trimmedOf(params, cls == 1 ? "KONTOWA1" : cls == 2 ? "KONTOWA2" : "KONTOWAF");
}

}  // namespace

// The flags in goodsRows run parallel to the rows of V_KOntoArr and say which rows may take
// further amounts. A mergeable amount joins the first such row with the same account number and
// cost centre: 19.99 added to a row of 100.00 makes it 119.99. The row keeps the account as first
// spelled, since " 8400" and "8400" compare equal as numbers.
void bookRevenueRow(DocTotals& t, const std::string& account, double amount, double costCentre, bool mergeable)
{
    Value rows = t.get("V_KOntoArr");
    if (!rows.isArray())
        rows = Value::array();
    std::vector<bool>& goods = t.goodsRows();
    if (mergeable) {
        const double number = accountNumber(account);
        for (size_t i = 0; i < rows.arrayLen() && i < goods.size(); ++i) {
            Value& row = rows[i];
            if (!goods[i] || row.arrayLen() < 3 || accountNumber(row[0].toStr()) != number ||
                row[2].toNum() != costCentre)
                continue;
            row[1] = Value(cents(row[1].toNum() + amount));
            t.set("V_KOntoArr", rows);
            return;
        }
    }
    rows.asArray().items.push_back(Value::array({Value(account), Value(cents(amount)), Value(costCentre)}));
    // Brings the flags to the length the rows had before this one: with three rows now and one
    // flag, a false is filled in for the second. Rows without a flag of their own are thus never
    // merged into.
    goods.resize(rows.arrayLen() - 1, false);
    goods.push_back(mergeable);
    t.set("V_KOntoArr", rows);
}

namespace {

// The gross sum: net and VAT of the goods; a document without VAT has none.
void settleGross(DocTotals& t, bool vat)
{
    if (!vat) {
        t.set("V_summeB", Value(t.num("V_Summe")));
        t.set("V_Sumw1", Value(0.0));
        t.set("V_Sumw2", Value(0.0));
        t.set("V_SkontoMwst", Value(0.0));
        return;
    }
    t.set("V_summeB", Value(cents(t.num("V_Summe") + t.num("V_Sumw1") + t.num("V_Sumw2"))));
}

// An advert line: its net from the advert fields, its VAT at rate 2 on the net.
void bookAdvert(DocTotals& t, dbe::WorkArea& line, dbe::WorkArea* params, std::string account, bool vat)
{
    const double net = advertNet(line);
    const double rate = numOf(params, "MWST_2");
    // Adverts are billed at rate 2: the document's rate is that one, as the posting's VAT code and the
    // printed rate take it from here.
    if (t.get("V_first").toBool()) {
        t.set("V_FrMwst", Value(2.0));
        t.set("V_first", Value(false));
        t.set("V_DMwSt", Value(rate));
    }
    // Each advert line is billed with its own VAT, so that its row is what it adds to the sums.
    const double tax = vat ? cents(net / 100 * rate) : 0;
    t.set("V_Summe", Value(cents(t.num("V_Summe") + net)));
    t.set("V_Summ2", Value(cents(t.num("V_Summ2") + net)));
    t.set("V_Sumw2", Value(cents(t.num("V_Sumw2") + tax)));
    // The account chosen by the header stands; only a missing or zero one is replaced by that of
    // class 2.
    if (accountNumber(account) == 0)
        account = classAccount(params, 2, vat);
    settleGross(t, vat);
    bookRevenueRow(t, account, net + tax, docfield::num(line, "AKOST"), false);
}

}  // namespace

// Codes outside the five known ones give -1, which callers must sort out before they use the class
// as an index or to name a sum.
int vatClassOf(double code)
{
    if (code == 1 || code == 8)
        return 1;
    if (code == 2 || code == 9)
        return 2;
    return code == 0 ? 0 : -1;
}

// Only a string beginning with a capital J counts; a leading blank, a small j or a logical value
// gives false.
bool flagJ(const Value& v) { return v.isString() && v.asStr().starts_with('J'); }

// Reads the leading number and stops at the first other character: "12.5.3" gives 12.5, because a
// second point ends it. Text without a leading number gives 0, which the callers take as no
// account.
double accountNumber(const std::string& account)
{
    const std::string_view s = xb::ltrim(account);
    size_t i = 0;
    const bool negative = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        ++i;
    double n = 0, scale = 0;
    for (; i < s.size(); ++i) {
        if (s[i] == '.' && scale == 0) {
            scale = 1;
            continue;
        }
        if (s[i] < '0' || s[i] > '9')
            break;
        // After the point scale shrinks tenfold per digit: "12.5" has n = 12, then scale 0.1 adds
        // 0.5.
        if (scale == 0) {
            n = n * 10 + (s[i] - '0');
        } else {
            scale /= 10;
            n += (s[i] - '0') * scale;
        }
    }
    return negative ? -n : n;
}

// Only the first character counts: "12" reads QUVELKTO1, while " 1" matches no digit. The "0"
// returned then is account number 0, which makes WRechSummen fall back on the account of the VAT
// class.
std::string GetQuvelKto(const Value& code)
{
    // No code at all is code "0"; an empty or blank one selects nothing.
    const std::string text = code.isNil() ? std::string("0") : code.isString() ? code.asStr() : std::string();
    dbe::WorkArea* params = parameterRecord();
    for (const char digit : {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0'})
        if (text.starts_with(digit)) {
            const std::string field = std::string("QUVELKTO") + digit;
            return fieldOr(params, field.c_str(), Value("")).toStr();
        }
    return "0";
}

// Both discounts are taken from the base, not one from the other; commission leaves the surcharges
// out, exchange is taken from what remains after commission, and SONDER is added untouched by any
// percentage. Base 200 with discounts of 10 and 5 percent and a surcharge of 10 gives a price of
// 180.00; 15 percent commission on 170 is 25.50, 10 percent exchange on 154.50 is 15.45, leaving
// 139.05.
double advertNet(dbe::WorkArea& line)
{
    const double base = cents(docfield::num(line, "GRUNDP1") + docfield::num(line, "GRUNDP2"));
    const double discount1 = cents(base / 100 * docfield::num(line, "WRABATT"));
    const double discount2 = cents(base / 100 * docfield::num(line, "SRABATT"));
    const double price =
        cents(base - discount1 - discount2 + docfield::num(line, "FZUSCHLAG") + docfield::num(line, "SONSTIGE"));
    const double commission = cents((base - discount1 - discount2) / 100 * docfield::num(line, "APROVISION"));
    const double exchange = cents((price - commission) / 100 * docfield::num(line, "ATAUSCH"));
    return cents(price - commission - exchange + docfield::num(line, "SONDER"));
}

double classNet(double gross, double rate) { return cents(gross * 100 / (100 + rate)); }

std::array<double, 3> classGross(const DocTotals& t)
{
    const double gross1 = cents(t.num("V_Summ1") + t.num("V_Sumw1") + t.num("V_FrSumm1"));
    const double gross2 = cents(t.num("V_Summ2") + t.num("V_Sumw2") + t.num("V_FrSumm2"));
    // The part without VAT is what the two classes leave of the gross, so the three always add up
    // to V_summeB.
    return {gross1, gross2, cents(t.num("V_summeB") - gross1 - gross2)};
}

void WRechSummen(const Value& lineAlias, const Value& headerAlias, const Value& articleAlias)
{
    OXA_PROC("WRECHSUMMEN");
    DocTotals& t = runTotals("WRechSummen");
    dbe::WorkArea* line = areaOf(lineAlias);
    dbe::WorkArea* header = areaOf(headerAlias);
    // The totals are left untouched when the line or header is not there; an error is raised
    // instead.
    if (!line || line->eof() || !header) {
        xb::raiseError(xb::makeError(xb::eg::NOALIAS, 1002, "WRechSummen", "line or header not open"));
        return;
    }
    dbe::WorkArea* params = parameterRecord();
    const bool vat = flagJ(fieldOr(header, "MITMWST"));
    std::string account = GetQuvelKto(fieldOr(header, "AERLKTO"));
    // The flag is the header's, so on an advert document every line takes this path and none
    // reaches the VAT classes below.
    if (flagJ(fieldOr(header, "ANZEIGE"))) {
        bookAdvert(t, *line, params, account, vat);
        return;
    }

    const double amount = cents(docfield::num(*line, "GESAMT"));
    const double costCentre = docfield::num(*line, "AKOST");
    const bool donation = flagJ(docfield::getOr(*line, "SPENDE", Value("")));
    double booked = amount;
    // A donation goes to the article's own account and into V_Warenwert, but not into V_Summe, so
    // it is in neither the net nor the gross sum.
    if (donation) {
        account = trimmedOf(areaOf(articleAlias), "ERLKTOAEG");
        t.set("V_Spende", Value(cents(t.num("V_Spende") + amount)));
        t.set("V_Warenwert", Value(cents(t.num("V_Warenwert") + amount)));
    } else {
        const int cls = vatClassOf(docfield::num(*line, "MWST"));
        double netChange = vat ? 0 : amount;
        // On a document with VAT a line of no class adds nothing to the sums, and its revenue row
        // carries 0.
        if (cls < 0) {
            booked = vat ? 0 : amount;
            // KONTOWAA is the account of every line of a document without VAT, of no class too.
            if (!vat && accountNumber(account) == 0)
                account = classAccount(params, 0, false);
        } else {
            const double rate = cls == 0 ? 0 : numOf(params, cls == 1 ? "MWST_1" : "MWST_2");
            // The first line that has a class fixes the document's rate; class 0 does so too, with
            // rate 0.
            if (t.get("V_first").toBool()) {
                t.set("V_FrMwst", Value(double(cls)));
                t.set("V_first", Value(false));
                t.set("V_DMwSt", Value(rate));
            }
            // The class's gross so far is its net and VAT; its net is divided out of the new gross once.
            const double formerNet = t.num(netSum(cls));
            // Two lines of 10.00 at 19 percent: the first gives net 8.40 and VAT 1.60, the second
            // a gross of 20.00 with net 16.81 and VAT 3.19, so it changes the net by 8.41.
            // Dividing each line by itself would end at 16.80.
            const double gross = cents(formerNet + (cls == 0 ? 0 : t.num(vatSum(cls))) + amount);
            const double net = vat && cls != 0 ? classNet(gross, rate) : gross;
            t.set(netSum(cls), Value(net));
            if (cls != 0)
                t.set(vatSum(cls), Value(cents(gross - net)));
            netChange = cents(net - formerNet);
            // Class 2 takes its account from the parameters even when the header selects one;
            // classes 0 and 1 do so only when it selects none.
            if (cls == 2 || accountNumber(account) == 0)
                account = classAccount(params, cls, vat);
        }
        t.set("V_Summe", Value(cents(t.num("V_Summe") + netChange)));
        t.set("V_Warenwert", Value(cents(t.num("V_Warenwert") + netChange)));
    }
    settleGross(t, vat);
    // The row takes the line's amount with its VAT included. Donations and cost centres above 9
    // get a row of their own for each line.
    bookRevenueRow(t, account, booked, costCentre, !donation && costCentre <= 9);
}

// For a single line; a loop should keep one NetLineReader, which looks up the field positions only
// once.
NetLine netLineOf(dbe::WorkArea& lines, bool advertDocument) { return NetLineReader(lines).read(advertDocument); }

NetLineReader::NetLineReader(dbe::WorkArea& lines)
    : lines_(lines), gesamt_(lines.fieldPos("GESAMT")), code_(lines.fieldPos("MWST")), text_(lines.fieldPos("PTEXT")),
      number_(lines.fieldPos("ARTNR")), donation_(lines.fieldPos("SPENDE"))
{
}

NetLine NetLineReader::read(bool advertDocument) const
{
    // A field the table lacks has position 0 and reads as NIL instead of raising an error.
    const auto field = [this](int pos) { return pos > 0 ? lines_.fieldGet(pos) : Value(); };
    NetLine l;
    l.advert = advertDocument;
    l.amount = advertDocument ? advertNet(lines_) : cents(field(gesamt_).toNum());
    l.code = field(code_).toNum();
    // Text lines and lines without article number are marked here, and lineNets leaves their net
    // at 0.
    l.booked = !field(text_).toBool() && !xb::trimBlanks(field(number_).toStr()).empty();
    l.donation = flagJ(field(donation_));
    return l;
}

std::vector<double> lineNets(std::span<const NetLine> lines, const Value& mitMwSt, double rate1, double rate2)
{
    const bool vat = flagJ(mitMwSt);
    std::vector<double> nets(lines.size(), 0.0);
    // Per class: its gross, its largest line (first of equal ones) and the sum of the lines' own nets.
    double gross[3] = {}, sumOfNets[3] = {};
    long largest[3] = {-1, -1, -1};
    for (size_t i = 0; i < lines.size(); ++i) {
        const NetLine& l = lines[i];
        if (!l.booked)
            continue;
        const int cls = l.donation ? -1 : vatClassOf(l.code);
        // For these lines the amount is already the net, so they take no part in the rounding
        // below.
        if (!vat || l.donation || l.advert || cls == 0) {
            nets[i] = l.amount;
            continue;
        }
        // A code of no class on a document with VAT keeps its net of 0; this test also keeps -1
        // from being used as an index.
        if (cls < 0)
            continue;
        const double rate = cls == 1 ? rate1 : rate2;
        nets[i] = classNet(l.amount, rate);
        gross[cls] = cents(gross[cls] + l.amount);
        sumOfNets[cls] = cents(sumOfNets[cls] + nets[i]);
        if (largest[cls] < 0 || std::fabs(l.amount) > std::fabs(lines[size_t(largest[cls])].amount))
            largest[cls] = long(i);
    }
    for (int cls : {1, 2})
        if (largest[cls] >= 0) {
            // Two lines of 10.00 at 19 percent have nets of 8.40 each, together 16.80, but their
            // gross of 20.00 has a net of 16.81. The missing 0.01 goes to the first line, as the
            // largest: 8.41 and 8.40.
            const double rest = cents(classNet(gross[cls], cls == 1 ? rate1 : rate2) - sumOfNets[cls]);
            nets[size_t(largest[cls])] = cents(nets[size_t(largest[cls])] + rest);
        }
    return nets;
}

// Makes both functions callable by name; their arguments are taken by position.
void registerVatClassFunctions()
{
    xb::registerFunction("GetQuvelKto", [](Args a) { return Value(GetQuvelKto(arg(a, 0))); });
    xb::registerFunction("WRechSummen", [](Args a) {
        WRechSummen(arg(a, 0), arg(a, 1), arg(a, 2));
        return Value();
    });
}

}  // namespace w32::documents
