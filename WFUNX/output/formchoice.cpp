/*
 * Lets a user pick one of the print forms stored for a profile and hands it to Prprintopen, or
 * prints at once when direct print applies. PrChooseFormular keeps a single list window, remembers
 * it in one shared state together with its profile key, and filters the list to that key. The
 * check callback must settle whether the print is direct before the select block is built, because
 * the block takes that answer by value. Supervisors also get a record mask on the same table,
 * whose radio group writes the form's kind straight to the record. A new record gets its file name
 * from a counter that is locked while a free number is sought.
 */
#include "WFUNX/output/formchoice.h"

#include "WFUNX/browse/inalias.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/getcontroller.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/opening.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/mask/sizing.h"
#include "WFUNX/mask/tabpages.h"
#include "WFUNX/output/msgnumbers.h"
#include "WFUNX/output/printjob.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/files.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/dialog.h"

#include <filesystem>
#include <set>

namespace zem {

using xb::arg;
using xb::Args;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;

namespace {

// The position of a letter is its radio button number less one: L is button 1, E is 2 and K is 3.
// The radio's data link and PrChooseMSKArtDatalink both count on this order and on the order of
// the captions.
constexpr const char* kKinds = "LEK";
constexpr const char* kSupervisor = "SUPERVISOR";
constexpr const char* kSupervisorRights = "KLMND";
constexpr double kMaskWidth = 900, kMaskHeight = 240;
constexpr double kTitleChars = 46;  // the description is the widest row: the group takes its width
constexpr double kIndexChars = 25;
constexpr double kLabelCharWidth = 7;  // labels within a row: room for their text in the mask's font  // the fixed sort order's field leaves room for "fester Index" in its row

// The open form choice: its profile key and whether a print block runs from it.
struct ChoiceState {
    // Held in the padded form PrProfileKey gives, so it can be compared with == against another
    // call's key.
    std::string key;
    // Weak, so the state does not keep a closed window alive; an empty lock() means the choice is
    // gone.
    std::weak_ptr<XbpZemDialog> window;
    // A count, not a flag, so a print block started inside another does not clear the mark when
    // the inner one ends.
    int printing = 0;
};
ChoiceState& state()
{
    static ChoiceState s;
    return s;
}

std::string fieldText(const std::string& alias, const char* name)
{
    InAlias in(alias);
    // An alias without an open area gives an empty text, so callers need no check of their own.
    return in.area() ? dbe::FieldGet(name).toStr() : std::string();
}

bool userIsNamedSupervisor() { return trimmedUpper(ZemDef().get(ZD::User)) == kSupervisor; }

// A form's project file name must stay inside the forms' folder.
bool plainFileName(const std::string& name) { return isPlainFolderName(name); }

// The select block of the list window: the form under the cursor to the print block through Prprintopen.
Value selectBlock(const std::string& key, const std::string& alias, const Value& printBlock,
                  const std::weak_ptr<XbpZemDialog>& window, const Value& parent, bool direct)
{
    // The block is stored in the window itself and therefore holds it weakly; a strong reference
    // would keep the window alive through its own member.
    return Value(xb::makeBlock([key, alias, printBlock, window, parent, direct](Args a) {
        auto w = window.lock();
        if (!w)
            return Value();
        // Read when the block runs, not when it is built, so the form is the one the area stands
        // on at that moment.
        const std::string file = xb::trimBlanks(fieldText(alias, "PRODATEI"));
        if (!plainFileName(file)) {
            Mess(Value(outmsg::BadFormFile));
            return Value();
        }
        const std::string title = xb::trimBlanks(fieldText(alias, "BEZEICH"));
        // Raised for the whole run of Prprintopen. The destructor of Done lowers it again on each
        // way out, an exception included; otherwise the choice would stay busy and could not be
        // replaced.
        ++state().printing;
        struct Done {
            ~Done() { --state().printing; }
        } done;
        Prprintopen(Value(key), Value(arg(a, 0).toBool()), Value(file), printBlock, Value(title), Value(w), parent,
                    Value(direct));
        return Value();
    }, "{|lDesign| Prprintopen(...)}"));
}

// Closes the open form choice through its close block; false when none is open or it stayed open.
bool closeOpenChoice()
{
    const Value open = MskGet(Value(formchoice::Mask));
    if (auto w = xbp::partFromValue(open)) {
        // The close block goes first, so that the window can run its own closing steps; the
        // registry is asked afterwards whether that was enough.
        w->callSlot("close", Value(), Value());
        if (ZemMasken::GetPointer(Value(formchoice::Mask)) != 0) {
            // A window that answers no close block leaves with its registration.
            Mskdel(Value(formchoice::Mask), Value(formchoice::Browse));
        }
    }
    // The registry decides, not the window: the result is true as soon as the mask is no longer
    // registered, also when there was none to begin with.
    return ZemMasken::GetPointer(Value(formchoice::Mask)) == 0;
}

Value fnPrChooseFormular(Args a)
{
    PrChooseFormular(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4));
    return Value();
}
Value fnPrChooseMSKFormular(Args a)
{
    PrChooseMSKFormular(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5), arg(a, 6));
    return Value();
}
Value fnPrChooseMSKArtDatalink(Args a)
{
    PrChooseMSKArtDatalink(arg(a, 0), arg(a, 1));
    return Value();
}
Value fnPrChooseNewMSKFormular(Args a)
{
    return Value(PrChooseNewMSKFormular(arg(a, 0), arg(a, 1), arg(a, 2)));
}

}  // namespace

// Brings the caller's text and the field PROFIL to one form: "abc" and "ABC  " give the same key.
// A value that is no string gives a key of blanks only. Seek, filter and state compare need this
// fixed length, so compare no raw profile text with a key.
std::string PrProfileKey(const Value& profile)
{
    return xb::padR(xb::upperUtf8(xb::trimBlanks(profile.isString() ? profile.asStr() : std::string())),
                    formchoice::KeyLength);
}

// Wider than userIsNamedSupervisor: an administrator under another name also gets the rights and
// the record mask, but is still subject to the caller's direct print flag.
bool PrIsSupervisor() { return userIsNamedSupervisor() || ZemDef().getBool(ZD::IsAdmin); }

bool PrFormChoicePrinting() { return state().printing > 0; }

namespace {

// The list window of the form choice; its rights and whether it shows come with each call.
const listwin::ListDef& choiceList()
{
    static const listwin::ListDef def{.table = formchoice::Table,
                                      .dir = "S",
                                      .title = "Formularauswahl",
                                      .mask = formchoice::Mask,
                                      .browse = formchoice::Browse,
                                      .menu = formchoice::Menu,
                                      .task = true,
                                      .dictKind = "S",
                                      .recordMask = formchoice::RecordMask};
    return def;
}

}  // namespace

void PrChooseFormular(const Value& profile, const Value& printBlock, const Value& parentMask, const Value& endBlock,
                      const Value& directPrint)
{
    OXA_PROC("PRCHOOSEFORMULAR");
    const bool supervisor = PrIsSupervisor();
    const std::string key = PrProfileKey(profile);

    if (ZemMasken::GetPointer(Value(formchoice::Mask)) != 0) {
        // The open window is simply shown when it serves the same profile, or when it is
        // registered under this mask but is not the one the state remembers.
        auto open = XbpZemDialog::of(MskGet(Value(formchoice::Mask)));
        // The open choice serves its own profile; another print must not run through its print block.
        if (open && (state().key == key || state().window.lock() != open)) {
            open->ZemShowWindow();
            return;
        }
        // A choice with a running print block is left alone; the new request ends with a message
        // instead of closing the window under that print.
        if (PrFormChoicePrinting()) {
            Mess(Value(outmsg::ChoiceBusy));
            return;
        }
        if (!closeOpenChoice())
            return;
    }

    // An empty name, or one that leads to no window, leaves NIL as owner and as the parent given
    // to Prprintopen.
    Value parent;
    if (parentMask.isString() && !parentMask.asStr().empty())
        parent = MskGet(parentMask);
    if (!xbp::partFromValue(parent))
        parent = Value();

    listwin::ListCall call;
    call.owner = parent;
    call.rights = Value(std::string(supervisor ? kSupervisorRights : "") + '\r');
    // Without a form of the profile a clerk gets message 2200 and no window; a profile with exactly one
    // form prints at once by the user's setting, any profile by the caller's flag (but for SUPERVISOR).
    bool direct = ZemDef().getBool(ZD::Direktdruck) && !supervisor;
    // Works on the selected area, which has to be the list's table in profile order. The seek is
    // skipped for supervisors, who may open the list without any form in order to add the first
    // one.
    call.check = [&](const listwin::ListWindow&) {
        if (!supervisor && !dbe::DbSeek(Value(key))) {
            Mess(Value(outmsg::NoForm));
            return listwin::Opening::Refused;
        }
        // Looks one record past the found one. If records 7 and 8 both carry the profile, the list
        // is shown; if 8 has another profile or the table ends, direct stays set. The DbGoto
        // returns to 7, since the skip would otherwise leave the area on the wrong form.
        if (direct) {
            const uint32_t found = dbe::RecNo();
            dbe::DbSkip(1);
            if (!dbe::Eof() && PrProfileKey(dbe::FieldGet("PROFIL")) == key)
                direct = false;
            dbe::DbGoto(found);
        }
        // Comes last so that it overrules the count above: with the caller's flag even a profile
        // with several forms opens hidden.
        if (directPrint.toBool() && !userIsNamedSupervisor())
            direct = true;
        return direct ? listwin::Opening::Hidden : listwin::Opening::Shown;
    };
    // The close forgets the choice (unless another one has taken its place) and then runs the end block.
    auto self = std::make_shared<std::weak_ptr<XbpZemDialog>>();
    // Runs at the close, possibly long after this function has returned, so it captures by value.
    // The pointer in self is still empty here and is filled in by the between callback; sharing it
    // lets this block see the window later.
    call.closed = [self, endBlock] {
        const Value end = endBlock;
        // An expired window counts as this choice's own, because the window may already be gone
        // when the block runs. If the state names a different living window, it is left untouched.
        if (auto was = state().window.lock(); !was || was == self->lock())
            state() = ChoiceState{};
        if (end.isBlock())
            xb::evalBlock(end);
    };
    // Declared outside the callback because the direct print at the end evaluates the same block.
    Value select;
    call.between = [&](listwin::ListWindow& w) {
        *self = w.dialog;
        select = selectBlock(key, w.alias, printBlock, *self, parent, direct);
        // Selecting and designing share one block; its logical argument is passed on to
        // Prprintopen and makes the difference.
        w.dialog->m(ZM::ZemSelectFunc) = select;
        w.dialog->m(ZM::ZemDesignfunc) = select;
        w.dialog->m(ZM::ZemDummy) = parentMask;
        // Set only once a window exists, so a refused opening does not change the state.
        state().key = key;
        state().window = *self;
        if (auto browse = XbpZemBrowse::of(w.browse)) {
            browse->m(TB::TbAutoRefresh) = Value(false);
            const std::string alias = w.alias;
            // Reads PROFIL through the list's alias, so the test holds whichever area is selected
            // when the browse evaluates it.
            const Value test(xb::makeBlock(
                [alias, key](Args) { return Value(PrProfileKey(Value(fieldText(alias, "PROFIL"))) == key); },
                "{|| Upper(Profil) == cKey}"));
            browse->TbSetFilter(test, Value(key), Value(w.dialog));
        }
        if (supervisor)
            PrChooseMSKFormular(Value(w.dialog), w.browse, Value(formchoice::RecordMask), Value(w.alias), w.rights,
                                Value(key), ZemDef().get(ZD::ValAlias));
        if (!direct)
            w.dialog->ZemShowWindow();
    };
    // Past this point the window exists and is hidden. A refused opening has no select block to
    // run, and a shown list waits for the user.
    if (!listwin::openList(choiceList(), call) || !direct)
        return;
    // Direct print: the hidden choice prints its current form and closes.
    const std::weak_ptr<XbpZemDialog> weak = *self;
    xb::evalBlockWith(select, Value(false));
    // The window is locked anew, because printing may already have closed it.
    if (auto w = weak.lock())
        w->callSlot("close", Value(), Value());
}

// Builds the supervisor's record mask in a fixed order: window, field group, radio group, then
// controller and registration, and last the two blocks attached by mask name. Without an alias it
// serves the area selected at the call.
void PrChooseMSKFormular(const Value& list, const Value& browse, const Value& mask, const Value& aliasArg,
                         const Value& rights, const Value& profile, const Value& valAlias)
{
    OXA_PROC("PRCHOOSEMSKFORMULAR");
    auto parent = XbpZemDialog::of(list);
    const std::string alias = aliasArg.isString() && !aliasArg.asStr().empty() ? aliasArg.asStr() : dbe::Alias();
    const std::string maskName = mask.isString() ? mask.asStr() : std::string(formchoice::RecordMask);

    GuiOpen o;
    o.titel = Value("Maske " + (parent ? parent->getTitle() : std::string()));
    o.task = Value(false);
    o.disp = Value(false);
    o.profil = Value(maskName);
    o.pobj = list;
    o.ualias = Value(alias);
    // Room for the widest row beside the radio group.
    o.statASize = Value::array({Value(kMaskWidth), Value(kMaskHeight)});
    auto d = GuiStdOPen(o);
    double recno = 0;
    {
        InAlias in(alias);
        recno = in.area() ? double(dbe::RecNo()) : 0;
    }
    d->cargo = Value::array({Value(recno), Value(recno), Value(alias)});
    auto area = d->drawingArea();

    LayoutCursor cursor;
    GroupArgs ga;
    ga.owner = Value(area);
    ga.lx = Value(kMaskWidth - 40);
    ga.maske = Value(maskName);
    auto g = GrpStdOPen(ga);
    // The two groups share the width: 70 here and 30 for the radio group further down.
    g->Proz_X = Value(70);
    g->ColLenghtxt = Value(200);
    g->grpAlias = Value(alias);

    bool hasFax = false, hasEmail = false;
    {
        // FAX and EMAIL are optional columns: FieldPos gives 0 for a missing one, and its label
        // and check box are then left out.
        InAlias in(alias);
        hasFax = in.area() && dbe::FieldPos("FAX") > 0;
        hasEmail = in.area() && dbe::FieldPos("EMAIL") > 0;
    }
    const bool languages = std::filesystem::exists(xb::resolvePath(GenFname("Wtxtsp")));
    // Rows read from the top: the first row gets the highest y, the last one FS[21].
    const int rows = languages ? 6 : 5;
    // Distance of the lowest row from the bottom edge; the other rows are stacked above it.
    const double bottom = ZemDef().fs(fs::LabelColumn).toNum();
    const double step = ZemDef().fs(fs::RowHeight).toNum();
    int row = 0;
    Value y;
    // With 5 rows the first call gives bottom + 4 * step and the fifth gives bottom. The number of
    // calls below must match rows, so whoever adds a row has to raise that count too, or the last
    // one lands below the bottom line.
    const auto nextRow = [&] { y = Value(bottom + double(rows - 1 - row++) * step); };
    // The first label of a row fills the label column; the others are sized to their text.
    const double labelWidth = g->ColLenghtxt.toNum() - 10;
    // At least 7 pixels per character: "fester Index" with 12 characters gets 84 or more. The
    // length is counted in characters, not bytes, so an umlaut counts once.
    const double charWidth = std::max(kLabelCharWidth, ZemDef().fs(fs::PixelsPerChar).toNum());
    const auto label = [&](const char* text, bool first) {
        const double width = first ? labelWidth : double(xb::utf8Length(text)) * charWidth;
        GrpTxtPos(*g, {.titel = Value(text), .x = first ? Value(5) : Value(), .y = y, .lx = Value(width)});
    };
    const auto check = [&](const char* field) { GrpCBoxPos(*g, {.field = Value(field), .y = y}); };

    // Tests the beginning of the name only, so a user such as SUPERVISOR2 can also edit the file
    // name. Other users of this mask see the field disabled.
    const bool named = xb::trimBlanks(ZemDef().getStr(ZD::User)).rfind(kSupervisor, 0) == 0;
    // Checks the text being edited, before it reaches the record. The result .F. comes with a
    // message; a call without a field control passes.
    const Value plainName(xb::makeBlock([](Args a) {
        auto get = XbpGet::of(arg(a, 0));
        if (!get || plainFileName(xb::trimBlanks(get->editBuffer())))
            return Value(true);
        Mess(Value(outmsg::BadFormFile));
        return Value(false);
    }, "{|oGet| PrPlainName(oGet)}"));
    nextRow();
    label("Dateiname", true);
    if (auto file = GrpFieldPos(*g, {.field = Value("PRODATEI"), .y = y, .valid = plainName}); file && !named)
        file->disable();
    nextRow();
    // Whichever label comes first takes the label column at x = 5. Without FAX and EMAIL that is
    // "automatischer Druck".
    bool first = true;
    if (hasFax) {
        label("Fax Versand", first);
        check("FAX");
        first = false;
    }
    if (hasEmail) {
        label("E-Mail Versand", first);
        check("EMAIL");
        first = false;
    }
    label("automatischer Druck", first);
    check("AUTO");
    nextRow();
    label("festglegt auf", true);
    GrpFieldPos(*g, {.field = Value("DEFINDEX"), .y = y, .len = Value(kIndexChars)});
    label("fester Index", false);
    check("ISDEFINDEX");
    nextRow();
    label("aktueller Datensatz", true);
    check("EINZEL");
    label("Anzahl Kopien", false);
    // The picture allows three digits and shows a zero as blank.
    GrpFieldPos(*g, {.field = Value("KOPIEN"), .y = y, .len = Value(5), .pict = Value("@Z 999")});
    if (languages) {
        nextRow();
        label("Sprach Layout", true);
        GrpComboBox(*g, {.field = Value("SPRACHE"), .y = y, .len = Value(15), .comboArt = Value(3)});
    }
    nextRow();
    label("Formularbezeichnung", true);
    auto description = GrpFieldPos(*g, {.field = Value("BEZEICH"), .y = y, .len = Value(kTitleChars)});

    GroupArgs ra;
    ra.owner = Value(area);
    ra.lx = Value(kMaskWidth - 40);
    ra.maske = Value(maskName);
    auto g2 = GrpStdOPen(ra);
    g2->Proz_X = Value(30);
    g2->Ausrichtung = Value("M");
    g2->ColLenghtxt = Value(100);
    g2->grpAlias = Value(alias);
    auto radio = std::make_shared<XbpZemRadioGroup>();
    radio->captions = {"Liste", "Etikett", "Einzelvordruck"};
    radio->caption = Value("Ausgabeart");
    radio->configure(g2, nullptr, {5, 10}, {100, 55});
    radio->Proz_y = Value(100);
    radio->Proz_X = Value(30);
    radio->Ausrichtung = Value("M");
    // Holds the button number last set or read, shared by all calls of the data link.
    auto choice = std::make_shared<Value>(Value(1));
    // With an argument the link only remembers the number; the record is written by the selected
    // block. Without one it reads ART again from the current record.
    radio->dataLink = Value(xb::makeBlock([alias, choice](Args a) {
        if (!a.empty() && !arg(a, 0).isNil()) {
            *choice = arg(a, 0);
            return *choice;
        }
        const std::string art = xb::trimBlanks(fieldText(alias, "ART"));
        // "E" is found at position 1 and gives button 2. An empty, longer or unknown kind gives 0,
        // which matches no button.
        const size_t at = art.size() == 1 ? std::string(kKinds).find(art[0]) : std::string::npos;
        *choice = Value(at == std::string::npos ? 0.0 : double(at + 1));
        return *choice;
    }, "{|n| PrChooseArt(n)}"));
    // The radio group owns the block below, so a strong pointer in it would form a cycle and the
    // group would not be freed.
    const std::weak_ptr<XbpZemRadioGroup> weakRadio = radio;
    radio->selected = Value(xb::makeBlock([alias, weakRadio](Args) {
        if (auto r = weakRadio.lock())
            PrChooseMSKArtDatalink(Value(alias), Value(double(r->getData())));
        return Value();
    }, "{|| PrChooseMSKArtDatalink(cAlias, oRadio:getData())}"));
    radio->create();

    // The measured extent of the rows would leave the widest row less than its 70 percent: the window keeps
    // its opening size, which gives every row its room.
    ZemDialogStatResize(*d);
    auto controller = std::make_shared<XbpGetController>();
    controller->init(d);
    controller->create(d);
    // Closing only hides the mask, so its controls and registration stay for the next time it is
    // shown.
    d->setSlot("close", [](const Value&, const Value&, xbp::XbpPart& self) {
        self.hide();
        return Value();
    });
    ZemMskNew(*d, Value(controller), Value(true), rights, Value(alias), browse, list);
    if (description)
        description->setInputFocus();

    // Copied into the block, since the arguments are gone by the time a new record is made.
    const std::string key = PrProfileKey(profile);
    const Value values = valAlias;
    MskNewFunc(Value(maskName), Value(xb::makeBlock([key, alias, values](Args) {
                   return Value(PrChooseNewMSKFormular(Value(key), Value(alias), values));
               }, "{|| PrChooseNewMSKFormular(cProfil, cAlias, cValAlias)}")));
    // Makes the radio group read its data link again, so the marked button follows the record on
    // show.
    MskSetCodeblock(Value(maskName), Value(xb::makeBlock([weakRadio](Args) {
                        if (auto r = weakRadio.lock())
                            r->setData();
                        return Value();
                    }, "{|| oRadio:setData()}")));
}

// Stores the kind for a button number at once, under its own record lock; it does not wait for the
// mask to be saved.
void PrChooseMSKArtDatalink(const Value& aliasArg, const Value& choice)
{
    if (!choice.isNumeric())
        return;
    // Accepts only the whole numbers 1 to 3, which keeps the index into kKinds in range: 2 writes
    // "E", while 0 and 2.5 write nothing.
    const int n = int(choice.asNum());
    if (n < 1 || n > 3 || double(n) != choice.asNum())
        return;
    const std::string alias = aliasArg.isString() && !aliasArg.asStr().empty() ? aliasArg.asStr() : dbe::Alias();
    // Without the lock the record keeps its old kind.
    if (!NeRLock(Value(alias)))
        return;
    {
        InAlias in(alias);
        dbe::FieldPut("ART", Value(std::string(1, kKinds[n - 1])));
    }
    // The commit comes before the unlock, so that others do not get the record while the change is
    // still pending.
    NeCommitOrLog(Value(alias), "Formularart nicht gespeichert");
    NeUnlock(Value(alias));
}

namespace {

// The project file names the forms of the shared table use, every client's.
std::set<std::string> usedFormFiles()
{
    std::set<std::string> used;
    // The scan runs under an alias of its own, so the list's area keeps its record and filter; the
    // area selected before is restored at the end. If the table cannot be opened, the set is empty
    // and no number counts as taken.
    const int previous = dbe::Select();
    if (NeUse(Value(formchoice::Table), Value("PLFNUMBR"), Value("S"))) {
        for (bool more = dbe::DbGoTop(); !dbe::Eof(); more = dbe::DbSkip(1)) {
            (void)more;
            used.insert(trimmedUpper(dbe::FieldGet("PRODATEI")));
        }
        NeUse(Value(), Value("PLFNUMBR"));
    }
    dbe::DbSelectArea(previous);
    return used;
}

}  // namespace

// Fills a freshly appended form record, on which the alias must already stand and which the caller
// must hold locked. Returns false when the counter is locked or the final commit fails.
bool PrChooseNewMSKFormular(const Value& profile, const Value& aliasArg, const Value& valAliasArg)
{
    OXA_PROC("PRCHOOSENEWMSKFORMULAR");
    const std::string alias = aliasArg.isString() && !aliasArg.asStr().empty() ? aliasArg.asStr() : dbe::Alias();
    const Value values = valAliasArg.isString() && !valAliasArg.asStr().empty() ? valAliasArg
                                                                                  : ZemDef().get(ZD::ValAlias);
    // The counter's lock is held from here until the raised number is committed, so two clients
    // cannot draw the same one.
    if (!NeRLock(values, Value(false))) {
        Mess(Value(outmsg::CounterLocked));
        // No form without a file name: the appended record goes again, and no lock stays.
        if (NeRLock(Value(alias), Value(false))) {
            InAlias in(alias);
            dbe::DbDelete();
        }
        NeCommitOrLog(Value(alias), "Formular ohne Datei nicht gelöscht");
        NeUnlock(Value(alias));
        return false;
    }
    // Read under the counter's lock, so no other client can take a number between this look and
    // the raising of the counter.
    const std::set<std::string> used = usedFormFiles();
    double number = 0;
    {
        InAlias in(values.toStr());
        number = dbe::FieldGet("FORMULARE").toNum();
    }
    std::string file;
    // Goes at least one past the stored number and skips names in use: a counter at 41 tries 42
    // and, if a form already has that name, takes 43.
    do {
        number += 1;
        file = BtoNull(std::to_string((long long)number), 8);
    } while (used.count(file) != 0);
    {
        // The counter is stored before the form is. Should the form's commit fail, the number is
        // lost and leaves a gap, but it is not given out twice.
        InAlias in(values.toStr());
        dbe::FieldPut("FORMULARE", Value(number));
    }
    NeCommitOrLog(values, "Formularzähler nicht gespeichert");
    NeUnlock(values);
    {
        InAlias in(alias);
        dbe::FieldPut("PRODATEI", Value(file));
        dbe::FieldPut("PROFIL", Value(PrProfileKey(profile)));
        // A new form starts as "L", the first radio button, until the user picks another kind.
        dbe::FieldPut("ART", Value("L"));
    }
    return NeCommitOrLog(Value(alias), "Formular nicht gespeichert");
}

// Makes the functions callable by name from stored texts, through the wrappers that unpack the
// argument list.
void registerFormChoiceFunctions()
{
    xb::registerFunction("PrChooseFormular", fnPrChooseFormular);
    xb::registerFunction("PrChooseMSKFormular", fnPrChooseMSKFormular);
    xb::registerFunction("PrChooseMSKArtDatalink", fnPrChooseMSKArtDatalink);
    xb::registerFunction("PrChooseNewMSKFormular", fnPrChooseNewMSKFormular);
}

}  // namespace zem
