/*
 * Builds the contents of a mask: group boxes with labels, edit fields, check boxes, combo boxes
 * and lookup buttons, each data control tied to its table field by a block that reads and writes
 * it. GrpStdOPen makes the group; the free functions then fill in missing coordinates from the
 * thread's LayoutCursor or the group's offsets and call the group's method, which creates the
 * control and moves the offsets on. Afterwards the cursor takes over the group's offsets, so the
 * order of the calls decides where a control without coordinates lands. The same functions are
 * registered by name for calls through the macro layer.
 */
#include "WFUNX/mask/layout.h"

#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/binding.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/errorhandler.h"
#include "WFUNX/shell/tablesleft.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/error.h"
#include "platform/macro/macro.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/codepage.h"
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/menu.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace zem {

using xb::arg;
using xb::Args;
namespace dbe = xb::dbe;
namespace xbe = xb::xbe;
namespace xbp = xb::xbp;

namespace {

// The innermost living LayoutCursor of this thread, null while there is none; the functions below
// then work with the group's offsets alone.
thread_local LayoutCursor* t_cursor = nullptr;

constexpr int kLookupBitmap = 12;  // binoculars
constexpr const char* kLookupTip = "Suchen  ALT+S";

double fsNum(int i) { return ZemDef().fs(i).toNum(); }
bool given(const Value& v) { return !v.isNil(); }
Value orDefault(const Value& v, Value dflt) { return given(v) ? v : std::move(dflt); }
int px(const Value& v) { return int(std::lround(v.toNum())); }
// Anything that is not a string counts as empty too, so a block or a number given where a name is
// expected is ignored unless the caller looks for it first.
bool isEmptyText(const Value& v) { return !v.isString() || xb::alltrim(v.asStr()).empty(); }
Value presBackground() { return Value::array({Value::array({Value(xbe::PP_BGCLR), Value(xbe::clr::BACKGROUND)})}); }

// Ends a guarded set-up: the error goes to the error block, then the set-up breaks off.
[[noreturn]] void fail(const xb::ErrorRef& e)
{
    // Both steps throw the set-up out of its normal course, so callers must run inside
    // runUnderZemBreak, as the Grp... methods do.
    xb::raiseError(e);
    xb::breakWith(Value(e));
}

// The field text as the group names it: grpAlias->field when the group has an alias.
std::string fieldText(const XbpZemStatic& grp, const Value& field)
{
    // Alias "KUNDE" and field "NAME" give "KUNDE->NAME"; without a group alias the trimmed field
    // text stays as it is.
    std::string f = xb::trimBlanks(field.toStr());
    if (grp.grpAlias.isString() && !xb::alltrim(grp.grpAlias.asStr()).empty())
        f = xb::trimBlanks(grp.grpAlias.asStr()) + "->" + f;
    return f;
}

// A field named "ALIAS->NAME" that its table lacks because the update of the installation had to leave
// the table as it was (another station held it open): the control is shown empty and stores nothing until
// a later start brings the table up, instead of ending the program. Any other missing field stays an error.
bool absentField(const std::string& f)
{
    const size_t arrow = f.find("->");
    if (arrow == std::string::npos)
        return false;
    const std::string alias = xb::trimBlanks(f.substr(0, arrow)), name = xb::trimBlanks(f.substr(arrow + 2));
    // Only letters, digits and underscores pass as a field name. An expression behind the arrow is
    // not looked up and goes on to the compiler like any other field text.
    const bool plainName = !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_';
    });
    const dbe::WorkArea* wa = plainName && !alias.empty() ? dbe::areaByAlias(alias) : nullptr;
    // All three must hold: the area is open, it lacks the field, and its table is listed as left
    // behind. A mistyped field name in an up-to-date table therefore still ends in an error.
    return wa && wa->fieldPos(name) == 0 && tableLeft(wa->path());
}

// {|L_b| iif(L_b == NIL, f, f := L_b)}: reads the field without a value, stores one with it.
Value fieldAccess(const std::string& f)
{
    // The text is compiled once and the block is then used for each access. As NIL means "read",
    // NIL itself cannot be stored this way. A text that does not compile breaks the set-up off
    // through fail().
    auto r = xb::compileText("{|L_b| iif(L_b == NIL, " + f + ", " + f + " := L_b)}");
    if (!r.ok())
        fail(r.error);
    return r.block;
}
Value readField(const Value& access) { return xb::evalBlock(access); }
void writeField(const Value& access, Value v) { xb::evalBlockWith(access, std::move(v)); }

// A data link around the field: read converts what the field holds, write what the control gives.
Value link(const Value& access, std::function<Value(const Value&)> read, std::function<Value(const Value&)> write,
           std::string text)
{
    // One block serves both directions: without a value it returns read(field), with one it stores
    // write(value) and returns what was stored, which may differ from what was given. The text
    // only accompanies the block; the C++ function does the work.
    return Value(xb::makeBlock(
        [access, read = std::move(read), write = std::move(write)](Args a) -> Value {
            const Value& v = arg(a, 0);
            if (v.isNil())
                return read(readField(access));
            Value stored = write(v);
            writeField(access, stored);
            return stored;
        },
        std::move(text)));
}
Value same(const Value& v) { return v; }

// A function name given to a control: trimmed; it must be registered, else the set-up fails.
std::string checkedName(const Value& name)
{
    // The check is made while the mask is built, so a wrong name shows up at once and not at the
    // first key or click.
    std::string n = xb::trimBlanks(name.toStr());
    if (!xb::isFunctionRegistered(n))
        fail(xb::makeError(xb::eg::NOFUNC, 1001, n, "Funktion nicht gefunden: " + n));
    return n;
}
// A block calling the named function with the block's first `count` arguments (and `extra` behind them).
Value nameCall(const std::string& name, size_t count, std::string text, std::vector<Value> extra = {})
{
    return Value(xb::makeBlock(
        [name, count, extra](Args a) -> Value {
            // Arguments beyond count are dropped and missing ones are not filled up. With fewer
            // than count arguments the extra values therefore move forward.
            std::vector<Value> args;
            for (size_t i = 0; i < count && i < a.size(); ++i)
                args.push_back(a[i]);
            args.insert(args.end(), extra.begin(), extra.end());
            return xb::callFunction(name, Args(args));
        },
        std::move(text)));
}
// A block given as is, a name as "{|L_b| name(L_b)}"; NIL or an empty text: none.
Value blockOrName(const Value& v)
{
    if (v.isBlock())
        return v;
    if (isEmptyText(v))
        return Value();
    const std::string n = checkedName(v);
    return nameCall(n, 1, "{|L_b|" + n + "(L_B)}");
}

// The length default of a field: the characters of a text; a number its width, a date 10, a logical 1.
double valueLength(const Value& v)
{
    // Characters are counted, not bytes: "Käse" gives 4 although it takes five bytes in UTF-8.
    if (v.isString())
        return double(xb::utf8Length(v.asStr()));
    if (v.isNumeric())
        return v.width() > 0 ? v.width() : 10;
    if (v.isDate())
        return 10;
    return 1;
}

// Items of a combo kind; NIL means the caller's list.
Value comboItems(const Value& kind, const Value& given)
{
    auto codes = [](ZD member) {
        Value v = ZemDef().get(member);
        return v.isArray() ? v : Value::array();
    };
    auto texts = [](std::initializer_list<const char*> items) {
        std::vector<Value> v;
        for (const char* i : items)
            v.emplace_back(i);
        return Value::array(std::move(v));
    };
    // NIL, a blank text and 0 all mean that the caller's own list counts. GrpComboBox turns a
    // missing kind into "" and relies on this.
    if (kind.isNil() || (kind.isString() && xb::alltrim(kind.asStr()).empty()) ||
        (kind.isNumeric() && kind.asNum() == 0))
        return given;
    // A text that is not blank becomes -1 and, like an unknown number, ends in the default branch
    // with an empty list. That is still an array, so GrpCombobox builds a box without items
    // instead of failing.
    switch (kind.isNumeric() ? int(kind.asNum()) : -1) {
    case 1: return codes(ZD::LaenderCodes);
    case 2: return texts({"E", "S"});
    case 3: return codes(ZD::SprachCodes);
    case 4: return texts({"0", "1", "2"});
    case 5: return codes(ZD::VersandArten);
    case 6: return codes(ZD::Lieferarten);
    case 7: return codes(ZD::Zahlungsarten);
    case 8: {
        std::vector<Value> v;
        for (const auto& s : compareOperatorItems())
            v.emplace_back(s);
        return Value::array(std::move(v));
    }
    default: return Value::array();
    }
}

// What a combo box stores of a chosen item: a code-list item "code - text" its code (a code may hold
// "-"), any other text up to its first "-".
std::string comboCode(const std::string& item)
{
    // The longer separator is tried first: "A-1 - Text" gives "A-1", whereas "DE-Text" falls back
    // to the first "-" and gives "DE". A text without "-" is stored whole.
    size_t cut = item.find(" - ");
    if (cut == std::string::npos)
        cut = item.find('-');
    return cut == std::string::npos ? item : item.substr(0, cut);
}

// A cursor coordinate when it holds a number.
bool cursorNumber(Value LayoutCursor::*member, Value& out)
{
    // On false, out is left untouched, so the caller can put its own default there.
    if (t_cursor && (t_cursor->*member).isNumeric()) {
        out = t_cursor->*member;
        return true;
    }
    return false;
}
void fillFromCursor(const XbpZemStatic& grp, Value& x, Value& y)
{
    // Each coordinate is settled on its own: the given value first, then the cursor's if it is a
    // number, then the group's offset. A call may thus fix x and let y follow.
    if (!given(x) && !cursorNumber(&LayoutCursor::V_x, x))
        x = grp.Offset_x;
    if (!given(y) && !cursorNumber(&LayoutCursor::V_y, y))
        y = grp.Offset_Y;
}
void cursorFromGroup(const XbpZemStatic& grp)
{
    // Run after the group's method has moved its offsets. Without this step the next call would
    // still find the old cursor position and place its control over the last one.
    if (t_cursor) {
        t_cursor->V_x = grp.Offset_x;
        t_cursor->V_y = grp.Offset_Y;
    }
}

// A lookup button beside the field at x: {20, field height}, binoculars, the tool tip; its width.
std::shared_ptr<xbp::XbpPushButton> lookupButton(const xbp::PartRef& parent, XbpGet& field, double x, bool autoSize,
                                                 const Value& block)
{
    // Height and y come from the field, so the button stays in the field's row even when the
    // group's offset has already moved to the next one.
    const xbp::XbSize fs = field.currentSize();
    const xbp::XbPoint fp = field.currentPos();
    auto b = std::make_shared<xbp::XbpPushButton>();
    b->caption = Value(kLookupBitmap);
    b->autoSize = autoSize;
    // Not a stop of Tab between the fields: F1 (or Alt+S) in the field and a click reach the lookup.
    b->tabStop = false;
    b->configure(parent, nullptr, {int(std::lround(x)), fp.y}, {20, fs.h}, {}, true);
    b->setToolTipText(kLookupTip);
    b->create();
    b->setSlot("activate", block);
    b->show();
    // The field keeps the button; the button's block must therefore not own the field, which is
    // why sendF1 takes a weak pointer.
    field.m(GM::HelpButton) = Value(b);
    return b;
}
// Sends F1 to the field as a typed key (first giving it the focus when asked).
Value sendF1(const std::weak_ptr<XbpGet>& weak, bool focusFirst)
{
    // The block holds the field weakly: field, button and block would otherwise keep each other
    // alive. If the field is gone, the click does nothing.
    return Value(xb::makeBlock([weak, focusFirst](Args) -> Value {
        if (auto f = weak.lock()) {
            if (focusFirst)
                xbp::setAppFocus(f);
            f->post(xbe::P_Keyboard, Value(xbe::K_F1));
        }
        return Value();
    }));
}

}  // namespace

const std::vector<std::string>& compareOperatorItems()
{
    // The operator fills the first two characters, padded with a blank if it is a single one, and
    // its name follows. No item contains "-", so comboCode leaves these texts uncut.
    static const std::vector<std::string> items = {"= gleich",  "== genau",           "<> ungleich",
                                                   ">  grösser", "<  kleiner",         ">= grösser gleich ",
                                                   "<= kleiner gleich", "$  innerhalb", "!$ nicht innerhalb"};
    return items;
}

// ---- cursor ----

LayoutCursor::LayoutCursor() : outer_(t_cursor) { t_cursor = this; }
// Gives the thread back to the enclosing cursor. Cursors must therefore end in the reverse order
// of their creation and on the thread that made them, as local variables do.
LayoutCursor::~LayoutCursor() { t_cursor = outer_; }
LayoutCursor* LayoutCursor::current() { return t_cursor; }

// ---- argument lists ----

TxtArgs TxtArgs::fromArgs(Args a)
{
    // Arguments are taken by position: the order here is the order in which a caller of the
    // registered functions and methods must pass them. The same holds for the argument lists
    // below.
    return {arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5), arg(a, 6)};
}
FieldArgs FieldArgs::fromArgs(Args a)
{
    return {arg(a, 0), arg(a, 1), arg(a, 2),  arg(a, 3),  arg(a, 4),  arg(a, 5),  arg(a, 6),
            arg(a, 7), arg(a, 8), arg(a, 9), arg(a, 10), arg(a, 11), arg(a, 12), arg(a, 13)};
}
CboxArgs CboxArgs::fromArgs(Args a) { return {arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5)}; }
ComboArgs ComboArgs::fromArgs(Args a)
{
    return {arg(a, 0),  arg(a, 1),  arg(a, 2),  arg(a, 3),  arg(a, 4),  arg(a, 5),
            arg(a, 6),  arg(a, 7),  arg(a, 8),  arg(a, 9),  arg(a, 10), arg(a, 11),
            arg(a, 12), arg(a, 13), arg(a, 14), arg(a, 15), arg(a, 16)};
}
GroupArgs GroupArgs::fromArgs(Args a)
{
    return {arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4),  arg(a, 5),
            arg(a, 6), arg(a, 7), arg(a, 8), arg(a, 9), arg(a, 10), arg(a, 11)};
}

// ---- XbpGetText ----

std::shared_ptr<XbpGetText> XbpGetText::of(const Value& v)
{
    // Gives null for NIL, for other values and for objects of another class, so callers need just
    // one test.
    return v.isObject() ? std::dynamic_pointer_cast<XbpGetText>(v.asObject()) : nullptr;
}

// Makes the four position members readable and writable by name. They are Values, so what a caller
// put in comes back unrounded.
template <class T>
static void placedMembers(xb::ClassTable<T>& c)
{
    for (auto [name, member] : {std::pair{"Ypos", &T::Ypos}, std::pair{"Xpos", &T::Xpos},
                                std::pair{"SYpos", &T::SYpos}, std::pair{"SXpos", &T::SXpos}})
        c.member(
            name, [member](T& o) { return o.*member; }, [member](T& o, const Value& v) { o.*member = v; });
}

const xb::ClassTable<XbpGetText>& XbpGetText::classTable()
{
    static const xb::ClassTable<XbpGetText> t = [] {
        xb::ClassTable<XbpGetText> c;
        placedMembers(c);
        return c;
    }();
    return t;
}

// ---- XbpZemStatic ----

std::shared_ptr<XbpZemStatic> XbpZemStatic::of(const Value& v)
{
    return v.isObject() ? std::dynamic_pointer_cast<XbpZemStatic>(v.asObject()) : nullptr;
}

// Moves the offsets past a control just made: x behind it and y one row up, both at once. With a
// row height of 25 and a gap of 5, a control 100 wide at (80, 50) leaves (185, 75). It counts from
// the present offsets, so the caller must first set them to the control's own position.
void XbpZemStatic::advanceRow(double width, double extraHeight)
{
    Offset_Y = Value(Offset_Y.toNum() + fsNum(fs::RowHeight) + extraHeight);
    Offset_x = Value(Offset_x.toNum() + width + fsNum(fs::FieldGap));
}

std::shared_ptr<XbpGetText> XbpZemStatic::DispTExt(const Value& caption, const Value& pos, const Value& size,
                                                   const Value& options, const Value& color)
{
    // An empty caption becomes one blank, so the label is never without text.
    std::string text = xb::trimBlanks(caption.toStr());
    if (text.empty())
        text = " ";
    Value at = pos;
    if (!at.isArray()) {
        // Without a position the label goes to the group's own position, ten pixels further right.
        const xbp::XbPoint p = currentPos();
        at = Value::array({Value(p.x + 10), Value(p.y)});
    }
    auto label = std::make_shared<XbpGetText>();
    // With a size the label keeps it; without one it fits itself to its text, and SXpos and SYpos
    // stay unset.
    const bool sized = size.isArray();
    label->configure(self(), self(), xbp::pointFromValue(at), sized ? xbp::sizeFromValue(size) : xbp::XbSize{},
                     color.toStr() == "W" ? presBackground() : Value(), true);
    label->type = xbe::st::TEXT;
    label->autoSize = !sized;
    label->caption = Value(text);
    label->Xpos = at[0];
    label->Ypos = at[1];
    if (sized) {
        label->SXpos = size[0];
        label->SYpos = size[1];
    }
    // "R" aligns right and "B" breaks lines at words; any other value, NIL included, aligns left.
    const std::string o = xb::trimBlanks(options.toStr());
    label->options = o == "R"   ? xbe::so::VCENTER | xbe::so::RIGHT
                     : o == "B" ? xbe::so::VCENTER | xbe::so::WORDBREAK
                                : xbe::so::VCENTER | xbe::so::LEFT;
    label->create();
    return label;
}

// Places a label in the label column. With GrpStdOPen's values it starts at 5 and is 80 - 10 = 70
// wide, so it ends at 75, just before the 80 where GrpField, GrpCbox and GrpCombobox place a
// control without x. Offset_Y stays, which keeps label and control in one row.
std::shared_ptr<XbpGetText> XbpZemStatic::Grptxt(const TxtArgs& a)
{
    const Value x = orDefault(a.x, ColStartPos);
    const Value y = orDefault(a.y, Offset_Y);
    const Value w = orDefault(a.lx, Value(ColLenghtxt.toNum() - 10));
    const Value h = orDefault(a.ly, Value(fsNum(fs::LabelHeight)));
    Offset_x = x;
    Offset_Y = y;
    auto label = DispTExt(a.titel, Value::array({Value(px(x)), Value(px(y))}), Value::array({Value(px(w)), Value(px(h))}),
                          orDefault(a.position, Value("R")), Value("G"));
    // A label does not end its row.
    Offset_x = Value(x.toNum() + w.toNum() + fsNum(fs::FieldGap));
    return label;
}

// Creates an edit field and ties it to its table field. Everything runs as one guarded set-up: if
// it breaks off before the XbpGet is made, the result is null, so callers must test it.
std::shared_ptr<XbpGet> XbpZemStatic::GrpField(const FieldArgs& a)
{
    std::shared_ptr<XbpGet> get;
    runUnderZemBreak([&] {
        const Value x = orDefault(a.x, ColLenghtxt);
        const Value y = orDefault(a.y, Offset_Y);
        const bool absent = !isEmptyText(a.field) && absentField(fieldText(*this, a.field));
        // An absent field is treated as no field at all from here on: nothing is compiled or read,
        // the length defaults to 10 and the data link stores nowhere. It is locked after create().
        const bool hasField = !isEmptyText(a.field) && !absent;
        std::string f;
        Value access, current;
        Value len = a.len;
        Value align = a.align;
        if (hasField) {
            f = fieldText(*this, a.field);
            access = fieldAccess(f);
            current = readField(access);
            if (!given(len))
                len = Value(valueLength(current));
            // Numbers stand at the right unless the caller chose an alignment; all else defaults
            // to 1, the left.
            if (current.isNumeric() && !given(align))
                align = Value(2);
        } else if (!given(len)) {
            len = Value(10);
        }
        align = orDefault(align, Value(1));
        // A length of 8 characters at 7 pixels each gives a field 56 wide; a given lx overrides
        // this.
        const double width = given(a.lx) ? a.lx.toNum() : len.toNum() * fsNum(fs::PixelsPerChar);
        const double height = given(a.ly) ? a.ly.toNum() : fsNum(fs::FieldHeight);
        // The offsets are set to this field first, because advanceRow adds to them and the caller
        // may have given other coordinates.
        Offset_Y = y;
        Offset_x = x;

        get = std::make_shared<XbpGet>();
        get->configure(self(), nullptr, {px(x), px(y)}, {int(std::lround(width)), int(std::lround(height))},
                       presBackground(), true);
        get->bufferLength = px(len);
        get->tabStop = true;
        get->cargo = Value("GET");
        get->m(GM::OrgField) = Value(f);
        get->m(GM::Ownerobj) = Value(self());
        get->m(GM::EveryKeyNoHandle) = Value(false);
        // Not a length in spite of its name: it is the x behind the field and its gap, the same
        // value advanceRow puts into Offset_x.
        get->m(GM::LenGet) = Value(x.toNum() + width + fsNum(fs::FieldGap));
        get->m(GM::Ypos) = y;
        get->m(GM::Xpos) = x;
        get->m(GM::SYpos) = Value(height);
        get->m(GM::SXpos) = Value(width);
        get->setName(name());

        // A block from the caller wins over the field. Without one, the type of the value just
        // read chooses the link: text is trimmed on storing, any other type goes through
        // unchanged.
        if (a.dblock.isBlock()) {
            get->dataLink = a.dblock;
        } else if (hasField && current.isString()) {
            // Text is stored without leading and trailing blanks.
            // A memo is edited as plain text.
            get->dataLink = link(
                access, [](const Value& v) { return v.isString() ? Value(v.asStr()) : v; },
                [](const Value& v) { return v.isString() ? Value(xb::trimBlanks(v.asStr())) : v; },
                "{|L_b| iif( L_B==NIL," + f + ", " + f + ":= alltrim(L_b)) }");
        } else if (hasField) {
            get->dataLink = link(access, same, same, "{|L_b| iif( L_B==NIL," + f + ", " + f + ":= L_b) }");
        } else {
            // No field: blanks of the buffer length, stored nowhere.
            const std::string blanks(size_t(std::max(0, px(len))), ' ');
            // Reading gives blanks of the buffer length; a value passed in is simply returned. A
            // negative length counts as 0.
            get->dataLink = Value(xb::makeBlock([blanks](Args a) { return arg(a, 0).isNil() ? Value(blanks) : arg(a, 0); },
                                                "{|L_b| iif( L_B==NIL,space(" + xb::padL(std::to_string(px(len)), 3) +
                                                    "),  L_b) }"));
        }

        std::string help;
        // The named function becomes both the field's HelpFunc and its double-click action, called
        // with up to four arguments. Having one also brings the lookup button at the end of this
        // method.
        if (!isEmptyText(a.help)) {
            help = checkedName(a.help);
            Value call = nameCall(help, 4, "{|L_b, L_b2, L_b3, L_b4| " + help + "(L_b, L_b2, L_b3, L_b4) }");
            get->m(GM::HelpFunc) = call;
            get->setPointer(xbe::PTR_MOVE, xbe::PTR_SYSTEM);
            get->setSlot("lbDblClick", call);
        }
        get->align = align.toNum() == 2 ? xbe::so::RIGHT : xbe::so::LEFT;
        if (!isEmptyText(a.pict))
            get->setPicture(a.pict);
        if (given(a.end) && !isEmptyText(a.end))
            get->m(GM::GetEnd) = a.end;
        if (!isEmptyText(a.func)) {
            const std::string fn = checkedName(a.func);
            get->m(GM::FuncVar) = nameCall(fn, 1, "{|L_b|" + fn + "(L_B)}");
        }
        // A block is taken as it is, a name is checked and wrapped; with neither, the member keeps
        // its initial value.
        if (Value post = blockOrName(a.valid); given(post))
            get->m(GM::postBlock) = post;
        if (Value pre = blockOrName(a.pre); given(pre))
            get->m(GM::preBlock) = pre;
        get->create();
        // Disabled after create() and not editable as well, so nobody types into a field whose
        // input would be lost.
        if (absent) {
            get->editable = false;
            get->disable();
        }
        // The order matters: GrpHlpPB places the button at Offset_x, which lies behind the field
        // only once advanceRow has run.
        advanceRow(width, 0);
        if (!help.empty())
            GrpHlpPB(get);
    });
    return get;
}

std::shared_ptr<XbpchkBox> XbpZemStatic::GrpCbox(const CboxArgs& a)
{
    std::shared_ptr<XbpchkBox> box;
    runUnderZemBreak([&] {
        const Value x = orDefault(a.x, ColLenghtxt);
        const Value y = orDefault(a.y, Offset_Y);
        // By default the box is one character plus one pixel wide and four pixels lower in height
        // than a field.
        const double width = given(a.lx) ? a.lx.toNum() : fsNum(fs::PixelsPerChar) + 1;
        const double height = given(a.ly) ? a.ly.toNum() : fsNum(fs::FieldHeight) - 4;
        Offset_Y = y;
        Offset_x = x;
        box = std::make_shared<XbpchkBox>();
        // Two pixels lower, so that the box stands in the middle of a field row.
        box->configure(self(), nullptr, {px(x), px(y) + 2}, {int(std::lround(width)), int(std::lround(height))}, {},
                       true);
        box->tabStop = true;
        const bool absent = !isEmptyText(a.field) && absentField(fieldText(*this, a.field));
        // Without a field, or with an absent one, the box gets neither data link nor cargo.
        if (!isEmptyText(a.field) && !absent) {
            const std::string f = fieldText(*this, a.field);
            const Value access = fieldAccess(f);
            const Value current = readField(access);
            box->OrgField = Value(f);
            box->cargo = current;
            // A logical field is linked directly. In any other field a leading "J" or "X" reads as
            // checked; storing writes just "J" or "N", so an "X" that is written back becomes "J".
            // Small letters and an empty text read as unchecked.
            if (current.isLogical())
                box->dataLink = link(access, same, same, "{|L_b| iif( L_B==NIL," + f + ", " + f + ":= L_b)}");
            else
                box->dataLink = link(
                    access,
                    [](const Value& v) {
                        const std::string s = v.toStr();
                        return Value(!s.empty() && (s[0] == 'J' || s[0] == 'X'));
                    },
                    [](const Value& v) { return Value(v.toBool() ? "J" : "N"); },
                    "{|L_b| iif( L_B==NIL," + f + "='J' .or. " + f + "='X', " + f + ":= if(L_b,'J','N'))}");
        }
        // The stored y includes the two pixels by which the box was lowered.
        box->Ypos = Value(y.toNum() + 2);
        box->Xpos = x;
        box->SYpos = Value(height);
        box->SXpos = Value(width);
        box->create();
        if (absent)
            box->disable();
        box->setColorBG(xbe::clr::BACKGROUND);
        advanceRow(width, 0);
    });
    return box;
}

std::shared_ptr<XbpGetCombobox> XbpZemStatic::GrpCombobox(const ComboArgs& a)
{
    std::shared_ptr<XbpGetCombobox> combo;
    runUnderZemBreak([&] {
        const Value x = orDefault(a.x, ColLenghtxt);
        const Value y = orDefault(a.y, Offset_Y);
        // The control's height is the line plus the drop-down list. With y 200, a list of 75 and a
        // line of 22 it stands at 200 - 75 + 5 = 130 and is 97 high, so the line at its top lies
        // in the row and the list below it.
        const double listHeight = given(a.comboLy) ? a.comboLy.toNum() : 75;
        const bool noTrim = a.noTrim.toBool();
        const bool absent = !isEmptyText(a.field) && absentField(fieldText(*this, a.field));
        const bool hasField = !isEmptyText(a.field) && !absent;
        std::string f;
        Value access, len = a.len;
        if (hasField) {
            f = fieldText(*this, a.field);
            access = fieldAccess(f);
            if (!given(len))
                len = Value(valueLength(readField(access)));
        }
        const double width = given(a.lx) ? a.lx.toNum() : len.toNum() * fsNum(fs::PixelsPerChar);
        const double lineHeight = given(a.ly) ? a.ly.toNum() : fsNum(fs::FieldHeight);
        Offset_Y = y;
        Offset_x = x;
        const Value items = comboItems(a.comboArt, a.vorgabe);

        combo = std::make_shared<XbpGetCombobox>();
        // The list drops below the row.
        combo->configure(self(), self(), {px(x), int(std::lround(y.toNum() - listHeight + 5))},
                         {int(std::lround(width)), int(std::lround(lineHeight + listHeight))}, {}, true);
        if (given(a.type))
            combo->type = int(a.type.toNum());
        combo->create();

        // Four ways to link, tried in this order: the caller's block, kind 4 with its numbers,
        // noTrim with the item's whole text, and last the item's code.
        if (a.dblock.isBlock()) {
            combo->dataLink = a.dblock;
        } else if (hasField && a.comboArt.isNumeric() && a.comboArt.asNum() == 4) {
            // Kind 4 lists "0", "1" and "2" while the field holds a number: 2 is read as "2", and
            // "2" is stored as 2. A text without a number is stored as 0.
            combo->CodeField = Value(true);
            combo->dataLink = link(
                access, [](const Value& v) { return Value(xb::xbStr(v, 1, 0)); },
                [](const Value& v) { return Value(std::strtod(xb::trimBlanks(v.toStr()).c_str(), nullptr)); },
                "{|L_b| iif( L_B==NIL,str(" + f + ",1), " + f + ":= val(L_b))}");
        } else if (hasField && noTrim) {
            combo->dataLink = link(access, same, same, "{|L_b| iif( L_B==NIL," + f + ", " + f + ":= L_b)}");
        } else if (hasField) {
            // The field stores the code of an item: the box is a code field.
            combo->CodeField = Value(true);
            // Choosing "DE - Deutschland" stores "DE"; reading gives back just that code, which is
            // why CodeField is set.
            combo->dataLink = link(
                access, same, [](const Value& v) { return v.isString() ? Value(comboCode(v.asStr())) : v; },
                "{|L_b| iif( L_B==NIL," + f + ", " + f + ":= code before \" - \" or the first \"-\") }");
        }
        if (!isEmptyText(a.help)) {
            const std::string help = checkedName(a.help);
            combo->Helpfunc = nameCall(help, 4, "{|L_b, L_b2, L_b3, L_b4| " + help + "(L_b, L_b2, L_b3, L_b4) }");
        }
        if (given(a.mark) && !isEmptyText(a.mark)) {
            const std::string mark = checkedName(a.mark);
            // The block will sit in the box's own slots, so it holds the box weakly; a strong
            // pointer would keep the box alive for good.
            std::weak_ptr<XbpGetCombobox> weak = combo;
            Value chosen(xb::makeBlock(
                [weak, mark](Args) -> Value {
                    auto c = weak.lock();
                    if (!c)
                        return Value();
                    Value args[] = {Value(c)};
                    // Only a choice of the user goes into the field; a value just read is there already.
                    if (!c->isChanged())
                        return xb::callFunction(mark, Args(args));
                    // The result is filled in from inside the callback and stays NIL if the
                    // callback does not run.
                    Value result;
                    ZemWriteControlNow(Value(c), [&] { result = xb::callFunction(mark, Args(args)); });
                    return result;
                },
                "{|L_m1, L_m2, L_obj| L_obj:XbpSle:getdata(), " + mark + "(L_Obj)}"));
            // The same block answers both a choice and the loss of focus, so the mark function may
            // run twice for one choice and has to bear that.
            combo->setSlot("itemSelected", chosen);
            combo->setSlot("killInputFocus", chosen);
            // The item-marked call passes the box and .T.
            combo->setSlot("itemMarked", Value(xb::makeBlock(
                                             [weak, mark](Args) -> Value {
                                                 auto c = weak.lock();
                                                 if (!c)
                                                     return Value();
                                                 Value args[] = {Value(c), Value(true)};
                                                 return xb::callFunction(mark, Args(args));
                                             },
                                             "{|L_m1, L_m2, L_obj|" + mark + "(L_Obj,.t.)}")));
        }
        combo->cargo = Value("COMBO");
        combo->bufferLength = px(len);
        combo->LenGet = Value(x.toNum() + width + fsNum(fs::FieldGap));
        combo->Ypos = Value(y.toNum() - listHeight);
        combo->Xpos = x;
        combo->SYpos = Value(lineHeight + listHeight);
        combo->SXpos = Value(width);
        // OrgSize and OrgPos describe the line alone, as the row sees it; the four position
        // members above include the list's height.
        combo->OrgSize = Value::array({Value(width), ZemDef().fs(fs::FieldHeight)});
        combo->OrgPos = Value::array({x, y});
        combo->OrgField = Value(f);
        combo->Ownerobj = Value(self());
        combo->setName(name());
        // The list is checked only after the box is created and linked. A missing one breaks off
        // here, before items are added and before the offsets move on.
        if (!items.isArray())
            fail(xb::makeError(xb::eg::ARG, 1002, "GRPCOMBOBOX", "Keine Liste der Einträge"));
        for (size_t i = 0; i < items.arrayLen(); ++i)
            combo->addItem(items[i].toStr());
        combo->setColorBG(xbe::clr::BACKGROUND);
        if (absent)
            combo->disable();
        // A combo box takes eight pixels more than a plain row.
        advanceRow(width, 8);
    });
    return combo;
}

// Puts a lookup button behind the last control of the group. Without a block of the caller, a
// click moves the focus to the field and sends it F1.
std::shared_ptr<xbp::XbpPushButton> XbpZemStatic::GrpHlpPB(const std::shared_ptr<XbpGet>& field, const Value& block)
{
    if (!field)
        return nullptr;
    auto b = lookupButton(self(), *field, Offset_x.toNum() + 5, true, block.isBlock() ? block : sendF1(field, true));
    // The button may have sized itself, so its real width counts. With Offset_x 200 and a width of
    // 20 it stands at 205 to 225, and the next control may start at 200 + 20 + 15 = 235.
    Offset_x = Value(Offset_x.toNum() + b->currentSize().w + 15);
    return b;
}

// Moves the group's row and the cursor's together, so that the next call finds the same row
// whichever of the two it uses. A count that is not a number means one row; fractions and negative
// counts work too.
XbpZemStatic& XbpZemStatic::NewRow(const Value& count)
{
    const double step = fsNum(fs::RowHeight) * (count.isNumeric() ? count.asNum() : 1);
    Offset_Y = Value(Offset_Y.toNum() + step);
    if (t_cursor && t_cursor->V_y.isNumeric())
        t_cursor->V_y = Value(t_cursor->V_y.asNum() + step);
    return *this;
}

XbpZemStatic& XbpZemStatic::NewStat(const Value& maske)
{
    // Registers the group with the named mask; without a name it stays unregistered.
    if (maske.isString() && !maske.asStr().empty())
        MskAddStat(maske.asStr(), Value(self()));
    return *this;
}

// ---- free functions ----

std::shared_ptr<XbpZemStatic> GrpStdOPen(const GroupArgs& a)
{
    xbp::PartRef owner = xbp::partFromValue(a.owner);
    const double x = given(a.x) ? a.x.toNum() : 10;
    double width = given(a.lx) ? a.lx.toNum() : 780;
    if (a.size.isArray() && a.size.arrayLen() >= 1) {
        // The right-most 28 pixels of the area stay free.
        const double room = a.size[0].toNum() - 28;
        // An area 800 wide leaves 772: the default group at x 10 with width 780 would end at 790
        // and is cut to 762. If x itself lies beyond the room, the width becomes 0.
        if (x + width > room)
            width = std::max(0.0, room - x);
    }
    auto grp = std::make_shared<XbpZemStatic>();
    grp->configure(owner, nullptr, {int(std::lround(x)), px(a.y)}, {int(std::lround(width)), px(a.ly)}, a.ap, true);
    // A missing rahmen means a frame; only an explicit false leaves the part's default type.
    if (!given(a.rahmen) || a.rahmen.toBool())
        grp->type = xbe::st::GROUPBOX;
    // The group takes the name of its tab page, or else of the window around the area it stands
    // in. GrpField and GrpCombobox pass this name on to their controls.
    if (owner) {
        const std::string cls = xb::upperAscii(owner->className());
        if (cls == "XBPTABPAGE" || cls == "XBPZEMTABPAGE")
            grp->setName(owner->name());
        else if (auto window = owner->parent())
            grp->setName(window->name());
    }
    // Starting values for the layout: labels begin at 5, controls at 80, and the first row is at y
    // 0, the bottom of the group.
    grp->Proz_X = Value(100);
    grp->Proz_y = Value(100);
    grp->Ausrichtung = Value("L");
    grp->Offset_x = ZemDef().fs(fs::LabelColumn);
    grp->Offset_Y = Value(0);
    grp->ColStartPos = Value(5);
    grp->ColLenghtxt = Value(80);
    if (auto menu = std::dynamic_pointer_cast<xbp::XbpMenu>(xbp::partFromValue(a.zwobj))) {
        // The slot belongs to the group, so it refers to the group weakly; the menu, by contrast,
        // is kept alive by the slot.
        std::weak_ptr<XbpZemStatic> weak = grp;
        grp->setSlot("rbDown", [menu, weak](const Value& mp1, const Value&, xbp::XbpPart&) {
            if (auto g = weak.lock())
                menu->popUp(g, xbp::pointFromValue(mp1));
            return Value();
        });
    }
    if (!isEmptyText(a.titel))
        grp->caption = a.titel;
    grp->create();
    grp->NewStat(a.maske);
    return grp;
}

// Unlike Grptxt called directly, a label without lx is as wide as its text needs: characters times
// pixels per character. Afterwards the cursor stands behind the label in the same row.
std::shared_ptr<XbpGetText> GrpTxtPos(XbpZemStatic& grp, TxtArgs a)
{
    fillFromCursor(grp, a.x, a.y);
    a.position = orDefault(a.position, Value("R"));
    a.ly = orDefault(a.ly, ZemDef().fs(fs::LabelHeight));
    a.len = orDefault(a.len, Value(double(xb::utf8Length(a.titel.toStr()))));
    a.lx = orDefault(a.lx, Value(a.len.toNum() * fsNum(fs::PixelsPerChar)));
    auto label = grp.Grptxt(a);
    cursorFromGroup(grp);
    return label;
}

// Afterwards the cursor stands behind the field, and behind its lookup button if it got one, and
// already one row higher. A further control for the same row needs its y given.
std::shared_ptr<XbpGet> GrpFieldPos(XbpZemStatic& grp, FieldArgs a)
{
    fillFromCursor(grp, a.x, a.y);
    a.pict = orDefault(a.pict, Value(""));
    auto get = grp.GrpField(a);
    cursorFromGroup(grp);
    return get;
}

std::shared_ptr<XbpchkBox> GrpCBoxPos(XbpZemStatic& grp, CboxArgs a)
{
    fillFromCursor(grp, a.x, a.y);
    auto box = grp.GrpCbox(a);
    cursorFromGroup(grp);
    return box;
}

std::shared_ptr<XbpGetCombobox> GrpComboBox(XbpZemStatic& grp, ComboArgs a)
{
    // The cursor supplies x and y of the line, not of the whole control; GrpCombobox itself
    // subtracts the list's height.
    fillFromCursor(grp, a.x, a.y);
    a.pict = orDefault(a.pict, Value(""));
    a.comboArt = orDefault(a.comboArt, Value(""));
    a.comboLy = orDefault(a.comboLy, Value(75));
    a.noTrim = orDefault(a.noTrim, Value(false));
    a.ly = orDefault(a.ly, ZemDef().fs(fs::FieldHeight));
    // The length of the field's value is taken inside the group's guarded set-up.
    auto combo = grp.GrpCombobox(a);
    cursorFromGroup(grp);
    return combo;
}

// The free-standing form of GrpHlpPB: it also works for a field outside a group, follows the
// cursor's x, keeps the button 20 wide and sends F1 without moving the focus first.
std::shared_ptr<xbp::XbpPushButton> GrpHelpPB(const std::shared_ptr<XbpGet>& field, const Value& owner,
                                              const Value& block)
{
    if (!field)
        return nullptr;
    auto grp = XbpZemStatic::of(given(owner) ? owner : field->m(GM::Ownerobj));
    // The parent is the group if there is one, else the given owner, else whatever holds the
    // field.
    xbp::PartRef parent = grp ? xbp::PartRef(grp) : xbp::partFromValue(owner);
    if (!parent)
        parent = field->parent();
    // Without a cursor the group's position serves.
    Value x;
    if (!cursorNumber(&LayoutCursor::V_x, x))
        x = grp ? grp->Offset_x : Value(field->currentPos().x + field->currentSize().w);
    auto b = lookupButton(parent, *field, x.toNum() + 5, false, block.isBlock() ? block : sendF1(field, false));
    // Cursor and group each move on by the button and its margins, the group from its own offset,
    // so the two may stand at different x afterwards.
    const double step = b->currentSize().w + 15;
    if (t_cursor)
        t_cursor->V_x = Value(x.toNum() + step);
    if (grp)
        grp->Offset_x = Value(grp->Offset_x.toNum() + step);
    return b;
}

void GrpNewLine(const Value& count)
{
    // Moves just the cursor; without one nothing happens. The group's Offset_Y stays as it is, in
    // contrast to NewRow.
    if (t_cursor)
        t_cursor->V_y = Value(t_cursor->V_y.toNum() + fsNum(fs::RowHeight) * (count.isNumeric() ? count.asNum() : 1));
}

double CalcGrpTxtNewLine(const Value& count)
{
    // Text lines stand three pixels closer than rows of fields: with a row height of 25, two lines
    // give 44.
    return (fsNum(fs::RowHeight) - 3) * (count.isNumeric() ? count.asNum() : 1);
}

void GrpTxtNewLine(const Value& count)
{
    if (t_cursor)
        t_cursor->V_y = Value(t_cursor->V_y.toNum() + CalcGrpTxtNewLine(count));
}

// ---- class table and registration ----

const xb::ClassTable<XbpZemStatic>& XbpZemStatic::classTable()
{
    using S = XbpZemStatic;
    // Built on the first call and shared from then on. The names listed here are those by which
    // the members and methods are reached from outside C++.
    static const xb::ClassTable<S> t = [] {
        xb::ClassTable<S> c;
        for (auto [name, member] :
             {std::pair{"Proz_X", &S::Proz_X}, std::pair{"Proz_y", &S::Proz_y}, std::pair{"Ausrichtung", &S::Ausrichtung},
              std::pair{"RootObject", &S::RootObject}, std::pair{"Offset_x", &S::Offset_x},
              std::pair{"Offset_Y", &S::Offset_Y}, std::pair{"ColStartPos", &S::ColStartPos},
              std::pair{"ColLenghtxt", &S::ColLenghtxt}, std::pair{"grpAlias", &S::grpAlias}})
            c.member(
                name, [member](S& o) { return o.*member; }, [member](S& o, const Value& v) { o.*member = v; });
        // Turns a null pointer from a set-up that broke off into NIL.
        auto obj = [](const auto& p) { return p ? Value(p) : Value(); };
        c.method("Grptxt", [obj](S& s, Args a) { return obj(s.Grptxt(TxtArgs::fromArgs(a))); });
        c.method("GrpField", [obj](S& s, Args a) { return obj(s.GrpField(FieldArgs::fromArgs(a))); });
        c.method("GrpCbox", [obj](S& s, Args a) { return obj(s.GrpCbox(CboxArgs::fromArgs(a))); });
        c.method("GrpCombobox", [obj](S& s, Args a) { return obj(s.GrpCombobox(ComboArgs::fromArgs(a))); });
        c.method("GrpHlpPB", [obj](S& s, Args a) { return obj(s.GrpHlpPB(XbpGet::of(arg(a, 0)), arg(a, 1))); });
        c.method("NewRow", [](S& s, Args a) { return Value(s.NewRow(arg(a, 0)).self()); });
        c.method("NewStat", [](S& s, Args a) { return Value(s.NewStat(arg(a, 0)).self()); });
        // Returns an array, not the bare label: the position pair first, then the label. Callers
        // must take the second element to reach the part.
        c.method("DispTExt", [](S& s, Args a) {
            auto label = s.DispTExt(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4));
            return Value::array({Value::array({label->Xpos, label->Ypos}), Value(label)});
        });
        return c;
    }();
    return t;
}

namespace {

// Common path of the registered functions whose first argument is the group: the rest is passed on
// as a list of its own, so the x of a label is argument 0 again. Without a group nothing is made
// and the result is NIL.
template <class Fn>
Value onGroup(Args a, Fn fn)
{
    auto grp = XbpZemStatic::of(arg(a, 0));
    if (!grp)
        return Value();
    // Taking a part list is avoided when the group is the sole argument; an empty list then lets
    // every value default.
    auto made = fn(*grp, a.size() > 1 ? a.subspan(1) : Args());
    return made ? Value(made) : Value();
}

Value fnGrpStdOPen(Args a) { return Value(GrpStdOPen(GroupArgs::fromArgs(a))); }
Value fnGrpTxtPos(Args a)
{
    return onGroup(a, [](XbpZemStatic& g, Args r) { return GrpTxtPos(g, TxtArgs::fromArgs(r)); });
}
Value fnGrpFieldPos(Args a)
{
    return onGroup(a, [](XbpZemStatic& g, Args r) { return GrpFieldPos(g, FieldArgs::fromArgs(r)); });
}
Value fnGrpCBoxPos(Args a)
{
    return onGroup(a, [](XbpZemStatic& g, Args r) { return GrpCBoxPos(g, CboxArgs::fromArgs(r)); });
}
Value fnGrpComboBox(Args a)
{
    return onGroup(a, [](XbpZemStatic& g, Args r) { return GrpComboBox(g, ComboArgs::fromArgs(r)); });
}
// Takes the field first and not a group, so it does not go through onGroup.
Value fnGrpHelpPB(Args a)
{
    auto b = GrpHelpPB(XbpGet::of(arg(a, 0)), arg(a, 1), arg(a, 2));
    return b ? Value(b) : Value();
}
Value fnGrpNewLine(Args a)
{
    GrpNewLine(arg(a, 0));
    return Value();
}
Value fnGrpTxtNewLine(Args a)
{
    GrpTxtNewLine(arg(a, 0));
    return Value();
}
Value fnCalcGrpTxtNewLine(Args a) { return Value(CalcGrpTxtNewLine(arg(a, 0))); }
// A bare object: the columns, offsets and frame that GrpStdOPen sets are left to the caller.
Value fnXbpZemStatic(Args) { return Value(std::make_shared<XbpZemStatic>()); }
Value fnXbpGetText(Args) { return Value(std::make_shared<XbpGetText>()); }

}  // namespace

// Has to run before a mask calls these functions by name. checkedName looks into the same
// registry, so functions named for help, valid or mark must be registered as well by the time the
// mask is built.
void registerLayoutFunctions()
{
    xb::registerFunction("GrpStdOPen", fnGrpStdOPen);
    xb::registerFunction("GrpTxtPos", fnGrpTxtPos);
    xb::registerFunction("GrpFieldPos", fnGrpFieldPos);
    xb::registerFunction("GrpCBoxPos", fnGrpCBoxPos);
    xb::registerFunction("GrpComboBox", fnGrpComboBox);
    xb::registerFunction("GrpHelpPB", fnGrpHelpPB);
    xb::registerFunction("GrpNewLine", fnGrpNewLine);
    xb::registerFunction("GrpTxtNewLine", fnGrpTxtNewLine);
    xb::registerFunction("CalcGrpTxtNewLine", fnCalcGrpTxtNewLine);
    xb::registerFunction("XbpZemStatic", fnXbpZemStatic);
    xb::registerFunction("XbpGetText", fnXbpGetText);
}

}  // namespace zem
