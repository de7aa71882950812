#pragma once

#include <QString>
#include <functional>

class ProtectionService;
class QObject;
class QWidget;

// The console's status line says what the user sees: while the suspects window shows that its
// list could not be fetched, the line says that too, never a count of items nobody can see.
QString ConsoleStatusText(const ProtectionService& service, bool listFailed,
                          const std::function<QString(const QString&)>& translate);

// Whether the suspects window shows that its list could not be fetched (its text
// "lblListFailedLw", found by name as any host finds the module's controls).
bool ShowsListFailure(const QWidget* suspectsWindow);

// Calls changed, in context, whenever that text shows or hides.
void WatchListFailure(QWidget* suspectsWindow, QObject* context, std::function<void()> changed);
