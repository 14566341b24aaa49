// The windows on a screen that a scale factor of 2 makes small: the
// offscreen platform's 800x600 pixels are 400x300 to the program.
#include "ui/PreviewWindow.h"
#include "ui/frmMain.h"

#include <QApplication>
#include <QFileDialog>
#include <QScreen>
#include <QTimer>
#include <gtest/gtest.h>

using namespace pelkora;

namespace {

QRect freeArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

} // namespace

TEST(ScreenFit, TheScreenIsSmall)
{
    EXPECT_LT(freeArea().height(), 480);
}

TEST(ScreenFit, ThePreviewOpensWithinTheScreen)
{
    PreviewWindow preview;
    EXPECT_LE(preview.width(), freeArea().width());
    EXPECT_LE(preview.height(), freeArea().height());
}

TEST(ScreenFit, TheOpenAndSaveDialogsOpenWithinTheScreen)
{
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "save" : "open");
        QSize seen;
        QTimer::singleShot(0, [&seen] {
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                seen = dialog->size();
                dialog->close();
            }
        });
        if (save)
            frmMain::RunSaveDialog(nullptr, QStringLiteral("Save"), QStringLiteral("Big files (*.big)"));
        else
            frmMain::RunOpenDialog(nullptr, QStringLiteral("Open"), QString(), QStringLiteral("Big files (*.big)"));
        ASSERT_TRUE(seen.isValid());
        EXPECT_LE(seen.width(), freeArea().width());
        EXPECT_LE(seen.height(), freeArea().height());
    }
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "2");
    // Qt's own file dialog, as where no desktop offers one.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
