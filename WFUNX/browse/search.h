// The browse's search field beside XbpZemBrowse: the advice list class XbpZemSeekAdvice, which seeks in
// a work area of its own on the browsed table so that typing never moves the browse.
#pragma once

#include "platform/value/value.h"

#include <memory>

namespace zem {

class MemberHolder;

// A search definition of a browse: every member NIL.
std::shared_ptr<MemberHolder> newZemSearch();

// XbpZemSeekAdvice():new(file, browse): opens the table once more (client data directory, shared), makes
// the tag "AKNAme" its order and attaches itself to the browse (TbseekAdviceobj, TbseekAdvice).
xb::Value newSeekAdvice(const xb::Value& file, const xb::Value& browse);

// Registers XbpZemSeekAdvice() and ZemSearch() for stored texts.
void registerSearchFunctions();

}  // namespace zem
