/*
 * Joins the layers at program start by filling the hooks through which lower code calls upward.
 * The framework's hooks receive business functions, and those of the addresses, articles and
 * documents receive functions of the statistics, lists, open items and transfers. Where the
 * signatures fit, a hook gets the function itself; otherwise a small lambda converts arguments or
 * results. No hook set here depends on another, but each must be set before code that calls
 * through it runs.
 */
#include "W32/layers.h"

#include "W32/addresses/actions.h"
#include "W32/addresses/conditions.h"
#include "W32/addresses/letters.h"
#include "W32/addresses/upcalls.h"
#include "W32/articles/articlesets.h"
#include "W32/articles/references.h"
#include "W32/articles/upcalls.h"
#include "W32/documents/archive.h"
#include "W32/documents/customercheck.h"
#include "W32/documents/deliverynotes.h"
#include "W32/documents/doclists.h"
#include "W32/documents/posting.h"
#include "W32/documents/upcalls.h"
#include "W32/lists/articlelists.h"
#include "W32/openitems/debtoraccount.h"
#include "W32/openitems/postedopenitem.h"
#include "W32/openitems/totals.h"
#include "W32/statistics/salesfigures.h"
#include "W32/statistics/salesrows.h"
#include "W32/transfers/sets.h"
#include "WFUNX/browse/upcalls.h"
#include "WFUNX/browsetools/upcalls.h"
#include "WFUNX/mask/upcalls.h"
#include "WFUNX/params/upcalls.h"
#include "WFUNX/shell/upcalls.h"
#include "platform/value/text.h"

namespace w32 {

using xb::Value;

void connectBusiness()
{
    // The framework's.
    zem::upcalls::recoverPostings.set([] { documents::WVerbRecover(); });
    zem::upcalls::settlePostings.set(&documents::WVerbSettle);
    zem::upcalls::addressActions.set(&addresses::AkShowAction);
    zem::upcalls::salesFigure.set(&statistics::TrevGetUmsatz);
    zem::upcalls::salesChange.set(&statistics::TrevProzUmsatz);
    // The details button of a document list. The lists of quotations (522), orders (524) and purchase
    // orders (540, 545) have no details window of their own: their button does nothing.
    zem::upcalls::detailsWindow.set([](int number) {
        // Both invoice numbers share one window function, which gets the number to tell 2544 from
        // 2545; the other windows take no argument.
        switch (number) {
        case 2544:
        case 2545: documents::WRechHP(Value(number)); break;
        case 551: documents::WRechP(); break;
        case 520: documents::WLSCHP(); break;
        case 554: documents::WgutP(); break;
        default: break;
        }
    });
    zem::upcalls::startWord.set(&addresses::AdrStartWord);
    zem::upcalls::wordDataFile.set(&addresses::AdrWordDataFile);
    zem::upcalls::conditionsMask.set([](const Value& parentMask, const Value& values, const Value& onlyPayment,
                                        const Value& menu, const Value& rightsKey) {
        addresses::AuKond(parentMask, values, onlyPayment, menu, rightsKey);
    });

    // The addresses'.
    addresses::upcalls::articleRefNr.set(&articles::WuGetArtikelRefNr);
    addresses::upcalls::articleNumberCheck.set(&articles::WArtnrchk);

    // The articles'.
    articles::upcalls::articleSales.set(&statistics::WArtGetUmsBest);
    articles::upcalls::articleList.set(&lists::WlArtikel);

    // The documents' (the open items take the payment transfers' from there too).
    documents::upcalls::openItemTotals.set(
        [](const Value& ref, const Value& browse) { return Value(openitems::WOpdCalc(ref, browse)); });
    // Each call builds a new footer object owned by the returned Value, so one caller's sums do
    // not mix with another's.
    documents::upcalls::newFooterHolder.set([] { return Value(std::make_shared<openitems::ZemWopDebFooter>()); });
    documents::upcalls::debtorAccount.set(&openitems::WuKunKonto);
    documents::upcalls::addOpenItem.set([](const std::string& headerAlias, double summe, double summeB,
                                           const std::array<double, 3>& gross, const std::string& itemAlias) {
        // The index is not the class number: the array comes in the order of classGross, class 1,
        // class 2, then class 0. Gross amounts {119, 107, 50} thus give grossNoVat 50, beside a
        // summeB of 276.
        const openitems::PostedTotals totals{.summe = summe, .summeB = summeB, .grossRate1 = gross[0],
                                             .grossRate2 = gross[1], .grossNoVat = gross[2]};
        // Both alias names are trimmed, because they may arrive padded with blanks from a
        // fixed-width text.
        return openitems::WOpdAddBeleg(xb::trimBlanks(headerAlias), totals, xb::trimBlanks(itemAlias));
    });
    documents::upcalls::customerSales.set(&statistics::AdrGetUmsatz);
    documents::upcalls::directDebitRun.set(&transfers::ZvSetRun);
    documents::upcalls::addDirectDebit.set(&transfers::ZvSetAusOp);
    documents::upcalls::debitWaiting.set(&transfers::ZvDebitWaiting);
}

}  // namespace w32
