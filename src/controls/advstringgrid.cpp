/*
 * A string grid built on a table view. TAdvStringGrid keeps rows of texts, images and colours,
 * with row 0 as the header and data from row 1, and TAdvGridModel exposes grid row r as model row
 * r-1. TAdvGridDelegate and TAdvGridHeader hand every cell's painting back to the grid, which
 * draws text through cached laid-out documents and rendered text pictures. SetDataModel can
 * replace the grid's own data rows with an external model; the setters then ignore data rows, and
 * reads go to that model. Embedded widgets are tied to cells by persistent indexes and placed
 * again whenever rows, scrolling or sizes change.
 */
#include "controls/advstringgrid.h"

#include "controls/focusframe.h"
#include "support/htmltext.h"

#include <QAbstractTextDocumentLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {
constexpr int kCellPadding = 4; // text inset from the cell's left edge
constexpr int kImageMargin = 3; // picture inset from the cell's edge
constexpr int kGlyphMargin = 8; // sort glyph inset from the header cell's right edge
// Width in pixels given to each new column by the header.
constexpr int kDefaultColWidth = 64;

// Set as the default style sheet of every markup document. Documents and text pictures made with
// an older link colour are therefore stale, which is why SetLinkColor empties both caches.
QString LinkStyle(const QColor& color) {
    return QStringLiteral("a { color: %1; text-decoration: underline; }").arg(color.name());
}
} // namespace

// Header cells are drawn by the grid, over its picture.
class TAdvGridHeader final : public QHeaderView {
public:
    // A section resized while a button is held is remembered. The drag then raises EndColumnSize
    // once on release, rather than once per resize step.
    explicit TAdvGridHeader(TAdvStringGrid* grid) : QHeaderView(Qt::Horizontal, grid), m_grid(grid) {
        connect(this, &QHeaderView::sectionResized, this, [this](int logical, int, int) {
            if (m_pressed)
                m_resizedSection = logical;
        });
    }
    Q_DISABLE_COPY_MOVE(TAdvGridHeader)

protected:
    // The background is painted first, and QHeaderView then paints the sections over it through
    // paintSection. The inner block ends the painter before the base class opens its own painter
    // on the same viewport.
    void paintEvent(QPaintEvent* event) override {
        {
            // The picture runs under the whole strip, past the last section too.
            QPainter painter(viewport());
            const QPixmap& picture = m_grid->m_headerBackground;
            if (picture.isNull())
                painter.fillRect(viewport()->rect(), QColor(0xF2, 0xF2, 0xF2));
            else
                painter.drawPixmap(viewport()->rect(), picture);
        }
        QHeaderView::paintEvent(event);
    }

    // Empty rectangles are skipped. Each drawing call is wrapped in save and restore, so pen, clip
    // and font changes made by the grid or by the handler do not carry over to the next section.
    // The handler receives row 0 for header cells.
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        if (!rect.isValid())
            return;
        painter->save();
        m_grid->PaintHeaderCell(*painter, rect, logicalIndex);
        painter->restore();
        if (m_grid->m_onDrawCell) {
            painter->save();
            m_grid->m_onDrawCell(logicalIndex, 0, *painter, rect);
            painter->restore();
        }
    }

    // Each press starts a fresh watch, so only a resize made during this press is reported on
    // release.
    void mousePressEvent(QMouseEvent* event) override {
        m_pressed = true;
        m_resizedSection = -1;
        QHeaderView::mousePressEvent(event);
    }

    // The base release runs first and may still resize the section. The field is reset before
    // emitting, so a handler that starts another resize is not confused by the old section.
    void mouseReleaseEvent(QMouseEvent* event) override {
        QHeaderView::mouseReleaseEvent(event);
        m_pressed = false;
        if (m_resizedSection >= 0) {
            const int section = m_resizedSection;
            m_resizedSection = -1;
            Q_EMIT m_grid->EndColumnSize(section);
        }
    }

private:
    TAdvStringGrid* m_grid;
    bool m_pressed = false;
    int m_resizedSection = -1;
};

// Data cells are drawn by the grid; no focus rectangle, no editing.
class TAdvGridDelegate final : public QStyledItemDelegate {
public:
    explicit TAdvGridDelegate(TAdvStringGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}
    Q_DISABLE_COPY_MOVE(TAdvGridDelegate)

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Model row 0 is grid row 1, because grid row 0 is the header, which the header view
        // draws.
        const int col = index.column();
        const int row = index.row() + 1;
        painter->save();
        m_grid->PaintCell(*painter, option.rect, col, row, option.state & QStyle::State_Selected);
        painter->restore();
        if (m_grid->m_onDrawCell) {
            painter->save();
            m_grid->m_onDrawCell(col, row, *painter, option.rect);
            painter->restore();
        }
    }

    // Column width comes from the header section and height from the grid's fixed row height, so
    // hints match the actual layout.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        return QSize(m_grid->ColWidth(index.column()), m_grid->DefaultRowHeight());
    }

    // Returning no editor keeps cells read-only even if an edit trigger fires.
    QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override {
        return nullptr;
    }

private:
    TAdvStringGrid* m_grid;
};

// ---------------------------------------------------------------------------------------------

TAdvGridModel::TAdvGridModel(TAdvStringGrid* grid) : QAbstractTableModel(grid), m_grid(grid) {}

// Grid rows minus the header row. The max keeps the count at zero for a grid holding only its
// header.
int TAdvGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : std::max(0, m_grid->RowCount() - 1);
}

int TAdvGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_grid->ColCount();
}

// Data row r of the grid is model row r-1, so every role reads grid row index.row()+1.
QVariant TAdvGridModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const int col = index.column();
    const int row = index.row() + 1;
    switch (role) {
    case Qt::DisplayRole:
        return m_grid->DisplayText(col, row);
    case PlainTextRole:
    // A screen reader reads the cell's words, never its markup.
    case Qt::AccessibleTextRole:
        // The plain text is derived from the same display text as DisplayRole, so a rewrite by the
        // display-text handler reaches screen readers too.
        return HtmlToPlainText(m_grid->DisplayText(col, row));
    // Yields -1 when the cell has no image.
    case ImageIndexRole:
        return m_grid->CellImage(col, row);
    case MarkupRole:
        return TAdvStringGrid::IsMarkup(m_grid->DisplayText(col, row));
    // Only an index inside the image list yields a picture; -1 or an index past the end gives no
    // decoration.
    case Qt::DecorationRole: {
        const int image = m_grid->CellImage(col, row);
        if (image >= 0 && image < m_grid->m_images.size())
            return m_grid->m_images.at(image);
        return QVariant();
    }
    // The row's own colour when it has one, otherwise the band colour for its parity.
    case Qt::BackgroundRole:
        return QBrush(m_grid->EffectiveRowColor(row));
    case Qt::ForegroundRole:
        return QBrush(m_grid->TextColor());
    case Qt::FontRole:
        return m_grid->font();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    default:
        return QVariant();
    }
}

// Header texts come from grid row 0 through DisplayText, just like cells; other orientations fall
// back to the base class.
QVariant TAdvGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && section >= 0 && section < m_grid->ColCount()) {
        if (role == Qt::DisplayRole)
            return m_grid->DisplayText(section, 0);
        if (role == Qt::FontRole)
            return m_grid->HeaderFont();
        return QVariant();
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TAdvGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // No editable flag, so the view never offers editing.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

// ---------------------------------------------------------------------------------------------

TAdvStringGrid::TAdvStringGrid(QWidget* parent) : QTableView(parent), m_rows(2) {
    // m_headerFont is kept apart from the header widget's font, because TextExtent and
    // PaintHeaderCell draw and measure with it directly.
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    m_headerFont = QFont(QStringLiteral("Verdana"), 8);
    m_headerFont.setBold(true);

    // m_rows starts with two rows, the header and one data row, so the model begins with one data
    // row.
    m_model = new TAdvGridModel(this);
    m_model->setObjectName(QStringLiteral("GridModel"));
    setModel(m_model);
    setItemDelegate(new TAdvGridDelegate(this));

    // The custom header supplies the background strip, the per-section painting and the resize-end
    // signal.
    m_header = new TAdvGridHeader(this);
    setHorizontalHeader(m_header);
    m_header->setSectionsClickable(true);
    m_header->setHighlightSections(false);
    m_header->setSectionsMovable(false);
    m_header->setMinimumSectionSize(8);
    m_header->setDefaultSectionSize(kDefaultColWidth);
    m_header->setSectionResizeMode(QHeaderView::Interactive);
    // The last column takes the remaining width, so its section size follows the viewport rather
    // than a set width.
    m_header->setStretchLastSection(true);
    m_header->setFixedHeight(m_headerHeight);
    m_header->setFont(m_headerFont);
    connect(m_header, &QHeaderView::sectionClicked, this, &TAdvStringGrid::HeaderClicked);
    // Resizing any column moves cells, so embedded controls are placed again.
    connect(m_header, &QHeaderView::sectionResized, this, [this] { PlaceControls(); });

    // Every row keeps m_rowHeight, which VisibleRowCount relies on when it divides the viewport
    // height.
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(m_rowHeight);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows are selected whole: Tab leaves the grid instead of walking its cells.
    setTabKeyNavigation(false);
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setCornerButtonEnabled(false);
    setFrameShape(QFrame::NoFrame);
    // With the bar always shown, the viewport width does not depend on how many rows there are.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Vertical scrolling moves by whole rows, while horizontal scrolling moves by pixels.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // Tracking is needed for hover cursors and hints to update in mouseMoveEvent without a button
    // held.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);

    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, m_textColor);
    setPalette(pal);
}

TAdvStringGrid::~TAdvStringGrid() = default;

// Maps grid coordinates into whichever model the view shows, own or external. Row 0 and
// coordinates out of range give an invalid index.
QModelIndex TAdvStringGrid::ModelIndex(int col, int row) const {
    if (row < 1 || !IsCell(col, row))
        return QModelIndex();
    return model()->index(row - 1, col);
}

// The embedded controls' persistent indexes belong to the previous model, so the controls are
// hidden and forgotten, and the old connections are dropped. A null model brings back the grid's
// own rows.
void TAdvStringGrid::SetDataModel(QAbstractItemModel* dataModel) {
    for (const QMetaObject::Connection& c : m_externalConnections)
        disconnect(c);
    m_externalConnections.clear();
    for (EmbeddedControl& e : m_controls)
        if (e.control)
            e.control->hide();
    m_controls.clear();
    m_external = dataModel;
    setModel(dataModel ? dataModel : m_model);
    if (dataModel) {
        // Embedded controls follow their rows; placing them again once the rows moved keeps them
        // on their cells.
        auto place = [this] { PlaceControls(); };
        m_externalConnections << connect(dataModel, &QAbstractItemModel::rowsInserted, this, place)
                              << connect(dataModel, &QAbstractItemModel::rowsRemoved, this, place)
                              << connect(dataModel, &QAbstractItemModel::rowsMoved, this, place)
                              << connect(dataModel, &QAbstractItemModel::layoutChanged, this, place)
                              << connect(dataModel, &QAbstractItemModel::modelReset, this, place);
    }
    viewport()->update();
}

// For an external model, the model must report MarkupRole as true and the text must also pass
// IsMarkup. A cell with no index counts as plain.
bool TAdvStringGrid::CellIsMarkup(int col, int row, const QString& text) const {
    if (m_external && row >= 1) {
        const QModelIndex cell = ModelIndex(col, row);
        return cell.isValid() && m_external->data(cell, TAdvGridModel::MarkupRole).toBool() && IsMarkup(text);
    }
    return IsMarkup(text);
}

// Cells of an external model always align their image right and vertically centred.
Qt::Alignment TAdvStringGrid::CellImageAlignment(int col, int row) const {
    if (m_external && row >= 1)
        return Qt::AlignRight | Qt::AlignVCenter;
    return IsCell(col, row) ? m_rows[row].images.value(col).alignment : Qt::Alignment();
}

// count includes the header row and is clamped to 1. From 3 to 5, model rows 2 and 3 (grid rows 3
// and 4) are inserted; from 5 to 2, model rows 1 to 3 are removed.
void TAdvStringGrid::SetRowCount(int count) {
    if (m_external)
        return; // the model's rows are the data rows
    count = std::max(1, count);
    const int old = RowCount();
    if (count == old)
        return;
    if (count > old) {
        // The vector is resized between begin and end, so views see the row counts change together
        // with the notification.
        m_model->beginInsertRows(QModelIndex(), old - 1, count - 2);
        m_rows.resize(count);
        m_model->endInsertRows();
    } else {
        m_model->beginRemoveRows(QModelIndex(), count - 1, old - 2);
        m_rows.resize(count);
        m_model->endRemoveRows();
    }
    PlaceControls();
}

// first is a grid row clamped to 1, so the header cannot be removed. With 10 rows, RemoveRows(8,
// 5) gives last = min(12, 9) = 9, so grid rows 8 and 9 (model rows 7 and 8) go.
void TAdvStringGrid::RemoveRows(int first, int count) {
    if (m_external)
        return;
    first = std::max(1, first);
    const int last = std::min(first + count - 1, RowCount() - 1);
    if (count <= 0 || last < first)
        return;
    // The controls of the rows below move up with their rows (their cells are persistent).
    m_model->beginRemoveRows(QModelIndex(), first - 1, last - 1);
    m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
    m_model->endRemoveRows();
    PlaceControls();
}

// Shrinking drops the texts and images of the removed columns from every row, so widening again
// brings back empty cells.
void TAdvStringGrid::SetColCount(int count) {
    count = std::max(1, count);
    const int old = m_colCount;
    if (count == old)
        return;
    if (count > old) {
        m_model->beginInsertColumns(QModelIndex(), old, count - 1);
        m_colCount = count;
        m_model->endInsertColumns();
    } else {
        m_model->beginRemoveColumns(QModelIndex(), count, old - 1);
        m_colCount = count;
        for (auto& row : m_rows) {
            for (int c = count; c < old; ++c) {
                row.texts.remove(c);
                row.images.remove(c);
            }
        }
        m_model->endRemoveColumns();
    }
    PlaceControls();
}

// The header row is still read from m_rows when an external model supplies the data rows.
QString TAdvStringGrid::Cells(int col, int row) const {
    if (m_external && row >= 1)
        return QString();
    return IsCell(col, row) ? m_rows[row].texts.value(col) : QString();
}

// Setting the same text returns before any repaint is requested.
void TAdvStringGrid::SetCells(int col, int row, const QString& text) {
    if (!IsCell(col, row) || (m_external && row >= 1))
        return;
    QString& stored = m_rows[row].texts[col];
    if (stored == text)
        return;
    stored = text;
    RepaintCell(col, row);
}

// The handler receives a copy and may rewrite it for display; the stored text stays unchanged.
// Data rows of an external model bypass the handler.
QString TAdvStringGrid::DisplayText(int col, int row) const {
    if (m_external && row >= 1) {
        const QModelIndex cell = ModelIndex(col, row);
        return cell.isValid() ? m_external->data(cell, Qt::DisplayRole).toString() : QString();
    }
    QString text = Cells(col, row);
    if (IsCell(col, row) && m_onGetDisplText)
        m_onGetDisplText(col, row, text);
    return text;
}

void TAdvStringGrid::SetImageList(const QList<QPixmap>& images) {
    m_images = images;
    viewport()->update();
}

// A negative index removes the cell's image instead of storing it.
void TAdvStringGrid::SetCellImage(int col, int row, int imageIndex, Qt::Alignment alignment) {
    if (!IsCell(col, row) || (m_external && row >= 1))
        return;
    if (imageIndex < 0) {
        RemoveCellImage(col, row);
        return;
    }
    m_rows[row].images.insert(col, CellImageInfo{imageIndex, alignment});
    RepaintCell(col, row);
}

// For an external model a missing ImageIndexRole value reads as -1, the same as an unset image.
int TAdvStringGrid::CellImage(int col, int row) const {
    if (!IsCell(col, row))
        return -1;
    if (m_external && row >= 1) {
        const QModelIndex cell = ModelIndex(col, row);
        const QVariant image =
            cell.isValid() ? m_external->data(cell, TAdvGridModel::ImageIndexRole) : QVariant();
        return image.isValid() ? image.toInt() : -1;
    }
    const auto it = m_rows[row].images.constFind(col);
    return it == m_rows[row].images.constEnd() ? -1 : it->index;
}

// A repaint is requested only when an image was actually removed.
void TAdvStringGrid::RemoveCellImage(int col, int row) {
    if (IsCell(col, row) && !(m_external && row >= 1) && m_rows[row].images.remove(col))
        RepaintCell(col, row);
}

// Data rows of an external model take their colour from that model, so setting one here is
// ignored. An unchanged colour returns early.
void TAdvStringGrid::SetRowColor(int row, const QColor& color) {
    if (!IsRow(row) || (m_external && row >= 1) || m_rows[row].color == color)
        return;
    m_rows[row].color = color;
    RepaintRow(row);
}

// For an external model, the BackgroundRole of column 0 decides, read as a brush or as a colour.
// Rows out of range get the default colour.
QColor TAdvStringGrid::RowColor(int row) const {
    if (!IsRow(row))
        return DefaultColor();
    if (m_external && row >= 1) {
        const QModelIndex cell = ModelIndex(0, row);
        const QVariant background = cell.isValid() ? m_external->data(cell, Qt::BackgroundRole) : QVariant();
        if (background.canConvert<QBrush>())
            return background.value<QBrush>().color();
        return background.canConvert<QColor>() ? background.value<QColor>() : DefaultColor();
    }
    return m_rows[row].color;
}

void TAdvStringGrid::SetBandColors(const QColor& even, const QColor& odd) {
    m_bandEven = even;
    m_bandOdd = odd;
    RepaintAll();
}

// An invalid own colour means the row has none, and parity chooses the band: grid row 1 takes
// m_bandOdd, row 2 m_bandEven.
QColor TAdvStringGrid::EffectiveRowColor(int row) const {
    const QColor own = RowColor(row);
    if (own.isValid())
        return own;
    return row % 2 == 0 ? m_bandEven : m_bandOdd;
}

void TAdvStringGrid::SetSelectionColor(const QColor& color) {
    m_selectionColor = color;
    viewport()->update();
}

void TAdvStringGrid::SetTextColor(const QColor& color) {
    m_textColor = color;
    RepaintAll();
}

// The text-picture key does not include the link colour, so both caches must be emptied or old
// link colours would keep showing.
void TAdvStringGrid::SetLinkColor(const QColor& color) {
    m_linkColor = color;
    m_documents.clear();
    m_textPictures.clear();
    viewport()->update();
}

// The current index is set without selecting, then the whole row replaces any selection and
// becomes the anchor for later Shift ranges. A row with no index clears the selection.
void TAdvStringGrid::SelectRow(int row) {
    auto* selection = selectionModel();
    if (!selection)
        return;
    const QModelIndex index = ModelIndex(0, row);
    if (!index.isValid()) {
        selection->clearSelection();
        return;
    }
    selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    selection->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_anchorRow = row;
    scrollTo(index, QAbstractItemView::EnsureVisible);
}

// Prefers the current row when it is selected, and otherwise the lowest selected row. The result
// is a grid row (model row plus one), or -1.
int TAdvStringGrid::SelectedRow() const {
    const auto* selection = selectionModel();
    if (!selection)
        return -1;
    const QModelIndex current = selection->currentIndex();
    if (current.isValid() && selection->isRowSelected(current.row(), QModelIndex()))
        return current.row() + 1;
    const QModelIndexList rows = selection->selectedRows();
    if (rows.isEmpty())
        return -1;
    int first = rows.first().row();
    for (const QModelIndex& r : rows)
        first = std::min(first, r.row());
    return first + 1;
}

void TAdvStringGrid::SetMultiSelect(bool on) {
    m_multiSelect = on;
    setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

QList<int> TAdvStringGrid::SelectedRows() const {
    QList<int> rows;
    const auto* selection = selectionModel();
    if (!selection)
        return rows;
    // Ranges, not indexes: 100,000 selected rows must not make 400,000 indexes.
    for (const QItemSelectionRange& range : selection->selection())
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows << r + 1;
    // Overlapping ranges can list a row twice; sorting and unique leave each row once, in
    // ascending order.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// Acts only in multi-select mode. Reversed bounds are swapped, then clamped to data rows:
// SelectRange(7, 3) on 5 data rows selects rows 3 to 5.
void TAdvStringGrid::SelectRange(int first, int last, bool keepOthers) {
    auto* selection = selectionModel();
    if (!selection || !m_multiSelect)
        return;
    const int rows = RowCount() - 1;
    if (first > last)
        std::swap(first, last);
    first = std::max(first, 1);
    last = std::min(last, rows);
    if (first > last)
        return;
    const QItemSelection range(ModelIndex(0, first), ModelIndex(ColCount() - 1, last));
    selection->select(range,
                      (keepOthers ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect) |
                          QItemSelectionModel::Rows);
}

// The current row is set again after the range is selected, so keyboard moves continue from where
// they were.
void TAdvStringGrid::SelectAllRows() {
    const int current = CurrentGridRow();
    SelectRange(1, RowCount() - 1);
    if (current >= 1)
        selectionModel()->setCurrentIndex(ModelIndex(0, current), QItemSelectionModel::NoUpdate);
}

// Rows are sorted, and each run of consecutive or repeated rows becomes one range, clamped to
// 1..last: 1,2,3,7,8 makes two ranges.
void TAdvStringGrid::SelectRows(QList<int> rows, int current) {
    auto* selection = selectionModel();
    if (!selection)
        return;
    std::sort(rows.begin(), rows.end());
    const int last = RowCount() - 1;
    QItemSelection ranges;
    for (qsizetype i = 0; i < rows.size();) {
        qsizetype j = i;
        while (j + 1 < rows.size() && rows[j + 1] <= rows[j] + 1)
            ++j;
        const int top = std::max(rows[i], 1);
        const int bottom = std::min(rows[j], last);
        if (top <= bottom)
            ranges.select(ModelIndex(0, top), ModelIndex(ColCount() - 1, bottom));
        i = j + 1;
    }
    if (ranges.isEmpty()) {
        selection->clearSelection();
        return;
    }
    // The current row must be one of the rows asked for; otherwise it becomes the top of the first
    // range, which is a model row and so gets one added.
    if (current < 1 || !rows.contains(current))
        current = ranges.first().top() + 1;
    selection->setCurrentIndex(ModelIndex(0, current), QItemSelectionModel::NoUpdate);
    selection->select(ranges, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_anchorRow = current;
}

int TAdvStringGrid::CurrentGridRow() const {
    const auto* selection = selectionModel();
    const QModelIndex current = selection ? selection->currentIndex() : QModelIndex();
    return current.isValid() ? current.row() + 1 : -1;
}

// Returns false only when the click is not a multi-select extension, leaving the caller to treat
// it as a plain click. Shift selects from the anchor to row, falling back to row itself when the
// anchor is out of range. Ctrl alone toggles the row and moves the anchor to it.
bool TAdvStringGrid::ExtendSelection(int row, Qt::KeyboardModifiers modifiers) {
    if (!m_multiSelect || row < 1 || !(modifiers & (Qt::ControlModifier | Qt::ShiftModifier)))
        return false;
    auto* selection = selectionModel();
    const QModelIndex index = ModelIndex(0, row);
    if (!selection || !index.isValid())
        return true;
    if (modifiers & Qt::ShiftModifier) {
        const int anchor = m_anchorRow >= 1 && m_anchorRow < RowCount() ? m_anchorRow : row;
        // Ctrl+Shift adds the range to what was selected; Shift alone replaces it.
        selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        SelectRange(anchor, row, modifiers & Qt::ControlModifier);
    } else {
        selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        selection->select(index, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
        m_anchorRow = row;
    }
    scrollTo(index, QAbstractItemView::EnsureVisible);
    AskSelect(row);
    if (m_onSelectionChange)
        m_onSelectionChange();
    return true;
}

// Both results are in the grid widget's coordinates: header cells come from the header geometry
// plus the section offset, data cells from visualRect shifted by the viewport's position.
QRect TAdvStringGrid::CellRect(int col, int row) const {
    if (!IsCell(col, row))
        return QRect();
    if (row == 0) {
        const QRect header = m_header->geometry();
        return QRect(header.x() + m_header->sectionViewportPosition(col), header.y(),
                     m_header->sectionSize(col), header.height());
    }
    return visualRect(ModelIndex(col, row)).translated(viewport()->pos());
}

int TAdvStringGrid::ColWidth(int col) const {
    return col >= 0 && col < m_colCount ? m_header->sectionSize(col) : 0;
}

void TAdvStringGrid::SetColWidth(int col, int width) {
    if (col >= 0 && col < m_colCount)
        m_header->resizeSection(col, std::max(0, width));
}

// Counts whole rows only: a 100-pixel viewport with 18-pixel rows gives 5.
int TAdvStringGrid::VisibleRowCount() const {
    return m_rowHeight > 0 ? viewport()->height() / m_rowHeight : 0;
}

int TAdvStringGrid::ClientWidth() const {
    return viewport()->width();
}

// The header's length is the sum of all section sizes, which can be wider or narrower than the
// viewport.
int TAdvStringGrid::GridWidth() const {
    return m_header->length();
}

QSize TAdvStringGrid::CellTextExtent(int col, int row) const {
    return TextExtent(col, row, Cells(col, row));
}

// Markup is measured from its laid-out document, plain text from font metrics. Both widths get the
// padding on each side, so 50 pixels of text give 58. The header row is measured in the header
// font.
QSize TAdvStringGrid::TextExtent(int col, int row, const QString& text) const {
    if (text.isEmpty())
        return QSize(0, 0);
    const QFont cellFont = row == 0 ? m_headerFont : font();
    QSize size;
    if (CellIsMarkup(col, row, text)) {
        const QTextDocument& doc = Document(text, cellFont);
        size = QSize(static_cast<int>(std::ceil(doc.idealWidth())),
                     static_cast<int>(std::ceil(doc.size().height())));
    } else {
        const QFontMetrics metrics(cellFont);
        size = QSize(metrics.horizontalAdvance(text), metrics.height());
    }
    return size + QSize(2 * kCellPadding, 0);
}

void TAdvStringGrid::SetCellControl(int col, int row, QWidget* control) {
    Embed(col, row, control, false);
}

void TAdvStringGrid::SetCellOverlay(int col, int row, QWidget* control) {
    Embed(col, row, control, true);
}

// Each cell and each control has at most one entry, so any entry for this cell or this control is
// dropped first, hiding a different control that held the cell. Ordinary controls are moved into
// the viewport and shown; overlays keep their parent, and PlaceControls decides whether they are
// visible.
void TAdvStringGrid::Embed(int col, int row, QWidget* control, bool overlay) {
    if (row < 1 || !IsCell(col, row) || !control)
        return;
    const QModelIndex cell = ModelIndex(col, row);
    std::erase_if(m_controls, [&](const EmbeddedControl& e) {
        if (e.control != control && e.cell != cell)
            return false;
        if (e.control && e.control != control)
            e.control->hide();
        return true;
    });
    if (!overlay && control->parentWidget() != viewport())
        control->setParent(viewport());
    m_controls.push_back({QPersistentModelIndex(cell), control, overlay});
    PlaceControls();
    if (!overlay)
        control->show();
}

// Linear scan comparing each persistent index against model row row-1, so it follows controls
// whose rows have moved.
QWidget* TAdvStringGrid::CellControl(int col, int row) const {
    for (const EmbeddedControl& e : m_controls)
        if (e.cell.isValid() && e.cell.row() == row - 1 && e.cell.column() == col)
            return e.control.data();
    return nullptr;
}

void TAdvStringGrid::RemoveCellControl(int col, int row) {
    std::erase_if(m_controls, [&](const EmbeddedControl& e) {
        if (!e.cell.isValid() || e.cell.row() != row - 1 || e.cell.column() != col)
            return false;
        if (e.control)
            e.control->hide();
        return true;
    });
}

// The control is hidden even when it was not embedded.
void TAdvStringGrid::RemoveCellControl(QWidget* control) {
    std::erase_if(m_controls, [control](const EmbeddedControl& e) { return e.control == control; });
    if (control)
        control->hide();
}

void TAdvStringGrid::PlaceControls() {
    // A control deleted while embedded leaves an empty entry; one whose row went is hidden. The
    // list is settled before any control moves: hiding or moving one may bring us back here.
    std::vector<QPointer<QWidget>> gone;
    std::erase_if(m_controls, [&gone](const EmbeddedControl& e) {
        if (e.control && !e.cell.isValid())
            gone.push_back(e.control);
        return !e.control || !e.cell.isValid();
    });
    // The loop runs over a copy, so a move or visibility change that reenters this method and
    // edits m_controls cannot invalidate it.
    const std::vector<EmbeddedControl> placed = m_controls;
    for (const EmbeddedControl& e : placed) {
        if (!e.control || !e.cell.isValid())
            continue;
        // visualRect is in viewport coordinates, which are the coordinates of ordinary controls,
        // children of the viewport.
        const QRect cell = visualRect(e.cell);
        if (!e.overlay) {
            e.control->setGeometry(cell);
            continue;
        }
        // Over the cell from outside the viewport: never over the header or past the grid's edge.
        QWidget* parent = e.control->parentWidget();
        // An overlay shows only when its whole cell lies inside a visible viewport; a partly
        // scrolled-off cell hides it.
        const bool whole = viewport()->rect().contains(cell) && viewport()->isVisible();
        // The cell's corner is mapped through the window into the parent's coordinates, because
        // the overlay's parent is not the viewport.
        if (parent)
            e.control->setGeometry(QRect(viewport()->mapTo(parent->window(), cell.topLeft()) -
                                             parent->mapTo(parent->window(), QPoint(0, 0)),
                                         cell.size()));
        e.control->setVisible(whole);
        // Raised so that sibling widgets under the cell do not cover it.
        if (whole)
            e.control->raise();
    }
    // Controls whose rows went are hidden only after the list is settled.
    for (const QPointer<QWidget>& control : gone)
        if (control)
            control->hide();
}

// Only the glyph changes; no sort handler is called.
void TAdvStringGrid::SetSortState(int col, SortDirection direction) {
    m_sortColumn = col;
    m_sortDirection = direction;
    m_header->viewport()->update();
}

void TAdvStringGrid::SetSortGlyphs(const QPixmap& ascending, const QPixmap& descending) {
    m_sortAscending = ascending;
    m_sortDescending = descending;
    m_header->viewport()->update();
}

void TAdvStringGrid::SetHeaderBackground(const QPixmap& picture) {
    m_headerBackground = picture;
    m_header->viewport()->update();
}

void TAdvStringGrid::SetHeaderTextColor(const QColor& color) {
    m_headerTextColor = color;
    m_header->viewport()->update();
}

void TAdvStringGrid::SetHeaderFont(const QFont& font) {
    m_headerFont = font;
    m_header->setFont(font);
    m_header->viewport()->update();
}

void TAdvStringGrid::BeginUpdate() {
    ++m_updateDepth;
}

// Nested calls flush only at the outermost EndUpdate. An unmatched call at depth zero does
// nothing.
void TAdvStringGrid::EndUpdate() {
    if (m_updateDepth == 0 || --m_updateDepth > 0)
        return;
    if (m_headerPending)
        Q_EMIT m_model->headerDataChanged(Qt::Horizontal, 0, m_colCount - 1);
    // Rows may have gone since they changed.
    const int last = std::min(m_lastPending, RowCount() - 1);
    if (m_firstPending <= last && !m_external)
        Q_EMIT m_model->dataChanged(ModelIndex(0, m_firstPending), ModelIndex(m_colCount - 1, last));
    // first 1 and last 0 is the empty range that Pend looks for.
    m_headerPending = false;
    m_firstPending = 1;
    m_lastPending = 0;
}

// Widens the pending range. An empty range (first above last) takes the first row as both ends:
// rows 5, 2 and 9 give 2 to 9.
void TAdvStringGrid::Pend(int row) {
    if (row == 0) {
        m_headerPending = true;
        return;
    }
    if (m_firstPending > m_lastPending) {
        m_firstPending = m_lastPending = row;
        return;
    }
    m_firstPending = std::min(m_firstPending, row);
    m_lastPending = std::max(m_lastPending, row);
}

// With an external model the view no longer watches the grid's own model, so each cell is
// repainted directly. Otherwise the change is signalled, or recorded while an update is open.
void TAdvStringGrid::RepaintRow(int row) {
    if (!IsRow(row))
        return;
    if (m_external && row >= 1) {
        for (int c = 0; c < m_colCount; ++c)
            update(ModelIndex(c, row));
        return;
    }
    if (m_updateDepth > 0) {
        Pend(row);
        return;
    }
    if (row == 0) {
        Q_EMIT m_model->headerDataChanged(Qt::Horizontal, 0, m_colCount - 1);
        return;
    }
    Q_EMIT m_model->dataChanged(ModelIndex(0, row), ModelIndex(m_colCount - 1, row));
}

void TAdvStringGrid::RepaintCell(int col, int row) {
    if (!IsCell(col, row))
        return;
    if (m_external && row >= 1) {
        update(ModelIndex(col, row));
        return;
    }
    if (m_updateDepth > 0) {
        Pend(row);
        return;
    }
    if (row == 0)
        Q_EMIT m_model->headerDataChanged(Qt::Horizontal, col, col);
    else
        Q_EMIT m_model->dataChanged(ModelIndex(col, row), ModelIndex(col, row));
}

// The header always goes through headerDataChanged. With an external model both viewports are
// simply repainted; otherwise one dataChanged covers all data rows. Open updates are not
// consulted.
void TAdvStringGrid::RepaintAll() {
    Q_EMIT m_model->headerDataChanged(Qt::Horizontal, 0, m_colCount - 1);
    if (m_external) {
        m_header->viewport()->update();
        viewport()->update();
        return;
    }
    if (RowCount() > 1)
        Q_EMIT m_model->dataChanged(ModelIndex(0, 1), ModelIndex(m_colCount - 1, RowCount() - 1));
}

// The handler can change any cell's text, so everything is repainted.
void TAdvStringGrid::SetOnGetDisplText(DisplayTextHandler handler) {
    m_onGetDisplText = std::move(handler);
    RepaintAll();
}

// ---------------------------------------------------------------------------------------------
// Input

int TAdvStringGrid::GridRowAt(const QPoint& viewportPoint) const {
    // A viewport point becomes a grid row; a point outside every row gives -1.
    const QModelIndex index = indexAt(viewportPoint);
    return index.isValid() ? index.row() + 1 : -1;
}

// true unless the handler clears allow; with no handler set, selection is always allowed.
bool TAdvStringGrid::AskSelect(int row) const {
    bool allow = true;
    if (m_onSelectCell)
        m_onSelectCell(row, allow);
    return allow;
}

// The anchor under a left press is kept with its cell, for the release to compare. Modified clicks
// go to ExtendSelection first. A plain click selects the row if it differs from the selected one,
// or narrows several selected rows to one, and only if the handler allows it. The base class is
// never called.
void TAdvStringGrid::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    setFocus(Qt::MouseFocusReason);
    m_pressAnchor.clear();
    if (event->button() == Qt::LeftButton)
        m_pressAnchor = AnchorAt(at + viewport()->pos(), &m_pressAnchorCol, &m_pressAnchorRow);
    const int row = GridRowAt(at);
    if (event->button() == Qt::LeftButton && row >= 1 && ExtendSelection(row, event->modifiers())) {
        event->accept();
        return;
    }
    const bool several = m_multiSelect && SelectedRows().size() > 1;
    if (event->button() == Qt::LeftButton && row >= 1 && (row != SelectedRow() || several) &&
        AskSelect(row)) {
        SelectRow(row);
        // The selection-change handler is called here only when a selection of several rows was
        // narrowed.
        if (several && m_onSelectionChange)
            m_onSelectionChange();
    }
    event->accept();
}

// A link click fires only when press and release land on the same anchor in the same cell, so
// dragging off a link cancels it. std::exchange clears the press anchor whatever happens.
void TAdvStringGrid::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton || m_pressAnchor.isEmpty())
        return;
    int col = -1;
    int row = -1;
    const QString anchor = AnchorAt(event->position().toPoint() + viewport()->pos(), &col, &row);
    const QString pressed = std::exchange(m_pressAnchor, QString());
    if (anchor == pressed && col == m_pressAnchorCol && row == m_pressAnchorRow && m_onAnchorClick)
        m_onAnchorClick(row, col, anchor);
}

void TAdvStringGrid::mouseMoveEvent(QMouseEvent* event) {
    // Rows follow clicks and keys only; dragging selects nothing.
    UpdateHover(event->position().toPoint());
    event->accept();
}

// A double click acts as another press, so it gets no default handling from the base view.
void TAdvStringGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}

void TAdvStringGrid::keyPressEvent(QKeyEvent* event) {
    if (m_multiSelect && event->matches(QKeySequence::SelectAll)) {
        event->accept();
        if (RowCount() > 1) {
            SelectAllRows();
            if (m_onSelectionChange)
                m_onSelectionChange();
        }
        return;
    }
    // With Shift the moving keys go on from the row the keys are on, not the first selected.
    const bool extend = m_multiSelect && (event->modifiers() & Qt::ShiftModifier);
    // Without Shift, moves start from the selected row; with Shift, from the current row, where a
    // range is growing.
    const int current = extend && CurrentGridRow() >= 1 ? CurrentGridRow() : SelectedRow();
    const int last = RowCount() - 1;
    int target = -1;
    switch (event->key()) {
    case Qt::Key_Up:
        // With no row to start from, Up and Down both go to row 1.
        target = current < 1 ? 1 : current - 1;
        break;
    case Qt::Key_Down:
        target = current < 1 ? 1 : current + 1;
        break;
    case Qt::Key_PageUp:
        // A page is the visible rows less one, and at least 1: with 20 visible rows, PageUp from
        // row 30 targets row 11.
        target = (current < 1 ? 1 : current) - std::max(1, VisibleRowCount() - 1);
        break;
    case Qt::Key_PageDown:
        target = (current < 1 ? 1 : current) + std::max(1, VisibleRowCount() - 1);
        break;
    case Qt::Key_Home:
        target = 1;
        break;
    case Qt::Key_End:
        target = last;
        break;
    // Left and Right are swallowed, since rows are selected whole and there is no cell to move to.
    case Qt::Key_Left:
    case Qt::Key_Right:
        event->accept();
        return;
    // All other keys fall through to the table view.
    default:
        QTableView::keyPressEvent(event);
        return;
    }
    event->accept();
    // With no data rows there is nothing to move to.
    if (last < 1)
        return;
    // A target past either end is clamped, so PageDown near the bottom lands on the last row.
    target = std::clamp(target, 1, last);
    // Only Shift is passed, so the range from the anchor replaces the selection.
    if (extend) {
        ExtendSelection(target, Qt::ShiftModifier);
        return;
    }
    const bool several = m_multiSelect && SelectedRows().size() > 1;
    if ((target != current || several) && AskSelect(target)) {
        SelectRow(target);
        if (several && m_onSelectionChange)
            m_onSelectionChange();
    }
}

// The active cell draws no focus rectangle, so the grid shows that it has the keys with an
// outline of its own.
void TAdvStringGrid::paintEvent(QPaintEvent* event) {
    // The outline is drawn after the table, so it lies over the cells, and only while the grid has
    // focus.
    QTableView::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter painter(viewport());
    focusframe::Paint(painter, viewport()->rect(), focusframe::kOnLight, 0);
}

// Repainting on gaining or losing focus adds or removes the outline.
void TAdvStringGrid::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    viewport()->update();
}

void TAdvStringGrid::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    viewport()->update();
}

void TAdvStringGrid::leaveEvent(QEvent* event) {
    ClearHover();
    QTableView::leaveEvent(event);
}

// Leave reaches the widget and the viewport separately; clearing on both removes the hover state
// whichever one the mouse leaves.
bool TAdvStringGrid::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Leave)
        ClearHover();
    return QTableView::viewportEvent(event);
}

// The tooltip is cleared only when it has text, to avoid a needless property change.
void TAdvStringGrid::ClearHover() {
    m_hoverAnchor.clear();
    m_hoverAnchorCol = m_hoverAnchorRow = -1;
    viewport()->unsetCursor();
    if (!toolTip().isEmpty())
        setToolTip(QString());
}

// The hint is worked out while the mouse moves, so that the application's tooltip request finds
// it ready in toolTip(). A link under the mouse is reported first: its handler may change the hint.
void TAdvStringGrid::UpdateHover(const QPoint& viewportPoint) {
    // The cursor changes only when the anchor or its cell changes, while the anchor-hint handler
    // runs on every move over a link. The tooltip is set only when the hint differs.
    int col = -1;
    int row = -1;
    const QString anchor = AnchorAt(viewportPoint + viewport()->pos(), &col, &row);
    if (anchor != m_hoverAnchor || col != m_hoverAnchorCol || row != m_hoverAnchorRow) {
        m_hoverAnchor = anchor;
        m_hoverAnchorCol = col;
        m_hoverAnchorRow = row;
        if (anchor.isEmpty())
            viewport()->unsetCursor();
        else
            viewport()->setCursor(Qt::PointingHandCursor);
    }
    if (!anchor.isEmpty() && m_onAnchorHint)
        m_onAnchorHint(row, col, anchor);

    QString hint;
    const QModelIndex index = indexAt(viewportPoint);
    if (index.isValid() && m_onGridHint)
        m_onGridHint(index.row() + 1, index.column(), hint);
    if (hint != toolTip())
        setToolTip(hint);
}

// point is in grid widget coordinates. Cells without markup or without "<a" return nothing before
// any layout work. The document is centred vertically in the text rect just as TextPicture draws
// it: a 20-pixel rect holding a 14-pixel document puts its top 3 pixels down.
QString TAdvStringGrid::AnchorAt(const QPoint& point, int* col, int* row) const {
    if (col)
        *col = -1;
    if (row)
        *row = -1;
    const QPoint inViewport = point - viewport()->pos();
    const QModelIndex index = indexAt(inViewport);
    if (!index.isValid())
        return QString();
    const int c = index.column();
    const int r = index.row() + 1;
    const QString text = DisplayText(c, r);
    if (!CellIsMarkup(c, r, text) || !text.contains(QLatin1String("<a"), Qt::CaseInsensitive))
        return QString();
    const QTextDocument& doc = Document(text, font());
    const QRect textRect = TextRect(c, r, visualRect(index));
    const qreal top = textRect.top() + (textRect.height() - doc.size().height()) / 2.0;
    if (!textRect.contains(inViewport))
        return QString();
    const QString anchor =
        doc.documentLayout()->anchorAt(QPointF(inViewport) - QPointF(textRect.left(), top));
    // The cell is reported only when an anchor was hit; otherwise col and row stay -1.
    if (!anchor.isEmpty()) {
        if (col)
            *col = c;
        if (row)
            *row = r;
    }
    return anchor;
}

void TAdvStringGrid::HeaderClicked(int col) {
    SortByColumn(col);
}

// The can-sort handler may veto. Clicking the same column toggles the direction, and a new column
// starts descending, so two clicks on one column give descending, then ascending. The rows
// themselves are reordered, if at all, by the click handler.
void TAdvStringGrid::SortByColumn(int col) {
    if (col < 0 || col >= m_colCount)
        return;
    bool allow = true;
    if (m_onCanSort)
        m_onCanSort(col, allow);
    if (!allow)
        return;
    if (col == m_sortColumn)
        m_sortDirection = m_sortDirection == SortDirection::Descending ? SortDirection::Ascending
                                                                       : SortDirection::Descending;
    else
        m_sortDirection = SortDirection::Descending;
    m_sortColumn = col;
    m_header->viewport()->update();
    if (m_onClickSort)
        m_onClickSort(col);
    RepaintAll();
}

// Embedded controls must move with the contents, so scrolling places them again.
void TAdvStringGrid::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    PlaceControls();
}

void TAdvStringGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    PlaceControls();
}

// Geometry updates change the viewport and header sizes, which move cells.
void TAdvStringGrid::updateGeometries() {
    QTableView::updateGeometries();
    PlaceControls();
}

// The table view tells a screen reader that the focus moved to the current cell whenever it
// changes, focused or not; rows selected by the program while the keys are elsewhere (the search
// box) would be announced as if the user had gone there.
void TAdvStringGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // Without focus, the item view's own version runs instead of the table view's, keeping the
    // current-index bookkeeping but not the step described above.
    if (hasFocus()) {
        QTableView::currentChanged(current, previous);
        return;
    }
    QAbstractItemView::currentChanged(current, previous);
}

// ---------------------------------------------------------------------------------------------
// Drawing

bool TAdvStringGrid::IsMarkup(const QString& text) {
    // Any '<' followed later by '>' counts, so "a < b > c" is treated as markup, while "x > y < z"
    // is not.
    const qsizetype open = text.indexOf(QLatin1Char('<'));
    return open >= 0 && text.indexOf(QLatin1Char('>'), open) > open;
}

// Laying out marked-up text is most of what painting a cell costs; the texts of a column repeat
// (an action and a name), so each is laid out once and kept while it is asked for.
const QTextDocument& TAdvStringGrid::Document(const QString& text, const QFont& font) const {
    // The key joins font and text with a NUL character between them. At 512 entries the whole
    // cache is dropped rather than trimmed. Documents are held by shared pointer, so a returned
    // reference stays valid until the cache is cleared.
    constexpr qsizetype kKept = 512;
    const QString key = font.key() + QChar(0) + text;
    if (const auto it = m_documents.constFind(key); it != m_documents.constEnd())
        return **it;
    if (m_documents.size() >= kKept)
        m_documents.clear();
    auto doc = std::make_shared<QTextDocument>();
    SetUpDocument(*doc, text, font);
    // Asking for the size forces the layout now.
    doc->size(); // laid out now, not while painting
    return **m_documents.insert(key, std::move(doc));
}

// No margin, so text starts at the rect's edge; no wrapping, so each cell stays on one line; plus
// the link style sheet.
void TAdvStringGrid::SetUpDocument(QTextDocument& doc, const QString& text, const QFont& font) const {
    doc.setDocumentMargin(0);
    doc.setDefaultFont(font);
    doc.setDefaultStyleSheet(LinkStyle(m_linkColor));
    QTextOption option = doc.defaultTextOption();
    option.setWrapMode(QTextOption::NoWrap);
    doc.setDefaultTextOption(option);
    doc.setHtml(text);
}

// Text is inset 4 pixels on the left and 3 on the right, and the image's side loses its width plus
// 3 more. For a cell spanning 0 to 99 with a right-aligned 16-pixel image, the text spans 4 to 77;
// left-aligned, it starts at 22. A centred image takes no room.
QRect TAdvStringGrid::TextRect(int col, int row, const QRect& cellRect) const {
    QRect rect = cellRect.adjusted(kCellPadding, 0, -kImageMargin, 0);
    const int image = CellImage(col, row);
    if (image >= 0 && image < m_images.size()) {
        const auto alignment = CellImageAlignment(col, row);
        const int room = static_cast<int>(m_images.at(image).deviceIndependentSize().width()) + kImageMargin;
        if (alignment & Qt::AlignRight)
            rect.setRight(rect.right() - room);
        else if (alignment & Qt::AlignLeft)
            rect.setLeft(cellRect.left() + kImageMargin + room);
    }
    return rect;
}

// A cell's text drawn once into a picture of its own, then copied: laying out and drawing the
// glyphs is most of what a repaint costs, and the texts on the screen repeat as rows come and move.
const QPixmap& TAdvStringGrid::TextPicture(const QString& text, bool markup, const QFont& font,
                                           const QColor& color, int height, qreal ratio) const {
    // The key covers everything that changes the pixels: markup flag, colour, height, pixel ratio,
    // font and text. Width follows from the text, plus 2 pixels, capped at 4096. At 1024 entries
    // the cache is dropped whole.
    constexpr qsizetype kKept = 1024;
    constexpr int kWidest = 4096;
    const QString key = QStringLiteral("%1|%2|%3|%4|").arg(markup).arg(color.rgba()).arg(height).arg(ratio) +
                        font.key() + QChar(0) + text;
    if (const auto it = m_textPictures.constFind(key); it != m_textPictures.constEnd())
        return *it;
    if (m_textPictures.size() >= kKept)
        m_textPictures.clear();
    const QTextDocument* doc = markup ? &Document(text, font) : nullptr;
    const int width = std::min(kWidest, 2 + (doc ? static_cast<int>(std::ceil(doc->idealWidth()))
                                                 : QFontMetrics(font).horizontalAdvance(text)));
    // The buffer is scaled by the device ratio, while the ratio set on it makes it draw at logical
    // size, so text stays sharp on dense screens.
    QPixmap picture(QSize(width, height) * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        if (doc) {
            // The document is centred in the picture height. After the translation, the clip is
            // given in document coordinates, hence the -top.
            const qreal top = (height - doc->size().height()) / 2.0;
            painter.translate(0, top);
            QAbstractTextDocumentLayout::PaintContext context;
            context.palette.setColor(QPalette::Text, color);
            context.clip = QRectF(0, -top, width, height);
            doc->documentLayout()->draw(&painter, context);
        } else {
            painter.setFont(font);
            painter.setPen(color);
            painter.drawText(QRect(0, 0, width, height),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        }
    }
    return *m_textPictures.insert(key, picture);
}

// The picture is clipped to the rect, so text that is too long is cut at the rect's edge rather
// than elided.
void TAdvStringGrid::PaintCellText(QPainter& painter, const QRect& rect, const QString& text, bool markup,
                                   const QFont& font, const QColor& color) const {
    if (text.isEmpty() || rect.width() <= 0 || rect.height() <= 0)
        return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap& picture = TextPicture(text, markup, font, color, rect.height(), ratio);
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.drawPixmap(rect.topLeft(), picture);
}

// The background goes first, then the right-hand grid line, the text and the image. The text is
// drawn inside save and restore because PaintCellText narrows the clip.
void TAdvStringGrid::PaintCell(QPainter& painter, const QRect& rect, int col, int row, bool selected) const {
    painter.fillRect(rect, selected ? m_selectionColor : EffectiveRowColor(row));
    painter.setPen(m_lineColor);
    painter.drawLine(rect.topRight(), rect.bottomRight());

    painter.save();
    const QString text = DisplayText(col, row);
    PaintCellText(painter, TextRect(col, row, rect), text, CellIsMarkup(col, row, text), font(), m_textColor);
    painter.restore();

    const int image = CellImage(col, row);
    if (image >= 0 && image < m_images.size()) {
        const QPixmap& picture = m_images.at(image);
        const QSize size = picture.deviceIndependentSize().toSize();
        const Qt::Alignment alignment = CellImageAlignment(col, row);
        // For a 100-pixel cell and a 16-pixel image: left-aligned at x 3; right-aligned at
        // 99-3-16+1 = 81, ending on pixel 96; centred at 42.
        int x = rect.left() + kImageMargin;
        if (alignment & Qt::AlignRight)
            x = rect.right() - kImageMargin - size.width() + 1;
        else if (alignment & Qt::AlignHCenter)
            x = rect.left() + (rect.width() - size.width()) / 2;
        int y = rect.top() + (rect.height() - size.height()) / 2;
        if (alignment & Qt::AlignTop)
            y = rect.top() + 1;
        else if (alignment & Qt::AlignBottom)
            y = rect.bottom() - size.height();
        painter.drawPixmap(x, y, picture);
    }
}

// The section gets its own background, the groove, the sort glyph, and then the text, which is
// kept clear of the glyph.
void TAdvStringGrid::PaintHeaderCell(QPainter& painter, const QRect& rect, int col) const {
    if (m_headerBackground.isNull())
        painter.fillRect(rect, QColor(0xF2, 0xF2, 0xF2));
    else
        painter.drawPixmap(rect, m_headerBackground);

    // A groove between header cells: a shade and a light line beside it, inset from the edges.
    const int inset = rect.height() / 5;
    painter.setPen(QColor(0xB4, 0xB4, 0xB4));
    painter.drawLine(rect.right() - 1, rect.top() + inset, rect.right() - 1, rect.bottom() - inset);
    painter.setPen(QColor(0xFF, 0xFF, 0xFF, 0xC0));
    painter.drawLine(rect.right(), rect.top() + inset, rect.right(), rect.bottom() - inset);

    QRect textRect = rect.adjusted(kCellPadding, 0, -kCellPadding, 0);
    if (col == m_sortColumn) {
        const QPixmap& glyph =
            m_sortDirection == SortDirection::Ascending ? m_sortAscending : m_sortDescending;
        // Without a picture, a 9 by 5 triangle is drawn.
        const QSize size = glyph.isNull() ? QSize(9, 5) : glyph.deviceIndependentSize().toSize();
        const QRect glyphRect(rect.right() - kGlyphMargin - size.width() + 1,
                              rect.top() + (rect.height() - size.height()) / 2, size.width(), size.height());
        if (glyph.isNull()) {
            // No picture given: a small triangle in the text colour.
            QPolygonF triangle;
            if (m_sortDirection == SortDirection::Ascending)
                triangle << QPointF(glyphRect.left(), glyphRect.bottom() + 1)
                         << QPointF(glyphRect.right() + 1, glyphRect.bottom() + 1)
                         << QPointF(glyphRect.center().x() + 0.5, glyphRect.top());
            else
                triangle << QPointF(glyphRect.left(), glyphRect.top())
                         << QPointF(glyphRect.right() + 1, glyphRect.top())
                         << QPointF(glyphRect.center().x() + 0.5, glyphRect.bottom() + 1);
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_headerTextColor);
            painter.drawPolygon(triangle);
            painter.restore();
        } else {
            painter.drawPixmap(glyphRect.topLeft(), glyph);
        }
        // The text stops 4 pixels left of the glyph.
        textRect.setRight(glyphRect.left() - kCellPadding);
    }

    const QString text = DisplayText(col, 0);
    // Marked-up header text is drawn through a cached picture and cut at the edge; plain text is
    // elided with an ellipsis to fit.
    if (IsMarkup(text)) {
        painter.save();
        PaintCellText(painter, textRect, text, true, m_headerFont, m_headerTextColor);
        painter.restore();
        return;
    }
    painter.setFont(m_headerFont);
    painter.setPen(m_headerTextColor);
    const QString shown = QFontMetrics(m_headerFont).elidedText(text, Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}
