/*
 * Carries one list print from opened tables to closed job. ListTables opens tables while keeping
 * the caller's work area selected, listDefinition fills the definition, and runList starts the
 * job, hangs the per-record routine on the definition, declares the samples and lets the engine
 * walk the records. The block made there refers to the definition weakly, so the caller must hold
 * its own reference until runList returns. The preview choice and the row hook are statics that
 * outlive a run.
 */
#include "W32/lists/listframe.h"

#include "WFUNX/browse/inalias.h"
#include "WFUNX/output/llbinding.h"
#include "WFUNX/output/llvalues.h"
#include "WFUNX/output/outinit.h"
#include "WFUNX/output/printjob.h"
#include "WFUNX/output/recordwalk.h"
#include "WFUNX/output/reportrun.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/shutdown.h"
#include "WFUNX/shell/tableaccess.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/value/block.h"

namespace w32::lists {

using xb::Args;
using zem::OD;
namespace dbe = xb::dbe;

namespace {

// The table could not be opened for a list; the list prints nothing.
constexpr int kListTableMissing = 1550;

ListRowHook& rowHook()
{
    static ListRowHook hook;
    return hook;
}

int llJobCall(std::string_view name, const Value& job)
{
    Value args[] = {job};
    return int(zem::llCall(zem::llRowOf(name), Args(args)).toNum());
}

}  // namespace

bool& S_Vorschau()
{
    static bool preview = false;
    return preview;
}

ListRowHook setListRowHook(ListRowHook hook) { return std::exchange(rowHook(), std::move(hook)); }

int printListRow(const Value& job)
{
    int ret = llJobCall("LlPrintFields", job);
    // A full page means the row was not printed: LlPrint moves on to the next page and the same
    // fields are sent again. The row's fields must therefore be defined before this call. Every
    // other answer, an error included, ends the loop.
    while (ret == zem::kLlNeedsNewPage) {
        llJobCall("LlPrint", job);
        ret = llJobCall("LlPrintFields", job);
    }
    // The hook sees the final answer once per row, not the tries that met a full page.
    if (rowHook())
        rowHook()(int(job.toNum()), ret);
    return ret;
}

ListTables::~ListTables() { close(); }

bool ListTables::open(const char* table, int slot, const char* order, const char* dir, bool optional)
{
    const int previous = dbe::Select();
    if (!zem::NeUse(Value(table), Value(), dir ? Value(dir) : Value())) {
        if (optional) {
            dbe::DbSelectArea(previous);
            return false;
        }
        // Closing comes before the message, so no table of this run stays open behind it. It also
        // empties opened_, which leaves the destructor nothing to do.
        close();
        dbe::DbSelectArea(previous);
        zem::Mess(Value(double(kListTableMissing)), Value(std::string(table)));
        return false;
    }
    // Relies on NeUse leaving the new table selected. The next open() overwrites this alias, so
    // callers of lastAlias() copy it first.
    last_ = dbe::Alias();
    opened_.emplace_back(slot, last_);
    if (order)
        dbe::OrdSetFocus(Value(order));
    if (slot && browse_)
        zem::MskAliasAdd(Value(browse_), Value(last_), Value(slot));
    dbe::DbSelectArea(previous);
    return true;
}

std::string ListTables::alias(int slot) const
{
    // The first match wins, so slot 0 gives the first table opened without a slot; a slot not
    // opened gives an empty text.
    for (const auto& [s, a] : opened_)
        if (s == slot)
            return a;
    return {};
}

void ListTables::close()
{
    if (opened_.empty())
        return;
    const int previous = dbe::Select();
    for (const auto& [slot, alias] : opened_)
        if (dbe::Select(alias) != 0)
            zem::NeUse(Value(), Value(alias));
    opened_.clear();
    if (browse_)
        zem::ZemAliasDelObj(Value(browse_));
    // The area selected at the start may be one of those just closed, so it is selected again only
    // if it still exists.
    if (previous && dbe::areaAt(previous))
        dbe::DbSelectArea(previous);
}

bool designerFlag(const Value& designer, bool& out)
{
    if (designer.isNumeric())
        return false;
    out = designer.isLogical() && designer.asBool();
    return true;
}

ZemOutputDefRef listDefinition(bool designer, const Value& title, const std::string& alias, const Value& projectFile,
                               const Value& file, const Value& profile)
{
    ZemOutputDefRef def = zem::ZemOutputDef::create();
    def->set(OD::Designer, Value(designer));
    def->set(OD::text, title);
    def->set(OD::Alias, Value(alias));
    def->set(OD::JobFile, projectFile);
    def->set(OD::file, file);
    def->set(OD::Profil, profile);
    def->set(OD::Vorschau, Value(S_Vorschau()));
    // Starts the walk at the top. A list that positions its table itself has to set this to false
    // afterwards, as WlWEINFunc does for one receipt.
    def->set(OD::Gotop, Value(true));
    return def;
}

int runList(const ZemOutputDefRef& def, const PerRecord& perRecord, const std::vector<Sample>& samples,
            const std::function<void(int job)>& before)
{
    const Value job = zem::PrLLOutinit(def);
    // Stored before the walk because the per-record routines read the job from the definition, not
    // from an argument.
    def->set(OD::Job, job);
    const int j = int(job.toNum());
    // Runs ahead of the samples and the walk, so it can still change the definition, for example
    // Gotop.
    if (before)
        before(j);
    // The block holds the definition weakly: the definition holds the block.
    std::weak_ptr<zem::ZemOutputDef> weak = def;
    def->set(OD::IBlock, Value(xb::makeBlock(
                             [weak, perRecord](Args) {
                                 auto d = weak.lock();
                                 return Value(double(d ? perRecord(d) : zem::kPrAborted));
                             },
                             "{|nJob| ListIBlock(oPrint, nJob)}")));
    // Rows later define the same names with their real values.
    for (const Sample& s : samples)
        zem::DefLLField(j, s.name, s.value);
    const int status = zem::PrLLOutStd(def);
    zem::PrLLClose(def->get(OD::Job));
    S_Vorschau() = def->get(OD::Vorschau).toBool();
    return status;
}

Value definitionBlock(const ZemOutputDefRef& def, std::function<Value(const ZemOutputDefRef&)> body,
                      const std::string& source)
{
    std::weak_ptr<zem::ZemOutputDef> weak = def;
    return Value(xb::makeBlock(
        [weak, body = std::move(body)](Args) {
            auto d = weak.lock();
            return d ? body(d) : Value();
        },
        source));
}

Value fieldOf(dbe::WorkArea* wa, const char* name)
{
    // Positions count from 1; 0 stands for no area or no such field.
    const int pos = wa ? wa->fieldPos(name) : 0;
    return pos ? wa->fieldGet(pos) : Value();
}

std::string textOf(dbe::WorkArea* wa, const char* name)
{
    const Value v = fieldOf(wa, name);
    return v.isString() ? v.asStr() : std::string();
}

double numberOf(dbe::WorkArea* wa, const char* name) { return fieldOf(wa, name).toNum(); }

std::string memoLine(const std::string& memo, int n)
{
    constexpr double kMemoWidth = 79;
    Value args[] = {Value(memo), Value(kMemoWidth), Value(double(n))};
    return xb::callFunction("MEMOLINE", Args(args)).toStr();
}

Value printBlock(SetUp setUp, const char* text)
{
    return Value(xb::makeBlock(
        [setUp](Args a) {
            setUp(xb::arg(a, 0), xb::arg(a, 1), xb::arg(a, 2), xb::arg(a, 3));
            return Value();
        },
        text));
}

Value copyOfList(const Value& list)
{
    // The copy has its own item vector, so marks set or cleared in the browse later do not change
    // this list.
    return list.isArray() ? Value::array(std::vector<Value>(list.asArray().items)) : Value::array();
}

FieldGroup fieldGroup(const std::string& alias, const std::string& prefix)
{
    FieldGroup g;
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    for (int i = 1; wa && i <= wa->fieldCount(); ++i) {
        const dbe::FieldDesc& f = wa->field(i);
        g.names.push_back(Value(prefix + f.name));
        // names and types run in step: entry i of one belongs to entry i of the other. Type 'F' is
        // reported as 'N'; with prefix "X_" a field NAME of type 'C' gives "X_NAME" and "C".
        g.types.push_back(Value(std::string(1, f.type == 'F' ? 'N' : f.type)));
    }
    return g;
}

void defineGroup(int job, const std::string& alias, const FieldGroup& group, bool asFields)
{
    zem::InAlias in(alias);
    if (in.area())
        zem::DefLLData(job, asFields, Value::array(group.names), Value::array(group.types));
}

void defineNullGroup(int job, const FieldGroup& group)
{
    // Defining the names again also replaces the values left from the record before.
    for (const Value& name : group.names)
        zem::DefLLField(job, name.asStr(), Value("NULL"));
}

}  // namespace w32::lists
