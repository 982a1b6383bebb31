// The sales documents: the engine shared by every kind of document (numbers, the line table and its
// scope) and, as they come, the document lists.
#pragma once

namespace w32::documents {

// Registers the functions of the document engine for stored texts.
void registerDocumentEngine();

}  // namespace w32::documents
