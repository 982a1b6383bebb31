/*
 * Names documents for the questions of a list and asks its open browse whether the chosen document
 * is still there. Without an open browse, onChosenDocument goes by the area and listShows answers
 * true.
 */
#include "W32/documents/chosendoc.h"

#include "W32/documents/docfields.h"
#include "WFUNX/browse/zembrowse.h"
#include "platform/dbe/workarea.h"
#include "platform/value/text.h"

namespace w32::documents {

namespace dbe = xb::dbe;

std::string documentNaming(const DocKind& kind, dbe::WorkArea& header)
{
    const Value number = *kind.numberField ? docfield::getOr(header, kind.numberField, Value("")) : Value("");
    return "\"" + std::string(kind.name) + " " + xb::trimBlanks(number.toStr()) + "\"";
}

void nameListRecords(const Value& browse, std::function<std::string(dbe::WorkArea&)> naming)
{
    if (auto b = zem::XbpZemBrowse::of(browse))
        b->recordNaming = std::move(naming);
}

void nameListRecords(const Value& browse, const DocKind& kind)
{
    // The block holds kind by reference, so the DocKind must live as long as the browse can call
    // it.
    nameListRecords(browse, [&kind](dbe::WorkArea& wa) { return documentNaming(kind, wa); });
}

bool onChosenDocument(int browseNr, dbe::WorkArea& header)
{
    auto b = zem::XbpZemBrowse::find(Value(double(browseNr)));
    // A browse over another area says nothing about this header, which is then judged by its own
    // record.
    if (b && b->alias() == header.alias())
        return b->backToChosen();
    return !header.eof();
}

bool listShows(int browseNr, uint32_t rec)
{
    auto b = zem::XbpZemBrowse::find(Value(double(browseNr)));
    return b ? b->shows(rec) : true;
}

}  // namespace w32::documents
