// The window from the keyboard and through the accessibility tree: every
// control a screen reader reaches has a name and a description, Tab goes
// round the toolbar, the filter and the list, the context menu opens from
// the keyboard and Esc closes the preview.
#include "UiFixture.h"

#include "app/ListRow.h"
#include "ui/PreviewWindow.h"
#include "ui/frmExtractDir.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <functional>

using namespace pelkora;
using namespace pelkora::uitest;
using testsupport::TestEntry;

namespace {

// The parts of a window that are plumbing, not controls a user meets: a
// widget without a role of its own (the client area, a viewport), scroll
// bars, and the separators between buttons.
bool isPlumbing(QAccessibleInterface* node)
{
    switch (node->role()) {
    case QAccessible::Client:
    case QAccessible::ScrollBar:
    case QAccessible::Separator:
    case QAccessible::Grip:
        return true;
    default:
        return false;
    }
}

QString describe(QAccessibleInterface* node)
{
    const QObject* object = node->object();
    return QStringLiteral("%1 (%2, role %3)")
        .arg(object ? object->objectName() : QString(), object ? object->metaObject()->className() : "cell")
        .arg(static_cast<int>(node->role()));
}

// Walks the accessibility tree from `root`, visiting every interface of a
// widget (the cells of a table or tree are the table's own business).
void walk(QAccessibleInterface* root, const std::function<void(QAccessibleInterface*)>& visit)
{
    if (!root || !root->isValid())
        return;
    if (root->object() && root->object()->isWidgetType())
        visit(root);
    if (root->tableInterface() || root->role() == QAccessible::Tree)
        return;
    for (int i = 0; i < root->childCount(); ++i)
        walk(root->child(i), visit);
}

// The controls under `window` that a screen reader reaches without a name,
// and those without a description.
QStringList unnamedControls(QWidget& window, QStringList* undescribed = nullptr)
{
    QStringList unnamed;
    walk(QAccessible::queryAccessibleInterface(&window), [&](QAccessibleInterface* node) {
        if (isPlumbing(node) || node->object() == &window)
            return;
        if (node->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << describe(node);
        if (undescribed && node->text(QAccessible::Description).trimmed().isEmpty())
            *undescribed << describe(node);
    });
    return unnamed;
}

class AccessibilityTest : public UiFixture {
protected:
    frmMain& startListed()
    {
        frmMain& w = start(writeArchive("three.big",
            {{.name = "readme.txt", .data = "read me"}, {.name = "data\\one.txt", .data = "one"},
                {.name = "data\\two.txt", .data = "two"}}));
        w.setUrlOpener([](const QUrl&) { return true; });
        w.show();
        QApplication::setActiveWindow(&w);
        pumpEvents();
        return w;
    }

    template <typename T> T* named(const char* name)
    {
        T* found = mWindow->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QWidget* toolButton(const char* actionName)
    {
        return Controls(*mWindow).tbBar->widgetForAction(named<QAction>(actionName));
    }
};

TEST_F(AccessibilityTest, EveryControlOfTheWindowHasANameAndADescription)
{
    frmMain& w = startListed();
    QStringList undescribed;
    EXPECT_EQ(unnamedControls(w, &undescribed), QStringList());
    // Controls whose purpose a name alone does not tell carry a description.
    const QStringList mustDescribe = {"Grid1", "txtFilter", "tbBar", "pbBar", "cmdStop", "cmdOpenFolder"};
    for (const QString& text : undescribed)
        for (const QString& name : mustDescribe)
            EXPECT_FALSE(text.startsWith(name + " ")) << text.toStdString();
    for (const char* action : {"tbOpen", "tbExtract", "tbExtractall"}) {
        QWidget* button = toolButton(action);
        ASSERT_NE(button, nullptr) << action;
        EXPECT_FALSE(button->accessibleName().isEmpty()) << action;
        EXPECT_EQ(button->accessibleDescription(), named<QAction>(action)->toolTip()) << action;
    }
    // The lamps say which they are and what they show now.
    StatusBar* status = Controls(w).sbStatus;
    EXPECT_EQ(status->panelWidget(2)->accessibleName(), "Ready lamp");
    EXPECT_EQ(status->panelWidget(3)->accessibleName(), "Busy lamp");
    EXPECT_TRUE(status->panelWidget(2)->accessibleDescription().startsWith("Green"));
    w.ShowBusy();
    EXPECT_TRUE(status->panelWidget(2)->accessibleDescription().startsWith("Grey"));
    EXPECT_TRUE(status->panelWidget(3)->accessibleDescription().startsWith("Red"));
    w.ShowReady();
}

TEST_F(AccessibilityTest, TheDialogAndThePreviewNameTheirControls)
{
    frmMain& w = startListed();
    frmExtractDir* dialog = w.mDestDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->show();
    pumpEvents();
    QStringList undescribed;
    EXPECT_EQ(unnamedControls(*dialog, &undescribed), QStringList());
    for (const QWidget* control : std::initializer_list<const QWidget*>{dialog->Drives, dialog->Folders})
        EXPECT_FALSE(control->accessibleDescription().isEmpty()) << control->objectName().toStdString();
    dialog->hide();

    Controls(w).Grid1->setRow(2);
    named<QAction>("actPreview")->trigger();
    auto* preview = w.findChild<PreviewWindow*>(QStringLiteral("frmPreview"));
    ASSERT_NE(preview, nullptr);
    pumpEvents();
    EXPECT_EQ(unnamedControls(*preview), QStringList());
}

// The walk itself: a control without a name is found.
TEST_F(AccessibilityTest, TheWalkFindsAControlWithoutAName)
{
    frmMain& w = startListed();
    auto* nameless = new QToolButton(Controls(w).tbBar);
    nameless->setObjectName(QStringLiteral("nameless"));
    nameless->show();
    const QStringList unnamed = unnamedControls(w);
    ASSERT_EQ(unnamed.size(), 1);
    EXPECT_TRUE(unnamed[0].startsWith("nameless ")) << unnamed[0].toStdString();
    delete nameless;
}

TEST_F(AccessibilityTest, TheSortColumnIsNotOfferedToScreenReaders)
{
    frmMain& w = startListed();
    FileGrid* grid = Controls(w).Grid1;
    // The grid keeps its eight columns and the sort key's cells.
    EXPECT_EQ(grid->Cols(), 8);
    EXPECT_FALSE(grid->TextMatrix(1, ColSort).isEmpty());
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(grid);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->tableInterface(), nullptr);
    EXPECT_EQ(list->tableInterface()->columnCount(), 7);
    QStringList headers;
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface* child = list->child(i);
        ASSERT_NE(child, nullptr);
        EXPECT_NE(child->text(QAccessible::Name), "Sort");
        if (child->role() == QAccessible::ColumnHeader)
            headers << child->text(QAccessible::Name);
    }
    EXPECT_EQ(headers, QStringList({"Name", "Type", "Modified", "Size", "Packed", "Ratio", "Path"}));
    EXPECT_EQ(grid->model()->columnCount(), 7);
}

TEST_F(AccessibilityTest, TabGoesRoundTheToolbarTheFilterAndTheList)
{
    frmMain& w = startListed();
    FileGrid* grid = Controls(w).Grid1;
    auto* filter = named<QLineEdit>("txtFilter");
    const std::vector<QWidget*> round = {
        toolButton("tbOpen"), toolButton("tbExtract"), toolButton("tbExtractall"), filter, grid, toolButton("tbOpen")};
    round.front()->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), round.front());
    for (std::size_t i = 1; i < round.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), round[i])
            << "step " << i << ": " << QApplication::focusWidget()->objectName().toStdString();
    }
    // Tab leaves the list wherever its current cell is; Shift+Tab goes back
    // to the filter.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), grid);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), filter);
}

TEST_F(AccessibilityTest, TheKeyboardOpensTheContextMenuAndEscClosesThePreview)
{
    frmMain& w = startListed();
    FileGrid* grid = Controls(w).Grid1;
    auto* menu = named<QMenu>("mnuList");
    ASSERT_NE(menu, nullptr);
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{Qt::Key_F10, Qt::ShiftModifier}, {Qt::Key_Menu, Qt::NoModifier}};
    for (const auto& [key, modifiers] : keys) {
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Down);
        QTest::keyClick(grid, key, modifiers);
        pumpEvents();
        EXPECT_TRUE(menu->isVisible()) << key;
        // At the current row, not at the pointer.
        const QRect row = grid->visualRect(grid->model()->index(grid->gridModel().viewRowOf(grid->RowSel()), 0));
        EXPECT_TRUE(QRect(grid->viewport()->mapToGlobal(row.topLeft()), row.size()).contains(menu->pos())) << key;
        menu->hide();
    }

    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Space);
    auto* preview = w.findChild<PreviewWindow*>(QStringLiteral("frmPreview"));
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(preview->isVisible());
    QApplication::setActiveWindow(preview);
    pumpEvents();
    QTest::keyClick(preview, Qt::Key_Escape);
    EXPECT_FALSE(preview->isVisible());
    // Esc in the window with nothing running changes nothing.
    EXPECT_TRUE(w.isVisible());
}

} // namespace
