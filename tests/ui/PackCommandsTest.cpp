// The window's command that writes an archive: New Archive from Folder.
#include "UiFixture.h"
#include "app/QtText.h"

#include "archive/cBig.h"
#include "ui/FileGrid.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <map>
#include <optional>

using namespace pelkora;
using namespace pelkora::uitest;

namespace {

// Replaces the window's file and folder dialogs with runners that answer fixed values and count
// how often each is asked.
class PackCommandsTest : public UiFixture {
protected:
    // A folder of files below the scratch folder: relative path -> content.
    QString makeFolder(const QString& name, const std::vector<std::pair<QString, QByteArray>>& files)
    {
        // Writes each file below scratchPath(name), creating its parent folders. Paths use "/",
        // and an empty content gives an empty file.
        const QString root = scratchPath(name);
        for (const auto& [path, content] : files) {
            const QString full = root + '/' + path;
            QDir().mkpath(QFileInfo(full).path());
            QFile file(full);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        return root;
    }

    // Answers the two dialogs with `folder` and `target` (empty: cancelled).
    void answer(frmMain& w, const QString& folder, const QString& target)
    {
        // An empty folder stands for a cancelled folder dialog, and an empty target for a
        // cancelled save dialog.
        w.setFolderDialogRunner([this, folder](QWidget*, const QString&) {
            ++mFolderAsked;
            return folder;
        });
        w.setSaveDialogRunner([this, target](QWidget*, const QString&, const QString& filter, const QString& avoid) {
            ++mSaveAsked;
            // A new archive is written from nothing open, so the save dialog gets no file to
            // avoid.
            EXPECT_EQ(filter, "Big file (*.big)");
            EXPECT_EQ(avoid, "");
            return target;
        });
    }

    // Answers Add or Replace Files' three questions: the new archive's name,
    // the files and the folder in the archive (nothing: cancelled), checking
    // that they come in that order.
    void answerAdd(frmMain& w, const QStringList& files, std::optional<QString> folder, const QString& target)
    {
        // The checks enforce the order: save dialog first, files after exactly one save question,
        // and folder choice after exactly one file question. Each also records what the window
        // offered.
        w.setSaveDialogRunner([this, target](QWidget*, const QString&, const QString&, const QString& avoid) {
            EXPECT_EQ(mFilesAsked, 0);
            ++mSaveAsked;
            mAvoided = avoid;
            return target;
        });
        w.setFilesDialogRunner([this, files](QWidget*, const QString&) {
            EXPECT_EQ(mSaveAsked, 1);
            ++mFilesAsked;
            return files;
        });
        // `folders` is every folder the window offers and `offered` the preselected one.
        // std::nullopt stands for a cancelled choice.
        w.setFolderChoice([this, folder](QWidget*, const QString&, const QStringList& folders, const QString& offered) {
            EXPECT_EQ(mFilesAsked, 1);
            mOfferedFolders = folders;
            mOfferedFolder = offered;
            return folder;
        });
    }

    // Clicks the list's row of the entry `fullName`.
    void clickEntry(frmMain& w, const QString& fullName)
    {
        w.show();
        FileGrid* grid = Controls(w).Grid1;
        // Grid rows start at 1; cells 6 and 0 give the path and the name.
        for (int row = 1; row < grid->Rows(); ++row) {
            const QStringList cells = rowCells(row);
            if (cells[6] + cells[0] == fullName) {
                // The view's model index is one less than the grid row.
                const QRect cell = grid->visualRect(grid->model()->index(row - 1, 0));
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
                return;
            }
        }
        ADD_FAILURE() << "not listed: " << fullName.toStdString();
    }

    static QByteArray bytesOf(const QString& path)
    {
        QFile f(path);
        // A missing or unreadable file reads as empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Every entry of the archive at `path`: full name -> content.
    static std::map<QString, QByteArray> contentsOf(const QString& path)
    {
        std::map<QString, QByteArray> contents;
        cBig big;
        // An archive that fails to load gives an empty map, so a comparison then fails against any
        // expected content.
        if (!big.Load(ToUtf8(path)))
            return contents;
        for (std::int32_t id = 0; id < big.FileCount(); ++id)
            contents[ToQString(big.GetFileName(id))] = ToQByteArray(big.GetFileBlob(id));
        return contents;
    }

    // Three entries with distinct timestamps, one stored compressed, used as the open archive of
    // the Add or Replace tests.
    const std::vector<testsupport::TestEntry> kOriginal{
        {.name = "readme.txt", .data = "read me", .timestamp = 1000},
        {.name = "data\\maps\\level1.map", .data = QByteArray(4000, 'm'), .compress = true, .timestamp = 2000},
        {.name = "data\\other.bin", .data = "other", .timestamp = 3000},
    };

    int mFolderAsked = 0;
    int mSaveAsked = 0;
    int mFilesAsked = 0;
    // Set to "unset" before each refusal case so that a folder choice never asked shows.
    QString mOfferedFolder;
    QStringList mOfferedFolders;
    QString mAvoided; // the file the save dialog was told not to take
};

TEST_F(PackCommandsTest, NewArchiveFromFolderPacksItAndListsTheNewArchive)
{
    const QString folder = makeFolder("game",
        {{"readme.txt", QByteArray(1234, 'r')}, {"data/maps/level1.map", QByteArray(5000, 'm')},
            {"data/empty.bin", QByteArray()}});
    const QString target = scratchPath("new.big");
    // Started with no archive open.
    frmMain& w = start();
    answer(w, folder, target);
    Controls(w).mnuNewArchive->trigger();

    EXPECT_EQ(mFolderAsked, 1);
    EXPECT_EQ(mSaveAsked, 1);
    // On failure, shows the first report's text.
    EXPECT_TRUE(mReports.empty()) << (mReports.empty() ? "" : mReports.front().text.toStdString());
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_EQ(w.windowTitle(), "Pelkora - " + target);
    EXPECT_FALSE(w.working());
    // After the run the window is idle and its progress bar hidden.
    EXPECT_FALSE(Controls(w).pbBar->isVisible());
    // Three entries plus the extra row.
    ASSERT_EQ(Controls(w).Grid1->Rows(), 4);
    QStringList listed;
    for (int row = 1; row <= 3; ++row) {
        const QStringList cells = rowCells(row);
        // Full name, then "=" and the size column, which uses digit grouping ("5,000"). Folder
        // separators become backslashes.
        listed << cells[6] + cells[0] + '=' + cells[3];
    }
    // Sorted because the listing order is not what this test checks.
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"data\\empty.bin=0", "data\\maps\\level1.map=5,000", "readme.txt=1,234"}));
}

TEST_F(PackCommandsTest, CancellingEitherDialogWritesNothing)
{
    const QString folder = makeFolder("game", {{"a.txt", "a"}});
    const QString target = scratchPath("new.big");
    const struct {
        const char* name;
        QString folder;
        QString target;
        int saveAsked;
    } cases[] = {{"folder cancelled", QString(), target, 0}, {"save cancelled", folder, QString(), 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Counters are reset because each case starts a fresh window with its own runners.
        mFolderAsked = mSaveAsked = 0;
        frmMain& w = start();
        answer(w, c.folder, c.target);
        const QString title = w.windowTitle();
        Controls(w).mnuNewArchive->trigger();
        EXPECT_EQ(mFolderAsked, 1);
        EXPECT_EQ(mSaveAsked, c.saveAsked);
        EXPECT_FALSE(QFileInfo::exists(target));
        EXPECT_EQ(w.windowTitle(), title);
        EXPECT_EQ(Controls(w).Grid1->Rows(), 1);
        EXPECT_TRUE(mReports.empty());
    }
}

// A skipped link is reported after the rest is written; a folder with a name
// the format cannot take writes nothing and says why.
TEST_F(PackCommandsTest, SkippedLinksAreReportedAndRefusalsWriteNothing)
{
    const QString folder = makeFolder("game", {{"a.txt", "a"}});
    // A symbolic link to a.txt, which packing skips.
    ASSERT_TRUE(QFile::link(folder + "/a.txt", folder + "/link.txt"));
    const QString target = scratchPath("new.big");
    frmMain& w = start();
    answer(w, folder, target);
    Controls(w).mnuNewArchive->trigger();
    ASSERT_EQ(mReports.size(), 1u);
    EXPECT_EQ(mReports[0].title, kErrorTitle);
    EXPECT_TRUE(mReports[0].text.contains("link.txt")) << mReports[0].text.toStdString();
    EXPECT_TRUE(QFileInfo::exists(target));
    // Only a.txt was written, so the listing has 2 rows.
    EXPECT_EQ(Controls(w).Grid1->Rows(), 2);

    mReports.clear();
    // The target is one of the folder's own inputs, which is refused before anything is written.
    const QString inside = folder + "/packed.big"; // the output among its own inputs
    QFile::copy(target, inside);
    answer(w, folder, inside);
    // The bytes before the refusal, compared afterwards to show the file was not touched.
    const QByteArray before = [&] {
        QFile f(inside);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    Controls(w).mnuNewArchive->trigger();
    ASSERT_EQ(mReports.size(), 1u);
    EXPECT_TRUE(mReports[0].text.contains("output archive")) << mReports[0].text.toStdString();
    QFile f(inside);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

// A changed file put back in the folder of the entry the list is on
// replaces that entry, a new file joins it, the rest keeps its content, and
// the window lists the new archive while the open one stays as it was.
TEST_F(PackCommandsTest, AddOrReplaceFilesWritesANewArchiveAndOpensIt)
{
    const QString original = writeArchive("original.big", kOriginal);
    const QByteArray originalBytes = bytesOf(original);
    const QString changed = makeFolder("changed", {{"level1.map", "changed map"}, {"new.txt", "new"}});
    const QString target = scratchPath("updated.big");
    frmMain& w = start(original);
    // The clicked entry's folder, data\maps, is what the folder choice offers.
    clickEntry(w, "data\\maps\\level1.map");
    answerAdd(w, {changed + "/level1.map", changed + "/new.txt"}, QString("data\\maps"), target);
    Controls(w).mnuAddFiles->trigger();

    EXPECT_EQ(mOfferedFolder, "data\\maps");
    // Every folder of the archive is offered, each parent before its child.
    EXPECT_EQ(mOfferedFolders, QStringList({"data", "data\\maps"}));
    // The save dialog is told to avoid the open archive.
    EXPECT_EQ(mAvoided, original);
    EXPECT_TRUE(mReports.empty()) << (mReports.empty() ? "" : mReports.front().text.toStdString());
    EXPECT_EQ(w.windowTitle(), "Pelkora - " + target);
    // Four entries plus the extra row.
    EXPECT_EQ(Controls(w).Grid1->Rows(), 5);
    EXPECT_FALSE(w.working());
    // The open archive's file is unchanged byte for byte.
    EXPECT_EQ(bytesOf(original), originalBytes);
    const std::map<QString, QByteArray> expected{
        {"readme.txt", "read me"},
        {"data\\maps\\level1.map", "changed map"},
        {"data\\maps\\new.txt", "new"},
        {"data\\other.bin", "other"},
    };
    // readme.txt and other.bin keep their content, level1.map is replaced and new.txt joins
    // data\maps.
    EXPECT_EQ(contentsOf(target), expected);
}

// Each of these writes nothing, leaves the open archive listed and, where
// the user did not simply cancel, says why.
TEST_F(PackCommandsTest, AddOrReplaceFilesRefusalsWriteNothing)
{
    const QString original = writeArchive("original.big", kOriginal);
    const QByteArray originalBytes = bytesOf(original);
    const QString changed = makeFolder("changed", {{"readme.txt", "changed"}});
    const QString file = changed + "/readme.txt";
    const QString target = scratchPath("updated.big");
    const struct {
        const char* name;
        QStringList files;
        std::optional<QString> folder;
        QString target;
        const char* reason; // empty: nothing reported
    } cases[] = {
        {"files cancelled", {}, QString(), target, ""},
        {"folder cancelled", {file}, std::nullopt, target, ""},
        {"save cancelled", {file}, QString(), QString(), ""},
        {"the open archive as target", {file}, QString(), original, "the open archive"},
        {"a folder leaving the destination", {file}, QString(".."), target, "readme.txt"},
        {"the open archive among the files", {original}, QString(), target, "output archive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mReports.clear();
        mSaveAsked = 0;
        mFilesAsked = 0;
        mOfferedFolder = "unset";
        frmMain& w = start(original);
        answerAdd(w, c.files, c.folder, c.target);
        Controls(w).mnuAddFiles->trigger();
        EXPECT_EQ(mSaveAsked, 1);
        // A cancelled save dialog ends the command before files are asked.
        if (c.target.isEmpty()) {
            EXPECT_EQ(mFilesAsked, 0);
        } else if (!c.files.isEmpty()) {
            // With no row clicked, the top level (an empty folder) is preselected.
            EXPECT_EQ(mOfferedFolder, ""); // no row picked: the top level
        }
        EXPECT_FALSE(QFileInfo::exists(target));
        EXPECT_EQ(bytesOf(original), originalBytes);
        EXPECT_EQ(w.windowTitle(), "Pelkora - " + original);
        // The original three entries plus the extra row.
        EXPECT_EQ(Controls(w).Grid1->Rows(), 4);
        if (*c.reason) {
            ASSERT_EQ(mReports.size(), 1u);
            EXPECT_TRUE(mReports[0].text.contains(c.reason)) << mReports[0].text.toStdString();
        } else {
            EXPECT_TRUE(mReports.empty());
        }
    }
}

TEST_F(PackCommandsTest, AddOrReplaceFilesNeedsAnOpenArchive)
{
    // With nothing open the command asks nothing and reports nothing.
    frmMain& w = start();
    answerAdd(w, {}, QString(), scratchPath("updated.big"));
    Controls(w).mnuAddFiles->trigger();
    EXPECT_EQ(mSaveAsked, 0);
    EXPECT_EQ(mFilesAsked, 0);
    EXPECT_TRUE(mReports.empty());
}

// The updated archive's dialog offers a new name beside the open archive,
// and choosing the open archive itself is refused there, the dialog staying
// open, instead of after the user has gone on.
TEST_F(PackCommandsTest, TheUpdatedArchivesDialogOffersANewNameAndKeepsTheOpenArchive)
{
    const QString original = writeArchive("original.big", kOriginal);
    QString offered, refusal;
    bool stayedOpen = false;
    // Runs once the save dialog's modal loop has started, so the active modal widget is that
    // dialog.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // The file the dialog preselects, read before it is changed.
        offered = dialog->selectedFiles().value(0);
        // Queued before accept, so it fires inside the refusal message box's own loop, records its
        // text and closes it.
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                refusal = box->text();
                box->accept();
            }
        });
        dialog->selectFile(original);
        static_cast<QDialog*>(dialog)->accept(); // OK, as a click gives it
        // Checked after accept returns: the refusal kept the dialog open.
        stayedOpen = dialog->isVisible();
        // Rejecting then makes RunSaveDialog return an empty name.
        dialog->reject();
    });
    EXPECT_EQ(frmMain::RunSaveDialog(nullptr, "Save Updated Archive As", "Big file (*.big)", original), "");
    // The offered name adds "-updated" to the open archive's base name, in the same folder.
    EXPECT_EQ(QFileInfo(offered).fileName(), "original-updated.big");
    EXPECT_EQ(QFileInfo(offered).absolutePath(), QFileInfo(original).absolutePath());
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(refusal.contains("open archive")) << refusal.toStdString();
}

} // namespace
