/*
 * Asks the C library for the current locale's codeset name.
 */
#include "support/Paths.h"

#include <langinfo.h>

namespace pelkora {

std::string LocaleEncodingName()
{
    return nl_langinfo(CODESET);
}

} // namespace pelkora
