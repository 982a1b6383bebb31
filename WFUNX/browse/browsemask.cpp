// ZemTbNew: the browse of a list window, its button bar, index choice and search field.
#include "WFUNX/browse/browsemask.h"

#include "WFUNX/browse/search.h"
#include "WFUNX/browse/upcalls.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/upcalls.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/callstack.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/shell/fonts.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/objectcalls.h"
#include "WFUNX/shell/windowhelpers.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/menu.h"
#include "platform/xbp/stddialogs.h"

#include <algorithm>

namespace zem {

namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
namespace xbe = xb::xbe;
using xb::arg;
using xb::Args;

namespace {

// Pictures of the bar (the program's bitmap resources).
namespace pic {
constexpr int New = 8, Copy = 15, Search = 12, Mask = 9, Delete = 10, Archive = 31, Options = 26, Print = 21;
constexpr int Tasks = 48, Actions = 60, Details = 18, Designer = 17, First = 19, Ascending = 23, Last = 20;
constexpr int ShowMarks = 28, DeleteMarks = 27, MarkAll = 47, MarkRecord = 66, Clipboard = 52, Tools = 53;
constexpr int Wild = 67;
}  // namespace pic

// isDetailsBrowse searches this list from front to back, so the order of the numbers carries no
// meaning.
constexpr int kDetailsNumbers[] = {520, 522, 524, 540, 545, 551, 554, 2544, 2545};
// Goes into Tbfont when Deffont() gives no object.
constexpr int kDefaultFont = 2;
// Edge length of the address button when no reference button exists whose size it could take.
constexpr int kStandardButton = 24;

// Tests for NIL alone: an empty string, 0 or .F. counts as given. Inside ZemTbNew the parameter of
// the same name hides this function.
bool given(const Value& v) { return !v.isNil(); }

std::string trimmed(const Value& v) { return xb::trimBlanks(v.toStr()); }

using BrowseWeak = std::weak_ptr<XbpZemBrowse>;
using WindowWeak = std::weak_ptr<XbpZemDialog>;

// A block over the browse and its window that does nothing once either is gone.
Value barBlock(const BrowseWeak& browse, const WindowWeak& window, std::string text,
               std::function<void(XbpZemBrowse&, XbpZemDialog&, Args)> fn)
{
    // The captures are weak because the browse and its controls keep these blocks; strong ones
    // would form a cycle and neither object would be freed. The text is the block's source form.
    // The result is NIL whatever fn does.
    return Value(xb::makeBlock(
        [browse, window, fn = std::move(fn)](Args a) -> Value {
            // Both locks are held until fn returns, so an action that closes the window still
            // works on live objects to its end.
            auto b = browse.lock();
            auto w = window.lock();
            if (b && w)
                fn(*b, *w, a);
            return Value();
        },
        std::move(text)));
}

Value self(XbpZemBrowse& b) { return Value(b.self()); }
Value self(XbpZemDialog& d) { return Value(d.self()); }

void focusBrowse(XbpZemBrowse& b) { xbp::setAppFocus(b.self()); }

// The bar under construction: the cursor, the controls made so far and the reference button.
class BarBuilder {
public:
    // d and a are kept as references and must outlive the builder, which ZemTbNew ensures by
    // keeping all three as locals or parameters. Blocks that run later must therefore capture
    // copies or the weak pointers, not the builder.
    BarBuilder(XbpZemDialog& d, const std::shared_ptr<XbpZemBrowse>& b, const TbNewArgs& a, int row)
        : d_(d), b_(b), a_(a), row_(row), weakB_(b), weakD_(std::static_pointer_cast<XbpZemDialog>(d.self()))
    {
    }

    // Makes one button at the cursor and moves the cursor on by a full step, whatever the button's
    // real size. With forward set, the button hands its keys to the browse; otherwise it keeps
    // them and passes on just the window's Alt keys. Without a size the button fits itself to its
    // picture.
    std::shared_ptr<xbp::XbpPushButton> place(int picture, const char* tip, const Value& action, bool forward,
                                              std::optional<xbp::XbSize> size = std::nullopt, int dy = 0)
    {
        auto p = std::make_shared<xbp::XbpPushButton>();
        p->caption = Value(picture);
        p->autoSize = !size;
        // The cursor can stand on a half pixel after a half step and is cut here: 5 + 25 + 12.5 =
        // 42.5 places the button at 42. The fraction stays in x_ for the next one.
        p->configure(d_.drawingArea(), nullptr, {int(x_), row_ + dy}, size.value_or(xbp::XbSize{}), {}, true);
        p->setToolTipText(tip);
        if (forward) {
            BrowseWeak wb = weakB_;
            // Returns true even when the browse is gone, so the button does not act on the key
            // itself.
            p->setSlot("keyboard", [wb](const Value& key, const Value&, xbp::XbpPart&) {
                if (auto b = wb.lock())
                    b->keyboard(int(key.toNum()));
                return Value(true);
            });
        } else {
            passWindowKeys(*p);
        }
        p->create();
        p->setSlot("activate", action);
        controls_.emplace_back(p);
        x_ += bar::Step;
        return p;
    }
    // A plain button that may serve as the reference button.
    std::shared_ptr<xbp::XbpPushButton> placeRef(int picture, const char* tip, const Value& action)
    {
        // The latest call wins: with the rights for new, search and delete the reference ends up
        // as the delete button. The tasks and address buttons copy its size.
        reference_ = place(picture, tip, action, true);
        return reference_;
    }
    // A control that keeps its own keys (Space presses a button, the order box takes the arrows) still
    // passes the window's Alt keys on: left with the focus by a click ("Alle Markieren" before printing
    // the marked items), Alt+D and the others act as from the list.
    void passWindowKeys(xbp::XbpPart& control) const
    {
        // Returning false leaves the key to the control, returning true ends its handling here.
        control.setSlot("keyboard", [wd = weakD_](const Value& key, const Value&, xbp::XbpPart&) {
            const int code = int(key.toNum());
            // Needs Alt without Ctrl. Windows reports AltGr as Ctrl plus Alt, so characters typed
            // with AltGr stay with the control, which matters in the search area's entry boxes.
            if (!(code & xbe::K_Alt) || (code & xbe::K_Ctrl))
                return Value(false);
            auto d = wd.lock();
            const Value trap = d ? ZemChkKeys(*d, code) : Value();
            // A code without a shortcut gives no block, as does a window that is gone; the control
            // then gets the key.
            if (!trap.isBlock())
                return Value(false);
            xb::evalBlock(trap);
            return Value(true);
        });
    }
    // Binds the key to the window's mask through ZemSetShortcut, whereas browseKey puts it into
    // the list's own key table.
    void maskKey(int key, const Value& action) { ZemSetShortcut(Value(key), Value(d_.maske()), action); }
    void browseKey(int key, const Value& action)
    {
        // The table may not exist yet; entries are pairs of key code and block, the same form
        // ZemTbNew uses for Esc.
        if (!b_->m(TB::TbActKeys).isArray())
            b_->m(TB::TbActKeys) = Value::array();
        b_->m(TB::TbActKeys).asArray().items.push_back(Value::array({Value(key), action}));
    }
    Value block(std::string text, std::function<void(XbpZemBrowse&, XbpZemDialog&, Args)> fn) const
    {
        return barBlock(weakB_, weakD_, std::move(text), std::move(fn));
    }

    // The three parts share the cursor and are to be called in this order, left to right along the
    // bar; each starts where the one before left x_.
    void buttonsUpToLast();
    void searchControls();
    void markButtonsAndTools();

    double cursor() const { return x_; }
    // Holds the controls in the order they were made, the hidden ones included.
    Value controls() const { return Value::array(controls_); }

private:
    bool right(const char* letter) const { return IsRight(rights_, letter); }

    XbpZemDialog& d_;
    std::shared_ptr<XbpZemBrowse> b_;
    const TbNewArgs& a_;
    int row_;
    BrowseWeak weakB_;
    WindowWeak weakD_;
    // Reads a_, so a_ must stay declared above it: members are initialised in order of
    // declaration. Anything but a string counts as no rights.
    std::string rights_ = a_.rights.isString() ? a_.rights.asStr() : std::string();
    double x_ = bar::Start;
    std::vector<Value> controls_;
    // Null until placeRef has run, which takes at least one of the rights for new, search, mask or
    // delete.
    std::shared_ptr<xbp::XbpPushButton> reference_;
};

// Builds the left part of the bar, from the record buttons to the jump to the last record. Each
// button depends on a right, an argument or a window setting, and a skipped button leaves no gap
// because the cursor moves only when one is placed.
void BarBuilder::buttonsUpToLast()
{
    // Copies for the blocks below, which run long after the arguments that a_ refers to have gone.
    const Value maske = a_.maske;
    const Value nr = a_.tbProNr;
    const Value alias = a_.alias;
    if (right("N")) {
        const Value newRecord = block("{|| oBrowse:TbRecordNew(cMaske)}", [maske](XbpZemBrowse& b, XbpZemDialog&, Args) {
            sendTo(self(b), "TbRecordNew", {maske});
        });
        // One block serves both the button and the shortcut, so the two cannot drift apart.
        placeRef(pic::New, "Neu     ALT+N", newRecord);
        maskKey(barkey::AltN, newRecord);
        // Copying hangs on the right for new records as well: without "N" this setting is not even
        // looked at.
        if (!d_.m(ZM::ZemNoCopy).toBool())
            placeRef(pic::Copy, "Kopieren",
                     block("{|| oBrowse:TbRecordNew(cMaske, (cAlias)->(RecNo())), SetAppFocus(oBrowse)}",
                           [maske, alias](XbpZemBrowse& b, XbpZemDialog&, Args) {
                               // A copy of the record the clerk chose, of no other when it left the list.
                               if (b.chosenRecord() != 0 && !b.backToChosen())
                                   return;
                               // The record number is read after backToChosen has put the list
                               // back on the chosen record; read earlier, it could name another
                               // one. An alias without a work area gives 0.
                               dbe::WorkArea* wa = dbe::areaByAlias(alias.toStr());
                               sendTo(self(b), "TbRecordNew", {maske, Value(wa ? double(wa->recNo()) : 0.0)});
                               focusBrowse(b);
                           }));
    }
    if (right("S")) {
        const Value search = block("{|| MnRecMskOpen(cMaske, nTbNr, .T.), TbSearch(oDlg, oBrowse, cAlias, nTbNr)}",
                                   [maske, nr, alias](XbpZemBrowse& b, XbpZemDialog& w, Args) {
                                       MnRecMskOpen(maske.toStr(), int(nr.toNum()), true);
                                       upcalls::tbSearch(self(w), self(b), alias, nr);
                                   });
        // Kept in the browse too, so that the search can be started without the button.
        b_->m(TB::TBSearchBlock) = search;
        placeRef(pic::Search, "Suchen  ALT+S", search);
        maskKey(barkey::AltS, search);
    }
    // Either right will do, but the mask name must contain a capital M: "551M" gets the button,
    // "551" does not, nor does a mask that is no string.
    if ((right("K") || right("M")) && maske.isString() && maske.asStr().find('M') != std::string::npos) {
        const Value open = block("{|| MnRecMskOpen(cMaske, nTbNr), oDlg:ZemMskStd(cMaske, oBrowse)}",
                                 [maske, nr](XbpZemBrowse& b, XbpZemDialog& w, Args) {
                                     MnRecMskOpen(maske.toStr(), int(nr.toNum()));
                                     ZemMskStd(w, maske, self(b));
                                 });
        placeRef(pic::Mask, "Maske   ALT+M", open);
        maskKey(barkey::AltM, open);
    }
    if (right("L")) {
        const Value remove = block("{|| oBrowse:TbrecDelete()}", [](XbpZemBrowse& b, XbpZemDialog&, Args) {
            sendTo(self(b), "TbrecDelete");
        });
        placeRef(pic::Delete, "Löschen ALT+L", remove);
        maskKey(barkey::AltL, remove);
        // The Del key works through the list's key table, Alt+L through the window's mask; both
        // run the same block.
        browseKey(barkey::Delete, remove);
    }
    if (given(a_.histBlock)) {
        // This gap is added even when no button stands before it, unlike the ones further down
        // that test the cursor first.
        x_ += bar::HalfStep;
        const Value hist = a_.histBlock;
        const Value archive = block("{|| Eval(bHist)}", [hist](XbpZemBrowse&, XbpZemDialog&, Args) { xb::evalBlock(hist); });
        // Made with place, so the archive button does not become the reference button; a bar with
        // this button alone gets no tasks button.
        place(pic::Archive, "Archiv", archive, true);
        browseKey(barkey::AltH, archive);
    }
    const bool options = given(d_.m(ZM::OptionsMenue));
    const bool print = given(d_.m(ZM::DruckMenue));
    if (options || print) {
        // With nothing placed yet the cursor is still at 5 and the group starts there, without a
        // gap.
        if (x_ > bar::Start)
            x_ += bar::HalfStep;
        // The quick starts pop their menus up at the button.
        if (options) {
            // The block needs its own button, which exists only after place has returned. The
            // shared cell is captured empty and filled afterwards. It holds the button weakly,
            // since the button owns the block through its slot.
            auto p = std::make_shared<std::weak_ptr<xbp::XbpPart>>();
            const Value start = block("{|| oDlg:ZemMenueOptQuickStart(oButton)}", [p](XbpZemBrowse&, XbpZemDialog& w, Args) {
                w.ZemMenueOptQuickStart(Value(p->lock()));
            });
            *p = place(pic::Options, "Optionen/Eigenschaften   ALT+O", start, true);
            maskKey(barkey::AltO, start);
        }
        if (print) {
            // The same late-filled cell as for the options button.
            auto p = std::make_shared<std::weak_ptr<xbp::XbpPart>>();
            const Value start = block("{|| oDlg:ZemMenuePrnQuickStart(oButton)}", [p](XbpZemBrowse&, XbpZemDialog& w, Args) {
                w.ZemMenuePrnQuickStart(Value(p->lock()));
            });
            *p = place(pic::Print, "Druckausgabe  ALT-D", start, true);
            maskKey(barkey::AltD, start);
        }
    }
    if (d_.m(ZM::ZemAufgaben).toBool() && reference_) {
        const Value tasks = block("{|| TBShowTask(oBrowse)}", [](XbpZemBrowse& b, XbpZemDialog&, Args) {
            upcalls::tbShowTask(self(b));
        });
        // The tasks button takes the size of the previous reference and then becomes the reference
        // itself, so the address button follows it.
        reference_ = place(pic::Tasks, "Aufgaben  ALT+A", tasks, true, reference_->currentSize());
        maskKey(barkey::AltA, tasks);
        // The user's task definitions are searched for this window's mask, blanks at the ends
        // ignored; the first match is kept in TbTasksobj and later duplicates are passed over.
        const Value defs = ZemDef().get(ZD::USrTasks);
        if (defs.isArray())
            for (const Value& def : defs.asArray().items)
                if (trimmed(memberOf(def, "maske")) == xb::trimBlanks(d_.maske())) {
                    b_->m(TB::TbTasksobj) = def;
                    break;
                }
    }
    const int number = int(nr.toNum());
    // The address actions come with their own screens; until those are there the list shows no button for them.
    if (number == kAddressListBrowse && upcalls::addressActions.isSet())
        place(pic::Actions, "Adress-Aktionen", block("{|| AkShowAction(oBrowse)}", [](XbpZemBrowse& b, XbpZemDialog&, Args) {
                  upcalls::addressActions(self(b));
              }),
              true, reference_ ? reference_->currentSize() : xbp::XbSize{kStandardButton, kStandardButton});
    if (isDetailsBrowse(number)) {
        // Captures the plain number, so the block has nothing of the browse or window to keep
        // alive.
        const Value details = block("{|| <details>}", [number](XbpZemBrowse&, XbpZemDialog&, Args) {
            upcalls::detailsWindow(number);
        });
        place(pic::Details, "deTails", details, true);
        browseKey(barkey::AltT, details);
    }
    if (right("D"))
        place(pic::Designer, "Designer", block("{|| Eval(oDlg:ZemDesignfunc, .T.)}", [](XbpZemBrowse&, XbpZemDialog& w, Args) {
                  // Tested at the click, not when the bar is built: a design function set later
                  // still works, and without one the click does nothing.
                  if (w.m(ZM::ZemDesignfunc).isBlock())
                      xb::evalBlockWith(w.m(ZM::ZemDesignfunc), Value(true));
              }),
              true);
    if (x_ > bar::Start)
        x_ += bar::HalfStep;
    // Kept in a variable because the order button next to it takes its size.
    auto first = place(pic::First, "Erster Datensatz", block("{|| oBrowse:TBGOTop(.T.)}", [](XbpZemBrowse& b, XbpZemDialog&, Args) {
                           b.TBGOTop(Value(true));
                       }),
                       true);
    b_->m(TB::TbDescend) = Value(d_.m(ZM::ZemTbdescend).toBool());
    // Created without an action. ZemTbNew calls TbSetDecend once the bar is complete, by which
    // time TbDescend and TbDescendpush must both be set.
    auto order = place(pic::Ascending, "Aufsteigend", Value(), true, first->currentSize());
    b_->m(TB::TbDescendpush) = Value(order);
    place(pic::Last, "Letzer Datensatz", block("{|| oBrowse:TBGOBot(.T.)}", [](XbpZemBrowse& b, XbpZemDialog&, Args) {
              b.TBGOBot(Value(true));
          }),
          true);
}

// Builds the index choice, the search field and the small button for the partial search. All three
// are created in any case and only hidden when there is nothing to search by, so that
// TBComboIndex, TBSearchget and TbWildSeek refer to real controls.
void BarBuilder::searchControls()
{
    x_ += bar::HalfStep;
    // TBIndexArr must be filled before the bar is built; ZemTbNew sees to that through the heading
    // menu or TbGenIndexArr. Filled later, it would leave the box hidden and disabled.
    const bool hasIndex = b_->m(TB::TBIndexArr).isArray() && b_->m(TB::TBIndexArr).arrayLen() > 0;
    BrowseWeak wb = weakB_;

    auto index = std::make_shared<xbp::XbpComboBox>();
    index->type = xbe::COMBO_DROPDOWNLIST;
    // Created with width 0; the real width follows from the texts further down.
    index->configure(d_.drawingArea(), nullptr, {int(x_), row_}, {0, bar::EntryHeight}, {}, true);
    passWindowKeys(*index);
    index->create();
    // The box owns the slot that reads it, so the slot may hold it only weakly.
    std::weak_ptr<xbp::XbpComboBox> weakIndex = index;
    index->setSlot("itemSelected", [wb, weakIndex](const Value&, const Value&, xbp::XbpPart&) {
        auto b = wb.lock();
        auto box = weakIndex.lock();
        if (b && box) {
            // The index is chosen by its shown text, not by its position, so the texts added below
            // must be ones TBSetIndex can find.
            b->TBSetIndex(Value(box->editBuffer()), Value(true));
            focusBrowse(*b);
        }
        return Value();
    });
    std::vector<std::string> shown;
    if (!hasIndex) {
        index->addItem(std::string(bar::NoIndexChars, ' '));
    } else if (b_->m(TB::SearchArr).isArray()) {
        for (const Value& def : b_->m(TB::SearchArr).asArray().items) {
            // Entries with a filled StichWortfeld stay out of the choice.
            if (!xb::isEmptyValue(xb::readMember(def, "StichWortfeld")))
                continue;
            // The texts are collected as well as shown, because the box's width is worked out from
            // them.
            shown.push_back(xb::readMember(def, "Bezeichnung").toStr());
            index->addItem(shown.back());
        }
    }
    // Pixels per character, 6.5 when the setting is not a number.
    const double perChar = ZemDef().fs(fs::PixelsPerChar).isNumeric() ? ZemDef().fs(fs::PixelsPerChar).asNum() : 6.5;
    const int chars = hasIndex ? indexChoiceChars(shown) : bar::NoIndexChars;
    // Without an index 15 characters give 15 * 6.5 = 97.5, cut to 97 pixels. The height stays as
    // the box was created.
    index->setSize({int(chars * perChar), index->currentSize().h});
    b_->m(TB::TBComboIndex) = Value(index);
    const double indexWidth = index->currentSize().w;
    x_ += indexWidth + 5;
    controls_.emplace_back(index);

    auto field = std::make_shared<XbpGetCombobox>();
    field->bufferLength = bar::SearchBuffer;
    field->configure(d_.drawingArea(), nullptr, {int(x_), row_}, {0, bar::EntryHeight}, {}, true);
    std::weak_ptr<XbpGetCombobox> weakField = field;
    // One pair of block and key: Enter runs the search with the field and the text of the index
    // choice. The field is held weakly because it owns this table.
    field->EveryKeyFunc = Value::array({Value::array(
        {Value(xb::makeBlock(
             [wb, weakIndex, weakField](Args) {
                 auto b = wb.lock();
                 auto f = weakField.lock();
                 if (b && f) {
                     auto box = weakIndex.lock();
                     b->TbSearchGet(Value(f), Value(true), Value(box ? box->editBuffer() : std::string()));
                 }
                 return Value();
             },
             "{|| oBrowse:TbSearchGet(oSearch, .T., oIndex:XbpSle:getData())}")),
         Value(xbe::K_ENTER)})});
    field->EveryKeyNoHandle = Value(true);
    // Reads and writes the search text through one block: a call with a value stores it in
    // TbSearchGetBuffer, a call without one or with NIL just returns what is there.
    field->dataLink = Value(xb::makeBlock([wb](Args a) {
        auto b = wb.lock();
        if (!b)
            return Value();
        if (!a.empty() && !a[0].isNil())
            b->m(TB::TbSearchGetBuffer) = a[0];
        return b->m(TB::TbSearchGetBuffer);
    }));
    field->create();
    // Stays hidden while the window is built; ZemTbNew shows it at the end if there are search
    // entries and indexes.
    field->hide();
    if (d_.m(ZM::Zemseekadvice).toBool()) {
        field->Seekadvice = newSeekAdvice(a_.file, self(*b_));
        const int tips = int(ZemDef().get(ZD::ZEMAdvicetips).toNum());
        // Adds as many empty lines as ZEMAdvicetips asks for; with 0 or less the loop adds none.
        for (int i = 0; i < tips; ++i)
            field->addItem("");
    }
    field->setSize(index->currentSize());
    b_->m(TB::TBSearchget) = Value(field);
    // The search controller belongs to the window but is not created over it: created, it would take the
    // key callbacks of the bar's buttons and the window's close and focus handlers from them.
    auto controller = std::make_shared<XbpGetController>();
    controller->init(d_.self());
    controller->setMember("NoAlias", Value(true));
    controller->setMember("UpDownAllowed", Value(false));
    b_->m(TB::TBSearchgetController) = Value(xb::ObjectRef(controller));
    // Without seek advice the list offers earlier search texts. The history holds pairs of browse
    // number and texts; malformed pairs are skipped and the first one with this number ends the
    // search.
    if (!b_->m(TB::TbseekAdvice).toBool()) {
        const Value history = ZemDef().get(ZD::TBsearchgetHistory);
        if (history.isArray())
            for (const Value& pair : history.asArray().items)
                if (pair.isArray() && pair.arrayLen() >= 2 && pair[0].toNum() == a_.tbProNr.toNum() && pair[1].isArray()) {
                    for (const Value& text : pair[1].asArray().items)
                        field->addItem(text.toStr());
                    break;
                }
    }
    controls_.emplace_back(field);
    if (!hasIndex) {
        // Takes back the hidden box's width but not the 5 pixels after it, so the tools close up
        // to the left. With a box of width w the cursor would instead move on by the field's
        // width, which equals w.
        x_ -= indexWidth;
        field->hide();
        field->disable();
        index->hide();
        index->disable();
    } else {
        // With index boxes 97 wide and a start at 200, the field stands at 302 and the cursor
        // reaches 399 here.
        x_ += field->currentSize().w;
    }

    x_ += 5;
    auto wild = place(pic::Wild, "Teilsuche", block("{|| oBrowse:TbWildseek()}", [](XbpZemBrowse& b, XbpZemDialog&, Args) {
                          b.TbWildseek();
                      }),
                      false, xbp::XbSize{bar::WildSize, bar::WildSize}, -5);
    // Undoes the full step that place has taken, as this button is only 15 wide; the 10 added
    // below stand for it while it is hidden.
    x_ -= bar::Step;
    b_->m(TB::TbWildSeek) = Value(wild);
    wild->disable();
    wild->hide();
    x_ += 10;
}

// Builds the right end of the bar: the mark buttons when a mark list was given, then the tools
// button in any case. These buttons keep their own keys, so Space presses them instead of reaching
// the list.
void BarBuilder::markButtonsAndTools()
{
    if (given(a_.selectArr)) {
        x_ += bar::HalfStep;
        place(pic::ShowMarks, "Markierung anzeigen",
              block("{|| oBrowse:TbMArkObjShow(.F., .T.), SetAppFocus(oBrowse)}", [](XbpZemBrowse& b, XbpZemDialog&, Args) {
                  sendTo(self(b), "TbMArkObjShow", {Value(false), Value(true)});
                  focusBrowse(b);
              }),
              false);
        place(pic::DeleteMarks, "Markierung löschen", block("{|| oBrowse:TbArrdelete()}", [](XbpZemBrowse& b, XbpZemDialog&, Args) {
                  sendTo(self(b), "TbArrdelete");
              }),
              false);
        const Value all = block("{|| oBrowse:tbMArkAll()}", [](XbpZemBrowse& b, XbpZemDialog&, Args) {
            sendTo(self(b), "tbMArkAll");
        });
        place(pic::MarkAll, "Alle Markieren  STRG+A", all, false);
        browseKey(barkey::CtrlA, all);
        // Makes the action for one direction, 1 for down and -1 for up.
        auto markAndMove = [](int direction) {
            return [direction](XbpZemBrowse& b, XbpZemDialog&, Args) {
                // ZemTbNew sets TbMArkBlock after the bar is built, and only for an array of marks
                // together with a table name. Hence the test at the time of the key; without the
                // block the list just moves. The mark comes before the move so that it meets the
                // row being left.
                if (b.m(TB::TbMArkBlock).isBlock())
                    xb::evalBlockWith(b.m(TB::TbMArkBlock), Value(false));
                if (direction > 0)
                    b.down();
                else
                    b.up();
                // Redraws the rows after both steps, so the new mark shows together with the new
                // position.
                b.refreshAll();
            };
        };
        const Value markDown = block("{|| Eval(oBrowse:TbMArkBlock, .F.), oBrowse:down(), oBrowse:refreshAll()}", markAndMove(1));
        place(pic::MarkRecord, "Datensatz markieren  STRG+I", markDown, false);
        browseKey(barkey::ShiftDown, markDown);
        browseKey(barkey::ShiftUp, block("{|| Eval(oBrowse:TbMArkBlock, .F.), oBrowse:up(), oBrowse:refreshAll()}", markAndMove(-1)));
        place(pic::Clipboard, "in die Zwischenablage kopieren   STRG-C",
              block("{|| oBrowse:TBCopyMArk()}", [](XbpZemBrowse& b, XbpZemDialog&, Args) { sendTo(self(b), "TBCopyMArk"); }),
              false);
        browseKey(barkey::CtrlC,
                  block("{|| oBrowse:TbKopieCol()}", [](XbpZemBrowse& b, XbpZemDialog&, Args) { sendTo(self(b), "TbKopieCol"); }));
    }
    // Leaves the width of one button free before the tools.
    x_ += bar::Step;
    auto p = std::make_shared<std::weak_ptr<xbp::XbpPart>>();
    // A full copy, because a_ refers to a local of ZemTbNew that no longer exists when the button
    // is pressed.
    const TbNewArgs a = a_;
    *p = place(pic::Tools, "Werkzeuge",
               block("{|| TbTools(oDlg, oBrowse, cAlias, oButton, lDeleHistory, lTrack, cFile)}",
                     [p, a](XbpZemBrowse& b, XbpZemDialog& w, Args) {
                         upcalls::tbTools(self(w), self(b), a.alias, Value(p->lock()), a.deleHistory, a.track, a.file);
                     }),
               false);
}

// The drawing area's part, or null.
xbp::PartRef drawingAreaOf(XbpZemDialog& d) { return d.drawingArea(); }

// 0 for a missing row, so callers can add the heights without asking whether the row exists.
int heightOf(const Value& part)
{
    auto p = xbp::partFromValue(part);
    return p ? p->currentSize().h : 0;
}

}  // namespace

// Each menu is wired on its own, and a value that is no menu leaves its slot untouched. ZemTbNew
// relies on this: it calls once with the heading menu and later with the row menu, and the second
// call does not disturb the first.
bool wireBrowseMenus(XbpZemBrowse& b, const Value& headerMenu, const Value& rowMenu)
{
    // Weak, since the slots belong to the browse itself; the menus are captured strongly and live
    // as long as their slots.
    BrowseWeak wb = std::static_pointer_cast<XbpZemBrowse>(b.self());
    if (auto menu = std::dynamic_pointer_cast<xbp::XbpMenu>(xbp::partFromValue(headerMenu))) {
        b.m(TB::ColRbDownHeader) = Value(0);
        b.setSlot("headerRbDown", [wb, menu](const Value& pos, const Value& column, xbp::XbpPart&) {
            if (auto br = wb.lock()) {
                // Set before the menu opens, so that its entries can tell which column was
                // clicked.
                br->m(TB::ColRbDownHeader) = column;
                menu->popUp(br, xbp::pointFromValue(pos));
            }
            return Value();
        });
    }
    auto menu = std::dynamic_pointer_cast<xbp::XbpMenu>(xbp::partFromValue(rowMenu));
    if (menu)
        b.setSlot("itemRbDown", [wb, menu](const Value& pos, const Value&, xbp::XbpPart&) {
            if (auto br = wb.lock())
                menu->popUp(br, xbp::pointFromValue(pos));
            return Value();
        });
    // Speaks for the row menu alone: a call that wires only a heading menu returns false.
    return menu != nullptr;
}

TbNewArgs TbNewArgs::fromArgs(Args a)
{
    TbNewArgs t;
    // The position in this table is the position of the argument in stored texts. A new argument
    // belongs at the end; inserted elsewhere it would shift the meaning of the ones after it.
    Value* slots[] = {&t.tbProNr, &t.alias,     &t.file,      &t.maske,      &t.zwObj, &t.rights, &t.get,
                      &t.selectArr, &t.tbSearch, &t.histBlock, &t.track, &t.deleHistory, &t.sub};
    for (size_t i = 0; i < std::size(slots); ++i)
        *slots[i] = arg(a, i);
    return t;
}

bool isDetailsBrowse(int number)
{
    return std::find(std::begin(kDetailsNumbers), std::end(kDetailsNumbers), number) != std::end(kDetailsNumbers);
}

// A text counts when its trimmed length exceeds the width so far, and then sets it to its
// untrimmed length plus 2. "Name" gives 4 + 2 = 6; a following "Nummer" has 6 characters, not more
// than 6, and changes nothing; "Postleitzahl" then gives 14. Texts of blanks alone leave the width
// at 0, which becomes 15.
int indexChoiceChars(const std::vector<std::string>& descriptions)
{
    size_t width = 0;
    // Lengths are counted in characters, not bytes, so an umlaut takes one place.
    for (const std::string& d : descriptions)
        if (xb::utf8Length(xb::trimBlanks(d)) > width)
            width = xb::utf8Length(d) + 2;
    return width == 0 ? bar::NoIndexChars : int(width);
}

// Works in an order that later steps need: defaults, geometry, browse, its members, indexes,
// columns, bar, registration, start order, marks, row menu. The bar reads the indexes, and the
// start order reads the text in the bar's index box. Painting is locked from the creation of the
// browse until nearly the end.
Value ZemTbNew(XbpZemDialog& d, const TbNewArgs& given)
{
    OXA_PROC("ZEMTBNEW");
    // Anything but a number becomes 0 and leaves through the check below, before the window is
    // touched. A fraction is cut off.
    const int number = given.tbProNr.isNumeric() ? int(given.tbProNr.asNum()) : 0;
    const xbp::PartRef area = drawingAreaOf(d);
    if (number <= 0 || !area)
        return Value();
    // The defaults go into a copy; the caller's arguments stay as they were.
    TbNewArgs a = given;
    a.tbProNr = Value(number);
    if (!a.alias.isString())
        a.alias = Value(dbe::Alias());
    if (!a.rights.isString())
        a.rights = Value("");
    // Must stay after the file argument is known, since it is copied as it stands, even when that
    // is NIL.
    if (!a.tbSearch.isString())
        a.tbSearch = a.file;
    if (!a.track.isLogical())
        a.track = Value(true);
    if (!a.deleHistory.isLogical())
        a.deleHistory = Value(true);
    if (!a.sub.isString())
        a.sub = Value("M");
    const bool editable = a.get.toBool();

    area->setName(d.name());
    const xbp::XbPoint at = area->currentPos();
    const xbp::XbSize size = area->currentSize();
    // Positions count from the bottom. With an area 600 high at y 0, a status row of 20 and a
    // footer of 25, the bar stands at 570, the footer at 20, and the browse starts at 45 with
    // height 600 - 35 - 45 = 520. It ends at 565, 5 below the bar.
    const int row = size.h - bar::RowBelowTop;
    const int statusH = heightOf(d.m(ZM::ZemWindowStatus));
    const int footerH = heightOf(d.m(ZM::ZemWindowFooter));
    // The footer moves up only when there is a status row to make room for.
    if (auto footer = xbp::partFromValue(d.m(ZM::ZemWindowFooter)); footer && statusH > 0)
        footer->setPos({footer->currentPos().x, statusH});

    Value presParams;
    if (const Value back = ZemgetBAckClr(); !back.isNil())
        presParams = Value::array({Value::array({Value(xbe::PP_BGCLR), back})});
    auto b = std::make_shared<XbpZemBrowse>();
    // The height is held at 0 or more, as a small window can be lower than the bar and the two
    // rows together.
    b->configure(area, nullptr, {at.x, at.y + statusH + footerH},
                 {size.w, std::max(0, size.h - bar::BrowseBelowTop - statusH - footerH)}, presParams, false);
    const Value defFont = Deffont();
    if (defFont.isObject())
        b->setFontCompoundName(xbp::compoundNameOf(defFont));
    b->create();
    const Value browse(b);
    d.m(ZM::ZemTbObject) = browse;
    // Paired with lockUpdate(false) near the end. A return added between the two would leave the
    // list without painting.
    b->lockUpdate(true);

    b->m(TB::TBProNr) = a.tbProNr;
    b->m(TB::TbAlias) = a.alias;
    b->m(TB::TBSearchFile) = a.file;
    b->m(TB::DialogObj) = self(d);
    b->m(TB::TbFileSub) = a.sub;
    b->TBGetSearch(a.tbSearch, a.sub);

    b->m(TB::TbActCols) = d.m(ZM::ZEMLAstCols);
    b->m(TB::TbfontBold) = Value(d.m(ZM::ZemtbfontBold).toBool());
    b->m(TB::TbfontItalic) = Value(d.m(ZM::ZemtbfontItalic).toBool());
    b->setName(d.name());
    // The application's default font wins over the window's stored family.
    b->m(TB::Tbfont) = defFont.isObject() ? defFont : Value(kDefaultFont);
    // A stored size of 0 is taken as 1.
    const double fontSize = d.m(ZM::ZemtbfontSize).toNum();
    b->m(TB::TbfontSize) = Value(fontSize == 0 ? 1.0 : fontSize);

    // A number that already has a pointer keeps it here; Register further down runs in either
    // case.
    if (XbpZemBrowse::GetPointer(a.tbProNr) == 0)
        XbpZemBrowse::NewPointer(browse);
    if (a.file.isString())
        b->m(TB::TbFelder) = upcalls::twColConfigArr(a.file, a.tbProNr);
    b->m(TB::TBRights) = a.rights;
    b->m(TB::TbMAske) = a.maske;

    BrowseWeak wb = b;
    const Value header = upcalls::tbColtwMenuGen(a.tbProNr, self(d), a.alias, a.file, browse, Value(), Value(editable));
    // The row menu follows at the end, so NIL stands in its place and the result is of no use
    // here.
    wireBrowseMenus(*b, header, Value());
    // Without the heading menu the index choice still needs the selection of each index.
    if (!b->m(TB::TBIndexArr).isArray() || b->m(TB::TBIndexArr).arrayLen() == 0)
        b->TbGenIndexArr();
    if (a.selectArr.isArray())
        b->m(TB::MArkArrTb) = a.selectArr;

    // Columns saved with the window win over the standard ones; text of blanks alone counts as
    // none saved. The saved text becomes a list with one set of columns.
    const Value stored = b->m(TB::TbActCols);
    const Value columns = stored.isString() && !xb::trimBlanks(stored.asStr()).empty()
                              ? Value::array({MemotoA(stored.asStr())})
                              : b->TbColumns();
    b->TbGenColumns(columns, Value(true), Value(editable));

    // Esc runs the window's close callback, as its close box does.
    {
        WindowWeak wd = std::static_pointer_cast<XbpZemDialog>(d.self());
        b->m(TB::TbActKeys).asArray().items.push_back(Value::array(
            {Value(barkey::Esc), Value(xb::makeBlock(
                                     [wd](Args) {
                                         if (auto w = wd.lock())
                                             w->callSlot("close", Value(), Value());
                                         return Value();
                                     },
                                     "{|| Eval(oDlg:close, , , oDlg)}"))}));
    }

    // From here on TBIndexArr and SearchArr must be complete, as the bar decides by them what it
    // shows.
    BarBuilder barBuilder(d, b, a, row);
    barBuilder.buttonsUpToLast();
    barBuilder.searchControls();
    barBuilder.markButtonsAndTools();
    // The first free x after the tools button.
    b->m(TB::TBLastPushPos) = Value(barBuilder.cursor());
    b->m(TB::TBAddArr) = barBuilder.controls();

    area->setSlot("resize", [wb](const Value& oldSize, const Value& newSize, xbp::XbpPart&) {
        if (auto br = wb.lock())
            br->TBReSize(oldSize, newSize);
        return Value();
    });
    XbpZemBrowse::Register(b);
    b->TbMskSetTb(d.m(ZM::ZemMaske));

    const Value title = d.m(ZM::IndexTitle);
    if (dbe::WorkArea* wa = dbe::areaByAlias(a.alias.toStr())) {
        // The work area may have no order layer; the stored title is applied only when there is
        // one with an order in focus.
        dbe::OrderLayer* l = dbe::OrderLayer::of(*wa);
        const bool titled = title.isString() && !title.asStr().empty();
        if (l && l->focus() > 0 && titled)
            b->TBSetIndex(title, Value(true));
        // A list of its own whose profile names no order (the first start) would read in the order its table
        // was opened with (often the record's identity) under the index box's first item: it reads in the order
        // the box shows, from that order's first row when it stood on the first row. A list under an owner
        // keeps the order its owner's scope needs.
        const Value tempDef = d.m(ZM::IndexDef);
        // A list with an index definition of its own is left out here, as TBgenTempIndex gives it
        // its order at the end.
        const bool tempIndex = tempDef.isString() && !xb::trimBlanks(tempDef.asStr()).empty();
        // The box's text is what the clerk sees as the current order; an empty one leaves the
        // table's order alone.
        auto box = std::dynamic_pointer_cast<xbp::XbpComboBox>(xbp::partFromValue(b->m(TB::TBComboIndex)));
        const std::string shown = box ? xb::trimBlanks(box->editBuffer()) : std::string();
        if (!titled && !tempIndex && !d.m(ZM::Indexscope).toBool() && !shown.empty() &&
            b->m(TB::TBIndexArr).isArray() && b->m(TB::TBIndexArr).arrayLen() > 0) {
            const uint32_t rec = wa->recNo();
            // Stepping back from the first row reaches the beginning of the file. The step moves
            // the record pointer, so the goTo below must follow before the order changes.
            const bool onFirstRow = wa->skip(-1) && wa->bof();
            wa->goTo(rec);
            b->TBSetIndex(Value(shown), Value(true));
            if (onFirstRow)
                b->TBGOTop();
        }
    }
    if (a.selectArr.isArray() && a.file.isString()) {
        // The display object is made once and lives in the block. The block passes on up to three
        // arguments; the mark keys supply only the first.
        const Value display = sendTo(browse, "TbDispMArkarrObj", {a.file, a.sub});
        b->m(TB::TbMArkBlock) = Value(xb::makeBlock(
            [wb, display](Args args) {
                if (auto br = wb.lock())
                    sendTo(Value(br->self()), "TBAaddRec", {display, arg(args, 0), arg(args, 1), arg(args, 2)});
                return Value();
            },
            "{|a, b, c| oBrowse:TBAaddRec(oMarks, a, b, c)}"));
    }
    // A menu given by the caller replaces the generated one.
    Value rowMenu = a.zwObj;
    if (!rowMenu.isObject())
        rowMenu = upcalls::zwMenuGen(d.m(ZM::ZemMaske), self(d), a.alias, a.file, a.tbProNr);
    // TbZwObj is set only to something that really is a menu.
    if (wireBrowseMenus(*b, Value(), rowMenu))
        b->m(TB::TbZwObj) = rowMenu;
    b->TbSetDecend();
    XbpZemBrowse::TbChangeInsert();
    // Needs the finished control list, so it comes after the bar.
    b->TbSetIconOrgPos(b->m(TB::TBAddArr));
    // The same call as the button for deleting marks, made for each new list, with or without a
    // mark list.
    sendTo(browse, "TbArrdelete");
    b->lockUpdate(false);
    b->show();
    if (b->m(TB::SearchArr).isArray() && b->m(TB::SearchArr).arrayLen() > 0)
        if (auto field = xbp::partFromValue(b->m(TB::TBSearchget)); field && !b->m(TB::TBIndexArr).asArray().items.empty()) {
            // Undoes the hide from searchControls; the index choice itself was not hidden when
            // indexes exist.
            field->show();
            sendTo(b->m(TB::TBSearchget), "clear");
        }
    const Value indexDef = d.m(ZM::IndexDef);
    if (!d.m(ZM::Indexscope).toBool() && indexDef.isString() && !xb::trimBlanks(indexDef.asStr()).empty()) {
        // The window is shown first, then the index is built; this step stands last because it
        // works on the finished list.
        d.show();
        b->TBgenTempIndex(indexDef, title);
    }
    return browse;
}

void registerBrowseMaskFunctions()
{
    xb::registerFunction("ZemTbNew", [](Args a) {
        // The first argument is the window, and the rest shift down by one to match TbNewArgs. The
        // shift is reached only when a window was found, so there is at least one argument to
        // skip.
        auto d = XbpZemDialog::of(xb::arg(a, 0));
        return d ? ZemTbNew(*d, TbNewArgs::fromArgs(a.subspan(1))) : Value();
    });
}

}  // namespace zem
