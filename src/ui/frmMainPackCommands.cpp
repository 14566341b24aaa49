// The window's commands that write archives: New Archive from Folder, and
// Add or Replace Files, which writes the open archive with the chosen files
// put in to a new archive the user names.
#include "app/ErrorReport.h"
#include "app/ListRow.h"
#include "app/ModMain.h"
#include "app/PackArchive.h"
#include "app/QtText.h"
#include "app/UpdateArchive.h"
#include "archive/BigDirectory.h"
#include "archive/BigRuntimeError.h"
#include "archive/cBig.h"
#include "lzss/LzssEncoder.h"
#include "ui/FileGrid.h"
#include "ui/ScreenFit.h"
#include "ui/Twips.h"
#include "ui/WorkScope.h"
#include "ui/frmMain.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>

#include <algorithm>
#include <set>
#include <string>

#include <sys/stat.h>

namespace pelkora {
namespace {

// "data/maps/" or "\data\maps" as the archive names the folder: "data\maps".
QString archiveFolderOf(QString text)
{
    // Leading and trailing separators are stripped however many there are, so "/" or "" gives "",
    // the top level.
    text.replace(u'/', u'\\');
    while (text.startsWith(u'\\'))
        text.remove(0, 1);
    while (text.endsWith(u'\\'))
        text.chop(1);
    return text;
}

// Every folder the archive's names make, sorted: "data", "data\maps".
QStringList archiveFolders(const BigDirectory& directory)
{
    // The set drops duplicates and keeps the folders sorted by their bytes. The name cache is
    // shared by every Name call in the loop.
    std::set<std::string> folders;
    BigDirectory::NameBlock cache;
    for (std::int32_t id = 0; id < directory.FileCount(); ++id) {
        std::string name;
        try {
            name = directory.Name(id, &cache);
        } catch (const BigRuntimeError&) {
            continue; // listed as unreadable already
        }
        // Each backslash ends one folder: "data\maps\one.map" gives "data" and then "data\maps".
        // The last part is never added, because no backslash follows it.
        for (std::size_t at = name.find('\\'); at != std::string::npos; at = name.find('\\', at + 1))
            if (at > 0)
                folders.insert(name.substr(0, at));
    }
    QStringList list;
    for (const std::string& folder : folders)
        list << ToQString(folder);
    return list;
}

// Two paths count as one file when they share device and inode, even if they are spelled
// differently. If either stat fails, such as for a file not yet written, they are not the same.
bool sameFile(const QString& a, const QString& b)
{
    struct stat sa {
    }, sb{};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0
        && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace

// The two commands go into the File and Actions menus.
void frmMain::buildPackCommands()
{
    mnuNewArchive = mnuFile->addAction(QStringLiteral("&New Archive from Folder..."));
    mnuNewArchive->setObjectName(QStringLiteral("mnuNewArchive"));
    connect(mnuNewArchive, &QAction::triggered, this, &frmMain::mnuNewArchive_Click);
    mnuAddFiles = mnuActions->addAction(QStringLiteral("Add or &Replace Files..."));
    mnuAddFiles->setObjectName(QStringLiteral("mnuAddFiles"));
    connect(mnuAddFiles, &QAction::triggered, this, &frmMain::mnuAddFiles_Click);
}

namespace {

// A save dialog that will not take one file: saying so, it stays open.
class AvoidingSaveDialog : public QFileDialog {
public:
    // An empty avoid turns off the check.
    AvoidingSaveDialog(QWidget* parent, const QString& title, QString avoid)
        : QFileDialog(parent, title)
        , mAvoid(std::move(avoid))
    {
    }

    // Only the first chosen file is compared. Returning without calling the base accept keeps the
    // dialog open.
    void accept() override
    {
        const QStringList chosen = selectedFiles();
        if (!mAvoid.isEmpty() && !chosen.isEmpty() && sameFile(chosen.constFirst(), mAvoid)) {
            QMessageBox::information(this, windowTitle(),
                QStringLiteral("That is the open archive, which stays as it is: choose a new name."));
            return;
        }
        QFileDialog::accept();
    }

private:
    QString mAvoid;
};

} // namespace

QString frmMain::RunSaveDialog(QWidget* parent, const QString& title, const QString& filter, const QString& avoid)
{
    AvoidingSaveDialog dialog(parent, title, avoid);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(filter);
    // A name typed without an extension gets ".big".
    dialog.setDefaultSuffix(QStringLiteral("big"));
    if (!avoid.isEmpty()) {
        // A name beside the open archive that is not taken yet.
        const QFileInfo open(avoid);
        QString name = open.completeBaseName() + QStringLiteral("-updated.big");
        // With "maps.big" open and "maps-updated.big" taken, the suggestion is
        // "maps-updated-2.big". The loop stops at 999 and suggests that name whether or not it
        // exists.
        for (int n = 2; open.dir().exists(name) && n < 1000; ++n)
            name = open.completeBaseName() + QStringLiteral("-updated-%1.big").arg(n);
        dialog.setDirectory(open.path());
        dialog.selectFile(name);
    }
    ResizeWithinScreen(dialog, dialog.sizeHint());
    // Cancelling, or choosing nothing, returns an empty string, which callers treat as no choice.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> frmMain::ChooseFolder(QWidget* parent, const QString& title, const QStringList& folders,
    const QString& current)
{
    // "(top level)" stands for the empty folder, and empty entries in folders are skipped so it is
    // not listed twice.
    const QString top = QStringLiteral("(top level)");
    QStringList items{top};
    for (const QString& folder : folders)
        if (!folder.isEmpty())
            items << folder;
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(QStringLiteral("Folder in the archive:"));
    dialog.setComboBoxItems(items);
    // An editable box also lets the user type a folder the archive does not have yet.
    dialog.setComboBoxEditable(true);
    // A current folder that is not in the list gives index -1, which is raised to 0, the top
    // level.
    dialog.setTextValue(items.value(std::max(0, static_cast<int>(items.indexOf(current.isEmpty() ? top : current)))));
    // Wide enough for its title and for folder names of some depth.
    ResizeWithinScreen(dialog, QSize(TwipsToPixels(6000), dialog.sizeHint().height()));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QString answer = dialog.textValue();
    // nullopt means cancelled, while an empty string means the top level.
    return answer == top ? QString() : answer;
}

// The headline, a blank line, then one message per CRLF line.
void frmMain::reportPacking(const QStringList& messages)
{
    ShowErrorReport(reporter(), kPackHeadline + QStringLiteral("\r\n\r\n") + messages.join(QStringLiteral("\r\n")));
}

bool frmMain::runPacking(const QString& target, std::int32_t count, const PackWork& work, QStringList& messages)
{
    bool written = false;
    bool failed = false;
    {
        WorkScope scope(mWorking, mStopRequested);
        beginRun(count);
        // The progress callback receives done and shows done - 1. Between items it also serves
        // pending events. The stop callback reports a stop request or the window's shutdown.
        mProgress->showCount(1, 0);
        try {
            written = work(
                [this](int done, int, const QString&) {
                    mProgress->setValue(static_cast<float>(done - 1));
                    mEvents.serve();
                },
                [this] { return mStopRequested || mShuttingDown; });
        } catch (const BigRuntimeError& failure) {
            messages.prepend(ToQString(failure.description()));
            failed = true;
        }
        endRun();
    }
    // The report is shown after the work scope has ended. "Nothing was written" is put ahead of
    // the error, so it comes first.
    if (failed)
        messages.prepend(QStringLiteral("Nothing was written to %1.").arg(target));
    if (!messages.isEmpty())
        reportPacking(messages);
    // Nothing counts as written while the window shuts down, so callers do not open the new file.
    return written && !mShuttingDown;
}

void frmMain::mnuNewArchive_Click()
{
    if (mWorking)
        return;
    const QString folder = mFolderDialog(this, QStringLiteral("New Archive from Folder"));
    if (folder.isEmpty())
        return;
    const QString target =
        mSaveDialog(this, QStringLiteral("Save New Archive As"), QStringLiteral("Big file (*.big)"), QString());
    if (target.isEmpty())
        return;

    // Skipped links and refusals are shown together, one line each.
    QStringList messages;
    const PackMessage note = [&messages](const QString& what, const QString& reason) {
        messages << what + QStringLiteral(": ") + reason;
    };
    std::vector<PackInput> inputs;
    // Both checks always run, because the call comes before && usable, so every problem is
    // reported at once.
    bool usable = CollectPackInputs({folder}, false, note, inputs);
    usable = !ReportOutputAmongInputs(target, inputs, note) && usable;
    if (!usable) {
        reportPacking(messages);
        return;
    }
    const bool written = runPacking(
        target, static_cast<std::int32_t>(inputs.size()),
        [&](const PackProgress& progress, const PackStop& stop) {
            return WriteNewArchive(target, inputs, kLzssDefaultLevel, progress, stop);
        },
        messages);
    // The new archive replaces the listed one.
    if (written)
        OpenFile(target);
}

void frmMain::mnuAddFiles_Click()
{
    if (mWorking || !gBig || mArchivePath.isEmpty())
        return;
    // Holding the directory's shared pointer keeps it alive for the planning and the writing.
    const std::shared_ptr<const BigDirectory> directory = gBig->Directory();
    if (!directory)
        return;
    const QString title = QStringLiteral("Add or Replace Files");
    // The new archive's name first: the open one stays as it is.
    const QString target =
        mSaveDialog(this, QStringLiteral("Save Updated Archive As"), QStringLiteral("Big file (*.big)"), mArchivePath);
    if (target.isEmpty())
        return;
    const QStringList files = mFilesDialog(this, title);
    if (files.isEmpty())
        return;
    // The files go into the folder of the entry the user picked in the
    // list, unless they choose another of the archive's folders.
    QString current;
    // The selected row's folder becomes the default only if the user made the selection. Otherwise
    // the default is the top level.
    if (const int row = mRowSelectedValue ? currentEntryRow() : 0)
        current = archiveFolderOf(Grid1->TextMatrix(row, ColPath));
    const std::optional<QString> answer = mChooseFolder(this, title, archiveFolders(*directory), current);
    if (!answer)
        return;
    // A typed answer is normalised in the same way as the folder taken from the list.
    const QString folder = archiveFolderOf(*answer);

    QStringList messages;
    const PackMessage note = [&messages](const QString& what, const QString& reason) {
        messages << what + QStringLiteral(": ") + reason;
    };
    // The open archive stays as it is: the update always goes to a new file.
    if (sameFile(target, mArchivePath)) {
        note(target, QStringLiteral("refused, it is the open archive; choose a new name."));
        reportPacking(messages);
        return;
    }
    std::vector<PackInput> inputs;
    bool usable = CollectPackInputs(files, false, note, inputs, folder);
    usable = !ReportOutputAmongInputs(target, inputs, note) && usable;
    // Neither the new file nor the open archive may be among the files being added.
    usable = !ReportOutputAmongInputs(mArchivePath, inputs, note) && usable;
    UpdatePlan plan;
    if (usable) {
        try {
            // Planning reads the open archive, so its failures are noted under that archive's
            // path.
            usable = PlanUpdate(*directory, mArchivePath, inputs, {}, note, plan);
        } catch (const BigRuntimeError& failure) {
            note(mArchivePath, ToQString(failure.description()));
            usable = false;
        }
    }
    if (!usable) {
        messages.prepend(QStringLiteral("Nothing was written to %1.").arg(target));
        reportPacking(messages);
        return;
    }
    const bool written = runPacking(
        target, static_cast<std::int32_t>(plan.entries.size()),
        [&](const PackProgress& progress, const PackStop& stop) {
            return WriteUpdatedArchive(target, *directory, plan, kLzssDefaultLevel, progress, stop);
        },
        messages);
    if (written)
        OpenFile(target);
}

} // namespace pelkora
