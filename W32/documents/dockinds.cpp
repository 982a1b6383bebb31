/*
 * Keeps the fixed table of document kinds and answers questions about it by scanning it for a kind
 * letter or a browse number. The pointers handed out lead into that table, so they hold while the
 * program runs. A kind and a browse number give the alias of the open header table, and the record
 * that alias stands on gives the key that joins lines to their document.
 */
#include "W32/documents/dockinds.h"

#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/value/text.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace w32::documents {

namespace slot = zem::slot;

namespace {

// Invoices, credit notes and kind K share one number range: all three draw from L_RECHNUNG.
const std::vector<DocKind> kKinds{
    {'R', "Rechnung", "Wrech", slot::Wrech, {551}, "L_RECHNUNG", "RECHNUNG", {"DATUM", "LIEFDATUM"}, "RECHTEXT"},
    {'G', "Gutschrift", "Wgut", slot::Wgut, {554}, "L_RECHNUNG", "GUTSCHRIFT", {"DATUM"}, "GUTTEXT"},
    {'K', "Beleg K", "", slot::WBelegK, {}, "L_RECHNUNG", "KBELEG", {"BELEGDAT"}, ""},
    {'A', "Angebot", "", slot::WAngebot, {522}, "L_ANGEBOT", "NUMMER", {"DATUM"}, ""},
    {'B', "Auftrag", "WAuftrag", slot::WAuftrag, {524}, "L_AUFTRAG", "NUMMER", {"DATUM"}, ""},
    {'L', "Lieferschein", "WLSCH", slot::WLSCH, {520}, "L_LSCHEIN", "NUMMER", {"DATUM"}, "LIEFTEXT"},
    {'E', "Bestellung", "WBestell", slot::WBestell, {540, 545}, "L_BESTELL", "BESTNR", {"DATUM"}, ""},
    {'F', "Beleg F", "", slot::WBelegF, {}, "", "", {}, ""},
};

}  // namespace

std::span<const DocKind> docKinds() { return kKinds; }

const DocKind* kindOf(char letter)
{
    // The cast keeps characters above 127 from reaching toupper as negative numbers, for which its
    // behaviour is undefined.
    const char upper = char(std::toupper(static_cast<unsigned char>(letter)));
    for (const DocKind& k : kKinds)
        if (k.letter == upper)
            return &k;
    return nullptr;
}

const DocKind* kindOfBrowse(int browseNr)
{
    for (const DocKind& k : kKinds)
        for (int nr : k.browseNrs)
            if (nr == browseNr)
                return &k;
    return nullptr;
}

int headerSlotOf(int browseNr)
{
    const DocKind* k = kindOfBrowse(browseNr);
    return k ? k->headerSlot : 0;
}

std::string headerAlias(const DocKind& kind, int browseNr)
{
    const Value alias = zem::MskAliasget(Value(browseNr), Value(kind.headerSlot));
    return alias.isString() ? xb::trimBlanks(alias.asStr()) : std::string();
}

std::string documentKey(const DocKind& kind, const std::string& alias)
{
    xb::dbe::WorkArea* wa = alias.empty() ? nullptr : xb::dbe::areaByAlias(alias);
    // The star tests the first character: kind F has an empty field name and skips the search.
    // Position 0 means no such field.
    const int pos = wa && *kind.numberField ? wa->fieldPos(kind.numberField) : 0;
    if (!pos)
        return kFreedKey;
    return std::string(1, kind.letter) + wa->fieldGet(pos).toStr();
}

std::string numberText(double counter)
{
    // Rounded, not cut: a counter read as 41.9999999 gives "000042". Longer numbers are not
    // shortened, so 1000000 keeps its seven digits.
    std::string digits = std::to_string(static_cast<long long>(std::llround(counter)));
    if (digits.size() < size_t(kNumberDigits))
        digits.insert(0, size_t(kNumberDigits) - digits.size(), '0');
    return digits;
}

int intArg(const Value& v, int fallback)
{
    if (v.isNumeric())
        return int(v.asNum());
    // atoi reads leading digits: "551M" gives 551, and text without any gives 0, not the fallback,
    // which blank text gets.
    if (v.isString()) {
        const std::string t = xb::trimBlanks(v.asStr());
        if (!t.empty())
            return std::atoi(t.c_str());
    }
    return fallback;
}

}  // namespace w32::documents
