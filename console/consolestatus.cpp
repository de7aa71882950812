/*
 * Builds the console's status line and follows the suspects window's list-failure text.
 * ShowsListFailure finds that text by object name and checks whether it shows, and
 * WatchListFailure hangs an event filter on it. ConsoleStatusText uses the result to put a failure
 * message in place of the service's own status.
 */
#include "consolestatus.h"

#include "service/protectionservice.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {

const QString kListFailedName = QStringLiteral("lblListFailedLw");

// Tells of the failure text showing or hiding; lives as long as the text.
class ListFailureWatch final : public QObject {
public:
    // Parented to the text, so the watch is deleted with it; the QPointer turns null once the
    // context is destroyed, and changed then no longer runs.
    ListFailureWatch(QWidget* text, QObject* context, std::function<void()> changed)
        : QObject(text), m_context(context), m_changed(std::move(changed)) {
        text->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if ((event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) && m_context &&
            m_changed)
            m_changed();
        // The events are only observed: returning false lets the text handle them as usual.
        return false;
    }

private:
    QPointer<QObject> m_context;
    std::function<void()> m_changed;
};

} // namespace

QString ConsoleStatusText(const ProtectionService& service, bool listFailed,
                          const std::function<QString(const QString&)>& translate) {
    // With no failure shown, or with no open service, the service's own status stands.
    if (!listFailed || !service.IsOpen())
        return service.StatusText(translate);
    auto tr = [&translate](const QString& key) { return translate ? translate(key) : key; };
    QString text =
        service.IsDemo()
            ? tr(QStringLiteral("Demostración · no se ha podido obtener la lista de elementos bloqueados"))
            : tr(QStringLiteral("Protección activa · no se ha podido obtener la lista de elementos bloqueados"));
    // When the service reports a fault name, it is added after the text through the translated "%1
    // · fallo simulado: %2" pattern.
    if (const QString fault = service.FaultName(); !fault.isEmpty())
        text = tr(QStringLiteral("%1 · fallo simulado: %2")).arg(text, fault);
    return text;
}

bool ShowsListFailure(const QWidget* suspectsWindow) {
    const QWidget* text = suspectsWindow ? suspectsWindow->findChild<QWidget*>(kListFailedName) : nullptr;
    // Visibility is judged relative to the window, so the answer holds even while the window
    // itself is hidden.
    return text && text->isVisibleTo(suspectsWindow);
}

void WatchListFailure(QWidget* suspectsWindow, QObject* context, std::function<void()> changed) {
    // Does nothing when the window is null or has no such text.
    if (QWidget* text = suspectsWindow ? suspectsWindow->findChild<QWidget*>(kListFailedName) : nullptr)
        new ListFailureWatch(text, context, std::move(changed));
}
