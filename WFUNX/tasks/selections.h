// The small pieces of the stored selections that browses and criteria share: the special column of a
// browse (an expression shown instead of a field), the sales figures of a selection condition with their
// adders over the statistics and the invoice archive, a seek that keeps the record when the key is missing,
// the date and statistics-month period tests, and the field reader of the generated criteria. All are
// reachable by name from stored texts; none keeps state between threads.
#pragma once

#include "WFUNX/tasks/zemtasks.h"

namespace zem {

// ZemTbSpecialCol: activate (the expression text), Feld (the field it replaces), Color; all NIL.
std::shared_ptr<MemberHolder> newZemTbSpecialCol();

// ZemTbSelUmsatz: amount and quantity of the period and of the same period a year earlier, and a count
// for each. Methods init, UmsAssign, UmsRhAssign, UmsDatAssign, UmsRHPAssign; each adder returns the object.
class ZemTbSelUmsatz : public MemberHolder {
public:
    ZemTbSelUmsatz();
    bool callMethod(std::string_view name, xb::Args args, Value& result) override;

    void init();
    // A statistics row's Umsatz and Menge, into the previous year's pair when prevYear is true.
    void UmsAssign(const Value& alias, const Value& prevYear);
    // An archived invoice header: Summe (Summeb when gross) added and the count raised, a credit note
    // (typ "G") subtracted and the count lowered.
    void UmsRhAssign(const Value& alias, const Value& prevYear, const Value& gross);
    // A statistics month row: into the current pair when its month lies in from..to, into the previous
    // year's pair when it lies in the period twelve months earlier (both when the period is that long).
    void UmsDatAssign(const Value& alias, const Value& from, const Value& to);
    // An archived invoice line: gesamt (gesamtb when gross) added as stored, Menge subtracted for a
    // credit-note line and added otherwise.
    void UmsRHPAssign(const Value& alias, const Value& prevYear, const Value& gross);

private:
    void add(bool prevYear, double amount, double quantity);
};

std::shared_ptr<ZemTbSelUmsatz> newZemTbSelUmsatz();

// SeekIt(key, alias, message, oldRecord, index, emptyAllowed): true when the key is found (or empty and
// allowed). A key not found leaves the record where it was and shows the message when one is given; with
// oldRecord the record stays where it was even when found. With an index the seek runs in that index file;
// the area gets its former index files and controlling order back afterwards.
bool SeekIt(const Value& key, const Value& alias, const Value& message, const Value& oldRecord, const Value& index,
            const Value& emptyAllowed);

// ZemCompDat(date, from, to): the date is set, from is set and not after it, and to is empty or not before it.
bool ZemCompDat(const Value& date, const Value& from, const Value& to);

// ZemSelGetField(alias, field): the field of the alias's current record (name in any case), or NIL.
Value ZemSelGetField(const Value& alias, const Value& field);

// WLFUmCompDat(from, to, alias): the last day of the month of the statistics row (Monat, Jahr; the month
// blank- or zero-padded) lies in from..to, an empty bound being open. A row whose month and year are no
// date has the empty date: outside every period with a from date.
bool WLFUmCompDat(const Value& from, const Value& to, const Value& alias = Value());

// ZemTbSpecialCol(), ZemTbSelUmsatz(), SeekIt(), ZemCompDat(), ZemSelGetField() and WLFUmCompDat().
void registerSelectionFunctions();

}  // namespace zem
