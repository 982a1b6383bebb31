/*
 * Opens the stored header and footer texts of a letter type in two memo dialogs of the root
 * window. Each public function finds its row in a fixed table by its own name and hands it to
 * openTextTemplate. That function takes the alias of the client's parameter record from ZemDef,
 * leaves it in the root window's cargo and only then opens the dialogs, which read it there.
 * Stored texts reach the same path through the registered functions.
 */
#include "WFUNX/params/texttemplates.h"

#include "WFUNX/dictionary/memodialog.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/startup.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/value/text.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/part.h"

namespace zem {

// The first member of a row is its lookup key and must equal one of the name constants below. The
// table is built on the first call and lives until the program ends, so references to its rows
// stay valid.
const std::vector<TextTemplate>& textTemplates()
{
    // The six dunning pairs share their dialog names: one pair of them is open at a time.
    static const std::vector<TextTemplate> list = {
        {"WParaMkTxStd", "MahnTKK", "MahnTKE", "_MAHNK", "_MAHNF", "Kontoauszug Kopf", "Kontoauszug Fuss", false},
        {"WParaM1TxStd", "MahnT1K", "MahnT1E", "_MAHNK", "_MAHNF", "1. Mahnung Kopf", "1. Mahnung Fuss", false},
        {"WParaM2TxStd", "MahnT2K", "MahnT2E", "_MAHNK", "_MAHNF", "2. Mahnung Kopf", "2. Mahnung Fuss", false},
        {"WParaM3TxStd", "MahnT3K", "MahnT3E", "_MAHNK", "_MAHNF", "3. Mahnung Kopf", "3. Mahnung Fuss", false},
        {"WParaM4TxStd", "MahnT4K", "MahnT4E", "_MAHNK", "_MAHNF", "4. Mahnung Kopf", "4. Mahnung Fuss", false},
        {"WParaMSTxStd", "MahnTSK", "MahnTSE", "_MAHNK", "_MAHNF", "Skonto Mahnung Kopf", "Skonto Mahnung Fuss",
         false},
        {"WParaBEstTxStd", "Best_TEXTK", "Best_TEXTE", "_BESTK", "_BESTF", "Bestellkopf", "BestellFuss", true},
    };
    return list;
}

void openTextTemplate(const TextTemplate& t)
{
    const Value root = MskGet(Value(kRootMaskName));
    auto part = xb::xbp::partFromValue(root);
    if (!part)
        return;
    // The dialogs take the record's alias from the third element of their owner's cargo.
    const std::string alias = xb::trimBlanks(ZemDef().getStr(ZD::ValAlias));
    // An empty alias is not looked up; it leaves area null, so the check below covers both a
    // missing alias and a closed table.
    xb::dbe::WorkArea* area = alias.empty() ? nullptr : xb::dbe::areaByAlias(alias);
    // Without a client's parameter record the dialogs would edit nothing.
    if (!area)
        return;
    // Other workstations change the texts: the dialogs show them as stored now.
    area->goTo(area->recNo());
    const Value recno(double(area->recNo()));
    // Must be set before the first EntTxTNew. It replaces the root window's whole cargo.
    part->cargo = Value::array({recno, recno, Value(alias)});
    Value head;
    for (const bool header : {true, false}) {
        MemoTextArgs a;
        a.mask = Value(kRootMaskName);
        a.field = Value(header ? t.headerField : t.footerField);
        if (t.editFlag)
            a.edit = Value(true);
        a.suffix = Value(header ? t.headerSuffix : t.footerSuffix);
        a.header = Value(header ? t.headerCaption : t.footerCaption);
        a.addTitle = Value(false);
        // Both passes open a dialog, but only the header's is kept, for the focus step after the
        // loop.
        const Value opened = EntTxTNew(a);
        if (header)
            head = opened;
    }
    // The head text comes first, as on the printed page.
    if (auto d = XbpZemDialog::of(head)) {
        d->ZemShowWindow();
        xb::xbp::setAppFocus(xb::xbp::partFromValue(MskGetFirstget(Value(d->maske()))));
    }
}

namespace {

// A name without a row yields the first row, the account statement. The callers pass only the
// constants below, and each of them has its row.
const TextTemplate& byName(std::string_view function)
{
    for (const TextTemplate& t : textTemplates())
        if (function == t.function)
            return t;
    return textTemplates().front();
}

template <const char* Name>
xb::Value fnTemplate(xb::Args)
{
    openTextTemplate(byName(Name));
    return Value();
}

// Named arrays, because a string literal cannot be a template argument. Each one gives fnTemplate
// its own instantiation, so the registered function needs no captured name.
constexpr char kMk[] = "WParaMkTxStd", kM1[] = "WParaM1TxStd", kM2[] = "WParaM2TxStd", kM3[] = "WParaM3TxStd",
               kM4[] = "WParaM4TxStd", kMS[] = "WParaMSTxStd", kBest[] = "WParaBEstTxStd";

}  // namespace

void WParaMkTxStd() { openTextTemplate(byName(kMk)); }
void WParaM1TxStd() { openTextTemplate(byName(kM1)); }
void WParaM2TxStd() { openTextTemplate(byName(kM2)); }
void WParaM3TxStd() { openTextTemplate(byName(kM3)); }
void WParaM4TxStd() { openTextTemplate(byName(kM4)); }
void WParaMSTxStd() { openTextTemplate(byName(kMS)); }
void WParaBEstTxStd() { openTextTemplate(byName(kBest)); }

void registerTextTemplateFunctions()
{
    xb::registerFunction(kMk, fnTemplate<kMk>);
    xb::registerFunction(kM1, fnTemplate<kM1>);
    xb::registerFunction(kM2, fnTemplate<kM2>);
    xb::registerFunction(kM3, fnTemplate<kM3>);
    xb::registerFunction(kM4, fnTemplate<kM4>);
    xb::registerFunction(kMS, fnTemplate<kMS>);
    xb::registerFunction(kBest, fnTemplate<kBest>);
}

}  // namespace zem
