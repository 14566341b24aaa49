// The window's commands on the list's rows beyond the menus': the filter
// field, the context menu with preview, open, copy and select, dropping an
// archive on the window, and the archive's properties.
#include "app/ArchiveInfo.h"
#include "app/ErrorReport.h"
#include "app/ExtractEntry.h"
#include "app/Extraction.h"
#include "app/ListRow.h"
#include "app/ModMain.h"
#include "app/QtText.h"
#include "ui/FileGrid.h"
#include "ui/FilterBox.h"
#include "ui/ListContextMenu.h"
#include "ui/PlainText.h"
#include "ui/PreviewWindow.h"
#include "ui/ScreenFit.h"
#include "ui/StatusBar.h"
#include "ui/Twips.h"
#include "ui/frmMain.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace pelkora {

// Ctrl+F, the list menu, its key shortcuts and a double-click all act on rows through
// currentEntryRow, previewRow and openRow. A double-click goes through gridRowOf instead, because
// the clicked index counts rows of the filtered view.
void frmMain::buildListCommands()
{
    // openRow opens each extracted entry through mOpenUrl, and its false result is what brings up
    // the "No application opens" notice.
    mOpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

    mFilterBox = new FilterBox(*Grid1, tbBar);
    // A new listing or filter text replaces what the last run said.
    connect(mFilterBox, &FilterBox::applied, this, [this] {
        mRunMessage.clear();
        mRunFolder.clear();
        // The run message is now empty, so the panel shows the filter's count, or nothing.
        updateFilterStatus();
    });
    auto* findAction = new QAction(this);
    findAction->setObjectName(QStringLiteral("actFilter"));
    findAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    // A window shortcut works from any widget in the window, not only from the list.
    findAction->setShortcutContext(Qt::WindowShortcut);
    connect(findAction, &QAction::triggered, this, [this] {
        mFilterBox->setFocus(Qt::ShortcutFocusReason);
        // Selecting the old filter text lets typing replace it at once.
        mFilterBox->selectAll();
    });
    addAction(findAction);

    mListMenu = new ListContextMenu(this);
    // A custom policy makes the list send its click point, in viewport coordinates, to the popup
    // below.
    Grid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Grid1, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& at) { mListMenu->popup(Grid1->viewport()->mapToGlobal(at)); });
    // Shift+F10 and the Menu key show the menu at the current row (at the
    // list's top left when no row is shown).
    auto* menuKey = new QAction(Grid1);
    menuKey->setObjectName(QStringLiteral("actListMenu"));
    menuKey->setShortcuts({QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)});
    // A widget shortcut fires only while the list has the focus, so Shift+F10 elsewhere keeps its
    // usual meaning.
    menuKey->setShortcutContext(Qt::WidgetShortcut);
    connect(menuKey, &QAction::triggered, this, [this] {
        const int row = currentEntryRow();
        // Row 0 means no shown row, which gives -1. Otherwise viewRowOf turns the grid row into
        // the filtered view's row, which visualRect needs.
        const int viewRow = row > 0 ? Grid1->gridModel().viewRowOf(row) : -1;
        QRect cell = viewRow >= 0 ? Grid1->visualRect(Grid1->model()->index(viewRow, ColName)) : QRect();
        // A cell that is invalid or scrolled out of the viewport falls back to the 1×1 rect at the
        // origin, whose center is the top left corner.
        if (!cell.isValid() || !Grid1->viewport()->rect().intersects(cell))
            cell = QRect(0, 0, 1, 1);
        mListMenu->popup(Grid1->viewport()->mapToGlobal(cell.center()));
    });
    Grid1->addAction(menuKey);
    // Space and Return act on the list while it has the focus.
    Grid1->addAction(mListMenu->preview());
    Grid1->addAction(mListMenu->open());
    connect(mListMenu->preview(), &QAction::triggered, this, [this] { previewRow(currentEntryRow()); });
    connect(mListMenu->open(), &QAction::triggered, this, [this] { openRow(currentEntryRow()); });
    connect(mListMenu->extractSelected(), &QAction::triggered, this, &frmMain::mnuExtract_Click);
    connect(mListMenu->copyName(), &QAction::triggered, this, &frmMain::copySelectedNames);
    connect(mListMenu->selectAllShown(), &QAction::triggered, this, &frmMain::selectAllShown);
    connect(Grid1, &QAbstractItemView::doubleClicked, this,
        [this](const QModelIndex& index) { previewRow(Grid1->gridModel().gridRowOf(index.row())); });

    // dragEnterEvent and dropEvent are called only once drops are accepted.
    setAcceptDrops(true);
}

// The first panel says what the last run did, else how much of the list the
// filter shows, except while work runs (the progress bar lies over it then).
void frmMain::updateFilterStatus()
{
    // Idle means neither the busy indicator nor the progress bar is showing.
    const bool idle = !mBusyShown && !pbBar->isVisible();
    const bool filtered = mFilterBox && mFilterBox->active();
    QString text;
    // A run's message outranks the filter count, which reads like "12 of 340 entries".
    if (idle && !mRunMessage.isEmpty())
        text = mRunMessage;
    else if (idle && filtered)
        text = QStringLiteral("%1 of %2 entries")
                   .arg(FormatCount(mFilterBox->shownCount()), FormatCount(mFilterBox->listedCount()));
    sbStatus->setPanelText(1, text);
    // An empty text also clears the tooltip.
    sbStatus->panelWidget(1)->setToolTip(text.isEmpty() ? QString() : PlainToolTip(text));
    // With no text, the description still tells a screen reader what the panel is for.
    sbStatus->panelWidget(1)->setAccessibleDescription(text.isEmpty()
            ? QStringLiteral("What the last run did, or how many entries the filter shows")
            : text);
    // The open-folder button is offered only when idle and only if the last run left a folder to
    // show.
    const bool offerFolder = idle && !mRunFolder.isEmpty();
    cmdOpenFolder->setVisible(offerFolder);
    // The text ends before the button.
    sbStatus->panelWidget(1)->setContentsMargins(0, 0, offerFolder ? cmdOpenFolder->sizeHint().width() + 2 : 0, 0);
    // The button is placed only while it is visible.
    if (offerFolder)
        placeOpenFolder();
}

// RowSel is the selection's moving end. Row 0 and rows the filter hides both give 0, which
// previewRow and openRow reject.
int frmMain::currentEntryRow() const
{
    const int row = Grid1->RowSel();
    return row >= 1 && Grid1->rowShown(row) ? row : 0;
}

QString frmMain::fullNameOf(int row) const
{
    // The two cells are joined with nothing between them, so any separator must already be part of
    // the path cell.
    return Grid1->TextMatrix(row, ColPath) + Grid1->TextMatrix(row, ColName);
}

void frmMain::previewRow(int row)
{
    // Nothing happens while work runs, with no archive, or for a row outside 1 to Rows() - 1.
    if (mWorking || !gBig || row < 1 || row >= Grid1->Rows())
        return;
    const QString fullName = fullNameOf(row);
    // The entry is found by its full name in UTF-8, and a name the archive does not hold does
    // nothing.
    const std::int32_t id = gBig->FindFullName(ToUtf8(fullName));
    if (id < 0)
        return;
    // One preview window is made on first use and then reused, so raise brings it forward again.
    if (!mPreview)
        mPreview = new PreviewWindow(this);
    mPreview->preview(gBig->Directory(), id, fullName);
    mPreview->show();
    mPreview->raise();
}

void frmMain::openRow(int row)
{
    if (mWorking || !gBig || row < 1 || row >= Grid1->Rows())
        return;
    // One temporary folder holds every opened entry for as long as mOpenedEntries lives. If it
    // cannot be made, the error is reported and the pointer is reset, so the next open tries
    // again.
    if (!mOpenedEntries) {
        mOpenedEntries = std::make_unique<QTemporaryDir>();
        if (!mOpenedEntries->isValid()) {
            ReportCaughtError(reporter(), kExtractHeadline, QStringLiteral("Open"), failure::PathAccess,
                QStringLiteral("No temporary folder can be made: %1").arg(mOpenedEntries->errorString()));
            mOpenedEntries.reset();
            return;
        }
    }
    const QString destination = mOpenedEntries->path() + u'/';
    bool failed = false;
    // The failure callback still reports the error. It also sets failed, which keeps a missing
    // file from being opened.
    Extraction(*gBig, destination, [this, &failed](const QString& title, const QString& text) {
        failed = true;
        report(title, text);
    }).ExtractListed(Grid1->TextMatrix(row, ColName), Grid1->TextMatrix(row, ColPath));
    if (failed)
        return;
    // The extracted file's path is the extraction root plus the full name with backslashes turned
    // into slashes: a path cell of "data\" and a name of "a.txt" give root + "data/a.txt".
    const QString written = ToQString(ExtractRoot(ToUtf8(destination))) + QString(fullNameOf(row)).replace(u'\\', u'/');
    if (!mOpenUrl(QUrl::fromLocalFile(written)))
        showNotice(QStringLiteral("No application opens %1").arg(Grid1->TextMatrix(row, ColName)));
}

void frmMain::copySelectedNames()
{
    QStringList names;
    // Row and RowSel may lie in either order, so the range runs from the smaller to the larger.
    // Only rows the filter shows are copied, one full name per line.
    for (const int row :
        Grid1->shownRowsBetween(std::min(Grid1->Row(), Grid1->RowSel()), std::max(Grid1->Row(), Grid1->RowSel())))
        names << fullNameOf(row);
    // An empty selection leaves the clipboard as it was.
    if (!names.isEmpty())
        QGuiApplication::clipboard()->setText(names.join(u'\n'));
}

void frmMain::selectAllShown()
{
    if (mWorking)
        return;
    const FileGridModel& model = Grid1->gridModel();
    const int first = model.firstShownFrom(1);
    // If the filter shows no row, first is below 1 or last is below first, and the selection is
    // left alone.
    const int last = model.lastShownUpTo(Grid1->Rows() - 1);
    if (first < 1 || last < first)
        return;
    // The anchor goes to the first shown row's name cell and the moving end to the last shown
    // row's path cell, so the selection covers every shown row.
    Grid1->setCol(ColName);
    Grid1->setRow(first);
    Grid1->setColSel(ColPath);
    Grid1->setRowSel(last);
    // This marks the selection as the user's, and mnuAddFiles_Click reads it to choose its default
    // folder.
    mRowSelectedValue = true;
}

void frmMain::dragEnterEvent(QDragEnterEvent* event)
{
    // Only the first URL is checked: a drag whose first item is not a local file is not accepted.
    if (event->mimeData()->hasUrls() && !event->mimeData()->urls().constFirst().toLocalFile().isEmpty())
        event->acceptProposedAction();
}

// A dropped file opens as the Open command's choice does, screened by
// OpenFile; while work runs it is refused like every command.
void frmMain::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || mWorking)
        return;
    // Only the first dropped URL opens, and only if it names a local file.
    event->acceptProposedAction();
    const QString path = urls.constFirst().toLocalFile();
    if (!path.isEmpty())
        OpenFile(path);
}

void frmMain::mnuProperties_Click()
{
    if (mWorking || !gBig || !gBig->Loaded())
        return;
    const QString text = ArchiveInfoText(*gBig, mArchivePath);
    // If mShowProperties is set, it gets the text and no dialog is shown.
    if (mShowProperties) {
        mShowProperties(text);
        return;
    }
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("dlgProperties"));
    dialog.setWindowTitle(QStringLiteral("Properties"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* view = new QPlainTextEdit(text, &dialog);
    view->setReadOnly(true);
    // No wrapping and a fixed-width font keep the text's columns lined up.
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(view);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    // The size, given in twips, is made to fit the screen.
    ResizeWithinScreen(dialog, QSize(TwipsToPixels(9000), TwipsToPixels(4500)));
    dialog.exec();
}

} // namespace pelkora
