/*
 * Hands out one static flag by reference for reading and setting.
 */
#include "W32/documents/addresspreview.h"

namespace w32::documents {

bool& S_Vorschau()
{
    static bool preview = false;
    return preview;
}

}  // namespace w32::documents
