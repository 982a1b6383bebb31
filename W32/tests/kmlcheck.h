// Validation of the KML files the maps write: well-formed XML read with pugixml, the KML 2.2 namespace,
// every element known and in the order the KML 2.2 schema gives within its parent, every style reference
// naming a style of the document; and libkml's parser finding no unknown or misplaced element.
#pragma once

#include <pugixml.hpp>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace w32test {

// libkml's parse of the text: a line per unknown or misplaced element, or its parse error (kmlstrays.cpp).
std::vector<std::string> libkmlStrays(const std::string& text);

namespace kmlcheck {

// The schema's sequence of the children the maps use, per parent; names in one group share a rank.
inline const std::map<std::string, std::vector<std::vector<std::string>>>& sequences()
{
    // The position of a group in its parent's list is its rank, which walk compares. In "Document"
    // both "Folder" and "Placemark" have rank 6, so they may follow each other in either order,
    // while "name" at rank 0 must come before both.
    static const std::map<std::string, std::vector<std::vector<std::string>>> s{
        {"kml", {{"Document"}}},
        {"Document", {{"name"}, {"visibility"}, {"open"}, {"description"}, {"styleUrl"}, {"Style", "StyleMap"},
                      {"Folder", "Placemark"}}},
        {"Folder", {{"name"}, {"visibility"}, {"open"}, {"description"}, {"styleUrl"}, {"Style", "StyleMap"},
                    {"Folder", "Placemark"}}},
        {"Placemark", {{"name"}, {"visibility"}, {"open"}, {"description"}, {"styleUrl"}, {"Style"}, {"Point", "Polygon"}}},
        {"Style", {{"IconStyle"}, {"LabelStyle"}, {"LineStyle"}, {"PolyStyle"}, {"BalloonStyle"}, {"ListStyle"}}},
        {"StyleMap", {{"Pair"}}},
        {"Pair", {{"key"}, {"styleUrl"}}},
        {"IconStyle", {{"color"}, {"colorMode"}, {"scale"}, {"heading"}, {"Icon"}, {"hotSpot"}}},
        {"Icon", {{"href"}}},
        {"ListStyle", {{"listItemType"}, {"bgColor"}, {"ItemIcon"}, {"maxSnippetLines"}}},
        {"ItemIcon", {{"state"}, {"href"}}},
        {"LineStyle", {{"color"}, {"colorMode"}, {"width"}}},
        {"PolyStyle", {{"color"}, {"colorMode"}, {"fill"}, {"outline"}}},
        {"Point", {{"extrude"}, {"altitudeMode"}, {"coordinates"}}},
        {"Polygon", {{"extrude"}, {"tessellate"}, {"altitudeMode"}, {"outerBoundaryIs"}, {"innerBoundaryIs"}}},
        {"outerBoundaryIs", {{"LinearRing"}}},
        {"LinearRing", {{"extrude"}, {"tessellate"}, {"altitudeMode"}, {"coordinates"}}},
    };
    return s;
}

// Elements that hold text and end the descent. An element the maps begin to write needs its name
// here or its own entry in sequences(), besides its place in the parent's sequence; otherwise walk
// reports it as unknown.
inline const std::set<std::string>& leaves()
{
    static const std::set<std::string> s{"name", "visibility", "open", "description", "styleUrl", "key", "scale",
                                         "href", "state", "listItemType", "bgColor", "color", "tessellate",
                                         "coordinates"};
    return s;
}

// Accepts eight hex digits in either case: "80ff0000" passes, "#80ff0000" fails with nine
// characters, and so does an empty text.
inline bool hexColour(const std::string& v)
{
    return v.size() == 8 && v.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

// Checks one element and descends into its children, appending to out, ids and urls across the
// whole recursion. References are merely collected here, because a styleUrl may stand before the
// style it names.
inline void walk(const pugi::xml_node& node, const std::string& path, std::vector<std::string>& out,
                 std::set<std::string>& ids, std::vector<std::string>& urls)
{
    const std::string name = node.name();
    // pugixml gives an empty string for a missing attribute, so the pointer can be read without a
    // null check.
    if (const char* id = node.attribute("id").value(); *id)
        ids.insert(id);
    const std::string value = node.child_value();
    if (name == "styleUrl")
        urls.push_back(value);
    if ((name == "color" || name == "bgColor") && !hexColour(value))
        out.push_back(path + ": colour " + value);
    if (name == "visibility" && value != "0" && value != "1")
        out.push_back(path + ": visibility " + value);
    if (name == "state" && value != "open" && value != "closed")
        out.push_back(path + ": state " + value);
    if (leaves().count(name)) {
        if (node.first_child() && node.first_child().type() == pugi::node_element)
            out.push_back(path + ": element inside a text element");
        // A leaf has no entry in sequences(), so going on would report it as unknown.
        return;
    }
    const auto seq = sequences().find(name);
    if (seq == sequences().end()) {
        out.push_back(path + ": unknown element");
        return;
    }
    // The highest rank accepted so far. An equal rank passes, which allows repeated elements such
    // as several placemarks.
    size_t rank = 0;
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        const std::string child = c.name();
        // The number of groups stands for "not found", as no valid index reaches it.
        size_t at = seq->second.size();
        for (size_t i = 0; i < seq->second.size(); ++i)
            for (const std::string& n : seq->second[i])
                if (n == child)
                    at = i;
        // A misplaced child leaves rank unchanged. With name, styleUrl, description, Point in a
        // placemark the ranks are 0, 4, 3, 6: description is reported and Point still passes.
        if (at == seq->second.size())
            out.push_back(path + "/" + child + ": not a child of " + name);
        else if (at < rank)
            out.push_back(path + "/" + child + ": out of the schema's order");
        else
            rank = at;
        // The descent also enters a child just reported, so problems further down are listed in
        // the same run.
        walk(c, path + "/" + child, out, ids, urls);
    }
}

}  // namespace kmlcheck

// The problems of a KML document; empty when it is valid.
inline std::vector<std::string> kmlProblems(const std::string& text)
{
    std::vector<std::string> out;
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size(), pugi::parse_default,
                                                          pugi::encoding_utf8);
    // Broken XML is returned as the single problem, since the checks below would judge an
    // incomplete tree.
    if (!parsed)
        return {std::string("XML: ") + parsed.description() + " at " + std::to_string(parsed.offset)};
    const pugi::xml_node root = doc.document_element();
    if (std::string(root.name()) != "kml")
        out.push_back("root is not kml");
    if (std::string(root.attribute("xmlns").value()) != "http://www.opengis.net/kml/2.2")
        out.push_back("not the KML 2.2 namespace");
    std::set<std::string> ids;
    std::vector<std::string> urls;
    kmlcheck::walk(root, "kml", out, ids, urls);
    // "#msn_redone" is looked up as "msn_redone". The test for an empty text comes first, so that
    // u[0] and substr(1) are reached with at least one character.
    for (const std::string& u : urls)
        if (u.empty() || u[0] != '#' || !ids.count(u.substr(1)))
            out.push_back("styleUrl " + u + " names no style");

    // A second parser's findings are appended to those of the tables above, so one fault may
    // appear twice in different words.
    const std::vector<std::string> strays = libkmlStrays(text);
    out.insert(out.end(), strays.begin(), strays.end());
    return out;
}

}  // namespace w32test
