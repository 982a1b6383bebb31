// The parameter editor by group: one list window (mask "006", browse 6) over a work area of its own on
// the client's parameter record MValues, or for the per-user values over the user's record of ParamUsr,
// with the group's record page, memo windows or conditions mask beside it; the record pages of the
// groups; the stand-alone page of the order processing; the small entry functions of the menu.
// GUI thread only.
#pragma once

#include "WFUNX/mask/parampage.h"

#include <string>
#include <vector>

namespace zem {

namespace paramgroup {
constexpr const char* kListMask = "006";
constexpr const char* kPageMask = "006M";
constexpr int kBrowse = 6;
constexpr double kDefaultGroup = 1;
constexpr const char* kDefaultRights = "0000601";
constexpr int User = 100;  // the group over ParamUsr
// What opens beside the list window.
enum class Beside { Page, Conditions, Texts };
}  // namespace paramgroup

// One memo text of a group: the field, its kind letter ("K" head, "E" foot) and the title's header.
struct ParamText {
    const char* field;
    const char* kind;
    const char* header;
};

// One column of the list over the parameter record: expression, picture, heading.
struct ParamColumn {
    const char* code;
    const char* picture;
    const char* heading;
};

struct ParamGroup {
    int group;
    const char* title;
    paramgroup::Beside beside;
    // The record page (groups 1, 100, 101, 104, 106); null otherwise.
    void (*page)(const Value& list, const Value& browse, const Value& mask, const Value& alias, const Value& rights);
    std::vector<ParamText> texts;
    // The list's columns: values of this group, so that no page shows another group's (the list's standard
    // columns are the mail group's).
    std::vector<ParamColumn> columns;
};
const std::vector<ParamGroup>& paramGroups();
// The group of that number, null when there is none.
const ParamGroup* paramGroup(int group);

// Opens the parameter window for a group (default 1) under the rights of a menu number (default
// "0000601"), or brings the open one to the front whatever the group. A group not in the table opens
// nothing; nor does a table that cannot be opened.
void ZemEditValues(const Value& group = Value(), const Value& rightsKey = Value());

// The record pages: list window, its browse, mask name ("006M"), alias (NIL: the selected area), rights
// letters. Each is a child of the list window and follows the list's record.
void ZemEdit99Values(const Value& list, const Value& browse, const Value& mask, const Value& alias,
                     const Value& rights);
void ZemEdit100Values(const Value& list, const Value& browse, const Value& mask, const Value& alias,
                      const Value& rights);
void ZemEdit101Values(const Value& list, const Value& browse, const Value& mask, const Value& alias,
                      const Value& rights);
void ZemEdit104Values(const Value& list, const Value& browse, const Value& mask, const Value& alias,
                      const Value& rights);
void ZemEdit106Values(const Value& list, const Value& browse, const Value& mask, const Value& alias,
                      const Value& rights);

// The rows of the pages, from the top. The user page leaves out "Fenster reduzieren :" when the table
// has no field FENSTERR.
const PageDef& mailPage();
const PageDef& userPage(bool withWindowSwitch);
const PageDef& importPage();
const PageDef& vatPage();
const PageDef& datevPage();
const PageDef& orderPage();

// "Anwendungsparameter Auftragswesen": the mail profile of invoices, over the context's parameter record.
Value WparaAuftrag(const Value& mask = Value(), const Value& rightsKey = Value());

// "Test-Mail": the test message to the administrator address as stored now; false when not sent.
bool sendTestMail();

// The entry functions of the menu, each a group with its rights key.
struct ParamEntry {
    const char* function;
    int group;
    const char* rightsKey;
};
const std::vector<ParamEntry>& paramEntries();

// Registers ZemEditValues, the pages, WparaAuftrag and the entry functions for stored texts.
void registerParamGroupFunctions();

}  // namespace zem
