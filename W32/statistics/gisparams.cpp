/*
 * Describes the class table as a list edited in its cells and opens it through the shared list
 * window, with a hook that names the editable columns.
 */
#include "W32/statistics/gisparams.h"

#include "WFUNX/browse/listwindow.h"
#include "WFUNX/mask/zemdialog.h"
#include "platform/macro/registry.h"

namespace w32::statistics {

using namespace zem::listwin;

namespace {

const ListDef& gisList()
{
    // Built once and kept, so the reference returned stays valid for later calls.
    static const ListDef def{
        .function = "WGISDISPPARA",
        .table = "GisPara",
        .dir = "C",
        .title = "GIS Parameter",
        .mask = "204",
        .browse = kGisBrowse,
        .task = true,
        .editing = Editing::Cells,
    };
    return def;
}

// The fields a clerk edits in the cells: every class field.
void editableFields(ListWindow& w)
{
    // A column missing from this list is not offered for editing, so a new class field has to be
    // added here too.
    std::vector<Value> names;
    for (const char* f : {"Anzahlvon", "Anzahlbis", "UmsatzVon", "UmsatzBis", "Farbe", "Icon", "Alpha", "Rot",
                          "gruen", "blau"})
        names.emplace_back(f);
    w.dialog->setMember("ZemPossibleGets", Value::array(std::move(names)));
}

}  // namespace

void WGisDisppara(const Value& menuNumber)
{
    openList(gisList(), ListCall{.rightsKey = menuNumber, .beforeBrowse = editableFields});
}

void registerGisParamFunctions()
{
    xb::registerFunction("WGisDisppara", [](xb::Args a) {
        WGisDisppara(xb::arg(a, 0));
        return Value();
    });
}

}  // namespace w32::statistics
