// Copy references: the detail rows of a copied record, filed by the browse's copy under the copy's
// temporary reference (field COPYNR), follow the record to its own reference on its first save. Which
// detail tables belong to a list is data: table DstrucC, one row per list mask and detail table.
#include "WFUNX/mask/binding.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/shell/errorhandler.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/session.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/tools/format.h"
#include "platform/value/text.h"

namespace zem {

namespace dbe = xb::dbe;

namespace {

// Private aliases: the list may hold DstrucC or a detail table open under its own name.
constexpr const char* kDefinitions = "ZEMCOPYDEF";
constexpr const char* kDetail = "ZEMCOPYPOS";

std::string text(dbe::WorkArea& wa, std::string_view field)
{
    const int pos = wa.fieldPos(field);
    return pos ? wa.fieldGet(pos).toStr() : std::string();
}

// The list mask a record mask belongs to: its name before the first capital "M" ("551M" -> "551").
std::string listKey(const std::string& maske, size_t width)
{
    std::string key = maske.substr(0, maske.find('M'));
    key = xb::upperAscii(xb::trimBlanks(key));
    return key.size() >= width ? key.substr(0, width) : key + std::string(width - key.size(), ' ');
}

}  // namespace

std::vector<CopyDefinition> ZemCopyDefinitions(const std::string& maske, bool& opened)
{
    std::vector<CopyDefinition> out;
    opened = NeUse(Value("DstrucC"), Value(kDefinitions), Value("S"));
    if (!opened)
        return out;
    runUnderZemBreak([&] {
        dbe::WorkArea* wa = dbe::areaByAlias(kDefinitions);
        const int pos = wa->fieldPos("REFMASKE");
        const std::string key = listKey(maske, pos ? wa->field(pos).len : 0);
        dbe::DbSelectArea(kDefinitions);
        for (bool found = dbe::DbSeek(Value(key)); found && !wa->eof() && text(*wa, "REFMASKE") == key;
             found = wa->skip(1))
            out.push_back({xb::trimBlanks(text(*wa, "DBNAME")), xb::trimBlanks(text(*wa, "BENENNUNG")),
                           xb::trimBlanks(text(*wa, "INDNAME")),
                           xb::trimBlanks(text(*wa, "INDEXFELD")), xb::trimBlanks(text(*wa, "INDEXFELDD")),
                           xb::trimBlanks(text(*wa, "KONSTANTE"))});
    });
    NeUse(Value(), Value(kDefinitions));
    return out;
}

Value ZemCopyDetailDir(const std::string& table)
{
    return xb::upperAscii(xb::trimBlanks(table)) == "TASKSE" ? Value("D") : Value();
}

namespace {

// Re-points the rows of one definition; false when rows were left behind.
bool repoint(const CopyDefinition& def, dbe::WorkArea& owner, const std::string& copyRef)
{
    const int ownerPos = owner.fieldPos(def.ownerField);
    if (ownerPos == 0)
        return false;
    const std::string from = def.constant + copyRef;
    const std::string to = def.constant + owner.fieldGet(ownerPos).toStr();
    if (xb::rtrim(from) == xb::rtrim(to)) {
        // The rows already carry the record's reference: nothing to move.
        Mess(Value(msg::CopyRefIsOwnRef), Value(def.table));
        return true;
    }
    if (!NeUse(Value(def.table), Value(kDetail), ZemCopyDetailDir(def.table)))
        return false;
    bool complete = false;
    runUnderZemBreak([&] {
        dbe::WorkArea* wa = dbe::areaByAlias(kDetail);
        dbe::DbSelectArea(kDetail);
        if (!def.tag.empty())
            dbe::OrdSetFocus(Value(def.tag));
        const int pos = wa->fieldPos(def.detailField);
        if (pos == 0)
            return;
        // Each row leaves the old reference's range; a row that does not (a tag that is not by that
        // field) or more rounds than rows end the loop.
        const uint32_t limit = wa->lastRec() + 1;
        uint32_t previous = 0;
        for (uint32_t round = 0;; ++round) {
            if (!dbe::DbSeek(Value(std::string(xb::rtrim(from)))) || xb::rtrim(wa->fieldGet(pos).toStr()) != xb::rtrim(from)) {
                complete = true;
                return;
            }
            if (round >= limit || wa->recNo() == previous)
                return;
            previous = wa->recNo();
            if (!NeRLock(Value(kDetail), Value(false)))
                return;
            const bool put = wa->fieldPut(pos, Value(to));
            NeUnlock(Value(kDetail));
            if (!put)
                return;
        }
    });
    NeUse(Value(), Value(kDetail));
    return complete;
}

}  // namespace

bool ZemCopyMask(XbpZemDialog& d, const Value& copyRef, const Value& alias)
{
    OXA_PROC("ZEMCOPYMASK");
    dbe::detail::SelectGuard selection(dbe::Select());
    dbe::WorkArea* owner = alias.isString() ? dbe::areaByAlias(xb::trimBlanks(alias.asStr())) : nullptr;
    if (!owner)
        return false;
    bool opened = false;
    const std::vector<CopyDefinition> defs = ZemCopyDefinitions(d.maske(), opened);
    if (!opened) {
        Mess(Value(msg::CopyRowsKept), Value("DstrucC"));
        return false;
    }
    bool complete = true;
    for (const CopyDefinition& def : defs) {
        if (def.table.empty())
            continue;
        // The owner's area may move while others open and close: find it again.
        owner = dbe::areaByAlias(xb::trimBlanks(alias.asStr()));
        if (!owner || !repoint(def, *owner, copyRef.toStr())) {
            complete = false;
            Mess(Value(msg::CopyRowsKept), Value(def.table));
        }
    }
    return complete;
}

}  // namespace zem
