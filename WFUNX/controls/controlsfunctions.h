// Registers the controls' classes and functions that stored texts call.
#pragma once

namespace zem {

void registerControlsFunctions();

}  // namespace zem
