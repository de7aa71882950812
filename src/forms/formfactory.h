#pragma once

#include <QWidget>
#include <functional>
#include <utility>

// Every window of the module is made here, so that the module learns of each one as it comes and
// goes (it keeps its exported window variables by it) without the windows knowing the module.
namespace formfactory {

enum class Kind { Suspects, History, Action, TooltipLeft, TooltipRight, Tooltip };

// Told the latest window of a kind whenever it changes: a new one, or null once the latest went.
using Observer = std::function<void(Kind kind, QWidget* latest)>;
void SetObserver(Observer observer);
// The latest window of the kind still alive, or null.
QWidget* Latest(Kind kind);

// Takes a new window of the kind as the latest one.
void Register(Kind kind, QWidget* window);

template <class T, class... Args> T* Make(Kind kind, Args&&... args) {
    auto* window = new T(std::forward<Args>(args)...);
    Register(kind, window);
    return window;
}

} // namespace formfactory
