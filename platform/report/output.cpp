/*
 * Resolves where a print goes and carries its pages there: to a printer, a preview file, or a PDF
 * that may then be mailed. The options are read and set on the caller's job through JobView; the
 * destination lives twice, as a number and as a medium text, and the setters keep the two in step.
 * At the print end deliverPages asks destinationOf, hands over to the matching path, and on
 * success stores the choice that applyPrinterDefaults reads at the next start. A failing path
 * leaves its reason in lastError and returns a negative code. Hooks, the window switch and the
 * list of printer names are shared by all jobs of the process.
 */
#include "platform/report/output.h"
#include "platform/report/pdfwriter.h"

#include "platform/report/job.h"
#include "platform/report/jobview.h"
#include "platform/report/windows.h"
#include "platform/tools/format.h"
#include "platform/value/hook.h"
#include "platform/value/collation.h"
#include "platform/xbp/guithread.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>

namespace xb::report {
namespace {

Hook<bool(const ReportMail&, std::string&)> g_mailHook;
Hook<void(QPrinter&, const PrinterRequest&)> g_printerHook;
// Atomic because jobs on several threads read it while another may set it.
std::atomic<bool> g_windowsAllowed{true};

std::string trimmed(const std::string& s) { return std::string(alltrim(s)); }
std::string upperTrimmed(const std::string& s) { return upperUtf8(trimmed(s)); }

std::string optionString(const JobView& v, int index)
{
    auto it = v.printOptionStrings.find(index);
    return it == v.printOptionStrings.end() ? std::string() : it->second;
}

long option(const JobView& v, int index)
{
    // Looked up with find because operator[] would insert a 0 even through the const view (the map
    // is a reference), and readPrintOption takes the mere presence of an entry as a choice.
    auto it = v.printOptions.find(index);
    return it == v.printOptions.end() ? 0 : it->second;
}

// The map's keys are upper-cased, so key must be given in upper case or it is never found. A
// missing key and an empty value both read "".
std::string param(const JobView& v, const char* key)
{
    auto it = v.exportParams.find(key);
    return it == v.exportParams.end() ? std::string() : it->second;
}

// The medium of option string 2: what follows a "_", upper case ("EXPORT_PDF" is "PDF").
std::string medium(const std::string& text)
{
    std::string m = upperTrimmed(text);
    if (auto at = m.find('_'); at != std::string::npos)
        m = m.substr(at + 1);
    return m;
}

// The medium text outranks option 13, and that outranks a named export file. Any text other than
// PRV… or PRN… counts as an export: "XLS" gives Export here and is refused only later, in
// toExport.
Destination destinationOf(const JobView& v)
{
    std::string m = medium(optionString(v, kOptMedium));
    if (m.rfind("PRV", 0) == 0)
        return Destination::Preview;
    if (m.rfind("PRN", 0) == 0)
        return Destination::Printer;
    if (!m.empty())
        return Destination::Export;
    switch (option(v, kOptDestination)) {
    case kDestPreview:
        return Destination::Preview;
    case kDestExport:
        return Destination::Export;
    case kDestPrinter:
        return Destination::Printer;
    }
    // Nothing chosen: an export file named is an export, else the printer.
    return param(v, "EXPORT.FILE").empty() ? Destination::Printer : Destination::Export;
}

// These texts must survive medium() unchanged and lead destinationOf back to the same destination,
// since they are written to the defaults file and read again from there.
const char* mediumOf(Destination d) { return d == Destination::Printer ? "PRN" : d == Destination::Preview ? "PRV" : "PDF"; }

bool contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A name from the keys: a file name only, so that no text of a form or a mail reaches another folder.
bool plainFileName(const std::string& name)
{
    // The test for ".." covers the whole name, so "a..b.pdf" is refused as well. A NUL is refused
    // because it would cut the name short where it is passed on as a C string.
    return !trimmed(name).empty() && name.find_first_of("/\\") == std::string::npos &&
           name.find("..") == std::string::npos && name.find('\0') == std::string::npos;
}

// The title as a file name, where no one can be asked for one.
std::string titleFileName(const std::string& title)
{
    std::string name = trimmed(title);
    // "Rechnung 1/2: Mai" becomes "Rechnung 1_2_ Mai.pdf". With the separators and, below, every
    // ".." replaced, the result passes plainFileName too.
    for (char& c : name)
        if (c == '/' || c == '\\' || c == ':')
            c = '_';
    // Searches from the start after each replacement, as a run of dots may still hold a pair:
    // "...." becomes "_.." and then "__". Each round removes two dots, so the loop ends.
    while (name.find("..") != std::string::npos)
        name.replace(name.find(".."), 2, "_");
    return (name.empty() ? std::string("Ausgabe") : name) + ".pdf";
}

std::string joinPath(const std::string& dir, const std::string& file)
{
    // An empty folder gives the bare name, which the file system takes relative to the current
    // directory.
    if (dir.empty())
        return file;
    return dir.back() == '/' ? dir + file : dir + "/" + file;
}

// Option 0 and options 5/6 as the output reads them; kPrinterDefault and values below 1 mean "not set".
int copiesOf(const JobView& v)
{
    long c = option(v, kOptCopies);
    // Limited to 999 while still a long, so that a huge value cannot overflow the int.
    return c < 1 ? 1 : int(std::min<long>(c, 999));
}

// Page numbers count from 1 and both ends are included. first and last return the wish as set, 0
// for an open end, while the copy stops at the last page there is: 3 to 10 of 5 pages gives pages
// 3, 4, 5 with last still 10. A first page beyond the end gives an empty list, which the callers
// must check.
std::vector<Page> pageRange(const JobView& v, int& first, int& last)
{
    long f = option(v, kOptFirstPage), l = option(v, kOptLastPage);
    first = f >= 1 ? int(f) : 0;
    last = l >= 1 ? int(l) : 0;
    const int n = int(v.pages.size());
    int from = first ? first : 1, to = last ? std::min(last, n) : n;
    std::vector<Page> out;
    for (int i = from; i <= to; ++i)
        out.push_back(v.pages[size_t(i - 1)]);
    return out;
}

std::string title(const JobView& v) { return optionString(v, kOptTitle); }

std::string defaultsFile(const JobView& v)
{
    // Only the file name of the project counts, not its folder: "/a/x.lst" and "/b/x.lst" share
    // "x.lst.ausgabe".
    return joinPath(v.out.defaultsDir, QFileInfo(QString::fromStdString(v.projectFile)).fileName().toStdString() +
                                           ".ausgabe");
}

// The printer defaults of the project: "Ziel=PRN|PRV|PDF" and "Drucker=name", one a line.
void storePrinterDefaults(const JobView& v, Destination d)
{
    if (v.out.defaultsDir.empty() || v.projectFile.empty())
        return;
    // QSaveFile writes to a temporary file and replaces the old one only at commit, so a failed
    // write leaves the earlier defaults whole.
    QSaveFile f(QString::fromStdString(defaultsFile(v)));
    if (!f.open(QIODevice::WriteOnly))
        return;  // the print is done; only the next one starts without defaults
    // Built step by step: gcc 12 warns falsely on chained temporaries here.
    std::string text = "Ziel=";
    text += mediumOf(d);
    text += "\nDrucker=";
    text += v.out.printer;
    text += "\n";
    f.write(text.data(), qint64(text.size()));
    f.commit();
}

// Sets the reason and hands the code back, so that an error exit is one return statement and no
// code leaves without its text.
int fail(JobView& v, int code, const std::string& why)
{
    v.lastError = why;
    return code;
}

// Waits for the result, which is why the callers' lambdas may capture their locals by reference.
template <class F>
auto onGuiWindow(F&& f)
{
    return xbp::onGuiResult(std::forward<F>(f));
}

int toPrinter(JobView& v)
{
    // Fetched once, so that the checks here and the call further down see the same hook even if
    // another is set meanwhile.
    auto hook = g_printerHook.get();
    PrinterRequest req;
    const bool fax = !v.out.faxQueue.empty();
    req.printer = fax ? v.out.faxQueue : v.out.printer.empty() ? defaultPrinterName() : v.out.printer;
    // With a hook set, neither a missing nor an unknown printer stops the print; the hook gets the
    // request and the prepared QPrinter instead.
    if (!hook) {
        if (req.printer.empty())
            return fail(v, kErrOutput, "Kein Drucker vorhanden");
        if (!contains(printerNames(), req.printer))
            return fail(v, kErrOutput, "Drucker " + req.printer + " ist nicht vorhanden");
    }
    std::vector<Page> pages = pageRange(v, req.firstPage, req.lastPage);
    if (pages.empty())
        return fail(v, kErrOutput, "Im gewählten Seitenbereich liegt keine Seite");
    req.copies = copiesOf(v);
    req.documentName = fax ? "Fax " + trimmed(v.out.faxNumber) + (title(v).empty() ? "" : " " + title(v)) : title(v);

    QPrinter printer(QPrinter::HighResolution);
    if (!req.printer.empty())
        printer.setPrinterName(QString::fromStdString(req.printer));
    printer.setDocName(QString::fromStdString(req.documentName));
    printer.setCopyCount(req.copies);
    printer.setCollateCopies(true);
    printer.setFullPage(true);
    if (req.firstPage || req.lastPage) {
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(req.firstPage ? req.firstPage : 1, req.lastPage ? req.lastPage : int(v.pages.size()));
    }
    auto layoutOf = [](const Page& pg) {
        // QPageSize is given the upright sheet and the orientation apart: a page 297 wide and 210
        // high becomes 210 x 297 with Landscape. FuzzyMatch lets sizes that are slightly off still
        // find their standard format.
        const bool landscape = pg.width > pg.height;
        QSizeF portrait = landscape ? QSizeF(pg.height, pg.width) : QSizeF(pg.width, pg.height);
        return QPageLayout(QPageSize(portrait, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch),
                           landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
    };
    // The first page's layout must stand before painter.begin, which opens that page; later pages
    // get theirs in the loop.
    printer.setPageLayout(layoutOf(pages.front()));
    // Called after all settings and before begin, so that the hook can still change the printer.
    if (hook)
        hook(printer, req);
    QPainter painter;
    if (!painter.begin(&printer))
        return fail(v, kErrOutput, "Drucker " + req.printer + " nimmt den Druck nicht an");
    // Where the printer makes no copies itself, each copy is sent whole (collated).
    const int rounds = printer.supportsMultipleCopies() ? 1 : req.copies;
    bool firstPage = true;
    for (int c = 0; c < rounds; ++c)
        for (const auto& pg : pages) {
            // Stays false across the copies, so each later copy also begins with a new page. The
            // layout is set before newPage because Qt applies it to the page opened next.
            if (!firstPage) {
                printer.setPageLayout(layoutOf(pg));
                printer.newPage();
            }
            firstPage = false;
            paintPage(painter, pg);
        }
    if (!painter.end())
        return fail(v, kErrOutput, "Der Druck auf " + req.printer + " ist fehlgeschlagen");
    return kOk;
}

// Runs after the PDF has been written, so a cancelled or failed mail leaves the file in place
// although the print reports an error.
int sendAsMail(JobView& v, const std::string& pdf)
{
    ReportMail mail{trimmed(param(v, "EXPORT.MAIL.TO")), param(v, "EXPORT.MAIL.SUBJECT"), param(v, "EXPORT.MAIL.BODY"),
                    {pdf}};
    if (trimmed(param(v, "EXPORT.MAIL.SHOWDIALOG")) == "1" && reportWindowsAllowed())
        if (!onGuiWindow([&] { return runMailDialog(mail); }))
            return fail(v, kAborted, "Der E-Mail-Versand wurde abgebrochen");
    MailHook hook = g_mailHook.get();
    if (!hook)
        return fail(v, kErrOutput, "Der E-Mail-Versand ist nicht eingerichtet");
    // Checked only after the dialog, so that a missing address does not keep the dialog from
    // opening.
    if (mail.to.empty())
        return fail(v, kErrOutput, "Für den E-Mail-Versand fehlt die Adresse");
    std::string error;
    if (!hook(mail, error))
        return fail(v, kErrOutput, "E-Mail an " + mail.to + " nicht versandt" + (error.empty() ? "" : ": " + error));
    return kOk;
}

int toExport(JobView& v)
{
    // An empty medium is accepted as PDF, since a named export file alone can make the destination
    // an export.
    std::string format = medium(optionString(v, kOptMedium));
    if (!format.empty() && format != "PDF")
        return fail(v, kErrOutput, "Das Ausgabeformat " + format + " gibt es nicht, nur PDF");
    const std::string file = param(v, "EXPORT.FILE");
    const std::string dir = param(v, "EXPORT.PATH");
    if (!file.empty() && !plainFileName(file))
        return fail(v, kErrOutput, "Der Dateiname \"" + file + "\" der Ausgabe ist kein einfacher Dateiname");
    const bool quiet = trimmed(param(v, "EXPORT.QUIET")) == "1";
    std::string path;
    // Quiet suppresses the dialog only when a file is named; without a name it still opens if
    // windows are allowed. Where they are not, path stays empty and is built from the keys below.
    if (file.empty() || !quiet) {
        if (reportWindowsAllowed()) {
            path = onGuiWindow([&] { return runSaveDialog(dir, file.empty() ? titleFileName(title(v)) : file); });
            if (path.empty())
                return fail(v, kAborted, "Die Ausgabe wurde abgebrochen");
        }
    }
    if (path.empty()) {
        // Nobody to ask and neither name nor folder given: there is no place for the file.
        if (file.empty() && trimmed(dir).empty())
            return fail(v, kErrOutput, "Für die PDF-Ausgabe ist keine Datei angegeben");
        path = joinPath(dir, file.empty() ? titleFileName(title(v)) : file);
        if (!dir.empty())
            QDir().mkpath(QString::fromStdString(dir));
    }
    int first, last;
    std::vector<Page> pages = pageRange(v, first, last);
    // Fails only when the range misses every page; a print without pages is not a range error and
    // goes on.
    if (pages.empty() && !v.pages.empty())
        return fail(v, kErrOutput, "Im gewählten Seitenbereich liegt keine Seite");
    // All pages went to the PDF made while they came: that one is saved; else the pages are written now.
    std::string made;
    // Both counts must match: a range of 2 to 5 out of 5 pages leaves 4, and the stream holding
    // all 5 would be the wrong file. If finish fails, the pages are written by writePdf as well.
    if (v.stream && pages.size() == v.pages.size() && v.stream->added() == v.pages.size() &&
        v.stream->finish(title(v), made)) {
        if (!savePdf(made, path, v.lastError))
            return kErrOutput;
    } else if (!writePdf(pages, path, title(v), v.lastError)) {
        return kErrOutput;
    }
    // Read back by a caller that prints a run of documents: the next ones go beside this file unasked.
    v.exportParams["EXPORT.WRITTEN"] = path;
    if (trimmed(param(v, "EXPORT.SENDASMAIL")) == "1")
        return sendAsMail(v, path);
    return kOk;
}

}  // namespace

// A refused destination returns before anything is stored, so the previous choice stays in force.
// Other options are kept unchecked.
int setPrintOption(JobView& v, int index, long value)
{
    if (index != kOptDestination) {
        v.printOptions[index] = value;
        return kOk;
    }
    switch (value) {
    case kDestPrinter:
        // A fax queue stands in for the printer, so a missing printer is no obstacle then.
        if (v.out.faxQueue.empty() && printerNames().empty())
            return fail(v, kErrOutput, "Kein Drucker vorhanden");
        v.printOptionStrings[kOptMedium] = "PRN";
        break;
    case kDestPreview:
        v.printOptionStrings[kOptMedium] = "PRV";
        break;
    case kDestExport: {
        std::string m = medium(optionString(v, kOptMedium));
        // A medium already naming some export format is kept; only an empty one or that of the
        // printer or preview is replaced by PDF.
        if (m.empty() || m == "PRN" || m == "PRV")
            v.printOptionStrings[kOptMedium] = "PDF";
        break;
    }
    default:
        return fail(v, kErrOption, "Unbekanntes Ausgabeziel " + std::to_string(value));
    }
    v.printOptions[index] = value;
    return kOk;
}

int setPrintOptionString(JobView& v, int index, const std::string& value)
{
    v.printOptionStrings[index] = value;
    if (index == kOptMedium) {
        std::string m = medium(value);
        // Erased rather than set to 0, because an existing entry would count as a choice and hide
        // the default in readPrintOption.
        if (m.empty())
            v.printOptions.erase(kOptDestination);
        else
            v.printOptions[kOptDestination] = m.rfind("PRN", 0) == 0   ? kDestPrinter
                                              : m.rfind("PRV", 0) == 0 ? kDestPreview
                                                                       : kDestExport;
    }
    return kOk;
}

long readPrintOption(const JobView& v, int index)
{
    // The default is offered only when both number and text are unset; it is worked out on each
    // read and not stored, so naming an export file later still changes it.
    if (index == kOptDestination && !v.printOptions.count(index) && medium(optionString(v, kOptMedium)).empty()) {
        const Destination d = destinationOf(v);
        return d == Destination::Printer ? kDestPrinter : d == Destination::Preview ? kDestPreview : kDestExport;
    }
    return option(v, index);
}

std::string readPrintOptionString(const JobView& v, int index)
{
    if (index == kOptMedium && medium(optionString(v, kOptMedium)).empty() && !v.printOptions.count(kOptDestination))
        return mediumOf(destinationOf(v));
    return optionString(v, index);
}

void applyPrinterDefaults(JobView& v)
{
    if (v.out.defaultsDir.empty())
        return;
    // A missing file gives no lines and leaves the job's options as they are.
    std::ifstream in(defaultsFile(v));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Goes through the setter so that option 13 follows the text. The printer name is taken
        // over unchecked here; toPrinter tests it when the pages are delivered.
        if (line.rfind("Ziel=", 0) == 0)
            setPrintOptionString(v, kOptMedium, line.substr(5));
        else if (line.rfind("Drucker=", 0) == 0)
            v.out.printer = line.substr(8);
    }
}

// Narrower than the destination alone: an export with medium "XLS" answers false.
bool deliversPdf(const JobView& v)
{
    const std::string format = medium(optionString(v, kOptMedium));
    return destinationOf(v) == Destination::Export && (format.empty() || format == "PDF");
}

int deliverPages(JobView& v)
{
    const Destination d = destinationOf(v);
    int r = d == Destination::Printer ? toPrinter(v) : d == Destination::Preview ? writePreviewFile(v) : toExport(v);
    // An aborted or failed delivery, including a failed mail after a written PDF, does not change
    // the stored defaults.
    if (r == kOk)
        storePrinterDefaults(v, d);
    return r;
}

int printOptionsDialog(int job, const std::string& text)
{
    return withJobView(job, [&](JobView& v) {
        if (!reportWindowsAllowed())
            return fail(v, kErrNoWindow, "Der Druckdialog kann hier nicht geöffnet werden");
        OptionsChoice c;
        c.text = text;
        c.printers = printerNames();
        c.destination = destinationOf(v);
        c.printer = v.out.printer.empty() ? defaultPrinterName() : v.out.printer;
        c.copies = copiesOf(v);
        if (!onGuiWindow([&] { return runOptionsDialog(c); }))
            return fail(v, kAborted, "Der Druckdialog wurde abgebrochen");
        // Printer and copies are taken over only when the printer was chosen; for preview or
        // export the dialog's values for them are dropped.
        if (c.destination == Destination::Printer) {
            v.out.printer = c.printer;
            v.printOptions[kOptCopies] = c.copies;
        }
        // Where the job already exports and export is chosen again, the medium text is left alone,
        // so a text such as "EXPORT_PDF" stays as the caller set it.
        if (c.destination != Destination::Export || destinationOf(v) != Destination::Export)
            setPrintOptionString(v, kOptMedium, mediumOf(c.destination));
        return kOk;
    });
}

int printSelectOffset(int job)
{
    return withJobView(job, [&](JobView& v) {
        if (!v.printing)
            return fail(v, kErrNotPrinting, "Der Druck ist nicht gestartet");
        if (v.project.kind != ProjectKind::Label)
            return fail(v, kErrKind, "Eine Startposition gibt es nur bei Etiketten");
        if (!reportWindowsAllowed())
            return fail(v, kErrNoWindow, "Die Startposition kann hier nicht gewählt werden");
        // A negative stored value is shown as 0, since a negative result of the dialog means
        // cancelled.
        const int current = int(std::max(0L, option(v, kOptLabelOffset)));
        int chosen = onGuiWindow([&] { return runOffsetDialog(v.project.label, current); });
        if (chosen < 0)
            return fail(v, kAborted, "Die Wahl der Startposition wurde abgebrochen");
        // The label offset and the medium share the number 2 but not the map: this one is in
        // printOptions, the medium in printOptionStrings.
        v.printOptions[kOptLabelOffset] = chosen;
        return kOk;
    });
}

namespace {
std::atomic<bool> g_printerInfoFails{false};
}  // namespace

void setPrinterInfoFails(bool fails) { g_printerInfoFails = fails; }

int printGetPrinterInfo(int job, std::string& printer, std::string& port)
{
    printer.clear();
    port.clear();
    // Tested before the job is looked up, so with the switch on even a bad job handle gets
    // kErrOutput.
    if (g_printerInfoFails)
        return kErrOutput;
    return withJobView(job, [&](JobView& v) {
        const Destination d = destinationOf(v);
        // The fax queue is named whatever the destination is, and only a fax fills port. Without a
        // queue, a printer destination with no printer at hand still gets the name "Drucker".
        if (!v.out.faxQueue.empty()) {
            printer = v.out.faxQueue;
            port = trimmed(v.out.faxNumber);
        } else if (d == Destination::Printer) {
            printer = v.out.printer.empty() ? defaultPrinterName() : v.out.printer;
            if (printer.empty())
                printer = "Drucker";
        } else {
            printer = d == Destination::Preview ? "Vorschau" : "PDF-Datei";
        }
        return kOk;
    });
}

int setPrinterDefaultsDir(int job, const std::string& dir)
{
    return withJobView(job, [&](JobView& v) {
        QString d = QString::fromStdString(trimmed(dir));
        // The folder is created when missing and must be writable; if refused, the job keeps its
        // earlier one.
        if (d.isEmpty() || !QDir().mkpath(d) || !QFileInfo(d).isDir() || !QFileInfo(d).isWritable())
            return fail(v, kErrOutput, "Das Verzeichnis " + dir + " nimmt keine Druckereinstellungen auf");
        // Kept as an absolute path, so a later change of the current directory does not move the
        // defaults.
        v.out.defaultsDir = QDir(d).absolutePath().toStdString();
        return kOk;
    });
}

// An empty queue switches the fax off again, as the queue alone decides whether toPrinter sends
// one.
int printSetFax(int job, const std::string& queue, const std::string& number)
{
    return withJobView(job, [&](JobView& v) {
        v.out.faxQueue = trimmed(queue);
        v.out.faxNumber = trimmed(number);
        return kOk;
    });
}

std::vector<std::string> printerNames()
{
    // Asking the print system takes a while where it is not running: the answer is kept a few seconds.
    static std::mutex mu;
    static std::vector<std::string> names;
    static std::chrono::steady_clock::time_point asked;
    static bool known = false;
    // Held during the query too: threads that ask at the same moment wait and then share one
    // answer.
    std::lock_guard lock(mu);
    auto now = std::chrono::steady_clock::now();
    // known makes an empty list count as an answer, so a system without printers is not asked on
    // each call. A printer added meanwhile shows up after at most about 10 seconds.
    if (!known || now - asked > std::chrono::seconds(10)) {
        names.clear();
        for (const QString& n : QPrinterInfo::availablePrinterNames())
            names.push_back(n.toStdString());
        asked = now;
        known = true;
    }
    return names;
}

std::string defaultPrinterName()
{
    auto names = printerNames();
    if (names.empty())
        return {};
    std::string d = QPrinterInfo::defaultPrinterName().toStdString();
    // The system's default counts only if it is in the list; otherwise the first name is taken, so
    // a non-empty result passes the check in toPrinter while the list is unchanged.
    return contains(names, d) ? d : names.front();
}

void setReportMailHook(MailHook hook)
{
    g_mailHook.set(std::move(hook));
}

void setPrinterHook(std::function<void(QPrinter&, const PrinterRequest&)> hook)
{
    g_printerHook.set(std::move(hook));
}

void setReportWindowsAllowed(bool allowed) { g_windowsAllowed = allowed; }

bool reportWindowsAllowed()
{
    // The windows are widgets and need a QApplication; with no application object, or only a
    // QCoreApplication, the cast gives null and the answer is false whatever the switch says.
    return g_windowsAllowed && qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

}  // namespace xb::report
