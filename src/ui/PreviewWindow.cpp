/*
 * Shows one entry as text, hex or a picture in a window of its own. preview resets the window at
 * once, numbers the request and runs LoadPreview on the global thread pool. The result is queued
 * back to the main thread and reaches showContent only if the window still exists and the request
 * is still the latest. showContent keeps the content, picks a page of the stacked widget, where
 * the text editor serves text, hex and failures alike, writes the summary and the cut note, and
 * emits shown. ScaledImage paints the picture centred and reduced to fit.
 */
#include "ui/PreviewWindow.h"
#include "ui/ScreenFit.h"

#include "app/ListRow.h"
#include "ui/PlainText.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QThreadPool>
#include <QVBoxLayout>
#include <memory>

namespace pelkora {

// A picture scaled down (never up) to fit, keeping its proportions.
class ScaledImage : public QWidget {
public:
    explicit ScaledImage(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("imgPreview"));
    }
    // update() schedules the repaint that draws the new picture; an empty image paints nothing.
    void setImage(QImage image)
    {
        mImage = std::move(image);
        update();
    }

protected:
    // A picture that fits keeps its size; a larger one is scaled with its proportions kept, then
    // centred. Example: 1000 by 500 in a 400 by 300 widget is drawn 400 by 200 at (0, 50).
    void paintEvent(QPaintEvent*) override
    {
        if (mImage.isNull())
            return;
        QPainter painter(this);
        const bool fits = mImage.width() <= width() && mImage.height() <= height();
        const QSize fitted = fits ? mImage.size() : mImage.size().scaled(size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, mImage);
    }

private:
    QImage mImage;
};

namespace {
// Indexes of the stacked pages, in the order the constructor adds them: the text editor first, the
// picture second.
enum Page { TextPage, ImagePage };
} // namespace

PreviewWindow::PreviewWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
    , mSummary(NewPlainLabel(this))
    , mCutNote(NewPlainLabel(this))
    , mWrap(new QCheckBox(QStringLiteral("&Wrap lines"), this))
    , mPages(new QStackedWidget(this))
    , mText(new QPlainTextEdit(this))
    , mImage(new ScaledImage(this))
{
    setObjectName(QStringLiteral("frmPreview"));
    setWindowTitle(QStringLiteral("Preview"));
    mSummary->setObjectName(QStringLiteral("lblPreviewSummary"));
    mSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    mCutNote->setObjectName(QStringLiteral("lblPreviewCut"));
    mCutNote->setWordWrap(true);
    mCutNote->hide();
    mWrap->setObjectName(QStringLiteral("chkWrap"));
    mText->setObjectName(QStringLiteral("txtPreview"));
    mText->setReadOnly(true);
    // Lines stay unwrapped until the Wrap box is ticked; its toggled handler below switches the
    // mode.
    mText->setLineWrapMode(QPlainTextEdit::NoWrap);
    mPages->addWidget(mText);
    mPages->addWidget(mImage);

    auto* top = new QHBoxLayout;
    top->addWidget(mSummary, 1);
    top->addWidget(mWrap);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(mCutNote);
    layout->addWidget(mPages, 1);

    // Esc closes the preview, as it closes a dialog.
    auto* closeKey = new QAction(this);
    closeKey->setObjectName(QStringLiteral("actClosePreview"));
    closeKey->setShortcut(Qt::Key_Escape);
    // Esc works wherever the focus is inside this window.
    closeKey->setShortcutContext(Qt::WindowShortcut);
    connect(closeKey, &QAction::triggered, this, &QWidget::close);
    addAction(closeKey);
    mSummary->setAccessibleName(QStringLiteral("Entry"));
    mSummary->setAccessibleDescription(QStringLiteral("The entry shown, its size and how it is shown"));
    mCutNote->setAccessibleName(QStringLiteral("Note"));
    mCutNote->setAccessibleDescription(QStringLiteral("Says when only the start of the entry is shown"));
    mWrap->setAccessibleDescription(QStringLiteral("Wrap long lines of text at the window's edge"));
    mText->setAccessibleName(QStringLiteral("Content"));
    mText->setAccessibleDescription(QStringLiteral("The entry's text, or its bytes in hex"));
    mPages->setAccessibleName(QStringLiteral("Preview"));
    mPages->setAccessibleDescription(QStringLiteral("The entry as text, in hex or as a picture"));
    mImage->setAccessibleName(QStringLiteral("Picture"));
    mImage->setAccessibleDescription(QStringLiteral("The entry's picture, scaled down to fit"));
    connect(mWrap, &QCheckBox::toggled, this,
        [this](bool on) { mText->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap); });
    // 640 by 480, or less when the screen's free area cannot hold that.
    ResizeWithinScreen(*this, QSize(640, 480));
}

PreviewWindow::~PreviewWindow() = default;

void PreviewWindow::preview(const std::shared_ptr<const BigDirectory>& directory, std::int32_t ID,
    const QString& fullName, qint64 limit)
{
    // Each call takes a new number; a result that comes back with an older one is dropped in the
    // queued handler below.
    const std::uint64_t request = ++mRequest;
    mName = fullName;
    // loading() stays true until showContent runs for this request.
    mLoading = true;
    setWindowTitle(PlainWindowTitle(QStringLiteral("Preview - ") + fullName));
    mSummary->setText(fullName + QStringLiteral(": reading..."));
    mCutNote->hide();
    mText->clear();
    mImage->setImage({});
    // The result comes back through the event loop to this window if it
    // still exists and still wants this entry.
    const QPointer<PreviewWindow> self(this);
    // The directory's shared pointer is captured by value, so the directory stays alive while the
    // pool thread reads it; the window is reached only through the QPointer.
    QThreadPool::globalInstance()->start([self, directory, ID, fullName, limit, request] {
        // The content is held in a shared pointer so the queued call can carry it, and it is moved
        // out when shown.
        auto content = std::make_shared<PreviewContent>(LoadPreview(directory, ID, fullName, limit));
        // Posted to the application object, which lives in the main thread, so the request check
        // and showContent both run there; a destroyed window leaves the QPointer null.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, request, content] {
                if (self && request == self->mRequest)
                    self->showContent(std::move(*content));
            },
            Qt::QueuedConnection);
    });
}

void PreviewWindow::showContent(PreviewContent content)
{
    mContent = std::move(content);
    mLoading = false;
    // The summary is the name and size, followed by a phrase for the kind chosen below.
    QString summary = mName + QStringLiteral(" - ") + FormatCount(mContent.entrySize) + QStringLiteral(" bytes");
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    switch (mContent.kind) {
    case PreviewKind::Image:
        summary += QStringLiteral(", %1 x %2 pixels").arg(mContent.image.width()).arg(mContent.image.height());
        mImage->setImage(mContent.image);
        mPages->setCurrentIndex(ImagePage);
        break;
    case PreviewKind::Text:
        summary += QStringLiteral(", text (") + mContent.encoding + u')';
        // Text uses the window's font and hex the system's fixed font; a failure keeps whichever
        // font the last view set.
        mText->setFont(font());
        mText->setPlainText(mContent.text);
        mPages->setCurrentIndex(TextPage);
        break;
    case PreviewKind::Hex:
        summary += QStringLiteral(", in hex");
        mText->setFont(fixed);
        mText->setPlainText(mContent.text);
        mPages->setCurrentIndex(TextPage);
        break;
    case PreviewKind::Failed:
        summary += QStringLiteral(": cannot be read");
        mText->setPlainText(mContent.text);
        mPages->setCurrentIndex(TextPage);
        break;
    }
    mSummary->setText(summary);
    // The note quotes the preview limits: the hex limit for a hex view, the text limits for every
    // other kind.
    if (mContent.cut) {
        mCutNote->setText(mContent.kind == PreviewKind::Hex
                ? QStringLiteral("Only the first %1 bytes are shown. Extract the entry to get all of it.")
                      .arg(FormatCount(kPreviewHexLimit))
                : QStringLiteral("Only the start is shown: at most %1 bytes, %2 lines and %3 characters a line. "
                                 "Extract the entry to get all of it.")
                      .arg(FormatCount(kPreviewTextLimits.bytes), FormatCount(kPreviewTextLimits.lines),
                          FormatCount(kPreviewTextLimits.lineCharacters)));
    }
    mCutNote->setVisible(mContent.cut);
    // The Wrap box is offered only for text and keeps its state while hidden.
    mWrap->setVisible(mContent.kind == PreviewKind::Text);
    // Reached only for the latest request, so shown marks the entry asked for last.
    emit shown();
}

} // namespace pelkora
