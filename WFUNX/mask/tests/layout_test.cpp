// The group layout: group boxes and their names, where labels, fields, check boxes, combo boxes and lookup
// buttons land and how the group and the cursor move on, the data links per control kind on a real table,
// guarded set-ups that fail, and a laid-out mask saved as a picture.
#include "WFUNX/mask/tests/layoutfixture.h"
#include "platform/macro/macro.h"
#include "platform/macro/registry.h"
#include "platform/value/text.h"
#include "platform/xbp/menu.h"

#include <QFileInfo>
#include <QPixmap>

namespace layouttest {
namespace {

using zem::GM;

std::string geometry(const xbp::PartRef& p)
{
    const auto pos = p->currentPos();
    const auto size = p->currentSize();
    return std::to_string(pos.x) + "," + std::to_string(pos.y) + " " + std::to_string(size.w) + "x" +
           std::to_string(size.h);
}
std::string num(const Value& v)
{
    std::ostringstream s;
    s << v.toNum();
    return s.str();
}

class Layout : public LayoutFixture {};

TEST_F(Layout, GroupWidthClipFrameCaptionNameAndMembers)
{
    auto d = window();
    struct Case {
        const char* what;
        Value x, lx, size;
        int width;
    } cases[] = {
        {"no size: the width as given", Value(), Value(), Value(), 780},
        {"size 600: 28 pixels stay free", Value(10), Value(), Value::array({Value(600), Value(400)}), 562},
        {"fits: kept", Value(10), Value(300), Value::array({Value(600), Value(400)}), 300},
        {"x 580: nothing left", Value(580), Value(), Value::array({Value(600), Value(400)}), 0},
    };
    for (const auto& c : cases) {
        zem::GroupArgs a;
        a.owner = Value(d->drawingArea());
        a.x = c.x;
        a.y = Value(10);
        a.lx = c.lx;
        a.ly = Value(100);
        a.size = c.size;
        auto g = zem::GrpStdOPen(a);
        EXPECT_EQ(g->currentSize().w, c.width) << c.what;
        EXPECT_EQ(g->currentPos().x, c.x.isNil() ? 10 : int(c.x.toNum())) << c.what;
    }

    zem::GroupArgs a;
    a.owner = Value(d->drawingArea());
    a.y = Value(10);
    a.ly = Value(100);
    a.titel = Value("Anschrift");
    auto framed = zem::GrpStdOPen(a);
    EXPECT_EQ(framed->type, xbe::st::GROUPBOX);
    EXPECT_EQ(framed->caption.toStr(), "Anschrift");
    EXPECT_EQ(framed->name(), 7) << "the mask window's part name";
    a.titel = Value("");
    a.rahmen = Value(false);
    auto plain = zem::GrpStdOPen(a);
    EXPECT_EQ(plain->type, xbe::st::TEXT);
    EXPECT_TRUE(plain->caption.isNil());
    EXPECT_EQ(num(plain->Proz_X) + " " + num(plain->Proz_y) + " " + plain->Ausrichtung.toStr() + " " +
                  num(plain->Offset_x) + " " + num(plain->Offset_Y) + " " + num(plain->ColStartPos) + " " +
                  num(plain->ColLenghtxt),
              "100 100 L 10 0 5 80");

    auto page = std::make_shared<xbp::XbpTabPage>();
    page->configure(d->drawingArea(), nullptr, {0, 0}, {600, 380});
    page->setName(42);
    ASSERT_TRUE(page->create());
    a.owner = Value(page);
    EXPECT_EQ(zem::GrpStdOPen(a)->name(), 42) << "a group on a tab page takes the page's name";

    // NewStat lists the group with its mask, making the registry record.
    EXPECT_EQ(zem::ZemMasken::find(Value("700M")), nullptr);
    auto g1 = group(d, 10, 100, "700M");
    auto g2 = group(d, 120, 100, "700M");
    auto rec = zem::ZemMasken::find(Value("700M"));
    ASSERT_NE(rec, nullptr);
    ASSERT_EQ(rec->get(zem::MK::ZemStats).arrayLen(), 2u);
    EXPECT_EQ(rec->get(zem::MK::ZemStats)[1].asObject(), g2);

    // A right click pops the group's menu up.
    auto menu = std::make_shared<xbp::XbpMenu>();
    menu->configure(d->drawingArea(), nullptr, {}, {});
    ASSERT_TRUE(menu->create());
    menu->addItem(Value::array({Value("Eintrag"), Value()}));
    a.owner = Value(d->drawingArea());
    a.zwobj = Value(menu);
    auto withMenu = zem::GrpStdOPen(a);
    withMenu->handleEvent(xbe::M_RbDown, Value::array({Value(5), Value(5)}), Value());
    EXPECT_TRUE(menu->isPoppedUp());
    menu->hide();
}

TEST_F(Layout, PlacementOfLabelsFieldsBoxesAndCombos)
{
    auto d = window();
    auto g = group(d);
    auto& c = *cursor;
    auto at = [](const auto& part) { return geometry(part); };

    // A label at the cursor: 8 characters are 52 wide, right-aligned, 20 high; the cursor goes on by 57.
    c.V_x = Value(5);
    c.V_y = Value(10);
    auto label = zem::GrpTxtPos(*g, {.titel = "Kunde : "});
    EXPECT_EQ(at(label), "5,10 52x20");
    EXPECT_EQ(label->options, xbe::so::VCENTER | xbe::so::RIGHT);
    EXPECT_EQ(label->caption.toStr(), "Kunde :") << "the caption is trimmed";
    EXPECT_EQ(num(c.V_x) + "," + num(c.V_y), "62,10");

    // The field follows at the cursor, 20 characters wide, and ends the row.
    auto name = zem::GrpFieldPos(*g, {.field = "KUNDEN->NAME"});
    ASSERT_TRUE(name);
    EXPECT_EQ(at(name), "62,10 130x20");
    EXPECT_EQ(name->m(GM::OrgField).toStr(), "KUNDEN->NAME");
    EXPECT_EQ(num(name->m(GM::LenGet)), "197");
    EXPECT_EQ(num(name->m(GM::SXpos)) + " " + num(name->m(GM::SYpos)), "130 20");
    EXPECT_EQ(name->align, xbe::so::LEFT);
    EXPECT_EQ(name->cargo.toStr(), "GET");
    EXPECT_EQ(name->name(), 7);
    EXPECT_EQ(num(c.V_x) + "," + num(c.V_y), "197,35");
    EXPECT_EQ(num(g->Offset_x) + "," + num(g->Offset_Y), "197,35");

    // A number is right-aligned; the length given for it sets the width.
    g->grpAlias = Value("KUNDEN");
    auto rabatt = zem::GrpFieldPos(*g, {.field = "RABATT", .x = 80, .len = 6});
    EXPECT_EQ(at(rabatt), "80,35 39x20");
    EXPECT_EQ(rabatt->align, xbe::so::RIGHT);
    EXPECT_EQ(rabatt->m(GM::OrgField).toStr(), "KUNDEN->RABATT");

    // Group methods with the group's own defaults: label at ColStartPos, 70 wide; field at ColLenghtxt.
    auto t2 = g->Grptxt({.titel = "Seit"});
    auto seit = g->GrpField({.field = "SEIT", .len = 10});
    EXPECT_EQ(at(t2), "5,60 70x20");
    EXPECT_EQ(at(seit), "80,60 65x20");
    EXPECT_EQ(num(g->Offset_Y), "85");

    // Without a cursor, or with one holding no number, the group's position serves.
    {
        cursor.reset();
        auto box = zem::GrpCBoxPos(*g, {.field = "AKTIV"});
        ASSERT_TRUE(box);
        EXPECT_EQ(at(box), "150,87 8x16") << "x from Offset_x, two pixels lower, FS[27] + 1 wide, FS[1] - 4 high";
        EXPECT_EQ(num(box->Ypos), "87");
        EXPECT_EQ(num(g->Offset_x) + "," + num(g->Offset_Y), "162.5,110");
        cursor = std::make_unique<zem::LayoutCursor>();
        cursor->V_x = Value("nein");
        cursor->V_y = Value(110);
        auto box2 = zem::GrpCBoxPos(*g, {.field = "SPERRE"});
        EXPECT_EQ(at(box2), "163,112 8x16");
        EXPECT_EQ(num(cursor->V_x) + "," + num(cursor->V_y), "175,135") << "written back";
    }

    // Combo box: the list drops below the row; the row is 8 pixels higher.
    auto& c2 = *cursor;
    c2.V_x = Value(80);
    auto land = zem::GrpComboBox(*g, {.field = "LAND", .comboArt = 1});
    ASSERT_TRUE(land);
    EXPECT_EQ(num(land->Xpos) + "," + num(land->Ypos) + " " + num(land->SXpos) + "x" + num(land->SYpos),
              "80,60 19.5x95");
    EXPECT_EQ(land->currentPos().y, 65);
    EXPECT_LT(land->widget()->height(), 40) << "the entry line stands at the top; the rest is the list's room";
    EXPECT_EQ(land->widget()->geometry().top(), land->widget()->parentWidget()->height() - (65 + 95));
    EXPECT_EQ(num(land->OrgSize[0]) + "x" + num(land->OrgSize[1]) + " at " + num(land->OrgPos[0]) + "," +
                  num(land->OrgPos[1]),
              "19.5x20 at 80,135");
    EXPECT_EQ(num(land->LenGet), "104.5");
    EXPECT_EQ(land->cargo.toStr(), "COMBO");
    EXPECT_EQ(land->getItem(2), "A-1 - Österreich Zone 1");
    EXPECT_EQ(num(c2.V_y), "168") << "135 + 25 + 8";

    // Row functions move the cursor only; NewRow moves the group and the cursor.
    zem::GrpNewLine();
    EXPECT_EQ(num(c2.V_y), "193");
    zem::GrpNewLine(Value(0));
    zem::GrpTxtNewLine(Value(2));
    EXPECT_EQ(num(c2.V_y), "237");
    zem::GrpNewLine(Value(-1));
    EXPECT_EQ(num(c2.V_y), "212");
    EXPECT_EQ(num(g->Offset_Y), "168");
    EXPECT_EQ(zem::CalcGrpTxtNewLine(Value(2)), 44);
    g->NewRow(Value(2));
    EXPECT_EQ(num(g->Offset_Y) + " " + num(c2.V_y), "218 262");
}

TEST_F(Layout, LookupButtonsShiftTheRow)
{
    auto d = window();
    auto g = group(d);
    static int calls = 0;
    calls = 0;
    xb::registerFunction("LAYOUTLOOKUP", [](xb::Args) {
        ++calls;
        return Value(true);
    });
    cursor->V_x = Value(80);
    cursor->V_y = Value(10);
    auto f = zem::GrpFieldPos(*g, {.field = "KUNDEN->NAME", .help = " layoutLookup "});
    ASSERT_TRUE(f);
    auto button = zem::XbpGet::of(Value(f))->m(GM::HelpButton);
    auto b = std::dynamic_pointer_cast<xbp::XbpPushButton>(button.asObject());
    ASSERT_TRUE(b);
    // The row ended at 80 + 130 + 5 = 215; the button stands at 220 and the group goes on by its width + 15.
    EXPECT_EQ(b->currentPos().x, 220);
    EXPECT_EQ(b->currentPos().y, 10);
    EXPECT_TRUE(b->autoSize) << "the group's button sizes itself to its picture";
    EXPECT_EQ(b->toolTipText(), "Suchen  ALT+S");
    EXPECT_EQ(num(g->Offset_x), std::to_string(215 + b->currentSize().w + 15));
    EXPECT_EQ(num(cursor->V_x), num(g->Offset_x)) << "the position function writes the group's x back";
    EXPECT_EQ(f->m(GM::HelpFunc).asBlock()->text(), "{|L_b, L_b2, L_b3, L_b4| layoutLookup(L_b, L_b2, L_b3, L_b4) }");
    xb::evalBlockWith(f->m(GM::HelpFunc), Value(f));
    EXPECT_EQ(calls, 1);

    // The free function: beside the field at the cursor's x + 5; cursor and group move on.
    auto plain = zem::GrpFieldPos(*g, {.field = "KUNDEN->LAND", .x = 80, .len = 3});
    const double groupX = g->Offset_x.toNum();
    cursor->V_x = Value(300);
    auto b2 = zem::GrpHelpPB(plain);
    ASSERT_TRUE(b2);
    EXPECT_EQ(b2->currentPos().x, 305);
    EXPECT_EQ(b2->currentPos().y, 35);
    EXPECT_EQ(b2->currentSize(), (xbp::XbSize{20, 20})) << "the function's button has the field's height";
    EXPECT_EQ(num(cursor->V_x), std::to_string(300 + b2->currentSize().w + 15));
    EXPECT_EQ(g->Offset_x.toNum(), groupX + b2->currentSize().w + 15);
    EXPECT_EQ(plain->m(GM::HelpButton).asObject(), b2);
}

TEST_F(Layout, DataLinksReadAndWriteTheTable)
{
    auto d = window();
    auto g = group(d);
    g->grpAlias = Value("KUNDEN");
    auto link = [](const xbp::PartRef& p) { return std::dynamic_pointer_cast<xbp::XbpDataPart>(p)->dataLink; };
    auto read = [&](const xbp::PartRef& p) { return xb::evalBlock(link(p)); };
    auto write = [&](const xbp::PartRef& p, Value v) { xb::evalBlockWith(link(p), std::move(v)); };

    // Text: stored trimmed. Number, date, memo: as given.
    auto name = g->GrpField({.field = "NAME"});
    EXPECT_EQ(read(name).toStr(), std::string("Dorn") + std::string(16, ' '));
    write(name, Value("  Berg  "));
    EXPECT_EQ(field("NAME"), std::string("Berg") + std::string(16, ' '));
    auto rabatt = g->GrpField({.field = "RABATT", .len = 6});
    write(rabatt, Value(7.25));
    EXPECT_EQ(read(rabatt).toNum(), 7.25);
    auto seit = g->GrpField({.field = "SEIT", .len = 10});
    EXPECT_EQ(read(seit).asDate(), xb::Date::fromYmd(2024, 3, 15));
    auto notiz = g->GrpField({.field = "NOTIZ", .len = 40});
    EXPECT_EQ(std::string(xb::rtrim(notiz->m(GM::value).toStr())), "Erste Zeile");
    EXPECT_FALSE(notiz->m(GM::value).isMemo()) << "edited as plain text";
    write(notiz, Value(" Zweite Zeile "));
    EXPECT_EQ(field("NOTIZ"), "Zweite Zeile");
    // No field: blanks of the length, stored nowhere.
    auto none = g->GrpField({});
    ASSERT_TRUE(none);
    EXPECT_EQ(none->currentSize().w, 65);
    EXPECT_EQ(read(none).toStr(), std::string(10, ' '));
    // The edit field holds what the link read when it was made.
    EXPECT_EQ(std::string(xb::rtrim(name->m(GM::value).toStr())), "Dorn");

    // Check boxes: a logical as is; a text ticked for "J" and "X", stored "J" / "N".
    auto aktiv = g->GrpCbox({.field = "AKTIV"});
    EXPECT_TRUE(read(aktiv).toBool());
    write(aktiv, Value(false));
    EXPECT_EQ(field("AKTIV"), ".F.");
    auto sperre = g->GrpCbox({.field = "SPERRE"});
    EXPECT_EQ(sperre->cargo.toStr(), "X");
    struct BoxCase {
        const char* stored;
        bool ticked;
    } boxes[] = {{"X", true}, {"J", true}, {"N", false}, {" ", false}};
    for (const auto& c : boxes) {
        dbe::DbSelectArea("KUNDEN");
        dbe::FieldPut("SPERRE", Value(c.stored));
        EXPECT_EQ(read(sperre).toBool(), c.ticked) << c.stored;
    }
    write(sperre, Value(true));
    EXPECT_EQ(field("SPERRE"), "J");
    write(sperre, Value(false));
    EXPECT_EQ(field("SPERRE"), "N");

    // Combo boxes: kind 4 over a number, a code list item (a code may hold "-"), other texts up to the
    // first "-", the operators whole, no-trim whole.
    auto stufe = g->GrpCombobox({.field = "STUFE", .comboArt = 4});
    EXPECT_EQ(read(stufe).toStr(), "2");
    write(stufe, Value("0"));
    EXPECT_EQ(field("STUFE"), std::to_string(0.0));
    struct ComboCase {
        const char* what;
        zem::ComboArgs args;
        const char* chosen;
        const char* stored;
    } combos[] = {
        {"country code", {.field = "LAND", .comboArt = 1}, "D  - Deutschland", "D"},
        {"a code holding \"-\"", {.field = "LAND", .comboArt = 1}, "A-1 - Österreich Zone 1", "A-1"},
        {"a plain text up to its \"-\"", {.field = "OPER", .vorgabe = texts({"X-Y"})}, "X-Y", "X"},
        {"kind 8 operator", {.field = "OPER", .comboArt = 8}, ">= grösser gleich ", ">= grösser gleich"},
        {"no-trim: whole", {.field = "OPER", .comboArt = 5, .noTrim = true}, "UPS - Paketdienst", "UPS - Paketdienst"},
    };
    for (const auto& c : combos) {
        auto combo = g->GrpCombobox(c.args);
        ASSERT_TRUE(combo) << c.what;
        write(combo, Value(c.chosen));
        EXPECT_EQ(xb::rtrim(field(c.args.field.asStr().c_str())), c.stored) << c.what;
    }
    auto ops = g->GrpCombobox({.field = "OPER", .comboArt = 8});
    EXPECT_EQ(ops->numItems(), 9);
    EXPECT_EQ(ops->getItem(6), ">= grösser gleich ");
    EXPECT_EQ(g->GrpCombobox({.field = "LAND", .comboArt = 9})->numItems(), 0);
    EXPECT_EQ(g->GrpCombobox({.field = "LAND", .comboArt = 2})->getItem(2), "S");

    // The combo box writes what the user chose through GetData.
    auto land = g->GrpCombobox({.field = "LAND", .comboArt = 1});
    land->setCurrentItem(2);
    land->GetData();
    EXPECT_EQ(field("LAND"), "A-1");
}

TEST_F(Layout, FailedSetUpsLeaveThePosition)
{
    auto d = window();
    auto g = group(d);
    cursor->V_x = Value(80);
    cursor->V_y = Value(10);
    auto before = [&] { return num(g->Offset_x) + "," + num(g->Offset_Y); };

    // A field that does not exist: the edit field and combo box are not made (their length comes from
    // the field); the check box is made first and stays uncreated.
    EXPECT_FALSE(zem::GrpFieldPos(*g, {.field = "KUNDEN->GIBTESNICHT"}));
    auto box = zem::GrpCBoxPos(*g, {.field = "KUNDEN->GIBTESNICHT"});
    ASSERT_TRUE(box);
    EXPECT_FALSE(box->isCreated());
    EXPECT_FALSE(zem::GrpComboBox(*g, {.field = "KUNDEN->GIBTESNICHT", .comboArt = 1}));
    EXPECT_TRUE(shown.empty()) << "only an administrator sees the error";
    EXPECT_EQ(before(), "10,0") << "the group did not move";
    EXPECT_EQ(num(cursor->V_x) + "," + num(cursor->V_y), "10,0") << "the cursor holds the group's position";

    // An unknown function name: the field is made but not created, and the row does not end.
    for (zem::FieldArgs a : {zem::FieldArgs{.field = "KUNDEN->NAME", .help = "NICHTDA"},
                             zem::FieldArgs{.field = "KUNDEN->NAME", .valid = "NICHTDA"},
                             zem::FieldArgs{.field = "KUNDEN->NAME", .pre = "NICHTDA"},
                             zem::FieldArgs{.field = "KUNDEN->NAME", .func = "NICHTDA"}}) {
        a.x = Value(80);
        a.y = Value(10);
        auto f = zem::GrpFieldPos(*g, a);
        ASSERT_TRUE(f);
        EXPECT_FALSE(f->isCreated());
        EXPECT_EQ(before(), "80,10");
    }
    auto badMark = zem::GrpComboBox(*g, {.field = "KUNDEN->LAND", .x = 80, .y = 10, .comboArt = 1, .mark = "NICHTDA"});
    ASSERT_TRUE(badMark);
    EXPECT_EQ(before(), "80,10");

    // A combo box of empty kind without a list: made with its link, the row does not end.
    auto noList = zem::GrpComboBox(*g, {.field = "KUNDEN->LAND", .x = 80, .y = 10});
    ASSERT_TRUE(noList);
    EXPECT_TRUE(noList->isCreated());
    EXPECT_TRUE(noList->dataLink.isBlock());
    EXPECT_EQ(before(), "80,10");

    // Registered names are taken: valid and pre-validation get blocks calling them with the field.
    static std::vector<std::string> seen;
    seen.clear();
    xb::registerFunction("LAYOUTVALID", [](xb::Args a) {
        seen.push_back(zem::XbpGet::of(a[0]) ? "field" : "other");
        return Value(true);
    });
    auto ok = zem::GrpFieldPos(*g, {.field = "KUNDEN->NAME", .valid = "LayoutValid", .pre = "LayoutValid"});
    ASSERT_TRUE(ok && ok->isCreated());
    xb::evalBlockWith(ok->m(GM::postBlock), Value(ok));
    xb::evalBlockWith(ok->m(GM::preBlock), Value(ok));
    EXPECT_EQ(seen, (std::vector<std::string>{"field", "field"}));
    EXPECT_EQ(before(), "215,35");
}

TEST_F(Layout, LabelsOfDispTExt)
{
    auto d = window();
    auto g = group(d, 30, 200);
    // Without a size the label sizes itself and leaves SXpos / SYpos empty; without a position it stands at
    // the group's own position, x + 10. The caption is trimmed; options default to left.
    auto own = g->DispTExt(Value("  Hinweis  "));
    EXPECT_EQ(own->caption.toStr(), "Hinweis");
    EXPECT_TRUE(own->autoSize);
    EXPECT_TRUE(own->SXpos.isNil() && own->SYpos.isNil());
    EXPECT_EQ(num(own->Xpos) + "," + num(own->Ypos), "20,30");
    EXPECT_EQ(own->currentPos(), (xbp::XbPoint{20, 30}));
    EXPECT_EQ(own->options, xbe::so::VCENTER | xbe::so::LEFT);
    EXPECT_GT(own->currentSize().w, 0);
    // An empty caption is one blank; "B" breaks words; the size given is recorded.
    auto blank = g->DispTExt(Value(""), Value::array({Value(5), Value(40)}), Value::array({Value(100), Value(40)}),
                             Value("B"), Value("W"));
    EXPECT_EQ(blank->caption.toStr(), " ");
    EXPECT_EQ(blank->options, xbe::so::VCENTER | xbe::so::WORDBREAK);
    EXPECT_EQ(num(blank->SXpos) + "x" + num(blank->SYpos), "100x40");
    EXPECT_FALSE(blank->autoSize);
    EXPECT_EQ(geometry(blank), "5,40 100x40");
    // A stored text gets {position, label}.
    auto block = xb::compileText("{|g| g:DispTExt('Satz', {5, 70}, {60, 20}, 'R')}");
    ASSERT_TRUE(block.ok());
    const Value r = xb::evalBlockWith(block.block, Value(g));
    ASSERT_TRUE(r.isArray());
    EXPECT_EQ(num(r[0][0]) + "," + num(r[0][1]), "5,70");
    auto label = zem::XbpGetText::of(r[1]);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->options, xbe::so::VCENTER | xbe::so::RIGHT);
    EXPECT_EQ(label->parent(), g);
}

TEST_F(Layout, StoredTextsLayOutThroughTheRegisteredNames)
{
    zem::registerLayoutFunctions();
    auto d = window();
    auto g = group(d);
    Value grp(g);
    auto block = xb::compileText("{|g| GrpTxtPos(g, 'Name', 5, 10), GrpFieldPos(g, 'KUNDEN->NAME'), "
                                 "GrpNewLine(), g:Grptxt('Land'), g:GrpCombobox('KUNDEN->LAND', , , , , , , , , 1), "
                                 "CalcGrpTxtNewLine(3)}");
    ASSERT_TRUE(block.ok());
    EXPECT_EQ(xb::evalBlockWith(block.block, grp).toNum(), 66);
    EXPECT_EQ(num(cursor->V_x) + "," + num(cursor->V_y), "171,60") << "the group's methods leave the cursor";
    EXPECT_EQ(num(g->Offset_Y), "68") << "the combo ended the row the method began at the group's 35";
}

TEST_F(Layout, LaidOutMaskAsPicture)
{
    // Characters as wide as the login measures them in the user's font.
    zem::ZemDef().setFs(zem::fs::PixelsPerChar, Value(10));
    auto d = window("700M", {640, 330});
    auto g = group(d, 150, 150);
    g->caption = Value("Kunde");
    g->refresh();
    auto& c = *cursor;
    xb::registerFunction("LAYOUTLOOKUP", [](xb::Args) { return Value(true); });
    c.V_y = Value(10);
    zem::GrpTxtPos(*g, {.titel = "Name : ", .x = 5});
    zem::GrpFieldPos(*g, {.field = "KUNDEN->NAME", .help = "LayoutLookup"});
    zem::GrpTxtPos(*g, {.titel = "Rabatt : ", .x = 5});
    zem::GrpFieldPos(*g, {.field = "KUNDEN->RABATT", .len = 6});
    zem::GrpTxtPos(*g, {.titel = "Aktiv : ", .x = 5});
    zem::GrpCBoxPos(*g, {.field = "KUNDEN->AKTIV"});
    zem::GrpTxtPos(*g, {.titel = "Land : ", .x = 5});
    zem::GrpComboBox(*g, {.field = "KUNDEN->LAND", .lx = 200, .comboArt = 1});
    auto g2 = group(d, 10, 130);
    g2->caption = Value("Bemerkung");
    g2->refresh();
    g2->Grptxt({.titel = "Seit : ", .y = 70});
    g2->GrpField({.field = "KUNDEN->SEIT", .len = 10});
    g2->Grptxt({.titel = "Notiz : "});
    g2->GrpField({.field = "KUNDEN->NOTIZ", .len = 45});
    // The fields show the record, as a mask's read does.
    for (const auto& grp : {g, g2})
        for (const auto& c : grp->childList()) {
            Value ignored;
            c->callMethod("setData", {}, ignored);
        }
    d->widget()->show();
    drain();
    QPixmap shot = d->widget()->grab();
    const QString path = (QString(MASK_GALLERY_DIR) + QStringLiteral("/mask_group_layout.png"));
    ASSERT_TRUE(shot.save(path));
    EXPECT_GT(QFileInfo(path).size(), 1000);
}

}  // namespace
}  // namespace layouttest
