// The keyword search of a browse: every record of the scope in which the search text occurs in one of
// the table's keyword fields becomes marked. The walk runs in a job "KEYALL" + mask name over the table
// opened again in the job's own work area (scope only, no filter of the browse); its hits replace the
// marks on the GUI thread.
#include "WFUNX/browse/filter.h"
#include "WFUNX/browse/inalias.h"
#include "WFUNX/browse/marks.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/controls/progressbar.h"
#include "WFUNX/shell/objectcalls.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/zemthread.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/workarea.h"

namespace zem {

using xb::arg;
using xb::Args;
namespace dbe = xb::dbe;

namespace {

std::vector<std::string> fieldNames(const Value& fields)
{
    std::vector<std::string> names;
    if (fields.isArray())
        for (const Value& f : fields.asArray().items)
            if (f.isString())
                names.push_back(xb::trimBlanks(f.asStr()));
    return names;
}

// The walk over the reopened table. The search text comes trimmed and upper-cased.
Value walkKeywords(const BrowseJob& job, const std::vector<std::string>& names, const std::string& search,
                   const std::function<bool()>& stop, ProgressBar* bar, MarkIndex* ready)
{
    auto prepare = [&names, &search](dbe::WorkArea& wa) -> RecordTest {
        struct Field {
            int pos, width, decimals;
        };
        std::vector<Field> fields;
        for (const std::string& n : names)
            if (const int pos = wa.fieldPos(n); pos > 0) {
                const dbe::FieldDesc& f = wa.structure()[size_t(pos - 1)];
                fields.push_back({pos, f.len, f.dec});
            }
        if (search.empty() || fields.empty())
            return nullptr;
        // The trimmed search text cannot begin or end with a blank: the content needs no trimming.
        return [fields, search, content = std::string()](dbe::WorkArea& w) mutable {
            for (const Field& f : fields) {
                const Value v = w.fieldGet(f.pos);
                if (compareText(v, f.width, f.decimals, content) && content.find(search) != std::string::npos)
                    return true;
            }
            return false;
        };
    };
    return walkJobTable(job, prepare, stop, bar, ready);
}

}  // namespace

void XbpZemBrowse::tbSearchKeyword(const Value& fields, const Value& text)
{
    const Value dialog = m(TB::DialogObj);
    const std::string name = "KEYALL" + memberOf(dialog, "ZemMaske").toStr();
    TbArrdelete();
    if (stopRunningJob(name) || !dialog.isObject())
        return;
    BrowseJobStart start{name, "Stichword Suche"};
    {
        InAlias in(alias());
        if (in.area())
            start.max = double(in.area()->lastRec());
    }
    const BrowseJob job = browseJobOf(*this, currentOrderName(alias()));
    const std::vector<std::string> names = fieldNames(fields);
    const std::string search = text.isString() ? text.asStr() : std::string();
    auto ready = std::make_shared<MarkIndex>();
    startBrowseJob(
        *this, start,
        [job, names, search, ready](const std::function<bool()>& stop, ProgressBar* bar) {
            return walkKeywords(job, names, search, stop, bar, ready.get());
        },
        [ready](XbpZemBrowse& b, const Value& result) { b.applyMarks(result, ready, false); });
}

Value XbpZemBrowse::TbSearchKeywordThread(const Value& thread, const Value& orderName, const Value& fields,
                                          const Value& text)
{
    const BrowseJob job = browseJobOf(*this, orderName.toStr());
    auto t = std::dynamic_pointer_cast<ZemThread>(thread.isObject() ? thread.asObject() : nullptr);
    return walkKeywords(job, fieldNames(fields), text.isString() ? text.asStr() : std::string(),
                        [t] { return t && t->Isterminated(); }, nullptr, nullptr);
}

void XbpZemBrowse::TbSearchKeywordEndThread(const Value& result) { applyMarks(result, nullptr, false); }

void XbpZemBrowse::addKeywordMethods(xb::ClassTable<XbpZemBrowse>& c)
{
    c.method("tbSearchKeyword", [](XbpZemBrowse& b, Args a) { b.tbSearchKeyword(arg(a, 0), arg(a, 1)); return Value(); })
        .method("TbSearchKeywordThread", [](XbpZemBrowse& b, Args a) {
            return b.TbSearchKeywordThread(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3));
        })
        .method("TbSearchKeywordEndThread", [](XbpZemBrowse& b, Args a) {
            b.TbSearchKeywordEndThread(arg(a, 0));
            return Value();
        });
}

}  // namespace zem
