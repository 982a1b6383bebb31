// The filter dialog of a browse: one entry field per index search entry, the typed values turned into a
// native filter block (prefix, case-insensitive; "or" within a field, "and" between fields) and its
// describing text, the status-row field pink while a filter is set.
#include "WFUNX/browse/filter.h"

#include "WFUNX/browse/inalias.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/sizing.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/errorhandler.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/msgnumbers.h"
#include "WFUNX/shell/objectcalls.h"
#include "WFUNX/shell/windowhelpers.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/tools/dates.h"
#include "platform/tools/format.h"
#include "platform/tools/picture.h"
#include "platform/value/block.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/dialog.h"

#include <algorithm>
#include <cmath>

namespace zem {

using xb::arg;
using xb::Args;
namespace dbe = xb::dbe;
namespace xbe = xb::xbe;
namespace xbp = xb::xbp;

namespace {

// Width of the entry fields and of the texts kept in the search entries, so a stored value refills
// its field exactly.
constexpr size_t kStoredWidth = 30;
constexpr int kApplyBitmap = 13;
constexpr int kClearBitmap = 10;
constexpr int kButtonRowDrop = 25;
constexpr int kButtonStep = 25;

const std::string& blanks()
{
    // Thirty blanks stand for "nothing typed" in fields and search entries alike.
    static const std::string b(kStoredWidth, ' ');
    return b;
}

// A value in quotes the filter text can carry: single quotes, double ones when it holds a single one.
std::string quoted(const std::string& v)
{
    // O'Neil becomes "O'Neil" in double quotes; a value with both kinds of quote goes into square
    // brackets, the third string delimiter of the language. The result is for the describing text
    // only, as filterBlock compares the values themselves.
    if (v.find('\'') == std::string::npos)
        return "'" + v + "'";
    if (v.find('"') == std::string::npos)
        return "\"" + v + "\"";
    return "[" + v + "]";
}

}  // namespace

// --- Texts and the native block ----------------------------------------------------------------------

std::vector<std::string> ZemtxtJoingrps(std::string_view textArg)
{
    // Splits at commas and semicolons and returns the parts in capitals. Empty parts before a
    // separator are kept and an empty last one is dropped: "a,,b" gives A, an empty text and B,
    // while "ab,cd;" gives AB and CD.
    const std::string text = xb::trimBlanks(std::string(textArg));
    std::vector<std::string> parts;
    std::string part;
    for (char c : text) {
        if (c == ',' || c == ';') {
            parts.push_back(xb::upperUtf8(xb::trimBlanks(part)));
            part.clear();
        } else {
            part += c;
        }
    }
    if (const std::string last = xb::upperUtf8(xb::trimBlanks(part)); !last.empty())
        parts.push_back(last);
    return parts;
}

std::vector<FilterCondition> filterConditions(const std::vector<std::pair<std::string, std::string>>& typed)
{
    // Each pair is typed text first, field name second. "ab,,cd" for NAME gives one condition with
    // AB and CD; a field with nothing but separators gives no condition, so each condition
    // returned has at least one value.
    std::vector<FilterCondition> out;
    for (const auto& [text, field] : typed) {
        FilterCondition c{field, {}};
        // An empty value would match every record: a stray separator is not meant so.
        for (std::string& v : ZemtxtJoingrps(text))
            if (!v.empty())
                c.values.push_back(std::move(v));
        if (!c.values.empty())
            out.push_back(std::move(c));
    }
    return out;
}

std::string filterText(const std::vector<FilterCondition>& conditions)
{
    // NAME with AB and CD plus ORT with X gives {|| (UPPER(NAME)='AB' .or.UPPER(NAME)='CD') .AND.
    // (UPPER(ORT)='X')}. Each condition needs at least one value, since the first one writes the
    // opening bracket; filterConditions sees to that.
    std::string t = "{|| ";
    for (size_t i = 0; i < conditions.size(); ++i) {
        if (i > 0)
            t += " .AND. ";
        const FilterCondition& c = conditions[i];
        for (size_t k = 0; k < c.values.size(); ++k)
            t += (k == 0 ? "(" : " .or.") + std::string("UPPER(") + c.field + ")=" + quoted(c.values[k]);
        t += ")";
    }
    return t + "}";
}

bool compareText(const Value& v, int width, int decimals, std::string& out)
{
    // Text is put in capitals because the typed values are too. Dates are compared as dtoc writes
    // them, so a typed prefix has to follow that format. Other types return false and leave out
    // untouched.
    if (v.isString())
        out = xb::upperUtf8(v.asStr());
    else if (v.isNumeric())
        out = xb::xbStr(v.asNum(), width, decimals);
    else if (v.isDate())
        out = xb::dtoc(v.asDate());
    else
        return false;
    return true;
}

bool numberMatches(double number, const std::string& typed)
{
    // Only digits, separators, signs and blanks may occur, and at least one digit must: "12a" and
    // "-" match no number instead of being read as some value.
    bool digit = false;
    for (char c : typed) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c != '.' && c != ',' && c != '-' && c != '+' && c != ' ')
            return false;
    }
    if (!digit)
        return false;
    const double wanted = xb::editBufferNumber(typed).toNum();
    // A whole number typed without a comma also finds values with decimals: "12" matches 12.75,
    // whose whole part is 12, but not 13.
    if (typed.find(',') == std::string::npos && std::trunc(number) == wanted)
        return true;
    // Within the stored precision: 12,5 finds 12.50.
    return std::fabs(number - wanted) < 0.5e-9 * std::max(1.0, std::fabs(wanted));
}

// The conditions move into the block, which therefore depends on nothing of the caller's. The text
// only describes the filter; what matches is decided by the compiled code below.
Value filterBlock(std::vector<FilterCondition> conditions, std::string text)
{
    return Value(xb::makeBlock(
        [conditions = std::move(conditions)](Args) {
            // The block reads whatever work area is current when it runs, so it has to be
            // evaluated with the browse's area selected.
            dbe::WorkArea* wa = dbe::current();
            if (!wa)
                return Value(false);
            std::string content;
            for (const FilterCondition& c : conditions) {
                const int pos = wa->fieldPos(c.field);
                // A field the table does not have rejects the record, so such a filter shows
                // nothing rather than everything.
                if (pos <= 0)
                    return Value(false);
                const dbe::FieldDesc& f = wa->structure()[size_t(pos - 1)];
                const Value value = wa->fieldGet(pos);
                bool any = false;
                if (value.isNumeric()) {
                    // The assignment inside the condition is intended: any keeps the outcome after
                    // the loop ends, and one matching value is enough.
                    for (const std::string& v : c.values)
                        if ((any = numberMatches(value.asNum(), v)))
                            break;
                } else {
                    if (!compareText(value, f.len, f.dec, content))
                        return Value(false);
                    // Prefix test: "ME" finds MEIER, and a value longer than the content does not
                    // match. Both sides are already in capitals.
                    for (const std::string& v : c.values)
                        if ((any = content.compare(0, v.size(), v) == 0))
                            break;
                }
                // Conditions are joined by "and", so the first field without a match settles the
                // record.
                if (!any)
                    return Value(false);
            }
            return Value(true);
        },
        std::move(text)));
}

// --- The browse's filter ---------------------------------------------------------------------------------

void XbpZemBrowse::TbClearRushMore(const Value& rows)
{
    {
        InAlias in(alias());
        // The filter belongs to the work area, so it can be cleared only where the browse's area
        // is there.
        if (in.area())
            dbe::DbClearFilter();
    }
    // Each row is a pair of entry field and search entry. Blanking the entry's stored text keeps
    // the next dialog from offering the old value; a call without rows leaves the stored texts
    // alone.
    if (rows.isArray())
        for (const Value& row : rows.asArray().items)
            if (row.isArray() && row.arrayLen() >= 2 && row[1].isObject())
                row[1].asObject()->setMember("FeldNameInhalt", Value(blanks()));
    m(TB::Tbrushmore) = Value();
    if (m(TB::TBAddFilter).isObject())
        sendTo(m(TB::TBAddFilter), "setData", {Value(false)});
    // White in the status row means no filter; TbSetRealRushMore sets the same field to pink.
    const Value field = memberOf(m(TB::DialogObj), "ZemStatusrowFilter");
    if (field.isObject())
        sendTo(field, "setColorBG", {Value(xbe::clr::WHITE)});
}

void XbpZemBrowse::TbSetRealRushMore(const Value& block, const Value& text)
{
    // The old filter goes first, so a value that is no block simply leaves the browse unfiltered.
    TbClearRushMore();
    const bool ok = runUnderZemBreak([&] {
        if (!block.isBlock())
            return;
        const Value field = memberOf(m(TB::DialogObj), "ZemStatusrowFilter");
        if (field.isObject())
            sendTo(field, "setColorBG", {Value(xbe::clr::PINK)});
        m(TB::Tbrushmore) = block;
        InAlias in(alias());
        if (!in.area())
            return;
        // Without a text of its own the filter is described by the text of the block.
        dbe::DbSetFilter(block, text.isString() ? text.asStr() : block.asBlock()->text());
        // The record pointer may stand on a record the filter hides, so it moves to the first one
        // that passes.
        in.area()->goTop();
    });
    // If setting the filter breaks off, the pink field and the remembered block would claim a
    // filter that is not in force; clearing again takes both back.
    if (!ok)
        TbClearRushMore();
}

void XbpZemBrowse::TbSetRushMore(const Value& rows, const Value& filterWindow)
{
    const Value dialog = m(TB::DialogObj);
    ZemDef().ZemStartWait(dialog);
    // No rows are passed, so the stored texts survive this call; the loop below overwrites each
    // with what its field holds now.
    TbClearRushMore();
    std::vector<std::pair<std::string, std::string>> typed;
    if (rows.isArray())
        for (const Value& row : rows.asArray().items) {
            if (!row.isArray() || row.arrayLen() < 2)
                continue;
            auto field = XbpGet::of(row[0]);
            const std::string text = field ? xb::upperUtf8(xb::trimBlanks(field->editBuffer())) : std::string();
            // The text is brought to the stored width: "AB" is kept with 28 blanks after it, and
            // an empty field is kept as thirty blanks.
            if (row[1].isObject())
                row[1].asObject()->setMember("FeldNameInhalt", Value(text.empty() ? blanks() : xb::padR(text, kStoredWidth)));
            // OrgField holds the table's field name, put there by TBConfigFilter when it built the
            // entry field.
            if (!text.empty() && field)
                typed.emplace_back(text, field->m(GM::OrgField).toStr());
        }
    std::vector<FilterCondition> conditions = filterConditions(typed);
    // With nothing typed no new filter is set, and the clearing above stands: applying an empty
    // dialog removes the filter.
    if (!conditions.empty()) {
        // The text has to be made before the next line, which moves the conditions away.
        std::string text = filterText(conditions);
        const Value block = filterBlock(std::move(conditions), text);
        TbSetRealRushMore(block, Value(text));
    }
    {
        InAlias in(alias());
        // A pointer left past the last record would give the browse nothing to draw from, so it
        // goes back to the top; if no record passes the filter it stays at the end.
        if (in.area() && in.area()->eof())
            in.area()->goTop();
    }
    refreshStable();
    TbShowCount();
    ZemDef().ZemEndWait(dialog);
    // The dialog goes once this key or click is handled.
    if (auto w = xbp::partFromValue(filterWindow))
        w->post(xbe::P_Close);
    // The focus returns to the browse at once, while the closing of the dialog is still waiting in
    // the event queue.
    xbp::setAppFocus(self());
}

void XbpZemBrowse::TBConfigFilter(const Value& window)
{
    const Value entries = m(TB::SearchArr);
    const bool anyIndex = entries.isArray() && std::any_of(entries.asArray().items.begin(), entries.asArray().items.end(),
                                                           [](const Value& e) { return trimmedUpper(memberOf(e, "SearchTyp")) == "I"; });
    if (!anyIndex) {
        // The dialog would have no field to filter by.
        Mess(Value(msg::NoSearchEntries));
        return;
    }
    auto owner = XbpZemDialog::of(window);
    // The name is derived from the owner's mask, "055" giving "055FILTER", so each list has one
    // filter dialog and a second call brings that one to the front.
    const Value mask((owner ? owner->maske() : std::string()) + "FILTER");
    if (frontIfOpen(mask))
        return;
    const auto [d, grp] = openBrowseDialog(window, mask, "Filter " + (owner ? owner->title : std::string()),
                                           m(TB::SearchBezLen));
    const xbp::PartRef drawing = d->drawingArea();
    grp->Grptxt({.titel = Value(""), .y = ZemDef().fs(fs::LabelColumn)});

    // Laid from the last entry up, so that the first entry is the top row.
    std::vector<Value> rows;
    std::shared_ptr<XbpGet> first;
    const auto& items = entries.asArray().items;
    // The test comes before the decrement, so three entries are visited as 2, 1, 0 and the
    // unsigned index does not wrap inside the loop.
    for (size_t i = items.size(); i-- > 0;) {
        const Value entry = items[i];
        if (trimmedUpper(memberOf(entry, "SearchTyp")) != "I")
            continue;
        grp->Grptxt({.titel = Value(xb::trimBlanks(memberOf(entry, "Bezeichnung").toStr()) + ":")});
        auto get = entryField(*grp, entry, double(kStoredWidth));
        if (!get)
            continue;
        // What was typed last time is offered again; an entry without a stored text starts with
        // blanks.
        const Value stored = memberOf(entry, "FeldNameInhalt");
        get->SetData(Value(stored.isString() ? stored.asStr() : blanks()));
        get->m(GM::OrgField) = Value(xb::trimBlanks(memberOf(entry, "FeldName").toStr()));
        // Pairs of field and search entry, the form that TbSetRushMore and TbClearRushMore read.
        rows.push_back(Value::array({Value(get), entry}));
        // Overwritten on each pass, so after the loop it is the field of the top row, which gets
        // the focus.
        first = get;
    }
    const Value list = Value::array(std::move(rows));
    // The window gets its size before the buttons are placed, because their position is taken from
    // the height of the drawing area.
    ZemSizeWindow(*d);

    std::weak_ptr<XbpZemBrowse> weak = std::static_pointer_cast<XbpZemBrowse>(self());
    std::weak_ptr<XbpZemDialog> weakDialog = d;
    // Browse and window are held weakly; if either is gone by the time the block runs, it does
    // nothing.
    const Value apply(xb::makeBlock([weak, weakDialog, list](Args) {
        auto b = weak.lock();
        auto w = weakDialog.lock();
        if (b && w)
            b->TbSetRushMore(list, Value(w->self()));
        return Value();
    }));
    const Value clear(xb::makeBlock([weak, list](Args) {
        auto b = weak.lock();
        if (!b)
            return Value();
        // The rows are passed here so that the stored texts are blanked too. The dialog stays open
        // with empty fields, ready for new values.
        b->TbClearRushMore(list);
        for (const Value& row : list.asArray().items)
            if (auto get = XbpGet::of(row[0]))
                get->SetData(Value(blanks()));
        {
            InAlias in(b->alias());
            if (in.area() && in.area()->eof())
                in.area()->goTop();
        }
        if (b->isCreated())
            b->refreshAll();
        return Value();
    }));
    const int y = drawing->currentSize().h - kButtonRowDrop;
    const int x = int(ZemDef().fs(fs::ButtonOffset).toNum());
    // Makes a button in the drawing area. Only the preselected one can be reached with Tab, so the
    // clear button is left to the mouse.
    auto button = [&](int bitmap, const char* tip, int group, int bx, const Value& action, bool preselected) {
        auto pb = std::make_shared<xbp::XbpPushButton>();
        pb->caption = Value(bitmap);
        pb->autoSize = true;
        pb->group = group;
        pb->tabStop = preselected;
        pb->preSelect = preselected;
        pb->configure(drawing, nullptr, {bx, y}, {}, {}, true);
        pb->setFontCompoundName(kMaskButtonFont);
        pb->create();
        pb->setToolTipText(tip);
        pb->setSlot("activate", action);
        return pb;
    };
    auto ok = button(kApplyBitmap, "", xbe::GROUP_BEGIN, x, apply, true);
    auto del = button(kClearBitmap, "Filter löschen", xbe::GROUP_WITHIN, x + kButtonStep, clear, false);
    const Value buttons = Value::array({Value(ok), Value(del)});
    // Enter in any entry field does the same as the apply button. Each row holds a real field,
    // since entries without one were skipped above.
    for (const Value& row : list.asArray().items)
        XbpGet::of(row[0])->m(GM::EnterFunc) = apply;

    // Keeps the buttons 25 under the top edge when the height changes: a new height of 300 puts
    // them at 275.
    drawing->setSlot("resize", [buttons](const Value&, const Value& newSize, xbp::XbpPart&) {
        if (newSize.isArray() && newSize.arrayLen() >= 2)
            TbSetIcon(newSize[0], int(newSize[1].toNum()) - kButtonRowDrop, buttons);
        return Value();
    });
    d->setSlot("resize", [weakDialog](const Value&, const Value&, xbp::XbpPart&) {
        if (auto w = weakDialog.lock())
            ZemDialogStatResize(*w);
        return Value();
    });
    // Comes after all fields and buttons are in place, as it creates the form controller and shows
    // the window.
    startReading(*d, mask);
    if (first) {
        first->setInputFocus();
        xbp::setAppFocus(first);
    } else {
        xbp::setAppFocus(d);
    }
}

bool frontIfOpen(const Value& mask)
{
    // A result of false means that no window is registered under this mask and the caller has to
    // open one; after true it must not.
    if (ZemMasken::GetPointer(mask) == 0)
        return false;
    const Value open = MskGet(mask);
    sendTo(open, "setInputFocus");
    sendTo(open, "show");
    xbp::setAppFocus(xbp::partFromValue(open));
    return true;
}

BrowseDialog openBrowseDialog(const Value& owner, const Value& mask, const std::string& title, const Value& longest)
{
    // Opens the window hidden and lays one group over its whole drawing area. The label column is
    // the longest caption plus one character wide, so a longest caption of 12 gives room for 13.
    // The caller adds the fields and then calls startReading.
    GuiOpen o;
    o.titel = Value(title);
    o.task = Value(false);
    o.disp = Value(false);
    o.profil = mask;
    o.pobj = owner;
    BrowseDialog dialog;
    dialog.window = GuiStdOPen(o);
    // The slot is stored in the window itself, so a strong reference in it would keep the window
    // from ever being freed.
    std::weak_ptr<XbpZemDialog> weak = dialog.window;
    // Closing asks the form controller to end its reading, which calls the slot again.
    auto closing = std::make_shared<bool>(false);
    dialog.window->setSlot("close", [weak, closing](const Value&, const Value&, xbp::XbpPart&) {
        auto w = weak.lock();
        // The flag is shared through a pointer, so it holds even if the slot is copied; the nested
        // call returns here instead of closing a second time.
        if (!w || *closing)
            return Value();
        *closing = true;
        ZemClose(*w);
        return Value();
    });
    ZemMskNew(*dialog.window, Value(), Value(), Value(), Value(), Value(), owner);
    const xbp::PartRef drawing = dialog.window->drawingArea();
    GroupArgs g;
    g.owner = Value(drawing);
    g.x = Value(drawing->currentPos().x);
    g.y = Value(drawing->currentPos().y);
    g.lx = Value(drawing->currentSize().w);
    g.ly = Value(drawing->currentSize().h);
    g.maske = mask;
    dialog.group = GrpStdOPen(g);
    // The caption is followed by ":".
    dialog.group->ColLenghtxt = Value((longest.toNum() + 1) * ZemDef().fs(fs::PixelsPerChar).toNum());
    return dialog;
}

std::shared_ptr<XbpGet> entryField(XbpZemStatic& group, const Value& entry, double length)
{
    // Picture, function and help come from the search entry, so the field behaves as that entry
    // defines. The result can be null and has to be tested, as TBConfigFilter does.
    FieldArgs f;
    f.len = Value(length);
    f.pict = memberOf(entry, "FeldPicture");
    f.func = memberOf(entry, "Funktion");
    f.help = memberOf(entry, "HelpFunktion");
    return group.GrpField(f);
}

std::shared_ptr<XbpGetController> startReading(XbpZemDialog& window, const Value& mask)
{
    auto controller = std::make_shared<XbpGetController>();
    controller->init(window.self());
    controller->create();
    // The registry keeps the controller as long as the window is registered.
    if (auto record = ZemMasken::find(mask))
        record->set(MK::ZemGetController, Value(controller));
    // The window is shown only now, once the controller exists and has been registered, so no key
    // arrives before it can be handled.
    window.show();
    return controller;
}

// --- The class table --------------------------------------------------------------------------------------

void XbpZemBrowse::addFilterMethods(xb::ClassTable<XbpZemBrowse>& c)
{
    // Called by name, the filter methods take missing arguments as NIL and return NIL.
    c.method("TBConfigFilter", [](XbpZemBrowse& b, Args a) { b.TBConfigFilter(arg(a, 0)); return Value(); })
        .method("TbSetRushMore", [](XbpZemBrowse& b, Args a) { b.TbSetRushMore(arg(a, 0), arg(a, 1)); return Value(); })
        .method("TbSetRealRushMore", [](XbpZemBrowse& b, Args a) {
            b.TbSetRealRushMore(arg(a, 0), arg(a, 1));
            return Value();
        })
        .method("TbClearRushMore", [](XbpZemBrowse& b, Args a) { b.TbClearRushMore(arg(a, 0)); return Value(); });
}

void registerFilterFunctions()
{
    // Gives the parts as ZemtxtJoingrps splits them, including empty ones between two separators,
    // which filterConditions would drop.
    xb::registerFunction("ZemtxtJoingrps", [](Args a) {
        std::vector<Value> out;
        for (std::string& s : ZemtxtJoingrps(arg(a, 0).toStr()))
            out.emplace_back(std::move(s));
        return Value::array(std::move(out));
    });
}

}  // namespace zem
