/*
 * Builds the record mask of an address with pages for general data, customer, author and supplier,
 * and keeps the role flags in step with those pages. AdressenM runs the whole construction: it
 * creates and lays the pages, adds checks and buttons, then attaches the blocks that refresh the
 * display. The pages and role boxes are held in one shared state that is reset for each mask. A
 * click on a role box saves the flags through PAveSaveadrFlags, which then has PAveGetadrStatus
 * read them back and enable or disable the pages. Changing pages goes through PAveChoiceAdrtAb.
 */
#include "W32/addresses/addressmask.h"

#include "WFUNX/browse/listwindow.h"
#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/parampage.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/tabpages.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/windowhelpers.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/codepage.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"

#include <functional>
#include <tuple>
#include <vector>

namespace w32::addresses {

using namespace zem;
using namespace zem::listwin;
using xb::Args;
namespace xbp = xb::xbp;
namespace xbe = xb::xbe;
namespace dbe = xb::dbe;

namespace {

constexpr const char* kRecordMask = "2000M";
constexpr const char* kCustomerMenu = "7020108";
constexpr const char* kSupplierMenu = "7020109";
constexpr const char* kOptionsTip = "Optionen/Eigenschaften   ALT+O";
// The button row: one step per button, 25 pixels below the drawing area's top edge.
constexpr int kButtonStep = 25;
// The list whose current address the status letter is asked for.
constexpr int kAddressBrowse = 2000;

// The letter is the key under which a page is found again; the caption is what its header shows.
struct TabKind {
    const char* letter;
    const char* caption;
};
// The order must be that of the vector from tabRows, because AdressenM pairs the two by index and
// also picks the options menu by it.
constexpr TabKind kTabs[] = {{"G", "Anschrift/Telefon"}, {"K", "Kunde"}, {"A", "Autor"}, {"L", "Lieferant"}};

// The role boxes and the pages they enable; only one address record mask is served at a time.
struct MaskState {
    // Weak references: the state must not keep a closed mask's controls alive, so each use locks
    // them first and copes with an empty result.
    std::vector<std::pair<std::string, std::weak_ptr<XbpZemTabPage>>> tabs;
    std::weak_ptr<xbp::XbpSelectable> customer, supplier, author, other;
};
MaskState& state()
{
    static MaskState s;
    return s;
}

// Gives null both for a letter without a page and for a page that is already gone; callers need
// not tell the two apart.
std::shared_ptr<XbpZemTabPage> page(const std::string& letter)
{
    for (const auto& [l, p] : state().tabs)
        if (l == letter)
            return p.lock();
    return nullptr;
}

std::string textOf(const Value& v) { return xb::trimBlanks(v.toStr()); }

// An element of the context's code lists (1-based) as combo box entries.
std::vector<std::string> entries(const Value& list)
{
    std::vector<std::string> out;
    // An entry that is itself an array contributes its first element, a plain entry its own text.
    // Anything but an array gives an empty list.
    if (list.isArray())
        for (const Value& v : list.asArray().items)
            out.push_back(v.isArray() && v.arrayLen() > 0 ? v[0].toStr() : v.toStr());
    return out;
}
std::vector<std::string> appList(size_t n)
{
    // n counts from 1, so appList(4) reads lists[3]. If the context holds fewer lists, the combo
    // box simply gets no entries.
    const Value lists = ZemDef().get(ZD::ZemAppArray);
    return entries(lists.isArray() && lists.arrayLen() >= n ? lists[n - 1] : Value());
}

// A name and its telephone number on one row: the name shows 20 of its characters (and scrolls), so that
// the number beside it stays inside the page.
PageRow shownPair(const char* label, const char* name, const char* phone)
{
    PageRow r = pagerow::pair(label, name, 0, phone, 0);
    r.shown = 20;
    return r;
}

// The four pages from the top, as the user sees them. Customer numbers and supplier numbers are edited no
// wider than they are stored, so that what the check looked at is what is saved.
std::vector<TabDef> tabRows()
{
    using namespace zem::pagerow;
    // Read anew for each mask rather than kept in a static, so changed code lists show up the next
    // time the mask is built.
    const std::vector<std::string> groups = appList(4), prices = appList(3), accounts = appList(2);
    // The two double check box rows on the right name no field. takeRoleBoxes picks them up by
    // position (customer, supplier, other, author), so moving them, or putting another such row
    // before them, changes which flag a box writes. The status row is found later as the text row
    // of the right column.
    TabDef general{
        .caption = kTabs[0].caption,
        .rows = {field("Kürzel :", "GESCHLECHT", 2, "!"),
                 field("Anrede :", "ANREDE", 0),
                 field("Titel :", "TITEL", 0),
                 field("Vorname :", "VORNAME", 0),
                 field("Name :", "NAME", 0),
                 field("Zusatz :", "ZUSATZ", 30),
                 field(": ", "ZUSATZII", 30),
                 field(": ", "ZUSATZIII", 30),
                 field(": ", "ZUSATZIV", 30),
                 field("Strasse : ", "STRASSE", 30),
                 field("PLZ : ", "PLZ", 8),
                 field("Ort : ", "ORT", 30),
                 comboOfKind("Land : ", "LCODE", 30, 1),
                 empty(),
                 linked("Telefon :", "TELEFON", 0, LabelLink::Telephone),
                 linked("Funktelefon :", "TELEFON_A", 0, LabelLink::Telephone),
                 field("Telefax :", "TELEFAX", 0),
                 empty(),
                 linked("E-Mail : ", "EMAIL", 50, LabelLink::Email),
                 linked("WWW : ", "WWW", 50, LabelLink::Web),
                 empty(),
                 field("Bemerkung : ", "BEMERK", 50),
                 field("Merkmal : ", "MERKMAL", 50)},
        .right = {text("Status :", 4),
                  empty(),
                  empty(),
                  checkBoxes("Kunde : ", "", "Lieferant : ", ""),
                  checkBoxes("Sonstige Adresse : ", "", "Autor : ", ""),
                  empty(),
                  checkBox("FES Kunde :", "FESKUNDE"),
                  field("Letzter Kontakt :", "KONTAKT", 10, "99.99.9999"),
                  empty(),
                  field("Abo Rabatt :", "ABORABATT", 6, "@Z 99.99%"),
                  empty(),
                  checkBox("Mehrwert-Steuer : ", "MITMWST"),
                  field("USt.-Id-Nr.:", "USTIDNR", 0),
                  combo("Land (I/E/D) :", "EG", 15, {"I ", "E ", "D "}),
                  empty(),
                  field("VerkehrsNr. :", "VERKEHRSNR", 0),
                  checkBox("Ausland Stip.:", "AUSLAND"),
                  field("Stip-Nr. :", "STIPNR", 0),
                  empty(),
                  field("Notiz :", "NOTIZ1", 0),
                  field("Notiz II. :", "NOTIZ2", 0)},
        .share = 65};
    // The customer number is limited to 5 characters here, while checkNumbers pads its search key
    // to 7.
    TabDef customer{.caption = kTabs[1].caption,
                    .rows = {checkBox("gesperrt :", "GESPERRTF"),
                             date("am : ", "GESPERRT"),
                             field("Begründung :", "GESPERRTB", 0),
                             empty(),
                             field("Kunden-Nr. :", "KUNR", 5),
                             empty(),
                             checkBox("Rechnung :", "RG"),
                             checkBox("Fibu :", "FIBU"),
                             field("Debitor :", "DEBKONTO", 0),
                             combo("Erlöskonto :", "AERLKTO", 15, accounts),
                             combo("Lager :", "LAGER", 15, entries(ZemDef().get(ZD::ZemDummy1))),
                             empty(),
                             combo("Kunden-Grp. : ", "GRUPPE", 15, groups),
                             combo("Gruppe II.: ", "GRUPPE2", 15, groups),
                             empty(),
                             combo("Preisliste : ", "PGRUPPE", 15, prices),
                             field("Rabatt : ", "RABPCT", 8, "@Z 9,999.99%"),
                             empty(),
                             field("letzte Mahnung am :", "LMAHNDAT", 10),
                             checkBox("Mahngebühren :", "MAHNGEB"),
                             checkBox("Mahnsperre :", "MAHNSPERRE"),
                             checkBox("Lastschrift :", "LS"),
                             empty(),
                             shownPair("A-Partner/Telefon :", "A_PARTNER", "DURCHWAHL"),
                             shownPair("Betreuer/Telefon :", "BETREUER", "BETREUERT")},
                    .right = {memo("Notizen : ", "TEXTK", 60, 10)},
                    .share = 50,
                    .options = kCustomerMenu};
    // Shares the customer menu; AdressenM hands the author page the same menu object as the
    // customer page.
    TabDef author{.caption = kTabs[2].caption,
                  .rows = {field("Autoren-Nr. :", "ANR", 5, "99999"), field("MwSt-Satz :", "MWST_SATZ", 2, "99"),
                           checkBox("MwSt. :", "MWST"), field("Steuer-Nr. :", "STEUERNR", 0), empty(),
                           memo("Notizen : ", "TEXTA", 75, 12)},
                  .share = 100,
                  .options = kCustomerMenu};
    // The width of 5 for the supplier number matches the 5 characters to which its search key is
    // padded in checkNumbers.
    TabDef supplier{.caption = kTabs[3].caption,
                    .rows = {field("Lieferanten-Nr. :", "LNR", 5),
                             empty(),
                             field("Kunden-Nr. :", "LKUNR", 12),
                             field("Gruppe :", "LGRUPPE", 12),
                             empty(),
                             field("Skonto 1 : ", "LSKTO1PCT", 8, "@Z 9,999.99%"),
                             field("Tage : ", "LSKTO1TAGE", 3, "@Z 999"),
                             field("Netto : ", "LZLGTAGE", 3, "@Z 999"),
                             checkBox("MwSt.   :", "LMWST"),
                             empty(),
                             shownPair("A-Partner/Telefon :", "LA_PARTNER", "LDURCHWAHL"),
                             shownPair("Betreuer/Telefon :", "LBETREUER", "LBETREUERT"),
                             empty(),
                             field("Bemerkung :", "LBEMERK", 40),
                             memo("Notizen : ", "LTEXT", 75, 7)},
                    .share = 100,
                    .options = kSupplierMenu};
    return {general, customer, author, supplier};
}

// The options menu of that number from table Menu, handed back instead of being added to a bar.
Value optionsMenu(XbpZemDialog& d, const char* head)
{
    // The tenth argument goes in as true and is read back afterwards: the menu object is expected
    // in its place. If MenuCreate is not registered, true is still there, which is no object, and
    // the result is NIL.
    std::vector<Value> args(10);
    args[0] = Value(d.self());
    args[1] = Value(head);
    args[8] = Value(d.self());
    args[9] = Value(true);
    xb::callIfRegistered("MenuCreate", Args(args));
    return args[9].isObject() ? args[9] : Value();
}

std::shared_ptr<XbpGet> getOf(XbpZemDialog& d, const std::string& alias, const char* field)
{
    // A control is found under the name alias->FIELD, so the field name has to be spelled as in
    // the page rows. The result is null when the page has no such control.
    return XbpGet::of(Value(controlOf(*d.drawingArea(), alias + "->" + field)));
}

// The valid action of a number field: an empty entry passes; otherwise the key of the typed number must
// not be another address's in that order (the record's own key passes). A refusal keeps the number
// marked in the field.
Value uniqueNumber(const std::string& alias, const char* order, int message,
                   std::function<std::string(const std::string& buffer)> key)
{
    return Value(xb::makeBlock(
        [alias, order, message, key](Args a) {
            auto get = XbpGet::of(xb::arg(a, 0));
            if (!get)
                return Value(true);
            // The check looks at what is typed in the control, not at the stored field.
            const std::string buffer = get->editBuffer();
            // Addresses without a number are allowed, in any quantity, so a blank entry is not
            // looked up at all.
            if (xb::trimBlanks(buffer).empty())
                return Value(true);
            if (InUnique(Value(key(buffer)), Value(alias), Value(message), Value(), Value(order)))
                return Value(true);
            get->home();
            // Marks the whole text, from 1 to one past its last character: five characters give 1
            // to 6. The length is counted in characters, not bytes, so umlauts do not stretch the
            // mark.
            get->setMarked(1, int(xb::utf8Length(get->editBuffer())) + 1);
            return Value(false);
        },
        std::string("{|oGet| Empty(oGet:editBuffer()) .or. InUnique(..., '") + order + "')}"));
}

void checkNumbers(XbpZemDialog& d, const std::string& alias)
{
    // One number field with the index order it is searched in, the message for a number already
    // taken, and the function that turns the typed text into a search key.
    struct Check {
        const char* field;
        const char* order;
        int message;
        std::string (*key)(const std::string&);
    };
    // Each key is brought to the fixed form used for searching that order. A customer number
    // "ab12" becomes "AB12" and three blanks, 7 characters in all; a supplier number "123" becomes
    // "J123" and two blanks, the letter plus 5. Changing a width or the leading letter here
    // without the order would make the check miss existing numbers.
    static const Check kChecks[] = {
        {"KUNR", "AKUNR", kCustomerNumberTaken, [](const std::string& b) { return xb::padR(xb::upperUtf8(b), 7); }},
        {"DEBKONTO", "ADRDEBKT", kDebtorAccountTaken, [](const std::string& b) { return xb::padR(xb::trimBlanks(b), 7); }},
        {"LNR", "ADRFLAGL", kSupplierNumberTaken,
         [](const std::string& b) { return "J" + xb::padR(xb::trimBlanks(b), 5); }},
    };
    // Fields the mask does not show are passed over.
    for (const Check& c : kChecks)
        if (auto get = getOf(d, alias, c.field))
            get->m(GM::postBlock) = uniqueNumber(alias, c.order, c.message, c.key);
}

// The warehouse is a number; the combo box shows it as text ("0" to "4") and stores the number before "-".
Value warehouseLink(const std::string& alias)
{
    // One block for both directions: called without a value or with NIL it reads the field as
    // text, called with a value it stores it.
    return Value(xb::makeBlock(
        [alias](Args a) {
            if (a.empty() || a[0].isNil())
                return Value(std::string(xb::alltrim(xb::xbStr(fieldOf(alias, "LAGER")))));
            const std::string text = a[0].toStr();
            // Only the part before the first "-" counts, so "3-Halle" stores 3. Without a "-" the
            // search gives npos, substr takes the whole text, and "4" stores 4.
            putField(alias, "LAGER", xb::xbVal(text.substr(0, text.find('-'))));
            return a[0];
        },
        "{|L_b| iif(L_b == NIL, AllTrim(Str(Lager)), Lager := Val(BeforAtNum('-', L_b)))}"));
}

// The controls the mask treats itself beyond binding and checks.
struct Built {
    // Lives only while the mask is being built; addDisplayBlocks turns its pointers into weak ones
    // for the blocks that stay.
    std::shared_ptr<xbp::XbpStatic> status;
    std::shared_ptr<XbpGet> note1, note2;
};

void finishFields(XbpZemDialog& d, const std::string& alias, Built& built)
{
    checkNumbers(d, alias);
    if (auto plz = getOf(d, alias, "PLZ")) {
        // Held weakly, because the block sits in one control of the window and should not keep
        // another one alive after closing.
        std::weak_ptr<XbpGet> town = getOf(d, alias, "ORT");
        plz->m(GM::postBlock) = Value(xb::makeBlock(
            [alias, town](Args a) {
                if (auto t = town.lock(); t && xb::isFunctionRegistered("Adrgetort")) {
                    Value args[] = {xb::arg(a, 0), Value(alias), Value(t)};
                    xb::callFunction("Adrgetort", Args(args));
                }
                // The postal code is never refused: the lookup may help with the town, but an
                // unknown code or a missing function does not stop the entry.
                return Value(true);
            },
            "{|oGet| Adrgetort(oGet, cAlias, oOrt)}"));
    }
    // A pre-block that answers false keeps the cursor out of the last contact date, which is shown
    // but not typed.
    if (auto contact = getOf(d, alias, "KONTAKT"))
        contact->m(GM::preBlock) = Value(xb::makeBlock([](Args) { return Value(false); }, "{|| .F.}"));
    // Replaces the direct link to the field, since the box works with text and LAGER is a number.
    if (auto store = std::dynamic_pointer_cast<XbpGetCombobox>(controlOf(*d.drawingArea(), alias + "->LAGER")))
        store->dataLink = warehouseLink(alias);
    built.note1 = getOf(d, alias, "NOTIZ1");
    built.note2 = getOf(d, alias, "NOTIZ2");
}

// The options button after the last button of the button row, kept in the row when the window resizes.
void addOptionsButton(XbpZemDialog& d)
{
    // ZemLastPushPos is where the next button goes. If it is not set there is no row to join, so
    // this has to run after the mask's own buttons exist.
    if (d.m(ZM::ZemLastPushPos).isNil() || !d.drawingArea())
        return;
    const int x = int(d.m(ZM::ZemLastPushPos).toNum());
    // The vertical position counts from the bottom: in a drawing area 600 high the button sits at
    // 575, 25 below the top edge.
    const int y = d.drawingArea()->currentSize().h - kButtonStep;
    auto button = ZemMaskButton(d, maskbmp::Options, kOptionsTip, xbe::GROUP_END, x, y,
                                ZemWindowBlock(d, "{|| oDlg:ZemMenueTabQuickStart(aMenu)}", [](XbpZemDialog& w, Args) {
                                    // This is only the starting action. PAveChoiceAdrtAb replaces
                                    // it with the menu of the page in front whenever that page has
                                    // one.
                                    if (auto p = page("K"))
                                        w.ZemMenueTabQuickStart(p->TabOptions);
                                    return Value();
                                }));
    button->setFontCompoundName(kMaskButtonFont);
    // Moves the free position one button on, so that a further button would not cover this one.
    d.m(ZM::ZemLastPushPos) = Value(x + kButtonStep);
    d.m(ZM::OptionsMenue) = Value(button);
    // The window's earlier resize action is kept and run first, and its result is returned;
    // setting the slot without it would drop that behaviour.
    const Value former = d.slot("resize").asValue();
    std::weak_ptr<xbp::XbpPushButton> weak = button;
    d.setSlot("resize", ZemWindowBlock(d, former.isBlock() ? former.asBlock()->text() : "{|| NIL}",
                                       [former, weak](XbpZemDialog& w, Args a) {
                                           const Value result = former.isBlock() ? xb::evalBlock(former, a) : Value();
                                           // Only the vertical position is worked out again, the
                                           // horizontal one stays. A closed button or a missing
                                           // drawing area is skipped.
                                           if (auto b = weak.lock(); b && w.drawingArea())
                                               b->setPos({b->currentPos().x,
                                                          w.drawingArea()->currentSize().h - kButtonStep});
                                           return result;
                                       }));
}

void colourNote(const std::weak_ptr<XbpGet>& note, const std::string& alias, const char* field)
{
    // A note with content gets a pink background to catch the eye; a blank one returns to the
    // default colour.
    if (auto n = note.lock())
        n->setColorBG(textOf(fieldOf(alias, field)).empty() ? xbe::clr::DEFAULT : xbe::clr::PINK);
}

void addDisplayBlocks(XbpZemDialog& d, const std::string& alias, const Built& built)
{
    const Value mask(kRecordMask);
    // The mask holds on to these blocks, so the alias is copied in and the window comes as an
    // argument instead of being captured.
    MskSetCodeblock(mask, ZemWindowBlock(d, "{|| PAveGetadrStatus(cAlias, oDlg)}", [alias](XbpZemDialog& w, Args) {
                        PAveGetadrStatus(Value(alias), Value(w.self()));
                        return Value();
                    }));
    // The label is held weakly, so the block does nothing once the label is gone.
    std::weak_ptr<xbp::XbpStatic> status = built.status;
    MskSetCodeblock(mask, Value(xb::makeBlock(
                              [status](Args) {
                                  Value nr[] = {Value(kAddressBrowse)};
                                  if (auto s = status.lock())
                                      s->setCaption(Value(textOf(xb::callIfRegistered("QuvelGetFlag", Args(nr)))));
                                  return Value();
                              },
                              "{|| oStatus:setCaption(QuvelGetFlag(2000))}")));
    for (const auto& [note, field] : {std::pair{built.note1, "NOTIZ1"}, std::pair{built.note2, "NOTIZ2"}}) {
        std::weak_ptr<XbpGet> weak = note;
        // Plain copies for the block, which runs long after this loop and its pair are gone; the
        // pointer refers to a string literal and stays valid.
        const char* f = field;
        MskSetCodeblock(mask, Value(xb::makeBlock(
                                  [weak, alias, f](Args) {
                                      colourNote(weak, alias, f);
                                      return Value();
                                  },
                                  std::string("{|| oNote:setColorBG(iif(Empty(") + f + "), 0, 3))}")));
    }
}

// The box shows the stored flag: also after the clerk's click it holds nothing for the mask's save.
void setBox(const std::weak_ptr<xbp::XbpSelectable>& box, bool on)
{
    if (auto b = box.lock()) {
        b->setSelected(on);
        b->setChanged(false);
    }
}

bool ticked(const std::weak_ptr<xbp::XbpSelectable>& box)
{
    // A box that no longer exists counts as not ticked, which is why PAveSaveadrFlags checks for
    // the boxes before it writes.
    auto b = box.lock();
    return b && b->isSelected();
}

// The role boxes: the first two rows of two boxes of the first page, in this order.
void takeRoleBoxes(const std::vector<Value>& controls, const std::string& alias)
{
    // Only entries that are arrays, thus rows with several controls, are searched, and their
    // selectable parts are collected in the order they were laid.
    std::vector<std::shared_ptr<xbp::XbpSelectable>> boxes;
    for (const Value& c : controls)
        if (c.isArray())
            for (const Value& b : c.asArray().items)
                if (auto box = std::dynamic_pointer_cast<xbp::XbpSelectable>(xbp::partFromValue(b)))
                    boxes.push_back(box);
    // With fewer than four boxes none is assigned, and PAveSaveadrFlags then leaves the stored
    // flags alone.
    if (boxes.size() < 4)
        return;
    MaskState& s = state();
    s.customer = boxes[0];
    s.supplier = boxes[1];
    // The second row shows the other addresses before the authors, so the third box is "other" and
    // the fourth "author".
    s.other = boxes[2];
    s.author = boxes[3];
    // Every box gets the same action, since saving compares and writes the four flags together.
    for (const auto& b : boxes)
        b->setSlot("selected", Value(xb::makeBlock(
                                   [alias](Args) {
                                       PAveSaveadrFlags(Value(alias));
                                       return Value();
                                   },
                                   "{|| PAveSaveadrFlags(cAlias)}")));
}

Value adressenMFn(Args a)
{
    AdressenM(xb::arg(a, 0), xb::arg(a, 1), xb::arg(a, 2), xb::arg(a, 3), xb::arg(a, 4), xb::arg(a, 5), xb::arg(a, 6));
    return Value();
}
Value genTabsFn(Args a)
{
    return PAveAdrGenTabs(xb::arg(a, 0), xb::arg(a, 1), xb::arg(a, 2), xb::arg(a, 3), xb::arg(a, 4), xb::arg(a, 5),
                          xb::arg(a, 6));
}
Value choiceFn(Args a)
{
    PAveChoiceAdrtAb(xb::arg(a, 0), xb::arg(a, 1), xb::arg(a, 2), xb::arg(a, 3));
    return Value();
}
Value saveFlagsFn(Args a)
{
    PAveSaveadrFlags(xb::arg(a, 0));
    return Value();
}
Value statusFn(Args a)
{
    PAveGetadrStatus(xb::arg(a, 0), xb::arg(a, 1));
    return Value();
}

}  // namespace

// Left and right margins of a tab header in percent. With 4 pages the step is 25, so page 1 gets
// 25 and 100 - 25 - 25 - 2 = 48. That leaves 27, two more than the step, and for the last page the
// right margin becomes -2. The count must not be 0.
std::pair<double, double> tabHeaderOffsets(int index, int count)
{
    const double step = 100.0 / double(count);
    const double pre = step * double(index);
    return {pre, 100.0 - pre - step - 2};
}

void AdressenM(const Value& list, const Value& browse, const Value& maskArg, const Value& aliasArg, const Value&,
               const Value&, const Value& rights)
{
    OXA_PROC("ADRESSENM");
    LayoutCursor cursor;
    const std::string alias = aliasOr(aliasArg);
    // A missing or blank mask name falls back to "2000M".
    const Value mask = maskArg.isString() && !xb::trimBlanks(maskArg.asStr()).empty() ? maskArg : Value(kRecordMask);
    // PAveAdrGenTabs appends to this state, so it must be emptied first. Otherwise pages of an
    // earlier mask would be counted too: 8 instead of 4 would make the header step 12.5.
    state() = {};
    auto d = openRecordMask(list, mask, alias);
    const xbp::PartRef area = d->drawingArea();
    // Every page gets the full area, one on top of another; minimizing decides which one is seen.
    const Value pos = xbp::pointValue(area->currentPos()), size = xbp::sizeValue(area->currentSize());
    const std::vector<TabDef> tabs = tabRows();
    // The label column as wide as the widest label needs (the layout widens it to that).
    const PageDef def{.labelWidth = 100, .fieldX = 110};
    Value customerMenu, supplierMenu, first;
    Built built;
    for (size_t i = 0; i < tabs.size(); ++i) {
        // Built once before the customer page and used again for the author page that follows.
        if (i == 1)
            customerMenu = optionsMenu(*d, kCustomerMenu);
        if (i == 3)
            supplierMenu = optionsMenu(*d, kSupplierMenu);
        // The general page has no menu, which disables the options button while that page is in
        // front.
        const Value menu = i == 0 ? Value() : i == 3 ? supplierMenu : customerMenu;
        auto page = XbpZemTabPage::of(
            PAveAdrGenTabs(Value(area), Value(kTabs[i].letter), Value(d), pos, size, Value(alias), menu));
        if (!page)
            continue;
        const std::vector<Value> controls = layTabPage(*page, mask, alias, def, tabs[i]);
        // The first field, the role boxes and the status label are on the general page, so the
        // rest of the loop is for that page alone.
        if (i != 0)
            continue;
        first = controls.front();
        takeRoleBoxes(controls, alias);
        // The controls come as the left rows followed by the right ones, empty rows counted in.
        // With 23 rows on the left, the first right row is controls[23].
        for (size_t r = 0; r < tabs[0].right.size(); ++r)
            if (tabs[0].right[r].kind == RowKind::Text)
                built.status = std::dynamic_pointer_cast<xbp::XbpStatic>(
                    xbp::partFromValue(controls[tabs[0].rows.size() + r]));
    }
    // Counts the pages actually created, so that the headers share the full width even if one is
    // missing.
    const size_t count = state().tabs.size();
    std::vector<Value> laid;
    for (const auto& [letter, p] : state().tabs)
        if (auto page = p.lock())
            laid.emplace_back(page);
    // Comes after all pages are laid, because the rows are aligned across the pages and not within
    // one.
    alignPageRows(laid);
    for (size_t i = 0; i < count; ++i)
        if (auto p = state().tabs[i].second.lock()) {
            std::tie(p->preOffset, p->postOffset) = tabHeaderOffsets(int(i), int(count));
            p->refresh();
        }
    // Needs the finished controls, as it looks each one up by its field name.
    finishFields(*d, alias, built);
    fitPageWindow(*d);
    auto controller = controllerOver(d);
    ZemMskNew(*d, Value(controller), Value(true), rights, Value(alias), browse, list, Value(true));
    // Follows ZemMskNew, because it continues the button row at the position recorded in the
    // window.
    addOptionsButton(*d);
    // Follows the options button, so that choosing the general page can find that button and
    // disable it.
    PAveChoiceAdrtAb(Value("G"), Value(), Value(alias), Value(d));
    // The first field is the salutation key at the top of the page in front (not the supplier number,
    // which lies on a page behind it).
    MskSetFirstget(mask, first);
    addDisplayBlocks(*d, alias, built);
    // Posted rather than called, so the resize actions, the one for the options button among them,
    // run from the event queue after construction is finished.
    d->post(xbe::P_Resize);
}

Value PAveAdrGenTabs(const Value& draw, const Value& art, const Value& dlg, const Value& pos, const Value& size,
                     const Value& alias, const Value& menu)
{
    const std::string letter = textOf(art);
    auto area = xbp::partFromValue(draw);
    auto d = XbpZemDialog::of(dlg);
    const TabKind* kind = nullptr;
    for (const TabKind& k : kTabs)
        if (letter == k.letter)
            kind = &k;
    // Without a parent area or with an unknown letter no page is made, and the caller gets NIL. A
    // missing dialog is no obstacle; the page then gets no name.
    if (!area || !kind)
        return Value();
    auto p = std::make_shared<XbpZemTabPage>();
    p->configure(area, nullptr, xbp::pointFromValue(pos), xbp::sizeFromValue(size));
    // Only the general page starts open. This is set before create so that the others do not first
    // appear in front.
    p->minimized = letter != "G";
    p->caption = kind->caption;
    p->TabOptions = menu;
    p->create();
    if (d)
        p->setName(d->name());
    // From here on the page is found by its letter and takes part in page changes.
    state().tabs.emplace_back(letter, p);
    std::weak_ptr<XbpZemDialog> weakDialog = d;
    // The slot belongs to the page itself, so a strong pointer in it would make the page keep
    // itself alive.
    std::weak_ptr<XbpZemTabPage> weakPage = p;
    const std::string a = textOf(alias);
    // A click on the header comes here; the letter captured for this page tells PAveChoiceAdrtAb
    // which one to bring forward.
    p->setSlot("tabActivate", [letter, weakDialog, weakPage, a](const Value&, const Value&, xbp::XbpPart&) {
        auto w = weakDialog.lock();
        auto own = weakPage.lock();
        PAveChoiceAdrtAb(Value(letter), letter == "K" || letter == "A" ? Value(own) : Value(), Value(a),
                         w ? Value(w) : Value());
        return Value();
    });
    return Value(p);
}

void PAveChoiceAdrtAb(const Value& art, const Value&, const Value&, const Value& dlg)
{
    const std::string letter = textOf(art);
    auto d = XbpZemDialog::of(dlg);
    // Goes through all pages, so that exactly the others are closed. A letter that matches none
    // would leave every page minimized.
    for (const auto& [l, weak] : state().tabs) {
        auto p = weak.lock();
        if (!p)
            continue;
        if (l != letter) {
            p->minimize();
            continue;
        }
        p->maximize();
        auto button = d ? std::dynamic_pointer_cast<xbp::XbpPushButton>(xbp::partFromValue(d->m(ZM::OptionsMenue)))
                        : nullptr;
        // No button is found when the dialog is missing or the button has not been added yet; the
        // page still comes forward.
        if (!button)
            continue;
        if (p->TabOptions.isNil()) {
            button->disable();
            continue;
        }
        button->enable();
        const Value options = p->TabOptions;
        // The action is replaced at each change, so the button opens the menu of the page in
        // front. The menu is captured as a value and does not depend on the page pointer.
        button->setSlot("activate", ZemWindowBlock(*d, "{|| oDlg:ZemMenueTabQuickStart(oTab:TabOptions)}",
                                                   [options](XbpZemDialog& w, Args) {
                                                       w.ZemMenueTabQuickStart(options);
                                                       return Value();
                                                   }));
    }
}

void PAveSaveadrFlags(const Value& aliasArg)
{
    MaskState& s = state();
    // Without the boxes ticked() would answer no for each role and all flags would be overwritten
    // with "N", so nothing is done.
    if (!s.customer.lock())
        return;
    const std::string alias = aliasOr(aliasArg);
    auto flag = [](const std::weak_ptr<xbp::XbpSelectable>& box) { return Value(ticked(box) ? "J" : "N"); };
    const std::pair<const char*, const std::weak_ptr<xbp::XbpSelectable>*> roles[] = {
        {"FLAGKUNDE", &s.customer}, {"FLAGLIEFER", &s.supplier}, {"FLAGAUTOR", &s.author}, {"FLAGSONST", &s.other}};
    // The boxes report every change, also the refresh's: only a change of the stored flags is written.
    bool same = textOf(fieldOf(alias, "FLAGREST")) == "N";
    // Example: FLAGKUNDE "J", the other three "N", FLAGREST "N" and only the customer box ticked
    // is no change. One differing box, or a FLAGREST other than "N", leads to a write.
    for (const auto& [field, box] : roles)
        same = same && textOf(fieldOf(alias, field)) == flag(*box).asStr();
    if (same)
        return;
    // All five flags are written under one lock and committed before it is released, so others do
    // not get the record between two of them.
    if (NeRLock(Value(alias))) {
        for (const auto& [field, box] : roles)
            putField(alias, field, flag(*box));
        putField(alias, "FLAGREST", Value("N"));
        NeCommitOrLog(Value(alias), "Adresse nicht gespeichert");
        NeUnlock(Value(alias));
    }
    // After a refused lock too: the boxes show what is stored, not what was clicked.
    PAveGetadrStatus(Value(alias), Value());
}

void PAveGetadrStatus(const Value& aliasArg, const Value& dlg)
{
    const std::string alias = aliasOr(aliasArg);
    MaskState& s = state();
    // The customer page stands for the whole set: if it is gone there are no pages or boxes to
    // set, and only the title is left to do.
    if (page("K")) {
        struct Role {
            const char* flag;
            const char* letter;
            const std::weak_ptr<xbp::XbpSelectable>& box;
        };
        // Other addresses have no page of their own, hence no letter; only their box is set. The
        // general page is not listed and so is never disabled here.
        for (const Role& r : {Role{"FLAGKUNDE", "K", s.customer}, Role{"FLAGLIEFER", "L", s.supplier},
                              Role{"FLAGAUTOR", "A", s.author}, Role{"FLAGSONST", nullptr, s.other}}) {
            const bool on = textOf(fieldOf(alias, r.flag)) == "J";
            // A stored "J" opens the page for use, anything else disables it: with FLAGLIEFER "N"
            // the supplier page cannot be chosen and its box is unticked.
            if (auto p = r.letter ? page(r.letter) : nullptr)
                on ? p->enable() : p->disable();
            setBox(r.box, on);
        }
    }
    // PAveSaveadrFlags passes no dialog, so after a click on a role box the title stays as it was.
    if (auto d = XbpZemDialog::of(dlg))
        d->setTitle(textOf(fieldOf(alias, "NAME")) + " " + fieldOf(alias, "ORT").toStr());
}

void registerAddressMask()
{
    // The address list asks for this name before it builds the mask; unless it is registered by
    // then, the list opens with messages in place of editing.
    xb::registerFunction("AdressenM", &adressenMFn);
    xb::registerFunction("PAveAdrGenTabs", &genTabsFn);
    xb::registerFunction("PAveChoiceAdrtAb", &choiceFn);
    xb::registerFunction("PAveSaveadrFlags", &saveFlagsFn);
    xb::registerFunction("PAveGetadrStatus", &statusFn);
}

}  // namespace w32::addresses
