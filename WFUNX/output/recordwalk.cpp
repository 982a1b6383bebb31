/*
 * Visits the records of the definition's work area, tests each one and prints those that pass.
 * PrLLWalk fixes the scope block and start position, opens the task table and the progress window,
 * then loops. Criteria, marks and SyncFunc decide on a record, and printRecord or the caller's
 * IBlock outputs it. The definition's members and PrRun carry the state between the steps, and a
 * non-zero run.ret stops the loop. PrSaveAliasFilter has to run before a date filter is set, and
 * PrLLWalkEnd has to follow the walk, because it puts the filter back and closes what the walk
 * opened.
 */
#include "WFUNX/output/recordwalk.h"

#include "WFUNX/browse/inalias.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/output/llbinding.h"
#include "WFUNX/output/llvalues.h"
#include "WFUNX/output/progresswindow.h"
#include "WFUNX/shell/errorhandler.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/dbe.h"
#include "platform/macro/guarded.h"
#include "platform/macro/macro.h"
#include "platform/tools/dates.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"

namespace zem {

namespace dbe = xb::dbe;
using xb::Args;

namespace {

// @Z shows a zero result as blanks; the text AufgabenEinzelErgebnisFormatiert uses this picture
// for numeric results only.
constexpr const char* kResultPicture = "@Z 99,999,999.99";

// Takes the arguments by value, so anything the layer writes back into them is lost. Use it only
// for calls whose return value is all that matters.
Value ll(std::string_view name, std::vector<Value> args) { return llCall(llRowOf(name), Args(args)); }
int llStatus(std::string_view name, const Value& job) { return int(ll(name, {job}).toNum()); }

// Anything but a text, NIL included, becomes "", so callers test for a missing alias or file name
// with empty() alone.
std::string trimmed(const Value& v) { return v.isString() ? xb::trimBlanks(v.asStr()) : std::string(); }
size_t lengthOf(const Value& v) { return v.isArray() ? v.arrayLen() : 0; }

// A status as a block answers it: a number is the status; anything else (NIL from a block that returns
// nothing) counts as done.
int statusOf(const Value& v) { return v.isNumeric() ? int(v.asNum()) : 0; }

// Runs fn with the area of alias selected (the caller's selection comes back); false when it is not open.
template <class Fn>
bool inArea(const std::string& alias, Fn&& fn)
{
    InAlias in(alias);
    if (!in.area())
        return false;
    fn();
    return true;
}

// Callers read the value as the expected type right after their check, so this must not come back:
// should raiseError return, the throw still leaves the test.
[[noreturn]] void raiseType(const char* what)
{
    xb::raiseError(xb::makeError(xb::eg::ARG, 1, what, "Kriterium passt nicht zum Feld"));
    throw xb::BreakException{};
}

// One selection criterion of the profile: its type, the compiled field expression and its entered text.
// A date or number criterion is a lower bound when it comes first of its type's pair in the profile, an
// upper bound when second; an empty bound is open.
struct Criterion {
    char type = 0;  // 'C', 'D', 'N'
    // Means something for 'D' and 'N' only; a 'C' criterion is a prefix test and has no bounds.
    bool upper = false;
    std::string expression;
    Value field;  // block evaluating the expression, NIL when it did not compile
    std::string text;
    xb::Date date;
    double number = 0;
    // Set for 'D' and 'N' only. An empty 'C' text needs no flag, since every text starts with "".
    bool open = false;
};

// Reads rows by position: [1] type, [3] field expression, [4] entered text. Rows with fewer than
// two elements or another type are dropped; a missing expression or text counts as empty.
std::vector<Criterion> criteriaOf(const Value& selectArr)
{
    std::vector<Criterion> list;
    bool upperDate = false, upperNumber = false;
    if (!selectArr.isArray())
        return list;
    for (const Value& row : selectArr.asArray().items) {
        if (!row.isArray() || row.arrayLen() < 2)
            continue;
        Criterion c;
        const std::string type = xb::upperUtf8(trimmed(row[1]));
        c.type = type.empty() ? 0 : type[0];
        if (c.type != 'C' && c.type != 'D' && c.type != 'N')
            continue;
        c.expression = row.arrayLen() >= 4 ? trimmed(row[3]) : std::string();
        c.text = row.arrayLen() >= 5 && row[4].isString() ? xb::trimBlanks(row[4].asStr()) : std::string();
        // An empty or uncompilable expression leaves field NIL. The criterion stays in the list,
        // and passes raises an error for it.
        if (const auto compiled = xb::compileExpression(c.expression); compiled.ok() && !c.expression.empty())
            c.field = compiled.block;
        if (c.type == 'D') {
            // The flag flips with each date row, open ones too: the first is a lower bound, the
            // second an upper, a third a lower again. With an empty "from" and a filled "to", the
            // second row is therefore still the upper bound.
            c.upper = std::exchange(upperDate, !upperDate);
            c.date = xb::ctod(c.text);
            c.open = c.date.empty();
        } else if (c.type == 'N') {
            c.upper = std::exchange(upperNumber, !upperNumber);
            // Openness hangs on the text, not on the number: an entered "0" is a real bound, while
            // an empty text sets no limit.
            c.open = c.text.empty();
            c.number = xb::xbVal(c.text).toNum();
        }
        list.push_back(std::move(c));
    }
    return list;
}

// Whether the current record passes one criterion; raises an error when the expression cannot be read.
bool passes(const Criterion& c)
{
    // Comes before the test for an open bound, so a criterion without a compiled field raises an
    // error even when nothing was entered for it.
    if (c.field.isNil())
        raiseType("Kriterium");
    const Value v = xb::evalBlock(c.field);
    switch (c.type) {
    case 'C': {
        if (!v.isString())
            raiseType(c.expression.c_str());
        // A prefix match that ignores case: "mei" accepts "Meier" but not "Obermeier".
        return xb::upperUtf8(xb::trimBlanks(v.asStr())).starts_with(xb::upperUtf8(c.text));
    }
    case 'D':
        if (c.open)
            return true;
        if (!v.isDate())
            raiseType(c.expression.c_str());
        // Both bounds are inclusive, so the same date entered as "from" and "to" selects exactly
        // that day.
        return c.upper ? v.asDate() <= c.date : v.asDate() >= c.date;
    case 'N':
        if (c.open)
            return true;
        if (!v.isNumeric())
            raiseType(c.expression.c_str());
        return c.upper ? v.asNum() <= c.number : v.asNum() >= c.number;
    }
    return true;
}

// The date criteria as a filter of the work area (a faster walk; each record is checked again). The
// filter compares natively: the entered dates never become source text.
void setDateFilter(const std::string& alias, const std::vector<Criterion>& criteria)
{
    // The result of the guarded run is ignored on purpose: the filter only saves time, and without
    // it the walk still tests each record against the criteria.
    xb::runGuarded([&] {
        std::vector<Criterion> terms;
        std::string text;
        for (const Criterion& c : criteria) {
            if (c.type != 'D' || c.open)
                continue;
            // One date criterion without a compiled field gives up the whole filter, because
            // evaluating its NIL block would raise an error on each record.
            if (c.field.isNil())
                return false;
            if (!text.empty())
                text += " .and. ";
            // This text only describes the filter, for example DATUM>=ctod('...') .and.
            // DATUM<=ctod('...'); the native block below does the comparing.
            text += c.expression + (c.upper ? "<=" : ">=") + "ctod('" + xb::dtoc(c.date) + "')";
            terms.push_back(c);
        }
        if (terms.empty())
            return true;
        // The block holds its own copy of the terms, because the work area keeps evaluating it
        // long after this function has returned.
        const Value block(xb::makeBlock(
            [terms](Args) -> Value {
                for (const Criterion& c : terms) {
                    const Value v = xb::evalBlock(c.field);
                    if (!v.isDate() || !(c.upper ? v.asDate() <= c.date : v.asDate() >= c.date))
                        return Value(false);
                }
                return Value(true);
            },
            "{|| " + text + "}"));
        return inArea(alias, [&] {
            dbe::DbSetFilter(block, text);
            // Setting a filter does not move the record pointer, so without this the walk could
            // start on a record the filter excludes.
            dbe::DbGoTop();
        });
    });
}

// The task result's fields of the current record.
void defineTaskFields(const ZemOutputDefRef& def, int job, const std::string& alias)
{
    // Zeros come first, so that a record without a task result does not print the figures of the
    // record before it.
    for (const char* name : {"UmsatzZeitraum", "UmsatzZeitraumVorjahr", "MengeZeitraum", "MengeZeitraumVorjahr"})
        DefLLField(job, name, Value(0.0));
    Value ref;
    // A work area without DATAREFNR leaves ref NIL, and the seek in the task table below is then
    // skipped.
    inArea(alias, [&] { ref = dbe::FieldPos("DATAREFNR") > 0 ? dbe::FieldGet("DATAREFNR") : Value(); });

    if (const std::string taskAlias = trimmed(def->get(OD::TAskAlias)); !taskAlias.empty() && !ref.isNil())
        inArea(taskAlias, [&] {
            // Looks the number up in the task table's current order; when it is not found, the
            // zeros defined above stand.
            if (!dbe::DbSeek(ref))
                return;
            const std::pair<const char*, const char*> fields[] = {{"UmsatzZeitraum", "UMSATZ"},
                                                                  {"UmsatzZeitraumVorjahr", "UMSATZV"},
                                                                  {"MengeZeitraum", "MENGE"},
                                                                  {"MengeZeitraumVorjahr", "MENGEV"}};
            for (const auto& [name, field] : fields)
                DefLLField(job, name, dbe::FieldGet(field));
        });

    DefLLField(job, "AufgabenEinzelErgebnis", Value(""));
    DefLLField(job, "AufgabenEinzelErgebnisFormatiert", Value(""));
    const Value results = def->get(OD::TAskResultArr);
    const size_t n = lengthOf(results);
    if (n == 0)
        return;
    // The type of the first row's result decides for the whole list how results are preset and
    // formatted.
    const Value first = lengthOf(results[0]) >= 2 ? results[0][1] : Value();
    // Gives records without a result an empty value of the column's type, 0 or an empty date,
    // instead of a text. A list with a single row keeps the "" preset.
    if (n > 1) {
        if (first.isNumeric())
            DefLLField(job, "AufgabenEinzelErgebnis", Value(0.0));
        else if (first.isDate())
            DefLLField(job, "AufgabenEinzelErgebnis", Value(xb::Date()));
    }
    // Reference numbers compare as trimmed texts: a stored result may hold them unpadded.
    const std::string key = ref.isString() ? xb::trimBlanks(ref.asStr()) : xb::trimBlanks(ref.toStr());
    for (const Value& row : results.asArray().items) {
        if (lengthOf(row) < 2)
            continue;
        const std::string rowKey = row[0].isString() ? xb::trimBlanks(row[0].asStr()) : xb::trimBlanks(row[0].toStr());
        if (rowKey != key)
            continue;
        DefLLField(job, "AufgabenEinzelErgebnis", row[1]);
        // Stays empty for text results, and for a row without a date in a list whose first result
        // is a date.
        std::string shown;
        if (first.isNumeric())
            shown = xb::xbTransform(row[1], kResultPicture);
        else if (first.isDate() && row[1].isDate())
            shown = xb::dtoc(row[1].asDate());
        DefLLField(job, "AufgabenEinzelErgebnisFormatiert", Value(shown));
        // The first matching row wins; later rows with the same number are not looked at.
        break;
    }
}

// Prints the current record with the built-in calls: a list line, or EtikettCount labels or cards.
int printRecord(const ZemOutputDefRef& def, const Value& job, const std::string& alias, bool list)
{
    const int j = int(job.toNum());
    // The language blocks run again for each printed record, before its fields are defined.
    if (def->get(OD::Sprache).toBool())
        if (const Value blocks = def->get(OD::SprachBlocks); lengthOf(blocks) > 0)
            for (const Value& b : blocks.asArray().items)
                xb::evalBlockWith(b, Value(xb::ObjectRef(def)));
    const Value deffunc = def->get(OD::Deffunc);
    if (list) {
        // A list defines its fields automatically only on request; the label branch below always
        // does.
        if (def->get(OD::DEfAutoFields).toBool())
            inArea(alias, [&] { DefLLData(j, true, def->get(OD::Fields), def->get(OD::Type)); });
        // Runs after the automatic definitions, so that what the caller defines itself comes last.
        if (deffunc.isBlock())
            xb::evalBlock(deffunc);
        int ret = llStatus("LlPrintFields", job);
        // On a full page the line has not been printed: LlPrint breaks the page and the same line
        // is sent again. Answers of -998 and then 0 mean one page break and one printed line.
        while (ret == kLlNeedsNewPage) {
            ll("LlPrint", {job});
            ret = llStatus("LlPrintFields", job);
        }
        return ret;
    }
    inArea(alias, [&] { DefLLData(j, false, def->get(OD::Fields), def->get(OD::Type)); });
    if (deffunc.isBlock())
        xb::evalBlock(deffunc);
    int ret = 0;
    // A count of 0 prints nothing and returns 0, so the walk simply goes on.
    const long count = long(def->get(OD::EtikettCount).toNum());
    // A failed label ends the count: a later one must not cover the failure with its 0.
    for (long i = 0; i < count && ret == 0; ++i) {
        ret = llStatus("LlPrint", job);
        // Repeats the same label without counting it: with a count of 3 and one -998 there are
        // four calls to LlPrint and three labels.
        while (ret == kLlNeedsNewPage)
            ret = llStatus("LlPrint", job);
    }
    return ret;
}

}  // namespace

// Compares the text exactly as given, without trimming or changing case; a value that is not a
// text counts as a list.
int PrProjectKind(const Value& jobArt)
{
    const std::string art = jobArt.isString() ? jobArt.asStr() : std::string();
    if (art == "E")
        return 1;
    if (art == "K")
        return 3;
    return 2;
}

void PrSaveAliasFilter(const ZemOutputDefRef& def, PrRun& run)
{
    // filterSaved is set only once the area could be selected, so a call made while Alias is not
    // open leaves a later call free to save the filter.
    if (!def || run.filterSaved)
        return;
    inArea(trimmed(def->get(OD::Alias)), [&] {
        dbe::WorkArea* wa = dbe::current();
        run.oldFilter = wa->filterBlock();
        run.oldFilterText = wa->filterText();
        run.filterSaved = true;
    });
}

// run.ret is precondition, stop signal and result in one. The preparation, the hook, a print call
// or an abort sets it, and the loop reads it before each further record.
int PrLLWalk(const ZemOutputDefRef& def, PrRun& run)
{
    if (!def || run.ret != 0)
        return run.ret;
    PrSaveAliasFilter(def, run);
    const std::string alias = trimmed(def->get(OD::Alias));
    const Value job = def->get(OD::Job);
    const Value self{xb::ObjectRef(def)};
    const bool single = def->get(OD::Defeinzel).toBool() || def->get(OD::Einzel).toBool();
    const uint32_t start = run.startRecord;

    // A. Preparation.
    if (single) {
        // A scope block supplied by the caller is kept; only a missing one is replaced by the test
        // for the start record.
        if (!def->get(OD::Block).isBlock())
            def->set(OD::Block, Value(xb::makeBlock([alias, start](Args) {
                         uint32_t recno = 0;
                         inArea(alias, [&] { recno = dbe::RecNo(); });
                         return Value(recno == start);
                     }, "{|| RecNo() == L_rec}")));
        // Makes the start position below the current record instead of the top of the order.
        def->set(OD::Gotop, Value(false));
    } else if (!def->get(OD::Block).isBlock()) {
        def->set(OD::Block, Value(xb::makeBlock([alias](Args) {
                     // Starts as true, so that the walk ends at once when Alias is not open.
                     bool end = true;
                     inArea(alias, [&] { end = dbe::Eof(); });
                     return Value(!end);
                 }, "{|| !Eof()}")));
    }
    // A list needs its first page begun before table lines can be printed. A failure here keeps
    // the loop from starting.
    if (run.projectKind == 2)
        run.ret = llStatus("LlPrint", job);
    // maximal is also a condition of the loop. LastRec counts all records of the table, whatever
    // the filter, so only an empty or unopened one leaves 0, and then nothing is visited.
    if (def->get(OD::maximal).toNum() <= 0) {
        uint32_t count = 0;
        inArea(alias, [&] { count = dbe::LastRec(); });
        def->set(OD::maximal, Value(double(count)));
    }
    Value markTest;
    const Value marks = def->get(OD::MArkArr);
    if (lengthOf(marks) > 0 && !def->get(OD::Einzel).toBool()) {
        def->set(OD::Gotop, Value(true));
        // Without index order PrMarkBlock replaces the scope block, even the caller's, and the
        // number of marks becomes the expected count. With index order the scope stays and each
        // visited record is tested against the marks.
        if (!def->get(OD::MArkArrWithINdex).toBool()) {
            def->set(OD::maximal, Value(double(lengthOf(marks))));
            // The block is stored in the definition itself. A strong pointer here would form a
            // cycle, and the definition would never be released.
            std::weak_ptr<ZemOutputDef> weak = def;
            def->set(OD::Block, Value(xb::makeBlock([weak](Args) {
                         auto d = weak.lock();
                         return Value(d && d->PrMarkBlock());
                     }, "{|| o:PrMarkBlock()}")));
        } else {
            std::weak_ptr<ZemOutputDef> weak = def;
            markTest = Value(xb::makeBlock([weak](Args) {
                auto d = weak.lock();
                return Value(d && d->PrMarkIBlock());
            }, "{|| o:PrMarkIBlock()}"));
        }
    }
    def->set(OD::Aktuell, Value(0.0));
    // Errors now become a break that the sequence below catches. The previous block must be put
    // back at the end, or later errors of the caller would be handled this way too.
    const Value savedErrorBlock = xb::setErrorBlock(zemBreakBlock());

    // From here on an error outside the guarded steps (the date filter, each criterion test) ends the walk;
    // an administrator gets the standard handler first.
    InAlias selected(alias);
    xb::sequence(
        [&]() -> Value {
            // Read once, so a change a block makes to selectArr during the walk has no effect on
            // it.
            const std::vector<Criterion> criteria = criteriaOf(def->get(OD::selectArr));
            // A single record or a walk without Gotop begins at the start record and gets no date
            // filter; only a walk from the top may set one.
            if (!def->get(OD::Gotop).toBool() || single) {
                inArea(alias, [&] { dbe::DbGoto(start); });
            } else {
                inArea(alias, [] { dbe::DbGoTop(); });
                if (def->get(OD::DatumFilter).toBool() && !criteria.empty())
                    setDateFilter(alias, criteria);
            }
            if (const std::string taskFile = trimmed(def->get(OD::TAskFile)); !taskFile.empty()) {
                // Opening the task table may change the selected area, so the earlier selection is
                // remembered and restored. TAskAlias is set only on success, and PrLLWalkEnd uses
                // it to close the table.
                const int previous = dbe::Select();
                if (NeUse(Value(taskFile)))
                    def->set(OD::TAskAlias, Value(dbe::Alias()));
                dbe::DbSelectArea(previous);
            }
            // Runs after positioning and before the blocks below are read, so the hook may still
            // move the record or set SyncFunc, DefBlock or IBlock. A non-zero number as its answer
            // prevents the loop.
            if (const Value hook = def->get(OD::Beforescope); hook.isBlock() && run.ret == 0)
                run.ret = statusOf(xb::evalBlock(hook));
            if (!def->get(OD::NoDisp).toBool())
                run.progressWindow = PrOutDispOpen(def, run.formChoice);
            def->set(OD::Aktuell, Value(0.0));
            def->set(OD::Gefunden, Value(0.0));

            const Value syncFunc = def->get(OD::SyncFunc), drawing = def->get(OD::DrawingBlock);
            const Value defBlocks = def->get(OD::DefBlock), iBlock = def->get(OD::IBlock);
            def->set(OD::IsSyncFunc, Value(syncFunc.isBlock()));
            def->set(OD::IsDrawingBlock, Value(drawing.isBlock()));
            def->set(OD::IsDefBlock, Value(lengthOf(defBlocks) > 0));
            def->set(OD::IsMarkIblock, Value(markTest.isBlock()));
            def->set(OD::IsIblock, Value(iBlock.isBlock()));
            def->set(OD::IsDefFunc, Value(def->get(OD::Deffunc).isBlock()));
            def->set(OD::IsSelectArr, Value(!criteria.empty()));
            // Decided once for the whole walk: task fields are defined only when Aufgabe is set
            // and TAskTb is a browse with an alias.
            const bool task = def->get(OD::Aufgabe).toBool() && [&] {
                auto tb = XbpZemBrowse::of(def->get(OD::TAskTb));
                return tb && !xb::trimBlanks(tb->alias()).empty();
            }();
            const bool list = trimmed(def->get(OD::JobArt)) == "L";
            const int j = int(job.toNum());

            // C. The walk.
            while (def->get(OD::maximal).toNum() > 0 && run.ret == 0 && xb::evalBlock(def->get(OD::Block)).toBool()) {
                bool ok = true;
                for (const Criterion& c : criteria) {
                    // Only a completed test may change ok. If passes raises an error, for instance
                    // a number criterion on a text field, the result is dropped and the other
                    // criteria decide.
                    bool result = ok;
                    // A criterion that cannot be tested on this record is left out for it.
                    if (xb::runGuarded([&] { return inArea(alias, [&] { result = passes(c); }); }))
                        ok = result;
                    if (!ok)
                        break;
                }
                // The tests run in a fixed order, criteria, marks, SyncFunc, so the caller's
                // function is called only for records that passed the other two.
                if (ok && markTest.isBlock())
                    ok = xb::evalBlock(markTest).toBool();
                if (ok && syncFunc.isBlock())
                    ok = xb::evalBlock(syncFunc).toBool();
                if (ok) {
                    // Counted before output, so the blocks below already see the current record
                    // included in Gefunden.
                    def->set(OD::Gefunden, Value(def->get(OD::Gefunden).toNum() + 1));
                    if (drawing.isBlock())
                        xb::evalBlockWith(drawing, self);
                    // Loops over a copy of the list, so a block that changes DefBlock does not
                    // disturb the iteration.
                    for (const Value& b : lengthOf(defBlocks) ? defBlocks.asArray().items : std::vector<Value>{})
                        xb::evalBlockWith(b, self);
                    if (task)
                        defineTaskFields(def, j, alias);
                    // An IBlock replaces printRecord altogether: it gets the job and does its own
                    // output.
                    if (iBlock.isBlock()) {
                        run.ret = statusOf(xb::evalBlockWith(iBlock, job));
                        // Leaves before the progress count and the abort test. JobEnde with status
                        // 0 ends the walk early as a success.
                        if (run.ret != 0 || def->get(OD::JobEnde).toBool())
                            break;
                    } else {
                        run.ret = printRecord(def, job, alias, list);
                    }
                }
                // Called for rejected records too, so the display moves on and an abort is noticed
                // even when nothing matches for a long stretch.
                def->PrProgress();
                if (def->aborted()) {
                    // An abort overrides whatever status the print call has just returned.
                    run.ret = kPrAborted;
                    break;
                }
                // One pass is enough even if the caller's scope block would allow more, and the
                // record pointer stays where it is.
                if (single)
                    break;
                // Selects Alias again, because a block run for this record may have left another
                // area selected.
                inArea(alias, [] { dbe::DbSkip(1); });
            }
            return Value();
        },
        [&](const Value& e) -> Value {
            // The event log's line is short: what failed where comes first.
            std::string why = "Laufzeitfehler";
            // A break may carry something other than an error object; the general word then stands
            // in the log.
            if (e.isObject())
                if (auto err = std::dynamic_pointer_cast<xb::ErrorObject>(e.asObject()))
                    why = err->description + " " + err->operation;
            ZemWriteEp(-1, "Druck abgebrochen: " + why + " (" + trimmed(def->get(OD::text)) + ")", art::Process);
            // Being negative, this status survives endPrint, which takes over the footer's status
            // only when run.ret is not below 0.
            run.ret = kPrWalkFailed;
            return Value();
        });
    // Reached after an error as well, since the recovery block above returns normally.
    xb::setErrorBlock(savedErrorBlock);
    return run.ret;
}

// Each step checks its own state first, so this also works after a walk that never started its
// loop.
void PrLLWalkEnd(const ZemOutputDefRef& def, PrRun& run)
{
    if (!def)
        return;
    if (!def->get(OD::DispThread).isNil() || !run.progressWindow.isNil())
        PrOutDispClose(def, run.progressWindow, run.formChoice);
    // Forgets the destroyed window, so that a further call does not try to close it again.
    run.progressWindow = Value();
    const std::string alias = trimmed(def->get(OD::Alias));
    inArea(alias, [&] {
        // Without a saved filter block the area had none, or none was recorded, and the walk's own
        // date filter is simply removed.
        if (run.filterSaved && !run.oldFilter.isNil())
            dbe::DbSetFilter(run.oldFilter, run.oldFilterText);
        else
            dbe::DbClearFilter();
    });
    if (const std::string taskAlias = trimmed(def->get(OD::TAskAlias)); !taskAlias.empty()) {
        // Closing the task table may change the selection, so the caller's area is selected again
        // afterwards.
        const int selected = dbe::Select();
        NeUse(Value(), Value(taskAlias));
        dbe::DbSelectArea(selected);
        def->set(OD::TAskAlias, Value());
    }
}

}  // namespace zem
