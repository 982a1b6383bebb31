// Inside the report layer: what the output side reads and keeps of a job, and the entry points job.cpp
// calls at the start and end of a print and for the destination options.
#pragma once

#include "platform/report/page.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace xb::report {

struct JobOutput {
    std::string printer;      // chosen in the options dialog or by the printer defaults; empty: the default
    std::string previewDir;   // empty: the system's temporary folder
    std::string defaultsDir;  // empty: no printer defaults
    std::string faxQueue, faxNumber;
    std::map<int, std::string> texts;  // text objects of a text-editor job
    int nextText = 1;
};

class PdfStream;

struct JobView {
    int handle;
    std::map<int, long>& printOptions;
    std::map<int, std::string>& printOptionStrings;
    std::map<std::string, std::string>& exportParams;  // keys upper-cased
    JobOutput& out;
    std::string& lastError;
    const std::vector<Page>& pages;
    const std::string& projectFile;
    const Project& project;
    bool printing;
    PdfStream* stream = nullptr;  // the PDF made while the pages came, when they went to it whole
};

// Runs fn on the caller's own job, or answers kErrBadJob.
int withJobView(int job, const std::function<int(JobView&)>& fn);

// Option 13 and option string 2 name the destination together: setting one sets the other.
int setPrintOption(JobView& v, int index, long value);
int setPrintOptionString(JobView& v, int index, const std::string& value);
// Option 13 and option string 2 as read: where nothing chose a destination they name the job's default
// one (the printer, or the export when a file is named), so that a caller can offer and change it.
long readPrintOption(const JobView& v, int index);
std::string readPrintOptionString(const JobView& v, int index);
// At the print start: the destination and printer the printer defaults kept for the project.
void applyPrinterDefaults(JobView& v);
// Whether the pages go to a PDF file (the export in PDF), as the options now stand.
bool deliversPdf(const JobView& v);
// At the print end: the pages to their destination.
int deliverPages(JobView& v);
// The pages of a print to the preview, into the job's preview path.
int writePreviewFile(JobView& v);

}  // namespace xb::report
