/*
 * Lists the document lines of one article and fills their columns from the document headers. The
 * two openers describe the shared table WPosten with its header tables and let openFollowing keep
 * the rows in step with the parent. The two GetData functions are then called per column: they
 * take the current line of the browse, seek its header by document number and return one value of
 * it. They rely on the slots and orders that the openers' table lists set up, so a change there
 * affects the columns too.
 */
#include "W32/articles/reservations.h"

#include "W32/addresses/references.h"
#include "W32/articles/followview.h"
#include "WFUNX/registry/aliasslots.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/value/text.h"

namespace w32::articles {

using namespace zem;
using namespace zem::listwin;
using namespace w32::refs;
using w32::addresses::WuKunName;
using w32::addresses::WuLiefname;
using xb::arg;
using xb::Args;
namespace dbe = xb::dbe;

namespace {

// The default browse number, which also decides the mask name in WArtWauf.
constexpr int kReservations = 2595;
constexpr int kPurchaseOrders = 2596;
// Width of the blanks shown for a customer or supplier number when the header is not there.
constexpr size_t kNumberWidth = 5;


// The lines of one kind of the parent's current article: WpNrArt leads with the article and the kind letter.
Following linesOf(const std::string& parent, const std::string& kind)
{
    // The parent's record must carry the article's identity in DATAREFNR. kind is captured by
    // value because the key is computed again whenever the parent moves.
    return Following{
        .parentMask = parent,
        .order = "WPNRART",
        .key = [kind](const std::string& parentAlias) { return textOf(parentAlias, "DATAREFNR") + kind; },
        .rowKey = [](const std::string& alias) {
            // The kind is the first character of the document number: article "A17" with NUMMER
            // "B004711" gives "A17B". As one character is taken, a kind of several letters would
            // match no row.
            return textOf(alias, "DATAREFNRA") + textOf(alias, "NUMMER").substr(0, 1);
        },
    };
}

// The header of the current line of browseNr, sought by the line's document number in the area of slot;
// nullptr when the browse has no such area or the header is not there.
dbe::WorkArea* headerOf(const Value& browseNr, int headerSlot)
{
    dbe::WorkArea* line = slotArea(browseNr, slot::WPosten);
    dbe::WorkArea* header = slotArea(browseNr, headerSlot);
    if (!line || !header || line->eof())
        return nullptr;
    const std::string number = fieldText(*line, "NUMMER");
    // The header is filed without the kind letter: "B004711" is sought as "004711". The length
    // test comes first because substr(1, 6) throws on an empty string and gives an empty key for a
    // lone letter. The seek uses the header area's current order.
    return number.size() > 1 && seekHere(*header, number.substr(1, 6)) ? header : nullptr;
}

Value dateOf(dbe::WorkArea& header)
{
    // A value that is no date becomes the empty date, so the column keeps its type.
    const Value d = header.fieldGet(header.fieldPos("DATUM"));
    return d.isDate() ? d : Value(xb::Date());
}

// What a column shows for a line without header.
Value missing(const std::string& value, const char* numberValue)
{
    // Each answer has the type and width of the value it replaces, so the column stays aligned.
    // numberValue is the letter the caller uses for its number, "K" or "L"; the other letter gets
    // "".
    if (value == "N")
        return Value(std::string(kNameWidth, ' '));
    if (value == "D")
        return Value(xb::Date());
    if (value == numberValue)
        return Value(std::string(kNumberWidth, ' '));
    return Value("");
}

}  // namespace

void WArtWauf(const Value& parentArg, const Value& kindArg, const Value& titleArg, const Value& browseArg)
{
    OXA_PROC("WARTWAUF");
    const std::string parent = textArg(parentArg, kArticleListMask);
    const std::string kind = textArg(kindArg, "B");
    const std::string title = textArg(titleArg, "Reservierungen");
    const int browse = browseArg.isNumeric() ? int(browseArg.asNum()) : kReservations;
    // openFollowing looks for an open view by mask, so all browse numbers other than 2595 share
    // the window "2595L": a second call fronts it instead of opening another.
    const std::string mask = browse == kReservations ? "2595R" : "2595L";
    const ListDef def{
        .function = "WARTWAUF",
        .table = "WPosten",
        .file = "Wposten",
        .slot = slot::WPosten,
        .tables = {{.table = "Wartikel", .dir = "G", .slot = slot::WArtikel, .order = "WADREF"},
                   {.table = "WAuftrag", .slot = slot::WAuftrag, .order = "WAUNR"},
                   {.table = "Wrech", .slot = slot::Wrech},
                   {.table = "WLsch", .slot = slot::WLSCH, .order = "WLSLS"},
                   {.table = "WLsh", .slot = slot::WLSH, .order = "WLSHS"},
                   {.table = "Adressen", .slot = slot::Adressen, .order = "ADRDREF"}},
        .title = title.c_str(),
        .mask = mask.c_str(),
        .browse = browse,
        .rightsKey = "",
        .marks = true,
        .history = false,
    };
    openFollowing(def, linesOf(parent, kind));
}

void WArtWBest(const Value& parentArg, const Value& kindArg)
{
    OXA_PROC("WARTWBEST");
    // The mask "2595" differs from both masks of WArtWauf, so an open reservation window is not
    // fronted in place of this one.
    const ListDef def{
        .function = "WARTWBEST",
        .table = "WPosten",
        .file = "Wposten",
        .slot = slot::WPosten,
        .tables = {{.table = "Wartikel", .dir = "G", .slot = slot::WArtikel, .order = "WADREF"},
                   {.table = "WBestell", .slot = slot::WBestell, .order = "WBBN"},
                   {.table = "Adressen", .slot = slot::Adressen, .order = "ADRDREF"}},
        .title = "Bestellungen",
        .mask = "2595",
        .browse = kPurchaseOrders,
        .rightsKey = "",
        .marks = true,
        .history = false,
    };
    openFollowing(def, linesOf(textArg(parentArg, kArticleListMask), textArg(kindArg, "E")));
}

Value WArtWaufGetData(const Value& browseNr, const Value& valueArg, const Value& sourceArg)
{
    const std::string value = textArg(valueArg, "N");
    const std::string source = textArg(sourceArg, "B");
    const int headerSlot = source == "B" ? slot::WAuftrag : source == "R" ? slot::Wrech : source == "L" ? slot::WLSCH : 0;
    // Tested apart from the seek, because headerOf returns nullptr both for a table that is not
    // open and for a header not found, and only the second should show blanks.
    if (!headerSlot || !slotArea(browseNr, headerSlot))
        return Value("");
    bool archived = false;
    dbe::WorkArea* header = headerOf(browseNr, headerSlot);
    // The archive is asked only after the current delivery notes fail, so a note present in both
    // shows as current. NUMMER "L000123" found only in the archive gives "A / " and the name; its
    // date and customer number carry no mark.
    if (!header && source == "L") {
        header = headerOf(browseNr, slot::WLSH);
        archived = header != nullptr;
    }
    if (!header)
        return missing(value, "K");
    if (value == "N")
        return archived ? Value("A / " + WuKunName(browseNr, Value(source), Value(), Value(), Value(true)).toStr())
                        : WuKunName(browseNr, Value(source));
    if (value == "D")
        return dateOf(*header);
    if (value == "K")
        return Value(fieldText(*header, "KUNR"));
    return Value("");
}

Value WArtWBestGetData(const Value& browseNr, const Value& valueArg)
{
    const std::string value = textArg(valueArg, "N");
    if (!slotArea(browseNr, slot::WBestell))
        return Value("");
    dbe::WorkArea* header = headerOf(browseNr, slot::WBestell);
    // The number letter is "L" here: without a header "L" gives 5 blanks, while "K" gives "".
    if (!header)
        return missing(value, "L");
    if (value == "N")
        return WuLiefname(browseNr);
    if (value == "D")
        return dateOf(*header);
    if (value == "L")
        return Value(fieldText(*header, "LNR"));
    return Value("");
}

// The two openers return nothing, so their wrappers hand back an empty Value through the comma
// operator.
void registerReservations()
{
    xb::registerFunction("WArtWauf", [](Args a) { return WArtWauf(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3)), Value(); });
    xb::registerFunction("WArtWBest", [](Args a) { return WArtWBest(arg(a, 0), arg(a, 1)), Value(); });
    xb::registerFunction("WArtWaufGetData", [](Args a) { return WArtWaufGetData(arg(a, 0), arg(a, 1), arg(a, 2)); });
    xb::registerFunction("WArtWBestGetData", [](Args a) { return WArtWBestGetData(arg(a, 0), arg(a, 1)); });
}

}  // namespace w32::articles
