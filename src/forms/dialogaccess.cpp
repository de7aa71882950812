/*
 * Sets what a screen reader announces for dialogs, and gives TFormMessage windows the alert role
 * through a reference-counted accessibility factory.
 */
#include "forms/dialogaccess.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace {

int alerts = 0;

QAccessibleInterface* AlertFactory(const QString& className, QObject* object) {
    // Returning nullptr lets Qt fall back to its other factories.
    if (className == QLatin1String("TFormMessage") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::AlertMessage);
    return nullptr;
}

} // namespace

void DescribeDialog(QWidget* dialog, const QString& title) {
    dialog->setAccessibleName(title);
    dialog->setAccessibleDescription(QString());
}

void InstallAlertRole() {
    // Only the first of nested installs registers the factory, and only the last matching remove
    // takes it away.
    if (alerts++ == 0)
        QAccessible::installFactory(&AlertFactory);
}

void RemoveAlertRole() {
    if (--alerts == 0)
        QAccessible::removeFactory(&AlertFactory);
}
