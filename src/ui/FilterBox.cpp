/*
 * Shows a line edit at the right end of a toolbar that narrows the file grid to the entries whose
 * names match its text. takeListedNames copies each listed row's path and name into mFilter. apply
 * acts only while that copy has as many entries as the grid has listed rows, so the copy must be
 * refreshed whenever the listing changes, and forget empties it. The toolbar's resize and show
 * events reposition the box, and every text change reruns apply, which emits applied with mActive
 * and mShown updated.
 */
#include "ui/FilterBox.h"

#include "app/ListRow.h"
#include "app/QtText.h"
#include "ui/FileGrid.h"

#include <QEvent>
#include <QToolBar>
#include <QToolButton>

namespace pelkora {

namespace {
// The widest the box gets; on a bar narrower than three times this, it takes a third of the bar.
constexpr int kWidthPixels = 200;
constexpr int kRightMarginPixels = 6;
} // namespace

FilterBox::FilterBox(FileGrid& grid, QToolBar* bar)
    : QLineEdit(bar)
    , mGrid(grid)
    , mBar(bar)
{
    setObjectName(QStringLiteral("txtFilter"));
    setPlaceholderText(QStringLiteral("Filter"));
    setClearButtonEnabled(true);
    setToolTip(
        QStringLiteral("Show the entries whose full name contains this text or, when it holds * or ?, "
                       "matches it (Ctrl+F)"));
    setAccessibleName(QStringLiteral("Filter"));
    setAccessibleDescription(toolTip());
    // The clear button inside the field.
    for (QToolButton* clear : findChildren<QToolButton*>()) {
        clear->setAccessibleName(QStringLiteral("Clear filter"));
        clear->setAccessibleDescription(QStringLiteral("Empty the filter and show every entry"));
    }
    // The bar's own events now reach eventFilter, so the box follows the bar's size.
    bar->installEventFilter(this);
    placeOnBar();
    // Every edit, including the clear button, filters again at once.
    connect(this, &QLineEdit::textChanged, this, &FilterBox::apply);
}

void FilterBox::takeListedNames()
{
    const FileGridModel& model = mGrid.gridModel();
    const int rows = model.gridRows();
    mFilter.clear();
    QString path;
    QString name;
    // The room first: growing a text of a million names copies it. Names
    // are nearly all ASCII, one byte a character.
    qsizetype characters = 0;
    // Both passes start at row 1, so the filter holds gridRows() - 1 entries, the count apply
    // compares with the grid's rows.
    for (int row = 1; row < rows; ++row)
        characters += model.cellView(row, ColPath, path).size() + model.cellView(row, ColName, name).size();
    mFilter.reserve(static_cast<std::size_t>(rows - 1), static_cast<std::size_t>(characters));
    for (int row = 1; row < rows; ++row)
        mFilter.addEntry(ToUtf8(model.cellView(row, ColPath, path)), ToUtf8(model.cellView(row, ColName, name)));
}

void FilterBox::forget()
{
    mFilter.clear();
    mActive = false;
    mShown = 0;
}

void FilterBox::apply()
{
    // Names of another listing than the list's own would pick wrong rows.
    if (static_cast<int>(mFilter.size()) != mGrid.Rows() - 1)
        return;
    // A text that does not filter, as EntryFilter::filters judges it, shows every row and counts
    // all listed entries as shown.
    if (!EntryFilter::filters(ToUtf8(text()))) {
        mGrid.showAllRows();
        mActive = false;
        mShown = listedCount();
    } else {
        // matching gives the row numbers to keep; their count is taken before the vector is moved
        // into the grid.
        std::vector<int> kept = mFilter.matching(ToUtf8(text()));
        mShown = static_cast<int>(kept.size());
        mGrid.setShownRows(std::move(kept));
        mActive = true;
    }
    emit applied();
}

bool FilterBox::eventFilter(QObject* watched, QEvent* event)
{
    // Only the bar's resize and show move the box; every event still goes on to the base class.
    if (watched == mBar && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        placeOnBar();
    return QLineEdit::eventFilter(watched, event);
}

void FilterBox::placeOnBar()
{
    // The height is the field's natural one, but at most 4 pixels less than the bar's and never
    // negative. Example: a 900 by 30 bar and a 24-high hint give 200 by 24 at x 694, y 3.
    const int height = std::min(sizeHint().height(), std::max(mBar->height() - 4, 0));
    const int width = std::min(kWidthPixels, std::max(mBar->width() / 3, 0));
    setGeometry(mBar->width() - width - kRightMarginPixels, (mBar->height() - height) / 2, width, height);
}

} // namespace pelkora
