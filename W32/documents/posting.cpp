#include "W32/documents/posting.h"

#include "W32/documents/chosendoc.h"
#include "W32/documents/docfields.h"
#include "W32/documents/doclocks.h"
#include "W32/documents/dockinds.h"
#include "W32/documents/doctotals.h"
#include "W32/documents/journal.h"
#include "W32/documents/linescope.h"
#include "W32/documents/salesrow.h"
#include "W32/documents/upcalls.h"
#include "W32/documents/vatclasses.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/mask/dispmess.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/datarefhold.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/fieldwrites.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/lingering.h"
#include "WFUNX/shell/messagebox.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/fileswap.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/guarded.h"
#include "platform/macro/registry.h"
#include "platform/tools/files.h"
#include "platform/tools/format.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"
#include "platform/xbp/guithread.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

namespace w32::documents {

namespace dbe = xb::dbe;
namespace slot = zem::slot;
using xb::arg;
using xb::Args;
using xb::Date;

namespace {

constexpr const char* kLogKind = zem::art::Program;
constexpr const char* kRunning = "L";
constexpr const char* kDone = "F";
constexpr const char* kReleased = "A";  // a posting that could not be completed, its document released
constexpr int kAccountWidth = 7;

std::string text(dbe::WorkArea& wa, const char* name) { return docfield::getOr(wa, name, Value("")).toStr(); }
std::string trimmedText(dbe::WorkArea& wa, const char* name) { return xb::trimBlanks(text(wa, name)); }
std::string rtrimmedText(dbe::WorkArea& wa, const char* name) { return std::string(xb::rtrim(text(wa, name))); }
double number(dbe::WorkArea& wa, const char* name) { return docfield::getOr(wa, name, Value(0.0)).toNum(); }
double cents(double x) { return xb::xbRound(x, 2); }

// --- The plan: everything a posting writes, computed before its first write --------------------------

struct PlanLine {
    std::string ref, articleRef;
    bool text = false;
};
struct SalesChange {
    std::string key;  // the full row key
    double amount = 0, quantity = 0;
};
struct SpecialSale {
    std::string articleRef, remark, kunr;
    double quantity = 0, price = 0;
};
struct Plan {
    char kind = 'R';  // "R" invoice, "G" credit note, "L" delivery note
    std::string number, headerRef, customerRef, kunr;
    Date date;
    double summe = 0, summeB = 0, sumw1 = 0, sumw2 = 0, spende = 0, warenwert = 0, betragOSkonto = 0;
    double rate1 = 0, rate2 = 0, gross1 = 0, gross2 = 0, gross0 = 0;
    std::vector<PlanLine> lines;
    std::vector<SalesChange> sales;
    std::vector<SpecialSale> special;
    std::vector<Booking> journal;
    bool debit = false;
    double debitAmount = 0;
    std::string purpose;
    // In a run posted in groups: the stamp of the group's first posting (its own when first), else empty.
    std::string group;

    bool credit() const { return kind == 'G'; }
    bool note() const { return kind == 'L'; }
    // The number as the six places of its field hold it (a shorter one padded with blanks): the archive's
    // number field, and with the date the key of its order WhrReDat and of the archived lines' RVERWEIS.
    std::string heldNumber() const { return padCut(number, kNumberDigits); }
    std::string lineKey() const { return std::string(1, kind) + number; }
    std::string archiveKey() const { return heldNumber() + date.toDtos(); }
};

// The document's kind as the event log names it, followed by a blank.
std::string kindName(const Plan& p) { return p.note() ? "Lieferschein " : p.credit() ? "Gutschrift " : "Rechnung "; }

// A text field of the plan: tabs and line ends would break its line.
std::string clean(std::string s)
{
    for (char& c : s)
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    return s;
}
std::string amountText(double x)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.2f", x);
    return buf;
}

std::string planText(const Plan& p)
{
    std::ostringstream o;
    const auto row = [&o](std::initializer_list<std::string> fields) {
        bool first = true;
        for (const std::string& f : fields) {
            o << (first ? "" : "\t") << clean(f);
            first = false;
        }
        o << "\n";
    };
    row({"H", std::string(1, p.kind), p.number, p.headerRef, p.customerRef, p.date.toDtos(), p.kunr});
    row({"T", amountText(p.summe), amountText(p.summeB), amountText(p.sumw1), amountText(p.sumw2),
         amountText(p.spende), amountText(p.warenwert), amountText(p.betragOSkonto), amountText(p.rate1),
         amountText(p.rate2), amountText(p.gross1), amountText(p.gross2), amountText(p.gross0)});
    for (const PlanLine& l : p.lines)
        row({"L", l.ref, l.articleRef, l.text ? "1" : "0"});
    for (const SalesChange& s : p.sales)
        row({"S", s.key, amountText(s.amount), amountText(s.quantity)});
    for (const SpecialSale& s : p.special)
        row({"A", s.articleRef, amountText(s.quantity), amountText(s.price), s.remark, s.kunr});
    for (const Booking& b : p.journal)
        row({"J", amountText(b.account), amountText(b.counterAccount), amountText(b.amount), b.date.toDtos(), b.document,
             b.text, b.costCentre, b.vatId, b.vatCode});
    if (p.debit)
        row({"D", amountText(p.debitAmount), p.purpose});
    if (!p.group.empty())
        row({"G", p.group});
    return o.str();
}

bool readPlan(const std::string& memo, Plan& p)
{
    std::istringstream in(memo);
    std::string line;
    bool head = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> f;
        for (size_t start = 0;;) {
            const size_t tab = line.find('\t', start);
            f.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        const auto num = [&f](size_t i) { return i < f.size() ? std::strtod(f[i].c_str(), nullptr) : 0.0; };
        const auto str = [&f](size_t i) { return i < f.size() ? f[i] : std::string(); };
        const std::string& tag = f[0];
        if (tag == "H" && f.size() >= 7) {
            head = true;
            p.kind = str(1).empty() ? 'R' : str(1)[0];
            p.number = str(2);
            p.headerRef = str(3);
            p.customerRef = str(4);
            p.date = Date::fromDtos(str(5));
            p.kunr = str(6);
        } else if (tag == "T" && f.size() >= 13) {
            double* t[] = {&p.summe, &p.summeB, &p.sumw1, &p.sumw2, &p.spende, &p.warenwert, &p.betragOSkonto,
                           &p.rate1, &p.rate2, &p.gross1, &p.gross2, &p.gross0};
            for (size_t i = 0; i < std::size(t); ++i)
                *t[i] = num(i + 1);
        } else if (tag == "L") {
            p.lines.push_back({str(1), str(2), str(3) == "1"});
        } else if (tag == "S") {
            p.sales.push_back({str(1), num(2), num(3)});
        } else if (tag == "A") {
            p.special.push_back({str(1), str(4), str(5), num(2), num(3)});
        } else if (tag == "J") {
            p.journal.push_back(Booking{num(1), num(2), num(3), Date::fromDtos(str(4)), str(5), str(6), str(7), str(8),
                                        str(9)});
        } else if (tag == "D") {
            p.debit = true;
            p.debitAmount = num(1);
            p.purpose = str(2);
        } else if (tag == "G") {
            p.group = str(1);
        }
    }
    return head;
}

// --- Work areas ----------------------------------------------------------------------------------------


}  // namespace

size_t stampedRows(dbe::WorkArea& wa, const char* tag, const std::string& stamp)
{
    OrderFocus order(wa, tag);
    size_t n = 0;
    if (!order.ok())
        return n;
    wa.seek(Value(stamp));
    for (; !wa.eof() && text(wa, "VERBREF") == stamp; wa.skip(1))
        n += !wa.deleted();
    return n;
}

namespace {

// Identities a run of postings takes from the counter at a time (a crash leaves at most this many unused).
constexpr int kIdentityBlock = 64;

// The tables a run of postings keeps open (table → alias), and its identity counter. GUI thread.
struct RunTables {
    int depth = 0;
    std::map<std::string, std::string> aliases;
    std::optional<zem::DataRefHold> identities;
    Value progress;  // the run's progress window (its detail line), titled by the document being posted
};
RunTables& runTables()
{
    static RunTables r;
    return r;
}

// A table the posting opens in a work area of its own, closed when the object goes; inside a run it stays
// open for the next document.
class OwnArea {
public:
    OwnArea(const char* table, const char* order, const char* dir = nullptr)
    {
        RunTables& run = runTables();
        const std::string key = std::string(dir ? dir : "") + "/" + table;
        const int selected = dbe::Select();
        if (const auto it = run.aliases.find(key); run.depth > 0 && it != run.aliases.end()) {
            if (dbe::areaByAlias(it->second)) {
                dbe::DbSelectArea(it->second);
                alias_ = it->second;
                kept_ = true;
            } else {
                run.aliases.erase(it);
            }
        }
        if (alias_.empty() && zem::NeUse(Value(table), Value(), dir ? Value(dir) : Value())) {
            alias_ = dbe::Alias();
            if (run.depth > 0) {
                run.aliases[key] = alias_;
                kept_ = true;
            }
        }
        if (!alias_.empty() && order)
            zem::Nesetorder(Value(order));
        dbe::DbSelectArea(selected);
    }
    ~OwnArea()
    {
        if (!alias_.empty() && !kept_)
            zem::NeUse(Value(), Value(alias_));
    }
    OwnArea(const OwnArea&) = delete;
    OwnArea& operator=(const OwnArea&) = delete;
    dbe::WorkArea* area() const { return alias_.empty() ? nullptr : dbe::areaByAlias(alias_); }
    const std::string& alias() const { return alias_; }

private:
    std::string alias_;
    bool kept_ = false;
};

// The areas of one posting: those of the document's list (or of the recovery) and the posting's own.
struct Areas {
    int browse = 0;
    dbe::WorkArea* header = nullptr;
    dbe::WorkArea* lines = nullptr;
    dbe::WorkArea* articles = nullptr;
    dbe::WorkArea* addresses = nullptr;
    dbe::WorkArea* sales = nullptr;
    dbe::WorkArea* items = nullptr;
    std::string headerTable;
    Value progress;
};

void detail(const Areas& a, const std::string& line)
{
    if (!a.progress.isNil())
        zem::ZemDispDetails(Value(line), a.progress);
}

// --- Computing the plan ----------------------------------------------------------------------------------

// Why a posting is refused before its first write (message and its value), empty when it may go on.
struct Refusal {
    int message = 0;
    std::string value;
};

// The plan's line of the current line: a text line, or the identity of its article ("" when not found).
PlanLine planLine(const Areas& a, const std::string& ref)
{
    PlanLine l{ref, "", docfield::getOr(*a.lines, "PTEXT", Value(false)).toBool()};
    if (!l.text && a.articles) {
        const std::string artnr = xb::upperUtf8(text(*a.lines, "ARTNR"));
        if (!xb::trimBlanks(artnr).empty() && seekUnderTag(*a.articles, "WAAN", Value(artnr)) && !a.articles->eof())
            l.articleRef = text(*a.articles, "DATAREFNR");
    }
    return l;
}

// The plan's header: kind, number, identities, customer and date; refused (2611) when the customer is not
// in the addresses, which then stand on him.
Refusal planHeader(const Areas& a, char kind, const char* numberField, Plan& p)
{
    dbe::WorkArea& h = *a.header;
    p.kind = kind;
    // Blanks ahead of a number stay: the lines' key holds them too.
    p.number = rtrimmedText(h, numberField);
    p.headerRef = text(h, "DATAREFNR");
    p.customerRef = text(h, "DATAREFNRK");
    p.kunr = text(h, "KUNR");
    p.date = docfield::getOr(h, "DATUM", Value(Date())).toDate();
    if (xb::trimBlanks(p.customerRef).empty() || !seekUnderTag(*a.addresses, "ADRDREF", Value(p.customerRef)) ||
        a.addresses->eof())
        return {kPostingNoCustomer, xb::trimBlanks(p.kunr)};
    return {};
}

Refusal computePlan(const Areas& a, char kind, const DocTotals& t, Plan& p)
{
    dbe::WorkArea& h = *a.header;
    if (const Refusal r = planHeader(a, kind, kind == 'G' ? "GUTSCHRIFT" : "RECHNUNG", p); r.message)
        return r;
    dbe::WorkArea& customer = *a.addresses;
    const double s = p.credit() ? -1 : 1;
    dbe::WorkArea* params = parameterRecord();
    p.rate1 = params ? number(*params, "MWST_1") : 0;
    p.rate2 = params ? number(*params, "MWST_2") : 0;
    p.summe = t.num("V_Summe");
    p.summeB = t.num("V_summeB");
    p.sumw1 = t.num("V_Sumw1");
    p.sumw2 = t.num("V_Sumw2");
    p.spende = t.num("V_Spende");
    p.warenwert = t.num("V_Warenwert");
    p.betragOSkonto = t.num("V_BetragOSkonto");
    const std::array<double, 3> gross = classGross(t);
    p.gross1 = gross[0];
    p.gross2 = gross[1];
    p.gross0 = gross[2];
    const std::string name = trimmedText(customer, "NAME");
    const std::string vatId = text(customer, "USTIDNR");
    const bool directDebit = trimmedText(customer, "LS") == "J";

    // The lines: nets as the totals booked them, the article of each.
    const bool advert = flagJ(docfield::getOr(h, "ANZEIGE", Value("")));
    const bool special = trimmedText(h, "SONDERVK") == "J";
    const Value mitMwSt = docfield::getOr(h, "MITMWST", Value(""));
    NetLineReader reader(*a.lines);
    std::vector<NetLine> nets;
    std::vector<double> quantities;
    std::vector<SalesLine> salesLines;
    for (const auto& [ref, rec] : documentLines(*a.lines, p.lineKey())) {
        a.lines->goTo(rec);
        const PlanLine l = planLine(a, ref);
        p.lines.push_back(l);
        nets.push_back(reader.read(advert));
        quantities.push_back(number(*a.lines, "MENGE"));
        if (!l.text)
            salesLines.push_back({nets.back(), quantities.back(), l.articleRef});
    }

    // The statistics: one change per row, added up over the document.
    std::map<std::string, size_t> at;
    const auto add = [&](const std::string& owner, const char* k, double amount, double quantity) {
        const std::string key = salesKey(owner, k, p.date);
        auto [it, fresh] = at.emplace(key, p.sales.size());
        if (fresh)
            p.sales.push_back({key, 0, 0});
        SalesChange& c = p.sales[it->second];
        c.amount = cents(c.amount + amount);
        c.quantity = cents(c.quantity + quantity);
    };
    for (const LineSale& sale : lineSales(salesLines, mitMwSt, p.rate1, p.rate2, p.credit()))
        for (const char* k : sale.kinds())
            for (const std::string& owner : sale.owners())
                add(owner, k, sale.amount, sale.quantity);
    if (special) {
        const std::vector<double> lineNet = lineNets(nets, mitMwSt, p.rate1, p.rate2);
        for (size_t i = 0; i < p.lines.size(); ++i)
            if (!p.lines[i].text) {
                const double net = cents(lineNet[i]);
                p.special.push_back({p.lines[i].articleRef, name + " " + trimmedText(customer, "ORT"), p.kunr,
                                     s * quantities[i], quantities[i] == 0 ? 0.0 : cents(net / quantities[i])});
            }
    }
    for (const char* k : {"", "JAHR", "GESAMT"}) {
        add(p.customerRef, k, s * p.summe, s);
        add(kOverallSales, k, s * p.summe, s);
    }

    // The journal: one booking per revenue account, on the customer's debtor account.
    if (journalOn()) {
        const double debtor = upcalls::debtorAccount(Value(p.customerRef), Value(double(a.browse)), Value(), Value(), Value());
        seekUnderTag(customer, "ADRDREF", Value(p.customerRef));
        if (debtor == 0)
            return {kPostingRefused, "der Kunde " + xb::trimBlanks(p.kunr) + " hat das Debitorenkonto 0"};
        if (!accountFits(debtor, kAccountWidth))
            return {kPostingRefused, "das Debitorenkonto " + xb::xbStr(debtor, -1, 0) + " hat mehr als 7 Stellen"};
        const double dmwst = t.num("V_DMwSt");
        const std::string vatCode = dmwst == p.rate1 ? "2" : dmwst == p.rate2 ? "3" : "0";
        const Value rows = t.get("V_KOntoArr");
        for (size_t i = 0; rows.isArray() && i < rows.arrayLen(); ++i) {
            const Value& r = rows[i];
            const double counter = accountNumber(r[0].toStr());
            const double amount = cents(r[1].toNum());
            if (amount == 0)
                continue;
            if (!accountFits(counter, kAccountWidth))
                return {kPostingRefused, "das Erlöskonto " + xb::trimBlanks(r[0].toStr()) + " hat mehr als 7 Stellen"};
            p.journal.push_back(Booking{debtor, counter, s * amount, p.date, p.number, name,
                                        xb::xbStr(r[2].toNum(), 4, 0), vatId, vatCode});
        }
    }
    if (directDebit && !p.credit()) {
        p.debit = true;
        p.debitAmount = p.betragOSkonto;
        p.purpose = trimmedText(h, "ZWECK");
    }
    return {};
}

// Stands the archive (order WHRREDAT) on the plan's row (number, date and identity); false when there is none.
bool seekArchiveRow(dbe::WorkArea& archive, const Plan& p)
{
    archive.seek(Value(p.archiveKey()));
    for (; !archive.eof() && text(archive, "RECHNUNG") == p.heldNumber() &&
           docfield::getOr(archive, "DATUM", Value(Date())).toDate() == p.date;
         archive.skip(1))
        if (!archive.deleted() && text(archive, "DATAREFNR") == p.headerRef)
            return true;
    return false;
}

// --- The widths of the plan ---------------------------------------------------------------------------

// Whether every value the plan writes fits its field, tried before the first write: refused (2706) naming
// the table and the field when one does not. The statistics rows are tried with what they hold, a row
// stamped by this posting (stamp) or a later one of its group (later) as written already, and with what
// the postings of the run's group before it add (pending, by row key).
using PendingSales = std::map<std::string, std::pair<double, double>>;
Refusal planWidths(const Areas& a, const Plan& p, const std::string& stamp, const std::vector<std::string>& later = {},
                   const PendingSales* pending = nullptr)
{
    std::string why;
    const auto tryRow = [&why](dbe::WorkArea* wa, const char* table, const std::vector<zem::FieldValue>& values) {
        if (wa && why.empty())
            if (std::string misfit = zem::firstMisfit(*wa, values); !misfit.empty())
                why = std::string(table) + ", " + misfit;
    };
    if (!p.note()) {
        OwnArea archive("WhRech", nullptr);
        tryRow(archive.area(), "Rechnungsarchiv",
               {{"SUMME", Value(p.summe)}, {"SUMMEB", Value(p.summeB)}, {"MWST_1", Value(p.rate1)},
                {"MWST_2", Value(p.rate2)}, {"SMWST1", Value(p.sumw1)}, {"SMWST2", Value(p.sumw2)},
                {"SPENDE", Value(p.spende)}, {"WARENWERT", Value(p.warenwert)}});
        // A credit note's lines are archived negated: the sign takes a place.
        if (p.credit() && why.empty()) {
            OwnArea posted("WhRePos", nullptr);
            for (const auto& [ref, rec] : documentLines(*a.lines, p.lineKey())) {
                a.lines->goTo(rec);
                tryRow(posted.area(), "Positionen des Rechnungsarchivs", {{"GESAMT", Value(-number(*a.lines, "GESAMT"))}});
            }
        }
        if (!p.special.empty() && why.empty()) {
            OwnArea sv("WaAuSv", nullptr);
            for (const SpecialSale& sale : p.special)
                tryRow(sv.area(), "Sonderverkäufe", {{"MENGE", Value(sale.quantity)}, {"VK", Value(sale.price)}});
        }
        // The open item of a credit note carries its amounts negative.
        const double s = p.credit() ? -1 : 1;
        tryRow(a.items, "Offene Posten",
               {{"SUMME", Value(s * p.summe)}, {"SUMMEB", Value(s * p.summeB)}, {"BETRAGOSK", Value(s * p.betragOSkonto)}});
    }
    for (const SalesChange& c : p.sales) {
        if (!a.sales || !why.empty())
            break;
        double amount = c.amount, quantity = c.quantity;
        if (pending)
            if (const auto it = pending->find(c.key); it != pending->end()) {
                amount += it->second.first;
                quantity += it->second.second;
            }
        if (seekSalesRow(*a.sales, c.key)) {
            if (salesRowHolds(*a.sales, stamp, later))
                continue;
            amount += number(*a.sales, "UMSATZ");
            quantity += number(*a.sales, "MENGE");
        }
        tryRow(a.sales, "Umsatzstatistik", {{"UMSATZ", Value(amount)}, {"MENGE", Value(quantity)}});
    }
    return why.empty() ? Refusal{} : Refusal{kPostingTooWide, why};
}

// --- The steps -----------------------------------------------------------------------------------------

// The step that adds to the statistics. A posting stopped amid its rows notes how many it added
// ("statistics 3"): another posting may stamp those rows before this one is completed, so that their
// stamps no longer tell.
constexpr const char* kStatisticsStep = "statistics";

// Adds the plan's statistics rows in their order from the first one not known as added (done); a row
// stamped by this posting (or a later one of its group) holds its amounts already. When it stops, done
// is the number of rows added.
bool addPlanSales(dbe::WorkArea& sales, const Plan& p, const std::string& stamp, const std::vector<std::string>& later,
                  size_t& done, std::string& why)
{
    for (size_t i = done; i < p.sales.size(); ++i) {
        const SalesChange& c = p.sales[i];
        if (!addToSalesRow(sales, c.key, c.amount, c.quantity, stamp, why, later)) {
            why = "Umsatzstatistik, Zeile \"" + c.key + "\": " + why;
            return false;
        }
        done = i + 1;
    }
    return true;
}

// The step a posting stopped at as its log row notes it: amid the statistics, with the rows added.
std::string noted(const std::string& step, size_t salesAdded)
{
    return step == kStatisticsStep ? step + " " + std::to_string(salesAdded) : step;
}

class Posting {
public:
    // salesDone: the plan's statistics rows a stopped run of this posting noted as added.
    Posting(const Areas& a, const Plan& p, std::string stamp, bool recovering, std::vector<std::string> later = {},
            size_t salesDone = 0)
        : a_(a), p_(p), stamp_(std::move(stamp)), recovering_(recovering), later_(std::move(later)),
          salesDone_(salesDone)
    {
    }
    // Runs the steps after the mark (those before the header's deletion only, unless withHeader); false
    // with the failed step and why.
    bool run(std::string& step, std::string& why, bool withHeader = true);

private:
    bool archive(std::string& why);
    bool archiveLines(std::string& why);
    bool specialSales(std::string& why);
    bool statistics(std::string& why);
    bool directDebit(std::string& why);
    bool journal(std::string& why);
    bool openItem(std::string& why);
    bool freeLines(std::string& why);
    bool deleteHeader(std::string& why);
    bool seekArchive(dbe::WorkArea& archive);

    const Areas& a_;
    const Plan& p_;
    std::string stamp_;
    bool recovering_;
    // The stamps of the postings of its group after this one (recovery): rows they stamped hold this one's.
    std::vector<std::string> later_;
    size_t salesDone_;
    OwnArea archive_{"WhRech", "WHRREDAT"};
};

// The step a log row names when the files of its steps did not reach the disk.
constexpr const char* kDiskStep = "platte";
std::string notOnDisk(const std::string& error)
{
    return "die geschriebenen Dateien wurden nicht auf die Platte gebracht (" + error + ")";
}

// Why a step stopped when the batch's rows could not be flushed.
constexpr const char* kRowsNotOnDisk = "die gebuchten Sätze können nicht auf die Platte geschrieben werden";

// Runs the steps of a posting in their order, each followed by its crash point prefix + name (without
// withHeader those before the header's deletion); false with the failed step and why.
template <class P, size_t N>
bool runStepTable(P& posting, const std::pair<const char*, bool (P::*)(std::string&)> (&steps)[N],
                  const char* prefix, std::string& step, std::string& why, bool withHeader = true)
{
    for (const auto& [name, fn] : steps) {
        step = name;
        if (!withHeader && std::string_view(name) == "header")
            return true;
        // Recovery takes a posting whose header is gone as done: all it wrote must be on disk first.
        if (std::string_view(name) == "header" && !dbe::SyncBatch::flush()) {
            why = kRowsNotOnDisk;
            return false;
        }
        if (!(posting.*fn)(why))
            return false;
        dbe::crashPoint((prefix + std::string(name)).c_str());
    }
    return true;
}

// Deletes the working header into its table's deleted-records archive (its lock, stamps and history).
bool deleteWorkingHeader(const Areas& a, std::string& why)
{
    if (!zem::NeDelete(Value(a.header->alias()), Value(false), Value(false), Value(), Value(a.headerTable))) {
        why = "der Beleg kann nicht gelöscht werden";
        return false;
    }
    return true;
}

bool Posting::run(std::string& step, std::string& why, bool withHeader)
{
    using Step = bool (Posting::*)(std::string&);
    static const std::pair<const char*, Step> steps[] = {
        {"archive", &Posting::archive},         {"lines-archived", &Posting::archiveLines},
        {"special-sales", &Posting::specialSales}, {"statistics", &Posting::statistics},
        {"debit", &Posting::directDebit},       {"journal", &Posting::journal},
        {"openitem", &Posting::openItem},       {"lines", &Posting::freeLines},
        {"header", &Posting::deleteHeader}};
    if (runStepTable(*this, steps, "posting-", step, why, withHeader))
        return true;
    step = noted(step, salesDone_);
    return false;
}

bool Posting::seekArchive(dbe::WorkArea& archive) { return seekArchiveRow(archive, p_); }

bool Posting::archive(std::string& why)
{
    dbe::WorkArea* archive = archive_.area();
    if (!archive) {
        why = "das Rechnungsarchiv (WhRech) kann nicht geöffnet werden";
        return false;
    }
    detail(a_, "Rechnungsausgangsbuch");
    if (seekArchive(*archive))
        return true;
    const bool written = appendFilledRow(
        *archive,
        [&] {
            if (!zem::CopyRec(Value(a_.header->alias()), p_.credit() ? Value("GUTSCHRIFT") : Value(), Value(),
                              Value(archive_.alias())))
                return false;
            docfield::put(*archive, "DATAREFNR", Value(p_.headerRef));
            docfield::put(*archive, "RECHNUNG", Value(p_.number));
            docfield::put(*archive, "TYP", Value(p_.credit() ? "G" : "R"));
            for (const auto& [name, v] : {std::pair{"SUMME", p_.summe}, {"SUMMEB", p_.summeB}, {"MWST_1", p_.rate1},
                                          {"MWST_2", p_.rate2}, {"SMWST1", p_.sumw1}, {"SMWST2", p_.sumw2},
                                          {"SPENDE", p_.spende}, {"WARENWERT", p_.warenwert}})
                docfield::put(*archive, name, Value(v));
            return true;
        },
        why);
    if (!written)
        why = "Rechnungsarchiv: " + why;
    return written;
}

bool Posting::archiveLines(std::string& why)
{
    OwnArea posted("WhRePos", "WHRPVERW");
    dbe::WorkArea* wa = posted.area();
    if (!wa) {
        why = "die Positionen des Rechnungsarchivs (WhRePos) können nicht geöffnet werden";
        return false;
    }
    std::set<std::string> written;
    const std::string key = padCut(p_.archiveKey(), 14);
    wa->seek(Value(key));
    for (; !wa->eof() && text(*wa, "RVERWEIS") == key; wa->skip(1))
        if (!wa->deleted())
            written.insert(text(*wa, "DATAREFNR"));
    std::map<std::string, uint32_t> working;
    for (const auto& [ref, rec] : documentLines(*a_.lines, p_.lineKey()))
        working.emplace(ref, rec);
    const zem::CopyMap copied = zem::CopyRecMap(*a_.lines, *wa, Value("AHISTORIE"));
    size_t left = p_.lines.size();
    for (const PlanLine& l : p_.lines) {
        detail(a_, "Artikelpositionen : " + xb::xbStr(double(--left), 4, 0));
        if (written.count(l.ref))
            continue;
        const auto it = working.find(l.ref);
        if (it == working.end()) {
            why = "die Position " + l.ref + " ist weder im Beleg noch im Archiv";
            return false;
        }
        a_.lines->goTo(it->second);
        const bool ok = appendFilledRow(
            *wa,
            [&] {
                if (!zem::CopyRec(*a_.lines, *wa, copied))
                    return false;
                docfield::put(*wa, "DATAREFNR", Value(l.ref));
                docfield::put(*wa, "DATAREFNRK", Value(p_.customerRef));
                docfield::put(*wa, "DATAREFNRA", Value(l.articleRef));
                docfield::put(*wa, "DATAREFNRR", Value(p_.headerRef));
                docfield::put(*wa, "RVERWEIS", Value(p_.archiveKey()));
                if (p_.credit()) {
                    docfield::put(*wa, "GUTSCHRIFT", Value(true));
                    docfield::put(*wa, "GESAMT", Value(-number(*a_.lines, "GESAMT")));
                }
                if (!l.text)
                    docfield::put(*wa, "KUNR", Value(p_.kunr));
                const bool history = l.text || docfield::getOr(*a_.lines, "AHISTORIE", Value(false)).toBool();
                docfield::put(*wa, "AHISTORIE", Value(history ? "J" : ""));
                return true;
            },
            why, false);
        if (!ok) {
            why = "Positionen des Rechnungsarchivs: " + why;
            return false;
        }
    }
    // One commit for the document's rows: each row was written as it was filled.
    if (!wa->commit()) {
        why = "Positionen des Rechnungsarchivs: " + (wa->lastError() ? wa->lastError()->message() : "Schreibfehler");
        return false;
    }
    return true;
}

bool Posting::specialSales(std::string& why)
{
    if (p_.special.empty())
        return true;
    OwnArea sv("WaAuSv", nullptr);
    dbe::WorkArea* wa = sv.area();
    if (!wa) {
        why = "die Sonderverkäufe (WaAuSv) können nicht geöffnet werden";
        return false;
    }
    // Rows go out in the plan's order: those stamped already are the first ones.
    for (size_t i = stampedRows(*wa, "WAAUSVVB", stamp_); i < p_.special.size(); ++i) {
        const SpecialSale& s = p_.special[i];
        const bool ok = appendFilledRow(
            *wa,
            [&] {
                docfield::put(*wa, "DATAREFNRA", Value(s.articleRef));
                docfield::put(*wa, "MENGE", Value(s.quantity));
                docfield::put(*wa, "DATUM", Value(p_.date));
                docfield::put(*wa, "VK", Value(s.price));
                docfield::put(*wa, "BEMERKUNG", Value(s.remark));
                docfield::put(*wa, "KUNR", Value(s.kunr));
                docfield::put(*wa, "VERBREF", Value(stamp_));
                return true;
            },
            why);
        if (!ok) {
            why = "Sonderverkäufe: " + why;
            return false;
        }
    }
    return true;
}

bool Posting::statistics(std::string& why)
{
    if (!a_.sales) {
        why = "die Umsatzstatistik ist nicht geöffnet";
        return false;
    }
    detail(a_, "Umsatzstatistik");
    return addPlanSales(*a_.sales, p_, stamp_, later_, salesDone_, why);
}

bool Posting::directDebit(std::string&)
{
    if (!p_.debit)
        return true;
    detail(a_, "Lastschrift");
    const bool added = upcalls::addDirectDebit(Value(double(a_.browse)), a_.progress, Value(true), Value(p_.debitAmount),
                                               Value(false), Value(p_.purpose), Value(recovering_));
    // A refused hand-over is noted and the posting goes on: the receivable stays an open item.
    if (!added)
        zem::MskDbHistorie(a_.header->alias(), "A", "Fehler Übernahme Kunde LS " + p_.customerRef);
    return true;
}

bool Posting::journal(std::string& why)
{
    if (p_.journal.empty())
        return true;
    OwnArea j("DtvBuch", nullptr);
    dbe::WorkArea* wa = j.area();
    if (!wa) {
        why = "das Buchungsjournal (DtvBuch) kann nicht geöffnet werden";
        return false;
    }
    detail(a_, "Buchungsjournal");
    for (size_t i = stampedRows(*wa, "DTVVERB", stamp_); i < p_.journal.size(); ++i)
        if (!appendJournalRow(*wa, p_.journal[i], kAccountWidth, stamp_)) {
            why = "das Buchungsjournal nimmt die Buchung nicht an";
            return false;
        }
    return true;
}

bool Posting::openItem(std::string& why)
{
    dbe::WorkArea* archive = archive_.area();
    if (!archive || !seekArchive(*archive)) {
        why = "der Beleg fehlt im Rechnungsarchiv";
        return false;
    }
    if (!a_.items) {
        why = "die offenen Posten sind nicht geöffnet";
        return false;
    }
    detail(a_, "Offener Posten");
    if (!upcalls::addOpenItem(archive_.alias(), p_.summe, p_.summeB, {p_.gross1, p_.gross2, p_.gross0},
                              a_.items->alias())) {
        why = "der offene Posten wurde nicht angelegt";
        return false;
    }
    return true;
}

bool Posting::freeLines(std::string& why)
{
    const Value alias(a_.lines->alias());
    for (const auto& [ref, rec] : documentLines(*a_.lines, p_.lineKey())) {
        a_.lines->goTo(rec);
        if (!zem::NeRLock(alias, Value(false))) {
            why = "eine Position ist an einem anderen Arbeitsplatz gesperrt";
            return false;
        }
        const bool ok = xb::runGuarded(
            [&] {
                docfield::put(*a_.lines, "NUMMER", Value(kFreedKey));
                docfield::commit(*a_.lines);
                return true;
            },
            &why);
        if (!ok)
            a_.lines->rollback();
        a_.lines->unlockRecord(rec);
        if (!ok)
            return false;
    }
    return true;
}

bool Posting::deleteHeader(std::string& why) { return deleteWorkingHeader(a_, why); }

// --- Delivery notes ----------------------------------------------------------------------------------------

// The plan of a delivery note: its lines and, for each article line, its quantity in the six delivery rows
// of the article (blank owner when the article is not found) and of "MUMS", in the note's month.
Refusal computeNotePlan(const Areas& a, Plan& p)
{
    if (const Refusal r = planHeader(a, 'L', "NUMMER", p); r.message)
        return r;
    std::map<std::string, size_t> at;
    const auto add = [&](const std::string& owner, const char* k, double quantity) {
        const std::string key = salesKey(owner, k, p.date);
        auto [it, fresh] = at.emplace(key, p.sales.size());
        if (fresh)
            p.sales.push_back({key, 0, 0});
        SalesChange& c = p.sales[it->second];
        c.quantity = cents(c.quantity + quantity);
    };
    for (const auto& [ref, rec] : documentLines(*a.lines, p.lineKey())) {
        a.lines->goTo(rec);
        const PlanLine l = planLine(a, ref);
        p.lines.push_back(l);
        if (l.text)
            continue;
        const double quantity = number(*a.lines, "MENGE");
        for (const std::string& owner : {l.articleRef, std::string(kOverallLines)})
            for (const char* k : {"AF", "AFJAHR", "AFGESAMT"})
                add(owner, k, quantity);
    }
    return {};
}

// The steps of a delivery note's posting: its quantities into the statistics, its header into the archive
// WLSH (keeping its identity), the header deleted. Its lines stay, the archive shows them.
class NotePosting {
public:
    NotePosting(const Areas& a, const Plan& p, std::string stamp, size_t salesDone = 0)
        : a_(a), p_(p), stamp_(std::move(stamp)), salesDone_(salesDone)
    {
    }
    bool run(std::string& step, std::string& why);

private:
    bool statistics(std::string& why);
    bool archive(std::string& why);
    bool deleteHeader(std::string& why);

    const Areas& a_;
    const Plan& p_;
    std::string stamp_;
    size_t salesDone_;
};

const std::vector<std::string>& noteSteps()
{
    static const std::vector<std::string> steps{"log", "mark", "statistics", "archive", "header", "done"};
    return steps;
}

bool NotePosting::run(std::string& step, std::string& why)
{
    using Step = bool (NotePosting::*)(std::string&);
    static const std::pair<const char*, Step> steps[] = {{"statistics", &NotePosting::statistics},
                                                         {"archive", &NotePosting::archive},
                                                         {"header", &NotePosting::deleteHeader}};
    if (runStepTable(*this, steps, "noteposting-", step, why))
        return true;
    step = noted(step, salesDone_);
    return false;
}

bool NotePosting::statistics(std::string& why)
{
    // Its own area in the statistics key's order, whatever order the list's area stands in.
    OwnArea sales("WKumsatz", kSalesTag);
    dbe::WorkArea* wa = sales.area();
    if (!wa) {
        why = "die Umsatzstatistik (WkUmsatz) kann nicht geöffnet werden";
        return false;
    }
    size_t count = 0;
    for (const PlanLine& l : p_.lines)
        if (!l.text)
            detail(a_, "Artikelpositionen : " + xb::xbStr(double(++count), 4, 0));
    return addPlanSales(*wa, p_, stamp_, {}, salesDone_, why);
}

bool NotePosting::archive(std::string& why)
{
    OwnArea posted("WLSH", "WLSHS");
    dbe::WorkArea* wa = posted.area();
    if (!wa) {
        why = "das Lieferschein-Archiv (WLSH) kann nicht geöffnet werden";
        return false;
    }
    wa->seek(Value(p_.heldNumber()));
    for (; !wa->eof() && text(*wa, "NUMMER") == p_.heldNumber(); wa->skip(1))
        if (!wa->deleted() && text(*wa, "DATAREFNR") == p_.headerRef)
            return true;
    const bool written = appendFilledRow(
        *wa,
        [&] {
            if (!zem::CopyRec(Value(a_.header->alias()), Value(), Value(), Value(posted.alias())))
                return false;
            docfield::put(*wa, "DATAREFNR", Value(p_.headerRef));
            // The archived note is no longer being posted.
            docfield::put(*wa, kPostingMark, Value(""));
            return true;
        },
        why);
    if (!written)
        why = "Lieferschein-Archiv: " + why;
    return written;
}

bool NotePosting::deleteHeader(std::string& why) { return deleteWorkingHeader(a_, why); }

// Runs the steps after the mark for the plan's kind (later: see Posting).
bool runSteps(const Areas& a, const Plan& p, const std::string& stamp, bool recovering, std::string& step,
              std::string& why, std::vector<std::string> later = {}, size_t salesDone = 0)
{
    // The rows of the steps reach the disk together before the header goes and at the end, not row by row.
    dbe::SyncBatch batch;
    const bool ran = p.note() ? NotePosting(a, p, stamp, salesDone).run(step, why)
                              : Posting(a, p, stamp, recovering, std::move(later), salesDone).run(step, why);
    // The header's deletion on disk before the row says done: else a power cut would bring back a header
    // marked by a posting whose row is done, which nothing completes.
    if (ran && !dbe::SyncBatch::flush()) {
        step = kDiskStep;
        why = kRowsNotOnDisk;
        return false;
    }
    return ran;
}

// --- Groups of a run -------------------------------------------------------------------------------------

// The invoices and credit notes of a run are posted in groups: each document is logged and marked as it
// comes, the group's steps follow together, each step on disk for the whole group before the next (the log
// rows and marks; the steps' rows; the headers deleted; the rows done, with the next group's rows or at the
// run's end). A flush of each table per group instead of one per document. The first group holds one
// document, each next one twice as many up to this.
constexpr size_t kGroupMax = 64;

// A posting of the group, logged and marked, its steps to come.
struct Queued {
    Plan plan;
    std::string stamp;
    uint32_t headerRec = 0, logRec = 0;
    Areas areas;
    bool failed = false;
};
struct Group {
    std::vector<Queued> queued;
    size_t size = 1;
    PendingSales sales;  // what the group's postings add to the statistics rows, by key
};
Group& group()
{
    static Group g;
    return g;
}
bool inGroup(const std::string& stamp)
{
    const std::vector<Queued>& q = group().queued;
    return std::any_of(q.begin(), q.end(), [&](const Queued& e) { return e.stamp == stamp; });
}

// --- The log and the lock ---------------------------------------------------------------------------------

// A row to be marked done once the files of its steps are on disk.
struct OnDisk {
    LogRow row;
    std::shared_ptr<dbe::LaterFlush> flush;
    const char* crashAt;
};

struct LogState {
    int depth = 0;
    std::string alias;
    bool recovering = false;
    int completedOnTake = 0;  // postings completed when the lock was last taken
    std::deque<OnDisk> onDisk;
    // The lock is kept after its last holder let go: rows wait for their flushes (WVerbSettle).
    bool kept = false;
    std::shared_ptr<void> keeps;  // given back with the kept lock
};
LogState& logState()
{
    static LogState s;
    return s;
}
dbe::WorkArea* logArea() { return logState().alias.empty() ? nullptr : dbe::areaByAlias(logState().alias); }

// How a log row's write reaches the disk: with the batch (or at once outside one), ahead of what the batch
// holds besides, or left to the log's next flush.
enum class LogFlush { Commit, Ahead, Later };

// Writes fields of the current record.
bool putLog(dbe::WorkArea& log, std::initializer_list<std::pair<const char*, Value>> fields,
            LogFlush flush = LogFlush::Commit)
{
    return xb::runGuarded([&] {
        for (const auto& [name, v] : fields)
            docfield::put(log, name, v);
        if (flush == LogFlush::Ahead && !log.commitAhead())
            xb::raiseError(log.lastError());
        // Staying on the record writes it without a flush (and it keeps its lock).
        if (flush == LogFlush::Later && !log.goTo(log.recNo()))
            xb::raiseError(log.lastError());
        if (flush == LogFlush::Commit)
            docfield::commit(log);
        return true;
    });
}

// A plan as its log row keeps it: its first line names the row (its stamp), so that a plan another row's
// pointer reaches is known as not its own. Plans written before carry no such line.
std::string ownedPlan(const std::string& stamp, const std::string& plan) { return "log\t" + stamp + "\n" + plan; }

// The row a plan names; empty when it names none.
std::string planOwner(const std::string& plan)
{
    if (!plan.starts_with("log\t"))
        return {};
    const size_t end = plan.find('\n');
    return xb::trimBlanks(plan.substr(4, end == std::string::npos ? std::string::npos : end - 4));
}

// How many of the plan's statistics rows a posting had added that stopped at step as its log row notes
// it: all once it was past them (or ran through and only its files did not reach the disk), the count
// noted amid them, else none known (the rows' stamps tell).
size_t salesNoted(const std::string& step, const Plan& p)
{
    const std::string amid = std::string(kStatisticsStep) + " ";
    if (step.starts_with(amid))
        return std::min(size_t(std::strtoul(step.c_str() + amid.size(), nullptr, 10)), p.sales.size());
    if (step == kDiskStep)
        return p.sales.size();
    const std::vector<std::string>& steps = p.note() ? noteSteps() : postingSteps();
    const auto at = std::find(steps.begin(), steps.end(), step);
    return at != steps.end() && at > std::find(steps.begin(), steps.end(), kStatisticsStep) ? p.sales.size() : 0;
}

// A posting stopped at step: its log row notes the step (unless ran is false: nothing was tried), the event
// log why, and the clerk is told unless quiet. The row keeps the furthest point reached: a completion that
// stops at an earlier step must not make the statistics rows added before count as missing.
void stopped(const Plan& p, const std::string& step, const std::string& why, bool quiet, bool ran = true)
{
    if (dbe::WorkArea* log = logArea(); log && ran) {
        const size_t added = salesNoted(step, p);
        // The rows noted as added reach the disk before the note does.
        if (added >= salesNoted(trimmedText(*log, "SCHRITT"), p) && (added == 0 || dbe::SyncBatch::flush()))
            putLog(*log, {{"SCHRITT", Value(step)}});
    }
    zem::ZemWriteEp(-1,
                    kindName(p) + p.number + ": Verbuchung beim Schritt \"" +
                        step + "\" angehalten: " + why,
                    kLogKind);
    if (!quiet)
        zem::Mess(Value(kPostingStopped), Value(p.number));
}

// Finds the working header of the plan in its area (number and identity); false when it is gone.
bool seekHeader(dbe::WorkArea& header, const Plan& p)
{
    const char* tag = p.note() ? "WLSLS" : p.credit() ? "WGUTNR" : "WRECHNR";
    const char* field = p.note() ? "NUMMER" : p.credit() ? "GUTSCHRIFT" : "RECHNUNG";
    OrderFocus order(header, tag);
    header.seek(Value(p.heldNumber()));
    for (; !header.eof() && text(header, field) == p.heldNumber(); header.skip(1))
        if (!header.deleted() && text(header, "DATAREFNR") == p.headerRef)
            return true;
    return false;
}

// The tables of the recovery, opened once a run under the private browse number.
class RecoveryTables {
public:
    RecoveryTables()
    {
        const struct {
            const char* table;
            const char* dir;
            int slot;
            const char* order;
        } tables[] = {{"Wrech", nullptr, slot::Wrech, "WRECHNR"},     {"Wgut", nullptr, slot::Wgut, "WGUTNR"},
                      {"WPosten", nullptr, slot::WPosten, "WPNRPOS"}, {"WArtikel", "G", slot::WArtikel, "WADREF"},
                      {"Adressen", nullptr, slot::Adressen, "ADRDREF"}, {"WKumsatz", nullptr, slot::WkUmsatz, nullptr},
                      {"WopDeb", nullptr, slot::Wopdeb, "WOPDEBDK"},  {"WLSCH", nullptr, slot::WLSCH, "WLSLS"}};
        const int selected = dbe::Select();
        for (const auto& t : tables) {
            if (!zem::NeUse(Value(t.table), Value(), t.dir ? Value(t.dir) : Value())) {
                ok_ = false;
                break;
            }
            aliases_.push_back(dbe::Alias());
            if (t.order)
                zem::Nesetorder(Value(t.order));
            zem::MskAliasAdd(Value(double(kRecoveryBrowse)), Value(aliases_.back()), Value(double(t.slot)));
        }
        dbe::DbSelectArea(selected);
    }
    ~RecoveryTables()
    {
        zem::ZemAliasDelObj(Value(double(kRecoveryBrowse)));
        for (const std::string& a : aliases_)
            zem::NeUse(Value(), Value(a));
    }
    RecoveryTables(const RecoveryTables&) = delete;
    RecoveryTables& operator=(const RecoveryTables&) = delete;
    bool ok() const { return ok_; }
    Areas areas(char kind) const
    {
        Areas a;
        a.browse = kRecoveryBrowse;
        a.header = area(kind == 'L' ? 7 : kind == 'G' ? 1 : 0);
        a.headerTable = kind == 'L' ? "WLSCH" : kind == 'G' ? "Wgut" : "Wrech";
        a.lines = area(2);
        a.articles = area(3);
        a.addresses = area(4);
        a.sales = area(5);
        a.items = area(6);
        return a;
    }

private:
    dbe::WorkArea* area(size_t i) const { return i < aliases_.size() ? dbe::areaByAlias(aliases_[i]) : nullptr; }
    std::vector<std::string> aliases_;
    bool ok_ = true;
};

// Whether the stopped posting of the plan wrote any of its rows: the archive row is its first.
bool wroteAnything(const Plan& p)
{
    if (p.note()) {
        // A delivery note's first step stamps statistics rows; the plan of one that cannot be written is
        // not released.
        return true;
    }
    OwnArea archive("WhRech", "WHRREDAT");
    return !archive.area() || seekArchiveRow(*archive.area(), p);
}

// Sets a posting that can never be completed aside (the log row standing on it, the header locked): the
// header's mark goes, the row is set aside; the event log names why.
bool releasePosting(dbe::WorkArea& log, dbe::WorkArea& header, const Plan& p, const std::string& stamp,
                    const std::string& why)
{
    if (!putLog(header, {{kPostingMark, Value("")}}))
        return false;
    putLog(log, {{"STATUS", Value(kReleased)}, {"SCHRITT", Value("freigegeben")}});
    // The reason first: the event log keeps the line's beginning.
    zem::ZemWriteEp(-1,
                    kindName(p) + p.number + ": angehaltene Verbuchung freigegeben: " + why + "; Protokoll " + stamp,
                    kLogKind);
    return true;
}

// The stamps of the postings of p's group logged after the log's current row: a group's rows follow each
// other in the log (the group holds the posting lock throughout).
std::vector<std::string> laterInGroup(dbe::WorkArea& log, const Plan& p)
{
    std::vector<std::string> out;
    if (p.group.empty())
        return out;
    const uint32_t here = log.recNo();
    for (uint32_t r = here + 1; r <= log.lastRec() && log.goTo(r); ++r) {
        if (log.deleted())
            continue;
        Plan q;
        if (!readPlan(docfield::getOr(log, "PLAN", Value("")).toStr(), q) || q.group != p.group)
            break;
        out.push_back(text(log, "DATAREFNR"));
    }
    log.goTo(here);
    return out;
}

// Forces the files the plan's steps write to the disk (withHeader: the header's deletion too); the tables
// the recovery holds no area of are opened for it, one that does not open left out (a step that needs it
// stops). False with why when one could not be flushed.
bool stepsOnDisk(const Areas& a, const Plan& p, bool withHeader, std::string& why)
{
    std::vector<std::unique_ptr<OwnArea>> own;
    std::vector<dbe::WorkArea*> areas{a.sales};
    const auto open = [&](const std::string& table) {
        own.push_back(std::make_unique<OwnArea>(table.c_str(), nullptr));
        areas.push_back(own.back()->area());
    };
    if (p.note()) {
        open("WLSH");
    } else {
        areas.insert(areas.end(), {a.lines, a.items});
        for (const char* table : {"WhRech", "WhRePos"})
            open(table);
        if (!p.special.empty())
            open("WaAuSv");
        if (!p.journal.empty())
            open("DtvBuch");
        if (p.debit)
            for (const char* table : {"ZvExpCtl", "ZvExpAuf", "ZvDetAuf"})
                open(table);
    }
    if (withHeader) {
        areas.push_back(a.header);
        if (const std::string deleted = zem::deletedArchivePath(a.header->path()); xb::fileExists(deleted))
            open(deleted);
    }
    return forceToDisk(areas, why);
}

// Completes the running row of the log it stands on, whose plan is p; true when it is done now.
bool completePlan(dbe::WorkArea& log, RecoveryTables& tables, const std::string& stamp, Plan& p)
{
    const std::vector<std::string> later = laterInGroup(log, p);
    Areas a = tables.areas(p.kind);
    if (!a.header || !a.lines) {
        zem::ZemWriteEp(-1, "Verbuchung " + p.number + " nicht abgeschlossen: Tabellen nicht geöffnet", kLogKind);
        return false;
    }
    // A header gone is one the posting deleted: its last step before the log's.
    if (seekHeader(*a.header, p)) {
        const Value header(a.header->alias());
        if (!zem::NeRLock(header, Value(false))) {
            zem::ZemWriteEp(-1, "Verbuchung " + p.number + " nicht abgeschlossen: Beleg gesperrt", kLogKind);
            return false;
        }
        if (trimmedText(*a.header, kPostingMark).empty())
            putLog(*a.header, {{kPostingMark, Value(stamp)}});
        seekUnderTag(*a.addresses, "ADRDREF", Value(p.customerRef));
        if (const Refusal r = planWidths(a, p, stamp, later); r.message) {
            const bool released = !wroteAnything(p) && releasePosting(log, *a.header, p, stamp, r.value);
            zem::NeUnlock(header);
            if (!released)
                zem::ZemWriteEp(-1, kindName(p) + p.number + ": Verbuchung kann nicht abgeschlossen werden: " + r.value,
                                kLogKind);
            return false;
        }
        // The steps the dead station wrote may lie in the system's cache still: on disk before the header
        // goes, as a posting without its header is taken as done.
        std::string step = kDiskStep, why;
        const bool onDisk = stepsOnDisk(a, p, false, why);
        const size_t salesDone = salesNoted(trimmedText(log, "SCHRITT"), p);
        const bool done = onDisk && runSteps(a, p, stamp, true, step, why, later, salesDone);
        zem::NeUnlock(header);
        if (!done) {
            stopped(p, step, why, true, onDisk);
            return false;
        }
    }
    // All of it, the header's deletion too, on disk before the row says done.
    if (std::string why; !stepsOnDisk(a, p, true, why)) {
        stopped(p, kDiskStep, why, true);
        return false;
    }
    putLog(log, {{"STATUS", Value(kDone)}, {"SCHRITT", Value("fertig")}});
    zem::ZemWriteEp(-1,
                    kindName(p) + p.number +
                        ": abgebrochene Verbuchung abgeschlossen (Protokoll " + stamp + ")",
                    kLogKind);
    return true;
}

// Completes one running row of the log (standing on it); true when it is done now. A row of a group one of
// whose earlier postings could not be completed (stoppedGroups) waits for it: the statistics rows it would
// stamp must not hide that the earlier one's amounts are still to be added.
bool completeRow(dbe::WorkArea& log, RecoveryTables& tables, std::set<std::string>& stoppedGroups)
{
    const std::string stamp = text(log, "DATAREFNR");
    Plan p;
    if (!readPlan(docfield::getOr(log, "PLAN", Value("")).toStr(), p)) {
        zem::ZemWriteEp(-1, "Verbuchungsprotokoll " + stamp + ": Buchungsplan nicht lesbar", kLogKind);
        return false;
    }
    if (!p.group.empty() && stoppedGroups.count(p.group))
        return false;
    const bool done = completePlan(log, tables, stamp, p);
    if (!done && !p.group.empty())
        stoppedGroups.insert(p.group);
    return done;
}

// The completions of log rows of other kinds (a payment), by kind.
struct Completer {
    std::string name;
    std::function<bool(const std::string&, const std::string&)> complete;
};
std::map<char, Completer>& completers()
{
    static std::map<char, Completer> c;
    return c;
}

// Completes a running row of another kind (standing on it); true when it is done now.
bool completeOther(dbe::WorkArea& log, const Completer& c)
{
    const std::string stamp = text(log, "DATAREFNR");
    const std::string number = trimmedText(log, "NUMMER");
    const uint32_t rec = log.recNo();
    const bool done = c.complete(stamp, docfield::getOr(log, "PLAN", Value("")).toStr());
    log.goTo(rec);
    if (!done)
        return false;
    putLog(log, {{"STATUS", Value(kDone)}, {"SCHRITT", Value("fertig")}});
    zem::ZemWriteEp(-1, c.name + " " + number + ": abgebrochene Verbuchung abgeschlossen (Protokoll " + stamp + ")",
                    kLogKind);
    return true;
}

// The posting of the log's current row as the event log names it ("Rechnung 000123").
std::string rowName(dbe::WorkArea& log)
{
    const std::string kind = text(log, "BELEGART");
    const char k = kind.empty() ? ' ' : kind[0];
    const auto other = completers().find(k);
    const std::string name = k == 'R'                     ? "Rechnung"
                             : k == 'G'                   ? "Gutschrift"
                             : k == 'L'                   ? "Lieferschein"
                             : other != completers().end() ? other->second.name
                                                           : "Beleg";
    return name + " " + trimmedText(log, "NUMMER");
}

// Why the plan the running row reaches is not its own (empty when it is): its pointer lies past the end of
// the memo file (the row reached the disk, its plan did not), or the plan there names another row (a later
// posting's plan written where the lost one was to be).
std::string foreignPlan(dbe::WorkArea& log, const std::string& stamp)
{
    const int pos = log.fieldPos("PLAN");
    if (pos && log.memoPastEnd(pos))
        return "Plan nicht auf der Platte";
    const std::string owner = planOwner(docfield::getOr(log, "PLAN", Value("")).toStr());
    if (!owner.empty() && owner != xb::trimBlanks(stamp))
        return "Plan gehört zu Protokoll " + owner;
    return {};
}

// Sets a running row whose plan is not its own aside, completing nothing (standing on it): its pointer is
// cleared, so that it never reaches another row's plan again; the event log names the posting.
void abandonRow(dbe::WorkArea& log, const std::string& stamp, const std::string& why)
{
    const std::string name = rowName(log);
    if (!putLog(log, {{"STATUS", Value(kReleased)}, {"SCHRITT", Value("verworfen")}, {"PLAN", Value("")}})) {
        zem::ZemWriteEp(-1,
                        name + ": abgebrochene Verbuchung nicht beiseitegelegt, nichts gebucht (" + why +
                            "; Protokoll " + xb::trimBlanks(stamp) + "); die nächste Prüfung versucht es erneut",
                        kLogKind);
        return;
    }
    // The posting first: the event log keeps the line's beginning.
    zem::ZemWriteEp(-1,
                    name + ": abgebrochene Verbuchung verworfen, nichts gebucht (" + why + "; Protokoll " +
                        xb::trimBlanks(stamp) + "); bitte prüfen und neu buchen",
                    kLogKind);
}

// A row whose steps' files are still being flushed: not one that died.
bool waitsForDisk(const std::string& stamp)
{
    const std::deque<OnDisk>& rows = logState().onDisk;
    return std::any_of(rows.begin(), rows.end(), [&](const OnDisk& r) { return r.row.stamp == stamp; });
}

int recoverAll()
{
    dbe::WorkArea* log = logArea();
    LogState& st = logState();
    if (!log || st.recovering)
        return 0;
    st.recovering = true;
    int completed = 0;
    std::vector<uint32_t> running;
    {
        OrderFocus order(*log, "WVLSTAT");
        log->seek(Value(kRunning));
        for (; !log->eof() && trimmedText(*log, "STATUS") == kRunning; log->skip(1))
            running.push_back(log->recNo());
    }
    // The document tables are opened for the first document row: a payment's row needs none of them.
    std::optional<RecoveryTables> tables;
    std::set<std::string> stoppedGroups;
    for (uint32_t rec : running) {
        log->goTo(rec);
        if (trimmedText(*log, "STATUS") != kRunning || waitsForDisk(text(*log, "DATAREFNR")))
            continue;
        const std::string stamp = text(*log, "DATAREFNR");
        if (const std::string why = foreignPlan(*log, stamp); !why.empty()) {
            abandonRow(*log, stamp, why);
            continue;
        }
        const std::string kind = text(*log, "BELEGART");
        if (const auto other = completers().find(kind.empty() ? ' ' : kind[0]); other != completers().end()) {
            completed += completeOther(*log, other->second);
            continue;
        }
        if (!tables) {
            tables.emplace();
            if (!tables->ok())
                zem::ZemWriteEp(-1, "Abgebrochene Verbuchungen nicht abgeschlossen: Tabellen nicht geöffnet", kLogKind);
        }
        if (!tables->ok())
            continue;
        log->goTo(rec);
        // A posting of this station's group under way is not one that died.
        if (!inGroup(text(*log, "DATAREFNR")) && completeRow(*log, *tables, stoppedGroups))
            ++completed;
    }
    st.recovering = false;
    return completed;
}

// At most this many rows wait for their flushes; beyond, the oldest is waited for.
constexpr size_t kMaxOnDisk = 4;

// Marks the rows (oldest first) whose flushes ended, or all of them waiting: done when their files are on
// disk, else left running for the next holder of the lock, the event log told why.
void markFlushed(bool wait)
{
    LogState& st = logState();
    while (!st.onDisk.empty()) {
        if (!wait && !st.onDisk.front().flush->ready() && st.onDisk.size() <= kMaxOnDisk)
            return;
        const OnDisk r = std::move(st.onDisk.front());
        st.onDisk.pop_front();
        if (r.flush->wait()) {
            WVerbLogEnd(r.row, LogEnd::DoneOnDisk);
            dbe::crashPoint(r.crashAt);
        } else {
            WVerbLogEnd(r.row, LogEnd::Stopped, kDiskStep, notOnDisk(r.flush->error()));
        }
    }
}

// How long a posting waits for another station's posting to end before it gives up.
constexpr std::chrono::milliseconds kLockWait{20000}, kLockRetry{50};

void closeLog();
const std::string kLogLinger = "WVerbLog";

// The posting lock given back, with what a kept lock kept.
void giveBack()
{
    LogState& st = logState();
    st.kept = false;
    st.keeps.reset();
    if (dbe::areaByAlias(st.alias))
        zem::NeUnlock(Value(st.alias));
    closeLog();
}

// Closes the posting log unless a run keeps it open (or leaves it lingering for the next posting).
void closeLog()
{
    LogState& st = logState();
    if (runTables().depth > 0 || st.alias.empty() || st.kept)
        return;
    if (!zem::linger(kLogLinger, st.alias))
        zem::NeUse(Value(), Value(st.alias));
    st.alias.clear();
}

// The file of the posting lock and the postings its log says are running ("WVERBLOG.DBF: Rechnung
// 000123"), for the clerk whose posting waited in vain.
std::string lockHolderText(dbe::WorkArea& log)
{
    std::string running;
    {
        OrderFocus order(log, "WVLSTAT");
        const uint32_t rec = log.recNo();
        log.seek(Value(kRunning));
        for (int n = 0; order.ok() && !log.eof() && trimmedText(log, "STATUS") == kRunning && n < 3; log.skip(1), ++n)
            running += (running.empty() ? "" : ", ") + rowName(log);
        log.goTo(rec);
    }
    const std::string file = xb::upperUtf8(std::filesystem::path(log.path()).filename().string());
    return running.empty() ? file : file + ": " + running;
}

bool takeLock(bool quiet, std::chrono::milliseconds wait)
{
    LogState& st = logState();
    if (st.depth > 0) {
        ++st.depth;
        return true;
    }
    // Kept for rows whose flushes were under way: nobody else held it meanwhile, nothing to complete.
    if (st.kept && dbe::areaByAlias(st.alias)) {
        st.kept = false;
        st.depth = 1;
        st.completedOnTake = 0;
        markFlushed(false);
        return true;
    }
    st.kept = false;
    st.keeps.reset();
    // An installation whose dictionary run has not made the log yet has no posting to complete.
    if (quiet && !std::filesystem::exists(zem::GenFname("WVerbLog")))
        return false;
    // A run of postings keeps the log open between its documents; one posting leaves it lingering.
    if (st.alias.empty() || !dbe::areaByAlias(st.alias))
        st.alias = zem::takeLingering(kLogLinger);
    if (st.alias.empty() || !dbe::areaByAlias(st.alias)) {
        const int selected = dbe::Select();
        if (!zem::NeUse(Value("WVerbLog"))) {
            dbe::DbSelectArea(selected);
            st.alias.clear();
            if (!quiet)
                zem::NeUseError();
            return false;
        }
        st.alias = dbe::Alias();
        dbe::DbSelectArea(selected);
    }
    // Another station's posting takes a moment: waited for within the bound, then refused (message 99).
    const auto end = std::chrono::steady_clock::now() + wait;
    bool locked = zem::NeFLock(Value(st.alias), Value(false), Value(0.5));
    while (!locked && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(kLockRetry);
        locked = zem::NeFLock(Value(st.alias), Value(false), Value(0.5));
    }
    if (!locked && !quiet) {
        locked = zem::NeFLock(Value(st.alias), Value(false), Value(0.5));
        // The clerk learns which file and which posting held it.
        if (!locked)
            zem::Mess(Value(kPostingLocked), Value(lockHolderText(*logArea())));
    }
    if (!locked) {
        closeLog();
        return false;
    }
    st.depth = 1;
    st.completedOnTake = recoverAll();
    return true;
}

// The posting lock, then the header's lock: a header held elsewhere, deleted or being posted is refused.
// Both are given back when the object goes, the header's unless the posting deleted it.
class PostingHold {
public:
    // kind: the document's, which names it when it was posted or deleted elsewhere meanwhile.
    PostingHold(dbe::WorkArea& header, const DocKind& kind) : header_(header.alias())
    {
        if (!WVerbLock())
            return;
        verb_ = true;
        own_ = !(header.isLocked(header.recNo()) || header.fileLocked());
        if (own_ && !zem::NeRLock(Value(header_))) {
            own_ = false;
            return;
        }
        if (header.deleted()) {
            zem::Mess(Value(zem::msg::ChosenGone), Value(documentNaming(kind, header)));
            return;
        }
        if (!trimmedText(header, kPostingMark).empty()) {
            zem::Mess(Value(kBeingPosted));
            return;
        }
        ok_ = true;
    }
    ~PostingHold()
    {
        if (own_)
            zem::NeUnlock(Value(header_));
        if (verb_)
            WVerbUnlock();
    }
    PostingHold(const PostingHold&) = delete;
    PostingHold& operator=(const PostingHold&) = delete;
    bool ok() const { return ok_; }
    // The delete gave the header's lock back.
    void headerDeleted() { own_ = false; }

private:
    // First made and last gone: the posting's boxes wait until the lock is given back (no station waits
    // for this clerk's answer).
    zem::BoxesLater later_;
    std::string header_;
    bool verb_ = false, own_ = false, ok_ = false;
};

// The progress window of a posting titled text: a window of its own, or in a run one window for all its
// documents, retitled for each (a window opened and closed per document made much of a long run's time).
Value progressWindow(const std::string& text, const Value& owner)
{
    RunTables& run = runTables();
    if (run.depth > 0 && xb::xbp::isGuiThread() && !run.progress.isNil()) {
        auto line = zem::XbpZemStatic::of(run.progress);
        if (auto window = line ? zem::XbpZemDialog::of(line->RootObject) : nullptr; window && window->isCreated()) {
            window->setTitle(text);
            return run.progress;
        }
    }
    const Value line = zem::ZemDispMess(Value(text), owner);
    if (run.depth > 0 && xb::xbp::isGuiThread()) {
        if (!run.progress.isNil())
            zem::ZemDispMessClose(run.progress);
        run.progress = line;
    }
    return line;
}

struct ProgressClose {
    Value line;
    ~ProgressClose() { now(); }
    void now()
    {
        if (!line.isNil())
            zem::ZemDispMessClose(line);
        line = Value();
    }
};

// Appends the log row with the plan, then marks the header with its stamp (neither flushed here): from
// here on the posting is completed, now or by the next holder. groupFirst: in a run posted in groups, the
// stamp of the group's first posting ("" when this one is the first), noted in the plan. False when it
// stopped (message 2662).
bool logAndMark(const Areas& a, Plan& p, const std::string* groupFirst, std::string& stamp, uint32_t& logRec)
{
    const std::string crash = p.note() ? "noteposting-" : "posting-";
    dbe::WorkArea* log = logArea();
    const Value logAlias(log->alias());
    if (!zem::NeAppend(logAlias, Value(false))) {
        zem::NeUseError();
        return false;
    }
    stamp = text(*log, "DATAREFNR");
    if (groupFirst)
        p.group = groupFirst->empty() ? stamp : *groupFirst;
    // The row ahead of the mark: a mark on disk without its row would never be completed.
    if (!putLog(*log,
                {{"BELEGART", Value(std::string(1, p.kind))}, {"NUMMER", Value(p.number)},
                 {"BELEGREF", Value(p.headerRef)}, {"STATUS", Value(kRunning)},
                 {"PLAN", Value(ownedPlan(stamp, planText(p)))}},
                LogFlush::Ahead)) {
        log->rollback();
        zem::takeBackRow(*log);
        zem::Mess(Value(kPostingStopped), Value(p.number));
        return false;
    }
    logRec = log->recNo();
    dbe::crashPoint((crash + "log").c_str());
    if (!putLog(*a.header, {{kPostingMark, Value(stamp)}})) {
        stopped(p, "mark", "die Markierung des Belegs wurde nicht geschrieben", false);
        return false;
    }
    return true;
}

// The log row, then the mark: from here on the posting is completed, now or by the next holder. Then the
// steps, and the row marked done. False when it stopped (message 2662, completed later).
bool postLogged(const Areas& a, Plan& p)
{
    const std::string crash = p.note() ? "noteposting-" : "posting-";
    std::string stamp;
    uint32_t logRec = 0;
    if (!logAndMark(a, p, nullptr, stamp, logRec))
        return false;
    // The log row and the mark are on disk before the first step writes: recovery starts from them.
    if (!dbe::SyncBatch::flush()) {
        stopped(p, "mark", "die Markierung des Belegs wurde nicht geschrieben", false);
        return false;
    }
    dbe::crashPoint((crash + "mark").c_str());

    dbe::WorkArea* log = logArea();
    std::string step, why;
    const bool done = runSteps(a, p, stamp, false, step, why);
    log->goTo(logRec);
    if (!done) {
        stopped(p, step, why, false);
        return false;
    }
    putLog(*log, {{"STATUS", Value(kDone)}, {"SCHRITT", Value("fertig")}});
    dbe::crashPoint((crash + "done").c_str());
    return true;
}

// --- A run posted in groups -------------------------------------------------------------------------------

// The steps of the group's postings. Once one stops, the later ones are left to recovery in their order:
// a statistics row stamped by a later posting of a group holds the earlier ones' amounts.
void drainGroup()
{
    Group& g = group();
    if (g.queued.empty())
        return;
    // Its boxes wait until the group's lock is given back.
    zem::BoxesLater later;
    std::vector<Queued> queued = std::exchange(g.queued, {});
    g.sales.clear();
    dbe::SyncBatch batch;
    // The index pages of the group's rows are written once per rank (each flush lets them go), not at
    // every row; a kill in between leaves the indexes marked, and the next open rebuilds them.
    std::optional<dbe::IndexHold> hold(std::in_place);
    dbe::WorkArea* log = logArea();
    bool going = true;
    const auto stop = [&](Queued& q, const std::string& step, const std::string& why) {
        if (log)
            log->goTo(q.logRec);
        stopped(q.plan, step, why, false);
        q.failed = true;
        going = false;
    };
    // The log rows and the marks on disk before the first step writes: recovery starts from them.
    const bool marked = dbe::SyncBatch::flush();
    for (Queued& q : queued) {
        if (!going || !marked) {
            q.failed = true;
            continue;
        }
        const Areas& a = q.areas;
        a.header->goTo(q.headerRec);
        seekUnderTag(*a.addresses, "ADRDREF", Value(q.plan.customerRef));
        std::string step, why;
        if (!Posting(a, q.plan, q.stamp, false).run(step, why, false))
            stop(q, step, why);
    }
    if (!marked && log) {
        log->goTo(queued.front().logRec);
        stopped(queued.front().plan, "mark", "die Markierung des Belegs wurde nicht geschrieben", false);
    }
    // Recovery takes a posting whose header is gone as done: all the group wrote must be on disk first.
    if (!dbe::SyncBatch::flush()) {
        for (Queued& q : queued)
            if (!q.failed)
                stop(q, "header", kRowsNotOnDisk);
    }
    for (Queued& q : queued) {
        if (q.failed)
            continue;
        q.areas.header->goTo(q.headerRec);
        std::string why;
        if (!deleteWorkingHeader(q.areas, why)) {
            // Its steps are all written: the later ones go on.
            stop(q, "header", why);
            continue;
        }
        dbe::crashPoint("posting-header");
    }
    // The headers gone on disk before the rows say done: a row done whose header came back would leave
    // that document marked for ever.
    const bool deleted = dbe::SyncBatch::flush();
    hold.reset();
    for (Queued& q : queued) {
        if (q.failed || !log)
            continue;
        log->goTo(q.logRec);
        if (!deleted) {
            stopped(q.plan, "header", "der gelöschte Beleg kann nicht auf die Platte geschrieben werden", false);
            continue;
        }
        putLog(*log, {{"STATUS", Value(kDone)}, {"SCHRITT", Value("fertig")}}, LogFlush::Ahead);
        dbe::crashPoint("posting-done");
    }
    // The posting lock the group held.
    WVerbUnlock();
}

// Logs and marks the document for the run's group (the posting lock held until the group is done); the
// group's steps when it is full. False when it stopped.
bool queuePosting(const Areas& a, Plan& p)
{
    Group& g = group();
    const std::string first = g.queued.empty() ? std::string() : g.queued.front().stamp;
    Queued q;
    q.headerRec = a.header->recNo();
    q.areas = a;
    if (!logAndMark(a, p, &first, q.stamp, q.logRec))
        return false;
    dbe::crashPoint("posting-mark");
    if (g.queued.empty())
        WVerbLock();
    for (const SalesChange& c : p.sales) {
        auto& [amount, quantity] = g.sales[c.key];
        amount += c.amount;
        quantity += c.quantity;
    }
    q.plan = p;
    g.queued.push_back(std::move(q));
    if (g.queued.size() >= g.size) {
        drainGroup();
        g.size = std::min(2 * g.size, kGroupMax);
    }
    return true;
}

const char* headerTableOf(int browse) { return browse == 551 || browse == 2003 ? "Wrech" : "Wgut"; }

// Before a box of this station waits for its clerk: a group holding the posting lock between its documents
// is posted first, and a lock kept for flushes under way goes back once they end; the areas the group's
// postings move (the run's list among them) stay where they were.
void beforeBox()
{
    if (!xb::xbp::isGuiThread())
        return;
    LogState& st = logState();
    if (st.depth == 0 && st.kept) {
        WVerbSettle();
        return;
    }
    if (st.depth != 1 || group().queued.empty())
        return;
    std::vector<std::pair<dbe::WorkArea*, uint32_t>> at;
    for (const Queued& q : group().queued)
        for (dbe::WorkArea* wa : {q.areas.header, q.areas.lines, q.areas.articles, q.areas.addresses, q.areas.sales,
                                  q.areas.items})
            if (wa && std::none_of(at.begin(), at.end(), [wa](const auto& e) { return e.first == wa; }))
                at.emplace_back(wa, wa->recNo());
    const int selected = dbe::Select();
    drainGroup();
    for (const auto& [wa, rec] : at)
        wa->goTo(rec);
    dbe::DbSelectArea(selected);
}

}  // namespace

std::vector<std::pair<std::string, uint32_t>> documentLines(dbe::WorkArea& lines, const std::string& key)
{
    std::vector<std::pair<std::string, uint32_t>> out;
    OrderFocus order(lines, kLineOrder);
    if (!order.ok())
        return out;
    // The line editor bounds the area to the document it shows, which need not be this one.
    dbe::OrderLayer* layer = dbe::OrderLayer::of(lines);
    const Value top = layer->setScope(dbe::ScopeEnd::Top, Value());
    const Value bottom = layer->setScope(dbe::ScopeEnd::Bottom, Value());
    lines.seek(Value(key));
    for (; !lines.eof() && text(lines, "NUMMER") == padCut(key, 7); lines.skip(1))
        if (!lines.deleted())
            out.emplace_back(text(lines, "DATAREFNR"), lines.recNo());
    layer->setScope(dbe::ScopeEnd::Top, top);
    layer->setScope(dbe::ScopeEnd::Bottom, bottom);
    return out;
}

const std::vector<std::string>& notePostingSteps() { return noteSteps(); }

const std::vector<std::string>& postingSteps()
{
    static const std::vector<std::string> steps{"log",        "mark",    "archive", "lines-archived",
                                                "special-sales", "statistics", "debit", "journal",
                                                "openitem",   "lines",   "header",  "done"};
    return steps;
}

bool WVerbLock(bool quiet) { return takeLock(quiet, kLockWait); }

void WVerbUnlock()
{
    LogState& st = logState();
    if (st.depth == 0 || --st.depth > 0)
        return;
    if (!st.onDisk.empty()) {
        // Given back once the rows are marked: at the next turn of the event loop, or the next take here.
        st.kept = true;
        if (xb::xbp::isGuiThread())
            xb::xbp::postToGui([] { WVerbSettle(); });
        return;
    }
    giveBack();
}

void WVerbSettle()
{
    LogState& st = logState();
    // Inside a posting the rows wait: its own unlock settles them.
    if (st.depth > 0)
        return;
    const int selected = dbe::Select();
    markFlushed(true);
    if (st.kept)
        giveBack();
    dbe::DbSelectArea(selected);
}

std::shared_ptr<void> WVerbKept()
{
    const LogState& st = logState();
    return st.kept || st.depth > 0 ? st.keeps : nullptr;
}

bool forceToDisk(const std::vector<dbe::WorkArea*>& areas, std::string& why)
{
    for (dbe::WorkArea* wa : areas)
        if (wa && !wa->syncNow()) {
            why = notOnDisk(std::filesystem::path(wa->path()).filename().string() + ": " +
                            (wa->lastError() ? wa->lastError()->message() : "Schreibfehler"));
            return false;
        }
    return true;
}

void WVerbLogEndOnDisk(const LogRow& row, const char* crashAt, std::shared_ptr<void> kept)
{
    LogState& st = logState();
    // The thread's end marks what is left before its tables close.
    static thread_local struct SettleAtEnd {
        ~SettleAtEnd()
        {
            WVerbSettle();
            logState().keeps.reset();
        }
    } atEnd;
    static_cast<void>(atEnd);
    st.onDisk.push_back({row, dbe::SyncBatch::flushLater(), crashAt});
    if (kept)
        st.keeps = std::move(kept);
    markFlushed(false);
}

PostingRun::PostingRun()
{
    RunTables& run = runTables();
    // Each document appends a handful of rows that take an identity: drawn in blocks, one counter write to
    // the disk for many documents instead of one per row.
    if (run.depth++ == 0) {
        run.identities.emplace(kIdentityBlock);
        group().size = 1;
    }
}

PostingRun::~PostingRun()
{
    RunTables& run = runTables();
    // The last group, while the run's tables are still open.
    if (run.depth == 1)
        drainGroup();
    if (--run.depth > 0)
        return;
    for (const auto& [table, alias] : run.aliases)
        zem::NeUse(Value(), Value(alias));
    run.aliases.clear();
    if (!run.progress.isNil())
        zem::ZemDispMessClose(run.progress);
    run.progress = Value();
    run.identities.reset();
    if (logState().depth == 0)
        closeLog();
}

LogRow WVerbLogBegin(char kind, const std::string& number, const std::string& ref, const std::string& plan)
{
    dbe::WorkArea* log = logState().depth > 0 ? logArea() : nullptr;
    if (!log)
        return {};
    const Value alias(log->alias());
    if (!zem::NeAppend(alias, Value(false)))
        return {};
    const int width = log->fieldPos("NUMMER") ? log->field(log->fieldPos("NUMMER")).len : 0;
    LogRow row{text(*log, "DATAREFNR"), log->recNo()};
    // The row ahead of the steps: a step on disk without its row would never be completed.
    if (!putLog(*log,
                {{"BELEGART", Value(std::string(1, kind))}, {"NUMMER", Value(number.substr(0, size_t(width)))},
                 {"BELEGREF", Value(ref)}, {"STATUS", Value(kRunning)},
                 {"PLAN", Value(ownedPlan(row.stamp, plan))}},
                LogFlush::Ahead)) {
        log->rollback();
        zem::takeBackRow(*log);
        return {};
    }
    // The row stays locked with the log's file until the posting lock is given back.
    return row;
}

bool WVerbLogEnd(const LogRow& row, LogEnd end, const std::string& step, const std::string& why)
{
    dbe::WorkArea* log = logArea();
    if (!log || row.stamp.empty() || !log->goTo(row.rec) || text(*log, "DATAREFNR") != row.stamp)
        return false;
    if (end == LogEnd::Stopped) {
        zem::ZemWriteEp(-1,
                        "Verbuchung " + trimmedText(*log, "NUMMER") + " (Protokoll " + row.stamp +
                            ") beim Schritt \"" + step + "\" angehalten: " + why,
                        kLogKind);
        return putLog(*log, {{"SCHRITT", Value(step)}});
    }
    const bool done = end == LogEnd::Done || end == LogEnd::DoneOnDisk;
    return putLog(*log,
                  {{"STATUS", Value(done ? kDone : kReleased)}, {"SCHRITT", Value(done ? std::string("fertig") : step)}},
                  end == LogEnd::DoneOnDisk ? LogFlush::Later : LogFlush::Commit);
}

void setLogCompleter(char kind, const std::string& name,
                     std::function<bool(const std::string& stamp, const std::string& plan)> complete)
{
    completers()[kind] = {name, std::move(complete)};
}

int WVerbRecover()
{
    if (logState().depth > 0)
        return recoverAll();
    zem::BoxesLater later;
    // A posting running elsewhere holds the lock: it is alive, and its station completes what it leaves.
    if (!takeLock(true, std::chrono::milliseconds(0)))
        return 0;
    const int n = logState().completedOnTake;
    WVerbUnlock();
    return n;
}

bool WRechVerb(const Value& browseNr, const Value& window)
{
    OXA_PROC("WRECHVERB");
    const int browse = intArg(browseNr, 0);
    const bool invoice = browse == 551 || browse == 2003;
    const char kind = invoice ? 'R' : 'G';
    const Value nr{double(browse)};
    Areas a;
    a.browse = browse;
    a.header = slotArea(nr, invoice ? slot::Wrech : slot::Wgut);
    a.lines = slotArea(nr, slot::WPosten);
    a.articles = slotArea(nr, slot::WArtikel);
    a.addresses = slotArea(nr, slot::Adressen);
    a.sales = slotArea(nr, slot::WkUmsatz);
    a.items = slotArea(nr, slot::Wopdeb);
    a.headerTable = headerTableOf(browse);
    DocTotals* totals = currentTotals();
    if (!a.header || a.header->eof() || a.header->deleted() || !a.lines || !a.addresses || !totals) {
        zem::ZemWriteEp(-1, "Verbuchen ohne Beleg, Positionen, Adressen oder Summen des Laufs aufgerufen", kLogKind);
        return false;
    }

    PostingHold hold(*a.header, *kindOf(kind));
    if (!hold.ok())
        return false;

    Plan p;
    const std::string number = trimmedText(*a.header, invoice ? "RECHNUNG" : "GUTSCHRIFT");
    if (!window.isNil())
        a.progress = progressWindow(invoice ? "Verbuchen der Rechnung " + number : "Verbuchen der Gutschrift " + number,
                                    window);
    ProgressClose close{runTables().depth > 0 ? Value() : a.progress};
    const uint32_t headerRec = a.header->recNo();
    const bool grouped = runTables().depth > 0;
    // The plan reads the document's lines, articles and statistics rows: each index is locked once.
    std::optional<dbe::IndexHold> reading(std::in_place);
    Refusal r = computePlan(a, kind, *totals, p);
    if (!r.message)
        r = planWidths(a, p, {}, {}, grouped ? &group().sales : nullptr);
    a.header->goTo(headerRec);
    reading.reset();
    if (r.message) {
        // The group's postings go first: the box may wait long, and the group holds the posting lock.
        drainGroup();
        a.header->goTo(headerRec);
        zem::Mess(Value(r.message), Value(r.value));
        return false;
    }
    if (grouped)
        return queuePosting(a, p);
    if (!postLogged(a, p))
        return false;
    hold.headerDeleted();
    return true;
}

bool WLSVerb()
{
    OXA_PROC("WLSVERB");
    const Value nr{double(kNoteList)};
    Areas a;
    a.browse = kNoteList;
    a.header = slotArea(nr, slot::WLSCH);
    a.lines = slotArea(nr, slot::WPosten);
    a.articles = slotArea(nr, slot::WArtikel);
    a.addresses = slotArea(nr, slot::Adressen);
    a.headerTable = "WLSCH";
    if (!a.header || !a.lines || !a.addresses) {
        zem::ZemWriteEp(-1, "Lieferschein verbuchen ohne geöffnete Lieferscheinliste aufgerufen", kLogKind);
        return false;
    }
    // The archive shares the list's mask and browse number: its notes are posted already.
    if (xb::upperUtf8(std::filesystem::path(a.header->path()).stem().string()) != "WLSCH") {
        zem::Mess(Value(kNoteArchiveOpen));
        return false;
    }
    // The note the clerk chose, and no other when it left the list meanwhile.
    if (!onChosenDocument(kNoteList, *a.header))
        return false;
    const uint32_t chosen = a.header->recNo();
    // A posting cannot be undone: the note leaves the list and can no longer be invoiced.
    if (!zem::Mess_Jn(Value(kNotePostQuestion), false, Value(trimmedText(*a.header, "NUMMER")), true))
        return false;
    a.header->goTo(chosen);
    if (!onChosenDocument(kNoteList, *a.header))
        return false;
    PostingHold hold(*a.header, *kindOf('L'));
    if (!hold.ok())
        return false;

    Plan p;
    a.progress = zem::ZemDispMess(Value("Verbuchen des LS " + trimmedText(*a.header, "NUMMER")),
                                  zem::MskGet(Value(std::to_string(kNoteList))));
    ProgressClose close{a.progress};
    const uint32_t headerRec = a.header->recNo();
    Refusal r = computeNotePlan(a, p);
    if (!r.message)
        r = planWidths(a, p, {});
    a.header->goTo(headerRec);
    if (r.message) {
        close.now();
        zem::Mess(Value(r.message), Value(r.value));
        return false;
    }
    const bool posted = postLogged(a, p);
    if (posted)
        hold.headerDeleted();
    if (auto b = zem::XbpZemBrowse::of(zem::Tbget(nr))) {
        b->TBGOBot();
        b->refreshAll();
        b->forceStable();
        b->refreshCurrent();
    }
    return posted;
}

void registerPosting()
{
    zem::setBeforeBox(beforeBox);
    xb::registerFunction("WRechVerb", [](Args a) { return Value(WRechVerb(arg(a, 0), arg(a, 1))); });
    xb::registerFunction("WVerbLock", [](Args a) { return Value(WVerbLock(arg(a, 0).isLogical() && arg(a, 0).asBool())); });
    xb::registerFunction("WVerbUnlock", [](Args) {
        WVerbUnlock();
        return Value();
    });
    xb::registerFunction("WLSVerb", [](Args) {
        WLSVerb();
        return Value();
    });
    xb::registerFunction("WVerbRecover", [](Args) { return Value(double(WVerbRecover())); });
    xb::registerFunction("WVerbSettle", [](Args) {
        WVerbSettle();
        return Value();
    });
    registerJournal();
}

}  // namespace w32::documents
