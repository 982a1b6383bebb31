/*
 * Serves the article screens with defaults for new records, a net price worked out from the gross
 * price, PDF attachments, tab switching, tables opened for one job and the choice of a print form.
 * An attachment belongs to a record only through its file name, which holds the record's DATAREFNR
 * and a number, so storing, deleting, opening and showing all build that name with attachmentPath.
 * The display blocks set for the buttons test whether the file exists. The tab pages sit in one
 * shared array that the mask code fills and WArtTabSwitch walks.
 */
#include "W32/articles/articleservices.h"

#include "WFUNX/browse/listwindow.h"
#include "WFUNX/controls/xbpget.h"
#include "WFUNX/mask/layout.h"
#include "WFUNX/mask/recordmask.h"
#include "WFUNX/output/formchoice.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/winapi.h"
#include "WFUNX/shell/windowhelpers.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/files.h"
#include "platform/tools/format.h"
#include "platform/value/block.h"
#include "platform/value/text.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/dragdrop.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace w32::articles {

using namespace zem;
using xb::Args;
namespace dbe = xb::dbe;
namespace fsys = std::filesystem;

std::atomic<bool> S_Vorschau{true};

namespace {

constexpr int kMaximumDefault = 3;
constexpr int kMaximumLimit = 9;  // one digit in the file name

// The identity of the current record of alias; "" when the area is not open or stands on no record.
std::string currentRef(const Value& alias)
{
    if (!alias.isString())
        return {};
    dbe::WorkArea* wa = dbe::areaByAlias(xb::trimBlanks(alias.asStr()));
    // A record number past lastRec is no stored record, so it yields no identity, just like either
    // end of the file.
    if (!wa || wa->eof() || wa->bof() || wa->recNo() == 0 || wa->recNo() > wa->lastRec())
        return {};
    const int pos = wa->fieldPos("DATAREFNR");
    const std::string ref = pos > 0 ? wa->fieldGet(pos).toStr() : std::string();
    // Trimming only decides whether the identity counts as empty; the value itself goes back as
    // the field gave it.
    return xb::trimBlanks(ref).empty() ? std::string() : ref;
}

// Brings a subfolder to the form attachmentPath can append: " a\b " becomes "a/b/", and empty
// stays empty so that no stray slash appears. Applying it twice changes nothing, which matters
// because callers pass on folders already treated here.
std::string subfolderOf(const Value& v)
{
    std::string s = v.isString() ? xb::trimBlanks(v.asStr()) : std::string();
    std::replace(s.begin(), s.end(), '\\', '/');
    if (!s.empty() && s.back() != '/')
        s += '/';
    return s;
}

// A PDF begins with "%PDF"; whatever else is dropped would be stored under a ".pdf" name no viewer opens.
bool isPdf(const std::string& path)
{
    std::ifstream in(xb::resolvePath(path), std::ios::binary);
    char head[4] = {};
    // A file that cannot be opened or has fewer than four bytes fails the read and counts as no
    // PDF.
    return in.read(head, 4) && std::string_view(head, 4) == "%PDF";
}

double parameterRate(const char* field)
{
    return listwin::fieldOf(xb::trimBlanks(ZemDef().getStr(ZD::ValAlias)), field).toNum();
}

Value newRecordFn(Args a)
{
    WArtNewQuvelRecord(listwin::aliasOr(xb::arg(a, 0)));
    return Value();
}

Value setSummeFn(Args a) { return Value(WArtSetSumme(xb::arg(a, 0), xb::arg(a, 1), xb::arg(a, 2))); }

Value getFileFn(Args a)
{
    return QuvelGetFile(xb::arg(a, 0), xb::arg(a, 1), xb::arg(a, 2), xb::arg(a, 3), xb::arg(a, 4), xb::arg(a, 5),
                        xb::arg(a, 6));
}

Value delFileFn(Args a)
{
    QuveldelFile(xb::arg(a, 0), xb::arg(a, 1), xb::arg(a, 2), xb::arg(a, 3));
    return Value();
}

Value tabSwitchFn(Args a)
{
    // The page is the third argument, the place the part has in a slot call after the two event
    // values.
    WArtTabSwitch(xb::arg(a, 2));
    return Value();
}

}  // namespace

// Overwrites the listed fields whatever they hold, so callers must leave it out for a copied
// record; the article list does so in its MskNewFunc block. All fields are put first and committed
// once.
void WArtNewQuvelRecord(const std::string& alias)
{
    OXA_PROC("WARTNEWQUVELRECORD");
    const std::pair<const char*, Value> defaults[] = {
        {"MWST", Value(1.0)},      {"VERPROV", Value("N")},   {"RABATTF", Value("J")},  {"LAGER", Value("J")},
        {"SERIENNR", Value("N")}, {"AHISTORIE", Value("J")}, {"ROHGEWINN", Value("J")},
    };
    for (const auto& [field, value] : defaults)
        listwin::putField(alias, field, value);
    NeCommitOrLog(Value(alias), "Vorgaben der Dienstleistung nicht gespeichert");
}

// Works on the edit buffers, so it sees what was typed before it is stored. Only an empty net
// beside a filled gross is computed; a net price already there stays. The result is true in every
// case, so as a post block it never holds the user in the field.
bool WArtSetSumme(const Value& netField, const Value& grossField, const Value& vatField)
{
    const double net = ZemGetEdit_N_buffer(netField).toNum();
    const double vat = ZemGetEdit_N_buffer(vatField).toNum();
    const double gross = ZemGetEdit_N_buffer(grossField).toNum();
    auto field = XbpGet::of(netField);
    if (net != 0 || gross == 0 || !field)
        return true;
    // With VAT kind 1 and a MWST_1 of 19, a gross of 119 gives 119 / 119 * 100 = 100. A kind other
    // than 1 or 2 takes the gross over unchanged as net.
    double fresh = gross;
    if (vat == 1)
        fresh = gross / (100 + parameterRate("MWST_1")) * 100;
    else if (vat == 2)
        fresh = gross / (100 + parameterRate("MWST_2")) * 100;
    field->SetData(Value(fresh));
    field->ChgData(true, Value(0.0));
    return true;
}

void bindNetFromGross(const Value& netField, const Value& grossField, const Value& vatField)
{
    // Weak: the blocks live in the fields they name.
    std::weak_ptr<XbpGet> net = XbpGet::of(netField), gross = XbpGet::of(grossField), vat = XbpGet::of(vatField);
    const Value check(xb::makeBlock(
        [net, gross, vat](Args) {
            auto n = net.lock(), g = gross.lock(), v = vat.lock();
            // Once one of the three fields is gone there is nothing to compute, and the block lets
            // the user pass.
            return Value(!n || !g || !v || WArtSetSumme(Value(n), Value(g), Value(v)));
        },
        "{|| WArtSetSumme(oNet, oGross, oVat)}"));
    // The check hangs on both price fields but not on the VAT field, so changing the VAT kind
    // alone computes nothing. It replaces a postBlock set on these fields earlier.
    for (const auto& f : {net.lock(), gross.lock()})
        if (f)
            f->m(GM::postBlock) = check;
}

std::string attachmentPath(const std::string& dataRef, const std::string& subfolder, int n)
{
    // For reference "4711", subfolder "sets" and number 2 this gives "data/pdf/sets/4711_2.pdf".
    // Changing the pattern would cut existing files off from their records.
    return "data/pdf/" + subfolderOf(Value(subfolder)) + dataRef + "_" + std::to_string(n) + ".pdf";
}

Value QuvelGetFile(const Value& /*state*/, const Value& data, const Value& /*window*/, const Value& alias,
                   const Value& mask, const Value& subfolder, const Value& maximum)
{
    OXA_PROC("QUVELGETFILE");
    auto drag = data.isObject() ? std::dynamic_pointer_cast<xb::xbp::XbpDragDropData>(data.asObject()) : nullptr;
    const Value files = drag ? drag->getData(xb::xbp::CLPBRD_FILELIST) : Value();
    // A drop that carries no file list is passed over without a message. The return value is 1 on
    // this and every other path.
    if (!files.isArray() || files.arrayLen() == 0)
        return Value(1);
    const std::string ref = currentRef(alias);
    // Only the first file of a drop is taken; the others are ignored.
    const std::string source = files[0].toStr();
    if (ref.empty() || !isPdf(source)) {
        Mess(Value(kAttachRefused));
        return Value(1);
    }
    // A maximum of 2 allows numbers 1 and 2, 0 is raised to 1, 20 is cut to 9, and a non-numeric
    // value gives 3.
    const int most = std::clamp(maximum.isNumeric() ? int(maximum.toNum()) : kMaximumDefault, 1, kMaximumLimit);
    const std::string sub = subfolderOf(subfolder);
    std::string target;
    // The lowest free number wins, so a gap is filled again: with _1 deleted and _2 present, the
    // next file becomes _1. A name already in use is not chosen.
    for (int n = 1; n <= most && target.empty(); ++n)
        if (const std::string name = attachmentPath(ref, sub, n); !xb::fileExists(name))
            target = name;
    if (target.empty()) {
        Mess(Value(kAllTaken));
        return Value(1);
    }
    // The folders are made on the first attachment; a folder that cannot be made fails as the copy would.
    std::error_code ec;
    // A folder that already exists is no error here, so later attachments pass straight on to the
    // copy.
    fsys::create_directories(xb::resolvePath("data/pdf/" + sub), ec);
    if (!ec && CopyFile(source, xb::resolvePath(target)))
        MskDisp(mask);
    else
        Mess(Value(kCopyFailed));
    return Value(1);
}

void QuveldelFile(const Value& alias, const Value& number, const Value& mask, const Value& subfolder)
{
    OXA_PROC("QUVELDELFILE");
    const std::string ref = currentRef(alias);
    // The number may arrive as text, as from the buttons, or as a numeric value; text without a
    // leading number becomes 0 and is turned away below.
    const int n = int(xb::xbVal(xb::trimBlanks(number.toStr())).toNum());
    if (ref.empty() || n < 1 || n > kMaximumLimit)
        return;
    // The reference was read before the question, so the file removed is that of the record
    // current when the deletion was asked for.
    if (!Mess_Jn(Value(kDeleteAttachment), false, Value(), true))
        return;
    std::error_code ec;
    // With an error code given, remove does not throw, and a file that is not there is no error.
    // The mask is redrawn whether or not something was removed.
    fsys::remove(xb::resolvePath(attachmentPath(ref, subfolderOf(subfolder), n)), ec);
    MskDisp(mask);
}

// Gives the path the attachment would have, without looking whether the file exists; callers test
// that themselves. Empty means there is no current record to attach to.
std::string currentAttachment(const std::string& alias, const std::string& subfolder, int n)
{
    const std::string ref = currentRef(Value(alias));
    return ref.empty() ? std::string() : attachmentPath(ref, subfolder, n);
}

std::vector<std::shared_ptr<xb::xbp::XbpPushButton>> attachmentButtons(const Value& placeholder,
                                                                        const std::string& alias,
                                                                        const std::string& mask,
                                                                        const std::string& subfolder,
                                                                        const std::vector<std::string>& captions)
{
    namespace xbp = xb::xbp;
    std::vector<std::shared_ptr<xbp::XbpPushButton>> buttons;
    auto place = XbpGetText::of(placeholder);
    // Without a placeholder that has a parent there is no place to build on; the empty result then
    // makes showAttachmentButtons set no blocks.
    if (!place || !place->parent())
        return buttons;
    double x = place->Xpos.toNum();
    const double y = place->Ypos.toNum();
    place->hide();
    for (int n = 1; n <= int(captions.size()); ++n) {
        auto b = std::make_shared<xbp::XbpPushButton>();
        b->caption = Value(captions[size_t(n - 1)]);
        b->autoSize = true;
        b->configure(place->parent(), nullptr, {int(x), int(y)}, {}, {}, true);
        b->create();
        b->setFontCompoundName(kMaskButtonFont);
        // The path is worked out at the click, not when the button is built, because the current
        // record changes under the same button.
        b->setSlot("activate", [alias, subfolder, n](const Value&, const Value&, xbp::XbpPart&) {
            if (const std::string path = currentAttachment(alias, subfolder, n); !path.empty() && xb::fileExists(path))
                ZemStartBrowser(xb::resolvePath(path));
            return Value();
        });
        b->setSlot("rbClick", [alias, mask, subfolder, n](const Value&, const Value&, xbp::XbpPart&) {
            QuveldelFile(Value(alias), Value(std::to_string(n)), Value(mask), Value(subfolder));
            return Value();
        });
        // The width is known only after create, since the button sizes itself to its caption. From
        // x = 100, a width of 80 and a gap of 5 put the next button at 185.
        x += b->currentSize().w + ZemDef().fs(fs::FieldGap).toNum();
        buttons.push_back(b);
    }
    return buttons;
}

void showAttachmentButtons(const std::string& mask, const std::string& alias, const std::string& subfolder,
                           const std::vector<std::shared_ptr<xb::xbp::XbpPushButton>>& buttons)
{
    for (int n = 1; n <= int(buttons.size()); ++n) {
        std::weak_ptr<xb::xbp::XbpPushButton> weak = buttons[size_t(n - 1)];
        // Each button gets its own block, which looks up the current record's file anew each time
        // it runs. The block holds the button weakly and does nothing once it is gone.
        MskSetCodeblock(Value(mask), Value(xb::makeBlock(
                                         [weak, alias, subfolder, n](Args) {
                                             if (auto button = weak.lock()) {
                                                 const std::string path = currentAttachment(alias, subfolder, n);
                                                 !path.empty() && xb::fileExists(path) ? button->show() : button->hide();
                                             }
                                             return Value();
                                         },
                                         "{|| iif(File(cPdf), oButton:show(), oButton:hide())}")),
                        Value(mask));
    }
}

// Each entry is a pair of page letter and page object. The array comes back by reference because
// the mask code replaces it with an empty one before building its pages and appends to it
// afterwards.
Value& S_TabArr()
{
    static Value pages = Value::array();
    return pages;
}

void WArtTabSwitch(const Value& page)
{
    // The page to show is normally in the array too, so it is minimized with the rest and must be
    // maximized last; in the other order it would end up behind.
    if (S_TabArr().isArray())
        for (const Value& entry : S_TabArr().asArray().items)
            if (entry.isArray() && entry.arrayLen() >= 2)
                xb::sendMethod(entry[1], "minimize");
    xb::sendMethod(page, "maximize");
}

// Opens the table and then selects the caller's area again. The alias is read straight after
// NeUse, while the new area is still selected; if opening fails it stays empty, so area() gives
// nullptr and the destructor has nothing to give back.
RunTable::RunTable(const char* table, const char* order)
{
    const int previous = dbe::Select();
    if (NeUse(Value(table))) {
        alias_ = dbe::Alias();
        if (order)
            Nesetorder(Value(order));
    }
    dbe::DbSelectArea(previous);
}

RunTable::~RunTable()
{
    if (alias_.empty())
        return;
    const int previous = dbe::Select();
    NeUse(Value(), Value(alias_));
    // The area selected before may be the one just given back, or none at all, so it is selected
    // again only while it is still open.
    if (previous && dbe::areaAt(previous))
        dbe::DbSelectArea(previous);
}

// Looks the area up by alias at each call instead of keeping a pointer, which could outlive the
// area.
dbe::WorkArea* RunTable::area() const { return alias_.empty() ? nullptr : dbe::areaByAlias(alias_); }

bool RunTable::seek(const std::string& key) const
{
    dbe::WorkArea* wa = area();
    // A blank key is refused before the seek, because an Xbase seek on an empty string can match
    // the first record and pass as a hit.
    return wa && !xb::trimBlanks(key).empty() && wa->seek(Value(key)) && wa->found();
}

void registerArticleServices()
{
    xb::registerFunction("WArtNewQuvelRecord", &newRecordFn);
    xb::registerFunction("WArtSetSumme", &setSummeFn);
    xb::registerFunction("QuvelGetFile", &getFileFn);
    xb::registerFunction("QuveldelFile", &delFileFn);
    xb::registerFunction("WArtTabSwitch", &tabSwitchFn);
}

// Needs the window of mask to be open and otherwise only shows a message. The print function and
// browse number are captured by value, so the block can run after this call has returned.
void chooseFormOverWindow(const char* mask, const char* profile, FormPrint print, int browse, const char* call)
{
    if (ZemMasken::GetPointer(Value(mask)) == 0) {
        Mess(Value(kPrintNeedsWindow));
        return;
    }
    // The dialog's five arguments are passed through and the browse number is added as the sixth.
    // The text form must say the same as the lambda: with browse 560 it ends in "(p, d, f, t, o,
    // 560)}".
    const Value block(xb::makeBlock(
        [print, browse](Args a) {
            print(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), Value(double(browse)));
            return Value();
        },
        "{|p, d, f, t, o| " + std::string(call) + "(p, d, f, t, o, " + std::to_string(browse) + ")}"));
    PrChooseFormular(Value(profile), block, Value(mask));
}

}  // namespace w32::articles
