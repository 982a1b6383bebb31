#include "WFUNX/mask/binding.h"

#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/maskinput.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/shell/errorhandler.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/records.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/compare.h"
#include "platform/macro/macro.h"
#include "platform/macro/registry.h"
#include "platform/tools/dates.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"

#include <algorithm>
#include <functional>
#include <set>

namespace zem {

namespace dbe = xb::dbe;
using xb::xbp::XbpPart;

namespace {

// Bound for ForceStable: a browse that never reports stable must not hang the save.
constexpr int kMaxStabilize = 100;

std::shared_ptr<XbpPart> partOf(const Value& v)
{
    return v.isObject() ? std::dynamic_pointer_cast<XbpPart>(v.asObject()) : nullptr;
}

std::string upperClass(const Value& control)
{
    return control.isObject() ? xb::upperAscii(control.asObject()->className()) : std::string();
}

bool contains(const std::string& s, std::string_view part) { return s.find(part) != std::string::npos; }

std::vector<Value> childrenOf(const Value& control)
{
    std::vector<Value> out;
    if (auto p = partOf(control))
        for (auto& c : p->childList())
            out.emplace_back(c);
    return out;
}

// The control's member, or the answer of its method of that name; false when it has neither.
bool answer(const Value& control, std::string_view name, Value& out)
{
    if (!control.isObject())
        return false;
    const auto& o = control.asObject();
    if (o->getMember(name, out))
        return true;
    Value none[1];
    return o->callMethod(name, xb::Args(none, size_t(0)), out);
}

Value member(const Value& control, std::string_view name)
{
    Value out;
    return control.isObject() && control.asObject()->getMember(name, out) ? out : Value();
}

bool hasMember(const Value& control, std::string_view name)
{
    Value out;
    return control.isObject() && control.asObject()->getMember(name, out);
}

Value send(const Value& control, std::string_view method, std::vector<Value> args = {})
{
    return xb::sendMethod(control, method, std::move(args));
}

bool isTrue(const Value& v) { return v.isLogical() && v.asBool(); }

// The field a control names in OrgField ("ALIAS->FIELD"), read from the current record.
Value fieldValue(const std::string& orgField)
{
    if (size_t arrow = orgField.find("->"); arrow != std::string::npos) {
        const std::string alias = xb::trimBlanks(orgField.substr(0, arrow));
        const std::string field = xb::trimBlanks(orgField.substr(arrow + 2));
        if (dbe::WorkArea* wa = dbe::areaByAlias(alias))
            if (int pos = wa->fieldPos(field))
                return wa->fieldGet(pos);
    }
    return xb::macroEval(orgField);
}

// A value as the history shows it: Str of a number, "J"/"N", dd.mm.yyyy, text as it is.
std::string historyText(const Value& v)
{
    if (v.isNumeric())
        return xb::xbStr(v);
    if (v.isLogical())
        return v.asBool() ? "J" : "N";
    if (v.isDate())
        return xb::dtoc(v.asDate());
    if (v.isString())
        return v.asStr();
    return {};
}

// A radio group has no change flag of its own: it has changed when its button differs from the value its
// data link reads.
bool radioDiffers(const Value& group)
{
    const Value link = member(group, "dataLink");
    if (!link.isBlock())
        return false;
    const Value stored = xb::evalBlock(link);
    const Value shown = send(group, "editBuffer");
    return !(stored.isNumeric() && shown.isNumeric() && xb::numbersEqual(stored.asNum(), shown.asNum()));
}

void setCheckCargo(const Value& box)
{
    if (auto p = partOf(box))
        p->cargo = Value(isTrue(send(box, "editBuffer")) ? "J" : "N");
}

// One walk step: the control's handling, guarded.
void guarded(const std::function<void()>& step) { runUnderZemBreak(step); }

// What one save collects while it walks: the controls written (to give their edits back when the commit
// fails) and the history rows (written once the commit succeeded).
struct SaveRun {
    struct Written {
        Value control;
        bool hadOriginal;
        Value original;
    };
    struct History {
        Value alias, text, field, old;
    };
    std::vector<Written> written;
    std::vector<History> history;
};
thread_local SaveRun* t_run = nullptr;

// The work areas whose record a save is writing on this thread. A save's question waits for the clerk;
// meanwhile the mask loses the display focus, whose save would ask the same again and, ending first,
// release the record lock the waiting save still writes under.
thread_local std::vector<std::string> t_saving;

class SavingRecord {
public:
    explicit SavingRecord(std::string alias) : alias_(xb::upperAscii(alias))
    {
        nested_ = std::find(t_saving.begin(), t_saving.end(), alias_) != t_saving.end();
        if (!nested_)
            t_saving.push_back(alias_);
    }
    ~SavingRecord()
    {
        if (!nested_)
            std::erase(t_saving, alias_);
    }
    SavingRecord(const SavingRecord&) = delete;
    SavingRecord& operator=(const SavingRecord&) = delete;
    // Another save of the record is under way further up: it writes.
    bool nested() const { return nested_; }

private:
    std::string alias_;
    bool nested_ = false;
};

bool getChanges(const Value& control, Value* text, bool force, const Value& alias);

void writeHistory(const SaveRun& run)
{
    for (const auto& h : run.history) {
        Value args[] = {h.alias, Value("K"), h.text, h.field, h.old};
        xb::callIfRegistered("MskDbHistorie", xb::Args(args));
    }
}

// After a failed commit: the controls show the user's values again as edits, the buffer is dropped.
void giveEditsBack(const SaveRun& run, const std::string& alias)
{
    if (dbe::WorkArea* wa = dbe::areaByAlias(alias))
        wa->rollback();
    for (const auto& w : run.written) {
        if (!w.control.isObject())
            continue;
        if (w.hadOriginal)
            w.control.asObject()->setMember("original", w.original);
        w.control.asObject()->setMember("changed", Value(true));
    }
}

// Commits a walk that ran on its own and writes its history; a failed commit gives the edits back.
bool finishRun(SaveRun& run, const std::string& alias)
{
    if (!NeCommit(Value(alias))) {
        giveEditsBack(run, alias);
        Mess(Value(msg::SaveFailed));
        return false;
    }
    writeHistory(run);
    return true;
}

// The tables the window's controls name ("ALIAS->FIELD") and its own one, each with the record it stands
// on now: what the controls were just read from.
void rememberShownRecords(XbpZemDialog& d)
{
    std::set<std::string> aliases;
    if (d.cargo.isArray() && d.cargo.arrayLen() >= 3 && d.cargo[2].isString())
        aliases.insert(xb::upperAscii(xb::trimBlanks(d.cargo[2].asStr())));
    std::function<void(const std::vector<Value>&)> walk = [&](const std::vector<Value>& controls) {
        for (const Value& c : controls) {
            const std::string org = member(c, "OrgField").toStr();
            if (const size_t arrow = org.find("->"); arrow != std::string::npos)
                aliases.insert(xb::upperAscii(xb::trimBlanks(org.substr(0, arrow))));
            walk(childrenOf(c));
        }
    };
    walk(bindingControls(d));
    auto& shown = d.shownRecords();
    shown.clear();
    for (const std::string& alias : aliases)
        if (dbe::WorkArea* wa = alias.empty() ? nullptr : dbe::areaByAlias(alias); wa && !wa->eof())
            shown[alias] = {wa->recNo(), wa->deleted()};
}

// A write of a window goes to the record it shows: its list may have moved on since (to a row outside
// its filter, past its last row) or another window moved the table. The table is put on that record for
// the write and back where it stood afterwards, so that the list keeps its row.
class OnShownRecord {
public:
    OnShownRecord(XbpZemDialog* d, const std::string& alias) : alias_(xb::trimBlanks(alias))
    {
        dbe::WorkArea* wa = alias_.empty() ? nullptr : dbe::areaByAlias(alias_);
        if (!d || !wa)
            return;
        const auto& shown = d->shownRecords();
        const auto it = shown.find(xb::upperAscii(alias_));
        if (it == shown.end())
            return;
        known_ = true;
        record_ = it->second;
        if (wa->eof() || wa->recNo() != record_.recno) {
            back_ = wa->eof() ? 0 : wa->recNo();
            moved_ = true;
            wa->goTo(record_.recno);
        }
    }
    ~OnShownRecord() { restore(); }
    OnShownRecord(const OnShownRecord&) = delete;
    OnShownRecord& operator=(const OnShownRecord&) = delete;

    // Read again under the lock, the record is no longer what the window showed: deleted since (here or
    // at another station), or not there at all.
    bool gone() const
    {
        if (!known_)
            return false;
        dbe::WorkArea* wa = dbe::areaByAlias(alias_);
        return !wa || wa->eof() || wa->recNo() != record_.recno || (wa->deleted() && !record_.deleted);
    }
    // The table back where it stood before the write; true when it had been moved.
    bool restore()
    {
        if (!moved_)
            return false;
        moved_ = false;
        if (dbe::WorkArea* wa = dbe::areaByAlias(alias_))
            wa->goTo(back_);
        return true;
    }

private:
    std::string alias_;
    bool known_ = false, moved_ = false;
    XbpZemDialog::ShownRecord record_;
    uint32_t back_ = 0;  // 0: past the last row (the phantom record)
};

}  // namespace

bool mayWrite(const XbpZemDialog& d)
{
    auto record = ZemMasken::find(Value(d.maske()));
    if (!record)
        return false;
    std::set<std::string> seen;
    while (record) {
        const Value controller = record->get(MK::ZemGetController);
        if (controller.isObject())
            return IsRight(xb::readMember(controller, "Rights").toStr(), "K");
        const Value parent = record->get(MK::ZemParentMAske);
        if (!parent.isString() || !seen.insert(parent.asStr()).second)
            break;
        record = ZemMasken::find(parent);
    }
    return true;
}

std::vector<Value> bindingControls(XbpZemDialog& d, const Value& children)
{
    if (children.isArray())
        return children.asArray().items;
    return d.drawingArea() ? childrenOf(Value(d.drawingArea())) : std::vector<Value>{};
}

void ZemReadData(XbpZemDialog& d, const Value& children)
{
    if (children.isNil())
        rememberShownRecords(d);
    for (const Value& c : bindingControls(d, children)) {
        const std::string cls = upperClass(c);
        guarded([&] {
            // A radio group shows the record's value although its buttons are child controls: a stale
            // button would otherwise be taken for the user's change.
            if (cls == "XBPZEMRADIOGROUP") {
                send(c, "setData");
            } else if (auto kids = childrenOf(c); !kids.empty()) {
                ZemReadData(d, Value::array(std::move(kids)));
            } else if (cls == "XBPGET") {
                send(c, "setData");
            } else if (contains(cls, "XBPGETCOMBOBOX")) {
                send(c, "setData");
                if (auto p = partOf(c))
                    if (Value block = p->slot("itemSelected").asValue(); block.isBlock())
                        xb::evalBlockWith(block, Value(0), Value(0), c);
            } else if (contains(cls, "XBPCHKBOX")) {
                const Value org = member(c, "OrgField");
                if (org.isString() && !xb::alltrim(org.asStr()).empty()) {
                    send(c, "setData");
                    setCheckCargo(c);
                }
            } else if (cls == "XBPGETMEMO" || cls == "XBPMLE") {
                send(c, "setData");
            }
        });
    }
}

bool ZemHasChanged(XbpZemDialog& d, const Value& children)
{
    for (const Value& c : bindingControls(d, children)) {
        const std::string cls = upperClass(c);
        bool changed = false;
        guarded([&] {
            if (cls == "XBPZEMRADIOGROUP") {
                changed = radioDiffers(c);
            } else if (auto kids = childrenOf(c); !kids.empty()) {
                changed = ZemHasChanged(d, Value::array(std::move(kids)));
            } else if (cls == "XBPGETCOMBOBOX" || cls == "XBPCHKBOX" || cls == "XBPGET" || cls == "XBPMLE" ||
                       cls == "XBPGETMEMO") {
                Value v;
                changed = answer(c, "changed", v) && isTrue(v);
            }
        });
        if (changed)
            return true;
    }
    return false;
}

void ZemUndo(XbpZemDialog& d, const Value& children)
{
    for (const Value& c : bindingControls(d, children)) {
        const std::string cls = upperClass(c);
        guarded([&] {
            // Undo takes back every kind of edit: a combo box, memo or radio group left as typed would be
            // saved by the next focus change.
            if (cls == "XBPZEMRADIOGROUP")
                send(c, "setData");
            else if (auto kids = childrenOf(c); !kids.empty())
                ZemUndo(d, Value::array(std::move(kids)));
            else if (contains(cls, "XBPCHKBOX") || cls == "XBPGETMEMO" || cls == "XBPGET" ||
                     contains(cls, "XBPGETCOMBOBOX") || cls == "XBPMLE")
                send(c, "undo");
        });
    }
}

bool ZemGetChanges(XbpZemDialog&, const Value& control, Value* text, bool force, const Value& alias)
{
    return getChanges(control, text, force, alias);
}

namespace {

// Whether two values of one field type differ as stored: texts without their trailing blanks, numbers by
// their 15 digits. Values of different types never count as differing: a field shown through a conversion
// cannot be compared with what its control read.
bool storedDiffers(const Value& a, const Value& b)
{
    if (a.isString() && b.isString())
        return xb::rtrim(a.asStr()) != xb::rtrim(b.asStr());
    if (a.isNumeric() && b.isNumeric())
        return !xb::numbersEqual(a.asNum(), b.asNum());
    if ((a.isDate() && b.isDate()) || (a.isLogical() && b.isLogical()))
        return !xb::valuesExactEqual(a, b);
    return false;
}

// After a write, a data control starts from what it stored: a later save compares with that.
void rememberStored(const Value& control)
{
    if (const Value link = member(control, "dataLink"); link.isBlock())
        control.asObject()->setMember("original", xb::evalBlock(link));
}

// A value as the question 2462 shows it: a check box's state in words, a long text (a memo) shortened.
std::string questionText(const Value& v)
{
    if (v.isLogical())
        return v.asBool() ? "Ja" : "Nein";
    std::string t = xb::trimBlanks(historyText(v));
    if (size_t cut = 60; t.size() > cut) {
        while (cut > 0 && (static_cast<unsigned char>(t[cut]) & 0xC0) == 0x80)
            --cut;  // not inside a UTF-8 character
        t = t.substr(0, cut) + "...";
    }
    return t;
}

// The name a clerk knows a control by: the text left of it in its row (its trailing ":" dropped), as the
// mask shows it; the table field's name when the row has none.
std::string fieldLabel(const Value& control, const std::string& field)
{
    const auto part = partOf(control);
    const auto parent = part ? part->parent() : nullptr;
    if (!parent)
        return xb::trimBlanks(field);
    const xb::xbp::XbPoint at = part->currentPos();
    const int top = at.y + part->currentSize().h;
    std::string label;
    int nearest = -1;
    for (const auto& c : parent->childList()) {
        const auto text = std::dynamic_pointer_cast<xb::xbp::XbpStatic>(c);
        if (!text || text == part || text->type != xb::xbe::st::TEXT || !text->caption.isString())
            continue;
        const xb::xbp::XbPoint pos = text->currentPos();
        // Left of the control, its height overlapping the control's; of several, the one whose top edge
        // is level with the control's (a taller control reaches into the row below).
        const int textTop = pos.y + text->currentSize().h;
        if (pos.x >= at.x || pos.y >= top || textTop <= at.y)
            continue;
        const int off = std::abs(textTop - top);
        if (nearest >= 0 && off >= nearest)
            continue;
        std::string caption = text->caption.asStr();
        std::erase(caption, '~');
        caption = xb::trimBlanks(caption);
        while (!caption.empty() && caption.back() == ':')
            caption = xb::trimBlanks(caption.substr(0, caption.size() - 1));
        if (caption.empty())
            continue;
        nearest = off;
        label = caption;
    }
    return label.empty() ? xb::trimBlanks(field) : label;
}

// A control keeps the value it read ("original"): an edit field in the field's terms, a check box, combo
// box or memo in its own (what its data link reads). When the record, re-read under the lock, holds another
// value now, a second station stored this field since: writing on without a word would lose its value, so
// the user is asked with both values (unless the other station stored just what was typed here).
bool overwriteAgreed(const Value& control, const Value& storedField, const std::string& field, bool& asked)
{
    asked = false;
    if (!hasMember(control, "original"))
        return true;
    Value stored = storedField;
    Value typed;
    if (upperClass(control) == "XBPGET") {
        typed = member(control, "value");
    } else {
        const Value link = member(control, "dataLink");
        if (!link.isBlock())
            return true;
        stored = xb::evalBlock(link);
        typed = send(control, "editBuffer");
        // A combo box shows more than its field holds ("A-1 - Österreich Zone 1" in a field of three).
        if (contains(upperClass(control), "XBPGETCOMBOBOX") && typed.isString() && stored.isString() &&
            typed.asStr().size() > stored.asStr().size())
            typed = Value(typed.asStr().substr(0, stored.asStr().size()));
    }
    if (!storedDiffers(stored, member(control, "original")) || (typed.isString() == stored.isString() &&
                                                                 typed.isNumeric() == stored.isNumeric() &&
                                                                 !storedDiffers(stored, typed)))
        return true;
    asked = true;
    const std::string text = fieldLabel(control, field) + ": gespeichert \"" + questionText(stored) +
                             "\", Ihre Eingabe \"" + questionText(typed) + "\".";
    return Mess_Jn(Value(msg::StoredElsewhere), false, Value(text), true);
}

// The question's wait lets other events run: whatever they did, the write that follows needs the record
// lock the save took. False when it is no longer held.
bool lockStillHeld(const std::string& orgField, const Value& alias)
{
    const size_t arrow = orgField.find("->");
    const std::string name = arrow != std::string::npos ? xb::trimBlanks(orgField.substr(0, arrow))
                             : alias.isString()          ? xb::trimBlanks(alias.asStr())
                                                         : dbe::Alias();
    dbe::WorkArea* wa = dbe::areaByAlias(name);
    return wa && !wa->eof() && (wa->exclusive() || wa->isLocked(wa->recNo()));
}

bool getChanges(const Value& control, Value* text, bool force, const Value& alias)
{
    const std::string cls = upperClass(control);
    Value changedFlag;
    const bool answersChanged = answer(control, "changed", changedFlag);
    // A radio group is written only by force, after the comparison with the stored value.
    if (!answersChanged && !(force && cls == "XBPZEMRADIOGROUP"))
        return false;
    if (!force && !isTrue(changedFlag))
        return false;
    // A value its field's check refused is the clerk's to mend: it never reaches the record.
    if (const auto get = XbpGet::of(control); get && get->refused())
        return false;

    bool result = false;
    bool decided = false;
    guarded([&] {
        Value old;
        Value fieldName("");
        const Value org = member(control, "OrgField");
        if (org.isString() && !xb::alltrim(org.asStr()).empty()) {
            old = fieldValue(org.asStr());
            if (old.isNumeric()) {
                // A number typed over with the same value is not written.
                const Value value = member(control, "value");
                const Value original = member(control, "original");
                if (value.isNumeric() && original.isNumeric() && xb::numbersEqual(old.asNum(), value.asNum()) &&
                    xb::numbersEqual(original.asNum(), value.asNum())) {
                    // It shows what is stored: nothing left to save.
                    control.asObject()->setMember("changed", Value(false));
                    return;
                }
            }
            const std::string& o = org.asStr();
            const size_t gt = o.find('>');
            fieldName = Value(gt == std::string::npos ? o : o.substr(gt + 1));
            // A field with a check of its own before the write (a number range's counter) compares
            // with the stored value itself.
            if (!force && !member(control, "PreSaveBlock").isBlock()) {
                bool asked = false;
                if (!overwriteAgreed(control, old, fieldName.toStr(), asked)) {
                    send(control, "setData");
                    control.asObject()->setMember("changed", Value(false));
                    return;
                }
                // Nothing is written without the lock: the control stays changed for the next save.
                if (asked && !lockStillHeld(o, alias)) {
                    Mess(Value(msg::SaveFailed));
                    return;
                }
            }
        }
        result = true;
        if (const Value pre = member(control, "PreSaveBlock"); pre.isBlock())
            result = isTrue(xb::evalBlockWith(pre, control));
        decided = true;
        if (!result) {
            send(control, "setData");
            return;
        }
        const bool hadOriginal = hasMember(control, "original");
        const Value originalBefore = member(control, "original");
        send(control, "getData");
        if (cls == "XBPGET") {
            // The field reported the failed write itself (2052) and stays changed.
            if (isTrue(member(control, "changed"))) {
                result = false;
                return;
            }
        } else if (answersChanged) {
            control.asObject()->setMember("changed", Value(false));
            if (hadOriginal)
                rememberStored(control);
        }
        if (t_run)
            t_run->written.push_back({control, hadOriginal, originalBefore});
        if (ZemDef().getBool(ZD::DoDbhistorie)) {
            Value shown;
            if (hasMember(control, "value"))
                shown = member(control, "value");
            else
                answer(control, "editBuffer", shown);
            const Value historyValue(historyText(shown));
            if (text)
                *text = historyValue;
            if (t_run)
                t_run->history.push_back({alias, historyValue, fieldName, old});
            else {
                Value args[] = {alias, Value("K"), historyValue, fieldName, old};
                xb::callIfRegistered("MskDbHistorie", xb::Args(args));
            }
        }
    });
    // An error before the decision leaves the control unwritten; after it, it counts as written.
    return decided && result;
}

// The window a control lies in, when it is a mask window.
std::shared_ptr<XbpZemDialog> windowOf(const Value& control)
{
    for (auto p = partOf(control); p; p = p->parent())
        if (auto d = XbpZemDialog::of(Value(p)))
            return d;
    return nullptr;
}

// The work area a control's OrgField names ("ALIAS->FIELD"); without an alias the current one.
std::string aliasOfControl(const Value& control)
{
    const std::string org = member(control, "OrgField").toStr();
    if (const size_t arrow = org.find("->"); arrow != std::string::npos)
        return xb::trimBlanks(org.substr(0, arrow));
    return dbe::Alias();
}

void refreshBrowse(const Value& browse)
{
    for (int i = 0; i < kMaxStabilize && !isTrue(send(browse, "ForceStable")); ++i) {
    }
    send(browse, "RefreshAll");
    send(browse, "TbCheckNumCol");
}

}  // namespace

bool ZemWriteControlNow(const Value& control, const std::function<void()>& then)
{
    const std::string alias = aliasOfControl(control);
    const Value aliasV(alias);
    const auto d = windowOf(control);
    OnShownRecord onShown(d.get(), alias);
    dbe::WorkArea* wa = alias.empty() ? nullptr : dbe::areaByAlias(alias);
    // No record to protect, an exclusive table or a lock this station holds already: the holder commits.
    if (!wa || wa->eof() || wa->isLocked(wa->recNo())) {
        guarded([&] {
            send(control, "getData");
            if (upperClass(control) != "XBPGET" && hasMember(control, "original"))
                rememberStored(control);
        });
        guarded(then);
        return true;
    }
    if (d && !mayWrite(*d))
        return false;
    if (!NeRLock(aliasV))
        return false;
    if (onShown.gone()) {
        NeUnlock(aliasV);
        guarded([&] { send(control, "undo"); });
        Mess(Value(msg::RecordGone));
        return false;
    }
    SaveRun run;
    t_run = &run;
    const bool written = getChanges(control, nullptr, false, aliasV);
    t_run = nullptr;
    // The function may write further fields of the record: they go with the same commit.
    guarded(then);
    bool saved = true;
    if (written) {
        guarded([&] {
            if (dbe::WorkArea* area = dbe::areaByAlias(alias))
                StampChange(*area);
        });
        saved = finishRun(run, alias);
    } else {
        saved = NeCommit(aliasV);
    }
    NeUnlock(aliasV);
    onShown.restore();
    if (d && !d->maske().empty())
        if (const Value browse = MskGetTb(Value(d->maske())); browse.isObject())
            refreshBrowse(browse);
    return saved;
}

bool ZemWriteChildData(XbpZemDialog& d, const Value& container, const Value& alias)
{
    const Value from = container.isNil() && d.drawingArea() ? Value(d.drawingArea()) : container;
    SaveRun own;
    const bool outermost = t_run == nullptr;
    if (outermost)
        t_run = &own;
    bool written = false;
    for (const Value& c : childrenOf(from)) {
        const std::string cls = upperClass(c);
        const std::string className = c.isObject() ? c.asObject()->className() : std::string();
        bool change = false;
        if (cls == "XBPZEMRADIOGROUP") {
            bool differs = false;
            guarded([&] { differs = radioDiffers(c); });
            change = differs && ZemGetChanges(d, c, nullptr, true, alias);
        } else if (cls == "XBPSCROLLBAR") {
        } else if (cls == "XBPGET") {
            change = ZemGetChanges(d, c, nullptr, false, alias);
        } else if (!childrenOf(c).empty()) {
            change = ZemWriteChildData(d, c, alias);
        } else if (contains(className, "XbpStatic")) {
        } else if (contains(cls, "XBPMLE") || contains(cls, "XBPGETMEMO")) {
            change = ZemGetChanges(d, c, nullptr, false, alias);
            if (change)
                guarded([&] { send(c, "setData"); });
        } else if (contains(cls, "XBPGETCOMBOBOX")) {
            change = ZemGetChanges(d, c, nullptr, false, alias);
        } else if (contains(cls, "XBPCHKBOX")) {
            change = ZemGetChanges(d, c, nullptr, false, alias);
            if (change)
                guarded([&] { setCheckCargo(c); });
        } else {
            change = ZemGetChanges(d, c, nullptr, false, alias);
        }
        written = written || change;
    }
    if (outermost) {
        t_run = nullptr;
        if (written && alias.isString())
            written = finishRun(own, xb::trimBlanks(alias.asStr()));
    }
    return written;
}

bool ZemWriteData(XbpZemDialog& d, const Value& aliasArg, const Value& allArg)
{
    OXA_PROC("ZEMWRITEDATA");
    const Value all = allArg.isLogical() ? allArg : Value(true);
    const Value parent = d.m(ZM::RootObject);
    if (!mayWrite(d))
        return false;
    if (!aliasArg.isString())
        return false;
    const SavingRecord saving(xb::trimBlanks(aliasArg.asStr()));
    if (saving.nested())
        return false;
    // Only data that pass the current control's check are stored; a control that fails says why.
    if (!MskInputValid(Value(d.self())))
        return false;
    const std::string alias = xb::trimBlanks(aliasArg.asStr());
    const Value aliasV(alias);
    // A control compares with the record it was read from (a radio group with its stored value).
    OnShownRecord onShown(&d, alias);
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    if (!wa || wa->eof() || !ZemHasChanged(d))
        return false;
    const uint32_t recno = wa->recNo();
    // The lock re-reads the record: old values and untouched fields are those stored now.
    if (!NeRLock(aliasV))
        return false;
    if (onShown.gone()) {
        // The edits have no record left to go to: the mask shows what it read, and says why.
        NeUnlock(aliasV);
        ZemUndo(d);
        Mess(Value(msg::RecordGone));
        return false;
    }

    const Value browse = d.maske().empty() ? Value() : MskGetTb(Value(d.maske()));
    const Value finder = browse.isObject() ? xb::readMember(browse, "Finderobj") : Value();
    if (finder.isObject())
        send(finder, "savechange", {aliasV});

    SaveRun run;
    t_run = &run;
    bool written = false;
    const size_t lostBefore = wa->lostCharacters();
    guarded([&] { written = ZemWriteChildData(d, Value(d.drawingArea()), aliasV); });
    t_run = nullptr;

    bool saved = false;
    dbe::WorkArea* target = dbe::areaByAlias(alias);
    if (written && target && target->lostCharacters() != lostBefore) {
        // A character the table's code page lacks ("€" in code page 850) would be stored as "?": the
        // save is refused and the edits stay, for the user to replace it.
        giveEditsBack(run, alias);
        Mess(Value(msg::CharacterNotStorable));
        written = false;
    }
    if (written) {
        bool stamped = false;
        guarded([&] {
            if (dbe::WorkArea* area = dbe::areaByAlias(alias)) {
                StampChange(*area);
                stamped = true;
            }
        });
        saved = stamped && NeCommit(aliasV);
        if (saved) {
            writeHistory(run);
        } else {
            giveEditsBack(run, alias);
            Mess(Value(msg::SaveFailed));
        }
    }
    if (saved) {
        dbe::WorkArea* area = dbe::areaByAlias(alias);
        const int copyPos = area ? area->fieldPos("COPYNR") : 0;
        const Value copyRef = copyPos ? area->fieldGet(copyPos) : Value();
        if (copyRef.isString() && !copyRef.asStr().empty() && copyRef.asStr()[0] == 'X') {
            // The marker goes only when every detail row follows the record; the next save tries again.
            if (ZemCopyMask(d, copyRef, aliasV))
                guarded([&] {
                    if (dbe::WorkArea* a = dbe::areaByAlias(alias); a && a->fieldPut(copyPos, Value("")))
                        NeCommitOrLog(aliasV, "Kopiermarke nicht entfernt");
                });
        }
    }
    if (finder.isObject())
        send(finder, "doUpdate", {aliasV});
    if (saved) {
        if (const Value block = d.m(ZM::ZemSaveBlocK); block.isBlock())
            xb::evalBlock(block);
        if (parent.isObject()) {
            if (const Value block = xb::readMember(parent, "ZemSaveBlocK"); block.isBlock())
                xb::evalBlock(block);
            if (const Value block = xb::readMember(parent, "ZemRefreshTableBlock"); block.isBlock())
                xb::evalBlockWith(block, all, Value(double(recno)));
        }
    }
    NeUnlock(aliasV);
    // The list's row before its refresh: a table moved to the shown record goes back where it stood.
    const bool movedBack = onShown.restore();
    if (browse.isObject()) {
        refreshBrowse(browse);
    } else if (dbe::WorkArea* area = dbe::areaByAlias(alias); area && !movedBack) {
        area->goTo(recno);
    }
    return saved;
}

}  // namespace zem
