// The conditions windows of the address list, of a document list and of the parameter record, driven by keys:
// their rows per caller, mode and kind, saving on close (also with the record locked elsewhere), values
// mode hiding, the combo codes, both windows on one address, the condition texts, and where a clerk
// reaches them.
#include "W32/addresses/conditions.h"
#include "W32/tests/maskrows.h"
#include "W32/tests/w32fixture.h"
#include "WFUNX/testsupport/heldelsewhere.h"
#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/mask/tabpages.h"
#include "WFUNX/params/paramgroups.h"
#include "WFUNX/shell/codetables.h"
#include "WFUNX/shell/shutdown.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/value/text.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/menu.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QToolButton>
#include <QWidget>

namespace {

using xb::Value;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
using w32::addresses::AuKond;
using w32::addresses::AuLKond;
using Rows = std::vector<std::string>;
using w32test::typeInto;

class Conditions : public w32test::Session {
protected:
    static std::shared_ptr<zem::XbpZemBrowse> browse() { return zem::XbpZemBrowse::of(zem::MskGetTb(Value("2000"))); }
    static std::string aliasOf(const char* mask)
    {
        auto w = window(mask);
        return w && w->cargo.isArray() && w->cargo.arrayLen() >= 3 ? w->cargo[2].toStr() : std::string();
    }
    static dbe::WorkArea* area(const char* mask = "2000") { return dbe::areaByAlias(aliasOf(mask)); }
    // A field of the current record of the list, as stored now.
    static Value stored(const char* name, const char* mask = "2000")
    {
        dbe::WorkArea* wa = area(mask);
        if (!wa)
            return Value("(no list)");
        wa->goTo(wa->recNo());
        return wa->fieldGet(wa->fieldPos(name));
    }
    static std::string storedText(const char* name, const char* mask = "2000")
    {
        return xb::trimBlanks(stored(name, mask).toStr());
    }
    static void store(const char* name, const Value& v, const char* mask = "2000") { storeField(area(mask), name, v); }
    void openAddresses()
    {
        xb::callFunction("Adressen", xb::Args());
        settle();
        ASSERT_TRUE(browse());
    }
    static std::shared_ptr<zem::XbpGet> get(const std::shared_ptr<zem::XbpZemDialog>& d, const std::string& name)
    {
        return d ? field(*d, "->" + name) : nullptr;
    }
    static std::shared_ptr<zem::XbpGetCombobox> combo(const std::shared_ptr<zem::XbpZemDialog>& d,
                                                      const std::string& org)
    {
        return d ? std::dynamic_pointer_cast<zem::XbpGetCombobox>(
                       zem::listwin::controlOf(*d->drawingArea(), org))
                 : nullptr;
    }
    // The address list and its conditions window open: the payment terms' box.
    std::shared_ptr<zem::XbpGetCombobox> paymentTerms()
    {
        xb::callFunction("Adressen", xb::Args());
        settle();
        auto d = AuKond();
        return d ? combo(d, aliasOf("2000_KOND") + "->ZKONDITION") : nullptr;
    }
    // Esc in the window, as the clerk closes it.
    static void escape(const std::shared_ptr<zem::XbpZemDialog>& d)
    {
        ASSERT_TRUE(d);
        xbp::PartRef focus = xbp::appFocus();
        press(focus && focus->widget() && focus->widget()->window() == d->widget()->window() ? focus : xbp::PartRef(d),
              Qt::Key_Escape);
    }
    static bool registered(const char* mask) { return bool(zem::ZemMasken::find(Value(mask))); }
    static void savePicture(const std::shared_ptr<zem::XbpZemDialog>& d, const char* name)
    {
        ASSERT_TRUE(d);
        EXPECT_TRUE(d->widget()->grab().save((QString(W32_GALLERY_DIR) + QStringLiteral("/")) + name + ".png"));
    }

    // The document list "551" over a header table with the condition fields, one header, full rights.
    void openDocumentList()
    {
        const std::string file = (temp.path() / "wkopf.dbf").string();
        const Value structure = Value::array({
            row("BELEGNR", "C", 10), row("VKONDITION", "C", 5), row("LKONDITION", "C", 5), row("ZKONDITION", "C", 5),
            row("SKTO1PCT", "N", 7, 2), row("SKTO1TAGE", "N", 3), row("SKTO1FMON", "N", 2), row("SKTO2PCT", "N", 7, 2),
            row("SKTO2TAGE", "N", 3), row("ZLGTAGE", "N", 3), row("VALTAGE", "N", 3), row("MITMWST", "C", 1),
            row("RABPCT", "N", 7, 2), row("OPLIMIT", "N", 11, 2)});
        ASSERT_TRUE(dbe::DbCreate(file, structure));
        ASSERT_TRUE(dbe::DbUseArea(true, "FOXCDX", file, "WKOPF", true, false));
        ASSERT_TRUE(dbe::DbAppend());
        dbe::FieldPut("BELEGNR", Value("R000011"));
        dbe::FieldPut("ZLGTAGE", Value(21.0));
        dbe::DbCommit();
        dbe::DbUnlock();
        zem::GuiOpen o;
        o.titel = Value("Rechnungen");
        o.task = Value(false);
        o.disp = Value(true);
        o.profil = Value("551");
        auto list = zem::GuiStdOPen(o);
        list->cargo = Value::array({Value(1.0), Value(1.0), Value("WKOPF")});
        zem::ZemMskNew(*list, Value(zem::listwin::controllerOver(list)), Value(), Value("KLMNS"));
        list->show();
        settle();
    }
    static Value row(const char* name, const char* type, int len, int dec = 0)
    {
        return Value::array({Value(name), Value(type), Value(double(len)), Value(double(dec))});
    }
};

// The customer rows from the top, with or without the month day and the bottom group's rows.
Rows customerRows(bool monthDay, int bottom)
{
    Rows r{"Versandart :|<VKONDITION>", "Lieferbedingung :|<LKONDITION>", "Zahlungsbedingung :|<ZKONDITION>", "",
           "Skonto 1 :|SKTO1PCT:8:@Z 9,999.99%", "Tage :|SKTO1TAGE:3:@Z 999"};
    if (monthDay)
        r.push_back("Monatstag :|SKTO1FMON:3:@Z 999");
    for (const char* s : {"", "Skonto 2 :|SKTO2PCT:8:@Z 9,999.99%", "Tage :|SKTO2TAGE:3:@Z 999", "",
                          "Netto :|ZLGTAGE:3:@Z 999", "Valuta :|VALTAGE:3:@Z 999"})
        r.push_back(s);
    const char* last[] = {"", "Mehrwert-Steuer :|[MITMWST]", "Rabatt :|RABPCT:8:@Z 9,999.99%",
                          "OP Limit :|OPLIMIT:12:@Z 99,999,999.99"};
    for (int i = 0; i < bottom; ++i)
        r.push_back(last[i]);
    return r;
}

// The rows of each caller, mode and kind: labels from the top, fields, widths, pictures and control kinds,
// the title, the menu bar and the field with the focus; a second call fronts the open window unchanged.
TEST_F(Conditions, RowsPerCallerModeAndKind)
{
    openAddresses();
    openDocumentList();
    const Rows supplier{"Versandart :|<LVKOND>", "Lieferbedingung :|<LLKOND>", "Zahlungsbedingung :|<LZKOND>", "",
                        "Skonto 1 :|LSKTO1PCT:8:@Z 9,999.99%", "Tage :|LSKTO1TAGE:3:@Z 999", "",
                        "Skonto 2 :|LSKTO2PCT:8:@Z 9,999.99%", "Tage :|LSKTO2TAGE:3:@Z 999", "",
                        "Netto :|LZLGTAGE:3:@Z 999", "Valuta :|LVALTAGE:3:@Z 999", "",
                        "Mehrwert-Steuer :|[LMITMWST]", "Rabatt :|LRABPCT:8:@Z 9,999.99%",
                        "OP Limit :|LOPLIMIT:12:@Z 99,999,999.99"};
    const struct Case {
        const char* what;
        std::function<void()> open;
        const char* mask;
        const char* title;
        bool menu;
        Rows rows;
        const char* focus;
        bool values = false;
    } cases[] = {
        {"kind R", [] { AuKond(); }, "2000_KOND", "Konditionen", true, customerRows(true, 4), "VKONDITION"},
        {"kind L", [] { AuKond(Value("2000"), Value(), Value(), Value(), Value(), Value("L")); }, "2000_KOND",
         "Konditionen", true, customerRows(true, 4), "VKONDITION"},
        {"kind G", [] { AuKond(Value("2000"), Value(false), Value(), Value(), Value(), Value("G")); }, "2000_KOND",
         "Konditionen", true, customerRows(true, 4), "VKONDITION"},
        {"kind E of a document",
         [] { AuKond(Value("551"), Value(), Value(), Value("51601"), Value("702010806"), Value("E")); }, "551_KOND",
         "Konditionen", true, customerRows(false, 4), "VKONDITION"},
        {"values mode", [] { zem::ZemEditValues(Value(102)); }, "006_KOND", "Konditionen", true,
         customerRows(true, 3), "VKONDITION", true},
        {"values mode, payment terms only", [] { AuKond(Value("551"), Value(true), Value(true)); }, "551_KOND",
         "Konditionen", true, customerRows(true, 0), "VKONDITION", true},
        {"supplier", [] { AuLKond(); }, "2000_LKOND", "Konditionen Lieferant", false, supplier, "LVKOND"},
        {"supplier with a menu bar", [] { AuLKond(Value(), Value(), Value("51601")); }, "2000_LKOND",
         "Konditionen Lieferant", true, supplier, "LVKOND"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.open();
        settle();
        auto d = window(c.mask);
        ASSERT_TRUE(d);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->getTitle(), c.title);
        EXPECT_EQ(d->menuBar()->numItems() > 0, c.menu);
        const std::string alias = d->cargo[2].toStr();
        EXPECT_EQ(w32test::rowTexts(*d->drawingArea(), alias), c.rows);
        for (const char* name : {"VKONDITION", "LKONDITION", "ZKONDITION", "LVKOND"})
            if (auto cb = combo(d, alias + "->" + name)) {
                EXPECT_NEAR(cb->currentSize().w / zem::ZemDef().fs(zem::fs::PixelsPerChar).toNum(), 25, 4) << name;
            }
        auto focus = xbp::appFocus();
        ASSERT_TRUE(focus);
        Value org;
        focus->getMember("OrgField", org);
        EXPECT_EQ(org.toStr(), alias + "->" + c.focus);
        // Called again with other arguments: the open window comes to the front as it is.
        const std::string mask = c.mask;
        const Value parent(mask.substr(0, mask.find('_')));
        const size_t controls = d->drawingArea()->childList().size();
        if (mask.ends_with("_LKOND"))
            AuLKond(parent, Value(), Value("51601"));
        else
            AuKond(parent, Value(true), Value(true), Value(), Value(), Value("E"));
        settle();
        EXPECT_EQ(window(c.mask), d);
        EXPECT_EQ(d->drawingArea()->childList().size(), controls);
        escape(d);
        if (c.values) {
            EXPECT_FALSE(d->isVisible()) << "values mode hides";
            EXPECT_TRUE(registered(c.mask));
            if (auto params = window("006"))
                params->callSlot("close");
            else
                zem::Modulclose(Value(c.mask), Value::array());
            settle();
        }
        EXPECT_FALSE(registered(c.mask));
    }
    // Without the list nothing opens.
    AuKond(Value("560"));
    AuLKond(Value("560"));
    EXPECT_FALSE(registered("560_KOND"));
    EXPECT_FALSE(registered("560_LKOND"));
}

// A rate of the window as the field shows it.
std::string shownText(const std::shared_ptr<zem::XbpGet>& f) { return f ? xb::trimBlanks(f->editBuffer()) : "(none)"; }

// The change-history rows of one field (of one work area, when named).
int historyRows(const char* fieldName, const std::string& alias = "")
{
    if (!zem::NeUse(Value("DbChange"), Value("HISTREAD")))
        return -1;
    int rows = 0;
    for (dbe::DbGoTop(); !dbe::Eof(); dbe::DbSkip())
        rows += xb::upperAscii(xb::trimBlanks(dbe::FieldGet("FELD").toStr())) == fieldName &&
                (alias.empty() || xb::trimBlanks(dbe::FieldGet("DBNAME").toStr()) == alias);
    zem::NeUse(Value(), Value("HISTREAD"));
    return rows;
}

// Closing writes the changed fields under the record lock with the change stamp and history and closes the
// window; zero shows empty and a typed rate is stored. With the record locked elsewhere the binding says
// so, nothing is written and the window stays open with the edits; the next close saves them.
TEST_F(Conditions, CloseWritesAndALockElsewhereKeepsTheEdits)
{
    openAddresses();
    store("SKTO1PCT", Value(0.0));
    store("SKTO2PCT", Value(0.0));
    store("CHANGEUSER", Value(""));
    zem::MskDisp(Value("2000"));
    settle();
    const int history = historyRows("SKTO1PCT");
    auto d = AuKond();
    ASSERT_TRUE(d);
    EXPECT_EQ(shownText(get(d, "SKTO2PCT")), "") << "zero shows empty";
    typeInto(get(d, "SKTO1PCT"), "3");
    EXPECT_EQ(shownText(get(d, "SKTO1PCT")), "3,00%");
    typeInto(get(d, "ZLGTAGE"), "45");
    savePicture(d, "addresses_conditions");
    escape(d);
    EXPECT_FALSE(registered("2000_KOND"));
    EXPECT_DOUBLE_EQ(stored("SKTO1PCT").toNum(), 3);
    EXPECT_DOUBLE_EQ(stored("ZLGTAGE").toNum(), 45);
    EXPECT_DOUBLE_EQ(stored("SKTO2PCT").toNum(), 0);
    EXPECT_FALSE(storedText("CHANGEUSER").empty()) << "the change stamp";
    EXPECT_EQ(historyRows("SKTO1PCT"), history + 1);
    ASSERT_TRUE(window("2000")) << "the list stays open with its table";
    EXPECT_TRUE(area());

    d = AuKond();
    ASSERT_TRUE(d);
    typeInto(get(d, "SKTO1PCT"), "4");
    {
        // Another workstation holds the address's lock while the clerk closes.
        oxa::test::HeldElsewhere other(area()->path(), area()->recNo());
        ASSERT_TRUE(other.held());
        shown.clear();
        escape(d);
    }
    EXPECT_FALSE(shown.empty()) << "the lock's message";
    EXPECT_DOUBLE_EQ(stored("SKTO1PCT").toNum(), 3);
    ASSERT_TRUE(registered("2000_KOND")) << "the window stays with the edits";
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(shownText(get(d, "SKTO1PCT")), "4,00%");
    escape(d);
    EXPECT_FALSE(registered("2000_KOND"));
    EXPECT_DOUBLE_EQ(stored("SKTO1PCT").toNum(), 4);
}

// Values mode over the parameter record: the close writes under the lock with stamp and history and only
// hides; "Konditionen" again shows the hidden window.
TEST_F(Conditions, ValuesModeWritesTheParameterRecordAndHides)
{
    xb::callFunction("AparaKondVor", xb::Args());
    settle();
    auto d = window("006_KOND");
    ASSERT_TRUE(d && window("006"));
    EXPECT_TRUE(d->isVisible());
    store("CHANGEUSER", Value(""), "006_KOND");
    const int history = historyRows("RABPCT", aliasOf("006_KOND"));
    typeInto(get(d, "RABPCT"), "12");
    savePicture(d, "addresses_conditions_values");
    escape(d);
    EXPECT_FALSE(d->isVisible());
    EXPECT_TRUE(registered("006_KOND"));
    EXPECT_DOUBLE_EQ(stored("RABPCT", "006_KOND").toNum(), 12);
    EXPECT_FALSE(storedText("CHANGEUSER", "006_KOND").empty()) << "the change stamp";
    EXPECT_EQ(historyRows("RABPCT", aliasOf("006_KOND")), history + 1);
    AuKond(Value("006"), Value(true), Value(), Value(), Value("000060303"));
    settle();
    EXPECT_EQ(window("006_KOND"), d);
    EXPECT_TRUE(d->isVisible()) << "shown again";
}

// The combo boxes offer the context's presets and store the code: one holding "-" whole, one without.
TEST_F(Conditions, CombosStoreThePresetCode)
{
    zem::ZemDef().set(zem::ZD::Zahlungsarten, Value::array({Value("3 - Bar"), Value("K-2 - Kasse 2 %")}));
    auto cb = paymentTerms();
    ASSERT_TRUE(cb);
    auto* box = qobject_cast<QComboBox*>(cb->widget());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->count(), 2);
    // Each chosen as a clerk does: the box opened by a click on its arrow, the entry chosen by keys.
    for (const char* code : {"K-2", "3"}) {
        SCOPED_TRACE(code);
        const int row = box->findText(QString::fromUtf8(code) + " ", Qt::MatchStartsWith);
        ASSERT_GE(row, 0);
        clickArrow(box);
        ASSERT_TRUE(box->view()->isVisible()) << "the list opens";
        // The list holds the keyboard: Down or Up to the entry, Enter takes it.
        QWindow* popup = keytest::keyWindow(box);
        for (int i = 0; i < box->count() && box->view()->currentIndex().row() != row; ++i) {
            QTest::keyClick(popup, box->view()->currentIndex().row() < row ? Qt::Key_Down : Qt::Key_Up);
            settle();
        }
        EXPECT_EQ(box->view()->currentIndex().row(), row);
        QTest::keyClick(popup, Qt::Key_Return);
        settle();
        EXPECT_FALSE(box->view()->isVisible());
        EXPECT_EQ(box->currentIndex(), row);
        press(cb, Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(storedText("ZKONDITION"), code);
    }
}

// A payment term whose text is longer than its box ("2 - 14 Tage 2 % Skonto, 30 Tage netto" in a box 25
// wide) is chosen as a short one is: picked from the open list by keys or by a click, or typed as its
// code, the box shows it as far as it goes, Tab leaves it without a message and Ctrl+S stores its code;
// the list keeps its two terms. "1 - 30 Tage netto" typed as "1" is taken between the tries.
TEST_F(Conditions, ATermLongerThanItsBoxIsChosenByItsCode)
{
    zem::ZemDef().set(zem::ZD::Zahlungsarten, zem::GetVerCodes("KZ"));
    auto cb = paymentTerms();
    ASSERT_TRUE(cb);
    auto* box = qobject_cast<QComboBox*>(cb->widget());
    ASSERT_TRUE(box);
    const int row = box->findText(QStringLiteral("14 Tage 2 % Skonto, 30 Tage netto"), Qt::MatchContains);
    ASSERT_GE(row, 0);
    const std::string term = box->itemText(row).toStdString();
    ASSERT_GT(int(term.size()), cb->bufferLength) << "the term is longer than its box";
    QWindow* w = cb->widget()->window()->windowHandle();
    auto inBox = [&] {
        QWidget* f = QApplication::focusWidget();
        return f && (f == box || box->isAncestorOf(f));
    };
    enum class How { ListByKeys, ListByClick, TypedCode };
    for (How how : {How::ListByKeys, How::ListByClick, How::TypedCode}) {
        SCOPED_TRACE(how == How::ListByKeys ? "list by keys" : how == How::ListByClick ? "list by click" : "typed code");
        shown.clear();
        retypeEntry(cb, "1");
        QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
        settle();
        ASSERT_EQ(storedText("ZKONDITION"), "1");
        xbp::setAppFocus(cb);
        settle();
        if (how == How::TypedCode) {
            retypeEntry(cb, "2");
        } else {
            if (how == How::ListByKeys) {
                QTest::keyClick(w, Qt::Key_Down, Qt::AltModifier);
            } else {
                clickArrow(box);
            }
            settle();
            ASSERT_TRUE(box->view()->isVisible()) << "the list opens";
            if (how == How::ListByKeys) {
                QWindow* popup = keytest::keyWindow(box);
                for (int i = 0; i < box->count() && box->view()->currentIndex().row() != row; ++i) {
                    QTest::keyClick(popup, box->view()->currentIndex().row() < row ? Qt::Key_Down : Qt::Key_Up);
                    settle();
                }
                QTest::keyClick(popup, Qt::Key_Return);
            } else {
                // A click as a clerk's hand makes it, not within the double-click time of the opening one.
                QTest::qWait(QApplication::doubleClickInterval() + 50);
                QWidget* popup = box->view()->window();
                const QModelIndex item = box->view()->model()->index(row, 0);
                QTest::mouseClick(popup->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                                  box->view()->viewport()->mapTo(popup, box->view()->visualRect(item).center()));
            }
            settle();
            EXPECT_FALSE(box->view()->isVisible());
        }
        EXPECT_TRUE(term.starts_with(xb::trimBlanks(cb->editBuffer()))) << cb->editBuffer();
        QTest::keyClick(w, Qt::Key_Tab);
        settle();
        EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
        EXPECT_FALSE(inBox()) << "Tab leaves the box";
        QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
        settle();
        EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
        EXPECT_EQ(storedText("ZKONDITION"), "2");
        EXPECT_EQ(box->count(), 2) << "the list keeps its terms";
    }
}

// The customer and the supplier window on one address: each saves the fields it shows, and every value of
// both saves stays.
TEST_F(Conditions, CustomerAndSupplierWindowsOnOneAddressKeepEachOthersValues)
{
    openAddresses();
    auto k = AuKond();
    auto l = AuLKond();
    ASSERT_TRUE(k && l);
    EXPECT_NE(k, l);
    typeInto(get(k, "SKTO1PCT"), "5");
    typeInto(get(l, "LSKTO1PCT"), "6");
    typeInto(get(k, "RABPCT"), "33");
    typeInto(get(l, "LOPLIMIT"), "1500");
    savePicture(l, "addresses_conditions_supplier");
    escape(k);
    escape(l);
    EXPECT_FALSE(registered("2000_KOND"));
    EXPECT_FALSE(registered("2000_LKOND"));
    EXPECT_DOUBLE_EQ(stored("SKTO1PCT").toNum(), 5);
    EXPECT_DOUBLE_EQ(stored("LSKTO1PCT").toNum(), 6);
    EXPECT_DOUBLE_EQ(stored("RABPCT").toNum(), 33);
    EXPECT_DOUBLE_EQ(stored("LOPLIMIT").toNum(), 1500);
}

// The condition texts open over the address list's conditions windows only.
TEST_F(Conditions, ConditionTextsNeedTheAddressListsWindow)
{
    openAddresses();
    openDocumentList();
    auto texts = [] {
        xb::callFunction("AdrKkondText", xb::Args());
        xb::callFunction("AdrLkondText", xb::Args());
        settle();
        return std::pair(registered("2000_KOND_TEXT"), registered("2000_LKOND_TEXT"));
    };
    EXPECT_EQ(texts(), std::pair(false, false)) << "no conditions window";
    AuKond(Value("551"), Value(), Value(), Value("51601"), Value("702010806"), Value("R"));
    ASSERT_TRUE(registered("551_KOND"));
    EXPECT_EQ(texts(), std::pair(false, false)) << "a document's conditions window";
    AuKond();
    EXPECT_EQ(texts(), std::pair(true, false));
    AuLKond();
    EXPECT_EQ(texts(), std::pair(true, true));
    const std::string alias = aliasOf("2000");
    for (const auto& [mask, org] : {std::pair("2000_KOND_TEXT", "->TEXTKOND"), std::pair("2000_LKOND_TEXT", "->LTEXTKOND")}) {
        auto w = window(mask);
        ASSERT_TRUE(w) << mask;
        EXPECT_TRUE(zem::listwin::controlOf(*w->drawingArea(), alias + org)) << mask;
    }
}

// Where a clerk finds them: the options button of the address mask's customer page offers the customer
// window (with the customer's prices and discounts), that of the supplier page the supplier window and
// its text.
TEST_F(Conditions, TheAddressMasksOptionsOpenTheWindows)
{
    zem::ZemDef().set(zem::ZD::ZemDummy1, Value::array({Value("1 - Verlag"), Value("2 - DivEri"),
                                                        Value("3 - Druckerei"), Value("4 - Remission")}));
    openAddresses();
    for (int i = 0; i < 20 && !(storedText("FLAGKUNDE") == "J" && storedText("FLAGLIEFER") == "J"); ++i)
        press(browse(), Qt::Key_Down);
    ASSERT_EQ(storedText("FLAGLIEFER"), "J");
    press(browse(), Qt::Key_Return);
    auto m = window("2000M");
    ASSERT_TRUE(m && m->isVisible());
    std::vector<std::shared_ptr<zem::XbpZemTabPage>> pages;
    for (const auto& c : m->drawingArea()->childList())
        if (auto p = std::dynamic_pointer_cast<zem::XbpZemTabPage>(c))
            pages.push_back(p);
    ASSERT_EQ(pages.size(), 4u);
    auto options = std::dynamic_pointer_cast<xbp::XbpPushButton>(xbp::partFromValue(m->m(zem::ZM::OptionsMenue)));
    ASSERT_TRUE(options);
    auto clickTab = [&](size_t i) {
        auto* tab = pages[i]->widget()->findChild<QToolButton*>();
        ASSERT_TRUE(tab);
        QTest::mouseClick(tab, Qt::LeftButton);
        settle();
    };
    clickTab(1);
    click(options);
    auto customer = std::dynamic_pointer_cast<xbp::XbpMenu>(xbp::partFromValue(pages[1]->TabOptions));
    ASSERT_TRUE(customer && customer->isPoppedUp());
    EXPECT_EQ(customer->numItems(), 4) << "Konditionen, Belege, Kundenspezifische Preise, Artikelgruppen Rabatt";
    QTest::keyClick(keytest::keyWindow(customer->widget()), Qt::Key_Down);
    QTest::keyClick(keytest::keyWindow(customer->widget()), Qt::Key_Return);
    settle();
    ASSERT_TRUE(registered("2000_KOND"));
    EXPECT_EQ(storedText("NAME"), xb::trimBlanks(stored("NAME").toStr()));
    escape(window("2000_KOND"));
    EXPECT_FALSE(registered("2000_KOND"));
    clickTab(3);
    click(options);
    auto menu = std::dynamic_pointer_cast<xbp::XbpMenu>(xbp::partFromValue(pages[3]->TabOptions));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->numItems(), 3) << "Konditionen, Konditionstext, Wareneingang";
    ASSERT_TRUE(menu->isPoppedUp());
    QTest::keyClick(keytest::keyWindow(menu->widget()), Qt::Key_Down);
    QTest::keyClick(keytest::keyWindow(menu->widget()), Qt::Key_Return);
    settle();
    EXPECT_TRUE(registered("2000_LKOND"));
}

// Tab runs down the window from the top control, also when the window opened from the list; what is typed
// into the field reached and left is saved by Esc.
TEST_F(Conditions, TabRunsDownAndEscSaves)
{
    openAddresses();
    store("VALTAGE", Value(0.0));
    zem::MskDisp(Value("2000"));
    settle();
    auto d = AuKond();
    ASSERT_TRUE(d);
    const std::string alias = aliasOf("2000_KOND");
    settle();
    const char* order[] = {"LKONDITION", "ZKONDITION", "SKTO1PCT", "SKTO1TAGE", "SKTO1FMON",
                           "SKTO2PCT", "SKTO2TAGE", "ZLGTAGE", "VALTAGE"};
    for (const char* next : order) {
        press(xbp::appFocus(), Qt::Key_Tab);
        Value org;
        ASSERT_TRUE(xbp::appFocus());
        xbp::appFocus()->getMember("OrgField", org);
        ASSERT_EQ(org.toStr(), alias + "->" + next) << xbp::appFocus()->className();
    }
    QWindow* w = keytest::keyWindow(xbp::appFocus()->widget());
    for (char c : std::string("77"))
        QTest::keyClick(w, c);
    settle();
    EXPECT_EQ(shownText(get(d, "VALTAGE")), "77");
    press(xbp::appFocus(), Qt::Key_Tab);
    escape(d);
    EXPECT_FALSE(registered("2000_KOND"));
    EXPECT_DOUBLE_EQ(stored("VALTAGE").toNum(), 77);
}

}  // namespace
