#include "W32/articles/stocktransfer.h"

#include "W32/addresses/references.h"
#include "W32/articles/articleservices.h"
#include "W32/articles/followview.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/binding.h"
#include "WFUNX/mask/dispmess.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/sizing.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/output/formchoice.h"
#include "WFUNX/output/outinit.h"
#include "WFUNX/output/outputdef.h"
#include "WFUNX/output/printjob.h"
#include "WFUNX/output/reportrun.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/fieldwrites.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/shutdown.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/windowhelpers.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/date.h"
#include "platform/value/text.h"
#include "platform/xbp/controls.h"

#include <array>
#include <utility>

namespace w32::articles {

using namespace zem;
using xb::arg;
using xb::Args;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;

namespace {

constexpr const char* kMask = "560DIV_B";
constexpr const char* kTitle = "Lagerumbuchungen";
constexpr const char* kProfile = "560DIV_B";
constexpr const char* kRightsEntry = "5200653";
constexpr const char* kPicture = "99,999,999";
constexpr const char* kJournalText = "Umbuchung";
constexpr int kArticleBrowse = 560;
constexpr int kOkBitmap = 13;       // the program's check mark
constexpr int kDateColour = 3;      // the palette's colour of the date field
// Labels and fields a little wider than the original's 70 and 80: "Umbuchung vom : " fits whole.
constexpr double kLabelWidth = 120;
constexpr double kFieldX = 130;
constexpr double kFieldGap = 10;
constexpr int kBelowTop = 25;

// The fields of one warehouse: present stock, in, out, new stock.
struct Warehouse {
    const char* label;
    const char* stock;
    const char* in;
    const char* out;
    const char* fresh;
};
constexpr std::array<Warehouse, 4> kWarehouses{{
    {"Lager 1 ", "BESTAND", "BESTANDZ", "BESTANDA", "BESTANDN"},
    {"Lager 2 ", "BESTAND2", "BESTAND2Z", "BESTAND2A", "BESTAND2N"},
    {"Lager 3 ", "BESTAND3", "BESTAND3Z", "BESTAND3A", "BESTAND3N"},
    {"Lager 4 ", "BESTAND4", "BESTAND4Z", "BESTAND4A", "BESTAND4N"},
}};

TransferRowHook& rowHook()
{
    static TransferRowHook hook;
    return hook;
}

dbe::WorkArea* areaOf(const std::string& alias) { return alias.empty() ? nullptr : dbe::areaByAlias(alias); }

double number(dbe::WorkArea& wa, const char* name) { return wa.fieldGet(wa.fieldPos(name)).toNum(); }

// Why one warehouse's transfer cannot be posted as entered: the in or out quantity, the new stock or a
// journal quantity does not fit its field ("" when all do). journal: a WEin area, or none to leave the
// journal unchecked.
std::string transferMisfit(dbe::WorkArea& article, size_t warehouse, double in, double out, dbe::WorkArea* journal)
{
    const Warehouse& w = kWarehouses[warehouse];
    const std::string where = "Lager " + std::to_string(warehouse + 1) + ", ";
    std::string why = firstMisfit(article, {{w.in, Value(in)},
                                            {w.out, Value(out)},
                                            {w.stock, Value(number(article, w.stock) + in - out)},
                                            {w.fresh, Value(number(article, w.stock) + in - out)}});
    if (!why.empty())
        return where + why;
    for (const double quantity : {in, -out})
        if (journal && quantity != 0)
            if (why = fieldMisfit(*journal, "MENGE", Value(quantity)); !why.empty())
                return where + "Wareneingangsjournal, " + why;
    return {};
}

// The check of a typed in or out quantity: refused (2705, the field and what it holds named) when it or
// what it makes of the new stock or the journal's quantity would not fit.
bool typedQuantityFits(const std::string& alias, size_t warehouse, bool in, const Value& get)
{
    dbe::WorkArea* wa = areaOf(alias);
    if (!wa || wa->eof())
        return true;
    const Warehouse& w = kWarehouses[warehouse];
    const double typed = ZemGetEdit_N_buffer(get).toNum();
    RunTable journal("WEin", nullptr);
    const std::string why = transferMisfit(*wa, warehouse, in ? typed : number(*wa, w.in),
                                           in ? number(*wa, w.out) : typed, journal.area());
    if (why.empty())
        return true;
    Mess(Value(msg::ValueTooLarge), Value(why));
    return false;
}

// The article list's window and its article alias; empty when the list is not open.
std::pair<std::shared_ptr<XbpZemDialog>, std::string> articleList()
{
    auto list = XbpZemDialog::of(MskGet(Value(kArticleListMask)));
    if (!list || !list->cargo.isArray() || list->cargo.arrayLen() < 3)
        return {};
    const std::string alias = list->cargo[2].toStr();
    return areaOf(alias) ? std::pair{list, alias} : std::pair<std::shared_ptr<XbpZemDialog>, std::string>{};
}

// The rows from the bottom up: date, total, warehouses 4 to 1, column heads. The total text and the
// in field of warehouse 1 (the first field).
std::pair<std::shared_ptr<XbpGetText>, std::shared_ptr<XbpGet>> layRows(XbpZemStatic& grp, const Value& display,
                                                                      const std::string& alias)
{
    LayoutCursor cursor;
    cursor.V_y = ZemDef().fs(fs::LabelColumn);
    GrpTxtPos(grp, {.titel = Value("Umbuchung vom : "), .x = Value(5), .lx = Value(kLabelWidth)});
    if (auto date = GrpFieldPos(grp, {.field = Value("WEDATUM"), .x = Value(kFieldX), .len = Value(10)}))
        date->setColorBG(kDateColour);
    GrpNewLine(2);
    const Value totalY = cursor.V_y;
    GrpNewLine(2);

    // Each quantity field stores itself and recalculates when left; a quantity that would not fit the
    // stock or the journal is refused there, not at the posting.
    const auto post = [&display, &alias](size_t warehouse, bool in) {
        return Value(xb::makeBlock(
            [display, alias, warehouse, in](Args a) {
                if (!typedQuantityFits(alias, warehouse, in, arg(a, 0)))
                    return Value(false);
                xb::evalBlockWith(display, arg(a, 0));
                return Value(true);
            },
            "{|oGet| Eval(L_block, oGet), .T.}"));
    };
    std::shared_ptr<XbpGet> first, stockOf1;
    std::array<std::shared_ptr<XbpGet>, 3> columns;  // in, out, new stock of warehouse 1
    for (size_t i = kWarehouses.size(); i-- > 0;) {
        const Warehouse& w = kWarehouses[i];
        GrpTxtPos(grp, {.titel = Value(w.label), .x = Value(5), .lx = Value(kLabelWidth)});
        Value y;
        double x = kFieldX;
        size_t column = 0;
        for (const char* name : {w.stock, w.in, w.out, w.fresh}) {
            auto get = GrpFieldPos(grp, {.field = Value(name), .x = Value(x), .y = y, .len = Value(12),
                                         .pict = Value(kPicture)});
            if (!get)
                continue;
            const bool editable = name == w.in || name == w.out;
            if (editable)
                get->m(GM::postBlock) = post(i, name == w.in);
            else
                get->disable();
            if (i == 0) {
                if (column == 0)
                    stockOf1 = get;
                else
                    columns[column - 1] = get;
                if (name == w.in)
                    first = get;
            }
            y = get->m(GM::Ypos);
            x = get->m(GM::Xpos).toNum() + get->m(GM::SXpos).toNum() + kFieldGap;
            ++column;
        }
        GrpNewLine();
    }
    // The heads above the in, out and new-stock fields of warehouse 1, as wide as they are.
    const Value headY = cursor.V_y;
    const char* heads[] = {"Zugang", "Abgang", "Bestand neu"};
    for (size_t c = 0; c < columns.size(); ++c)
        if (columns[c])
            grp.DispTExt(Value(heads[c]), Value::array({columns[c]->m(GM::Xpos), headY}),
                         Value::array({columns[c]->m(GM::SXpos), columns[c]->m(GM::SYpos)}), Value("R"));
    // The heads row is the group's top row (the window is fitted to it).
    grp.Offset_Y = Value(headY.toNum() + ZemDef().fs(fs::RowHeight).toNum());
    Value totalSize = Value::array({Value(12 * ZemDef().fs(fs::PixelsPerChar).toNum()), Value(20)});
    if (stockOf1)
        totalSize = Value::array({stockOf1->m(GM::SXpos), stockOf1->m(GM::SYpos)});
    auto total = grp.DispTExt(Value(""), Value::array({Value(kFieldX), totalY}), totalSize, Value("R"));
    return {total, first};
}

std::shared_ptr<xbp::XbpPushButton> addPrintButton(const std::shared_ptr<XbpZemDialog>& d, std::function<void()> action)
{
    const xbp::PartRef area = d->drawingArea();
    auto ok = std::make_shared<xbp::XbpPushButton>();
    ok->caption = Value(double(kOkBitmap));
    ok->autoSize = true;
    ok->preSelect = true;
    ok->configure(area, nullptr, {int(ZemDef().fs(fs::ButtonOffset).toNum()), area->currentSize().h - kBelowTop}, {},
                  {}, true);
    ok->create();
    ok->setFontCompoundName(kMaskButtonFont);
    ok->setSlot("activate", [action = std::move(action)](const Value&, const Value&, xbp::XbpPart&) {
        action();
        return Value();
    });
    std::weak_ptr<XbpZemDialog> weak = d;
    std::weak_ptr<xbp::XbpPushButton> weakOk = ok;
    d->setSlot("resize", [weak, weakOk](const Value&, const Value&, xbp::XbpPart&) {
        auto w = weak.lock();
        if (!w)
            return Value();
        ZemDialogStatResize(*w);
        if (auto b = weakOk.lock(); b && w->drawingArea())
            b->setPos({b->currentPos().x, w->drawingArea()->currentSize().h - kBelowTop});
        return Value();
    });
    return ok;
}

// Re-runs the open mask's display (after a print or posting).
void redisplay()
{
    auto d = XbpZemDialog::of(MskGet(Value(kMask)));
    if (d && d->m(ZM::ZemDispFunc).isBlock())
        xb::evalBlock(d->m(ZM::ZemDispFunc));
}

// Deletes the journal rows of a posting that could not be completed; false when one stayed.
bool deleteRows(const std::vector<uint32_t>& rows)
{
    if (rows.empty())
        return true;
    RunTable journal("WEin", nullptr);
    dbe::WorkArea* wa = journal.area();
    bool all = wa != nullptr;
    for (uint32_t r : rows) {
        if (!wa || !wa->goTo(r) || !NeRLock(Value(journal.alias()), Value(false))) {
            all = false;
            continue;
        }
        all = wa->deleteRecord() && NeCommit(Value(journal.alias())) && all;
        NeUnlock(Value(journal.alias()));
    }
    return all;
}

}  // namespace

TransferRowHook setTransferRowHook(TransferRowHook hook) { return std::exchange(rowHook(), std::move(hook)); }

void WartWeQuvelDisp(const Value& aliasArg, const Value& window, const Value& totalText, const Value& field)
{
    OXA_PROC("WARTWEQUVELDISP");
    const std::string alias = aliasArg.isString() ? aliasArg.asStr() : std::string();
    dbe::WorkArea* wa = areaOf(alias);
    auto d = XbpZemDialog::of(window);
    if (!wa || !d)
        return;
    // The present stock before any change, not the sum of the new stocks.
    double total = 0;
    for (const Warehouse& w : kWarehouses)
        total += number(*wa, w.stock);
    if (auto t = std::dynamic_pointer_cast<xbp::XbpStatic>(xbp::partFromValue(totalText)))
        t->setCaption(Value(xb::xbTransform(Value(total), kPicture)));
    // Moving through the list with the mask open locks and writes nothing while the new stocks are right.
    auto get = XbpGet::of(field);
    bool stale = get != nullptr;
    for (const Warehouse& w : kWarehouses)
        stale = stale || number(*wa, w.fresh) != number(*wa, w.stock) + number(*wa, w.in) - number(*wa, w.out);
    if (!wa->eof() && stale && NeRLock(Value(alias))) {
        if (get)
            get->GetData();
        std::vector<FieldValue> fresh;
        for (const Warehouse& w : kWarehouses)
            fresh.push_back({w.fresh, Value(number(*wa, w.stock) + number(*wa, w.in) - number(*wa, w.out))});
        // New stocks the fields cannot show stay as they were: the entry that makes them is refused where
        // it is typed, and again by the posting.
        if (putFields(*wa, fresh))
            NeCommitOrLog(Value(alias), "Neue Bestände nicht gespeichert");
        NeUnlock(Value(alias));
    }
    ZemReadData(*d);
}

void WartWeQuvel()
{
    OXA_PROC("WARTWEQUVEL");
    if (listwin::showOpen(kMask))
        return;
    const auto [list, alias] = articleList();
    if (!list) {
        Mess(Value(kPrintNeedsWindow));
        return;
    }
    GuiOpen o;
    o.titel = Value(kTitle);
    o.task = Value(false);
    o.disp = Value(false);
    o.profil = Value(kProfile);
    o.pobj = Value(list);
    auto d = GuiStdOPen(o);
    const double recno = listwin::recNoOf(alias);
    d->cargo = Value::array({Value(recno), Value(recno), Value(alias)});
    auto grp = listwin::maskGroup(*d, Value(kMask), alias, kLabelWidth);

    // The display block needs the total text, which the layout makes: it reaches it through a holder.
    auto totalHolder = std::make_shared<std::weak_ptr<xbp::XbpStatic>>();
    std::weak_ptr<XbpZemDialog> weak = d;
    const Value display(xb::makeBlock(
        [alias, weak, totalHolder](Args a) {
            if (auto w = weak.lock())
                WartWeQuvelDisp(Value(alias), Value(w), Value(totalHolder->lock()), arg(a, 0));
            return Value();
        },
        "{|oGet| WartWeQuvelDisp(l_alias, L_Odlg, L_Summetxt, oGet)}"));
    const auto [total, first] = layRows(*grp, display, alias);
    *totalHolder = total;
    listwin::fitWindow(*d, *grp);

    // The check mark: the entries into the record, the form choice, the display again.
    addPrintButton(d, [weak, alias, display] {
        if (auto w = weak.lock())
            ZemWriteData(*w, Value(alias));
        WartWeQuvelPrn();
        xb::evalBlock(display);
    });
    // The close runs once: closing ends the mask's form controller, which hands the close on again.
    auto closing = std::make_shared<bool>(false);
    d->setSlot("close", ZemWindowBlock(*d, "{|| ZemWriteData(l_alias), Modulclose('560DIV_B')}",
                                       [alias, closing](XbpZemDialog& w, Args) {
                                           if (std::exchange(*closing, true))
                                               return Value();
                                           ZemWriteData(w, Value(alias));
                                           Modulclose(Value(kMask));
                                           return Value();
                                       }));
    auto ctrl = listwin::controllerOver(d);
    ZemMskNew(*d, Value(ctrl), Value(), Value(GetKeyRights(kRightsEntry)), Value(), Value(), Value(list));
    d->m(ZM::ZemDispFunc) = display;
    if (first)
        MskSetFirstget(Value(kMask), Value(first));
    d->show();
    xb::evalBlock(display);
    // The list's refresh runs the block (tagged with this mask: it goes when the mask closes).
    MskSetCodeblock(Value(kArticleListMask), display, Value(kMask));
    MskDisp(Value(kMask));
    if (first) {
        first->setInputFocus();
        xbp::setAppFocus(first);
    }
}

void WartWeQuvelPrn()
{
    OXA_PROC("WARTWEQUVELPRN");
    chooseFormOverWindow(kMask, kProfile, WlWeQuvelFunc, kArticleBrowse, "WlWeQuvelFunc");
}

void WlWeQuvelFunc(const Value& profile, const Value& designer, const Value& projectFile, const Value& title,
                   const Value&, const Value& browseNumber)
{
    OXA_PROC("WLWEQUVELFUNC");
    // A number: called from elsewhere, no print.
    if (designer.isNumeric())
        return;
    const bool design = designer.isLogical() && designer.asBool();
    auto articles = XbpZemBrowse::of(Tbget(browseNumber.isNumeric() ? browseNumber : Value(double(kArticleBrowse))));
    const std::string alias = articles ? articles->alias() : std::string();
    dbe::WorkArea* article = areaOf(alias);
    if (!article) {
        Mess(Value(kPrintNeedsWindow));
        return;
    }

    ZemOutputDefRef def = ZemOutputDef::create();
    def->set(OD::Designer, Value(design));
    def->set(OD::text, title);
    def->set(OD::Alias, Value(alias));
    def->set(OD::JobFile, projectFile);
    def->set(OD::file, Value("Wartikel"));
    def->set(OD::Profil, profile);
    def->set(OD::NoDisp, Value(true));
    def->set(OD::Vorschau, Value(S_Vorschau.load()));
    // The transfer is a card; the chosen form's kind replaces it.
    const Value job = PrLLOutinit(def, true, "K");
    def->set(OD::Job, job);
    // The current article alone.
    def->set(OD::Einzel, Value(true));
    def->set(OD::MArkArr, Value::array());
    PrLLOutStd(def);
    PrLLClose(def->get(OD::Job));
    S_Vorschau = def->get(OD::Vorschau).toBool();

    // Only a transfer that went out on paper or to the screen is offered for posting: not after the
    // designer, a cancelled dialog, an abort or a failed output.
    if (!design && def->get(OD::printed).toBool() && Mess_Jn(Value(kPostTransfer), false, Value(), true))
        postTransfer(alias);

    if (auto choice = xbp::partFromValue(MskGet(Value(formchoice::Mask))))
        choice->callSlot("close", Value(), Value());
    if (auto b = XbpZemBrowse::of(Tbget(Value(double(kArticleBrowse)))))
        b->refreshCurrent();
    redisplay();
}

bool WAUmbuchWe(int warehouse, double in, double out, const std::string& alias, std::vector<uint32_t>& rows,
                std::string& why)
{
    OXA_PROC("WAUMBUCHWE");
    dbe::WorkArea* article = areaOf(alias);
    if (!article) {
        why = "die Artikeldatei ist nicht geöffnet";
        return false;
    }
    Value day = article->fieldGet(article->fieldPos("WEDATUM"));
    if (!day.isDate() || day.asDate().empty())
        day = Value(xb::Date::today());
    const std::string articleRef = article->fieldGet(article->fieldPos("DATAREFNR")).toStr();
    std::string supplierNumber;
    if (dbe::WorkArea* values = areaOf(ZemDef().get(ZD::ValAlias).toStr()))
        supplierNumber = values->fieldGet(values->fieldPos("UMLNR")).toStr();
    std::string supplierRef(10, ' ');
    {
        RunTable addresses("Adressen", nullptr);
        if (!addresses.area()) {
            why = "die Adressen können nicht geöffnet werden";
            return false;
        }
        if (!xb::trimBlanks(supplierNumber).empty()) {
            const std::string ref =
                addresses::WuGetLiefRefNr(Value(xb::trimBlanks(supplierNumber)), Value(addresses.alias())).toStr();
            supplierRef = ref.substr(0, 10);
            supplierRef.resize(10, ' ');
        }
    }
    RunTable journal("WEin", nullptr);
    dbe::WorkArea* wa = journal.area();
    if (!wa) {
        why = "das Wareneingangsjournal (WEin) kann nicht geöffnet werden";
        return false;
    }
    const std::string user = ZemDef().getStr(ZD::User);
    for (const double quantity : {in, -out}) {
        if (quantity == 0)
            continue;
        if (!NeAppend(Value(journal.alias()), Value(false))) {
            why = "die Zeile für Lager " + std::to_string(warehouse) + " konnte nicht angefügt werden";
            return false;
        }
        const uint32_t row = wa->recNo();
        rows.push_back(row);
        std::string refused;
        const bool filled = putFields(*wa, {{"DATAREFNRA", Value(articleRef)},
                                            {"DATUM", day},
                                            {"LNR", Value(supplierNumber)},
                                            {"MENGE", Value(quantity)},
                                            {"RECHNUNG", Value(kJournalText)},
                                            {"BENUTZER", Value(user)},
                                            {"DLAGER", Value(double(warehouse))},
                                            {"WBENUTZER", Value(user)},
                                            {"WDATUM", day},
                                            {"DATAREFNRL", Value(supplierRef)}},
                                      &refused);
        const bool committed = filled && NeCommit(Value(journal.alias()));
        NeUnlock(Value(journal.alias()));
        if (!committed) {
            why = "die Zeile für Lager " + std::to_string(warehouse) + " konnte nicht gespeichert werden" +
                  (refused.empty() ? "" : " (" + refused + ")");
            return false;
        }
        if (rowHook())
            rowHook()(int(rows.size()));
    }
    return true;
}

bool postTransfer(const std::string& alias)
{
    OXA_PROC("POSTTRANSFER");
    dbe::WorkArea* wa = areaOf(alias);
    if (!wa || wa->eof() || !NeRLock(Value(alias)))
        return false;
    std::string why;
    {
        // Every value of the posting is tried against its field before the first row is written.
        RunTable journal("WEin", nullptr);
        for (size_t i = 0; i < kWarehouses.size() && why.empty(); ++i)
            why = transferMisfit(*wa, i, number(*wa, kWarehouses[i].in), number(*wa, kWarehouses[i].out),
                                 journal.area());
    }
    if (!why.empty()) {
        NeUnlock(Value(alias));
        ZemWriteEp(-1, "Umbuchung des Artikels " + xb::trimBlanks(wa->fieldGet(wa->fieldPos("ARTNR")).toStr()) +
                           " nicht verbucht: " + why, art::Program);
        Mess(Value(msg::ValueTooLarge), Value(why));
        return false;
    }
    const Value line = ZemDispMess(Value("Verbuchen der Lager "));
    std::vector<uint32_t> rows;
    bool written = true;
    for (size_t i = 0; i < kWarehouses.size() && written; ++i) {
        ZemDispDetails(Value("Lager " + std::to_string(i + 1)), line);
        written = WAUmbuchWe(int(i + 1), number(*wa, kWarehouses[i].in), number(*wa, kWarehouses[i].out), alias, rows,
                             why);
    }
    if (written) {
        // The new stocks, the work fields cleared and the date emptied, in one write.
        std::vector<FieldValue> values{{"WEDATUM", Value(xb::Date())}};
        const Value cleared(0.0);
        for (const Warehouse& w : kWarehouses) {
            values.push_back({w.stock, Value(number(*wa, w.stock) + number(*wa, w.in) - number(*wa, w.out))});
            for (const char* name : {w.fresh, w.out, w.in})
                values.push_back({name, cleared});
        }
        if (!putFields(*wa, values, &why) || !NeCommit(Value(alias))) {
            // The stocks stay as they were: the journal must not tell of a posting that is not there.
            wa->rollback();
            why = "der Artikel konnte nicht gespeichert werden" + (why.empty() ? "" : " (" + why + ")");
            written = false;
        }
    }
    NeUnlock(Value(alias));
    ZemDispMessClose(line);
    if (written)
        return true;
    const bool removed = deleteRows(rows);
    const std::string article = xb::trimBlanks(wa->fieldGet(wa->fieldPos("ARTNR")).toStr());
    ZemWriteEp(-1,
               "Umbuchung des Artikels " + article + " nicht verbucht: " + why +
                   (removed ? "" : "; angefügte Journalzeilen konnten nicht wieder gelöscht werden"),
               art::Program);
    Mess(Value(kTransferNotPosted), Value(why));
    return false;
}

void registerStockTransfer()
{
    xb::registerFunction("WartWeQuvel", [](Args) { return WartWeQuvel(), Value(); });
    xb::registerFunction("WartWeQuvelDisp", [](Args a) {
        return WartWeQuvelDisp(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3)), Value();
    });
    xb::registerFunction("WartWeQuvelPrn", [](Args) { return WartWeQuvelPrn(), Value(); });
    xb::registerFunction("WlWeQuvelFunc", [](Args a) {
        return WlWeQuvelFunc(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5)), Value();
    });
    xb::registerFunction("WAUmbuchWe", [](Args a) {
        std::vector<uint32_t> rows;
        std::string why;
        return Value(WAUmbuchWe(int(arg(a, 0).toNum()), arg(a, 1).toNum(), arg(a, 2).toNum(), arg(a, 3).toStr(), rows,
                                why));
    });
}

}  // namespace w32::articles
