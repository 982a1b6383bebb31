// An installation with an order table AUFTRAG (with the copy marker COPYNR), an offer table ANGEBOT
// (without), their dependent rows APOS (linked by "A" + DATAREFNR) and ANOTIZ (linked by NR), and the
// copy references of the lists "700", "710" and "720" (whose second row names a field the order table
// lacks). A browse over one of the tables lives in a plain dialog; its mask window is a stand-in that
// records ZemMskStd and the refresh block.
#pragma once

#include "WFUNX/mask/tests/maskfixture.h"

#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/registry/history.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/order.h"
#include "platform/value/block.h"
#include "platform/xbp/column.h"
#include "platform/xbp/dialog.h"

namespace recordtest {

using xb::Value;
using zem::TB;
using zem::XbpZemBrowse;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;

inline const char* kAuftrag = R"(@ AUFTRAG | Aufträge
F NR     C  6 | Nummer
F NAME   C 20 | Name
F BETRAG N 12 2 | Betrag
F DATUM  D  8 | Datum
F AKTIV  L  1 | Aktiv
F COPYNR C 12 | Kopie
I NR | NR | Nummer
)";
inline const char* kAngebot = R"(@ ANGEBOT | Angebote
F NR     C  6 | Nummer
F NAME   C 20 | Name
I NR | NR | Nummer
)";
// REF holds the constant "A" followed by a ten-digit DATAREFNR, eleven characters in a field of
// 14.
inline const char* kApos = R"(@ APOS | Positionen
F REF   C 14 | Auftrag
F ARTNR C 10 | Artikel
I REF | REF | Auftrag
)";
// LINK carries the plain NR of the parent with no constant in front, unlike REF in APOS.
inline const char* kAnotiz = R"(@ ANOTIZ | Notizen
F LINK C 12 | Auftrag
F TEXT C 20 | Text
I LINK | LINK | Auftrag
)";

class RecordFixture : public masktest::MaskFixture {
protected:
    std::vector<const char*> dictionaryFiles() const override
    {
        return {"DSTRUCD.txt", "DSTRUCS.txt", "RUNERROR.txt", "USERDEF.txt", "DATAREF.txt", "DSTRUCC.txt",
                "DBCHANGE.txt"};
    }
    // Maps a description file to its text. A table that SetUp fills or browse() opens has to be
    // described here or in dictionaryFiles().
    std::map<std::string, std::string> ownFiles() const override
    {
        return {{"KUNDEN.txt", dicttest::kKunden}, {"AUFTRAG.txt", kAuftrag}, {"ANGEBOT.txt", kAngebot},
                {"APOS.txt", kApos}, {"ANOTIZ.txt", kAnotiz}};
    }
    void SetUp() override
    {
        MaskFixture::SetUp();
        zem::registerMaskRegistryFunctions();
        zem::registerBrowseToolFunctions();
        zem::registerHistoryFunctions();
        // Both registries are static state that outlives a test, so they are emptied here and
        // again in TearDown.
        zem::MskResetRegistry();
        XbpZemBrowse::resetRegistry();
        zem::ZemDef().set(zem::ZD::DoDbhistorie, Value(true));
        zem::ZemDef().set(zem::ZD::UserNr, Value(7));
        // The handler captures the fixture and reads the two answers when a box appears, so a test
        // may change them after SetUp.
        zem::setMessageBoxFn([this](const zem::MessageBox& box) {
            shown.push_back(box.id);
            texts.push_back(box.text);
            if (box.id == 2061)
                return copyAnswer;
            // Id 2 is not specific to this question, so the text decides too; other boxes with
            // that id fall through to answer 1.
            if (box.id == 2 && box.text.find("Kopieren der") != std::string::npos)
                return dependentAnswer;
            return 1;
        });
        using M = std::map<std::string, Value>;
        dicttest::fill(path("AUFTRAG"), {M{{"NR", Value("000001")}, {"NAME", Value("Dorn")}, {"BETRAG", Value(12.5)},
                                           {"DATAREFNR", Value("0000000901")}},
                                         M{{"NR", Value("000002")}, {"NAME", Value("Berg")},
                                           {"DATAREFNR", Value("0000000902")}}});
        dicttest::fill(path("ANGEBOT"), {M{{"NR", Value("000001")}, {"NAME", Value("Lind")},
                                           {"DATAREFNR", Value("0000000911")}}});
        // The rows of order 000001 (B1, B2) are split by B3 of order 000002, so record order alone
        // does not keep them together. C1 belongs to the offer with DATAREFNR 0000000911.
        dicttest::fill(path("APOS"), {M{{"REF", Value("A0000000901")}, {"ARTNR", Value("B1")}},
                                      M{{"REF", Value("A0000000902")}, {"ARTNR", Value("B3")}},
                                      M{{"REF", Value("A0000000901")}, {"ARTNR", Value("B2")}},
                                      M{{"REF", Value("A0000000911")}, {"ARTNR", Value("C1")}}});
        // NR 000001 exists in both AUFTRAG and ANGEBOT, so "Notiz 1" matches the order and the
        // offer alike.
        dicttest::fill(path("ANOTIZ"), {M{{"LINK", Value("000001")}, {"TEXT", Value("Notiz 1")}},
                                        M{{"LINK", Value("000002")}, {"TEXT", Value("Notiz 2")}}});
        std::vector<M> refs;
        for (const char* list : {"700", "710", "720"}) {
            // Worked through for order 000001: KONSTANTE "A" and DATAREFNR 0000000901 give
            // A0000000901, which is found in REF through the index REF.
            refs.push_back(M{{"REFMASKE", Value(list)}, {"DBNAME", Value("APOS")}, {"BENENNUNG", Value("Positionen")},
                             {"INDNAME", Value("REF")}, {"INDEXFELD", Value("DATAREFNR")},
                             {"INDEXFELDD", Value("REF")}, {"KONSTANTE", Value("A")}});
            // A reference with a heading but no table. It sits between two usable ones, so a loop
            // that ended here would miss ANOTIZ.
            refs.push_back(M{{"REFMASKE", Value(list)}, {"BENENNUNG", Value("Leer")}});
            refs.push_back(M{{"REFMASKE", Value(list)}, {"DBNAME", Value("ANOTIZ")}, {"INDNAME", Value("LINK")},
                             {"INDEXFELD", Value(std::string(list) == "720" ? "GIBTSNICHT" : "NR")},
                             {"INDEXFELDD", Value("LINK")}});
        }
        dicttest::fill(dicttest::path("DSTRUCC", "S"), refs);
    }
    void TearDown() override
    {
        // The browses are children of the dialog's drawing area and go before it. The isCreated()
        // checks let a test destroy a browse or the dialog itself.
        for (auto& b : browses)
            if (b->isCreated())
                b->Destroy();
        browses.clear();
        if (dialog && dialog->isCreated())
            dialog->destroy();
        drain();
        XbpZemBrowse::resetRegistry();
        zem::MskResetRegistry();
        MaskFixture::TearDown();
    }

    static std::string path(const char* table) { return dicttest::path(table); }

    // A browse over table (opened under its name, order NR) with the columns Name, Betrag, Datum and a
    // check-box column; its window a stand-in of list mask maske.
    std::shared_ptr<XbpZemBrowse> browse(const char* table, const char* maske = "700")
    {
        // EXPECT is used because ASSERT macros need a function returning void. The area opened
        // here becomes the current one, which the next line relies on.
        EXPECT_TRUE(zem::NeUse(Value(table), Value(table)));
        auto* wa = dbe::current();
        auto* l = dbe::OrderLayer::of(*wa);
        l->setFocus(*wa, l->orderByName("NR"));
        wa->goTop();
        // The dialog is built once per test; further browses share its drawing area.
        if (!dialog) {
            dialog = std::make_shared<xbp::XbpDialog>();
            dialog->configure(nullptr, nullptr, {50, 50}, {520, 320}, {}, true);
            dialog->setTitle("Aufträge");
            EXPECT_TRUE(dialog->create());
        }
        auto b = std::make_shared<XbpZemBrowse>();
        b->m(TB::TBProNr) = Value(70);
        b->m(TB::TbAlias) = Value(table);
        b->m(TB::TBSearchFile) = Value(table);
        const std::string alias = table;
        auto column = [&](const char* field, const char* heading) {
            auto col = std::make_shared<xbp::XbpColumn>();
            std::string f = field;
            // The block outlives this call, so it holds copies of alias and field name and looks
            // the area up at each evaluation. A closed table or an absent field gives an empty
            // value: over ANGEBOT, the columns BETRAG, DATUM and AKTIV stay empty.
            col->dataLink = Value(xb::makeBlock([alias, f](xb::Args) {
                auto* a = dbe::areaByAlias(alias);
                const int pos = a ? a->fieldPos(f) : 0;
                return pos ? a->fieldGet(pos) : Value();
            }));
            col->setPresParam(xbp::colpp::HA_CAPTION, Value(heading));
            b->addColumn(col);
            return col;
        };
        column("NAME", " Name ");
        column("BETRAG", "Betrag");
        column("DATUM", "Datum");
        column("AKTIV", "Aktiv")->type = xbp::COLTYPE_BITMAP;
        b->configure(dialog->drawingArea(), nullptr, {5, 5}, {480, 260}, {}, true);
        EXPECT_TRUE(b->create());
        XbpZemBrowse::Register(b);
        // Each call makes a new window, so the member refers to that of the latest browse.
        window = std::make_shared<xb::DataObject>();
        window->setMember("ZemMaske", Value(maske));
        // Logs the second argument, as indices start at 0.
        window->setMember("ZemMskStd", Value(xb::makeBlock([this](xb::Args a) {
                              calls.push_back("ZemMskStd:" + xb::arg(a, 1).toStr());
                              return Value();
                          })));
        // Leaves "refresh:T" or "refresh:F" in calls, depending on the first argument.
        window->setMember("ZemRefreshTableBlock", Value(xb::makeBlock([this](xb::Args a) {
                              calls.push_back(std::string("refresh:") + (xb::arg(a, 0).toBool() ? "T" : "F"));
                              return Value();
                          })));
        b->m(TB::DialogObj) = Value(xb::ObjectRef(window));
        // Keeps the browse alive until TearDown even if the test drops its pointer.
        browses.push_back(b);
        drain();
        return b;
    }
    static std::vector<std::string> rows(const char* table, const std::vector<std::string>& fields)
    {
        return dicttest::records(path(table), fields);
    }
    // One string per change record, built from these four fields; a test can compare the whole
    // list.
    static std::vector<std::string> history()
    {
        return dicttest::records(path("DBCHANGE"), {"DBNAME", "AKTION", "CHANGES", "DATAREFNR"});
    }

    std::shared_ptr<xbp::XbpDialog> dialog;
    std::vector<std::shared_ptr<XbpZemBrowse>> browses;
    std::shared_ptr<xb::DataObject> window;
    // Calls in the order they arrived, across all windows of the test; browse() does not clear it.
    std::vector<std::string> calls;
    std::vector<std::string> texts;
    int copyAnswer = 1;
    int dependentAnswer = 1;
};

}  // namespace recordtest
