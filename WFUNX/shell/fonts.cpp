#include "WFUNX/shell/fonts.h"

#include "WFUNX/shell/messages.h"
#include "WFUNX/shell/shelltable.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/userparams.h"
#include "WFUNX/shell/zemdef.h"
#include "platform/dbe/dbe.h"
#include "platform/macro/guarded.h"
#include "platform/macro/registry.h"
#include "platform/value/text.h"
#include "platform/xbp/controls.h"
#include "platform/xbp/graphics.h"
#include "platform/xbp/stddialogs.h"

#include <string_view>

namespace zem {

using xb::Value;
namespace dbe = xb::dbe;
namespace xbp = xb::xbp;

namespace {

constexpr const char* kAlias = "A_FONTUSR";
// Pixels added to the text box of "0" for the field height and the character width.
constexpr double kFontMargin = 6;

// Each font field of ParamUsr and the font attribute of the same role.
struct FontField {
    const char* field;
    const char* attribute;
};
constexpr FontField kFontFields[] = {
    {"ANTIALIASE", "antiAliased"}, {"BASELINE", "baseLine"},       {"BOLD", "bold"},
    {"CODEPAGE", "codePage"},      {"COMPOUNDN", "compoundName"},  {"DBCS", "dbcs"},
    {"FAMILYNAME", "familyName"},  {"FIXED", "fixed"},             {"GENERIC", "generic"},
    {"HEIGHT", "height"},          {"ITALIC", "italic"},           {"KERNING", "kerning"},
    {"MBCS", "mbcs"},              {"NOMINALPS", "nominalPointSize"}, {"OUTLINED", "outlined"},
    {"STRIKEOUT", "strikeOut"},    {"UNDERSCORE", "underscore"},   {"VECTOR", "vector"},
    {"WEIGHTCLAS", "weightClass"}, {"WIDTH", "width"},             {"WIDTHCLASS", "widthClass"},
};
// Attributes the GUI layer's font does not take: the font keeps them as stored, not as it measures.
constexpr std::string_view kKeptAsStored[] = {"baseLine", "height", "vector", "weightClass", "width"};

xbp::PartRef rootWindow() { return xbp::partFromValue(ZemDef().get(ZD::ZemMainDialog)); }

Value storedValue(const Value& v) { return v.isString() ? Value(xb::trimBlanks(v.asStr())) : v; }

// What goes into a field for an attribute the font leaves NIL: the empty value of the field's type.
Value fieldValue(const Value& attribute, const Value& current)
{
    if (!attribute.isNil())
        return attribute;
    if (current.isNumeric())
        return Value(0);
    if (current.isLogical())
        return Value(false);
    return Value("");
}

// The user's font from the record the table stands on; nullptr when none is stored or it cannot be made.
std::shared_ptr<xbp::XbpFont> storedFont(const ShellTable& t)
{
    if (xb::alltrim(t.get("FAMILYNAME").toStr()).empty())
        return nullptr;
    auto font = std::make_shared<xbp::XbpFont>();
    for (const FontField& f : kFontFields)
        font->setAttribute(f.attribute, storedValue(t.get(f.field)));
    if (!font->create())
        return nullptr;
    for (const FontField& f : kFontFields)
        for (std::string_view kept : kKeptAsStored)
            if (kept == f.attribute && !t.get(f.field).isNil())
                font->setAttribute(f.attribute, storedValue(t.get(f.field)));
    return font;
}

// Writes fields of the user's record under its lock; false (with NeRLock's message when mess) when
// another station holds it.
bool writeLocked(const std::function<void()>& write, bool mess)
{
    if (!NeRLock(Value(kAlias), Value(mess)))
        return false;
    xb::runGuarded([&] {
        dbe::DbSelectArea(kAlias);
        write();
        return true;
    });
    const bool stored = NeCommitOrLog(Value(kAlias), "Schriftarteinstellung nicht gespeichert");
    NeUnlock(Value(kAlias));
    return stored;
}

void clearStoredFont() { dbe::FieldPut("FAMILYNAME", Value("")); }

// The text box of "0" in the root window's current font (the application font without a root window).
Value textBoxOfZero(const xbp::PartRef& root)
{
    if (!root || !root->isCreated())
        return xbp::XbpPresSpace().queryTextBox("0");
    auto probe = std::make_shared<xbp::XbpStatic>();
    probe->configure(root, nullptr, {0, 0}, {0, 0});
    probe->create();
    Value box = xbp::lockPresSpace(*probe)->queryTextBox("0");
    probe->destroy();
    root->delChild(probe);
    return box;
}

}  // namespace

Value Deffont(const Value& font)
{
    if (!font.isNil())
        ZemDef().set(ZD::DefFont, font);
    return ZemDef().get(ZD::DefFont);
}

void UtGetFont()
{
    const xbp::PartRef root = rootWindow();
    {
        ShellTable t(kParamUsrTable, kAlias, "C", "P");
        if (t.go(userParamRecord()))
            if (auto font = storedFont(t)) {
                Deffont(Value(font));
                if (root)
                    root->setFontCompoundName(font->attribute("compoundName").toStr());
            }
    }
    // Corners in the text box's order: upper left, lower left, upper right, lower right.
    const Value box = textBoxOfZero(root);
    const double fontH = box[2][1].toNum() - box[1][1].toNum() + kFontMargin;
    const double fontB = box[2][0].toNum() - box[0][0].toNum() + kFontMargin;
    ZemDefClass& ctx = ZemDef();
    ctx.locked([&] {
        ctx.set(ZD::FontH, Value(fontH));
        ctx.set(ZD::FontB, Value(fontB));
        ctx.setFs(fs::RowHeight, Value(fontH));
        ctx.setFs(fs::LabelHeight, Value(fontH));
        ctx.setFs(fs::PixelsPerChar, Value(fontB));
        ctx.setFs(fs::FieldHeight, Value(fontH));
    });
}

void UtSelFont()
{
    const xbp::PartRef root = rootWindow();
    ShellTable t(kParamUsrTable, kAlias, "C", "P");
    if (!t.ok())
        return;
    const bool hasRecord = t.go(userParamRecord());
    if (hasRecord)
        readTelephoneSettings(t, true);
    xbp::XbpFontDialog dialog;
    dialog.familyName = root ? root->fontCompoundName() : std::string();
    std::shared_ptr<xbp::XbpFont> chosen = dialog.display();
    if (!chosen) {
        if (hasRecord)
            writeLocked(clearStoredFont, false);
        return;
    }
    Deffont(Value(chosen));
    if (!hasRecord)
        return;
    writeLocked(
        [&] {
            for (const FontField& f : kFontFields)
                if (std::string_view(f.field) != "WIDTHCLASS")
                    dbe::FieldPut(f.field, fieldValue(chosen->attribute(f.attribute), dbe::FieldGet(f.field)));
        },
        true);
    Mess(Value(msg::FontStored));
}

void UtresetFont()
{
    ShellTable t(kParamUsrTable, kAlias, "C", "P");
    if (t.go(userParamRecord()) && writeLocked(clearStoredFont, true))
        Mess(Value(msg::FontStored));
}

void registerFontFunctions()
{
    xb::registerFunction("Deffont", [](xb::Args a) { return Deffont(xb::arg(a, 0)); });
    xb::registerFunction("UtGetFont", [](xb::Args) {
        UtGetFont();
        return Value();
    });
    xb::registerFunction("UtSelFont", [](xb::Args) {
        UtSelFont();
        return Value();
    });
    xb::registerFunction("UtresetFont", [](xb::Args) {
        UtresetFont();
        return Value();
    });
}

}  // namespace zem
