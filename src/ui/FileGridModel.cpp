/*
 * Keeps the grid's text rows and hands them to a Qt table view. Each data row is a 32-bit
 * reference: either an index into the shared listing, or, with kTextRow set, an index into mTexts.
 * The optional filter is the ascending list mShown of data rows the view shows, and the lookups
 * below translate between grid rows and view rows through it. Every structural change goes through
 * changedWholesale, which resets the view or, while frozen, only marks a reset as pending.
 * mShownRows and mShownCols hold the counts the view was last told, so rowCount and columnCount
 * stay steady between resets.
 */
#include "ui/FileGridModel.h"

#include "app/ListRow.h"

#include <algorithm>
#include <iterator>

namespace pelkora {

namespace {

// True when `order` names each of 0..size-1 exactly once.
bool isPermutation(std::span<const std::size_t> order)
{
    // Each entry must be in range and unseen. For size 3, {2,0,1} passes, {0,0,1} fails on the
    // second 0, and {3,0,1} fails at once. An empty span passes.
    std::vector<bool> taken(order.size(), false);
    for (const std::size_t from : order) {
        if (from >= order.size() || taken[from])
            return false;
        taken[from] = true;
    }
    return true;
}
const QChar kTab = u'\t';
} // namespace

FileGridModel::FileGridModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void FileGridModel::changedWholesale()
{
    // Frozen: the change is only recorded, and setFrozen(false) replays it as one reset.
    if (mFrozen) {
        mPendingReset = true;
        return;
    }
    beginResetModel();
    // The counts are refreshed between begin and end, so the view reads the new sizes after the
    // reset. With 5 columns and a limit of 4, the view gets 4.
    mShownRows = shownRowCount();
    mShownCols = mViewColumnLimit >= 0 ? std::min(mCols, mViewColumnLimit) : mCols;
    endResetModel();
}

void FileGridModel::dropFilter()
{
    mFiltered = false;
    mShown.clear();
    // Frees the memory of a large filter as well as emptying it.
    mShown.shrink_to_fit();
}

int FileGridModel::shownRowCount() const
{
    return mFiltered ? static_cast<int>(mShown.size()) : static_cast<int>(mRows.size());
}

bool FileGridModel::setShownRows(std::vector<int> shown)
{
    // Requires strictly ascending rows that are below the data row count. {0,2,2} is refused at
    // the second 2. An empty list is accepted and shows no rows.
    int previous = -1;
    for (const int row : shown) {
        if (row <= previous || row >= static_cast<int>(mRows.size()))
            return false;
        previous = row;
    }
    mShown = std::move(shown);
    mFiltered = true;
    changedWholesale();
    return true;
}

void FileGridModel::showAllRows()
{
    if (!mFiltered)
        return;
    dropFilter();
    changedWholesale();
}

int FileGridModel::viewRowOf(int row) const
{
    if (row < 1 || row >= gridRows())
        return -1;
    if (!mFiltered)
        return row - 1;
    // The binary search relies on the ascending order that setShownRows enforces. With mShown
    // {1,4,7}, grid row 5 (data row 4) is view row 1, and grid row 3 gives -1.
    const auto at = std::lower_bound(mShown.begin(), mShown.end(), row - 1);
    return at != mShown.end() && *at == row - 1 ? static_cast<int>(at - mShown.begin()) : -1;
}

int FileGridModel::gridRowOf(int viewRow) const
{
    if (viewRow < 0 || viewRow >= shownRowCount())
        return -1;
    // A view row indexes mShown, and the stored data row plus 1 is the grid row.
    return mFiltered ? mShown[static_cast<std::size_t>(viewRow)] + 1 : viewRow + 1;
}

int FileGridModel::firstShownFrom(int row) const
{
    row = std::max(row, 1);
    if (row >= gridRows())
        return -1;
    if (!mFiltered)
        return row;
    // With mShown {1,4,7}, row 3 searches for data row 2, finds 4 and returns grid row 5.
    const auto at = std::lower_bound(mShown.begin(), mShown.end(), row - 1);
    return at == mShown.end() ? -1 : *at + 1;
}

int FileGridModel::lastShownUpTo(int row) const
{
    row = std::min(row, gridRows() - 1);
    if (row < 1)
        return -1;
    if (!mFiltered)
        return row;
    // upper_bound finds the first shown row past `row`, so the one before it is the answer. With
    // mShown {1,4,7}, row 3 finds 4 and steps back to 1, giving grid row 2.
    const auto at = std::upper_bound(mShown.begin(), mShown.end(), row - 1);
    return at == mShown.begin() ? -1 : *std::prev(at) + 1;
}

std::vector<int> FileGridModel::shownRowsBetween(int first, int last) const
{
    first = std::max(first, 1);
    last = std::min(last, gridRows() - 1);
    std::vector<int> rows;
    if (last < first)
        return rows;
    if (!mFiltered) {
        rows.reserve(static_cast<std::size_t>(last - first + 1));
        for (int row = first; row <= last; ++row)
            rows.push_back(row);
        return rows;
    }
    // Walks mShown from the first data row at or after first - 1 and stops past last - 1,
    // converting each row back to a grid row.
    for (auto at = std::lower_bound(mShown.begin(), mShown.end(), first - 1); at != mShown.end() && *at <= last - 1;
         ++at)
        rows.push_back(*at + 1);
    return rows;
}

void FileGridModel::setGridRows(int rows)
{
    dropFilter();
    // The header is not stored, so `rows` grid rows means rows - 1 data rows. A value of 0 or less
    // gives none, which also drops the listing and every text.
    const auto wanted = static_cast<std::size_t>(std::max(rows, 1) - 1);
    if (wanted == 0) {
        mListing.reset();
        mTexts.clear();
        mTexts.shrink_to_fit();
    }
    mRows.resize(std::min(wanted, mRows.size()));
    while (mRows.size() < wanted) {
        // Each added row gets its own new empty text.
        mRows.push_back(kTextRow | static_cast<std::uint32_t>(mTexts.size()));
        mTexts.emplace_back();
    }
    changedWholesale();
}

void FileGridModel::setViewColumnLimit(int count)
{
    mViewColumnLimit = std::max(count, -1);
    changedWholesale();
}

void FileGridModel::setGridCols(int cols)
{
    mCols = std::max(cols, 0);
    mHeader.resize(static_cast<std::size_t>(mCols));
    changedWholesale();
}

QString FileGridModel::cell(int row, int col) const
{
    if (col < 0 || col >= mCols || row < 0 || row >= gridRows())
        return {};
    if (row == 0)
        return mHeader[static_cast<std::size_t>(col)];
    const std::uint32_t ref = mRows[static_cast<std::size_t>(row - 1)];
    if (isText(ref))
        return CellOf(mTexts[ref & ~kTextRow], col).toString();
    return mListing->cell(ref, col);
}

QStringView FileGridModel::cellView(int row, int col, QString& scratch) const
{
    if (row >= 1 && row < gridRows() && col >= 0 && col < mCols) {
        const std::uint32_t ref = mRows[static_cast<std::size_t>(row - 1)];
        if (isText(ref))
            return CellOf(mTexts[ref & ~kTextRow], col);
        // The path and name columns are read straight from the listing. Every other listed column
        // is built into `scratch`.
        if (col == ColPath)
            return mListing->path(ref);
        if (col == ColName)
            return mListing->name(ref);
    }
    scratch = cell(row, col);
    return scratch;
}

QString& FileGridModel::ownText(std::size_t at)
{
    std::uint32_t& ref = mRows[at];
    // A listed row becomes a text row built from its entry, so that it can be edited. mListing
    // itself is left as it is.
    if (!isText(ref)) {
        mTexts.push_back(JoinRow(mListing->row(ref)));
        ref = kTextRow | static_cast<std::uint32_t>(mTexts.size() - 1);
    }
    return mTexts[ref & ~kTextRow];
}

void FileGridModel::setCell(int row, int col, const QString& text)
{
    if (col < 0 || col >= mCols || row < 0 || row >= gridRows())
        return;
    // A cell never holds a tab: tabs separate the cells of a stored row.
    QString clean = text;
    clean.replace(kTab, u' ');
    if (row == 0) {
        mHeader[static_cast<std::size_t>(col)] = clean;
        if (!mFrozen)
            emit headerDataChanged(Qt::Horizontal, col, col);
        else
            mPendingReset = true;
        return;
    }
    QString& stored = ownText(static_cast<std::size_t>(row - 1));
    // The split row is padded to mCols cells so that cells[col] exists. For example, "a\tb" with 4
    // columns and col 3 set to x becomes "a\tb\t\tx".
    QStringList cells = stored.split(kTab);
    while (cells.size() < mCols)
        cells.append(QString());
    cells[col] = clean;
    stored = cells.join(kTab);
    const int viewRow = viewRowOf(row);
    // Only a cell the view already has is announced directly. A frozen model, or an unfiltered
    // cell outside the view's columns, waits for a reset instead. A hidden row of a filtered model
    // is not announced at all.
    if (!mFrozen && viewRow >= 0 && viewRow < mShownRows && col < mShownCols)
        emit dataChanged(index(viewRow, col), index(viewRow, col));
    else if (mFrozen || !mFiltered)
        mPendingReset = true;
}

void FileGridModel::clearCells()
{
    dropFilter();
    std::fill(mHeader.begin(), mHeader.end(), QString());
    mListing.reset();
    // The row count stays the same, and every row becomes text row i with empty text.
    mTexts.assign(mRows.size(), QString());
    for (std::size_t i = 0; i < mRows.size(); ++i)
        mRows[i] = kTextRow | static_cast<std::uint32_t>(i);
    changedWholesale();
}

void FileGridModel::appendRow(const QString& tabSeparated)
{
    const auto pushRow = [&] {
        mRows.push_back(kTextRow | static_cast<std::uint32_t>(mTexts.size()));
        mTexts.push_back(tabSeparated);
    };
    // Frozen or filtered, the row is added through a wholesale change. Otherwise it is inserted in
    // place, with mShownRows updated inside the insert so that rowCount agrees.
    if (mFrozen || mFiltered) {
        // New rows show every row again.
        dropFilter();
        pushRow();
        changedWholesale();
        return;
    }
    const int at = static_cast<int>(mRows.size());
    beginInsertRows({}, at, at);
    pushRow();
    mShownRows = at + 1;
    endInsertRows();
}

bool FileGridModel::appendListing(std::shared_ptr<const ListedEntries> entries, std::span<const std::size_t> order)
{
    const std::size_t n = entries ? entries->size() : 0;
    // Keeping the total below kTextRow leaves every entry index free of the flag bit. A null
    // listing with an empty order passes as n = 0.
    if (order.size() != n || mRows.size() + n >= kTextRow || !isPermutation(order))
        return false;
    // The earlier listing is about to be replaced, so its rows must first keep their own text.
    for (std::size_t at = 0; at < mRows.size(); ++at)
        ownText(at);
    mListing = std::move(entries);
    mRows.reserve(mRows.size() + n);
    for (const std::size_t from : order)
        mRows.push_back(static_cast<std::uint32_t>(from));
    dropFilter();
    changedWholesale();
    return true;
}

QString FileGridModel::rowText(int row) const
{
    if (row < 1 || row >= gridRows())
        return {};
    const std::uint32_t ref = mRows[static_cast<std::size_t>(row - 1)];
    return isText(ref) ? mTexts[ref & ~kTextRow] : JoinRow(mListing->row(ref));
}

bool FileGridModel::arrangeRows(int first, std::span<const std::size_t> order)
{
    const std::size_t n = order.size();
    if (first < 1 || static_cast<std::size_t>(first - 1) + n > mRows.size() || !isPermutation(order))
        return false;
    const auto begin = mRows.begin() + (first - 1);
    std::vector<std::uint32_t> arranged;
    arranged.reserve(n);
    // The references are gathered before writing back, because moving them in place would
    // overwrite rows not yet read. With first 2 and order {1,0}, grid rows 2 and 3 swap.
    for (const std::size_t from : order)
        arranged.push_back(std::move(begin[static_cast<std::ptrdiff_t>(from)]));
    std::move(arranged.begin(), arranged.end(), begin);
    dropFilter();
    changedWholesale();
    return true;
}

void FileGridModel::setFrozen(bool frozen)
{
    if (mFrozen == frozen)
        return;
    mFrozen = frozen;
    // Changes deferred while frozen reach the view here as a single reset.
    if (!mFrozen && mPendingReset) {
        mPendingReset = false;
        changedWholesale();
    }
}

int FileGridModel::rowCount(const QModelIndex& parent) const
{
    // The count the view was told, which mRows may have outgrown while frozen.
    return parent.isValid() ? 0 : mShownRows;
}

int FileGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : mShownCols;
}

void FileGridModel::setColumnAlignment(int col, Qt::Alignment alignment)
{
    if (col < 0)
        return;
    if (static_cast<std::size_t>(col) >= mAlignments.size())
        mAlignments.resize(static_cast<std::size_t>(col) + 1, Qt::AlignLeft | Qt::AlignVCenter);
    mAlignments[static_cast<std::size_t>(col)] = alignment;
}

QVariant FileGridModel::data(const QModelIndex& index, int role) const
{
    if (role == Qt::TextAlignmentRole && index.isValid()
        && static_cast<std::size_t>(index.column()) < mAlignments.size())
        return QVariant::fromValue(mAlignments[static_cast<std::size_t>(index.column())]);
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    // While frozen the view may still ask about rows that have since gone.
    return cell(mFiltered ? gridRowOf(index.row()) : index.row() + 1, index.column());
}

QVariant FileGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole && section >= 0
        && static_cast<std::size_t>(section) < mAlignments.size())
        return QVariant::fromValue(mAlignments[static_cast<std::size_t>(section)]);
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return cell(0, section);
}

Qt::ItemFlags FileGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace pelkora
