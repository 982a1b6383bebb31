#include "W32/articles/articlelist.h"

#include "W32/articles/articlemask.h"
#include "W32/articles/articleservices.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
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

// The list; its record mask is the article mask (WartikelM).
const ListDef& articleList()
{
    static const ListDef def{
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
        // Marks start empty: the article list prints, the info sheet and the set list print the marked ones.
        .marks = true,
        .statusRow = true,
        .tasks = true,
        .seekAdvice = true,
        .recordMask = kRecordMask,
        .returns = "ARTNR",
    };
    return def;
}

// After the browse is built: the record mask, the defaults of a new article, and the drop zone that
// attaches a dropped PDF to the article under the row.
void completeList(ListWindow& w)
{
    auto b = XbpZemBrowse::of(w.browse);
    if (!b)
        return;
    const Value groups = ZemDef().get(ZD::ZemAppArray);
    WartikelM(Value(w.dialog), w.browse, Value(kRecordMask), Value(w.alias), Value(), Value("Wartikel"), w.rights,
              groups.isArray() && groups.arrayLen() >= 1 ? groups[0] : Value());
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
    const ListDef& def = articleList();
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
