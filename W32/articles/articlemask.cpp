#include "W32/articles/articlemask.h"

#include "W32/articles/articleservices.h"
#include "W32/articles/references.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/parampage.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/tabpages.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/winapi.h"
#include "WFUNX/shell/windowhelpers.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/files.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"

#include <array>

namespace w32::articles {

using namespace zem;
using namespace zem::listwin;
using xb::Args;
namespace xbp = xb::xbp;
namespace xbe = xb::xbe;

namespace {

constexpr const char* kRecordMask = "560M";
constexpr const char* kStockPicture = "@Z 999,999";
constexpr const char* kAmountPicture = "@Z 99,999,999.99";
constexpr size_t kCategoryList = 8;
// The description and the remark show this many characters (they hold more): the two groups of a page
// side by side then fit a screen 1280 pixels wide.
constexpr int kMemoChars = 36;  // the element of ZemAppArray holding the sales categories
constexpr const char* kStocks[] = {"BESTAND", "BESTAND2", "BESTAND3", "BESTAND4"};

struct TabKind {
    const char* letter;
    const char* caption;
};
constexpr TabKind kTabs[] = {{"G", "Artikel Daten"}, {"Z", "Zusatz Daten"}};

std::string textOf(const Value& v) { return xb::trimBlanks(v.toStr()); }

// Combo box items from a list of texts (or of arrays whose first element is the text).
std::vector<std::string> entries(const Value& list)
{
    std::vector<std::string> out;
    if (list.isArray())
        for (const Value& v : list.asArray().items)
            out.push_back(v.isArray() && v.arrayLen() > 0 ? v[0].toStr() : v.toStr());
    return out;
}

std::vector<std::string> categories()
{
    const Value lists = ZemDef().get(ZD::ZemAppArray);
    return entries(lists.isArray() && lists.arrayLen() >= kCategoryList ? lists[kCategoryList - 1] : Value());
}

// A field of len characters showing shown of them (it scrolls).
zem::PageRow shownPart(const char* label, const char* name, int len, int shown)
{
    zem::PageRow r = zem::pagerow::field(label, name, len);
    r.shown = shown;
    return r;
}

// The two pages from the top, as the user sees them; the last row of "Zusatz Daten" holds the blurb
// buttons. The rows of "Artikel Daten" end in empty rows, so that both pages start at the same height
// (rows are laid from the bottom up).
std::array<TabDef, 2> tabRows(const Value& groups)
{
    using namespace zem::pagerow;
    TabDef general{
        .caption = kTabs[0].caption,
        .rows = {field("Artikel-Nr. :", "ARTNR", 15),
                 combo("Gruppe :", "GRUPPE", 15, entries(groups)),
                 field("ISBN :", "ISBN", 0),
                 field("ISBN 2007:", "ISBN2007", 0),
                 empty(),
                 memo("Bezeichnung : ", "ARTBEZM", kMemoChars, 4),
                 empty(),
                 field("HK :", "EK", 12, "@Z 999,999.999"),
                 field("Jahr :", "HJAHR", 0),
                 empty(),
                 field("MwSt-Satz : ", "MWST", 2),
                 empty(),
                 field("VK Netto :", "VK", 12, kAmountPicture),
                 field("VK Brutto :", "VK_BRUTTO", 12, kAmountPicture),
                 empty(),
                 empty(),
                 empty(),
                 empty()},
        .right = {field("Lager 1 :", "BESTAND", 12, kStockPicture),
                  field("Lager 2 :", "BESTAND2", 12, kStockPicture),
                  field("Lager 3 :", "BESTAND3", 12, kStockPicture),
                  field("Lager 4 :", "BESTAND4", 12, kStockPicture),
                  text("", 12),
                  text("", 12),
                  empty(),
                  empty(),
                  checkBox("in Produktion :", "PRODUKTION"),
                  field("1. Auflage :", "AUFLAGE1", 12, kAmountPicture),
                  field("vom :", "AUFDAT1", 10),
                  field("Anzahl/Jahr von :", "HANZAHL", 12, kAmountPicture),
                  combo("Kategorisierung :", "KATEGORIE", 35, categories()),
                  field("Gewicht (gr.) :", "GEWICHT", 12, kAmountPicture),
                  empty(),
                  shownPart("Bemerkung :", "BEMERKUNG", 50, kMemoChars),
                  empty(),
                  empty(),
                  empty(),
                  empty(),
                  empty()},
        .share = 50};
    TabDef more{.caption = kTabs[1].caption,
                .rows = {field("Jahresanfangsbestand Vorjahr:", "ABESTANDVJ", 12, kStockPicture),
                         field("Verkaufserwartung Vorjahr :", "VERWARTLJ", 12, kStockPicture),
                         field("Verkauf Vorjahr :", "QUMSJNVJ", 12, kStockPicture),
                         field("Buchwert in EURO Vorjahr :", "BUCHWERTVJ", 12, kAmountPicture),
                         empty(),
                         field("Verkaufserwartung :", "VERWART", 12, kStockPicture),
                         field("Verkauf bisher :", "QUMSJN", 12, kStockPicture),
                         field("Buchwert Jahresanfang :", "BUCHWERT", 12, kAmountPicture),
                         field("Jahresanfangsbestand :", "ABESTAND", 12, kStockPicture),
                         empty(),
                         field("Anzahl Seiten :", "SEITENBUCH", 9, "@Z 99,999"),
                         checkBox("Nachdruck :", "NACHDRUCK"),
                         field("Sonderartikel Nr. :", "SARTNR", 0),
                         empty(),
                         field("Auflagen :", "AUFLAGEN", 0),
                         field("Auflagen insgesamt :", "AUFLAGENN", 12, kAmountPicture),
                         empty(),
                         field("Kostenstelle :", "AKOST", 5, "9999"),
                         checkBox("Spende :", "SPENDE"),
                         field("Konto Spende :", "ERLKTOAEG", 7, "9999999"),
                         empty(),
                         text("", 30)},
                .share = 100};
    return {general, more};
}

std::shared_ptr<XbpGet> getOf(XbpZemDialog& d, const std::string& alias, const char* field)
{
    return XbpGet::of(Value(controlOf(*d.drawingArea(), alias + "->" + field)));
}

// The lists, pick lists, subscriptions and the name index read the short description ARTBEZ1, which the
// mask has no field for: storing the description memo gives ARTBEZ1 its first line while ARTBEZ1 is
// empty or still the first line of the memo as stored before. A short description of its own stays.
// The write goes with the memo's, under the save's lock and commit.
void memoFillsShortDescription(XbpZemDialog& d, const std::string& alias)
{
    auto memo = std::dynamic_pointer_cast<xbp::XbpDataPart>(controlOf(*d.drawingArea(), alias + "->ARTBEZM"));
    if (!memo)
        return;
    const Value stores = memo->dataLink;
    memo->dataLink = Value(xb::makeBlock(
        [stores, alias](Args a) {
            if (a.empty() || a[0].isNil())
                return xb::evalBlock(stores);
            xb::dbe::WorkArea* wa = xb::dbe::areaByAlias(alias);
            const int shortPos = wa ? wa->fieldPos("ARTBEZ1") : 0;
            const int memoPos = wa ? wa->fieldPos("ARTBEZM") : 0;
            const std::string before = memoPos ? descriptionShortLine(wa->fieldGet(memoPos).toStr()) : "";
            const Value result = xb::evalBlockWith(stores, a[0]);
            if (!shortPos)
                return result;
            const std::string shortNow = xb::trimBlanks(wa->fieldGet(shortPos).toStr());
            if ((shortNow.empty() || shortNow == before) &&
                !wa->fieldPut(shortPos, Value(descriptionShortLine(a[0].toStr()))))
                zem::ZemWriteEp(-1, "Artikel: die Kurzbezeichnung (ARTBEZ1) wurde nicht aus der Bezeichnung geschrieben",
                                "Artikel");
            return result;
        },
        "{|x| WArtikel->ArtBezM := x, WArtikel->ArtBez1 := MemoLine(x, 50, 1)}"));
}

// Whether the logged-in user's rights on the entry hold "K"; no name is compared.
bool entitled(const char* entry) { return IsRight(menuEntryRights(entry), "K"); }

// A text row of the field column laid by the rows: right-aligned, showing caption.
std::shared_ptr<XbpGetText> rightAligned(const Value& control, const std::string& caption)
{
    auto t = XbpGetText::of(control);
    if (!t)
        return nullptr;
    t->options = xbe::so::VCENTER | xbe::so::RIGHT;
    t->setCaption(Value(caption));
    return t;
}

// The display block of the total stock.
void addTotalBlock(const std::string& alias, const std::shared_ptr<XbpGetText>& total)
{
    std::weak_ptr<XbpGetText> weakTotal = total;
    MskSetCodeblock(Value(kRecordMask), Value(xb::makeBlock(
                                            [weakTotal, alias](Args) {
                                                double sum = 0;
                                                for (const char* f : kStocks)
                                                    sum += fieldOf(alias, f).toNum();
                                                if (auto t = weakTotal.lock())
                                                    t->setCaption(Value(totalStockText(sum)));
                                                return Value();
                                            },
                                            "{|| oBestand:setCaption(Transform(Bestand+Bestand2+Bestand3+Bestand4, '@Z 999,999'))}")));
}

// The article number may be left only when no other article holds it (upper-cased) in order Waan. Left
// empty it passes only on an article that has no number yet (a new one, where the mask starts at it).
void checkArticleNumber(const std::shared_ptr<XbpGet>& number, const std::string& alias)
{
    if (!number)
        return;
    number->m(GM::postBlock) = Value(xb::makeBlock(
        [alias](Args a) {
            auto get = XbpGet::of(xb::arg(a, 0));
            if (!get)
                return Value(true);
            const bool numberless = textOf(fieldOf(alias, "ARTNR")).empty();
            return Value(InUnique(Value(xb::upperUtf8(get->editBuffer())), Value(alias), Value(kArticleNumberTaken),
                                  Value(), Value("Waan"), Value(numberless)));
        },
        "{|oGet| InUnique(Upper(oGet:editBuffer()), cAlias, 212, NIL, 'Waan', Empty((cAlias)->ARTNR))}"));
}

// The fields the user's rights do not open are disabled; the first field is the stock of warehouse 1,
// or the first field the user may change. A new article (one without a number yet) starts at its number,
// where the clerk begins typing.
Value limitByRights(XbpZemDialog& d, const std::string& alias)
{
    const bool number = entitled(kArticleNumberRight), stocks = entitled(kStockRight);
    auto numberField = getOf(d, alias, "ARTNR");
    if (numberField && !number)
        numberField->disable();
    for (const char* f : kStocks)
        if (auto get = getOf(d, alias, f); get && !stocks)
            get->disable();
    const Value group(controlOf(*d.drawingArea(), alias + "->GRUPPE"));
    const Value upper = number && numberField ? Value(numberField) : group;
    if (!stocks)
        return upper;
    std::weak_ptr<xb::Object> first = upper.isObject() ? upper.asObject() : nullptr;
    std::weak_ptr<xb::Object> stock = getOf(d, alias, "BESTAND");
    return Value(xb::makeBlock(
        [alias, first, stock](Args) {
            const bool fresh = textOf(fieldOf(alias, "ARTNR")).empty();
            auto control = fresh ? first.lock() : stock.lock();
            return control ? Value(control) : Value();
        },
        "{|| IIf(Empty((cAlias)->ARTNR), oFirst, oStock)}"));
}

Value wartikelMFn(Args a)
{
    WartikelM(xb::arg(a, 0), xb::arg(a, 1), xb::arg(a, 2), xb::arg(a, 3), xb::arg(a, 4), xb::arg(a, 5),
              xb::arg(a, 6), xb::arg(a, 7));
    return Value();
}
Value genTabsFn(Args a)
{
    return QuvelArtGenTabs(xb::arg(a, 0), xb::arg(a, 1), xb::arg(a, 2), xb::arg(a, 3), xb::arg(a, 4));
}
Value choiceFn(Args a)
{
    QuvelChoiceArttAb(xb::arg(a, 0), xb::arg(a, 1));
    return Value();
}

}  // namespace

std::pair<double, double> articleTabOffsets(int index, int count)
{
    const double step = 100.0 / double(count);
    const double pre = step * double(index);
    return {pre, 100.0 - pre - step};
}

std::string totalStockText(double total) { return xb::xbTransform(Value(total), kStockPicture); }

void WartikelM(const Value& list, const Value& browse, const Value& maskArg, const Value& aliasArg, const Value&,
               const Value&, const Value& rights, const Value& groups)
{
    OXA_PROC("WARTIKELM");
    LayoutCursor cursor;
    const std::string alias = aliasOr(aliasArg);
    const Value mask = maskArg.isString() && !xb::trimBlanks(maskArg.asStr()).empty() ? maskArg : Value(kRecordMask);
    S_TabArr() = Value::array();
    auto d = openRecordMask(list, mask, alias);
    const xbp::PartRef area = d->drawingArea();
    const Value pos = xbp::pointValue(area->currentPos()), size = xbp::sizeValue(area->currentSize());
    const std::array<TabDef, 2> tabs = tabRows(groups);
    // The label column as wide as the widest label needs (the layout widens it to that).
    const PageDef def{.labelWidth = 100, .fieldX = 110};
    std::shared_ptr<XbpGetText> total;
    Value placeholder;
    for (size_t i = 0; i < tabs.size(); ++i) {
        auto page = XbpZemTabPage::of(QuvelArtGenTabs(Value(area), Value(kTabs[i].letter), Value(d), pos, size));
        if (!page)
            continue;
        const std::vector<Value> controls = layTabPage(*page, mask, alias, def, tabs[i]);
        if (i == 0) {
            // The underline and the total below the stocks.
            const size_t line = tabs[0].rows.size() + 4;
            rightAligned(controls[line], "___________________");
            total = rightAligned(controls[line + 1], "");
        } else {
            placeholder = controls.back();
        }
    }
    const size_t count = S_TabArr().arrayLen();
    std::vector<Value> laid;
    for (size_t i = 0; i < count; ++i)
        laid.push_back(S_TabArr()[i][1]);
    alignPageRows(laid);
    for (size_t i = 0; i < count; ++i)
        if (auto p = XbpZemTabPage::of(S_TabArr()[i][1])) {
            std::tie(p->preOffset, p->postOffset) = articleTabOffsets(int(i), int(count));
            p->refresh();
        }
    if (auto net = getOf(*d, alias, "VK"), gross = getOf(*d, alias, "VK_BRUTTO"), vat = getOf(*d, alias, "MWST");
        net && gross && vat)
        bindNetFromGross(Value(net), Value(gross), Value(vat));
    checkArticleNumber(getOf(*d, alias, "ARTNR"), alias);
    memoFillsShortDescription(*d, alias);
    const auto buttons = attachmentButtons(placeholder, alias, kRecordMask, "", {kBlurbCaptions[0], kBlurbCaptions[1]});
    fitPageWindow(*d);
    auto controller = controllerOver(d);
    ZemMskNew(*d, Value(controller), Value(true), rights, Value(alias), browse, list, Value(true));
    const Value first = limitByRights(*d, alias);
    MskSetFirstget(mask, first);
    QuvelChoiceArttAb(Value("G"), Value(d));
    addTotalBlock(alias, total);
    showAttachmentButtons(kRecordMask, alias, "", buttons);
    d->post(xbe::P_Resize);
}

Value QuvelArtGenTabs(const Value& draw, const Value& art, const Value& dlg, const Value& pos, const Value& size)
{
    const std::string letter = textOf(art);
    auto area = xbp::partFromValue(draw);
    const TabKind* kind = nullptr;
    for (const TabKind& k : kTabs)
        if (letter == k.letter)
            kind = &k;
    if (area && kind) {
        auto p = std::make_shared<XbpZemTabPage>();
        p->configure(area, nullptr, xbp::pointFromValue(pos), xbp::sizeFromValue(size));
        p->minimized = letter != "G";
        p->caption = kind->caption;
        p->create();
        if (auto d = XbpZemDialog::of(dlg))
            p->setName(d->name());
        S_TabArr().asArray().items.push_back(Value::array({Value(letter), Value(p)}));
        std::weak_ptr<XbpZemTabPage> weak = p;
        p->setSlot("tabActivate", [weak](const Value&, const Value&, xbp::XbpPart&) {
            if (auto own = weak.lock())
                WArtTabSwitch(Value(own));
            return Value();
        });
    }
    const Value& pages = S_TabArr();
    return pages.arrayLen() > 0 ? pages[pages.arrayLen() - 1][1] : Value();
}

void QuvelChoiceArttAb(const Value& art, const Value& dlg)
{
    const std::string letter = textOf(art);
    auto d = XbpZemDialog::of(dlg);
    for (const Value& entry : S_TabArr().asArray().items) {
        auto p = entry.isArray() && entry.arrayLen() >= 2 ? XbpZemTabPage::of(entry[1]) : nullptr;
        if (!p)
            continue;
        if (textOf(entry[0]) != letter) {
            p->minimize();
            continue;
        }
        p->maximize();
        if (d)
            bindTabOptions(*d, p->TabOptions);
    }
}

void registerArticleMask()
{
    xb::registerFunction("WartikelM", &wartikelMFn);
    xb::registerFunction("QuvelArtGenTabs", &genTabsFn);
    xb::registerFunction("QuvelChoiceArttAb", &choiceFn);
}

}  // namespace w32::articles
