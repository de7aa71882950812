/*
 * Gives the time and timers either from Qt's steady clock or, while a TManualClock exists, from a
 * shared hand clock held in g_hand. Each TTimer checks g_hand when armed: on the steady clock it
 * drives its QTimer, and under the hand clock it only records its due time and arm order and joins
 * the hand clock's list. TManualClock::Advance then picks timers by due time and order, moves the
 * hand time to each due moment and calls Fire itself.
 */
#include "platform/clock.h"

#include <QElapsedTimer>
#include <QPointer>
#include <algorithm>
#include <limits>
#include <vector>

namespace platform {

namespace {

struct HandClock {
    std::int64_t now = 0;
    std::uint64_t nextOrder = 0;
    // QPointer lets destroyed timers drop out: NextDue erases null or stopped entries before
    // choosing.
    std::vector<QPointer<TTimer>> timers; // the armed ones
};

HandClock* g_hand = nullptr;

std::int64_t SteadyMs() {
    // Started on the first call, so steady time counts from the first NowMs.
    static QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock.elapsed();
}

} // namespace

std::int64_t NowMs() {
    return g_hand ? g_hand->now : SteadyMs();
}

TTimer::TTimer(QObject* parent) : QObject(parent) {
    connect(&m_timer, &QTimer::timeout, this, &TTimer::Fire);
}

TTimer::~TTimer() {
    m_timer.stop();
}

void TTimer::Arm() {
    m_active = true;
    m_due = NowMs() + m_interval;
    if (g_hand) {
        m_timer.stop();
        // A re-armed timer gets a new order, so it fires after timers armed earlier for the same
        // moment.
        m_order = g_hand->nextOrder++;
        // The search keeps one entry per timer however often it is re-armed.
        if (std::find(g_hand->timers.begin(), g_hand->timers.end(), this) == g_hand->timers.end())
            g_hand->timers.push_back(this);
        return;
    }
    m_timer.setSingleShot(m_singleShot);
    m_timer.start(m_interval);
}

void TTimer::start() {
    Arm();
}

void TTimer::start(int intervalMs) {
    m_interval = std::max(0, intervalMs);
    Arm();
}

void TTimer::stop() {
    m_active = false;
    m_timer.stop();
}

bool TTimer::isActive() const {
    return m_active;
}

void TTimer::setInterval(int intervalMs) {
    m_interval = std::max(0, intervalMs);
    if (m_active)
        Arm();
}

void TTimer::setSingleShot(bool singleShot) {
    m_singleShot = singleShot;
    if (!g_hand)
        m_timer.setSingleShot(singleShot);
}

void TTimer::Fire() {
    if (!m_active)
        return;
    if (m_singleShot)
        m_active = false;
    else
        m_due = NowMs() + m_interval;
    // A repeating timer counts on from when it fired: interval 10, fired at 30, next due at 40,
    // with a fresh order.
    if (g_hand && !m_singleShot)
        m_order = g_hand->nextOrder++;
    Q_EMIT timeout();
}

TManualClock::TManualClock() {
    // Only one hand clock at a time; its destructor returns NowMs to the steady clock.
    Q_ASSERT(!g_hand);
    g_hand = new HandClock;
}

TManualClock::~TManualClock() {
    delete g_hand;
    g_hand = nullptr;
}

std::int64_t TManualClock::Now() const {
    return g_hand->now;
}

// The armed timer due first by `limit`, or null.
TTimer* TManualClock::NextDue(std::int64_t limit) {
    TTimer* next = nullptr;
    auto& timers = g_hand->timers;
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [](const QPointer<TTimer>& t) { return !t || !t->isActive(); }),
                 timers.end());
    for (const QPointer<TTimer>& t : timers) {
        const std::int64_t due = t->DueMs();
        if (due > limit)
            continue;
        // Ties on due time go to the lower order, the one armed first.
        if (!next || due < next->DueMs() || (due == next->DueMs() && t->m_order < next->m_order))
            next = t;
    }
    return next;
}

int TManualClock::Advance(std::int64_t ms) {
    const std::int64_t target = g_hand->now + std::max<std::int64_t>(0, ms);
    int fired = 0;
    while (TTimer* timer = NextDue(target)) {
        // The max keeps the hand time from moving backwards.
        g_hand->now = std::max(g_hand->now, timer->DueMs());
        timer->Fire();
        // A timer of interval 0 that keeps re-arming would hold time still for ever.
        if (++fired > 1'000'000)
            break;
    }
    // After the last due timer, time lands exactly on the target even when nothing was due there.
    g_hand->now = target;
    return fired;
}

int TManualClock::RunDue() {
    return Advance(0);
}

} // namespace platform
