/*
 * Runs the program's standard dialogs and small desktop services on Qt: file and font choice,
 * message box, clipboard, beep and the insert flag. The script-facing objects publish their
 * members through class tables or, for fonts, through a map of attributes, and Qt work is carried
 * over to the GUI thread by onGui and onGuiResult. File, font and message dialogs end in
 * execStandardDialog, which first offers the window to a hook that can cancel it. A chosen font
 * travels as a compound name and is rebuilt into a font object from it. Hooks and flags are shared
 * by the whole process.
 */
#include "platform/xbp/stddialogs.h"

#include "platform/macro/registry.h"
#include "platform/value/text.h"
#include "platform/value/hook.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/guithread.h"
#include "platform/xbp/modal.h"
#include "platform/xbp/part.h"
#include "platform/xbp/qtconvert.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>
#include <QTimer>

#include <atomic>

namespace xb::xbp {
namespace {

Hook<void(QWidget*)> g_hook;
std::atomic<bool> g_insert{true};
std::atomic<bool> g_clipboardFails{false};

// new(), create() and destroy() of objects that have no window of their own: they return the object.
template <class T>
void addLifeCycle(ClassTable<T>& c)
{
    for (const char* name : {"new", "create", "destroy"})
        c.method(name, [](T& o, Args) { return Value(o.shared_from_this()); });
}

// Builds Qt's filter string from rows of label and pattern: {"Text", "*.txt;*.asc"} becomes "Text
// (*.txt *.asc)", since Qt parts patterns by blanks. Rows with fewer than two elements are passed
// over, and a value that is no array gives an empty text, on which no filter is set.
QString filterText(const Value& filters)
{
    QStringList parts;
    if (filters.isArray())
        for (size_t i = 0; i < filters.arrayLen(); ++i) {
            const Value& f = filters[i];
            if (f.isArray() && f.arrayLen() >= 2)
                parts << QString::fromStdString(f[0].toStr() + " (" + f[1].toStr() + ")").replace(';', ' ');
        }
    return parts.join(";;");
}

// The window a standard dialog belongs to: the modal one, else the active one. An unowned dialog is a
// window of its own to the window manager, which puts the main window over it at a click on its menu bar.
QWidget* dialogOwner()
{
    if (QWidget* modal = currentModalWindow())
        return modal;
    QWidget* active = QApplication::activeWindow();
    return active && active->windowType() != Qt::Popup ? active : nullptr;
}

}  // namespace

void offerToStandardDialogHook(QWidget* window)
{
    checkGuiThread("offerToStandardDialogHook");
    // The call waits for the event loop, which for a modal dialog is the one exec starts, so the
    // hook meets a dialog already running. With window as the timer's context, the call is dropped
    // if the window is destroyed first.
    if (auto hook = g_hook.get())
        QTimer::singleShot(0, window, [hook, window] { hook(window); });
}

int execStandardDialog(QDialog& dlg)
{
    offerToStandardDialogHook(&dlg);
    return dlg.exec();
}

void setStandardDialogHook(std::function<void(QWidget*)> hook) { g_hook.set(std::move(hook)); }

void cancelStandardDialogs(std::function<void(const std::string& title, const std::string& text)> note)
{
    // The hook reports title and text and then closes the window. A window that is no message box
    // gives its text through the property xbpMessageText, empty where it has none. Rejecting takes
    // the same way out as a user's cancel, so runFileDialog then answers NIL.
    setStandardDialogHook([note](QWidget* w) {
        auto* dlg = qobject_cast<QDialog*>(w);
        auto* box = qobject_cast<QMessageBox*>(w);
        if (note)
            note(w->windowTitle().toStdString(), box ? box->text().toStdString()
                                                     : w->property("xbpMessageText").toString().toStdString());
        if (dlg)
            dlg->reject();
        else
            w->close();
    });
}

namespace {
// Shows the file dialog and turns its outcome into a value: NIL when cancelled, an array of names
// with multiple (even for one file), else a single string. The caller waits for the result from
// the GUI thread, so the lambda may capture by reference.
Value runFileDialog(XbpFileDialog& d, const std::string& defaultName, bool save, bool multiple)
{
    return onGuiResult([&]() -> Value {
        const QString cwd = QDir::currentPath();
        QWidget* parent = dialogOwner();
        // The owner passed to create goes before the modal or active window. It is held weakly, so
        // one that is gone, or has no widget, leaves dialogOwner's choice.
        if (auto owner = std::dynamic_pointer_cast<XbpPart>(d.owner.lock()); owner && owner->widget())
            parent = owner->widget()->window();
        QFileDialog dlg(parent, QString::fromStdString(d.title));
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dlg.setFileMode(save ? QFileDialog::AnyFile : multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        if (QString f = filterText(d.fileFilters); !f.isEmpty())
            dlg.setNameFilter(f);
        if (!d.defExtension.empty())
            dlg.setDefaultSuffix(QString::fromStdString(d.defExtension));
        if (!defaultName.empty()) {
            QFileInfo fi(QString::fromStdString(defaultName));
            // A path sets the folder as well: "sub/a.txt" opens sub below the current directory
            // with a.txt preset, while a plain "a.txt" presets just the name.
            if (fi.isAbsolute() || defaultName.find('/') != std::string::npos)
                dlg.setDirectory(fi.absolutePath());
            dlg.selectFile(fi.fileName());
        }
        const bool ok = execStandardDialog(dlg) == QDialog::Accepted;
        // The current directory belongs to the whole process. With restoreDir it is put back to
        // what it was before the dialog; otherwise an accepted dialog moves it to the folder
        // chosen, and a cancelled one does not set it.
        if (d.restoreDir)
            QDir::setCurrent(cwd);
        else if (ok)
            QDir::setCurrent(dlg.directory().absolutePath());
        if (!ok || dlg.selectedFiles().isEmpty())
            return Value();
        if (multiple) {
            std::vector<Value> names;
            for (const QString& f : dlg.selectedFiles())
                names.emplace_back(f.toStdString());
            return Value::array(std::move(names));
        }
        return Value(dlg.selectedFiles().front().toStdString());
    });
}
}  // namespace

Value XbpFileDialog::open(const std::string& defaultName, bool multiple)
{
    return runFileDialog(*this, defaultName, false, multiple);
}

Value XbpFileDialog::saveAs(const std::string& defaultName) { return runFileDialog(*this, defaultName, true, false); }

const ClassTable<XbpFileDialog>& XbpFileDialog::classTable()
{
    using D = XbpFileDialog;
    static const ClassTable<D> t = [] {
        ClassTable<D> c;
        c.member("title", [](D& d) { return Value(d.title); }, [](D& d, const Value& v) { d.title = v.toStr(); })
            .member("fileFilters", [](D& d) { return d.fileFilters; }, [](D& d, const Value& v) { d.fileFilters = v; })
            .member("defExtension", [](D& d) { return Value(d.defExtension); },
                    [](D& d, const Value& v) { d.defExtension = v.toStr(); })
            .member("restoreDir", [](D& d) { return Value(d.restoreDir); },
                    [](D& d, const Value& v) { d.restoreDir = v.toBool(); })
            .member("center", [](D& d) { return Value(d.center); }, [](D& d, const Value& v) { d.center = v.toBool(); })
            .method("open", [](D& d, Args a) { return d.open(arg(a, 0).toStr(), arg(a, 2).toBool()); })
            .method("saveAs", [](D& d, Args a) { return d.saveAs(arg(a, 0).toStr()); });
        addLifeCycle(c);
        // Unlike the create from addLifeCycle, this one notes the owner window for runFileDialog;
        // a first argument that is no object clears it.
        c.method("create", [](D& d, Args a) {
            d.owner = arg(a, 0).isObject() ? arg(a, 0).asObject() : nullptr;
            return Value(d.shared_from_this());
        });
        return c;
    }();
    return t;
}

const std::vector<std::string>& XbpFont::attributeNames()
{
    static const std::vector<std::string> names = {
        "antiAliased", "baseLine", "bold",   "codePage",   "compoundName", "dbcs",      "familyName",
        "fixed",       "generic",  "height", "italic",     "kerning",      "mbcs",      "nominalPointSize",
        "outlined",    "strikeOut", "underscore", "vector", "weightClass",  "width",     "widthClass",
    };
    return names;
}

XbpFont::XbpFont()
{
    // Every name gets an entry here because getMember and setMember know an attribute by its
    // presence in the map. Keys are in upper case, which makes the names case-insensitive. The
    // flags below then start as false instead of NIL.
    for (const auto& n : attributeNames())
        attrs_[upperAscii(n)] = Value();
    for (const char* flag : {"antiAliased", "bold", "dbcs", "fixed", "generic", "italic", "kerning", "mbcs",
                             "outlined", "strikeOut", "underscore", "vector"})
        attrs_[upperAscii(flag)] = Value(false);
}

Value XbpFont::attribute(std::string_view name) const
{
    auto it = attrs_.find(upperAscii(name));
    return it == attrs_.end() ? Value() : it->second;
}

void XbpFont::setAttribute(std::string_view name, Value v) { attrs_[upperAscii(name)] = std::move(v); }

bool XbpFont::create(const std::string& compoundName)
{
    std::string name = compoundName;
    if (name.empty() && attribute("familyName").isString() && !attribute("familyName").asStr().empty()) {
        int points = int(attribute("nominalPointSize").toNum());
        name = std::to_string(points > 0 ? points : 10) + "." + attribute("familyName").asStr();
        if (attribute("bold").toBool())
            name += " Bold";
        if (attribute("italic").toBool())
            name += " Italic";
        if (attribute("underscore").toBool())
            name += " Underscore";
        if (attribute("strikeOut").toBool())
            name += " StrikeOut";
        if (attribute("fixed").toBool())
            name += " Fixed";
    }
    if (name.empty())
        name = "8.Helv";
    bool ok = false;
    QFont f = onGuiResult([&] { return fontFromCompoundName(name, &ok); });
    if (!ok)
        return false;
    // The name's family stays as given: stored profiles compare it.
    std::string family = name.substr(name.find('.') + 1);
    // Cutting at the first place a style word occurs also drops what follows it: "Arial Bold
    // Italic" becomes "Arial" at " Bold".
    for (const char* style : {" Bold", " Italic", " Underscore", " StrikeOut", " Fixed", ".bold", ".italic", ".normal"})
        if (auto p = family.find(style); p != std::string::npos)
            family.resize(p);
    setAttribute("compoundName", Value(name));
    setAttribute("familyName", Value(family));
    setAttribute("nominalPointSize", Value(f.pointSize()));
    setAttribute("bold", Value(f.bold()));
    setAttribute("italic", Value(f.italic()));
    setAttribute("underscore", Value(f.underline()));
    setAttribute("strikeOut", Value(f.strikeOut()));
    // Metrics are taken on the GUI thread. The fixed flag comes from the font Qt really resolved,
    // so it tells whether that font is monospaced, not whether the name asked for it.
    onGui([&] {
        QFontMetrics m(f);
        setAttribute("height", Value(m.height()));
        setAttribute("width", Value(m.averageCharWidth()));
        setAttribute("baseLine", Value(m.descent()));
        setAttribute("fixed", Value(QFontInfo(f).fixedPitch()));
    });
    setAttribute("weightClass", Value(f.bold() ? 7 : 5));
    setAttribute("vector", Value(true));
    return true;
}

bool XbpFont::getMember(std::string_view name, Value& out)
{
    auto it = attrs_.find(upperAscii(name));
    if (it == attrs_.end())
        return false;
    out = it->second;
    return true;
}

// Stores the value and nothing more: the other attributes stay as they were until create runs, and
// an unknown name is refused, not added.
bool XbpFont::setMember(std::string_view name, const Value& v)
{
    auto it = attrs_.find(upperAscii(name));
    if (it == attrs_.end())
        return false;
    it->second = v;
    return true;
}

// False means the method is unknown here, which is different from a create that fails: that one is
// handled and answers NIL.
bool XbpFont::callMethod(std::string_view name, Args args, Value& result)
{
    auto n = upperAscii(name);
    if (n == "NEW" || n == "DESTROY" || n == "CONFIGURE")
        result = Value(shared_from_this());
    else if (n == "CREATE")
        result = create(arg(args, 0).toStr()) ? Value(shared_from_this()) : Value();
    else
        return false;
    return true;
}

std::string compoundNameOf(const Value& font)
{
    if (font.isString())
        return font.asStr();
    if (auto f = font.isObject() ? std::dynamic_pointer_cast<XbpFont>(font.asObject()) : nullptr)
        return f->attribute("compoundName").toStr();
    return {};
}

std::shared_ptr<XbpFont> XbpFontDialog::display()
{
    std::string chosen = onGuiResult([&]() -> std::string {
        QFontDialog dlg(dialogOwner());
        dlg.setOption(QFontDialog::DontUseNativeDialog);
        if (!title.empty())
            dlg.setWindowTitle(QString::fromStdString(title));
        // The preset family may also be a whole compound name ("8.Helv.normal").
        bool compound = false;
        QFont preset = fontFromCompoundName(familyName, &compound);
        // A bare family gets a size in front: "Arial" with nominalPointSize 12 is tried as
        // "12.Arial", with 0 as "10.Arial".
        if (!compound && !familyName.empty())
            preset = fontFromCompoundName(std::to_string(nominalPointSize > 0 ? nominalPointSize : 10) + "." + familyName);
        if (!familyName.empty())
            dlg.setCurrentFont(preset);
        if (execStandardDialog(dlg) != QDialog::Accepted)
            return {};
        return compoundNameOfFont(dlg.selectedFont());
    });
    // Empty stands for a cancelled dialog: a name from compoundNameOfFont holds at least the dot.
    if (chosen.empty())
        return nullptr;
    auto font = std::make_shared<XbpFont>();
    font->create(chosen);
    return font;
}

const ClassTable<XbpFontDialog>& XbpFontDialog::classTable()
{
    using D = XbpFontDialog;
    static const ClassTable<D> t = [] {
        ClassTable<D> c;
        c.member("title", [](D& d) { return Value(d.title); }, [](D& d, const Value& v) { d.title = v.toStr(); })
            .member("familyName", [](D& d) { return Value(d.familyName); },
                    [](D& d, const Value& v) { d.familyName = v.toStr(); })
            .member("nominalPointSize", [](D& d) { return Value(d.nominalPointSize); },
                    [](D& d, const Value& v) { d.nominalPointSize = int(v.toNum()); })
            .method("display", [](D& d, Args) {
                auto f = d.display();
                return f ? Value(f) : Value();
            });
        addLifeCycle(c);
        return c;
    }();
    return t;
}

void setClipboardOpenFails(bool fail) { g_clipboardFails = fail; }

bool XbpClipboard::open()
{
    // The switch set by setClipboardOpenFails makes opening fail on demand; without an application
    // object there is no clipboard to open.
    opened_ = !g_clipboardFails && QGuiApplication::instance() != nullptr;
    return opened_;
}

bool XbpClipboard::clear()
{
    onGui([] { QApplication::clipboard()->clear(); });
    return true;
}

bool XbpClipboard::setText(const std::string& text)
{
    onGui([&] { QApplication::clipboard()->setText(QString::fromStdString(text)); });
    return true;
}

std::string XbpClipboard::text() const
{
    return onGuiResult([] { return QApplication::clipboard()->text().toStdString(); });
}

const ClassTable<XbpClipboard>& XbpClipboard::classTable()
{
    using C = XbpClipboard;
    static const ClassTable<C> t = [] {
        ClassTable<C> c;
        c.method("open", [](C& b, Args) { return Value(b.open()); })
            .method("close", [](C& b, Args) { return Value(b.close()); })
            .method("clear", [](C& b, Args) { return Value(b.clear()); })
            .method("setBuffer", [](C& b, Args a) { return Value(b.setText(arg(a, 0).toStr())); })
            .method("getBuffer", [](C& b, Args) { return Value(b.text()); })
            .method("queryFormats", [](C&, Args) { return Value::array({Value(1)}); });
        addLifeCycle(c);
        return c;
    }();
    return t;
}

// Asks with a modal box and returns the code of the button pressed. The low four bits of buttons
// choose the set, higher bits are ignored, and a set not listed gets a single OK.
int msgBox(const std::string& text, const std::string& title, int buttons)
{
    return onGuiResult([&] {
        QMessageBox box(dialogOwner());
        box.setText(QString::fromStdString(text));
        box.setWindowTitle(QString::fromStdString(title));
        QMessageBox::StandardButtons b = QMessageBox::Ok;
        switch (buttons & 0xF) {
        case xbe::MB_OKCANCEL: b = QMessageBox::Ok | QMessageBox::Cancel; break;
        case xbe::MB_YESNOCANCEL: b = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
        case xbe::MB_YESNO: b = QMessageBox::Yes | QMessageBox::No; break;
        default: break;
        }
        box.setStandardButtons(b);
        // The program speaks German whatever the desktop's language is.
        static const std::pair<QMessageBox::StandardButton, const char*> captions[] = {
            {QMessageBox::Ok, "OK"}, {QMessageBox::Yes, "Ja"}, {QMessageBox::No, "Nein"},
            {QMessageBox::Cancel, "Abbrechen"}};
        for (const auto& [which, caption] : captions)
            if (QAbstractButton* button = box.button(which))
                button->setText(QString::fromUtf8(caption));
        execStandardDialog(box);
        // A box closed without a click, as by the hook's reject, has no clicked button and ends in
        // the default: OK for MB_OK, otherwise Cancel, even for a Yes/No box, which shows no such
        // button.
        switch (box.standardButton(box.clickedButton())) {
        case QMessageBox::Yes: return xbe::MB_RET_YES;
        case QMessageBox::No: return xbe::MB_RET_NO;
        case QMessageBox::Cancel: return xbe::MB_RET_CANCEL;
        case QMessageBox::Ok: return xbe::MB_RET_OK;
        default: return (buttons & 0xF) == xbe::MB_OK ? xbe::MB_RET_OK : xbe::MB_RET_CANCEL;
        }
    });
}

namespace {
Hook<void(int, int)> g_toneHook;
}

void setToneHook(std::function<void(int, int)> hook) { g_toneHook.set(std::move(hook)); }

void tone(int frequency, int duration)
{
    // An installed hook takes the place of the beep and runs on the caller's thread. It alone
    // receives frequency and duration, since QApplication::beep takes neither.
    if (auto hook = g_toneHook.get()) {
        hook(frequency, duration);
        return;
    }
    // A process without a GUI application (a tool, the data server) has nothing to beep with.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    onGui([] { QApplication::beep(); });
}

bool readInsert() { return g_insert.load(); }
// Sets the flag and returns the former state in one step, so that a caller can put it back later.
bool setReadInsert(bool on) { return g_insert.exchange(on); }

}  // namespace xb::xbp
