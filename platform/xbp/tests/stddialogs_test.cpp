/*
 * Checks the standard message, file and font dialogs, font objects and their compound names, the
 * clipboard, the insert mode and the frame states of a dialog window. A standard dialog returns
 * only once it is answered, so a test first installs a hook with setStandardDialogHook; the hook
 * gets the dialog's widget, notes what it shows, then clicks, accepts or rejects, and the opening
 * call returns the result to be checked. One hook serves every dialog opened until another
 * replaces it, so it has to be set before the call. The font tests mostly go without a dialog:
 * they turn names such as "10.Arial Bold" into fonts and attributes and back.
 */
#include "platform/macro/registry.h"
#include "platform/testsupport/tempdir.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/guithread.h"
#include "platform/xbp/qtconvert.h"
#include "platform/xbp/stddialogs.h"
#include "platform/xbp/tests/guienv.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>

#include <atomic>
#include <functional>
#include <thread>

namespace xb::xbp::test {
namespace {

class StdDialogsTest : public GuiTest {
protected:
    // The hooks capture locals of the test body by reference, and those are gone when this runs.
    // The hook is dropped first, so that no dialog opened later, be it by the base class's cleanup
    // or the next test, calls into them.
    void TearDown() override
    {
        setStandardDialogHook(nullptr);
        GuiTest::TearDown();
    }
};

// Each row opens one box with a set of buttons and presses one of them from the hook. Text and
// captions are collected in the hook, while the box still exists, and compared after msgBox has
// returned.
TEST_F(StdDialogsTest, MessageBoxAnswersWithTheButtonPressed)
{
    struct Case {
        int buttons;
        QMessageBox::StandardButton press;
        int result;
        // Sorted by caption and joined with "|", since the order of the buttons in a box depends
        // on the platform's style: Yes, No and Cancel read "Abbrechen|Ja|Nein" here, whatever
        // their order on the screen.
        QString captions;  // the buttons as the user reads them, in German
    } cases[] = {
        {xbe::MB_OK, QMessageBox::Ok, xbe::MB_RET_OK, "OK"},
        {xbe::MB_YESNO, QMessageBox::Yes, xbe::MB_RET_YES, "Ja|Nein"},
        {xbe::MB_YESNO, QMessageBox::No, xbe::MB_RET_NO, "Ja|Nein"},
        {xbe::MB_YESNOCANCEL, QMessageBox::Cancel, xbe::MB_RET_CANCEL, "Abbrechen|Ja|Nein"},
        {xbe::MB_OKCANCEL, QMessageBox::Cancel, xbe::MB_RET_CANCEL, "Abbrechen|OK"},
    };
    for (const auto& c : cases) {
        QString seenText;
        QStringList seenCaptions;
        setStandardDialogHook([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            seenText = box->text();
            for (QAbstractButton* b : box->buttons())
                seenCaptions << b->text();
            // button() gives null for a button the box does not have, so a row's press must be
            // among its buttons.
            box->button(c.press)->click();
        });
        EXPECT_EQ(msgBox("Datensatz löschen?", "Frage", c.buttons), c.result) << c.buttons;
        EXPECT_EQ(seenText, "Datensatz löschen?");
        seenCaptions.sort();
        EXPECT_EQ(seenCaptions.join("|"), c.captions) << c.buttons;
    }
}

// The worker calls ConfirmBox by its registered name, as a program would, while the test's thread
// plays the GUI thread. The box is answered there by the hook, and the answer travels back to the
// worker as the function's return value.
TEST_F(StdDialogsTest, AWorkerAsksThroughTheGuiThread)
{
    setStandardDialogHook([](QWidget* w) { static_cast<QMessageBox*>(w)->button(QMessageBox::Yes)->click(); });
    std::atomic<int> answer{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        // The owner comes first and is left NIL; text, title and buttons follow.
        Value args[] = {Value(), Value("Weiter?"), Value("Frage"), Value(xbe::MB_YESNO)};
        answer = int(callFunction("ConfirmBox", Args(args, 4)).toNum());
        // Set after answer, so that a thread seeing done as true also sees the answer.
        done = true;
    });
    // The events must be pumped before join(): the worker waits for this thread to show the box,
    // and a join() here first would leave both waiting for each other.
    ASSERT_TRUE(pumpUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(answer.load(), xbe::MB_RET_YES);
}

// Opens the dialog on a full path and accepts it unchanged, so the path must come back as the
// choice; then cancels a save.
TEST_F(StdDialogsTest, FileDialogOpensWithTheDefaultNameAndRestoresTheDirectory)
{
    oxa::test::TempDir dir("oxa-filedialog");
    const QString file = QString::fromStdString(dir.file("kunden.txt"));
    // The file is created empty, so that the name the dialog is given exists when it is accepted.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString cwd = QDir::currentPath();

    XbpFileDialog fd;
    fd.title = "Datei öffnen";
    // The file lies in the temporary directory, not in the current one; the comparison with cwd
    // below shows that choosing it leaves the process's directory as it was.
    fd.restoreDir = true;
    fd.fileFilters = Value::array({Value::array({Value("Texte"), Value("*.txt")})});
    QString shownTitle;
    QStringList preselected;
    setStandardDialogHook([&](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        shownTitle = dlg->windowTitle();
        preselected = dlg->selectedFiles();
        // QFileDialog declares accept() protected; called through QDialog, where it is public, the
        // virtual call still reaches the file dialog's own version.
        static_cast<QDialog*>(dlg)->accept();
    });
    Value chosen = fd.open(file.toStdString());
    EXPECT_EQ(shownTitle, "Datei öffnen");
    ASSERT_EQ(preselected.size(), 1);
    EXPECT_EQ(preselected.front(), file);
    EXPECT_EQ(chosen.toStr(), file.toStdString());
    EXPECT_EQ(QDir::currentPath(), cwd);

    setStandardDialogHook([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    EXPECT_TRUE(fd.saveAs("neu.txt").isNil()) << "cancel gives NIL";
}

// Qt's own dialogs speak German: the file and font dialogs' texts and the standard buttons, where the
// system has Qt's translations.
TEST_F(StdDialogsTest, QtsDialogsSpeakGerman)
{
    // Without the translation file Qt shows its English source texts, and the checks below would
    // fail for a reason outside this code.
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_de.qm"))
        GTEST_SKIP() << "Qt's German translations are not installed (qt6-translations-l10n)";
    QStringList seen;
    setStandardDialogHook([&](QWidget* w) {
        for (auto* b : w->findChildren<QAbstractButton*>())
            seen << b->text();
        for (auto* l : w->findChildren<QLabel*>())
            seen << l->text();
        static_cast<QDialog*>(w)->reject();
    });
    XbpFileDialog fd;
    fd.title = "Speichern";
    EXPECT_TRUE(fd.saveAs("neu.txt").isNil());
    // Captions carry "&" before their shortcut letter, possibly inside a word: "Datei&name" would
    // not be found as "Dateiname".
    const QString fileTexts = seen.join('|').remove('&');
    EXPECT_TRUE(fileTexts.contains("Abbrechen")) << fileTexts.toStdString();
    EXPECT_TRUE(fileTexts.contains("Dateiname")) << fileTexts.toStdString();
    EXPECT_FALSE(fileTexts.contains("Cancel")) << fileTexts.toStdString();
    EXPECT_FALSE(fileTexts.contains("Look in")) << fileTexts.toStdString();
    // translate() returns the source text when it finds no translation, so "Select Font" would
    // come back unchanged.
    EXPECT_EQ(QCoreApplication::translate("QFontDialog", "Select Font"), "Schriftart auswählen");
}

// The hook reads the size the dialog opens with, then chooses 12 point Arial Bold in its place.
// presetSize thus tells what went in, the returned font what came out.
TEST_F(StdDialogsTest, FontDialogGivesAFontWithItsAttributes)
{
    int presetSize = 0;
    setStandardDialogHook([&](QWidget* w) {
        auto* dlg = qobject_cast<QFontDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        presetSize = dlg->currentFont().pointSize();
        QFont f = fontFromCompoundName("12.Arial Bold");
        dlg->setCurrentFont(f);
        dlg->accept();
    });
    XbpFontDialog fd;
    fd.familyName = "Arial";
    fd.nominalPointSize = 8;
    auto font = fd.display();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(presetSize, 8);
    // The preset may be a whole compound name, as the root window's font gives it.
    Value preset("9.Helv.normal"), result;
    ASSERT_TRUE(fd.setMember("familyName", preset));
    ASSERT_TRUE(fd.callMethod("display", {}, result));
    // nominalPointSize is still 8 from above, so 9 shows that the size within the compound name
    // goes before the separate field.
    EXPECT_EQ(presetSize, 9);
    EXPECT_TRUE(result.isObject());
    // This is the font of the first display(): the dialog opened with 8, the hook chose 12, and
    // the font has the chosen size.
    EXPECT_EQ(font->attribute("nominalPointSize").toNum(), 12);
    EXPECT_TRUE(font->attribute("bold").toBool());
    EXPECT_GT(font->attribute("height").toNum(), 0);

    setStandardDialogHook([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    EXPECT_EQ(fd.display(), nullptr);
}

// A standard dialog opened from a window (none modal) belongs to the active window: the window manager keeps
// it above its owner, where a click on the main window's menu bar would otherwise bury it.
TEST_F(StdDialogsTest, StandardDialogsBelongToTheActiveWindow)
{
    auto d = makeDialog();
    QWidget* owner = nullptr;
    // The parent is read while the dialog is open, as the widget may be gone once the opening call
    // returns.
    setStandardDialogHook([&](QWidget* w) {
        owner = w->parentWidget();
        static_cast<QDialog*>(w)->reject();
    });
    const std::pair<const char*, std::function<void()>> dialogs[] = {
        {"font", [] { XbpFontDialog().display(); }},
        {"message", [] { msgBox("Gespeichert.", "Hinweis"); }},
    };
    for (const auto& [what, open] : dialogs) {
        // The window is made active again for each dialog, as the owner is taken from the active
        // window. owner is cleared as well, so that a hook that did not run cannot pass with the
        // parent of the dialog before.
        activate(d);
        owner = nullptr;
        open();
        EXPECT_EQ(owner, d->widget()->window()) << what;
    }
}

// Fonts are made in three ways: from a compound name, from attributes set one by one, and by name
// through the calls a program's text uses. Each attribute must also accept the value it was just
// read with.
TEST_F(StdDialogsTest, FontObjectsCarryTheStoredAttributes)
{
    XbpFont f;
    EXPECT_EQ(XbpFont::attributeNames().size(), 21u);
    for (const auto& name : XbpFont::attributeNames()) {
        Value v;
        EXPECT_TRUE(f.getMember(name, v)) << name;
        EXPECT_TRUE(f.setMember(name, v)) << name;
    }
    ASSERT_TRUE(f.create("10.Arial Bold"));
    EXPECT_EQ(f.attribute("familyName").toStr(), "Arial");
    EXPECT_EQ(f.attribute("compoundName").toStr(), "10.Arial Bold");
    EXPECT_EQ(f.attribute("nominalPointSize").toNum(), 10);
    EXPECT_TRUE(f.attribute("bold").toBool());
    EXPECT_FALSE(f.attribute("italic").toBool());

    // A font built from stored attributes, as a user profile restores it.
    XbpFont g;
    g.setAttribute("familyName", Value("Courier New"));
    g.setAttribute("nominalPointSize", Value(9));
    // create() without a name builds the font from the attributes set before it, so they have to
    // be set first.
    ASSERT_TRUE(g.create());
    EXPECT_EQ(g.attribute("compoundName").toStr(), "9.Courier New");
    // The fixed attribute was not set: it is true because Courier New is a monospace family. The
    // compound name above has no "Fixed" for the same font, so the word does not follow from the
    // family alone.
    EXPECT_TRUE(g.attribute("fixed").toBool());
    // A name without a size in front is refused.
    EXPECT_FALSE(XbpFont().create("Arial"));

    // XbpFont():new():create("8.Helv") as a stored text does it.
    Value fontV = callFunction("XbpFont", {});
    Value name[] = {Value("8.Helv")}, created, bold;
    // create returns the font object itself, so the stored text can go on with its result; the
    // attribute is asked for as "Bold" here and as "bold" elsewhere, and both spellings must find
    // it.
    ASSERT_TRUE(fontV.asObject()->callMethod("CREATE", Args(name, 1), created));
    ASSERT_TRUE(created.isObject());
    ASSERT_TRUE(created.asObject()->getMember("Bold", bold));
    EXPECT_FALSE(bold.toBool());
}

TEST_F(StdDialogsTest, UnderscoreAndStrikeOutTravelInTheCompoundName)
{
    bool ok = false;
    QFont f = fontFromCompoundName("10.Arial Bold Underscore StrikeOut", &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(f.bold() && f.underline() && f.strikeOut());
    // The expected name takes size and family from the font itself, so only the style words and
    // their order are fixed: Bold, Underscore, StrikeOut.
    EXPECT_EQ(compoundNameOfFont(f), std::to_string(f.pointSize()) + "." + f.family().toStdString() +
                                         " Bold Underscore StrikeOut");
    XbpFont g;
    g.setAttribute("familyName", Value("Arial"));
    g.setAttribute("nominalPointSize", Value(11));
    g.setAttribute("underscore", Value(true));
    ASSERT_TRUE(g.create());
    EXPECT_EQ(g.attribute("compoundName").toStr(), "11.Arial Underscore");
    // The style words belong to the compound name only; the family stays free of them.
    EXPECT_EQ(g.attribute("familyName").toStr(), "Arial");
    EXPECT_TRUE(g.attribute("underscore").toBool());
    EXPECT_FALSE(g.attribute("strikeOut").toBool());
}

// A fixed pitch asked for by name must hold even where the family is proportional, and the word
// must survive the way back into a name.
TEST_F(StdDialogsTest, FixedPitchTravelsInTheCompoundNameAndFallsBackToAMonospaceFamily)
{
    struct Case {
        const char* name;
        bool fixed;
    } cases[] = {
        {"10.Arial Fixed", true},      // a proportional family: an installed monospace one instead
        {"10.Courier New Fixed", true},
        {"10.Arial Bold Fixed", true},
        {"10.Arial", false},
    };
    for (const auto& c : cases) {
        bool ok = false;
        QFont f = fontFromCompoundName(c.name, &ok);
        ASSERT_TRUE(ok) << c.name;
        // QFontInfo describes the font actually found on the system, whereas QFont would only
        // repeat what was asked for.
        EXPECT_EQ(QFontInfo(f).fixedPitch(), c.fixed) << c.name;
        EXPECT_EQ(compoundNameOfFont(f).ends_with(" Fixed"), c.fixed) << c.name;
    }
    EXPECT_TRUE(fontFromCompoundName("10.Arial Bold Fixed").bold());
    XbpFont g;
    g.setAttribute("familyName", Value("Arial"));
    g.setAttribute("nominalPointSize", Value(11));
    g.setAttribute("fixed", Value(true));
    ASSERT_TRUE(g.create());
    // The name keeps the family asked for, Arial, although the font drawn with is a monospace one;
    // stored and read again, it asks for the same thing.
    EXPECT_EQ(g.attribute("compoundName").toStr(), "11.Arial Fixed");
    EXPECT_EQ(g.attribute("familyName").toStr(), "Arial");
    EXPECT_TRUE(g.attribute("fixed").toBool());
}

// A compound name is a size above zero, a dot and a family, with style words after a space or a
// further dot: "10.Arial Bold" and "9.Courier New.bold" both give bold. Without a size, with size
// 0 or without a family it is refused through ok.
TEST_F(StdDialogsTest, CompoundNamesMapToInstalledFonts)
{
    struct Case {
        const char* name;
        bool ok;
        int points;
        bool bold, italic, fixed;
    } cases[] = {
        {"8.Helv.normal", true, 8, false, false, false},
        {"8.Arial", true, 8, false, false, false},
        {"10.Arial Bold", true, 10, true, false, false},
        {"9.Courier New.bold", true, 9, true, false, true},
        {"11.Times New Roman Bold Italic", true, 11, true, true, false},
        {"Arial", false, 0, false, false, false},
        {"0.Arial", false, 0, false, false, false},
        {"12.", false, 0, false, false, false},
        {"", false, 0, false, false, false},
    };
    for (const auto& c : cases) {
        bool ok = false;
        QFont f = fontFromCompoundName(c.name, &ok);
        EXPECT_EQ(ok, c.ok) << c.name;
        // For a refused name only ok counts; the other columns of its row are not compared.
        if (!ok)
            continue;
        QFontInfo info(f);
        EXPECT_EQ(f.pointSize(), c.points) << c.name;
        EXPECT_EQ(f.bold(), c.bold) << c.name;
        EXPECT_EQ(f.italic(), c.italic) << c.name;
        EXPECT_EQ(info.fixedPitch(), c.fixed) << c.name;
        EXPECT_TRUE(info.exactMatch() || info.family() == f.family()) << c.name << " is installed";
    }
    auto d = makeDialog();
    auto s = make<XbpStatic>(d->drawingArea(), {0, 0}, {50, 20});
    EXPECT_TRUE(s->setFontCompoundName("10.Arial Bold"));
    // The control must keep the font of the call before, which the two checks below read back from
    // the name and from the widget.
    EXPECT_FALSE(s->setFontCompoundName("kein Font")) << "a bad name changes nothing";
    EXPECT_EQ(s->fontCompoundName(), "10.Arial Bold");
    EXPECT_EQ(s->widget()->font().pointSize(), 10);
}

TEST_F(StdDialogsTest, ClipboardAndInsertMode)
{
    XbpClipboard clip;
    EXPECT_TRUE(clip.open());
    EXPECT_TRUE(clip.setText("Rechnung 4711"));
    EXPECT_EQ(clip.text(), "Rechnung 4711");
    Value r;
    ASSERT_TRUE(clip.callMethod("getBuffer", {}, r));
    EXPECT_EQ(r.toStr(), "Rechnung 4711");
    EXPECT_TRUE(clip.clear());
    EXPECT_EQ(clip.text(), "");
    EXPECT_TRUE(clip.close());

    const bool was = readInsert();
    Value toggle[] = {Value(!was)};
    // ReadInsert sets the new mode and returns the one before it: with was false it gets true and
    // answers false.
    EXPECT_EQ(callFunction("ReadInsert", Args(toggle, 1)).toBool(), was);
    EXPECT_EQ(readInsert(), !was);
    // The insert mode outlives this test, so it is put back for the tests that follow.
    setReadInsert(was);
}

TEST_F(StdDialogsTest, DialogFrameStatesTitleAndFrameRectangle)
{
    auto d = makeDialog({300, 200}, "Alt");
    d->setTitle("Neu");
    EXPECT_EQ(d->widget()->windowTitle(), "Neu");
    struct Case {
        int state;
    } cases[] = {{xbe::FRAMESTATE_MINIMIZED}, {xbe::FRAMESTATE_MAXIMIZED}, {xbe::FRAMESTATE_NORMAL}};
    for (const auto& c : cases) {
        ASSERT_TRUE(d->setFrameState(c.state));
        EXPECT_EQ(d->getFrameState(), c.state);
    }
    // Client and frame rectangles convert into each other.
    Value client = Value::array({Value(0), Value(0), Value(300), Value(200)});
    // true turns a client rectangle into its frame, false a frame into its client. Going there and
    // back must give 0, 0, 300, 200 again, whatever the width of the borders.
    Value frame = d->calcFrameRect(client, true);
    Value back = d->calcFrameRect(frame, false);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(back[i].toNum(), client[i].toNum()) << i;
    // A value that is no modal state is refused.
    EXPECT_FALSE(d->setModalState(7));
    d->minSize = {200, 100};
    d->refresh();
    d->setSize({50, 50});
    EXPECT_EQ(d->widget()->width(), 200) << "the minimum size holds";
}

// A window minimized (by the program, as for a print preview, or by its window manager) and brought back
// to the normal state is as it was before: a maximized main window maximized again, not a normal window
// as large as the screen whose title bar lies above it. X11 reports a maximized window its window manager
// minimized as minimized only; the way back must not read the state from there. A window manager that
// animates the window to its icon reports passing states on the way (normal, for a moment), and one may
// bring the window back by itself while a window of the program shows over it (a print preview).
TEST_F(StdDialogsTest, AMinimizedWindowComesBackAsItWas)
{
    // What happens to the window between the program minimizing it and bringing it back.
    enum Meanwhile { nothing, minimizedOnly, normalThenMinimizedOnly, broughtBackMaximized };
    struct Case {
        const char* what;
        bool maximized;
        Meanwhile meanwhile;
    } cases[] = {
        {"maximized, minimized by the program", true, nothing},
        {"maximized, reported minimized only", true, minimizedOnly},
        {"normal, reported minimized only", false, minimizedOnly},
        {"maximized, reported normal on the way to its icon", true, normalThenMinimizedOnly},
        {"maximized, brought back by its window manager", true, broughtBackMaximized},
    };
    for (const auto& c : cases) {
        auto d = makeDialog({300, 200}, c.what);
        activate(d);
        QWidget* w = d->widget();
        ASSERT_TRUE(d->setFrameState(c.maximized ? xbe::FRAMESTATE_MAXIMIZED : xbe::FRAMESTATE_NORMAL));
        ASSERT_TRUE(d->setFrameState(xbe::FRAMESTATE_MINIMIZED));
        // These states are set on the widget directly, past the dialog object, the way a window
        // manager changes them. The normalThenMinimizedOnly row passes both conditions, normal
        // first and then minimized. setWindowState replaces all flags, so afterwards the widget no
        // longer says that it was maximized.
        if (c.meanwhile == normalThenMinimizedOnly)
            w->setWindowState(Qt::WindowNoState);
        if (c.meanwhile != nothing && c.meanwhile != broughtBackMaximized)
            w->setWindowState(Qt::WindowMinimized);
        // Here the window is already back before the program asks for it, so there is no minimized
        // state to check.
        if (c.meanwhile == broughtBackMaximized)
            w->setWindowState(Qt::WindowMaximized);
        else
            EXPECT_EQ(d->getFrameState(), xbe::FRAMESTATE_MINIMIZED) << c.what;
        // The first request for normal only undoes the minimizing: a window maximized before is
        // maximized again. The second one below, made from that state, leads to the normal window
        // with its 300 by 200. For the rows that began normal, the second request changes nothing.
        ASSERT_TRUE(d->setFrameState(xbe::FRAMESTATE_NORMAL));
        EXPECT_EQ(d->getFrameState(), c.maximized ? xbe::FRAMESTATE_MAXIMIZED : xbe::FRAMESTATE_NORMAL) << c.what;
        EXPECT_TRUE(w->isVisible()) << c.what;
        // Normal from maximized: the window's own size back.
        ASSERT_TRUE(d->setFrameState(xbe::FRAMESTATE_NORMAL));
        EXPECT_EQ(d->getFrameState(), xbe::FRAMESTATE_NORMAL) << c.what;
        EXPECT_EQ(w->size(), QSize(300, 200)) << c.what;
        d->destroy();
    }
}

#ifdef NDEBUG
// A call of widget() from another thread must raise the count by exactly one. The thread is joined
// before the count is read, and the count is reset afterwards so that this intended violation does
// not stay in it.
TEST_F(StdDialogsTest, TouchingAWidgetOffTheGuiThreadIsCaught)
{
    auto d = makeDialog();
    const int before = guiThreadViolations();
    std::thread([&] { (void)d->widget(); }).join();
    EXPECT_EQ(guiThreadViolations(), before + 1);
    resetGuiThreadViolations();
}
#endif

}  // namespace
}  // namespace xb::xbp::test
