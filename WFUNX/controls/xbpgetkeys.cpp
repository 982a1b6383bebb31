// The keyboard of the edit field: every key passes here before the entry field sees it. The engine (the
// invisible Get) holds buffer and cursor; the entry field only shows them, so after each key the shown
// text, the value and changed are brought into line with the engine and the caret is set from its cursor.
#include "WFUNX/controls/xbpget.h"

#include "WFUNX/registry/rights.h"
#include "WFUNX/shell/messages.h"
#include "platform/macro/compare.h"
#include "platform/macro/registry.h"
#include "platform/tools/dates.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/codepage.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/keys.h"
#include "platform/xbp/stddialogs.h"

#include <algorithm>

namespace zem {

namespace xbe = xb::xbe;

namespace {

int marks(std::pair<int, int> m) { return std::abs(m.second - m.first); }

bool numberChar(char c) { return (c >= '0' && c <= '9') || c == '-'; }

int numberCharsBefore(const std::string& b, int i)
{
    return int(std::count_if(b.begin(), b.begin() + std::clamp(i, 0, int(b.size())), numberChar));
}

// Index of the n-th digit or sign (from 0) of a number's buffer, or -1.
int nthNumberChar(const std::string& b, int n)
{
    for (int i = 0; i < int(b.size()); ++i)
        if (numberChar(b[size_t(i)]) && n-- == 0)
            return i;
    return -1;
}

// Delete and Backspace in a number take out the digit (or sign) right or left of the caret, or those of the
// marked range, as in a text; then the number shows as it will be stored, the caret beside the same digits.
// The engine alone shifts only inside the group between two thousands marks and deletes nothing on a
// leading blank, so Home and Delete left the number as it was. A number not moved in yet is cleared, as
// the first digit typed would clear it.
void deleteInNumber(xb::Get& g, bool forward, std::pair<int, int> marked)
{
    if (g.clear()) {
        g.condClear();
        return;
    }
    const std::string before = g.buffer();
    const int size = int(before.size());
    int keep = 0;  // digits left of the caret afterwards
    if (marks(marked) > 1) {
        const int from = std::min(marked.first, marked.second) - 1;
        keep = numberCharsBefore(before, from);
        // From the right, so that what is still to go keeps its place.
        for (int k = std::min(std::max(marked.first, marked.second) - 1, size) - 1; k >= from && k >= 0; --k)
            if (numberChar(before[size_t(k)])) {
                g.setPos(k + 1);
                g.del();
            }
    } else {
        const int at = g.pos() - 1;
        int k = -1;
        if (forward) {
            for (int i = std::max(at, 0); i < size && k < 0; ++i)
                k = numberChar(before[size_t(i)]) ? i : -1;
        } else {
            for (int i = std::min(at, size) - 1; i >= 0 && k < 0; --i)
                k = numberChar(before[size_t(i)]) ? i : -1;
        }
        if (k < 0)
            return;
        keep = numberCharsBefore(before, k);
        g.setPos(k + 1);
        g.del();
    }
    g.toDecPos();
    const std::string after = g.buffer();
    // A zero that stays in front of the decimals: the next Delete goes on behind it.
    if (forward && after == before)
        ++keep;
    // Nothing but zeros left (a picture without "@Z" shows the empty number as 0): the number is gone, and
    // the digits typed next make a new one, as in a fresh field.
    if (after.find_first_of("123456789") == std::string::npos) {
        g.home();
        g.setClear(true);
        return;
    }
    const int total = numberCharsBefore(after, int(after.size()));
    if (total == 0)
        g.home();
    else if (keep < total)
        g.setPos(nthNumberChar(after, keep) + 1);
    else
        g.setPos(nthNumberChar(after, total - 1) + 2);
}

// The dates of Alt+1 … Alt+5: first and last day of this and of the previous month, today.
xb::Date dateKey(int key)
{
    const xb::Date today = xb::Date::today();
    const xb::Date previous = xb::addMonth(today, -1);
    switch (key - xbe::alt(xbe::vk('0'))) {
    case 1: return xb::bom(today);
    case 2: return today;
    case 3: return xb::eom(today);
    case 4: return xb::bom(previous);
    case 5: return xb::eom(previous);
    default: return {};
    }
}

bool isDateKey(int key) { return key >= xbe::alt(xbe::vk('1')) && key <= xbe::alt(xbe::vk('5')); }

}  // namespace

bool XbpGet::isCellEditor() const
{
    const auto c = controllerObject();
    return c && xb::upperAscii(c->className()) == "XBPGETCOLUMN";
}

bool XbpGet::mayEdit(bool tell) const
{
    const Value ctrl = m(GM::controller);
    const Value rights = ctrl.isObject() ? xb::readMember(ctrl, "Rights") : Value();
    if (rights.isNil() || IsRight(rights.toStr(), "K"))
        return true;
    if (tell)
        Mess(Value(getmsg::NoEditRight));
    return false;
}

bool XbpGet::handToController(int key, const Value* valid)
{
    const Value ctrl = m(GM::controller);
    if (!ctrl.isObject())
        return false;
    std::vector<Value> args{Value(key)};
    if (isCellEditor()) {
        if (valid)
            args.push_back(*valid);
    } else {
        // The form controller learns which control the key came from.
        args.push_back(Value());
        args.push_back(Value(self()));
    }
    return xb::sendMethod(ctrl, "keyboard", std::move(args)).toBool();
}

bool XbpGet::synchronize()
{
    if (!get_ || !get_->hasBuffer())
        return false;
    const std::string buffer = get_->buffer();
    if (editBuffer() == buffer)
        return false;
    SetEditBuffer(Value(get_->type() == 'N' ? std::string(xb::rtrim(buffer)) : buffer));
    get_->assign();
    // A new value is checked anew.
    refused_ = false;
    const Value& v = m(GM::value);
    const Value& o = m(GM::original);
    if (v.type() == o.type())
        m(GM::changed) = Value(!xb::valuesExactEqual(v, o));
    return true;
}

void XbpGet::lookup()
{
    if (!mayEdit(true))
        return;
    const Value ctrl = m(GM::controller);
    m(GM::originalBevorHelp) = Value(editBuffer());
    m(GM::HelpModus) = Value(true);
    const Value root = xb::readMember(ctrl, isCellEditor() ? "HelpRootMaske" : "Rootmaske");
    Value args[] = {Value(self()), m(GM::Ownerobj), m(GM::HelpBlock), root};
    const Value help = m(GM::HelpFunc);
    if (help.isBlock())
        xb::evalBlock(help, xb::Args(args));
    else if (help.isString())
        xb::callIfRegistered(help.asStr(), xb::Args(args));
}

void XbpGet::enter(const std::string& text, std::pair<int, int> marked)
{
    // Insert mode replaces a marked range; overwrite mode only a range wider than the block cursor.
    bool insert = xb::xbp::readInsert();
    if (insert ? marks(marked) > 0 : marks(marked) > 1) {
        // A number loses the digits of the range as Delete takes them (all of them: a new number).
        if (get_->type() == 'N')
            deleteInNumber(*get_, true, marked);
        else
            DeleteMarked();
        insert = true;
    }
    for (size_t at = 0; at < text.size();) {
        size_t len = 1;
        xb::decodeUtf8(text, at, &len);
        const std::string_view ch(text.data() + at, std::max<size_t>(len, 1));
        insert ? get_->insert(ch) : get_->overstrike(ch);
        at += std::max<size_t>(len, 1);
    }
}

void XbpGet::typeChar(int key, std::pair<int, int> marked)
{
    std::string ch;
    xb::appendUtf8(ch, char32_t(key));
    // A number keeps what was typed, to refuse a value it cannot hold as typed.
    const bool number = get_->type() == 'N';
    if (number && typed_.startsAnew(*get_, marked))
        typed_.start();
    if (number && (key == '.' || key == ',')) {
        // The decimal key goes on with the decimals and enters nothing.
        get_->condClear();
        get_->toDecPos();
        typed_.typed(char32_t(key), false);
        return;
    }
    if (get_->type() == 'D' && xb::alltrim(editBuffer()) == ".  .") {
        // The first character into an empty date is entered over today's date; the field is changed
        // against the empty date. It goes in at the first place wherever the caret stood (a click into
        // the middle of the empty field): typed from there, a whole date would overtype today's year.
        const xb::Date today = xb::Date::today();
        SetData(Value(today));
        SetEditBuffer(Value(xb::dtoc(today)));
        ChgData(true, Value(xb::Date()));
        get_->home();
        marked = {get_->pos(), get_->pos()};
    }
    enter(ch, marked);
    if (number)
        typed_.typed(char32_t(key), get_->rejected());
    if (get_->typeOut() && get_->type() != 'L')
        get_->setPos(std::min(get_->pos() + 1, get_->width() + 1));
    // A field that moves on when full (the login's name) does so once its last position is typed.
    if (autoTab && get_->typeOut())
        post(xbe::P_Keyboard, Value(xbe::K_TAB));
}

void XbpGet::otherKey(int key)
{
    const bool cell = isCellEditor();
    if (cell && m(GM::GetEnd).isBlock() && key != xbe::K_TAB && key != xbe::K_ENTER)
        xb::evalBlockWith(m(GM::GetEnd), Value(self()));
    if (const int k = shortcutForKey(key); k > 0 && shortCutOffset() != 0)
        itemSelected(k + shortCutOffset());
}

void runEveryKeyFunctions(const Value& funcs, int key, const std::function<Value()>& text, const Value& control)
{
    if (!funcs.isArray())
        return;
    for (size_t i = 0; i < funcs.arrayLen(); ++i) {
        const Value e = funcs[i];
        if (e.isArray()) {
            if (e.arrayLen() >= 2 && e[1].isNumeric() && int(e[1].asNum()) == key)
                xb::evalBlockWith(e[0], text(), control);
        } else if (e.isBlock()) {
            xb::evalBlockWith(e, text(), control);
        }
    }
}

Value XbpGet::keyboard(int key)
{
    if (!get_ || !isCreated())
        return XbpSle::keyboard(key);
    // Shift going down before a capital (Ctrl before Ctrl+A) is no input: the text marked on entering the
    // field stays marked for the key that follows, which replaces it.
    if (xb::xbp::isLoneModifier(key))
        return Value(self());
    std::pair<int, int> marked = queryMarked();
    auto& [anchor, end] = marked;
    // Any key but a character or one that leaves the field edits or moves: what was typed is no longer
    // the whole number.
    if ((key < xbe::K_SPACE || key >= xbe::K_VirtualBase || key == 127) && key != xbe::K_TAB && key != xbe::K_SH_TAB &&
        key != xbe::K_ENTER && key != xbe::K_UP && key != xbe::K_DOWN)
        typed_.interrupt();
    markWhole_ = false;
    bool setPos = true, handled = true, everyKey = key == xbe::K_ENTER;

    if (key == xbe::K_F1 && !m(GM::HelpFunc).isNil()) {
        lookup();
        return Value(self());
    }
    if (!get_->hasFocus()) {
        handToController(key);
        return Value(self());
    }

    const bool insertMode = xb::xbp::readInsert();
    const int limit = bufferLength + 1;
    const bool hasController = m(GM::controller).isObject();
    // Keys that change the buffer need the edit right, as typing does.
    auto changing = [&] { return mayEdit(true); };

    if (key == xbe::shift(xbe::K_RIGHT) || key == xbe::shift(xbe::K_LEFT)) {
        // The moving end goes one further; in overwrite mode the block cursor never collapses to an
        // empty range but flips over to the other side.
        const bool right = key == xbe::shift(xbe::K_RIGHT);
        auto step = [&] { end = right ? std::min(end + 1, limit) : std::max(end - 1, 1); };
        step();
        if (!insertMode && anchor == end) {
            anchor += right ? -1 : 1;
            step();
        }
        setMarked(anchor, end);
        get_->setPos(end < anchor ? end : end - 1);
        setPos = false;
    } else if (key == xbe::shift(xbe::K_END)) {
        if (get_->type() == 'N') {
            get_->toDecPos();
            get_->end();
        }
        end = limit;
        get_->setPos(bufferLength);
        setPos = false;
        setMarked(anchor, end);
    } else if (key == xbe::shift(xbe::K_HOME)) {
        if (end - anchor == 1)
            anchor = end;
        home();
        end = get_->pos();
        setPos = false;
        setMarked(anchor, end);
    } else if (key == xbe::ctrlLetter('U')) {
        Undo();
    } else if ((key == xbe::K_ESC || key == xbe::K_PGDN) && hasController) {
        if (isCellEditor()) {
            handled = handToController(key);
        } else {
            if (auto p = parent())
                p->post(xbe::P_Keyboard, Value(xbe::K_ESC));
            Undo();
            if (m(GM::GetEnd).isBlock())
                xb::evalBlockWith(m(GM::GetEnd), Value(self()));
        }
    } else if (key == xbe::K_ESC || key == xbe::K_PGDN) {
        // Without a controller there is nothing to leave.
    } else if (key == xbe::K_ENTER && !m(GM::EnterFunc).isNil()) {
        if (m(GM::EnterFunc).isBlock())
            xb::evalBlockWith(m(GM::EnterFunc), Value(self()));
        everyKey = true;
    } else if (key == xbe::K_ENTER && m(GM::EveryKeyNoHandle).isLogical() && m(GM::EveryKeyNoHandle).asBool()) {
        // Swallowed: the focus stays.
    } else if (key == xbe::ctrl(xbe::K_LEFT) || key == xbe::ctrl(xbe::K_RIGHT)) {
        // The entry field knows the words; the engine's cursor follows its caret.
        if (key == xbe::ctrl(xbe::K_LEFT))
            setMarked(get_->pos(), get_->pos());
        passKeyToWidget(key);
        get_->setPos(queryMarked().second);
    } else if (key == xbe::K_LEFT) {
        if (end > anchor)
            get_->setPos(std::min(get_->pos(), anchor));
        get_->left();
    } else if (key == xbe::K_RIGHT) {
        if (anchor > end)
            get_->setPos(std::max(get_->pos(), anchor - 1));
        get_->right();
        if (get_->typeOut() && get_->type() != 'L')
            get_->setPos(std::min(get_->pos() + 1, get_->width() + 1));
    } else if (key == xbe::K_HOME) {
        home();
    } else if (key == xbe::K_END) {
        if (get_->type() == 'N')
            get_->toDecPos();
        get_->end();
        setFirstChar(get_->width());
    } else if (key == xbe::ctrl(xbe::K_INS) || key == xbe::ctrlLetter('C')) {
        copyMarked();
        setPos = false;
    } else if (!editable) {
        handled = handToController(key);
    } else if (key == xbe::shift(xbe::K_INS) || key == xbe::ctrlLetter('V')) {
        // The caret shows where the pasted text ends.
        if (changing())
            PasteMarked();
    } else if (key == xbe::ctrlLetter('A')) {
        setMarked(1, int(xb::utf8Length(editBuffer())) + 1);
        setPos = false;
    } else if ((key == xbe::K_BS || key == xbe::K_DEL) && get_->type() == 'N') {
        if (changing())
            deleteInNumber(*get_, key == xbe::K_DEL, marked);
    } else if (key == xbe::K_BS) {
        // A marked range goes as a whole, as Delete takes it; the block cursor of overwrite mode is no range.
        if (changing())
            (insertMode ? marks(marked) > 0 : marks(marked) > 1) ? DeleteMarked() : get_->backSpace();
    } else if (key == xbe::K_DEL) {
        if (changing()) {
            if (insertMode && anchor == end)
                setMarked(anchor, anchor + 1);
            DeleteMarked();
        }
    } else if (key == xbe::shift(xbe::K_DEL) || key == xbe::ctrlLetter('X')) {
        if (changing())
            CutMarked();
    } else if (key == xbe::ctrlLetter('T') || key == xbe::ctrlLetter('Y') || key == xbe::K_CTRL_BS) {
        if (changing())
            key == xbe::ctrlLetter('T')   ? get_->delWordRight()
            : key == xbe::ctrlLetter('Y') ? get_->delEnd()
                                          : get_->delWordLeft();
    } else if (isDateKey(key) && get_->type() == 'D') {
        // The chosen date counts as a change against the value read before, as a calendar choice does,
        // so that the record write takes it.
        if (changing()) {
            const Value before = m(GM::original);
            SetData(Value(dateKey(key)));
            ChgData(!xb::valuesExactEqual(m(GM::value), before), before);
            post(xbe::P_Keyboard, Value(xbe::K_TAB));
        }
    } else if (key >= xbe::K_SPACE && key < xbe::K_VirtualBase && key != 127) {
        if (mayEdit(true)) {
            everyKey = true;
            typeChar(key, marked);
        }
    } else {
        otherKey(key);
        if (isCellEditor()) {
            const Value valid(postValidate());
            handled = handToController(key, &valid);
        } else {
            handled = handToController(key);
        }
    }

    synchronize();
    if (setPos)
        markAtCursor();
    if (!handled)
        return XbpSle::keyboard(key);
    if (everyKey)
        runEveryKeyFunctions(m(GM::EveryKeyFunc), key, [this] { return Value(editBuffer()); }, Value(self()));
    return Value(self());
}

void XbpGet::LbUp(const Value& mp1, const Value& mp2)
{
    if (get_ && get_->type() == 'L') {
        XbpSle::handleEvent(xbe::M_LbUp, mp1, mp2);
        home();
        return;
    }
    // The press has placed the caret; the engine's cursor follows it, and in overwrite mode the block
    // cursor shows. A click into the blanks after the text puts the caret right after the text: typed
    // there, a character would land behind the blanks, past the field's end.
    auto [anchor, end] = queryMarked();
    if (const int afterText = int(xb::utf8Length(xb::rtrim(editBuffer()))) + 1;
        get_ && get_->type() != 'N' && anchor == end && anchor > afterText) {
        anchor = end = afterText;
        setMarked(anchor, anchor);
    }
    if (get_)
        get_->setPos(anchor);
    if (!xb::xbp::readInsert() && anchor == end)
        setMarked(anchor, anchor + 1);
    XbpSle::handleEvent(xbe::M_LbUp, mp1, mp2);
}

}  // namespace zem
