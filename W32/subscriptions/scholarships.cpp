/*
 * Feeds the shared import run with what is particular to scholarship holders: two lists, the
 * column rules and the texts. UeStip() asks, fills the dialog's rows and opens it; its start
 * button leads to start(), which reads the settings back from the parameter record, runs the
 * import and shows the protocol. runUnattended() takes the same settings and definition without
 * dialog or questions. Settings pass between dialog and run through the parameter record alone, so
 * the fields must be written before scholarshipSettings() is called.
 */
#include "W32/subscriptions/scholarships.h"

#include "W32/subscriptions/runwindow.h"
#include "W32/subscriptions/tables.h"
#include "WFUNX/mask/dispmess.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/helpinfo.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/collation.h"
#include "platform/value/object.h"
#include "platform/value/text.h"

namespace w32::subscriptions {

namespace dbe = xb::dbe;
using xb::Value;

namespace {

// Right-aligned in 10 characters, so row 42 becomes eight blanks and "42" and the status text
// keeps its length while the count grows.
std::string rowNumber(int row) { return xb::padL(std::to_string(row), 10); }

// The two lists differ in their texts and in the value written to AUSLAND. The home list's row
// status also names the key of the row, while the one for abroad ignores it.
ImportList list(bool abroad)
{
    ImportList l;
    l.name = abroad ? "Ausland" : "Inland";
    l.reading = abroad ? "Einlesen Ausland ......" : "Einlesen Inland ......";
    l.checking = abroad ? "Ausland wird geprüft......" : "";
    if (abroad)
        l.rowStatus = [](int row, const std::string&) { return "Ausland wird geprüft " + rowNumber(row) + " ..."; };
    else
        l.rowStatus = [](int row, const std::string& key) {
            return "Inland wird geprüft " + rowNumber(row) + " " + key + " ...";
        };
    l.newEntry = abroad ? "Neuer Eintrag Ausland : " : "Neuer Eintrag Inland : ";
    l.flags = {{"AUSLAND", abroad ? "J" : "N"}};
    return l;
}

// Without a parameter record every setting read through here is empty, so the caller needs no
// check of its own.
std::string valueOf(dbe::WorkArea* values, const char* field) { return values ? trimmed(*values, field) : ""; }

// Static because an open RunWindow keeps a pointer to its definition, which must therefore outlive
// the window.
RunWindowDef& dialogDef()
{
    // Opened from the address list, the dialog belongs to it.
    static RunWindowDef def{.mask = kScholarshipMask,
                            .title = "Stipendiaten einlesen",
                            .rows = {},
                            .owner = [] { return zem::MskGet(Value("2000")); }};
    return def;
}

// Rebuilds the rows for a new opening, with one list of groups serving both group rows. Not to be
// called while the window is open: RunWindow pairs these rows with its controls by index.
void fillDialog(RunWindowDef& def)
{
    const std::vector<std::string> groups = importGroups();
    def.rows = {importGroupRow("Inland-Grp. : ", "STIPIN", groups), importFileRow("Datei Inland :", "LWSTIPIN"),
                zem::pagerow::empty(), importGroupRow("Ausland-Grp. : ", "STIPAUS", groups),
                importFileRow("Datei Ausland :", "LWSTIPAUS")};
}

// Steps 4 to 21 once the dialog's values are saved.
void start(RunWindow&)
{
    // The window has written its fields before it calls this, so the record already holds what was
    // typed.
    ImportSettings s = scholarshipSettings();
    if (!importConfirmed(s))
        return;
    const Value owner = zem::MskGet(Value("2000"));
    s.progress = zem::ZemDispMess(Value("Einlesen Stipendianten"), owner.isObject() ? owner : Value());
    zem::ZemDispDetails(Value("Initialisierung ...."), s.progress);
    const bool done = runImport(scholarshipImport(), s);
    if (done)
        zem::ZemDispDetails(Value("Protokoll wird generiert ...."), s.progress);
    // Closed whether or not the run went through, and before the protocol appears.
    zem::ZemDispMessClose(s.progress);
    if (done)
        showImportProtocol(kScholarshipProtocol);
}

// The run without dialog and questions over the settings stored (another process, a test, oxatool):
// true when it went through.
Value runUnattended(xb::Args)
{
    // The settings are read inside the callback because they are found through ValAlias, which
    // withParameterRecord() may have to set first. importCanStart() takes the place of the
    // confirmation; when it refuses, nothing is run.
    return Value(withParameterRecord([] {
        const ImportSettings s = scholarshipSettings();
        return importCanStart(s) && runImport(scholarshipImport(), s);
    }));
}

}  // namespace

const ImportDef& scholarshipImport()
{
    static const ImportDef def = [] {
        ImportDef d;
        d.protocolFile = kScholarshipProtocol;
        d.heading = "Übernahme Stipendiaten ";
        d.actionText = "Gelöschte Stipendiaten ";
        d.missingStatus = "gelöschte Stipendiaten werden geprüft......";
        d.progressCaption = "Einlesen Stipendianten";
        d.columnsRead = 15;
        d.key = [](const ImportRow& r) { return xb::upperUtf8(xb::trimBlanks(r.at(1))); };
        // Only the stored number is folded here; the key must come from d.key, already trimmed and
        // in upper case. A stored "ab12" thus matches the key "AB12".
        d.confirmed = [](const std::string& stored, const std::string& key) {
            return xb::upperUtf8(xb::trimBlanks(stored)) == key;
        };
        d.columns = [](const ImportRow& r, const std::function<void(const char*, const std::string&)>& put) {
            importAddressColumns(r, put, false);
        };
        return d;
    }();
    return def;
}

// Leaves progress unset: start() adds it for the dialog run, and the unattended run goes without.
ImportSettings scholarshipSettings()
{
    dbe::WorkArea* values = areaOf(xb::trimBlanks(zem::ZemDef().getStr(zem::ZD::ValAlias)));
    ImportSettings s;
    ImportList home = list(false), abroad = list(true);
    home.group = valueOf(values, "STIPIN");
    home.file = valueOf(values, "LWSTIPIN");
    abroad.group = valueOf(values, "STIPAUS");
    abroad.file = valueOf(values, "LWSTIPAUS");
    s.lists = {home, abroad};
    s.article = valueOf(values, "AUTOASTIP");
    s.groupII = valueOf(values, "AUTOGII");
    s.groupIII = valueOf(values, "AUTOGIII");
    s.day = xb::Date::today();
    s.user = zem::ZemDef().getStr(zem::ZD::User);
    return s;
}

void UeStip()
{
    // An open window is only fronted: the question is not asked again and its rows are not
    // refilled under it.
    if (RunWindow::of(kScholarshipMask)) {
        RunWindow::open(dialogDef(), start);  // brings it to the front
        return;
    }
    if (!zem::Mess_Jn(Value(kAskScholarships), false, Value(), true))
        return;
    fillDialog(dialogDef());
    RunWindow::open(dialogDef(), start);
}

void registerScholarshipFunctions()
{
    xb::registerFunction("UeStip", [](xb::Args) {
        UeStip();
        return Value();
    });
    xb::registerFunction("UeStipRun", &runUnattended);
}

}  // namespace w32::subscriptions
