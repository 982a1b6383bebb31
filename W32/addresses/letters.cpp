/*
 * Fills a word-processor template from the current record of a browse and, for marked records,
 * writes a tab-separated mail-merge file. Both entry points find the browse by its number and
 * build a LetterRun, which holds the work area, the salutation table and the placeholder columns
 * for one call. The columns are read from the data dictionary once; the header, the data lines and
 * the letter walk that same list, so names and values stay aligned. Field values come from the
 * work area's current record, so a run over marks moves the record pointer and then restores it.
 */
#include "W32/addresses/letters.h"

#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/clipprofiles.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/dictionary/dictionary.h"
#include "WFUNX/mask/dispmess.h"
#include "WFUNX/params/wordtemplates.h"
#include "WFUNX/shell/codetables.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/shelltable.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/office/document.h"
#include "platform/os/desktop.h"
#include "platform/tools/dates.h"
#include "platform/tools/format.h"
#include "platform/value/codepage.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace w32::addresses {

using namespace zem;
using xb::Args;
namespace dbe = xb::dbe;

namespace {

constexpr const char* kTitle = "Start Word ";
constexpr int kWriteError = 107;  // of table Error: a file could not be written

// Anything but a string, NIL included, becomes "", so callers need only test for empty.
std::string trimmed(const Value& v) { return v.isString() ? xb::trimBlanks(v.asStr()) : std::string(); }

// The browse's table: the dictionary's name of its file (TBSearchFile), else its alias.
std::string tableOf(XbpZemBrowse& b)
{
    const std::string file = trimmed(b.m(TB::TBSearchFile));
    return file.empty() ? b.alias() : file;
}

// What a letter and the data file know of the current address besides its fields.
struct Salutation {
    std::string first, second, country;
};

// Check ok() before anything else: area() and the data methods use the work area without testing
// it. The browse is held by reference and must outlive the run.
class LetterRun {
public:
    explicit LetterRun(XbpZemBrowse& b)
        : b_(b), wa_(dbe::areaByAlias(b.alias())), salutations_("AnrCfg", "WORDANRCFG", "D")
    {
        // The order is set once here because the salutation functions are later handed only the
        // table's alias.
        if (salutations_.ok())
            if (dbe::WorkArea* s = dbe::areaByAlias(salutations_.alias()))
                if (dbe::OrderLayer* o = dbe::OrderLayer::of(*s))
                    o->setFocus(*s, o->orderByName("ANRCFG"));
        if (wa_)
            columns_ = wordColumns(tableOf(b), *wa_);
    }
    bool ok() const { return wa_ != nullptr; }
    dbe::WorkArea& area() { return *wa_; }
    const std::vector<WordColumn>& columns() const { return columns_; }

    // Reads the current record anew on each call, so it follows the pointer that dataFile() moves.
    // A blank LCODE skips the country lookup and leaves the country empty.
    Salutation salutation()
    {
        Salutation s;
        const Value key = field("GESCHLECHT");
        const Value sal = salutations_.ok() ? Value(salutations_.alias()) : Value();
        const Value addr(b_.alias());
        s.first = blanked(AdrConfigAnr1(key, sal, addr).toStr());
        s.second = blanked(AdrConfigAnr2(key, sal, addr).toStr());
        const std::string code = trimmed(field("LCODE"));
        s.country = code.empty() ? std::string() : blanked(LandSearch(code));
        return s;
    }
    std::string name() { return trimmed(field("NAME")); }

    // One data line of the current address, in Windows-1252.
    std::string dataLine()
    {
        // Each column ends with a tab and the last fixed value has none: two dictionary columns
        // give 2 + 2 = 4 tabs and five values, the same count as in header(). A change to one of
        // the two methods must be made in the other.
        std::string line;
        for (const WordColumn& c : columns_)
            line += wordValue(*wa_, c.pos) + "\t";
        const Salutation s = salutation();
        line += s.first + "\t" + s.second + "\t" + s.country;
        return xb::fromUtf8(line, xb::CodePage::CP1252);
    }
    // The header line, in code page 850.
    std::string header() const
    {
        std::string line;
        for (const WordColumn& c : columns_)
            line += c.pickName + "\t";
        return xb::fromUtf8(line + "Anrede1\tAnrede2\tLandbezeichnung", xb::CodePage::CP850);
    }

    // The data file of the records (the current one for none): header, then a line each, CR LF between.
    std::string dataFile(const std::vector<double>& records, const Value& progress)
    {
        std::string out = header();
        // The browse shares this work area, so its record number is kept and restored after the
        // loop.
        const uint32_t keep = wa_->recNo();
        auto add = [&] {
            if (progress.isObject())
                ZemDispDetails(Value("Übergabe der Daten : " + name()), progress);
            out += "\r\n" + dataLine();
        };
        if (records.empty()) {
            add();
        } else {
            // Marks outside 1 to lastRec are skipped: with 50 records, the marks 3, 0 and 51 give
            // one line, for record 3. A number listed twice gives two lines.
            for (double r : records)
                if (r >= 1 && r <= wa_->lastRec() && wa_->goTo(uint32_t(r)))
                    add();
            wa_->goTo(keep);
        }
        return out;
    }

private:
    // A field the table lacks gives NIL instead of an error, which trimmed() then turns into "".
    Value field(const char* name)
    {
        const int pos = wa_ ? wa_->fieldPos(name) : 0;
        return pos > 0 ? wa_->fieldGet(pos) : Value();
    }
    // Salutation and country texts do not pass through wordValue(), so the separators of the data
    // file are taken out of them here.
    static std::string blanked(std::string s)
    {
        std::replace_if(s.begin(), s.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
        return xb::trimBlanks(s);
    }

    XbpZemBrowse& b_;
    dbe::WorkArea* wa_;
    ShellTable salutations_;
    std::vector<WordColumn> columns_;
};

// Entries that are not numeric are dropped. An empty result means no serial letter to
// AdrStartWord, but the current record to dataFile().
std::vector<double> marksOf(XbpZemBrowse& b)
{
    std::vector<double> out;
    const Value marks = b.m(TB::MArkArrTb);
    if (marks.isArray())
        for (const Value& v : marks.asArray().items)
            if (v.isNumeric())
                out.push_back(v.asNum());
    return out;
}

// Writes bytes to path (replacing it); false after the error message 107 naming the file.
bool writeFile(const std::string& path, const std::string& bytes)
{
    QFile f(QString::fromStdString(path));
    // The written size is compared because a write can end short, and flush() brings out errors
    // still hidden in the buffer before success is reported.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size()) &&
        f.flush()) {
        f.close();
        return true;
    }
    // Closed before the removal, since Windows does not delete a file that is still open.
    f.close();
    QFile::remove(QString::fromStdString(path));
    MessShow("E", Value(kWriteError), false, false, Value(" " + path));
    return false;
}

// The template file: the path as given (relative to the working directory), else, for a bare file name,
// that name in the template folder.
QString templateFile(const std::string& given)
{
    std::string path = given;
    // With one kind of separator a single search finds any folder part. "forms\a.docx" becomes
    // "forms/a.docx" and is returned even if it does not exist, so the failure shows when the
    // template is opened; a bare "a.docx" missing from the working directory goes on to GenFname.
    std::replace(path.begin(), path.end(), '\\', '/');
    if (QFileInfo::exists(QString::fromStdString(path)) || path.find('/') != std::string::npos)
        return QString::fromStdString(path);
    return QString::fromStdString(GenFname(path, Value("V"), Value(" "), false, Value("")));
}

// A new file for the letter below the user's temporary folder: the template's name, the hour it was made,
// a number when that name is taken.
QString letterFile(const QString& templatePath, const QString& suffix)
{
    // The user name becomes a folder only if it passes as a plain folder name; otherwise the
    // letter goes directly into temp.
    const std::string user = xb::trimBlanks(ZemDef().getStr(ZD::User));
    const QString folder = QString::fromStdString(isPlainFolderName(user) ? "temp/" + user : std::string("temp"));
    QDir().mkpath(folder);
    const QString base = folder + "/" + QFileInfo(templatePath).completeBaseName() + "_" +
                         QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss");
    QString path = base + "." + suffix;
    // The time stamp resolves to one second, so a second letter from the same template within that
    // second gets "_2", the next "_3".
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = base + "_" + QString::number(n) + "." + suffix;
    return QFileInfo(path).absoluteFilePath();
}

}  // namespace

std::vector<WordColumn> wordColumns(const std::string& table, dbe::WorkArea& wa)
{
    std::vector<WordColumn> out;
    ShellTable dict(kDataDictionary, "WORDDICT", "S");
    dbe::WorkArea* d = dict.ok() ? dbe::areaByAlias(dict.alias()) : nullptr;
    const std::string name = xb::upperUtf8(xb::trimBlanks(table));
    // The key is padded to the full width of DBNAME, so a longer table name with the same
    // beginning does not match.
    if (!d || name.empty() || !dict.seek(Value(xb::padR(name, size_t(kDbnameWidth)))))
        return out;
    // Relies on the order keeping a table's rows together: the walk starts at the first one and
    // ends at another name or the end of the file.
    for (; !d->eof() && xb::upperUtf8(trimmed(dict.get("DBNAME"))) == name; d->skip(1)) {
        const std::string pick = trimmed(dict.get("PICKNAME"));
        // The loop header still skips to the next row after this continue.
        if (pick.empty())
            continue;
        const std::string field = xb::upperUtf8(trimmed(dict.get("FELDNAME")));
        // A row whose field is unknown is kept with position 0, so its placeholder is replaced by
        // empty text and its data column stays in place.
        out.push_back({pick, field, field.empty() ? 0 : wa.fieldPos(field)});
    }
    return out;
}

std::string wordValue(dbe::WorkArea& wa, int pos)
{
    if (pos <= 0)
        return {};
    const Value v = wa.fieldGet(pos);
    std::string text;
    if (v.isDate())
        text = v.asDate().empty() ? std::string() : xb::dtoc(v.asDate());
    else if (v.isNumeric())
        text = xb::xbStr(v);
    else if (v.isLogical())
        text = v.asBool() ? "J" : "N";
    else if (v.isString())
        text = v.asStr();
    // A tab or line break of a memo would break the data file's columns and lines.
    for (char& c : text)
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    // Also removes the leading blanks with which Str right-aligns numbers.
    return xb::trimBlanks(text);
}

void AdrStartWord(const Value& browseNr, const Value& templatePath)
{
    OXA_PROC("ADRSTARTWORD");
    auto b = XbpZemBrowse::of(Tbget(browseNr));
    if (!b)
        return;
    const std::vector<double> marks = marksOf(*b);
    // The question comes only when marks exist. The letter itself is filled from the current
    // address either way; a yes just adds the data file.
    const bool serial = !marks.empty() && Mess_Jn(Value(msg::SerialLetter));
    const Value progress = ZemDispMess(Value(kTitle), b->m(TB::DialogObj));
    ZemDispDetails(Value("Initialisierung... "), progress);
    // The destructor closes the progress line on every way out, including the early returns below.
    struct Closing {
        Value line;
        ~Closing() { ZemDispMessClose(line); }
    } closing{progress};

    LetterRun run(*b);
    if (!run.ok())
        return;
    const QString file = templateFile(trimmed(templatePath));
    auto letter = xb::office::TemplateDocument::open(file);
    if (!letter) {
        Mess(Value(msg::NoTemplate));
        return;
    }
    ZemDispDetails(Value("Einfügen der Daten : " + run.name()), progress);
    std::vector<std::pair<QString, QString>> values;
    auto add = [&values](const std::string& key, const std::string& value) {
        values.emplace_back(QString::fromStdString(key), QString::fromStdString(value));
    };
    add("<USER_NAME>", xb::trimBlanks(ZemDef().getStr(ZD::Iname)));
    add("<USER_ZEICHEN>", xb::trimBlanks(ZemDef().getStr(ZD::Izeichen)));
    add("<USER_EMAIL>", xb::trimBlanks(ZemDef().getStr(ZD::Email)));
    for (const WordColumn& c : run.columns())
        add("<" + c.pickName + ">", wordValue(run.area(), c.pos));
    // The data file's own columns fill a letter too: its merge fields are not attached.
    const Salutation s = run.salutation();
    add("<Anrede1>", s.first);
    add("<Anrede2>", s.second);
    add("<Landbezeichnung>", s.country);
    letter->replace(values);

    if (serial) {
        const std::string data = "temp/" + xb::trimBlanks(ZemDef().getStr(ZD::UserNr)) + ".txt";
        QDir().mkpath("temp");
        // If the old file cannot be deleted, a message appears and no new data is written, but the
        // letter is still saved and opened.
        if (QFileInfo::exists(QString::fromStdString(data)) && !QFile::remove(QString::fromStdString(data)))
            Mess(Value(msg::OldDataFile));
        else
            writeFile(data, run.dataFile(marks, progress));
    }

    const QString out = letterFile(file, letter->suffix());
    // The desktop is asked to open the letter only after a successful save; either failure ends in
    // the same message.
    if (!letter->save(out) || !xb::os::desktopOpen(xb::os::classifyLink(out.toStdString())))
        Mess(Value(msg::LetterNotWritten));
}

bool AdrWordDataFile(const Value& browseNr, const Value& path)
{
    OXA_PROC("ADRWORDDATAFILE");
    auto b = XbpZemBrowse::of(Tbget(browseNr));
    const std::string target = trimmed(path);
    if (!b || target.empty())
        return false;
    LetterRun run(*b);
    if (!run.ok())
        return false;
    // The NIL progress value is no object, so dataFile() shows no progress. The earlier returns of
    // false give no message of their own; writeFile() does.
    return writeFile(target, run.dataFile(marksOf(*b), Value()));
}

void registerAddressLetters()
{
    using xb::arg;
    xb::registerFunction("AdrStartWord", [](Args a) {
        AdrStartWord(arg(a, 0), arg(a, 1));
        return Value();
    });
    xb::registerFunction(clipprof::WordDataFile, [](Args a) { return Value(AdrWordDataFile(arg(a, 0), arg(a, 1))); });
}

}  // namespace w32::addresses
