// The row context menu of a browse and copying its current record to the clipboard by a profile.
#include "WFUNX/browsetools/clipprofiles.h"

#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/upcalls.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/imagemenu.h"
#include "WFUNX/shell/clipboardtext.h"
#include "WFUNX/shell/errorhandler.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/helpinfo.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/shelltable.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/dates.h"
#include "platform/tools/files.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/menu.h"

#include <algorithm>

namespace zem {

using xb::arg;
using xb::Args;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;

namespace {

// Anything that is not a string, NIL included, becomes an empty text, so callers can compare a
// field without first checking its type.
std::string trimmed(const Value& v) { return std::string(xb::alltrim(v.isString() ? v.asStr() : std::string())); }

// A plain menu entry is the pair {caption, block}. Submenus go in as one-element arrays instead,
// and separators come from separator().
Value item(const Value& caption, Value block) { return Value::array({caption, std::move(block)}); }
Value nothing() { return Value(xb::makeBlock([](Args) { return Value(); }, "{|| NIL}")); }
// A separator line: no caption, an action that does nothing; with the separator style or, before the
// window's extra entries and for their "-", without one.
Value separator(bool styled = true)
{
    return styled ? Value::array({Value(), nothing(), Value(xb::xbe::MIS_SEPARATOR)}) : Value::array({Value(), nothing()});
}

// The group as the table stores it: blanks to 15, cut to 15.
std::string groupKey(const Value& group) { return xb::padR(group.isString() ? group.asStr() : std::string(), clipprof::GroupWidth); }

// The profiles of the group offered to the logged-in user, in the table's order: {caption, record}.
std::vector<std::pair<std::string, double>> offeredProfiles(const std::string& key)
{
    std::vector<std::pair<std::string, double>> out;
    // An installation without clipboard profiles offers none, and says nothing on every list window.
    if (!xb::fileExists(GenFname("ZwProfil", Value("S"), Value("R"))))
        return out;
    ShellTable profiles("ZwProfil", "ZWMENUPRO", "S", "R");
    dbe::WorkArea* wa = profiles.ok() ? dbe::areaByAlias(profiles.alias()) : nullptr;
    if (!wa)
        return out;
    // Trailing blanks are cut here and the USER field is trimmed below, so a number stored in a
    // wider field still equals the user's own.
    const std::string user = xb::trimBlanks(ZemDef().getStr(ZD::UserNr));
    // The seek only finds the first record of the group. The walk after it relies on the table's
    // order keeping equal PROFIL values together, because it stops at the first record of another
    // group.
    bool found = profiles.seek(Value(key));
    // PROFIL is compared untrimmed with the padded key: a group "ABC" is sought and compared as
    // "ABC" plus twelve blanks. A trimmed key would end the loop at once for such a group.
    for (; found && !wa->eof() && profiles.get("PROFIL").toStr() == key; wa->skip(1))
        if (trimmed(profiles.get("ALLE")) == "J" || trimmed(profiles.get("USER")) == user)
            out.emplace_back(trimmed(profiles.get("HEADER")), double(wa->recNo()));
    return out;
}

}  // namespace

// The table is read through the functions that work on the selected area, so the area selected by
// the caller is noted first and selected again on both ways out.
std::vector<WordTemplate> wordTemplates()
{
    std::vector<WordTemplate> out;
    const int previous = dbe::Select();
    if (!NeUse(Value("WordCfg"), Value(), Value("S"), Value("R"))) {
        dbe::DbSelectArea(previous);
        return out;
    }
    // The alias is kept because the NeUse call after the loop names the table by it.
    const std::string alias = dbe::Alias();
    for (dbe::DbGoTop(); !dbe::Eof(); dbe::DbSkip())
        out.push_back({trimmed(dbe::FieldGet("BEMERKUNG")), trimmed(dbe::FieldGet("VORGABE"))});
    NeUse(Value(), Value(alias));
    dbe::DbSelectArea(previous);
    return out;
}

namespace {

// A window that has no such menu holds NIL or something that is no part there; both are refused,
// so no empty entry or stray separator appears.
bool given(const Value& menu) { return menu.isObject() && xbp::partFromValue(menu) != nullptr; }

bool isWordBrowse(const Value& number)
{
    return number.isNumeric() && std::find(std::begin(clipprof::WordBrowses), std::end(clipprof::WordBrowses),
                                           int(number.asNum())) != std::end(clipprof::WordBrowses);
}

// The "Word" submenu of the address lists; NIL when the window offers no Word, no Word function is
// there or WordCfg holds no template.
Value wordMenu(const std::shared_ptr<xbp::XbpMenu>& menu, const XbpZemDialog& window, const Value& number)
{
    // The cheap conditions come first; the file check and the reading of the templates follow only
    // for a window that can use them.
    if (!window.m(ZM::ZemWordApplication).toBool() || !isWordBrowse(number) || !upcalls::startWord.isSet())
        return Value();
    if (!xb::fileExists(GenFname("WordCfg", Value("S"), Value("R"))))
        return Value();
    const std::vector<WordTemplate> templates = wordTemplates();
    if (templates.empty())
        return Value();
    auto word = std::make_shared<XbpImageMenu>();
    word->configure(menu, nullptr, {}, {});
    word->title = "Word";
    word->create();
    // The number as text serves only the source text of the blocks; the blocks themselves work
    // with the captured value.
    const std::string n = xb::xbStr(number.toNum());
    // Both kinds of Word entries end here. A result that is no string or an empty one, as from a
    // file choice without a file, starts nothing. The number is captured by value because the
    // blocks run after this function has returned.
    auto start = [number](const Value& file) {
        if (file.isString() && !file.asStr().empty())
            upcalls::startWord(number, file);
    };
    std::vector<Value> items;
    // The file is asked for inside the block, so the dialog appears when the entry is chosen and
    // not while the menu is being built.
    items.push_back(item(Value("Dateiauswahl"), Value(xb::makeBlock(
                                                    [start](Args) {
                                                        start(ZemReadFileName());
                                                        return Value();
                                                    },
                                                    "{|| AdrStartWord(" + n + ", ZemReadFileName())}"))));
    items.push_back(separator());
    // The data file of the mail merge goes to the chosen file; the file is never taken as a template.
    if (upcalls::wordDataFile.isSet()) {
        items.push_back(item(
            Value("Export als TXT Datei"),
            Value(xb::makeBlock(
                [number](Args) {
                    // The proposed name is the user's name without trailing blanks plus the
                    // extension: "ANNA   " gives "ANNA.csv". Without a chosen name nothing is
                    // written.
                    const Value file = ZemReadFileName(Value(), Value(xb::trimBlanks(ZemDef().getStr(ZD::User)) + ".csv"));
                    if (file.isString() && !file.asStr().empty())
                        upcalls::wordDataFile(number, file);
                    return Value();
                },
                std::string("{|| ") + clipprof::WordDataFile + "(" + n +
                    ", ZemReadFileName(, AllTrim(ZemDefClass():User) + '.csv'))}"))));
        // This separator belongs to the export entry. Without a data file writer the templates
        // follow directly on the first separator, and no two separators meet.
        items.push_back(separator());
    }
    for (const WordTemplate& t : templates) {
        // Each block gets its own copy of the file name, since the list of templates is gone by
        // the time an entry is chosen.
        const Value file(t.file);
        items.push_back(item(Value(t.description), Value(xb::makeBlock(
                                                       [start, file](Args) {
                                                           start(file);
                                                           return Value();
                                                       },
                                                       "{|| AdrStartWord(" + n + ", cVorgabe)}"))));
    }
    word->addItems(items);
    return Value(word);
}

// True when a browse answers that method (the clipboard copy of the cell comes with the record copies).
bool browseHas(const char* method)
{
    // The class's method table is looked up with an upper-case key, so the name is converted
    // first. The characters go through unsigned char because std::toupper is undefined for
    // negative values.
    std::string key(method);
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return XbpZemBrowse::classTable().methods().count(key) > 0;
}

// The text of a field value on the clipboard: numbers by Str in the field's width, dates as shown,
// logicals "J"/"N", texts and memos as they are; without outer blanks.
std::string clipText(const Value& v)
{
    // NIL, arrays and objects match none of the branches and leave the text empty, so such a value
    // adds nothing to its line.
    std::string s;
    if (v.isNumeric())
        s = xb::xbStr(v);
    else if (v.isDate())
        s = xb::dtoc(v.asDate());
    else if (v.isLogical())
        s = v.asBool() ? "J" : "N";
    else if (v.isString())
        s = v.asStr();
    return std::string(xb::alltrim(s));
}

bool isBlankText(const std::string& s) { return xb::alltrim(s).empty(); }

}  // namespace

// The entries are first collected in a list under a break handler and added to the menu at the
// end. A break on the way therefore costs only the entries not yet collected; the menu is still
// returned with those before it. The order of the blocks below is the order of the entries on
// screen.
Value ZwMenuGen(const Value& group, const Value& window, const Value& alias, const Value& file, const Value& number)
{
    OXA_PROC("ZWMENUGEN");
    // A child of the window's drawing area, which holds the window's widgets.
    xbp::PartRef parent = xbp::partFromValue(window);
    // Only a dialog that already has a drawing area is replaced by it; any other part becomes the
    // parent itself.
    if (auto dialog = std::dynamic_pointer_cast<xbp::XbpDialog>(parent); dialog && dialog->drawingArea())
        parent = dialog->drawingArea();
    auto menu = std::make_shared<xbp::XbpMenu>();
    menu->configure(parent, nullptr, {}, {});
    menu->create();
    // This is null when the window is not a dialog of this kind. The profiles and the browse's own
    // entries do without it; the menus and extra entries held by the window need it and are
    // skipped.
    auto d = XbpZemDialog::of(window);
    std::vector<Value> items;

    runUnderZemBreak([&] {
        // The clipboard profiles.
        const auto profiles = offeredProfiles(groupKey(group));
        for (const auto& [caption, record] : profiles) {
            // The record number and alias are copied for the block, which runs long after the loop
            // and its variables have ended.
            const Value rec(record), al(alias);
            // Each profile has its own break handler inside the outer one, so a profile that fails
            // is reported and left out while the next ones are still offered.
            const bool built = runUnderZemBreak([&] {
                items.push_back(item(Value(caption), Value(xb::makeBlock(
                                                         [rec, al](Args) {
                                                             ZwAct(rec, al);
                                                             return Value();
                                                         },
                                                         "{|| ZwAct(" + xb::xbStr(record) + ", '" + trimmed(al) + "')}"))));
            });
            if (!built)
                Mess(Value(clipprof::EntryFailed), Value(caption));
        }
        if (!profiles.empty())
            items.push_back(separator());

        if (ZemDef().getBool(ZD::IsAdmin) && file.isString() && !trimmed(file).empty()) {
            // The block holds the window weakly. The menu is a child of that window, and a strong
            // reference here could keep both alive through each other.
            std::weak_ptr<xb::Object> owner =
                window.isObject() ? std::weak_ptr<xb::Object>(window.asObject()) : std::weak_ptr<xb::Object>();
            items.push_back(item(Value("Konfigurieren"), Value(xb::makeBlock(
                                                             [owner, group, alias, file](Args) {
                                                                 ZwColConfig(Value(), Value(owner.lock()), group, alias, file);
                                                                 return Value();
                                                             },
                                                             "{|| ZwColConfig(NIL, oDlg, cProfil, cAlias, cFile)}"))));
        }

        auto browse = number.isNumeric() ? XbpZemBrowse::find(number) : nullptr;
        // This return leaves only the collecting function. The menu is still filled with the
        // profiles and the configuration entry gathered so far.
        if (!browse)
            return;
        // The blocks below hold the browse weakly and lock it when chosen; if it has been
        // destroyed by then, the entry does nothing.
        std::weak_ptr<XbpZemBrowse> weak = browse;
        items.push_back(separator());
        // The cell copy of the browse; a browse without it offers no "Kopieren".
        if (browseHas("TbKopieCol"))
            items.push_back(item(Value("Kopieren"), Value(xb::makeBlock(
                                                        [weak](Args) {
                                                            // The call goes by method name, which is why
                                                            // browseHas was asked for the same name before the
                                                            // entry was offered.
                                                            if (auto b = weak.lock())
                                                                xb::sendMethod(Value(b->self()), "TbKopieCol");
                                                            return Value();
                                                        },
                                                        "{|| oBrowse:TbKopieCol()}"))));
        items.push_back(item(Value("Markieren"), Value(xb::makeBlock(
                                                     [weak](Args) {
                                                         if (auto b = weak.lock())
                                                             b->TbMArkMenu();
                                                         return Value();
                                                     },
                                                     "{|| oBrowse:TbMArkMenu()}"))));
        if (!d)
            return;
        const Value options = d->m(ZM::OptionsMenue), print = d->m(ZM::DruckMenue);
        // The two menus share one separator, which is added only if at least one of them is there.
        if (given(options) || given(print)) {
            items.push_back(separator());
            for (const Value& sub : {options, print})
                if (given(sub))
                    items.push_back(Value::array({sub}));
        }
        if (const Value word = wordMenu(menu, *d, number); word.isObject()) {
            items.push_back(separator());
            items.push_back(Value::array({word}));
        }
        // An extra entry is an array of caption, action and, optionally, a third element that is
        // kept for the enabling list. A caption of "-" makes a separator line.
        const Value extra = d->m(ZM::zemTBzwobjArr);
        if (extra.isArray() && extra.arrayLen() > 0) {
            items.push_back(separator(false));
            std::vector<Value> enables;
            for (const Value& e : extra.asArray().items) {
                if (!e.isArray() || e.arrayLen() < 1)
                    continue;
                const Value& caption = e[0];
                if (caption.isString() && caption.asStr() == "-") {
                    items.push_back(separator(false));
                    continue;
                }
                // Only what the menu takes as an item is added; its number is its place in the menu.
                if (!caption.isString() && !xbp::partFromValue(caption))
                    continue;
                // An entry without a second element gets NIL as its action.
                items.push_back(item(caption, e.arrayLen() > 1 ? e[1] : Value()));
                // The place counts from 1 and is taken after the entry was appended: with six
                // entries before it, this one is number 7. Separators count as well and refused
                // entries do not, so it stays right only while everything goes through this list
                // and the menu starts out empty.
                if (e.arrayLen() >= 3)
                    enables.push_back(Value::array({e[2], Value(double(items.size())), Value(menu)}));
            }
            // The list is stored even when no entry has a third element, so what an earlier menu
            // left there is replaced together with the menu below.
            d->m(ZM::zemTBzwCodeblocks) = Value::array(std::move(enables));
            d->m(ZM::zemTBzwobj) = Value(menu);
        }
    });
    // The items are added at once: the menu is laid out again for every addition.
    menu->addItems(items);
    return Value(menu);
}

// Items gather in one line, which ends after an item unless that item or the next one is ":LZ".
// With NAME "Anna" and CITY "Bonn", the list {NAME}, {":LZ"}, {CITY}, {} runs like this: NAME sees
// the blank coming and stays open, the blank makes "Anna ", CITY completes "Anna Bonn" and ends
// the line, and the closing {} is passed over. The result is "Anna Bonn" and one line feed.
std::string ZwText(const Value& items, const std::string& alias)
{
    std::string text, line;
    // Lines without visible text, such as those of empty fields, are not written where they occur.
    // They are counted and added as line ends after the text, so the filled lines move up
    // together.
    int emptyLines = 0;
    bool pending = false;  // the last item kept its line open
    if (!items.isArray())
        return text;
    const auto& list = items.asArray().items;
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    auto endLine = [&](bool forced) {
        // Only ":ZS" forces a line: it is written in its place although it is blank, and is not
        // counted.
        if (!isBlankText(line) || forced)
            text += line + "\n";
        else
            ++emptyLines;
        line.clear();
    };
    for (size_t i = 0; i < list.size(); ++i) {
        const Value& e = list[i];
        // This passes over the closing {} of a stored list and anything else that does not begin
        // with a text.
        if (!e.isArray() || e.arrayLen() == 0 || !e[0].isString())
            continue;
        const std::string what = e[0].asStr();
        bool keepOpen = false, forced = false;
        if (what == clipprof::Blank) {
            line += " ";
            keepOpen = true;
        } else if (what == clipprof::EmptyLine) {
            line.clear();
            forced = true;
        } else if (!what.empty()) {
            // Only a field of the browsed table is read, by its position: profile texts are never compiled.
            const std::string field = xb::upperUtf8(std::string(xb::alltrim(what)));
            // Without a work area for the alias the position is 0, as for an unknown field, so
            // each field item is then reported and left out.
            const int pos = wa ? wa->fieldPos(field) : 0;
            Value v;
            const bool read = pos > 0 && runUnderZemBreak([&] { v = wa->fieldGet(pos); });
            if (!read) {
                Mess(Value(clipprof::EntryFailed), Value(what));
                continue;
            }
            line += clipText(v);
        }
        // The look-ahead lets a field stay open for a ":LZ" that follows it. The end of the list
        // or an empty array as next element does not hold the line open.
        if (!keepOpen && i + 1 < list.size()) {
            const Value& next = list[i + 1];
            if (next.isArray() && next.arrayLen() > 0)
                keepOpen = next[0].isString() && next[0].asStr() == clipprof::Blank;
        }
        pending = keepOpen;
        if (!keepOpen)
            endLine(forced);
    }
    // A line a final ":LZ" kept open is written too.
    if (pending)
        endLine(false);
    for (int n = 0; n < emptyLines; ++n)
        text += "\r\n";
    return text;
}

void ZwAct(const Value& record, const Value& alias)
{
    OXA_PROC("ZWACT");
    // Record numbers start at 1, so NIL, texts and zero end here with the clipboard unchanged.
    if (!record.isNumeric() || record.asNum() < 1)
        return;
    // Opening the profile table can change the selected area; the caller's area is selected again
    // before the text goes to the clipboard.
    const int area = dbe::Select();
    std::string text;
    {
        ShellTable profiles("ZwProfil", "ZWACTPRO", "S", "R");
        if (!profiles.ok() || !profiles.go(uint32_t(record.asNum())))
            return;
        // A blank memo counts as a profile without items and is not parsed. It yields an empty
        // text, which is still handed to the clipboard.
        const std::string memo = profiles.get("PROFILE").toStr();
        const Value items = xb::alltrim(memo).empty() ? Value::array() : MemotoA(memo);
        // ZwText finds the browsed table by its alias and not by the selected area, so it can run
        // while the profile table is open.
        text = ZwText(items, trimmed(alias));
    }
    dbe::DbSelectArea(area);
    ZemClipboardPut(text);
}

// Makes the functions callable by name with positional arguments. Those without a result are
// wrapped to answer NIL, since a registered function has to return a value. A further parameter
// needs its own position added here as well.
void registerClipProfileFunctions()
{
    xb::registerFunction("ZwColConfigArr", [](Args a) { return ZwColConfigArr(arg(a, 0), arg(a, 1), arg(a, 2)); });
    xb::registerFunction("ZwMenuGen", [](Args a) { return ZwMenuGen(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4)); });
    xb::registerFunction("ZwAct", [](Args a) {
        ZwAct(arg(a, 0), arg(a, 1));
        return Value();
    });
    xb::registerFunction("ZwColConfig", [](Args a) {
        ZwColConfig(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4));
        return Value();
    });
    xb::registerFunction("ZwColConfigM", [](Args a) {
        ZwColConfigM(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5));
        return Value();
    });
    xb::registerFunction("ZwColConfigGet", [](Args a) { return ZwColConfigGet(arg(a, 0)); });
    xb::registerFunction("ZwColConfigSave", [](Args a) {
        ZwColConfigSave(arg(a, 0), arg(a, 1));
        return Value();
    });
}

}  // namespace zem
