// The screens of the data dictionary: the list "Datendateien" (mask "055" over Dstrucd, browse 55, menu
// "040") or "Systemdateien" (any other mask name, menu "041"), its record mask and the "Editor" button
// that hands the current table's file to an external table editor. GUI thread only.
#pragma once

#include "platform/value/value.h"

#include <string>

namespace zem {

using xb::Value;
class XbpZemDialog;

// UtDBFile(mask, dictionary, browse number): opens the list, or brings the open one of that mask name to
// the front. Defaults "055", "Dstrucd", 55.
void UtDBFile(const Value& mask = Value(), const Value& dictFile = Value(), const Value& browseNr = Value());

// UtDbFileM(list, browse, record-mask name, alias, rights, system): builds the record mask of the list.
// A row whose field the dictionary lacks is left out; the system list leaves out the data-table rows.
void UtDbFileM(XbpZemDialog& list, const Value& browse, const std::string& mask, const std::string& alias,
               const std::string& rights, bool system);

// The external table editor named by the installation's configuration file DBEDITOR.TXT (its first
// line), "" when there is none. Only administrators get the "Editor" button, and only when one is named.
std::string dictEditorProgram();

void registerDictMaskFunctions();

}  // namespace zem
