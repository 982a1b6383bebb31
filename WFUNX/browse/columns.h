// The columns of the table browser: XbpZemColumn adds to the grid column the links back to the field it
// shows, the flags the sum, sort and edit features read, presentation defaults and the cell colours
// (negative numbers, marked and alternate rows, per-field colour rules). XbpMultiZemColumn has a
// heading of two text rows. GUI thread only; every member and method is reachable by name.
#pragma once

#include "platform/value/collation.h"
#include "platform/xbp/column.h"

namespace zem {

using xb::Value;

class XbpZemBrowse;

class XbpZemColumn : public xb::xbp::PartClass<XbpZemColumn, xb::xbp::XbpColumn> {
public:
    // The flags are set by init(); a column built without it (XbpMultiZemColumn) keeps them NIL.
    XbpZemColumn() = default;
    std::string className() const override { return "XbpZemColumn"; }
    static const xb::ClassTable<XbpZemColumn>& classTable();

    // init(parent, owner, pos, size, presParams, visible): the caller's presentation pairs first, the
    // defaults after them; flags false; the application's default font.
    void init(xb::Args args = {});
    // Installs the colour block of the column for a browse (once all columns exist).
    void TbColSetColor(XbpZemBrowse& browse);
    // Hides the footer's total (white text) until a new one is computed.
    void TbColDelFootercell();
    void release() override;

    Value OrgField;
    Value orgItem;
    Value ColIndex;
    Value IsGetColumn;
    Value IsNumTotal;
    Value IsNumTotalDisp;
    Value HeaderTempIndex;
    Value ZemBGColorBlock;
};

// A heading of two rows: the heading cell group allows a second caption line.
class MultiLineCellGroup : public xb::xbp::XbpCellGroup {
public:
    explicit MultiLineCellGroup(xb::xbp::XbpColumn* column);
    std::string className() const override { return "MultiLineCellGroup"; }
    bool create() override;
};

class XbpMultiZemColumn : public xb::xbp::PartClass<XbpMultiZemColumn, XbpZemColumn> {
public:
    // Replaces the heading by a MultiLineCellGroup; skips XbpZemColumn's defaults and flags.
    XbpMultiZemColumn();
    std::string className() const override { return "XbpMultiZemColumn"; }
    static const xb::ClassTable<XbpMultiZemColumn>& classTable();
};

// The class object a stored text reaches a column class by: new(…) makes a column and runs its init.
template <class T>
class ColumnClassObject : public xb::Object {
public:
    explicit ColumnClassObject(std::string name) : name_(std::move(name)) {}
    std::string className() const override { return name_; }
    bool callMethod(std::string_view name, xb::Args a, Value& result) override
    {
        const std::string m = xb::upperUtf8(name);
        if (m == "NEW") {
            auto col = std::make_shared<T>();
            Value r;
            col->callMethod("init", a, r);
            result = Value(xb::ObjectRef(col));
            return true;
        }
        if (m == "INITCLASS") {
            result = Value();
            return true;
        }
        return false;
    }

private:
    std::string name_;
};

// Registers the column classes for stored texts.
void registerColumnFunctions();

}  // namespace zem
