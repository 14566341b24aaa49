#include "app/NamePattern.h"

namespace pelkora {
namespace {

const QChar kSeparator = u'\\';

qsizetype firstWildcard(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'*' || text[i] == u'?' || text[i] == u'[')
            return i;
    }
    return -1;
}

} // namespace

NamePattern::NamePattern(const QString& text)
    : mText(text)
    , mRawLower(text.toLower())
    , mLower(QString(text).replace(u'/', kSeparator).toLower())
{
    while (mLower.endsWith(kSeparator))
        mLower.chop(1);
    const qsizetype wildcard = firstWildcard(mLower);
    if (wildcard >= 0) {
        mGlobLead = mLower.left(wildcard);
        mGlob.emplace(mLower);
    }
}

bool NamePattern::namesAsWritten(QStringView lowerName)
{
    if (!matchesAsWritten(lowerName))
        return false;
    mAsWritten = true;
    return true;
}

bool NamePattern::matchesAsWritten(QStringView lowerName) const
{
    if (lowerName == mRawLower)
        return true;
    if (lowerName.size() == mLower.size())
        return lowerName == mLower;
    return lowerName.size() > mLower.size() && lowerName.startsWith(mLower) && lowerName[mLower.size()] == kSeparator
        && !mLower.isEmpty();
}

bool NamePattern::matches(QStringView lowerName) const
{
    if (!isGlob())
        return matchesAsWritten(lowerName);
    // Most names differ in their first characters already; that test is far
    // cheaper than a match.
    if (!lowerName.startsWith(mGlobLead))
        return false;
    // A glob that names a folder takes everything below it, as a plain
    // folder name does. A name that starts with a separator has no folder
    // before it.
    if (lowerName.startsWith(kSeparator))
        return mGlob->matches(lowerName);
    return mGlob->matchesNameOrFolder(lowerName);
}

} // namespace pelkora
