/*
 * Lets stored texts call the reporting library's functions by name and carries each call to the
 * report layer. A registered name leads to its own wrapper, which knows its row and passes the
 * arguments to llCall; that checks the thread's entry, runs the handler mapped to the row and
 * hands back the answer or NIL. The row table, the handlers and the wrappers are joined by
 * position: row r sits at index r - 2 in each. A thread must run ll13ModuleInit before its first
 * call, or the call raises an error. The threads' entries and the names already logged share one
 * registry under one mutex.
 */
#include "WFUNX/output/llbinding.h"

#include "WFUNX/shell/eventlog.h"
#include "platform/macro/error.h"
#include "platform/macro/registry.h"
#include "platform/report/designer.h"
#include "platform/report/job.h"
#include "platform/report/output.h"
#include "platform/value/codepage.h"
#include "platform/value/collation.h"

#include <array>
#include <utility>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

namespace zem {

using xb::Value;
namespace rp = xb::report;

namespace {

constexpr int kFirstRow = 2;
constexpr int kRows = 148;

// The library's function table: row, name, export ordinal. The ordinals are kept because they are the
// rows' identity in the table the system was written against; nothing here loads by ordinal.
struct Row {
    int row;
    const char* name;
    int ordinal;
};
// llCall finds a row by its position, so the entries have to stay in row order without gaps. A new
// row goes at the end and raises kRows by one.
constexpr Row kRowTable[kRows] = {
    {2, "LlJobOpen", 10}, {3, "LlJobOpenLCID", 12},
    {4, "LlJobClose", 11}, {5, "LlSetDebug", 13},
    {6, "LlGetVersion", 14}, {7, "LlGetNotificationMessage", 15},
    {8, "LlSetNotificationMessage", 16}, {9, "LlDefineField", 18},
    {10, "LlDefineFieldExt", 19}, {11, "LlDefineFieldExtHandle", 20},
    {12, "LlDefineFieldStart", 21}, {13, "LlDefineVariable", 22},
    {14, "LlDefineVariableExt", 23}, {15, "LlDefineVariableExtHandle", 24},
    {16, "LlDefineVariableName", 25}, {17, "LlDefineVariableStart", 26},
    {18, "LlDefineSumVariable", 27}, {19, "LlDefineLayout", 28},
    {20, "LlDlgEditLine", 29}, {21, "LlDlgEditLineEx", 30},
    {22, "LlPreviewSetTempPath", 31}, {23, "LlPreviewDeleteFiles", 32},
    {24, "LlPreviewDisplay", 33}, {25, "LlPreviewDisplayEx", 34},
    {26, "LlPrint", 35}, {27, "LlPrintAbort", 36},
    {28, "LlPrintCheckLineFit", 37}, {29, "LlPrintEnd", 38},
    {30, "LlPrintFields", 39}, {31, "LlPrintFieldsEnd", 40},
    {32, "LlPrintGetCurrentPage", 41}, {33, "LlPrintGetItemsPerPage", 42},
    {34, "LlPrintGetItemsPerTable", 43}, {35, "LlPrintGetRemainingItemsPerTable", 44},
    {36, "LlPrintGetRemItemsPerTable", 45}, {37, "LlPrintGetOption", 46},
    {38, "LlPrintGetPrinterInfo", 47}, {39, "LlPrintOptionsDialog", 48},
    {40, "LlPrintSelectOffsetEx", 49}, {41, "LlPrintSetBoxText", 50},
    {42, "LlPrintSetOption", 51}, {43, "LlPrintUpdateBox", 52},
    {44, "LlPrintStart", 53}, {45, "LlPrintWithBoxStart", 54},
    {46, "LlPrinterSetup", 55}, {47, "LlSelectFileDlgTitleEx", 56},
    {48, "LlSetDlgboxMode", 57}, {49, "LlGetDlgboxMode", 58},
    {50, "LlExprParse", 59}, {51, "LlExprType", 60},
    {52, "LlExprError", 61}, {53, "LlExprFree", 62},
    {54, "LlExprEvaluate", 63}, {55, "LlExprGetUsedVars", 162},
    {56, "LlSetOption", 64}, {57, "LlGetOption", 65},
    {58, "LlSetOptionString", 66}, {59, "LlGetOptionString", 67},
    {60, "LlPrintSetOptionString", 68}, {61, "LlPrintGetOptionString", 69},
    {62, "LlDesignerProhibitAction", 70}, {63, "LlDesignerProhibitFunction", 1},
    {64, "LlPrintEnableObject", 71}, {65, "LlSetFileExtensions", 72},
    {66, "LlPrintGetTextCharsPrinted", 73}, {67, "LlPrintGetFieldCharsPrinted", 74},
    {68, "LlPrintIsVariableUsed", 75}, {69, "LlPrintIsFieldUsed", 76},
    {70, "LlPrintOptionsDialogTitle", 77}, {71, "LlSetPrinterToDefault", 78},
    {72, "LlDefineSortOrderStart", 79}, {73, "LlDefineSortOrder", 80},
    {74, "LlPrintGetSortOrder", 81}, {75, "LlDefineGrouping", 82},
    {76, "LlPrintGetGrouping", 83}, {77, "LlAddCtlSupport", 84},
    {78, "LlPrintBeginGroup", 85}, {79, "LlPrintEndGroup", 86},
    {80, "LlPrintGroupLine", 87}, {81, "LlPrintGroupHeader", 88},
    {82, "LlPrintGetFilterExpression", 89}, {83, "LlPrintWillMatchFilter", 90},
    {84, "LlPrintDidMatchFilter", 91}, {85, "LlGetFieldContents", 93},
    {86, "LlGetVariableContents", 92}, {87, "LlGetSumVariableContents", 94},
    {88, "LlGetUserVariableContents", 95}, {89, "LlGetVariableType", 96},
    {90, "LlGetFieldType", 97}, {91, "LlSetPrinterDefaultsDir", 200},
    {92, "LlCreateSketch", 201}, {93, "LlViewerProhibitAction", 202},
    {94, "LlPrintCopyPrinterConfiguration", 203}, {95, "LlSetPrinterInPrinterFile", 204},
    {96, "LlRTFCreateObject", 228}, {97, "LlRTFDeleteObject", 229},
    {98, "LlRTFSetText", 230}, {99, "LlRTFGetTextLength", 231},
    {100, "LlRTFGetText", 232}, {101, "LlRTFEditObject", 233},
    {102, "LlRTFCopyToClipboard", 234}, {103, "LlRTFDisplay", 235},
    {104, "LlRTFEditorProhibitAction", 109}, {105, "LlRTFEditorInvokeAction", 117},
    {106, "LlDebugOutput", 240}, {107, "LlEnumGetFirstVar", 241},
    {108, "LlEnumGetFirstField", 242}, {109, "LlEnumGetNextEntry", 243},
    {110, "LlEnumGetEntry", 244}, {111, "LlPrintResetObjectStates", 245},
    {112, "LlXSetParameter", 246}, {113, "LlXGetParameter", 247},
    {114, "LlPrintResetProjectState", 248}, {115, "LlDefineChartFieldStart", 2},
    {116, "LlDefineChartFieldExt", 3}, {117, "LlPrintDeclareChartRow", 4},
    {118, "LlPrintGetChartObjectCount", 6}, {119, "LlPrintIsChartFieldUsed", 5},
    {120, "LlGetChartFieldContents", 8}, {121, "LlEnumGetFirstChartField", 9},
    {122, "LlGetPrinterFromPrinterFile", 98}, {123, "LlPrintGetRemainingSpacePerTable", 102},
    {124, "LlDrawToolbarBackground", 104}, {125, "LlSetDefaultProjectParameter", 108},
    {126, "LlGetDefaultProjectParameter", 110}, {127, "LlPrintSetProjectParameter", 113},
    {128, "LlPrintGetProjectParameter", 114}, {129, "LlExprContainsVariable", 7},
    {130, "LlExprIsConstant", 116}, {131, "LlProfileStart", 136},
    {132, "LlProfileEnd", 137}, {133, "LlDbAddTable", 139},
    {134, "LlDbAddTableRelation", 140}, {135, "LlDbAddTableSortOrder", 141},
    {136, "LlPrintDbGetCurrentTable", 142}, {137, "LlPrintDbGetCurrentTableRelation", 143},
    {138, "LlPrintDbGetCurrentTableSortOrder", 146}, {139, "LlDbDumpStructure", 149},
    {140, "LlPrintDbGetRootTableCount", 151}, {141, "LlDbSetMasterTable", 152},
    {142, "LlDbGetMasterTable", 157}, {143, "LlXSetExportParameter", 158},
    {144, "LlXGetExportParameter", 160}, {145, "LlXlatName", 164},
    {146, "LlDesignerProhibitEditingObject", 185}, {147, "LlGetUsedIdentifiers", 186},
    {148, "LlInternalAttachApp", 187}, {149, "LlInternalDetachApp", 188},
};
// The last entry must be row 149 (2 + 148 - 1). Were an entry dropped while kRows stays 148, the
// end of the array would be filled with a zero row and the build would stop here.
static_assert(kRowTable[kRows - 1].row == kFirstRow + kRows - 1);

// The wrappers that answer NIL whatever the call gave.
constexpr std::string_view kNilNames[] = {"LlJobClose",      "LlSetDebug",    "LlDefineFieldStart",
                                          "LlDefineVariableStart", "LlSetDlgboxMode", "LlExprError",
                                          "LlExprFree",      "LlDebugOutput", "LlDefineChartFieldStart",
                                          "LlDrawToolbarBackground", "LlProfileEnd"};

// One call's arguments as the library would see them: a parameter left out (or NIL) is zero, a text is read
// up to its first character 0, and a buffer is written back as the text with one character 0 after it. A
// buffer passed by value is the call's own copy, so writing it changes nothing for the caller.
class LlArgs {
public:
    explicit LlArgs(xb::Args a) : a_(a) {}
    int job() const { return int(num(0)); }
    // A number loses its fraction toward zero (2.9 gives 2) and a logical gives 1 or 0. A value of
    // another kind, even a text of digits, gives 0 without an error.
    long num(size_t i) const
    {
        if (i >= a_.size())
            return 0;
        const Value& v = a_[i];
        if (v.isNumeric())
            return long(v.asNum());
        return v.isLogical() && v.asBool() ? 1 : 0;
    }
    std::string text(size_t i) const
    {
        if (i >= a_.size() || !a_[i].isString())
            return {};
        const std::string& s = a_[i].asStr();
        // Without a character 0 in the text, find answers npos and substr keeps the whole text.
        return s.substr(0, s.find('\0'));
    }
    // Parameter i receives text, cut to the characters the size parameter leaves before the ending 0; a
    // size of 0 or less receives nothing.
    void put(size_t i, std::string text, size_t sizeParam) const
    {
        long size = num(sizeParam);
        if (i >= a_.size() || size <= 0)
            return;
        // The size counts characters, not bytes, and utf8Offset turns the limit into a byte
        // position so that no UTF-8 character is split. With size 10 a text of 12 characters keeps
        // 9, and the 0 added next makes 10.
        if (xb::utf8Length(text) > size_t(size - 1))
            text.resize(xb::utf8Offset(text, size_t(size - 1)));
        text += '\0';
        // The assignment replaces the value a_ refers to, which is how the text gets back into the
        // arguments; a_ itself stays the same, so the method can be const. The old value is not
        // looked at, so a text stands there afterwards whatever was passed in.
        a_[i] = Value(std::move(text));
    }

private:
    xb::Args a_;
};

Value num(long v) { return Value(double(v)); }

using Handler = Value (*)(const LlArgs&);
// One line of the mapping. The name must equal a name of kRowTable, case included, because table()
// joins the two by it; a line whose name is not found there has no effect. The text params only
// describes the call: the positions a handler reads are written in the handler itself, so both
// have to be changed together.
struct Mapped {
    std::string_view name;
    const char* params;
    Handler fn;
};

// The names the system calls, with the parameters the table of the library gives them, onto the layer.
const Mapped kMapped[] = {
    {"LlJobOpen", "nLanguage", [](const LlArgs& a) { return num(rp::jobOpen(int(a.num(0)))); }},
    {"LlJobClose", "hLlJob", [](const LlArgs& a) { rp::jobClose(a.job()); return Value(); }},
    {"LlDefineChartFieldStart", "hLlJob", [](const LlArgs& a) { return num(rp::defineChartFieldStart(a.job())); }},
    {"LlDefineFieldStart", "hLlJob", [](const LlArgs& a) { return num(rp::defineFieldStart(a.job())); }},
    {"LlDefineVariableStart", "hLlJob", [](const LlArgs& a) { return num(rp::defineVariableStart(a.job())); }},
    {"LlDefineSortOrderStart", "hLlJob", [](const LlArgs& a) { return num(rp::defineSortOrderStart(a.job())); }},
    {"LlSetOption", "hLlJob, nMode, nValue",
     [](const LlArgs& a) { return num(rp::setOption(a.job(), int(a.num(1)), a.num(2))); }},
    {"LlSetOptionString", "hLlJob, nIndex, &pszBuffer",
     [](const LlArgs& a) { return num(rp::setOptionString(a.job(), int(a.num(1)), a.text(2))); }},
    {"LlDefineVariableExt", "hLlJob, &pszVarName, &lpbufContents, lPara, lpPtr",
     [](const LlArgs& a) { return num(rp::defineVariable(a.job(), a.text(1), a.text(2), a.num(3))); }},
    {"LlDefineFieldExt", "hLlJob, &pszVarName, &lpbufContents, lPara, lpPtr",
     [](const LlArgs& a) { return num(rp::defineField(a.job(), a.text(1), a.text(2), a.num(3))); }},
    {"LlDefineChartFieldExt", "hLlJob, &pszVarName, &pszContents, lPara, lpPtr",
     [](const LlArgs& a) { return num(rp::defineChartField(a.job(), a.text(1), a.text(2), a.num(3))); }},
    {"LlExprParse", "hLlJob, &lpExprText, bIncludeFields",
     [](const LlArgs& a) { return num(rp::exprParse(a.job(), a.text(1))); }},
    {"LlExprEvaluate", "hLlJob, lpExpr, &pszBuf, nBufSize",
     [](const LlArgs& a) {
         // The layer fills a local text first and the caller's buffer is written only on kOk, so
         // after a failed evaluation the buffer still holds what it held before.
         std::string result;
         int r = rp::exprEvaluate(a.job(), int(a.num(1)), result);
         if (r == rp::kOk)
             a.put(2, result, 3);
         return num(r);
     }},
    {"LlExprFree", "hLlJob, lpExpr", [](const LlArgs& a) { rp::exprFree(a.job(), int(a.num(1))); return Value(); }},
    {"LlExprError", "hLlJob, &pszBuf, nBufSize",
     [](const LlArgs& a) { a.put(1, rp::exprError(a.job()), 2); return Value(); }},
    {"LlDefineLayout", "hLlJob, hWnd, &pszTitle, nObjType, &pszObjName",
     [](const LlArgs& a) { return num(rp::defineLayout(a.job(), a.text(2), int(a.num(3)), a.text(4))); }},
    {"LlPrintStart", "hLlJob, nObjType, &pszObjName, nPrintOptions, dummy",
     [](const LlArgs& a) { return num(rp::printStart(a.job(), int(a.num(1)), a.text(2))); }},
    {"LlPrintSetOptionString", "hLlJob, nIndex, &pszBuffer",
     [](const LlArgs& a) { return num(rp::printSetOptionString(a.job(), int(a.num(1)), a.text(2))); }},
    {"LlPrintGetOptionString", "hLlJob, nIndex, &pszBuffer, nBufSize",
     [](const LlArgs& a) {
         std::string value;
         int r = rp::printGetOptionString(a.job(), int(a.num(1)), value);
         if (r == rp::kOk)
             a.put(2, value, 3);
         return num(r);
     }},
    {"LlPrintSetOption", "hLlJob, nIndex, nValue",
     [](const LlArgs& a) { return num(rp::printSetOption(a.job(), int(a.num(1)), a.num(2))); }},
    {"LlPrintGetOption", "hLlJob, nIndex",
     [](const LlArgs& a) { return num(rp::printGetOption(a.job(), int(a.num(1)))); }},
    {"LlPrintOptionsDialog", "hLlJob, hWnd, &pszText",
     [](const LlArgs& a) { return num(rp::printOptionsDialog(a.job(), a.text(2))); }},
    {"LlPrintSelectOffsetEx", "hLlJob, hWnd", [](const LlArgs& a) { return num(rp::printSelectOffset(a.job())); }},
    {"LlPrintGetItemsPerPage", "hLlJob", [](const LlArgs& a) { return num(rp::itemsPerPage(a.job())); }},
    {"LlPrintGetPrinterInfo", "hLlJob, &pszPrn, nPrnLen, &pszPort, nPortLen",
     [](const LlArgs& a) {
         std::string printer, port;
         int r = rp::printGetPrinterInfo(a.job(), printer, port);
         // Each buffer is followed by its own size: printer in 1 with size 2, port in 3 with size
         // 4. On failure neither is touched.
         if (r == rp::kOk) {
             a.put(1, printer, 2);
             a.put(3, port, 4);
         }
         return num(r);
     }},
    {"LlPrint", "hLlJob", [](const LlArgs& a) { return num(rp::print(a.job())); }},
    {"LlPrintFields", "hLlJob", [](const LlArgs& a) { return num(rp::printFields(a.job())); }},
    {"LlPrintFieldsEnd", "hLlJob", [](const LlArgs& a) { return num(rp::printFieldsEnd(a.job())); }},
    {"LlPrintEnd", "hLlJob, nPages", [](const LlArgs& a) { return num(rp::printEnd(a.job())); }},
    {"LlPrintGetCurrentPage", "hLlJob", [](const LlArgs& a) { return num(rp::currentPage(a.job())); }},
    {"LlPrintSetBoxText", "hLlJob, &szText, nPercentage",
     [](const LlArgs& a) { return num(rp::printSetBoxText(a.job(), a.text(1), int(a.num(2)))); }},
    {"LlPrintResetProjectState", "hJob", [](const LlArgs& a) { return num(rp::resetProjectState(a.job())); }},
    {"LlPrintDeclareChartRow", "hLlJob, nFlags",
     [](const LlArgs& a) { return num(rp::printDeclareChartRow(a.job(), int(a.num(1)))); }},
    {"LlPreviewSetTempPath", "hLlJob, &pszPath",
     [](const LlArgs& a) { return num(rp::previewSetTempPath(a.job(), a.text(1))); }},
    {"LlPreviewDisplay", "hLlJob, &pszObjName, &pszPath, Wnd",
     [](const LlArgs& a) { return num(rp::previewDisplay(a.job(), a.text(1), a.text(2))); }},
    {"LlPreviewDeleteFiles", "hLlJob, &pszObjName, &pszPath",
     [](const LlArgs& a) { return num(rp::previewDeleteFiles(a.job(), a.text(1), a.text(2))); }},
    {"LlSetPrinterDefaultsDir", "hLlJob, &pszDir",
     [](const LlArgs& a) { return num(rp::setPrinterDefaultsDir(a.job(), a.text(1))); }},
    {"LlXSetParameter", "hLlJob, nExtensionType, &pszExtensionName, &pszKey, &pszValue",
     [](const LlArgs& a) { return num(rp::setExportParameter(a.job(), a.text(3), a.text(4))); }},
    {"LlRTFCreateObject", "hLlJob", [](const LlArgs& a) { return num(rp::textCreateObject(a.job())); }},
    {"LlRTFSetText", "hLlJob, hRTF, &pszText",
     [](const LlArgs& a) { return num(rp::textSetText(a.job(), int(a.num(1)), a.text(2))); }},
    {"LlRTFEditObject", "hLlJob, hRTF, hWnd, hPrnDC, nProjectType, bModal",
     [](const LlArgs& a) { return num(rp::textEditObject(a.job(), int(a.num(1)))); }},
    {"LlRTFDeleteObject", "hLlJob, hRTF",
     [](const LlArgs& a) { return num(rp::textDeleteObject(a.job(), int(a.num(1)))); }},
};

// Both arrays share the index row - 2. A null handler marks a name the layer has no counterpart
// for.
struct Table {
    std::array<LlFunction, kRows> rows{};
    std::array<Handler, kRows> handlers{};
};

// Joins the names, the NIL list and the mapping on the first call. C++ initialises a local static
// once even when threads meet here, and the table is not changed afterwards, so it is read without
// a lock.
const Table& table()
{
    static const Table t = [] {
        Table t;
        for (int i = 0; i < kRows; ++i) {
            const Row& r = kRowTable[i];
            LlFunction f{r.row, r.name, r.ordinal, "", false, false};
            // This flag does not depend on a handler: LlSetDebug has none and still answers NIL,
            // while LlDefineFieldStart has one whose number the caller never gets.
            for (auto nil : kNilNames)
                f.returnsNil = f.returnsNil || nil == r.name;
            // The search goes on after a hit, so of two lines with the same name the later would
            // win. Without a hit params stays empty, used stays false and the handler stays null.
            // LlPrint, for example, is row 26 and gets its handler at index 24.
            for (const auto& m : kMapped)
                if (m.name == r.name) {
                    f.params = m.params;
                    f.used = true;
                    t.handlers[i] = m.fn;
                }
            t.rows[i] = f;
        }
        return t;
    }();
    return t;
}

// The binding's entries by thread number. A thread's entry goes when the thread ends; numbers are never
// given twice, so a later thread never finds an entry it did not make.
struct Entry {
    // False in a new entry until ll13LoadTemplates sets it; llThreadReady asks for it as well as
    // for the entry.
    bool templates = false;
};
// The mutex guards both containers and is not recursive, so code holding it must not call a
// function here that locks it again.
struct Registry {
    std::mutex mutex;
    std::unordered_map<int, Entry> entries;
    std::set<std::string, std::less<>> logged;  // names without a counterpart already in the event log
};
Registry& registry()
{
    static Registry r;
    return r;
}

// Its destructor runs at the end of a thread that has called ll13ModuleInit; without it the
// entries of ended threads would pile up. The erase does nothing when ll13ModuleExit has already
// removed the entry. On the main thread C++ destroys thread-local objects before static ones, so
// the registry still exists.
struct EntryOfThread {
    ~EntryOfThread()
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        r.entries.erase(xb::threadId());
    }
};

// The arguments are copied into an array that the error carries as its operands. When raiseError
// returns, the caller goes on to its own fallback: llCall to kLlNoBinding, llRequireBinding to
// false.
void raiseNoBinding(std::string_view caller, xb::Args args)
{
    std::vector<Value> operands(args.begin(), args.end());
    auto e = xb::makeError(xb::eg::PRINT, 1, caller, "Reportausgabe für diesen Thread nicht eingerichtet",
                           Value::array(std::move(operands)));
    e->subSystem = "REPORT";
    e->canDefault = true;
    xb::raiseError(e);
}

void logNotAvailable(const char* name)
{
    Registry& r = registry();
    {
        // The name is noted before the log is written, so of two threads meeting the same name at
        // once only one logs it. The lock ends with this block, before ZemWriteEp, so that other
        // threads' calls do not wait for the log.
        std::lock_guard lock(r.mutex);
        if (!r.logged.insert(name).second)
            return;
    }
    ZemWriteEp(-1, std::string("Reportfunktion ") + name + " ist nicht verfügbar", art::Defaulted);
}

// A native function receives its arguments but not the name it was called by, so each row needs a
// function of its own with the row fixed at compile time: wrapper<0> calls row 2, wrapper<147> row
// 149.
template <size_t I>
Value wrapper(xb::Args a)
{
    return llCall(int(I) + kFirstRow, a);
}
// Expands the indices 0 to 147 into an array of function pointers in row order, which registration
// pairs with kRowTable by index.
template <size_t... I>
constexpr std::array<xb::NativeFn, kRows> makeWrappers(std::index_sequence<I...>)
{
    return {&wrapper<I>...};
}
constexpr auto kWrappers = makeWrappers(std::make_index_sequence<kRows>());

Value fnModuleInit(xb::Args)
{
    ll13ModuleInit();
    return Value();
}
Value fnLoadTemplates(xb::Args)
{
    ll13LoadTemplates();
    return Value();
}
Value fnModuleExit(xb::Args)
{
    ll13ModuleExit();
    return Value();
}

}  // namespace

std::span<const LlFunction> llFunctionTable() { return table().rows; }

void ll13ModuleInit()
{
    // Constructed when a thread first passes here and skipped on its later calls. Threads that
    // never come here make no entry and need no clean-up.
    thread_local EntryOfThread dropAtThreadEnd;
    (void)dropAtThreadEnd;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        // Assigning a fresh Entry also puts templates back to false when the thread already had
        // one.
        r.entries[xb::threadId()] = Entry{};
    }
    // The block above has to end first: ll13LoadTemplates locks the same mutex, and calling it
    // under the lock would deadlock. With its return the thread is ready for the wrappers.
    ll13LoadTemplates();
}

void ll13LoadTemplates()
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // Uses find, not the index operator, which would create the missing entry and make a thread
    // ready that never ran ll13ModuleInit.
    auto it = r.entries.find(xb::threadId());
    if (it != r.entries.end())
        it->second.templates = true;
}

void ll13ModuleExit()
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // From here on the thread's calls raise the error until ll13ModuleInit runs again. A second
    // exit finds nothing to erase and does no harm.
    r.entries.erase(xb::threadId());
}

bool llThreadReady()
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.entries.find(xb::threadId());
    return it != r.entries.end() && it->second.templates;
}

bool llRequireBinding(std::string_view caller)
{
    if (llThreadReady())
        return true;
    // No arguments are passed on, so this error has an empty operand array, unlike that of a
    // wrapper call.
    raiseNoBinding(caller, {});
    return false;
}

namespace {
// Empty until one is set, which is why llCall tests it before calling it. The registry's mutex
// does not cover it, so it must not be exchanged while another thread may be in llCall.
LlCallObserver& callObserver()
{
    static LlCallObserver observer;
    return observer;
}
}  // namespace

// Handing back the former observer lets a caller put it back when it is done.
LlCallObserver setLlCallObserver(LlCallObserver observer) { return std::exchange(callObserver(), std::move(observer)); }

Value llCall(int row, xb::Args args)
{
    const Table& t = table();
    // Row 2 becomes index 0 and row 149 index 147. A row outside, such as the 0 that llRowOf gives
    // for an unknown name (index -2), is answered at once: no error, no log line and no call of
    // the observer.
    int i = row - kFirstRow;
    if (i < 0 || i >= kRows)
        return num(kLlNotAvailable);
    const LlFunction& f = t.rows[i];
    Value result;
    // The thread is checked before the handler, so without an entry even a name that has no
    // counterpart raises the error and is not logged.
    if (!llThreadReady()) {
        raiseNoBinding(f.name, args);
        result = num(kLlNoBinding);
    } else if (t.handlers[i]) {
        result = t.handlers[i](LlArgs(args));
    } else {
        logNotAvailable(f.name);
        result = num(kLlNotAvailable);
    }
    // Runs after the handler, so the observer sees the buffers already written. It also gets the
    // answer before NIL replaces it: for LlSetDebug on a ready thread it sees kLlNotAvailable.
    if (callObserver())
        callObserver()(row, args, result);
    // NIL hides the error codes too: LlJobClose on a thread without an entry raises the error and
    // then answers NIL, not kLlNoBinding.
    return f.returnsNil ? Value() : result;
}

int llRowOf(std::string_view name)
{
    // Asked for each call of a report run (several a printed row): the names are folded once.
    static const std::unordered_map<std::string, int> rows = [] {
        std::unordered_map<std::string, int> m;
        // The keys must be folded the same way as the name in the lookup below, or no name would
        // be found.
        for (const auto& f : table().rows)
            m.emplace(xb::upperUtf8(f.name), f.row);
        return m;
    }();
    const auto it = rows.find(xb::upperUtf8(name));
    // 0 can mean no match because the rows begin at 2. The name llprint is folded to LLPRINT and
    // gives 26.
    return it == rows.end() ? 0 : it->second;
}

void registerLlBindingFunctions()
{
    xb::registerFunction("ll13ModuleInit", fnModuleInit);
    xb::registerFunction("ll13LoadTemplates", fnLoadTemplates);
    xb::registerFunction("ll13ModuleExit", fnModuleExit);
    // Rows without a handler are registered as well, so a stored text calling such a name still
    // reaches llCall and gets a defined answer.
    for (int i = 0; i < kRows; ++i)
        xb::registerFunction(kRowTable[i].name, kWrappers[size_t(i)]);
}

}  // namespace zem
