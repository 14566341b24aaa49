#include "support/Paths.h"

#include <langinfo.h>

namespace pelkora {

QString LocaleEncodingName()
{
    return QString::fromLatin1(nl_langinfo(CODESET));
}

} // namespace pelkora
