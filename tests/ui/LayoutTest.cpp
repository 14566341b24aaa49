// The window's layout: start size, resize steps, the progress bar's place.
#include "UiFixture.h"

#include "ui/StatusBar.h"
#include "ui/Twips.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QToolBar>

using namespace pelkora;
using namespace pelkora::uitest;

namespace {

class LayoutTest : public UiFixture {
protected:
    // Grid1's top left in twips, measured from the client area below the menu bar.
    static QPoint gridPlace(frmMain& w)
    {
        const QPoint inWindow = Controls(w).Grid1->mapTo(&w, QPoint(0, 0));
        return {PixelsToTwips(inWindow.x()), PixelsToTwips(inWindow.y() - w.menuBar()->height())};
    }
};

TEST_F(LayoutTest, StartsAtItsDesignedSizeCentred)
{
    frmMain& w = start();
    // The designed width, or wider to show every column, within the screen.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(w.width(),
        std::min(std::max(TwipsToPixels(9600), w.widthShowingColumns()),
            area.width() - (w.frameGeometry().width() - w.width())));
    EXPECT_EQ(w.height() - w.menuBar()->height(), TwipsToPixels(6000));
    EXPECT_EQ(Controls(w).tbBar->height(), TwipsToPixels(420));
    EXPECT_EQ(Controls(w).tbBar->y(), w.menuBar()->height());
    EXPECT_EQ(Controls(w).sbStatus->height(), TwipsToPixels(300));
    EXPECT_EQ(Controls(w).sbStatus->geometry().bottom(), w.height() - 1);
    EXPECT_EQ(gridPlace(w), QPoint(15, 465));
    EXPECT_EQ(Controls(w).sbStatus->panelWidth(2), 300);
    EXPECT_EQ(Controls(w).sbStatus->panelWidth(3), 300);
    const QPoint centre = w.frameGeometry().center();
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    EXPECT_LE((centre - screenCentre).manhattanLength(), 1);
    EXPECT_EQ(Controls(w).pbBar->height(), TwipsToPixels(240));
    EXPECT_EQ(Controls(w).pbBar->minimum(), 0);
    EXPECT_EQ(Controls(w).pbBar->maximum(), 100);
}

TEST_F(LayoutTest, ResizingFollowsTheLayoutStepsAndSkipsNegativeSizes)
{
    frmMain& w = start(writeArchive("a.big", {{.name = "a.txt", .data = "a"}}));
    w.SetupProgress(5);
    Controls(w).pbBar->show();
    const struct {
        int width;
        int height; // pixels
    } sizes[] = {{800, 600}, {1200, 300}, {400, 900}, {300, 60}, {8, 500}, {5, 5}, {700, 500}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(testing::Message() << s.width << "x" << s.height);
        const QSize gridBefore = Controls(w).Grid1->size();
        const int panelBefore = Controls(w).sbStatus->panelWidth(1);
        w.resize(s.width, s.height);
        ASSERT_EQ(w.size(), QSize(s.width, s.height));
        const int width = PixelsToTwips(w.frameGeometry().width());
        const int height = PixelsToTwips(w.frameGeometry().height());
        const int gridWidth = width - 150;
        const int gridHeight = height - 465 - 300 - 420 - 275;
        const int panel1 = width - (300 + 300) - 450;
        EXPECT_EQ(Controls(w).Grid1->width(), gridWidth >= 0 ? TwipsToPixels(gridWidth) : gridBefore.width());
        EXPECT_EQ(Controls(w).Grid1->height(), gridHeight >= 0 ? TwipsToPixels(gridHeight) : gridBefore.height());
        EXPECT_EQ(Controls(w).sbStatus->panelWidth(1), panel1 >= 0 ? panel1 : panelBefore);
        EXPECT_EQ(gridPlace(w), QPoint(15, 465));
        // The bar shown over panel 1 follows it.
        const StatusBar* status = Controls(w).sbStatus;
        EXPECT_EQ(Controls(w).pbBar->geometry(),
            QRect(status->x() + TwipsToPixels(status->panelLeft(1)), status->y() + TwipsToPixels(50),
                TwipsToPixels(std::max(status->panelWidth(1) - 10, 0)), TwipsToPixels(240)));
        EXPECT_EQ(Controls(w).Grid1->ColWidth(6), 6000);
    }
}

TEST_F(LayoutTest, SetupProgressLaysTheBarOverTheFirstPanel)
{
    frmMain& w = start();
    for (const auto& [windowWidth, n] : {std::pair{640, 1}, std::pair{900, 7}, std::pair{500, 100000}}) {
        SCOPED_TRACE(n);
        w.resize(windowWidth, 450);
        w.SetupProgress(n);
        EXPECT_EQ(Controls(w).pbBar->x(),
            Controls(w).sbStatus->x() + TwipsToPixels(Controls(w).sbStatus->panelLeft(1)));
        EXPECT_EQ(Controls(w).pbBar->y(), Controls(w).sbStatus->y() + TwipsToPixels(50));
        EXPECT_EQ(Controls(w).pbBar->width(), TwipsToPixels(Controls(w).sbStatus->panelWidth(1) - 10));
        EXPECT_EQ(Controls(w).pbBar->height(), TwipsToPixels(240));
        EXPECT_EQ(Controls(w).pbBar->minimum(), 0);
        EXPECT_EQ(Controls(w).pbBar->maximum(), n);
        EXPECT_FALSE(Controls(w).pbBar->isVisible()); // its callers show it
        // In front of the status bar, inside panel 1.
        EXPECT_TRUE(Controls(w)
                        .sbStatus->panelWidget(1)
                        ->geometry()
                        .translated(Controls(w).sbStatus->pos())
                        .contains(Controls(w).pbBar->geometry()));
    }
}

TEST_F(LayoutTest, BusyAndReadyStatesSwitchTheLampsAndThePointer)
{
    frmMain& w = start();
    for (int round = 0; round < 2; ++round) {
        w.ShowBusy();
        EXPECT_EQ(Controls(w).sbStatus->panelPicture(2), "Gray");
        EXPECT_EQ(Controls(w).sbStatus->panelPicture(3), "Red");
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        EXPECT_TRUE(Controls(w).mnuOpen->isEnabled() && Controls(w).mnuExtract->isEnabled()
            && Controls(w).Grid1->isEnabled());
        w.ShowReady();
        EXPECT_EQ(Controls(w).sbStatus->panelPicture(2), "Green");
        EXPECT_EQ(Controls(w).sbStatus->panelPicture(3), "Gray");
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    EXPECT_EQ(Controls(w).sbStatus->panelWidget(2)->pixmap().toImage(), ImageList().picture("Green").toImage());
}

} // namespace

// Size, Packed and Ratio are numbers: right-aligned, header and cells alike.
TEST_F(LayoutTest, NumberColumnsAreRightAligned)
{
    frmMain& w = start(writeArchive("one.big", {{.name = "dir\\file.txt", .data = "12345"}}));
    const QAbstractItemModel* model = Controls(w).Grid1->model();
    for (int col = 0; col < 7; ++col) {
        SCOPED_TRACE(col);
        const Qt::Alignment expected = (col >= 3 && col <= 5 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        EXPECT_EQ(model->data(model->index(0, col), Qt::TextAlignmentRole).value<Qt::Alignment>(), expected);
        EXPECT_EQ(model->headerData(col, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>(), expected);
    }
}

// The columns are wide enough for the values they are made for, in the font
// the list really draws with.
TEST_F(LayoutTest, ValuesFitTheirColumnsInTheFontInUse)
{
    frmMain& w = start(writeArchive("wide.big",
        {
            {.name = "CREDITS", .data = "x", .timestamp = 1104494400}, // 31 Dec 2004 12:00:00
            {.name = "data\\big.bin", .data = "b", .timestamp = 970315200, .uncompressedSize = 33554432}, // 30 Sep 2000
        }));
    const QFontMetrics metrics = Controls(w).Grid1->fontMetrics();
    for (int row = 1; row < Controls(w).Grid1->Rows(); ++row) {
        for (int col = 1; col <= 5; ++col) {
            const QString text = Controls(w).Grid1->TextMatrix(row, col);
            SCOPED_TRACE(text.toStdString());
            EXPECT_LE(metrics.horizontalAdvance(text) + 6, Controls(w).Grid1->columnWidth(col)) << "column " << col;
        }
    }
    // The user can still make a column narrower than that.
    Controls(w).Grid1->horizontalHeader()->resizeSection(2, 40);
    EXPECT_EQ(Controls(w).Grid1->columnWidth(2), 40);
}

// A window larger than the screen (a 2x scale factor on a small screen)
// is shrunk to the free area, title bar on screen.
TEST_F(LayoutTest, AWindowLargerThanTheScreenIsShrunkOntoIt)
{
    frmMain& w = start();
    const QRect area = w.screen()->availableGeometry();
    w.resize(area.width() * 2, area.height() * 2);
    w.FitToScreen();
    EXPECT_LE(w.width(), area.width());
    EXPECT_LE(w.height(), area.height());
    EXPECT_TRUE(area.contains(w.frameGeometry().topLeft()));
    EXPECT_GT(Controls(w).Grid1->height(), 0);
}

namespace {

// The widest of a column's cells, every digit drawn as the widest digit.
int widestCell(frmMain& w, int col)
{
    QStringList texts{Controls(w).Grid1->TextMatrix(0, col)};
    for (int row = 1; row < Controls(w).Grid1->Rows(); ++row)
        texts << Controls(w).Grid1->TextMatrix(row, col);
    int widest = 0;
    const QFontMetrics metrics = Controls(w).Grid1->fontMetrics();
    for (QString text : texts) {
        for (QChar& c : text)
            if (c.isDigit()) {
                QChar wide = u'0';
                for (char16_t d = u'0'; d <= u'9'; ++d)
                    if (metrics.horizontalAdvance(QChar(d)) > metrics.horizontalAdvance(wide))
                        wide = QChar(d);
                c = wide;
            }
        widest = std::max(widest, metrics.horizontalAdvance(text));
    }
    return widest;
}

} // namespace

// Modified, Size, Packed and Ratio are as wide as their widest value (or
// header) and no wider, whatever the listing holds: 300 MB entries, only
// tiny ones, a packed size far above the unpacked one.
TEST_F(LayoutTest, NumberColumnsFitTheirWidestValue)
{
    using testsupport::TestEntry;
    const struct {
        const char* name;
        std::vector<TestEntry> entries;
    } cases[] = {
        {"huge",
            {{.name = "movies\\intro.bik",
                 .data = "x",
                 .timestamp = 1104494400,
                 .uncompressedSize = 300000000,
                 .packedSize = 299999999},
                {.name = "a.txt", .data = "a", .timestamp = 970315200}}},
        {"tiny", {{.name = "a.txt", .data = "a"}, {.name = "b.txt", .data = "bb", .timestamp = 86400 * 40}}},
        {"grown", {{.name = "g.bin", .data = "g", .uncompressedSize = 1, .packedSize = 2000000}}},
        {"empty entry", {{.name = "zero.dat", .data = ""}}},
    };
    frmMain& w = start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w.OpenFile(writeArchive(QString::fromLatin1(c.name) + ".big", c.entries));
        ASSERT_EQ(Controls(w).Grid1->Rows(), static_cast<int>(c.entries.size()) + 1);
        for (int col = 2; col <= 5; ++col) {
            SCOPED_TRACE(col);
            const int widest = widestCell(w, col);
            EXPECT_GE(Controls(w).Grid1->columnWidth(col), widest + 6);
            EXPECT_LE(Controls(w).Grid1->columnWidth(col), widest + 16);
        }
    }
}

// Path takes the room the other columns leave, never less than its own
// width, and follows the window; ColWidth still reads its own width.
TEST_F(LayoutTest, PathTakesTheRoomThatIsLeft)
{
    frmMain& w = start(writeArchive("p.big", {{.name = "dir\\file.txt", .data = "x"}}));
    FileGrid* grid = Controls(w).Grid1;
    const int own = std::lround(TwipsToPixels(6000) * grid->widthScale());
    for (const int width : {2400, 1800, 500}) {
        SCOPED_TRACE(width);
        w.resize(width, 500);
        int others = 0;
        for (int c = 0; c < 8; ++c)
            others += c == 6 ? 0 : grid->columnWidth(c);
        EXPECT_EQ(grid->columnWidth(6), std::max(own, grid->viewport()->width() - others));
        EXPECT_EQ(grid->ColWidth(6), 6000);
    }
    w.resize(2400, 500);
    // A column the user narrows leaves its room to Path.
    const int before = grid->columnWidth(6);
    grid->horizontalHeader()->resizeSection(0, grid->columnWidth(0) - 50);
    EXPECT_EQ(grid->columnWidth(6), before + 50);
}

// The window opens wide enough to show every column whole, or as wide as
// the screen allows.
TEST_F(LayoutTest, OpensShowingEveryColumnWhereTheScreenAllows)
{
    frmMain& w = start(writeArchive("big.big",
        {{.name = "movies\\intro.bik", .data = "x", .uncompressedSize = 300000000, .packedSize = 300000000}}));
    const QRect area = w.screen()->availableGeometry();
    FileGrid* grid = Controls(w).Grid1;
    const bool allShown = grid->columnsPixels() <= grid->viewport()->width();
    EXPECT_TRUE(allShown || w.frameGeometry().width() == area.width())
        << grid->columnsPixels() << " " << grid->viewport()->width() << " " << w.frameGeometry().width();
    EXPECT_GE(w.width(), TwipsToPixels(9600));
    EXPECT_TRUE(area.contains(w.frameGeometry()));
}
