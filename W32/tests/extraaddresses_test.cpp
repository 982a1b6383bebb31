// The invoice and delivery addresses of an address, driven by keys and clicks: opened from the address
// list and from a document list (with and without its address work area), per kind; a new row's fields;
// the customer's address copied by number; linking and unlinking into the document (also with the document
// held by another workstation); the delete of a linked and of an unlinked extra address.
#include "W32/addresses/extraaddresses.h"
#include "W32/tests/addresssublists.h"
#include "W32/tests/demorefs.h"
#include "WFUNX/browse/browsemask.h"
#include "WFUNX/browse/columns.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/rights.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/testsupport/heldelsewhere.h"
#include "platform/xbp/appevent.h"
#include "platform/xbp/controls.h"

#include <algorithm>
#include <functional>

namespace {

using xb::Value;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;
using Rows = std::vector<std::string>;

constexpr const char* kUnlinkTip = "Adressverknüpfung löschen";

class ExtraAddresses : public w32test::AddressSublists {
protected:
    void SetUp() override
    {
        AddressSublists::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(zem::NeUse(Value("AzAdr")));
        const std::string extra = dbe::Alias();
        invoice = add(extra, kMueller, 'R', "Rechnung Müller");
        delivery = add(extra, kMueller, 'L', "Lager Müller");
        add(extra, kSchaefer, 'R', "Rechnung Schäfer");
        zem::NeUse(Value(), Value(extra));
    }
    static std::string add(const std::string& alias, const char* owner, char kind, const char* name)
    {
        addRow(alias, {{"DATAREFNRK", Value(std::string(owner) + kind)}, {"NAME", Value(name)}});
        return xb::trimBlanks(dbe::areaByAlias(alias)->fieldGet(dbe::areaByAlias(alias)->fieldPos("DATAREFNR")).toStr());
    }

    // The document list "551" over the installed header table (one invoice of Müller), with the
    // address table filed in slot 27 standing on Weiß when slot27; its window and browse number.
    void openDocumentList(const char* mask, bool slot27)
    {
        headerPath = zem::GenFname("WRECH");
        ASSERT_TRUE(zem::NeUse(Value("WRECH")));
        header = dbe::Alias();
        addRow(header, {{"DATAREFNR", Value("0000009001")}, {"RECHNUNG", Value("000042")},
                        {"DATAREFNRK", Value(kMueller)}});
        const int browseNr = std::atoi(mask);
        if (slot27) {
            ASSERT_TRUE(zem::NeUse(Value("Adressen")));
            addresses = dbe::Alias();
            dbe::WorkArea* adr = dbe::areaByAlias(addresses);
            for (adr->goTop(); !adr->eof() && xb::trimBlanks(adr->fieldGet(adr->fieldPos("DATAREFNR")).toStr()) != kWeiss;)
                adr->skip();
            zem::MskAliasAdd(Value(browseNr), Value(addresses), Value(zem::slot::Adressen));
        }
        zem::GuiOpen o;
        o.titel = Value("Rechnungen");
        o.task = Value(false);
        o.disp = Value(true);
        o.profil = Value(mask);
        auto list = zem::GuiStdOPen(o);
        list->cargo = Value::array({Value(1.0), Value(1.0), Value(header)});
        zem::ZemMskNew(*list, Value(zem::listwin::controllerOver(list)), Value(), Value("KLMNS"));
        list->show();
        settle();
    }
    std::string headerField(const char* name) const
    {
        dbe::WorkArea* wa = dbe::areaByAlias(header);
        wa->goTo(wa->recNo());
        return xb::trimBlanks(wa->fieldGet(wa->fieldPos(name)).toStr());
    }
    static xbp::PartRef unlinkButton(const std::string& list)
    {
        return xbp::partFromValue(zem::listwin::barControl(Value(browseOf(list)), kUnlinkTip));
    }
    // The list's cursor moved by keys onto the row with that name.
    static void moveToRow(const std::string& list, const std::string& name)
    {
        auto b = browseOf(list);
        ASSERT_TRUE(b);
        press(b, Qt::Key_PageUp, Qt::ControlModifier);
        for (int i = 0; i < 10 && stored(list, "NAME") != name; ++i)
            press(b, Qt::Key_Down);
        ASSERT_EQ(stored(list, "NAME"), name);
    }
    void closeAll(const std::string& list)
    {
        if (auto m = window((list + "M").c_str()); m && m->isVisible())
            press(xbp::appFocus(), Qt::Key_Escape);
        if (window(list.c_str()))
            press(browseOf(list), Qt::Key_Escape);
        ASSERT_FALSE(window(list.c_str()));
    }

    std::string invoice, delivery;  // Müller's extra addresses
    std::string header, addresses, headerPath;
};

// Each parent and kind: the list's name, title and record mask, the rows of its owner key only, the new
// row's fields (a copy of the address, of the document list's address or of nothing), and choosing and
// unlinking only under a document list.
TEST_F(ExtraAddresses, ScopeTitleAndNewRowsPerParentAndKind)
{
    struct Parent {
        const char* what;
        const char* mask;
        bool document;
        bool slot27;
        const char* copiedName;  // the new row's NAME
    };
    const Parent parents[] = {
        {"address list", "2000", false, false, "Buchhandlung Müller & Söhne"},
        {"document list with its addresses", "551", true, true, "Weiß"},
        {"document list without them", "554", true, false, ""},
    };
    const struct {
        const char* given;
        char kind;
        const char* title;
        const char* own;
        const char* other;
    } kinds[] = {{"R", 'R', "Rechnungsanschriften", "Rechnung Müller", "Lager Müller"},
                 {"L", 'L', "Lieferanschriften", "Lager Müller", "Rechnung Müller"},
                 {" ", 'R', "Rechnungsanschriften", "Rechnung Müller", "Lager Müller"}};
    for (const Parent& p : parents) {
        SCOPED_TRACE(p.what);
        if (p.document) {
            openDocumentList(p.mask, p.slot27);
        } else {
            openAddresses();
            moveTo(kMueller);
        }
        for (const auto& k : kinds) {
            SCOPED_TRACE(std::string("kind \"") + k.given + "\"");
            const std::string list = std::string(p.mask) + "_ADR_" + k.given;
            w32::addresses::AdrRadr(Value(p.mask), Value(k.given), p.document ? Value(std::atoi(p.mask)) : Value());
            settle();
            auto w = window(list.c_str());
            ASSERT_TRUE(w && w->isVisible());
            EXPECT_EQ(w->getTitle(), k.title);
            EXPECT_EQ(w->owner(), window(p.mask));
            EXPECT_EQ(browseOf(list)->proNr(), 2001);
            EXPECT_EQ(browseOf(list)->m(zem::TB::TBRights).toStr(), zem::GetKeyRights("7020107"));
            const std::string key = std::string(kMueller) + k.kind;
            for (const std::string& owner : shownRows(list, "DATAREFNRK"))
                EXPECT_EQ(owner, key);
            const Rows names = shownRows(list, "NAME");
            EXPECT_NE(std::find(names.begin(), names.end(), k.own), names.end());
            EXPECT_EQ(std::find(names.begin(), names.end(), k.other), names.end());
            EXPECT_EQ(bool(unlinkButton(list)), p.document);
            EXPECT_EQ(w->m(zem::ZM::ZemSelectFunc).isBlock(), p.document);

            press(browseOf(list), Qt::Key_N, Qt::AltModifier);
            auto mask = window((list + "M").c_str());
            ASSERT_TRUE(mask && mask->isVisible());
            EXPECT_EQ(mask->getTitle(), std::string("Maske ") + k.title);
            EXPECT_EQ(xbp::appFocus(), fieldIn(list + "M", "KUNR"));
            EXPECT_EQ(stored(list, "DATAREFNRK"), key);
            EXPECT_EQ(stored(list, "NAME"), p.copiedName);
            EXPECT_EQ(stored(list, "KUNR"), "");
            closeAll(list);
        }
        if (p.document) {
            zem::NeUse(Value(), Value(header));
            if (!addresses.empty())
                zem::NeUse(Value(), Value(addresses));
            addresses.clear();
        } else {
            press(browseOf("2000"), Qt::Key_Escape);
        }
    }
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// The record mask's rows, and the list following the address list.
TEST_F(ExtraAddresses, TheMaskRowsAndTheListFollowingTheAddress)
{
    openAddresses();
    moveTo(kMueller);
    ASSERT_TRUE(chooseMenu(window("2000"), "Aktionen", "Rechnungsanschriften"));
    const std::string list = "2000_ADR_R";
    ASSERT_TRUE(window(list.c_str()));
    EXPECT_EQ(shownRows(list, "NAME"), Rows{"Rechnung Müller"});
    moveTo(kSchaefer);
    EXPECT_EQ(shownRows(list, "NAME"), Rows{"Rechnung Schäfer"});
    press(browseOf(list), Qt::Key_Return);
    auto mask = window("2000_ADR_RM");
    ASSERT_TRUE(mask && mask->isVisible());
    EXPECT_EQ(w32test::rowTexts(*mask->drawingArea(), aliasOf(list)),
              (Rows{"Kunden-Nr. :|KUNR:5:", "Anrede :|ANREDE:30:", "Vorname :|VORNAME:30:", "Nachname :|NAME:40:",
                    "Bezeichnung   :|ZUSATZ:30:", "Bezeichnung II :|ZUSATZII:30:", "Strasse :|STRASSE:30:",
                    "PLZ :|PLZ:8:", "Ort :|ORT:30:", "Land :|<LCODE>", "", "Telex :|TELEX:25:",
                    "Telefax :|TELEFAX:25:", "Funktelefon :|TELEFON_A:25:", "Telefon 2 :|TELEFON_2:25:",
                    "Telefon :|TELEFON:25:", "", "E-Mail :|EMAIL:50:", "WWW :|WWW:50:", "", "Bemerkung :|BEMERK:50:"}));
    EXPECT_EQ(xbp::appFocus(), fieldIn("2000_ADR_RM", "KUNR"));
    savePicture("2000_ADR_RM", "addresses_extra_mask");
    press(xbp::appFocus(), Qt::Key_Escape);
    window(list.c_str())->setSize({700, 300});
    settle();
    savePicture(list, "addresses_extra_list");
    ASSERT_TRUE(chooseMenu(window("2000"), "Aktionen", "Lieferanschriften"));
    EXPECT_TRUE(window("2000_ADR_L"));
    press(browseOf("2000"), Qt::Key_Escape);
    EXPECT_FALSE(window(list.c_str())) << "closed with the address list";
    EXPECT_FALSE(window("2000_ADR_L"));
    for (const char* name : {"AdrRadr", "AdrAdrM", "AdrcopyZAdr", "AdrRUeadr", "AdrDeleadr"})
        EXPECT_TRUE(xb::isFunctionRegistered(name)) << name;
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// A customer number typed into "Kunden-Nr. :" copies that customer's address and leaves the field
// empty; an unknown number keeps the focus without a word; an extra address locked elsewhere stays.
TEST_F(ExtraAddresses, ACustomerNumberCopiesTheCustomersAddress)
{
    openAddresses();
    moveTo(kMueller);
    w32::addresses::AdrRadr(Value("2000"), Value("L"));
    settle();
    const std::string list = "2000_ADR_L", mask = "2000_ADR_LM";
    moveToRow(list, "Lager Müller");
    press(browseOf(list), Qt::Key_Return);
    ASSERT_TRUE(window(mask.c_str()));
    EXPECT_FALSE(typeInto(fieldIn(mask, "KUNR"), "99999")) << "an unknown number keeps the focus";
    EXPECT_EQ(stored(list, "NAME"), "Lager Müller");
    EXPECT_TRUE(shown.empty()) << "without a message";

    EXPECT_TRUE(typeInto(fieldIn(mask, "KUNR"), "20000"));
    EXPECT_EQ(stored(list, "NAME"), "Weiß");
    EXPECT_EQ(stored(list, "VORNAME"), "Hannelore");
    EXPECT_EQ(stored(list, "STRASSE"), "Goethestraße 7");
    EXPECT_EQ(stored(list, "ORT"), "Leipzig");
    EXPECT_EQ(stored(list, "KUNR"), "");
    EXPECT_EQ(stored(list, "DATAREFNRK"), std::string(kMueller) + "L") << "the owner key stays";
    EXPECT_EQ(xb::trimBlanks(fieldIn(mask, "NAME")->editBuffer()), "Weiß") << "the mask reads it again";
    EXPECT_EQ(xb::trimBlanks(fieldIn(mask, "KUNR")->editBuffer()), "");
    EXPECT_EQ(shownRows(list, "NAME"), Rows{"Weiß"}) << "the list shows it";
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);

    {
        oxa::test::HeldElsewhere other(areaOf(list)->path(), areaOf(list)->recNo());
        ASSERT_TRUE(other.held());
        EXPECT_TRUE(typeInto(fieldIn(mask, "KUNR"), "10000"));
    }
    EXPECT_EQ(shown, std::vector<int>{102});
    EXPECT_EQ(stored(list, "NAME"), "Weiß") << "unchanged";
    closeAll(list);
}

// From a document list: choosing a delivery address links it and closes the list, choosing an invoice
// address links that; the button unlinks and keeps the list open. The document held by another
// workstation: 102, then 2609 or 2610, and the document stays as it was.
TEST_F(ExtraAddresses, LinkingAndUnlinkingFromADocumentList)
{
    openDocumentList("551", true);
    const struct {
        const char* kind;
        const char* row;
        const std::string& ref;
        const char* field;
        const char* other;
    } cases[] = {{"L", "Lager Müller", delivery, "DATAREFNR1", "DATAREFNR2"},
                 {"R", "Rechnung Müller", invoice, "DATAREFNR2", "DATAREFNR1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string list = std::string("551_ADR_") + c.kind;
        const std::string before = headerField(c.other);
        w32::addresses::AdrRadr(Value("551"), Value(c.kind), Value(551));
        settle();
        moveToRow(list, c.row);
        press(browseOf(list), Qt::Key_Return);
        EXPECT_EQ(headerField(c.field), c.ref);
        EXPECT_EQ(headerField(c.other), before);
        EXPECT_FALSE(window(list.c_str())) << "the choice closes the list";
    }
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);

    w32::addresses::AdrRadr(Value("551"), Value("R"), Value(551));
    settle();
    auto b = browseOf("551_ADR_R");
    window("551_ADR_R")->setSize({700, 300});
    settle();
    savePicture("551_ADR_R", "addresses_extra_document_list");
    {
        oxa::test::HeldElsewhere other(headerPath, 1);
        ASSERT_TRUE(other.held());
        moveToRow("551_ADR_R", "Rechnung Müller");
        press(b, Qt::Key_Return);
        EXPECT_EQ(shown, (std::vector<int>{102, w32::addresses::kLinkRefused}));
        EXPECT_TRUE(window("551_ADR_R")) << "the list stays open";
        shown.clear();
        click(unlinkButton("551_ADR_R"));
        EXPECT_EQ(shown, (std::vector<int>{102, w32::addresses::kUnlinkRefused}));
        EXPECT_EQ(headerField("DATAREFNR2"), invoice) << "unchanged";
    }
    shown.clear();
    click(unlinkButton("551_ADR_R"));
    EXPECT_EQ(headerField("DATAREFNR2"), "");
    EXPECT_EQ(headerField("DATAREFNR1"), delivery);
    EXPECT_TRUE(window("551_ADR_R")) << "unlinking keeps the list open";
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
    closeAll("551_ADR_R");
}

// The document list's row is read again after a link: what another station stored in the header since the
// list showed it appears with the link.
TEST_F(ExtraAddresses, LinkingRefreshesTheDocumentListsRow)
{
    openDocumentList("551", true);
    zem::TbNewArgs t;
    t.tbProNr = Value(551);
    t.alias = Value(header);
    t.file = Value("WRECH");
    auto docs = zem::XbpZemBrowse::of(zem::ZemTbNew(*window("551"), t));
    ASSERT_TRUE(docs);
    docs->TBShowAtStart();
    settle();
    int remark = 0;
    for (int c = 1; c <= docs->colCount(); ++c)
        if (auto zc = std::dynamic_pointer_cast<zem::XbpZemColumn>(docs->getColumn(c));
            zc && xb::upperAscii(xb::trimBlanks(zc->orgItem.toStr())) == "RECHTEXT")
            remark = c;
    ASSERT_GT(remark, 0);
    EXPECT_EQ(shownIn(*docs, remark), Rows{});
    {
        // Another station's remark: the list still shows the row as it read it.
        ASSERT_TRUE(zem::NeUse(Value("WRECH"), Value("OTHER")));
        storeField(dbe::areaByAlias("OTHER"), "RECHTEXT", Value("Abholung"));
        zem::NeUse(Value(), Value("OTHER"));
    }
    EXPECT_EQ(shownIn(*docs, remark), Rows{});
    w32::addresses::AdrRadr(Value("551"), Value("R"), Value(551));
    settle();
    moveToRow("551_ADR_R", "Rechnung Müller");
    press(browseOf("551_ADR_R"), Qt::Key_Return);
    EXPECT_EQ(headerField("DATAREFNR2"), invoice);
    EXPECT_EQ(shownIn(*docs, remark), Rows{"Abholung"}) << "the row read again";
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
}

// An extra address a document links is not deleted (2682 names the document); an unlinked one is.
TEST_F(ExtraAddresses, ALinkedExtraAddressIsNotDeleted)
{
    openDocumentList("551", false);
    addRow(header, {{"DATAREFNR", Value("0000009002")}, {"RECHNUNG", Value("000043")},
                    {"DATAREFNRK", Value(kSchaefer)}, {"DATAREFNR2", Value(invoice)}});
    openAddresses();
    moveTo(kMueller);
    w32::addresses::AdrRadr(Value("2000"), Value("R"));
    settle();
    const std::string list = "2000_ADR_R";
    moveToRow(list, "Rechnung Müller");
    press(browseOf(list), Qt::Key_L, Qt::AltModifier);
    EXPECT_EQ(shown, std::vector<int>{w32::addresses::kStillLinked});
    EXPECT_EQ(shownRows(list, "NAME"), Rows{"Rechnung Müller"});
    EXPECT_EQ(w32::addresses::linkingDocument(invoice), "Rechnung 000043");

    w32::addresses::AdrRadr(Value("2000"), Value("L"));
    settle();
    shown.clear();
    moveToRow("2000_ADR_L", "Lager Müller");
    press(browseOf("2000_ADR_L"), Qt::Key_L, Qt::AltModifier);
    EXPECT_EQ(shown, std::vector<int>{115}) << "the usual question only";
    EXPECT_EQ(shownRows("2000_ADR_L", "NAME"), Rows{});
    closeAll("2000_ADR_L");
    closeAll(list);
}

}  // namespace
