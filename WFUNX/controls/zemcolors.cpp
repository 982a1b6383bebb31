/*
 * Builds colour rules from condition texts and tests them against single cells. makeZemColors
 * compiles the text into a block, and zemColorHolds evaluates that block for a cell. Both pass
 * failures to reportOnce, where a flag kept in the rule lets only the first one through.
 */
#include "WFUNX/controls/zemcolors.h"

#include "WFUNX/shell/eventlog.h"
#include "WFUNX/shell/messages.h"
#include "platform/macro/guarded.h"
#include "platform/macro/macro.h"
#include "platform/tools/format.h"
#include "platform/value/collation.h"
#include "platform/xbp/guithread.h"

namespace zem {

using namespace xb;

namespace {

// Message shown (once per rule) when a colour condition cannot be used.
constexpr int kMsgColourRule = 2058;

void reportOnce(ZemColors& rule, const std::string& column, const std::string& why)
{
    // The exchange reads and sets the flag in one step, so two threads failing at once still
    // produce a single report.
    if (rule.reported.exchange(true))
        return;
    std::string text = "Farbbedingung" + (column.empty() ? std::string() : " der Spalte " + column) + ": " + why;
    ZemWriteEp(kMsgColourRule, text, "Farbe");
    // Shown after the paint that found it: painting must not open a box.
    xb::xbp::postToGui([text] { Mess(Value(kMsgColourRule), Value(text)); });
}

}  // namespace

// Names are matched without regard to case; others go to the base class.
bool ZemColors::getMember(std::string_view name, Value& out)
{
    std::string n = upperUtf8(name);
    if (n == "ZEMLOGICBLOCK")
        out = ZemLogicBlock;
    else if (n == "ZEMCOLOR")
        out = ZemColor;
    else
        return Object::getMember(name, out);
    return true;
}

bool ZemColors::setMember(std::string_view name, const Value& v)
{
    std::string n = upperUtf8(name);
    if (n == "ZEMLOGICBLOCK")
        ZemLogicBlock = v;
    else if (n == "ZEMCOLOR")
        ZemColor = v;
    else
        return Object::setMember(name, v);
    return true;
}

std::shared_ptr<ZemColors> makeZemColors(const Value& colour, const std::string& condition, const std::string& column)
{
    auto rule = std::make_shared<ZemColors>();
    rule->ZemColor = colour;
    const std::string text(alltrim(condition));
    // The parameter order must match the arguments zemColorHolds passes: the cell first, then the
    // alias.
    auto compiled = compileExpression(text.empty() ? ".T." : text, {"L_field", "L_FieldAlias"});
    if (compiled.ok())
        rule->ZemLogicBlock = compiled.block;
    else
        reportOnce(*rule, column, "\"" + text + "\" ist kein gültiger Ausdruck");
    return rule;
}

bool zemColorHolds(ZemColors& rule, const Value& cell, const std::string& alias, const std::string& column)
{
    // A rule whose text did not compile ends here, without a second report.
    if (!rule.ZemLogicBlock.isBlock())
        return false;
    Value result;
    std::string why;
    // The guard turns a runtime error in the condition into false and fills why with its reason.
    bool ok = xb::runGuarded([&] {
        result = evalBlockWith(rule.ZemLogicBlock, cell, Value(alias));
        return true;
    }, &why);
    if (!ok) {
        reportOnce(rule, column, why);
        return false;
    }
    return result.toBool();
}

}  // namespace zem
