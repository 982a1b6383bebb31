// Documents of the invoice and credit-note lists of a new installation, posted as the lists' menus post
// them: the parameter record set for posting, three customers, both lists open; a document is written into
// its list with its lines and posted as the current one.
#pragma once

#include "W32/tests/docfixture.h"
#include "W32/tests/transfersfixture.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/shell/records.h"
#include "platform/macro/macro.h"
#include "platform/value/date.h"
#include "platform/value/text.h"

#include <cmath>
#include <map>

namespace w32test {

using transfertest::Row;
using transfertest::rowsOf;

constexpr int kInvoices = 551, kCredits = 554;
constexpr const char* kKempe = "T000000001";     // debtor account 10001, VAT id DE123456789
constexpr const char* kLorenz = "T000000002";    // pays by direct debit
constexpr const char* kNoAccount = "T000000003";  // neither debtor account nor customer number
constexpr const char* kMissing = "T000000099";
constexpr const char* kBook = "0000000201";      // the demo article 1001
constexpr const char* kCalendar = "0000000202";  // the demo article 1002
const xb::Date kDay = xb::Date::fromYmd(2026, 3, 20);

inline std::string trim(const Value& v) { return xb::trimBlanks(v.toStr()); }

// A document line: article number ("" a text line), quantity, line total, VAT code, further fields.
struct Line {
    const char* article;
    double quantity, total, code;
    Fields more{};
};

// The rows of a table whose field holds the value (trimmed).
inline std::vector<Row> rowsWhere(const char* table, const char* field, const std::string& value, const char* dir = nullptr)
{
    std::vector<Row> out;
    for (Row& r : rowsOf(table, dir))
        if (trim(r.at(field)) == value)
            out.push_back(std::move(r));
    return out;
}

// Statistics rows: key -> {amount, quantity} in cents.
using Stats = std::map<std::string, std::pair<long long, long long>>;

inline long long centsOf(const Value& v) { return std::llround(v.toNum() * 100); }

inline Stats statistics()
{
    Stats s;
    for (const Row& r : rowsOf("WKumsatz")) {
        auto& v = s[r.at("DATAREFNRD").toStr() + r.at("ZUSATZ").toStr() + r.at("MONAT").toStr() + r.at("JAHR").toStr()];
        v.first += centsOf(r.at("UMSATZ"));
        v.second += centsOf(r.at("MENGE"));
    }
    return s;
}
// The rows whose amount or quantity changed, by how much.
inline Stats changes(const Stats& before, const Stats& after)
{
    Stats d;
    for (const auto& [k, v] : after) {
        auto it = before.find(k);
        const std::pair<long long, long long> was = it == before.end() ? std::pair{0LL, 0LL} : it->second;
        if (v != was)
            d[k] = {v.first - was.first, v.second - was.second};
    }
    return d;
}

class PostedDocs : public DocSession {
protected:
    void SetUp() override
    {
        DocSession::SetUp();
        if (HasFatalFailure())
            return;
        area(values).goTop();
        set(values, {{"L_RECHNUNG", Value(100)}, {"MWST_1", Value(7.0)}, {"MWST_2", Value(19.0)},
                     {"DATEVAN", Value("J")}, {"KONTOWA1", Value("8300")}, {"KONTOWA2", Value("8400")},
                     {"KONTOWAF", Value("8200")}, {"KONTOWAA", Value("8100")}, {"QUVELKTO0", Value("")},
                     {"IDEBKONTO", Value("N")}});
        seed("Adressen", {{{"DATAREFNR", Value(kKempe)}, {"KUNR", Value("20001")}, {"NAME", Value("Buchhandlung Kempe")},
                           {"ORT", Value("Dresden")}, {"DEBKONTO", Value("10001")}, {"USTIDNR", Value("DE123456789")},
                           {"LS", Value("N")}},
                          {{"DATAREFNR", Value(kLorenz)}, {"KUNR", Value("20002")}, {"NAME", Value("Lorenz Verlag")},
                           {"ORT", Value("Hamburg")}, {"DEBKONTO", Value("10002")}, {"LS", Value("J")}},
                          {{"DATAREFNR", Value(kNoAccount)}, {"NAME", Value("Ohne Konto")}, {"ORT", Value("Berlin")}}});
        xb::macroEval("Wrechnung()");
        xb::macroEval("WGut()");
        settle();
        shown.clear();
    }

    // The direct-debit customer's bank connection, which the bank files need; seeded only where a test pays
    // by debit, so that the other documents print without one.
    void seedLorenzBank()
    {
        seed("Abanken", {{{"DATAREFNRK", Value(kLorenz)}, {"KONTO", Value("4711")}, {"BLZ", Value("20050550")},
                          {"ZVKTOBEZ1", Value("Lorenz Verlag")}}});
    }

    static std::string headerOf(int nr) { return zem::MskAliasget(Value(nr), Value(nr == kInvoices ? 2 : 20)).toStr(); }
    static std::string linesOf(int nr) { return zem::MskAliasget(Value(nr), Value(zem::slot::WPosten)).toStr(); }
    static std::string keyOf(int nr, const std::string& number) { return (nr == kInvoices ? "R" : "G") + number; }

    // A document of the list with its lines; its header's identity.
    std::string document(int nr, const std::string& number, const char* customer, const Fields& more,
                         const std::vector<Line>& lines)
    {
        const std::string header = headerOf(nr);
        EXPECT_TRUE(zem::NeAppend(Value(header)));
        put(header, {{nr == kInvoices ? "RECHNUNG" : "GUTSCHRIFT", Value(number)}, {"DATUM", Value(kDay)},
                     {"DATAREFNRK", Value(customer)}, {"KUNR", Value("20001")}, {"MITMWST", Value("J")},
                     {"DLAGER", Value(1.0)}, {"ZLGTAGE", Value(30.0)}, {"AERLKTO", Value("0")}});
        if (nr == kCredits)
            put(header, {{"GUTFLAG", Value(true)}});
        put(header, more);
        const std::string ref = text(header, "DATAREFNR");
        EXPECT_TRUE(zem::NeCommit(Value(header)));
        zem::NeUnlock(Value(header));
        const std::string lineAlias = linesOf(nr);
        int position = 0;
        for (const Line& l : lines) {
            EXPECT_TRUE(zem::NeAppend(Value(lineAlias)));
            put(lineAlias, {{"NUMMER", Value(keyOf(nr, number))}, {"LPOSITION", Value(double(++position))}});
            if (*l.article)
                put(lineAlias, {{"ARTNR", Value(l.article)}, {"MENGE", Value(l.quantity)}, {"GESAMT", Value(l.total)},
                                {"MWST", Value(l.code)}, {"TEXT", Value(std::string("Titel ") + l.article)}});
            else
                put(lineAlias, {{"PTEXT", Value(true)}, {"TEXT", Value("Zwischensumme")}});
            put(lineAlias, l.more);
            EXPECT_TRUE(zem::NeCommit(Value(lineAlias)));
            zem::NeUnlock(Value(lineAlias));
        }
        return ref;
    }
    // Whether the header table holds the document (not deleted), standing on it when it does.
    static bool standOn(int nr, const std::string& number)
    {
        xb::dbe::WorkArea& wa = area(headerOf(nr));
        const int pos = wa.fieldPos(nr == kInvoices ? "RECHNUNG" : "GUTSCHRIFT");
        for (uint32_t r = 1; r <= wa.lastRec(); ++r) {
            wa.goTo(r);
            if (!wa.deleted() && trim(wa.fieldGet(pos)) == number)
                return true;
        }
        wa.goTop();
        return false;
    }
    // The menu's posting of the current document, answered "yes".
    void post(int nr, const std::string& number)
    {
        ASSERT_TRUE(standOn(nr, number)) << number;
        answer = 1;
        shown.clear();
        xb::macroEval(nr == kInvoices ? "WRechVerbM()" : "WGutVerbM()");
        settle();
    }
    // Posts an invoice or credit note; the number of its archive row.
    uint32_t posted(int list, const std::string& number, const char* customer, const std::vector<Line>& lines,
                    const Fields& more = {})
    {
        document(list, number, customer, more, lines);
        post(list, number);
        EXPECT_FALSE(standOn(list, number)) << number << " is posted";
        const std::vector<Row> all = rowsOf("WhRech");
        for (size_t i = all.size(); i-- > 0;)
            if (trim(all[i].at("RECHNUNG")) == number)
                return uint32_t(i + 1);
        ADD_FAILURE() << number << " is not in the archive";
        return 0;
    }

    static size_t linesKeyed(const std::string& key) { return rowsWhere("WPosten", "NUMMER", key).size(); }
};

}  // namespace w32test
