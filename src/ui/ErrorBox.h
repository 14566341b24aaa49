#pragma once
// The window's message boxes. Their text is shown as written (it carries
// entry names and paths). The error report: a modal box titled "Application
// Error" with one OK button and no icon.

#include <QString>
#include <memory>

class QMessageBox;
class QWidget;

namespace pelkora {

std::unique_ptr<QMessageBox> MakeErrorBox(const QString& title, const QString& text, QWidget* parent = nullptr);

// A warning asking Yes or No, No the default.
std::unique_ptr<QMessageBox> MakeQuestionBox(const QString& title, const QString& text, QWidget* parent = nullptr);

// The window's error reporter: shows the report in that box over the active
// window and waits for OK.
void ShowErrorBox(const QString& title, const QString& text);

} // namespace pelkora
