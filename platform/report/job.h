// Print jobs of the report layer. A job is opened by one thread and used only there; the calls mirror the
// protocol the program's print runs speak: define variables and fields (a contents text and a type code),
// start a project, print rows, labels or cards (-998: did not fit, repeat after the next page start), end.
// Every call with a job of another thread, or none, answers kErrBadJob and changes nothing.
#pragma once

#include "platform/report/page.h"
#include "platform/value/value.h"

#include <string>
#include <vector>

namespace xb::report {

// Type codes of definitions: one bit each; a bar code carries its symbology in the low bits.
constexpr long kTypeBoolean = 0x02000000;
constexpr long kTypeDate = 0x04000000;
constexpr long kTypeNumber = 0x08000000;
constexpr long kTypeText = 0x10000000;
constexpr long kTypeDrawing = 0x20000000;
constexpr long kTypeBarcode = 0x40000000;
constexpr long kTypeBarcodeDefault = kTypeBarcode | 12;

// Results. -998 and -99 are the values the print runs test; the errors are negative and small.
constexpr int kOk = 0;
constexpr int kPageFull = -998;
constexpr int kAborted = -99;
constexpr int kErrBadJob = -1;
constexpr int kErrNotPrinting = -2;
constexpr int kErrAlreadyPrinting = -3;
constexpr int kErrProject = -4;
constexpr int kErrKind = -5;
constexpr int kErrExpression = -6;
constexpr int kErrOutput = -7;
constexpr int kErrNoApplication = -8;

// Print option numbers with a meaning of their own here.
constexpr int kOptLabelOffset = 2;  // labels to leave empty on the first sheet
constexpr int kOptMedium = 2;       // option string: "PDF", "PRN", "PRV", …

// Jobs. open answers a handle > 0; language is kept, no text depends on it.
int jobOpen(int language = 0);
void jobClose(int job);

// Definitions; a name may be defined again at any time and names ignore case. Start clears the kind.
int defineVariableStart(int job);
int defineFieldStart(int job);
int defineChartFieldStart(int job);
int defineSortOrderStart(int job);
int defineVariable(int job, const std::string& name, const std::string& contents, long type);
int defineField(int job, const std::string& name, const std::string& contents, long type);
int defineChartField(int job, const std::string& name, const std::string& contents, long type);
// Address blocks (texts that close up their blank lines) read the variable and the field of that name as
// blank, so that their line goes there, while every other text reads the contents: the country of a
// domestic address. Defining the name again ends it.
int setBlankInAddressBlocks(int job, const std::string& name, bool blank);
// A run of definitions at once, as defineField (asFields) or defineVariable would make them one by one.
// A print defines the same names in the same order for every row: the places found for the last run are
// tried first.
struct NamedContents {
    std::string name;
    std::string contents;
    long type = kTypeText;
};
int defineAll(int job, bool asFields, const std::vector<NamedContents>& defs);

// The typed value of a definition's contents: a number text, a day number, T/F/N, a text (bar codes and
// drawings give their text). NIL when the job or the name is unknown.
Value variableValue(int job, const std::string& name);
Value fieldValue(int job, const std::string& name);

// Job options and option strings, kept by number.
int setOption(int job, int index, long value);
long getOption(int job, int index);
int setOptionString(int job, int index, const std::string& value);
int getOptionString(int job, int index, std::string& value);

// Formulas: only the date formula DateToJulian(DATE("dd.mm.yyyy")) is known; it gives the day number.
// Parse answers an expression handle > 0, or 0 with the reason in exprError.
int exprParse(int job, const std::string& text);
// The day number that formula gives for the date, as text; "" for a date it cannot name (empty, or a year
// outside 0..9999).
std::string dayNumber(const Date& date);
int exprEvaluate(int job, int expr, std::string& result);
void exprFree(int job, int expr);
// The text of the last failed call of this job (parse, start, output); empty when none.
std::string exprError(int job);

// Printing. kind is ProjectKind's number; the project file is read and checked here: a damaged one fails
// the start with its reason in exprError and nothing is drawn.
int printStart(int job, int kind, const std::string& projectFile);
int printSetOption(int job, int index, long value);
// Unset options read 0, except the destination (option 13, option string 2): unchosen it reads where the
// pages would go, the printer ("PRN") or, with an export file named, the export.
long printGetOption(int job, int index);
int printSetOptionString(int job, int index, const std::string& value);
int printGetOptionString(int job, int index, std::string& value);
// List: the first call opens page 1, later calls finish the page and open the next. Label: the next
// label (a new sheet when the grid is full). Card: one page with the current variables.
int print(int job);
// List: one row from the current fields, with a group change first; kPageFull when it does not fit on
// this page (nothing drawn; it comes whole after the next print). A row taller than a whole page is
// split: kPageFull until its last part is drawn.
int printFields(int job);
// List: the last group's end, the footer lines and the objects below the table; kPageFull when they do
// not fit (the next page is already open: call again).
int printFieldsEnd(int job);
// The next document begins on a new page, with page numbers and sums from the start.
int resetProjectState(int job);
int printDeclareChartRow(int job, int flags);
int printSetBoxText(int job, const std::string& text, int percent);
int currentPage(int job);
int itemsPerPage(int job);
// Finishes the last page and writes the output: with the medium "PDF" (option string 2) or an export
// file set, a PDF at Export.Path/Export.File. The pages stay readable until the next start. A print
// that never began a page writes nothing.
int printEnd(int job);

// Export settings ("Export.File", "Export.Path", "Export.Quiet", mail keys …), kept by key.
int setExportParameter(int job, const std::string& key, const std::string& value);
std::string exportParameter(int job, const std::string& key);

// The names the job has defined: kind 0 variables, 1 fields, 2 chart fields; the value as text (a date as
// dd.mm.yyyy, a logical as .T./.F.) and the contents text as it was defined; by name, each with the
// place of its first definition among all of the job's (a later one changes the value, not the place).
struct DefinedName {
    int kind = 0;
    std::string name;
    long type = kTypeText;
    std::string contents;
    std::string defined;
    uint64_t order = 0;
};
std::vector<DefinedName> definedNames(int job);

// The project laid out with the job's current variables and fields (one row of a list with its group and
// footer lines, a sheet of labels, one card): the designer's page view. why: a reason when none came, or
// the first expression of the form that failed.
std::vector<Page> samplePages(int job, const Project& project, std::string& why);

// What the last print made, for the page view and tests.
std::vector<Page> finishedPages(int job);
int chartRowCount(int job);
// Notes of the last print that did not stop it (a picture not found …).
std::vector<std::string> printWarnings(int job);

}  // namespace xb::report
