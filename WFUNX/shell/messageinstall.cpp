/*
 * Turns a list of numbered message texts into two tables whose record number is the message
 * number. The text source is parsed completely into memory first, so a malformed line stops an
 * installation before a table is touched. From there one path creates both tables anew and fills
 * them in a private work area, while the other opens existing tables shared and rewrites just the
 * records that differ, each under its own lock. Both paths split the list by table letter, handle
 * "Message" before "Error", and put a text too long for the character field into the memo.
 */
#include "WFUNX/shell/messageinstall.h"

#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/genfname.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/guarded.h"
#include "platform/value/codepage.h"
#include "platform/value/text.h"

#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace zem {

using xb::Value;
namespace dbe = xb::dbe;

namespace {

// A longer heading is refused by the parser, never cut.
constexpr size_t kHeadingWidth = 60;
// A longer text is no error: it moves to MESSMEMO and MESSTEXT stays empty.
constexpr size_t kTextWidth = 254;
// The highest record number the tables are built to; a typo must not create millions of records.
constexpr int kMaxNumber = 9999;

// Record number and message number must agree, so gaps are filled with blank records: texts 3 and
// 5 give five records, with 1, 2 and 4 empty. An empty list still creates the table, without
// records.
bool buildTable(const std::string& name, const std::vector<const MessageText*>& texts, std::string* error)
{
    int last = 0;
    std::map<int, const MessageText*> byNumber;
    for (auto* t : texts) {
        byNumber[t->number] = t;
        last = std::max(last, t->number);
    }
    std::string path = GenFname(name, Value("S"), Value("D"));
    bool ok = xb::runGuarded([&] {
        if (!dbe::DbCreate(path, messageTableStructure()))
            return false;
        // Remembered before the new area is opened, so that the caller's area can be selected
        // again at the end.
        int previous = dbe::Select();
        if (!dbe::DbUseArea(true, "", path, "MESSINST", false, false))
            return false;
        bool written = true;
        for (int n = 1; n <= last && written; ++n) {
            written = dbe::DbAppend();
            auto it = byNumber.find(n);
            // An unlisted number keeps its blank record; a failed append ends the loop, yet the
            // area is still closed below.
            if (!written || it == byNumber.end())
                continue;
            dbe::FieldPut("MESSKOPF", Value(it->second->heading));
            if (xb::utf8Length(it->second->text) <= kTextWidth)
                dbe::FieldPut("MESSTEXT", Value(it->second->text));
            else
                dbe::FieldPut("MESSMEMO", Value(it->second->text));
        }
        dbe::DbCommit();
        dbe::DbCloseArea();
        dbe::DbSelectArea(previous);
        return written;
    });
    if (!ok && error)
        *error = path + ": the table cannot be created";
    return ok;
}

}  // namespace

dbe::Structure messageTableStructure()
{
    return {{"MESSKOPF", 'C', int(kHeadingWidth), 0}, {"MESSTEXT", 'C', int(kTextWidth), 0}, {"MESSMEMO", 'M', 10, 0}};
}

// Stops at the first bad line; messages read before it stay in out, so a caller must not use out
// after false. A message with an empty text is accepted.
bool parseMessageTexts(const std::string& content, std::vector<MessageText>& out, std::string* error)
{
    std::istringstream in(content);
    std::string line;
    std::set<std::pair<char, int>> seen;
    int lineNo = 0;
    auto fail = [&](const std::string& why) {
        if (error)
            *error = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        std::string t = std::string(xb::trimSpace(line));
        if (t.empty() || t[0] == '#')
            continue;
        size_t bar1 = t.find('|');
        // With no first bar the second is "not found" too, so one check covers both cases.
        size_t bar2 = bar1 == std::string::npos ? bar1 : t.find('|', bar1 + 1);
        if (bar2 == std::string::npos)
            return fail("expected \"TABLE NUMBER | heading | text\"");
        std::istringstream key(t.substr(0, bar1));
        std::string table, number, extra;
        key >> table >> number >> extra;
        if (table != "M" && table != "E")
            return fail("the table is M or E, not \"" + table + "\"");
        // The order matters: digits only and at most four of them are checked before stoi, which
        // would throw on an empty or huge number. "0012" passes as 12, "00012" does not.
        if (number.empty() || !extra.empty() || number.find_first_not_of("0123456789") != std::string::npos ||
            number.size() > 4 || std::stoi(number) < 1 || std::stoi(number) > kMaxNumber)
            return fail("the message number must be 1 to " + std::to_string(kMaxNumber));
        MessageText m;
        m.table = table[0];
        m.number = std::stoi(number);
        m.heading = std::string(xb::trimSpace(t.substr(bar1 + 1, bar2 - bar1 - 1)));
        m.text = std::string(xb::trimSpace(t.substr(bar2 + 1)));
        if (m.text.find('|') != std::string::npos)
            return fail("a text cannot hold \"|\"");
        // "\n" in the file starts a new line of the box, so a question can break between its sentences.
        for (size_t at = m.text.find("\\n"); at != std::string::npos; at = m.text.find("\\n", at + 2))
            m.text.replace(at, 2, "\r\n");
        if (xb::utf8Length(m.heading) > kHeadingWidth)
            return fail("the heading is longer than " + std::to_string(kHeadingWidth) + " characters");
        // Compared as parsed numbers, so "M 12" and "M 012" are duplicates, while "M 12" and "E
        // 12" are not.
        if (!seen.insert({m.table, m.number}).second)
            return fail("message " + table + " " + number + " is listed twice");
        out.push_back(std::move(m));
    }
    return true;
}

bool MessageInstall(const std::string& sourceFile, std::string* error)
{
    std::ifstream in(sourceFile, std::ios::binary);
    if (!in) {
        if (error)
            *error = sourceFile + ": cannot be read";
        return false;
    }
    std::stringstream content;
    content << in.rdbuf();
    std::vector<MessageText> texts;
    if (!parseMessageTexts(content.str(), texts, error)) {
        if (error)
            *error = sourceFile + ", " + *error;
        return false;
    }
    // These point into texts, which must stay unchanged until both tables are built.
    std::vector<const MessageText*> messages, errors;
    for (auto& t : texts)
        (t.table == 'E' ? errors : messages).push_back(&t);
    return buildTable("Message", messages, error) && buildTable("Error", errors, error);
}

namespace {

// Adds to changed and never resets it. A table without listed texts is not even opened, so it need
// not exist.
bool updateTable(const std::string& name, const std::vector<const MessageText*>& texts, int& changed, std::string& why)
{
    if (texts.empty())
        return true;
    const std::string path = GenFname(name, Value("S"), Value("D"));
    xb::ErrorRef err;
    bool share = false;
    auto wa = dbe::WorkArea::open({path, "", true, false}, err, &share);
    if (!wa) {
        why = path + (share ? ": in Benutzung" : ": " + (err ? err->message() : std::string("nicht zu öffnen")));
        return false;
    }
    const int heading = wa->fieldPos("MESSKOPF"), text = wa->fieldPos("MESSTEXT"), memo = wa->fieldPos("MESSMEMO");
    if (!heading || !text || !memo) {
        why = path + ": keine Meldungstabelle";
        return false;
    }
    // The reason is put together before the rollback and the unlock.
    auto fail = [&](const std::string& what) {
        why = path + ": " + what + (wa->lastError() ? " (" + wa->lastError()->message() + ")" : std::string());
        wa->rollback();
        wa->unlock();
        return false;
    };
    for (const MessageText* t : texts) {
        const uint32_t n = uint32_t(t->number);
        // Appends blank records up to the wanted number, giving up each lock at once: with 10
        // records, message 13 adds 11, 12 and 13. The count is read again each round, as other
        // stations may append too.
        while (wa->lastRec() < n)
            if (!wa->append() || !wa->commit() || !wa->unlock())
                return fail("Satz " + std::to_string(wa->lastRec() + 1) + " nicht angefügt");
        if (!wa->goTo(n))
            return fail("Satz " + std::to_string(n) + " nicht lesbar");
        // Both fields get a value, one of them empty; a text shortened from 300 to 100 characters
        // would otherwise leave its old memo behind.
        const bool inMemo = xb::utf8Length(t->text) > kTextWidth;
        const std::string wantedText = inMemo ? std::string() : t->text;
        const std::string wantedMemo = inMemo ? t->text : std::string();
        // Fields come back padded with blanks, hence the trimming. Equal records are neither
        // locked nor counted, so repeating an update writes nothing.
        if (xb::trimBlanks(wa->fieldGet(heading).toStr()) == t->heading &&
            xb::trimBlanks(wa->fieldGet(text).toStr()) == wantedText && wa->fieldGet(memo).toStr() == wantedMemo)
            continue;
        if (!wa->rlock())
            return fail("Meldung " + std::to_string(n) + " ist gesperrt");
        // All three fields change under one lock and are committed before it is released.
        if (!wa->fieldPut(heading, Value(t->heading)) || !wa->fieldPut(text, Value(wantedText)) ||
            !wa->fieldPut(memo, Value(wantedMemo)) || !wa->commit() || !wa->unlock())
            return fail("Meldung " + std::to_string(n) + " nicht geschrieben");
        ++changed;
    }
    return true;
}

}  // namespace

// The caller sets changed to its starting value. When "Message" fails, "Error" is not tried.
bool MessageUpdate(const std::vector<MessageText>& texts, int& changed, std::string* error)
{
    std::vector<const MessageText*> messages, errors;
    for (const MessageText& t : texts)
        (t.table == 'E' ? errors : messages).push_back(&t);
    std::string why;
    if (updateTable("Message", messages, changed, why) && updateTable("Error", errors, changed, why))
        return true;
    if (error)
        *error = why;
    return false;
}

}  // namespace zem
