/*
 * Edits one value in an entry field: an invisible get engine does the typing and picture work,
 * XbpSle shows its text, and the value slot ties the two together, since the engine's block reads
 * and writes it. create and SetData bring the value in through dataLink, GetData writes it back,
 * and Undo returns to original. The controller is asked before the focus starts an edit and before
 * its loss ends one. postValidate turns away bad dates, numbers that do not fit as typed, and what
 * postBlock refuses. create must come first, as it builds the engine.
 */
#include "WFUNX/controls/xbpget.h"

#include "WFUNX/shell/errorhandler.h"
#include "WFUNX/shell/fieldwrites.h"
#include "WFUNX/shell/messages.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/compare.h"
#include "platform/macro/error.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/codepage.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/stddialogs.h"

#include <QWidget>

namespace zem {

using xb::arg;
using xb::Args;
namespace xbe = xb::xbe;

namespace {

// Indexed by the numeric value of GM, so the order of XBPGET_MEMBERS must match the enum.
const char* const kMemberNames[] = {
#define XBPGET_NAME(name) #name,
    XBPGET_MEMBERS(XBPGET_NAME)
#undef XBPGET_NAME
};

bool sameValue(const Value& a, const Value& b) { return xb::valuesExactEqual(a, b); }

// A number without a format of its own (set by program) takes that of the value the data link gave, kept
// in original and originalCol: money never loses its decimals on the screen.
Value inFieldFormat(const XbpGet& g, Value v)
{
    if (!v.isNumeric() || v.width() >= 1)
        return v;
    // original is asked first, originalCol only when original is no number with a width. With
    // original at width 10 and 2 decimals, a bare 12.5 gets the same format; with neither usable
    // it stays bare.
    for (GM source : {GM::original, GM::originalCol})
        if (const Value& f = g.m(source); f.isNumeric() && f.width() >= 1) {
            v.setNumFormat(f.width(), std::max(0, f.decimals()));
            break;
        }
    return v;
}

}  // namespace

XbpGet::XbpGet()
{
    tabStop = true;
    m(GM::value) = Value("");
    for (GM f : {GM::HelpModus, GM::PostModus, GM::FilterEin})
        m(f) = Value(false);
    m(GM::FilterArr) = Value::array();
    m(GM::EveryKeyFunc) = Value::array();
}

std::shared_ptr<XbpGet> XbpGet::of(const Value& v)
{
    return v.isObject() ? std::dynamic_pointer_cast<XbpGet>(v.asObject()) : nullptr;
}

const char* XbpGet::memberName(GM member) { return kMemberNames[size_t(member)]; }

xb::ObjectRef XbpGet::controllerObject() const
{
    const Value& c = m(GM::controller);
    return c.isObject() ? c.asObject() : nullptr;
}

// Builds the engine before the widget. The data link, evaluated without a parameter, gives the
// value that fills value, original and originalCol alike, so the field starts unchanged.
bool XbpGet::create()
{
    initClass();
    // The field owns the engine and the engine holds this block; a strong pointer here would close
    // a ring, and neither would be freed.
    std::weak_ptr<xb::Object> weak = weak_from_this();
    Value block(xb::makeBlock([weak](Args a) -> Value {
        auto self = std::dynamic_pointer_cast<XbpGet>(weak.lock());
        if (!self)
            return Value();
        // With a parameter the block stores; without one, or with NIL, it only reads.
        if (!a.empty() && !a[0].isNil())
            self->m(GM::value) = inFieldFormat(*self, a[0]);
        return self->m(GM::value);
    }));
    m(GM::value) = Value("");
    if (dataLink.isBlock()) {
        Value v = xb::evalBlock(dataLink);
        m(GM::value) = v;
        m(GM::original) = v;
        m(GM::originalCol) = v;
    }
    get_ = std::make_shared<InvisibleGet>(block, std::string(), m(GM::Picture).isString() ? m(GM::Picture) : Value());
    get_->setFocus();
    bufferLength = std::max(1, get_->width());
    get_->killFocus();
    get_->reset();
    return XbpSle::create();
}

std::string XbpGet::displayText() const
{
    const std::string pict = get_ && get_->hasPicture() ? get_->picture() : std::string();
    return xb::xbTransform(m(GM::value), pict);
}

// True only when the controller marked the move and the mouse did not bring the focus. With the
// mouse the mark is cleared all the same, so it cannot reach a later focus change.
bool enteredByKey(const Value& controller, const xb::xbp::XbpPart& control)
{
    if (!controller.isObject())
        return false;
    // The controller marks a focus move of its keys (Tab, Enter, the arrows) for the control taking the
    // focus next; the mark is used up here.
    Value moved;
    if (!controller.asObject()->getMember("setHome", moved) || !moved.toBool())
        return false;
    Value off(false);
    controller.asObject()->setMember("setHome", off);
    return !control.focusByMouse();
}

void XbpGet::markWholeUntilKey(bool on)
{
    markWhole_ = on;
    if (on)
        markAtCursor();
}

void XbpGet::markAtCursor()
{
    // A range ends one behind its last character: a text of 5 characters is marked 1 to 6.
    // Trailing blanks stay outside.
    if (markWhole_) {
        setMarked(1, int(xb::utf8Length(xb::rtrim(editBuffer()))) + 1);
        return;
    }
    // In insert mode the range is empty, a bare caret at p; in overwrite mode it covers the one
    // character at p.
    const int p = get_ ? get_->pos() : 1;
    setMarked(p, xb::xbp::readInsert() ? p : p + 1);
}

// A single parameter is the new value itself, even NIL; any other count reads the data link again,
// or gives an empty text without one. A second parameter of false keeps original, so Undo still
// goes back to the older value, while OrgFieldCol and changed are renewed in either case.
void XbpGet::SetData(Args args)
{
    refused_ = false;
    typed_.start();
    const bool overwrite = args.size() < 2 || !args[1].isLogical() || args[1].asBool();
    if (args.size() == 1)
        m(GM::value) = inFieldFormat(*this, args[0]);
    else
        m(GM::value) = dataLink.isBlock() ? xb::evalBlock(dataLink) : Value("");
    if (overwrite)
        m(GM::original) = m(GM::value);
    m(GM::OrgFieldCol) = m(GM::value);
    m(GM::changed) = Value(false);
    SetEditBuffer(Value(displayText()));
    // During an edit the engine has a buffer of its own, which must take the new value and then
    // replaces the text just shown; otherwise the next key would work on the old one.
    if (editing()) {
        get_->updateBuffer();
        SetEditBuffer(Value(get_->buffer()));
        markAtCursor();
    }
}

void XbpGet::SetData(const Value& x)
{
    Value one[] = {x};
    SetData(Args(one));
}

// Writes value through the data link and returns it, whether or not the write succeeded. After a
// failure original and changed stay as they were, so Undo still reaches the value read before.
Value XbpGet::GetData(bool setOriginal)
{
    const bool failed = !runUnderZemBreak([&] {
        if (editing()) {
            // The typed text must reach value before the data link writes it.
            get_->assign();
            get_->setPos(queryMarked().first);
        }
        xb::evalBlockWith(dataLink, m(GM::value));
    });
    if (failed) {
        Mess(Value(getmsg::WriteFailed));
    } else if (setOriginal) {
        m(GM::original) = m(GM::value);
        m(GM::changed) = Value(false);
    }
    return m(GM::value);
}

// value goes back first, since the engine's reset reads it through its block. The record of typed
// characters starts over too, or misfit would judge the restored number by the dropped input.
void XbpGet::Undo()
{
    refused_ = false;
    typed_.start();
    m(GM::value) = m(GM::original);
    m(GM::changed) = Value(false);
    if (editing()) {
        get_->reset();
        SetEditBuffer(Value(get_->buffer()));
    } else {
        SetEditBuffer(Value(displayText()));
    }
}

void XbpGet::SetEditBuffer(const Value& buffer)
{
    if (buffer.isNil())
        return;
    setEditBuffer(buffer.isString() ? buffer.asStr() : xb::xbTransform(buffer, ""));
}

// Empties the shown text but leaves value alone. With the clear flag set, startsAnew takes the
// next character as the beginning of a new number.
bool XbpGet::Clear()
{
    if (get_)
        get_->setClear(true);
    setEditBuffer("");
    return true;
}

void XbpGet::home()
{
    if (!get_)
        return;
    // Moving the engine may drop its clear flag, so the flag is saved and put back around the
    // move.
    const bool clear = get_->clear();
    if (get_->hasFocus())
        get_->home();
    else
        get_->setPos(1);
    get_->setClear(clear);
    setFirstChar(get_->pos());
    markAtCursor();
}

// True keeps onSetInputFocus from starting an edit. For KUNDE->NAME the area KUNDE is asked: no
// such area, or one at its end, gives true. So does an empty alias, while a text without the arrow
// gives false.
bool XbpGet::Chkeof() const
{
    const Value& f = m(GM::OrgField);
    if (!f.isString())
        return false;
    const size_t at = f.asStr().find("->");
    if (at == std::string::npos)
        return false;
    const std::string alias(xb::alltrim(std::string_view(f.asStr()).substr(0, at)));
    if (alias.empty())
        return true;
    const xb::dbe::WorkArea* wa = xb::dbe::areaByAlias(alias);
    return !wa || wa->eof();
}

// Asks Chkeof first, so preValidate is not sent for a field without a record. A refused focus
// leaves the engine untouched, yet changed is still worked out at the end.
void XbpGet::onSetInputFocus(bool noMark)
{
    const Value ctrl = m(GM::controller);
    if (get_ && !Chkeof() && ctrl.isObject() && xb::sendMethod(ctrl, "preValidate", {Value(self())}).toBool()) {
        // The caret or click position the field got the focus with.
        const int first = queryMarked().first;
        // Focus given again while editing (a refused value) keeps what was typed.
        if (!get_->hasFocus())
            typed_.start();
        get_->setFocus();
        callSlot("SETINPUTFOCUS");
        SetEditBuffer(Value(get_->buffer()));
        const std::string buffer = get_->buffer();
        const std::string_view trimmed = xb::alltrim(buffer);
        // Called before the branches so that the setHome mark is used up for an empty field and
        // with noMark too.
        const bool byKey = enteredByKey(ctrl, *this);
        if (trimmed.empty()) {
            home();
        } else if (byKey && !noMark) {
            // Entered by a key, the whole text is marked: the first character typed replaces it.
            const bool clear = get_->clear();
            get_->home();
            get_->setClear(clear);
            markWholeUntilKey(true);
        } else {
            if (!noMark) {
                // Behind the text when the click or caret lies beyond it; typing a number still
                // replaces it (the clear flag is kept, as for home).
                const bool clear = get_->clear();
                // With a text of 3 characters, a click at 10 goes to the end and a click at 2
                // stays at 2.
                if (first > int(xb::utf8Length(trimmed)))
                    get_->end();
                else
                    get_->setPos(first);
                get_->setClear(clear);
                markAtCursor();
            }
        }
    }
    // A field counts as changed only when its value differs from the one last read.
    m(GM::changed) = Value(!sameValue(m(GM::value), m(GM::original)));
}

// Ends the edit only when the controller's postValidate agrees. Otherwise the engine is not told
// to give up its focus, and the whole text is marked for the correction.
void XbpGet::onKillInputFocus()
{
    const Value ctrl = m(GM::controller);
    if (!editing() || !ctrl.isObject())
        return;
    if (xb::sendMethod(ctrl, "postValidate", {Value(self())}).toBool()) {
        // postValidate runs controller code that may itself have ended the edit, so the state is
        // asked again before the engine is touched.
        if (editing()) {
            if (get_->type() == 'N') {
                get_->toDecPos();
                SetEditBuffer(Value(std::string(xb::rtrim(get_->buffer()))));
            } else {
                SetEditBuffer(Value(get_->buffer()));
            }
            get_->killFocus();
        }
        callSlot("KILLINPUTFOCUS");
    } else {
        home();
        setMarked(1, int(xb::utf8Length(editBuffer())) + 1);
    }
}

bool XbpGet::preValidate()
{
    const Value& b = m(GM::preBlock);
    return b.isBlock() ? xb::evalBlockWith(b, Value(self())).toBool() : true;
}

// The order is fixed: date, then whether a number fits as typed, then postBlock, so the block does
// not see an entry the first two refused.
bool XbpGet::postValidate()
{
    refused_ = false;
    if (badDate()) {
        Undo();
        Mess(Value(getmsg::InvalidDate));
        return false;
    }
    if (!holdsAsTyped())
        return false;
    const Value& b = m(GM::postBlock);
    if (!b.isBlock())
        return true;
    const bool ok = xb::evalBlockWith(b, Value(self())).toBool();
    refused_ = !ok;
    if (!ok) {
        // The type of original decides. Undo also clears refused_; a date stays on the screen as
        // typed; for other types only the shown text goes back, while value keeps the entry and
        // refused_ stays set.
        const Value& o = m(GM::original);
        if (o.isNumeric())
            // The number the check refused is dropped, in the engine too: the field holds what it shows,
            // the number read before, and what is typed next starts from it.
            Undo();
        else if (!o.isDate())
            SetEditBuffer(o);
    }
    return ok;
}

// Measures a number in turn by the picture, by the decimals of the table field, and last through
// fieldMisfit. Anything but a number under edit passes.
bool XbpGet::holdsAsTyped()
{
    if (!editing() || get_->type() != 'N')
        return true;
    // The table field the data link writes: its decimals and its width bound what the field holds.
    xb::dbe::WorkArea* wa = nullptr;
    std::string name;
    // LAGER->MENGE gives the area LAGER and the field MENGE. If either is not found, pos is 0 and
    // fieldDecimals -1, so the table sets no bounds, though the picture still does.
    if (const Value& f = m(GM::OrgField); f.isString())
        if (const size_t at = f.asStr().find("->"); at != std::string::npos) {
            wa = xb::dbe::areaByAlias(std::string(xb::alltrim(std::string_view(f.asStr()).substr(0, at))));
            name = std::string(xb::alltrim(std::string_view(f.asStr()).substr(at + 2)));
        }
    const int pos = wa ? wa->fieldPos(name) : 0;
    const std::string label = controlLabel(*this, name);
    const int fieldDecimals = pos ? wa->field(pos).dec : -1;
    // Where 1.000 was typed and the engine holds 1, regrouped gives 1000. It must go in before
    // misfit runs, which would refuse the difference between the two.
    if (const std::optional<double> typed = typed_.regrouped(*get_, fieldDecimals)) {
        // Typed with thousands points: the number goes in as typed, not as the decimal key made it.
        get_->varPut(Value(*typed));
        get_->updateBuffer();
        SetEditBuffer(Value(std::string(xb::rtrim(get_->buffer()))));
        m(GM::changed) = Value(!sameValue(m(GM::value), m(GM::original)));
    }
    int message = getmsg::NotAsTyped;
    std::string why = typed_.misfit(*get_, fieldDecimals, label);
    if (why.empty() && pos) {
        why = fieldMisfit(*wa, name, get_->bufferValue(), label);
        message = msg::ValueTooLarge;
    }
    if (why.empty())
        return true;
    // The value stays as the field shows it, laid out as a number, refused: nothing writes or posts it
    // until the clerk mends it.
    get_->toDecPos();
    SetEditBuffer(Value(std::string(xb::rtrim(get_->buffer()))));
    refused_ = true;
    Mess(Value(message), Value(why));
    return false;
}

bool XbpGet::badDate() const
{
    if (!get_ || get_->type() != 'D')
        return false;
    // Shown text the engine did not take over also makes the date bad: the n characters shown must
    // equal the first n of the buffer. n counts characters but substr needs bytes, hence
    // utf8Offset.
    if (get_->hasFocus()) {
        if (get_->badDate())
            return true;
        const std::string shown = editBuffer();
        const size_t n = xb::utf8Length(shown);
        const std::string buffer = get_->buffer();
        return n > 0 && buffer.substr(0, xb::utf8Offset(buffer, n)) != shown;
    }
    // Without the focus there is no typing to compare, so a changed value that is now empty counts
    // as a bad date.
    return !sameValue(m(GM::value), m(GM::original)) && xb::isEmptyValue(m(GM::value));
}

void XbpGet::ChgData(bool flag, std::optional<Value> original)
{
    m(GM::changed) = Value(flag);
    if (original)
        m(GM::original) = *original;
}

Value XbpGet::Funktion(const Value& buffer)
{
    const Value& f = m(GM::FuncVar);
    if (!f.isNil() && !xb::isEmptyValue(f))
        return xb::evalBlockWith(f, buffer, Value(self()));
    return Value(std::string(xb::alltrim(buffer.toStr())));
}

std::string XbpGet::ZemGetRootMaske() const
{
    const Value c = m(GM::controller);
    return c.isObject() ? xb::readMember(c, "Rootmaske").toStr() : std::string();
}

std::string XbpGet::ZemGetScreenMaske() const
{
    const Value c = m(GM::controller);
    return c.isObject() ? xb::readMember(c, "Screenmaske").toStr() : std::string();
}

// Before create only the slot is set, and create hands it to the engine; afterwards the engine is
// reset so that its buffer follows the new picture.
void XbpGet::setPicture(const Value& pict)
{
    if (!pict.isString())
        return;
    m(GM::Picture) = pict;
    if (get_) {
        get_->setPicture(pict.asStr());
        get_->reset();
    }
}

// Focus events reach the edit code only once the control is created; before that they go to
// XbpSle, like the events not named here.
void XbpGet::handleEvent(int event, const Value& mp1, const Value& mp2)
{
    if (event == xbe::P_SetInputFocus && isCreated())
        onSetInputFocus();
    else if (event == xbe::P_KillInputFocus && isCreated()) {
        // A report that arrives once the field has the focus again is stale (a window manager's late
        // deactivation, a cell reopened by Enter before the report came): ending the edit now would
        // close the field under the keys that follow.
        if (!hasInputFocus())
            onKillInputFocus();
    }
    else if (event == xbe::M_LbUp)
        LbUp(mp1, mp2);
    else if (event == xbe::M_RbDown)
        RbDown(mp1, mp2);
    else if (event == xbe::M_RbUp)
        RbUp(mp1);
    else
        XbpSle::handleEvent(event, mp1, mp2);
}

QWidget* XbpGet::createWidget(QWidget* parentWidget)
{
    QWidget* w = XbpSle::createWidget(parentWidget);
    // The field opens its own menu "Eingabe" on the right button.
    w->setContextMenuPolicy(Qt::PreventContextMenu);
    return w;
}

const xb::ClassTable<XbpGet>& XbpGet::classTable()
{
    static const xb::ClassTable<XbpGet> t = [] {
        xb::ClassTable<XbpGet> c;
        for (size_t i = 0; i < size_t(GM::Count); ++i) {
            const GM g = GM(i);
            // The setter for value uses inFieldFormat, as SetData and the engine's block do, so a
            // bare number set by program gets its decimals.
            c.member(
                kMemberNames[i], [g](XbpGet& f) { return f.m(g); },
                [g](XbpGet& f, const Value& v) { f.m(g) = g == GM::value ? inFieldFormat(f, v) : v; });
        }
        c.member(
            "picture", [](XbpGet& f) { return f.m(GM::Picture); },
            [](XbpGet& f, const Value& v) { f.setPicture(v); });
        auto self = [](XbpGet& f) { return Value(f.self()); };
        c.method("SetData", [self](XbpGet& f, Args a) {
            f.SetData(a);
            return self(f);
        });
        c.method("GetData", [](XbpGet& f, Args a) { return f.GetData(!arg(a, 0).isLogical() || arg(a, 0).asBool()); });
        c.method("Undo", [self](XbpGet& f, Args) {
            f.Undo();
            return self(f);
        });
        c.method("SetEditBuffer", [self](XbpGet& f, Args a) {
            f.SetEditBuffer(arg(a, 0));
            return self(f);
        });
        c.method("Clear", [](XbpGet& f, Args) { return Value(f.Clear()); });
        c.method("home", [self](XbpGet& f, Args) {
            f.home();
            return self(f);
        });
        // A block is stored in the slot of this name; anything else starts the edit at once, with
        // the parameter as noMark.
        c.method("setInputFocus", [self](XbpGet& f, Args a) {
            if (arg(a, 0).isBlock())
                f.setSlot("setInputFocus", arg(a, 0));
            else
                f.onSetInputFocus(arg(a, 0).toBool());
            return self(f);
        });
        c.method("killInputFocus", [self](XbpGet& f, Args a) {
            if (arg(a, 0).isBlock())
                f.setSlot("killInputFocus", arg(a, 0));
            else
                f.onKillInputFocus();
            return self(f);
        });
        c.method("preValidate", [](XbpGet& f, Args) { return Value(f.preValidate()); });
        c.method("postValidate", [](XbpGet& f, Args) { return Value(f.postValidate()); });
        c.method("badDate", [](XbpGet& f, Args) { return Value(f.badDate()); });
        c.method("ChgData", [self](XbpGet& f, Args a) {
            f.ChgData(arg(a, 0).isLogical() ? arg(a, 0).asBool() : true,
                      a.size() > 1 && !a[1].isNil() ? std::optional<Value>(a[1]) : std::nullopt);
            return self(f);
        });
        c.method("Changed", [](XbpGet& f, Args a) {
            if (!a.empty() && !a[0].isNil())
                f.m(GM::changed) = a[0];
            return f.m(GM::changed);
        });
        c.method("Chkeof", [](XbpGet& f, Args) { return Value(f.Chkeof()); });
        c.method("Funktion", [](XbpGet& f, Args a) { return f.Funktion(arg(a, 0)); });
        // Reads the field passed in, not the one called; NIL when that is no XbpGet or has no
        // buffer.
        c.method("ZemGetBuffer", [](XbpGet&, Args a) {
            auto other = XbpGet::of(arg(a, 0));
            return other && other->engine() && other->engine()->hasBuffer() ? Value(other->engine()->buffer())
                                                                             : Value();
        });
        c.method("Keyboard", [](XbpGet& f, Args a) { return f.keyboard(int(arg(a, 0).toNum())); });
        c.method("LbUp", [self](XbpGet& f, Args a) {
            f.LbUp(arg(a, 0), arg(a, 1));
            return self(f);
        });
        c.method("RbDown", [self](XbpGet& f, Args a) {
            f.RbDown(arg(a, 0), arg(a, 1));
            return self(f);
        });
        c.method("RbUp", [self](XbpGet& f, Args a) {
            f.RbUp(arg(a, 0));
            return self(f);
        });
        c.method("CutMarked", [self](XbpGet& f, Args) {
            f.CutMarked();
            return self(f);
        });
        c.method("PasteMarked", [self](XbpGet& f, Args) {
            f.PasteMarked();
            return self(f);
        });
        c.method("DeleteMarked", [self](XbpGet& f, Args) {
            f.DeleteMarked();
            return self(f);
        });
        c.method("itemSelected", [self](XbpGet& f, Args a) {
            f.itemSelected(int(arg(a, 0).toNum()));
            return self(f);
        });
        // A field passed in answers for itself; with any other parameter the called field answers.
        c.method("ZemGetRootMaske", [](XbpGet& f, Args a) {
            auto other = XbpGet::of(arg(a, 0));
            return Value(other ? other->ZemGetRootMaske() : f.ZemGetRootMaske());
        });
        c.method("ZemGetScreenMaske", [](XbpGet& f, Args a) {
            auto other = XbpGet::of(arg(a, 0));
            return Value(other ? other->ZemGetScreenMaske() : f.ZemGetScreenMaske());
        });
        return c;
    }();
    return t;
}

}  // namespace zem
