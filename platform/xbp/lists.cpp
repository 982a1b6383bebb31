#include "platform/value/text.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/guithread.h"

#include <algorithm>

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>

namespace xb::xbp {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

std::vector<int> indexesOf(const Value& v)
{
    std::vector<int> out;
    if (v.isNumeric())
        out.push_back(int(v.asNum()));
    else if (v.isArray())
        for (size_t i = 0; i < v.arrayLen(); ++i)
            out.push_back(int(v[i].toNum()));
    return out;
}

Value indexArray(const std::vector<int>& items)
{
    std::vector<Value> v;
    for (int i : items)
        v.emplace_back(i);
    return Value::array(std::move(v));
}

// The rows of a list as high as the marks of their text need. A font's line height leaves the dots of "Ö"
// and the accents of capitals above its ascent: a row only that high cuts them off, or its edge covers them
// ("Osterreich"). Every row gets room for such marks with a pixel to spare above and below, drawn as the
// list's own delegate draws it (its text stands in the middle of its row).
class WholeTextRows : public QAbstractItemDelegate {
public:
    WholeTextRows(QAbstractItemDelegate* own, QObject* parent) : QAbstractItemDelegate(parent), own_(own) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (own_)
            own_->paint(p, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QSize own = own_ ? own_->sizeHint(option, index) : QSize();
        const QFontMetrics fm(option.font);
        const QRect ink = fm.boundingRect(QStringLiteral("ÄÖÜ") + index.data().toString());
        const int beyond = std::max({0, -ink.top() - fm.ascent(), ink.bottom() + 1 - fm.descent()});
        return {own.width(), std::max(own.height(), fm.height() + 2 * (beyond + 1))};
    }

private:
    QPointer<QAbstractItemDelegate> own_;
};

// Puts the rows above into the view, keeping its delegate for the drawing (a combo box owns its own).
void wholeTextRows(QAbstractItemView* view)
{
    view->setItemDelegate(new WholeTextRows(view->itemDelegate(), view));
}

// Item methods shared by list boxes, combo boxes and the combo box's list part.
const ClassTable<XbpItemPart>& itemMethods()
{
    using P = XbpItemPart;
    static const ClassTable<P> t = [] {
        ClassTable<P> c;
        c.method("addItem", [](P& p, Args a) { return Value(p.addItem(arg(a, 0).toStr())); })
            .method("insItem", [](P& p, Args a) { return Value(p.insItem(int(arg(a, 0).toNum()), arg(a, 1).toStr())); })
            .method("delItem", [](P& p, Args a) { return Value(p.delItem(int(arg(a, 0).toNum()))); })
            .method("setItem", [](P& p, Args a) { return Value(p.setItem(int(arg(a, 0).toNum()), arg(a, 1).toStr())); })
            .method("getItem", [](P& p, Args a) {
                int n = int(arg(a, 0).toNum());
                return n >= 1 && n <= p.numItems() ? Value(p.getItem(n)) : Value();
            })
            .method("numItems", [](P& p, Args) { return Value(p.numItems()); })
            .method("clear", [](P& p, Args) { return Value(p.clear()); });
        return c;
    }();
    return t;
}

}  // namespace

// Items live in the widget's model, so lists and combo boxes share these; signals stay quiet, as the
// program's own changes raise no events.
int XbpItemPart::addItem(const std::string& text)
{
    if (!isCreated())
        return 0;
    return onGuiResult([&] {
        QAbstractItemModel* m = itemModel();
        QSignalBlocker block(widget());
        const int row = m->rowCount();
        m->insertRow(row);
        m->setData(m->index(row, 0), qs(text));
        // A combo box's entry field starts empty, as the runtime's does.
        if (auto* cb = qobject_cast<QComboBox*>(widget()); cb && cb->isEditable() && row == 0)
            cb->setCurrentIndex(-1);
        return m->rowCount();
    });
}

bool XbpItemPart::insItem(int n, const std::string& text)
{
    if (!isCreated())
        return false;
    return onGuiResult([&] {
        QAbstractItemModel* m = itemModel();
        if (n < 1 || n > m->rowCount() + 1)
            return false;
        QSignalBlocker block(widget());
        m->insertRow(n - 1);
        m->setData(m->index(n - 1, 0), qs(text));
        return true;
    });
}

bool XbpItemPart::delItem(int n)
{
    if (!isCreated())
        return false;
    return onGuiResult([&] {
        QSignalBlocker block(widget());
        return n >= 1 && itemModel()->removeRow(n - 1);
    });
}

bool XbpItemPart::setItem(int n, const std::string& text)
{
    if (!isCreated())
        return false;
    return onGuiResult([&] {
        QAbstractItemModel* m = itemModel();
        return n >= 1 && n <= m->rowCount() && m->setData(m->index(n - 1, 0), qs(text));
    });
}

std::string XbpItemPart::getItem(int n) const
{
    if (!isCreated())
        return {};
    return onGuiResult([&] {
        QAbstractItemModel* m = itemModel();
        return n >= 1 && n <= m->rowCount() ? m->index(n - 1, 0).data().toString().toStdString() : std::string();
    });
}

int XbpItemPart::numItems() const
{
    return isCreated() ? onGuiResult([this] { return itemModel()->rowCount(); }) : 0;
}

bool XbpItemPart::clear()
{
    if (isCreated())
        onGui([this] {
            QSignalBlocker block(widget());
            itemModel()->removeRows(0, itemModel()->rowCount());
        });
    return true;
}

QWidget* XbpListBox::createWidget(QWidget* pw)
{
    auto* l = new QListWidget(pw);
    wholeTextRows(l);
    auto weak = weak_from_this();
    QObject::connect(l, &QListWidget::itemSelectionChanged, l, [weak, l] {
        if (auto p = std::dynamic_pointer_cast<XbpListBox>(weak.lock())) {
            p->setChanged(true);
            p->post(xbe::P_ItemMarked, Value(l->currentRow() + 1));
        }
    });
    QObject::connect(l, &QListWidget::itemActivated, l, [weak, l](QListWidgetItem* it) {
        if (auto p = std::dynamic_pointer_cast<XbpListBox>(weak.lock()))
            p->post(xbe::P_ItemSelected, Value(l->row(it) + 1));
    });
    return l;
}

void XbpListBox::syncWidget()
{
    auto* l = static_cast<QListWidget*>(widget());
    l->setSelectionMode(markMode == xbe::LISTBOX_MM_MULTIPLE   ? QAbstractItemView::MultiSelection
                        : markMode == xbe::LISTBOX_MM_EXTENDED ? QAbstractItemView::ExtendedSelection
                                                               : QAbstractItemView::SingleSelection);
}

QAbstractItemModel* XbpListBox::itemModel() const { return static_cast<QListWidget*>(widget())->model(); }

std::vector<int> XbpListBox::marked() const
{
    if (!isCreated())
        return {};
    return onGuiResult([this] {
        auto* l = static_cast<QListWidget*>(widget());
        std::vector<int> out;
        for (int i = 0; i < l->count(); ++i)
            if (l->item(i)->isSelected())
                out.push_back(i + 1);
        return out;
    });
}

bool XbpListBox::setMarkedItems(const std::vector<int>& items)
{
    if (!isCreated())
        return false;
    onGui([&] { showValue(indexArray(items)); });
    return true;
}

Value XbpListBox::widgetValue() const
{
    auto* l = static_cast<QListWidget*>(widget());
    std::vector<int> out;
    for (int i = 0; i < l->count(); ++i)
        if (l->item(i)->isSelected())
            out.push_back(i + 1);
    return indexArray(out);
}

void XbpListBox::showValue(const Value& v)
{
    auto* l = static_cast<QListWidget*>(widget());
    QSignalBlocker block(l);
    l->clearSelection();
    for (int n : indexesOf(v))
        if (n >= 1 && n <= l->count()) {
            l->item(n - 1)->setSelected(true);
            l->setCurrentRow(n - 1, QItemSelectionModel::NoUpdate);
        }
}

const ClassTable<XbpListBox>& XbpListBox::classTable()
{
    static const ClassTable<XbpListBox> t = [] {
        ClassTable<XbpListBox> c;
        c.inherit(dataPartTable()).inherit(itemMethods());
        c.member("markMode", [](XbpListBox& p) { return Value(p.markMode); },
                 [](XbpListBox& p, const Value& v) { p.markMode = int(v.toNum()); p.refresh(); });
        return c;
    }();
    return t;
}

namespace {

// The entry part (o:XbpSle) and list part (o:XbpListBox) of a combo box as stored texts reach them.
// The combo box keeps the entry part's data link, buffer length and changed flag, so the entry part
// forwards those and its data methods; its clear() empties the entry text.
class ComboEntry : public Object {
public:
    explicit ComboEntry(std::weak_ptr<XbpComboBox> c) : combo_(std::move(c)) {}
    std::string className() const override { return "XbpSle"; }
    bool getMember(std::string_view name, Value& out) override
    {
        auto c = combo_.lock();
        return c && forwarded(name, kMembers) && c->getMember(name, out);
    }
    bool setMember(std::string_view name, const Value& v) override
    {
        auto c = combo_.lock();
        return c && forwarded(name, kMembers) && c->setMember(name, v);
    }
    bool callMethod(std::string_view name, Args args, Value& result) override
    {
        auto c = combo_.lock();
        if (!c)
            return false;
        const std::string key = upperAscii(name);
        if (key == "CLEAR") {
            c->setEditBuffer({});
            result = Value(true);
            return true;
        }
        if (key == "SETEDITBUFFER") {
            c->setEditBuffer(arg(args, 0).toStr());
            result = Value(true);
            return true;
        }
        return forwarded(name, kMethods) && c->callMethod(name, args, result);
    }

private:
    static constexpr const char* kMembers[] = {"DATALINK", "BUFFERLENGTH", "CHANGED", "CARGO", "TABSTOP"};
    static constexpr const char* kMethods[] = {"GETDATA", "SETDATA", "UNDO", "EDITBUFFER", "SETINPUTFOCUS",
                                               "HASINPUTFOCUS"};
    template <size_t N>
    static bool forwarded(std::string_view name, const char* const (&names)[N])
    {
        const std::string k = upperAscii(name);
        return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return k == n; });
    }
    std::weak_ptr<XbpComboBox> combo_;
};

class ComboList : public Object {
public:
    explicit ComboList(std::weak_ptr<XbpComboBox> c) : combo_(std::move(c)) {}
    std::string className() const override { return "XbpListBox"; }
    static const ClassTable<XbpComboBox>& table()
    {
        static const ClassTable<XbpComboBox> t = [] {
            ClassTable<XbpComboBox> c;
            c.inherit(itemMethods());
            c.method("getData", [](XbpComboBox& p, Args) {
                 int n = p.currentItem();
                 return n ? Value::array({Value(n)}) : Value::array();
             })
                .method("setData", [](XbpComboBox& p, Args a) {
                    auto items = indexesOf(arg(a, 0));
                    return Value(!items.empty() && p.setCurrentItem(items.front()));
                });
            return c;
        }();
        return t;
    }
    bool callMethod(std::string_view name, Args args, Value& result) override
    {
        auto c = combo_.lock();
        return c && table().call(*c, name, args, result);
    }

private:
    std::weak_ptr<XbpComboBox> combo_;
};

}  // namespace

namespace {
// The list part installs its own key handling when it opens; this part's watch must stay in front.
class ComboWidget : public QComboBox {
public:
    ComboWidget(QWidget* parent, std::function<void()> opened) : QComboBox(parent), opened_(std::move(opened)) {}
    void showPopup() override
    {
        QComboBox::showPopup();
        opened_();
    }

private:
    std::function<void()> opened_;
};

// The entry of an editable combo box whose text is padded with blanks to the buffer's length (a search
// field holds 35 of them): a typed character takes the place of a trailing blank instead of being refused
// by the full buffer, and typing starts behind the text when the caret stands in the padding. A blank the
// user typed is text, not padding: typing goes on behind it ("Buchhandlung M").
class PaddedEntry : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        const QString typed = e->text();
        const bool printable = !typed.isEmpty() && typed.at(0).isPrint();
        if (printable && !hasSelectedText()) {
            QString t = text();
            qsizetype content = t.size();
            while (content > 0 && t.at(content - 1) == u' ')
                --content;
            // Where the last typed character left the caret, over the text typed, the blanks before the
            // caret are typed ones.
            if (cursorPosition() == typedText_.size() && t.startsWith(typedText_))
                content = std::max(content, typedText_.size());
            if (cursorPosition() > content)
                setCursorPosition(int(content));
            if (maxLength() > 0 && t.size() >= maxLength() && content < t.size()) {
                const int at = cursorPosition();
                t.chop(1);
                setText(t);
                setCursorPosition(at);
            }
        }
        QLineEdit::keyPressEvent(e);
        typedText_ = printable ? text().left(cursorPosition()) : QString();
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        typedText_.clear();
        QLineEdit::mousePressEvent(e);
    }
    void focusInEvent(QFocusEvent* e) override
    {
        typedText_.clear();
        QLineEdit::focusInEvent(e);
    }

private:
    QString typedText_;  // the text up to the caret after a character typed; empty after anything else
};
}  // namespace

QWidget* XbpComboBox::createWidget(QWidget* pw)
{
    auto* cb = new ComboWidget(pw, [this] { watch(static_cast<QComboBox*>(widget())->view()); });
    cb->setEditable(type != xbe::COMBO_DROPDOWNLIST);
    if (cb->isEditable())
        cb->setLineEdit(new PaddedEntry(cb));
    cb->setInsertPolicy(QComboBox::NoInsert);
    // Set on the view itself: the combo box's own setter would delete the delegate the rows keep.
    wholeTextRows(cb->view());
    auto weak = weak_from_this();
    QObject::connect(cb, &QComboBox::activated, cb, [weak](int i) {
        if (auto p = std::dynamic_pointer_cast<XbpComboBox>(weak.lock())) {
            p->setChanged(true);
            p->post(xbe::P_ComboSelect, Value(i + 1));
        }
    });
    QObject::connect(cb, &QComboBox::currentIndexChanged, cb, [weak](int i) {
        if (auto p = std::dynamic_pointer_cast<XbpComboBox>(weak.lock()))
            p->post(xbe::P_ItemMarked, Value(i + 1));
    });
    if (QLineEdit* le = cb->lineEdit()) {
        QObject::connect(le, &QLineEdit::textEdited, le, [weak] {
            if (auto p = std::dynamic_pointer_cast<XbpComboBox>(weak.lock()))
                p->setChanged(true);
        });
        // An item chosen from the list stands whole in the entry, also one longer than the buffer (a
        // ledger account's name, a payment term's text).
        const auto fit = [cb, le](int first, int last) {
            for (int i = first; i <= last && i < cb->count(); ++i)
                if (const int n = int(cb->itemText(i).size()); n > le->maxLength())
                    le->setMaxLength(n);
        };
        QObject::connect(cb->model(), &QAbstractItemModel::rowsInserted, le,
                         [fit](const QModelIndex&, int first, int last) { fit(first, last); });
        QObject::connect(cb->model(), &QAbstractItemModel::dataChanged, le,
                         [fit](const QModelIndex& from, const QModelIndex& to) { fit(from.row(), to.row()); });
    }
    // Keys typed in the open list part reach the program first, as those of the entry part do.
    return cb;
}

int XbpComboBox::widgetHeight(int height) const
{
    if (type == xbe::COMBO_SIMPLE || !widget())
        return height;
    return std::min(height, widget()->sizeHint().height());
}

QWidget* XbpComboBox::keyTarget() const
{
    // While the list part is open, keys belong to it.
    auto* cb = static_cast<QComboBox*>(widget());
    if (cb && cb->view()->isVisible())
        return cb->view();
    return cb && cb->lineEdit() ? static_cast<QWidget*>(cb->lineEdit()) : cb;
}

void XbpComboBox::syncWidget()
{
    auto* cb = static_cast<QComboBox*>(widget());
    if (QLineEdit* le = cb->lineEdit()) {
        int length = bufferLength > 0 ? bufferLength : 32767;
        for (int i = 0; i < cb->count(); ++i)
            length = std::max(length, int(cb->itemText(i).size()));
        le->setMaxLength(length);
    }
}

QAbstractItemModel* XbpComboBox::itemModel() const { return static_cast<QComboBox*>(widget())->model(); }

int XbpComboBox::currentItem() const
{
    return isCreated() ? onGuiResult([this] { return static_cast<QComboBox*>(widget())->currentIndex() + 1; }) : 0;
}

bool XbpComboBox::setCurrentItem(int n)
{
    if (!isCreated())
        return false;
    return onGuiResult([&] {
        auto* cb = static_cast<QComboBox*>(widget());
        if (n < 0 || n > cb->count())
            return false;
        cb->setCurrentIndex(n - 1);
        return true;
    });
}

std::string XbpComboBox::editBuffer() const
{
    return isCreated() ? onGuiResult([this] { return widgetValue().toStr(); }) : std::string();
}

void XbpComboBox::setEditBuffer(const std::string& text)
{
    if (isCreated())
        onGui([&] { showValue(Value(text)); });
}

bool XbpComboBox::listBoxFocus(std::optional<bool> open)
{
    if (!isCreated())
        return false;
    return onGuiResult([&] {
        auto* cb = static_cast<QComboBox*>(widget());
        bool wasOpen = cb->view()->isVisible();
        if (open && *open && !wasOpen)
            cb->showPopup();
        else if (open && !*open && wasOpen)
            cb->hidePopup();
        return wasOpen;
    });
}

Value XbpComboBox::widgetValue() const { return Value(static_cast<QComboBox*>(widget())->currentText().toStdString()); }

void XbpComboBox::showValue(const Value& v)
{
    auto* cb = static_cast<QComboBox*>(widget());
    QSignalBlocker block(cb);
    if (v.isNumeric()) {
        cb->setCurrentIndex(int(v.asNum()) - 1);
        return;
    }
    QString text = qs(v.toStr()).trimmed();
    if (cb->isEditable()) {
        cb->setEditText(qs(v.toStr()));
        return;
    }
    // A drop-down list shows the item the value names, or the first one it begins.
    int i = cb->findText(text, Qt::MatchExactly);
    if (i < 0 && !text.isEmpty())
        i = cb->findText(text, Qt::MatchStartsWith);
    cb->setCurrentIndex(i);
}

ObjectRef XbpComboBox::entryPart()
{
    if (!entry_)
        entry_ = std::make_shared<ComboEntry>(std::static_pointer_cast<XbpComboBox>(self()));
    return entry_;
}

ObjectRef XbpComboBox::listPart()
{
    if (!list_)
        list_ = std::make_shared<ComboList>(std::static_pointer_cast<XbpComboBox>(self()));
    return list_;
}

const ClassTable<XbpComboBox>& XbpComboBox::classTable()
{
    static const ClassTable<XbpComboBox> t = [] {
        ClassTable<XbpComboBox> c;
        c.inherit(dataPartTable()).inherit(itemMethods());
        c.member("type", [](XbpComboBox& p) { return Value(p.type); },
                 [](XbpComboBox& p, const Value& v) { p.type = int(v.toNum()); })
            .member("bufferLength", [](XbpComboBox& p) { return Value(p.bufferLength); },
                    [](XbpComboBox& p, const Value& v) { p.bufferLength = int(v.toNum()); p.refresh(); })
            .member("XbpSle", [](XbpComboBox& p) { return Value(p.entryPart()); })
            .member("XbpListBox", [](XbpComboBox& p) { return Value(p.listPart()); })
            .method("editBuffer", [](XbpComboBox& p, Args) { return Value(p.editBuffer()); })
            .method("listBoxFocus", [](XbpComboBox& p, Args a) {
                std::optional<bool> open;
                if (arg(a, 0).isLogical())
                    open = arg(a, 0).asBool();
                return Value(p.listBoxFocus(open));
            });
        return c;
    }();
    return t;
}

}  // namespace xb::xbp
