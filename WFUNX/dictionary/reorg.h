// The dictionary runs over several tables: creation ("Dateien Anlegen"), reorganisation by hand
// ("Dateien Reorg ") and the unattended reorganisation PdDatareorg. Each handles its tables one at a
// time through the table run and stores one event-protocol row with the collected protocol text.
#pragma once

#include "platform/value/value.h"

#include <functional>
#include <string>
#include <vector>

namespace zem {

// The tables of the marked dictionary records (record numbers of the dictionary open under alias), one
// entry per table in the order of its first mark: the upper-cased Dbname with its trailing blanks. Names
// without a table record ("@") are left out (column entries of a list).
// No marks: the table of the current record.
std::vector<std::string> dictWorklist(const std::string& alias, const std::vector<uint32_t>& marks);

// Runs UtHandle for each table and returns the protocol text: per table its name and CR LF, then a
// non-empty result and CR LF. stop (when given) is asked after each table; a stop appends "Abbruch!".
struct DictRunResult {
    std::string protocol;
    bool stopped = false;
    std::vector<std::string> answered;  // the tables whose handler returned a text, in order
};
DictRunResult runDictTables(const xb::Value& draw, const std::string& dictFile, const std::vector<std::string>& tables,
                            bool pack, bool create, const std::function<bool()>& stop = {});
// The same with another handler of one table (its result line).
using DictTableHandler = std::function<std::string(const std::string& table)>;
DictRunResult runDictTables(const xb::Value& draw, const std::vector<std::string>& tables,
                            const DictTableHandler& handle, const std::function<bool()>& stop = {});

// A run started from a dictionary list's menu: asks the question, needs the list of the mask name open
// (else says so and does nothing), closes the client's parameter table for the run when asked, takes
// the tables of the browse's marks (else the current record), shows the progress window with the
// title, hands each table to handle (progress object, dictionary, table name), stores one event-protocol
// row with the verb and goes back to the list's record. A run that changes tables ends with message 2464,
// which names the tables whose run returned a text (a run that failed).
struct DictListRun {
    xb::Value mask, browse, dict;  // NIL: "055", 55, "Dstrucd"
    int question = 0;
    std::string title;
    std::string verb;
    bool closeParams = false;
    std::function<std::string(const xb::Value& draw, const std::string& dict, const std::string& table)> handle;
    bool sayDone = false;  // message 2464 at the end (the runs that change tables)
};
void runFromDictList(const DictListRun& run);

// PdDatareorg(L_thread, L_Arr): packs and reindexes every table of Dstrucd, or those whose names the
// list holds (compared trimmed, ignoring case), in the dictionary's order; stops between two tables
// when the thread object answers Isterminated with .T. Writes one protocol row "Reorganisiert" of kind
// "D". False when it was stopped.
bool PdDatareorg(const xb::Value& thread = xb::Value(), const xb::Value& tables = xb::Value());
// The same, handing the protocol text to the caller as well (a table another workstation holds reads
// "in Benutzung" there and is left as it was).
bool PdDatareorg(const xb::Value& thread, const xb::Value& tables, std::string* protocol);

// The tables of such a list (an empty list or NIL: every table of Dstrucd), upper-cased and trimmed, that
// some other open holds now, so that they cannot be had alone: each file is tried once exclusively, without
// waiting. Tables named in leftOut are not tried (those the caller itself holds open).
std::vector<std::string> tablesInUse(const xb::Value& tables, const std::vector<std::string>& leftOut = {});

// UtCreateFile / UtReorgFile (mask name "055", browse 55, dictionary "Dstrucd" by default): the runs
// started from the dictionary list; they need that list open and say so when it is not.
void UtCreateFile(const xb::Value& mask = xb::Value(), const xb::Value& browse = xb::Value(),
                  const xb::Value& dictFile = xb::Value());
void UtReorgFile(const xb::Value& mask = xb::Value(), const xb::Value& browse = xb::Value(),
                 const xb::Value& dictFile = xb::Value());

}  // namespace zem
