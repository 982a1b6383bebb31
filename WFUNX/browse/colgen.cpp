/*
 * Turns a list of definitions into the columns of a browse. TbGenColumns removes the old columns,
 * works out a ColumnPlan for a definition and builds from it a check-icon, a read-only or an
 * editable column, with errors confined to that definition. TbRewriteCode puts the code over the
 * browse's alias beforehand, and the value on the current record then decides width, alignment and
 * footing. A finishing pass over the new columns sets colours and cursor mode and, when the dialog
 * has a ZemPossibleGets list, has TbBindCell create the editors. addColumnMethods makes these
 * methods callable by name.
 */
#include "WFUNX/browse/colgen.h"

#include "WFUNX/browse/colfunctions.h"
#include "WFUNX/browse/getcolumn.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/zemcolors.h"
#include "WFUNX/shell/errorhandler.h"
#include "WFUNX/shell/fonts.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/objectcalls.h"
#include "WFUNX/shell/windowhelpers.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/macro/error.h"
#include "platform/macro/macro.h"
#include "platform/tools/format.h"
#include "platform/value/codepage.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"
#include "platform/xbp/stddialogs.h"

namespace zem {

using xb::arg;
using xb::Args;
namespace xbp = xb::xbp;
namespace xbe = xb::xbe;

namespace {

// The cast matters: isalnum is undefined for negative values, which bytes of non-ASCII text can be
// where char is signed.
bool identChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool plainIdentifier(const std::string& s)
{
    return !s.empty() && !std::isdigit(static_cast<unsigned char>(s[0])) &&
           std::all_of(s.begin(), s.end(), identChar);
}

// A missing element reads as NIL, so definitions of different lengths need no length check before
// each read.
Value el(const Value& def, size_t i) { return def.isArray() && def.arrayLen() > i ? def[i] : Value(); }

std::string trimmed(const Value& v) { return std::string(xb::alltrim(v.toStr())); }

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// The families and point sizes the font steps choose from; style words as the compound names write them.
const char* const kFamilies[] = {"Arial", "Courier New", "Times New Roman", "Verdana", "Tahoma"};
const int kPoints[] = {8, 9, 10, 12};

// Raises the compile error instead of returning an unusable block; inside TbGenColumns that costs
// only the column being built.
Value compiled(const std::string& text)
{
    auto c = xb::compileExpression(text);
    if (!c.ok())
        xb::raiseError(c.error);
    return c.block;
}

Value pair(int id, Value v) { return Value::array({Value(id), std::move(v)}); }

// The heading text colour of a column.
void headingColour(const xbp::ColumnRef& c, int colour)
{
    if (c && c->heading())
        c->heading()->setColorFG(colour);
}

}  // namespace

// Puts a column's code over the given alias. With alias ADR, "NAME" becomes "ADR->NAME" and
// "STR(X->NR,5)" becomes "STR(ADR->NR,5)". Code with a bracket but no arrow gets no alias in
// front, as it is a call and not a field name. Only the first arrow is rewritten.
std::string TbRewriteCode(const std::string& codeIn, const std::string& alias)
{
    // The alias is pasted into source text that gets compiled, so anything but a plain identifier
    // is refused.
    if (!plainIdentifier(alias))
        xb::raiseError(xb::makeError(xb::eg::ARG, 0, "TbGenColumns", "not an alias name: " + alias, Value()));
    std::string code = codeIn;
    const size_t arrow = code.find("->");
    if (arrow == std::string::npos) {
        if (!contains(code, "("))
            code = alias + "->" + code;
    } else {
        // Walks back from the arrow to the start of the old alias; in "STR(X->NR,5)" it stops
        // after the bracket, so "STR(" is kept.
        size_t start = arrow;
        while (start > 0 && identChar(code[start - 1]))
            --start;
        code = code.substr(0, start) + alias + code.substr(arrow);
    }
    // The search runs on an upper-case copy while the cut is made in the code itself, which works
    // because ASCII upper-casing keeps every byte position.
    const std::string upper = xb::upperAscii(code);
    for (size_t at = upper.find("ALIAS"); at != std::string::npos; at = upper.find("ALIAS", at + 1)) {
        const bool wordStart = at == 0 || !identChar(upper[at - 1]);
        const bool wordEnd = at + 5 >= upper.size() || !identChar(upper[at + 5]);
        // Only the whole word counts: "F(ALIAS)" becomes "F('ADR')", while "ALIASNR" stays. The
        // first such word is replaced and the search ends.
        if (wordStart && wordEnd) {
            code = code.substr(0, at) + "'" + alias + "'" + code.substr(at + 5);
            break;
        }
    }
    return code;
}

// Builds a compound font name from one-based steps: family 3, size 4 and bold give "12.Times New
// Roman Bold". An empty result means that no font is to be set.
std::string TbFontName(int family, int size, bool bold, bool italic)
{
    if (family > 5 || size > 4)
        return {};
    // The smallest size also accepts an unset family: family 0 with size 0 gives "8.Arial". From
    // size 2 on, a family below 1 gives no name.
    if (size <= 1) {
        size = 1;
        family = std::max(family, 1);
    } else if (family < 1) {
        return {};
    }
    std::string name = std::to_string(kPoints[size - 1]) + "." + kFamilies[family - 1];
    if (bold)
        name += " Bold";
    if (italic)
        name += " Italic";
    return name;
}

namespace {

// What one definition becomes; filled step by step while its column is built.
struct ColumnPlan {
    std::string code;        // the defined code, upper case
    std::string rewritten;   // over the browse's alias
    Value fieldText;         // OrgField: the rewritten code, a special column's text, NIL for the task result
    std::string replacement;
    std::string help;
    std::string heading;
    std::string picture;
    Value rule;
    Value value;             // on the current record
    bool taskResult = false;
    bool editable = false;
};

// The browse's font from its family and size members, unless the application has a default font.
std::string browseFont(XbpZemBrowse& b)
{
    // Family and size must both be present; with either missing the browse and its columns get no
    // font here.
    if (!Deffont().isNil() || b.m(TB::Tbfont).isNil() || b.m(TB::TbfontSize).isNil())
        return {};
    return TbFontName(int(b.m(TB::Tbfont).toNum()), int(b.m(TB::TbfontSize).toNum()), b.m(TB::TbfontBold).toBool(),
                      b.m(TB::TbfontItalic).toBool());
}

// Only the list entries are trimmed and upper-cased, so the caller has to pass a code already in
// that form.
bool listHolds(const Value& list, const std::string& code)
{
    for (const Value& v : list.asArray().items)
        if (xb::upperUtf8(xb::alltrim(v.toStr())) == code)
            return true;
    return false;
}

}  // namespace

// Replaces all columns of the browse by those of the definitions and returns the browse. A
// definition holds the code, picture and heading in its first three elements; with exactly five
// elements the fourth is the width.
Value XbpZemBrowse::TbGenColumns(const Value& defsArg, const Value& pictureFlag, const Value& editFlag,
                                 const Value& selectFlag)
{
    const bool usePictures = pictureFlag.toBool(), edit = editFlag.toBool(), select = selectFlag.toBool();
    // The definitions arrive one level deep, as the first element of the argument. Any other shape
    // counts as an empty list and leaves the browse without columns.
    const Value defs = defsArg.isArray() && defsArg.arrayLen() > 0 && defsArg[0].isArray() ? defsArg[0]
                                                                                           : Value::array();
    const Value backValue = ZemgetBAckClr();
    const Value background = backValue.isNumeric() ? backValue : Value(0);
    const Value self = Value(this->self());
    const Value number = m(TB::TBProNr);
    const std::string browseAlias = alias();

    // The page is fetched once, with the new columns, not after every column added or taken away.
    holdRefresh(true);
    // Lifts the hold on every way out, also when an error leaves the method; otherwise the browse
    // would stay held.
    struct Release {
        XbpZemBrowse* b;
        ~Release() { b->holdRefresh(false); }
    } release{this};
    // Goes from the last column to the first, so a removal does not shift the numbers still to be
    // visited.
    for (int i = colCount(); i >= 1; --i) {
        xbp::ColumnRef old = delColumn(i);
        if (auto get = std::dynamic_pointer_cast<XbpGetColumn>(old))
            get->destroyColumn();
        else if (old)
            old->destroy();
    }
    // The member may still name a column just destroyed, whose heading the next click would try to
    // recolour.
    m(TB::TBActCol) = Value();

    const Value dialog = m(TB::DialogObj);
    const Value specials = memberOf(dialog, "ZemSpecialCol");
    const Value possible = memberOf(dialog, "ZemPossibleGets");
    // The mere presence of the list switches the extended rules on, even when it is empty.
    const bool extended = possible.isArray();
    const std::string font = browseFont(*this);
    if (!font.empty())
        setFontCompoundName(font);
    // lastEditable ends up with the state of the last definition that set it; counted lets only
    // one column get the counting footing.
    bool lastEditable = false, counted = false;
    // The click handlers live in parts the browse holds. A strong pointer in them would form a
    // cycle and keep the browse alive.
    std::weak_ptr<XbpZemBrowse> weak = std::static_pointer_cast<XbpZemBrowse>(this->self());

    for (const Value& def : defs.asArray().items) {
        ColumnPlan p;
        Value savedHeading;
        bool headingReplaced = false;
        // An error while building makes this return false and the loop goes on with the next
        // definition. A return inside the lambda only ends the current definition and counts as
        // built.
        const bool built = runUnderZemBreak([&] {
            if (!def.isArray())
                xb::raiseError(xb::makeError(xb::eg::ARG, 0, "TbGenColumns", "a definition is no array", def));
            p.code = xb::upperUtf8(xb::alltrim(el(def, 0).toStr()));
            // The first special column with this code supplies the text to show in place of the
            // code.
            if (specials.isArray())
                for (const Value& sc : specials.asArray().items)
                    if (xb::upperUtf8(xb::alltrim(memberOf(sc, "Feld").toStr())) == p.code) {
                        p.replacement = memberOf(sc, "activate").toStr();
                        break;
                    }
            // The code in element 2 is compared as it stands, so an entry has to be upper case and
            // trimmed to match. The first match may override the picture and supply help text and
            // a colour rule.
            if (m(TB::TbFelder).isArray())
                for (const Value& f : m(TB::TbFelder).asArray().items)
                    if (el(f, 2).isString() && el(f, 2).asStr() == p.code) {
                        // Written into the definition itself, so the changed picture also goes
                        // into TbActCols at the end.
                        if (!trimmed(el(f, 1)).empty() && def.arrayLen() >= 2)
                            def[1] = el(f, 1);
                        if (!trimmed(el(f, 3)).empty())
                            p.help = el(f, 3).toStr();
                        if (el(f, 4).isObject())
                            p.rule = el(f, 4);
                        break;
                    }
            // The task result is no field of the alias: its code is cleared, and it skips
            // rewriting, the editable rules and the footing.
            p.taskResult = p.code == "AUFGABEN ERGEBNIS";
            if (p.taskResult) {
                p.code.clear();
                p.help = "Ergebnis der letzten übernommen Aufgabe";
                const Value cargo = memberOf(memberOf(dialog, "ZemStatusErgebnis"), "cargo");
                if (!cargo.isNil() && def.arrayLen() >= 3) {
                    // The heading is only borrowed for building this column; the original is kept
                    // to be put back afterwards.
                    savedHeading = def[2];
                    headingReplaced = true;
                    def[2] = cargo;
                }
            } else {
                // The bracket in the call keeps TbRewriteCode from putting the alias in front of
                // it.
                if (p.code == "SATZ MARKIERT")
                    p.code = "TBISMARKED(" + xb::xbStr(number, 5) + ")";
                const bool checkIcon = p.code.rfind("TBCHECK_ICON", 0) == 0;
                // Without a ZemPossibleGets list the edit flag decides. With one, check icons
                // still follow a set flag, a filled list decides by the code whatever the flag
                // says, and an empty list leaves it to the flag.
                if (!extended)
                    p.editable = edit;
                else if (checkIcon && edit)
                    p.editable = true;
                else if (possible.arrayLen() > 0)
                    p.editable = listHolds(possible, p.code);
                else
                    p.editable = edit;
            }
            lastEditable = p.editable;
            p.heading = trimmed(el(def, 2));

            // Icon columns are finished within this branch. They have no picture, editor or
            // footing handler, and their code is not put over the alias.
            if (contains(p.code, "ICON_")) {
                std::vector<Value> pp{pair(xbp::colpp::HA_CAPTION, Value(p.heading))};
                // The given width goes to heading and cells alike, so that the two stay aligned.
                if (def.arrayLen() == 5)
                    pp.insert(pp.end(), {pair(xbp::colpp::HA_WIDTH, def[3]), pair(xbp::colpp::WIDTH, def[3])});
                if (p.editable)
                    pp.insert(pp.end(), {pair(115, Value(259)), pair(114, Value(2)), pair(117, Value(3))});
                else
                    pp.insert(pp.end(), {pair(115, Value(514)), pair(114, Value(2))});
                pp.push_back(pair(xbp::colpp::HA_BGCLR, background));
                auto col = std::make_shared<XbpZemColumn>();
                Value initArgs[] = {self, Value(), Value(), Value(), Value::array(std::move(pp)), Value(true)};
                col->init(Args(initArgs));
                col->dataLink = compiled(p.code);
                col->type = xbp::COLTYPE_BITMAP;
                if (p.editable) {
                    // The handler evaluates the same block that draws the cell. It holds the block
                    // and not the column, which would otherwise keep itself alive through its own
                    // slot.
                    const Value link = col->dataLink;
                    // Only a click on a record's row: below the last record the cursor's record stays current.
                    col->dataArea()->setSlot("lbClick", [number, link, weak](const Value&, const Value& row,
                                                                             xbp::XbpPart&) {
                        auto b = weak.lock();
                        const int clicked = row.isNumeric() ? int(row.asNum()) : 0;
                        // The clicked row must also be the cursor's row, because the toggle works
                        // on the current record. With 3 filled rows a click on row 5, or one
                        // without a row number, which counts as 0, does nothing.
                        if (b && clicked >= 1 && clicked <= b->filledRows() && clicked == b->rowPos())
                            checkIconClick(number, link);
                        return Value();
                    });
                }
                Value sortArgs[] = {Value(col), Value(select), Value("___"), Value("N"), Value(p.heading),
                                    Value(""), Value("str(" + p.code + ",5)"), Value(false)};
                Value ignored;
                callMethod("TbSetRowIndex", Args(sortArgs), ignored);
                addColumn(col);
                return;
            }

            if (!p.taskResult) {
                p.rewritten = TbRewriteCode(p.code, browseAlias);
                // A special column shows its replacement text, but type, width and alignment still
                // come from the value of the defined code.
                p.fieldText = Value(p.replacement.empty() ? p.rewritten : p.replacement);
                // Evaluated once on the current record to learn type and length. Code that fails
                // here raises an error before any column object exists.
                p.value = xb::evalBlock(compiled(p.rewritten));
                if (!contains(p.code, "(") && p.value.isMemo()) {
                    // Line breaks become blanks so that a memo fits on one row. fieldText was set
                    // before and stays the bare field, so the bracket of this call does not make
                    // the memo read-only and its editor works on the unchanged text.
                    p.rewritten = "CharRepl(chr(13)+chr(10)," + p.rewritten + ",chr(32))";
                    p.picture = std::string(100, 'X');
                } else {
                    const std::string given = trimmed(el(def, 1));
                    if (usePictures && !given.empty()) {
                        p.picture = given;
                        // A picture ending in a character above code 64, such as a letter, is
                        // lengthened by 20 of it: "XXX" becomes 23 X, while "999" stays as it is.
                        if (static_cast<unsigned char>(given.back()) > 64)
                            p.picture += std::string(20, given.back());
                    }
                    if (given.empty() && p.heading.empty())
                        return;  // no column asked for
                }
                // An expression cannot take an edited value back: such a column is shown, not edited.
                if (p.editable && contains(p.fieldText.toStr(), "("))
                    p.editable = lastEditable = false;
            } else {
                p.heading = trimmed(el(def, 2));
                // The value also sets the width: the ten blanks of a missing result give ten
                // characters.
                p.value = zem::TbGetErgebnis(number);
            }

            std::string caption = p.heading;
            // A heading that starts with "&" is replaced by the help text, which is then cleared
            // so that the tooltip does not repeat the heading.
            if (!p.heading.empty() && p.heading[0] == '&') {
                caption = p.heading = p.help;
                p.help.clear();
            }
            std::vector<Value> pp{pair(xbp::colpp::HA_CAPTION, Value(caption)),
                                  pair(xbp::colpp::HA_BGCLR, background)};
            // An explicit width wins. Otherwise a text takes its length in characters, not bytes,
            // so "Müller" counts 6 and not 7; other types get 15.
            if (def.arrayLen() == 5)
                pp.push_back(pair(xbp::colpp::WIDTH, def[3]));
            else if (p.value.isString())
                pp.push_back(pair(xbp::colpp::WIDTH_CHARS, Value(double(xb::utf8Length(p.value.asStr())))));
            else
                pp.push_back(pair(xbp::colpp::WIDTH_CHARS, Value(15)));
            pp.push_back(pair(115, Value(514)));
            if (!font.empty())
                pp.push_back(pair(xbp::colpp::COMPOUNDNAME, Value(font)));
            // Heading and cells get the same alignment, with one value for numbers and another for
            // dates; other types keep the default.
            if (p.value.isNumeric() || p.value.isDate()) {
                const Value align(p.value.isNumeric() ? 2 : 1);
                pp.insert(pp.end(), {pair(xbp::colpp::HA_ALIGN, align), pair(xbp::colpp::DA_ALIGN, align)});
            }

            std::shared_ptr<XbpZemColumn> col;
            // Only an editable column becomes an XbpGetColumn, the type that TbBindCell and the
            // finishing pass look for.
            if (p.editable) {
                auto get = std::make_shared<XbpGetColumn>();
                get->OrgCode = Value(p.rewritten);
                col = get;
            } else {
                col = std::make_shared<XbpZemColumn>();
            }
            Value initArgs[] = {self, Value(), Value(), Value(), Value::array(std::move(pp)), Value(true)};
            col->init(Args(initArgs));
            if (p.editable)
                col->IsGetColumn = Value(true);
            // The handler is stored within the column, so a strong pointer to the column would
            // keep it from being freed.
            std::weak_ptr<XbpZemColumn> weakCol = col;
            col->dataArea()->setSlot("lbClick", [weak, weakCol](const Value&, const Value&, xbp::XbpPart&) {
                auto b = weak.lock();
                auto c = weakCol.lock();
                if (!b || !c)
                    return Value();
                // The old heading is reset before the new one is coloured; the other way round, a
                // second click on the same column would leave it in the normal colour.
                if (auto prev = std::dynamic_pointer_cast<xbp::XbpColumn>(xbp::partFromValue(b->m(TB::TBActCol))))
                    headingColour(prev, headclr::Normal);
                headingColour(c, headclr::Active);
                b->m(TB::TBActCol) = Value(c);
                return Value();
            });
            col->picture = p.picture;
            col->OrgField = p.fieldText;
            col->orgItem = Value(p.code);
            // The block carries only the browse number and finds the browse anew at each call, so
            // it does not tie itself to this object.
            if (p.taskResult)
                col->dataLink = Value(xb::makeBlock([number](Args) { return zem::TbGetErgebnis(number); }));
            else
                col->dataLink = compiled(p.replacement.empty() ? p.rewritten : p.replacement);
            col->ZemBGColorBlock = p.rule;
            // Each non-icon column overwrites this, so after the loop the last one built is the
            // active column.
            m(TB::TBActCol) = Value(col);
            if (!p.help.empty())
                col->heading()->setToolTipText(p.help);

            std::string sortField = p.fieldText.toStr();
            if (!p.taskResult) {
                if (p.value.isNumeric()) {
                    // The alias that TbRewriteCode inserts has single quotes, so "F('ADR')" is
                    // passed on as F("ADR"). This is done for numeric columns only.
                    std::replace(sortField.begin(), sortField.end(), '\'', '"');
                    // A plain field is summed by its defined code; an expression or special column
                    // by the text it shows.
                    const Value sumField =
                        contains(p.code, "(") || !p.replacement.empty() ? col->OrgField : col->orgItem;
                    // Copied out so that the handler below needs no pointer to its own column.
                    const Value picture(col->picture);
                    col->footing()->setSlot("lbClick", Value(xb::makeBlock([sumField, picture](Args a) {
                        Value sum[] = {arg(a, 2), sumField, picture, arg(a, 3), arg(a, 4)};
                        return xb::callIfRegistered("TbSumAll", Args(sum));
                    })));
                    col->IsNumTotal = Value(true);
                } else if (!counted) {
                    // The first non-numeric column, apart from icons and the task result, gets a
                    // footing that calls TbSumAll without a field; later ones get none.
                    counted = true;
                    col->footing()->setSlot("lbClick", Value(xb::makeBlock([](Args a) {
                        Value sum[] = {arg(a, 2), Value(), Value("@Z 9,999,999"), arg(a, 3), arg(a, 4)};
                        return xb::callIfRegistered("TbSumAll", Args(sum));
                    })));
                    col->IsNumTotal = Value(true);
                }
            }
            // The arguments go by position, in the same order as for an icon column: column,
            // select flag, code, type letter, heading, sort text, rewritten code and task-result
            // flag. The task result has no sort text.
            Value sortArgs[] = {Value(col),          Value(select),          Value(p.code),
                                Value(std::string(1, p.value.typeLetter())), Value(p.heading),
                                p.taskResult ? Value() : Value(sortField), Value(p.rewritten), Value(p.taskResult)};
            Value ignored;
            callMethod("TbSetRowIndex", Args(sortArgs), ignored);
            addColumn(col);
        });
        // Stands outside the guarded part, so the heading is put back after a failure too and the
        // saved definitions keep the original.
        if (headingReplaced)
            def[2] = savedHeading;
        if (!built)
            Mess(Value(colmsg::ColumnFailed));
    }

    // The finishing pass.
    cursorMode = lastEditable ? xbe::BRW_CURSOR_CELL : xbe::BRW_CURSOR_ROW;
    // Saved after the loop, so the text includes pictures taken over from TbFelder.
    m(TB::TbActCols) = Value(AtoMemo(defs));
    // Starts from the edit flag and turns true as soon as one column is bound for editing, even if
    // the flag was off.
    bool editState = edit;
    for (int i = 1; i <= colCount(); ++i) {
        xbp::ColumnRef c = getColumn(i);
        headingColour(c, headclr::Normal);
        auto zc = std::dynamic_pointer_cast<XbpZemColumn>(c);
        // Columns of another type only get their heading colour; the steps below need XbpZemColumn
        // members.
        if (!zc)
            continue;
        zc->TbColSetColor(*this);
        auto get = std::dynamic_pointer_cast<XbpGetColumn>(c);
        // Without the dialog's list, editable columns are not bound here and have no data link to
        // an editor from this pass.
        if (!extended || !get || !get->IsGetColumn.toBool())
            continue;
        editState = true;
        // One bound column is enough for the cell cursor, even if the last definition had chosen
        // the row cursor.
        cursorMode = xbe::BRW_CURSOR_CELL;
        // Has to come before editor() is used below, since the binding creates the column's
        // controls.
        TbBindCell(Value(c));
        xbp::PartRef editor = get->editor();
        const Value posts = memberOf(dialog, "ZemPossibleGetPostBlocks");
        // The first entry whose code matches the column's gives the editor its check. Both sides
        // are upper-cased, but only the entry is trimmed.
        if (posts.isArray() && posts.arrayLen() > 0 && !get->orgItem.isNil())
            for (const Value& entry : posts.asArray().items)
                if (xb::upperUtf8(xb::alltrim(el(entry, 0).toStr())) == xb::upperUtf8(get->orgItem.toStr())) {
                    editor->setMember("postBlock", el(entry, 1));
                    break;
                }
    }
    // In a selection browse the Enter key and the status colour are left as they are.
    if (dialog.isObject() && !select) {
        TbSetEnterKey(dialog, Value(editState));
        const Value status = memberOf(dialog, "ZemStatusRowEdit");
        if (status.isObject())
            sendTo(status, "setColorFG", {Value(editState ? headclr::Editable : headclr::Normal)});
    }
    return self;
}

// Gives an editable column its editor, the block that reads and writes the field, and the handlers
// for focus and clicks. Columns of another type are ignored. OrgField must be set beforehand, as
// reading and writing both rest on it.
void XbpZemBrowse::TbBindCell(const Value& column)
{
    auto get = std::dynamic_pointer_cast<XbpGetColumn>(xbp::partFromValue(column));
    if (!get)
        return;
    get->Postblock = Value();
    const std::string field = get->OrgField.toStr();
    const Value shown = compiled(field);
    // Alias and number are copied into the link, so it keeps writing to the alias the browse had
    // when it was bound.
    const std::string area = alias();
    const Value number = m(TB::TBProNr);
    // An expression cannot take a value back: the edit is dropped and counts as accepted.
    const bool expression = contains(xb::upperUtf8(field), "(");
    // One block serves both directions: called with NIL it reads the field, with any other value
    // it writes. NIL itself can therefore not be written through it.
    const Value link = Value(xb::makeBlock([shown, field, area, number, expression](Args a) {
        if (arg(a, 0).isNil())
            return xb::evalBlock(shown);
        if (expression)
            return Value(true);
        return Value(XbpGetColWriteData(Value(field), arg(a, 0), Value(area), number));
    }));
    // The editor is fetched only after this call, and the slots and data link set below belong to
    // that new control.
    get->createXbp(column);
    // Browse and column are held weakly, as these handlers are stored in parts that belong to
    // them; a late event after their end then does nothing.
    std::weak_ptr<XbpZemBrowse> weak = std::static_pointer_cast<XbpZemBrowse>(self());
    std::weak_ptr<XbpGetColumn> weakGet = get;
    xbp::PartRef editor = get->editor();
    editor->setSlot("killInputFocus", [weak, weakGet](const Value&, const Value&, xbp::XbpPart&) {
        // The report of a lost focus comes as an event, after the move that caused it: an editor hidden
        // by a move to the next cell reports only once that cell's editor is open, which must stay open.
        auto g = weakGet.lock();
        // Editing is ended only for a column that still exists, is open and is the active one;
        // other reports are ignored.
        if (!g || !g->isOpen() || XbpGetColumn::activeColumn() != g)
            return Value();
        if (auto b = weak.lock())
            XbpGetColEnd(Value(), Value(b));
        return Value();
    });
    editor->setMember("dataLink", link);
    headingColour(get, headclr::Editable);
    // The row is taken from the second event value when that is a number, else from the first.
    get->dataArea()->setSlot("lbClick", [weakGet](const Value& mp1, const Value& mp2, xbp::XbpPart&) {
        if (auto g = weakGet.lock())
            g->lbDown(mp2.isNumeric() ? mp2 : mp1);
        return Value();
    });
}

// Registers the column methods for calls by name. Methods without a result return an empty Value,
// so that every entry yields one.
void addColumnMethods(xb::ClassTable<XbpZemBrowse>& c)
{
    c.method("TbGenColumns", [](XbpZemBrowse& b, Args a) { return b.TbGenColumns(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3)); })
        .method("TbColumns", [](XbpZemBrowse& b, Args) { return b.TbColumns(); })
        .method("TbGetColArr", [](XbpZemBrowse& b, Args) { return b.TbGetColArr(); })
        .method("TbSetFontSize", [](XbpZemBrowse& b, Args a) {
            b.TbSetFontSize(arg(a, 0), arg(a, 1), arg(a, 2));
            return Value();
        })
        .method("TbColFreeze", [](XbpZemBrowse& b, Args a) {
            b.TbColFreeze(arg(a, 0));
            return Value();
        })
        .method("TbBindCell", [](XbpZemBrowse& b, Args a) {
            b.TbBindCell(arg(a, 0));
            return Value();
        });
}

}  // namespace zem
