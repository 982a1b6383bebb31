// Inside the report layer: the windows of the report calls. Each runs modally on the GUI thread (callers
// get there through onGui) and goes through the standard-dialog hook, which answers them in tests.
#pragma once

#include "platform/report/output.h"
#include "platform/report/page.h"

#include <string>
#include <vector>

namespace xb::report {

enum class Destination { Printer, Preview, Export };

struct OptionsChoice {
    std::string text;                   // what is to be printed
    std::vector<std::string> printers;  // empty: the machine has none
    Destination destination = Destination::Printer;
    std::string printer;
    int copies = 1;
};
// False when cancelled; choice then unchanged.
bool runOptionsDialog(OptionsChoice& choice);

// The label grid of a sheet; current labels left empty. The chosen number of labels to leave empty,
// or -1 when cancelled.
int runOffsetDialog(const LabelGrid& grid, int current);

void runPreviewWindow(const std::vector<Page>& pages, const std::string& title);

// The compose dialog of a mail; false when cancelled.
bool runMailDialog(ReportMail& mail);

// The save dialog of an export in dir, the name proposed; the chosen path or empty when cancelled.
std::string runSaveDialog(const std::string& dir, const std::string& name);

void runTextWindow(const std::string& title, const std::string& text);

}  // namespace xb::report
