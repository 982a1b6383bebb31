#include "W32/subscriptions/conditions.h"

#include "W32/subscriptions/tables.h"
#include "WFUNX/mask/dispmess.h"
#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/startup.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/format.h"
#include "platform/value/text.h"

#include <functional>
#include <string>
#include <utility>

namespace w32::subscriptions {

namespace dbe = xb::dbe;

namespace {

constexpr int kCustomerDigits = 5;

// Address field and its source in Akond, in the order they are written.
constexpr std::pair<const char*, const char*> kConditionFields[] = {
    {"SKTO1PCT", "SKTO1PCT"}, {"SKTO1TAGE", "SKTO1TAGE"},   {"SKTO2PCT", "SKTO2PCT"},
    {"SKTO2TAGE", "SKTO2TAGE"}, {"VALTAGE", "VALTAGE"},     {"ZLGTAGE", "ZLGTAGE"},
    {"RABPCT", "RABPCT"},     {"ZKONDITION", "ZKONDITION"}, {"LKONDITION", "LKONDITION"},
    {"VKONDITION", "VERSART"}, {"MITMWST", "MITMWST"}};

// The progress window, closed on every way out.
class Progress {
public:
    Progress() : line_(zem::ZemDispMess(Value("Konditionen  "), zem::RootWindow())) {}
    ~Progress() { zem::ZemDispMessClose(line_); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    void show(const std::string& text) { zem::ZemDispDetails(Value(text), line_); }

private:
    Value line_;
};

// Writes the fields of one source record into the customer of its key, under the address's lock.
void apply(RunTable& adr, const std::string& key, const FieldList& values)
{
    const std::string kunr = key.substr(0, kCustomerDigits);
    // A blank number would find an address that is no customer.
    if (xb::trimBlanks(kunr).empty() || !seekKey(*adr, kunr))
        return;
    if (!zem::NeRLock(Value(adr.alias())))
        return;  // held elsewhere: reported, left as it is
    // An address that refuses a value keeps all of its old ones (the protocol names it).
    if (std::string why; putAll(*adr, values, &why))
        zem::NeCommitOrLog(Value(adr.alias()), "Abo-Konditionen nicht gespeichert");
    else
        zem::ZemWriteEp(-1, "Konditionen des Kunden " + kunr + " nicht übernommen: " + why, zem::art::Program);
    zem::NeUnlock(Value(adr.alias()));
}

}  // namespace

void TrvKonReorg()
{
    OXA_PROC("TRVKONREORG");
    if (!zem::Mess_Jn(Value(kAskConditions), false, Value(), true))
        return;
    Progress progress;
    progress.show("Dateiöffnung");
    RunTable adr, akond, temp2d;
    // All three first: a missing one changes nothing.
    if (!adr.open("Adressen", nullptr, false, "AdrKunr") || !akond.open("Akond", nullptr, false) ||
        !temp2d.open("temp2d", nullptr, false))
        return;
    long count = 0;
    for (akond->goTop(); !akond->eof(); akond->skip(1)) {
        progress.show("Satz " + counterText(double(++count), 8));
        const std::string ref = text(*akond, "REFERENZ");
        if (ref.size() <= kCustomerDigits || ref[kCustomerDigits] != 'K')
            continue;
        FieldList values;
        for (const auto& [target, source] : kConditionFields)
            if (const int pos = akond->fieldPos(source))
                values.emplace_back(target, akond->fieldGet(pos));
        apply(adr, ref, values);
    }
    akond.close();
    count = 0;
    for (temp2d->goTop(); !temp2d->eof(); temp2d->skip(1)) {
        progress.show("Satz " + counterText(double(++count), 8));
        apply(adr, text(*temp2d, "KUNR"), {{"AERLKTO", Value(text(*temp2d, "KONTO"))}});
    }
}

void registerConditionFunctions()
{
    xb::registerFunction("TrvKonReorg", [](xb::Args) { return TrvKonReorg(), Value(); });
}

}  // namespace w32::subscriptions
