// The controls gallery: a mask with edit fields of every type bound to a table record, the price field
// focused, as controls_edit_fields.png.
#include "WFUNX/controls/tests/formfixture.h"
#include "WFUNX/controls/tests/gallery.h"

namespace formtest {
namespace {

class EditFieldGallery : public FormFixture {};

TEST_F(EditFieldGallery, MaskWithEditFieldsOfEveryType)
{
    auto d = makeMask("ARTMASKE", {420, 260});
    auto area = d->drawingArea();
    // A null picture leaves the field without a format of its own; only the price names one.
    struct Row {
        const char* label;
        const char* field;
        const char* picture;
    } rows[] = {{"Bezeichnung :", "NAME", nullptr},
                {"Preis :", "PREIS", "@Z 9,999,999.99"},
                {"Datum :", "DATUM", nullptr},
                {"Aktiv :", "AKTIV", nullptr}};
    // The rows stand at 200, 160, 120 and 80, which leaves the button at 20 free.
    int y = 200;
    std::vector<std::shared_ptr<zem::XbpGet>> gets;
    for (const auto& r : rows) {
        auto label = std::make_shared<xbp::XbpStatic>();
        label->caption = Value(r.label);
        label->options = xbe::so::RIGHT | xbe::so::VCENTER;
        label->configure(area, nullptr, {10, y}, {100, 24}, {}, true);
        ASSERT_TRUE(label->create());
        gets.push_back(field(area, r.field, y, r.picture));
        y -= 40;
    }
    button(area, "Speichern", 20);
    auto ctrl = controllerFor(d);
    activate(d);
    // The values are loaded before the click, so the price field enters editing with the record's
    // value already in it.
    ctrl->setData();
    // Index 1 is the price, following the order of the rows above; reordering them would focus
    // another field.
    click(gets[1]);
    ASSERT_TRUE(gets[1]->editing());
    QImage shot = zem::test::saveGallery(d, "edit_fields");
    EXPECT_FALSE(shot.isNull());
}

}  // namespace
}  // namespace formtest
