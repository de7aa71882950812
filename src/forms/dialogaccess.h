#pragma once

#include <QString>

class QWidget;

// What a screen reader says of a dialog as it opens: its title as the name; its message it
// reads from the lines themselves, so the dialog has no description that would say it again.
void DescribeDialog(QWidget* dialog, const QString& title);

// A window that tells that something went wrong reads as an alert rather than a dialog: the
// screen reader says so and reads it out at once. Installed while such a window exists.
void InstallAlertRole();
void RemoveAlertRole();
