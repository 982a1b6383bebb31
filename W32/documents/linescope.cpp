/*
 * Binds a line browse to one document by its key and ends open cell edits before the binding
 * moves. The key is built from the header under the cursor; the window's INdeXFilter remembers the
 * key last applied, so comparing the two decides between redrawing one row and setting a new
 * filter. Column values pass through a separate check that blanks them on text lines.
 */
#include "W32/documents/linescope.h"

#include "W32/documents/dockinds.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/tbget.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/value/block.h"
#include "platform/value/collation.h"
#include "platform/value/object.h"
#include "platform/value/text.h"

namespace w32::documents {

namespace dbe = xb::dbe;
using xb::Args;
using zem::XbpZemBrowse;

std::string WposAcess(const Value& headerBrowseNr)
{
    const int nr = intArg(headerBrowseNr, 0);
    const DocKind* kind = kindOfBrowse(nr);
    return kind ? documentKey(*kind, headerAlias(*kind, nr)) : kFreedKey;
}

void WposCheckAcess(const Value& window, const Value& browseArg, const Value& headerBrowseNr, const Value& lineAlias,
                    const Value& refreshArg)
{
    const bool refresh = refreshArg.isNil() || refreshArg.toBool();
    Value scope;
    if (!window.isObject() || !window.asObject() || !window.asObject()->getMember("INdeXFilter", scope) ||
        scope.isNil())
        return;
    auto browse = XbpZemBrowse::of(browseArg);
    if (!browse)
        return;
    const std::string key = WposAcess(headerBrowseNr);
    if (scope.isString() && scope.asStr() == key) {
        if (refresh)
            browse->refreshCurrent();
    } else if (dbe::Select(xb::trimBlanks(lineAlias.toStr())) > 0) {
        // Must come before the new filter: an edit in a line of R000042 has to end before the
        // browse is bound to the lines of R000043.
        WposGetEnd(browseArg, Value(refresh));
        window.asObject()->setMember("INdeXFilter", Value(key));
        // The condition reads the line under test in the browse's own area.
        const Value test(xb::makeBlock([key](Args) {
            dbe::WorkArea* wa = dbe::current();
            // Without an area or a NUMMER field pos is 0 and the line fails the test, so the
            // filter then rejects lines instead of letting them through.
            const int pos = wa ? wa->fieldPos("NUMMER") : 0;
            return Value(pos && wa->fieldGet(pos).toStr() == key);
        }));
        browse->TbSetFilter(test, Value(key), Value(), Value(refresh));
    }
    browse->TbCheckNumCol();
}

void WposGetEnd(const Value& browseArg, const Value& refreshArg, const Value& verify, const Value& columnArg,
                const Value& browseNr)
{
    auto browse = XbpZemBrowse::of(browseArg);
    if (!browse && !browseNr.isNil())
        browse = XbpZemBrowse::of(zem::Tbget(browseNr));
    if (!browse)
        return;
    const int count = browse->colCount();
    const int column = intArg(columnArg, 0);
    if (column < 0)
        return;
    // With 5 columns, 0 gives 1 to 5, 3 gives 3 to 3, and 9 gives 9 to 5, so the loop does not
    // run.
    const int from = column == 0 ? 1 : column, to = column == 0 ? count : std::min(column, count);
    for (int i = from; i <= to; ++i)
        if (auto c = browse->getColumn(i)) {
            Value ignored, args[] = {verify};
            c->callMethod("killRead", xb::Args(args), ignored);
        }
    if (refreshArg.isNil() || refreshArg.toBool()) {
        browse->refreshCurrent();
        browse->stabilize();
    }
}

Value WposRetdata(const Value& lineAlias, const Value& value, const Value& fieldExpr)
{
    dbe::WorkArea* wa = dbe::areaByAlias(xb::trimBlanks(lineAlias.toStr()));
    const int ptext = wa ? wa->fieldPos("PTEXT") : 0;
    if (!ptext || !wa->fieldGet(ptext).toBool())
        return value;
    // A plain substring search on the upper-cased expression, so "wp->Text" counts as well.
    if (xb::upperUtf8(fieldExpr.toStr()).find("->TEXT") != std::string::npos)
        return value;
    return Value("");
}

}  // namespace w32::documents
