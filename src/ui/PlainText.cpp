/*
 * Helpers that show outside text literally: a plain-format label, an escaped tooltip that keeps
 * its whitespace, and a window title with its modified-mark placeholder doubled.
 */
#include "ui/PlainText.h"

#include <QLabel>

namespace pelkora {

QLabel* NewPlainLabel(QWidget* parent, const QString& text)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QString PlainToolTip(const QString& text)
{
    // An empty text stays empty, so no tooltip appears rather than an empty span.
    if (text.isEmpty())
        return text; // no tooltip
    return QStringLiteral("<span style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</span>");
}

QString PlainWindowTitle(const QString& text)
{
    // Qt shows a doubled placeholder as one literal "[*]".
    QString title = text;
    title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    return title;
}

} // namespace pelkora
