/*
 * Opens a list of archived document lines that follows the current address of an address window,
 * and builds the matching search key for a single article. WkunArtH derives the child mask's name
 * from the parent's, refuses a second history under another parent, then describes the list, its
 * key and its hooks and passes them to openFollowing. The address alias comes from the parent
 * window's cargo and is captured by value in the hooks, which run with the list window they are
 * given. WKunS builds its key from the same flag and reference, so both must change together.
 */
#include "W32/statistics/articlehistory.h"

#include "W32/articles/customerviews.h"
#include "W32/articles/followview.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/tasks/selections.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"

namespace w32::statistics {

using namespace zem;
using namespace zem::listwin;
using w32::articles::textArg;
using w32::articles::textOf;
using xb::arg;
using xb::Args;

namespace {

constexpr const char* kAddressListMask = "2000";
constexpr const char* kHistoryRights = "70201081601";

// The address work area of an open mask: element 3 of its window's cargo; "" when the mask is not open.
std::string addressAliasOf(const std::string& mask)
{
    // The length is tested before the element is read, and a value that is no string counts as no
    // alias.
    auto d = XbpZemDialog::of(MskGet(Value(mask)));
    return d && d->cargo.isArray() && d->cargo.arrayLen() >= 3 && d->cargo[2].isString() ? d->cargo[2].asStr()
                                                                                          : std::string();
}

// How the refusal names an open history: by the title of the address window it belongs to.
std::string ownerTitle(const std::string& mask)
{
    auto d = XbpZemDialog::of(MskGet(Value(mask)));
    // Without an owner window the mask name itself serves as the title.
    auto owner = d ? std::dynamic_pointer_cast<XbpZemDialog>(d->owner()) : nullptr;
    return owner ? owner->getTitle() : mask;
}

}  // namespace

std::string historyTitle(const std::string& addressAlias)
{
    return "Archiv für " + xb::trimBlanks(textOf(addressAlias, "KUNR")) + " " +
           xb::trimBlanks(textOf(addressAlias, "NAME"));
}

void WkunArtH(const Value& maskArg, const Value& rightsArg)
{
    OXA_PROC("WKUNARTH");
    const std::string parent = textArg(maskArg, kAddressListMask);
    const std::string mask = parent + kHistorySuffix;
    const std::string parentAlias = addressAliasOf(parent);
    // The open history is fronted by the opening itself; one of another address mask is refused.
    if (!parentAlias.empty() && !MskGet(Value(mask)).isObject()) {
        // A non-empty answer is the mask of another history under the same browse number. The test
        // is skipped when this mask is already open, since opening it again only brings it
        // forward.
        if (const std::string other = articles::openViewOfBrowse(kHistoryBrowse, mask); !other.empty()) {
            Mess(Value(articles::kOtherArchiveOpen), Value(ownerTitle(other)));
            return;
        }
    }
    const std::string title = historyTitle(parentAlias);
    // The definition borrows the characters of title and mask, so both strings must live unchanged
    // until openFollowing has returned.
    const ListDef def{
        .function = "WKUNARTH",
        .table = "WhRePos",
        .file = "Whrepos",
        .slot = slot::WhRePos,
        .tables = {{.table = "Wartikel", .dir = "G", .slot = slot::WArtikel, .order = "WADREF"},
                   {.table = "WhRech", .slot = slot::WhRech, .order = "WHRREDAT"}},
        .title = title.c_str(),
        .mask = mask.c_str(),
        .browse = kHistoryBrowse,
        .rightsKey = kHistoryRights,
        .menu = "70211,80002",
        .history = false,
    };
    // A line belongs to the address when rowKey equals key: for the reference 00042 both read
    // "J00042". A line without the "J" flag gives another text and falls outside.
    const articles::Following following{
        .parentMask = parent,
        .order = "WHRPKNAN",
        .key = [](const std::string& addressAlias) { return "J" + textOf(addressAlias, "DATAREFNR"); },
        .rowKey = [](const std::string& alias) { return textOf(alias, "AHISTORIE") + textOf(alias, "DATAREFNRK"); },
    };
    ListCall call{.rightsKey = Value(textArg(rightsArg, kHistoryRights))};
    call.beforeBrowse = [parentAlias](ListWindow& w) {
        w.dialog->m(ZM::ZemSynchAlias) = Value(parentAlias);
        // The quantity column shows credit notes negative.
        auto special = newZemTbSpecialCol();
        special->setMember("Feld", Value("Menge"));
        // The sign is changed in the display expression only: a credit note over 5 shows -5 while
        // the record keeps 5.
        special->setMember("activate", Value("if(" + w.alias + "->Gutschrift, -1*" + w.alias + "->Menge, " + w.alias +
                                             "->Menge)"));
        w.dialog->m(ZM::ZemSpecialCol) = Value::array({Value(xb::ObjectRef(special))});
    };
    call.between = [parent, parentAlias, mask](ListWindow& w) {
        // The block is handed to the parent mask and can outlast this window. A weak pointer
        // neither keeps the closed window alive nor touches it; the block then does nothing.
        std::weak_ptr<XbpZemDialog> weak = w.dialog;
        // The title is built anew at each run from the address record current at that moment. The
        // child's mask name goes along as the last argument.
        MskSetCodeblock(Value(parent), Value(xb::makeBlock(
                                           [weak, parentAlias](Args) {
                                               if (auto d = weak.lock())
                                                   d->setTitle(historyTitle(parentAlias));
                                               return Value();
                                           },
                                           "{|| oDialog:Settitle(cTitle)}")),
                        Value(mask));
    };
    articles::openFollowing(def, following, call);
}

std::string WKunS(const Value& article, const Value& maskArg)
{
    const std::string alias = addressAliasOf(textArg(maskArg, kAddressListMask));
    if (alias.empty())
        return {};
    // Reference 00042 and article " ab1 " give "J00042AB1". An article that is no string adds
    // nothing, which leaves the key of the whole customer.
    return "J" + textOf(alias, "DATAREFNR") + xb::upperUtf8(xb::alltrim(article.isString() ? article.asStr() : ""));
}

void registerArticleHistoryFunctions()
{
    // WkunArtH returns nothing, so the comma supplies NIL as the result.
    xb::registerFunction("WkunArtH", [](Args a) { return WkunArtH(arg(a, 0), arg(a, 1)), Value(); });
    xb::registerFunction("WKunS", [](Args a) { return Value(WKunS(arg(a, 0), arg(a, 1))); });
}

}  // namespace w32::statistics
