/*
 * Publishes the document functions under their names, so that stored texts and code blocks can
 * call them through the function registry. Each wrapper takes its arguments by position from the
 * argument list and passes the result back as a Value. The functions of the line handling are
 * registered directly here; the other modules are asked to register their own. A name can be found
 * only after registerDocumentEngine has run.
 */
#include "W32/documents/documents.h"

#include "W32/documents/addressarrays.h"
#include "W32/documents/archive.h"
#include "W32/documents/articleentry.h"
#include "W32/documents/cleanup.h"
#include "W32/documents/creditnotes.h"
#include "W32/documents/customercheck.h"
#include "W32/documents/deliverynotes.h"
#include "W32/documents/doclists.h"
#include "W32/documents/doctexts.h"
#include "W32/documents/fromnotes.h"
#include "W32/documents/headerpanel.h"
#include "W32/documents/lineappend.h"
#include "W32/documents/lineeditor.h"
#include "W32/documents/linepass.h"
#include "W32/documents/lineedits.h"
#include "W32/documents/linescope.h"
#include "W32/documents/linetotals.h"
#include "W32/documents/numbering.h"
#include "W32/documents/placeholders.h"
#include "W32/documents/posting.h"
#include "W32/documents/printdriver.h"
#include "W32/documents/profit.h"
#include "W32/documents/reprint.h"
#include "W32/documents/salesrow.h"
#include "W32/documents/stock.h"
#include "W32/documents/vatclasses.h"
#include "platform/macro/registry.h"

namespace w32::documents {

using xb::arg;
using xb::Args;

void registerDocumentEngine()
{
    // A third argument of WuBelegAppend, which one generator passes, means nothing.
    xb::registerFunction("WuBelegAppend", [](Args a) { return Value(WuBelegAppend(arg(a, 0), arg(a, 1))); });
    // The registered name is the contract with the callers: the C++ function behind it may be
    // renamed, but the string must stay as stored texts spell it.
    xb::registerFunction("WposAcess", [](Args a) { return Value(WposAcess(arg(a, 0))); });
    // A function called for its effect alone hands back an empty Value, since a registered
    // function has to return one.
    xb::registerFunction("WposCheckAcess", [](Args a) {
        WposCheckAcess(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4));
        return Value();
    });
    xb::registerFunction("WposGetEnd", [](Args a) {
        WposGetEnd(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4));
        return Value();
    });
    // The argument count of a wrapper must follow the function's parameters; an argument passed
    // beyond the last index read here is silently ignored.
    xb::registerFunction("WpostenAppend", [](Args a) {
        return Value(WpostenAppend(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5)));
    });
    // The result is passed on as it comes, because its type depends on the data asked for.
    xb::registerFunction("WposRetdata", [](Args a) { return WposRetdata(arg(a, 0), arg(a, 1), arg(a, 2)); });
    xb::registerFunction("WposUpDateGesamt",
                         [](Args a) { return Value(WposUpDateGesamt(arg(a, 0), arg(a, 1), arg(a, 2))); });
    xb::registerFunction("WPosUpdateBestand", [](Args a) {
        return Value(WPosUpdateBestand(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5)));
    });
    xb::registerFunction("WposDelete", [](Args a) {
        return Value(WposDelete(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4)));
    });
    xb::registerFunction("WposDeleteHelp", [](Args a) { return Value(WposDeleteHelp(arg(a, 0))); });
    // The fifth argument of the data links means nothing.
    xb::registerFunction("WposwriteData",
                         [](Args a) { return WposwriteData(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3)); });
    // From here each module registers its own names, so a new function of one of them belongs in
    // that module's register function. A new module needs its call added here, otherwise its names
    // stay unknown at run time.
    registerCustomerCheck();
    registerHeaderPanel();
    registerPlaceholderFunctions();
    registerProfitFunctions();
    registerSalesRowWriter();
    registerLineEditor();
    registerArticleEntry();
    registerVatClassFunctions();
    registerLinePass();
    registerDocumentLists();
    registerDeliveryNotes();
    registerDocumentTexts();
    registerAddressArrays();
    registerPrintDriver();
    registerPosting();
    registerInvoiceArchive();
    registerCreditNoteGenerators();
    registerNoteInvoices();
    registerLineCleanup();
    registerReprints();
}

}  // namespace w32::documents
