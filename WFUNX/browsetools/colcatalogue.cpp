// The column catalogue of a table: what the data dictionary offers for it, the two fixed columns and,
// for the user group "CHART", the sales columns of the address and article lists.
#include "WFUNX/browsetools/colprofiles.h"
#include "WFUNX/browsetools/clipprofiles.h"

#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/zemcolors.h"
#include "WFUNX/dictionary/dictionary.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/shelltable.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/workarea.h"
#include "platform/dbe/dbe.h"
#include "platform/macro/macro.h"
#include "platform/tools/format.h"
#include "platform/value/codepage.h"
#include "platform/value/collation.h"
#include "platform/value/date.h"
#include "platform/value/text.h"
#include "platform/xbp/functions.h"

#include <algorithm>

namespace zem {

namespace dbe = xb::dbe;

namespace {

std::string trimmed(const Value& v) { return std::string(xb::alltrim(v.isString() ? v.asStr() : std::string())); }
// Table and field names are compared in this form, so blanks and the case of a name do not matter.
std::string trimmedUpper(const Value& v) { return xb::upperUtf8(trimmed(v)); }

// The display picture of a field: one character fills the field, two give the first and then the second
// up to the field's length; anything else stands as it is.
std::string expandPicture(const std::string& pict, int length)
{
    // Characters are counted, not bytes, so a single non-ASCII character still counts as one.
    const size_t n = xb::utf8Length(pict);
    // The picture "9" with length 5 becomes "99999". A negative length is treated as 0 and gives
    // an empty picture.
    if (n == 1)
        return xb::padR("", size_t(std::max(length, 0)), pict);
    if (n == 2) {
        // "!X" with length 4 becomes "!XXX": the first character once, the second for the
        // remaining three. The rest is cut by the byte size of the first character, which keeps
        // multi-byte characters whole.
        const std::string first = xb::padR(pict, 1);
        return first + xb::padR("", size_t(std::max(length - 1, 0)), pict.substr(first.size()));
    }
    return pict;
}

// One sales column as a template. Its expression is function, browse number and closing joined
// together: for list 560 the row "&Vorjahr Gesamt" gives TBGETUMSATZ(560,"J",1), apart from the
// blanks that pad the number to ten places. The closing therefore has to carry the leading comma
// and the final bracket.
struct SalesColumn {
    const char* heading;
    const char* picture;
    const char* function;
    const char* closing;
    int helpYears;       // how the help tip names years: 0 none, 1 one year, 2 a pair
    int yearsBack;       // the (later) year of the tip: 0 this year, 1, 2
    const char* helpText;  // fixed tip, or the text before the year(s)
};

// In both pictures @Z shows a zero as blanks, so rows without sales stay empty.
constexpr const char* kAmount = "@Z 99,999,999.99";
constexpr const char* kPercent = "@Z 9,999.99%";

// The ten amount columns first, then the ten quantity columns.
constexpr SalesColumn kSales[] = {
    {"Gesamt-Umsatz", kAmount, "TBGETUMSATZ(", ")", 0, 0, "Gesamt"},
    {"Gesamt %", kPercent, "TBGETUMSATZ(", ",\"G\",0,.T.)", 0, 0, "% Gesamt"},
    {"&Aktuelles Jahr Gesamt", kAmount, "TBGETUMSATZ(", ",\"J\",0)", 1, 0, ""},
    {"&Aktuelles Jahr %", kPercent, "TBGETUMSATZ(", ",\"J\",0,.T.)", 1, 0, "% "},
    {"&Vorjahr Gesamt", kAmount, "TBGETUMSATZ(", ",\"J\",1)", 1, 1, ""},
    {"&Vorjahr Jahr %", kPercent, "TBGETUMSATZ(", ",\"J\",1,.T.)", 1, 1, "% "},
    {"&Vor-Vorjahr Gesamt", kAmount, "TBGETUMSATZ(", ",\"J\",2)", 1, 2, ""},
    {"&Vor-Vorjahr Jahr %", kPercent, "TBGETUMSATZ(", ",\"J\",2,.T.)", 1, 2, "% "},
    {"&Vergleich Jahr/Vorjahr %", kPercent, "TBPROZUMSATZ(", ",0)", 2, 0, "% "},
    {"&Vergleich Vorjahr/Vor-Vorjahr %", kPercent, "TBPROZUMSATZ(", ",1)", 2, 1, "% "},
    {"Menge Gesamt-Umsatz", kAmount, "TBGETUMSATZ(", ",,,,.T.)", 0, 0, "Menge Gesamt"},
    {"Menge Gesamt %", kPercent, "TBGETUMSATZ(", ",\"G\",0,.T.,.T.)", 0, 0, "% Menge Gesamt"},
    {"&Menge Aktuelles Jahr Gesamt", kAmount, "TBGETUMSATZ(", ",\"J\",0,,.T.)", 1, 0, "Menge "},
    {"&Menge Aktuelles Jahr %", kPercent, "TBGETUMSATZ(", ",\"J\",0,.T.,.T.)", 1, 0, "% Menge "},
    {"&Menge Vorjahr Gesamt", kAmount, "TBGETUMSATZ(", ",\"J\",1,,.T.)", 1, 1, "Menge "},
    {"&MEnge Vorjahr Jahr %", kPercent, "TBGETUMSATZ(", ",\"J\",1,.T.,.T.)", 1, 1, "% Menge "},
    {"&Menge Vor-Vorjahr Gesamt", kAmount, "TBGETUMSATZ(", ",\"J\",2,,.T.)", 1, 2, "Menge "},
    {"&Menge Vor-Vorjahr Jahr %", kPercent, "TBGETUMSATZ(", ",\"J\",2,.T.,.T.)", 1, 2, "% Menge "},
    {"&Menge Vergleich Jahr/Vorjahr %", kPercent, "TBPROZUMSATZ(", ",0,.T.)", 2, 0, "% Menge "},
    {"&Menge Vergleich Vorjahr/Vor-Vorjahr %", kPercent, "TBPROZUMSATZ(", ",1,.T.)", 2, 1, "% Menge "},
};
// This must equal the number of amount rows at the head of the table. An amount row added there
// without raising it would drop the last amount column from the lists that get no quantities.
constexpr size_t kAmountColumns = 10;

void appendSalesColumns(std::vector<Value>& catalogue, int number)
{
    // Lists 560 and 1600 get all twenty columns, list 2000 the ten amount columns, and every other
    // list none.
    const bool withQuantities = number == 560 || number == 1600;
    if (!withQuantities && number != 2000)
        return;
    // The years are worked out on each call, so the tips follow the calendar without a change to
    // the table.
    int year = 0, month = 0, day = 0;
    xb::Date::today().toYmd(year, month, day);
    auto yearText = [year](int back) { return std::to_string(year - back); };
    const std::string n = xb::xbStr(double(number), 10);
    const size_t count = withQuantities ? std::size(kSales) : kAmountColumns;
    for (size_t i = 0; i < count; ++i) {
        const SalesColumn& c = kSales[i];
        // In 2024, a row with one year and yearsBack 2 names 2022; a pair with yearsBack 1 and the
        // text "% " becomes "% 2023/2022", the later year first.
        std::string help = c.helpText;
        if (c.helpYears == 1)
            help += yearText(c.yearsBack);
        else if (c.helpYears == 2)
            help += yearText(c.yearsBack) + "/" + yearText(c.yearsBack + 1);
        // The entry has the same five places as one from the dictionary; the last, the colour
        // rule, is NIL here.
        catalogue.push_back(Value::array({Value(c.heading), Value(c.picture),
                                          Value(std::string(c.function) + n + c.closing), Value(help), Value()}));
    }
}

// The colour rule of a dictionary record; NIL without colour, and NIL with one event-log line when the
// condition does not compile (the column is then offered without a rule).
Value colourRule(const QuietTable& dict, const std::string& table, const std::string& field)
{
    // Three zeros mean that no colour was set, so black cannot be given as a rule.
    const double red = dict.get("RED").toNum(), green = dict.get("GREEN").toNum(), blue = dict.get("BLUE").toNum();
    if (red + green + blue == 0)
        return Value();
    const std::string condition = trimmed(dict.get("BACKLOGIC"));
    // An empty condition is compiled as .T., so the colour then applies to every row. The
    // condition can refer to the two names passed here as its parameters.
    auto compiled = xb::compileExpression(condition.empty() ? ".T." : condition, {"L_field", "L_FieldAlias"});
    if (!compiled.ok()) {
        ZemWriteEp(colprof::ColourRuleBroken,
                   "Dstrucd " + table + " " + field + ": Farbbedingung \"" + condition + "\" ist ungültig", "Farbe");
        return Value();
    }
    auto rule = std::make_shared<ZemColors>();
    rule->ZemColor = xb::xbp::GraMakeRGBColor(Value::array({Value(red), Value(green), Value(blue)}));
    rule->ZemLogicBlock = compiled.block;
    return Value(xb::ObjectRef(rule));
}

}  // namespace

// Entries are {heading, picture, expression, help, rule}. Without a numeric browse number the
// check icons, the sales columns and the secondary list are left out, because each of them needs
// the number.
Value TwColConfigArr(const Value& file, const Value& numberArg)
{
    const bool withNumber = numberArg.isNumeric();
    const int number = withNumber ? int(numberArg.asNum()) : 0;
    std::vector<Value> catalogue, secondary;
    {
        ShellTable dict(kDataDictionary, "TWCOLDICT", "S");
        // Without the dictionary the result is empty, and even the two fixed columns are missing.
        if (!dict.ok())
            return Value::array();
        const std::string name = trimmedUpper(file);
        dbe::WorkArea* wa = dbe::areaByAlias(dict.alias());
        // The dictionary's key is the name padded to its width followed by the record kind.
        bool found = wa && !name.empty() && dict.seek(Value(xb::padR(name, size_t(kDbnameWidth))));
        // A column the dictionary table does not have reads as NIL. This is tested once before the
        // walk, so an older or smaller dictionary still gives a catalogue, only without that
        // feature.
        const bool hasSecondary = !dict.get("SEKUNDAER").isNil(), hasHelp = !dict.get("HELPTIP").isNil();
        const bool hasColour = !dict.get("RED").isNil(), hasChecked = !dict.get("CHECKED").isNil();
        // The records of one table lie together in the key order; the walk ends at the first
        // record with another name.
        for (; found && !wa->eof() && trimmedUpper(dict.get("DBNAME")) == name; wa->skip(1)) {
            const std::string field = trimmedUpper(dict.get("FELDNAME"));
            // Secondary entries are collected before the heading is tested, so a field that is not
            // offered as a column can still have one.
            if (hasSecondary && !trimmed(dict.get("SEKUNDAER")).empty())
                secondary.push_back(Value::array({Value(trimmed(dict.get("FELDNAME"))), Value(trimmed(dict.get("SEKUNDAER")))}));
            const std::string heading = trimmed(dict.get("PICKNAME"));
            if (heading.empty())
                continue;
            const std::string picture =
                expandPicture(trimmed(dict.get("PICKPICT")), int(dict.get("FELDLAENGE").toNum()));
            const std::string help = hasHelp ? trimmed(dict.get("HELPTIP")) : std::string();
            const Value rule = hasColour ? colourRule(dict, name, field) : Value();
            std::string expression;
            // A function in the dictionary takes precedence, then the check icon, and the plain
            // field name is the last choice.
            if (const std::string function = trimmed(dict.get("FUNKTION")); !function.empty()) {
                expression = xb::upperUtf8(function);
            } else if (hasChecked && trimmed(dict.get("CHECKED")) == "J" && withNumber) {
                // For field AKTIV in list 560 with RED set this gives
                // TbCheck_ICON_(560,"AKTIV","J"), again apart from the padding of the number; with
                // RED at 0 the third argument is missing.
                expression = "TbCheck_ICON_(" + xb::xbStr(double(number), 10) + ",\"" + field + "\"";
                if (hasColour && dict.get("RED").toNum() != 0)
                    expression += ",\"J\"";
                expression += ")";
            } else {
                expression = field;
            }
            catalogue.push_back(Value::array({Value(heading), Value(picture), Value(expression), Value(help), rule}));
        }
    }
    // The fixed columns use their heading as expression too and have only three elements, so code
    // reading help or rule must check the length.
    for (const char* fixed : {"Aufgaben Ergebnis", "Satz Markiert"})
        catalogue.push_back(Value::array({Value(fixed), Value(""), Value(fixed)}));
    if (withNumber && ZemDef().getBool(ZD::ZemChartGruppe))
        appendSalesColumns(catalogue, number);
    // The list goes to the browse only if there is something in it and the browse is registered;
    // otherwise what the browse holds stays as it is.
    if (!secondary.empty() && withNumber)
        if (auto b = XbpZemBrowse::find(numberArg))
            b->m(TB::TbSekundArr) = Value::array(std::move(secondary));
    // The stable sort keeps columns with equal headings in the order in which they were appended.
    std::stable_sort(catalogue.begin(), catalogue.end(), [](const Value& a, const Value& b) {
        return xb::collateUtf8(a[0].asStr(), b[0].asStr()) < 0;
    });
    return Value::array(std::move(catalogue));
}

// Unlike TwColConfigArr, this goes on when the dictionary cannot be opened: the work area is then
// null, the walk is skipped and the pseudo entries are still returned.
Value ZwColConfigArr(const Value& file, const Value& pseudoArg, const Value& extendedArg)
{
    // A pseudo argument that was left out counts as true.
    const bool pseudo = pseudoArg.isNil() || pseudoArg.toBool(), extended = extendedArg.toBool();
    std::vector<Value> catalogue;
    {
        ShellTable dict(kDataDictionary, "ZWCOLDICT", "S");
        const std::string name = trimmedUpper(file);
        dbe::WorkArea* wa = dict.ok() ? dbe::areaByAlias(dict.alias()) : nullptr;
        bool found = wa && !name.empty() && dict.seek(Value(xb::padR(name, size_t(kDbnameWidth))));
        for (; found && !wa->eof() && trimmedUpper(dict.get("DBNAME")) == name; wa->skip(1)) {
            const std::string caption = trimmed(dict.get("PICKNAME"));
            if (caption.empty())
                continue;
            const Value length = dict.get("FELDLAENGE");
            // The field name keeps the dictionary's case here; ZwText converts names to upper case
            // itself before it looks up the field.
            std::vector<Value> entry{Value(caption), Value(expandPicture(trimmed(dict.get("PICKPICT")), int(length.toNum()))),
                                     Value(trimmed(dict.get("FELDNAME")))};
            if (extended) {
                entry.push_back(Value(xb::upperUtf8(dict.get("FELDTYP").toStr())));
                entry.push_back(length);
            }
            catalogue.push_back(Value::array(std::move(entry)));
        }
    }
    // The markers have five elements whether or not extended was asked for, so their type and
    // length read as empty texts.
    if (pseudo)
        for (const char* marker : {clipprof::Blank, clipprof::EmptyLine})
            catalogue.push_back(Value::array({Value(marker), Value(""), Value(""), Value(""), Value("")}));
    std::stable_sort(catalogue.begin(), catalogue.end(), [](const Value& a, const Value& b) {
        return xb::collateUtf8(a[0].asStr(), b[0].asStr()) < 0;
    });
    return Value::array(std::move(catalogue));
}

}  // namespace zem
