// The tools library's character and token functions for C++ callers. Text is UTF-8 and every position
// and count is in characters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace xb {

// The separators used when none are given: blank, tab, CR, LF, FF, NUL, Ctrl-Z and , . ; : ! ? / \ < > ( ) # & % + - *
extern const std::string_view kDefaultTokenSeparators;

// One token: its text and its 0-based character position.
struct TextToken {
    std::string text;
    size_t pos = 0;
    size_t length = 0;  // in characters
};

// Splits a text into tokens. skipWidth 0: any run of separators divides two tokens, and separators at
// the start or end make no token, so there are no empty tokens. skipWidth n > 0: a token is the text up
// to the next separator followed by at most n separators; more separators in a row give empty tokens
// between them ("a,,b" with n = 1 is "a", "", "b"; ",a" is "", "a"; a final "a," is just "a").
std::vector<TextToken> splitTokens(std::string_view text, std::string_view separators = kDefaultTokenSeparators,
                            size_t skipWidth = 0);

// 1-based character position of the n-th occurrence (n = 0: the last) of what in text, searching
// behind the first `ignore` characters; occurrences do not overlap. 0 when there is none.
size_t atNum(std::string_view what, std::string_view text, size_t n = 0, size_t ignore = 0);

// Replaces each character of `search` in text by the character at the same place in `replace` (its
// last character when `replace` is shorter). Sequential mode (the default) applies the pairs one after
// another, so a replaced character can be replaced again; single mode replaces each character once.
std::string charRepl(std::string_view search, std::string_view text, std::string_view replace, bool single = false);
// Keeps only (or removes) the characters that appear in the list.
std::string charOnly(std::string_view list, std::string_view text);
std::string charRem(std::string_view list, std::string_view text);

}  // namespace xb
