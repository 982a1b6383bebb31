#include "W32/articles/articlesets.h"

#include "W32/addresses/references.h"
#include "W32/articles/references.h"
#include "WFUNX/browse/listwindow.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"
#include "platform/value/collation.h"
#include "platform/value/text.h"
#include "platform/xbp/guithread.h"

namespace w32::articles {

using namespace zem;
using namespace zem::listwin;
using namespace w32::refs;
using xb::arg;
using xb::Args;
namespace dbe = xb::dbe;

namespace {

constexpr const char* kDefaultParent = "560";
constexpr const char* kMaskSuffix = "_ARTIKEL_P";
constexpr int kBrowse = 578;
constexpr int kNoSuchArticle = 2615;

bool isBlank(const std::string& s) { return xb::alltrim(s).empty(); }

// An article number as the article index keys it: trimmed, in upper case, padded or cut to 15.
std::string normalised(const std::string& typed) { return fit(xb::upperUtf8(xb::alltrim(typed)), kArtNrWidth); }

// Writes the component's identity into the current row under its lock; false when the row is locked
// elsewhere (the lock says so) or stands at end of file.
bool storeIdentity(const Value& setAlias, const std::string& ref)
{
    dbe::WorkArea* row = areaOf(setAlias);
    if (!row || row->eof() || !NeRLock(setAlias))
        return false;
    putField(setAlias.toStr(), "DATAREFNRA", Value(ref));
    const bool stored = NeCommitOrLog(setAlias, "Artikel des Sets nicht gespeichert");
    NeUnlock(setAlias);
    return stored;
}

// A cell's post block that leaves the cell accepted and has the browse of mask do its work once the cell
// is written: the post block runs before the write, and the sums or the rows must show the new value.
// Leaving a cell may ask the block more than once; the work runs once (a second sum would stop the first).
Value afterWrite(const std::string& mask, void (*work)(XbpZemBrowse&), const char* text)
{
    auto pending = std::make_shared<bool>(false);
    return Value(xb::makeBlock(
        [mask, work, pending](Args) {
            if (*pending)
                return Value(true);
            *pending = true;
            std::weak_ptr<XbpZemBrowse> weak = XbpZemBrowse::of(MskGetTb(Value(mask)));
            xb::xbp::postToGui([weak, work, pending] {
                *pending = false;
                if (auto b = weak.lock(); b && b->isCreated())
                    work(*b);
            });
            return Value(true);
        },
        text));
}

void recountSums(XbpZemBrowse& b) { b.TbCheckNumCol(); }
void redrawRows(XbpZemBrowse& b) { b.refreshAll(); }
void redrawRow(XbpZemBrowse& b) { b.refreshCurrent(); }

Value setsFn(Args a)
{
    WArtSets(arg(a, 0), arg(a, 1));
    return Value();
}

}  // namespace

Value WArtnrchk(const Value& fieldArg, const Value& browse)
{
    OXA_PROC("WARTNRCHK");
    auto field = XbpGet::of(fieldArg);
    if (!field)
        return Value(false);
    const std::string number = normalised(field->editBuffer());
    dbe::WorkArea* art = slotArea(browse, slot::WArtikel);
    const bool found = art && seekUnder(*art, "WAAN", number);
    // The number goes back as the index keys it, to be written with the record when it is not what the
    // field read (typed, or typed in lower case or with blanks). What the field read stays its value before
    // editing: the save compares it with the record (a number read unchanged is no input, and one stored
    // elsewhere meanwhile is told apart from the clerk's own change).
    const Value read = field->m(GM::original);
    const bool changed = field->Changed() || !read.isString() || xb::rtrim(read.asStr()) != xb::rtrim(number);
    field->SetData(Value(number));
    field->ChgData(changed, read);
    return Value(found);
}

Value WArtprosaveRef(const Value& setAlias, const Value& articleAlias, const Value& fieldArg)
{
    OXA_PROC("WARTPROSAVEREF");
    auto field = XbpGet::of(fieldArg);
    dbe::WorkArea* row = areaOf(setAlias);
    if (field && !field->Changed())
        return Value(true);
    const std::string typed = field ? field->editBuffer() : row ? fieldText(*row, "ARTNRE") : std::string();
    // A number taken away: the row names no component any more.
    if (isBlank(typed))
        return Value(!row || row->eof() || storeIdentity(setAlias, ""));
    const std::string ref = WuGetArtRefNr(Value(normalised(typed)), articleAlias).toStr();
    if (isBlank(ref)) {
        Mess(Value(kNoSuchArticle), Value(xb::alltrim(typed)));
        if (field) {
            // The number stays, marked, so that the next key types over it; marked once the key that left
            // the cell is handled, which puts the mark at the caret.
            std::weak_ptr<XbpGet> weak = field;
            xb::xbp::postToGui([weak] {
                if (auto f = weak.lock(); f && f->hasInputFocus()) {
                    f->home();
                    f->setMarked(1, int(xb::utf8Length(f->editBuffer())) + 1);
                }
            });
        }
        return Value(false);
    }
    return Value(!row || row->eof() || storeIdentity(setAlias, ref));
}

void WArtSets(const Value& parentArg, const Value& rightsArg)
{
    OXA_PROC("WARTSETS");
    const std::string parent =
        parentArg.isString() && !isBlank(parentArg.asStr()) ? xb::trimBlanks(parentArg.asStr()) : kDefaultParent;
    const std::string mask = parent + kMaskSuffix;
    if (showOpen(mask.c_str())) {
        if (auto b = XbpZemBrowse::of(MskGetTb(Value(mask))))
            b->TBShowAtStart();
        return;
    }
    ListDef def{
        .function = "WARTSETS",
        .table = "WartSets",
        .file = "WartSets",
        .slot = slot::WartSets,
        // The component lookups seek here, so that the parent's article never moves.
        .tables = {{.table = "Wartikel", .dir = "G", .slot = slot::WArtikel, .order = "WADREF"}},
        .title = "Artikel-Sets",
        .mask = mask.c_str(),
        .browse = kBrowse,
        .rightsKey = kArticleSetsRights,
        .menu = "380",
        .marks = true,
        .editing = Editing::ListedCells,
        .cells = {"ARTNRE", "MENGE", "POSITION"},
        .history = false,
        .parentMask = parent.c_str(),
        .parentField = "DATAREFNR",
        .ownField = "DATAREFNRR",
    };
    ListCall call;
    call.rightsKey = rightsArg;
    call.beforeBrowse = [mask, parent](ListWindow& w) {
        if (w.tables.empty())
            return;
        const std::string setAlias = w.alias, articleAlias = w.tables.front();
        // The set article's work area, which nothing reads back.
        if (auto p = XbpZemDialog::of(MskGet(Value(parent))); p && p->cargo.isArray() && p->cargo.arrayLen() >= 3)
            w.dialog->m(ZM::ZemSynchAlias) = p->cargo[2];
        // The row shows the component's description once its number is written.
        const Value redraw = afterWrite(mask, &redrawRow, "{|| oBrowse:refreshCurrent(), .T.}");
        const Value component(xb::makeBlock(
            [setAlias, articleAlias, redraw](Args a) {
                const Value accepted = WArtprosaveRef(Value(setAlias), Value(articleAlias), arg(a, 0));
                if (accepted.toBool())
                    xb::evalBlock(redraw);
                return accepted;
            },
            "{|oGet| WArtprosaveRef(cSetAlias, cArtAlias, oGet)}"));
        w.dialog->m(ZM::ZemPossibleGetPostBlocks) =
            Value::array({Value::array({Value("ARTNRE"), component}),
                          Value::array({Value("MENGE"), afterWrite(mask, &recountSums, "{|| oBrowse:TbCheckNumCol(), .T.}")}),
                          Value::array({Value("POSITION"), afterWrite(mask, &redrawRows, "{|| oBrowse:refreshall(), .T.}")})});
    };
    openList(def, call);
}

void registerArticleSets()
{
    xb::registerFunction("WArtSets", &setsFn);
    xb::registerFunction("WArtprosaveRef", [](Args a) { return WArtprosaveRef(arg(a, 0), arg(a, 1), arg(a, 2)); });
    xb::registerFunction("WArtnrchk", [](Args a) { return WArtnrchk(arg(a, 0), arg(a, 1)); });
}

}  // namespace w32::articles
