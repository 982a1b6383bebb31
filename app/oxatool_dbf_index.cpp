// oxatool dbf subcommands for the orders of a table: tags, walk, seek, index, reindex, and the tag
// part of check.
#include "app/oxatool_dbf_index.h"

#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/error.h"
#include "platform/tools/tools.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace oxatool {

namespace {

using namespace xb;
using namespace xb::dbe;

void setUp()
{
    dbeSys();
    registerToolsFunctions();
    registerOrderFunctions();
}

// Runs body with the table open; an error raised on the way is printed and gives status 1.
template <class Body>
int withTable(const char* cmd, const std::string& file, bool exclusive, Body body)
{
    setUp();
    int status = 1;
    Value outcome = sequence(
        [&] {
            if (!DbUseArea(true, "FOXCDX", file, {}, !exclusive, false)) {
                std::fprintf(stderr, "oxatool dbf %s: %s is in use\n", cmd, file.c_str());
                return Value();
            }
            status = body(*current(), OrderLayer::ensure(*current()));
            return Value();
        },
        [&](const Value& v) {
            std::string text = "failed";
            if (v.isObject())
                if (auto e = std::dynamic_pointer_cast<ErrorObject>(v.asObject()))
                    text = e->message();
            std::fprintf(stderr, "oxatool dbf %s: %s\n", cmd, text.c_str());
            status = 1;
            return Value();
        });
    (void)outcome;
    DbCloseAll();
    return status;
}

int usage(const char* text)
{
    std::fprintf(stderr, "usage: oxatool dbf %s\n", text);
    return 2;
}

bool focusTag(OrderLayer& l, WorkArea& wa, const char* cmd, const std::string& tag)
{
    int n = l.orderByName(tag);
    if (n == 0) {
        std::fprintf(stderr, "oxatool dbf %s: no tag %s\n", cmd, tag.c_str());
        return false;
    }
    return l.setFocus(wa, n);
}

int tags(int argc, char** argv)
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
            std::printf("%d\t%s\t%s\t%s\t%s\t%s\n", n, l.orderName(n).c_str(), l.keyText(n).c_str(),
                        l.forText(n).c_str(), flags.empty() ? "-" : flags.c_str() + 1, l.bagName(n).c_str());
        }
        return 0;
    });
}

int walk(int argc, char** argv)
{
    if (argc != 2)
        return usage("walk FILE TAG");
    std::string tag = argv[1];
    return withTable("walk", argv[0], false, [&](WorkArea& wa, OrderLayer& l) {
        if (!focusTag(l, wa, "walk", tag))
            return 1;
        setDeletedHidden(false);
        for (wa.goTop(); !wa.eof(); wa.skip(1))
            std::printf("%u\n", wa.recNo());
        return 0;
    });
}

// A typed seek value: numbers and dates as the tag's key type asks (dates as YYYYMMDD or dd.mm.yyyy).
bool seekValue(KeyType type, const std::string& text, Value& out)
{
    switch (type) {
    case KeyType::Character: out = Value(text); return true;
    case KeyType::Logical: out = Value(!text.empty() && std::strchr("TtYy", text[0])); return true;
    case KeyType::Numeric: {
        char* end = nullptr;
        double d = std::strtod(text.c_str(), &end);
        out = Value(d);
        return end && *end == '\0' && !text.empty();
    }
    case KeyType::Date: {
        int d, m, y;
        if (std::sscanf(text.c_str(), "%d.%d.%d", &d, &m, &y) == 3)
            out = Value(Date::fromYmd(y, m, d));
        else
            out = Value(Date::fromDtos(text));
        return true;
    }
    }
    return false;
}

int seek(int argc, char** argv)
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
        if (!seekValue(l.keyType(l.focus()), pos[2], v)) {
            std::fprintf(stderr, "oxatool dbf seek: \"%s\" is no value for tag %s\n", pos[2].c_str(), pos[1].c_str());
            return 2;
        }
        wa.seek(v, soft, last);
        std::printf("found %s\neof %s\nrecno %u\nkeyno %u\n", wa.found() ? "T" : "F", wa.eof() ? "T" : "F",
                    wa.recNo(), l.keyNo(wa));
        return 0;
    });
}

int index(int argc, char** argv)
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
        if (!l.create(wa, orderDef)) {
            std::fprintf(stderr, "oxatool dbf index: %s\n", l.error()->message().c_str());
            return 1;
        }
        std::printf("tag %s: %u keys\n", l.orderName(l.focus()).c_str(), l.keyCount(wa));
        return 0;
    });
}

int reindex(int argc, char** argv)
{
    if (argc != 1)
        return usage("reindex FILE");
    return withTable("reindex", argv[0], true, [](WorkArea& wa, OrderLayer& l) {
        if (!l.rebuild(wa)) {
            std::fprintf(stderr, "oxatool dbf reindex: %s\n", l.error()->message().c_str());
            return 1;
        }
        std::printf("%d tags rebuilt\n", l.orderCount());
        return 0;
    });
}

}  // namespace

bool isDbfIndexCommand(const std::string& name)
{
    return name == "tags" || name == "walk" || name == "seek" || name == "index" || name == "reindex";
}

int dbfIndexCommand(const std::string& name, int argc, char** argv)
{
    if (name == "tags")
        return tags(argc, argv);
    if (name == "walk")
        return walk(argc, argv);
    if (name == "seek")
        return seek(argc, argv);
    if (name == "index")
        return index(argc, argv);
    if (name == "reindex")
        return reindex(argc, argv);
    return usage("tags|walk|seek|index|reindex ...");
}

int dbfCheckTags(const std::string& file)
{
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
