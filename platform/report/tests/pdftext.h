// Reading PDFs back in the report tests: poppler's command-line tools.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace xb::report::test {

// The standard output of a shell command.
inline std::string run(const std::string& cmd)
{
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
        out.append(buf.data(), n);
    pclose(p);
    return out;
}

// The text of each page of a PDF, in reading order.
inline std::vector<std::string> pdfPages(const std::string& pdf)
{
    std::string all = run("pdftotext -layout '" + pdf + "' - 2>&1");
    std::vector<std::string> pages;
    std::string cur;
    for (char c : all) {
        if (c == '\f') {
            pages.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    return pages;
}

}  // namespace xb::report::test
