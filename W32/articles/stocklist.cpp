/*
 * Asks for a date in a small dialog and then starts the article list with a set of blocks that
 * define stock figures for each article while it prints. WlArtQuvel leads through it: it checks
 * the article window and its areas, holds that window modal while the dialog runs its own event
 * loop, removes the dialog, and builds the blocks only for a confirmed date. Dialog callbacks and
 * loop talk through shared flags. The blocks keep their dates and the sales alias by value and
 * take job and article from the output definition they are run with.
 */
#include "W32/articles/stocklist.h"

#include "W32/articles/articleservices.h"
#include "W32/articles/followview.h"
#include "W32/articles/upcalls.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/sizing.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/output/llvalues.h"
#include "WFUNX/output/outputdef.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/modality.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/eventloop.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/dates.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"

#include <memory>
#include <string>
#include <vector>

namespace w32::articles {

using namespace zem;
using xb::arg;
using xb::Args;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
namespace xbe = xb::xbe;

namespace {

constexpr const char* kDialogMask = "560_PRBEST";
constexpr const char* kSuffix = "_BST";
constexpr int kArticleBrowse = 560;
constexpr int kOkBitmap = 13;  // the program's check mark
constexpr int kEventWait = 10;  // hundredths of a second the dialog's loop waits for the next event

// One hook for the program, built at first use; WlArtQuvel and the setter both work on this
// object.
StockListDialogHook& dialogHook()
{
    static StockListDialogHook hook;
    return hook;
}

// The alias is trimmed for the test as well as for the lookup, so a padded name finds its area and
// a blank one gives nullptr.
dbe::WorkArea* areaOf(const Value& alias)
{
    return alias.isString() && !xb::trimBlanks(alias.asStr()).empty() ? dbe::areaByAlias(xb::trimBlanks(alias.asStr()))
                                                                       : nullptr;
}

// A missing column reads as empty text, which keeps key comparisons working without a special
// case.
std::string textOf(dbe::WorkArea& wa, const char* name)
{
    const int pos = wa.fieldPos(name);
    return pos > 0 ? wa.fieldGet(pos).toStr() : std::string();
}

// The sum of field over the rows of the area of slot under the browse number whose key (keyOf) is the
// article's identity + suffix, sought in the area's controlling order.
double sumOfArticle(const Value& articleAlias, const Value& browseNumber, int slotNo, const std::string& suffix,
                    const char* field, const std::function<std::string(dbe::WorkArea&)>& keyOf)
{
    // Anything but a number, NIL included, means the article list's own browse.
    const Value number = browseNumber.isNumeric() ? browseNumber : Value(double(kArticleBrowse));
    dbe::WorkArea* article = areaOf(articleAlias);
    dbe::WorkArea* rows = areaOf(MskAliasget(number, Value(double(slotNo))));
    // A missing area or an article list standing at its end sums to 0, the same answer as for an
    // article without rows.
    if (!article || !rows || article->eof())
        return 0;
    // The reference stays untrimmed, because keyOf builds its side from stored text too: reference
    // "A17" with suffix "L" seeks "A17L".
    const std::string key = textOf(*article, "DATAREFNR") + suffix;
    if (xb::trimBlanks(key).empty() || !rows->seek(Value(key)) || !rows->found())
        return 0;
    // The column position is looked up once, as it is the same for all rows of the area.
    const int pos = rows->fieldPos(field);
    double sum = 0;
    // The walk ends at the first other key, so rows count only if the controlling order keeps them
    // adjacent. Amounts 5 and 3 followed by another article's row give 8. The area is left
    // standing behind the article's rows.
    for (; !rows->eof() && keyOf(*rows) == key; rows->skip(1))
        sum += rows->fieldGet(pos).toNum();
    return sum;
}

// A definition block: run with the output definition, it defines its entry for the article of the
// definition's Alias.
Value entryBlock(std::function<void(int job, const Value& alias)> define, const std::string& text)
{
    return Value(xb::makeBlock(
        [define = std::move(define)](Args a) {
            // Job and alias are read at each run and not when the block is built, since the blocks
            // exist before the print has a job. An argument that is not an output definition
            // defines nothing.
            if (auto def = ZemOutputDef::of(arg(a, 0)))
                define(int(def->get(OD::Job).toNum()), def->get(OD::Alias));
            return Value();
        },
        text));
}

// The sales figures: the entry, the statistics row (mode 1 a month, 2 a year; its kind) and the figure.
enum class When { Stock, PreviousYear, Today };
struct SalesEntry {
    const char* name;
    int mode;
    const char* kind;
    bool quantity;
    When when;
};
// stockListBlocks makes one block of each row, in this order, so a further sales figure needs only
// a row here. Several rows differ just in the quantity flag or in the date they are reckoned for.
constexpr SalesEntry kSales[] = {
    {"BESTAND_MONATSUMSATZ", 1, "", false, When::Stock},
    {"BESTAND_MONATSMENGE", 1, "", true, When::Stock},
    {"BESTAND_JAHRESMENGE", 2, "JAHR", true, When::Stock},
    {"BESTAND_JAHRESUMSATZ", 2, "JAHR", false, When::Stock},
    {"BESTAND_AKTUELL_JAHRESMENGE", 2, "JAHR", true, When::Today},
    {"BESTAND_VJ_MONATSUMSATZ", 1, "", false, When::PreviousYear},
    {"BESTAND_VJ_MONATSMENGE", 1, "", true, When::PreviousYear},
    {"BESTAND_VJ_JAHRESMENGE", 2, "JAHR", true, When::PreviousYear},
    {"BESTAND_VJ_JAHRESUMSATZ", 2, "JAHR", false, When::PreviousYear},
    {"BESTAND_FREI_JAHRESMENGE", 2, "AFJAHR", true, When::Stock},
    {"BESTAND_FREI_MONATSMENGE", 1, "AF", true, When::Stock},
};

// The dialog's date field and OK button on a group over the whole window.
struct DateDialog {
    std::shared_ptr<XbpZemDialog> window;
    std::shared_ptr<XbpGet> field;
    // Date and flags are shared pointers because the callbacks capture copies of them: the
    // structure is returned by value, and a callback may still run when the local one is gone.
    std::shared_ptr<xb::Date> date = std::make_shared<xb::Date>(xb::Date::today());
    std::shared_ptr<bool> ended = std::make_shared<bool>(false);
    // ended stops the loop and confirmed tells why. The OK button and Enter set both; closing the
    // window and Esc set only ended.
    std::shared_ptr<bool> confirmed = std::make_shared<bool>(false);
};

// Builds the window in full before showing it: controls first, then the size fitted to them, then
// the controller, and the input focus last. The returned structure holds all that runDateDialog
// needs.
DateDialog openDateDialog(const Value& articleWindow, const std::string& articleAlias)
{
    DateDialog dlg;
    GuiOpen o;
    o.titel = Value("Bestandsliste für");
    o.task = Value(false);
    o.disp = Value(false);
    o.profil = Value(kDialogMask);
    o.pobj = articleWindow;
    auto d = GuiStdOPen(o);
    dlg.window = d;
    const double recno = listwin::recNoOf(articleAlias);
    d->cargo = Value::array({Value(recno), Value(recno), Value(articleAlias)});
    // Closing the window cancels.
    d->setSlot("close", [ended = dlg.ended](const Value&, const Value&, xbp::XbpPart&) {
        *ended = true;
        return Value();
    });
    auto grp = listwin::maskGroup(*d, Value(kDialogMask), std::string(), 140);
    {
        LayoutCursor cursor;
        cursor.V_y = ZemDef().fs(fs::LabelColumn);
        GrpTxtPos(*grp, {.titel = Value("Datum : "), .x = Value(5), .lx = Value(140)});
        dlg.field = GrpFieldPos(*grp, {.x = Value(150),
                                       .len = Value(10.0),
                                       .pict = Value("99.99.9999"),
                                       .dblock = Value(xb::makeBlock(
                                           [date = dlg.date](Args a) {
                                               // The block serves both ways: called with NIL it
                                               // reads the date, called with a value it stores that
                                               // value as a date and hands it back unchanged.
                                               if (arg(a, 0).isNil())
                                                   return Value(*date);
                                               *date = arg(a, 0).toDate();
                                               return arg(a, 0);
                                           },
                                           "{|L_b| iif(L_b == NIL, L_Datum, L_Datum := L_b)}"))});
        GrpNewLine();
    }
    listwin::fitWindow(*d, *grp);
    // A fixed size: the dialog holds one field.
    const Value size = xbp::sizeValue(d->currentSize());
    d->setMember("maxSize", size);
    d->setMember("minSize", size);
    ZemDialogStatResize(*d);
    const xbp::PartRef area = d->drawingArea();
    auto ok = std::make_shared<xbp::XbpPushButton>();
    ok->caption = Value(double(kOkBitmap));
    ok->autoSize = true;
    // The vertical position comes from the drawing area's height, so the button too must wait for
    // the fitted size: a height of 100 puts it at 75.
    ok->configure(area, nullptr, {int(ZemDef().fs(fs::ButtonOffset).toNum()), area->currentSize().h - 25}, {}, {},
                  true);
    ok->create();
    ok->setFontCompoundName(kMaskButtonFont);
    // Sets confirmed before ended, so whoever sees the end also sees the reason for it.
    ok->setSlot("activate", [ended = dlg.ended, confirmed = dlg.confirmed](const Value&, const Value&, xbp::XbpPart&) {
        *confirmed = true;
        *ended = true;
        return Value();
    });
    auto ctrl = listwin::controllerOver(d);
    // The dialog edits no record: its field is always open for input.
    ZemMskNew(*d, Value(ctrl), Value(), Value("KLMNS"), Value(), Value(), articleWindow);
    MskSetFirstget(Value(kDialogMask), Value(dlg.field));
    d->show();
    MskDisp(Value(kDialogMask));
    if (dlg.field) {
        dlg.field->setInputFocus();
        xbp::setAppFocus(dlg.field);
    }
    return dlg;
}

// The dialog's own loop: Enter or the OK button confirms, Esc or closing the window cancels. A confirmed
// empty date is refused and the dialog stays. True when confirmed with a date.
bool runDateDialog(DateDialog& dlg)
{
    // Each pass of the outer loop is one attempt at a date; only a refused empty date leads to
    // another.
    for (;;) {
        while (!*dlg.ended && dlg.window->isCreated()) {
            // The short wait lets the loop look at ended and at the window again even when no
            // event arrives.
            const Value ev = ZemAppEvent(Value(double(kEventWait)));
            // Events other than keys, and results that are no event array, only lead back to the
            // loop condition.
            if (!ev.isArray() || ev.arrayLen() < 2 || int(ev[0].toNum()) != xbe::P_Keyboard)
                continue;
            // The second element of a keyboard event is the key code.
            const int key = int(ev[1].toNum());
            if (key == xbe::K_ESC)
                *dlg.ended = true;
            else if (key == xbe::K_ENTER)
                *dlg.confirmed = *dlg.ended = true;
        }
        // The window is tested once more, because the loop also ends when it was destroyed without
        // either flag being set.
        if (!*dlg.confirmed || !dlg.window->isCreated())
            return false;
        // The date as the field shows it now (typed, not yet taken over).
        if (dlg.field)
            *dlg.date = xb::ctod(dlg.field->editBuffer());
        if (!dlg.date->empty())
            return true;
        Mess(Value(kStockListNoDate));
        *dlg.confirmed = *dlg.ended = false;
        if (dlg.field) {
            dlg.field->setInputFocus();
            xbp::setAppFocus(dlg.field);
        }
    }
}

}  // namespace

// The entered day only picks the month: 15.03.2024 gives 31.03.2024 as the stock date and
// 31.03.2023 for the previous year.
std::pair<xb::Date, xb::Date> stockListDates(xb::Date entered)
{
    const xb::Date stock = xb::eom(entered);
    return {stock, xb::addMonth(stock, -12)};
}

double WArtGetHk(const Value& articleAlias, const Value& browseNumber)
{
    // With an empty suffix the bare article reference is the key, so all the article's rows in
    // this area count.
    return sumOfArticle(articleAlias, browseNumber, slot::PKosten, "", "GESAMT",
                        [](dbe::WorkArea& rows) { return textOf(rows, "DATAREFNRA"); });
}

double WArtGetLsMenge(const Value& articleAlias, const Value& browseNumber)
{
    // The suffix is matched against the first character of NUMMER: "L4711" counts, "R4711" does
    // not. The area's order has to run over the same combination, or the seek misses the rows. An
    // empty number adds nothing to the key and so does not match.
    return sumOfArticle(articleAlias, browseNumber, slot::WPosten, "L", "MENGE", [](dbe::WorkArea& rows) {
        return textOf(rows, "DATAREFNRA") + textOf(rows, "NUMMER").substr(0, 1);
    });
}

Value stockListBlocks(xb::Date entered, const std::string& salesAlias)
{
    const auto [stock, previous] = stockListDates(entered);
    // The statistics lookup belongs to the sales statistics, a later subsystem: found once by name.
    const xb::NativeFn salesOf = xb::findFunction("WArtGetUmsBest");
    std::vector<Value> blocks;
    for (const SalesEntry& e : kSales) {
        // Entries for today also get a value here but do not use it; their block asks for the date
        // when it runs.
        const xb::Date fixed = e.when == When::Stock ? stock : previous;
        blocks.push_back(entryBlock(
            [e, fixed, salesOf, salesAlias](int job, const Value& alias) {
                const xb::Date date = e.when == When::Today ? xb::Date::today() : fixed;
                Value args[] = {Value(double(e.mode)), alias, Value(salesAlias), Value(date), Value(e.kind),
                                Value(e.quantity)};
                // If the lookup function is not registered, the field is still defined, with 0, so
                // a form that names it finds it.
                DefLLField(job, e.name, Value(salesOf ? salesOf(Args(args)).toNum() : 0.0));
            },
            std::string("{|o| DefLLField(o:Job, '") + e.name + "', WArtGetUmsBest(" + std::to_string(e.mode) +
                ", o:Alias, L_UmsAlias, " + (e.when == When::Today ? "Date()" : "L_Datum") + ", '" + e.kind + "', " +
                (e.quantity ? ".T." : ".F.") + "))}"));
    }
    blocks.push_back(entryBlock([](int job, const Value& alias) { DefLLField(job, "HERSTELLUNSGKOSTEN", Value(WArtGetHk(alias))); },
                                "{|o| DefLLField(o:Job, 'HERSTELLUNSGKOSTEN', WArtGetHk(o:Alias))}"));
    // Prints the date as entered, not the month's end that the stock entries use: after entering
    // 15.03.2024 the list names that day while the figures are asked for 31.03.2024.
    blocks.push_back(entryBlock([entered](int job, const Value&) { DefLLVar(job, "Bestandsliste_per", Value(entered)); },
                                "{|o| DefLLVar(o:Job, 'Bestandsliste_per', L_Datum)}"));
    blocks.push_back(
        entryBlock([](int job, const Value& alias) { DefLLField(job, "LIEFERSCHEIN_MENGEN", Value(WArtGetLsMenge(alias))); },
                   "{|o| DefLLField(o:Job, 'LIEFERSCHEIN_MENGEN', WArtGetLsMenge(o:Alias))}"));
    return Value::array(std::move(blocks));
}

// The earlier hook is returned so that a caller can put it back afterwards.
StockListDialogHook setStockListDialogHook(StockListDialogHook hook)
{
    return std::exchange(dialogHook(), std::move(hook));
}

bool WlArtQuvel(const Value& task, const Value& taskMask)
{
    OXA_PROC("WLARTQUVEL");
    // A second call while the dialog is open brings it to the front and ends, so no second loop
    // starts inside the first.
    if (auto open = XbpZemDialog::of(MskGet(Value(kDialogMask)))) {
        open->show();
        open->toFront();
        return false;
    }
    const Value articleWindow = MskGet(Value(kArticleListMask));
    const Value articleAlias = MskAliasget(Value(double(kArticleBrowse)), Value(slot::WArtikel));
    const Value salesAlias = MskAliasget(Value(double(kArticleBrowse)), Value(slot::WkUmsatz));
    if (!XbpZemDialog::of(articleWindow) || !areaOf(articleAlias) || !areaOf(salesAlias)) {
        Mess(Value(kPrintNeedsWindow));
        return false;
    }
    // Set before the dialog opens and taken back after its loop on both outcomes, so the article
    // window does not stay modal after a cancel.
    MskModal(Value(kArticleListMask));
    DateDialog dlg = openDateDialog(articleWindow, articleAlias.toStr());
    // Runs when the window is complete but before the loop blocks, the last point at which a hook
    // can prepare the dialog.
    if (auto& hook = dialogHook())
        hook(Value(dlg.window));
    const bool confirmed = runDateDialog(dlg);
    MskModal(Value(kArticleListMask), false);
    Mskdel(Value(kDialogMask));
    if (!confirmed)
        return false;
    // The dialog is gone by now, but its date lives on in the shared pointer. The blocks copy it,
    // so they do not depend on dlg during the print.
    const Value blocks = stockListBlocks(*dlg.date, salesAlias.toStr());
    upcalls::articleList(task, taskMask, Value(), Value(), blocks, Value(kSuffix), Value());
    // True says that a date was confirmed and the list was called, not how the output ended.
    return true;
}

void registerStockList()
{
    // Registered names let macro code reach these functions; the texts of the two cost and
    // quantity blocks above name the latter two.
    xb::registerFunction("WlArtQuvel", [](Args a) { return Value(WlArtQuvel(arg(a, 0), arg(a, 1))); });
    xb::registerFunction("WArtGetHk", [](Args a) { return Value(WArtGetHk(arg(a, 0), arg(a, 1))); });
    xb::registerFunction("WArtGetLsMenge", [](Args a) { return Value(WArtGetLsMenge(arg(a, 0), arg(a, 1))); });
}

}  // namespace w32::articles
