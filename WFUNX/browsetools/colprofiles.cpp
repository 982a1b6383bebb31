// The heading menu of a browse and applying a column profile (or the standard columns) to it.
#include "WFUNX/browsetools/colprofiles.h"

#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/imagemenu.h"
#include "WFUNX/shell/errorhandler.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/shelltable.h"
#include "WFUNX/shell/userdef.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/tools/files.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/menu.h"

namespace zem {

using xb::arg;
using xb::Args;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;

namespace {

// A value that is not text counts as empty text, so a field of another type compares like a blank
// one.
std::string trimmed(const Value& v) { return std::string(xb::alltrim(v.isString() ? v.asStr() : std::string())); }
std::string trimmedUpper(const Value& v) { return xb::upperUtf8(trimmed(v)); }

Value item(const std::string& caption, Value block) { return Value::array({Value(caption), std::move(block)}); }
// An entry without caption and block; the style in the third slot makes it a separator.
Value separator() { return Value::array({Value(), Value(), Value(xb::xbe::MIS_SEPARATOR)}); }

// The arguments are captured by value, because the block runs when the user picks the item, after
// the building loop has moved past the record.
Value twActBlock(const Value& record, bool standard, const Value& number, bool select)
{
    // The block's source form carries the same four arguments as the call below. The "Standard"
    // item, for instance, has NIL and .T. in the first two places.
    const std::string text = "{|| TwAct(" + (record.isNil() ? std::string("NIL") : xb::xbStr(record.toNum())) + "," +
                             (standard ? ".T." : ".F.") + "," + xb::xbStr(number.toNum()) + "," +
                             (select ? ".T." : ".F.") + ")}";
    return Value(xb::makeBlock(
        [record, standard, number, select](Args) {
            TwAct(record, Value(standard), number, Value(select));
            return Value();
        },
        text));
}

// The array read from memo text; an empty array for anything else.
Value listOf(const std::string& text)
{
    if (xb::alltrim(text).empty())
        return Value::array();
    const Value list = MemotoA(text);
    // Callers take the length and the items without checking the type, so text that does not yield
    // an array must still give an empty one.
    return list.isArray() ? list : Value::array();
}

}  // namespace

// The fixed width keeps one number's key from being the start of another's: 12 gives two blanks
// and "12", 120 gives one blank and "120". Unpadded, a search for 12 could also match 120.
std::string colProfileKey(const Value& number) { return xb::xbStr(double(number.toNum()), 4); }

// Collects the items in display order and adds them in one go at the end. The select flag leaves
// out "Konfigurieren" and the freeze submenu; the editable flag leaves out the profiles and
// "Konfigurieren". With both set, "Standard" alone remains.
Value TbColtwMenuGen(const Value& number, const Value& window, const Value& alias, const Value& file,
                     const Value& browse, const Value& selectArg, const Value& editableArg)
{
    const bool select = selectArg.toBool(), editable = editableArg.toBool();
    // Trimmed and in upper case like the USER field below, so that padding and case do not hide a
    // user's own profiles.
    const std::string userKey = xb::upperUtf8(xb::trimBlanks(ZemDef().getStr(ZD::UserNr)));
    const bool admin = ZemDef().getBool(ZD::IsAdmin);
    // An installation without profiles offers none; a profile table that fails to open is reported.
    if (!xb::fileExists(GenFname("TwProfil", Value("S"), Value("R"))))
        return Value();
    ShellTable profiles("TwProfil", "TWMENUPRO", "S", "R");
    if (!profiles.ok())
        return Value();

    // A child of the window's drawing area, which holds the window's widgets: a part beside the drawing
    // area would lose its widget with it.
    xbp::PartRef parent = xbp::partFromValue(window);
    if (auto dialog = std::dynamic_pointer_cast<xbp::XbpDialog>(parent); dialog && dialog->drawingArea())
        parent = dialog->drawingArea();
    auto menu = std::make_shared<xbp::XbpMenu>();
    menu->configure(parent, nullptr, {}, {});
    menu->create();
    // The items are added at once: the menu is laid out again for every addition.
    std::vector<Value> items{item("Standard", twActBlock(Value(), true, number, select))};

    if (!editable) {
        const std::string key = colProfileKey(number);
        dbe::WorkArea* wa = dbe::areaByAlias(profiles.alias());
        // The seek finds the first profile of this browse number and the loop ends at the first
        // record with another key. This relies on the table's order keeping the profiles of a
        // number together.
        bool found = wa && profiles.seek(Value(key));
        for (; found && !wa->eof() && colProfileKey(profiles.get("PROFIL")) == key; wa->skip(1)) {
            const std::string user = trimmedUpper(profiles.get("USER"));
            const bool forAll = trimmed(profiles.get("ALLE")) == "J";
            // Users who are not administrators get the profiles released for all, those without an
            // owner and their own. The continue still runs the skip in the loop header.
            if (!admin && !forAll && !user.empty() && user != userKey)
                continue;
            std::string caption = trimmed(profiles.get("HEADER"));
            // Administrators see whose profile it is: "Preise" of user 7 reads "Preise (7)", and
            // with ALLE set to "J" it reads "Preise (ALLE)".
            if (admin)
                caption += forAll ? " (ALLE)" : " (" + trimmed(profiles.get("USER")) + ")";
            const Value record(double(wa->recNo()));
            const bool added = runUnderZemBreak(
                [&] { items.push_back(item(xb::trimBlanks(caption), twActBlock(record, false, number, select))); });
            // A failed item is reported and the loop goes on with the next profile.
            if (!added)
                Mess(Value(colprof::ItemFailed));
        }
    }

    if (!select) {
        if (!editable) {
            if (admin) {
                items.push_back(separator());
                // Held weakly so that the menu block does not keep the window alive. TwColConfig
                // does not read this argument, so the call also works once the window is gone.
                std::weak_ptr<xb::Object> owner =
                    window.isObject() ? std::weak_ptr<xb::Object>(window.asObject()) : std::weak_ptr<xb::Object>();
                items.push_back(item("Konfigurieren", Value(xb::makeBlock(
                                                        [owner, number, alias, file](Args) {
                                                            TwColConfig(Value(owner.lock()), number, alias, file);
                                                            return Value();
                                                        },
                                                        "{|| TwColConfig(oDlg, nTbNr, cAlias, cFile)}"))));
            }
            items.push_back(separator());
        }
        // The submenu takes the heading menu as its parent, so that menu has to be created first.
        auto freeze = std::make_shared<XbpImageMenu>();
        freeze->configure(menu, nullptr, {}, {});
        freeze->title = "Spalten einfrieren";
        freeze->create();
        // The blocks do not own the browse; once it is gone, choosing a side does nothing.
        std::weak_ptr<XbpZemBrowse> weak = XbpZemBrowse::of(browse);
        std::vector<Value> sides;
        for (const char* side : {"L", "R"}) {
            const std::string s = side;
            sides.push_back(item(s == "L" ? "Links" : "Rechts", Value(xb::makeBlock(
                                                                      [weak, s](Args) {
                                                                          if (auto b = weak.lock())
                                                                              b->TbColFreeze(Value(s));
                                                                          return Value();
                                                                      },
                                                                      "{|| oBrowse:TbColFreeze('" + s + "')}"))));
        }
        freeze->addItems(sides);
        // A submenu goes in the caption's place, and its entry needs no block.
        items.push_back(Value::array({Value(freeze)}));
    }
    menu->addItems(items);

    // The index choice selects each index of the search entries through these blocks.
    if (auto b = XbpZemBrowse::of(browse); b && b->m(TB::SearchArr).isArray())
        if (!runUnderZemBreak([&] { b->TbGenIndexArr(); }))
            Mess(Value(colprof::ItemFailed));
    // A failure in the index list above is reported but does not withhold the menu.
    return Value(menu);
}

// First settles the column text: the standard columns, the profile's own, or the user's layout of
// that profile. Then it stores the text on the target browse, rebuilds the columns there and in
// its marks browse, and repaints last, when the new columns are in place.
void TwAct(const Value& recordArg, const Value& standardArg, const Value& number, const Value& selectArg)
{
    // A record that is not numeric stands for record 1. With the standard flag set the record is
    // not read at all.
    const double record = recordArg.isNumeric() ? recordArg.asNum() : 1;
    const bool standard = standardArg.toBool(), select = selectArg.toBool();
    auto browse = XbpZemBrowse::find(number);
    if (!browse)
        return;
    ShellTable profiles("TwProfil", "TWACTPRO", "S", "R");
    if (!profiles.ok())
        return;
    auto window = XbpZemDialog::of(browse->m(TB::DialogObj));
    std::string heading, memo;
    Value editable = Value::array();
    if (standard) {
        // A heading of blanks stands for the standard columns. TwColConfigEnd passes over blank
        // headings, so layouts stored under it survive the closing of the configuration window.
        heading = std::string(colprof::HeaderWidth, ' ');
        memo = browse->m(TB::TbStdCols).isString() ? browse->m(TB::TbStdCols).asStr() : std::string();
    } else {
        // The lower bound is tested before the cast, since a negative number has no valid unsigned
        // record number.
        if (record < 1 || !profiles.go(uint32_t(record)))
            return;
        heading = xb::upperUtf8(profiles.get("HEADER").toStr());
        memo = profiles.get("PROFILE").toStr();
        const std::string mask = window ? trimmed(window->m(ZM::ZemMaske)) : std::string();
        if (!mask.empty()) {
            // The user's own arrangement of this profile in this mask, stored when the window closed.
            UserDefArea layouts;
            // The heading is padded to the width used in the key: "PREISE" gets 19 blanks to reach
            // 25. TwColConfigEnd brings its headings to the same width before comparing.
            if (layouts.ok() &&
                layouts.seek(layouts.key(xb::upperUtf8(mask), xb::padR(heading, colprof::HeaderWidth)))) {
                const std::string own = layouts.get("TBPROFILM").toStr();
                // A blank layout counts as none, and the profile's own columns stay.
                // TwColConfigEnd resets a layout in just this way, by emptying TBPROFILM.
                if (!xb::alltrim(own).empty())
                    memo = own;
            }
        }
        if (const Value fields = profiles.get("EDITFIELDS"); !fields.isNil())
            editable = listOf(fields.toStr());
    }
    const Value columns = listOf(memo);

    // The heading is stored on the browse registered under the number, even if the columns go to
    // its marks browse below.
    browse->m(TB::TBColDefHEader) = Value(heading);
    std::shared_ptr<XbpZemBrowse> target = browse;
    // When selecting, the columns are meant for the marks browse; without one, the browse itself
    // stays the target.
    if (select)
        if (auto marks = XbpZemBrowse::of(browse->m(TB::MArkObject)))
            target = marks;
    target->m(TB::TbActCols) = Value(memo);
    auto targetWindow = XbpZemDialog::of(target->m(TB::DialogObj));
    if (targetWindow) {
        std::vector<Value> gets;
        for (const Value& e : editable.asArray().items)
            gets.push_back(Value(trimmedUpper(Value(e.toStr()))));
        // Replaced on every call, also by an empty list, so the editable columns of the profile
        // applied before do not linger.
        targetWindow->m(ZM::ZemPossibleGets) = Value::array(std::move(gets));
    }
    // Looked up from the target, which may itself be a marks browse by now. One without an alias
    // has no table behind it and is left out.
    auto marks = XbpZemBrowse::of(target->m(TB::MArkObject));
    if (marks && marks->alias().empty())
        marks = nullptr;
    // An empty list leaves the present columns standing instead of clearing the browse. The extra
    // array around the list is the form TbGenColumns is given here: a list of column lists.
    if (columns.arrayLen() > 0) {
        target->TbGenColumns(Value::array({columns}), Value(true), Value(false));
        if (marks)
            marks->TbGenColumns(Value::array({columns}), Value(true), Value(false), Value(true));
    }
    if (targetWindow && targetWindow->isCreated())
        targetWindow->invalidateRect();
    // Either pointer may be null or its browse not yet created; such a browse is skipped.
    // refreshAll just marks the rows as outdated, and forceStable then draws them before the call
    // returns.
    for (XbpZemBrowse* b : {target.get(), marks.get()})
        if (b && b->isCreated()) {
            b->refreshAll();
            b->forceStable();
        }
}

// Makes the functions callable by name, as the source texts of the menu blocks name them.
// Procedures without a result return NIL through their wrapper.
void registerColumnProfileFunctions()
{
    xb::registerFunction("TwColConfigArr", [](Args a) { return TwColConfigArr(arg(a, 0), arg(a, 1)); });
    xb::registerFunction("TbColtwMenuGen", [](Args a) {
        return TbColtwMenuGen(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5), arg(a, 6));
    });
    xb::registerFunction("TwAct", [](Args a) {
        TwAct(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3));
        return Value();
    });
    xb::registerFunction("TwColConfig", [](Args a) {
        TwColConfig(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3));
        return Value();
    });
    xb::registerFunction("TwColConfigM", [](Args a) {
        TwColConfigM(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5));
        return Value();
    });
    xb::registerFunction("TwColConfigGet", [](Args a) { return TwColConfigGet(arg(a, 0), arg(a, 1), arg(a, 2)); });
    xb::registerFunction("TwColConfigSave", [](Args a) {
        TwColConfigSave(arg(a, 0), arg(a, 1), arg(a, 2));
        return Value();
    });
    xb::registerFunction("TwColConfigEnd", [](Args a) {
        TwColConfigEnd(arg(a, 0), arg(a, 1), arg(a, 2));
        return Value();
    });
}

}  // namespace zem
