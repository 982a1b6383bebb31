#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/guithread.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

namespace xb::xbp {
namespace {

// Marked ranges are {anchor, end}, 1-based, the end being the caret side.
std::pair<int, int> markedOfLineEdit(const QLineEdit* le)
{
    const int caret = le->cursorPosition() + 1;
    if (!le->hasSelectedText())
        return {caret, caret};
    const int start = le->selectionStart() + 1;
    const int len = int(le->selectedText().size());
    return caret == start ? std::pair{start + len, start} : std::pair{start, start + len};
}

int clipboardLength() { return int(QApplication::clipboard()->text().size()); }

}  // namespace

QWidget* XbpSle::createWidget(QWidget* pw)
{
    auto* le = new QLineEdit(pw);
    auto weak = weak_from_this();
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
    le->setMaxLength(bufferLength > 0 ? bufferLength : 32767);
    le->setEchoMode(unReadable ? QLineEdit::Password : QLineEdit::Normal);
    le->setReadOnly(!editable);
    le->setAlignment((align & xbe::so::RIGHT)    ? Qt::AlignRight
                     : (align & xbe::so::CENTER) ? Qt::AlignHCenter
                                                 : Qt::AlignLeft);
}

Value XbpSle::widgetValue() const { return Value(static_cast<QLineEdit*>(widget())->text().toStdString()); }

void XbpSle::showValue(const Value& v)
{
    auto* le = static_cast<QLineEdit*>(widget());
    le->setText(QString::fromStdString(v.toStr()));
    le->setCursorPosition(0);
}

std::string XbpSle::editBuffer() const
{
    return isCreated() ? onGuiResult([this] { return widgetValue().toStr(); }) : std::string();
}

void XbpSle::setEditBuffer(const std::string& text)
{
    if (isCreated())
        onGui([&] { static_cast<QLineEdit*>(widget())->setText(QString::fromStdString(text)); });
}

bool XbpSle::setMarked(int anchor, int end)
{
    if (!isCreated())
        return false;
    onGui([&] {
        auto* le = static_cast<QLineEdit*>(widget());
        const int n = int(le->text().size());
        const int a = std::clamp(anchor, 1, n + 1) - 1, e = std::clamp(end, 1, n + 1) - 1;
        if (a == e)
            le->setCursorPosition(e);
        else
            le->setSelection(a, e - a);
    });
    return true;
}

std::pair<int, int> XbpSle::queryMarked() const
{
    if (!isCreated())
        return {1, 1};
    return onGuiResult([this] { return markedOfLineEdit(static_cast<QLineEdit*>(widget())); });
}

bool XbpSle::setFirstChar(int pos)
{
    if (!isCreated())
        return false;
    onGui([&] {
        // QLineEdit scrolls to keep the caret visible: visiting the end first leaves pos at the left.
        auto* le = static_cast<QLineEdit*>(widget());
        auto marked = markedOfLineEdit(le);
        le->setCursorPosition(int(le->text().size()));
        le->setCursorPosition(std::max(0, pos - 1));
        if (marked.first != marked.second)
            le->setSelection(marked.first - 1, marked.second - marked.first);
    });
    return true;
}

int XbpSle::copyMarked()
{
    if (!isCreated())
        return 0;
    return onGuiResult([this] {
        auto* le = static_cast<QLineEdit*>(widget());
        if (!le->hasSelectedText())
            return 0;
        le->copy();
        return int(le->selectedText().size());
    });
}

int XbpSle::cutMarked()
{
    if (!isCreated() || !editable)
        return 0;
    int n = onGuiResult([this] {
        auto* le = static_cast<QLineEdit*>(widget());
        int len = int(le->selectedText().size());
        le->cut();
        return len;
    });
    if (n)
        changed_ = true;
    return n;
}

int XbpSle::pasteMarked()
{
    if (!isCreated() || !editable)
        return 0;
    int n = onGuiResult([this] {
        static_cast<QLineEdit*>(widget())->paste();
        return clipboardLength();
    });
    if (n)
        changed_ = true;
    return n;
}

int XbpSle::delMarked()
{
    if (!isCreated() || !editable)
        return 0;
    int n = onGuiResult([this] {
        auto* le = static_cast<QLineEdit*>(widget());
        int len = int(le->selectedText().size());
        if (len)
            le->del();
        return len;
    });
    if (n)
        changed_ = true;
    return n;
}

namespace {
template <class T>
void markedMethods(ClassTable<T>& c)
{
    c.method("setMarked", [](T& p, Args a) {
         const Value& m = arg(a, 0);
         if (!m.isArray() || m.arrayLen() < 2)
             return Value(false);
         return Value(p.setMarked(int(m[0].toNum()), int(m[1].toNum())));
     })
        .method("queryMarked", [](T& p, Args) {
            auto [a, e] = p.queryMarked();
            return Value::array({Value(a), Value(e)});
        })
        .method("editBuffer", [](T& p, Args) { return Value(p.editBuffer()); })
        .method("copyMarked", [](T& p, Args) { return Value(p.copyMarked()); })
        .method("cutMarked", [](T& p, Args) { return Value(p.cutMarked()); })
        .method("pasteMarked", [](T& p, Args) { return Value(p.pasteMarked()); })
        .method("delMarked", [](T& p, Args) { return Value(p.delMarked()); });
}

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
                 p.*m = int(v.toNum());
                 p.refresh();
             });
}
}  // namespace

const ClassTable<XbpSle>& XbpSle::classTable()
{
    static const ClassTable<XbpSle> t = [] {
        ClassTable<XbpSle> c;
        c.inherit(dataPartTable());
        markedMethods(c);
        flagMember(c, "autoTab", &XbpSle::autoTab);
        flagMember(c, "unReadable", &XbpSle::unReadable);
        flagMember(c, "editable", &XbpSle::editable);
        numMember(c, "bufferLength", &XbpSle::bufferLength);
        numMember(c, "align", &XbpSle::align);
        c.method("setFirstChar", [](XbpSle& p, Args a) { return Value(p.setFirstChar(int(arg(a, 0).toNum()))); })
            .method("setEditBuffer", [](XbpSle& p, Args a) { p.setEditBuffer(arg(a, 0).toStr()); return Value(true); });
        return c;
    }();
    return t;
}

QWidget* XbpMle::createWidget(QWidget* pw)
{
    auto* e = new QPlainTextEdit(pw);
    auto weak = weak_from_this();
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
    e->setTabChangesFocus(ignoreTab);
    e->setReadOnly(!editable);
}

Value XbpMle::widgetValue() const
{
    return Value(static_cast<QPlainTextEdit*>(widget())->toPlainText().toStdString());
}

void XbpMle::showValue(const Value& v)
{
    auto* e = static_cast<QPlainTextEdit*>(widget());
    QSignalBlocker block(e);
    e->setPlainText(QString::fromStdString(v.toStr()));
}

std::string XbpMle::editBuffer() const
{
    return isCreated() ? onGuiResult([this] { return widgetValue().toStr(); }) : std::string();
}

void XbpMle::setEditBuffer(const std::string& text)
{
    if (isCreated())
        onGui([&] { static_cast<QPlainTextEdit*>(widget())->setPlainText(QString::fromStdString(text)); });
}

bool XbpMle::setMarked(int anchor, int end)
{
    if (!isCreated())
        return false;
    onGui([&] {
        auto* e = static_cast<QPlainTextEdit*>(widget());
        QTextCursor c = e->textCursor();
        const int n = e->document()->characterCount() - 1;
        c.setPosition(std::clamp(anchor, 1, n + 1) - 1);
        c.setPosition(std::clamp(end, 1, n + 1) - 1, QTextCursor::KeepAnchor);
        e->setTextCursor(c);
    });
    return true;
}

std::pair<int, int> XbpMle::queryMarked() const
{
    if (!isCreated())
        return {1, 1};
    return onGuiResult([this] {
        QTextCursor c = static_cast<QPlainTextEdit*>(widget())->textCursor();
        return std::pair{c.anchor() + 1, c.position() + 1};
    });
}

int XbpMle::copyMarked()
{
    if (!isCreated())
        return 0;
    return onGuiResult([this] {
        auto* e = static_cast<QPlainTextEdit*>(widget());
        int len = int(e->textCursor().selectedText().size());
        if (len)
            e->copy();
        return len;
    });
}

int XbpMle::cutMarked()
{
    if (!isCreated() || !editable)
        return 0;
    return onGuiResult([this] {
        auto* e = static_cast<QPlainTextEdit*>(widget());
        int len = int(e->textCursor().selectedText().size());
        if (len)
            e->cut();
        return len;
    });
}

int XbpMle::pasteMarked()
{
    if (!isCreated() || !editable)
        return 0;
    return onGuiResult([this] {
        static_cast<QPlainTextEdit*>(widget())->paste();
        return clipboardLength();
    });
}

int XbpMle::delMarked()
{
    if (!isCreated() || !editable)
        return 0;
    return onGuiResult([this] {
        auto* e = static_cast<QPlainTextEdit*>(widget());
        QTextCursor c = e->textCursor();
        int len = int(c.selectedText().size());
        if (len) {
            c.removeSelectedText();
            e->setTextCursor(c);
        }
        return len;
    });
}

bool XbpMle::insert(int pos, const std::string& text)
{
    if (!isCreated() || !editable)
        return false;
    onGui([&] {
        auto* e = static_cast<QPlainTextEdit*>(widget());
        QTextCursor c = e->textCursor();
        if (pos > 0)
            c.setPosition(std::min(pos - 1, e->document()->characterCount() - 1));
        c.insertText(QString::fromStdString(text));
        e->setTextCursor(c);
    });
    return true;
}

const ClassTable<XbpMle>& XbpMle::classTable()
{
    static const ClassTable<XbpMle> t = [] {
        ClassTable<XbpMle> c;
        c.inherit(dataPartTable());
        markedMethods(c);
        flagMember(c, "wordWrap", &XbpMle::wordWrap);
        flagMember(c, "ignoreTab", &XbpMle::ignoreTab);
        flagMember(c, "editable", &XbpMle::editable);
        numMember(c, "bufferLength", &XbpMle::bufferLength);
        c.method("insert", [](XbpMle& p, Args a) { return Value(p.insert(int(arg(a, 0).toNum()), arg(a, 1).toStr())); })
            .method("setEditBuffer", [](XbpMle& p, Args a) { p.setEditBuffer(arg(a, 0).toStr()); return Value(true); });
        return c;
    }();
    return t;
}

}  // namespace xb::xbp
