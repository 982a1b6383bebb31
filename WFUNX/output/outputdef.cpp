/*
 * Holds the state of a print run as values indexed by member number, open to native code through
 * get and set and to callers by name through getMember, setMember and callMethod. The setup
 * methods keep the dialog's printer, mail and preview controls in step with the report job in Job,
 * which must be open by then. During the walk PrProgress counts records, refreshes the display and
 * lets waiting events in, while the mark methods pick or test records from MArkArr. The abort flag
 * is kept apart from the other values as an atomic, set by the abort button. A separate class
 * object creates the instances.
 */
#include "WFUNX/output/outputdef.h"

#include "WFUNX/output/llbinding.h"
#include "WFUNX/output/msgnumbers.h"
#include "WFUNX/output/printjob.h"
#include "WFUNX/shell/eventloop.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/macro/registry.h"
#include "platform/report/output.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/eventqueue.h"
#include "platform/xbp/guithread.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>

namespace zem {

using xb::Args;

namespace {

// Built from the member list, so that index i is the name of OD(i); memberName and memberOf both
// rely on this order.
constexpr const char* kMemberNames[] = {
#define ZEMOUTPUTDEF_NAME(name) #name,
    ZEMOUTPUTDEF_MEMBERS(ZEMOUTPUTDEF_NAME)
#undef ZEMOUTPUTDEF_NAME
};
// Stops the build when names and members differ in number. A mere difference in order would pass
// unnoticed.
static_assert(std::size(kMemberNames) == size_t(OD::Count));

// Print option numbers and the option string of the medium, as the library numbers them.
constexpr int kOptCopies = 0;
constexpr int kOptOne = 1;
constexpr int kOptDestination = 13;
constexpr int kOptStrMedium = 2;
constexpr long kPrinterDefault = -32768;
constexpr long kDestPrinter = 1;
constexpr long kDestExport = 8;

// The 61 defaults; every other member starts without a value.
void applyDefaults(Value* m)
{
    // m must point to OD::Count values. Members not named below keep what they hold, which is why
    // INIT clears them all before it calls this.
    auto at = [m](OD o) -> Value& { return m[size_t(o)]; };
    for (OD o : {OD::JobTempPath, OD::FaxNr, OD::ViaEmailAdr, OD::ViaEmailBetreff, OD::ViaEmailBody,
                 OD::ViaEmailFile, OD::ViaPdfName, OD::SprachCode, OD::SprachCodeLayout, OD::LAstindex,
                 OD::DefIndex, OD::chk1boxtext, OD::lst1boxtext, OD::lst1boxresult})
        at(o) = Value("");
    for (OD o : {OD::DbHistorie, OD::Fax, OD::JobEnde, OD::MArkOnly, OD::MArkArrWithINdex, OD::IsSyncFunc,
                 OD::DatumFilter, OD::Vorschau, OD::ViaEmail, OD::ViaPdf, OD::Einzel, OD::Defeinzel, OD::Aufgabe,
                 OD::TAskSort, OD::Actsort, OD::printed, OD::NoDisp, OD::Sprache, OD::IsDrawingBlock,
                 OD::IsDefBlock, OD::IsMarkIblock, OD::IsIblock, OD::IsDefFunc, OD::IsSelectArr, OD::Chk1box,
                 OD::chk1boxresult, OD::LST1box})
        at(o) = Value(false);
    for (OD o : {OD::Dialog, OD::DEfAutoFields})
        at(o) = Value(true);
    for (OD o : {OD::Kopien, OD::MAxseiten, OD::EtikettRow, OD::EtikettCol, OD::EtikettCount})
        at(o) = Value(1.0);
    for (OD o : {OD::IKopien, OD::Aktuell, OD::maximal, OD::Gefunden, OD::ProFileRec})
        at(o) = Value(0.0);
    // Arrays of their own for each object.
    for (OD o : {OD::MArkArr, OD::TAskResultArr, OD::SprachBlocks, OD::DefBlock, OD::lst1boxarr, OD::NoPrintArr})
        at(o) = Value::array();
    at(OD::prnOutchannel) = Value(std::string(50, ' '));
    // Abbruch (false) lives in the atomic flag.
}

// A library call through the thread's binding, arguments written back.
Value ll(std::string_view name, std::vector<Value>& args) { return llCall(llRowOf(name), Args(args)); }
// For calls whose written-back arguments are not needed. Inside the body args is a named variable,
// so the call goes to the overload above and does not recurse.
Value ll(std::string_view name, std::vector<Value>&& args) { return ll(name, args); }

}  // namespace

// Reads the name of the job's printer. On failure the result is false and name keeps its old
// content.
bool llPrinterName(const Value& job, std::string& name)
{
    // The library fills the 255 blanks, so the length passed next to them must match the buffer.
    // The vector has a name here because the text is read back from it.
    std::vector<Value> args{job, Value(std::string(255, ' ')), Value(255.0), Value(""), Value(0.0)};
    if (ll("LlPrintGetPrinterInfo", args).toNum() != 0)
        return false;
    name = xb::trimBlanks(args[1].toStr());
    // Trimming removes the unused blanks but stops at the closing NUL: "Laser1", a NUL and 248
    // blanks become "Laser1" plus NUL, and this step drops the NUL.
    if (!name.empty() && name.back() == '\0')
        name.pop_back();
    return true;
}

namespace {

void send(const Value& obj, std::string_view method, std::vector<Value> args = {})
{
    // A dialog may lack some of the controls; a message to NIL is dropped here, so callers need no
    // test of their own.
    if (obj.isObject())
        xb::sendMethod(obj, method, std::move(args));
}

}  // namespace

void showCurrentOutput(const Value& job, const Value& printerText, const Value& previewBox)
{
    const auto box = xb::xbp::partFromValue(previewBox);
    // The box must be enabled as well as ticked. PrLLEmailSetup disables it for mail without
    // unticking it, and the printer's name is then shown instead of "Vorschau".
    if (box && box->isEnabled() && xb::sendMethod(previewBox, "getData").toBool()) {
        send(printerText, "setCaption", {Value("Vorschau")});
        return;
    }
    std::string name;
    // When the printer cannot be read, the caption shown so far stays.
    if (llPrinterName(job, name))
        send(printerText, "setCaption", {Value(name)});
}

namespace {

// The event pump of the run's thread between two records: what the user did since the last record
// reaches the queue, and at most one waiting event is handled.
void handleOneWaitingEvent()
{
    // The window system is asked at most every 20 ms: often enough for the button and the repaint, and a
    // fast walk does not spend its time there.
    thread_local auto asked = std::chrono::steady_clock::time_point();
    const auto now = std::chrono::steady_clock::now();
    // The window system is asked only when the queue is empty and only on the GUI thread.
    if (xb::xbp::nextAppEvent() == 0 && xb::xbp::isGuiThread() && now - asked >= std::chrono::milliseconds(20)) {
        asked = now;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    // Looks again, so that an event just brought in by processEvents is handled in this same call.
    // Others wait for the next record, which keeps the walk moving.
    if (xb::xbp::nextAppEvent() != 0)
        ZemAppEvent();
}

// Runs fn in the work area of alias (the current one when it is empty), the selection kept; false when no
// area has that alias.
bool inArea(const Value& aliasValue, const std::function<void()>& fn)
{
    const std::string alias = xb::trimBlanks(aliasValue.toStr());
    if (alias.empty()) {
        fn();
        return true;
    }
    if (xb::dbe::Select(alias) == 0)
        return false;
    // The selection is put back by the plain call after fn, not by a guard, so fn has to return
    // normally.
    const int previous = xb::dbe::Select();
    xb::dbe::DbSelectArea(alias);
    fn();
    xb::dbe::DbSelectArea(previous);
    return true;
}

// The edit text of an edit field of the print dialog.
std::string editText(const Value& field)
{
    // A criterion without an entry field holds nothing.
    if (!field.isObject())
        return std::string();
    // The edit buffer holds what is being typed; getData is the way out for controls that have no
    // text buffer.
    Value text = xb::sendMethod(field, "editBuffer");
    if (!text.isString())
        text = xb::sendMethod(field, "getData");
    const std::string typed = xb::upperUtf8(xb::trimBlanks(text.isString() ? text.asStr() : xb::displayValue(text)));
    // A field that shows only its picture's separators (an empty date "  .  .    ") holds nothing.
    const bool blank = std::all_of(typed.begin(), typed.end(), [](char c) { return c == '.' || c == ',' || c == ' '; });
    // "  .  .    " trims to ".  ." and counts as empty, while "0,00" contains digits and stays.
    // The result is upper-cased and trimmed, so it is no exact copy of what was typed.
    return blank ? std::string() : typed;
}

}  // namespace

ZemOutputDef::ZemOutputDef() { applyDefaults(members_); }

// Objects must belong to a shared pointer from the start: self() and the abort button use
// shared_from_this, which throws without one.
ZemOutputDefRef ZemOutputDef::create() { return ZemOutputDefRef(new ZemOutputDef()); }

ZemOutputDefRef ZemOutputDef::of(const Value& v)
{
    // Null for NIL, for other values and for objects of another class, so callers have to test the
    // result.
    return v.isObject() ? std::dynamic_pointer_cast<ZemOutputDef>(v.asObject()) : nullptr;
}

const char* ZemOutputDef::memberName(OD member) { return kMemberNames[size_t(member)]; }

bool ZemOutputDef::memberOf(std::string_view name, OD& member)
{
    // ASCII case and outer blanks do not matter: " kopien " finds Kopien. Without a match, member
    // is left untouched.
    const std::string key = xb::upperAscii(xb::trimBlanks(name));
    for (size_t i = 0; i < size_t(OD::Count); ++i)
        if (xb::upperAscii(kMemberNames[i]) == key) {
            member = OD(i);
            return true;
        }
    return false;
}

Value ZemOutputDef::get(OD member) const
{
    // Read from the atomic flag; the slot of Abbruch in members_ is not used for it.
    if (member == OD::Abbruch)
        return Value(abbruch_.load());
    return members_[size_t(member)];
}

void ZemOutputDef::set(OD member, const Value& v)
{
    // Only a logical true sets the flag. Any other value, NIL or the number 1 included, clears it.
    if (member == OD::Abbruch)
        abbruch_.store(v.isLogical() && v.asBool());
    else
        members_[size_t(member)] = v;
}

Value ZemOutputDef::self() { return Value(shared_from_this()); }

int ZemOutputDef::PrSetdefaultdir() { return PRnSetTempPath(self()); }

void ZemOutputDef::PrProgress()
{
    const double count = get(OD::Aktuell).toNum() + 1;
    set(OD::Aktuell, Value(count));
    // The count above goes on without a display, but this return also skips the event handling, so
    // with NoDisp no waiting event is taken up here.
    if (get(OD::NoDisp).toBool())
        return;
    handleOneWaitingEvent();
    // The display is refreshed at every second record, and the bar then moves by 2 to keep pace: 5
    // records give updates at 2 and 4.
    if (std::fmod(count, 2.0) != 0)
        return;
    const double maximum = get(OD::maximal).toNum();
    // Without a known maximum the display shows 0 instead of dividing by zero. Record 50 of 200
    // gives 25.
    const double percent = maximum > 0 ? xb::xbRound(count * 100 / maximum, 3) : 0;
    send(get(OD::DispProz), "setCaption", {Value(xb::xbStr(percent, 3, 0) + "%")});
    const double page = ll("LlPrintGetCurrentPage", {get(OD::Job)}).toNum();
    // A negative answer is an error code, not a page; the caption and MAxseiten then keep the last
    // good page.
    if (page >= 0) {
        send(get(OD::Dispseite), "setCaption", {Value(xb::xbStr(page, 6, 0))});
        set(OD::MAxseiten, Value(page));
    }
    send(get(OD::DispAktuell), "setCaption", {Value(xb::xbStr(count, 6, 0))});
    send(get(OD::DispGefunden), "setCaption", {Value(xb::xbStr(get(OD::Gefunden).toNum(), 6, 0))});
    send(get(OD::Progress), "increment", {Value(2.0)});
}

// Changes the caption only. PrProgress reckons its percentage from the member maximal, which has
// to be set separately.
void ZemOutputDef::PrSetMaximal(const Value& value)
{
    if (!get(OD::NoDisp).toBool())
        send(get(OD::DispMaximal), "setCaption", {Value(xb::xbStr(value.toNum(), 6, 0))});
}

// Builds the abort button in the given area and returns it; the result is NIL when the area is no
// window part or the button cannot be created.
Value ZemOutputDef::PrGenAbbruchDialog(const Value& drawingArea)
{
    auto area = xb::xbp::partFromValue(drawingArea);
    if (!area)
        return Value();
    auto button = std::make_shared<xb::xbp::XbpPushButton>();
    button->caption = Value("Abbruch");
    const auto& def = ZemDef();
    // Position from the edge, width and height come from settings 16, 17 and 18; one that is not
    // numeric falls back to 10, 60 or 20.
    auto fsNum = [&](int i, double fallback) { return def.fs(i).isNumeric() ? def.fs(i).toNum() : fallback; };
    button->configure(area, area, {5, int(fsNum(16, 10))}, {int(fsNum(17, 60)), int(fsNum(18, 20))});
    // The button only sets the flag; the run reads it after the current record.
    std::weak_ptr<ZemOutputDef> weak = std::static_pointer_cast<ZemOutputDef>(shared_from_this());
    // The slot holds the definition weakly, so the button does not keep it alive, and a click
    // after its end does nothing.
    button->setSlot("activate", xb::xbp::NativeCallback([weak](const Value&, const Value&, xb::xbp::XbpPart&) {
                        if (auto d = weak.lock())
                            d->setAborted(true);
                        return Value();
                    }));
    if (!button->create())
        return Value();
    return Value(xb::ObjectRef(button));
}

// Mail and preview exclude each other: ticking mail opens the address field, locks the preview box
// and changes the medium to PDF; unticking reverses this. The caption is refreshed last, because
// showCurrentOutput looks at the state of the preview box.
void ZemOutputDef::PrLLEmailSetup(const Value& emailBox, const Value& address, const Value& printerText,
                                  const Value& previewBox)
{
    const Value job = get(OD::Job);
    const bool mail = xb::sendMethod(emailBox, "getData").toBool();
    send(address, mail ? "enable" : "disable");
    send(previewBox, mail ? "disable" : "enable");
    ll("LlPrintSetOptionString", {job, Value(double(kOptStrMedium)), Value(mail ? "PDF" : "PRN")});
    showCurrentOutput(job, printerText, previewBox);
}

// Lets the user choose printer and options, then brings the dialog's controls in line with the
// destination now held by the job.
void ZemOutputDef::PrLLPrinterSetup(const Value& dialog, const Value& printerText, const Value& previewBox,
                                    const Value& emailBox, const Value& address)
{
    const Value job = get(OD::Job);
    ll("LlPrintSetOption", {job, Value(double(kOptOne)), Value(double(kPrinterDefault))});
    ll("LlPrintSetOption", {job, Value(double(kOptCopies)), Value(double(kPrinterDefault))});
    // The destination is put back to the printer before the dialog opens, so an export chosen
    // earlier is not carried over.
    ll("LlPrintSetOption", {job, Value(double(kOptDestination)), Value(double(kDestPrinter))});
    ll("LlPrintOptionsDialog", {job, dialog, get(OD::text)});
    std::string name;
    if (llPrinterName(job, name)) {
        // The choice is read back from the job rather than taken from the answer of the options
        // dialog.
        const double destination = ll("LlPrintGetOption", {job, Value(double(kOptDestination))}).toNum();
        if (previewBox.isObject())
            send(previewBox, destination == kDestPrinter ? "enable" : "disable");
        showCurrentOutput(job, printerText, previewBox);
        if (emailBox.isObject()) {
            // Mail goes with the export destination. For any other destination the mail box is
            // unticked and the address locked, so that no mail setting remains from an earlier
            // choice.
            if (destination == kDestExport) {
                send(emailBox, "enable");
                send(address, "enable");
            } else {
                send(emailBox, "setData", {Value(false)});
                send(address, "disable");
            }
        }
    } else {
        Mess(Value(outmsg::NoPrinterInfo));
    }
    // Reached after the error message too: the focus returns to the print dialog in both cases.
    if (auto d = std::dynamic_pointer_cast<xb::xbp::XbpDialog>(xb::xbp::partFromValue(dialog)))
        xb::xbp::setAppFocus(d->drawingArea());
}

// Tells whether the table's current record is among the marks and leaves the list as it is. With
// marks 3, 7, 9 and record 7 current the answer is true; no marks or a table that is not open give
// false.
bool ZemOutputDef::PrMarkIBlock()
{
    const Value marks = get(OD::MArkArr);
    if (!marks.isArray() || marks.asArray().items.empty())
        return false;
    double recno = 0;
    if (!inArea(get(OD::Alias), [&] { recno = double(xb::dbe::RecNo()); }))
        return false;
    for (const Value& m : marks.asArray().items)
        if (m.isNumeric() && m.asNum() == recno)
            return true;
    return false;
}

// Moves the table to the next marked record and uses that mark up. With marks 3 and 7 the first
// call goes to record 3, the second to 7, and the third finds the list empty and returns false.
bool ZemOutputDef::PrMarkBlock()
{
    const Value marks = get(OD::MArkArr);
    if (!marks.isArray() || marks.asArray().items.empty())
        return false;
    auto& items = marks.asArray().items;
    // A negative number is raised to 0 in the call below, because converting a negative double to
    // an unsigned type is undefined.
    const double first = items.front().toNum();
    // A table that is not open ends the walk with the marks left, rather than printing another record.
    if (!inArea(get(OD::Alias), [&] { xb::dbe::DbGoto(uint32_t(std::max(0.0, first))); }))
        return false;
    // The array is shared with the member, so erasing here shortens the stored list without a set.
    // It happens only after the move, which is why a failed one loses no mark.
    items.erase(items.begin());
    return true;
}

// Takes over what was typed for the selection criteria. Field i belongs to criterion i, so both
// arrays must have the same order.
void ZemOutputDef::PrSelektArr(const Value& editFields, const Value& user)
{
    const bool callers = user.isLogical() && user.asBool();
    const Value criteria = get(callers ? OD::SelectUserVorgabe : OD::selectArrVorgabe);
    if (!criteria.isArray() || criteria.asArray().items.empty())
        return;
    const auto& list = criteria.asArray().items;
    const std::vector<Value> fields = editFields.isArray() ? editFields.asArray().items : std::vector<Value>{};
    if (callers) {
        // The caller's criteria take the typed values through their setter blocks, last to first.
        for (size_t i = std::min(fields.size(), list.size()); i-- > 0;) {
            // An empty field does not reach the setter, so the caller's variable keeps its value.
            if (editText(fields[i]).empty())
                continue;
            const Value& c = list[i];
            // The setter is the fifth element of a criterion. It gets the field's own value from
            // getData, with its type, not the upper-cased text used for the test above.
            if (c.isArray() && c.asArray().items.size() >= 5 && c.asArray().items[4].isBlock())
                xb::evalBlockWith(c.asArray().items[4], xb::sendMethod(fields[i], "getData"));
        }
        return;
    }
    // Profile criteria keep their order and every entry, an empty one with an empty text, so that a
    // from/to pair stays a pair by position. The entered text is element 5 (replaced on a second pass).
    Value taken = Value::array();
    for (size_t i = 0; i < list.size(); ++i) {
        const Value& c = list[i];
        if (!c.isArray())
            continue;
        auto& items = c.asArray().items;
        // Padding to four puts the text at index 4 even for a short criterion: one with two
        // elements grows to four, then to five. On a later pass it has five already and the text
        // is replaced.
        if (items.size() < 4)
            items.resize(4);
        // A criterion beyond the last edit field gets an empty text, so it still takes its place
        // in the list.
        const std::string text = i < fields.size() ? editText(fields[i]) : std::string();
        if (items.size() < 5)
            items.push_back(Value(text));
        else
            items[4] = Value(text);
        taken.asArray().items.push_back(c);
    }
    set(OD::selectArr, taken);
}

bool ZemOutputDef::getMember(std::string_view name, Value& out)
{
    OD m;
    if (!memberOf(name, m))
        return false;
    out = get(m);
    return true;
}

// Goes through set, so that a write to Abbruch by name reaches the atomic flag. An unknown name
// changes nothing and gives false.
bool ZemOutputDef::setMember(std::string_view name, const Value& v)
{
    OD m;
    if (!memberOf(name, m))
        return false;
    set(m, v);
    return true;
}

bool ZemOutputDef::callMethod(std::string_view name, Args a, Value& result)
{
    using xb::arg;
    const std::string m = xb::upperAscii(name);
    // Methods without a result leave this NIL and still return true; false is kept for names not
    // known here.
    result = Value();
    if (m == "INIT") {
        // Everything is cleared first, as applyDefaults leaves members without a default
        // untouched. The abort flag is reset on its own because it does not live in members_.
        for (size_t i = 0; i < size_t(OD::Count); ++i)
            members_[i] = Value();
        applyDefaults(members_);
        abbruch_.store(false);
        result = self();
    } else if (m == "PRSETDEFAULTDIR")
        result = Value(double(PrSetdefaultdir()));
    else if (m == "PRPROGRESS")
        PrProgress();
    else if (m == "PRSETMAXIMAL")
        PrSetMaximal(arg(a, 0));
    else if (m == "PRGENABBRUCHDIALOG")
        result = PrGenAbbruchDialog(arg(a, 0));
    else if (m == "PRLLEMAILSETUP")
        PrLLEmailSetup(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3));
    else if (m == "PRLLPRINTERSETUP")
        PrLLPrinterSetup(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4));
    else if (m == "PRMARKIBLOCK")
        result = Value(PrMarkIBlock());
    else if (m == "PRMARKBLOCK")
        result = Value(PrMarkBlock());
    else if (m == "PRSELEKTARR")
        PrSelektArr(arg(a, 0), arg(a, 1));
    else if (m == "PRLLSTDDIALOG") {
        // The print-parameter dialog is built by the dialog module, which registers it under this name.
        std::vector<Value> args{self()};
        // The definition goes in front of the caller's arguments, so the dialog function receives
        // it as its first parameter.
        args.insert(args.end(), a.begin(), a.end());
        result = xb::callIfRegistered("PrLLStdDialog", Args(args));
    } else
        return false;
    return true;
}

namespace {

// Stands for the class itself: NEW gives a fresh definition with its defaults and ignores
// arguments, and INITCLASS is accepted without doing anything.
class ZemOutputDefClassObject : public xb::Object {
public:
    std::string className() const override { return "ZemOutputDef"; }
    bool callMethod(std::string_view name, Args, Value& result) override
    {
        const std::string m = xb::upperAscii(name);
        if (m == "NEW")
            result = Value(xb::ObjectRef(ZemOutputDef::create()));
        else if (m == "INITCLASS")
            result = Value();
        else
            return false;
        return true;
    }
};

}  // namespace

Value ZemOutputDefClass()
{
    // Created at the first call and kept until the program ends, so that all callers get the same
    // class object.
    static Value cls{xb::ObjectRef(std::make_shared<ZemOutputDefClassObject>())};
    return cls;
}

void registerOutputDefFunctions()
{
    // The registered function returns the class object, not an instance; the caller sends it NEW
    // to get one.
    xb::registerFunction("ZemOutputDef", [](Args) { return ZemOutputDefClass(); });
}

}  // namespace zem
