#include "forms/formfactory.h"

#include <QPointer>
#include <array>

namespace formfactory {

namespace {

constexpr std::size_t kKinds = static_cast<std::size_t>(Kind::Tooltip) + 1;

struct Registry {
    QObject context; // what the watches belong to: they live as long as the registry
    Observer observer;
    std::array<QPointer<QWidget>, kKinds> latest;
    std::array<QMetaObject::Connection, kKinds> watches;
};

Registry& State() {
    static Registry registry;
    return registry;
}

void Tell(Kind kind, QWidget* window) {
    if (const Observer& observer = State().observer)
        observer(kind, window);
}

} // namespace

void SetObserver(Observer observer) {
    State().observer = std::move(observer);
    // A module that starts watching late learns of the windows already there.
    for (std::size_t k = 0; k < kKinds; ++k)
        if (QWidget* window = State().latest[k].data())
            Tell(static_cast<Kind>(k), window);
}

QWidget* Latest(Kind kind) {
    return State().latest[static_cast<std::size_t>(kind)].data();
}

void Register(Kind kind, QWidget* window) {
    Registry& state = State();
    const auto k = static_cast<std::size_t>(kind);
    QObject::disconnect(state.watches[k]);
    state.latest[k] = window;
    // Destroyed is sent once the window's own destructor has run: nothing may read it then.
    state.watches[k] = QObject::connect(window, &QObject::destroyed, &state.context, [kind, window] {
        Registry& s = State();
        const auto i = static_cast<std::size_t>(kind);
        if (s.latest[i] && s.latest[i] != window)
            return;
        s.latest[i] = nullptr;
        Tell(kind, nullptr);
    });
    Tell(kind, window);
}

} // namespace formfactory
