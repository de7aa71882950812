/*
 * Gives assistive tools a view of a THTMLabel: the label is static text whose name is its spoken
 * text unless an accessible name is set, and each of its links is a child. Link children are made
 * on first request in child(), registered with QAccessible and cached by index, and the destructor
 * deletes them. Each link child keeps a guarded pointer to the label and an index, and reads its
 * words, target, state and action from the label on every call, so it turns invalid once the label
 * is gone or has fewer links. Install and Uninstall keep a count so the factory is installed once
 * and removed with the last caller.
 */
#include "controls/htmlabelaccessible.h"

#include "controls/htmlabel.h"

#include <QWindow>

namespace {

// Install calls not yet matched by Uninstall; the factory goes in when this rises from 0 to 1 and
// comes out when it falls back to 0.
int labels = 0;

} // namespace

THTMLabelAccessible::THTMLabelAccessible(THTMLabel* label)
    : QAccessibleWidget(label, QAccessible::StaticText) {}

THTMLabelAccessible::~THTMLabelAccessible() {
    // Each id was registered in child(), so deleting by id also takes the interface out of
    // QAccessible's registry.
    for (const QAccessible::Id id : std::as_const(m_children))
        QAccessible::deleteAccessibleInterface(id);
}

QAccessibleInterface* THTMLabelAccessible::Factory(const QString& className, QObject* object) {
    // Both the class name and the cast must match; anything else gets nullptr, so Qt goes on to
    // its other factories.
    if (className == QLatin1String("THTMLabel") && object && object->isWidgetType())
        if (auto* label = qobject_cast<THTMLabel*>(object))
            return new THTMLabelAccessible(label);
    return nullptr;
}

void THTMLabelAccessible::Install() {
    if (labels++ == 0)
        QAccessible::installFactory(&THTMLabelAccessible::Factory);
}

void THTMLabelAccessible::Uninstall() {
    if (--labels == 0)
        QAccessible::removeFactory(&THTMLabelAccessible::Factory);
}

THTMLabel* THTMLabelAccessible::Label() const {
    return static_cast<THTMLabel*>(widget());
}

QString THTMLabelAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Name)
        return Label()->accessibleName().isEmpty() ? Label()->SpokenText() : Label()->accessibleName();
    return QAccessibleWidget::text(t);
}

int THTMLabelAccessible::childCount() const {
    return Label()->LinkCount();
}

QAccessibleInterface* THTMLabelAccessible::child(int index) const {
    if (index < 0 || index >= Label()->LinkCount())
        return nullptr;
    // Reusing the cached id means a given link index always gives the same interface object.
    if (const auto found = m_children.constFind(index); found != m_children.cend())
        return QAccessible::accessibleInterface(*found);
    auto* link = new THTMLabelLinkAccessible(Label(), index);
    m_children.insert(index, QAccessible::registerAccessibleInterface(link));
    return link;
}

int THTMLabelAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const auto* link = dynamic_cast<const THTMLabelLinkAccessible*>(child);
    // Only a link that still exists and belongs to this label has an index here; any other
    // interface gives -1.
    return link && link->isValid() && link->parent() == this ? link->Index() : -1;
}

QAccessibleInterface* THTMLabelAccessible::focusChild() const {
    // FocusedLink() is -1 without focus, and child(-1) gives nullptr, so then there is no focused
    // child.
    return child(Label()->FocusedLink());
}

QAccessible::State THTMLabelAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = true;
    return s;
}

THTMLabelLinkAccessible::THTMLabelLinkAccessible(THTMLabel* label, int index)
    : m_label(label), m_index(index) {}

bool THTMLabelLinkAccessible::isValid() const {
    // The QPointer turns null once the label is deleted, which makes every link of it invalid.
    return m_label && m_index >= 0 && m_index < m_label->LinkCount();
}

QWindow* THTMLabelLinkAccessible::window() const {
    return m_label && m_label->window() ? m_label->window()->windowHandle() : nullptr;
}

QAccessibleInterface* THTMLabelLinkAccessible::parent() const {
    return m_label ? QAccessible::queryAccessibleInterface(m_label.data()) : nullptr;
}

QString THTMLabelLinkAccessible::text(QAccessible::Text t) const {
    if (!isValid())
        return {};
    switch (t) {
    case QAccessible::Name:
        return m_label->LinkText(m_index);
    case QAccessible::Value:
        return m_label->LinkTarget(m_index);
    default:
        return {};
    }
}

QRect THTMLabelLinkAccessible::rect() const {
    if (!isValid())
        return {};
    // The whole content area of the label, mapped to screen coordinates, is reported for each link
    // rather than the link's own words.
    const QRect text = m_label->contentsRect();
    return QRect(m_label->mapToGlobal(text.topLeft()), text.size());
}

QAccessible::State THTMLabelLinkAccessible::state() const {
    QAccessible::State s;
    if (!isValid()) {
        s.invalid = true;
        return s;
    }
    s.focusable = true;
    s.linked = true;
    s.focused = m_label->FocusedLink() == m_index;
    s.invisible = !m_label->isVisible();
    s.disabled = !m_label->isEnabled();
    return s;
}

void* THTMLabelLinkAccessible::interface_cast(QAccessible::InterfaceType t) {
    return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
}

QStringList THTMLabelLinkAccessible::actionNames() const {
    // No action is offered while the label is disabled or the link no longer exists.
    return isValid() && m_label->isEnabled() ? QStringList{pressAction()} : QStringList();
}

void THTMLabelLinkAccessible::doAction(const QString& actionName) {
    if (actionName == pressAction() && isValid() && m_label->isEnabled())
        m_label->FollowLink(m_index);
}

QStringList THTMLabelLinkAccessible::keyBindingsForAction(const QString& actionName) const {
    // The binding is named whatever the link's state, matching the Enter key the label handles.
    return actionName == pressAction() ? QStringList{QStringLiteral("Return")} : QStringList();
}
