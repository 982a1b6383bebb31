/*
 * Turns a report project into JSON text and back, and loads and saves that text as a file. Loading
 * passes the text to projectFromJson, which checks syntax, format and version first and then fills
 * a local project through one Reader. The Reader keeps going after a fault with default values and
 * remembers the first one; only when none was found does the project reach the caller. Saving
 * builds the JSON from the project and replaces the file in one step. Both directions spell out
 * the same keys and words separately, so a new member has to be added to each.
 */
#include "platform/report/project.h"

#include "platform/report/expr.h"
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cmath>

namespace xb::report {
namespace {

// Written into every project and compared before anything else in the object is read, so that
// other JSON files are turned away with a clear message.
constexpr const char* kFormat = "oxa-report";

// A reader that stops at the first fault and remembers where it was.
// "key" what — built step by step (gcc 12 warns falsely on chained temporaries here).
std::string keyText(const char* key, const std::string& what)
{
    std::string s;
    s.reserve(what.size() + 32);
    s += '"';
    s += key;
    s += "\" ";
    s += what;
    return s;
}

// The getters report a fault through fail and return a usable default, so callers need not test
// each call. They must test error once at the end, because a returned value alone does not show
// whether it was valid. The error is never cleared: use a new Reader for each project.
struct Reader {
    std::string error;

    bool fail(const std::string& where, const std::string& what)
    {
        // Only the first fault is kept; later ones may merely follow from it. A message reads
        // like: Objekt 3: "width" ist keine gültige Zahl.
        if (error.empty())
            error = where + ": " + what;
        return false;
    }

    // A missing or null key gives def, which is not checked against the range. The limits
    // themselves are allowed. A number written as a string, such as "12", is a fault and is not
    // converted.
    double number(const QJsonObject& o, const char* key, double def, const std::string& where,
                  double min = -1e6, double max = 1e6)
    {
        auto v = o.value(key);
        if (v.isUndefined() || v.isNull())
            return def;
        // The test for a finite value comes before the range because NaN compares false with both
        // limits and would pass them.
        if (!v.isDouble() || !std::isfinite(v.toDouble()) || v.toDouble() < min || v.toDouble() > max) {
            fail(where, keyText(key, "ist keine gültige Zahl"));
            return def;
        }
        return v.toDouble();
    }

    // A missing key, null and "" all come back as an empty text, so callers cannot tell them
    // apart; "empty" is what stands for "not given" throughout the project.
    std::string text(const QJsonObject& o, const char* key, const std::string& where)
    {
        auto v = o.value(key);
        if (v.isUndefined() || v.isNull())
            return {};
        if (!v.isString()) {
            fail(where, keyText(key, "ist kein Text"));
            return {};
        }
        return v.toString().toStdString();
    }

    // Only true and false are accepted; 0 and 1 are faults.
    bool flag(const QJsonObject& o, const char* key, bool def, const std::string& where)
    {
        auto v = o.value(key);
        if (v.isUndefined() || v.isNull())
            return def;
        if (!v.isBool()) {
            fail(where, keyText(key, "ist kein Wahrheitswert"));
            return def;
        }
        return v.toBool();
    }

    // Turns a word into its enum value by exact comparison, so "Left" is a fault where "left" is
    // right. An empty or missing word gives def. A value that is no string has already been
    // reported by text and also ends in def.
    template <class E>
    E choice(const QJsonObject& o, const char* key, E def, std::initializer_list<std::pair<const char*, E>> names,
             const std::string& where)
    {
        std::string s = text(o, key, where);
        if (s.empty())
            return def;
        for (auto& [n, e] : names)
            if (s == n)
                return e;
        fail(where, keyText(key, "hat den unbekannten Wert " + s));
        return def;
    }

    FontSpec font(const QJsonObject& o, const char* key, FontSpec def, const std::string& where)
    {
        auto v = o.value(key);
        if (v.isUndefined() || v.isNull())
            return def;
        if (!v.isObject()) {
            fail(where, keyText(key, "ist keine Schriftangabe"));
            return def;
        }
        // Each member left out is taken from def, not from a new FontSpec. With a bold default of
        // 10 points, {"size": 8} gives the same family in bold at 8 points.
        auto f = v.toObject();
        FontSpec r = def;
        std::string family = text(f, "family", where);
        if (!family.empty())
            r.family = family;
        r.size = number(f, "size", def.size, where, 1, 400);
        r.bold = flag(f, "bold", def.bold, where);
        r.italic = flag(f, "italic", def.italic, where);
        return r;
    }

    // A form is data: every expression in it must be one a form may hold.
    void expression(const std::string& e, const std::string& where, bool condition = false)
    {
        // Simple conditions are let through only where the caller says the text is a condition;
        // the same text inside a placeholder has to pass expressionProblem. An empty expression
        // means that there is none.
        if (e.empty() || (condition && isSimpleCondition(e)))
            return;
        std::string problem = expressionProblem(e);
        if (!problem.empty())
            fail(where, problem);
    }
    // Checks the expressions embedded in a text; the literal parts around them are not judged.
    void texts(const std::string& text, const std::string& where)
    {
        for (const auto& e : textExpressions(text))
            expression(e, where);
    }

    Align align(const QJsonObject& o, const std::string& where)
    {
        return choice(o, "align", Align::Left,
                      {{"left", Align::Left}, {"center", Align::Center}, {"right", Align::Right}}, where);
    }

    // Reads a list of table lines, each either a bare list of cells or an object with "cells" and
    // options. ["Summe", "{Summe.Betrag}"] and {"cells": ["Summe", "{Summe.Betrag}"]} give the
    // same line. The bold argument is the default for lines that do not say it themselves.
    std::vector<TableLine> lines(const QJsonObject& o, const char* key, const std::string& where,
                                 bool bold = true)
    {
        std::vector<TableLine> out;
        auto v = o.value(key);
        if (v.isUndefined() || v.isNull())
            return out;
        if (!v.isArray()) {
            fail(where, keyText(key, "ist keine Liste von Zeilen"));
            return out;
        }
        int n = 0;
        for (const auto& lv : v.toArray()) {
            // Counts from 1, so the second header line of the first group level is reported as
            // "Gruppe.header[2]".
            std::string w = where + "." + key + "[" + std::to_string(++n) + "]";
            TableLine line;
            line.bold = bold;
            QJsonArray cells;
            if (lv.isArray()) {
                cells = lv.toArray();
            } else if (lv.isObject()) {
                auto lo = lv.toObject();
                cells = lo.value("cells").toArray();
                line.bold = flag(lo, "bold", bold, w);
                line.condition = text(lo, "condition", w);
                // Checked as a condition, so the short forms such as "!Name" are accepted here.
                expression(line.condition, w, true);
                line.fill = text(lo, "fill", w);
                line.frame = number(lo, "frame", 0, w, 0, 20);
                for (const auto& wv : lo.value("widths").toArray()) {
                    if (!wv.isDouble() || wv.toDouble() <= 0 || wv.toDouble() > 2000)
                        fail(w, "eine Spaltenbreite ist keine gültige Zahl");
                    // The width is stored even after a fault; that does no harm, since the
                    // recorded error makes projectFromJson drop the whole project.
                    line.widths.push_back(wv.toDouble());
                }
                // Here a word other than "right" and "center" counts as left and is not reported,
                // unlike in align below.
                for (const auto& av : lo.value("aligns").toArray())
                    line.aligns.push_back(av.toString() == "right"    ? Align::Right
                                          : av.toString() == "center" ? Align::Center
                                                                      : Align::Left);
            } else {
                fail(w, "keine Zeile");
                continue;
            }
            for (const auto& c : cells) {
                if (!c.isString())
                    fail(w, "eine Spalte ist kein Text");
                line.cells.push_back(c.toString().toStdString());
                // Cells are texts with placeholders, so the expressions in each one are checked as
                // soon as it is read.
                texts(line.cells.back(), w);
            }
            out.push_back(std::move(line));
        }
        return out;
    }
};

// Writes all four members even at their default values, because the defaults on reading differ by
// place: a heading font without "bold" would come back bold, a table font would not.
QJsonObject fontJson(const FontSpec& f)
{
    return QJsonObject{{"family", QString::fromStdString(f.family)},
                       {"size", f.size},
                       {"bold", f.bold},
                       {"italic", f.italic}};
}

// These words must stay the ones that Reader::align and Reader::lines compare with.
const char* alignName(Align a)
{
    return a == Align::Center ? "center" : a == Align::Right ? "right" : "left";
}

// Always writes the object form of a line, which Reader::lines accepts beside the bare list, and
// leaves out options that equal their defaults. "bold" is always written since its default on
// reading depends on the list: true for headers and footers, false for rows.
QJsonArray linesJson(const std::vector<TableLine>& lines)
{
    QJsonArray a;
    for (const auto& l : lines) {
        QJsonArray cells;
        for (const auto& c : l.cells)
            cells.append(QString::fromStdString(c));
        QJsonObject o{{"cells", cells}, {"bold", l.bold}};
        if (!l.condition.empty())
            o["condition"] = QString::fromStdString(l.condition);
        if (!l.fill.empty())
            o["fill"] = QString::fromStdString(l.fill);
        if (l.frame > 0)
            o["frame"] = l.frame;
        // Alignments belong to a line's own widths and are written only with them; a line without
        // widths uses the table's columns, so its aligns are not kept.
        if (!l.widths.empty()) {
            QJsonArray w, al;
            for (double d : l.widths)
                w.append(d);
            for (Align x : l.aligns)
                al.append(alignName(x));
            o["widths"] = w;
            o["aligns"] = al;
        }
        a.append(o);
    }
    return a;
}

// The words must match the choices for "pages" in projectFromJson.
const char* pagesName(Pages p)
{
    return p == Pages::First ? "first" : p == Pages::NotFirst ? "notfirst" : p == Pages::Last ? "last" : "all";
}

}  // namespace

// Writes what the kind of project and the type of each object use, and leaves out the rest.
// Reading the text back therefore gives an equal project only if the unused members had their
// defaults; a fill colour on a text object, for example, is gone. The project is not checked here.
std::string projectToJson(const Project& p)
{
    QJsonObject root;
    root["format"] = kFormat;
    root["version"] = Project::kVersion;
    root["kind"] = p.kind == ProjectKind::Label ? "label" : p.kind == ProjectKind::Card ? "card" : "list";
    // Width and height are the portrait sizes and "landscape" is kept beside them, so swapping
    // them here would turn the page twice. The margins are a plain list whose order, left, top,
    // right, bottom, is also the one the reader expects.
    root["page"] = QJsonObject{{"width", p.pageWidth},
                               {"height", p.pageHeight},
                               {"landscape", p.landscape},
                               {"margins", QJsonArray{p.marginLeft, p.marginTop, p.marginRight, p.marginBottom}}};
    QJsonArray objects;
    for (const auto& o : p.objects) {
        QJsonObject j;
        j["type"] = o.type == ObjectType::Line ? "line"
                    : o.type == ObjectType::Box ? "box"
                    : o.type == ObjectType::Image ? "image"
                    : o.type == ObjectType::Barcode ? "barcode"
                                                  : "text";
        j["x"] = o.x;
        j["y"] = o.y;
        j["width"] = o.width;
        j["height"] = o.height;
        j["band"] = o.band == Band::PageEnd ? "pageend" : o.band == Band::AfterTable ? "aftertable" : "pagestart";
        if (!o.condition.empty())
            j["condition"] = QString::fromStdString(o.condition);
        if (o.pages != Pages::All)
            j["pages"] = pagesName(o.pages);
        // Each type writes its own members only. One that a type newly needs must be added to its
        // case, or it is lost on saving although projectFromJson reads it for every type.
        switch (o.type) {
        case ObjectType::Text:
            j["text"] = QString::fromStdString(o.text);
            j["font"] = fontJson(o.font);
            j["align"] = alignName(o.align);
            if (o.grow)
                j["grow"] = true;
            if (o.skipBlankLines)
                j["skipBlankLines"] = true;
            break;
        case ObjectType::Barcode:
            j["text"] = QString::fromStdString(o.text);
            j["symbology"] = QString::fromStdString(o.symbology);
            j["font"] = fontJson(o.font);
            break;
        case ObjectType::Line:
            j["lineWidth"] = o.lineWidth;
            break;
        case ObjectType::Box:
            j["lineWidth"] = o.lineWidth;
            if (!o.fill.empty())
                j["fill"] = QString::fromStdString(o.fill);
            break;
        case ObjectType::Image:
            if (!o.file.empty())
                j["file"] = QString::fromStdString(o.file);
            if (!o.variable.empty())
                j["variable"] = QString::fromStdString(o.variable);
            break;
        }
        objects.append(j);
    }
    root["objects"] = objects;
    // Only a list has a table, so a label or card project loses whatever its table member holds.
    // The label grid below is treated likewise.
    if (p.kind == ProjectKind::List) {
        const auto& t = p.table;
        QJsonArray cols;
        for (const auto& c : t.columns) {
            QJsonObject col{{"heading", QString::fromStdString(c.heading)},
                            {"text", QString::fromStdString(c.text)},
                            {"width", c.width},
                            {"align", alignName(c.align)}};
            if (!c.condition.empty())
                col["condition"] = QString::fromStdString(c.condition);
            cols.append(col);
        }
        QJsonObject table{{"top", t.top},
                          {"bottom", t.bottom},
                          {"font", fontJson(t.font)},
                          {"headingFont", fontJson(t.headingFont)},
                          {"columns", cols},
                          {"footer", linesJson(t.footer)}};
        // An empty key means no grouping; the header and footer of the first level are then not
        // written either.
        if (!t.groupKey.empty()) {
            QJsonObject g{{"key", QString::fromStdString(t.groupKey)},
                          {"header", linesJson(t.groupHeader)},
                          {"footer", linesJson(t.groupFooter)}};
            if (t.repeatGroupHeader)
                g["repeatHeader"] = true;
            table["group"] = g;
        }
        // projectFromJson refuses inner groups without a key for the first level, so a project to
        // be saved needs both or neither.
        if (!t.innerGroups.empty()) {
            QJsonArray inner;
            for (const auto& ig : t.innerGroups)
                inner.append(QJsonObject{{"key", QString::fromStdString(ig.key)},
                                         {"header", linesJson(ig.header)},
                                         {"footer", linesJson(ig.footer)},
                                         {"repeatHeader", ig.repeatHeader}});
            table["innerGroups"] = inner;
        }
        if (!t.rows.empty())
            table["rows"] = linesJson(t.rows);
        // Zero for both means that the first page uses the area of the other pages, which is also
        // what missing keys give on reading. If either is set, both are written.
        if (t.firstTop > 0 || t.firstBottom > 0) {
            table["firstTop"] = t.firstTop;
            table["firstBottom"] = t.firstBottom;
        }
        root["table"] = table;
    }
    if (p.kind == ProjectKind::Label) {
        const auto& l = p.label;
        root["label"] = QJsonObject{{"width", l.width}, {"height", l.height}, {"columns", l.columns},
                                    {"rows", l.rows},   {"left", l.left},     {"top", l.top},
                                    {"hGap", l.hGap},   {"vGap", l.vGap}};
    }
    return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}

// Works in two stages. Syntax, format and version are checked one by one and end the reading at
// once; after that a single Reader collects the first fault of the whole content. The caller's
// project is assigned only at the very end.
bool projectFromJson(const std::string& json, Project& out, std::string& error)
{
    QJsonParseError perr{};
    auto doc = QJsonDocument::fromJson(QByteArray::fromStdString(json), &perr);
    if (perr.error != QJsonParseError::NoError) {
        error = "kein gültiges JSON (" + perr.errorString().toStdString() + " bei Zeichen " +
                std::to_string(perr.offset) + ")";
        return false;
    }
    if (!doc.isObject()) {
        error = "kein Berichtsprojekt";
        return false;
    }
    auto root = doc.object();
    if (root.value("format").toString() != kFormat) {
        error = "kein Berichtsprojekt (Format fehlt)";
        return false;
    }
    if (!root.value("version").isDouble()) {
        error = "Versionsnummer fehlt";
        return false;
    }
    // toInt gives 0 for a number that is not whole, so 1.5 is refused below as version 0.
    int version = root.value("version").toInt();
    // Older versions are read by the same code, with defaults for keys they lack. With kVersion at
    // 2, versions 1 and 2 pass and 3 is refused, since its content could not be judged here.
    if (version < 1 || version > Project::kVersion) {
        error = "Version " + std::to_string(version) + " wird nicht unterstützt (höchstens " +
                std::to_string(Project::kVersion) + ")";
        return false;
    }

    Reader r;
    // Filled in place of out, so that a fault found late leaves the caller's project as it was.
    Project p;
    p.kind = r.choice(root, "kind", ProjectKind::List,
                      {{"list", ProjectKind::List}, {"label", ProjectKind::Label}, {"card", ProjectKind::Card}},
                      "Projekt");
    // A missing "page" gives an empty object, and every value then keeps the default of Project,
    // 210 by 297 mm.
    auto page = root.value("page").toObject();
    p.pageWidth = r.number(page, "width", p.pageWidth, "Seite", 10, 2000);
    p.pageHeight = r.number(page, "height", p.pageHeight, "Seite", 10, 2000);
    p.landscape = r.flag(page, "landscape", false, "Seite");
    auto margins = page.value("margins");
    // Without a list the margins stay at their defaults of 15 mm.
    if (margins.isArray()) {
        auto m = margins.toArray();
        if (m.size() != 4)
            r.fail("Seite", "\"margins\" braucht vier Zahlen (links, oben, rechts, unten)");
        double* dst[] = {&p.marginLeft, &p.marginTop, &p.marginRight, &p.marginBottom};
        // Bounded by four and by the length of the list, so a list of the wrong length, already
        // reported above, is not read past its end nor written past dst.
        for (int i = 0; i < 4 && i < m.size(); ++i) {
            if (!m[i].isDouble() || m[i].toDouble() < 0 || m[i].toDouble() > 500)
                r.fail("Seite", "ein Rand ist keine gültige Zahl");
            *dst[i] = m[i].toDouble();
        }
    }

    int n = 0;
    for (const auto& ov : root.value("objects").toArray()) {
        // Objects are counted from 1 in messages, and entries that are faulty count too, so the
        // number is the position in the file.
        std::string where = "Objekt " + std::to_string(++n);
        if (!ov.isObject()) {
            r.fail(where, "kein Objekt");
            continue;
        }
        auto o = ov.toObject();
        ReportObject obj;
        obj.type = r.choice(o, "type", ObjectType::Text,
                            {{"text", ObjectType::Text}, {"line", ObjectType::Line}, {"box", ObjectType::Box},
                             {"image", ObjectType::Image}, {"barcode", ObjectType::Barcode}},
                            where);
        obj.x = r.number(o, "x", 0, where);
        obj.y = r.number(o, "y", 0, where);
        obj.width = r.number(o, "width", 0, where);
        obj.height = r.number(o, "height", 0, where);
        // A line may have a negative width or height because it runs from its start by that
        // amount: x 100 with width -40 ends at 60. For the other types the two are the size of an
        // area.
        if (obj.type != ObjectType::Line && (obj.width < 0 || obj.height < 0))
            r.fail(where, "negative Größe");
        obj.band = r.choice(o, "band", Band::PageStart,
                            {{"pagestart", Band::PageStart}, {"pageend", Band::PageEnd},
                             {"aftertable", Band::AfterTable}},
                            where);
        obj.condition = r.text(o, "condition", where);
        r.expression(obj.condition, where, true);
        obj.pages = r.choice(o, "pages", Pages::All,
                             {{"all", Pages::All}, {"first", Pages::First}, {"notfirst", Pages::NotFirst},
                              {"last", Pages::Last}},
                             where);
        obj.grow = r.flag(o, "grow", false, where);
        obj.skipBlankLines = r.flag(o, "skipBlankLines", false, where);
        // Text, font, fill and the like are read and checked for every type, not only for those
        // that use them, so a faulty expression in an unused text also makes the project fail.
        obj.text = r.text(o, "text", where);
        r.texts(obj.text, where);
        if (obj.type == ObjectType::Barcode) {
            obj.symbology = r.text(o, "symbology", where);
            // A missing symbology is empty and thus a fault; there is no default for barcodes. The
            // names are compared exactly.
            if (obj.symbology != "ean13" && obj.symbology != "code128" && obj.symbology != "qr")
                r.fail(where, keyText("symbology", "muss ean13, code128 oder qr sein"));
        }
        obj.font = r.font(o, "font", FontSpec{}, where);
        obj.align = r.align(o, where);
        obj.lineWidth = r.number(o, "lineWidth", 0.3, where, 0, 50);
        obj.fill = r.text(o, "fill", where);
        obj.file = r.text(o, "file", where);
        // File names may hold placeholders, so expressions in them are checked as in a text.
        r.texts(obj.file, where);
        obj.variable = r.text(o, "variable", where);
        p.objects.push_back(std::move(obj));
    }

    // A table in a label or card project is skipped without being checked.
    if (p.kind == ProjectKind::List) {
        auto t = root.value("table").toObject();
        p.table.top = r.number(t, "top", 0, "Tabelle", 0, 2000);
        p.table.bottom = r.number(t, "bottom", 0, "Tabelle", 0, 2000);
        // Zero for both stands for the page inside its margins and is allowed. Otherwise the area
        // needs a height: top 50 without a bottom gives 50 and 0 and fails, while bottom 200
        // without a top is fine.
        if ((p.table.top != 0 || p.table.bottom != 0) && p.table.bottom <= p.table.top)
            r.fail("Tabelle", "\"bottom\" muss unter \"top\" liegen");
        p.table.font = r.font(t, "font", FontSpec{}, "Tabelle");
        // Has to come after the table font, whose size is the default here: with a table font of 8
        // points and no heading font the headings are DejaVu Sans bold at 8 points.
        p.table.headingFont = r.font(t, "headingFont", FontSpec{"DejaVu Sans", p.table.font.size, true, false},
                                     "Tabelle");
        int c = 0;
        for (const auto& cv : t.value("columns").toArray()) {
            std::string where = "Spalte " + std::to_string(++c);
            auto co = cv.toObject();
            TableColumn col;
            col.heading = r.text(co, "heading", where);
            col.text = r.text(co, "text", where);
            col.width = r.number(co, "width", 20, where, 1, 2000);
            col.align = r.align(co, where);
            col.condition = r.text(co, "condition", where);
            r.expression(col.condition, where, true);
            r.texts(col.heading, where);
            r.texts(col.text, where);
            p.table.columns.push_back(std::move(col));
        }
        // At least one column is required even when all rows bring their own widths. This also
        // catches a list project without any "table".
        if (p.table.columns.empty())
            r.fail("Tabelle", "keine Spalten");
        // Without "group" all of this reads from an empty object, which leaves the key empty and
        // the lists without lines: no grouping.
        auto g = t.value("group").toObject();
        p.table.groupKey = r.text(g, "key", "Gruppe");
        r.texts(p.table.groupKey, "Gruppe");
        p.table.groupHeader = r.lines(g, "header", "Gruppe");
        p.table.groupFooter = r.lines(g, "footer", "Gruppe");
        p.table.repeatGroupHeader = r.flag(g, "repeatHeader", false, "Gruppe");
        // The first level is the outer group, so the first inner one is reported as "Gruppe 2".
        int gi = 1;
        for (const auto& gv : t.value("innerGroups").toArray()) {
            std::string where = "Gruppe " + std::to_string(++gi);
            auto go = gv.toObject();
            TableGroup tg;
            tg.key = r.text(go, "key", where);
            r.texts(tg.key, where);
            // An inner level exists only by its entry in the list, so a missing key is a fault
            // here, while for the outer group it just means no grouping.
            if (tg.key.empty())
                r.fail(where, keyText("key", "fehlt"));
            tg.header = r.lines(go, "header", where);
            tg.footer = r.lines(go, "footer", where);
            tg.repeatHeader = r.flag(go, "repeatHeader", false, where);
            p.table.innerGroups.push_back(std::move(tg));
        }
        if (!p.table.innerGroups.empty() && p.table.groupKey.empty())
            r.fail("Gruppe", "innere Gruppen brauchen eine äußere Gruppe");
        // Rows are plain unless they ask for bold; header and footer lines are bold unless they
        // refuse it.
        p.table.rows = r.lines(t, "rows", "Tabelle", false);
        p.table.footer = r.lines(t, "footer", "Tabelle");
        p.table.firstTop = r.number(t, "firstTop", 0, "Tabelle", 0, 2000);
        p.table.firstBottom = r.number(t, "firstBottom", 0, "Tabelle", 0, 2000);
        // The same rule as for the area of the other pages: both zero, or the bottom below the
        // top.
        if ((p.table.firstTop != 0 || p.table.firstBottom != 0) && p.table.firstBottom <= p.table.firstTop)
            r.fail("Tabelle", "\"firstBottom\" muss unter \"firstTop\" liegen");
    }
    if (p.kind == ProjectKind::Label) {
        auto l = root.value("label").toObject();
        p.label.width = r.number(l, "width", p.label.width, "Etikett", 1, 2000);
        p.label.height = r.number(l, "height", p.label.height, "Etikett", 1, 2000);
        // The range is checked before the fraction is cut off, so 3.9 becomes 3, 0.9 is refused,
        // and the grid has at least one column and one row.
        p.label.columns = int(r.number(l, "columns", p.label.columns, "Etikett", 1, 100));
        p.label.rows = int(r.number(l, "rows", p.label.rows, "Etikett", 1, 200));
        p.label.left = r.number(l, "left", 0, "Etikett", 0, 2000);
        p.label.top = r.number(l, "top", 0, "Etikett", 0, 2000);
        p.label.hGap = r.number(l, "hGap", 0, "Etikett", 0, 2000);
        p.label.vGap = r.number(l, "vGap", 0, "Etikett", 0, 2000);
    }
    // The one place where faults met by the Reader take effect. Any step added to the reading must
    // come before it, or its faults go unnoticed.
    if (!r.error.empty()) {
        error = r.error;
        return false;
    }
    out = std::move(p);
    return true;
}

// Adds the path to whatever went wrong and tells a file that cannot be read from one whose content
// is refused. In both cases project keeps its value, since projectFromJson assigns it only on
// success.
bool loadProject(const std::string& path, Project& project, std::string& error)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) {
        error = "Druckvorlage " + path + " kann nicht gelesen werden: " + f.errorString().toStdString();
        return false;
    }
    std::string reason;
    if (!projectFromJson(f.readAll().toStdString(), project, reason)) {
        error = "Druckvorlage " + path + " ist beschädigt: " + reason;
        return false;
    }
    return true;
}

// Does not check the project first: a list without columns is written without complaint and
// refused only by the next loadProject.
bool saveProject(const Project& project, const std::string& path, std::string& error)
{
    QSaveFile f(QString::fromStdString(path));
    std::string json = projectToJson(project);
    // Stops at the first step that fails, and a write of fewer bytes than the text has counts as
    // failed. Without commit QSaveFile drops its temporary file, so an existing form at this path
    // stays as it was.
    if (!f.open(QIODevice::WriteOnly) || f.write(json.data(), qint64(json.size())) != qint64(json.size()) ||
        !f.commit()) {
        error = "Druckvorlage " + path + " kann nicht geschrieben werden: " + f.errorString().toStdString();
        return false;
    }
    return true;
}

}  // namespace xb::report
