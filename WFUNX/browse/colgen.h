// Column generation: turns column definitions {code, picture, heading [, width, height]} into the
// browse's columns (XbpZemBrowse::TbGenColumns), then finishes them: colours, in-place editing of the
// columns the mask lists, cursor mode, Enter key and the mask's edit status cell.
#pragma once

#include <string>

namespace zem {

namespace colmsg {
constexpr int ColumnFailed = 2054;  // a column definition could not be built (the others are)
}  // namespace colmsg

// Heading colours: the normal heading text, an editable column, the active column.
namespace headclr {
constexpr int Normal = -46;
constexpr int Editable = 3;
constexpr int Active = 1;
}  // namespace headclr

// The code of a definition over the browse's alias: a bare field name gets "alias->"; the whole
// identifier before the first "->" becomes the alias (later arrows stay); the first whole word ALIAS
// becomes the alias as a text constant. An alias that is not a plain identifier raises an error, so that
// nothing but a name is ever put into compiled text.
std::string TbRewriteCode(const std::string& code, const std::string& alias);

// The compound font name of a browse's font family (1..5) and size step (1..4) with the style flags;
// empty for a pair outside the table.
std::string TbFontName(int family, int size, bool bold, bool italic);

}  // namespace zem
