// Sorting by a column heading: the heading's double click chooses the permanent index of the column's
// field, or builds a temporary order "temp" over the column's value (for the whole table with a progress
// bar, or for the records of the index scope), or sorts the array of an array browse.
#include "WFUNX/browse/inalias.h"
#include "WFUNX/browse/marks.h"
#include "WFUNX/browse/upcalls.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/progressbar.h"
#include "WFUNX/shell/errorhandler.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/objectcalls.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/macro/error.h"
#include "platform/macro/macro.h"
#include "platform/macro/registry.h"
#include "platform/os/os.h"
#include "platform/tools/files.h"
#include "platform/value/block.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/column.h"
#include "platform/xbp/dialog.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace zem {

using xb::arg;
using xb::Args;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;

namespace {

// Foreground colour number given to the window's ZemStatusRowIndex caption once a temporary order
// is in focus.
constexpr int kTempColour = 3;
constexpr int kResizeEvent = 1048625;
// Tag name used both to create the temporary order and to find it again for the focus, so the two
// must stay the same.
constexpr const char* kTempTag = "temp";
// Progress steps of a build over the whole table (each wakes the bar's count once).
constexpr uint32_t kProgressSteps = 200;

// Continues behind the inserted text, so a replacement that contains the searched text is not
// replaced again. from must not be empty: an empty text is found at each position and the loop
// would not end.
std::string replaceAll(std::string s, const std::string& from, const std::string& to)
{
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// A character key whose ascending order is the ascending order of the number x (negatives first, the
// more negative the earlier): negatives are offset into the positive range behind a smaller prefix.
std::string numericKey(const std::string& x)
{
    // Both branches give 17 characters, so the keys compare as text. -5 gives "0" and
    // 9999999995.0000, -1000 gives "0" and 9999999000.0000, which sorts earlier; 5 gives "1" and
    // 5.0000 padded with blanks on the left. This holds for negatives above -10000000000 and for
    // numbers whose text with four decimals fits into 16 characters.
    return "if((" + x + ")<0,\"0\"+str(10000000000+(" + x + "),16,4),\"1\"+str(" + x + ",16,4))";
}

// The heading's block calling a browse method with fixed arguments. The column holds it: it holds the
// browse weakly, or the browse, its columns and its window would keep each other alive.
Value methodBlock(const std::weak_ptr<xb::Object>& browse, const char* method, std::vector<Value> args)
{
    // The method is looked up by name at each call, with a copy of the arguments taken here. When
    // the browse is gone the block answers Nil.
    return Value(xb::makeBlock([browse, method, args](Args) {
        const auto b = browse.lock();
        return b ? sendTo(Value(b), method, args) : Value();
    }));
}

}  // namespace

std::string XbpZemBrowse::tempIndexFile() const
{
    // The browse number is padded to four digits: number 10 in process 4711 gives a name ending in
    // 0010_4711.cdx. A browse thus gets the same file for each of its sorts, and the extension, as
    // the default shows, must bring its own dot.
    char nr[16];
    std::snprintf(nr, sizeof nr, "%04d", proNr());
    std::string ext = xb::trimBlanks(ZemDef().fs(45).toStr());
    if (ext.empty())
        ext = ".cdx";
    // The process id too: one user working on two stations shares the temporary directory.
    return xb::os::tempPath() + ZemDef().getStr(ZD::UserNr) + nr + "_" + std::to_string(long(getpid())) + ext;
}

// Decides what a double click on this column's heading will do and stores it as a block in
// HeaderTempIndex, which TbEvaltmpIndex evaluates later. With tbHeaderIndex set and no array mode,
// a permanent index from SearchArr goes before a temporary order; in array mode the array is
// sorted, whatever tbHeaderIndex says. The column is handed back in each case, also when nothing
// was wired.
Value XbpZemBrowse::TbSetRowIndex(const Value& column, const Value& arrayMode, const Value& fieldExpr,
                                  const Value& typeArg, const Value& heading, const Value& fieldRef,
                                  const Value& columnExpr, const Value& taskResult)
{
    auto col = std::dynamic_pointer_cast<xbp::XbpColumn>(xbp::partFromValue(column));
    if (!col)
        return column;
    const std::string type = xb::upperAscii(xb::trimBlanks(typeArg.toStr()));
    // Other types get neither a temporary order nor an array sort; a permanent index is still
    // possible for them.
    const bool sortable = type == "D" || type == "M" || type == "N" || type == "C";
    const std::string field = fieldRef.isString() ? fieldRef.asStr() : "";
    const std::string expr = columnExpr.isString() ? columnExpr.asStr() : "";
    const std::weak_ptr<xb::Object> me = shared_from_this();
    Value action;
    auto wire = [&](const Value& block) {
        action = block;
        column.asObject()->setMember("HeaderTempIndex", block);
        // The slot passes on the heading that was clicked, not the block, so TbEvaltmpIndex takes
        // whatever block the column holds at the time of the click.
        if (auto h = col->heading())
            h->setSlot("LBDBLCLICK", [me](const Value&, const Value&, xbp::XbpPart& headingPart) {
                if (const auto b = me.lock())
                    sendTo(Value(b), "TbEvaltmpIndex", {Value(headingPart.self())});
                return Value();
            });
    };
    if (m(TB::tbHeaderIndex).toBool() && !arrayMode.toBool()) {
        const std::string own = fieldExpr.isString() ? fieldExpr.asStr() : "";
        const Value defs = m(TB::SearchArr);
        // A filter or a task result rules out the permanent index. The test for an empty field
        // name matters, since each name starts with the empty text and any definition would match.
        if (m(TB::TbFilter).isNil() && !taskResult.toBool() && defs.isArray() && !own.empty())
            for (size_t i = 0; i < defs.arrayLen(); ++i) {
                // Only the definition's name is put into upper case, so fieldExpr must arrive in
                // upper case. The loop runs on after a match: of several matching definitions the
                // last one is wired.
                const Value name = xb::readMember(defs[i], "FeldName");
                if (name.isNil() || !xb::upperUtf8(name.toStr()).starts_with(own))
                    continue;
                wire(methodBlock(me, "TbColSetIndex", {Value(double(i + 1)), Value(true)}));
                char pos[8];
                // The 1-based number of the definition, right-aligned in three places: the second
                // one is stored as "  2".
                std::snprintf(pos, sizeof pos, "%3d", int(i + 1));
                column.asObject()->setMember("ColIndex", Value(std::string(pos)));
            }
        if (action.isNil() && m(TB::TBDbe).isNil() && sortable) {
            if (taskResult.toBool()) {
                // The key stays empty here because TBgenTempIndex, told by the last argument,
                // builds it from the task result itself.
                wire(methodBlock(me, "TBgenTempIndex", {Value(""), heading, Value(type), Value(true)}));
            } else {
                // TbSekundArr holds pairs of a field name and the expression that orders equal
                // values. With alias KUNDEN the pair NAME, ORT belongs to the field KUNDEN->NAME
                // and makes the key upper(KUNDEN->NAME+ORT), provided the column's expression is
                // that field too. The first matching pair counts; a date key takes no second part.
                std::string secondary;
                for (const Value& pair : m(TB::TbSekundArr).isArray() ? m(TB::TbSekundArr).asArray().items
                                                                      : std::vector<Value>{})
                    if (pair.isArray() && pair.arrayLen() >= 2 &&
                        field == xb::upperUtf8(alias()) + "->" + pair[0].toStr()) {
                        secondary = pair[1].toStr();
                        break;
                    }
                const std::string plus = secondary.empty() ? "" : "+" + secondary;
                std::string key;
                if (type == "D")
                    key = "dtos(" + field + ")";
                else if (type == "N" && !field.empty())
                    key = numericKey(field) + plus;
                else
                    key = "upper(" + expr + plus + ")";
                key = replaceAll(key, "'", "\"");
                wire(methodBlock(me, "TBgenTempIndex", {Value(key), heading, Value(type)}));
            }
        }
    } else if (arrayMode.toBool() && sortable) {
        const std::string key = type == "D" ? "dtos(" + field + ")" : replaceAll(expr, "'", "\"");
        const Value number = m(TB::TBProNr);
        const Value alias = m(TB::TbAlias);
        // The block keeps the browse's number and alias as they are now, not the browse, so it
        // needs no weak reference.
        wire(Value(xb::makeBlock([number, alias, key](Args) {
            upcalls::tbGenArrIndex(number, alias, Value(key));
            return Value();
        })));
    }
    return column;
}

void XbpZemBrowse::TbEvaltmpIndex(const Value& heading)
{
    auto group = std::dynamic_pointer_cast<xbp::XbpCellGroup>(xbp::partFromValue(heading));
    if (!group || !group->column())
        return;
    Value action;
    group->column()->getMember("HeaderTempIndex", action);
    // Noted before the block runs, so the last chosen sort is recorded even when its build fails.
    m(TB::TBSwitchHeaderLastINdex) = action;
    xb::evalBlockWith(action, Value(self()));
}

// Replaces the browse's orders by a temporary one and keeps the current record. The build runs
// under runUnderZemBreak: an error or break in it gives false, and the part below then restores
// the former order and record. Nothing happens when the alias has no work area.
void XbpZemBrowse::TBgenTempIndex(const Value& keyArg, const Value& description, const Value& typeArg,
                                  const Value& taskResult)
{
    const Value window = m(TB::DialogObj);
    uint32_t startRec = 0;
    std::string startTag;
    {
        InAlias in(alias());
        if (!in.area())
            return;
        // Record and order name have to be read before the build clears the bags; an empty
        // startTag stands for no order in focus.
        startRec = in.area()->recNo();
        if (dbe::OrderLayer* l = in.orders(); l && l->focus() > 0)
            startTag = l->orderName(l->focus());
    }
    ZemDef().ZemStartWait(window);
    std::shared_ptr<ProgressBar> bar;
    auto dropBar = [&] { closeBrowseBar(bar, window); };
    const std::string type = typeArg.isNil() ? " " : xb::upperAscii(typeArg.toStr());
    const std::string desc = description.toStr();
    // With TBDoNotindex set the build is skipped and counts as done, and the refresh below is
    // skipped as well.
    const bool built = m(TB::TBDoNotindex).toBool() || runUnderZemBreak([&] {
        InAlias in(alias());
        dbe::WorkArea& wa = *in.area();
        dbe::OrderLayer& l = dbe::OrderLayer::ensure(wa);
        const std::string file = tempIndexFile();
        // The previous sort used the same file name, so its bag has to go before the file is
        // deleted. The error code keeps a failed deletion from throwing.
        l.clearBags();
        std::error_code ec;
        std::filesystem::remove(file, ec);
        const std::string own = m(TB::TBSearchFile).isString()
                                    ? GenFname(m(TB::TBSearchFile).asStr(), m(TB::TbFileSub), Value("I"))
                                    : std::string();
        const bool ownExists = !own.empty() && xb::fileExists(own);
        bool inScope = false;
        // With a scope, the table's own index is opened and the scope set on its root order, so
        // that the build takes just the records of that range. Otherwise no order has the focus
        // and the whole table is read.
        if (hasScope() && !m(TB::TBFilterRootIndex).toStr().empty() && ownExists) {
            l.addBag(wa, own);
            l.setFocus(wa, l.orderByName(m(TB::TBFilterRootIndex).toStr()));
            applyScope(l);
            wa.goTop();
            inScope = true;
        } else {
            l.setFocus(wa, 0);
        }
        std::string key = keyArg.toStr();
        if (taskResult.toBool()) {
            const std::string n = "Tbgetergebnis(" + std::to_string(proNr()) + ")";
            const Value sample = m(TB::TbAufgabenTyp);
            // For browse 10 the key calls Tbgetergebnis(10) for each record, and the sample value
            // in TbAufgabenTyp tells the type. Texts are filled up with blanks and cut to 30
            // characters, because index keys need a fixed length.
            key = sample.isDate()      ? "dtos(" + n + ")"
                  : sample.isNumeric() ? numericKey(n)
                  : sample.isString()  ? "substr(" + n + "+space(30),1,30)"
                                       : "";
        }
        if (!inScope) {
            bar = openBrowseBar(window, desc, double(wa.lastRec()));
        }
        // Memo texts vary in length, so only the first 10 characters of the key count. Within a
        // scope, equal values are ordered further by Newdatum and newzeit.
        if (type == "M")
            key = "substr(" + key + "+space(10),1,10)";
        else if (inScope && wa.fieldPos("NEWZEIT") > 0)
            key += "+dtos(Newdatum)+newzeit";
        dbe::OrderCreateSpec request;
        request.bag = file;
        request.tag = kTempTag;
        request.keyText = key;
        request.current = inScope;
        request.temporary = true;
        if (bar) {
            // A plain pointer is enough because the block is meant to run during create only; the
            // bar must not be dropped before that ends.
            ProgressBar* counter = bar.get();
            // 10000 records report every 50th one; a table of fewer than 200 would give 0 and is
            // raised to 1.
            request.progressEvery = std::max<uint32_t>(1, wa.lastRec() / kProgressSteps);
            request.progress = Value(xb::makeBlock([counter](Args a) {
                counter->setCurrent(arg(a, 0));
                return Value();
            }));
        }
        if (!l.create(wa, request)) {
            if (l.error())
                xb::raiseError(l.error());
            // Covers a build that failed without an error of its own; the break makes built false.
            xb::breakWith(Value());
        }
        if (ownExists)
            l.addBag(wa, own);
        // The own index file may be open beside the temporary one, so the tag is looked up
        // together with its bag's file name.
        l.setFocus(wa, l.orderByName(kTempTag, std::filesystem::path(file).filename().string()));

        const Value field = memberOf(window, "ZemStatusRowIndex");
        if (field.isObject()) {
            sendTo(field, "setCaption", {Value(desc)});
            sendTo(field, "setColorFG", {Value(kTempColour)});
        }
        if (m(TB::TBComboIndex).isObject()) {
            setIndexBoxText("");
            sendTo(m(TB::TBSearchget), "clear");
            // "Name" becomes "Name (temp)", a text already marked stays as it is. The former
            // temporary item is dropped first, so the box does not collect them.
            const std::string item = desc.find("(temp)") == std::string::npos ? desc + " (temp)" : desc;
            dropTempItem();
            sendTo(m(TB::TBComboIndex), "addItem", {Value(item)});
            setIndexBoxText(item);
            if (!m(TB::TbFilter).isNil())
                sendTo(m(TB::TBComboIndex), "disable");
        }
        dropBar();
        TbWildseekOff();
        m(TB::TbSearchGetFunktion) = Value("");
        // The build has moved the record pointer; the browse goes on from the record it stood on
        // before.
        wa.goTo(startRec);
    });
    if (!m(TB::TBDoNotindex).toBool()) {
        if (built) {
            refreshStable();
            if (m(TB::TBSearchget).isObject()) {
                for (const char* step : {"show", "enable", "clear"})
                    sendTo(m(TB::TBSearchget), step);
                sendTo(m(TB::TBComboIndex), "show");
                if (m(TB::TbFilter).isNil())
                    sendTo(m(TB::TBComboIndex), "enable");
            }
            if (auto dialog = std::dynamic_pointer_cast<xbp::XbpDialog>(xbp::partFromValue(window))) {
                dialog->show();
                if (auto area = dialog->drawingArea()) {
                    const Value size = xbp::sizeValue(area->currentSize());
                    // Old and new size are equal: the event only makes the drawing area run its
                    // resize handling once more.
                    area->handleEvent(kResizeEvent, size, size);
                }
            }
        } else {
            // The browse keeps its order and record; the bar, its tip and a window it hid go too.
            dropBar();
            // The build may have failed after the bags were cleared, so the own index must be open
            // again before startTag can be looked up in it.
            reopenOwnIndex(false);
            InAlias in(alias());
            if (dbe::WorkArea* wa = in.area()) {
                dbe::OrderLayer& l = dbe::OrderLayer::ensure(*wa);
                l.setFocus(*wa, startTag.empty() ? 0 : l.orderByName(startTag));
                wa->goTo(startRec);
            }
            if (auto w = xbp::partFromValue(window))
                w->show();
        }
    }
    // Reached after success and failure alike, so that it pairs with ZemStartWait above.
    ZemDef().ZemEndWait(window);
}

void XbpZemBrowse::addTempIndexMethods(xb::ClassTable<XbpZemBrowse>& c)
{
    // The heading blocks call TBgenTempIndex and TbEvaltmpIndex by these names through sendTo, so
    // a renamed entry has to be changed there too.
    c.method("TbSetRowIndex", [](XbpZemBrowse& b, Args a) {
         return b.TbSetRowIndex(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5), arg(a, 6), arg(a, 7));
     })
        .method("TbEvaltmpIndex", [](XbpZemBrowse& b, Args a) { b.TbEvaltmpIndex(arg(a, 0)); return Value(); })
        .method("TBgenTempIndex", [](XbpZemBrowse& b, Args a) {
            b.TBgenTempIndex(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3));
            return Value();
        });
}

}  // namespace zem
