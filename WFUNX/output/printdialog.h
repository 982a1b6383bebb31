// The print-parameter dialog of an output definition, "Druckparameter " + text (mask MAske + "PAR"): pages,
// copies, label count and start, marks, the extra controls, filter, stored selection, sort order, fax or
// e-mail, preview and printer, and the selection criteria; confirmed, its entries go into the definition,
// the job (print options, report variables, export keys), the printed table and the form record.
// GUI thread only.
#pragma once

#include "WFUNX/output/outputdef.h"

#include <functional>
#include <string>
#include <vector>

namespace xb::xbp {
class XbpPart;
class XbpPushButton;
}  // namespace xb::xbp

namespace zem {

class XbpZemDialog;

// One row of a group: its label ("" for an empty row) and its control (a second one beside it, as the
// label-position button).
struct PrintDialogRow {
    std::string label;
    std::shared_ptr<xb::xbp::XbpPart> control, extra;
};

// What the dialog shows, handed to a hook once it is built (tests answer it from there).
struct PrintDialogView {
    std::shared_ptr<XbpZemDialog> window;
    std::vector<PrintDialogRow> rows;      // the first group, from the bottom up
    std::vector<PrintDialogRow> criteria;  // the criteria group, from the bottom up
    std::shared_ptr<xb::xbp::XbpPushButton> ok;
    bool shown = false;
};
using PrintDialogHook = std::function<void(const PrintDialogView&)>;
// Installs the hook; returns the one before.
PrintDialogHook setPrintDialogHook(PrintDialogHook hook);

// The dialog; 0 confirmed (Enter, OK; the entries taken over), -1 cancelled (Esc, close). With ViaEmail
// or ViaPdf it is built but not shown and confirmed at once.
int PrLLStdDialog(const ZemOutputDefRef& def);

// The report variable of a criterion: "S_var_" + the label trimmed, ".,;:-" as blanks, trimmed again,
// blanks as "_".
std::string PrSelektVarName(const std::string& label);
// An export file name as a plain file name: trimmed, without folders, drive or reserved characters.
std::string PrPlainExportName(const std::string& name);

void registerPrintDialogFunctions();

}  // namespace zem
