// The list's filter, its context menu, the preview window, opening an entry
// with the desktop's application, dropping an archive and File > Properties.
#include "UiFixture.h"
#include "app/QtText.h"

#include "app/ArchiveInfo.h"
#include "app/ListRow.h"
#include "ui/FilterBox.h"
#include "ui/PreviewWindow.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>

using namespace pelkora;
using namespace pelkora::uitest;
using testsupport::TestEntry;

namespace {

// Looks up a child of `parent` by object name. When none is found it records a non-fatal failure
// naming the object and returns null, so callers that go on to use the result check it first or
// accept a crash on failure.
template <typename T> T* Named(const QObject& parent, const char* name)
{
    T* found = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Encodes a solid red image of the given size as PNG in memory. This gives an entry real picture
// data whose pixel size the preview is expected to report.
QByteArray pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// An uncompressed 24-bit TGA: 18-byte header, the pixels (blue first) and
// the footer that Qt's reader asks for.
QByteArray tgaBytes(int width, int height)
{
    // The header starts zeroed, so every field not set below stays zero.
    QByteArray bytes(18, '\0');
    bytes[2] = 2;
    // Width and height are each written as a single low byte, with bytes 13 and 15 left zero, so
    // only sizes up to 255 come out right.
    bytes[12] = static_cast<char>(width);
    bytes[14] = static_cast<char>(height);
    bytes[16] = 24;
    bytes[17] = 0x20; // rows from the top
    // Three bytes per pixel, one pixel for each of width * height. A 2x1 picture therefore has 6
    // pixel bytes after the 18-byte header.
    for (int i = 0; i < width * height; ++i)
        bytes.append("\x00\x00\xff", 3);
    bytes.append(QByteArray(8, '\0'));
    // The literal has 17 characters, and the length 18 also takes its terminating NUL.
    bytes.append("TRUEVISION-XFILE.", 18);
    return bytes;
}

// Drags `path` onto the window and drops it there, as a file manager does.
void DropFile(frmMain& w, const QString& path)
{
    // Carries the file as a local-file URL, the form a file manager hands over.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    // The drag-enter is sent before the drop, as a real drag does. sendEvent delivers both
    // synchronously, so the window has finished handling the drop when this returns.
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    QDropEvent dropped(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &dropped);
}

// Builds on UiFixture and replaces the window's destination prompt, extraction and URL opening
// with recorders. Tests can then check what a command would write or open without touching the
// desktop.
class ListCommandsTest : public UiFixture {
protected:
    // Entries whose list order (top level first, then folders) is known.
    QString sixEntries()
    {
        // Names mix upper and lower case and use backslashes, so the filter's case and separator
        // handling show. art\shot.TGA holds a real 2x1 picture.
        return writeArchive("six.big",
            {{.name = "readme.txt", .data = "read me"}, {.name = "Data\\Maps\\level1.map", .data = "one"},
                {.name = "data\\maps\\Level2.MAP", .data = "two"}, {.name = "data\\sounds\\shot.wav", .data = "bang"},
                {.name = "art\\shot.TGA", .data = tgaBytes(2, 1)}, {.name = "art\\ui\\button.tga", .data = "x"}});
    }

    // Starts the window on `archive` and installs the recorders. The prompt always answers
    // mDestination and accepts. The extractor records each entry's full name (path + name) instead
    // of writing it, then runs mDuringVisit so a test can act in the middle of a run. The URL
    // opener records the URL and reports success.
    frmMain& startOn(const QString& archive)
    {
        frmMain& w = start(archive);
        w.setDestinationPrompt([this](QString& destination) {
            destination = mDestination;
            return true;
        });
        w.setEntryExtractor([this](const QString&, const QString& name, const QString& path) {
            mExtracted << path + name;
            if (mDuringVisit)
                mDuringVisit();
        });
        w.setUrlOpener([this](const QUrl& url) {
            mOpened << url;
            return true;
        });
        return w;
    }

    // Both look the widget or action up by object name, failing the test if it is absent.
    FilterBox* filter() { return Named<FilterBox>(*mWindow, "txtFilter"); }
    QAction* menuAction(const char* name) { return Named<QAction>(*mWindow, name); }

    // Full names of the rows the list shows, top to bottom.
    QStringList shownNames()
    {
        // Reads the grid's view model, so only the rows the filter lets through count, in their
        // shown order.
        const QAbstractItemModel* model = Controls(*mWindow).Grid1->model();
        QStringList names;
        for (int v = 0; v < model->rowCount(); ++v)
            names << model->index(v, ColPath).data().toString() + model->index(v, ColName).data().toString();
        return names;
    }
    QStringList listedNames()
    {
        QStringList names;
        // Reads the grid's own rows from 1 up to Rows() - 1 through rowCells. These include rows
        // the filter hides, and Rows() is one more than the entry count, so six entries give 7.
        for (int r = 1; r < Controls(*mWindow).Grid1->Rows(); ++r)
            names << rowCells(r)[ColPath] + rowCells(r)[ColName];
        return names;
    }

    // Clicks view row `viewRow` as a user does (with Shift to extend).
    void clickRow(int viewRow, Qt::KeyboardModifiers modifiers = {})
    {
        // `viewRow` indexes the shown rows, not the grid's rows. With a filter set, row 0 is the
        // first shown entry, and with no filter view row 3 is grid row 4.
        FileGrid* grid = Controls(*mWindow).Grid1;
        const QRect cell = grid->visualRect(grid->model()->index(viewRow, ColName));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, cell.center());
    }

    PreviewWindow* waitForPreview()
    {
        // Returns null when no preview window was ever opened.
        PreviewWindow* preview = mWindow->findChild<PreviewWindow*>(QStringLiteral("frmPreview"));
        if (!preview)
            return nullptr;
        // Polls at most 500 times, 10 ms apart, so about five seconds. It returns the window even
        // if it is still loading, which is why callers assert loading() is false.
        for (int i = 0; i < 500 && preview->loading(); ++i)
            pumpEvents(10);
        return preview;
    }

    // The answer every destination prompt gets. The status line shows it without the trailing
    // slash and in native separators.
    QString mDestination = QStringLiteral("/dest/");
    QStringList mExtracted;
    QList<QUrl> mOpened;
    // Called once per extracted entry while a run goes on; when null, nothing is done.
    std::function<void()> mDuringVisit;
};

TEST_F(ListCommandsTest, TheFilterShowsTheRowsItsTextKeepsInListOrder)
{
    // Filters are compared against the unfiltered list order, so the six entries must all be
    // listed first.
    frmMain& w = startOn(sixEntries());
    const QStringList all = listedNames();
    ASSERT_EQ(all.size(), 6);
    // Each case gives a filter text and the full names it must keep; the expected order comes from
    // the list, not from this table.
    const struct {
        const char* text;
        QStringList kept;
    } cases[] = {
        {"shot", {"data\\sounds\\shot.wav", "art\\shot.TGA"}},
        {"SHOT", {"data\\sounds\\shot.wav", "art\\shot.TGA"}},
        {"maps\\level", {"Data\\Maps\\level1.map", "data\\maps\\Level2.MAP"}}, // across folder and file
        {"maps/LEVEL", {"Data\\Maps\\level1.map", "data\\maps\\Level2.MAP"}},  // "/" for "\"
        {"data", {"Data\\Maps\\level1.map", "data\\maps\\Level2.MAP", "data\\sounds\\shot.wav"}},
        {"**.tga", {"art\\shot.TGA", "art\\ui\\button.tga"}}, // "**" crosses folders
        {"*.tga", {}},                                        // "*" stays in the top folder
        {"art/*.tga", {"art\\shot.TGA"}},
        {"art/*", {"art\\shot.TGA", "art\\ui\\button.tga"}}, // a folder takes what is below
        {"data/*/level?.map", {"Data\\Maps\\level1.map", "data\\maps\\Level2.MAP"}},
        {"*.TXT", {"readme.txt"}},
        {"nothing", {}},
    };
    const StatusBar* status = Controls(w).sbStatus;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Setting the text applies the filter at once, with no key events needed.
        filter()->setText(QString::fromUtf8(c.text));
        QStringList expected;
        // Builds the expected rows in list order. The size check below catches a kept name that is
        // not among the entries at all, such as a typo in the table.
        for (const QString& name : all)
            if (c.kept.contains(name))
                expected << name;
        EXPECT_EQ(expected.size(), c.kept.size());
        EXPECT_EQ(shownNames(), expected);
        // Panel 1 counts the shown rows against all entries while a filter is set, for example "2
        // of 6 entries" for "shot".
        EXPECT_EQ(status->panelText(1), QStringLiteral("%1 of 6 entries").arg(expected.size()));
        // The rows keep their numbers: the grid still reads every entry.
        EXPECT_EQ(listedNames(), all);
    }
    // An empty filter shows every entry again and leaves panel 1 empty.
    filter()->clear();
    EXPECT_EQ(shownNames(), all);
    EXPECT_TRUE(status->panelText(1).isEmpty());
}

TEST_F(ListCommandsTest, CtrlFFocusesTheFilterAndEscClearsIt)
{
    frmMain& w = startOn(sixEntries());
    // The window is shown and made active so that focus, and thus the Ctrl+F shortcut, behaves as
    // for a user.
    w.show();
    QApplication::setActiveWindow(&w);
    Controls(w).Grid1->setFocus();
    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(filter()->hasFocus());
    // "shot" matches data\sounds\shot.wav and art\shot.TGA, hence 2 rows.
    QTest::keyClicks(filter(), "shot");
    EXPECT_EQ(shownNames().size(), 2);
    // Escape in the filter clears its text, and with it the filter, bringing all 6 rows back.
    QTest::keyClick(filter(), Qt::Key_Escape);
    EXPECT_TRUE(filter()->text().isEmpty());
    EXPECT_EQ(shownNames().size(), 6);
}

TEST_F(ListCommandsTest, ExtractSelectedTakesTheShownSelectedRowsAndExtractAllEveryEntry)
{
    frmMain& w = startOn(sixEntries());
    w.show();
    // Under "shot" the two shown rows are data\sounds\shot.wav and art\shot.TGA.
    filter()->setText("shot");
    // Hidden rows lie between the two shown ones.
    clickRow(0);
    // Shift-click from view row 0 to view row 1 selects exactly the two shown rows.
    clickRow(1, Qt::ShiftModifier);
    // While the run goes on the progress bar lies over the first panel,
    // which says nothing then.
    QStringList panelDuringRun;
    // Records panel 1 once per extracted entry, so two entries give two strings, both expected
    // empty.
    mDuringVisit = [&] { panelDuringRun << Controls(w).sbStatus->panelText(1); };
    Controls(w).mnuExtract->trigger();
    // The comparison is order-sensitive: art\shot.TGA is expected first, although
    // data\sounds\shot.wav is shown above it.
    EXPECT_EQ(mExtracted, (QStringList{"art\\shot.TGA", "data\\sounds\\shot.wav"}));
    EXPECT_EQ(panelDuringRun, (QStringList{"", ""}));
    // Then it says what the run did, until the filter changes.
    EXPECT_EQ(Controls(w).sbStatus->panelText(1), "2 files written to " + QDir::toNativeSeparators("/dest"));
    // Any new filter text replaces the run's message with the count. "sho" still matches the same
    // two entries.
    filter()->setText("sho");
    EXPECT_EQ(Controls(w).sbStatus->panelText(1), "2 of 6 entries");
    filter()->setText("shot");
    // Cleared so the Extract All run below records no panel text.
    mDuringVisit = nullptr;

    mExtracted.clear();
    // Extract All ignores the filter and takes every entry in list order. The filter text and its
    // two shown rows stay as they were.
    Controls(w).mnuExtAll->trigger();
    EXPECT_EQ(mExtracted, listedNames());
    EXPECT_EQ(filter()->text(), "shot");
    EXPECT_EQ(shownNames().size(), 2);
}

TEST_F(ListCommandsTest, ASelectionReachingHiddenRowsExtractsOnlyItsShownRows)
{
    frmMain& w = startOn(sixEntries());
    w.show();
    // The selection covers all six view rows before any filter is set.
    clickRow(0);
    clickRow(5, Qt::ShiftModifier);
    // "map" leaves only the two level entries shown, and only those are extracted from the wider
    // selection.
    filter()->setText("map");
    Controls(w).mnuExtract->trigger();
    EXPECT_EQ(mExtracted, (QStringList{"Data\\Maps\\level1.map", "data\\maps\\Level2.MAP"}));
}

TEST_F(ListCommandsTest, ContextMenuCopiesNamesAndSelectsAllShown)
{
    frmMain& w = startOn(sixEntries());
    w.show();
    filter()->setText("shot");
    // Selects every shown row, which sets the window's row-selected state.
    menuAction("actSelectAllShown")->trigger();
    EXPECT_TRUE(w.mRowSelected());
    menuAction("actCopyName")->trigger();
    // Copy Name puts the selected full names on the clipboard, one per line, with no trailing
    // break.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "art\\shot.TGA\ndata\\sounds\\shot.wav");
    // The context menu's extract action takes the same shown, selected rows as the Extract
    // command.
    menuAction("actExtractSelected")->trigger();
    EXPECT_EQ(mExtracted, (QStringList{"art\\shot.TGA", "data\\sounds\\shot.wav"}));
}

TEST_F(ListCommandsTest, OpenWritesTheEntryToAPrivateFolderAndHandsItOn)
{
    frmMain& w = startOn(sixEntries());
    w.show();
    filter()->setText("readme");
    // The filter leaves readme.txt alone, so view row 0 is that entry.
    clickRow(0);
    menuAction("actOpen")->trigger();
    ASSERT_EQ(mOpened.size(), 1);
    // The opener was handed a local-file URL; the file behind it must hold the entry's bytes under
    // the entry's name.
    QFile opened(mOpened[0].toLocalFile());
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly)) << mOpened[0].toString().toStdString();
    EXPECT_EQ(opened.readAll(), "read me");
    EXPECT_TRUE(opened.fileName().endsWith("/readme.txt"));
    // The written copy lies outside the fixture's scratch folder mDir, in a folder of the window's
    // own.
    EXPECT_FALSE(opened.fileName().startsWith(mDir.path()));
    // Return on the list does the same.
    Controls(w).Grid1->setFocus();
    QApplication::setActiveWindow(&w);
    // Return on the focused list opens the current row as the Open action does, a second URL.
    QTest::keyClick(Controls(w).Grid1, Qt::Key_Return);
    EXPECT_EQ(mOpened.size(), 2);
    const QString folder = QFileInfo(mOpened[0].toLocalFile()).path();
    // Destroying the window removes the folder the opened copies were written to.
    mWindow.reset();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(ListCommandsTest, PreviewChoosesTextImageOrHex)
{
    // The leading bytes, with a zero among them, make the entry binary. The 100 KB that follow
    // exceed the 64 KB the hex view covers.
    QByteArray binary("\x01\x02\x00\x03", 4);
    binary.append(QByteArray(100 * 1024, '\x07'));
    // b-ansi.txt holds a byte that is not valid UTF-8, so it decodes as Windows-1252. f.png is
    // named as a picture but holds text and is stored compressed, so its kind is judged by
    // content, not by name.
    frmMain& w = startOn(writeArchive("kinds.big",
        {{.name = "a-utf8.txt", .data = "h\xc3\xa9llo"}, {.name = "b-ansi.txt", .data = "caf\xe9"},
            {.name = "c.png", .data = pngBytes(30, 20)}, {.name = "d.tga", .data = tgaBytes(3, 2)},
            {.name = "e.bin", .data = binary}, {.name = "f.png", .data = "not a picture\n", .compress = true}}));
    w.show();
    const struct {
        const char* name;
        PreviewKind kind;
        const char* encoding;
        QSize pixels;
        QString text;
    } cases[] = {
        {"a-utf8.txt", PreviewKind::Text, "UTF-8", {}, QString::fromUtf8("h\xc3\xa9llo")},
        {"b-ansi.txt", PreviewKind::Text, "Windows-1252", {}, QString::fromUtf8("caf\xc3\xa9")},
        {"c.png", PreviewKind::Image, "", {30, 20}, {}},
        {"d.tga", PreviewKind::Image, "", {3, 2}, {}},
        {"e.bin", PreviewKind::Hex, "", {}, {}},
        {"f.png", PreviewKind::Text, "UTF-8", {}, "not a picture\n"},
    };
    const QStringList names = column(ColName);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each name is unique, so filtering by it makes the entry view row 0.
        filter()->setText(c.name);
        clickRow(0);
        menuAction("actPreview")->trigger();
        PreviewWindow* preview = waitForPreview();
        ASSERT_NE(preview, nullptr);
        ASSERT_FALSE(preview->loading());
        EXPECT_TRUE(preview->isVisible());
        EXPECT_EQ(preview->entryName(), c.name);
        EXPECT_EQ(preview->content().kind, c.kind);
        EXPECT_EQ(preview->content().encoding, c.encoding);
        // A pixel size is compared only when an image was decoded; otherwise both sides are an
        // empty QSize.
        EXPECT_EQ(preview->content().image.isNull() ? QSize() : preview->content().image.size(), c.pixels);
        // A null expected text means the case does not check the text.
        if (!c.text.isNull()) {
            EXPECT_EQ(preview->content().text, c.text);
        }
    }
    // The hex view covers the first 64 KB, sixteen bytes a line.
    filter()->setText("e.bin");
    clickRow(0);
    menuAction("actPreview")->trigger();
    // Empty parts are skipped, so the final line break adds no line.
    const QStringList lines = waitForPreview()->content().text.split(u'\n', Qt::SkipEmptyParts);
    // 64 KB at sixteen bytes a line gives 65536 / 16 = 4096 lines.
    ASSERT_EQ(lines.size(), 4096);
    EXPECT_TRUE(lines[0].startsWith("00000000  01 02 00 03 07")) << lines[0].toStdString();
    // The last line starts at offset 0xfff0 = 65520, that is 4096 * 16 - 16.
    EXPECT_TRUE(lines.last().startsWith("0000fff0  07"));
}

TEST_F(ListCommandsTest, SpaceAndDoubleClickPreviewWithoutChangingWhatAClickGives)
{
    frmMain& w = startOn(sixEntries());
    w.show();
    QApplication::setActiveWindow(&w);
    FileGrid* grid = Controls(w).Grid1;
    grid->setFocus();
    // Down moves to the next row. The selection state and current row read here must survive the
    // Space preview.
    QTest::keyClick(grid, Qt::Key_Down);
    const bool selectedBefore = w.mRowSelected();
    // Row() is a grid row, which rowCells takes directly.
    const int row = grid->Row();
    QTest::keyClick(grid, Qt::Key_Space);
    PreviewWindow* preview = waitForPreview();
    ASSERT_NE(preview, nullptr);
    // Space previews the current row under its full name without selecting anything or moving.
    EXPECT_EQ(preview->entryName(), rowCells(row)[ColPath] + rowCells(row)[ColName]);
    EXPECT_EQ(w.mRowSelected(), selectedBefore);
    EXPECT_EQ(grid->Row(), row);

    grid->setFocus();
    // View row 3 is grid row 4, as the checks below expect.
    const QRect cell = grid->visualRect(grid->model()->index(3, ColName));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    // The single click before the double-click selects the row. The double-click then previews it,
    // and the selection and current row stay on grid row 4.
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    preview = waitForPreview();
    EXPECT_EQ(preview->entryName(), rowCells(4)[ColPath] + rowCells(4)[ColName]);
    EXPECT_TRUE(w.mRowSelected());
    EXPECT_EQ(grid->Row(), 4);
}

TEST_F(ListCommandsTest, ALargeEntryIsPreviewedFromItsStart)
{
    frmMain& w = startOn(writeArchive("large.big",
        {{.name = "long.txt", .data = QByteArray(5000, 'a'), .compress = true},
            {.name = "big.png", .data = pngBytes(8, 8)}}));
    // The window only serves to open the archive; the preview is loaded directly from gBig's
    // directory with explicit read limits.
    const std::shared_ptr<const BigDirectory> directory = gBig->Directory();
    // Reading 1000 bytes of the 5000-byte compressed entry gives a partial text: only the first
    // 1000 characters.
    const PreviewContent text = LoadPreview(directory, gBig->FindFullName("long.txt"), "long.txt", 1000);
    EXPECT_EQ(text.kind, PreviewKind::Text);
    EXPECT_EQ(text.readBytes, 1000);
    EXPECT_EQ(text.entrySize, 5000);
    EXPECT_TRUE(text.partial());
    EXPECT_EQ(text.text, QString(1000, u'a'));
    // Part of a picture is no picture.
    const PreviewContent image = LoadPreview(directory, gBig->FindFullName("big.png"), "big.png", 16);
    EXPECT_EQ(image.kind, PreviewKind::Hex);
    EXPECT_EQ(image.readBytes, 16);
    (void)w;
}

// Lines of text as the preview shows them: at most `lines` lines (a break is
// LF, CR or CR LF), each cut after `lineCharacters` characters.
TEST(PreviewText, BoundTextKeepsTheStartWithinItsLimits)
{
    // Three lines of at most four characters each; the 100-byte limit is not reached by any case.
    const TextLimits limits{.bytes = 100, .lines = 3, .lineCharacters = 4};
    const struct {
        QString text;
        QString shown;
        bool cut;
    } cases[] = {
        {"", "", false},
        {"ab\ncd\n", "ab\ncd\n", false},
        {"a\nb\nc", "a\nb\nc", false},
        {"a\nb\nc\n", "a\nb\nc\n", false},
        {"a\nb\nc\nd", "a\nb\nc\n", true},
        {"\n\n\n\n", "\n\n\n", true},
        {"abcd", "abcd", false},
        {"abcdef\nxy", "abcd\nxy", true},
        {"abcdefgh\r\nijklmn", "abcd\r\nijkl", true},
        {"a\r\nb\rc\rd", "a\r\nb\rc\r", true},
        // A character outside the BMP is kept whole or left out whole.
        {QString::fromUtf8("abc\xf0\x9f\x98\x80"), "abc", true},
        {QString::fromUtf8("ab\xf0\x9f\x98\x80"), QString::fromUtf8("ab\xf0\x9f\x98\x80"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const ShownText shown = BoundText(c.text, limits);
        EXPECT_EQ(shown.text, c.shown);
        EXPECT_EQ(shown.cut, c.cut);
    }
}

// Only the start of a long text is decoded, cut on a whole character and
// judged for its encoding on that start.
TEST(PreviewText, MakePreviewDecodesTheShownStartAndSaysWhenItIsCut)
{
    // Nine bytes are decoded at most; the line limits are wide enough not to matter here.
    const TextLimits limits{.bytes = 9, .lines = 10, .lineCharacters = 100};
    const struct {
        QByteArray bytes;
        qint64 entrySize;
        PreviewKind kind;
        QString text;
        const char* encoding;
        bool cut;
    } cases[] = {
        {"h\xc3\xa9llo", 6, PreviewKind::Text, QString::fromUtf8("h\xc3\xa9llo"), "UTF-8", false},
        // Byte 9 splits the "\xc3\xb6": the start ends before it.
        {"h\xc3\xa9llo w\xc3\xb6rld", 14, PreviewKind::Text, QString::fromUtf8("h\xc3\xa9llo w"), "UTF-8", true},
        // Only what was read of a larger entry.
        {"h\xc3\xa9ll", 1000, PreviewKind::Text, QString::fromUtf8("h\xc3\xa9ll"), "UTF-8", true},
        {"caf\xe9 au lait", 14, PreviewKind::Text, QString::fromUtf8("caf\xc3\xa9 au l"), "Windows-1252", true},
        {QByteArray("\x01\x00\x02", 3), 3, PreviewKind::Hex, {}, "", false},
        {QByteArray("\x01\x00\x02", 3), kPreviewHexLimit + 1, PreviewKind::Hex, {}, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        // Takes the bytes read and the entry's full size. It reports a cut when either the decoded
        // start was shortened or the entry is larger than what was read, as the 1000-byte case
        // shows.
        const PreviewContent content = MakePreview("a.dat", c.bytes, c.entrySize, limits);
        EXPECT_EQ(content.kind, c.kind);
        if (c.kind == PreviewKind::Text) {
            EXPECT_EQ(content.text, c.text);
        }
        EXPECT_EQ(content.encoding, c.encoding);
        EXPECT_EQ(content.cut, c.cut);
    }
}

// A long text is shown in part, and the window says so; an entry larger than
// the read limit is read only as far as the view shows.
TEST_F(ListCommandsTest, ThePreviewShowsTheStartOfALongTextAndSaysSo)
{
    QByteArray lines;
    for (int i = 0; i < 30000; ++i)
        lines += "line " + QByteArray::number(i) + '\n';
    // A single 20000-character line, of which 10000 characters are expected to show.
    const QByteArray longLine(20000, 'x');
    // More than the bytes shown, in lines shorter than the limits.
    QByteArray large;
    // Lines of 99 characters plus a break until at least 3 MiB. They stay under both line limits,
    // so only the 1 MiB byte limit (1 << 20 characters) applies.
    while (large.size() < (3 << 20))
        large += QByteArray(99, 'z') + '\n';
    frmMain& w = startOn(writeArchive("long.big",
        {{.name = "a-lines.txt", .data = lines}, {.name = "b-line.txt", .data = longLine},
            {.name = "c-short.txt", .data = "short\n"}, {.name = "d-large.txt", .data = large}}));
    w.show();
    const struct {
        const char* name;
        qsizetype shownCharacters;
        bool cut;
    } cases[] = {
        {"a-lines.txt", lines.indexOf("line 20000\n"), true},
        {"b-line.txt", 10000, true},
        {"c-short.txt", 6, false},
        {"d-large.txt", 1 << 20, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        filter()->setText(c.name);
        clickRow(0);
        menuAction("actPreview")->trigger();
        PreviewWindow* preview = waitForPreview();
        ASSERT_NE(preview, nullptr);
        ASSERT_FALSE(preview->loading());
        EXPECT_EQ(preview->content().text.size(), c.shownCharacters);
        const auto* txt = Named<QPlainTextEdit>(*preview, "txtPreview");
        // The text widget holds exactly what the content holds, not more.
        EXPECT_EQ(txt->toPlainText().size(), c.shownCharacters);
        const auto* note = Named<QLabel>(*preview, "lblPreviewCut");
        ASSERT_NE(note, nullptr);
        // The note is visible only for a cut preview and points to extracting the entry.
        EXPECT_EQ(note->isVisible(), c.cut);
        if (c.cut) {
            EXPECT_TRUE(note->text().contains("Extract the entry")) << note->text().toStdString();
        }
    }
    const std::shared_ptr<const BigDirectory> directory = gBig->Directory();
    // Though 2 MiB is allowed here, only 1 MiB is read, which is as far as the view shows, and the
    // entry still counts as cut.
    const PreviewContent read = LoadPreview(directory, gBig->FindFullName("d-large.txt"), "d-large.txt", 2 << 20);
    EXPECT_EQ(read.readBytes, 1 << 20);
    EXPECT_EQ(read.entrySize, large.size());
    EXPECT_TRUE(read.cut);
}

TEST_F(ListCommandsTest, DroppingABigFileOpensItAndAnotherNameDoesNothing)
{
    const QString first = sixEntries();
    // The upper-case ".BIG" extension is still accepted, as the drop below shows.
    const QString second = writeArchive("two.BIG", {{.name = "x.txt", .data = "x"}, {.name = "y.txt", .data = "y"}});
    const QString other = scratchPath("notes.zip");
    // notes.zip is a valid archive under a name without the .big extension, so only its name
    // decides.
    QFile::copy(second, other);
    frmMain& w = startOn(first);
    w.show();
    const auto drop = [&w](const QString& path) { DropFile(w, path); };
    drop(other);
    // The refused drop keeps the six-entry listing: 7 rows.
    EXPECT_EQ(Controls(w).Grid1->Rows(), 7);
    drop(second);
    // Two entries plus the extra row give 3 rows, and the title names the dropped file.
    EXPECT_EQ(Controls(w).Grid1->Rows(), 3);
    EXPECT_EQ(w.windowTitle(), "Pelkora - " + second);

    // While a run goes on, a drop is refused like a command.
    mDuringVisit = [&] { drop(first); };
    Controls(w).mnuExtAll->trigger();
    // The run finishes both entries, and the listing stays on the second archive.
    EXPECT_EQ(mExtracted.size(), 2);
    EXPECT_EQ(Controls(w).Grid1->Rows(), 3);
}

TEST_F(ListCommandsTest, PropertiesShowWhatTheToolsInfoPrints)
{
    const QString archive = sixEntries();
    frmMain& w = startOn(archive);
    QStringList menu;
    // Lists the File menu's items by text, with "-" for a separator.
    for (QAction* a : Controls(w).mnuFile->actions())
        menu << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(menu.mid(0, 4), (QStringList{"&Open Big Archive", "-", "&Exit", "&Properties"}));
    QString shown;
    // Captures the Properties text instead of showing it.
    w.setPropertiesView([&shown](const QString& text) { shown = text; });
    menuAction("mnuProperties")->trigger();
    // Builds the expected text independently: loads the archive with cBig, pairs each id with its
    // name, and formats the gathered info the same way, one line each.
    cBig big;
    ASSERT_TRUE(big.Load(ToUtf8(archive)));
    std::vector<NamedEntry> entries;
    for (std::int32_t id = 0; id < big.FileCount(); ++id)
        entries.push_back({id, ToQString(big.GetFileName(id))});
    EXPECT_EQ(shown, ArchiveInfoLines(GatherArchiveInfo(big, archive, entries)).join(u'\n'));
    // A fixed point of the layout: the count follows the label after padding.
    EXPECT_TRUE(shown.contains("entries:          6"));
}

} // namespace

// A file refused for its name, given at start or dropped, is told in the
// status bar; a Big file opened after it replaces the line.
TEST_F(ListCommandsTest, AFileThatIsNotABigFileIsToldInTheStatusBar)
{
    // The test lies outside the anonymous namespace but uses the same fixture.
    const QString archive = sixEntries();
    const QString other = scratchPath("notes.zip");
    // A valid archive copied under a refused name, so only the name decides.
    QFile::copy(archive, other);
    const auto drop = [](frmMain& w, const QString& path) { DropFile(w, path); };
    const QString told = "notes.zip is not a Big file (*.big): not opened";
    {
        // Starting on the refused file lists nothing (1 row), opens no report dialog and tells the
        // reason in panel 1.
        frmMain& w = startOn(other);
        EXPECT_EQ(Controls(w).sbStatus->panelText(1), told);
        EXPECT_EQ(Controls(w).Grid1->Rows(), 1);
        EXPECT_TRUE(mReports.empty());
        // Dropping a real archive lists its six entries and clears the line.
        drop(w, archive);
        EXPECT_EQ(Controls(w).Grid1->Rows(), 7);
        EXPECT_EQ(Controls(w).sbStatus->panelText(1), "");
    }
    {
        frmMain& w = startOn(archive);
        w.show();
        // Dropping the refused file onto an open archive keeps its listing and title; only the
        // status line changes.
        drop(w, other);
        EXPECT_EQ(Controls(w).sbStatus->panelText(1), told);
        // The listing stays as it was.
        EXPECT_EQ(Controls(w).Grid1->Rows(), 7);
        EXPECT_EQ(w.windowTitle(), "Pelkora - " + archive);
        EXPECT_FALSE(mWindow->findChild<QWidget*>("cmdOpenFolder")->isVisible());
    }
}

TEST_F(ListCommandsTest, OpenThatFindsNoApplicationSaysSoInTheWindow)
{
    frmMain& w = startOn(sixEntries());
    w.show();
    QList<QUrl> offered;
    // The opener fails this time, standing for a file no application takes.
    w.setUrlOpener([&offered](const QUrl& url) {
        offered << url;
        return false;
    });
    filter()->setText("readme");
    clickRow(0);
    Controls(w).Grid1->setFocus();
    QApplication::setActiveWindow(&w);
    // Return on the list opens the current row, readme.txt.
    QTest::keyClick(Controls(w).Grid1, Qt::Key_Return);
    ASSERT_EQ(offered.size(), 1);
    // The failure is told in the status line only; no report dialog opens.
    EXPECT_EQ(Controls(w).sbStatus->panelText(1), "No application opens readme.txt");
    EXPECT_TRUE(mReports.empty());
    // A new filter text replaces the line.
    filter()->setText("");
    EXPECT_EQ(Controls(w).sbStatus->panelText(1), "");
}
