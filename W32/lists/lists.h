// The list prints: the frame (listframe.h), the receivables lists (receivables.h) and the list of any
// browse (browselist.h), registered by name for the menus and stored texts.
#pragma once

namespace w32::lists {

void registerLists();

}  // namespace w32::lists
