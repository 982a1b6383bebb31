// Get: the runtime's edit buffer engine. It reaches its value only through a data block ({|x| x == NIL ?
// value : value := x}), shows it in an edit buffer formatted by a picture, edits that buffer position by
// position as the picture allows, and converts it back. It draws nothing; edit controls own one each.
//
// Without the focus a Get has no buffer. setFocus builds the buffer from the value: the text TRANSFORM
// shows (padded to the picture's width), except that a number being edited shows its plain sign (the
// display functions @( @X @C @B are left out). Positions are characters, counted from 1; a cursor may
// stand on any editable position or just behind the buffer (width + 1). Numbers are edited with the
// German marks ("," decimal, "." thousands); dates as dd.mm.yyyy; logicals as T/F or Y/N.
// Every operation is total: nothing throws, whatever the call order; operations that need the focus do
// nothing without it.
#pragma once

#include "platform/tools/picture.h"
#include "platform/value/object.h"

#include <string>
#include <vector>

namespace xb {

class Get : public Object {
public:
    // block: the data block; name: the variable's name (informational); picture: a text, or NIL for
    // none; valid/when: the post- and pre-validation blocks, kept for the caller.
    explicit Get(Value block, std::string name = {}, Value picture = {}, Value validBlock = {}, Value whenBlock = {});

    std::string className() const override { return "Get"; }
    static const ClassTable<Get>& classTable();
    bool getMember(std::string_view name, Value& out) override { return classTable().get(*this, name, out); }
    bool setMember(std::string_view name, const Value& v) override { return classTable().set(*this, name, v); }
    bool callMethod(std::string_view name, Args args, Value& result) override
    {
        return classTable().call(*this, name, args, result);
    }

    // The value through the data block.
    Value varGet() const;
    void varPut(const Value& v);
    const Value& block() const { return block_; }
    void setBlock(Value b) { block_ = std::move(b); }
    const std::string& name() const { return name_; }
    const Value& postBlock() const { return valid_; }
    const Value& preBlock() const { return when_; }
    void setPostBlock(Value b) { valid_ = std::move(b); }
    void setPreBlock(Value b) { when_ = std::move(b); }

    // Editing starts: the value is read (and kept as original), the buffer built, the cursor put on
    // the first editable position; numbers and @K pictures are set to clear on the first typed character.
    void setFocus();
    // Editing ends: the buffer is dropped.
    void killFocus();
    bool hasFocus() const { return focus_; }

    // The edit buffer; "" without the focus (hasBuffer tells the two apart). Assigning fits the text to
    // the buffer's width (cut or padded with blanks); a text other than the buffer counts as an edit.
    bool hasBuffer() const { return focus_; }
    std::string buffer() const;
    void setBuffer(std::string_view text);
    // Characters in the buffer, as the picture and the value make it (also known without the focus).
    int width() const { return int(slots_.size()); }

    // Cursor, 1-based; assigning clamps to 1 … width + 1.
    int pos() const { return pos_; }
    void setPos(int p);

    // The picture text; hasPicture is false when there is none. Assigning rebuilds the layout and, with
    // the focus, the buffer from the value.
    bool hasPicture() const { return hasPicture_; }
    const std::string& picture() const { return picture_; }
    void setPicture(std::string_view pic);
    void clearPicture();

    // Type letter of the value: "C", "N", "D", "L" (else the value's own letter, "U" for NIL), as read at
    // the last setFocus/reset/updateBuffer, or from the value when the Get has no focus.
    char type() const;

    bool clear() const { return clear_; }
    void setClear(bool on) { clear_ = on; }
    // The buffer has been edited since it was built from the value.
    bool changed() const { return changed_; }
    // The last movement or entry tried to leave the editable positions.
    bool typeOut() const { return typeOut_; }
    // The last entry was refused by the picture.
    bool rejected() const { return rejected_; }
    // The value at setFocus.
    const Value& original() const { return original_; }

    // With the focus: rebuild the buffer from the value, cursor home, clear flag as at setFocus.
    void reset();
    // With the focus: rebuild the buffer from the value, cursor kept.
    void updateBuffer();
    // With the focus: convert an edited buffer to a value and store it through the data block (an
    // unedited buffer stores nothing, so a value the picture cannot show is never lost).
    void assign();
    // The value the buffer stands for (the value itself while the buffer is unedited).
    Value bufferValue() const;

    void home();
    // Numbers: bring an edited buffer into its right-aligned form and put the cursor on the first decimal
    // (behind the digits when the picture has none).
    void toDecPos();
    // A date buffer that is no real day; a wholly empty date buffer is a valid empty date.
    bool badDate() const;

    void left();
    void right();
    // Behind the last non-blank editable character (at most the last editable position).
    void end();
    void backSpace();
    void del();  // "delete"
    void delWordLeft();
    void delWordRight();
    void delEnd();
    // Enter the first character of ch at the cursor (insert shifts the rest of the run of editable
    // positions right), then move right. A character the position does not take is refused.
    void insert(std::string_view ch);
    void overstrike(std::string_view ch);
    // Empty the buffer when the clear flag is set.
    void condClear();

private:
    enum class Kind : uint8_t { Edit, Decimal, Group, Literal, Spare };
    struct Slot {
        Kind kind;
        char tmpl;         // template character of an Edit slot
        char32_t literal;  // what a Literal slot shows
    };

    void build(const Value& v, bool withBuffer);
    void rebuildKeepingPos();
    bool dateFromBuffer(Date& out) const;
    void buildNumber(const Value& v, const Picture& p);
    std::u32string formatted(const Value& v) const;
    std::u32string emptyBuffer() const;
    void enter(std::string_view ch, bool insertMode);
    char32_t accept(const Slot& s, char32_t c, bool signFits) const;
    void restoreMarks();
    Value unformat() const;
    void shiftLeft(int i);
    bool editable(int i) const { return i >= 0 && i < width() && slots_[size_t(i)].kind == Kind::Edit; }
    int nextEditable(int i) const;  // first editable index > i, or -1
    int prevEditable(int i) const;  // last editable index < i, or -1
    int firstEditable() const;
    int lastEditable() const;
    void startMove();

    Value block_, valid_, when_;
    std::string name_;
    std::string picture_;
    bool hasPicture_ = false;

    std::vector<Slot> slots_;
    std::u32string buf_;
    Value built_;  // the value the buffer was built from
    Functions funcs_;
    char type_ = 'U';
    int decimalIndex_ = -1;
    std::string numTemplate_;              // the template a number is laid out by
    int numWidth_ = Value::kNoWidth, numDec_ = Value::kNoWidth;  // given to numbers read from the buffer

    Value original_;
    int pos_ = 1;
    bool focus_ = false, clear_ = false, changed_ = false, typeOut_ = false, rejected_ = false;
};

}  // namespace xb
