#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

class THTMLabel;

// What a screen reader sees of an HTML label: its text as words (marks dropped, breaks as
// spaces), and each of its links as a child with the link role and the action that follows it.
class THTMLabelAccessible final : public QAccessibleWidget {
public:
    explicit THTMLabelAccessible(THTMLabel* label);
    ~THTMLabelAccessible() override;
    Q_DISABLE_COPY_MOVE(THTMLabelAccessible)

    static QAccessibleInterface* Factory(const QString& className, QObject* object);
    // Installed while a label exists, so that the factory never outlives the module.
    static void Install();
    static void Uninstall();

    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* focusChild() const override;
    QAccessible::State state() const override;

    THTMLabel* Label() const;

private:
    mutable QHash<int, QAccessible::Id> m_children;
};

// One link of an HTML label.
class THTMLabelLinkAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    THTMLabelLinkAccessible(THTMLabel* label, int index);

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::Link; }
    QAccessible::State state() const override;

    void* interface_cast(QAccessible::InterfaceType t) override;
    // Pressing a link follows it, as Enter or a click does.
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

    int Index() const { return m_index; }

private:
    QPointer<THTMLabel> m_label;
    int m_index;
};
