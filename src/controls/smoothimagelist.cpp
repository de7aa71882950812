/*
 * A horizontal carousel of items, each a picture over a one-line caption with a hint and caption
 * colour, drawn in fixed-size cells with one selected item and one hovered item. Scrolling moves
 * by whole items: m_topIndex is the first item at rest, and m_scrollOffset is the pixel offset
 * painting uses, which a QVariantAnimation moves toward m_topIndex times Pitch(). Changes go
 * through Changed(), which between BeginUpdate and EndUpdate only marks the list dirty, so the
 * last EndUpdate repaints and sends the selection notice once. The stored selection may lie past
 * the last item and reads as -1 until the item is added.
 */
#include "controls/smoothimagelist.h"

#include "controls/focusframe.h"
#include "controls/smoothimagelistaccessible.h"
#include "support/htmltext.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {
// One notch of a standard wheel reports 120 units of angle delta.
constexpr int kWheelStepUnits = 120;
constexpr int kTextSideMargin = 3;
constexpr int kTextGap = 4; // between the picture area and the caption
} // namespace

TSmoothImageList::TSmoothImageList(QWidget* parent) : QWidget(parent) {
    // Nothing fills the background, so the parent shows through between and around the rounded
    // items.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAutoFillBackground(false);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    // Paired with Uninstall in the destructor, so the accessibility factory stays while any list
    // exists.
    TSmoothImageListAccessible::Install();

    m_scrollAnimation = new QVariantAnimation(this);
    m_scrollAnimation->setEasingCurve(QEasingCurve::OutCubic);
    // m_topIndex already holds the end position; each animation step only moves the drawn offset
    // and repaints.
    connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_scrollOffset = value.toReal();
        update();
    });
}

TSmoothImageList::~TSmoothImageList() {
    TSmoothImageListAccessible::Uninstall();
}

int TSmoothImageList::AddItem(const QString& caption, const QPixmap& image) {
    // A new item has no hint and takes the palette's text colour for its caption.
    m_items.push_back(Item{caption, image, QString(), palette().color(QPalette::WindowText)});
    Q_EMIT CountChanged(Count());
    // A selection may be set before its item exists: with two items and m_selected at 2, adding a
    // third makes Count() 3 and the selection appears now.
    if (m_selected == Count() - 1) {
        Q_EMIT SelectedIndexChanged(m_selected);
        // The item chosen before it existed is there now: it is the one selected (and focused).
        NotifyAccessibleSelection();
    }
    Changed();
    // The new item is always last, so its index is Count() - 1.
    return Count() - 1;
}

void TSmoothImageList::DeleteItem(int index) {
    if (!IsValid(index))
        return;
    m_items.erase(m_items.begin() + index);
    const int oldSelected = SelectedIndex();
    // A selection after the removed item moves down to stay on the same item; removing the
    // selected last item selects the new last one (items 0 to 4, 4 selected and deleted gives 3);
    // removing a selected middle item leaves the index, so the next item becomes selected.
    if (m_selected > index || (m_selected == index && m_selected >= Count()))
        m_selected = std::max(-1, m_selected - 1);
    // The hover index is dropped if past the end; UpdateHover below finds it again from the mouse
    // position.
    if (m_hoverIndex >= Count())
        m_hoverIndex = -1;
    Q_EMIT CountChanged(Count());
    if (SelectedIndex() != oldSelected)
        Q_EMIT SelectedIndexChanged(SelectedIndex());
    // With fewer items the first shown one may be past the last allowed position, so it jumps back
    // without animation.
    if (m_topIndex > MaxTopIndex())
        SetTopIndex(MaxTopIndex(), false);
    UpdateHover();
    Changed();
}

void TSmoothImageList::ClearItems() {
    // m_selected can be set with no items at all, so an empty list still clears a pending
    // selection.
    if (m_items.empty() && m_selected < 0)
        return;
    // A pending selection beyond the items reads as -1 here, so dropping it sends no signal.
    const bool hadSelection = SelectedIndex() >= 0;
    m_items.clear();
    m_selected = -1;
    m_hoverIndex = -1;
    StopScrollAnimation();
    SetTopIndex(0, false);
    // The hovered item is gone, so its tooltip goes too.
    setToolTip(QString());
    Q_EMIT CountChanged(0);
    if (hadSelection)
        Q_EMIT SelectedIndexChanged(-1);
    Changed();
}

void TSmoothImageList::BeginUpdate() {
    // Calls nest; only the outermost EndUpdate repaints.
    ++m_updateLock;
}

void TSmoothImageList::EndUpdate() {
    // An EndUpdate without a matching BeginUpdate does nothing.
    if (m_updateLock == 0)
        return;
    // The deferred selection notice goes out first, then the deferred repaint.
    if (--m_updateLock == 0 && m_notifyPending) {
        m_notifyPending = false;
        NotifyAccessibleSelection();
    }
    if (m_updateLock == 0 && m_dirty) {
        m_dirty = false;
        // UpdateHover forces no hover while updates are locked, so it is worked out again now.
        UpdateHover();
        update();
    }
}

QString TSmoothImageList::ItemCaption(int index) const {
    return IsValid(index) ? m_items[index].caption : QString();
}

void TSmoothImageList::SetItemCaption(int index, const QString& caption) {
    if (!IsValid(index))
        return;
    m_items[index].caption = caption;
    Changed();
}

QPixmap TSmoothImageList::ItemImage(int index) const {
    return IsValid(index) ? m_items[index].image : QPixmap();
}

void TSmoothImageList::SetItemImage(int index, const QPixmap& image) {
    if (!IsValid(index))
        return;
    m_items[index].image = image;
    Changed();
}

QString TSmoothImageList::ItemHint(int index) const {
    return IsValid(index) ? m_items[index].hint : QString();
}

void TSmoothImageList::SetItemHint(int index, const QString& hint) {
    if (!IsValid(index))
        return;
    m_items[index].hint = hint;
    if (index == m_hoverIndex)
        UpdateHover();
}

QColor TSmoothImageList::ItemFontColor(int index) const {
    return IsValid(index) ? m_items[index].fontColor : QColor();
}

void TSmoothImageList::SetItemFontColor(int index, const QColor& color) {
    if (!IsValid(index))
        return;
    m_items[index].fontColor = color;
    Changed();
}

int TSmoothImageList::SelectedIndex() const {
    // m_selected may be beyond the items (set ahead of AddItem); it reads as -1 until the item
    // exists.
    return m_selected < Count() ? m_selected : -1;
}

void TSmoothImageList::SetSelectedIndex(int index) {
    // Anything below -1 becomes -1, and a stored index past the end is kept: setting 7 with three
    // items stores 7 and emits nothing, since the visible selection stays -1; AddItem emits once
    // item 7 exists.
    index = std::max(-1, index);
    if (index == m_selected)
        return;
    const int old = SelectedIndex();
    m_selected = index;
    if (SelectedIndex() != old) {
        Q_EMIT SelectedIndexChanged(SelectedIndex());
        NotifyAccessibleSelection();
    }
    Changed();
}

int TSmoothImageList::VisibleCount() const {
    const int pitch = Pitch();
    // A pitch of zero or less shows nothing and avoids dividing by zero.
    if (pitch <= 0)
        return 0;
    // With pitch 100, spacing 10 and width 310, (310 + 10) / 100 gives 3 items; a list narrower
    // than one item still counts one.
    return std::max(1, (width() + m_spacing) / pitch);
}

int TSmoothImageList::MaxTopIndex() const {
    return std::max(0, Count() - VisibleCount());
}

// Whole items sit centred in the width; parts of items never show at rest.
int TSmoothImageList::LeftMargin() const {
    // Continuing that example, the items use 3 * 100 - 10 = 290 pixels, leaving (310 - 290) / 2 =
    // 10 on each side.
    const int used = VisibleCount() * Pitch() - m_spacing;
    return std::max(0, (width() - used) / 2);
}

int TSmoothImageList::ItemTop() const {
    // The cells are centred vertically in the list's height.
    return std::max(0, (height() - m_itemSize.height()) / 2);
}

void TSmoothImageList::ScrollToItem(int index) {
    // An empty list has nothing to scroll to, so the scroll returns to the start at once.
    if (Count() == 0) {
        SetTopIndex(0, false);
        return;
    }
    index = std::clamp(index, 0, Count() - 1);
    // Scrolls as little as needed: an item left of the view becomes the first shown and one right
    // of it the last; with top 2 and three visible, index 7 gives top 5.
    int top = m_topIndex;
    if (index < top)
        top = index;
    else if (index >= top + VisibleCount())
        top = index - VisibleCount() + 1;
    SetTopIndex(std::clamp(top, 0, MaxTopIndex()), true);
}

void TSmoothImageList::WheelStep(int steps) {
    if (steps == 0 || Count() == 0)
        return;
    // A positive step count, the wheel turned away from the user, moves toward the first item.
    SetTopIndex(std::clamp(m_topIndex - steps, 0, MaxTopIndex()), true);
}

void TSmoothImageList::SetTopIndex(int topIndex, bool animate) {
    const qreal target = static_cast<qreal>(topIndex) * Pitch();
    // qFuzzyCompare fails near zero, so both values are shifted by 1; the call returns early only
    // when index and offset already match, so a running animation is restarted from where it is.
    if (topIndex == m_topIndex && qFuzzyCompare(1.0 + m_scrollOffset, 1.0 + target))
        return;
    const bool changed = topIndex != m_topIndex;
    m_topIndex = topIndex;
    StopScrollAnimation();
    // Animation runs only with a duration, while visible and outside an update block; otherwise
    // the offset jumps and the list repaints.
    if (animate && m_scrollDuration > 0 && isVisible() && m_updateLock == 0) {
        m_scrollAnimation->setDuration(m_scrollDuration);
        // Starting from the current offset lets an interrupted animation continue smoothly toward
        // the new target.
        m_scrollAnimation->setStartValue(m_scrollOffset);
        m_scrollAnimation->setEndValue(target);
        m_scrollAnimation->start();
    } else {
        m_scrollOffset = target;
        Changed();
    }
    if (changed) {
        // Different items now lie under the mouse, so the hover is worked out again.
        UpdateHover();
        Q_EMIT TopIndexChanged(m_topIndex);
    }
}

void TSmoothImageList::StopScrollAnimation() {
    if (m_scrollAnimation->state() != QAbstractAnimation::Stopped)
        m_scrollAnimation->stop();
}

QRect TSmoothImageList::ItemRect(int index) const {
    // Uses the resting position m_topIndex rather than m_scrollOffset, so during an animation it
    // gives where the item will come to rest.
    return QRect(LeftMargin() + (index - m_topIndex) * Pitch(), ItemTop(), m_itemSize.width(),
                 m_itemSize.height());
}

int TSmoothImageList::IndexAt(const QPoint& point) const {
    if (!rect().contains(point))
        return -1;
    const int x = point.x() - LeftMargin();
    if (x < 0)
        return -1;
    // x / Pitch() picks the cell, and the ItemRect check rejects points in the gap between cells.
    const int index = m_topIndex + x / Pitch();
    if (!IsValid(index) || !ItemRect(index).contains(point))
        return -1;
    return index;
}

void TSmoothImageList::SetOnItemDraw(ItemDrawHandler handler) {
    m_onItemDraw = std::move(handler);
    Changed();
}

void TSmoothImageList::SetItemSize(const QSize& size) {
    // The size is at least 1 by 1; the first shown item is then clamped, as the number that fit
    // may have changed.
    m_itemSize = size.expandedTo(QSize(1, 1));
    SetTopIndex(std::min(m_topIndex, MaxTopIndex()), false);
    updateGeometry();
    Changed();
}

void TSmoothImageList::SetSelectionColor(const QColor& color) {
    m_selectionColor = color;
    Changed();
}

void TSmoothImageList::SetSelectionRounding(int radius) {
    m_rounding = std::max(0, radius);
    Changed();
}

QSize TSmoothImageList::sizeHint() const {
    // Room for five items side by side plus 8 pixels of height around them.
    return QSize(5 * Pitch() - m_spacing, m_itemSize.height() + 8);
}

QSize TSmoothImageList::minimumSizeHint() const {
    return m_itemSize;
}

void TSmoothImageList::Changed() {
    if (m_updateLock > 0) {
        m_dirty = true;
        return;
    }
    update();
}

void TSmoothImageList::UpdateHover() {
    // No item is hovered while updates are locked or the mouse is outside the list.
    if (m_updateLock > 0 || !m_mousePos) {
        SetHoverIndex(-1);
        return;
    }
    SetHoverIndex(IndexAt(*m_mousePos));
}

// The application's tooltip request reads toolTip(), so it must already name the item
// under the mouse when the request comes.
void TSmoothImageList::SetHoverIndex(int index) {
    // The tooltip is refreshed even when the index is unchanged, since SetItemHint calls here
    // after changing the hovered item's hint.
    const bool changed = index != m_hoverIndex;
    m_hoverIndex = index;
    QString hint;
    if (IsValid(index)) {
        hint = m_items[index].hint;
        // The handler takes the hint by reference and may rewrite it before it becomes the
        // tooltip.
        if (m_onItemHint)
            m_onItemHint(index, hint);
    }
    if (hint != toolTip())
        setToolTip(hint);
    if (changed) {
        update();
        Q_EMIT HoverIndexChanged(index);
    }
}

void TSmoothImageList::SelectByUser(int index) {
    // ItemSelect is emitted even when the item was already selected, unlike SelectedIndexChanged.
    if (!IsValid(index))
        return;
    SetSelectedIndex(index);
    Q_EMIT ItemSelect(index);
}

void TSmoothImageList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A resize cancels any animation and snaps the offset to the first shown item, clamped to what
    // now fits.
    StopScrollAnimation();
    m_topIndex = std::min(m_topIndex, MaxTopIndex());
    m_scrollOffset = static_cast<qreal>(m_topIndex) * Pitch();
    UpdateHover();
}

void TSmoothImageList::mousePressEvent(QMouseEvent* event) {
    // The position is kept so hover can be worked out before any mouse move.
    m_mousePos = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        const int index = IndexAt(event->position().toPoint());
        if (index >= 0)
            SelectByUser(index);
    }
    event->accept();
}

void TSmoothImageList::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    Q_EMIT MouseButtonReleased();
}

void TSmoothImageList::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const int index = IndexAt(event->position().toPoint());
    if (index < 0)
        return;
    // The zoom handler can stop ItemZoomed by setting allow to false.
    bool allow = true;
    if (m_onItemZoom)
        m_onItemZoom(index, allow);
    if (allow)
        Q_EMIT ItemZoomed(index);
}

void TSmoothImageList::mouseMoveEvent(QMouseEvent* event) {
    m_mousePos = event->position().toPoint();
    SetHoverIndex(IndexAt(*m_mousePos));
    QWidget::mouseMoveEvent(event);
}

void TSmoothImageList::leaveEvent(QEvent* event) {
    m_mousePos.reset();
    SetHoverIndex(-1);
    QWidget::leaveEvent(event);
}

void TSmoothImageList::wheelEvent(QWheelEvent* event) {
    // The position is stored only when the wheel event falls inside the list.
    if (rect().contains(event->position().toPoint()))
        m_mousePos = event->position().toPoint();
    const QPoint delta = event->angleDelta();
    // High-resolution wheels send parts of a step; they add up to whole items.
    m_wheelRemainder += delta.y() != 0 ? delta.y() : delta.x();
    const int steps = m_wheelRemainder / kWheelStepUnits;
    m_wheelRemainder -= steps * kWheelStepUnits;
    WheelStep(steps);
    event->accept();
}

void TSmoothImageList::SelectItemByUser(int index) {
    if (!IsValid(index))
        return;
    ScrollToItem(index);
    SelectByUser(index);
}

QString TSmoothImageList::ItemAccessibleText(int index, QAccessible::Text text) const {
    if (!IsValid(index))
        return QString();
    // The name is the caption and the description the hint with its HTML stripped; the handler may
    // replace either.
    QString name = m_items[index].caption;
    QString description = HtmlToPlainText(m_items[index].hint);
    if (m_onItemAccessibleText)
        m_onItemAccessibleText(index, name, description);
    switch (text) {
    case QAccessible::Name:
        return name;
    case QAccessible::Description:
        return description;
    default:
        return QString();
    }
}

void TSmoothImageList::NotifyAccessibleSelection() {
    // A page of items added at once tells of its selection once, at the end.
    if (m_updateLock > 0) {
        m_notifyPending = true;
        return;
    }
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(this);
    QAccessibleInterface* item = list ? list->child(SelectedIndex()) : nullptr;
    // With nothing selected, or no interface for the selected item, no event is sent.
    if (!item)
        return;
    QAccessibleEvent selection(item, QAccessible::Selection);
    QAccessible::updateAccessibility(&selection);
    // Focus moves to the item only while the list holds keyboard focus.
    if (hasFocus()) {
        QAccessibleEvent focus(item, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

void TSmoothImageList::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
    // Qt tells of the list's own focus after this handler; the item's focus must come after
    // that, or a screen reader keeps the list and never names the item.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Focus may have left before the queued call runs, so it is checked again.
            if (hasFocus())
                NotifyAccessibleSelection();
        },
        Qt::QueuedConnection);
}

void TSmoothImageList::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void TSmoothImageList::keyPressEvent(QKeyEvent* event) {
    int target = -1;
    switch (event->key()) {
    case Qt::Key_Left:
        // With nothing selected Left and Right both go to the first item; Left on the first and
        // Right on the last give an index outside the list, which the check below stops.
        target = SelectedIndex() < 0 ? 0 : SelectedIndex() - 1;
        break;
    case Qt::Key_Right:
        target = SelectedIndex() < 0 ? 0 : SelectedIndex() + 1;
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = Count() - 1;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Keys that land on the item already selected do nothing, so no ItemSelect is emitted.
    if (IsValid(target) && target != SelectedIndex())
        SelectItemByUser(target);
    event->accept();
}

void TSmoothImageList::paintEvent(QPaintEvent* event) {
    // An empty list draws only its focus frame, around the whole list.
    if (m_items.empty()) {
        if (hasFocus()) {
            QPainter painter(this);
            focusframe::Paint(painter, rect(), focusframe::kOnDark);
        }
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::TextAntialiasing);

    const int pitch = Pitch();
    // left is where item 0 starts at the current animated offset: margin 10 and offset 250 give
    // -240, so with pitch 100 items floor(2.4) = 2 through ceil(5.5) = 6 are drawn, clamped to the
    // last item.
    const qreal left = LeftMargin() - m_scrollOffset;
    const int first = std::max(0, static_cast<int>(std::floor(-left / pitch)));
    const int last = std::min(Count() - 1, static_cast<int>(std::ceil((width() - left) / pitch)));
    const int selected = SelectedIndex();
    for (int i = first; i <= last; ++i) {
        const QRectF itemRect(left + i * pitch, ItemTop(), m_itemSize.width(), m_itemSize.height());
        // Items outside the area being repainted are skipped.
        if (!itemRect.intersects(QRectF(event->rect())))
            continue;
        // The selection colour wins over the hover tint, and the faint white hover shows only
        // while enabled.
        if (i == selected) {
            DrawSelection(painter, itemRect);
        } else if (i == m_hoverIndex && isEnabled()) {
            QColor hover = Qt::white;
            hover.setAlpha(22);
            painter.setPen(Qt::NoPen);
            painter.setBrush(hover);
            painter.drawRoundedRect(itemRect.adjusted(0.5, 0.5, -0.5, -0.5), m_rounding, m_rounding);
        }
        // Saving and restoring keeps a draw handler's pen, brush or transform from carrying into
        // the next item.
        painter.save();
        if (m_onItemDraw)
            m_onItemDraw(painter, i, itemRect);
        else
            DrawItem(painter, i, itemRect);
        painter.restore();
    }
    // The focus frame is drawn after every item so it lies on top.
    if (hasFocus())
        DrawFocus(painter, left);
}

// On the selected item, over what it drew; on the whole carousel while nothing is selected.
void TSmoothImageList::DrawFocus(QPainter& painter, qreal left) const {
    const int selected = SelectedIndex();
    if (selected < 0) {
        focusframe::Paint(painter, rect(), focusframe::kOnDark);
        return;
    }
    // Placed with the same animated left edge as paintEvent, so the frame moves with the item.
    const QRectF itemRect(left + selected * Pitch(), ItemTop(), m_itemSize.width(), m_itemSize.height());
    // Inset by one pixel, with the corner radius one smaller, so the frame sits inside the
    // selection's rounded edge.
    focusframe::Paint(painter, itemRect.adjusted(1, 1, -1, -1), focusframe::kOnDark,
                      std::max(0, m_rounding - 1));
}

void TSmoothImageList::DrawSelection(QPainter& painter, const QRectF& rect) const {
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_selectionColor);
    painter.drawRoundedRect(rect, m_rounding, m_rounding);
}

void TSmoothImageList::DrawItem(QPainter& painter, int index, const QRectF& rect) const {
    const Item& item = m_items[index];
    if (!item.image.isNull()) {
        // Logical size is used so high-DPI pixmaps are centred by their on-screen size, and
        // truncation keeps the picture on whole pixels within the band m_imageTop and m_imageSize
        // describe.
        const QSizeF size = item.image.deviceIndependentSize();
        const QPointF at(std::trunc(rect.x() + (rect.width() - size.width()) * 0.5),
                         std::trunc(rect.y() + m_imageTop + (m_imageSize - size.height()) * 0.5));
        painter.drawPixmap(at, item.image);
    }
    if (item.caption.isEmpty())
        return;
    // The caption sits below the picture band and a gap, inset on both sides, m_textHeight tall.
    const QRectF textRect(rect.x() + kTextSideMargin, rect.y() + m_imageTop + m_imageSize + kTextGap,
                          rect.width() - 2 * kTextSideMargin, m_textHeight);
    painter.setFont(font());
    // An invalid caption colour falls back to the palette's text colour.
    painter.setPen(item.fontColor.isValid() ? item.fontColor : palette().color(QPalette::WindowText));
    const QString text =
        painter.fontMetrics().elidedText(item.caption, Qt::ElideRight, int(textRect.width()));
    // A line of 12 px is shorter than some fonts' descent: let descenders hang below it.
    painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                     text);
}
