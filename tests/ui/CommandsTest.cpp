// Menus, toolbar and shortcuts reaching the commands; the Open dialog; the
// extraction commands; commands and closing while work is running.
#include "UiFixture.h"

#include "ui/StatusBar.h"
#include "ui/Twips.h"
#include "ui/frmExtractDir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <algorithm>

using namespace pelkora;
using namespace pelkora::uitest;
using testsupport::TestEntry;

namespace {

// Drives the main window's commands from menus, shortcuts and toolbar, and checks the Open dialog,
// extraction runs, and how listings and runs in progress deal with other commands, Esc, Stop,
// resizing and closing. CommandsTest swaps the window's open dialog, destination prompt and entry
// extractor for recorders, so a test reads what was asked and which entries were visited, with the
// progress bar and busy state seen at each visit. mDuringVisit lets a test act from inside a run,
// between entries. Cases inside a loop clear the recorders and call startCounting again before
// acting. Some tests keep the real dialog or engine and answer modal dialogs from zero-delay
// timers, which fire inside the dialog's own event loop.
enum class Command { Open, Exit, Extract, ExtractAll };
// How fire() reaches a command: the menu action itself, its Ctrl shortcut typed to the window, or
// a mouse click on the toolbar button.
enum class Trigger { Menu, Shortcut, Toolbar };

// One visit of the extraction loop, as the engine sees it.
struct Visit {
    QString destination;
    QString name;
    QString path;
    // Read from pbBar when the extractor is called, so the test sees the scale the run set up
    // before writing that entry.
    int progressValue;
    int progressMaximum;
    // True only when every busy sign holds together: panel 2 Gray, panel 3 Red, a wait override
    // cursor, a visible bar and grid painting off.
    bool busy;
};

// Each recorder below is cumulative, so a test that loops over cases must clear the fields it
// checks before starting the next window.
class CommandsTest : public UiFixture {
protected:
    // Starts on an archive and counts what the commands ask for.
    frmMain& startCounting(const QString& argument)
    {
        // Counters go in after start() returns, so anything the window asks for while starting is
        // not recorded.
        frmMain& w = start(argument);
        installCounters(w);
        return w;
    }

    // Replaces three hooks on w; the tests in DuringWorkTest call it on a window that is still
    // listing, so it must not depend on start() having returned.
    void installCounters(frmMain& w)
    {
        // The dialog's arguments are recorded first; with no mDialogAnswer the starting name is
        // returned unchanged, which the window treats the same as a cancel.
        w.setOpenDialogRunner([this](QWidget*, const QString& title, const QString& fileName, const QString& filter) {
            mDialogs.push_back({title, fileName, filter});
            return mDialogAnswer ? mDialogAnswer(fileName) : fileName;
        });
        // Writes mDestination through the reference and returns mConfirm; a false answer lets a
        // test check that a cancelled prompt visits no entry.
        w.setDestinationPrompt([this](QString& destination) {
            ++mPrompts;
            destination = mDestination;
            return mConfirm;
        });
        // w is captured by reference, so the lambda must not outlive the window it was installed
        // on.
        w.setEntryExtractor([this, &w](const QString& destination, const QString& name, const QString& path) {
            // The busy flag is worked out here, not after the run, because the run restores every
            // one of these signs once it ends.
            mVisits.push_back({destination, name, path, Controls(w).pbBar->value(), Controls(w).pbBar->maximum(),
                Controls(w).sbStatus->panelPicture(2) == "Gray" && Controls(w).sbStatus->panelPicture(3) == "Red"
                    && QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor
                    && Controls(w).pbBar->isVisible() && !Controls(w).Grid1->painting()});
            // Runs after the visit is recorded, so mVisits.size() inside mDuringVisit already
            // counts the current entry.
            if (mDuringVisit)
                mDuringVisit(w);
        });
    }

    // Entries are written in reverse order with one in a sub folder; the listing puts files before
    // folders in sorted order, so rows 1 to 6 show b, c, d, e, f and then sub\a.txt.
    QString sixEntryArchive()
    {
        return writeArchive("six.big",
            {{.name = "f.txt", .data = "f"}, {.name = "e.txt", .data = "e"}, {.name = "d.txt", .data = "d"},
                {.name = "c.txt", .data = "c"}, {.name = "b.txt", .data = "b"}, {.name = "sub\\a.txt", .data = "a"}});
    }

    // row is a grid row counted from 1, as Row() and RowSel() report; the model index is one lower
    // because row 0 of the grid is not a model row.
    void clickCell(frmMain& w, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QRect cell = Controls(w).Grid1->visualRect(Controls(w).Grid1->model()->index(row - 1, 0));
        QTest::mouseClick(Controls(w).Grid1->viewport(), Qt::LeftButton, modifiers, cell.center());
    }

    // Only Open, Extract and Extract all have toolbar buttons; any other command falls through to
    // the Extractall key, so Exit is passed with Menu or Shortcut only.
    void fire(frmMain& w, Command command, Trigger trigger)
    {
        QAction* menuItem = command == Command::Open ? Controls(w).mnuOpen
            : command == Command::Exit               ? Controls(w).mnuExit
            : command == Command::Extract            ? Controls(w).mnuExtract
                                                     : Controls(w).mnuExtAll;
        switch (trigger) {
        case Trigger::Menu:
            menuItem->trigger();
            break;
        case Trigger::Shortcut:
            // A key click only reaches the window's shortcuts while it is the active window, so
            // the test waits for activation first.
            w.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
            // Uses the first key of the action's own shortcut, so the test follows whatever letter
            // the menu declares; all the declared shortcuts take Ctrl.
            QTest::keyClick(&w, static_cast<Qt::Key>(menuItem->shortcut()[0].key()), Qt::ControlModifier);
            break;
        case Trigger::Toolbar: {
            // Toolbar actions are found by their data key rather than position, as the separator
            // takes a slot in the action list.
            const char* key = command == Command::Open ? "Open"
                : command == Command::Extract          ? "Extract"
                                                       : "Extractall";
            QAction* button = nullptr;
            for (QAction* a : Controls(w).tbBar->actions())
                if (a->data().toString() == key)
                    button = a;
            ASSERT_NE(button, nullptr) << key;
            // Clicks the button widget for the action, so the path through the toolbar's click
            // handling is the one tested.
            QTest::mouseClick(Controls(w).tbBar->widgetForAction(button), Qt::LeftButton);
            break;
        }
        }
    }

    // One call of the open-dialog runner, with the arguments the window passed it.
    struct DialogCall {
        QString title;
        QString fileName;
        QString filter;
    };
    std::vector<DialogCall> mDialogs;
    // Maps the starting name to the name the dialog returns; when empty, the runner returns the
    // starting name.
    std::function<QString(const QString&)> mDialogAnswer;
    int mPrompts = 0;
    bool mConfirm = true;
    // Given to every destination prompt; the run expectations compare each visit's destination
    // with this exact text, trailing slash included.
    QString mDestination = QStringLiteral("/dest/");
    std::vector<Visit> mVisits;
    std::function<void(frmMain&)> mDuringVisit;
};

// Checks the menu bar titles, each menu's items and shortcuts in order, and the toolbar's four
// slots with their pictures and tooltips.
TEST_F(CommandsTest, MenusAndToolbarAreAsDesigned)
{
    frmMain& w = start();
    const struct {
        QMenu* menu;
        const char* title;
        QStringList items; // "-" for a separator
        QStringList shortcuts;
    } menus[] = {
        {Controls(w).mnuFile, "&File",
            {"&Open Big Archive", "-", "&Exit", "&Properties", "&New Archive from Folder..."},
            {"Ctrl+O", "", "Ctrl+X", "", ""}},
        {Controls(w).mnuActions, "&Actions",
            {"&Extract selected file(s)", "Extract &All to Directory", "Add or &Replace Files..."},
            {"Ctrl+E", "Ctrl+A", ""}},
    };
    // Only the two top-level menus may appear on the bar, in this order.
    QStringList barTitles;
    for (QAction* a : w.menuBar()->actions())
        barTitles << a->text();
    EXPECT_EQ(barTitles, (QStringList{"&File", "&Actions"}));
    for (const auto& m : menus) {
        EXPECT_EQ(m.menu->title(), m.title);
        QStringList items, shortcuts;
        for (QAction* a : m.menu->actions()) {
            items << (a->isSeparator() ? "-" : a->text());
            shortcuts << a->shortcut().toString();
            // All items start enabled and none is checkable, even before any archive is open.
            EXPECT_TRUE(a->isEnabled());
            EXPECT_FALSE(a->isCheckable());
        }
        EXPECT_EQ(items, m.items);
        EXPECT_EQ(shortcuts, m.shortcuts);
    }

    const struct {
        const char* key; // empty for the separator
        const char* picture;
        const char* tooltip;
    } buttons[] = {{"Open", "Open", "Open Big File"}, {"", "", ""}, {"Extract", "Extract", "Extract Selected file(s)"},
        {"Extractall", "ExtractAll", "Extract All file(s)"}};
    const QList<QAction*> actions = Controls(w).tbBar->actions();
    // Open, separator, Extract, Extractall: four actions, and the loop below indexes buttons[] by
    // that position.
    ASSERT_EQ(actions.size(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // A slot is a separator exactly when the expected key is empty.
        EXPECT_EQ(actions[i]->isSeparator(), QString(buttons[i].key).isEmpty());
        if (actions[i]->isSeparator())
            continue;
        EXPECT_EQ(actions[i]->data().toString(), buttons[i].key);
        EXPECT_EQ(actions[i]->toolTip(), buttons[i].tooltip);
        // Buttons show pictures only, so the text stays empty and the tooltip carries the label.
        EXPECT_TRUE(actions[i]->text().isEmpty());
        const QPixmap picture = ImageList().picture(buttons[i].picture);
        ASSERT_FALSE(picture.isNull());
        // Compares pixels of the icon at the picture's own size with the ImageList picture of the
        // same key.
        EXPECT_EQ(actions[i]->icon().pixmap(picture.size()).toImage(), picture.toImage());
    }
    EXPECT_EQ(Controls(w).tbBar->toolButtonStyle(), Qt::ToolButtonIconOnly);
    // Pictures the status panels use (Gray, Green, Red) must load as well as the toolbar ones.
    for (const char* key : {"Open", "Extract", "ExtractAll", "Gray", "Green", "Red"})
        EXPECT_FALSE(ImageList().picture(key).isNull()) << key;
    EXPECT_FALSE(w.windowIcon().isNull());
}

// Each trigger of a command must reach the same handler: the recorders count one dialog, prompt or
// exit for the command fired and none for the others.
TEST_F(CommandsTest, MenuShortcutAndToolbarReachTheSameCommand)
{
    const struct {
        Command command;
        Trigger trigger;
    } cases[] = {
        {Command::Open, Trigger::Menu},
        {Command::Open, Trigger::Shortcut},
        {Command::Open, Trigger::Toolbar},
        {Command::Extract, Trigger::Menu},
        {Command::Extract, Trigger::Shortcut},
        {Command::Extract, Trigger::Toolbar},
        {Command::ExtractAll, Trigger::Menu},
        {Command::ExtractAll, Trigger::Shortcut},
        {Command::ExtractAll, Trigger::Toolbar},
        {Command::Exit, Trigger::Menu},
        {Command::Exit, Trigger::Shortcut},
    };
    // Written once; each case starts a new window on it with row 2 already selected.
    const QString archive = sixEntryArchive();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "command " << int(c.command) << " trigger " << int(c.trigger));
        mDialogs.clear();
        mPrompts = 0;
        // mExits is not one of this class's recorders, so it is reset here along with them.
        mExits = 0;
        frmMain& w = startCounting(archive);
        // A selection is made first so that Extract has rows to offer; without one it asks
        // nothing, and the prompt count would not show whether the trigger reached the command.
        clickCell(w, 2);
        ASSERT_TRUE(w.mRowSelected());
        fire(w, c.command, c.trigger);
        EXPECT_EQ(mDialogs.size(), c.command == Command::Open ? 1u : 0u);
        EXPECT_EQ(mPrompts, c.command == Command::Extract || c.command == Command::ExtractAll ? 1 : 0);
        EXPECT_EQ(mExits, c.command == Command::Exit ? 1 : 0);
        // Exit hides the window; every other command leaves it shown.
        EXPECT_EQ(w.isVisible(), c.command != Command::Exit);
        if (c.command == Command::Exit) {
            // After Exit the global form pointer is cleared, the destination dialog is gone, and
            // the window reports shutting down.
            EXPECT_EQ(gMainForm, nullptr);
            EXPECT_EQ(w.mDestDialog(), nullptr);
            EXPECT_TRUE(w.shuttingDown());
        }
    }
    // The separator button runs nothing.
    mDialogs.clear();
    mPrompts = 0;
    frmMain& w = startCounting(archive);
    // The separator slot is passed straight to the click handler, since a separator has no button
    // widget to click.
    for (QAction* a : Controls(w).tbBar->actions())
        if (a->isSeparator())
            w.tbBar_ButtonClick(a);
    EXPECT_TRUE(mDialogs.empty());
    EXPECT_EQ(mPrompts, 0);
}

// The first dialog opens in the program folder with a *.big pattern; once an archive is opened
// from the dialog, the next one opens in that archive's folder.
TEST_F(CommandsTest, TheOpenDialogStartsInTheProgramFolderThenInTheLastArchivesFolder)
{
    const QString first = sixEntryArchive();
    QDir(mDir.path()).mkdir("other");
    const QString second = writeArchive("other/second.big", {{.name = "z.txt", .data = "z"}});
    // Opening from the command line does not count as the last archive, so the first dialog still
    // starts in the program folder.
    frmMain& w = startCounting(first); // the command line does not seed the dialog
    const QString caption = w.windowTitle();
    const QStringList listed = column(0);

    // Cancelled, an empty name, and a typed pattern: nothing changes.
    for (const QString& answer : {QString("<unchanged>"), QString(""), mDir.path() + "/*.big"}) {
        SCOPED_TRACE(answer.toStdString());
        // Three answers in turn: "<unchanged>" hands back the starting name, as a cancel does; an
        // empty string; and a pattern rather than a file. None may open anything.
        mDialogAnswer = [answer](const QString& fileName) { return answer == "<unchanged>" ? fileName : answer; };
        mDialogs.clear();
        w.mnuOpen_Click();
        ASSERT_EQ(mDialogs.size(), 1u);
        EXPECT_EQ(mDialogs[0].title, "Open");
        EXPECT_EQ(mDialogs[0].filter, "Big file (*.big)");
        // Same start every time, since none of the three answers is taken as an opened archive.
        EXPECT_EQ(mDialogs[0].fileName, QCoreApplication::applicationDirPath() + "/*.big");
        // mLastPath is left at the starting pattern after each refused answer.
        EXPECT_EQ(w.mLastPath(), QCoreApplication::applicationDirPath() + "/*.big");
        EXPECT_EQ(w.windowTitle(), caption);
        EXPECT_EQ(column(0), listed);
        // mReports belongs to the fixture; a refused answer must not report an error.
        EXPECT_TRUE(mReports.empty());
    }

    mDialogAnswer = [second](const QString&) { return second; };
    w.mnuOpen_Click();
    EXPECT_EQ(w.mLastPath(), second);
    // The caption carries the full path of the opened archive.
    EXPECT_EQ(w.windowTitle(), "Pelkora - " + second);
    EXPECT_EQ(column(0), QStringList{"z.txt"});

    mDialogs.clear();
    mDialogAnswer = nullptr;
    w.mnuOpen_Click();
    ASSERT_EQ(mDialogs.size(), 1u);
    EXPECT_EQ(mDialogs[0].fileName, mDir.path() + "/other/*.big");
    EXPECT_EQ(w.mLastPath(), second);
}

// Uses the real file dialog: a rejected dialog returns the name it started with, which the refused
// answers above rely on.
TEST_F(CommandsTest, TheRealOpenDialogCancelledReturnsTheNameItWasGiven)
{
    frmMain& w = start();
    QString title, filter;
    // RunOpenDialog blocks in the modal loop, so a zero-delay timer queued before it fires while
    // the dialog is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        // Filters are joined with '|', so a second filter would show up as extra text in the
        // comparison.
        filter = dialog->nameFilters().join('|');
        dialog->reject();
    });
    const QString start = mDir.path() + "/*.big";
    // The return value must equal start exactly, pattern included.
    EXPECT_EQ(frmMain::RunOpenDialog(&w, "Open", start, "Big file (*.big)"), start);
    EXPECT_EQ(title, "Open");
    EXPECT_EQ(filter, "Big file (*.big)");
}

// Extract visits selected rows from top to bottom whatever way the selection was dragged; Extract
// all visits every row. Each run sets its own progress scale.
TEST_F(CommandsTest, ExtractionCommandsVisitTheirRowsWithTheirProgressScale)
{
    const struct {
        const char* name;
        Command command;
        int click;      // row clicked first, 0 for none
        int shiftClick; // row shift-clicked after it, 0 for none
        bool confirm;
        QStringList names; // visited, in order
        int maximum;
        std::vector<int> values;
    } cases[] = {
        {"selection dragged upward", Command::Extract, 5, 2, true, {"c.txt", "d.txt", "e.txt", "f.txt"}, 4,
            {0, 1, 2, 3}},
        {"selection downward", Command::Extract, 1, 3, true, {"b.txt", "c.txt", "d.txt"}, 3, {0, 1, 2}},
        {"one row", Command::Extract, 6, 0, true, {"a.txt"}, 1, {0}},
        {"extract all", Command::ExtractAll, 0, 0, true, {"b.txt", "c.txt", "d.txt", "e.txt", "f.txt", "a.txt"}, 7,
            {1, 2, 3, 4, 5, 6}},
        {"extract all after a click", Command::ExtractAll, 3, 0, true,
            {"b.txt", "c.txt", "d.txt", "e.txt", "f.txt", "a.txt"}, 7, {1, 2, 3, 4, 5, 6}},
        {"selected before any click", Command::Extract, 0, 0, true, {}, 0, {}},
        {"selected, cancelled", Command::Extract, 2, 4, false, {}, 0, {}},
        {"all, cancelled", Command::ExtractAll, 0, 0, false, {}, 0, {}},
    };
    const QString archive = sixEntryArchive();
    // Example, "selection dragged upward": click row 5 (f.txt), shift-click row 2 (c.txt), and the
    // run visits c, d, e, f with maximum 4 and values 0 to 3. Extract all on six rows expects
    // maximum 7 and values 1 to 6.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mVisits.clear();
        mPrompts = 0;
        mConfirm = c.confirm;
        frmMain& w = startCounting(archive);
        if (c.click)
            clickCell(w, c.click);
        if (c.shiftClick)
            clickCell(w, c.shiftClick, Qt::ShiftModifier);
        // Taken before the command, so a run that visits nothing can be checked to leave the
        // current cell exactly as it was.
        const int row = Controls(w).Grid1->Row(), rowSel = Controls(w).Grid1->RowSel(), col = Controls(w).Grid1->Col();
        const bool selected = w.mRowSelected();
        EXPECT_EQ(selected, c.click != 0);

        if (c.command == Command::Extract)
            w.mnuExtract_Click();
        else
            w.mnuExtAll_Click();

        // Extract before any click returns without asking; Extract all always asks, even with no
        // row selected.
        const bool asked = c.command == Command::ExtractAll || c.click != 0;
        EXPECT_EQ(mPrompts, asked ? 1 : 0);
        QStringList names;
        std::vector<int> values;
        for (const Visit& v : mVisits) {
            names << v.name;
            values.push_back(v.progressValue);
            EXPECT_EQ(v.progressMaximum, c.maximum);
            EXPECT_EQ(v.destination, "/dest/");
            // Only sub\a.txt has a path; the visit gets it with its trailing backslash and the
            // bare name apart.
            EXPECT_EQ(v.path, v.name == "a.txt" ? "sub\\" : "");
            EXPECT_TRUE(v.busy);
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(values, c.values);
        // Back to ready; the run leaves the current cell on its last row, Path column.
        EXPECT_EQ(Controls(w).sbStatus->panelPicture(2), "Green");
        EXPECT_EQ(Controls(w).sbStatus->panelPicture(3), "Gray");
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_FALSE(Controls(w).pbBar->isVisible());
        EXPECT_TRUE(Controls(w).Grid1->painting());
        EXPECT_EQ(w.mRowSelected(), selected);
        // With no visits, Row, RowSel and Col are untouched; otherwise the current row holds the
        // last name visited and Col is 6, the Path column.
        if (c.names.isEmpty()) {
            EXPECT_EQ(Controls(w).Grid1->Row(), row);
            EXPECT_EQ(Controls(w).Grid1->RowSel(), rowSel);
            EXPECT_EQ(Controls(w).Grid1->Col(), col);
        } else {
            EXPECT_EQ(Controls(w).Grid1->TextMatrix(Controls(w).Grid1->Row(), 0), c.names.last());
            EXPECT_EQ(Controls(w).Grid1->Col(), 6);
        }
    }
}

// Rows chosen from the keyboard alone can be extracted with Ctrl+E.
TEST_F(CommandsTest, KeyboardSelectionIsExtractedByCtrlE)
{
    // Ctrl+Home moves to the first row, then Shift+Down extends the selection to two rows, so
    // Ctrl+E must visit two entries.
    frmMain& w = startCounting(sixEntryArchive());
    mConfirm = true;
    mDestination = scratchPath("out") + u'/';
    Controls(w).Grid1->setFocus();
    // No row counts as selected until the keyboard selects one.
    EXPECT_FALSE(w.mRowSelected());
    QTest::keyClick(Controls(w).Grid1, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(Controls(w).Grid1, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_TRUE(w.mRowSelected());
    QTest::keyClick(&w, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(mPrompts, 1);
    QStringList names;
    for (const auto& visit : mVisits)
        names << visit.name;
    // The names are printed on failure, so a run that took the wrong rows shows which.
    EXPECT_EQ(names.size(), 2) << names.join(u',').toStdString();
}

// A run steps the current cell to the Path column of every row; the view
// must stay where the user left it, with the widths the user gave.
TEST_F(CommandsTest, ARunKeepsTheUsersViewAndColumnWidths)
{
    // Widening column 0 pushes the Path column out of sight; a run that moved the view to column 6
    // would then change the scroll bar.
    frmMain& w = startCounting(sixEntryArchive());
    mConfirm = true;
    mDestination = scratchPath("out") + u'/';
    Controls(w).Grid1->horizontalHeader()->resizeSection(0, 300); // as a drag would
    Controls(w).Grid1->horizontalScrollBar()->setValue(0);
    // Without this the scroll check below would pass even if the run scrolled.
    ASSERT_GT(Controls(w).Grid1->horizontalScrollBar()->maximum(), 0) << "the Path column must lie out of sight";
    for (const Command command : {Command::Extract, Command::ExtractAll}) {
        clickCell(w, 2);
        // The scroll bar is reset before each command, so each run is checked from the same view.
        Controls(w).Grid1->horizontalScrollBar()->setValue(0);
        fire(w, command, Trigger::Menu);
        EXPECT_EQ(Controls(w).Grid1->horizontalScrollBar()->value(), 0);
        EXPECT_EQ(Controls(w).Grid1->columnWidth(0), 300);
        // The run still ends on column 6; only the view and the width are left as the user set
        // them.
        EXPECT_EQ(Controls(w).Grid1->Col(), 6);
    }
}

// The first failure of a run may ask for the rest to be gathered: then one
// list at the end instead of one box per entry. Without that choice every
// failure is reported on its own, as before.
TEST_F(CommandsTest, ARunsFailuresCanBeGatheredIntoOneListAtTheEnd)
{
    // The three names that begin with "..\\" are each expected to fail, and good.txt is written in
    // every case.
    const QString archive = writeArchive("refused.big",
        {
            {.name = "..\\one.txt", .data = "x"},
            {.name = "good.txt", .data = "good"},
            {.name = "..\\two.txt", .data = "x"},
            {.name = "..\\three.txt", .data = "x"},
        });
    struct Case {
        const char* what;
        bool installPrompt;
        bool gather;
        int prompts;
        qsizetype gathered;
        std::size_t reports;
    };
    // Three failures: gathering after the first prompt gives 1 prompt and 2 gathered lines;
    // refusing gives 3 prompts; with no prompt installed the window reports all 3 through the
    // usual report.
    for (const Case c : {Case{"gather the rest", true, true, 1, 2, 0}, Case{"box by box", true, false, 3, 0, 0},
             Case{"no prompt", false, false, 0, 0, 3}}) {
        SCOPED_TRACE(c.what);
        mReports.clear();
        frmMain& w = start(archive);
        // Each case writes to its own folder, named after the case with spaces turned into dashes.
        const QString out = scratchPath(QStringLiteral("out-%1").arg(QLatin1String(c.what)).replace(u' ', u'-'));
        w.setDestinationPrompt([&](QString& destination) {
            destination = out + u'/';
            return true;
        });
        int prompts = 0;
        QStringList gathered;
        if (c.installPrompt) {
            // The prompt is called with the error title and text; its answer decides whether the
            // rest of the run's failures are gathered.
            w.setRunFailurePrompt([&](const QString& title, const QString& text) {
                ++prompts;
                EXPECT_EQ(title, "Application Error");
                EXPECT_TRUE(text.startsWith("An error occurred while extracting a file.")) << text.toStdString();
                return c.gather;
            });
        }
        // Installed in every case; cases that do not gather expect it to receive nothing.
        w.setGatheredFailuresView([&](const QStringList& lines) { gathered = lines; });
        w.mnuExtAll_Click();
        EXPECT_EQ(prompts, c.prompts);
        EXPECT_EQ(gathered.size(), c.gathered);
        for (const QString& line : gathered) {
            const QStringList fields = line.split(u'\t');
            ASSERT_EQ(fields.size(), 3) << line.toStdString();
            EXPECT_TRUE(fields[0].startsWith("..\\")) << line.toStdString();
            // Each gathered line is tab-separated: the entry name, the error number the test
            // expects, and a description that repeats the name.
            EXPECT_EQ(fields[1], "52");
            EXPECT_TRUE(fields[2].contains(fields[0])) << line.toStdString();
        }
        EXPECT_EQ(mReports.size(), c.reports);
        EXPECT_TRUE(QFile::exists(out + "/good.txt"));
        // After the run the report is the window's usual one again.
        mReports.clear();
        // Opening a missing file afterwards must report once, showing the run's prompt and
        // gathering no longer apply.
        w.OpenFile(scratchPath("missing.big"));
        EXPECT_EQ(mReports.size(), 1u);
    }
}

// With no archive the grid is empty; a click still sets mRowSelected, yet neither command asks for
// a destination or visits anything.
TEST_F(CommandsTest, ExtractionCommandsDoNothingOnAnEmptyList)
{
    frmMain& w = startCounting(QString());
    // Clicks near the top-left corner of the empty viewport, where no cell lies.
    QTest::mouseClick(Controls(w).Grid1->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(w.mRowSelected());
    w.mnuExtract_Click();
    w.mnuExtAll_Click();
    EXPECT_EQ(mPrompts, 0);
    EXPECT_TRUE(mVisits.empty());
}

// No hooks replaced: the real destination dialog and engine write a plain, a compressed and a
// binary entry, with backslash paths becoming folders.
TEST_F(CommandsTest, ExtractAllWritesEveryEntryWithTheRealDialogAndEngine)
{
    const QByteArray text = QByteArray("line of text to compress\n").repeated(40);
    const QString archive = writeArchive("real.big",
        {{.name = "top.txt", .data = "top"}, {.name = "deep\\er\\packed.txt", .data = text, .compress = true},
            {.name = "deep\\plain.bin", .data = QByteArray(300, '\x07')}});
    const QString out = mDir.filePath("out");
    ASSERT_TRUE(QDir().mkpath(out));
    frmMain& w = start(archive);
    // The dialog exists before the command runs, so the timer can compare it with the active modal
    // widget.
    frmExtractDir* dialog = w.mDestDialog();
    ASSERT_NE(dialog, nullptr);
    // Queued before the command so it fires inside the dialog's modal loop; it sets the folder in
    // native form and accepts.
    QTimer::singleShot(0, [&] {
        ASSERT_EQ(QApplication::activeModalWidget(), dialog);
        ASSERT_TRUE(dialog->Folders->setPath(QDir::toNativeSeparators(out)));
        dialog->cmdOK->click();
    });
    w.mnuExtAll_Click();
    EXPECT_TRUE(mReports.empty());
    const struct {
        const char* file;
        QByteArray content;
    } expected[] = {{"top.txt", "top"}, {"deep/er/packed.txt", text}, {"deep/plain.bin", QByteArray(300, '\x07')}};
    for (const auto& e : expected) {
        QFile f(out + "/" + e.file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << e.file;
        EXPECT_EQ(f.readAll(), e.content) << e.file;
    }
}

// The list shows files at the top before folders, but as with the tool the
// lower ID has a path that is one entry's file and another's folder, and the
// other entry is reported; only the rows extracted count.
TEST_F(CommandsTest, APathThatIsOneEntrysFileAndAnothersFolderGoesToTheLowerId)
{
    // A missing or unreadable file reads as "<missing>", which no expected content equals.
    const auto bytesOf = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    // Entry 0 uses x as a folder and entry 1 is the file x; entry 2 is the file a and entry 3 sits
    // under the folder a. The lower ID wins each clash.
    const QString archive = writeArchive("clash.big",
        {{.name = "x\\y.txt", .data = "below x"}, {.name = "x", .data = "file x"}, {.name = "a", .data = "file a"},
            {.name = "a\\b.txt", .data = "below a"}});
    const QString out = mDir.filePath("out");
    frmMain& w = start(archive);
    w.setDestinationPrompt([&](QString& destination) {
        destination = out + u'/';
        return true;
    });
    w.mnuExtAll_Click();
    EXPECT_EQ(bytesOf(out + "/x/y.txt"), "below x");
    EXPECT_EQ(bytesOf(out + "/a"), "file a");
    EXPECT_FALSE(QFileInfo(out + "/a").isDir());
    // One report per skipped entry, each naming both entries and carrying "Error Number: 58" in
    // its text.
    ASSERT_EQ(mReports.size(), 2u);
    const QString expected[] = {
        QStringLiteral("\"x\" (entry 1): skipped, entry 0 (\"x\\y.txt\") has it as a folder."),
        QStringLiteral("\"a\\b.txt\" (entry 3): skipped, entry 2 has its folder \"a\" as a file."),
    };
    for (const QString& text : expected) {
        const bool reported = std::any_of(mReports.begin(), mReports.end(), [&](const Report& r) {
            return r.text.contains(text) && r.text.contains(QStringLiteral("Error Number: 58"));
        });
        EXPECT_TRUE(reported) << text.toStdString();
    }

    // Of a selection of one row, that entry is written.
    mReports.clear();
    QDir(out).removeRecursively();
    // Grid rows start at 1; the full name is the Path column (6) followed by the Name column (0).
    for (int row = 1; row < Controls(w).Grid1->Rows(); ++row) {
        if (Controls(w).Grid1->TextMatrix(row, 6) + Controls(w).Grid1->TextMatrix(row, 0) == "a\\b.txt")
            clickCell(w, row);
    }
    w.mnuExtract_Click();
    EXPECT_TRUE(mReports.empty());
    EXPECT_EQ(bytesOf(out + "/a/b.txt"), "below a");
}

// Names like "d0\f100000.dat" for i = 0 of 100000: seventeen folders, numbers counting down, so
// the listing has to sort every entry.
QString manyEntryArchive(const QString& path, int count)
{
    std::vector<TestEntry> entries;
    entries.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        entries.push_back({.name = QString("d%1\\f%2.dat").arg(i % 17).arg(count - i), .data = "x"});
    EXPECT_TRUE(testsupport::WriteBigArchive(path, entries));
    return path;
}

// Reading this many entries makes the window handle events during the listing, so timers can act
// while it is still working.
class DuringWorkTest : public CommandsTest {
protected:
    // Enough that reading the entries serves the window more than once.
    static constexpr int kEntries = 100000;
};

// Every command chosen while a listing reads entries is refused: no dialog, prompt or visit, no
// new archive, and the listing finishes in full.
TEST_F(DuringWorkTest, CommandsChosenDuringAListingAreRefused)
{
    const QString big = manyEntryArchive(scratchPath("many.big"), kEntries);
    const QString other = sixEntryArchive();
    bool ranDuringListing = false;
    const cBig* readerSeen = nullptr;
    int folderAsked = 0;
    // Queued before start(), so it runs on the first pass of events, which the listing itself
    // serves.
    QTimer::singleShot(0, [&] {
        frmMain* w = gMainForm;
        ASSERT_NE(w, nullptr);
        // Checked later; if the timer ran after the listing, the refusals below would prove
        // nothing.
        ranDuringListing = w->working();
        readerSeen = gBig.get();
        installCounters(*w);
        Controls(*w).mnuOpen->trigger();
        Controls(*w).mnuExtAll->trigger();
        w->Grid1_Click();
        Controls(*w).mnuExtract->trigger();
        w->setFolderDialogRunner([&](QWidget*, const QString&) {
            ++folderAsked;
            return QString();
        });
        Controls(*w).mnuNewArchive->trigger();
        // Opening another archive during the listing must keep the same gBig reader.
        w->OpenFile(other);
        EXPECT_EQ(gBig.get(), readerSeen);
        // Panel 3 stays Red while the listing runs.
        EXPECT_EQ(Controls(*w).sbStatus->panelPicture(3), "Red");
    });
    frmMain& w = start(big);
    ASSERT_TRUE(ranDuringListing);
    EXPECT_TRUE(mDialogs.empty());
    EXPECT_EQ(folderAsked, 0);
    EXPECT_EQ(mPrompts, 0);
    EXPECT_TRUE(mVisits.empty());
    EXPECT_EQ(readerSeen, gBig.get());
    // One row per entry plus row 0; the refused OpenFile did not replace the listing.
    EXPECT_EQ(Controls(w).Grid1->Rows(), kEntries + 1);
    EXPECT_EQ(w.windowTitle(), "Pelkora - " + big);
    const QStringList keys = column(7);
    // Column 7 holds the sort keys, which must end up in order despite the commands sent in the
    // middle.
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_TRUE(mReports.empty());
    EXPECT_FALSE(w.working());
}

// Closing the window mid-listing stops reading between entries and exits once, without reporting
// an error.
TEST_F(DuringWorkTest, ClosingDuringAListingEndsItBetweenEntries)
{
    const QString big = manyEntryArchive(scratchPath("many.big"), kEntries);
    // Closed once entries are being read, so the listing is cut in its middle.
    QTimer closer;
    // Polls at every event pass until the bar has moved, so the close lands after entries have
    // started being read.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (gMainForm && Controls(*gMainForm).pbBar->value() > 0) {
            closer.stop();
            gMainForm->close();
        }
    });
    closer.start(0);
    frmMain& w = start(big);
    EXPECT_EQ(mExits, 1);
    EXPECT_EQ(gMainForm, nullptr);
    EXPECT_FALSE(w.isVisible());
    // More than row 0 and fewer than all rows shows the listing stopped part way.
    EXPECT_GT(Controls(w).Grid1->Rows(), 1);
    EXPECT_LT(Controls(w).Grid1->Rows(), kEntries + 1);
    EXPECT_TRUE(mReports.empty());
    EXPECT_FALSE(w.working());
}

// Esc stops a listing or a run between entries; the window stays open and
// ready, and the next piece of work runs in full.
TEST_F(DuringWorkTest, EscStopsAListingOrARunBetweenEntries)
{
    // Esc stops a listing part way and then a run after one visit; the window stays open and the
    // next run visits all six.
    const QString big = manyEntryArchive(scratchPath("many.big"), kEntries);
    QTimer presser;
    // Same polling as the close test: Esc is sent only once the bar shows entries being read.
    QObject::connect(&presser, &QTimer::timeout, [&] {
        if (gMainForm && Controls(*gMainForm).pbBar->value() > 0) {
            presser.stop();
            QTest::keyClick(gMainForm, Qt::Key_Escape);
        }
    });
    presser.start(0);
    frmMain& w = start(big);
    EXPECT_GT(Controls(w).Grid1->Rows(), 1);
    EXPECT_LT(Controls(w).Grid1->Rows(), kEntries + 1);
    // After stopping, painting is back on and the window stays open and idle.
    EXPECT_TRUE(Controls(w).Grid1->painting());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(mExits, 0);
    EXPECT_FALSE(w.working());

    w.OpenFile(sixEntryArchive());
    installCounters(w);
    bool drawableDuringRun = false;
    mDuringVisit = [&](frmMain& window) {
        // Painting is off for speed, yet the list still draws when uncovered.
        drawableDuringRun = !Controls(window).Grid1->painting() && Controls(window).Grid1->updatesEnabled();
        // Esc during the first visit stops the run before the second entry.
        QTest::keyClick(&window, Qt::Key_Escape);
    };
    w.mnuExtAll_Click();
    EXPECT_TRUE(drawableDuringRun);
    // One visit, then the bar is hidden and painting restored.
    EXPECT_EQ(mVisits.size(), 1u);
    EXPECT_FALSE(Controls(w).pbBar->isVisible());
    EXPECT_TRUE(Controls(w).Grid1->painting());

    mDuringVisit = nullptr;
    mVisits.clear();
    // With mDuringVisit cleared, the run visits every one of the six entries.
    w.mnuExtAll_Click();
    EXPECT_EQ(mVisits.size(), 6u);
}

// Commands chosen inside a run are refused, and closing the window at the second visit ends the
// run there.
TEST_F(DuringWorkTest, CommandsDuringARunAreRefusedAndClosingEndsIt)
{
    frmMain& w = startCounting(sixEntryArchive());
    // Fires three commands at every visit; none may add a dialog or prompt to those of the running
    // command.
    mDuringVisit = [this](frmMain& window) {
        Controls(window).mnuOpen->trigger();
        Controls(window).mnuExtAll->trigger();
        Controls(window).mnuExtract->trigger();
        // mVisits already counts the current entry, so this closes during the second visit.
        if (mVisits.size() == 2)
            window.close();
    };
    w.mnuExtAll_Click();
    EXPECT_EQ(mVisits.size(), 2u);
    // The single prompt is the one Extract all asked before it started.
    EXPECT_EQ(mPrompts, 1);
    EXPECT_TRUE(mDialogs.empty());
    EXPECT_EQ(mExits, 1);
    EXPECT_FALSE(Controls(w).pbBar->isVisible());
}

} // namespace

// An archive whose names promise far more than any disk holds (a thousand
// names of 2 GB each on one byte of data): before anything is written the
// user is asked, and only a yes starts the run.
TEST_F(CommandsTest, ARunBeyondTheFreeSpaceIsAskedAboutFirst)
{
    // A thousand entries with one byte of data each, each claiming INT32_MAX bytes unpacked.
    std::vector<testsupport::TestEntry> bomb;
    for (int i = 0; i < 1000; ++i)
        bomb.push_back({.name = QStringLiteral("copy%1.bin").arg(i), .data = "x", .uncompressedSize = INT32_MAX});
    const QString archive = scratchPath("bomb.big");
    ASSERT_TRUE(testsupport::WriteBigArchive(archive, bomb));
    // The counting prompt hands this folder to the run, and the question must name it in native
    // form.
    mDestination = scratchPath("dest");

    // The question is asked in both cases; a no visits nothing and a yes visits all 1000 entries.
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer ? "extract anyway" : "cancelled");
        mVisits.clear();
        frmMain& w = startCounting(archive);
        QStringList questions;
        w.setSpaceQuestion([&](const QString& text) {
            questions << text;
            return answer;
        });
        Controls(w).mnuExtAll->trigger();
        ASSERT_EQ(questions.size(), 1);
        EXPECT_TRUE(questions[0].contains("2147483647000 bytes")) << questions[0].toStdString();
        EXPECT_TRUE(questions[0].contains(QDir::toNativeSeparators(mDestination))) << questions[0].toStdString();
        EXPECT_EQ(mVisits.size(), answer ? bomb.size() : 0u);
    }

    // A selection that fits is not asked about.
    mVisits.clear();
    frmMain& w = startCounting(sixEntryArchive());
    int asked = 0;
    // Counts the question and answers no; the six small entries fit, so it is never asked and the
    // run goes ahead.
    w.setSpaceQuestion([&](const QString&) { return ++asked, false; });
    Controls(w).mnuExtAll->trigger();
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(mVisits.empty());
}

namespace {

// Finds a status-bar button by object name; returns null if the window has none with that name.
QToolButton* statusButton(const frmMain& w, const char* name)
{
    return w.findChild<QToolButton*>(QString::fromLatin1(name));
}

// After a run the first panel says how many files went where, failures
// apart, beside a button that opens that folder; the next listing clears it.
TEST_F(CommandsTest, ARunEndsWithWhatItWroteAndTheFolderToOpen)
{
    // broken.bin is the one entry this test expects to fail, giving one report and "1 failed" in
    // the summary.
    const QString big = writeArchive("mixed.big",
        {{.name = "a.txt", .data = "a"}, {.name = "dir\\b.txt", .data = "b"},
            {.name = "broken.bin", .data = "xyz", .packedSize = 0x7fff0000}, {.name = "c.txt", .data = "c"}});
    frmMain& w = start(big);
    QString out = scratchPath("all");
    w.setDestinationPrompt([&](QString& destination) {
        destination = out + u'/';
        return true;
    });
    std::vector<QUrl> opened;
    w.setUrlOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    QToolButton* openFolder = statusButton(w, "cmdOpenFolder");
    ASSERT_NE(openFolder, nullptr);
    EXPECT_FALSE(openFolder->isVisible());

    w.mnuExtAll_Click();
    // One report for the one failing entry; the other files are written, the sub folder included.
    EXPECT_EQ(mReports.size(), 1u);
    EXPECT_TRUE(QFileInfo(out + "/dir/b.txt").isFile());
    // The summary counts the files written, names the folder in native form, and adds failures
    // only when there were some.
    EXPECT_EQ(Controls(w).sbStatus->panelText(1), "3 files written to " + QDir::toNativeSeparators(out) + "; 1 failed");
    ASSERT_TRUE(openFolder->isVisible());
    // The panel's geometry is moved by the status bar's position into window coordinates, where
    // the button's geometry is given.
    EXPECT_LE(openFolder->geometry().right(),
        Controls(w).sbStatus->panelWidget(1)->geometry().translated(Controls(w).sbStatus->pos()).right());
    // Clicking the button hands the URL of the run's folder to the opener hook.
    QTest::mouseClick(openFolder, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(out));

    // One file, said as one.
    out = scratchPath("one");
    const int row = column(0).indexOf("c.txt") + 1;
    ASSERT_GT(row, 0);
    clickCell(w, row);
    w.mnuExtract_Click();
    // A single file is said as "1 file", and with no failures the summary has no failure part.
    EXPECT_EQ(Controls(w).sbStatus->panelText(1), "1 file written to " + QDir::toNativeSeparators(out));

    w.OpenFile(big);
    // Opening an archive clears the summary and hides the folder button.
    EXPECT_EQ(Controls(w).sbStatus->panelText(1), "");
    EXPECT_FALSE(openFolder->isVisible());
}

// While a run goes on the bar counts the entries and Stop stands beside it;
// Stop ends the run between entries and the panel says how far it got.
TEST_F(CommandsTest, StopBesideTheCountingBarEndsARun)
{
    // During a run the bar shows "k / n" with Stop to its right; Stop ends the run between entries
    // and the summary says how far it got.
    frmMain& w = startCounting(sixEntryArchive());
    QToolButton* stop = statusButton(w, "cmdStop");
    ASSERT_NE(stop, nullptr);
    EXPECT_FALSE(stop->isVisible());
    QStringList counts;
    bool besideTheBar = true;
    // Records the bar text and checks the layout at every visit: Stop visible, right of the bar,
    // and left of panel 2.
    mDuringVisit = [&](frmMain& window) {
        const QProgressBar* bar = Controls(window).pbBar;
        counts << bar->text();
        besideTheBar = besideTheBar && stop->isVisible() && bar->isTextVisible()
            && stop->geometry().left() > bar->geometry().right()
            && stop->geometry().right() < Controls(window).sbStatus->panelWidget(2)->mapTo(&window, QPoint()).x();
        // Stop is clicked during the second visit, so two entries are written out of six.
        if (mVisits.size() == 2)
            QTest::mouseClick(stop, Qt::LeftButton);
    };
    w.mnuExtAll_Click();
    EXPECT_EQ(mVisits.size(), 2u);
    // The count starts at 1 for the first entry, unlike the bar value in the extraction-scale
    // test.
    EXPECT_EQ(counts, QStringList({"1 / 6", "2 / 6"}));
    EXPECT_TRUE(besideTheBar);
    EXPECT_FALSE(stop->isVisible());
    EXPECT_EQ(Controls(w).sbStatus->panelText(1), "Stopped: 2 of 6 written");
    // A stopped run still offers its folder, since some files were written.
    EXPECT_TRUE(statusButton(w, "cmdOpenFolder")->isVisible());

    // Selected rows are counted from one as well, and a run left alone
    // says where its files went.
    counts.clear();
    mVisits.clear();
    mDuringVisit = [&](frmMain& window) { counts << Controls(window).pbBar->text(); };
    clickCell(w, 2);
    clickCell(w, 4, Qt::ShiftModifier);
    w.mnuExtract_Click();
    EXPECT_EQ(counts, QStringList({"1 / 3", "2 / 3", "3 / 3"}));
    // Rows 2 to 4 count from "1 / 3"; the summary names "/dest", mDestination without its trailing
    // slash.
    EXPECT_EQ(Controls(w).sbStatus->panelText(1), "3 files written to " + QDir::toNativeSeparators("/dest"));
}

// A resize during a run takes the bar and Stop along with panel 1.
TEST_F(CommandsTest, TheBarFollowsAResizeDuringARun)
{
    // Resizing the window in the middle of a run must lay the bar and Stop out again inside panel
    // 1.
    frmMain& w = startCounting(sixEntryArchive());
    w.resize(700, 450);
    QRect bar, stop, panel;
    mDuringVisit = [&](frmMain& window) {
        if (mVisits.size() != 3)
            return;
        // Done at the third visit, while the bar and Stop are shown, and measured right after.
        window.resize(900, 450);
        bar = Controls(window).pbBar->geometry();
        stop = statusButton(window, "cmdStop")->geometry();
        panel = Controls(window).sbStatus->panelWidget(1)->geometry().translated(Controls(window).sbStatus->pos());
    };
    w.mnuExtAll_Click();
    ASSERT_EQ(w.width(), 900);
    EXPECT_EQ(bar.left(), panel.left());
    // The bar fills panel 1 less a 10-twip margin, Stop's width and 10 more pixels; panelWidth is
    // in twips, so it is converted first.
    EXPECT_GT(bar.width(), TwipsToPixels(Controls(w).sbStatus->panelWidth(1) - 10) - stop.width() - 10);
    EXPECT_GT(stop.left(), bar.right());
    EXPECT_LE(stop.right(), panel.right());
}

} // namespace

// The list of gathered failures opens wide enough to read each line whole,
// its description included (a long entry name makes the longest line).
TEST_F(CommandsTest, TheGatheredFailuresOpenWideEnoughForTheirLines)
{
    // Both refused, so whichever fails first, the gathered one is long.
    const QString longName = "..\\" + QString(90, u'n');
    // Both long names start with "..\\" and are expected to fail; the first prompts, and the
    // second is the only gathered line.
    const QString archive = writeArchive("refused-long.big",
        {{.name = longName + "1.txt", .data = "x"}, {.name = longName + "2.txt", .data = "x"},
            {.name = "good.txt", .data = "g"}});
    frmMain& w = start(archive);
    const QString out = scratchPath("out-long");
    w.setDestinationPrompt([&](QString& destination) {
        destination = out + u'/';
        return true;
    });
    // Always answers gather, so the list dialog opens once the run ends.
    w.setRunFailurePrompt([](const QString&, const QString&) { return true; });
    int seen = 0;
    QTimer poll;
    // The list dialog opens inside mnuExtAll_Click, so a 20 ms repeating timer finds it, checks it
    // and accepts it.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(top);
            if (!dialog || dialog->objectName() != "dlgRunFailures" || !dialog->isVisible())
                continue;
            ++seen;
            auto* text = dialog->findChild<QPlainTextEdit*>();
            ASSERT_NE(text, nullptr);
            const QStringList lines = text->toPlainText().split(u'\n');
            // The prompted failure is not in the list; only the second is.
            ASSERT_EQ(lines.size(), 1);
            EXPECT_TRUE(lines[0].startsWith(longName)) << lines[0].toStdString();
            // Every character of the line lies within the view, without
            // scrolling sideways, where the screen is wide enough; else the
            // dialog takes the screen's width.
            const int screenWidth = dialog->screen()->availableGeometry().width();
            const int needed = text->fontMetrics().horizontalAdvance(lines[0]);
            // Where the line plus 100 pixels fits within the screen less 40, no sideways scrolling
            // is allowed; otherwise the dialog must be exactly the screen width less 40.
            if (needed + 100 < screenWidth - 40)
                EXPECT_EQ(text->horizontalScrollBar()->maximum(), 0);
            else
                EXPECT_EQ(dialog->width(), screenWidth - 40);
            // Either way the dialog is wider than the line, or than the screen less 100 when the
            // line is longer.
            EXPECT_GT(dialog->width(), std::min(needed, screenWidth - 100));
            EXPECT_LE(dialog->frameGeometry().width(), screenWidth);
            dialog->accept();
        }
    });
    poll.start(20);
    w.mnuExtAll_Click();
    EXPECT_EQ(seen, 1);
}

// A listing leaves Row and RowSel around every row it sorted, but the list
// shows none selected until the user selects; a filter text does not show
// them either. The first click selects its row alone.
TEST_F(CommandsTest, AListingShowsNoRowSelectedUntilTheUserSelects)
{
    // show() makes the grid lay out, so cells have places to click.
    frmMain& w = start(sixEntryArchive());
    w.show();
    FileGrid* grid = Controls(w).Grid1;
    // After sorting six entries the listing leaves Row at 1 and RowSel at 6, yet the selection
    // model holds no rows.
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_EQ(grid->RowSel(), 6);
    EXPECT_TRUE(grid->selectionModel()->selectedRows().isEmpty());
    // Typing a filter must not turn that range into a visible selection either.
    w.findChild<QLineEdit*>("txtFilter")->setText("txt");
    EXPECT_TRUE(grid->selectionModel()->selectedRows().isEmpty());
    w.findChild<QLineEdit*>("txtFilter")->clear();
    // The first click selects its own row only: grid row 3 is model row 2, and Row and RowSel both
    // become 3.
    clickCell(w, 3);
    ASSERT_EQ(grid->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(grid->selectionModel()->selectedRows()[0].row(), 2);
    EXPECT_EQ(grid->Row(), 3);
    EXPECT_EQ(grid->RowSel(), 3);
}
