// The import run of subscriber lists (scholarship holders, trustees, BPA subscribers): each row of a list
// file is matched against the addresses by its list number (StipNr); a matching address is overwritten,
// a missing one created with a free customer number of the list's group, and every address of the run
// gets a subscription of the configured article unless it has one. Addresses of the ranges whose number
// is no longer in the files are collected in an address action, subscriptions whose address is gone are
// deleted, and Abo is reorganised when nobody else holds it. Every step writes the run's protocol.
//
// Bad rows are refused one by one with a protocol line naming the line and the reason; the run goes on.
// Nothing is made twice: new addresses are found by later rows, a new address gets its number and its
// list number in one write, numbers are drawn under the group record's lock and checked free again, the
// rows another workstation's import appended meanwhile are looked at before a number is drawn, and the
// subscription check holds the address's lock. GUI thread only.
#pragma once

#include "W32/addresses/customernumbers.h"
#include "W32/subscriptions/importrows.h"
#include "WFUNX/mask/parampage.h"
#include "platform/value/date.h"
#include "platform/value/value.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace xb::dbe {
class WorkArea;
}

namespace w32::subscriptions {

// Message numbers of the imports.
constexpr int kAskImport = 1505;         // yes/no: import the file(s) &MSG&
constexpr int kNoImportFile = 1506;      // the file &MSG& does not exist
constexpr int kNoImportGroup = 1507;     // a chosen group is not among the customer groups
constexpr int kOtherListNumber = 1508;   // the list number &MSG& found an address with another number
constexpr int kNoSubscription = 1509;    // a subscription could not be appended
constexpr int kNoImportArticle = 1510;   // the subscription article is not there

// The highest customer number five digits hold.
using addresses::kLastCustomerNumber;

// One file of an import, into the range of one customer group.
struct ImportList {
    std::string name;                 // how the protocol names the list ("Inland")
    std::string file;                 // path, trimmed
    std::string group;                // the chosen group name
    std::string reading;              // status while the file is read
    std::string checking;             // status shown once before its rows ("" none)
    std::function<std::string(int row, const std::string& key)> rowStatus;
    std::string newEntry;             // protocol text before Kunr + " " + Name of a new address
    std::vector<std::pair<std::string, std::string>> flags{};  // fields set on every address of the list
};

// The values an import gives the frame.
struct ImportDef {
    std::string protocolFile;   // in the working directory
    std::string heading;        // protocol heading before the date
    std::string actionText;     // address action title before the date
    std::string missingStatus;  // status while missing addresses are looked for
    std::string progressCaption;
    int columnsRead = 0;        // the highest row element the import reads: shorter rows are refused
    // The key of a row (element 1 by the import's rule), and whether an address the lookup hit is the row's.
    std::function<std::string(const ImportRow&)> key;
    std::function<bool(const std::string& storedListNumber, const std::string& key)> confirmed;
    // Writes the row's fields into the locked address (put() cuts and reports a value too long).
    std::function<void(const ImportRow&, const std::function<void(const char* field, const std::string&)>& put)>
        columns;
    // What the list-number order is searched for (empty: the key itself).
    std::function<std::string(const std::string& key)> seekText{};
    // The longest key the import keeps (0: as wide as StipNr): a longer number is refused, not cut.
    size_t keyLimit = 0;
    // The address action is appended once the file is read and filled after the loose subscriptions.
    bool lateAction = false;
    // A row's address must lie in its list's range or have been made in its group (Kgruppe); without it
    // the number alone decides. Then the missing addresses are looked for in the group as well.
    bool withinGroup = false;
    // A new address's two group codes instead of AutoGII and AutoGIII (none: those).
    std::function<std::pair<std::string, std::string>(xb::Date day)> newGroups{};
    // New subscriptions start on the day of the run (Abdatum).
    bool subscriptionStart = false;
    // The title (before the date) of the address action of possible duplicates of the new addresses
    // (same first name, name and postcode); empty: no such pass.
    std::string duplicateText{};
};

struct ImportSettings {
    std::vector<ImportList> lists;
    std::string article;             // AutoAstip
    std::string groupII, groupIII;   // AutoGII, AutoGIII
    xb::Date day;
    std::string user;
    xb::Value progress;              // the progress window's detail line (NIL: none)
};

struct ImportCounts {
    int rows = 0, created = 0, updated = 0, refused = 0, subscriptions = 0, missing = 0, orphans = 0, duplicates = 0;
    int repeated = 0;  // rows whose number an earlier row of the same file had
    bool packed = false;
};

// The address fields of a row as every list has them: elements 2 and 3 the first name and the name (the
// other way round with nameFirst), 4 the salutation, 5 and 6 the title, 10 to 15 the address.
void importAddressColumns(const ImportRow& row, const std::function<void(const char* field, const std::string&)>& put,
                          bool nameFirst);

// Steps 8 to 19 of a confirmed run: false when it ended before the import (a group not found: message
// 1507; a table that cannot be opened), else the protocol is written and closed.
bool runImport(const ImportDef& def, const ImportSettings& settings, ImportCounts* counts = nullptr);

// The group names of Kdgrp in table order (the dialog's choice list).
std::vector<std::string> importGroups();
// Steps 4 and 5 before the confirmation: every file exists (else message 1506 with its name) and the
// article exists (else message 1510). True when the run may be confirmed.
bool importCanStart(const ImportSettings& settings);
// Step 20: shows the protocol (over the address list when it is open, with owner) and redisplays the
// address list when it is open.
void showImportProtocol(const std::string& file, bool overAddressList = false);
// The file dialog of an import's file field (F1 and its search button).
xb::Value lookupImportFile(xb::Args a);
inline constexpr const char* kImportFileLookup = "AboImportDatei";
// The dialog's rows: a group chosen among the names of Kdgrp, and a file with its search button.
zem::PageRow importGroupRow(const char* label, const char* field, const std::vector<std::string>& groups);
zem::PageRow importFileRow(const char* label, const char* field);
// Steps 4 to 6: the files and the article checked, then the question 1505 naming the files.
bool importConfirmed(const ImportSettings& settings);

void registerImportFunctions();

}  // namespace w32::subscriptions
