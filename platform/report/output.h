// Where a job's pages go (printer, fax queue, preview, PDF export, mail) and the windows the report
// calls open: print options, label position, preview, mail compose, save dialog and the text window.
// Windows open on the GUI thread only; a job on another thread waits for them there.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QPrinter;

namespace xb::report {

// Print options and option strings of the output.
constexpr int kOptCopies = 0;
constexpr int kOptFirstPage = 5;
constexpr int kOptLastPage = 6;
constexpr int kOptDestination = 13;
constexpr int kOptTitle = 3;  // option string: the document title
// Option 13: printer (preview allowed), preview, export (PDF file, mail).
constexpr long kDestPrinter = 1;
constexpr long kDestPreview = 2;
constexpr long kDestExport = 8;
// An option value meaning "as the printer's defaults say".
constexpr long kPrinterDefault = -32768;

// Results beside those of job.h.
constexpr int kErrNoWindow = -9;   // a window would be needed where none may open
constexpr int kErrOption = -10;    // an option value that means nothing here

// The options dialog over the job's output: destination, printer, copies. 0 when confirmed (option 13,
// option string 2, the printer and option 0 then hold the choice), kAborted when cancelled.
int printOptionsDialog(int job, const std::string& text);
// The label-position dialog of a started label project: one field per label of the sheet; a click sets
// option 2 (labels to leave empty). 0 when chosen, kAborted when cancelled.
int printSelectOffset(int job);
// The chosen printer's name (port: the fax queue's number, else empty); the destination's own name when
// the output goes to no printer or the machine has none. 0, or kErrBadJob.
int printGetPrinterInfo(int job, std::string& printer, std::string& port);
// For tests: while set, printGetPrinterInfo answers kErrOutput, as for a printer the system cannot read.
void setPrinterInfoFails(bool fails);

// The directory of the printer defaults: 0 when it exists or can be made and is writable, else
// kErrOutput. It keeps per project the last destination and printer, where the project's next print
// starts.
int setPrinterDefaultsDir(int job, const std::string& dir);

// Fax: the pages go to the queue, the number in the document name.
int printSetFax(int job, const std::string& queue, const std::string& number);

// Preview files: a print to the preview writes its pages into the path (the system's temporary folder
// when none is set), under a name unique to the process, the job and the project.
int previewSetTempPath(int job, const std::string& dir);
// Opens the preview window (modal) on the job's last preview and returns when it closes.
int previewDisplay(int job, const std::string& projectFile, const std::string& dir);
int previewDeleteFiles(int job, const std::string& projectFile, const std::string& dir);

// Text objects of a text-editor job: the edit call shows the text in a modal window (titled with the
// job's document title, option string 3, unless a title is given); what the user types there is not kept.
int textCreateObject(int job);
int textSetText(int job, int object, const std::string& text);
int textEditObject(int job, int object, const std::string& title = {});
int textDeleteObject(int job, int object);

// The printers the system knows (empty on a machine without any) and its default one.
std::vector<std::string> printerNames();
std::string defaultPrinterName();

// Mail of an export: the system side sends it (its own parameter record, protocol and messages).
struct ReportMail {
    std::string to, subject, body;
    std::vector<std::string> attachments;  // file paths
};
using MailHook = std::function<bool(const ReportMail& mail, std::string& error)>;
void setReportMailHook(MailHook hook);

// What a print to a printer or fax asks for, as the printer hook sees it.
struct PrinterRequest {
    std::string printer;  // the queue asked for
    int copies = 1;
    int firstPage = 0, lastPage = 0;  // 0: from the first / to the last
    std::string documentName;
};
// Called with the configured printer before the pages are drawn; tests redirect it into a PDF file.
void setPrinterHook(std::function<void(QPrinter& printer, const PrinterRequest& request)> hook);

// Whether windows may open (a process without a display sets false; without a widget application none
// ever open). Where none may: the options dialogs answer kErrNoWindow, exports take the title as file
// name and a mail goes without the compose dialog.
void setReportWindowsAllowed(bool allowed);
bool reportWindowsAllowed();

}  // namespace xb::report
