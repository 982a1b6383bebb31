/*
 * Opens two list windows that follow the article of a parent list, and computes two values for
 * lines of the archive. WArtH and WArtKunPr each describe their window in a ListDef and their tie
 * to the parent in a Following, whose key comes from the parent's row and whose rowKey comes from
 * the view's own row; openFollowing does the rest. WHArchivmenge and WKunSyncRe find their work
 * areas through a browse number and slots, and the second one moves the document area while
 * seeking.
 */
#include "W32/articles/customerviews.h"

#include "W32/addresses/references.h"
#include "W32/articles/followview.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/tasks/selections.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/dates.h"
#include "platform/value/text.h"

namespace w32::articles {

using namespace zem;
using namespace zem::listwin;
using namespace w32::refs;
using xb::arg;
using xb::Args;
namespace dbe = xb::dbe;

namespace {

constexpr const char* kArchiveSuffix = "_ARTIKEL_H";
constexpr const char* kArchiveRights = "5200116";
constexpr int kArchiveBrowse = 577;
constexpr const char* kPricesMask = "564";
constexpr const char* kPricesRights = "520011202";
// Each return of WKunSyncRe is brought to this width, whether blanks, message or document.
constexpr size_t kDocumentWidth = 20;



// How the message names an open archive: by the title of the window it belongs to.
std::string archiveName(const std::string& mask)
{
    // The archive's own title is the same for every parent, so the owner's title is what tells
    // them apart. Without a dialog or owner the mask name stands in.
    auto d = XbpZemDialog::of(MskGet(Value(mask)));
    auto owner = d ? std::dynamic_pointer_cast<XbpZemDialog>(d->owner()) : nullptr;
    return owner ? owner->getTitle() : mask;
}

}  // namespace

// The mask name carries the parent's: parent "560" gives "560_ARTIKEL_H". The search for another
// archive leaves this name out, so asking again from the same parent passes the check and
// openFollowing fronts the open window.
void WArtH(const Value& parentArg, const Value& tagArg)
{
    OXA_PROC("WARTH");
    const std::string parent = textArg(parentArg, kArticleListMask);
    const std::string tag = textArg(tagArg, "WHRPANKN");
    const std::string mask = parent + kArchiveSuffix;
    if (const std::string other = openViewOfBrowse(kArchiveBrowse, mask); !other.empty()) {
        Mess(Value(kOtherArchiveOpen), Value(archiveName(other)));
        return;
    }
    // This definition and the Following below point into mask and tag, which therefore must live
    // until openFollowing returns.
    const ListDef def{
        .function = "WARTH",
        .table = "WhRePos",
        .file = "Whrepos",
        .slot = slot::WhRePos,
        .tables = {{.table = "Adressen", .slot = slot::Adressen, .order = "ADRDREF"},
                   {.table = "WhRech", .slot = slot::WhRech, .order = "WHRREDAT"}},
        .title = "Kundenartikel Archiv",
        .mask = mask.c_str(),
        .browse = kArchiveBrowse,
        .rightsKey = kArchiveRights,
        .keyFixed = true,
        // Not the production costs' "Archiv", whose "Liste" prints the cost window.
        .menu = "450",
        .history = false,
    };
    // The flag is part of the key: article "000042" gives "J000042", and a line with another
    // letter in AHISTORIE fails the comparison even when its article fits. The order in tag has to
    // suit this key of flag and article.
    const Following following{
        .parentMask = parent,
        .order = tag.c_str(),
        .key = [parent](const std::string& parentAlias) { return "J" + articleOf(parent, parentAlias); },
        .rowKey = [](const std::string& alias) { return textOf(alias, "AHISTORIE") + textOf(alias, "DATAREFNRA"); },
    };
    ListCall call;
    // The quantity column shows credit notes negative.
    call.beforeBrowse = [](ListWindow& w) {
        // The expression needs the alias, which is known once the table is open, so it is put
        // together here and not in the ListDef. It follows the same sign rule as WHArchivmenge; a
        // change to one belongs in the other.
        auto special = newZemTbSpecialCol();
        special->setMember("Feld", Value("Menge"));
        special->setMember("activate", Value("if(" + w.alias + "->Gutschrift, -1*" + w.alias + "->Menge, " + w.alias +
                                             "->Menge)"));
        w.dialog->m(ZM::ZemSpecialCol) = Value::array({Value(xb::ObjectRef(special))});
    };
    openFollowing(def, following, call);
}

// A MENGE of 5 gives -5 when GUTSCHRIFT is true and 5 otherwise.
Value WHArchivmenge(const Value& browseNr)
{
    dbe::WorkArea* line = slotArea(browseNr, slot::WhRePos);
    // At end of file there is no line to read, so the result is 0 before any field is touched.
    if (!line || line->eof())
        return Value(0.0);
    const double quantity = line->fieldGet(line->fieldPos("MENGE")).toNum();
    return Value(line->fieldGet(line->fieldPos("GUTSCHRIFT")).toBool() ? -1.0 * quantity : quantity);
}

// Blanks mean that there is no line at all, while the not-found text means a line whose document
// is missing; the two cases are tested in that order.
Value WKunSyncRe(const Value& browseNr)
{
    dbe::WorkArea* line = slotArea(browseNr, slot::WhRePos);
    dbe::WorkArea* documents = slotArea(browseNr, slot::WhRech);
    if (!line || line->eof())
        return Value(std::string(kDocumentWidth, ' '));
    // Trimming turns a reference of blanks into "", which the test below catches.
    const std::string reference = xb::trimBlanks(fieldText(*line, "RVERWEIS"));
    // An empty reference would find the first document of all.
    if (!documents || reference.empty() || !seekHere(*documents, reference))
        return Value(fit(kNotFound, kDocumentWidth));
    const Value date = documents->fieldGet(documents->fieldPos("DATUM"));
    // A number of nine characters, the blank and the ten of the date fill the 20 exactly. A DATUM
    // that holds no date is replaced by an empty one.
    return Value(fit(fieldText(*documents, "RECHNUNG") + " " + xb::dtoc(date.isDate() ? date.asDate() : xb::Date()),
                     kDocumentWidth));
}

// The mask name is fixed and does not contain the parent's. A call for a second parent while the
// window is open therefore fronts it as it is, still following the parent it was opened for.
void WArtKunPr(const Value& parentArg, const Value& rightsArg)
{
    OXA_PROC("WARTKUNPR");
    const std::string parent = textArg(parentArg, kArticleListMask);
    const ListDef def{
        .function = "WARTKUNPR",
        .table = "WartPrku",
        .file = "WartPrku",
        .slot = slot::WartPrku,
        .tables = {{.table = "Adressen", .slot = slot::Adressen, .order = "ADRDREF"}},
        .title = "Artikel-Kunden Preise",
        .mask = kPricesMask,
        .browse = 564,
        .rightsKey = kPricesRights,
        .history = false,
        .recordMask = "564M",
    };
    // No flag here, unlike the archive: the article alone is compared with DATAREFNRA.
    const Following following{
        .parentMask = parent,
        .order = "WPRARTNR",
        .key = [parent](const std::string& parentAlias) { return articleOf(parent, parentAlias); },
        .rowKey = [](const std::string& alias) { return textOf(alias, "DATAREFNRA"); },
    };
    // The caller's rights number travels in the call, with the same default as in the definition.
    openFollowing(def, following, ListCall{.rightsKey = Value(textArg(rightsArg, kPricesRights))});
}

void registerCustomerViews()
{
    // WArtH and WArtKunPr return nothing, so the comma operator supplies NIL; the other two pass
    // their result on.
    xb::registerFunction("WArtH", [](Args a) { return WArtH(arg(a, 0), arg(a, 1)), Value(); });
    xb::registerFunction("WHArchivmenge", [](Args a) { return WHArchivmenge(arg(a, 0)); });
    xb::registerFunction("WKunSyncRe", [](Args a) { return WKunSyncRe(arg(a, 0)); });
    xb::registerFunction("WArtKunPr", [](Args a) { return WArtKunPr(arg(a, 0), arg(a, 1)), Value(); });
}

}  // namespace w32::articles
