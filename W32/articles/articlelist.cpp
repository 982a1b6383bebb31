#include "W32/articles/articlelist.h"

#include "W32/articles/articleservices.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/listwindow.h"
#include "WFUNX/mask/parampage.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"
#include "platform/xbp/dragdrop.h"

namespace w32::articles {

using namespace zem;
using namespace zem::listwin;
using xb::Args;
namespace xbp = xb::xbp;

namespace {

constexpr const char* kMask = "560";
constexpr const char* kRecordMask = "560M";
constexpr int kBrowse = 560;
constexpr int kBlurbs = 2;  // attachments of an article: "Waschzettel" and "Waschzettel 2"

// The record mask until the full article mask is there: number, descriptions, ISBN, the prices with the
// net price derived from a typed gross price, and the VAT kind.
const PageDef& interimRows()
{
    using namespace zem::pagerow;
    static const PageDef rows{.rows = {field("Artikel-Nr. :", "ARTNR", 15), field("Bezeichnung :", "ARTBEZ1", 50),
                                       field("Bezeichnung 2 :", "ARTBEZ2", 50), field("ISBN :", "ISBN", 13),
                                       field("VK Brutto :", "VK_BRUTTO", 12, "@Z 99,999,999.99"),
                                       field("VK Netto :", "VK", 12, "@Z 99,999,999.99"),
                                       field("MwSt-Satz :", "MWST", 2)}};
    return rows;
}

// The list; with interim, the record mask of its own rows (the full article mask is not registered).
const ListDef& articleList(bool interim)
{
    static const ListDef base{
        .function = "WARTIKEL",
        .table = "Wartikel",
        .dir = "G",
        .file = "Wartikel",
        .slot = slot::WArtikel,
        .tables = {{.table = "Pkosten", .slot = slot::PKosten},
                   {.table = "WKumsatz", .slot = slot::WkUmsatz},
                   {.table = "WPosten", .slot = slot::WPosten, .order = "WpNrArt"}},
        .title = "Artikel-Nrn.",
        .mask = kMask,
        .browse = kBrowse,
        .rightsKey = "50002",
        .keyFixed = true,
        .menu = "52001,52006",
        .task = true,
        .statusRow = true,
        .tasks = true,
        .seekAdvice = true,
        .recordMask = kRecordMask,
        .returns = "ARTNR",
    };
    static const ListDef withRows = [] {
        ListDef d = base;
        d.rows = &interimRows();
        d.uniqueField = "ARTNR";
        d.uniqueTag = "WAAN";
        return d;
    }();
    return interim ? withRows : base;
}

// The edit field of a mask bound to the field (its OrgField ends with "->" + name), at any depth.
std::shared_ptr<XbpGet> editField(const xbp::XbpPart& part, const std::string& name)
{
    for (const xbp::PartRef& c : part.childList()) {
        if (auto g = std::dynamic_pointer_cast<XbpGet>(c);
            g && xb::upperUtf8(g->m(GM::OrgField).toStr()).ends_with("->" + name))
            return g;
        if (auto below = editField(*c, name))
            return below;
    }
    return nullptr;
}

// Both price fields of the mask derive the net price from the gross price when they are left.
void bindPrices(const Value& mask)
{
    auto d = XbpZemDialog::of(MskGet(mask));
    if (!d || !d->drawingArea())
        return;
    const xbp::XbpPart& area = *d->drawingArea();
    auto net = editField(area, "VK"), gross = editField(area, "VK_BRUTTO"), vat = editField(area, "MWST");
    if (net && gross && vat)
        bindNetFromGross(Value(net), Value(gross), Value(vat));
}

// After the browse is built: the record mask, the defaults of a new article, and the drop zone that
// attaches a dropped PDF to the article under the row.
void completeList(ListWindow& w)
{
    auto b = XbpZemBrowse::of(w.browse);
    if (!b)
        return;
    if (xb::isFunctionRegistered("WartikelM")) {
        const Value groups = ZemDef().get(ZD::ZemAppArray);
        Value args[] = {Value(w.dialog), w.browse, Value(kRecordMask), Value(w.alias), Value(), Value("Wartikel"),
                        w.rights, groups.isArray() && groups.arrayLen() >= 1 ? groups[0] : Value()};
        xb::callFunction("WartikelM", Args(args));
    } else {
        bindPrices(Value(kRecordMask));
    }
    const std::string alias = w.alias;
    // A copy keeps the flags and VAT kind of its original.
    MskNewFunc(Value(kRecordMask), Value(xb::makeBlock(
                                       [alias](Args a) {
                                           if (!xb::arg(a, 1).toBool())
                                               WArtNewQuvelRecord(alias);
                                           return Value();
                                       },
                                       "{|| WArtNewQuvelRecord(cAlias)}")));
    std::weak_ptr<XbpZemBrowse> weak = b;
    b->setSlot("dragDrop", [weak, alias](const Value& state, const Value& data, xbp::XbpPart&) {
        if (auto br = weak.lock())
            QuvelGetFile(state, data, Value(br), Value(alias), Value(kMask), Value(""), Value(kBlurbs));
        return Value();
    });
    xbp::setDropZone(*b, true);
}

Value wartikelFn(Args a)
{
    Wartikel(xb::arg(a, 0), xb::arg(a, 1), xb::arg(a, 2), xb::arg(a, 3));
    return Value();
}

}  // namespace

void Wartikel(const Value& field, const Value&, const Value& positionBlock, const Value& rootMask)
{
    const ListDef& def = articleList(!xb::isFunctionRegistered("WartikelM"));
    if (field.isObject()) {
        // A list that cannot be opened ends the lookup at once: nothing to position, no caller held.
        if (!openListLookup(def, field, rootMask, LookupCall{.between = completeList}))
            return;
    } else if (!openList(def, ListCall{.between = completeList}) && !ZemMasken::find(Value(kMask))) {
        return;
    }
    positionOpenList(kMask, positionBlock);
    // A pick list opens with the list's search dialog in front, for the number or title sought.
    if (auto b = XbpZemBrowse::of(MskGetTb(Value(kMask))); field.isObject() && b && b->m(TB::TBSearchBlock).isBlock())
        xb::evalBlock(b->m(TB::TBSearchBlock));
}

void registerArticleList() { xb::registerFunction("Wartikel", &wartikelFn); }

}  // namespace w32::articles
