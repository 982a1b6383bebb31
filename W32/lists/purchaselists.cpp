/*
 * Prints goods receipts, supplier invoices, payables and outgoing payments through one per-record
 * routine, WlOpKredFunc. Each entry offers a form group, the chosen form calls a set-up routine,
 * and that opens the tables, fills the definition and hands the row routine to runList. Three of
 * the lists share supplierList; the receipts set-up also opens the articles and, for a single
 * receipt, moves the walk to its first row. The row routine is given aliases and looks the work
 * areas up again for each record.
 */
#include "W32/lists/purchaselists.h"

#include "W32/lists/listframe.h"
#include "WFUNX/browse/inalias.h"
#include "WFUNX/output/formchoice.h"
#include "WFUNX/output/llvalues.h"
#include "WFUNX/registry/aliasslots.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/text.h"

namespace w32::lists {

using xb::arg;
using xb::Args;
using zem::OD;
namespace dbe = xb::dbe;

namespace {

constexpr const char* kSupplierNumberSample = "12345";

bool seekFound(dbe::WorkArea* wa, const std::string& key)
{
    // A blank reference counts as not found without a seek, so a row without a supplier or article
    // cannot pick up a record whose key is blank. After true the area stands on the found record,
    // and callers read its fields straight away.
    return wa && !xb::trimBlanks(key).empty() && wa->seek(Value(key)) && wa->found();
}

// NIL and every other kind that is not text, a number included, gives an empty text, which means
// all receipts. The trimmed form matters: WlOpKredFunc compares it with the trimmed WENR of each
// row.
std::string receiptText(const Value& v) { return v.isString() ? xb::trimBlanks(v.asStr()) : std::string(); }

// The three supplier lists differ only in their table.
void supplierList(const char* table, const Value& profile, const Value& designerArg, const Value& projectFile,
                  const Value& title)
{
    bool designer = false;
    if (!designerFlag(designerArg, designer))
        return;
    ListTables tables(kPurchaseList);
    // The || stops at the first table that fails; open() has by then closed the others and shown
    // its message, so the set-up can simply return.
    if (!tables.open(table, zem::slot::WhRech) || !tables.open("Adressen", 0, "AdrDref"))
        return;
    const std::string main = tables.alias(zem::slot::WhRech), suppliers = tables.lastAlias();
    auto def = listDefinition(designer, title, main, projectFile, Value(table), profile);
    def->set(OD::Kopien, Value(1.0));
    // The empty article alias switches the article fields off, and the empty receipt number lets
    // every row through. The tables stay open during the walk because the ListTables object lives
    // until this function ends.
    runList(
        def, [main, suppliers](const ZemOutputDefRef& d) { return WlOpKredFunc(d, main, suppliers, {}, kPurchaseList, {}); },
        {{"Lieferantenname", Value(kSampleName)}, {"LieferantenNr", Value(kSupplierNumberSample)}});
}

}  // namespace

void WlWein(const Value& receiptArg)
{
    OXA_PROC("WLWEIN");
    const std::string receipt = receiptText(receiptArg);
    // The form choice knows nothing of the receipt number, so the block carries it in its capture;
    // the source text below names it cWeNr but does not supply it. The same number picks the form
    // group: empty gives "581", "12" gives "582".
    zem::PrChooseFormular(Value(receipt.empty() ? "581" : "582"),
                          Value(xb::makeBlock(
                              [receipt](Args a) {
                                  WlWEINFunc(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), Value(receipt));
                                  return Value();
                              },
                              "{|p, d, f, t, o| WlWEINFunc(p, d, f, t, o, cWeNr)}")));
}

void WlEinRechH()
{
    OXA_PROC("WLEINRECHH");
    zem::PrChooseFormular(Value("2550"), printBlock(WlEinRechHFunc, "{|p, d, f, t| WlEinRechHFunc(p, d, f, t)}"));
}

void WlEinRechOP()
{
    OXA_PROC("WLEINRECHOP");
    zem::PrChooseFormular(Value("2550_OP"), printBlock(WlEinRechOPFunc, "{|p, d, f, t| WlEinRechOPFunc(p, d, f, t)}"));
}

void WlEinRechZE()
{
    OXA_PROC("WLEINRECHZE");
    zem::PrChooseFormular(Value("2550_ZE"), printBlock(WlEinRechZeFunc, "{|p, d, f, t| WlEinRechZeFunc(p, d, f, t)}"));
}

void WlEinRechHFunc(const Value& profile, const Value& designer, const Value& projectFile, const Value& title)
{
    OXA_PROC("WLEINRECHHFUNC");
    supplierList("Wrechein", profile, designer, projectFile, title);
}

void WlEinRechOPFunc(const Value& profile, const Value& designer, const Value& projectFile, const Value& title)
{
    OXA_PROC("WLEINRECHOPFUNC");
    supplierList("Wopkred", profile, designer, projectFile, title);
}

void WlEinRechZeFunc(const Value& profile, const Value& designer, const Value& projectFile, const Value& title)
{
    OXA_PROC("WLEINRECHZEFUNC");
    supplierList("Wzlgaus", profile, designer, projectFile, title);
}

void WlWEINFunc(const Value& profile, const Value& designerArg, const Value& projectFile, const Value& title,
                const Value&, const Value& receiptArg)
{
    OXA_PROC("WLWEINFUNC");
    bool designer = false;
    if (!designerFlag(designerArg, designer))
        return;
    const std::string receipt = receiptText(receiptArg);
    ListTables tables(kReceiptsList);
    if (!tables.open("Wein", zem::slot::WhRech) || !tables.open("ALief", 0, "AdrDref"))
        return;
    // lastAlias() is copied here because opening the article table below changes it.
    const std::string main = tables.alias(zem::slot::WhRech), suppliers = tables.lastAlias();
    if (!tables.open("WArtikel", 0, "WaDref", "G"))
        return;
    const std::string articles = tables.lastAlias();
    dbe::WorkArea* article = dbe::areaByAlias(articles);
    auto def = listDefinition(designer, title, main, projectFile, Value("wein"), profile);
    def->set(OD::Kopien, Value(2.0));
    // The article samples come from the record the article table stands on after opening. A
    // missing field or a value that is not text gives an empty sample, a missing VK gives 0.
    std::vector<Sample> samples{{"Lieferantenname", Value(kSampleName)},
                                {"Artikel", Value(textOf(article, "ARTNR"))},
                                {"Artikel_Bezeichnung", Value(textOf(article, "ARTBEZ1"))},
                                {"Artikel_Einheit", Value(textOf(article, "EINHEIT"))},
                                {"Artikel_VK", Value(fieldOf(article, "VK").toNum())},
                                {"LieferantenNr", Value(kSupplierNumberSample)}};
    // Capturing by reference holds because runList calls this once, before the walk, while the
    // locals of this function still exist.
    const auto receiptVariables = [&](int job) {
        if (receipt.empty())
            return;
        // The walk starts at the receipt's first row; a number not found leaves the table at its end.
        dbe::WorkArea* rows = dbe::areaByAlias(main);
        if (dbe::OrderLayer* orders = dbe::OrderLayer::of(*rows)) {
            // An order name that is not there leaves the current order in place instead of
            // selecting none.
            const int n = orders->orderByName("WWenr");
            if (n > 0)
                orders->setFocus(*rows, n);
        }
        // Padded: "12" must not find receipt "123".
        const int pos = rows->fieldPos("WENR");
        rows->seek(Value(pos ? xb::padR(receipt, size_t(rows->field(pos).len)) : receipt));
        // listDefinition set Gotop to true; left that way, the walk would leave the row just
        // sought and start at the top of the table.
        def->set(OD::Gotop, Value(false));
        // These are variables, not fields: they are defined once from the receipt's first row and
        // are not renewed by the row routine.
        zem::DefLLVar(job, "WeNr", Value(textOf(rows, "WENR")));
        zem::DefLLVar(job, "Von Lager", fieldOf(rows, "VONLAGER"));
        zem::DefLLVar(job, "an Lager", fieldOf(rows, "FUERLAGER"));
        zem::DefLLVar(job, "Datum", fieldOf(rows, "DATUM"));
        dbe::WorkArea* supplier = dbe::areaByAlias(suppliers);
        const bool found = seekFound(supplier, textOf(rows, "DATAREFNRL"));
        zem::DefLLVar(job, "Lieferantenname", Value(found ? textOf(supplier, "NAME") : std::string(kSampleName)));
        zem::DefLLVar(job, "LieferantenNr", Value(found ? textOf(supplier, "LNR") : std::string(kSupplierNumberSample)));
    };
    runList(
        def,
        [main, suppliers, articles, receipt](const ZemOutputDefRef& d) {
            // The seek sets just the start of the walk. The receipt number goes along so that the
            // row routine can pass over the rows of other receipts that follow.
            return WlOpKredFunc(d, main, suppliers, articles, kReceiptsList, receipt);
        },
        samples, receiptVariables);
}

int WlOpKredFunc(const ZemOutputDefRef& def, const std::string& mainAlias, const std::string& supplierAlias,
                 const std::string& articleAlias, int, const std::string& receipt)
{
    OXA_PROC("WLOPKREDFUNC");
    const Value job = def->get(OD::Job);
    const int j = int(job.toNum());
    dbe::WorkArea* row = dbe::areaByAlias(mainAlias);
    if (!row)
        return 0;
    // Trimming makes a padded field match: "12    " belongs to receipt "12", while "123" does not.
    // A row passed over answers 0 and defines nothing.
    if (!receipt.empty() && xb::trimBlanks(textOf(row, "WENR")) != receipt)
        return 0;
    {
        // DefLLData works on the selected work area, so the main table is selected for this block
        // alone.
        zem::InAlias in(mainAlias);
        zem::DefLLData(j, true, def->get(OD::Fields), def->get(OD::Type));
    }
    dbe::WorkArea* supplier = dbe::areaByAlias(supplierAlias);
    const bool found = seekFound(supplier, textOf(row, "DATAREFNRL"));
    const std::string name = found ? xb::trimBlanks(textOf(supplier, "NAME")) : std::string();
    // name is empty both when the supplier is missing and when its name is blank, so one test
    // covers the two cases for the remark.
    zem::DefLLField(j, "Lieferantenname", Value(name.empty() ? xb::trimBlanks(textOf(row, "BEMERKUNG")) : name));
    zem::DefLLField(j, "LieferantenNr", Value(found ? xb::trimBlanks(textOf(supplier, "LNR")) : std::string()));
    if (!articleAlias.empty()) {
        dbe::WorkArea* article = dbe::areaByAlias(articleAlias);
        // The four fields are defined also when no article is found, as empty texts and a price of
        // 0, so the row does not keep the article of the row before.
        const bool there = seekFound(article, textOf(row, "DATAREFNRA"));
        zem::DefLLField(j, "Artikel", Value(there ? textOf(article, "ARTNR") : std::string()));
        zem::DefLLField(j, "Artikel_Bezeichnung", Value(there ? textOf(article, "ARTBEZ1") : std::string()));
        zem::DefLLField(j, "Artikel_Einheit", Value(there ? textOf(article, "EINHEIT") : std::string()));
        zem::DefLLField(j, "Artikel_VK", Value(there ? fieldOf(article, "VK").toNum() : 0.0));
    }
    return printListRow(job);
}

void registerPurchaseLists()
{
    // The comma runs the void routine first and then gives NIL as the function's answer.
    xb::registerFunction("WlWein", [](Args a) { return WlWein(arg(a, 0)), Value(); });
    xb::registerFunction("WlEinRechH", [](Args) { return WlEinRechH(), Value(); });
    xb::registerFunction("WlEinRechOP", [](Args) { return WlEinRechOP(), Value(); });
    xb::registerFunction("WlEinRechZE", [](Args) { return WlEinRechZE(), Value(); });
    xb::registerFunction("WlWEINFunc", [](Args a) {
        WlWEINFunc(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5));
        return Value();
    });
    xb::registerFunction("WlEinRechHFunc", [](Args a) {
        WlEinRechHFunc(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3));
        return Value();
    });
    xb::registerFunction("WlEinRechOPFunc", [](Args a) {
        WlEinRechOPFunc(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3));
        return Value();
    });
    xb::registerFunction("WlEinRechZeFunc", [](Args a) {
        WlEinRechZeFunc(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3));
        return Value();
    });
    xb::registerFunction("WlOpKredFunc", [](Args a) {
        // A first argument that is no output definition gives 0 and prints nothing. The aliases
        // are trimmed before use, and an article alias that is not text becomes empty, which
        // leaves the article fields out.
        auto def = zem::ZemOutputDef::of(arg(a, 0));
        if (!def)
            return Value(0.0);
        return Value(double(WlOpKredFunc(def, xb::trimBlanks(arg(a, 1).toStr()), xb::trimBlanks(arg(a, 2).toStr()),
                                         arg(a, 3).isString() ? xb::trimBlanks(arg(a, 3).asStr()) : std::string(),
                                         int(arg(a, 4).toNum()), receiptText(arg(a, 5)))));
    });
}

}  // namespace w32::lists
