#include "WFUNX/shell/genfname.h"

#include "WFUNX/shell/zemdef.h"
#include "platform/macro/error.h"
#include "platform/macro/registry.h"
#include "platform/tools/files.h"
#include "platform/tools/format.h"
#include "platform/value/collation.h"

#include <unistd.h>

namespace zem {

using xb::Value;

namespace {


std::string upper(std::string_view s) { return xb::upperUtf8(s); }

// Directory texts of the settings array use "\" as the original layout did; the file system gets "/".
std::string slashes(std::string s)
{
    for (auto& c : s)
        if (c == '\\')
            c = '/';
    return s;
}

bool fileExists(const std::string& path) { return xb::fileExists(path); }

std::string workingDirectory()
{
    char buf[4096];
    if (!getcwd(buf, sizeof buf))
        return ".";
    return buf;
}

// The base path: PAth when set, else the working directory taken once, on the first call.
std::string basePath(ZemDefClass& ctx)
{
    std::string path = ctx.getStr(ZD::PAth);
    if (!path.empty())
        return path;
    std::string sub = ctx.getStr(ZD::AkSub);
    if (sub.empty()) {
        sub = workingDirectory();
        ctx.set(ZD::AkSub, sub);
    }
    return sub;
}

std::string extensionText(ZemDefClass& ctx, char kind)
{
    switch (kind) {
    case 'B': return ctx.fsText(fs::ExtMemo);
    case 'C': return ctx.fsText(fs::ExtConfig);
    case 'D': return ctx.fsText(fs::ExtTable);
    case 'H': return ctx.fsText(fs::ExtHelp);
    case 'I': return ctx.fsText(fs::ExtIndex);
    case 'M': return ctx.fsText(fs::ExtMemory);
    case 'P': return ctx.fsText(fs::ExtParam);
    case 'R': return ctx.fsText(fs::ExtProfile);
    case 'T': return ctx.fsText(fs::ExtText);
    }
    return "";
}

// The directory below the base path, with "\" separators as the settings hold them.
std::string kindDirectory(ZemDefClass& ctx, char kind, const std::string& base, bool& replaceBase)
{
    std::string data = ctx.fsText(fs::DirData);
    std::string mand = ctx.getStr(ZD::MAndNr);
    std::string grp = ctx.getStr(ZD::Gruppe);
    replaceBase = false;
    switch (kind) {
    case 'S': return ctx.fsText(fs::DirSystem);
    case 'V': return ctx.fsText(fs::DirSystem) + "\\vorlagen";
    case 'C': return ctx.fsText(fs::DirConfig);
    case 'D': return data;
    case 'K': return data + "\\Graphik";
    case 'G': return data + "\\" + (grp.empty() ? mand : grp);
    case 'X': return data + "\\" + (grp.empty() ? mand : grp) + "\\";
    case 'M': return data + "\\" + mand;
    case 'A': return data + ctx.fsText(fs::DirGlobal);
    case 'T': return data + ctx.fsText(fs::DirTemp);
    case 'B': {
        replaceBase = true;
        size_t cut = base.find_last_of("/\\");
        // A base path without a directory part has the working directory's parent above it.
        return cut == std::string::npos ? std::string("..") : cut == 0 ? std::string("/") : base.substr(0, cut);
    }
    }
    return "";
}

// Refuses a name or kind that climbs out of its folder: the error handler reports it (and writes its
// protocol line); a default answer leaves the name empty, which opens nothing.
bool refuse(const std::string& name, const std::string& where)
{
    auto e = xb::makeError(xb::eg::OPEN, 2, "GenFname", "Der Name verlässt sein Verzeichnis",
                           Value::array({Value(name), Value(where)}));
    e->subSystem = "ZEM";
    e->fileName = name;
    e->canDefault = true;
    xb::raiseError(e);
    return true;
}

bool refusedClimb(const std::string& name, const std::string& kind)
{
    return (climbsOut(name) || climbsOut(kind)) && refuse(name, kind);
}

// Refuses an absolute path outside the base path, as refusedClimb does.
bool refusedOutside(const std::string& path, std::string base)
{
    base = slashes(base);
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    if (!base.empty() && path.size() > base.size() && path.compare(0, base.size(), base) == 0 &&
        (path[base.size()] == '/' || base == "/"))
        return false;
    return refuse(path, base);
}

}  // namespace

bool climbsOut(std::string_view path)
{
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t end = path.find_first_of("\\/", pos);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view level = xb::alltrim(path.substr(pos, end - pos));
        if (level == "..")
            return true;
        pos = end + 1;
    }
    return false;
}

bool isPlainFolderName(std::string_view name)
{
    std::string_view t = xb::alltrim(name);
    return !t.empty() && t != "." && t != ".." && t.find_first_of("\\/:") == std::string_view::npos &&
           t.find('\0') == std::string_view::npos;
}

std::string GenFSprache(const Value& code)
{
    ZemDefClass& ctx = ZemDef();
    if (!code.isNil())
        ctx.set(ZD::AkSprache, upper(xb::trimBlanks(code.toStr())));
    return ctx.getStr(ZD::AkSprache);
}

std::string GenFname(const std::string& rawName, const Value& dirKindArg, const Value& extKindArg, bool deleted,
                     const Value& languageArg)
{
    ZemDefClass& ctx = ZemDef();

    std::string name;
    for (char c : rawName)
        if (c != ' ')
            name += c;

    Value dirKind = dirKindArg;
    Value fileDir = ctx.get(ZD::FileDir);
    if (fileDir.isArray() && fileDir.arrayLen() > 0) {
        std::string key = upper(name);
        for (const Value& pair : fileDir.asArray().items)
            if (pair.isArray() && pair.arrayLen() >= 2 && pair[0].isString() && pair[0].asStr() == key) {
                dirKind = pair[1];
                break;
            }
    }
    if (refusedClimb(name, dirKind.isString() ? dirKind.asStr() : std::string()))
        return "";
    std::string language = languageArg.isNil() ? GenFSprache() : languageArg.toStr();
    std::string base = basePath(ctx);

    // A name with a path stands for itself, unless it is a PDF below one of the kinds' directories.
    bool hasPath = name.find_first_of("\\/:") != std::string::npos;
    if (hasPath) {
        size_t dot = name.find('.');
        bool pdf = dot != std::string::npos && xb::trimBlanks(name.substr(dot + 1, 3)) == "PDF";
        if (!pdf) {
            std::string path = slashes(name);
            if (!path.empty() && path[0] == '/') {
                // An absolute path keeps its directories as they are; the file name is in capitals. It
                // must lie inside the installation: a name from data or a user reaches nothing else.
                if (refusedOutside(path, base))
                    return "";
                size_t cut = path.find_last_of('/');
                return path.substr(0, cut + 1) + upper(path.substr(cut + 1));
            }
            return upper(path);
        }
    }

    std::string ext;
    size_t dot = name.find('.');
    if (dot != std::string::npos) {
        ext = xb::trimBlanks(name.substr(dot + 1, 3));
        name = name.substr(0, dot) + "." + ext;
    }

    std::string extKind = extKindArg.isNil() ? "D" : upper(extKindArg.toStr());
    if (ext.empty() && !xb::trimBlanks(extKind).empty())
        name += extensionText(ctx, extKind[0]);

    std::string kindText = dirKind.isNil() || dirKind.toStr() == " " ? "M" : upper(dirKind.toStr());
    std::string subDir;
    if (kindText.find('\\') != std::string::npos || kindText.find('/') != std::string::npos)
        subDir = upper(xb::trimBlanks(kindText.substr(1)));
    char kind = kindText.empty() ? '\0' : kindText[0];

    bool replaceBase = false;
    std::string below = kindDirectory(ctx, kind, base, replaceBase);
    // Everything below the base path is in capitals; the base path stays as it is.
    std::string root = replaceBase ? below : base;
    std::string dir = replaceBase ? std::string() : upper(below);

    if (kind == 'S' || kind == 'V') {
        std::string mand = ctx.getStr(ZD::MAndNr);
        std::string langCode(xb::rtrim(upper(language)));
        std::string langDir = xb::trimBlanks(langCode).empty() ? std::string() : "\\" + langCode;
        auto exists = [&](const std::string& d) { return fileExists(root + slashes(d + "\\" + upper(name))); };
        std::string clientDir = dir + "\\" + upper(mand) + langDir;
        if (!mand.empty() && exists(clientDir))
            dir = clientDir;
        else if (kind == 'S' && !langDir.empty() && exists(dir + langDir))
            dir = dir + langDir;
        else if (kind == 'V' && !langDir.empty() && exists(dir + "\\" + langDir))
            dir = dir + "\\" + langDir;
        else
            dir += subDir;
    } else {
        dir += subDir;
    }

    return root + slashes(dir + "\\" + (deleted ? std::string("DELETED\\") : std::string()) + upper(name));
}

void registerGenFnameFunctions()
{
    xb::registerFunction("GenFname", [](xb::Args a) {
        return Value(GenFname(xb::arg(a, 0).toStr(), xb::arg(a, 1), xb::arg(a, 2), xb::arg(a, 3).toBool(),
                              xb::arg(a, 4)));
    });
    xb::registerFunction("GenFSprache", [](xb::Args a) { return Value(GenFSprache(xb::arg(a, 0))); });
}

}  // namespace zem
