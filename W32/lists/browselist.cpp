/*
 * Prints the table behind an open browse row by row, together with the records its rows refer to.
 * WlStd turns a browse number into a form choice, whose print block calls WlStdFunc with that
 * number. WlStdFunc opens the joined tables, settles which field groups exist and gives the run
 * two routines: one that defines variables at the start, and WlStdIfunc for each row. The object
 * holding the joined tables has to live as long as the run, because the rows reach those tables
 * only by alias.
 */
#include "W32/lists/browselist.h"

#include "WFUNX/browse/inalias.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/output/formchoice.h"
#include "WFUNX/output/llvalues.h"
#include "WFUNX/output/recordwalk.h"
#include "WFUNX/registry/masks.h"
#include "platform/dbe/workarea.h"
#include "platform/dbe/dbe.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/controls.h"

#include <cmath>

namespace w32::lists {

using xb::Args;
using xb::arg;
using zem::OD;
using zem::TB;
using zem::ZM;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;

namespace {

// The joined tables: the reference field of the browse's table, the prefix of its report fields.
constexpr const char* kCustomerRef = "DATAREFNRK";
constexpr const char* kSupplierRef = "DATAREFNRL";
constexpr const char* kArticleRef = "DATAREFNRA";

// Field positions count from 1, so 0 means the table lacks the field. An alias without an open
// work area also answers false.
bool hasField(const std::string& alias, const char* name)
{
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    return wa && wa->fieldPos(name) > 0;
}

// The record the reference of the browse's current record names, as the group's fields; "NULL" in each
// when the reference is empty or names no record.
void defineJoined(int job, dbe::WorkArea* record, const char* ref, const std::string& joinedAlias,
                  const FieldGroup& group)
{
    if (group.empty())
        return;
    const int pos = record ? record->fieldPos(ref) : 0;
    const Value key = pos ? record->fieldGet(pos) : Value();
    dbe::WorkArea* joined = dbe::areaByAlias(joinedAlias);
    // A reference that is missing, not text or blank is not sought and ends in the "NULL" group. A
    // hit moves the joined table, so customer and supplier, which share one address table, each
    // need their own seek directly before their fields are defined.
    if (joined && key.isString() && !xb::trimBlanks(key.asStr()).empty() && joined->seek(key) &&
        joined->found())
        defineGroup(job, joinedAlias, group);
    else
        defineNullGroup(job, group);
}

// The parent window's current record as variables: the browse's window belongs to a window with a browse.
void defineParentRecord(int job, const std::shared_ptr<zem::XbpZemBrowse>& browse)
{
    auto window = zem::XbpZemDialog::of(browse->m(TB::DialogObj));
    auto parent = window ? zem::XbpZemDialog::of(window->m(ZM::RootObject)) : nullptr;
    auto parentBrowse = parent ? zem::XbpZemBrowse::of(parent->m(ZM::ZemTbObject)) : nullptr;
    if (!parentBrowse || xb::trimBlanks(parentBrowse->alias()).empty())
        return;
    const std::string alias = parentBrowse->alias();
    defineGroup(job, alias, fieldGroup(alias), false);
}

std::string sortText(const zem::XbpZemBrowse& browse)
{
    auto box = std::dynamic_pointer_cast<xbp::XbpComboBox>(xbp::partFromValue(browse.m(TB::TBComboIndex)));
    return box ? box->editBuffer() : std::string();
}

double fieldNum(dbe::WorkArea* wa, const char* name)
{
    const int pos = wa ? wa->fieldPos(name) : 0;
    return pos ? wa->fieldGet(pos).toNum() : 0.0;
}

// Blanks and case are dropped before callers compare, so "j " counts as "J". A missing field gives
// an empty text and counts as not set.
std::string fieldFlag(dbe::WorkArea* wa, const char* name)
{
    const int pos = wa ? wa->fieldPos(name) : 0;
    return pos ? xb::upperAscii(xb::trimBlanks(wa->fieldGet(pos).toStr())) : std::string();
}

// The print run of the article on which the article list stands (its work area is the window's third cargo
// element): the article table keeps it as the first edition's run.
double articlePrintRun()
{
    auto mask = zem::XbpZemDialog::of(zem::MskGet(Value("560")));
    if (!mask || !mask->cargo.isArray() || mask->cargo.arrayLen() < 3)
        return 0;
    dbe::WorkArea* wa = dbe::areaByAlias(mask->cargo[2].toStr());
    // AUFLAGE1 is read when the table has no AUFLAGE. Without a work area fieldNum answers 0, and
    // the total then holds the reprints alone.
    return fieldNum(wa, wa && wa->fieldPos("AUFLAGE") ? "AUFLAGE" : "AUFLAGE1");
}

}  // namespace

// Customer and supplier read the same address alias and differ only in prefix, which keeps their
// fields apart on the form. A group stays empty when its alias is empty or the reference field is
// missing, and later steps skip the join for an empty group.
JoinedGroups joinedGroups(const std::string& alias, const std::string& addressAlias, const std::string& articleAlias)
{
    JoinedGroups g;
    if (!addressAlias.empty() && hasField(alias, kCustomerRef))
        g.address = fieldGroup(addressAlias, "Tabelle_Adr.");
    if (!addressAlias.empty() && hasField(alias, kSupplierRef))
        g.supplier = fieldGroup(addressAlias, "Tabelle_Lnr.");
    if (!articleAlias.empty() && hasField(alias, kArticleRef))
        g.article = fieldGroup(articleAlias, "Tabelle_Artikel.");
    return g;
}

// Each row adds to one of two sums, and a reprint row adds its print run as well. Starting from a
// run of 1000, a cost of 100.10 and a subsidy of 50.00 that is also flagged as a reprint of 500
// give 10010, 5000 and 1500. Subsidies are not taken off the costs. The table is left past its
// last record.
CostTotals costTotals(const std::string& costAlias, double articlePrintRun)
{
    CostTotals t;
    t.printRun = articlePrintRun;
    dbe::WorkArea* wa = dbe::areaByAlias(costAlias);
    if (!wa)
        return t;
    // Amounts add up in cents, so that a long list of costs sums to the cent.
    for (wa->goTop(); !wa->eof(); wa->skip(1)) {
        // Rounding is needed because 0.29 * 100 comes out just below 29 in binary, and cutting it
        // off would lose a cent.
        const long long cents = std::llround(fieldNum(wa, "GESAMT") * 100);
        (fieldFlag(wa, "ZUSCHUSS") == "J" ? t.subsidyCents : t.costCents) += cents;
        if (fieldFlag(wa, "NACHDRUCK") == "J")
            t.printRun += fieldNum(wa, "AUFLAGE");
    }
    return t;
}

void WlStd(const Value& browseNumber, const Value& mask)
{
    OXA_PROC("WLSTD");
    if (!browseNumber.isNumeric())
        return;
    auto browse = zem::XbpZemBrowse::of(zem::Tbget(browseNumber));
    if (!browse)
        return;
    std::string name = mask.isString() ? xb::trimBlanks(mask.asStr()) : std::string();
    // Without a mask name, browse 2501 offers the forms of "2501_PRN". The trim removes the
    // padding of the ten-wide number.
    if (name.empty())
        name = xb::trimBlanks(xb::xbStr(browseNumber.asNum(), 10, 0));
    Value parentMask;
    if (auto window = zem::XbpZemDialog::of(browse->m(TB::DialogObj)))
        parentMask = Value(window->maske());
    const Value number = browseNumber;
    // The form choice supplies five arguments. The browse number travels inside the block as the
    // sixth, copied so that the block does not depend on this call's parameter.
    const Value printBlock(xb::makeBlock(
        [number](Args a) {
            WlStdFunc(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), number);
            return Value();
        },
        "{|g, d, f, t, o| WlStdFunc(g, d, f, t, o, nTb)}"));
    zem::PrChooseFormular(Value(name + "_PRN"), printBlock, parentMask);
}

void WlStdFunc(const Value& group, const Value& designer, const Value& projectFile, const Value& title,
               const Value&, const Value& browseNumber)
{
    OXA_PROC("WLSTDFUNC");
    bool design = false;
    if (!designerFlag(designer, design))
        return;
    // Only the number was handed on, so the browse is looked up again. If it has been closed since
    // the form choice, nothing prints.
    auto browse = zem::XbpZemBrowse::of(zem::Tbget(browseNumber));
    if (!browse)
        return;
    const std::string alias = browse->alias();

    // The joined tables, each in a work area of its own for this run (not registered: the run reaches
    // them by alias).
    ListTables tables(0);
    std::string addressAlias, articleAlias;
    if (hasField(alias, kCustomerRef) || hasField(alias, kSupplierRef)) {
        if (!tables.open("Adressen", 0, "AdrDref"))
            return;
        addressAlias = tables.lastAlias();
    }
    if (hasField(alias, kArticleRef)) {
        if (!tables.open("WArtikel", 0, "WaDref", "G"))
            return;
        articleAlias = tables.lastAlias();
    }
    const JoinedGroups groups = joinedGroups(alias, addressAlias, articleAlias);

    auto def = listDefinition(design, title, alias, projectFile, Value(), group);
    def->set(OD::MArkArr, copyOfList(browse->m(TB::MArkArrTb)));
    def->set(OD::RootTb, Value(xb::ObjectRef(browse)));
    def->set(OD::Filter, browse->m(TB::Tbrushmore));
    def->set(OD::Window, browse->m(TB::DialogObj));

    const int number = int(browseNumber.toNum());
    // The row routine holds its aliases and groups by value. The start routine borrows local
    // variables of this function and must not be kept beyond this call.
    runList(
        def,
        [articleAlias, addressAlias, groups](const ZemOutputDefRef& d) {
            return WlStdIfunc(d, articleAlias, addressAlias, groups);
        },
        {},
        [&](int job) {
            defineParentRecord(job, browse);
            // The designer samples of the groups: the records the fresh tables stand on.
            if (!groups.address.empty())
                defineGroup(job, addressAlias, groups.address);
            if (!groups.supplier.empty())
                defineGroup(job, addressAlias, groups.supplier);
            if (!groups.article.empty())
                defineGroup(job, articleAlias, groups.article);
            zem::DefLLVar(job, "Sortierfolge", Value(sortText(*browse)));
            // Only the cost browse defines these totals, so forms of other browses cannot use
            // them. The sums are turned back from cents: 123456 becomes 1234.56.
            if (number == kCostBrowse) {
                const CostTotals t = costTotals(alias, articlePrintRun());
                zem::DefLLVar(job, "Kosten_gesamt", Value(double(t.costCents) / 100, 12, 2));
                zem::DefLLVar(job, "Zuschuss_gesamt", Value(double(t.subsidyCents) / 100, 12, 2));
                zem::DefLLVar(job, "Auflage_gesamt", Value(t.printRun));
            }
            // The browse's own order is the order of the walk; the print dialog offers no other.
            def->set(OD::Actsort, Value(false));
        });
}

// All fields have to be defined before printListRow prints them. Each row redefines every joined
// group in use, so a missing partner shows "NULL" and not the values of the row before.
int WlStdIfunc(const ZemOutputDefRef& def, const std::string& articleAlias, const std::string& addressAlias,
               const JoinedGroups& groups)
{
    OXA_PROC("WLSTDIFUNC");
    const Value job = def->get(OD::Job);
    const int j = int(job.toNum());
    const std::string alias = def->get(OD::Alias).toStr();
    {
        // DefLLData is given no alias, so the browse's table is selected around it. The joins
        // below go by alias and do not need the selection.
        zem::InAlias in(alias);
        if (in.area())
            zem::DefLLData(j, true, def->get(OD::Fields), def->get(OD::Type));
    }
    dbe::WorkArea* record = dbe::areaByAlias(alias);
    defineJoined(j, record, kCustomerRef, addressAlias, groups.address);
    defineJoined(j, record, kSupplierRef, addressAlias, groups.supplier);
    defineJoined(j, record, kArticleRef, articleAlias, groups.article);
    const int ret = printListRow(job);
    return def->aborted() ? zem::kPrAborted : ret;
}

void registerBrowseList()
{
    xb::registerFunction("WlStd", [](Args a) {
        WlStd(arg(a, 0), arg(a, 1));
        return Value();
    });
    xb::registerFunction("WlStdFunc", [](Args a) {
        WlStdFunc(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5));
        return Value();
    });
    // From a stored text: the output definition, the article alias, the address alias.
    xb::registerFunction("WlStdIfunc", [](Args a) {
        auto def = zem::ZemOutputDef::of(arg(a, 0));
        if (!def)
            return Value(0.0);
        // A stored text can pass only aliases, so the groups are rebuilt from the table's fields
        // on each call. The article alias comes first here, while joinedGroups takes the address
        // alias first.
        const std::string article = arg(a, 1).toStr(), address = arg(a, 2).toStr();
        return Value(double(WlStdIfunc(def, article, address,
                                       joinedGroups(def->get(OD::Alias).toStr(), address, article))));
    });
}

}  // namespace w32::lists
