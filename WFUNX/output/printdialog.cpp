/*
 * Shows the print parameters of one output definition in a window and carries the answers back
 * into the definition and the open print job. PrLLStdDialog opens the window, buildRows and
 * buildCriteria fill its groups and leave the controls in one Controls record, and confirm reads
 * that record after the event loop. Slots only switch controls or end the loop, so nothing is
 * taken over before confirm, which must run while the window still exists. For e-mail or PDF
 * output the window is built but not shown, and the same confirm works on the preset values.
 */
#include "WFUNX/output/printdialog.h"

#include "WFUNX/browse/inalias.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/sizing.h"
#include "WFUNX/output/dialogparts.h"
#include "WFUNX/output/llbinding.h"
#include "WFUNX/output/llvalues.h"
#include "WFUNX/output/msgnumbers.h"
#include "WFUNX/output/printjob.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/eventloop.h"
#include "WFUNX/shell/linklabels.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/dates.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/dialog.h"

#include <algorithm>

namespace zem {

using xb::arg;
using xb::Args;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
namespace xbe = xb::xbe;

using namespace dialogparts;

namespace {

constexpr int kPositionBitmap = 17;  // the label-position button
constexpr const char* kButtonFont = "8.Helv.normal";
// Each group has a label column and, to its right, a control column; the criteria group uses
// narrower ones.
constexpr double kLabelWidth = 185, kControlX = 200;            // the first group
constexpr double kCritLabelWidth = 85, kCritControlX = 100;     // the criteria group
constexpr double kSortBoxWidth = 250, kPrinterWidth = 350;
constexpr const char* kDateMask = "99.99.9999";
constexpr const char* kNumberMask = "@Z 99,999,999";

// Print options and option strings as the library numbers them.
constexpr int kOptLabelOffset = 2;
constexpr int kOptDestination = 13;
constexpr int kOptStrMedium = 2;
// Answers to option kOptDestination. Only a job bound for the printer is switched to the preview,
// and only an export gets file and mail settings.
constexpr long kDestPrinter = 1;
constexpr long kDestPreview = 2;
constexpr long kDestExport = 8;

// One hook for the whole process, made on first use. PrLLStdDialog calls it, when set, with the
// finished view before its event loop starts.
PrintDialogHook& hook()
{
    static PrintDialogHook h;
    return h;
}

// The arguments are a local copy, so anything the library writes back into them is lost here.
// exportMedium needs such an answer and therefore calls llCall on a vector of its own.
Value ll(std::string_view name, std::vector<Value> args) { return llCall(llRowOf(name), Args(args)); }

std::string trimmed(const Value& v) { return xb::trimBlanks(textOf(v)); }
// Names compared trimmed and upper case; a name matches a text that begins with it.
std::string nameKey(const Value& v) { return xb::upperUtf8(trimmed(v)); }
// The direction matters: the first argument is the beginning, the second the full text. "Kunde"
// matches "KUNDENNR", but "KUNDENNR" does not match "Kunde".
bool matches(const Value& name, const std::string& text)
{
    const std::string n = nameKey(name);
    return xb::upperUtf8(xb::trimBlanks(text)).rfind(n, 0) == 0;
}

// A block holding one value of the dialog: without an argument it answers it, with one it takes it.
Value heldBlock(const std::shared_ptr<Value>& held)
{
    // The block shares ownership of the value, so the value lives as long as the control linked to
    // it. A NIL argument counts as a read, hence NIL can't be stored through the block.
    return Value(xb::makeBlock([held](Args a) {
        if (!a.empty() && !arg(a, 0).isNil())
            *held = arg(a, 0);
        return *held;
    }, "{|x| iif(x == NIL, xValue, xValue := x)}"));
}

// A row that was not built has an empty pointer and reads as unticked, so confirm can ask for a
// box without repeating the conditions of buildRows.
bool ticked(const std::shared_ptr<XbpchkBox>& box) { return box && box->getData().toBool(); }
Value fieldValue(const std::shared_ptr<XbpGet>& f) { return f ? f->GetData() : Value(); }
// Takes the text standing in the field, not the held value, and without the blanks that pad it to
// the field's width.
std::string fieldText(const std::shared_ptr<XbpGet>& f) { return f ? xb::trimBlanks(f->editBuffer()) : std::string(); }
void enableIf(const std::shared_ptr<xbp::XbpPart>& p, bool on)
{
    if (p)
        on ? p->enable() : p->disable();
}

// The controls the confirmation reads.
struct Controls {
    // A pointer stays empty when its row does not apply to this output; confirm uses that to tell
    // which questions were asked.
    std::shared_ptr<XbpGet> bisSeite, vonSeite, kopien, anzahl, startPos, address;
    std::shared_ptr<XbpchkBox> markSort, mark, chk1, filter, resultSort, task, actSort, email, preview;
    std::shared_ptr<XbpGetCombobox> lst1, sortBox;
    std::shared_ptr<xbp::XbpStatic> printer;
    // Position i belongs to criterion i, as PrSelektArr expects. A criterion that gets no field
    // still takes its place with NIL.
    std::vector<Value> userFields, profileFields;
};

// A date value shows as day.month.year by itself; the picture serves a date held as text.
const char* dateMask(const Value& initial) { return initial.isString() ? kDateMask : nullptr; }

// The rows of one group from the bottom up.
class Rows {
public:
    // Every row added is also recorded in the caller's list, held here by reference, so that list
    // must outlive this object.
    Rows(std::shared_ptr<XbpZemStatic> g, double labelX, double labelWidth, std::vector<PrintDialogRow>& out)
        : g_(std::move(g)), labelX_(labelX), labelWidth_(labelWidth), out_(out),
          bottom_(ZemDef().fs(fs::LabelColumn).toNum()), step_(ZemDef().fs(fs::RowHeight).toNum())
    {
    }
    // With a bottom of 10 and a step of 20, row 0 lies at 10 and row 3 at 70.
    Value y() const { return Value(bottom_ + double(row_) * step_); }
    // The next count rows go from the top down (read in the order they are added) instead of upward.
    void topDown(int count)
    {
        // Starts at the highest row and counts down: three rows take the places 2, 1 and 0. The
        // count must therefore be known before the first row is added; with none the start stays
        // at 0.
        row_ = std::max(count - 1, 0);
        dir_ = -1;
    }
    void empty(int n = 1)
    {
        // A gap is recorded as an empty entry too, which keeps the list of rows in step with their
        // places in the window.
        for (int i = 0; i < n; ++i) {
            out_.push_back({});
            row_ += dir_;
        }
    }
    std::shared_ptr<XbpGetText> label(const std::string& text)
    {
        // Draws at the current row without moving on. The order for each row is label, then
        // control, then add, because only add advances to the next one.
        return GrpTxtPos(*g_, {.titel = Value(text), .x = Value(labelX_), .y = y(), .lx = Value(labelWidth_)});
    }
    void add(const std::string& text, std::shared_ptr<xbp::XbpPart> control,
             std::shared_ptr<xbp::XbpPart> extra = nullptr)
    {
        out_.push_back({text, std::move(control), std::move(extra)});
        row_ += dir_;
    }
    XbpZemStatic& group() { return *g_; }
    xbp::PartRef part() const { return g_; }

private:
    std::shared_ptr<XbpZemStatic> g_;
    double labelX_, labelWidth_;
    std::vector<PrintDialogRow>& out_;
    double bottom_, step_;
    int row_ = 0, dir_ = 1;
};

// The field has no database field behind it; it reads and writes the held value through its block.
// A caller that keeps the same pointer can change the value and call SetData to show it, as the
// label-position button does.
std::shared_ptr<XbpGet> heldField(Rows& r, double x, const std::shared_ptr<Value>& held, double len, const char* pict)
{
    FieldArgs fa{.field = Value(), .x = Value(x), .y = r.y(), .len = Value(len), .dblock = heldBlock(held)};
    if (pict)
        fa.pict = Value(pict);
    auto f = GrpFieldPos(r.group(), fa);
    // The field shows its starting value only once it has read its link.
    if (f)
        f->SetData();
    return f;
}

std::shared_ptr<XbpGet> labelledField(Rows& r, const std::string& label, const std::shared_ptr<Value>& held, double len,
                                      const char* pict)
{
    r.label(label);
    auto f = heldField(r, kControlX, held, len, pict);
    r.add(label, f);
    return f;
}

std::shared_ptr<XbpchkBox> labelledBox(Rows& r, const std::string& label, bool on)
{
    // Unlike a field, the box has no held value: its state is set once here and later read from
    // the box itself. Slots are attached after this, so a preset state has to be applied
    // separately where others depend on it.
    r.label(label);
    auto box = GrpCBoxPos(r.group(), {.x = Value(kControlX), .y = r.y()});
    if (box)
        box->setData(Value(on));
    r.add(label, box);
    return box;
}

// A combo box of the given entries, not bound to a field.
std::shared_ptr<XbpGetCombobox> comboOf(Rows& r, double x, const Value& entries, const Value& len, const Value& width,
                                        bool listOnly)
{
    // With listOnly the user can only pick an entry; otherwise a text outside the list may be
    // typed as well.
    ComboArgs ca{.field = Value(), .x = Value(x), .y = r.y(), .lx = width, .len = len, .vorgabe = entries};
    if (listOnly)
        ca.type = Value(xbe::COMBO_DROPDOWNLIST);
    return GrpComboBox(r.group(), ca);
}

void onToggle(const std::shared_ptr<XbpchkBox>& box, std::function<void(bool)> fn)
{
    if (!box)
        return;
    // The box owns its slot, so a strong pointer to itself inside the slot would keep it alive for
    // good.
    std::weak_ptr<XbpchkBox> weak = box;
    box->setSlot("selected", [weak, fn = std::move(fn)](const Value&, const Value&, xbp::XbpPart&) {
        if (auto b = weak.lock())
            fn(b->getData().toBool());
        return Value();
    });
}

// The rows of the first group (see the header comment), bottom up.
void buildRows(ZemOutputDef& o, const std::shared_ptr<XbpZemDialog>& window, Rows& r, Controls& c)
{
    // The job and the window are copied out of the definition here because the slots below keep
    // them beyond this call.
    const Value job = o.get(OD::Job);
    const bool task = o.get(OD::Aufgabe).toBool();
    // An index preset by the form locks every choice of order: the sort list and the boxes for
    // sorting by marks or by result are shown but disabled.
    const bool fixedIndex = !trimmed(o.get(OD::DefIndex)).empty();
    const Value windowArg = o.get(OD::Window);

    // Rows grow upward, so the first one added is the lowest: "bis Seite" ends up below "von
    // Seite", and the copies stand above both.
    c.bisSeite = labelledField(r, "bis Seite : ", std::make_shared<Value>(o.get(OD::BisSeite)), 3, "999");
    c.vonSeite = labelledField(r, "von Seite : ", std::make_shared<Value>(o.get(OD::VonSeite)), 3, "999");
    c.kopien = labelledField(r, "Kopien : ", std::make_shared<Value>(o.get(OD::Kopien)), 3, "999");

    // Only a form of type "E" asks for the number per record and the start position. confirm
    // recognises this case by startPos being set.
    if (textOf(o.get(OD::JobArt)) == "E") {
        r.empty();
        c.anzahl = labelledField(r, "Anzahl Pro Datensatz : ", std::make_shared<Value>(o.get(OD::EtikettCount)), 3,
                                 "999");
        const std::string label = "Start Position : ";
        r.label(label);
        // The field and the button's slot share this value: the slot writes the chosen position
        // into it, and SetData makes the field show it.
        auto held = std::make_shared<Value>(o.get(OD::EtikettCol));
        c.startPos = heldField(r, kControlX, held, 3, "999");
        std::shared_ptr<xbp::XbpPushButton> button;
        if (c.startPos) {
            button = std::make_shared<xbp::XbpPushButton>();
            button->caption = Value(kPositionBitmap);
            button->autoSize = true;
            // The button goes 10 to the right of the field's actual end, so the field has to be
            // created first.
            const xbp::XbPoint p = c.startPos->currentPos();
            button->configure(r.part(), nullptr, {p.x + c.startPos->currentSize().w + 10, p.y - 2}, {}, {}, true);
            button->create();
            std::weak_ptr<XbpGet> weakField = c.startPos;
            button->setSlot("activate", [job, windowArg, held, weakField](const Value&, const Value&, xbp::XbpPart&) {
                ll("LlPrintSelectOffsetEx", {job, windowArg});
                *held = Value(ll("LlPrintGetOption", {job, Value(double(kOptLabelOffset))}).toNum() + 1);
                if (auto f = weakField.lock())
                    f->SetData();
                return Value();
            });
        }
        r.add(label, c.startPos, button);
    }
    r.empty();

    const bool marks = !itemsOf(o.get(OD::MArkArr)).empty();
    // When only marks may be printed there is nothing to choose, so the boxes are left out and
    // confirm goes by MArkOnly. A task gets the marks box even so.
    if ((marks && !o.get(OD::MArkOnly).toBool()) || task) {
        if (!task) {
            c.markSort = labelledBox(r, "Sortiert nach Markierung : ", false);
            enableIf(c.markSort, !fixedIndex);
        }
        // In a task the box is ticked and locked, because confirm empties MArkArr when it is not
        // ticked, and the task's result records are in that array.
        c.mark = labelledBox(r, "Markierung : ", task || marks);
        if (task)
            enableIf(c.mark, false);
    }
    if (o.get(OD::Chk1box).toBool())
        c.chk1 = labelledBox(r, textOf(o.get(OD::chk1boxtext)), false);
    if (o.get(OD::LST1box).toBool()) {
        const std::string label = textOf(o.get(OD::lst1boxtext));
        r.label(label);
        c.lst1 = comboOf(r, kControlX, o.get(OD::lst1boxarr).isArray() ? o.get(OD::lst1boxarr) : Value::array(),
                         Value(30), Value(), false);
        r.add(label, c.lst1);
    }
    const Value filter = o.get(OD::Filter);
    // A filter may be held as text or as a block; a blank text counts as no filter.
    if ((filter.isString() && !xb::trimBlanks(filter.asStr()).empty()) || filter.isBlock())
        c.filter = labelledBox(r, "Filter : ", false);
    if (task) {
        c.resultSort = labelledBox(r, "Sortiert nach Ergebnis : ", false);
        enableIf(c.resultSort, !fixedIndex);
        // Ticked and locked, so confirm finds Aufgabe still true and puts the result records into
        // print order.
        c.task = labelledBox(r, "Aufgabe : ", true);
        enableIf(c.task, false);
    }

    const auto& indexes = itemsOf(o.get(OD::INdexArr));
    const bool actsort = o.get(OD::Actsort).toBool();
    // A single index leaves nothing to choose. The group still appears with only one when the
    // browse's current order can be taken over.
    if (indexes.size() > 1 || actsort) {
        r.empty(2);
        if (!task && actsort)
            c.actSort = labelledBox(r, "Aktuelle Sortierung : ", false);
        if (indexes.size() > 1) {
            std::vector<Value> names;
            std::string shown;
            if (fixedIndex) {
                // With a fixed index the list holds just the first entry whose name begins like
                // it. If none does, the list stays empty and the first index's name is shown.
                const std::string fixed = textOf(o.get(OD::DefIndex));
                for (const Value& e : indexes)
                    if (matches(element(e, 1), fixed)) {
                        names.push_back(Value(trimmed(element(e, 1))));
                        break;
                    }
                shown = names.empty() ? trimmed(element(indexes.front(), 1)) : names.front().asStr();
            } else {
                // Otherwise all indexes are offered and the one used last is shown. If several
                // match, the last of them wins; without a match the first index is shown.
                const std::string last = textOf(o.get(OD::LAstindex));
                for (const Value& e : indexes) {
                    names.push_back(Value(trimmed(element(e, 1))));
                    if (!xb::trimBlanks(last).empty() && matches(element(e, 1), last))
                        shown = trimmed(element(e, 1));
                }
                if (shown.empty())
                    shown = trimmed(element(indexes.front(), 1));
            }
            const std::string label = "Sortierfolge : ";
            r.label(label);
            c.sortBox = comboOf(r, kControlX, Value::array(names), Value(), Value(kSortBoxWidth), true);
            if (c.sortBox) {
                // The combo box counts its entries from 1, the vector from 0. The names are
                // trimmed on both sides, so the comparison can be exact, and confirm relies on the
                // same trimmed names.
                const auto at = std::find_if(names.begin(), names.end(), [&](const Value& n) { return n.asStr() == shown; });
                if (at != names.end())
                    c.sortBox->setCurrentItem(int(at - names.begin()) + 1);
                c.sortBox->setEditBuffer(shown);
                enableIf(c.sortBox, !fixedIndex);
            }
            r.add(label, c.sortBox);
        }
        r.empty(2);
    }
    // Sorting by marks, by the task's result or in the browse's order leaves no choice of index.
    const std::weak_ptr<XbpGetCombobox> sortBox = c.sortBox;
    const std::weak_ptr<XbpchkBox> markBox = c.mark;
    const bool fixed = fixedIndex;
    // Sorting by marks makes sense only when the marks are printed, so the marks box follows this
    // box in both directions. A fixed index keeps the sort list disabled whatever is ticked.
    onToggle(c.markSort, [sortBox, markBox, fixed](bool on) {
        if (auto s = sortBox.lock(); s && !fixed)
            enableIf(s, !on);
        if (auto m = markBox.lock())
            m->setData(Value(on));
    });
    // Either box may be missing; onToggle then does nothing.
    for (const auto& box : {c.resultSort, c.actSort})
        onToggle(box, [sortBox, fixed](bool on) {
            if (auto s = sortBox.lock(); s && !fixed)
                enableIf(s, !on);
        });

    const bool fax = o.get(OD::Fax).toBool();
    const bool viaEmail = o.get(OD::ViaEmail).toBool();
    if (fax) {
        // One address field serves both cases: the fax number for a fax form, the mail address
        // otherwise. confirm must therefore look at Fax before it uses the text.
        c.address = labelledField(r, "Fax-Nr. :", std::make_shared<Value>(Value(xb::padR(textOf(o.get(OD::FaxNr)), 25))),
                                  25, nullptr);
    } else {
        const std::string mail = viaEmail ? xb::padR(textOf(o.get(OD::ViaEmailAdr)), 50) : std::string(50, ' ');
        c.address = labelledField(r, "E-Mail Adresse : ", std::make_shared<Value>(Value(mail)), 50, nullptr);
        c.email = labelledBox(r, "E-Mailversand : ", viaEmail);
        r.empty();
    }

    // The destination comes from the job, not from the definition, since the printer set-up may
    // have changed it there. The library's answer decides which of the following controls are
    // enabled.
    const double destination = ll("LlPrintGetOption", {job, Value(double(kOptDestination))}).toNum();
    const bool supervisor = xb::upperUtf8(textOf(ZemDef().get(ZD::User))).rfind("SUPERVISOR", 0) == 0;
    // The box starts ticked for every user whose name begins with "SUPERVISOR", in any case,
    // whatever the definition says.
    c.preview = labelledBox(r, "Vorschau : ", supervisor || o.get(OD::Vorschau).toBool());
    enableIf(c.preview, destination == kDestPrinter);
    // An address is of use only to an export, a fax or a mail. In other cases the field stays
    // visible but disabled until one of the handlers below enables it.
    if (destination != kDestExport && !fax && !viaEmail)
        enableIf(c.address, false);

    {
        const std::string label = "Aktuelle Ausgabe : ";
        r.label(label);
        std::string name;
        llPrinterName(job, name);
        auto text = std::make_shared<xbp::XbpStatic>();
        text->caption = Value(name);
        text->options = xbe::so::LEFT | xbe::so::VCENTER;
        text->configure(r.part(), nullptr,
                        {int(kControlX), int(r.y().toNum())}, {int(kPrinterWidth), int(ZemDef().fs(fs::FieldHeight).toNum())},
                        {}, true);
        text->create();
        text->setPointer(xbe::PTR_HAND, xbe::PTR_SYSTEM);
        c.printer = text;
        r.add(label, text);
        r.empty();
    }
    // The output shown follows the preview box.
    if (c.preview) {
        // The box got its state before it had a slot, so the text is brought up to date once by
        // hand; from then on each click does it.
        showCurrentOutput(job, Value(c.printer), Value(c.preview));
        const Value printer(c.printer), preview(c.preview);
        onToggle(c.preview, [job, printer, preview](bool) { showCurrentOutput(job, printer, preview); });
    }
    // The printer line: the library's options dialog, then the controls by the chosen destination.
    std::weak_ptr<ZemOutputDef> weakDef = std::static_pointer_cast<ZemOutputDef>(o.shared_from_this());
    // The controls are wrapped as values once and copied into the slots, an absent one as NIL,
    // because the two methods of the definition take values.
    const Value dialogValue(window);
    const Value printer(c.printer), preview(c.preview ? Value(c.preview) : Value()),
        email(c.email ? Value(c.email) : Value()), address(c.address ? Value(c.address) : Value());
    c.printer->setSlot("lbClick", [weakDef, dialogValue, printer, preview, email, address](const Value&, const Value&,
                                                                                           xbp::XbpPart&) {
        // The slots hold the definition weakly: a click that comes after the run has released it
        // does nothing. Taking the pointer from the object itself requires that a shared pointer
        // already owns it.
        if (auto d = weakDef.lock())
            d->PrLLPrinterSetup(dialogValue, printer, preview, email, address);
        return Value();
    });
    if (c.email) {
        std::weak_ptr<XbpchkBox> weakEmail = c.email;
        c.email->setSlot("selected", [weakDef, weakEmail, address, printer, preview](const Value&, const Value&,
                                                                                      xbp::XbpPart&) {
            auto d = weakDef.lock();
            auto e = weakEmail.lock();
            if (d && e)
                d->PrLLEmailSetup(Value(e), address, printer, preview);
            return Value();
        });
        // The same step a click would take, run once because the box was preset to ticked before
        // its slot existed. Without it the medium and the enabled fields would not fit the box.
        if (viaEmail)
            o.PrLLEmailSetup(Value(c.email), address, printer, preview);
    }
}

// The criteria group: the caller's criteria, then the profile's, read from the top down (a date range's
// "von" above its "bis").
void buildCriteria(ZemOutputDef& o, Rows& r, Controls& c)
{
    // Both lists share one count, so the caller's criteria fill the upper rows and the profile's
    // follow directly below.
    r.topDown(int(itemsOf(o.get(OD::SelectUserVorgabe)).size() + itemsOf(o.get(OD::selectArrVorgabe)).size()));
    const auto calendarLink = [](const std::shared_ptr<XbpGetText>& label, const std::shared_ptr<XbpGet>& f) {
        if (label && f)
            ZemSetCalendarLink(Value(label), Value(f));
    };
    // A criterion is an array: label at 0, type at 1, length at 2 and, for the caller's, a
    // starting value at 3 and an optional list of choices at 5. The entered value of a profile
    // criterion is later read from 4.
    for (const Value& crit : itemsOf(o.get(OD::SelectUserVorgabe))) {
        const std::string label = textOf(element(crit, 0)) + ":";
        const std::string type = xb::upperUtf8(trimmed(element(crit, 1)));
        // A missing or zero length still gives a field of one character.
        const double len = std::max(1.0, element(crit, 2).toNum());
        const Value initial = element(crit, 3);
        auto text = r.label(label);
        std::shared_ptr<xbp::XbpPart> control;
        // Each criterion holds its own value: two text criteria do not share one.
        if (type == "C" && element(crit, 5).isArray()) {
            // The combo box is created unbound and gets its own link afterwards; SetData then
            // shows the starting value. A text that is not in the list may be typed.
            auto combo = comboOf(r, kCritControlX, element(crit, 5), Value(len), Value(), false);
            if (combo) {
                combo->dataLink = heldBlock(std::make_shared<Value>(initial.isNil() ? Value("") : initial));
                combo->SetData({});
            }
            control = combo;
        } else if (type == "C") {
            // Without a starting value the text is made of blanks in the field's length, so the
            // field can be typed in to its full width: length 12 gives 12 blanks.
            control = heldField(r, kCritControlX, std::make_shared<Value>(initial.isNil() ? Value(std::string(size_t(len), ' ')) : initial),
                                len, nullptr);
        } else if (type == "D") {
            // A missing date starts as today. The picture is chosen from the given value, not from
            // the replacement, so today's date is shown without one.
            auto f = heldField(r, kCritControlX,
                               std::make_shared<Value>(initial.isNil() ? Value(xb::Date::today()) : initial), len,
                               dateMask(initial));
            calendarLink(text, f);
            control = f;
        } else if (type == "N") {
            control = heldField(r, kCritControlX, std::make_shared<Value>(initial.isNil() ? Value(0.0) : initial), len,
                                kNumberMask);
        }
        // An unknown type leaves a label without a field. The NIL entry and the added row keep the
        // later fields at their criteria's positions.
        c.userFields.push_back(control ? Value(control) : Value());
        r.add(label, control);
    }
    const auto& profile = itemsOf(o.get(OD::selectArrVorgabe));
    for (const Value& crit : profile) {
        const std::string label = textOf(element(crit, 0)) + ":";
        const std::string type = xb::upperUtf8(trimmed(element(crit, 1)));
        const double len = std::max(1.0, element(crit, 2).toNum());
        auto text = r.label(label);
        std::shared_ptr<XbpGet> f;
        if (type == "C") {
            f = heldField(r, kCritControlX, std::make_shared<Value>(Value(std::string(size_t(len), ' '))), len, nullptr);
        } else if (type == "D") {
            // A lone date starts as today. With more criteria, such as a "von" and a "bis", each
            // date starts empty and the user sets the range.
            const xb::Date start = profile.size() == 1 ? xb::Date::today() : xb::Date();
            f = heldField(r, kCritControlX, std::make_shared<Value>(Value(start)), len, nullptr);
            calendarLink(text, f);
        } else if (type == "N") {
            f = heldField(r, kCritControlX, std::make_shared<Value>(Value(0.0)), len, kNumberMask);
        }
        c.profileFields.push_back(f ? Value(f) : Value());
        r.add(label, f);
    }
}

// Puts the task's result records into print order (see PrLLStdDialog's confirmation, stored selection).
void orderTaskResult(ZemOutputDef& o)
{
    ZemDef().ZemStartWait();
    const Value marks = o.get(OD::MArkArr);
    // The numbers are copied first, as MArkArr is replaced at the end by the ordered list.
    const std::vector<Value> records = itemsOf(marks);
    std::vector<std::pair<double, Value>> pairs;
    const std::string alias = trimmed(o.get(OD::Alias));
    {
        // An empty alias means the current work area. If the area is not open nothing is
        // collected, and the definition is left with an empty list.
        InAlias in(alias.empty() ? dbe::Alias() : alias);
        if (in.area()) {
            const auto& results = itemsOf(o.get(OD::TAskResultArr));
            for (const Value& r : records) {
                // Only usable record numbers go on: entries that are not numbers or lie below 1
                // are skipped, and so is a number past the last record, which leaves the table at
                // its end.
                if (!r.isNumeric() || r.asNum() < 1)
                    continue;
                dbe::DbGoto(uint32_t(r.asNum()));
                if (dbe::Eof())
                    continue;
                // A task without a result criterion keeps no result values: its found records print as
                // they are.
                if (results.empty()) {
                    pairs.emplace_back(r.asNum(), Value());
                    continue;
                }
                // The record's DATAREFNR links it to its result; both sides are compared as
                // trimmed text and the first hit counts. A record that has no entry drops out of
                // the print.
                const std::string ref = xb::trimBlanks(dbe::FieldGet("DATAREFNR").toStr());
                for (const Value& e : results)
                    if (xb::trimBlanks(element(e, 0).toStr()) == ref) {
                        pairs.emplace_back(r.asNum(), element(e, 1));
                        break;
                    }
            }
        }
    }
    // Highest result first, equal ones in their previous order: records 10, 11 and 12 with the
    // values 3, 7 and 3 print as 11, 10, 12. Without TAskSort the order of the marks stays.
    if (o.get(OD::TAskSort).toBool())
        std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
            return a.second.toNum() > b.second.toNum();
        });
    std::vector<Value> ordered;
    for (const auto& p : pairs)
        ordered.push_back(Value(p.first));
    o.set(OD::MArkArr, Value::array(std::move(ordered)));
    ZemDef().ZemEndWait();
}

// The chosen index back into the form record, under its lock; nothing when another holds it.
void storeIndex(ZemOutputDef& o)
{
    // An output that has no form record has no place for the index, so nothing is opened.
    const double rec = o.get(OD::ProFileRec).toNum();
    if (rec <= 0)
        return;
    constexpr const char* alias = "PRPARFRM";
    // Opening the table can change the selected work area; the caller's is selected again at the
    // end, whether or not the record could be written.
    const int previous = dbe::Select();
    if (NeUse(Value("PLFORMAT"), Value(alias), Value("S"))) {
        dbe::DbGoto(uint32_t(rec));
        if (!dbe::Eof() && NeRLock(Value(alias), Value(false))) {
            const Value last = o.get(OD::LAstindex);
            dbe::FieldPut("LASTINDEX", last);
            // The default index is filled only when it is still blank and ISDEFINDEX starts with
            // "J". An existing default is not overwritten.
            if (xb::trimBlanks(dbe::FieldGet("DEFINDEX").toStr()).empty() &&
                dbe::FieldGet("ISDEFINDEX").toStr().rfind("J", 0) == 0)
                dbe::FieldPut("DEFINDEX", last);
            // The commit comes before the unlock, so the next one to get the lock finds the
            // written values.
            NeCommitOrLog(Value(alias), "Letzter Index des Formats nicht gespeichert");
            NeUnlock(Value(alias));
        }
        NeUse(Value(), Value(alias));
    }
    dbe::DbSelectArea(previous);
}

void setExport(const Value& job, const char* key, const std::string& value)
{
    ll("LlXSetParameter", {job, Value(1.0), Value(""), Value(key), Value(value)});
}

// The medium of an export: print option string 2, after its first "_".
std::string exportMedium(const Value& job)
{
    // The library writes its answer into the third argument, so a buffer of 50 blanks is passed
    // together with its size, and the answer is read from the vector after the call.
    std::vector<Value> args{job, Value(double(kOptStrMedium)), Value(std::string(50, ' ')), Value(50.0)};
    llCall(llRowOf("LlPrintGetOptionString"), Args(args));
    std::string medium = xb::trimBlanks(args[2].toStr());
    // The answer ends at the first character 0; whatever the buffer holds behind it is cut off.
    if (const size_t nul = medium.find('\0'); nul != std::string::npos)
        medium.resize(nul);
    // "X_RTF" gives "RTF", and a text without an underscore is taken whole. The result serves as
    // the export file's extension.
    if (const size_t u = medium.find('_'); u != std::string::npos)
        medium = medium.substr(u + 1);
    return xb::trimBlanks(medium);
}

void confirm(ZemOutputDef& o, Controls& c)
{
    const Value job = o.get(OD::Job);
    // Asked anew each time instead of being kept, because the step for the preview further down
    // changes the destination and the export step has to see the new one.
    const auto destination = [&] { return long(ll("LlPrintGetOption", {job, Value(double(kOptDestination))}).toNum()); };
    // PDF output stops here: none of the window's fields are read and the definition keeps its
    // preset pages, copies, marks and order. The export settings are made only if the job really
    // goes to an export.
    if (o.get(OD::ViaPdf).toBool()) {
        if (destination() == kDestExport) {
            // Without a name the form's title names the file.
            std::string name = PrPlainExportName(textOf(o.get(OD::ViaPdfName)));
            if (name.empty())
                name = PrPlainExportName(textOf(o.get(OD::text)));
            o.set(OD::ViaPdfName, Value(name));
            setExport(job, "Export.File", name + ".PDF");
            ll("LlPrintSetOptionString", {job, Value(double(kOptStrMedium)), Value("PDF")});
            if (const std::string dir = trimmed(o.get(OD::Viapdfpfad)); !dir.empty())
                setExport(job, "Export.Path", dir);
            setExport(job, "Export.Quiet", "1");
        }
        return;
    }

    // The entries must be in selectArr before the loop reads them. Each one then becomes a
    // variable of the form under the name made from its label: "Umsatz ab:" is passed as
    // S_var_Umsatz_ab.
    if (!itemsOf(o.get(OD::selectArrVorgabe)).empty()) {
        o.PrSelektArr(Value::array(c.profileFields), Value(false));
        for (const Value& e : itemsOf(o.get(OD::selectArr)))
            DefLLVar(int(job.toNum()), PrSelektVarName(textOf(element(e, 0))), element(e, 4));
    }
    // The caller's criteria only go back into the definition; unlike the profile's, they are not
    // passed to the form as variables here.
    if (!itemsOf(o.get(OD::SelectUserVorgabe)).empty())
        o.PrSelektArr(Value::array(c.userFields), Value(true));

    o.set(OD::Kopien, Value(fieldValue(c.kopien).toNum()));
    o.set(OD::VonSeite, Value(fieldValue(c.vonSeite).toNum()));
    o.set(OD::BisSeite, Value(fieldValue(c.bisSeite).toNum()));

    if (c.startPos) {
        // An empty or zero count leaves the definition's number per record as it was.
        if (const double n = fieldValue(c.anzahl).toNum(); n > 0)
            o.set(OD::EtikettCount, Value(n));
        const double col = fieldValue(c.startPos).toNum();
        o.set(OD::EtikettCol, Value(col));
        // Turns the position back into the library's offset: position 5 sets offset 4, while
        // position 1 needs no offset and leaves the option alone.
        const double perPage = ll("LlPrintGetItemsPerPage", {job}).toNum();
        if (col - 1 > 0 && col - 1 <= perPage)
            ll("LlPrintSetOption", {job, Value(double(kOptLabelOffset)), Value(col - 1)});
    }

    // Without the tick the marks are given up, and an empty MArkArr tells the later steps that
    // none restrict the print. A marks box that was not built counts as not ticked.
    if (o.get(OD::MArkOnly).toBool() || ticked(c.mark))
        o.set(OD::Einzel, Value(false));
    else
        o.set(OD::MArkArr, Value::array());

    // Only a task has this box; otherwise the preset TAskSort stays. It has to be settled before
    // the index is chosen below, which depends on it.
    if (c.resultSort)
        o.set(OD::TAskSort, Value(ticked(c.resultSort)));

    o.set(OD::Actsort, Value(c.actSort ? ticked(c.actSort) : false));
    if (o.get(OD::Actsort).toBool()) {
        // Printing in the browse's order moves the run to the browse's table, so Alias changes
        // here. The filter and the task result further down work on the new alias.
        auto browse = XbpZemBrowse::of(o.get(OD::RootTb));
        if (browse && !xb::trimBlanks(browse->alias()).empty()) {
            o.set(OD::Alias, Value(browse->alias()));
            o.set(OD::MArkArrWithINdex, Value(true));
            // The name in the browse's index box goes to the form as the variable "Sortierfolge";
            // without such a box it is empty.
            std::string shown;
            if (auto box = std::dynamic_pointer_cast<xbp::XbpComboBox>(xbp::partFromValue(browse->m(TB::TBComboIndex))))
                shown = box->editBuffer();
            DefLLVar(int(job.toNum()), "Sortierfolge", Value(shown));
        } else {
            // Without a usable browse the wish is withdrawn, so the index chosen in the list
            // applies after all.
            o.set(OD::Actsort, Value(false));
        }
    }

    const auto& indexes = itemsOf(o.get(OD::INdexArr));
    // The list counts only when neither the browse's order nor the task's result decides. Both
    // flags are already final here.
    if (indexes.size() > 1 && !o.get(OD::Actsort).toBool() && !o.get(OD::TAskSort).toBool() && c.sortBox) {
        const std::string chosen = xb::trimBlanks(c.sortBox->editBuffer());
        o.set(OD::LAstindex, Value(chosen));
        const Value* entry = nullptr;
        for (const Value& e : indexes)
            if (trimmed(element(e, 1)) == chosen) {
                entry = &e;
                break;
            }
        if (ticked(c.markSort)) {
            // False lets the marks be printed in the order they were set, and no index is
            // activated. This wins over the entry in the list, though its name is still remembered
            // in LAstindex.
            o.set(OD::MArkArrWithINdex, Value(false));
        } else if (entry) {
            o.set(OD::MArkArrWithINdex, Value(true));
            DefLLVar(int(job.toNum()), "Sortierfolge", Value(chosen));
            // The order is set in the work area of the print's table; the array holds the order at
            // 0 and the name shown to the user at 1.
            InAlias in(trimmed(o.get(OD::Alias)).empty() ? dbe::Alias() : trimmed(o.get(OD::Alias)));
            if (in.area())
                dbe::OrdSetFocus(element(*entry, 0));
        }
    }

    // The preview replaces the printer only. An export keeps its destination even if the box is
    // still ticked.
    if (destination() == kDestPrinter && ticked(c.preview))
        ll("LlPrintSetOption", {job, Value(double(kOptDestination)), Value(double(kDestPreview))});

    const bool fax = o.get(OD::Fax).toBool();
    if (destination() == kDestExport) {
        if (fax && o.get(OD::ViaEmail).toBool()) {
            // A fax form mails nothing: its only address field holds the fax number.
            Mess(Value(outmsg::FaxNotMailed));
            // Clearing the flag keeps the rest of the run from treating this output as a mail.
            o.set(OD::ViaEmail, Value(false));
        } else if ((!fax && ticked(c.email)) || o.get(OD::ViaEmail).toBool()) {
            o.set(OD::ViaEmail, Value(true));
            o.set(OD::ViaEmailAdr, Value(fieldText(c.address)));
            // A blank subject is not passed on; any other goes out as it stands, untrimmed.
            if (const std::string subject = trimmed(o.get(OD::ViaEmailBetreff)); !subject.empty())
                setExport(job, "Export.Mail.Subject", textOf(o.get(OD::ViaEmailBetreff)));
            // The file takes the given name or, failing that, the form's title, both reduced to a
            // plain name. "Liste" with the medium "PDF" becomes "Liste.PDF" in the temporary
            // directory.
            std::string file = PrPlainExportName(textOf(o.get(OD::ViaEmailFile)));
            if (file.empty())
                file = PrPlainExportName(textOf(o.get(OD::text)));
            o.set(OD::ViaEmailFile, Value(file));
            setExport(job, "Export.SendAsMail", "1");
            setExport(job, "Export.Mail.Provider", "MSMAPI");
            setExport(job, "Export.Mail.ShowDialog", "1");
            setExport(job, "Export.Mail.TO", trimmed(o.get(OD::ViaEmailAdr)));
            setExport(job, "Export.Mail.Body", textOf(o.get(OD::ViaEmailBody)));
            const std::string medium = exportMedium(job);
            if (!file.empty())
                setExport(job, "Export.File", file + "." + medium);
            if (const std::string temp = xb::trimBlanks(PRnGetTempPath()); !temp.empty())
                setExport(job, "Export.Path", temp);
            setExport(job, "Export.Quiet", "1");
        } else {
            o.set(OD::ViaEmail, Value(false));
        }
    }

    // Stored whatever the destination is, so the number also stands in the definition when the fax
    // form goes to a printer.
    if (fax)
        o.set(OD::FaxNr, Value(fieldText(c.address)));
    if (c.chk1)
        o.set(OD::chk1boxresult, Value(ticked(c.chk1)));
    if (c.lst1)
        o.set(OD::lst1boxresult, Value(xb::trimBlanks(c.lst1->editBuffer())));

    // The filter wins over the marks, so this comes after the marks were handled: it takes the
    // filter now set on the table, drops the marks and has the run start from the top.
    if (ticked(c.filter)) {
        std::string filter;
        {
            const std::string alias = trimmed(o.get(OD::Alias));
            InAlias in(alias.empty() ? dbe::Alias() : alias);
            if (in.area())
                filter = dbe::DbFilter();
        }
        o.set(OD::Filter, Value(filter));
        o.set(OD::Einzel, Value(false));
        o.set(OD::MArkArr, Value::array());
        o.set(OD::Gotop, Value(true));
    }

    if (c.task)
        o.set(OD::Aufgabe, Value(ticked(c.task)));
    // Runs after Alias, MArkArr and TAskSort have their final values, since it reads all three and
    // rewrites MArkArr.
    if (o.get(OD::Aufgabe).toBool())
        orderTaskResult(o);

    // This keeps the state of the box, not the destination. storeIndex comes last because it
    // writes the LAstindex set above.
    o.set(OD::Vorschau, Value(ticked(c.preview)));
    storeIndex(o);
}


// An argument that is no output definition gives -1, the same answer as a cancelled dialog, so the
// stored text does not go on to print.
Value fnPrLLStdDialog(Args a)
{
    auto def = ZemOutputDef::of(arg(a, 0));
    return def ? Value(double(PrLLStdDialog(def))) : Value(-1.0);
}
Value fnPrSelektVarName(Args a) { return Value(PrSelektVarName(textOf(arg(a, 0)))); }

}  // namespace

std::string PrSelektVarName(const std::string& label)
{
    // Punctuation turns into blanks, the ends are trimmed again, and the inner blanks become
    // underscores. The second trim is what keeps a closing colon from leaving an underscore:
    // "Datum von:" gives S_var_Datum_von, while "Datum: von" gives S_var_Datum__von.
    std::string name = xb::trimBlanks(label);
    for (char& ch : name)
        if (std::string_view(".,;:-").find(ch) != std::string_view::npos)
            ch = ' ';
    name = xb::trimBlanks(name);
    std::replace(name.begin(), name.end(), ' ', '_');
    return "S_var_" + name;
}

std::string PrPlainExportName(const std::string& name)
{
    // Reduces a free text to a file name without directories: "C:\Temp\..Liste*1" becomes
    // "..Liste*1", then "..Liste_1" and finally "Liste_1". The result can be empty, for instance
    // for "..", and callers then fall back to the form's title.
    std::string s = xb::trimBlanks(name);
    // Only the last part of a path, without a drive.
    if (const size_t sep = s.find_last_of("/\\"); sep != std::string::npos)
        s = s.substr(sep + 1);
    // Catches a drive without a separator: "C:Liste" leaves "Liste".
    if (const size_t colon = s.find_last_of(':'); colon != std::string::npos)
        s = s.substr(colon + 1);
    // The cast to unsigned matters: bytes of letters outside ASCII may be negative as plain char
    // and would otherwise be replaced as control characters.
    for (char& ch : s)
        if (std::string_view("*?\"<>|").find(ch) != std::string_view::npos || static_cast<unsigned char>(ch) < 32)
            ch = '_';
    // No hidden file and no "..".
    while (!s.empty() && s.front() == '.')
        s.erase(s.begin());
    return xb::trimBlanks(s);
}

// Returns 0 when confirmed and -1 when cancelled; only a confirmation changes the entered values.
// The definition is used without a test, so it must not be empty. The print job has to be open
// already, because building the rows asks it for its destination and printer.
int PrLLStdDialog(const ZemOutputDefRef& defRef)
{
    OXA_PROC("PRLLSTDDIALOG");
    ZemOutputDef& o = *defRef;
    // A missing alias is fixed to the current work area before the window is opened, so the later
    // steps don't depend on which area is selected then.
    std::string alias = trimmed(o.get(OD::Alias));
    if (alias.empty()) {
        alias = dbe::Alias();
        o.set(OD::Alias, Value(alias));
    }
    // The form's mask name plus "PAR" serves the window, its groups and the closing alike, and all
    // must be given the same one.
    const std::string mask = textOf(o.get(OD::MAske)) + "PAR";
    const bool silent = o.get(OD::ViaEmail).toBool() || o.get(OD::ViaPdf).toBool();

    GuiOpen g;
    g.titel = Value("Druckparameter " + textOf(o.get(OD::text)));
    g.task = Value(false);
    g.disp = Value(false);
    g.profil = Value(mask);
    // The window in the definition becomes the parent only if it is a real part; otherwise none is
    // given.
    g.pobj = xbp::partFromValue(o.get(OD::Window)) ? o.get(OD::Window) : Value();
    auto d = GuiStdOPen(g);
    double recno = 0;
    {
        InAlias in(alias);
        recno = in.area() ? double(dbe::RecNo()) : 0;
    }
    d->cargo = Value::array({Value(recno), Value(recno), Value(alias)});
    struct Loop {
        bool done = false;
        int result = 0;
    };
    // The state is shared with the slots because the close slot may still run while the window is
    // being taken down; it must not point into a finished call.
    auto loop = std::make_shared<Loop>();
    d->setSlot("close", [loop](const Value&, const Value&, xbp::XbpPart&) {
        loop->result = -1;
        loop->done = true;
        return Value();
    });
    auto area = d->drawingArea();

    // The criteria group exists only if there are criteria. The first group then takes the value
    // 50 instead of 100, leaving the other 50 to the second.
    const bool criteria = !itemsOf(o.get(OD::selectArrVorgabe)).empty() || !itemsOf(o.get(OD::SelectUserVorgabe)).empty();
    PrintDialogView view;
    view.window = d;
    Controls c;
    {
        // Each group gets a layout cursor of its own, ended with the block before the next group
        // is laid out.
        LayoutCursor cursor;
        GroupArgs ga;
        ga.owner = Value(area);
        ga.maske = Value(mask);
        auto first = GrpStdOPen(ga);
        first->Proz_X = Value(criteria ? 50 : 100);
        first->ColLenghtxt = Value(kControlX);
        Rows rows(first, 5, kLabelWidth, view.rows);
        buildRows(o, d, rows, c);
    }
    if (criteria) {
        LayoutCursor cursor;
        GroupArgs ga;
        ga.owner = Value(area);
        ga.maske = Value(mask);
        ga.titel = Value("Selektionskriterien");
        auto second = GrpStdOPen(ga);
        second->Proz_X = Value(50);
        second->Ausrichtung = Value("M");
        second->ColLenghtxt = Value(kCritControlX);
        Rows rows(second, 5, kCritLabelWidth, view.criteria);
        buildCriteria(o, rows, c);
    }

    auto controller = std::make_shared<XbpGetController>();
    controller->init(d);
    controller->create(d);
    // The size follows from the finished groups, so this comes after both. Minimum and starting
    // size are then set to the maximum.
    ZemSizeWindow(*d);
    d->setSize(d->maxSize);
    d->minSize = d->maxSize;
    ZemDialogStatResize(*d);

    // Placed after the sizing, as its position is measured down from the final height of the
    // drawing area.
    auto ok = std::make_shared<xbp::XbpPushButton>();
    ok->caption = Value(kOkBitmap);
    ok->autoSize = true;
    ok->tabStop = true;
    ok->configure(area, nullptr,
                  {int(ZemDef().fs(fs::Margin).toNum()), area->currentSize().h - kButtonBelowTop}, {}, {}, true);
    ok->create();
    ok->setFontCompoundName(kButtonFont);
    // Only ends the loop. The entries are read afterwards by confirm, outside the button's own
    // event.
    ok->setSlot("activate", [loop](const Value&, const Value&, xbp::XbpPart&) {
        loop->result = 0;
        loop->done = true;
        return Value();
    });
    view.ok = ok;
    // The entries are the user's to make: the edit right.
    ZemMskNew(*d, Value(controller), Value(), Value("K"), Value(), Value(), g.pobj);

    // Remembered before the window takes the focus, so that closing can be given the former
    // holder.
    const xbp::PartRef previousFocus = xbp::appFocus();
    if (!silent) {
        // Modal once built: controls made under a modal window would count as outside it.
        d->setModalState(xbe::MODALSTATE_APPLICATION);
        d->show();
        // The topmost criterion of the profile's.
        std::shared_ptr<xbp::XbpPart> focus = ok;
        // Criteria without a field are passed over. If the profile has none with a field, the
        // focus goes to the OK button.
        for (const Value& f : c.profileFields)
            if (auto p = xbp::partFromValue(f)) {
                focus = p;
                break;
            }
        xbp::setAppFocus(focus);
        focus->setInputFocus();
        view.shown = true;
    }
    // Called for a hidden window too. A hook that activates the OK button here ends the loop
    // before it waits for its first event.
    if (auto& h = hook())
        h(view);

    if (!silent) {
        while (!loop->done) {
            // The window may vanish without its close slot having run; that counts as a cancel,
            // and confirm must not touch its controls.
            if (!d->isCreated()) {
                loop->result = -1;
                break;
            }
            const Value ev = ZemAppEvent(Value(10));
            // Only keys meant for this window or a part inside it count, so Enter or Esc in
            // another window does not answer this dialog.
            if (int(ev[0].toNum()) != xbe::P_Keyboard || !inWindow(xbp::partFromValue(ev[3]), d))
                continue;
            const int key = int(ev[1].toNum());
            // Enter confirms from every field, with the same result as the OK button; Esc equals
            // closing the window.
            if (key == kEnter) {
                loop->result = 0;
                loop->done = true;
            } else if (key == kEsc) {
                loop->result = -1;
                loop->done = true;
            }
        }
    }

    // A hidden window passes without a loop, and its result is still the starting 0, so it is
    // confirmed with the preset values unless the hook closed it. The fields are read here because
    // endDialog takes the window away.
    if (loop->result == 0 && d->isCreated())
        confirm(o, c);
    // Closing the mask runs the window's close block, which would count as a cancel.
    const int result = loop->result;
    dialogparts::endDialog(*d, Value(mask), previousFocus);
    return result;
}

PrintDialogHook setPrintDialogHook(PrintDialogHook h) { return dialogparts::swapHook(hook(), std::move(h)); }

void registerPrintDialogFunctions()
{
    // Stored texts call these wrappers, which turn the values into C++ arguments and the answers
    // back into values.
    xb::registerFunction("PrLLStdDialog", fnPrLLStdDialog);
    xb::registerFunction("PrSelektVarName", fnPrSelektVarName);
}

}  // namespace zem
