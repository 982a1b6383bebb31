/*
 * Implements the text entry parts: what the single-line XbpSle and the multi-line XbpMle share in
 * XbpTextPart, then each part's own widget handling. Shared methods check that the part is
 * created, switch to the GUI thread and wrap the widget in a short-lived EditAccess, which hides
 * whether it is a QLineEdit or a QPlainTextEdit. Positions are 1-based outside and 0-based in Qt.
 * Edits by the user come back through Qt signals that mark the part as changed. The class tables
 * at the end of each section expose all this to macros.
 */
#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/guithread.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>

namespace xb::xbp {
namespace {

// One view of the two Qt edit widgets, so that the marked-range and clipboard methods exist once.
class EditAccess {
public:
    // One of the two pointers is set and the other null. Methods test one and use the other
    // unchecked, so the widget must be one of these two kinds.
    explicit EditAccess(QWidget* w) : le_(qobject_cast<QLineEdit*>(w)), pe_(qobject_cast<QPlainTextEdit*>(w)) {}

    QString text() const { return le_ ? le_->text() : pe_->toPlainText(); }
    void setText(const QString& t) { le_ ? le_->setText(t) : pe_->setPlainText(t); }
    // Counts QString's UTF-16 units, not the bytes of the std::string; marks and lengths use the
    // same unit.
    int length() const { return int(text().size()); }

    // 1-based {anchor, caret}.
    std::pair<int, int> marked() const
    {
        if (pe_) {
            QTextCursor c = pe_->textCursor();
            return {c.anchor() + 1, c.position() + 1};
        }
        const int caret = le_->cursorPosition() + 1;
        if (!le_->hasSelectedText())
            return {caret, caret};
        const int start = le_->selectionStart() + 1;
        const int len = int(le_->selectedText().size());
        // QLineEdit reports no anchor, so it is taken as the end of the selection where the caret
        // is not. With "bcd" marked in "abcdef", start is 2 and len 3: a caret at 5 gives {2, 5},
        // a caret at 2 gives {5, 2}.
        return caret == start ? std::pair{start + len, start} : std::pair{start, start + len};
    }
    void setMarked(int anchor, int end)
    {
        const int n = length();
        // Out-of-range positions are clamped, and n + 1 is the place after the last character:
        // with 5 characters, (0, 99) becomes a = 0, e = 5.
        const int a = std::clamp(anchor, 1, n + 1) - 1, e = std::clamp(end, 1, n + 1) - 1;
        if (pe_) {
            QTextCursor c = pe_->textCursor();
            // The anchor goes first; KeepAnchor then moves only the caret, so a backward mark
            // keeps its direction.
            c.setPosition(a);
            c.setPosition(e, QTextCursor::KeepAnchor);
            pe_->setTextCursor(c);
        } else if (a == e) {
            le_->setCursorPosition(e);
        } else {
            // A negative length selects backwards: anchor 6 and end 3 give setSelection(5, -3),
            // with the caret at the left end.
            le_->setSelection(a, e - a);
        }
    }
    int selectedLength() const
    {
        return int(le_ ? le_->selectedText().size() : pe_->textCursor().selectedText().size());
    }
    void copy() { le_ ? le_->copy() : pe_->copy(); }
    void cut() { le_ ? le_->cut() : pe_->cut(); }
    void paste() { le_ ? le_->paste() : pe_->paste(); }
    void removeSelected()
    {
        if (le_) {
            // With nothing selected, del() would remove the character right of the caret;
            // takeMarked therefore calls this only for a non-empty selection.
            le_->del();
            return;
        }
        QTextCursor c = pe_->textCursor();
        c.removeSelectedText();
        // textCursor() returns a copy, so the widget must be given the cursor back to take over
        // its position.
        pe_->setTextCursor(c);
    }

private:
    QLineEdit* le_;
    QPlainTextEdit* pe_;
};

}  // namespace

// Reads the widget directly and so belongs on the GUI thread; editBuffer is the way in from other
// threads.
Value XbpTextPart::widgetValue() const { return Value(EditAccess(widget()).text().toStdString()); }

std::string XbpTextPart::editBuffer() const
{
    return isCreated() ? onGuiResult([this] { return widgetValue().toStr(); }) : std::string();
}

void XbpTextPart::setEditBuffer(const std::string& text)
{
    if (!isCreated())
        return;
    onGui([&] {
        // Without echo every blank of a padded buffer would show as a dot: an empty password as a row of them.
        auto* le = qobject_cast<QLineEdit*>(widget());
        // The cast gives null for a multi-line edit, which therefore keeps its blanks. In password
        // mode "ab   " is set as "ab".
        const bool hidden = le && le->echoMode() == QLineEdit::Password;
        EditAccess(widget()).setText(QString::fromStdString(hidden ? std::string(xb::rtrim(text)) : text));
    });
}

bool XbpTextPart::setMarked(int anchor, int end)
{
    if (!isCreated())
        return false;
    onGui([&] { EditAccess(widget()).setMarked(anchor, end); });
    return true;
}

std::pair<int, int> XbpTextPart::queryMarked() const
{
    // Before creation the answer is an unmarked caret in front of the first character.
    if (!isCreated())
        return {1, 1};
    return onGuiResult([this] { return EditAccess(widget()).marked(); });
}

int XbpTextPart::copyMarked()
{
    if (!isCreated())
        return 0;
    return onGuiResult([this] {
        EditAccess e(widget());
        int len = e.selectedLength();
        // With nothing marked the clipboard keeps its content and the result is 0.
        if (len)
            e.copy();
        return len;
    });
}

namespace {
// Cuts or deletes the marked text of an editable field; the number of characters taken.
int takeMarked(XbpTextPart& p, void (EditAccess::*op)())
{
    if (!p.isCreated() || !p.editable)
        return 0;
    // The length is taken before the operation, which clears the selection. The changed flag is
    // set only if something was marked.
    int n = onGuiResult([&] {
        EditAccess e(p.widget());
        int len = e.selectedLength();
        if (len)
            (e.*op)();
        return len;
    });
    if (n)
        p.setChanged(true);
    return n;
}
}  // namespace

int XbpTextPart::cutMarked() { return takeMarked(*this, &EditAccess::cut); }
int XbpTextPart::delMarked() { return takeMarked(*this, &EditAccess::removeSelected); }

int XbpTextPart::pasteMarked()
{
    if (!isCreated() || !editable)
        return 0;
    int n = onGuiResult([this] {
        EditAccess(widget()).paste();
        // The result is the length of the clipboard's text, read in the same GUI call as the
        // paste.
        return int(QApplication::clipboard()->text().size());
    });
    if (n)
        changed_ = true;
    return n;
}

namespace {
// Registers a bool field as a macro member. The setter stores before it calls refresh(), so
// refresh() works with the new value. T is deduced from both the table and the field pointer, so a
// class registers the fields it declares itself; inherited ones come through inherit().
template <class T>
void flagMember(ClassTable<T>& c, const char* name, bool T::*m)
{
    c.member(name, [m](T& p) { return Value(p.*m); },
             [m](T& p, const Value& v) {
                 p.*m = v.toBool();
                 p.refresh();
             });
}

template <class T>
void numMember(ClassTable<T>& c, const char* name, int T::*m)
{
    c.member(name, [m](T& p) { return Value(p.*m); },
             [m](T& p, const Value& v) {
                 // Fractions are cut off: 7.9 is stored as 7.
                 p.*m = int(v.toNum());
                 p.refresh();
             });
}
}  // namespace

const ClassTable<XbpTextPart>& textPartTable()
{
    using P = XbpTextPart;
    static const ClassTable<P> t = [] {
        ClassTable<P> c;
        c.inherit(dataPartTable());
        flagMember(c, "editable", &P::editable);
        numMember(c, "bufferLength", &P::bufferLength);
        c.method("setMarked", [](P& p, Args a) {
             const Value& m = arg(a, 0);
             // The mark is passed as one array {anchor, end}; anything else, or a shorter array,
             // returns false and leaves the mark alone.
             if (!m.isArray() || m.arrayLen() < 2)
                 return Value(false);
             return Value(p.setMarked(int(m[0].toNum()), int(m[1].toNum())));
         })
            .method("queryMarked", [](P& p, Args) {
                // Same shape as the argument of setMarked, so a saved result can be handed back to
                // restore the mark.
                auto [a, e] = p.queryMarked();
                return Value::array({Value(a), Value(e)});
            })
            .method("editBuffer", [](P& p, Args) { return Value(p.editBuffer()); })
            .method("setEditBuffer", [](P& p, Args a) {
                p.setEditBuffer(arg(a, 0).toStr());
                return Value(true);
            })
            .method("copyMarked", [](P& p, Args) { return Value(p.copyMarked()); })
            .method("cutMarked", [](P& p, Args) { return Value(p.cutMarked()); })
            .method("pasteMarked", [](P& p, Args) { return Value(p.pasteMarked()); })
            .method("delMarked", [](P& p, Args) { return Value(p.delMarked()); });
        return c;
    }();
    return t;
}

QWidget* XbpSle::createWidget(QWidget* pw)
{
    auto* le = new QLineEdit(pw);
    auto weak = weak_from_this();
    // Qt emits textEdited for editing but not for setText, so showing a value does not mark the
    // part as changed. The lambda holds the part weakly, so the widget does not keep it alive. For
    // autoTab the caret must also be at the end: with a limit of 5, typing the fifth character at
    // the end posts a Tab, while filling a gap in the middle does not.
    QObject::connect(le, &QLineEdit::textEdited, le, [weak, le](const QString& text) {
        auto p = std::dynamic_pointer_cast<XbpSle>(weak.lock());
        if (!p)
            return;
        p->setChanged(true);
        // With autoTab a full buffer moves on as Tab would.
        if (p->autoTab && text.size() >= le->maxLength() && le->cursorPosition() >= le->maxLength())
            p->post(xbe::P_Keyboard, Value(xbe::K_TAB));
    });
    return le;
}

void XbpSle::syncWidget()
{
    auto* le = static_cast<QLineEdit*>(widget());
    // Zero or less means no limit of its own, which is Qt's default of 32767. A smaller limit also
    // truncates text already in the field.
    le->setMaxLength(bufferLength > 0 ? bufferLength : 32767);
    le->setEchoMode(unReadable ? QLineEdit::Password : QLineEdit::Normal);
    le->setReadOnly(!editable);
    // RIGHT is tested first and wins if both bits are set; neither means left.
    le->setAlignment((align & xbe::so::RIGHT)    ? Qt::AlignRight
                     : (align & xbe::so::CENTER) ? Qt::AlignHCenter
                                                 : Qt::AlignLeft);
}

void XbpSle::showValue(const Value& v)
{
    auto* le = static_cast<QLineEdit*>(widget());
    // Without echo the blanks of a padded buffer are not shown (see setEditBuffer).
    const std::string text = v.toStr();
    le->setText(QString::fromStdString(unReadable ? std::string(xb::rtrim(text)) : text));
    // setText leaves the caret at the end, which would scroll a long text to its tail; position 0
    // shows its beginning.
    le->setCursorPosition(0);
}

bool XbpSle::setFirstChar(int pos)
{
    if (!isCreated())
        return false;
    onGui([&] {
        // QLineEdit scrolls to keep the caret visible: visiting the end first leaves pos at the left.
        auto* le = static_cast<QLineEdit*>(widget());
        EditAccess e(le);
        // Saved first because setCursorPosition drops the selection. If nothing was marked, the
        // caret simply stays at the new position.
        auto marked = e.marked();
        le->setCursorPosition(e.length());
        // pos is 1-based, so 10 goes to Qt position 9; 0 and below count as the first character.
        le->setCursorPosition(std::max(0, pos - 1));
        if (marked.first != marked.second)
            e.setMarked(marked.first, marked.second);
    });
    return true;
}

const ClassTable<XbpSle>& XbpSle::classTable()
{
    static const ClassTable<XbpSle> t = [] {
        ClassTable<XbpSle> c;
        c.inherit(textPartTable());
        flagMember(c, "autoTab", &XbpSle::autoTab);
        flagMember(c, "unReadable", &XbpSle::unReadable);
        numMember(c, "align", &XbpSle::align);
        c.method("setFirstChar", [](XbpSle& p, Args a) { return Value(p.setFirstChar(int(arg(a, 0).toNum()))); });
        return c;
    }();
    return t;
}

QWidget* XbpMle::createWidget(QWidget* pw)
{
    auto* e = new QPlainTextEdit(pw);
    auto weak = weak_from_this();
    // Unlike textEdited, textChanged also fires when code sets the text, which is why showValue
    // blocks signals.
    QObject::connect(e, &QPlainTextEdit::textChanged, e, [weak] {
        if (auto p = std::dynamic_pointer_cast<XbpMle>(weak.lock()))
            p->setChanged(true);
    });
    return e;
}

void XbpMle::syncWidget()
{
    auto* e = static_cast<QPlainTextEdit*>(widget());
    e->setLineWrapMode(wordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    // When set, the Tab key moves the focus instead of inserting a tab character.
    e->setTabChangesFocus(ignoreTab);
    e->setReadOnly(!editable);
}

void XbpMle::showValue(const Value& v)
{
    auto* e = static_cast<QPlainTextEdit*>(widget());
    // Keeps textChanged from marking the part as changed while a value is merely displayed;
    // signals resume when the blocker leaves scope.
    QSignalBlocker block(e);
    e->setPlainText(QString::fromStdString(v.toStr()));
}

bool XbpMle::insert(int pos, const std::string& text)
{
    if (!isCreated() || !editable)
        return false;
    onGui([&] {
        auto* e = static_cast<QPlainTextEdit*>(widget());
        QTextCursor c = e->textCursor();
        // A pos of 0 or less inserts at the caret, replacing any marked text. characterCount()
        // includes the final paragraph end, so one less is the last valid position: in "abc", pos
        // 2 inserts after "a" and pos 99 is held to 3, the end.
        if (pos > 0)
            c.setPosition(std::min(pos - 1, e->document()->characterCount() - 1));
        c.insertText(QString::fromStdString(text));
        // Puts the caret behind the inserted text.
        e->setTextCursor(c);
    });
    changed_ = true;
    return true;
}

const ClassTable<XbpMle>& XbpMle::classTable()
{
    static const ClassTable<XbpMle> t = [] {
        ClassTable<XbpMle> c;
        // Brings in the shared text methods; only what is particular to the multi-line edit is
        // added here.
        c.inherit(textPartTable());
        flagMember(c, "wordWrap", &XbpMle::wordWrap);
        flagMember(c, "ignoreTab", &XbpMle::ignoreTab);
        c.method("insert", [](XbpMle& p, Args a) { return Value(p.insert(int(arg(a, 0).toNum()), arg(a, 1).toStr())); });
        return c;
    }();
    return t;
}

}  // namespace xb::xbp
