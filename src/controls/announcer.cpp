#include "controls/announcer.h"

#include <QAccessibleWidget>

namespace {

// A notification whose name is what it says: screen readers read a notification as it shows.
class TAnnouncerAccessible final : public QAccessibleWidget {
public:
    explicit TAnnouncerAccessible(TAnnouncer* announcer)
        : QAccessibleWidget(announcer, QAccessible::Notification) {}

    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? static_cast<const TAnnouncer*>(widget())->Text() : QString();
    }
};

QAccessibleInterface* AnnouncerFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("TAnnouncer") && object && object->isWidgetType())
        if (auto* announcer = qobject_cast<TAnnouncer*>(object))
            return new TAnnouncerAccessible(announcer);
    return nullptr;
}

// The factory stays while an announcer exists, so that it never outlives the module's code.
int announcers = 0;

} // namespace

TAnnouncer::TAnnouncer(QWidget* parent) : QWidget(parent) {
    if (announcers++ == 0)
        QAccessible::installFactory(&AnnouncerFactory);
    setObjectName(QStringLiteral("Announcer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(0, 0, 1, 1);
    hide();
}

TAnnouncer::~TAnnouncer() {
    if (--announcers == 0)
        QAccessible::removeFactory(&AnnouncerFactory);
}

void TAnnouncer::Announce(const QString& text) {
    if (text.isEmpty())
        return;
    m_text = text;
    // A reader that keeps names learns the new one before the notification shows; shown
    // again, it is read again: the same words may be news twice.
    QAccessibleEvent renamed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
    hide();
    show();
}
