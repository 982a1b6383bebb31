// A new installation with the books table of fixtures/BUECHER.txt (search definitions in Dstrucd), the
// table filled, a list window with a browse over it, its index box and search field; message boxes are
// recorded instead of shown.
#pragma once

#include "WFUNX/browse/search.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/datacontrols.h"
#include "WFUNX/dictionary/installation.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/messagebox.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/testsupport/runtime.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/testsupport/tempdir.h"
#include "platform/value/block.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/eventqueue.h"
#include "platform/xbp/guithread.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace searchtest {

using xb::Value;
using zem::TB;
using zem::XbpZemBrowse;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
namespace fsys = std::filesystem;

struct Book {
    // Borrowed pointers: AdviceCases passes c_str() of a temporary string, which lives just until
    // the append call's statement ends, so a Book must not be kept longer than its source text.
    const char* titel;
    const char* autor;
    // The seven prices add up to 11.3, which the footer tests expect as "11.30"; a changed price
    // changes those totals.
    double preis;
    const char* erschien;  // yyyymmdd
};

// In title order: Das Schloss, Der Process, Die verlorene Ehre, Die Verwandlung, Effi Briest, Fabeln, Faust.
inline const Book kBooks[] = {
    {"Faust", "Goethe", 12.5, "18080101"},          {"Fabeln", "Lessing", -3, "17590101"},
    {"Effi Briest", "Fontane", 9.8, "18950101"},     {"Der Process", "Kafka", 0, "19250101"},
    {"Die Verwandlung", "Kafka", -10, "19150101"},   {"Das Schloss", "Kafka", 7, "19260101"},
    {"Die verlorene Ehre", "Böll", -5, "19740101"},
};

// The titles in the order and scope of the books' work area (from its top).
inline std::vector<std::string> titlesInOrder()
{
    std::vector<std::string> out;
    dbe::WorkArea* wa = dbe::areaByAlias("BUECHER");
    // Moves the area's record to the end of the order; a caller that needs a position afterwards
    // must set it anew.
    for (wa->goTop(); !wa->eof(); wa->skip(1))
        out.push_back(xb::trimBlanks(wa->fieldGet(wa->fieldPos("TITEL")).toStr()));
    return out;
}

// A status-row field that keeps what it was given: caption, foreground colour, tool tip.
class StatusField : public xb::Object {
public:
    std::string className() const override { return "XbpStatic"; }
    bool getMember(std::string_view name, Value& out) override
    {
        if (xb::upperAscii(name) != "TOOLTIPTEXT")
            return false;
        out = Value(tip);
        return true;
    }
    bool setMember(std::string_view name, const Value& v) override
    {
        if (xb::upperAscii(name) != "TOOLTIPTEXT")
            return false;
        tip = v.toStr();
        return true;
    }
    bool callMethod(std::string_view name, xb::Args a, Value& result) override
    {
        const std::string n = xb::upperAscii(name);
        if (n == "SETCAPTION")
            caption = xb::arg(a, 0).toStr();
        else if (n == "SETCOLORFG")
            colour = int(xb::arg(a, 0).toNum());
        else
            return false;
        result = Value(true);
        return true;
    }
    std::string caption, tip;
    int colour = 0;
};

// The members index, search and wild belong to the latest browse() call, while browses keeps all
// created ones for TearDown. The helpers find the table by the alias BUECHER, whichever area is
// selected.
class SearchFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(xbp::ensureGuiApplication());
        oxa::test::registerRuntime();
        zem::registerBrowseFunctions();
        // These states outlive a test within one process and are reset before each:
        // HistoryKeepsTheNewestTwenty expects a single history pair although SearchCases leaves
        // two.
        zem::ZemDef().Initclass();
        zem::MskResetRegistry();
        XbpZemBrowse::resetRegistry();
        // install/ with the books table added.
        const fsys::path install = tmp.path() / "install";
        fsys::copy(fsys::path(OXA_SOURCE_DIR) / "install", install, fsys::copy_options::recursive);
        // fixtureTables is virtual and is called here, not in a constructor, so a derived
        // fixture's list takes effect. copy_file throws if the target exists: a fixture table
        // can't share its name with an installed one.
        for (const std::string& table : fixtureTables())
            fsys::copy_file(fsys::path(BROWSE_FIXTURE_DIR) / table, install / "dictionary" / table);
        std::string error;
        ASSERT_TRUE(zem::createInstallation((tmp.path() / "base").string(), install.string(), &error)) << error;
        zem::ZemDef().set(zem::ZD::User, Value("DEMO"));
        zem::ZemDef().set(zem::ZD::UserNr, Value("7"));
        // The recorder answers each box with 1 at once, so nothing waits for a user. It captures
        // this and must be taken out again before the fixture goes.
        previousBox = zem::setMessageBoxFn([this](const zem::MessageBox& box) {
            messages.push_back(box.id);
            messageTexts.push_back(box.text);
            return 1;
        });
        xb::registerFunction("TBTESTTRANS", [](xb::Args a) {
            // Upper case; "#" before a text stands for nothing; "!" fails.
            std::string s = xb::upperUtf8(xb::arg(a, 0).toStr());
            // So "#kaf" gives "KAF", and "go!" throws before there is a result.
            if (s.find('!') != std::string::npos)
                throw std::runtime_error("transformation fails");
            return Value(s.starts_with("#") ? s.substr(1) : s);
        });
        // The list is static and would otherwise still hold calls from an earlier test.
        notFoundCalls().clear();
        xb::registerFunction("TBTESTNOTFOUND", [](xb::Args a) {
            notFoundCalls().push_back(xb::arg(a, 0).toStr());
            return Value();
        });
        ASSERT_TRUE(zem::NeUse(Value("BUECHER"), Value("BUECHER")));
        // Appending in this order fixes the record numbers, from Faust as 1 to Die verlorene Ehre
        // as 7; the footer tests mark records 1 and 3 by number.
        for (const Book& k : kBooks)
            append(k);
        dbe::DbCommit();
        // Title order is the starting order that tests rely on when they don't set one, such as
        // the wildcard test.
        focus("TITEL");
    }
    // Goes from the inside out: browses, then their window, then the events left over, and only
    // then the message box function and the work areas that these might still use.
    void TearDown() override
    {
        for (auto& b : browses)
            if (b->isCreated())
                b->Destroy();
        browses.clear();
        if (dialog && dialog->isCreated())
            dialog->destroy();
        QCoreApplication::processEvents();
        xbp::dispatchPendingEvents();
        zem::setMessageBoxFn(previousBox);
        dbe::DbCloseAll();
        XbpZemBrowse::resetRegistry();
        zem::MskResetRegistry();
    }

    // The install-file descriptions of fixtures/ added to the installation.
    virtual std::vector<std::string> fixtureTables() const { return {"BUECHER.txt"}; }

    // Leaves BUECHER selected and doesn't commit; callers do that after their last row. A failed
    // ASSERT returns from this function alone, not from the test.
    static void append(const Book& k)
    {
        dbe::DbSelectArea("BUECHER");
        ASSERT_TRUE(dbe::DbAppend());
        dbe::FieldPut("TITEL", Value(k.titel));
        dbe::FieldPut("AUTOR", Value(k.autor));
        dbe::FieldPut("PREIS", Value(k.preis));
        dbe::FieldPut("ERSCHIEN", Value(xb::Date::fromDtos(k.erschien)));
    }
    static dbe::WorkArea* area() { return dbe::areaByAlias("BUECHER"); }
    static void focus(const std::string& tag)
    {
        auto* l = dbe::OrderLayer::of(*area());
        l->setFocus(*area(), l->orderByName(tag));
    }
    static std::string focused()
    {
        auto* l = dbe::OrderLayer::of(*area());
        // Empty both without an order layer and with no order in focus.
        return l && l->focus() > 0 ? l->orderName(l->focus()) : "";
    }
    static std::string titel()
    {
        // A text no title has, so a record pointer run past the end can't pass for a blank title.
        if (area()->eof())
            return "<eof>";
        return xb::trimBlanks(area()->fieldGet(area()->fieldPos("TITEL")).toStr());
    }
    // Searches by record number, so the order in focus doesn't matter; of equal titles the lowest
    // record wins. The title must match in full, including case.
    static void goTitel(const std::string& t)
    {
        for (uint32_t r = 1; r <= area()->lastRec(); ++r) {
            area()->goTo(r);
            if (titel() == t)
                return;
        }
        // Marks the test as failed but returns to it, with the area on the last record.
        FAIL() << t;
    }

    // The list window "T39" with index box, search field, wildcard button and a browse of number nr.
    std::shared_ptr<XbpZemBrowse> browse(int nr = 39)
    {
        // One window serves all browses of a test; a second call adds another set of controls to
        // it.
        if (!dialog) {
            dialog = std::make_shared<zem::XbpZemDialog>();
            dialog->configure(nullptr, nullptr, {40, 40}, {620, 380}, {}, true);
            dialog->setTitle("Bücher");
            EXPECT_TRUE(dialog->create());
            // Needed before TBGetSearch below, which adds the fifth, the keyword definition, for a
            // browse with a mask name.
            dialog->m(zem::ZM::ZemMaske) = Value("T39");
            dialog->m(zem::ZM::IndexTitle) = Value("Titel");
        }
        auto area = dialog->drawingArea();
        auto b = std::make_shared<XbpZemBrowse>();
        b->m(TB::TBProNr) = Value(nr);
        b->m(TB::TbAlias) = Value("BUECHER");
        b->m(TB::DialogObj) = Value(xb::ObjectRef(dialog));
        b->m(TB::TBSearchFile) = Value("BUECHER");
        b->m(TB::TbFileSub) = Value("M");
        for (const char* field : {"TITEL", "AUTOR", "PREIS", "ERSCHIEN"}) {
            auto col = std::make_shared<xbp::XbpColumn>();
            std::string f = field;
            // Captures f by value, since the block outlives the loop pass. It looks the area up on
            // each call and gives nil once the table is closed.
            col->dataLink = Value(xb::makeBlock([f](xb::Args) {
                auto* wa = dbe::areaByAlias("BUECHER");
                return wa ? wa->fieldGet(wa->fieldPos(f)) : Value();
            }));
            col->setPresParam(xbp::colpp::HA_CAPTION, Value(f));
            b->addColumn(col);
        }
        b->configure(area, nullptr, {5, 5}, {600, 300}, {}, true);
        EXPECT_TRUE(b->create());
        // Must come before the index box is filled: the loop below takes its items from SearchArr.
        b->TBGetSearch(Value("BUECHER"), Value("M"));

        index = std::make_shared<zem::XbpGetCombobox>();
        index->configure(area, nullptr, {5, 320}, {200, 26}, {}, true);
        EXPECT_TRUE(index->create());
        for (const Value& d : b->m(TB::SearchArr).asArray().items)
            index->addItem(xb::readMember(d, "Bezeichnung").toStr());
        index->setEditBuffer("Titel");
        b->m(TB::TBComboIndex) = Value(xb::ObjectRef(index));

        search = std::make_shared<zem::XbpGetCombobox>();
        // The padded texts in SearchCases count on this length.
        search->bufferLength = 35;
        search->configure(area, nullptr, {215, 320}, {250, 26}, {}, true);
        EXPECT_TRUE(search->create());
        b->m(TB::TBSearchget) = Value(xb::ObjectRef(search));

        wild = std::make_shared<xbp::XbpPushButton>();
        wild->caption = Value("Teilsuche");
        // Created hidden, unlike the other controls, and disabled below, so a visible and enabled
        // button is the work of a search.
        wild->configure(area, nullptr, {475, 320}, {15, 15}, {}, false);
        EXPECT_TRUE(wild->create());
        wild->disable();
        b->m(TB::TbWildSeek) = Value(xb::ObjectRef(wild));

        XbpZemBrowse::Register(b);
        browses.push_back(b);
        return b;
    }
    std::string searchText() const { return search->editBuffer(); }

    // Declared first and so destroyed last, after the controls and browses below.
    oxa::test::TempDir tmp{"oxa-search"};
    std::shared_ptr<zem::XbpZemDialog> dialog;
    std::shared_ptr<zem::XbpGetCombobox> index;
    std::shared_ptr<zem::XbpGetCombobox> search;
    std::shared_ptr<xbp::XbpPushButton> wild;
    std::vector<std::shared_ptr<XbpZemBrowse>> browses;
    std::vector<int> messages;
    std::vector<std::string> messageTexts;
    static std::vector<std::string>& notFoundCalls()
    {
        static std::vector<std::string> calls;
        return calls;
    }
    zem::MessageBoxFn previousBox;
};

}  // namespace searchtest
