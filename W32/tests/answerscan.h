// A reading of C++ sources for field writes whose answer is dropped: a statement that is nothing but a
// call of the engine's fieldPut, of a checked write of the shell, or of a function that hands such an
// answer on (returns it). Comments and string contents do not count.
#pragma once

#include <algorithm>
#include <cctype>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace w32test {

// The source without comments and with the contents of strings and characters blanked (line ends kept).
inline std::string codeOnly(const std::string& src)
{
    std::string out;
    out.reserve(src.size());
    for (size_t i = 0; i < src.size();) {
        if (src.compare(i, 2, "//") == 0) {
            const size_t end = src.find('\n', i);
            i = end == std::string::npos ? src.size() : end;
        } else if (src.compare(i, 2, "/*") == 0) {
            const size_t end = src.find("*/", i + 2);
            const size_t stop = end == std::string::npos ? src.size() : end + 2;
            for (; i < stop; ++i)
                out += src[i] == '\n' ? '\n' : ' ';
        } else if (src[i] == 'R' && i + 1 < src.size() && src[i + 1] == '"') {
            const size_t open = src.find('(', i);
            const std::string close = ")" + src.substr(i + 2, open - i - 2) + "\"";
            const size_t end = src.find(close, open);
            const size_t stop = end == std::string::npos ? src.size() : end + close.size();
            out += "\"\"";
            for (; i < stop; ++i)
                if (src[i] == '\n')
                    out += '\n';
        } else if (src[i] == '"' || (src[i] == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(src[i - 1]))))) {
            const char quote = src[i++];
            out += quote;
            while (i < src.size() && src[i] != quote) {
                if (src[i] == '\\')
                    ++i;
                ++i;
            }
            out += quote;
            ++i;
        } else {
            out += src[i++];
        }
    }
    return out;
}

// The end of the parenthesis opened at open, npos when it is not closed.
inline size_t closing(const std::string& s, size_t open)
{
    int depth = 0;
    for (size_t i = open; i < s.size(); ++i) {
        if (s[i] == '(')
            ++depth;
        else if (s[i] == ')' && --depth == 0)
            return i;
    }
    return std::string::npos;
}

// Whether the call whose name starts at `at` is a statement of its own: walking back over its object
// expression and balanced parentheses to the start of the statement, what stands there is nothing, a
// label, else/do, a control head or a cast to void. A call inside an open parenthesis is an argument.
inline bool standsAlone(const std::string& s, size_t at)
{
    size_t start = at;
    for (int depth = 0; start > 0; --start) {
        const char c = s[start - 1];
        if (c == ')')
            ++depth;
        else if (c == '(' && --depth < 0)
            return false;
        else if (depth == 0 && (c == ';' || c == '{' || c == '}'))
            break;
    }
    std::string before = s.substr(start, at - start);
    const auto trim = [](std::string& t) {
        t.erase(0, t.find_first_not_of(" \t\r\n"));
        t.erase(t.find_last_not_of(" \t\r\n") + 1);
    };
    // The object the call goes through: names, members, pointers, indexes and calls on the way.
    static const std::regex object(R"((?:\(?\*?[\w:\[\]]+(?:\([^()]*\))?\)?\s*(?:\.|->|::)\s*)+$)");
    before = std::regex_replace(before, object, "");
    trim(before);
    static const std::regex head(R"(^(?:(?:case\s[^:]*|default)\s*:|else\b|do\b|(?:if|for|while|switch)\s*\((?:[^()]|\([^()]*(?:\([^()]*\))*[^()]*\))*\)))");
    static const std::regex voided(R"(^(?:\(\s*void\s*\)|static_cast\s*<\s*void\s*>\s*\(|std::ignore\s*=)$)");
    for (std::smatch m; !before.empty() && std::regex_search(before, m, head);) {
        before = before.substr(size_t(m.length(0)));
        trim(before);
    }
    return before.empty() || std::regex_match(before, voided);
}

// The calls in code of the names given: the position of each name followed by "(".
inline std::vector<std::pair<size_t, std::string>> callsOf(const std::string& code, const std::set<std::string>& names)
{
    std::vector<std::pair<size_t, std::string>> out;
    for (size_t i = 0; i < code.size();) {
        const unsigned char c = static_cast<unsigned char>(code[i]);
        if (!(std::isalpha(c) || c == '_')) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < code.size() && (std::isalnum(static_cast<unsigned char>(code[end])) || code[end] == '_'))
            ++end;
        const bool word = i == 0 || !(std::isdigit(static_cast<unsigned char>(code[i - 1])));
        const size_t after = code.find_first_not_of(" \t\r\n", end);
        if (word && after != std::string::npos && code[after] == '(' && names.count(code.substr(i, end - i)))
            out.emplace_back(i, code.substr(i, end - i));
        i = end;
    }
    return out;
}

// The functions that hand a field write's answer on (return it): calls of them count as writes too.
inline std::set<std::string> answeringFunctions(const std::vector<std::string>& sources, std::set<std::string> names)
{
    static const std::regex def(R"(\bbool\s+(?:\w+::)*(\w+)\s*\([^;{}]*\)\s*(?:const\s*)?\{)");
    // Each bool function once: its name and the expressions it returns.
    std::vector<std::pair<std::string, std::string>> returns;
    for (const std::string& s : sources)
        for (std::sregex_iterator it(s.begin(), s.end(), def), end; it != end; ++it) {
            size_t i = size_t(it->position(0) + it->length(0));
            const size_t bodyStart = i;
            for (int depth = 1; i < s.size() && depth; ++i)
                depth += s[i] == '{' ? 1 : s[i] == '}' ? -1 : 0;
            const std::string body = s.substr(bodyStart, i - bodyStart);
            std::string returned;
            for (size_t r = body.find("return"); r != std::string::npos; r = body.find("return", r + 6))
                returned += body.substr(r, body.find(';', r) - r) + ";";
            if (!returned.empty())
                returns.emplace_back((*it)[1], returned);
        }
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [name, returned] : returns)
            if (!names.count(name) && !callsOf(returned, names).empty()) {
                names.insert(name);
                grew = true;
            }
    }
    return names;
}

// The places (file:line and the call) where a field write's answer is dropped.
inline std::vector<std::string> droppedAnswers(const std::map<std::string, std::string>& files)
{
    std::vector<std::string> code;
    for (const auto& [name, src] : files)
        code.push_back(codeOnly(src));
    // The engine's write and the checked writes all answer; each function handing that on answers too.
    const std::set<std::string> writes =
        answeringFunctions(code, {"fieldPut", "putFields", "putFieldValue", "writeFields", "putAll", "putValue"});
    static const std::regex declared(R"(\b(bool|void|auto)\s+(\w+::)*$)");
    std::vector<std::string> found;
    size_t k = 0;
    for (const auto& [name, src] : files) {
        const std::string& s = code[k++];
        for (const auto& [at, w] : callsOf(s, writes)) {
            // A definition or declaration of the function is no call.
            const size_t lineStart = s.rfind('\n', at) + 1;
            if (std::regex_search(s.substr(lineStart, at - lineStart), declared))
                continue;
            const size_t close = closing(s, s.find('(', at));
            const size_t next = close == std::string::npos ? close : s.find_first_not_of(" \t\r\n", close + 1);
            if (next != std::string::npos && s[next] == ';' && standsAlone(s, at))
                found.push_back(name + ":" + std::to_string(std::count(s.begin(), s.begin() + long(at), '\n') + 1) +
                                " " + w);
        }
    }
    return found;
}

}  // namespace w32test
