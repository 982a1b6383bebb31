/*
 * Works purely on the text of a path, except that resolvePath() looks up the name of a table or an
 * existing memo file. An extension counts only in the last path level, so "DATA.1/adressen" has
 * none and gets ".dbf".
 */
#include "platform/dbe/tablefiles.h"

#include "platform/tools/files.h"

namespace xb::dbe {

namespace {

// Position of the extension's dot in the last path level, npos when there is none.
size_t extensionDot(std::string_view path)
{
    size_t slash = path.find_last_of("/\\");
    size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash) ||
        dot + 1 == path.size())
        return std::string_view::npos;
    return dot;
}

}  // namespace

std::string resolveTableFile(std::string_view name)
{
    std::string path(alltrim(name));
    if (extensionDot(path) == std::string::npos)
        path += ".dbf";
    return resolvePath(path);
}

std::string memoFileFor(const std::string& dbfPath, bool forCreate)
{
    size_t dot = extensionDot(dbfPath);
    std::string stem = dot == std::string::npos ? dbfPath : dbfPath.substr(0, dot);
    // The first letter of the extension decides for the whole: "A.Dbf" gives "A.FPT", "A.dbf"
    // gives "A.fpt".
    bool upper = dot != std::string::npos && dot + 1 < dbfPath.size() && dbfPath[dot + 1] >= 'A' &&
                 dbfPath[dot + 1] <= 'Z';
    std::string memo = stem + (upper ? ".FPT" : ".fpt");
    return forCreate ? memo : resolvePath(memo);
}

std::string aliasFromPath(std::string_view path)
{
    size_t slash = path.find_last_of("/\\");
    std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    size_t dot = base.rfind('.');
    // A leading dot is kept as part of the name, so ".dbf" does not give an empty alias.
    if (dot != std::string_view::npos && dot > 0)
        base = base.substr(0, dot);
    return upperAscii(base);
}

}  // namespace xb::dbe
