#pragma once

#include "platform/platformapi.h"

#include <QObject>
#include <QTimer>
#include <cstdint>

namespace platform {

// The time the windows' timers and delays run on: the machine's steady clock, or, once a test
// installed a hand clock, a time that moves only when the test moves it. One seam for every
// interval (fills, animations, polling, give-up delays), so that tests advance time instead of
// waiting for it.

// Milliseconds on the current clock; only differences mean anything.
ZRUN_PLATFORM_API std::int64_t NowMs();

// The windows' timer: a QTimer on the machine's clock, a timer of the hand clock under a test.
// User-interface thread only.
class ZRUN_PLATFORM_API TTimer final : public QObject {
    Q_OBJECT

public:
    explicit TTimer(QObject* parent = nullptr);
    ~TTimer() override;
    Q_DISABLE_COPY_MOVE(TTimer)

    void start();
    void start(int intervalMs);
    void stop();
    bool isActive() const;
    int interval() const { return m_interval; }
    // Takes effect at once on a running timer: its count starts again.
    void setInterval(int intervalMs);
    bool isSingleShot() const { return m_singleShot; }
    void setSingleShot(bool singleShot);
    // When it fires next on the current clock, or -1 when it is not running.
    std::int64_t DueMs() const { return m_active ? m_due : -1; }

Q_SIGNALS:
    void timeout();

private:
    friend class TManualClock;
    void Fire();
    void Arm();

    QTimer m_timer;
    int m_interval = 0;
    bool m_singleShot = false;
    bool m_active = false;
    std::int64_t m_due = 0;
    std::uint64_t m_order = 0; // timers due at the same moment fire in the order they were armed
};

// The hand clock for tests. While installed, NowMs() is its time and every TTimer runs on it:
// nothing fires until Advance moves the time past a timer's due moment.
class ZRUN_PLATFORM_API TManualClock final {
public:
    TManualClock();
    ~TManualClock();
    Q_DISABLE_COPY_MOVE(TManualClock)

    std::int64_t Now() const;
    // Moves time on by ms, firing every timer that falls due on the way, in due order (a timer
    // that re-arms inside that time fires again). Returns how many fired.
    int Advance(std::int64_t ms);
    // Fires the timers due now (an interval of 0 is due at once) until none is; returns how many.
    int RunDue();

private:
    static TTimer* NextDue(std::int64_t limit);
};

} // namespace platform
