/*
 * Edits one value in place as a row of typed character positions. The value read through the block
 * is laid out as slots_, shown in buf_ with one character per slot, changed by the cursor and
 * typing calls, and read back by unformat(). build() makes the layout from the value's type and
 * the picture; while the Get has focus, buf_ must stay as long as slots_, because both are indexed
 * alike. setFocus() comes before any editing, and assign() before killFocus(), which drops the
 * buffer. The flags changed_, clear_, typeOut_ and rejected_ carry the outcome of one call to the
 * next and to the caller. The class table at the end offers all this to the program by name.
 */
#include "platform/tools/get.h"

#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/codepage.h"
#include "platform/value/collation.h"

#include <algorithm>

namespace xb {

namespace {

// Works in code points, so that one buffer index is one character however many bytes its UTF-8
// form has.
std::u32string decode(std::string_view s)
{
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        size_t len;
        out += decodeUtf8(s, i, &len);
        i += len;
    }
    return out;
}

std::string encode(std::u32string_view s)
{
    std::string out;
    for (char32_t c : s)
        appendUtf8(out, c);
    return out;
}

bool isDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool isLetter(char32_t c)
{
    // Accented Latin letters count too; the two code points left out are the multiplication and
    // division signs, which stand among them.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7);
}

// ASCII is folded directly; anything else goes through upperUtf8(), of whose result the first
// character is taken, since a slot holds exactly one.
char32_t upper(char32_t c)
{
    if (c < 0x80)
        return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
    std::string s;
    appendUtf8(s, c);
    std::string u = upperUtf8(s);
    size_t len;
    return u.empty() ? c : decodeUtf8(u, 0, &len);
}

// Logical letters: T and Y mean true, F and N false.
int logicalLetter(char32_t c)
{
    // Any other character gives -1, which accept() turns into a refusal and unformat() reads as
    // false.
    c = upper(c);
    return c == 'T' || c == 'Y' ? 1 : c == 'F' || c == 'N' ? 0 : -1;
}

// dateFromBuffer() relies on this length and on the digit groups starting at 0, 3 and 6.
constexpr std::u32string_view kDateTemplate = U"99.99.9999";

// A thousands mark opened for digits while a new number is typed: the digits stay together from the
// first position on ("100", not "10 0" around a blank mark) until the number is laid out again.
constexpr char kOpenGroup = ',';

}  // namespace

// The block is evaluated here already, so type and layout are known before the Get has focus; no
// buffer is made yet.
Get::Get(Value block, std::string name, Value picture, Value validBlock, Value whenBlock)
    : block_(std::move(block)), valid_(std::move(validBlock)), when_(std::move(whenBlock)), name_(std::move(name))
{
    if (picture.isString()) {
        picture_ = picture.asStr();
        hasPicture_ = true;
    }
    build(varGet(), false);
}

// One block serves both ways: evaluated without an argument it gives the variable, with an
// argument it is expected to store it.
Value Get::varGet() const { return evalBlock(block_); }

void Get::varPut(const Value& v) { evalBlockWith(block_, v); }

// Lays out the slots for the value's type and, with withBuffer, fills buf_ to match. Without it
// buf_ is left alone, so that form is for a Get without focus. A type not handled below gets no
// slots and so nothing to edit.
void Get::build(const Value& v, bool withBuffer)
{
    type_ = v.typeLetter();
    slots_.clear();
    decimalIndex_ = -1;
    Picture p = parsePicture(hasPicture_ ? std::string_view(picture_) : std::string_view());
    funcs_ = p.f;
    std::u32string tmpl = decode(p.tmpl);
    switch (type_) {
    case 'N': buildNumber(v, p); break;
    case 'C':
        if (tmpl.empty()) {
            // Without a template the field is as long as the text itself; an empty text leaves no
            // position to type in.
            slots_.assign(utf8Length(v.asStr()), Slot{Kind::Edit, p.f.upper ? '!' : 'X', 0});
        } else {
            for (char32_t c : tmpl) {
                if (c < 0x80 && isTextPlaceholder(char(c)))
                    slots_.push_back({Kind::Edit, char(c), 0});
                else
                    slots_.push_back({Kind::Literal, 0, c});
            }
        }
        break;
    case 'D':
        // A date has this fixed layout whatever template the picture holds.
        for (char32_t c : kDateTemplate)
            slots_.push_back(c == '9' ? Slot{Kind::Edit, '9', 0} : Slot{Kind::Literal, 0, c});
        break;
    case 'L':
        if (tmpl.empty()) {
            slots_.push_back({Kind::Edit, 'L', 0});
        } else {
            // One logical needs one position: the first placeholder takes it, and further ones
            // become spare slots that cannot be typed in.
            bool shown = false;
            for (char32_t c : tmpl) {
                if (!(c < 0x80 && isTextPlaceholder(char(c))))
                    slots_.push_back({Kind::Literal, 0, c});
                else if (shown)
                    slots_.push_back({Kind::Spare, 0, 0});
                else
                    slots_.push_back({Kind::Edit, char(c), 0}), shown = true;
            }
        }
        break;
    default: break;
    }
    if (withBuffer) {
        // built_ keeps the value behind the buffer: bufferValue() returns it while nothing has
        // changed, and unformat() takes from it the text a narrow picture does not show.
        buf_ = formatted(v);
        built_ = v;
    }
    // The new layout may be narrower than the old one. One position behind the last slot is
    // allowed.
    pos_ = std::clamp(pos_, 1, width() + 1);
}

// A number is laid out by its template, or without one by its own width and decimals (as STR shows it).
void Get::buildNumber(const Value& v, const Picture& p)
{
    numTemplate_ = std::string(p.tmpl);
    // Kept for unformat(), which gives the edited number the same width and decimals again.
    numWidth_ = v.width() >= 1 ? v.width() : Value::kNoWidth;
    numDec_ = v.width() >= 1 ? v.decimals() : Value::kNoWidth;
    if (numTemplate_.empty()) {
        // STR's text gives width and decimals; one that does not fit its width keeps the value's own.
        std::string shown = xbStr(v);
        size_t point = shown.find('.');
        // Asterisks contain no point, so the decimals then come from the value: four asterisks and
        // 2 decimals give the template "9.99".
        int dec = point != std::string::npos                 ? int(shown.size() - point - 1)
                  : shown.find('*') == std::string::npos ? 0
                                                         : std::max(int(v.decimals()), 0);
        int w = int(shown.size());
        // A shown text of 8 characters with 2 decimals leaves 8 - 3 = 5 whole digits, so the
        // template is "99999.99".
        int intLen = std::max(w - (dec > 0 ? dec + 1 : 0), 0);
        numTemplate_ = std::string(size_t(intLen), '9');
        if (dec > 0)
            numTemplate_ += "." + std::string(size_t(dec), '9');
        numWidth_ = w, numDec_ = dec;
    }
    bool afterPoint = false;
    // The template is written with "." for decimals and "," for thousands, while the slots carry
    // the German marks. "9,999.99" gives a thousands mark at index 1 and decimalIndex_ 5. Behind
    // the decimal point further marks are mere literals.
    for (char32_t c : decode(numTemplate_)) {
        if (c < 0x80 && isDigitPos(char(c))) {
            slots_.push_back({Kind::Edit, char(c), 0});
        } else if (c == '.' && !afterPoint) {
            decimalIndex_ = width();
            slots_.push_back({Kind::Decimal, 0, ','});
            afterPoint = true;
        } else if (c == ',' && !afterPoint) {
            slots_.push_back({Kind::Group, 0, '.'});
        } else {
            slots_.push_back({Kind::Literal, 0, c == ',' ? U'.' : c == '.' ? U',' : c});
        }
    }
}

// The value as the buffer shows it: TRANSFORM's text fitted to the layout. A number shows its plain sign.
std::u32string Get::formatted(const Value& v) const
{
    std::string text;
    if (v.isNumeric())
        text = xbTransform(v, (funcs_.zeroBlank ? "@Z " : "") + numTemplate_);
    else
        text = xbTransform(v, hasPicture_ ? std::string_view(picture_) : std::string_view());
    std::u32string b = decode(text);
    // Cut or padded to one character per slot; the editing code uses slot indexes on buf_ without
    // checking its length again.
    b.resize(slots_.size(), U' ');
    return b;
}

// Literals and the decimal mark stay visible. A cleared date thus reads "  .  .    ", which
// dateFromBuffer() takes as the empty date.
std::u32string Get::emptyBuffer() const
{
    std::u32string b;
    for (const Slot& s : slots_)
        b += s.kind == Kind::Literal || s.kind == Kind::Decimal ? s.literal : U' ';
    return b;
}

// Literals and the decimal mark come back once something is typed into a buffer that showed them
// blank (@Z).
void Get::restoreMarks()
{
    for (size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].kind == Kind::Literal || slots_[i].kind == Kind::Decimal)
            buf_[i] = slots_[i].literal;
}

std::string Get::buffer() const { return focus_ ? encode(buf_) : std::string(); }

// The text goes in without the checks of accept(), so a digit position may hold any character
// until unformat() or badDate() reads it.
void Get::setBuffer(std::string_view text)
{
    if (!focus_)
        return;
    std::u32string b = decode(text);
    b.resize(slots_.size(), U' ');
    // Handing the engine the text it shows already is no edit.
    if (b != buf_)
        buf_ = std::move(b), changed_ = true;
}

void Get::setPos(int p) { pos_ = std::clamp(p, 1, width() + 1); }

void Get::setPicture(std::string_view pic)
{
    picture_ = std::string(pic);
    hasPicture_ = true;
    rebuildKeepingPos();
}

void Get::clearPicture()
{
    picture_.clear();
    hasPicture_ = false;
    rebuildKeepingPos();
}

// The variable is read again, so typing not yet assigned is lost; the cursor stays where the new
// layout allows it.
void Get::rebuildKeepingPos()
{
    build(varGet(), focus_);
    if (focus_)
        changed_ = false;
}

// Without focus the variable is asked afresh, since it may have changed its type after the layout
// was built.
char Get::type() const { return focus_ ? type_ : varGet().typeLetter(); }

void Get::setFocus()
{
    // A second call must not touch original_, which holds the value from before the editing.
    if (focus_)
        return;
    focus_ = true;
    original_ = varGet();
    build(original_, true);
    home();
    // Set after home(), because home() switches clear_ off through startMove(). A number starts
    // over at the first key typed; other types do so when the picture asks for it.
    clear_ = type_ == 'N' || funcs_.clearOnKey;
    changed_ = false;
    rejected_ = false;
}

// Nothing is stored here. changed_ keeps its state, so it can still be asked afterwards.
void Get::killFocus()
{
    focus_ = false;
    buf_.clear();
    clear_ = typeOut_ = rejected_ = false;
}

void Get::reset()
{
    if (!focus_) {
        build(varGet(), false);
        return;
    }
    // Starts the editing over from the variable's present value; unlike setFocus() it leaves
    // original_ as it is.
    build(varGet(), true);
    home();
    clear_ = type_ == 'N' || funcs_.clearOnKey;
    changed_ = false;
    rejected_ = false;
}

void Get::updateBuffer()
{
    if (focus_)
        rebuildKeepingPos();
}

void Get::assign()
{
    // An untouched buffer is not written back: a variable of 1.239 shown as "1,24" keeps its third
    // decimal. changed_ stays set, so a second call stores again.
    if (focus_ && changed_ && (type_ == 'C' || type_ == 'N' || type_ == 'D' || type_ == 'L'))
        varPut(unformat());
}

Value Get::bufferValue() const
{
    if (!focus_)
        return varGet();
    return changed_ ? unformat() : built_;
}

// A blank buffer gives true and the empty date, a malformed one false and the empty date; the
// result alone tells them apart.
bool Get::dateFromBuffer(Date& out) const
{
    out = Date();
    if (type_ != 'D' || buf_.size() != kDateTemplate.size())
        return false;
    bool blank = true;
    for (size_t i = 0; i < slots_.size(); ++i)
        blank = blank && (slots_[i].kind != Kind::Edit || buf_[i] == U' ');
    if (blank)
        return true;
    // Each group: digits, blanks allowed only around them; the year needs all four digits.
    auto group = [&](size_t from, size_t len, bool full, int& n) {
        std::u32string_view g = std::u32string_view(buf_).substr(from, len);
        size_t b = g.find_first_not_of(U' '), e = g.find_last_not_of(U' ');
        if (b == std::u32string_view::npos || (full && (b != 0 || e != len - 1)))
            return false;
        n = 0;
        for (size_t i = b; i <= e; ++i) {
            if (!isDigit(g[i]))
                return false;
            n = n * 10 + int(g[i] - '0');
        }
        return true;
    };
    int d, m, y;
    // " 5.3 .2024" gives 5, 3 and 2024, whereas a year of "24  " is refused. The marks between the
    // groups are not looked at.
    if (!group(0, 2, false, d) || !group(3, 2, false, m) || !group(6, 4, true, y) || !Date::validYmd(y, m, d))
        return false;
    out = Date::fromYmd(y, m, d);
    return true;
}

bool Get::badDate() const
{
    Date d;
    return focus_ && type_ == 'D' && !dateFromBuffer(d);
}

// Reads the buffer by slot kind, so slots_ must still be the layout it was typed into. With
// "9,999.99" the buffer "1.234,5 " gives the digits "1234" and "50" and the text "1234,50"; the
// thousands mark is skipped.
Value Get::unformat() const
{
    switch (type_) {
    case 'N': {
        std::string intPart, frac;
        bool minus = false;
        for (size_t i = 0; i < slots_.size(); ++i) {
            char32_t c = buf_[i];
            if (slots_[i].kind == Kind::Group && c == '-')
                minus = true;  // the sign stands left of the first digit, also on a thousands mark
            if (slots_[i].kind != Kind::Edit)
                continue;
            bool decimals = decimalIndex_ >= 0 && int(i) > decimalIndex_;
            if (isDigit(c))
                (decimals ? frac : intPart) += char(c);
            else if (c == '-')
                minus = true;
            else if (c == ' ' && decimals)
                frac += '0';  // a decimal left blank is a zero in its place
        }
        std::string text = (minus ? "-" : "") + intPart;
        if (decimalIndex_ >= 0)
            text += "," + frac;
        Value n = editBufferNumber(text);
        if (numWidth_ != Value::kNoWidth)
            n.setNumFormat(numWidth_, numDec_);
        return n;
    }
    case 'D': {
        Date d;
        // The result is ignored: an impossible date becomes the empty date here, so badDate() has
        // to be asked before assigning.
        dateFromBuffer(d);
        return Value(d);
    }
    case 'L':
        for (size_t i = 0; i < slots_.size(); ++i)
            if (slots_[i].kind == Kind::Edit)
                return Value(logicalLetter(buf_[i]) == 1);
        return Value(false);
    case 'C': {
        std::u32string text;
        // With this function set, the literals are for display and stay out of the value;
        // otherwise the buffer is taken whole, marks included.
        if (funcs_.insertLiterals) {
            for (size_t i = 0; i < slots_.size(); ++i)
                if (slots_[i].kind == Kind::Edit)
                    text += buf_[i];
        } else {
            text = buf_;
        }
        // A picture narrower than the value edits its start; the rest stays.
        std::u32string before = built_.isString() ? decode(built_.asStr()) : std::u32string();
        // "Hamburg-Nord" edited through seven positions to "Bremen " becomes "Bremen -Nord".
        if (before.size() > text.size())
            text += before.substr(text.size());
        return Value(encode(text));
    }
    default: return built_;
    }
}

// The first edit slot behind i, or -1; an i of -1 searches from the start. Slots count from 0 but
// pos_ from 1, hence the - 1 and + 1 at the callers.
int Get::nextEditable(int i) const
{
    for (int k = std::max(i + 1, 0); k < width(); ++k)
        if (editable(k))
            return k;
    return -1;
}

// The last edit slot before i, or -1; i may lie behind the end, as pos_ can.
int Get::prevEditable(int i) const
{
    for (int k = std::min(i - 1, width() - 1); k >= 0; --k)
        if (editable(k))
            return k;
    return -1;
}

// Moving the cursor also ends clear_: whoever moves first and types then edits the old content
// instead of replacing it.
void Get::startMove() { typeOut_ = clear_ = false; }

void Get::home()
{
    startMove();
    int f = nextEditable(-1);
    pos_ = f < 0 ? 1 : f + 1;
    // With no edit position at all the caller is told at once that there is nowhere to type.
    typeOut_ = f < 0;
}

void Get::left()
{
    startMove();
    if (!focus_)
        return;
    // Marks are stepped over. At the first edit position the cursor stays and typeOut_ reports the
    // attempt to leave; right() does the same at the last.
    int i = prevEditable(pos_ - 1);
    if (i < 0)
        typeOut_ = true;
    else
        pos_ = i + 1;
}

void Get::right()
{
    startMove();
    if (!focus_)
        return;
    int i = nextEditable(pos_ - 1);
    if (i < 0)
        typeOut_ = true;
    else
        pos_ = i + 1;
}

void Get::end()
{
    startMove();
    if (!focus_)
        return;
    int last = -1;
    for (int k = 0; k < width(); ++k)
        if (editable(k) && buf_[size_t(k)] != U' ')
            last = k;
    if (last < 0) {
        home();
        return;
    }
    // The cursor goes behind the last character that is not blank: "Ulm" in five positions gives
    // 4. In a full field it stands on the last character.
    int next = nextEditable(last);
    pos_ = (next < 0 ? last : next) + 1;
}

void Get::toDecPos()
{
    if (!focus_ || type_ != 'N')
        return;
    startMove();
    if (changed_) {
        // The number must be read before the opened marks become thousands marks again, or a digit
        // typed on one would be lost. With "9,999.99" the typed "12   ,  " is laid out anew as "
        // 12,00".
        const Value v = unformat();
        for (Slot& s : slots_)
            if (s.kind == Kind::Edit && s.tmpl == kOpenGroup)
                s = {Kind::Group, 0, '.'};
        buf_ = formatted(v);
    }
    // The first decimal, which for "9,999.99" is position 7. A number without a decimal mark gets
    // the position behind its last digit.
    if (decimalIndex_ >= 0) {
        int n = nextEditable(decimalIndex_);
        pos_ = std::min(n < 0 ? decimalIndex_ + 2 : n + 1, width() + 1);
    } else {
        pos_ = prevEditable(width()) + 2;
    }
}

// Closes the gap within the run of edit slots around i, which must itself be editable. Literals
// end the run, so deleting the first digit of "12.05.2024" gives "2 .05.2024" and leaves the month
// alone.
void Get::shiftLeft(int i)
{
    int e = i;
    while (editable(e + 1))
        ++e;
    for (int k = i; k < e; ++k)
        buf_[size_t(k)] = buf_[size_t(k) + 1];
    buf_[size_t(e)] = U' ';
    changed_ = true;
}

void Get::del()
{
    startMove();
    if (focus_ && editable(pos_ - 1))
        shiftLeft(pos_ - 1);
}

void Get::backSpace()
{
    // Tested before left(): at the first position the cursor would not move, and del() would take
    // the character under it.
    if (!focus_ || prevEditable(pos_ - 1) < 0) {
        startMove();
        return;
    }
    left();
    del();
}

void Get::delWordLeft()
{
    startMove();
    if (!focus_)
        return;
    // Blanks left of the cursor, then the word before them.
    for (int blanks = 1; blanks >= 0; --blanks) {
        for (;;) {
            int i = prevEditable(pos_ - 1);
            // The first pass takes blanks, the second everything else. From behind "ab cd " the
            // result is "ab " with the cursor at 4.
            if (i < 0 || (buf_[size_t(i)] == U' ') != bool(blanks))
                break;
            backSpace();
        }
    }
}

void Get::delWordRight()
{
    startMove();
    if (!focus_)
        return;
    // On a mark or literal the deletion starts at the next edit position.
    int i = editable(pos_ - 1) ? pos_ - 1 : nextEditable(pos_ - 1);
    if (i < 0)
        return;
    pos_ = i + 1;
    // The word at the cursor, then the blanks up to the next word of the same run.
    for (int n = 0; n < width() && buf_[size_t(i)] != U' '; ++n)
        shiftLeft(i);
    for (int n = 0; n < width() && buf_[size_t(i)] == U' '; ++n) {
        // Blanks are drawn out just while a word follows in the run: "ab cd" becomes " cd" and
        // then "cd". Once blanks alone are left, shifting would bring nothing up.
        bool more = false;
        for (int k = i + 1; editable(k); ++k)
            more = more || buf_[size_t(k)] != U' ';
        if (!more)
            break;
        shiftLeft(i);
    }
}

void Get::delEnd()
{
    startMove();
    if (!focus_)
        return;
    // Goes across literals to the end of the field, and sets changed_ only if a character was
    // really removed.
    for (int k = std::max(pos_ - 1, 0); k < width(); ++k)
        if (editable(k) && buf_[size_t(k)] != U' ')
            buf_[size_t(k)] = U' ', changed_ = true;
}

void Get::condClear()
{
    if (!focus_ || !clear_)
        return;
    // Opening the marks adds edit positions beyond the digits of the picture; enter() counts them
    // to make up for it.
    if (type_ == 'N')
        for (Slot& s : slots_)
            if (s.kind == Kind::Group)
                s = {Kind::Edit, kOpenGroup, 0};
    buf_ = emptyBuffer();
    changed_ = true;
    // Also switches clear_ off, so the keys that follow add to the new text.
    home();
}

// The character a position takes for c (upper-cased where the picture says so), or 0 when it refuses it.
char32_t Get::accept(const Slot& s, char32_t c, bool signFits) const
{
    // Control characters are refused for each type and template.
    if (c < 32 || c == 0x7F)
        return 0;
    if (type_ == 'L') {
        int l = logicalLetter(c);
        if (l < 0)
            return 0;
        // The letter shown follows the template, not the key: "n" becomes "N" at a Y position and
        // "F" at any other.
        return s.tmpl == 'Y' ? (l ? U'Y' : U'N') : (l ? U'T' : U'F');
    }
    char32_t r = 0;
    switch (s.tmpl) {
    case '9':
    case kOpenGroup:
    case '*':
    case '$': r = isDigit(c) || (c == '-' && signFits) ? c : 0; break;
    case '#':
        // In a number this position takes digits and a fitting minus; in other types it also takes
        // blanks and either sign at any place.
        if (type_ == 'N')
            r = isDigit(c) || (c == '-' && signFits) ? c : 0;
        else
            r = isDigit(c) || c == ' ' || c == '+' || c == '-' ? c : 0;
        break;
    case 'A': r = isLetter(c) ? c : 0; break;
    case 'N': r = isLetter(c) || isDigit(c) ? c : 0; break;
    case '!': r = upper(c); break;
    case 'L': r = logicalLetter(c) >= 0 ? upper(c) : 0; break;
    case 'Y': r = upper(c) == 'Y' || upper(c) == 'N' ? upper(c) : 0; break;
    default: r = c; break;
    }
    return r && funcs_.upper ? upper(r) : r;
}

void Get::enter(std::string_view ch, bool insertMode)
{
    // Reset first, so that both flags speak of this key alone.
    typeOut_ = rejected_ = false;
    if (!focus_)
        return;
    if (ch.empty()) {
        rejected_ = true;
        return;
    }
    size_t len;
    // One call enters one character; any text behind the first is ignored.
    char32_t c = decodeUtf8(ch, 0, &len);
    // The first character typed into a Get set to clear starts a new text at the first position.
    if (clear_)
        pos_ = std::max(nextEditable(-1), 0) + 1;
    int i = editable(pos_ - 1) ? pos_ - 1 : nextEditable(pos_ - 1);
    if (i < 0) {
        typeOut_ = rejected_ = true;
        return;
    }
    // A minus sign only in the whole part of a number: there it always fits beside the digits.
    bool signFits = type_ == 'N' && (decimalIndex_ < 0 || i < decimalIndex_);
    char32_t a = accept(slots_[size_t(i)], c, signFits);
    if (!a) {
        rejected_ = true;
        return;
    }
    // Clearing waits until the key is accepted, so a refused key leaves the old content standing.
    // The number of slots does not change, and i stays valid.
    condClear();
    const std::u32string before = buf_;
    if (insertMode) {
        // Inserting pushes the run to the right up to the next literal, and its last character
        // falls out: "x" at the second place of "abcd" gives "axbc".
        int e = i;
        while (editable(e + 1))
            ++e;
        for (int k = e; k > i; --k)
            buf_[size_t(k)] = buf_[size_t(k) - 1];
    }
    buf_[size_t(i)] = a;
    // The whole part of a number typed across opened marks holds no more digits than its picture has.
    if (type_ == 'N' && (decimalIndex_ < 0 || i < decimalIndex_)) {
        int used = 0, places = 0;
        for (int k = 0; k < width() && (decimalIndex_ < 0 || k < decimalIndex_); ++k) {
            used += editable(k) && buf_[size_t(k)] != U' ';
            places += editable(k) && slots_[size_t(k)].tmpl != kOpenGroup;
        }
        // "9,999" has four digit places but five positions once its mark is open, so a fifth digit
        // is taken back. A minus sign uses up a place as well.
        if (used > places) {
            buf_ = before;
            rejected_ = true;
            return;
        }
    }
    restoreMarks();
    changed_ = true;
    // After the last position the cursor stays on it. typeOut_ with rejected_ false then means
    // that the key was taken and the field is full.
    int n = nextEditable(i);
    pos_ = (n < 0 ? i : n) + 1;
    typeOut_ = n < 0;
}

void Get::insert(std::string_view ch) { enter(ch, true); }

void Get::overstrike(std::string_view ch) { enter(ch, false); }

// Built once, at the first call, and shared by all Gets from then on.
const ClassTable<Get>& Get::classTable()
{
    static const ClassTable<Get> t = [] {
        auto self = [](Get& g) {
            // Gives the Get itself back, so that calls can be chained; one not held by a shared
            // pointer gives an empty Value.
            auto sp = g.weak_from_this().lock();
            return sp ? Value(sp) : Value();
        };
        auto chars = [](Args a) {
            // A missing argument or one that is no text becomes empty text, which enter() marks as
            // rejected.
            return !a.empty() && a[0].isString() ? std::string_view(a[0].asStr()) : std::string_view();
        };
        ClassTable<Get> c;
        // An empty Value stands for "no buffer", which differs from a buffer of no characters.
        c.member("buffer", [](Get& g) { return g.hasBuffer() ? Value(g.buffer()) : Value(); },
                 [](Get& g, const Value& v) {
                     if (v.isString())
                         g.setBuffer(v.asStr());
                 })
            .member("pos", [](Get& g) { return Value(g.pos()); },
                    [](Get& g, const Value& v) {
                        double n = v.toNum();  // NaN and huge numbers too
                        // The range is checked before the conversion, as a double outside int's
                        // range must not be converted. NaN fails both comparisons and ends at 1;
                        // setPos() then limits the rest to the field.
                        if (v.isNumeric())
                            g.setPos(n >= -1 && n <= 1e6 ? int(n) : n > 0 ? 1000000 : 1);
                    })
            .member("picture", [](Get& g) { return g.hasPicture() ? Value(g.picture()) : Value(); },
                    [](Get& g, const Value& v) {
                        // Text sets a picture and NIL removes it; other types change nothing.
                        if (v.isString())
                            g.setPicture(v.asStr());
                        else if (v.isNil())
                            g.clearPicture();
                    })
            .member("type", [](Get& g) { return Value(std::string(1, g.type())); })
            .member("clear", [](Get& g) { return Value(g.clear()); },
                    [](Get& g, const Value& v) { g.setClear(v.toBool()); })
            .member("hasFocus", [](Get& g) { return Value(g.hasFocus()); })
            .member("changed", [](Get& g) { return Value(g.changed()); })
            .member("typeOut", [](Get& g) { return Value(g.typeOut()); })
            .member("rejected", [](Get& g) { return Value(g.rejected()); })
            .member("original", [](Get& g) { return g.original(); })
            .member("name", [](Get& g) { return Value(g.name()); })
            .member("block", [](Get& g) { return g.block(); }, [](Get& g, const Value& v) { g.setBlock(v); })
            .member("postBlock", [](Get& g) { return g.postBlock(); },
                    [](Get& g, const Value& v) { g.setPostBlock(v); })
            .member("preBlock", [](Get& g) { return g.preBlock(); }, [](Get& g, const Value& v) { g.setPreBlock(v); });
        auto op = [&](std::string_view name, void (Get::*fn)()) {
            // fn and self are captured by copy, because the method lives on in the table after op
            // is gone.
            c.method(name, [fn, self](Get& g, Args) {
                (g.*fn)();
                return self(g);
            });
        };
        op("setFocus", &Get::setFocus);
        op("killFocus", &Get::killFocus);
        op("reset", &Get::reset);
        op("updateBuffer", &Get::updateBuffer);
        // assign and end are each registered under two names that lead to the same method.
        op("_assign", &Get::assign);
        op("assign", &Get::assign);
        op("home", &Get::home);
        op("toDecPos", &Get::toDecPos);
        op("left", &Get::left);
        op("right", &Get::right);
        op("_end", &Get::end);
        op("end", &Get::end);
        op("backSpace", &Get::backSpace);
        op("delete", &Get::del);
        op("delWordLeft", &Get::delWordLeft);
        op("delWordRight", &Get::delWordRight);
        op("delEnd", &Get::delEnd);
        op("condClear", &Get::condClear);
        c.method("insert", [self, chars](Get& g, Args a) {
             g.insert(chars(a));
             return self(g);
         })
            .method("overstrike", [self, chars](Get& g, Args a) {
                g.overstrike(chars(a));
                return self(g);
            })
            .method("badDate", [](Get& g, Args) { return Value(g.badDate()); })
            .method("varGet", [](Get& g, Args) { return g.varGet(); })
            .method("varPut", [self](Get& g, Args a) {
                g.varPut(a.empty() ? Value() : a[0]);
                return self(g);
            });
        return c;
    }();
    return t;
}

}  // namespace xb
