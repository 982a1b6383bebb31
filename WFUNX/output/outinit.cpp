/*
 * Opens a report job for an output definition and fills both sides: the job receives options,
 * fields and variables, the definition receives the job handle and the settings the run reads
 * later. PrLLOutinit settles the project kind first, because the file extension, the choice
 * between table fields and variables, and JobArt depend on it. Table values are read by fieldOr
 * from the selected area, so a block selects its area through InAlias before it reads: the printed
 * table, the task browse or the form choice. Standard names are defined with neutral values before
 * the task result replaces some of them.
 */
#include "WFUNX/output/outinit.h"

#include "WFUNX/browse/inalias.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/output/formchoice.h"
#include "WFUNX/output/llbinding.h"
#include "WFUNX/output/llvalues.h"
#include "WFUNX/output/printdialog.h"
#include "WFUNX/output/selindex.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/winapi.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/macro/registry.h"
#include "platform/tools/dates.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"
#include "platform/xbp/part.h"

#include <filesystem>

namespace zem {

namespace dbe = xb::dbe;
using xb::Args;

namespace {

// Options every job gets, in this order (the library's numbers).
constexpr struct {
    int option;
    // Not passed for option 2: PrLLOutinit calls LlSetOption with the job and the option number
    // alone there, so that row's 0 has no effect.
    long value;
} kJobOptions[] = {{20, 1}, {51, 0}, {32, 1}, {33, 1}, {50, 0}, {135, 0}, {2, 0}};
constexpr int kOptStrExportModule = 12;
constexpr const char* kExportModule = "cm32l7ex.llx";

// The arguments live in a vector of this call, so whatever the library writes back into them is
// gone on return. A call whose output arguments matter needs a vector of its own.
Value ll(std::string_view name, std::vector<Value> args) { return llCall(llRowOf(name), Args(args)); }

// A value that is no string, NIL included, gives "", so the emptiness tests below treat a missing
// field like a blank one.
std::string trimmed(const Value& v) { return v.isString() ? xb::trimBlanks(v.asStr()) : std::string(); }

// The form choice's work area of Plformat, on the chosen form; "" when the choice is not open.
std::string formAliasOfChoice(Value& window)
{
    if (ZemMasken::GetPointer(Value(formchoice::Mask)) == 0)
        return {};
    window = MskGet(Value(formchoice::Mask));
    auto part = xb::xbp::partFromValue(window);
    if (!part) {
        // Cleared so that the caller is not left with a value that has no window part behind it.
        window = Value();
        return {};
    }
    const Value& cargo = part->cargo;
    // The alias is the third element of the cargo. From here on window stays set even when "" is
    // returned: the wait display can still use it although no form settings are taken.
    if (!cargo.isArray() || cargo.arrayLen() < 3)
        return {};
    const std::string alias = trimmed(cargo[2]);
    return !alias.empty() && dbe::Select(alias) > 0 ? alias : std::string();
}

// A field of the selected area, NIL when the table has none of that name.
Value fieldOr(std::string_view name)
{
    return dbe::FieldPos(name) > 0 ? dbe::FieldGet(name) : Value();
}

// A lower-case "j" counts too; the EINZEL and ISDEFINDEX tests below take the capital letter only.
bool upperIsJ(const Value& v) { return xb::upperUtf8(trimmed(v)) == "J"; }

// Appends ext (".lst") unless the upper-cased name holds it already.
void addExtension(std::string& file, const char* ext)
{
    // Both sides are upper-cased for the search, so "umsatz" becomes "umsatz.lst" while
    // "UMSATZ.LST" stays as it is.
    if (xb::upperUtf8(file).find(xb::upperUtf8(ext)) == std::string::npos)
        file += ext;
}

void defVar(int job, const char* name, const Value& v) { DefLLVar(job, name, v); }
void defField(int job, const char* name, const Value& v) { DefLLField(job, name, v); }

// The period text of a task: "from", " bis to", or "from bis to".
std::string periodText(const Value& from, const Value& to)
{
    std::string text;
    if (from.isDate() && !from.asDate().empty())
        text = xb::dtoc(from.asDate());
    // The blank before "bis" belongs to this part, so a period without a start begins with a
    // blank. Two empty dates give "".
    if (to.isDate() && !to.asDate().empty())
        text += " bis " + xb::dtoc(to.asDate());
    return text;
}

// The task that is current in the task browse: its variables, the found records as marks and the
// per-record results.
void takeTaskResult(const ZemOutputDefRef& def, int job)
{
    auto browse = XbpZemBrowse::of(def->get(OD::TAskTb));
    const std::string alias = browse ? xb::trimBlanks(browse->alias()) : std::string();
    InAlias in(alias);
    if (!in.area()) {
        // Empty arrays replace whatever the definition held, and the task variables keep the
        // neutral values PrLLOutinit gave them.
        def->set(OD::MArkArr, Value::array());
        def->set(OD::TAskResultArr, Value::array());
        return;
    }
    defVar(job, "AufgabenBezeichnung", fieldOr("BEZEICH"));
    defVar(job, "AufgabenDatum", fieldOr("DATUM"));
    defVar(job, "AufgabenZeit", fieldOr("ZEIT"));
    defVar(job, "AufgabenStation", fieldOr("STATION"));
    defVar(job, "AufgabenErmittel", fieldOr("ANZAHL"));
    defVar(job, "AufgabenZeitraum", Value(periodText(fieldOr("DATUMVON"), fieldOr("DATUMBIS"))));

    // A DATAREFNR of "0012" gives the table SEL0012. TAskFile takes that name without the
    // extension, and only when the .dbf exists; with the error code passed in, a failing file
    // check counts as "not there" instead of throwing.
    const std::string resultTable = "SEL" + trimmed(fieldOr("DATAREFNR"));
    std::error_code ec;
    if (std::filesystem::exists(GenFname(resultTable + ".dbf"), ec))
        def->set(OD::TAskFile, Value(resultTable));

    // Copies of the stored arrays: the run changes its marks.
    def->set(OD::MArkArr, MemotoA(fieldOr("ERGEBNIS").toStr()));
    const Value results = MemotoA(fieldOr("DATA").toStr());
    def->set(OD::TAskResultArr, results);
    // The first entry's second element serves as a sample: it defines the field with the type of
    // the real results, where PrLLOutinit had defined an empty text.
    if (results.arrayLen() > 0 && results[0].isArray() && results[0].arrayLen() >= 2)
        DefLLField(job, "AufgabenEinzelErgebnis", results[0][1]);
}

// Copies, language, single print, e-mail text, fax and e-mail flags of the chosen form.
void takeFormSettings(const ZemOutputDefRef& def)
{
    // Only a number above 1 is taken over. A form with 0, 1 or no KOPIEN leaves the definition's
    // own number alone, so it cannot lower one set before.
    if (const Value copies = fieldOr("KOPIEN"); copies.isNumeric() && copies.asNum() > 1)
        def->set(OD::Kopien, copies);
    std::error_code ec;
    // The presence of Wtxtsp switches the language handling on; without it neither code nor the
    // Sprache flag is touched.
    if (std::filesystem::exists(GenFname("Wtxtsp"), ec)) {
        const std::string language = xb::upperUtf8(trimmed(fieldOr("SPRACHE")));
        if (trimmed(def->get(OD::SprachCodeLayout)).empty())
            def->set(OD::SprachCodeLayout, Value(language));
        if (trimmed(def->get(OD::SprachCode)).empty())
            def->set(OD::SprachCode, Value(language));
        // Codes set before the call win over the form's. This second test covers a form without a
        // language: with SprachCode preset to "E" and SPRACHE blank, the layout is still empty
        // here and takes "E".
        if (trimmed(def->get(OD::SprachCodeLayout)).empty())
            def->set(OD::SprachCodeLayout, def->get(OD::SprachCode));
        def->set(OD::Sprache, Value(true));
    }
    // Set on each call, so a missing or blank EINZEL turns a preset Defeinzel off.
    def->set(OD::Defeinzel, Value(trimmed(fieldOr("EINZEL")) == "J"));
    if (dbe::FieldPos("EMAILTXT") > 0 && trimmed(def->get(OD::ViaEmailBody)).empty())
        def->set(OD::ViaEmailBody, Value(WinChar(Value(trimmed(fieldOr("EMAILTXT"))))));
    // The three settings treat presets differently. A FAX column decides both ways and can switch
    // a preset off, an EMAIL column can only switch mail on, and EMAILTXT fills the body only
    // while that is blank.
    if (dbe::FieldPos("FAX") > 0)
        def->set(OD::Fax, Value(upperIsJ(fieldOr("FAX"))));
    if (dbe::FieldPos("EMAIL") > 0 && !def->get(OD::ViaEmail).toBool())
        def->set(OD::ViaEmail, Value(upperIsJ(fieldOr("EMAIL"))));
}

}  // namespace

Value PrLLOutinit(const ZemOutputDefRef& def, bool read, const std::string& kindArg, const std::string& kindOverride)
{
    if (!def)
        return Value();
    // The last source that applies wins: argument, then the open form's ART, then the override.
    // With argument "E", a form whose ART is blank and no override, the kind ends as "L", not "E".
    std::string kind = kindArg.empty() ? "L" : kindArg;

    Value choiceWindow;
    const std::string formAlias = formAliasOfChoice(choiceWindow);
    if (!formAlias.empty()) {
        InAlias in(formAlias);
        kind = fieldOr("ART").toStr();
    }
    if (!kindOverride.empty())
        kind = kindOverride;
    // A form without a kind is a list (the form table reads a blank Art so), also when its fields are
    // defined and when the walk prints.
    if (xb::trimBlanks(kind).empty())
        kind = "L";
    // Only the first character counts, and its case matters: a "k" matches none of the branches
    // below, so the file name gets no extension.
    kind = kind.substr(0, 1);

    // Stays NIL unless the choice has a real window. The same value goes to ZemEndWait at the end,
    // so that start and end name the same window.
    const Value waitWindow = xb::xbp::partFromValue(choiceWindow) ? choiceWindow : Value();
    ZemDef().ZemStartWait(waitWindow);

    std::string file = def->get(OD::JobFile).toStr();
    if (kind == "L")
        addExtension(file, ".lst");
    else if (kind == "E")
        addExtension(file, ".lbl");
    else if (kind == "K")
        addExtension(file, ".crd");
    def->set(OD::JobFile, Value(file));

    ll13ModuleInit();
    const Value jobValue = ll("LlJobOpen", {Value(0.0)});
    const int job = int(jobValue.toNum());
    ll("LlDefineChartFieldStart", {jobValue});
    for (const auto& o : kJobOptions) {
        if (o.option == 2)
            ll("LlSetOption", {jobValue, Value(double(o.option))});
        else
            ll("LlSetOption", {jobValue, Value(double(o.option)), Value(double(o.value))});
    }
    ll("LlSetOptionString", {jobValue, Value(double(kOptStrExportModule)), Value(kExportModule)});
    // The start calls empty the job's lists of definitions, so they must precede the first DefLL
    // call; moved further down they would drop what was defined until then.
    ll("LlDefineFieldStart", {jobValue});
    ll("LlDefineVariableStart", {jobValue});
    ll("LlDefineSortOrderStart", {jobValue});

    // The record fields of the printed table.
    const std::string alias = trimmed(def->get(OD::Alias));
    const bool autoFields = def->get(OD::DEfAutoFields).toBool();
    {
        InAlias in(alias);
        // Reserves four separate arrays, one slot per table field. With read false they stay like
        // this, sized but holding NIL; with read true the block below replaces them.
        if (autoFields && def->get(OD::Fields).isNil() && in.area()) {
            const size_t n = size_t(dbe::FCount());
            for (OD o : {OD::Fields, OD::Type, OD::Len, OD::Dec})
                def->set(o, Value::array(std::vector<Value>(n)));
        }
        if (!formAlias.empty()) {
            InAlias form(formAlias);
            def->set(OD::ProFileRec, Value(double(dbe::RecNo())));
        }
        // The structure has one row per field (name, type, length, decimals); it is turned into
        // four parallel arrays with the same index. A Fields array set by the caller is replaced
        // as well, unless DEfAutoFields is off, read is false or the table is not open.
        if (autoFields && read && !def->get(OD::Fields).isNil() && in.area()) {
            const Value structure = dbe::DbStruct();
            std::vector<Value> names, types, lens, decs;
            for (const Value& f : structure.asArray().items) {
                names.push_back(f[0]);
                types.push_back(f[1]);
                lens.push_back(f[2]);
                decs.push_back(f[3]);
            }
            def->set(OD::Fields, Value::array(std::move(names)));
            def->set(OD::Type, Value::array(std::move(types)));
            def->set(OD::Len, Value::array(std::move(lens)));
            def->set(OD::Dec, Value::array(std::move(decs)));
            DefLLData(job, kind == "L", def->get(OD::Fields), def->get(OD::Type));
        }
    }

    // The standard names, each with its neutral value; the run defines them again with real ones.
    ZemDefClass& ctx = ZemDef();
    defVar(job, "User", ctx.get(ZD::User));
    defVar(job, "Username", ctx.get(ZD::Iname));
    defVar(job, "Pr_Mandant", ctx.get(ZD::Mandant));
    defVar(job, "Bezeichnung", def->get(OD::text));
    defVar(job, "Sortierfolge", Value(""));
    const Value printTime(xb::timeString().substr(0, 5));
    defVar(job, "Druckzeit", printTime);
    {
        InAlias in(alias);
        // A table with a ZEIT column of its own keeps that name for its data; otherwise Zeit shows
        // the print time.
        if (in.area() && dbe::FieldPos("ZEIT") == 0)
            defVar(job, "Zeit", printTime);
    }
    // The neutral value also fixes the type: false makes a logical, 0.0 a number, an empty date a
    // date.
    defVar(job, "Druckende", Value(false));
    defVar(job, "FaxNr", Value(""));
    defVar(job, "EMAIL_TO", Value(""));
    defVar(job, "AufgabenBezeichnung", Value(""));
    defVar(job, "AufgabenDatum", Value(xb::Date()));
    defVar(job, "AufgabenZeit", Value(""));
    defVar(job, "AufgabenStation", Value(""));
    defVar(job, "AufgabenErmittel", Value(0.0));
    defVar(job, "AufgabenZeitraum", Value(""));
    defField(job, "UmsatzZeitraum", Value(0.0));
    defField(job, "UmsatzZeitraumVorjahr", Value(0.0));
    defField(job, "MengeZeitraum", Value(0.0));
    defField(job, "MengeZeitraumVorjahr", Value(0.0));
    defField(job, "AufgabenEinzelErgebnis", Value(""));
    defField(job, "AufgabenEinzelErgebnisFormatiert", Value(""));

    if (def->get(OD::Aufgabe).toBool() && !def->get(OD::TAskTb).isNil())
        takeTaskResult(def, job);

    def->set(OD::JobArt, Value(kind));
    def->set(OD::Job, jobValue);
    if (def->get(OD::Designer).isNil())
        def->set(OD::Designer, Value(false));

    {
        InAlias in(alias);
        if (in.area()) {
            // Order and record are noted only while the members are NIL, so a second opening with
            // the same definition does not overwrite the state found at the first.
            if (def->get(OD::OrdOldfocus).isNil())
                def->set(OD::OrdOldfocus, dbe::OrdSetFocus(Value()));
            if (def->get(OD::OldRecord).isNil())
                def->set(OD::OldRecord, Value(double(dbe::RecNo())));
        }
    }

    if (!formAlias.empty()) {
        InAlias in(formAlias);
        takeFormSettings(def);
    }

    if (auto root = XbpZemBrowse::of(def->get(OD::RootTb)); root && !xb::trimBlanks(root->alias()).empty())
        def->set(OD::Actsort, Value(true));

    // Without an open form choice there is no record to read LASTINDEX from, so the index members
    // stay unchanged. DefIndex is replaced only if the form marks it as valid with "J".
    if (!trimmed(def->get(OD::file)).empty() && !formAlias.empty()) {
        def->set(OD::INdexArr, PrGetIndex(def->get(OD::file)));
        InAlias in(formAlias);
        def->set(OD::LAstindex, fieldOr("LASTINDEX"));
        if (trimmed(fieldOr("ISDEFINDEX")) == "J")
            def->set(OD::DefIndex, fieldOr("DEFINDEX"));
    }

    if (!trimmed(def->get(OD::Profil)).empty()) {
        const Value criteria = PrGetSelekt(def->get(OD::Profil), def->get(OD::Alias));
        def->set(OD::selectArrVorgabe, criteria);
        if (criteria.isArray())
            for (const Value& c : criteria.asArray().items) {
                if (!c.isArray() || c.arrayLen() < 1)
                    continue;
                const std::string label = c[0].toStr();
                // The first six characters, the length of "S_txt_" and "S_var_", are cut off so
                // that label and value share the rest of the name. PrSelektVarName must return at
                // least six characters, as substr throws on a shorter text.
                const std::string name = PrSelektVarName(label).substr(6);
                DefLLVar(job, "S_txt_" + name, Value(label));
                DefLLVar(job, "S_var_" + name, Value(""));
            }
    }

    ctx.ZemClearEvent();
    ctx.ZemEndWait(waitWindow);
    return jobValue;
}

void registerOutInitFunctions()
{
    xb::registerFunction("PrLLOutinit", [](Args a) {
        // A missing read argument means true, and a kind that is no string means "L". A first
        // argument that is no output definition becomes a null reference, for which PrLLOutinit
        // returns NIL.
        const Value kind = xb::arg(a, 2), over = xb::arg(a, 3);
        return PrLLOutinit(ZemOutputDef::of(xb::arg(a, 0)), xb::arg(a, 1).isNil() || xb::arg(a, 1).toBool(),
                           kind.isString() ? kind.asStr() : std::string("L"),
                           over.isString() ? over.asStr() : std::string());
    });
}

}  // namespace zem
