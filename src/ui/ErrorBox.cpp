/*
 * Builds message boxes that show their text as plain text, so markup characters in a report appear
 * as written; ShowErrorBox runs an error box modally over the active window.
 */
#include "ui/ErrorBox.h"

#include <QApplication>
#include <QMessageBox>

namespace pelkora {

std::unique_ptr<QMessageBox> MakeErrorBox(const QString& title, const QString& text, QWidget* parent)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    return box;
}

std::unique_ptr<QMessageBox> MakeQuestionBox(const QString& title, const QString& text, QWidget* parent)
{
    auto box =
        std::make_unique<QMessageBox>(QMessageBox::Warning, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box->setTextFormat(Qt::PlainText);
    // With No as the default, pressing Enter declines.
    box->setDefaultButton(QMessageBox::No);
    return box;
}

void ShowErrorBox(const QString& title, const QString& text)
{
    // The report's lines are separated by CR LF; the box breaks at LF.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    MakeErrorBox(title, shown, QApplication::activeWindow())->exec();
}

} // namespace pelkora
