/*
 * Keeps a reader's last failure; Description picks a fixed text by offset from FileNotFound, so
 * the five numbers must stay consecutive in mMessages' order.
 */
#include "archive/cError.h"

namespace pelkora {

cError::cError()
{
    InitMessages();
    Clear();
}

void cError::InitMessages()
{
    mMessages = {
        "File not found.",
        "File is not a Big file.",
        "No Big file has been loaded.",
        "File not found in archive.",
        "ID out of bounds.",
    };
}

void cError::Clear()
{
    mNumber = 0;
    mDescription.clear();
}

std::string cError::Description() const
{
    if (mNumber == 0)
        return {};
    if (mNumber >= FileNotFound && mNumber <= IdOutOfBounds)
        return mMessages[static_cast<std::size_t>(mNumber - FileNotFound)];
    return mDescription;
}

} // namespace pelkora
