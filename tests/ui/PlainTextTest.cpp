// Names from an archive and paths from the disk are anyone's text: every
// widget that shows them shows them as written, never as markup. The hostile
// name holds an image tag naming a tall picture on disk, so that a widget
// which took it as rich text would load the picture and grow by its height.
#include "UiFixture.h"

#include "ui/ErrorBox.h"
#include "ui/PlainText.h"
#include "ui/PreviewWindow.h"

#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>
#include <QWindow>

using namespace pelkora;
using namespace pelkora::uitest;
using testsupport::TestEntry;

namespace {

constexpr int kPictureHeight = 1000;
// Shown as one line of text, any of these widgets is far below the picture.
constexpr int kTextHeight = 200;

class PlainTextTest : public UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        const QString picture = scratchPath("tall.png");
        QImage image(8, kPictureHeight, QImage::Format_RGB32);
        image.fill(Qt::blue);
        ASSERT_TRUE(image.save(picture));
        mHostile = QStringLiteral("<b>p</b><img src=\"%1\">[*] &amp; a.txt").arg(picture);
    }

    // What a window system shows as the widget's title.
    static QString shownTitle(QWidget& widget)
    {
        widget.winId();
        return widget.windowHandle() ? widget.windowHandle()->title() : QString();
    }

    QString mHostile;
};

void ExpectShownAsWritten(const QLabel* label, const QString& text)
{
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), text);
    EXPECT_LT(label->sizeHint().height(), kTextHeight) << "the label took its text as markup";
}

TEST_F(PlainTextTest, ThePreviewShowsAHostileEntryNameAsWritten)
{
    frmMain& w = start(writeArchive("hostile.big", {{.name = mHostile, .data = "text"}}));
    w.show();
    FileGrid* grid = Controls(w).Grid1;
    ASSERT_EQ(grid->Rows(), 2);
    grid->setRow(1);
    grid->setRowSel(1);
    w.findChild<QAction*>(QStringLiteral("actPreview"))->trigger();
    auto* preview = w.findChild<PreviewWindow*>(QStringLiteral("frmPreview"));
    ASSERT_NE(preview, nullptr);
    // While it reads, and once it shows the entry.
    const auto* summary = preview->findChild<QLabel*>(QStringLiteral("lblPreviewSummary"));
    ExpectShownAsWritten(summary, mHostile + ": reading...");
    for (int i = 0; i < 500 && preview->loading(); ++i)
        pumpEvents(10);
    ASSERT_FALSE(preview->loading());
    EXPECT_EQ(preview->entryName(), mHostile);
    ExpectShownAsWritten(summary, mHostile + " - 4 bytes, text (UTF-8)");
    EXPECT_EQ(shownTitle(*preview), "Preview - " + mHostile);
}

TEST_F(PlainTextTest, TheWindowTitleShowsTheArchivePathAsWritten)
{
    const QString archive = writeArchive("odd [*] [*][*] <i>name.big", {{.name = "a.txt", .data = "a"}});
    frmMain& w = start(archive);
    EXPECT_EQ(shownTitle(w), "Pelkora - " + archive);
}

TEST_F(PlainTextTest, StatusBarPanelsShowTheirTextAsWritten)
{
    frmMain& w = start();
    w.show();
    StatusBar* bar = Controls(w).sbStatus;
    bar->setPanelText(1, mHostile);
    ExpectShownAsWritten(bar->panelWidget(1), mHostile);
}

TEST_F(PlainTextTest, MessageBoxesShowTheirTextAsWritten)
{
    const QString text = "Cannot write " + mHostile + "\nsecond line";
    const std::unique_ptr<QMessageBox> boxes[] = {
        MakeErrorBox("Application Error", text), MakeQuestionBox("Extract To", text)};
    for (const auto& box : boxes) {
        SCOPED_TRACE(box->windowTitle().toStdString());
        const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ExpectShownAsWritten(label, text);
    }
}

// A tooltip has no plain setting: what it shows is what Qt's tooltip makes
// of the text, markup when it looks like markup.
TEST(PlainToolTip, ShowsTheTextAsWritten)
{
    for (const QString& text :
        {QStringLiteral("<b>bold</b> & <i>x</i>"), QStringLiteral("/home/u/<img src=\"/nonexistent.png\">"),
            QStringLiteral("two  spaces\tand a tab"), QStringLiteral("&lt;entity&gt;"), QStringLiteral("plain")}) {
        SCOPED_TRACE(text.toStdString());
        const QString tip = PlainToolTip(text);
        QTextDocument shown;
        if (Qt::mightBeRichText(tip))
            shown.setHtml(tip);
        else
            shown.setPlainText(tip);
        EXPECT_EQ(shown.toPlainText(), text);
    }
    EXPECT_EQ(PlainToolTip({}), QString()); // no tooltip stays none
}

} // namespace
