/*
 * Closes an article year and converts ISBNs, both by walking the whole article table under a lock
 * or in an exclusive opening. The closing runs in a fixed order: test every record's new figures,
 * copy the table, write the figures, commit, copy again, unlock. The trial and the writing take
 * their values from the same function, so what was tested is what gets stored. The copy from
 * before is also the mark that the year is closed, so nothing that can still refuse the run may
 * come after it without need. Failures go to the event log and to a message.
 */
#include "W32/articles/yearend.h"

#include "W32/articles/articleservices.h"
#include "W32/articles/followview.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/mask/dispmess.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/businessyear.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/fieldwrites.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/startup.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/error.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/date.h"
#include "platform/value/text.h"
#include "platform/xbp/part.h"

#include <cctype>
#include <filesystem>
#include <system_error>
#include <vector>

namespace w32::articles {

using namespace zem;
using xb::Args;
namespace dbe = xb::dbe;
namespace fsys = std::filesystem;

namespace {

// The browse number under which the article list is looked up after the closing, so that an open
// list shows the new figures.
constexpr int kArticleBrowse = 560;

// The characters of a UTF-8 text, one text each.
std::vector<std::string> characters(std::string_view s)
{
    // A byte of the form 10xxxxxx continues the character before it; any other byte starts a new
    // element. "Ä", two bytes in UTF-8, therefore becomes one element of size 2.
    std::vector<std::string> out;
    for (char c : s) {
        if (out.empty() || (static_cast<unsigned char>(c) & 0xC0) != 0x80)
            out.emplace_back();
        out.back() += c;
    }
    return out;
}

double number(dbe::WorkArea& wa, const char* name) { return wa.fieldGet(wa.fieldPos(name)).toNum(); }

// The table and its memo file of a copy.
void removeCopy(const std::string& path)
{
    // The error_code overloads keep a failed or needless removal from throwing. Both spellings of
    // the memo extension are tried because they are different files on a case-sensitive file
    // system.
    std::error_code ec;
    fsys::remove(path, ec);
    fsys::remove(fsys::path(path).replace_extension(".FPT"), ec);
    fsys::remove(fsys::path(path).replace_extension(".fpt"), ec);
}

// Copies every record of the area to path; a copy cut short is removed again. False with the reason.
bool copyTable(dbe::WorkArea& wa, const std::string& alias, const std::string& path, std::string& why)
{
    // The copy works on the selected work area, so the caller's selection is remembered here and
    // put back after success and failure alike.
    const int previous = dbe::Select();
    dbe::DbSelectArea(alias);
    wa.goTop();
    dbe::TransferSpec copy;
    copy.file = path;
    bool ok = false;
    // A run-time error of the copy (a file that cannot be made) ends the copy, not the program.
    const Value saved = xb::setErrorBlock(Value(xb::makeBlock([](Args a) -> Value {
        // Breaking out hands the error to the second function of the sequence below, which turns
        // it into the reason text; ok then keeps its false.
        xb::breakWith(xb::arg(a, 0));
        return Value();
    })));
    xb::sequence(
        [&]() -> Value {
            ok = dbe::__dbCopy(copy);
            return Value();
        },
        [&](const Value& v) -> Value {
            auto e = v.isObject() ? std::dynamic_pointer_cast<xb::ErrorObject>(v.asObject()) : nullptr;
            why = path + ": " + (e ? e->message() : std::string("Laufzeitfehler"));
            return Value();
        });
    // Put back on both paths, since the handler above must not catch errors of code that runs
    // after the copy.
    xb::setErrorBlock(saved);
    dbe::DbSelectArea(previous);
    std::error_code ec;
    // The result of the copy alone is not enough: the file must also be there, because the closing
    // relies on it as its backup and as its mark.
    if (ok && fsys::exists(path, ec))
        return true;
    // Reached with an empty reason when the copy failed without a run-time error; the callers show
    // this text to the user.
    if (why.empty())
        why = path + " konnte nicht geschrieben werden";
    removeCopy(path);
    return false;
}

// The roll of one article's year figures: the fields and their new values.
std::vector<FieldValue> yearRoll(dbe::WorkArea& wa)
{
    // All values are read before any is written, so the old figures still feed the previous-year
    // fields. With QUMSJN 120, VERWART 10, EK 2.5 and stocks 5, 2, 0 and 1, the result is QUMSLJ
    // and QUMSJNVJ 120, BUCHWERTVJ 25, VERWARTLJ 10, ABESTAND 8, and QUMSJN and VERWART 0.
    const double sold = number(wa, "QUMSJN");
    const double expected = number(wa, "VERWART");
    return {{"QUMSLJ", Value(sold)},
            {"QUMSJNVJ", Value(sold)},
            {"QUMSJN", Value(0)},
            {"ABESTANDVJ", Value(number(wa, "ABESTAND"))},
            {"ABESTAND",
             Value(number(wa, "BESTAND") + number(wa, "BESTAND2") + number(wa, "BESTAND3") + number(wa, "BESTAND4"))},
            {"VERWARTLJ", Value(expected)},
            {"BUCHWERTVJ", Value(expected * number(wa, "EK"))},
            {"VERWART", Value(0)}};
}

// Why the roll of some article would not fit its fields (the article named), "" when every one fits.
std::string yearRollMisfit(dbe::WorkArea& wa)
{
    // Stops at the first record with a misfit and only reads, so the table is unchanged whatever
    // the outcome. The record pointer is left where the search ended; the later steps start from
    // the top themselves.
    for (wa.goTop(); !wa.eof(); wa.skip(1))
        if (std::string why = firstMisfit(wa, yearRoll(wa)); !why.empty())
            return "Artikel " + xb::trimBlanks(wa.fieldGet(wa.fieldPos("ARTNR")).toStr()) + ", " + why;
    return {};
}

void copyFailed(const std::string& why)
{
    // Serves both a failed copy and a failed save: the reason goes to the event log with its
    // context and to the user as the detail of the message.
    ZemWriteEp(-1, "Jahresabschluss der Artikel: " + why, art::Program);
    MessShow("E", Value(msg::WriteFailed), false, false, Value(why));
}

}  // namespace

// Splits at the hyphens, then computes the check digit with weights 1 and 3 in turn. For
// "0-306-40615-2" the groups give 978030640615, whose weighted sum is 93; 93 % 10 is 3, so the
// check digit is 7 and the result "978-0-306-40615-7".
std::string isbn13Of(std::string_view isbn10)
{
    std::string parts[3];
    size_t part = 0, hyphens = 0;
    for (char c : xb::alltrim(isbn10)) {
        if (c == '-') {
            ++part;
            ++hyphens;
        } else if (part < 3) {
            // Characters after the third hyphen have no group to go to and are dropped, which is
            // how the old check character falls away.
            parts[part] += c;
        }
    }
    // An empty text has no hyphen and so ends here with the error marker.
    if (hyphens != 3)
        return kIsbnError;
    const std::vector<std::string> digits = characters(xb::alltrim("978" + parts[0] + parts[1] + parts[2]));
    // Twelve is the three of "978" plus nine from the groups; characters are counted, not bytes,
    // so an umlaut counts once.
    if (digits.size() != 12)
        return kIsbnError;
    int sum = 0;
    for (size_t i = 0; i < digits.size(); ++i) {
        const std::string& d = digits[i];
        // The size test comes first: an element of several bytes is not a digit and counts 0, like
        // any letter.
        const int value = d.size() == 1 && std::isdigit(static_cast<unsigned char>(d[0])) ? d[0] - '0' : 0;
        sum += value * (i % 2 == 0 ? 1 : 3);
    }
    const int z = sum % 10;
    // A remainder of 0 needs its own case, as 10 - 0 would append two digits.
    return "978-" + parts[0] + "-" + parts[1] + "-" + parts[2] + "-" + std::to_string(z == 0 ? 0 : 10 - z);
}

std::string yearEndCopy(int year, bool before)
{
    // The closing tests for the same name it later writes, so a change to this pattern would make
    // years already closed look open.
    return GenFname((before ? "Pre" : "") + std::to_string(year), Value("G"), Value("D"));
}

int yearToClose() { return businessYearToClose(xb::Date::today(), businessStartMonth()); }

void WartJAbschluss()
{
    // The label and the file names come from the same year value, so the question, the copies and
    // the log entry speak of one business year.
    OXA_PROC("WARTJABSCHLUSS");
    const int startMonth = businessStartMonth();
    const int year = yearToClose();
    const std::string label = businessYearLabel(year, startMonth);
    if (!Mess_Jn(Value(kYearEndQuestion), false, Value(label), true))
        return;
    const std::string before = yearEndCopy(year, true), after = yearEndCopy(year, false);
    // The copy from before a closing marks the year closed: a second roll would lose the previous year.
    if (std::error_code ec; fsys::exists(before, ec)) {
        Mess(Value(kYearClosed), Value(label));
        return;
    }
    RunTable articles("Wartikel", nullptr);
    dbe::WorkArea* wa = articles.area();
    if (!wa)
        return;
    // The whole table for the run: no article waits record by record, nobody changes one meanwhile.
    if (!NeFLock(Value(articles.alias()), Value(false))) {
        Mess(Value(kArticlesInUse));
        return;
    }
    // Every article's roll is tried first: the run writes all of them or, with the copy from before, none.
    if (const std::string misfit = yearRollMisfit(*wa); !misfit.empty()) {
        // No copy from before exists yet at this point, so the closing can be started again once
        // the article named has been corrected.
        NeUnlock(Value(articles.alias()));
        ZemWriteEp(-1, "Jahresabschluss der Artikel nicht durchgeführt: " + misfit, art::Program);
        Mess(Value(msg::ValueTooLarge), Value(misfit));
        return;
    }
    const Value line = ZemDispMess(Value("Jahresabschluss "));
    std::string why;
    if (!copyTable(*wa, articles.alias(), before, why)) {
        NeUnlock(Value(articles.alias()));
        ZemDispMessClose(line);
        copyFailed(why);
        return;
    }
    bool rolled = true;
    // The loop ends at the first record whose fields cannot be written; why then holds the reason
    // for the message further down.
    for (wa->goTop(); !wa->eof() && rolled; wa->skip(1)) {
        ZemDispDetails(Value("Artikel : " + wa->fieldGet(wa->fieldPos("ARTNR")).toStr()), line);
        rolled = putFields(*wa, yearRoll(*wa), &why);
    }
    if (!rolled)
        wa->rollback();
    // A commit is tried only after a complete roll.
    const bool committed = rolled && NeCommit(Value(articles.alias()));
    // Taken after the commit and before the unlock, so no other station's change can slip in
    // between the run and its copy.
    const bool copied = copyTable(*wa, articles.alias(), after, why);
    NeUnlock(Value(articles.alias()));
    if (auto list = zem::XbpZemBrowse::of(Tbget(Value(double(kArticleBrowse)))))
        list->refreshAll();
    ZemDispMessClose(line);
    // A failed save is reported ahead of a failed second copy, since it concerns the figures
    // themselves; the message names the copy that holds the state before the run.
    if (!committed)
        copyFailed("die Artikeldatei konnte nicht gespeichert werden" + (rolled ? std::string() : " (" + why + ")") +
                   "; die Sicherung " + before + " enthält den Stand vor dem Lauf");
    else if (!copied)
        copyFailed(why);
    else
        ZemWriteEp(-1, "Jahresabschluss " + label + " der Artikel durchgeführt", art::Program);
}

void Trv2007()
{
    OXA_PROC("TRV2007");
    // The run needs the table alone; this station's article list lets it go.
    if (auto list = xb::xbp::partFromValue(MskGet(Value(kArticleListMask))))
        list->callSlot("close", Value(), Value());
    const Value line = ZemDispMess(Value("ISBN 2007  "), RootWindow());
    ZemDispDetails(Value("Dateiöffnung"), line);
    const int previous = dbe::Select();
    // The last argument asks for exclusive use. A refusal leaves the ISBN fields untouched, and
    // the earlier work area is selected again before the message.
    if (!NeUse(Value("Wartikel"), Value(), Value(), Value(), Value(), Value(true))) {
        dbe::DbSelectArea(previous);
        ZemDispMessClose(line);
        Mess(Value(kArticlesInUse));
        return;
    }
    const std::string alias = dbe::Alias();
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    long count = 0;
    // The source field's position is looked up once, as it is the same for all records.
    const int isbn = wa->fieldPos("ISBN");
    std::string why;
    bool written = true;
    for (wa->goTop(); !wa->eof() && written; wa->skip(1)) {
        ZemDispDetails(Value("Satz " + xb::xbStr(Value(double(++count)), 8)), line);
        written = putFieldValue(*wa, "ISBN2007", Value(isbn13Of(wa->fieldGet(isbn).toStr())), &why);
    }
    // The commit is tried only when every record took its value; otherwise the loop stopped early
    // and why names the cause.
    if (!written || !wa->commit()) {
        wa->rollback();
        ZemWriteEp(-1, "ISBN 2007 nicht vollständig eingetragen: " + (why.empty() ? "Satz nicht gespeichert" : why),
                   art::Program);
        Mess(Value(msg::FieldNotStored));
    }
    NeUse(Value(), Value(alias));
    // Select may have returned 0, and the area must still be open to be selected again.
    if (previous && dbe::areaAt(previous))
        dbe::DbSelectArea(previous);
    ZemDispMessClose(line);
}

void registerYearEnd()
{
    xb::registerFunction("WartJAbschluss", [](Args) { return WartJAbschluss(), Value(); });
    xb::registerFunction("Trv2007", [](Args) { return Trv2007(), Value(); });
}

}  // namespace w32::articles
