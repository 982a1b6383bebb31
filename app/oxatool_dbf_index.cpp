// oxatool dbf subcommands for the orders of a table: tags, walk, seek, index, reindex, and the tag
// part of check.
#include "app/oxatool_dbf_index.h"

#include "WFUNX/dictionary/dictionary.h"
#include "WFUNX/shell/tableopen.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/enginenote.h"
#include "platform/dbe/fileswap.h"
#include "platform/dbe/filterplan.h"
#include "platform/dbe/order.h"
#include "platform/dbe/tablefiles.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/error.h"
#include "platform/macro/macro.h"
#include "platform/tools/files.h"
#include "platform/tools/tools.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace oxatool {

namespace {

using namespace xb;
using namespace xb::dbe;

// Runs at the start of every withTable call, before the table is opened, so no subcommand has to
// register anything itself.
void setUp()
{
    dbeSys();
    registerToolsFunctions();
    registerOrderFunctions();
}

// Runs body with the table open; an error raised on the way is printed and gives status 1. A repair
// open takes the table without its index when that cannot be read.
template <class Body>
int withTable(const char* cmd, const std::string& file, bool exclusive, Body body, bool repair = false)
{
    setUp();
    // The flag is set outside the table's open and tells it whether an unreadable index may be
    // passed over. It is set back to false after the close, so a later open in the same process is
    // strict again.
    setRepairOpen(repair);
    // Stands for every way out that does not reach the end of body: a table that stays in use, or
    // an error raised while opening.
    int status = 1;
    Value outcome = sequence(
        [&] {
            // Alone, the table is asked of a station that keeps it lingering, which lets it go within a moment.
            zem::RetryBudget budget{Value(kAloneTries)};
            // The lambda makes one try. It reports a conflict only when the open failed and NetErr
            // is set, which tells a sharing conflict apart from other failures.
            if (!zem::tryOpen(resolveTableFile(file), budget, exclusive, [&](bool& conflict) {
                    const bool opened = DbUseArea(true, "FOXCDX", file, {}, !exclusive, false);
                    conflict = !opened && NetErr();
                    return opened;
                })) {
                std::fprintf(stderr, "oxatool dbf %s: %s is in use\n", cmd, file.c_str());
                return Value();
            }
            // The area just opened is the current one. What body returns becomes the exit status
            // of the subcommand.
            status = body(*current(), OrderLayer::ensure(*current()));
            return Value();
        },
        [&](const Value& v) {
            // A raised value need not be an error object; anything else is printed with this plain
            // word.
            std::string text = "failed";
            if (v.isObject())
                if (auto e = std::dynamic_pointer_cast<ErrorObject>(v.asObject()))
                    text = e->message();
            std::fprintf(stderr, "oxatool dbf %s: %s\n", cmd, text.c_str());
            status = 1;
            return Value();
        });
    (void)outcome;
    // Reached after success and after a raised error alike, since the handler above returns
    // normally. Body must not keep references to the area or its orders beyond this point.
    DbCloseAll();
    setRepairOpen(false);
    return status;
}

// The area's last failure (a damaged order reports through it), printed; status 1 when there is one.
int reported(const char* cmd, WorkArea& wa)
{
    if (!wa.lastError())
        return 0;
    std::fprintf(stderr, "oxatool dbf %s: %s\n", cmd, wa.lastError()->message().c_str());
    return 1;
}

// Status 2 means the command line was wrong; 1 is left for failures of the work itself.
int usage(const char* text)
{
    std::fprintf(stderr, "usage: oxatool dbf %s\n", text);
    return 2;
}

// Makes the named tag the controlling order. True means the focus really changed to it and the
// area holds no error; on false a message has already been printed, so callers just return 1.
bool focusTag(OrderLayer& l, WorkArea& wa, const char* cmd, const std::string& tag)
{
    // Orders are numbered from 1, which leaves 0 free for an unknown name.
    int n = l.orderByName(tag);
    if (n == 0) {
        std::fprintf(stderr, "oxatool dbf %s: no tag %s\n", cmd, tag.c_str());
        return false;
    }
    // Choosing an order walks to the record: a damaged index shows already.
    if (l.setFocus(wa, n) && l.focus() == n)
        return reported(cmd, wa) == 0;
    // The general message is printed only when the area has no error of its own, so the user gets
    // one reason and not two.
    if (!reported(cmd, wa))
        std::fprintf(stderr, "oxatool dbf %s: tag %s cannot be used\n", cmd, tag.c_str());
    return false;
}

// A typed seek value: numbers and dates as the tag's key type asks (dates as YYYYMMDD or dd.mm.yyyy).
bool seekValue(KeyType type, const std::string& text, Value& out)
{
    switch (type) {
    case KeyType::Character: out = Value(text); return true;
    // Only the first letter counts: "yes" gives true, "no" gives false. The test for empty text is
    // needed because strchr also finds the terminating zero, so an empty text would otherwise
    // count as true.
    case KeyType::Logical: out = Value(!text.empty() && std::strchr("TtYy", text[0])); return true;
    case KeyType::Numeric: {
        char* end = nullptr;
        double d = std::strtod(text.c_str(), &end);
        out = Value(d);
        // strtod stops at the first character it cannot use, so "12.5" passes and "12x" is
        // refused. Empty text ends at once on the zero and needs its own test.
        return end && *end == '\0' && !text.empty();
    }
    case KeyType::Date: {
        int d, m, y;
        // "31.12.2024" yields three numbers and is read as day, month, year. "20241231" is
        // swallowed by the first %d, finds no dot, and so goes to fromDtos.
        if (std::sscanf(text.c_str(), "%d.%d.%d", &d, &m, &y) == 3)
            out = Value(Date::fromYmd(y, m, d));
        else
            out = Value(Date::fromDtos(text));
        return true;
    }
    }
    return false;
}

}  // namespace

int dbfTags(int argc, char** argv)
{
    if (argc != 1)
        return usage("tags FILE");
    return withTable("tags", argv[0], false, [](WorkArea&, OrderLayer& l) {
        for (int n = 1; n <= l.orderCount(); ++n) {
            std::string flags;
            if (l.unique(n))
                flags += " unique";
            if (l.descending(n))
                flags += " descending";
            // Each flag is added with a leading blank, and the + 1 drops the first one: " unique
            // descending" prints as "unique descending". The "-" keeps the column filled when
            // there are no flags.
            std::printf("%d\t%s\t%s\t%s\t%s\t%s\n", n, l.orderName(n).c_str(), l.keyText(n).c_str(),
                        l.forText(n).c_str(), flags.empty() ? "-" : flags.c_str() + 1, l.bagName(n).c_str());
        }
        return 0;
    });
}

int dbfWalk(int argc, char** argv)
{
    std::vector<std::string> pos;
    std::string filter;
    for (int i = 0; i < argc; ++i) {
        // A --filter at the very end has no value and falls to the positional arguments, so "FILE
        // TAG --filter" counts three of them and shows the usage.
        if (std::strcmp(argv[i], "--filter") == 0 && i + 1 < argc)
            filter = argv[++i];
        else
            pos.push_back(argv[i]);
    }
    if (pos.size() != 2)
        return usage("walk FILE TAG [--filter EXPR]");
    const std::string tag = pos[1];
    return withTable("walk", pos[0], false, [&](WorkArea& wa, OrderLayer& l) {
        if (!focusTag(l, wa, "walk", tag))
            return 1;
        // Deleted records are walked too, so the output shows what the tag holds and not just the
        // live records.
        setDeletedHidden(false);
        if (!filter.empty()) {
            CompileResult c = compileText(filter);
            if (!c.ok()) {
                std::fprintf(stderr, "oxatool dbf walk: the filter does not compile: %s\n", c.error->message().c_str());
                return 2;
            }
            wa.setFilter(c.block, filter);
        }
        // Taken after the tag was chosen, because choosing it may already read records; the
        // difference printed below covers the walk alone.
        const uint64_t before = wa.recordsRead();
        uint32_t shown = 0;
        // The end of the file is tested before ok, so an error that comes with the last move
        // leaves the loop and is caught by the final call to reported.
        for (bool ok = wa.goTop(); !wa.eof(); ok = wa.skip(1)) {
            if (!ok)
                return reported("walk", wa);
            std::printf("%u\n", wa.recNo());
            ++shown;
        }
        if (!filter.empty()) {
            // Record numbers go to stdout and this summary to stderr, so the list can be piped on
            // unmixed. Without a plan each record was tested; a plan that is not covered leaves
            // part of the filter to the records.
            const FilterPlan* plan = wa.filterPlan();
            std::fprintf(stderr, "%u records shown, %llu read; the filter is answered %s\n", shown,
                         (unsigned long long)(wa.recordsRead() - before),
                         !plan ? "record by record" : plan->covered() ? "from the tags" : "partly from the tags");
        }
        return reported("walk", wa);
    });
}

int dbfSeek(int argc, char** argv)
{
    std::vector<std::string> pos;
    bool soft = false, last = false;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--soft") == 0)
            soft = true;
        else if (std::strcmp(argv[i], "--last") == 0)
            last = true;
        else
            pos.push_back(argv[i]);
    }
    if (pos.size() != 3)
        return usage("seek FILE TAG VALUE [--soft] [--last]");
    return withTable("seek", pos[0], false, [&](WorkArea& wa, OrderLayer& l) {
        if (!focusTag(l, wa, "seek", pos[1]))
            return 1;
        Value v;
        // focusTag has set the focus, so the key type asked here is that of the named tag. A text
        // that does not fit it counts as a wrong argument, hence status 2.
        if (!seekValue(l.keyType(l.focus()), pos[2], v)) {
            std::fprintf(stderr, "oxatool dbf seek: \"%s\" is no value for tag %s\n", pos[2].c_str(), pos[1].c_str());
            return 2;
        }
        if (!wa.seek(v, soft, last))
            return reported("seek", wa);
        // Counting the key's place walks the leaves to its left: a damaged index shows there too.
        const uint32_t keyNo = l.keyNo(wa);
        if (reported("seek", wa))
            return 1;
        // Printed only once both the seek and the count went through, so a script never sees half
        // a result.
        std::printf("found %s\neof %s\nrecno %u\nkeyno %u\n", wa.found() ? "T" : "F", wa.eof() ? "T" : "F",
                    wa.recNo(), keyNo);
        return 0;
    });
}

int dbfIndex(int argc, char** argv)
{
    std::vector<std::string> pos;
    OrderCreateSpec orderDef;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--for") == 0 && i + 1 < argc)
            orderDef.forText = argv[++i];
        else if (std::strcmp(argv[i], "--descending") == 0)
            orderDef.descending = true;
        else if (std::strcmp(argv[i], "--unique") == 0)
            orderDef.unique = true;
        else
            pos.push_back(argv[i]);
    }
    if (pos.size() != 3)
        return usage("index FILE TAG KEY [--for TEXT] [--descending] [--unique]");
    orderDef.tag = pos[1];
    orderDef.keyText = pos[2];
    return withTable("index", pos[0], false, [&](WorkArea& wa, OrderLayer& l) {
        // A failed create leaves its reason in the order layer, not in the area, so reported is
        // not used here.
        if (!l.create(wa, orderDef)) {
            std::fprintf(stderr, "oxatool dbf index: %s\n", l.error()->message().c_str());
            return 1;
        }
        // The order just created is read through the focus, which gives its name.
        std::printf("tag %s: %u keys\n", l.orderName(l.focus()).c_str(), l.keyCount(wa));
        return 0;
    });
}

namespace {

// The tags the data dictionary of an installation (DIR/Dstrucd or DIR/Dstrucs) gives the table, in
// dictionary order. The dictionary is read record by record: its own index may be what is damaged.
bool dictionaryTags(const std::string& dir, const std::string& table, std::vector<zem::DictTag>& tags,
                    std::string& why)
{
    const std::string name = aliasFromPath(table);
    // The second dictionary is consulted only when the first is absent or does not describe the
    // table.
    for (const char* dict : {zem::kDataDictionary, zem::kSystemDictionary}) {
        std::string path = resolveTableFile(dir + "/" + dict);
        if (!fileExists(path))
            continue;
        ErrorRef err;
        auto wa = WorkArea::open({path, "", true, true}, err);
        if (!wa) {
            why = err ? err->message() : path + ": cannot open";
            return false;
        }
        bool described = false;
        Value v;
        auto text = [&](const char* field) {
            // A field that is missing, unreadable or not text reads as empty, so such a record
            // simply matches nothing.
            int pos = wa->fieldPos(field);
            std::string t = pos && wa->fieldGet(pos, v) && v.isString() ? v.asStr() : std::string();
            return xb::trimBlanks(t);
        };
        for (bool ok = wa->goTo(1); ok && !wa->eof(); ok = wa->skip(1)) {
            if (wa->deleted() || upperAscii(text("DBNAME")) != name)
                continue;
            std::string gen = upperAscii(text("GEN"));
            // The "@" record is what describes the table and "I" records give its tags. A table
            // with "@" but no "I" is therefore a success with an empty list.
            described = described || gen == "@";
            if (gen == "I")
                tags.push_back({text("INDNAME"), text("INDEXKEY"), text("BEZEICH")});
        }
        if (described)
            return true;
    }
    // No dictionary in the folder at all: most likely the installation's folder was given instead of the
    // one that holds the dictionary.
    bool any = false;
    // Looks again for either file to tell two failures apart: a dictionary that does not know the
    // table, and a folder without any dictionary.
    for (const char* dict : {zem::kDataDictionary, zem::kSystemDictionary})
        any = any || fileExists(resolveTableFile(dir + "/" + dict));
    if (any) {
        why = "the data dictionary in " + dir + " does not describe " + name;
        return false;
    }
    why = dir + " holds no data dictionary (" + std::string(zem::kDataDictionary) + " or " + zem::kSystemDictionary +
          "): give the folder that holds it";
    // The first spelling under which a dictionary is found is added to the message as a hint; the
    // result is still a failure.
    for (const char* sub : {"SYSTEM", "system", "System"})
        if (fileExists(resolveTableFile(dir + "/" + sub + "/" + zem::kDataDictionary))) {
            why += ", here " + dir + "/" + sub;
            break;
        }
    return false;
}

// Builds the dictionary's tags beside the table and puts the new index in the place of the old one.
int reindexFromDictionary(WorkArea& wa, OrderLayer& l, const std::string& dir)
{
    std::vector<zem::DictTag> tags;
    std::string why;
    // The tags are looked up before anything is touched, so a wrong folder leaves table and index
    // as they were.
    if (!dictionaryTags(dir, wa.path(), tags, why)) {
        std::fprintf(stderr, "oxatool dbf reindex: %s\n", why.c_str());
        return 1;
    }
    std::string path = wa.path();
    size_t dot = path.rfind('.');
    // The index takes the table's base name, and the case of its extension follows the first
    // letter of the table's: "KUNDEN.DBF" gives "KUNDEN.CDX", "kunden.dbf" gives "kunden.cdx".
    std::string target = xb::resolvePath(path.substr(0, dot) + (path.substr(dot + 1, 1) == "D" ? ".CDX" : ".cdx"));
    // The work file lies in the same folder as the target, since rename cannot move a file across
    // file systems.
    std::string work = target + ".reindex";
    // Drops the orders of the old index from the layer, so that the count taken after the loop
    // covers the new tags only.
    l.clearBags();
    int fd = createWorkFile(work, why);
    if (fd < 0 || !CdxFile::create(work, true, wa.codePage(), why, fd)) {
        std::fprintf(stderr, "oxatool dbf reindex: %s\n", why.c_str());
        // The work file is removed only if it was created here; when createWorkFile failed, a file
        // of that name is not ours to delete.
        if (fd >= 0)
            ::unlink(work.c_str());
        return 1;
    }
    for (const zem::DictTag& t : tags) {
        OrderCreateSpec order;
        order.bag = work;
        order.tag = t.name;
        order.keyText = t.key;
        // One failing tag gives up the whole rebuild. The old index file has not been replaced yet
        // and stays in place.
        if (!l.create(wa, order)) {
            std::fprintf(stderr, "oxatool dbf reindex: tag %s (%s): %s\n", t.name.c_str(), t.key.c_str(),
                         l.error()->message().c_str());
            l.clearBags();
            ::unlink(work.c_str());
            return 1;
        }
    }
    // Must be read before clearBags, which empties the layer.
    int count = l.orderCount();
    l.clearBags();
    // The new file takes over the permissions of the old one before the rename, so the index never
    // appears under its name with other rights.
    keepModeOf(target, work);
    if (::rename(work.c_str(), target.c_str()) != 0) {
        std::fprintf(stderr, "oxatool dbf reindex: cannot replace %s: %s\n", target.c_str(), std::strerror(errno));
        ::unlink(work.c_str());
        return 1;
    }
    // The table's flag is written last, once the index it announces is in place. If this write
    // fails, the status is 1 although the new index has already replaced the old.
    if (!wa.structuralIndexFlag() && !wa.setStructuralIndexFlag(true)) {
        std::fprintf(stderr, "oxatool dbf reindex: the index flag of the table cannot be written\n");
        return 1;
    }
    std::printf("%d tags rebuilt\n", count);
    return 0;
}

}  // namespace

int dbfReindex(int argc, char** argv)
{
    std::string dictDir, file;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--from-dictionary") == 0 && i + 1 < argc)
            dictDir = argv[++i];
        else if (file.empty())
            file = argv[i];
        else
            return usage("reindex FILE [--from-dictionary DIR]");
    }
    if (file.empty())
        return usage("reindex FILE [--from-dictionary DIR]");
    // Opened exclusively, as the index is rewritten under the table, and as a repair open, so that
    // an unreadable index does not keep the table from opening.
    return withTable(
        "reindex", file, true,
        [&](WorkArea& wa, OrderLayer& l) {
            // This way comes before the test for an open failure because it takes the tags from
            // the dictionary and does not need the old index.
            if (!dictDir.empty())
                return reindexFromDictionary(wa, l, dictDir);
            // A rebuild in place starts from the orders already open. When the index could not be
            // read there are none to go by, so the user is pointed to the dictionary.
            if (l.openFailure()) {
                std::fprintf(stderr,
                             "oxatool dbf reindex: %s\noxatool dbf reindex: the tags can be rebuilt from the data "
                             "dictionary: oxatool dbf reindex FILE --from-dictionary DIR\n",
                             l.openFailure()->message().c_str());
                return 1;
            }
            if (!l.rebuild(wa)) {
                std::fprintf(stderr, "oxatool dbf reindex: %s\n", l.error()->message().c_str());
                return 1;
            }
            std::printf("%d tags rebuilt\n", l.orderCount());
            return 0;
        },
        true);
}

int dbfCheckTags(const std::string& file)
{
    // An index the open rebuilt (a kill or a power cut left it behind its table) is no fault any more, but
    // the report says so.
    setEngineNoteHook([](const std::string& text) { std::printf("%s\n", text.c_str()); });
    struct Unhook {
        // Clears the hook on every way out of the function, including an exception.
        ~Unhook() { setEngineNoteHook(nullptr); }
    } unhook;
    return withTable("check", file, false, [](WorkArea& wa, OrderLayer& l) {
        std::vector<std::string> faults;
        l.verify(wa, faults);
        for (auto& f : faults)
            std::printf("%s\n", f.c_str());
        if (faults.empty())
            std::printf("%d tags: no fault\n", l.orderCount());
        return faults.empty() ? 0 : 1;
    });
}

}  // namespace oxatool
