/*
 * Opens the windows in which dictionary records are listed and edited. UtDBFile opens the
 * dictionary under an alias of its own, builds the list dialog with its browse and calls
 * UtDbFileM, which builds the record mask for the same alias. The alias is what ties list, mask,
 * edits and editor button to one work area, and stored callbacks keep it by name rather than
 * holding the area. layRows chooses the rows by the kind of mask and by the fields the open
 * dictionary has.
 */
#include "WFUNX/dictionary/dictmasks.h"

#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/dictionary/dictionary.h"
#include "WFUNX/mask/browsemask.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/opening.h"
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
constexpr double kLabelX = 5;
constexpr double kLabelWidth = 115;
constexpr double kFieldX = 125;

// A value that is no string, or one of blanks only, gives the fallback, so UTDBFILE can be called
// without arguments.
std::string text(const Value& v, const char* fallback)
{
    std::string s(xb::alltrim(v.isString() ? v.asStr() : std::string()));
    return s.empty() ? fallback : s;
}

// The record mask's layout, kept in one place: rows are placed from the bottom up.
class MaskRows {
public:
    // An alias without a work area leaves wa_ null; has then answers false and fieldLength 0, so
    // the optional rows drop out.
    MaskRows(XbpZemStatic& grp, const std::string& alias) : grp_(grp), alias_(alias)
    {
        if (dbe::WorkArea* wa = dbe::areaByAlias(alias))
            wa_ = wa;
    }
    bool has(const char* field) const { return wa_ && wa_->fieldPos(field) > 0; }
    void label(const char* caption)
    {
        GrpTxtPos(grp_, {.titel = Value(caption), .x = Value(kLabelX), .lx = Value(kLabelWidth)});
    }
    std::shared_ptr<XbpGet> edit(const char* caption, const char* field, int len, const char* pict = "")
    {
        label(caption);
        return GrpFieldPos(grp_, {.field = bound(field), .x = Value(kFieldX), .len = Value(len), .pict = Value(pict)});
    }
    void combo(const char* caption, const char* field, std::initializer_list<const char*> choices)
    {
        label(caption);
        std::vector<Value> items;
        for (const char* c : choices)
            items.emplace_back(c);
        GrpComboBox(grp_, {.field = bound(field), .x = Value(kFieldX), .len = Value(5), .pict = Value("!"),
                           .vorgabe = Value::array(std::move(items))});
    }
    void check(const char* caption, const char* field)
    {
        label(caption);
        GrpCBoxPos(grp_, {.field = bound(field), .x = Value(kFieldX)});
    }
    // Three edits on one row (the background colour).
    void colours()
    {
        label("Hintergrund :");
        // The height is read once, from the active cursor or else the group's own offset, and
        // passed to each edit. That keeps the three side by side, at x 125, 200 and 275.
        const Value y = LayoutCursor::current() ? LayoutCursor::current()->V_y : grp_.Offset_Y;
        double x = kFieldX;
        for (const char* f : {"RED", "GREEN", "BLUE"}) {
            GrpFieldPos(grp_, {.field = bound(f), .x = Value(x), .y = y, .len = Value(6), .pict = Value("99999")});
            x += 75;
        }
    }
    void emptyRow() { grp_.NewRow(); }
    int fieldLength(const char* field) const
    {
        int pos = wa_ ? wa_->fieldPos(field) : 0;
        // Field positions count from 1 and the structure from 0, so the field at position 3 is
        // entry 2.
        return pos ? wa_->structure()[size_t(pos - 1)].len : 0;
    }

private:
    // Edits are bound by text, not by position: alias DICT055 and field GEN give "DICT055->GEN".
    Value bound(const char* field) const { return Value(alias_ + "->" + field); }
    XbpZemStatic& grp_;
    std::string alias_;
    dbe::WorkArea* wa_ = nullptr;
};

// The rows top to bottom are laid out bottom to top, so the list below runs backwards through the rows.
std::shared_ptr<XbpGet> layRows(XbpZemStatic& grp, const std::string& alias, bool system)
{
    MaskRows r(grp, alias);
    // Rows under data depend on the mask, rows under has on the fields really present. A row for a
    // field that some dictionaries lack needs one of the two tests.
    const bool data = !system;
    r.label("");
    r.emptyRow();
    if (r.has("ADVICE"))
        r.edit("Such-Vorschlag :", "ADVICE", r.fieldLength("ADVICE"));
    if (r.has("SEKUNDAER"))
        r.edit("Sekundär Index :", "SEKUNDAER", 150);
    // RED stands for the whole colour group: BACKLOGIC, GREEN and BLUE are bound without a test of
    // their own. BACKLOGIC is laid first and so stands below the colours.
    if (r.has("RED")) {
        r.edit("wenn :", "BACKLOGIC", 150);
        r.colours();
    }
    if (data) {
        r.emptyRow();
        r.edit("Picture :", "PICKPICT", 50);
        r.edit("Pickup-Name :", "PICKNAME", 50);
        r.emptyRow();
    }
    if (r.has("POSITION"))
        r.edit("Position :", "POSITION", 5);
    if (data)
        r.edit("Such-Funktion :", "FUNKTION", 50);
    if (r.has("CHECKED"))
        r.check("CheckBox Tabelle :", "CHECKED");
    if (r.has("NOTWORD"))
        r.check("Keine Wordübergabe :", "NOTWORD");
    if (r.has("HELPTIP"))
        r.edit("Help Tip :", "HELPTIP", 50);
    if (r.has("NOTFOUND"))
        r.edit("Nicht gefunden :", "NOTFOUND", 50);
    if (data) {
        r.emptyRow();
        r.edit("Index-Key :", "INDEXKEY", 50);
        r.edit("Index-Name :", "INDNAME", 50);
    }
    r.emptyRow();
    r.edit("Picture :", "PICTURE", 50);
    r.edit("Bezeichnung :", "BEZEICH", 50);
    r.edit("Dezimal :", "FELDDEZ", 4, "999");
    r.edit("Länge :", "FELDLAENGE", 4, "999");
    r.combo("Typ : ", "FELDTYP", {"C", "D", "L", "M", "N"});
    r.edit("Feldname :", "FELDNAME", 10);
    r.emptyRow();
    r.combo("Directory : ", "DIR", {"C", "D", "G", "M", "S"});
    r.combo("Datei-Typ : ", "TYP", {"C", "D", "H", "P", "R"});
    r.combo("Datei-GEN : ", "GEN", {"@", "F", "I", "S", "X", "P"});
    // Laid last and therefore the top row; its edit is handed back so that the mask can start with
    // the focus there.
    return r.edit("Datei :", "DBNAME", 8);
}

// The current dictionary record's table file: GenFname of Dbname, Dir and Typ as they stand.
std::string currentTableFile(const std::string& alias)
{
    // An alias closed in the meantime, or an area past its last record, gives an empty path, and
    // the button then starts nothing. Blank Dir and Typ are not replaced by "M" and "D" as
    // readDictTable does.
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    if (!wa || wa->eof())
        return {};
    auto field = [wa](const char* name) {
        int pos = wa->fieldPos(name);
        return pos ? xb::trimBlanks(wa->fieldGet(pos).toStr()) : std::string();
    };
    return xb::trimBlanks(GenFname(field("DBNAME"), Value(field("DIR")), Value(field("TYP"))));
}

void addEditorButton(XbpZemDialog& d, XbpZemBrowse& browse, const std::string& alias)
{
    const std::string editor = dictEditorProgram();
    // The button appears only for an administrator and only when an editor is configured; the
    // drawing area is needed to place it.
    if (editor.empty() || !ZemDef().getBool(ZD::IsAdmin) || !d.drawingArea())
        return;
    // Placed 25 to the right of the last button position. Heights count from the bottom, so a
    // drawing area 400 high gives y 375, near its upper edge.
    const int x = int(browse.m(TB::TBLastPushPos).toNum()) + 25;
    const int y = d.drawingArea()->currentSize().h - 25;
    auto button = ZemMaskButton(d, kEditorBitmap, "Editor", kEditorGroup, x, y,
                                Value(xb::makeBlock(
                                    [alias, editor](Args) {
                                        // Worked out at the click, not when the button is made, so
                                        // it follows the record the area stands on at that moment.
                                        const std::string file = currentTableFile(alias);
                                        // No shell: the path is one argument whatever it holds.
                                        if (!file.empty())
                                            xb::os::runProgram({editor, file}, false);
                                        return Value();
                                    },
                                    "{|| RunShell(cFile, 'dbeditor.exe', .T.)}")));
    button->hide();
    button->show();
    browse.m(TB::TBAddArr).asArray().items.emplace_back(button);
}

}  // namespace

// Only the first line of the file counts, and it is used whole as the program, so arguments cannot
// be added there. A missing or empty file gives an empty string, which addEditorButton takes as no
// editor.
std::string dictEditorProgram()
{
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
    // Without an alias the current work area is used, so such a caller must have selected the
    // dictionary beforehand.
    const std::string alias = aliasArg.empty() ? dbe::Alias() : aliasArg;
    GuiOpen o;
    o.titel = Value("Maske " + list.title);
    o.task = Value(false);
    o.disp = Value(false);
    o.profil = Value(mask);
    o.pobj = Value(list.self());
    auto d = GuiStdOPen(o);
    // The mask takes over what UtDBFile put into the list: the record number twice, then the
    // alias.
    d->cargo = list.cargo;
    auto area = d->drawingArea();
    GroupArgs g;
    g.owner = Value(area);
    g.x = Value(area->currentPos().x);
    g.y = Value(area->currentPos().y);
    g.lx = Value(area->currentSize().w);
    g.ly = Value(area->currentSize().h);
    g.maske = Value(mask);
    auto grp = GrpStdOPen(g);
    std::shared_ptr<XbpGet> first;
    double top = 0;
    {
        // The cursor has to exist while layRows runs, since the rows take their height from it,
        // and top must be read before the block ends.
        LayoutCursor cursor;
        cursor.V_y = ZemDef().fs(fs::LabelColumn);
        first = layRows(*grp, alias, system);
        // The height the rows need is the cursor's last position plus one row. With a position of
        // 520, a row height of 22 and a group 500 high, 42 are missing.
        top = cursor.V_y.toNum() + ZemDef().fs(fs::RowHeight).toNum();
    }
    // Rows are placed upward from the bottom: a window lower than its rows grows to show the top ones
    // (the sizing below only shrinks).
    if (const int missing = int(std::lround(top)) - grp->currentSize().h; missing > 0) {
        // Window and group grow by the same amount; the group got its size from the drawing area
        // earlier and is set here separately.
        const xbp::XbSize size = d->currentSize();
        d->setSize({size.w, size.h + missing});
        grp->setSize({grp->currentSize().w, grp->currentSize().h + missing});
    }
    ZemSizeWindow(*d);
    auto ctrl = std::make_shared<XbpGetController>();
    ctrl->init(d);
    ctrl->create(d);
    ZemMskNew(*d, Value(ctrl), Value(true), Value(rights), Value(alias), browse, Value(list.self()));
    if (first) {
        first->setInputFocus();
        // The same edit is also recorded under the mask's name as its first one.
        MskSetFirstget(Value(mask), Value(first));
    }
}

void UtDBFile(const Value& maskArg, const Value& dictArg, const Value& browseArg)
{
    OXA_PROC("UTDBFILE");
    const std::string mask = text(maskArg, kDataMask);
    const std::string dict = text(dictArg, kDataDictionary);
    const Value browseNr = browseArg.isNumeric() ? browseArg : Value(kDataBrowse);
    // One window per mask: a second call brings the open one to the front. A mask that is
    // registered but yields no window part also ends the call, before the dictionary is opened
    // again.
    if (ZemMasken::find(Value(mask))) {
        if (auto open = xbp::partFromValue(MskGet(Value(mask)))) {
            xbp::setAppFocus(open);
            open->show();
        }
        return;
    }
    // An alias of the list's own: the runs open the same dictionary under its default alias meanwhile.
    if (!NeUse(Value(dict), Value("DICT" + mask), Value("S")))
        return;
    // Read back from the area just opened instead of being put together again, so everything below
    // uses the alias really given.
    const std::string alias = dbe::Alias();
    dbe::DbGoTop();
    // The mask decides this, not the dictionary passed: every mask other than "055" gets the
    // system title, menu and rows.
    const bool system = mask != kDataMask;
    // Tested before any window exists, so that leaving here has no dialog to undo.
    if (NeUseError()) {
        NeUse(Value(), Value(alias));
        return;
    }
    // Fetched once and handed to both the list and the mask, so the two work with the same rights.
    const std::string rights = GetKeyRights(kListRights);
    GuiOpen o;
    o.titel = Value(system ? "Systemdateien" : "Datendateien");
    o.task = Value(true);
    o.disp = Value(false);
    o.profil = Value(mask);
    o.menu = Value::array({Value(system ? "041" : "040")});
    o.fenster = Value(false);
    o.ualias = Value(alias);
    auto d = GuiStdOPen(o);
    // The number of the first record after DbGoTop, or 0 if the alias has no area; both record
    // entries start with it.
    const double recno = double(dbe::areaByAlias(alias) ? dbe::areaByAlias(alias)->recNo() : 0);
    d->cargo = Value::array({Value(recno), Value(recno), Value(alias)});
    ZemGenStatusRow(*d, browseNr);
    // The dialog stores this callback itself. A shared pointer in it would make the dialog own
    // itself and never be released.
    std::weak_ptr<XbpZemDialog> weak = d;
    d->setSlot("close", [weak, alias, browseNr](const Value&, const Value&, xbp::XbpPart&) {
        if (auto w = weak.lock())
            ZemClose(*w, Value::array({Value(alias)}), browseNr);
        return Value();
    });
    ZemMskNew(*d);
    TbNewArgs a;
    a.tbProNr = browseNr;
    a.alias = Value(alias);
    a.file = Value(dict);
    // Mask "055" has the record mask "055M". The same name goes to UtDbFileM below, and the two
    // must stay equal for the browse to name the right mask.
    a.maske = Value(mask + "M");
    a.rights = Value(rights);
    a.selectArr = Value::array();
    a.sub = Value("S");
    const Value browseValue = ZemTbNew(*d, a);
    auto browse = XbpZemBrowse::of(browseValue);
    // Comes after ZemTbNew because the mask is given the browse value.
    UtDbFileM(*d, browseValue, mask + "M", alias, rights, system);
    if (browse) {
        browse->TBShowAtStart();
        addEditorButton(*d, *browse, alias);
    }
    // Shown last, once browse, mask and button are in place.
    d->show();
}

void registerDictMaskFunctions()
{
    xb::registerFunction("UTDBFILE", [](Args a) {
        UtDBFile(arg(a, 0), arg(a, 1), arg(a, 2));
        return Value();
    });
    xb::registerFunction("UTDBFILEM", [](Args a) {
        // A first argument that is no dialog makes the call do nothing, without raising an error.
        auto list = std::dynamic_pointer_cast<XbpZemDialog>(xbp::partFromValue(arg(a, 0)));
        if (list)
            UtDbFileM(*list, arg(a, 1), arg(a, 2).toStr(), arg(a, 3).toStr(), arg(a, 4).toStr(), arg(a, 5).toBool());
        return Value();
    });
}

}  // namespace zem
