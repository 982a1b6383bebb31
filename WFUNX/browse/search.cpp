// The search field of a browse: search definitions from the data dictionary, the seek with its
// transformation, wildcard continuation and history, and the advice list of XbpZemSeekAdvice.
#include "WFUNX/browse/search.h"

#include "WFUNX/browse/inalias.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/dictionary/dictionary.h"
#include "WFUNX/shell/memberholder.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/objectcalls.h"
#include "WFUNX/shell/shelltable.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/macro/compare.h"
#include "platform/macro/guarded.h"
#include "platform/macro/macro.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/codepage.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"
#include "platform/xbp/dialog.h"

#include <algorithm>
#include <atomic>

namespace zem {

using xb::arg;
using xb::Args;
namespace dbe = xb::dbe;

namespace {

// Text put back into the search field is padded to this width, and the marking set in TbSearchGet
// ends at the same column, so the two must stay equal.
constexpr size_t kSearchBufferLen = 35;
// Upper bound for the forceStable calls of one refresh, so a browse that never reports itself
// stable cannot hang the caller.
constexpr int kMaxStable = 50;
// Repeats of one advice value in a row that end the advice scan.
constexpr int kMaxAdviceRepeats = 35;
// Texts the search history keeps per browse number (the newest).
constexpr size_t kHistoryMax = 20;
constexpr int kNotFound = 2010;

// Anything that is not a string, NIL included, reads as empty text, so an unset member counts as
// "no function" or "no advice".
std::string text(const Value& v) { return v.isString() ? v.asStr() : std::string(); }

// Runs a compiled transformation "{|L_b …| name(L_b)}" under a guard; NIL when it failed.
Value transform(const std::string& params, const std::string& function, std::vector<Value> args)
{
    Value result;
    xb::runGuarded([&] {
        // With params "L_b, L_mask, L_tbNr" and function "F" this compiles "{|L_b, L_mask, L_tbNr|
        // F(L_b)}": the extra values are bound in the block, but only L_b is handed to the
        // function. A text that does not compile also leaves the result NIL.
        xb::CompileResult c = xb::compileText("{|" + params + "| " + function + "(L_b)}");
        if (!c.ok())
            return false;
        result = xb::evalBlock(c.block, Args(args));
        return true;
    });
    return result;
}

// The text a control holds: its edit buffer, else its data.
std::string controlText(const Value& control)
{
    Value v;
    // getData is asked only when the control has no editBuffer method; an edit buffer that is
    // empty is taken as it is.
    if (!callIfHas(control, "editBuffer", {}, &v))
        v = sendTo(control, "getData");
    return v.isString() ? v.asStr() : std::string();
}

// The application's history pairs {browse number, texts} (an array shared with the context).
Value historyPairs()
{
    Value h = ZemDef().get(ZD::TBsearchgetHistory);
    if (!h.isArray()) {
        // The new array is stored in ZemDef before it is returned, because TbSearchGet appends to
        // the returned array and does not set it again.
        h = Value::array();
        ZemDef().set(ZD::TBsearchgetHistory, h);
    }
    return h;
}

}  // namespace

// --- Search definitions ------------------------------------------------------------------------------

std::shared_ptr<MemberHolder> newZemSearch()
{
    // Index definitions and the keyword definition share this one layout. SearchTyp tells them
    // apart: "I" is set by indexDefinition, "S" by TBGetSearch.
    return std::make_shared<MemberHolder>(
        "ZemSearch", std::vector<const char*>{"Position", "Bezeichnung", "Feldlaenge", "FeldName", "FeldNameInhalt",
                                              "FeldPicture", "Feldtyp", "Index", "IndexRush", "Funktion",
                                              "NotFoundFunc", "HelpFunktion", "StichwortFeld", "Buffer",
                                              "SearchTyp", "SearchAdvice"});
}

namespace {

// An index definition from the dictionary record the table stands on.
std::shared_ptr<MemberHolder> indexDefinition(const QuietTable& dict, const std::string& dirKind)
{
    auto def = newZemSearch();
    // A missing or zero position becomes 99, which sorts behind the lower numbered definitions and
    // still before the keyword entry at 999.
    const Value position = dict.get("POSITION");
    def->set("Position", Value(position.isNumeric() && position.asNum() != 0 ? position.asNum() : 99.0));
    def->set("Bezeichnung", Value(xb::trimBlanks(dict.get("BEZEICH").toStr())));
    def->set("Feldlaenge", dict.get("FELDLAENGE"));
    def->set("FeldName", dict.get("FELDNAME"));
    def->set("FeldNameInhalt", Value(std::string(30, ' ')));
    def->set("Feldtyp", Value(xb::upperAscii(dict.get("FELDTYP").toStr())));
    def->set("FeldPicture", Value(xb::trimBlanks(dict.get("PICTURE").toStr())));
    def->set("Index", Value(trimmedUpper(dict.get("INDNAME"))));
    const std::string advice = xb::trimBlanks(text(dict.get("ADVICE")));
    if (!advice.empty()) {
        // The dictionary's expression becomes a block that takes the alias to read from; the
        // advice scan evaluates it once per record. An expression that does not compile leaves
        // NIL: the definition still serves for searching, but gives no advice.
        xb::CompileResult c = xb::compileText("{ |L_FieldAlias | " + advice + "}");
        def->set("SearchAdvice", c.ok() ? c.block : Value());
    }
    // The comparison is exact; TBGetSearch has already trimmed and upper-cased the kind. For other
    // kinds the member is an empty string.
    def->set("IndexRush", Value(dirKind == "D" ? trimmedUpper(dict.get("INDEXRUSH")) : std::string()));
    def->set("SearchTyp", Value("I"));
    def->set("Funktion", Value(trimmedUpper(dict.get("FUNKTION"))));
    def->set("NotFoundFunc", Value(trimmedUpper(dict.get("NOTFOUND"))));
    def->set("HelpFunktion", Value(trimmedUpper(dict.get("HELPFUNC"))));
    return def;
}

}  // namespace

// Reads the table's dictionary records in one walk, turns them into definitions and leaves them
// sorted in SearchArr, with the length of the longest label in SearchBezLen. When the dictionary
// cannot be opened or has no matching records, the browse gets an empty array and length 0.
void XbpZemBrowse::TBGetSearch(const Value& fileArg, const Value& dirKindArg)
{
    const std::string file = fileArg.isString() ? fileArg.asStr() : "";
    const std::string dirKind = xb::upperAscii(xb::trimBlanks(dirKindArg.toStr()));
    std::vector<std::shared_ptr<MemberHolder>> defs;
    size_t longest = 0;
    if (!m(TB::Stichwortfelder).isArray())
        m(TB::Stichwortfelder) = Value::array();
    {
        ShellTable dict(dictionaryFor(dirKind), "TBSEARCHDICT", "S");
        if (dict.ok()) {
            const std::string name = xb::upperUtf8(xb::trimBlanks(file));
            if (dict.seek(Value(dictKey(name, '@'))))
                m(TB::SearchHeader) = Value("Suchen in " + xb::trimBlanks(dict.get("BEZEICH").toStr()) + " ");
            bool found = false;
            // The assignment inside the condition is intended: the first kind that is found ends
            // the loop and leaves the dictionary on that record. The walk below starts there, so a
            // table without "I" records begins at its "S" records.
            for (char kind : {'I', 'S', 'X'})
                if ((found = dict.seek(Value(dictKey(name, kind)))))
                    break;
            // Keyword records are ignored unless the dialog names a record mask.
            const bool withKeywords = !memberOf(m(TB::DialogObj), "ZemMaske").isNil();
            std::shared_ptr<MemberHolder> keyword;
            dbe::WorkArea* wa = dbe::areaByAlias(dict.alias());
            // The records of one table are read as a run: the first record with another DBNAME
            // ends the walk. Records of other GEN kinds inside the run are passed over.
            while (found && wa && !wa->eof() && trimmedUpper(dict.get("DBNAME")) == name) {
                const std::string gen = trimmedUpper(dict.get("GEN"));
                std::shared_ptr<MemberHolder> touched;
                // "I" and "X" records are built alike, and one without a positive field length
                // gets no definition.
                if ((gen == "I" || gen == "X") && dict.get("FELDLAENGE").toNum() > 0) {
                    touched = indexDefinition(dict, dirKind);
                    defs.push_back(touched);
                } else if (gen == "S" && withKeywords) {
                    const Value field(xb::trimBlanks(dict.get("FELDNAME").toStr()));
                    // All "S" records fold into a single definition. The first one creates it and
                    // gives it its field length, the later ones add only their field name: three
                    // such records make one "Stichwort" entry with three fields.
                    if (!keyword) {
                        keyword = newZemSearch();
                        keyword->set("Position", Value(999));
                        keyword->set("StichwortFeld", Value::array({field}));
                        keyword->set("Feldlaenge", dict.get("FELDLAENGE"));
                        keyword->set("Bezeichnung", Value("Stichwort"));
                        keyword->set("SearchTyp", Value("S"));
                        defs.push_back(keyword);
                    } else {
                        keyword->get("StichwortFeld").asArray().items.push_back(field);
                    }
                    m(TB::Stichwortfelder).asArray().items.push_back(field);
                    touched = keyword;
                }
                // Records that were passed over leave touched empty and so have no influence on
                // the label width.
                if (touched)
                    longest = std::max(longest, xb::utf8Length(touched->get("Bezeichnung").toStr()));
                wa->skip(1);
            }
        }
    }
    // Stable, so definitions with equal positions keep their dictionary order: positions 2, 0 and
    // 1 end as 1, 2, 99, the last being the record without a position of its own.
    std::stable_sort(defs.begin(), defs.end(), [](const auto& a, const auto& b) {
        return a->get("Position").toNum() < b->get("Position").toNum();
    });
    std::vector<Value> items;
    for (auto& d : defs)
        items.push_back(Value(xb::ObjectRef(d)));
    m(TB::SearchArr) = Value::array(std::move(items));
    m(TB::SearchBezLen) = Value(double(longest));
}

// --- The search --------------------------------------------------------------------------------------

void XbpZemBrowse::refreshStable()
{
    // Before the browse is created there is nothing to draw, so callers that do not test isCreated
    // themselves may call this at any time.
    if (!isCreated())
        return;
    // refreshAll only invalidates the rows; the loop's forceStable calls bring the display up to
    // date and stop at the first one that answers true.
    refreshAll();
    for (int i = 0; i < kMaxStable && !forceStable(); ++i) {
    }
}

// Seeks the control's text in the browse's table and ends in one of three ways. A direct hit
// empties the field and gives the list the focus. A wildcard hit moves the list, keeps the text
// and offers the continuation button. A miss goes back to the starting record, reports it and may
// call the notFound function. Both kinds of hit can enter the history.
void XbpZemBrowse::TbSearchGet(const Value& control, const Value& switchIndex, const Value& description,
                               const Value& notFound)
{
    // Kept as typed for refilling the field and for the history; only the copy in search is
    // upper-cased and transformed.
    const std::string typed = xb::trimBlanks(controlText(control));
    Value search(xb::upperUtf8(typed));
    uint32_t startRec = 0;
    {
        InAlias in(alias());
        if (in.area())
            startRec = in.area()->recNo();
    }
    // Starts as a miss, so a browse without a work area also ends in the not-found branch.
    bool missing = true;
    // A record mask holding input that does not pass its check keeps the row (and says why).
    if (!typed.empty() && !mayLeaveRow())
        return;
    // Must come before the seek, which works on the order in focus. An empty input leaves the
    // order alone.
    if (!typed.empty() && switchIndex.toBool())
        sendTo(Value(self()), "TBSetIndex", {Value(description.toStr())});
    // Runs for an empty input too, so the function can supply a search value of its own. A NIL
    // answer, whether from the function or from a failure, keeps the upper-cased text.
    if (const std::string fn = xb::trimBlanks(text(m(TB::TbSearchGetFunktion))); !fn.empty()) {
        Value changed = transform("L_b, L_mask, L_tbNr", fn,
                                  {search, memberOf(m(TB::DialogObj), "ZemMaske"), m(TB::TBProNr)});
        if (!changed.isNil())
            search = changed;
    }
    // Nothing to look for: the list, the field and the history stay as they are. Values that are
    // not strings go on to the seek.
    if (search.isNil() || (search.isString() && xb::trimBlanks(search.asStr()).empty()))
        return;

    bool wildHit = false;
    {
        InAlias in(alias());
        dbe::WorkArea* wa = in.area();
        if (wa) {
            bool found = false;
            // A run-time error in the seek leaves found false and is handled like a miss.
            xb::runGuarded([&] { return found = dbe::DbSeek(search); });
            if (found) {
                missing = false;
            } else if (const std::string s = search.toStr();
                       search.isString() && s.find_first_of("*?") != std::string::npos && in.orders()) {
                // The wildcard search has to begin at the first record, since the failed seek has
                // moved the pointer.
                wa->goTop();
                // The added "*" leaves the end open: "ME?ER" is searched as "ME?ER*" and so also
                // matches longer keys. False starts a new search; TbWildseek passes true to go on
                // with it.
                wildHit = in.orders()->wildSeek(*wa, s + "*", false);
                missing = !wildHit;
            }
            // Puts the list back on the record it showed before the failed attempts.
            if (missing)
                wa->goTo(startRec);
        }
    }
    if (!missing && !wildHit) {
        sendTo(control, "setData", {Value("")});
        xb::xbp::setAppFocus(xb::xbp::partFromValue(Value(self())));
        refreshStable();
    } else {
        if (missing) {
            Mess(Value(kNotFound));
            // Called for its effect only; the answer is dropped. It gets the transformed value,
            // not the text as typed.
            if (const std::string fn = xb::trimBlanks(notFound.toStr()); !fn.empty())
                transform("L_b", fn, {search});
        } else {
            refreshStable();
            TbWildseekOn();
        }
        // Reached after a miss and after a wildcard hit: the text returns to the field fully
        // marked, so the next key replaces it while the clerk can also correct it.
        xb::xbp::setAppFocus(xb::xbp::partFromValue(control));
        sendTo(control, "clear");
        sendTo(control, "setData", {Value(xb::padR(typed, kSearchBufferLen))});
        sendTo(control, "setInputFocus");
        sendTo(memberOf(control, "XbpSle"), "setMarked", {Value::array({Value(1), Value(double(kSearchBufferLen))})});
    }

    // History: each text once per browse number, the newest kHistoryMax.
    if (m(TB::TbseekAdvice).toBool() || missing)
        return;
    // Only a control with an item list takes part in the history. The count itself is not used;
    // the call merely tests for the method.
    Value probe;
    if (!control.isObject() || !callIfHas(control, "numItems", {}, &probe))
        return;
    Value pairs = historyPairs();
    Value texts;
    for (const Value& pair : pairs.asArray().items)
        if (pair.isArray() && pair.arrayLen() >= 2 && xb::valuesExactEqual(pair[0], m(TB::TBProNr)))
            texts = pair[1];
    // The empty list is put into the pair first and filled below; this works because texts and the
    // pair refer to the same array.
    if (!texts.isArray()) {
        texts = Value::array();
        pairs.asArray().items.push_back(Value::array({m(TB::TBProNr), texts}));
    }
    auto& list = texts.asArray().items;
    // Compared as typed, so "Meier" and "MEIER" are two entries. A repeated text keeps its old
    // place and is not moved to the newest end.
    if (std::any_of(list.begin(), list.end(), [&](const Value& t) { return t.isString() && t.asStr() == typed; }))
        return;
    list.push_back(Value(typed));
    sendTo(control, "addItem", {Value(typed)});
    // The 21st text pushes out the oldest. The control's first item is deleted only when it is
    // that same text, as its list need not match the history.
    if (list.size() > kHistoryMax) {
        const std::string oldest = list.front().toStr();
        list.erase(list.begin());
        if (sendTo(control, "getItem", {Value(1)}).toStr() == oldest)
            sendTo(control, "delItem", {Value(1)});
    }
}

void XbpZemBrowse::TbWildseekOn()
{
    // The button is optional; without one a wildcard hit simply offers no continuation.
    const Value button = m(TB::TbWildSeek);
    if (button.isNil())
        return;
    sendTo(button, "enable");
    sendTo(button, "show");
}

// Counterpart of TbWildseekOn, called by TbWildseek once no further match is found.
void XbpZemBrowse::TbWildseekOff()
{
    const Value button = m(TB::TbWildSeek);
    if (button.isNil())
        return;
    sendTo(button, "disable");
    sendTo(button, "hide");
}

// Goes on with the wildcard search TbSearchGet began, starting from the current record. Without a
// work area it returns silently; without an order in focus it counts as no further match.
void XbpZemBrowse::TbWildseek()
{
    bool found = false;
    uint32_t start = 0;
    {
        InAlias in(alias());
        if (!in.area())
            return;
        start = in.area()->recNo();
        // The empty pattern with true asks for the next match of the search already begun, so no
        // text has to be kept here.
        if (in.orders() && in.orders()->focus() > 0)
            found = in.orders()->wildSeek(*in.area(), "", true);
        // After the last match the list stays on it instead of running off the end.
        if (!found)
            in.area()->goTo(start);
    }
    if (found) {
        refreshStable();
        return;
    }
    TbWildseekOff();
    Mess(Value(kNotFound));
}

// --- The advice list ------------------------------------------------------------------------------------

namespace {

// Gives each advice object an alias of its own, TBADVICE1, TBADVICE2 and so on, so several can be
// open together. Numbers are not reused after a close.
std::atomic<int> g_adviceAreas{0};

// Looks up suggestions in a work area of its own, so its seeks do not move the browse's record.
// init opens the area and registers the object with the browse, Doseek fills the combo box for
// each typed text, and close gives the area back.
class XbpZemSeekAdvice : public xb::Object {
public:
    std::string className() const override { return "XbpZemSeekAdvice"; }
    bool getMember(std::string_view name, Value& out) override
    {
        const std::string n = xb::upperAscii(name);
        if (n == "ALIAS")
            out = Alias;
        else if (n == "TBOBJ")
            out = Tbobj;
        else
            return false;
        return true;
    }
    // Setting a member only stores the value: a new Alias opens no table, and withAdviceTag_ keeps
    // what init found.
    bool setMember(std::string_view name, const Value& v) override
    {
        const std::string n = xb::upperAscii(name);
        if (n == "ALIAS")
            Alias = v;
        else if (n == "TBOBJ")
            Tbobj = v;
        else
            return false;
        return true;
    }
    // Names are matched without regard to case. A known method answers the object itself, so calls
    // can be chained; an unknown one answers false and leaves result untouched.
    bool callMethod(std::string_view name, Args a, Value& result) override
    {
        const std::string n = xb::upperAscii(name);
        if (n == "INIT")
            init(arg(a, 0), arg(a, 1));
        else if (n == "DOSEEK")
            Doseek(arg(a, 0), arg(a, 1));
        else if (n == "CLOSE")
            close();
        else
            return false;
        result = Value(shared_from_this());
        return true;
    }

    // The object must already be owned by a shared_ptr, because shared_from_this is used here. If
    // the table cannot be opened, Alias stays NIL and the object is still registered; its scans
    // then find nothing to show.
    void init(const Value& file, const Value& browse)
    {
        const std::string alias = "TBADVICE" + std::to_string(++g_adviceAreas);
        const int previous = dbe::Select();
        if (file.isString() && NeUse(file, Value(alias))) {
            Alias = Value(alias);
            if (auto* l = dbe::OrderLayer::of(*dbe::current())) {
                // A table without the tag "AKNAme" is not made for advice: its list stays empty.
                if (int n = l->orderByName("AKNAME")) {
                    l->setFocus(*dbe::current(), n);
                    withAdviceTag_ = true;
                }
            }
        }
        // Opening the table changed the selected work area; the caller gets its own back.
        dbe::DbSelectArea(previous);
        Tbobj = browse;
        if (browse.isObject()) {
            browse.asObject()->setMember("TbseekAdviceobj", Value(shared_from_this()));
            // This flag also makes TbSearchGet skip its history, so advice texts and past searches
            // do not mix in one list.
            browse.asObject()->setMember("TbseekAdvice", Value(true));
        }
    }

    void close()
    {
        // Does nothing for an area that was never opened or is closed already, so a second call is
        // harmless.
        if (Alias.isString() && dbe::Select(Alias.asStr()) > 0) {
            const int previous = dbe::Select();
            NeUse(Value(), Alias);
            dbe::DbSelectArea(previous);
        }
        // Ends this object's hold on the browse, which itself refers to this object through
        // TbseekAdviceobj.
        Tbobj = Value();
    }

    void Doseek(const Value& typedArg, const Value& combo)
    {
        // A negative setting counts as zero rows.
        const int rows = std::max(0, int(ZemDef().get(ZD::ZEMAdvicetips).toNum()));
        std::vector<std::string> found;
        // When the scan refuses or fails midway, texts collected so far are dropped: the list
        // shows a complete result or blanks.
        if (!xb::runGuarded([&] { return scan(typedArg.toStr(), rows, found); }))
            found.clear();
        // Pads with empty texts so that leftovers of an earlier, longer result are overwritten:
        // with 10 rows and 3 texts, rows 4 to 10 become blank. It never shortens, since the scan
        // may deliver one text more than rows.
        found.resize(size_t(std::max<int>(rows, int(found.size()))));
        // setItem replaces an existing row; where it does not succeed, as in a box with fewer
        // items, the row is appended.
        for (int i = 1; i <= rows; ++i)
            if (!sendTo(combo, "setItem", {Value(i), Value(found[size_t(i - 1)])}).toBool())
                sendTo(combo, "addItem", {Value(found[size_t(i - 1)])});
    }

    Value Alias;
    Value Tbobj;

private:
    bool withAdviceTag_ = false;
    // The advice texts of the records following the seek of the typed text; false when nothing may be
    // shown (no definition, no own work area, a failing transformation).
    bool scan(const std::string& typed, int rows, std::vector<std::string>& out)
    {
        // The order to search is the one whose label the browse's combo box currently shows, read
        // from its edit buffer or else from its entry field.
        const Value combo = memberOf(Tbobj, "TBComboIndex");
        Value box = sendTo(combo, "editBuffer");
        if (box.isNil())
            box = sendTo(memberOf(combo, "XbpSle"), "getData");
        const std::string chosen = trimmedUpper(box);
        const Value defs = memberOf(Tbobj, "SearchArr");
        Value def;
        if (defs.isArray())
            for (const Value& d : defs.asArray().items)
                if (xb::upperUtf8(xb::readMember(d, "Bezeichnung").toStr()) == chosen) {
                    def = d;
                    break;
                }
        const Value advice = xb::readMember(def, "SearchAdvice");
        if (!advice.isBlock() || !Alias.isString() || !withAdviceTag_)
            return false;
        InAlias in(Alias.asStr());
        dbe::WorkArea* wa = in.area();
        dbe::OrderLayer* l = in.orders();
        const int tag = l ? l->orderByName(xb::readMember(def, "Index").toStr()) : 0;
        if (!wa || !tag)
            return false;
        // Replaces the "AKNAME" order set by init with the order of the chosen definition, which
        // both the seek and the walk depend on.
        l->setFocus(*wa, tag);
        const std::string fn = xb::trimBlanks(xb::readMember(def, "Funktion").toStr());
        auto through = [&](const std::string& s) {
            if (fn.empty())
                return s;
            Value v = transform("L_b", fn, {Value(s)});
            // The exception leaves the scan and reaches the guard in Doseek, which then blanks the
            // list.
            if (!v.isString())
                throw std::runtime_error("advice transformation");
            return v.asStr();
        };
        const std::string seekText = fn.empty() ? xb::upperUtf8(typed) : through(typed);
        const size_t length = xb::utf8Length(typed);
        // No match is a valid result: true with an empty list.
        if (!dbe::DbSeek(Value(seekText)))
            return true;
        std::string previous;
        int repeats = 0;
        int count = 0;
        while (!wa->eof()) {
            const Value value = xb::evalBlockWith(advice, Alias);
            const std::string current = xb::upperUtf8(value.toStr());
            std::string compare = through(current);
            // Cuts the record's text to as many characters as were typed. For "me" the seek text
            // is "ME": "MEIER" is cut to "ME" and listed, while "MILLER" gives "MI" and ends the
            // walk, as the order holds no further matches.
            compare.resize(xb::utf8Offset(compare, length));
            if (seekText.compare(0, compare.size(), compare) != 0)
                break;
            // Only neighbouring repeats are dropped, which suffices where equal values stand
            // together in the order. Since previous starts empty, a blank first value counts as a
            // repeat and is not listed.
            if (current != previous) {
                out.push_back(value.toStr());
                ++count;
                repeats = 0;
            } else if (++repeats > kMaxAdviceRepeats) {
                break;
            }
            previous = current;
            wa->skip(1);
            // Stops once one text more than rows has been collected; Doseek shows only the first
            // rows.
            if (count > rows)
                break;
        }
        return true;
    }
};

// Stands for the class itself in macro code: its NEW method creates and initialises an instance,
// and INITCLASS is accepted without doing anything.
class SeekAdviceClass : public xb::Object {
public:
    std::string className() const override { return "XbpZemSeekAdvice"; }
    bool callMethod(std::string_view name, Args a, Value& result) override
    {
        const std::string n = xb::upperAscii(name);
        if (n == "NEW") {
            auto o = std::make_shared<XbpZemSeekAdvice>();
            o->init(arg(a, 0), arg(a, 1));
            result = Value(xb::ObjectRef(o));
            return true;
        }
        if (n == "INITCLASS") {
            result = Value();
            return true;
        }
        return false;
    }
};

}  // namespace

// The same construction as NEW, for C++ callers. init runs after make_shared because it needs the
// owning pointer.
Value newSeekAdvice(const Value& file, const Value& browse)
{
    auto o = std::make_shared<XbpZemSeekAdvice>();
    o->init(file, browse);
    return Value(xb::ObjectRef(o));
}

void registerSearchFunctions()
{
    // Created once, so each call of the registered function answers the same class object.
    static Value cls{xb::ObjectRef(std::make_shared<SeekAdviceClass>())};
    xb::registerFunction("XbpZemSeekAdvice", [](Args) { return cls; });
}

// --- Class table -------------------------------------------------------------------------------------

void XbpZemBrowse::addSearchMethods(xb::ClassTable<XbpZemBrowse>& c)
{
    // The methods registered here run for their effect and answer NIL. Arguments are taken by
    // position, for TbSearchGet in the order control, switchIndex, description, notFound.
    c.method("TBGetSearch", [](XbpZemBrowse& b, Args a) { b.TBGetSearch(arg(a, 0), arg(a, 1)); return Value(); })
        .method("TbSearchGet", [](XbpZemBrowse& b, Args a) {
            b.TbSearchGet(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3));
            return Value();
        })
        .method("TbWildseekOn", [](XbpZemBrowse& b, Args) { b.TbWildseekOn(); return Value(); })
        .method("TbWildseekOff", [](XbpZemBrowse& b, Args) { b.TbWildseekOff(); return Value(); })
        .method("TbWildseek", [](XbpZemBrowse& b, Args) { b.TbWildseek(); return Value(); });
}

}  // namespace zem
