#pragma once
// Text from an archive or the disk (entry names, paths, reports) shown
// exactly as written. A QLabel, a tooltip or a message box in Qt's automatic
// format reads anything that looks like markup as rich text, which loads the
// images it names; a window title takes "[*]" for the modified mark.

#include <QString>

class QLabel;
class QWidget;

namespace pelkora {

// A label that never reads its text as markup.
QLabel* NewPlainLabel(QWidget* parent, const QString& text = QString());

// A tooltip showing `text` as written: tooltips have no plain-text setting,
// so the text goes escaped into markup that keeps its spaces and lines.
QString PlainToolTip(const QString& text);

// A window title showing `text` as written, "[*]" included.
QString PlainWindowTitle(const QString& text);

} // namespace pelkora
