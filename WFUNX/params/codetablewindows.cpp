#include "WFUNX/params/codetablewindows.h"

#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/browsemask.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/mask/listwindow.h"
#include "WFUNX/mask/parampage.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/modality.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/shell/proginit.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/dbe.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/dialog.h"

#include <utility>

namespace zem {

using xb::arg;
using xb::Args;
namespace xbp = xb::xbp;
namespace dbe = xb::dbe;
using namespace listwin;
using codetab::Editing;

namespace {

std::string textOr(const Value& v, const char* fallback)
{
    if (v.isString() && !xb::trimBlanks(v.asStr()).empty())
        return v.asStr();
    return fallback ? fallback : "";
}

// Another window of the table shares the mask name over another browse: a column layout stored under the
// mask may be the other table's.
bool maskSharedWithOtherBrowse(const codetab::Window& w)
{
    for (const codetab::Window& o : codetab::kWindows)
        if (std::string_view(o.mask) == w.mask && o.browse != w.browse)
            return true;
    return false;
}

// The rows of the payment-preset mask from the top.
const PageDef& conditionRows()
{
    static const PageDef page = [] {
        PageDef p;
        p.title = "Konditionen ";
        p.labelX = 5;
        p.labelWidth = 125;
        p.fieldX = 135;
        const PageRow empty = pagerow::empty();
        p.rows = {pagerow::field("Kürzel : ", "KONDITION", 10),
                  pagerow::field("Beschreibung : ", "BEZEICH", 50),
                  empty,
                  pagerow::field("Skonto 1 : ", "SKTO1PCT", 8, "@Z 9,999.99%"),
                  pagerow::field("Tage : ", "SKTO1TAGE", 3, "@Z 999"),
                  empty,
                  pagerow::field("Skonto 2 : ", "SKTO2PCT", 8, "@Z 9,999.99%"),
                  pagerow::field("Tage : ", "SKTO2TAGE", 3, "@Z 999"),
                  pagerow::field("Monatstag : ", "SKTO1FMON", 3, "@Z 999"),
                  empty,
                  pagerow::field("Netto : ", "ZLGTAGE", 3, "@Z 999"),
                  pagerow::field("Valuta : ", "VALTAGE", 3, "@Z 999")};
        return p;
    }();
    return page;
}

// The rows of the country mask from the top. The labels take 150 pixels: "USt-IdNr. notwendig : " is
// longer than 125.
const PageDef& countryRows()
{
    static const PageDef page = [] {
        PageDef p;
        p.labelX = 5;
        p.labelWidth = 150;
        p.fieldX = 160;
        const PageRow empty = pagerow::empty();
        // The language code is three wide in the table: its picture takes three capitals.
        p.rows = {pagerow::field("Länder-Code :", "LCODE", 4, "!!!"),
                  empty,
                  pagerow::field("Land :", "LAND", 30),
                  pagerow::field("Sprachecode :", "SPRACHE", 4, "!!!"),
                  pagerow::field("Währungscode :", "WCODE", 4, "!!!!"),
                  pagerow::field("Währung :", "WAEHRUNG", 30),
                  pagerow::field("Einheit : ", "EINHEIT", 2, "99,999,999,999"),
                  pagerow::checkBox("EU : ", "EU"),
                  pagerow::checkBox("MwSt : ", "MWST"),
                  pagerow::checkBox("USt-IdNr. notwendig : ", "USTIDNR"),
                  pagerow::field("Bemerkung : ", "BEMERKUNG", 50),
                  empty,
                  pagerow::field("Kurs vom : ", "DATUM", 10),
                  pagerow::field("Kurs : ", "GELDKURS", 12, "@Z 99,999,999.99")};
        return p;
    }();
    return page;
}

// The cell windows: every cell column shows its value and writes an edit back.
void bindCells(XbpZemBrowse& b)
{
    for (int i = 1; i <= b.colCount(); ++i)
        b.TbBindCell(Value(b.getColumn(i)));
}

}  // namespace

void openCodeTable(const codetab::Window& w, const Value& rightsKey)
{
    OXA_PROC(w.function);
    if (showOpen(w.mask))
        return;
    const std::string key = w.keyFixed ? std::string(w.defaultKey) : textOr(rightsKey, w.defaultKey);
    if (!NeUse(Value(w.file), Value(), w.dir ? Value(w.dir) : Value()))
        return;
    const std::string alias = dbe::Alias();
    if (NeUseError()) {
        NeUse(Value(), Value(alias));
        return;
    }
    const Value rights(GetKeyRights(key));

    GuiOpen o;
    o.titel = Value(w.title);
    o.task = Value(true);
    o.disp = Value(true);
    o.profil = Value(w.mask);
    o.fenster = Value(true);
    o.ualias = Value(alias);
    auto d = GuiStdOPen(o);
    const double recno = recNoOf(alias);
    d->cargo = Value::array({Value(recno), Value(recno), Value(alias)});
    const int browseNr = w.browse;
    const bool reload = w.progInit;
    d->setSlot("close", ZemWindowBlock(*d,
                                       "{|| oDlg:ZemClose({cAlias}, " + std::to_string(browseNr) + ")" +
                                           (reload ? ", ProgInit()}" : "}"),
                                       [alias, browseNr, reload](XbpZemDialog& dlg, Args) {
                                           ZemClose(dlg, Value::array({Value(alias)}), Value(browseNr));
                                           if (reload)
                                               ProgInit();
                                           return Value();
                                       }));
    if (w.editing == Editing::ListedCells) {
        std::vector<Value> cells;
        for (const char* f : w.cells)
            if (f)
                cells.emplace_back(f);
        d->setMember("ZemPossibleGets", Value::array(std::move(cells)));
    }
    if (maskSharedWithOtherBrowse(w))
        d->m(ZM::ZEMLAstCols) = Value();
    ZemMskNew(*d);

    TbNewArgs t;
    t.tbProNr = Value(w.browse);
    t.alias = Value(alias);
    t.file = Value(w.file);
    if (w.recordMask)
        t.maske = Value(w.recordMask);
    t.rights = rights;
    t.get = Value(w.editing != Editing::Mask);
    if (w.dictKind)
        t.sub = Value(w.dictKind);
    const Value browse = ZemTbNew(*d, t);
    auto b = XbpZemBrowse::of(browse);
    if (!b)
        return;
    if (w.kennung) {
        const std::string kennung = w.kennung;
        b->TbSetFilter(Value(xb::makeBlock(
                           [alias, kennung](Args) {
                               return Value(fieldOf(alias, "KENNUNG").toStr().rfind(kennung, 0) == 0);
                           },
                           "{|| (cAlias)->Kennung = '" + kennung + "'}")),
                       Value(kennung));
        b->m(TB::NewRecordfunc) = Value(xb::makeBlock(
            [alias, kennung](Args) {
                putField(alias, "KENNUNG", Value(kennung));
                return Value();
            },
            "{|| (cAlias)->Kennung := '" + kennung + "'}"));
    }
    if (w.editing != Editing::Mask) {
        b->cursorMode = xb::xbe::BRW_CURSOR_CELL;
        b->setSlot("itemSelected", Value());
    }
    if (w.editing == Editing::Cells)
        bindCells(*b);
    b->TbMskSetTb(Value(w.mask));
    if (w.editing == Editing::Mask) {
        if (std::string_view(w.recordMask) == codetab::kCountryMask)
            LaenderM(Value(d), browse, Value(w.recordMask), Value(alias), rights);
        else
            WparaAuKond(Value(w.mask), Value("044"), Value(key));
    }
    b->TBShowAtStart();
}

void WparaAuKond(const Value& listMaskArg, const Value& menuArg, const Value& rightsKey)
{
    OXA_PROC("WPARAAUKOND");
    const std::string listMask = textOr(listMaskArg, "2000");
    const std::string menu = textOr(menuArg, "51601");
    const std::string key = textOr(rightsKey, "702010806");
    const std::string mask = listMask + codetab::kConditionSuffix;
    if (showOpen(mask.c_str()))
        return;
    auto list = XbpZemDialog::of(MskGet(Value(listMask)));
    if (!list)
        return;
    const std::string alias = list->cargo.isArray() && list->cargo.arrayLen() >= 3 ? list->cargo[2].toStr() : "";
    if (alias.empty())
        return;
    const Value browse = MskGetTb(Value(listMask));
    const Value rights(GetKeyRights(key));

    LayoutCursor cursor;
    GuiOpen o;
    o.titel = Value(conditionRows().title);
    o.task = Value(false);
    o.disp = Value(false);
    o.profil = Value(mask);
    o.pobj = Value(list);
    o.menu = Value(menu);
    o.fenster = Value(false);
    o.ualias = Value(alias);
    auto d = GuiStdOPen(o);
    const double recno = recNoOf(alias);
    d->cargo = Value::array({Value(recno), Value(recno), Value(alias)});
    auto grp = maskGroup(*d, Value(mask), "", conditionRows().labelWidth);
    const Value first = layPageRows(*grp, alias, conditionRows()).front();
    finishRecordMask(d, *grp, first, Value(mask), rights, alias, browse, Value(list));
    MsKStd(Value(list), Value(mask), browse, Value(alias));
    MskDisp(Value(mask));
}

void LaenderM(const Value& owner, const Value& browse, const Value& mask, const Value& aliasArg, const Value& rights)
{
    OXA_PROC("LAENDERM");
    const std::string alias = aliasOr(aliasArg);
    LayoutCursor cursor;
    auto d = openRecordMask(owner, mask, alias);
    auto grp = maskGroup(*d, mask, "", countryRows().labelWidth);
    const Value first = layPageRows(*grp, alias, countryRows()).front();
    // The controller comes before the sizing.
    auto ctrl = controllerOver(d);
    fitWindow(*d, *grp);
    ZemMskNew(*d, Value(ctrl), Value(true), rights, Value(alias), browse, owner);
    if (auto part = xbp::partFromValue(first))
        xbp::setAppFocus(part);
    MskSetFirstget(mask, first);
}

namespace {

template <std::size_t I>
Value openByName(Args a)
{
    openCodeTable(codetab::kWindows[I], arg(a, 0));
    return Value();
}

template <std::size_t... I>
void registerWindows(std::index_sequence<I...>)
{
    (xb::registerFunction(codetab::kWindows[I].function, &openByName<I>), ...);
}

}  // namespace

void registerCodeTableWindowFunctions()
{
    registerWindows(std::make_index_sequence<codetab::kWindowCount>());
    xb::registerFunction("WparaAuKond", [](Args a) {
        WparaAuKond(arg(a, 0), arg(a, 1), arg(a, 2));
        return Value();
    });
    xb::registerFunction("LaenderM", [](Args a) {
        LaenderM(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4));
        return Value();
    });
}

}  // namespace zem
