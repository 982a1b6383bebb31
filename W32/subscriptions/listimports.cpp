/*
 * Binds two subscriber list imports to one shared import frame. An ImportDef tells the frame how
 * to match, map and report rows, while a OneList holds what surrounds a run: mask, parameter
 * fields, question and texts. From the menu, control passes from the question to the dialog, whose
 * start callback reads the settings, runs the import and shows its protocol. The unattended path
 * goes from the settings straight to the run. Definitions and lists are function statics, so the
 * references held by window callbacks stay valid.
 */
#include "W32/subscriptions/listimports.h"

#include "W32/subscriptions/runwindow.h"
#include "W32/subscriptions/tables.h"
#include "WFUNX/mask/dispmess.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"

#include <map>

namespace w32::subscriptions {

namespace dbe = xb::dbe;
using xb::Value;

namespace {

using Put = std::function<void(const char*, const std::string&)>;

// Gives keys one form for comparison: " ab12 " becomes "AB12".
std::string upperTrim(const std::string& s) { return xb::upperUtf8(xb::trimBlanks(s)); }

// Returned by value, so each import adds its own settings to a separate copy.
ImportDef commonDef()
{
    ImportDef d;
    d.columnsRead = 15;
    d.key = [](const ImportRow& r) { return upperTrim(r.at(1)); };
    // Only the stored side is normalised here; the key must already have come through d.key.
    // Stored "ab12 " confirms "AB12", but "1234" does not confirm "123".
    d.confirmed = [](const std::string& stored, const std::string& key) { return upperTrim(stored) == key; };
    d.lateAction = true;
    return d;
}

// What differs between the two imports around the frame.
struct OneList {
    // A function rather than the definition itself, so that the ImportDef is built on first use.
    const ImportDef& (*def)();
    const char* mask;
    const char* title;
    const char* groupField;
    const char* fileField;
    int question;
    const char* protocol;
    const char* listName;
    const char* reading;
    const char* rowStatus;
    std::vector<std::pair<std::string, std::string>> flags;
};

const OneList& trustees()
{
    static const OneList l{&trusteeImport, kTrusteeMask, "Vertrauensleute einlesen", "VGRUPPE", "VLW", kAskTrustees,
                           kTrusteeProtocol, "Vertrauensleute", "Einlesen Vertrauensleute ......",
                           "Vertrauensleute werden geprüft ", {}};
    return l;
}

const OneList& bpa()
{
    static const OneList l{&bpaImport, kBpaMask, "BPA Abo einlesen", "BPAGRUPPE", "BPALW", kAskBpa, kBpaProtocol,
                           "BPA", "Einlesen BPA ......", "BPA wird geprüft ", {{"FLAGKUNDE", "J"}}};
    return l;
}

// Without a parameter area the value is empty, so settings can still be built.
std::string valueOf(dbe::WorkArea* values, const char* field) { return values ? trimmed(*values, field) : ""; }

// Reads the parameter fields anew on each call, so the dialog's values must be saved before it is
// called.
ImportSettings settingsOf(const OneList& l)
{
    dbe::WorkArea* values = areaOf(xb::trimBlanks(zem::ZemDef().getStr(zem::ZD::ValAlias)));
    ImportList list;
    list.name = l.listName;
    list.group = valueOf(values, l.groupField);
    list.file = valueOf(values, l.fileField);
    list.reading = l.reading;
    // The callback owns a copy of this text and so doesn't depend on the OneList. Row 42 gives the
    // text, eight blanks, "42" and " ...".
    const std::string rowText = l.rowStatus;
    list.rowStatus = [rowText](int row, const std::string&) {
        return rowText + xb::padL(std::to_string(row), 10) + " ...";
    };
    list.newEntry = "Neuer Eintrag : ";
    list.flags = l.flags;
    ImportSettings s;
    s.lists = {list};
    s.article = valueOf(values, "AUTOASTIP");
    s.groupII = valueOf(values, "AUTOGII");
    s.groupIII = valueOf(values, "AUTOGIII");
    s.day = xb::Date::today();
    s.user = zem::ZemDef().getStr(zem::ZD::User);
    return s;
}

// One definition per mask, kept for the life of the program. Map entries don't move, so the
// reference stays good when another mask is added, and rows set earlier are still there on the
// next call.
RunWindowDef& dialogDef(const OneList& l)
{
    static std::map<std::string, RunWindowDef> defs;
    RunWindowDef& def = defs[l.mask];
    def.mask = l.mask;
    def.title = l.title;
    return def;
}

// Steps 4 to 21 once the dialog's values are saved.
void start(const OneList& l)
{
    ImportSettings s = settingsOf(l);
    // Comes before the progress message, so a refusal leaves nothing on screen to close.
    if (!importConfirmed(s))
        return;
    s.progress = zem::ZemDispMess(Value((*l.def)().progressCaption), Value());
    zem::ZemDispDetails(Value("Initialisierung ...."), s.progress);
    const bool done = runImport((*l.def)(), s);
    // Closed whether or not the run went through, and before the protocol appears.
    zem::ZemDispMessClose(s.progress);
    if (done)
        showImportProtocol(l.protocol, true);
}

void open(const OneList& l)
{
    // An open window skips the question and keeps its rows.
    if (RunWindow::of(l.mask)) {
        RunWindow::open(dialogDef(l), [&l](RunWindow&) { start(l); });  // brings it to the front
        return;
    }
    if (!zem::Mess_Jn(Value(l.question), false, Value(), true))
        return;
    RunWindowDef& def = dialogDef(l);
    // Assigned, not appended, so reopening doesn't double the rows and the groups are fetched
    // afresh.
    def.rows = {importGroupRow("Kunden-Grp. : ", l.groupField, importGroups()), importFileRow("Datei :", l.fileField)};
    RunWindow::open(def, [&l](RunWindow&) { start(l); });
}

// The run without dialog and questions over the settings stored (another process, a test, oxatool):
// true when it went through.
Value runUnattended(const OneList& l)
{
    // The settings are read inside the callback because they come from the parameter record. If
    // importCanStart refuses, runImport isn't called and the result is false.
    return Value(withParameterRecord([&l] {
        const ImportSettings s = settingsOf(l);
        return importCanStart(s) && runImport((*l.def)(), s);
    }));
}

}  // namespace

const ImportDef& trusteeImport()
{
    static const ImportDef def = [] {
        ImportDef d = commonDef();
        d.protocolFile = kTrusteeProtocol;
        d.heading = "Übernahme Vertrauensleute ";
        d.actionText = "Gelöschte Vertrauensleute ";
        d.missingStatus = "gelöschte Vertrauensleute werden geprüft......";
        d.progressCaption = "Einlesen Vertauensleute";
        // The number is sought with the blanks of its 8 characters: «123» does not find «1234».
        d.seekText = [](const std::string& key) { return xb::padR(key, kTrusteeKeyLength); };
        d.keyLimit = kTrusteeKeyLength;
        d.columns = [](const ImportRow& r, const Put& put) { importAddressColumns(r, put, false); };
        return d;
    }();
    return def;
}

const ImportDef& bpaImport()
{
    static const ImportDef def = [] {
        ImportDef d = commonDef();
        d.protocolFile = kBpaProtocol;
        d.heading = "Übernahme BPA ABO ";
        d.actionText = "Gelöschte BPA ";
        d.missingStatus = "gelöschte BPA wird geprüft......";
        d.progressCaption = "Einlesen BPA Abo";
        d.withinGroup = true;
        d.newGroups = [](xb::Date day) {
            // The year comes from the day passed in, padded to two digits: 2005 gives "BPA/FES05",
            // not "BPA/FES5".
            return std::make_pair(std::string("BPA"), "BPA/FES" + xb::padL(std::to_string(day.year() % 100), 2, "0"));
        };
        d.subscriptionStart = true;
        d.duplicateText = "Mögliche Dupletten BPA ";
        d.columns = [](const ImportRow& r, const Put& put) { importAddressColumns(r, put, true); };
        return d;
    }();
    return def;
}

ImportSettings trusteeSettings() { return settingsOf(trustees()); }
ImportSettings bpaSettings() { return settingsOf(bpa()); }

void UeVertrauen() { open(trustees()); }
void UeBPA() { open(bpa()); }

void registerListImportFunctions()
{
    // The menu functions return an empty Value even when the user declines; only the Run variants
    // below report success or failure.
    xb::registerFunction("UeVertrauen", [](xb::Args) {
        UeVertrauen();
        return Value();
    });
    xb::registerFunction("UeBPA", [](xb::Args) {
        UeBPA();
        return Value();
    });
    xb::registerFunction("UeVertrauenRun", [](xb::Args) { return runUnattended(trustees()); });
    xb::registerFunction("UeBPARun", [](xb::Args) { return runUnattended(bpa()); });
}

}  // namespace w32::subscriptions
