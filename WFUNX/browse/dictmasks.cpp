/*
 * Builds the list window of the data dictionary, its record mask and a button that starts an
 * external table editor. UtDBFile fills a list definition and hands it to openList with a
 * callback, which calls UtDbFileM for the record mask and then adds the button if there is a
 * browse. The mask name decides between data list and system list, and with it the title, the menu
 * and the rows that maskRows lays out. Both functions are also registered for calls by name with
 * untyped arguments.
 */
#include "WFUNX/browse/dictmasks.h"

#include "WFUNX/browse/listwindow.h"
#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/dictionary/dictionary.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/parampage.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/sizing.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/os/desktop.h"
#include "platform/tools/files.h"
#include "platform/value/block.h"
#include "platform/value/object.h"
#include "platform/value/text.h"

#include <cmath>
#include <fstream>

namespace zem {

using xb::arg;
using xb::Args;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;

namespace {

constexpr const char* kDataMask = "055";
constexpr int kDataBrowse = 55;
constexpr const char* kListRights = "0000621";
constexpr int kEditorBitmap = 17;
constexpr int kEditorGroup = 3;
constexpr double kLabelWidth = 115;
constexpr double kFieldX = 125;

std::string text(const Value& v, const char* fallback)
{
    // Anything but a string, and a string of blanks, gives the fallback; callers therefore never
    // get an empty name unless the fallback itself is empty.
    std::string s(xb::alltrim(v.isString() ? v.asStr() : std::string()));
    return s.empty() ? fallback : s;
}

// The record mask's rows from the top; a row whose field the dictionary table lacks is left out, and the
// system list leaves out the rows of data tables.
PageDef maskRows(const std::string& alias, bool system)
{
    using namespace pagerow;
    const dbe::WorkArea* wa = dbe::areaByAlias(alias);
    // Without a work area every test fails, so the optional rows drop out while the fixed ones are
    // still built.
    auto has = [wa](const char* f) { return wa && wa->fieldPos(f) > 0; };
    const bool data = !system;
    // A choice row of width 5; its picture "!" turns typed letters into capitals, matching the
    // capital codes offered.
    auto pick = [](const char* label, const char* f, std::vector<std::string> items) {
        PageRow r = combo(label, f, 5, std::move(items));
        r.pict = "!";
        return r;
    };
    PageDef p;
    p.bottomOffset = false;
    p.labelWidth = kLabelWidth;
    p.fieldX = kFieldX;
    // Rows are appended in the order of the calls, which is their order on screen. The row list is
    // built even when the condition is false, so a row that reads the table structure needs its
    // own test around the call.
    auto add = [&p](bool when, std::initializer_list<PageRow> rows) {
        if (when)
            p.rows.insert(p.rows.end(), rows);
    };
    add(true, {field("Datei :", "DBNAME", 8), pick("Datei-GEN : ", "GEN", {"@", "F", "I", "S", "X", "P"}),
               pick("Datei-Typ : ", "TYP", {"C", "D", "H", "P", "R"}), pick("Directory : ", "DIR", {"C", "D", "G", "M", "S"}),
               empty(), field("Feldname :", "FELDNAME", 10), pick("Typ : ", "FELDTYP", {"C", "D", "L", "M", "N"}),
               field("Länge :", "FELDLAENGE", 4, "999"), field("Dezimal :", "FELDDEZ", 4, "999"),
               field("Bezeichnung :", "BEZEICH", 50), field("Picture :", "PICTURE", 50), empty()});
    add(data, {field("Index-Name :", "INDNAME", 50), field("Index-Key :", "INDEXKEY", 50), empty()});
    add(has("NOTFOUND"), {field("Nicht gefunden :", "NOTFOUND", 50)});
    add(has("HELPTIP"), {field("Help Tip :", "HELPTIP", 50)});
    add(has("NOTWORD"), {checkBox("Keine Wordübergabe :", "NOTWORD")});
    add(has("CHECKED"), {checkBox("CheckBox Tabelle :", "CHECKED")});
    add(data, {field("Such-Funktion :", "FUNKTION", 50)});
    add(has("POSITION"), {field("Position :", "POSITION", 5)});
    add(data, {empty(), field("Pickup-Name :", "PICKNAME", 50), field("Picture :", "PICKPICT", 50), empty()});
    // The background colour: three numbers on one row.
    PageRow colours = field("Hintergrund :", "RED", 6, "99999");
    colours.field2 = "GREEN";
    colours.len2 = 6;
    colours.pict2 = "99999";
    colours.field3 = "BLUE";
    colours.len3 = 6;
    colours.pict3 = "99999";
    // RED alone is tested; GREEN, BLUE and BACKLOGIC are taken to be present together with it.
    add(has("RED"), {colours, field("wenn :", "BACKLOGIC", 150)});
    add(has("SEKUNDAER"), {field("Sekundär Index :", "SEKUNDAER", 150)});
    if (has("ADVICE")) {
        // The entry is as long as the field in the table. Field positions count from 1 and the
        // structure from 0, hence the minus 1; wa cannot be null here because has() found the
        // field through it.
        const int pos = wa->fieldPos("ADVICE");
        add(true, {field("Such-Vorschlag :", "ADVICE", wa->structure()[size_t(pos - 1)].len)});
    }
    add(true, {empty()});
    return p;
}

// The current dictionary record's table file: GenFname of Dbname, Dir and Typ as they stand.
std::string currentTableFile(const std::string& alias)
{
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    // No work area, or a pointer past the last record, means there is no file to name; the caller
    // then starts nothing.
    if (!wa || wa->eof())
        return {};
    auto field = [wa](const char* name) {
        // A field the dictionary lacks counts as an empty text, so GenFname still gets all three
        // parts.
        int pos = wa->fieldPos(name);
        return pos ? xb::trimBlanks(wa->fieldGet(pos).toStr()) : std::string();
    };
    return xb::trimBlanks(GenFname(field("DBNAME"), Value(field("DIR")), Value(field("TYP"))));
}

// The browse is read by its member names: the browse layer stands above the dictionary's windows.
void addEditorButton(XbpZemDialog& d, const Value& browse, const std::string& alias)
{
    const std::string editor = dictEditorProgram();
    if (editor.empty() || !ZemDef().getBool(ZD::IsAdmin) || !d.drawingArea())
        return;
    // The button goes 25 to the right of the browse's last one and 25 under the top edge: a last
    // position of 200 and an area 400 high give 225 and 375.
    const int x = int(xb::readMember(browse, "TBLastPushPos").toNum()) + 25;
    const int y = d.drawingArea()->currentSize().h - 25;
    auto button = ZemMaskButton(d, kEditorBitmap, "Editor", kEditorGroup, x, y,
                                Value(xb::makeBlock(
                                    [alias, editor](Args) {
                                        // The file is worked out at the click, not when the button
                                        // is made, so it belongs to the record the list stands on
                                        // at that moment.
                                        const std::string file = currentTableFile(alias);
                                        // No shell: the path is one argument whatever it holds.
                                        if (!file.empty())
                                            xb::os::runProgram({editor, file}, false);
                                        return Value();
                                    },
                                    "{|| RunShell(cFile, 'dbeditor.exe', .T.)}")));
    button->hide();
    button->show();
    // The button also joins the browse's list of added buttons; a browse without such a list still
    // gets the button in the window.
    if (const Value bar = xb::readMember(browse, "TBAddArr"); bar.isArray())
        bar.asArray().items.emplace_back(button);
}

}  // namespace

std::string dictEditorProgram()
{
    // The file is read anew on each call, so a change to it counts from the next list that is
    // opened. A missing or empty file gives an empty name, and lines after the first are ignored.
    std::ifstream in(xb::resolvePath(GenFname("DBEDITOR", Value("C"), Value("T"))));
    std::string line;
    if (!in || !std::getline(in, line))
        return {};
    return xb::trimBlanks(xb::alltrim(line));
}

void UtDbFileM(XbpZemDialog& list, const Value& browse, const std::string& mask, const std::string& aliasArg,
               const std::string& rights, bool system)
{
    OXA_PROC("UTDBFILEM");
    // An empty alias stands for the work area selected at the time of the call.
    const std::string alias = aliasArg.empty() ? dbe::Alias() : aliasArg;
    listwin::buildRecordMask(Value(list.self()), browse, Value(mask), alias, Value(rights), maskRows(alias, system));
}

void UtDBFile(const Value& maskArg, const Value& dictArg, const Value& browseArg)
{
    const std::string mask = text(maskArg, kDataMask);
    const std::string dict = text(dictArg, kDataDictionary);
    // Any mask name but "055" makes this the system list, even when the dictionary argument is
    // left at its default.
    const bool system = mask != kDataMask;
    // An alias of the list's own: the runs open the same dictionary under its default alias meanwhile.
    const std::string alias = "DICT" + mask, recordMask = mask + "M";
    // The definition holds plain character pointers into the strings above, so these must outlive
    // it; a temporary in their place would leave it dangling. For mask "060" the alias is DICT060
    // and the record mask 060M.
    const listwin::ListDef def{.function = "UTDBFILE", .table = dict.c_str(), .dir = "S", .alias = alias.c_str(),
                               .title = system ? "Systemdateien" : "Datendateien", .mask = mask.c_str(),
                               .browse = browseArg.isNumeric() ? int(browseArg.asNum()) : kDataBrowse,
                               .rightsKey = kListRights, .menu = system ? "041" : "040", .task = true,
                               .dictKind = "S", .marks = true, .statusRow = true, .windowMenu = false,
                               .recordMask = recordMask.c_str()};
    // The callback captures the locals by reference and may therefore run only while openList
    // itself is running.
    listwin::openList(def, Value(), [&](listwin::ListWindow& w) {
        UtDbFileM(*w.dialog, w.browse, recordMask, w.alias, w.rights.toStr(), system);
        // The record mask is built even without a browse; the button needs one, as its position
        // comes from there.
        if (w.browse.isObject())
            addEditorButton(*w.dialog, w.browse, w.alias);
    });
}

void registerDictMaskFunctions()
{
    xb::registerFunction("UTDBFILE", [](Args a) {
        UtDBFile(arg(a, 0), arg(a, 1), arg(a, 2));
        return Value();
    });
    xb::registerFunction("UTDBFILEM", [](Args a) {
        auto list = std::dynamic_pointer_cast<XbpZemDialog>(xbp::partFromValue(arg(a, 0)));
        // A first argument that is not a dialog makes the call do nothing; the result is NIL
        // either way.
        if (list)
            UtDbFileM(*list, arg(a, 1), arg(a, 2).toStr(), arg(a, 3).toStr(), arg(a, 4).toStr(), arg(a, 5).toBool());
        return Value();
    });
}

}  // namespace zem
