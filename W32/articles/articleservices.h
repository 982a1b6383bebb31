// Small services of the article screens: the defaults of a new article, the net price derived from a
// typed gross price, PDF files (blurbs, vouchers) attached to a record by dropping them on its list and
// removed again, the tab switch of the article mask, and the preview choice the article prints share.
// GUI thread only.
#pragma once

#include "platform/value/value.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace xb::xbp {
class XbpPushButton;
}
namespace xb::dbe {
class WorkArea;
}

namespace w32::articles {

using xb::Value;

// Message numbers of these services.
constexpr int kDeleteAttachment = 1519;  // yes/no: delete the attached file
constexpr int kAttachRefused = 2683;     // no current record, or the dropped file is no PDF
constexpr int kPrintNeedsWindow = 2688;  // a window a print needs is not open

// The texts of the attaching, shown as they are.
inline constexpr const char* kAllTaken = "Maximale Zuordnung erreicht!";
inline constexpr const char* kCopyFailed = "Kopierfehler! Vorgang bitte wiederholen...";

// The preview choice of the article prints (stock transfer, royalty statement, production costs): each
// print starts its output definition's preview from it and stores the choice back. True at start.
extern std::atomic<bool> S_Vorschau;

// The print routine a form choice runs: profile, designer flag, project file, title, owner, browse number.
using FormPrint = void (*)(const Value&, const Value&, const Value&, const Value&, const Value&, const Value&);

// The form choice of a print that needs its window: without the window of mask open, message 2688;
// else the forms of profile, whose chosen one runs print over browse. call is the block's stored text
// ("WartApPrFunc"), shown where the block is listed.
void chooseFormOverWindow(const char* mask, const char* profile, FormPrint print, int browse, const char* call);

// The defaults of the new current record of alias (MWST 1; VERPROV, SERIENNR "N"; RABATTF, LAGER,
// AHISTORIE, ROHGEWINN "J"), then committed.
void WArtNewQuvelRecord(const std::string& alias);

// The post-validation of the article mask's net and gross price fields (their edit controls and that of
// the VAT kind): when the net price is 0 and the gross price is not, the net field gets gross / (100 +
// rate) x 100, unrounded (rate MWST_1 of the parameter record for kind 1, MWST_2 for kind 2; any other
// kind takes the gross price), marked changed against 0 so that the mask stores it. Always true.
bool WArtSetSumme(const Value& netField, const Value& grossField, const Value& vatField);

// Makes WArtSetSumme the post-validation of the net and the gross price field, with the VAT kind field.
void bindNetFromGross(const Value& netField, const Value& grossField, const Value& vatField);

// The file "data/pdf/" + subfolder + DATAREFNR + "_" + n + ".pdf" below the working directory.
std::string attachmentPath(const std::string& dataRef, const std::string& subfolder, int n);

// The drop block of a list whose drop zone is on: the first dropped file becomes the lowest free
// attachment 1 to maximum (NIL: 3, at most 9) of the current record of alias; the mask is redisplayed.
// Refused with message 2683 without a current record or when the file is no PDF; the folders are made
// when missing; all taken and a failed copy are reported by their texts. Returns 1.
Value QuvelGetFile(const Value& state, const Value& data, const Value& window, const Value& alias,
                   const Value& mask, const Value& subfolder = Value(), const Value& maximum = Value());

// Deletes attachment number (a text "1" to "9") of the current record of alias after yes to message
// 1519, and redisplays the mask. Nothing without a current record.
void QuveldelFile(const Value& alias, const Value& number, const Value& mask, const Value& subfolder = Value());

// The attachment n of the current record of alias under subfolder; "" without a current record.
std::string currentAttachment(const std::string& alias, const std::string& subfolder, int n);
// Push buttons side by side where the placeholder (a text row of a record mask) lies, one per caption
// for attachments 1, 2, ..., sized to their captions: a click opens the file with the desktop's handler,
// a right click deletes it after asking (QuveldelFile, then mask is redisplayed).
std::vector<std::shared_ptr<xb::xbp::XbpPushButton>> attachmentButtons(const Value& placeholder,
                                                                        const std::string& alias,
                                                                        const std::string& mask,
                                                                        const std::string& subfolder,
                                                                        const std::vector<std::string>& captions);
// Display blocks on the registered mask: each button shown only while its attachment exists.
void showAttachmentButtons(const std::string& mask, const std::string& alias, const std::string& subfolder,
                           const std::vector<std::shared_ptr<xb::xbp::XbpPushButton>>& buttons);

// The tab pages of the article mask, {name, tab page} each ("G" Artikel Daten, "Z" Zusatz Daten).
Value& S_TabArr();
// The tab activation of the article mask: every page of S_TabArr minimised, then the activated one
// (the third argument) maximised.
void WArtTabSwitch(const Value& page);

// A table a run reads or writes in a work area of its own (order: its controlling order, nullptr none),
// closed again on every way out; the selected area is kept.
class RunTable {
public:
    RunTable(const char* table, const char* order);
    ~RunTable();
    RunTable(const RunTable&) = delete;
    RunTable& operator=(const RunTable&) = delete;
    const std::string& alias() const { return alias_; }
    xb::dbe::WorkArea* area() const;
    // Positions on the first row of key; false when there is none (or key is blank).
    bool seek(const std::string& key) const;

private:
    std::string alias_;
};

// Registers the functions above by name.
void registerArticleServices();

}  // namespace w32::articles
