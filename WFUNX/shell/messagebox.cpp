#include "WFUNX/shell/messagebox.h"

#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/quiettable.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/tablefiles.h"
#include "platform/macro/registry.h"
#include "platform/tools/files.h"
#include "platform/tools/format.h"
#include "platform/value/codepage.h"
#include "platform/value/hook.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/guithread.h"
#include "platform/xbp/stddialogs.h"

#include <QCoreApplication>

#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace zem {

using xb::Value;

namespace {

constexpr size_t kLineWidth = 79;
constexpr int kIdText = 2;
// Shown when the message table itself cannot be opened.
constexpr const char* kNoMessageTable = "Der Meldungstext kann nicht gelesen werden (Meldungstabelle nicht verfügbar).";

xb::Hook<int(const MessageBox&)> g_boxFn;

// One line of at most kLineWidth characters from the start of a paragraph; rest gets what follows.
std::string takeLine(std::string_view para, std::string_view& rest)
{
    size_t chars = xb::utf8Length(para);
    if (chars <= kLineWidth) {
        rest = {};
        return std::string(para);
    }
    size_t cut = xb::utf8Offset(para, kLineWidth);
    // Word wrap: break at the last blank that leaves the line within the width (a blank right after
    // the width counts too); a word longer than a line is cut.
    size_t blank = para.substr(0, cut + 1).find_last_of(' ');
    if (blank != std::string_view::npos && blank > 0) {
        rest = para.substr(blank + 1);
        return std::string(para.substr(0, blank));
    }
    rest = para.substr(cut);
    return std::string(para.substr(0, cut));
}

// The stamp of a file as stat gives it; zeros when it does not exist.
struct FileStamp {
    unsigned long long inode = 0;
    long long size = 0, seconds = 0, nanos = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp stampOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return {(unsigned long long)st.st_ino, (long long)st.st_size, (long long)st.st_mtim.tv_sec,
            (long long)st.st_mtim.tv_nsec};
}

// A file changed less than this ago may change again within the same tick of the file system's clock
// without its stamp moving: its records are read anew until it has settled.
constexpr long long kSettledSeconds = 2;
bool settled(const FileStamp& stamp)
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return stamp.seconds + kSettledSeconds < (long long)now.tv_sec;
}

// Records read from the message tables, kept while the table and its memo file are unchanged on disk: a
// run of postings asks the same questions hundreds of times, and an open of the table costs more than
// the question.
class MessageCache {
public:
    std::optional<MessageRecord> find(const std::string& path, int number, const FileStamp& table,
                                      const FileStamp& memo)
    {
        std::lock_guard lock(mutex_);
        Entry& e = tables_[path];
        if (!(e.table == table) || !(e.memo == memo)) {
            e = Entry{table, memo, {}};
            return std::nullopt;
        }
        const auto it = e.records.find(number);
        return it == e.records.end() ? std::nullopt : std::optional(it->second);
    }
    void keep(const std::string& path, int number, const FileStamp& table, const FileStamp& memo,
              const MessageRecord& rec)
    {
        std::lock_guard lock(mutex_);
        Entry& e = tables_[path];
        if (e.table == table && e.memo == memo)
            e.records[number] = rec;
    }

private:
    struct Entry {
        FileStamp table, memo;
        std::map<int, MessageRecord> records;
    };
    std::mutex mutex_;
    std::map<std::string, Entry> tables_;
};

MessageCache& messageCache()
{
    static MessageCache cache;
    return cache;
}

// The message table's files as GenFname names them (table and memo), found once per installation, client
// and language of the session: finding them looks for a client's or a language's own table, a scan of the
// system folder when there is none (most of a question's cost). A table put there while the program runs
// counts from its next start; an edited table is seen at once (its stamp), a removed one is looked for
// again. again: looked for anew.
struct MessageFiles {
    std::string path, table, memo;
};
MessageFiles messageFiles(const char* name, bool again)
{
    ZemDefClass& ctx = ZemDef();
    std::string key = name;
    for (const std::string& part : {ctx.getStr(ZD::PAth), ctx.getStr(ZD::AkSub), ctx.getStr(ZD::MAndNr),
                                    ctx.getStr(ZD::AkSprache), ctx.fsText(fs::DirSystem), ctx.fsText(fs::ExtTable)})
        key += '\n' + part;
    static std::mutex mutex;
    static std::map<std::string, MessageFiles> found;
    if (!again) {
        std::lock_guard lock(mutex);
        if (const auto it = found.find(key); it != found.end())
            return it->second;
    }
    MessageFiles f;
    f.path = GenFname(name, Value("S"), Value("D"));
    if (f.path.empty() || !xb::fileExists(f.path))
        return f;
    f.table = xb::dbe::resolveTableFile(f.path);
    f.memo = xb::dbe::memoFileFor(f.table, false);
    std::lock_guard lock(mutex);
    found[key] = f;
    return f;
}

}  // namespace

int plainMessageBox(const MessageBox& box)
{
    auto* app = QCoreApplication::instance();
    if (!app || !app->inherits("QApplication")) {
        std::fprintf(stderr, "%s: %s\n", box.heading.toStr().c_str(), box.text.c_str());
        return 0;
    }
    std::string text;
    for (char c : box.text)
        text += c == ';' ? '\n' : c;
    bool question = box.captions.size() > 1;
    int r = xb::xbp::msgBox(text, box.heading.toStr(), question ? xb::xbe::MB_YESNO : xb::xbe::MB_OK);
    if (question)
        return r == xb::xbe::MB_RET_YES ? 1 : r == xb::xbe::MB_RET_NO ? 2 : 0;
    return r == xb::xbe::MB_RET_OK ? 1 : 0;
}

MessageBoxFn setMessageBoxFn(MessageBoxFn fn) { return g_boxFn.set(std::move(fn)); }

namespace {
thread_local BeforeWaiting* t_beforeWaiting = nullptr;
}

BeforeWaiting::BeforeWaiting(std::function<void()> fn) : fn_(std::move(fn)), outer_(t_beforeWaiting)
{
    t_beforeWaiting = this;
}

BeforeWaiting::~BeforeWaiting() { t_beforeWaiting = outer_; }

void BeforeWaiting::notify()
{
    if (t_beforeWaiting && t_beforeWaiting->fn_)
        t_beforeWaiting->fn_();
}

namespace {
thread_local int t_boxesLater = 0;
thread_local std::vector<MessageBox> t_keptBoxes;
std::mutex g_beforeBoxMutex;
BeforeBox g_beforeBox;
}  // namespace

BoxesLater::BoxesLater() { ++t_boxesLater; }

BoxesLater::~BoxesLater()
{
    if (--t_boxesLater > 0)
        return;
    // Shown one by one: a box may keep others in turn (a later lock of its own).
    while (!t_keptBoxes.empty() && t_boxesLater == 0) {
        const MessageBox box = t_keptBoxes.front();
        t_keptBoxes.erase(t_keptBoxes.begin());
        showMessageBox(box);
        restoreFocus(box);
    }
}

BeforeBox setBeforeBox(BeforeBox fn)
{
    std::lock_guard lock(g_beforeBoxMutex);
    return std::exchange(g_beforeBox, std::move(fn));
}

int showMessageBox(const MessageBox& box)
{
    BeforeWaiting::notify();
    BeforeBox before;
    {
        std::lock_guard lock(g_beforeBoxMutex);
        before = g_beforeBox;
    }
    if (before)
        before();
    if (t_boxesLater > 0 && box.captions.size() <= 1) {
        t_keptBoxes.push_back(box);
        return 1;
    }
    MessageBoxFn fn = g_boxFn.get();
    // Widgets live on the GUI thread only: a worker waits there for the user's answer.
    return xb::xbp::onGuiResult([&] { return fn ? fn(box) : plainMessageBox(box); });
}

std::string MessBoxText(const std::string& text)
{
    std::string out;
    std::string_view all(text);
    size_t pos = 0;
    while (pos < all.size()) {
        // CR LF, a lone CR (put after each element of an array message) and LF end a line.
        size_t end = all.find_first_of("\r\n", pos);
        std::string_view para = all.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        if (end == std::string_view::npos)
            pos = all.size();
        else
            pos = end + (all.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        do {
            std::string_view rest;
            out += xb::padR(takeLine(para, rest), kLineWidth) + ";";
            para = rest;
        } while (!para.empty());
    }
    return out;
}

MessageRecord MessLookup(const std::string& type, int number)
{
    MessageRecord rec;
    rec.heading = Value(" ");
    bool error = xb::upperAscii(type) == "E";
    const char* name = error ? "Error" : "Message";
    // A missing or damaged table is shown as the fallback text, not reported: that report would be a
    // message from the same table.
    MessageFiles files = messageFiles(name, false);
    FileStamp tableStamp = stampOf(files.table);
    if (tableStamp.inode == 0) {
        files = messageFiles(name, true);
        tableStamp = stampOf(files.table);
    }
    if (tableStamp.inode == 0) {
        rec.text = kNoMessageTable;
        return rec;
    }
    const std::string& path = files.path;
    const FileStamp memoStamp = stampOf(files.memo);
    const bool keepable = settled(tableStamp) && settled(memoStamp);
    if (keepable) {
        if (auto kept = messageCache().find(path, number, tableStamp, memoStamp))
            return *kept;
    }
    QuietTable table(name, error ? "A_EF" : "A_ME", "S");
    if (!table.ok()) {
        rec.text = kNoMessageTable;
        return rec;
    }
    if (number > 0 && table.go(uint32_t(number))) {
        std::string heading = " " + xb::trimBlanks(table.get("MESSKOPF").toStr());
        if (xb::upperAscii(heading) == " OHNE")
            rec.heading = Value();
        else
            rec.heading = Value(xb::trimBlanks(heading).empty() ? std::string(" Bitte beachten Sie") : heading);
        rec.text = xb::trimBlanks(table.get("MESSTEXT").toStr());
        if (rec.text.empty())
            rec.text = table.get("MESSMEMO").toStr();
    }
    if (keepable)
        messageCache().keep(path, number, tableStamp, memoStamp, rec);
    return rec;
}

MessageBox numberedBox(const std::string& type, const Value& message, bool yesNo, const Value& value)
{
    MessageBox box;
    box.owner = xb::callIfRegistered("SetAppFocus");
    Value heading(" ");
    std::string text;
    box.id = kIdText;
    if (message.isNumeric()) {
        box.id = int(message.asNum());
        MessageRecord rec = MessLookup(type, box.id);
        heading = rec.heading;
        text = rec.text;
    } else if (message.isString()) {
        heading = Value("");
        text = xb::trimBlanks(message.asStr());
    } else if (message.isArray()) {
        heading = Value("");
        for (const Value& line : message.asArray().items)
            text += line.toStr() + "\r";
    }

    if (value.isString()) {
        size_t at = text.find("&MSG&");
        if (at != std::string::npos) {
            // The value stands apart from the words beside it: a blank goes in on each side, except where
            // the text has one already or a sign that takes none ("Wert &MSG& ist", "(&MSG&)", "&MSG&.").
            const size_t after = at + 5;
            const bool before = at > 0 && std::string_view(" \n\r(\"").find(text[at - 1]) == std::string_view::npos;
            const bool behind = after < text.size() &&
                                std::string_view(" \n\r.,;:!?)\"").find(text[after]) == std::string_view::npos;
            text.replace(at, 5, (before ? " " : "") + xb::trimBlanks(value.asStr()) + (behind ? " " : ""));
        }
    }
    box.text = MessBoxText(text);

    if (ZemDef().getBool(ZD::IsAdmin) && message.isNumeric()) {
        std::string number = xb::xbStr(message.asNum(), 5, 0);
        heading = Value(heading.isNil() ? number : number + " " + heading.toStr());
    }
    box.heading = heading;
    if (yesNo) {
        box.captions = {"Ja", "Nein"};
        box.icon = msgicon::Question;
        box.hotKeys = "JN";
    } else {
        box.captions = {" OK "};
        box.icon = msgicon::Information;
    }
    return box;
}

void restoreFocus(const MessageBox& box)
{
    if (box.owner.isObject()) {
        Value window = box.owner;
        xb::callIfRegistered("SetAppFocus", xb::Args(&window, 1));
    }
}

}  // namespace zem
