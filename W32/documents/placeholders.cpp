/*
 * Fills the placeholders of a text from three sources: a header work area, the totals of the print
 * run and the client's parameter record. VarReplace scans the text from left to right and has
 * lookUp choose a Compute closure by family and upper-case word. It runs that closure under a
 * guard with the Sources of the call, then writes the result over the same spelling throughout the
 * text. The closures fetch their values only when run, so a missing work area or run fails just
 * the placeholders that need it.
 */
#include "W32/documents/placeholders.h"

#include "W32/documents/docfields.h"
#include "W32/documents/doctotals.h"
#include "W32/documents/profit.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/error.h"
#include "platform/macro/guarded.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/tools/tokens.h"
#include "platform/value/codepage.h"
#include "platform/value/text.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>

namespace w32::documents {

namespace dbe = xb::dbe;
using xb::arg;
using xb::Args;
using xb::Date;

namespace {

// Julian day number of the day set by setPlaceholderToday; 0 means none is set, and
// placeholderToday then asks the clock.
std::atomic<int32_t> g_today{0};

// Where the values of one replacement come from.
struct Sources {
    dbe::WorkArea* alias;  // nullptr: none open under the name given
    std::string aliasName;
};

dbe::WorkArea& valueArea(const Sources& s)
{
    if (!s.alias) {
        // Should raiseError return, the throw below still keeps the null pointer from being
        // dereferenced.
        xb::raiseError(xb::makeError(xb::eg::NOALIAS, 1002, "VarReplace", "no work area " + s.aliasName));
        throw xb::BreakException{};
    }
    return *s.alias;
}

// A field of the alias; one the table lacks counts as 0 (or the empty date).
Value field(const Sources& s, const char* name)
{
    dbe::WorkArea& wa = valueArea(s);
    return wa.fieldPos(name) ? docfield::get(wa, name) : Value();
}
double num(const Sources& s, const char* name) { return field(s, name).toNum(); }

double parameter(const char* name)
{
    const std::string alias = xb::trimBlanks(zem::ZemDef().getStr(zem::ZD::ValAlias));
    // The area is looked up at each call; when none is found, num raises the error through
    // valueArea instead of giving 0.
    return num(Sources{alias.empty() ? nullptr : dbe::areaByAlias(alias), "ValAlias"}, name);
}

double total(const char* name) { return runTotals("VarReplace").num(name); }

// Pads to the width, which VarReplace trims again: 3 in two places is " 3" and ends up as "3".
std::string places(double x, int width) { return xb::xbStr(x, width, 0); }
std::string amount(double x) { return xb::xbStr(x, -1, 2); }
std::string dateText(Date d)
{
    if (d.empty())
        return {};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", d.day(), d.month(), d.year());
    return buf;
}
Date totalDate(const char* name)
{
    const Value& v = runTotals("VarReplace").get(name);
    return v.toDate();
}

using Compute = std::function<std::string(const Sources&)>;

const std::map<std::string, Compute, std::less<>>& wodWords()
{
    // Keys must be upper case and free of blanks, since VarReplace upper-cases the word and skips
    // one with a blank inside.
    static const std::map<std::string, Compute, std::less<>> words{
        {"NNBETRAG", [](const Sources&) { return xb::xbStr(parameter("NNGEBUEHR"), 10, 2); }},
        {"SKONTO", [](const Sources& s) { return places(num(s, "SKTO1PCT"), 2); }},
        {"SKONTO_II", [](const Sources& s) { return places(num(s, "SKTO2PCT"), 2); }},
        {"SKONTOBETRAG", [](const Sources&) { return amount(total("V_SkontoBetrag")); }},
        {"SKONTOMWST", [](const Sources&) { return amount(total("V_SkontoMwst")); }},
        {"SKONTOBETRAG_II", [](const Sources&) { return amount(total("V_2SkontoBetrag")); }},
        {"SKONTOTAGE",
         [](const Sources& s) {
             const double day = num(s, "SKTO1FMON");
             // The extra days count only when SKTO1FMON is set: with SKTO1TAGE 10 and 15 days from
             // GetFMonTage the text says 25.
             const int toDay = day != 0 ? GetFMonTage(field(s, "DATUM"), Value(day)) : 0;
             return places(num(s, "SKTO1TAGE") + toDay, 3);
         }},
        {"SKONTOTAGE_II", [](const Sources& s) { return places(num(s, "SKTO2TAGE"), 3); }},
        {"SKONTODATUM", [](const Sources&) { return dateText(totalDate("V_skontoDatum")); }},
        {"SKONTODATUM_II", [](const Sources&) { return dateText(totalDate("V_2skontoDatum")); }},
        {"NETTOTAGE", [](const Sources& s) { return places(num(s, "ZLGTAGE"), 3); }},
        {"NETTODATUM",
         [](const Sources& s) {
             const Date d = field(s, "DATUM").toDate();
             // Adding to the day number carries over month ends: 20.01.2024 and 14 days give
             // 03.02.2024. Without a document date the text stays empty.
             return d.empty() ? std::string() : dateText(Date(d.jd + int(num(s, "ZLGTAGE"))));
         }},
        {"BETRAG_O_SK", [](const Sources&) { return amount(total("V_BetragOSkonto")); }},
        {"BETRAG_O_SK_II", [](const Sources&) { return amount(total("V_2BetragOSkonto")); }},
        {"SKONTOBETRAG_MIT_OP_SKONTO",
         [](const Sources& s) {
             // A reference, not a copy: the amount set below is also what BETRAG_O_SK reads
             // afterwards. With V_BetragOSkonto 0, V_summeB 119 and SKSUMME 5 the result is
             // 124.00.
             DocTotals& t = runTotals("VarReplace");
             // Without a discount the amount owed is the gross total, for the rest of the run.
             if (t.num("V_BetragOSkonto") == 0)
                 t.set("V_BetragOSkonto", Value(t.num("V_summeB")));
             return amount(t.num("V_BetragOSkonto") + num(s, "SKSUMME"));
         }},
        {"BETRAG_MIT_OP_SKONTO", [](const Sources& s) { return amount(total("V_summeB") + num(s, "SKSUMME")); }},
    };
    return words;
}

// The value of a word of the family; nullopt-like: known false when the family does not know it.
struct Lookup {
    bool known = false;
    Compute compute;  // empty: the word gives an empty text
};

Lookup lookUp(const std::string& family, const std::string& word)
{
    if (family == "WOD") {
        const auto& words = wodWords();
        const auto it = words.find(word);
        // The one place that returns an unknown word, so message 151 for an unknown word can come
        // from "WOD" alone.
        return it == words.end() ? Lookup{} : Lookup{true, it->second};
    }
    if (family == "MAHN" && word == "DATUM")
        return {true, [](const Sources&) {
                    return dateText(Date(placeholderToday().jd + int(parameter("MAHNTAGE"))));
                }};
    // "AN" knows its words without values; every other word of every other family gives nothing.
    return {true, {}};
}

void replaceAll(std::string& text, const std::string& what, const std::string& by)
{
    // Going on behind the inserted value keeps the loop finite even if the value contains the
    // placeholder itself. The searched text must not be empty; the caller passes at least two
    // ampersands and a word.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + by.size()))
        text.replace(at, what.size(), by);
}

}  // namespace

Date placeholderToday() { return g_today ? Date(g_today) : Date::today(); }
void setPlaceholderToday(Date day) { g_today = day.jd; }

std::string VarReplace(const std::string& text, bool replace, const Value& alias, const std::string& familyName)
{
    const std::string family = xb::upperAscii(xb::alltrim(familyName));
    // The name serves the error text only; a null area is no failure until a closure reads a
    // field.
    Sources sources{nullptr, alias.isNil() ? std::string("(aktueller Arbeitsbereich)") : alias.toStr()};
    sources.alias = alias.isNil() ? dbe::current() : areaOf(alias);
    std::string out = text;
    size_t p = 0;  // characters the next search passes over
    for (;;) {
        const size_t amp = xb::atNum("&", out, 1, p);
        if (amp == 0)
            break;
        // By default the search resumes right behind this ampersand, so one that opens nothing
        // can't swallow the next: in "A & B &NAME&" the first, at 3, is passed over and the one at
        // 7 opens NAME.
        p = amp;
        // Positions from atNum count characters from 1, while find and substr count bytes; the
        // offset of character index amp is the byte just behind the ampersand, also after umlauts.
        const size_t from = xb::utf8Offset(out, amp);
        const size_t close = out.find('&', from);
        const std::string word = close == std::string::npos ? std::string() : out.substr(from, close - from);
        // Not a placeholder: the ampersand is ordinary text.
        if (word.empty() || word.front() == ' ' || xb::splitTokens(word, " ").size() != 1)
            continue;
        // Keeps the spelling of the text, so &skonto& and &SKONTO& are replaced in separate
        // rounds.
        const std::string placeholder = "&" + word + "&";
        const Lookup found = lookUp(family, xb::upperAscii(word));
        if (!found.known)
            zem::Mess(Value(kPlaceholderUnknown), Value(placeholder));
        if (!replace)
            continue;
        std::string value;
        if (found.compute) {
            std::string why;
            // The comma expression yields true after the assignment, so false means a failure and
            // not an empty value.
            if (!xb::runGuarded([&] { return value = found.compute(sources), true; }, &why)) {
                value.clear();
                zem::ZemWriteEp(-1, "Platzhalter " + placeholder + " nicht berechnet: " + why, zem::art::Program);
                zem::Mess(Value(kPlaceholderUnknown), Value(placeholder));
            }
        }
        value = xb::trimBlanks(value);
        replaceAll(out, placeholder, value);
        // The search goes on behind the value, so that an empty value hides no placeholder after it.
        p = amp - 1 + xb::utf8Length(value);
    }
    return out;
}

void registerPlaceholderFunctions()
{
    xb::registerFunction("VarReplace", [](Args a) {
        const Value& text = arg(a, 0);
        if (!text.isString())
            return text;
        // Only an argument that is no string falls back to "WOD"; an empty string is passed on
        // and, being no known family, blanks each placeholder.
        const std::string family = arg(a, 3).isString() ? arg(a, 3).asStr() : std::string("WOD");
        return Value(VarReplace(text.asStr(), arg(a, 1).toBool(), arg(a, 2), family));
    });
}

}  // namespace w32::documents
