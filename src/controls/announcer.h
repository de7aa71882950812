#pragma once

#include <QString>
#include <QWidget>

// Says a sentence to a screen reader without moving the focus: a notification that shows for
// the moment it is read and that the eye never sees. A window announces with it what happened
// away from the focus: an action's outcome, a list that is loading or could not be fetched.
class TAnnouncer final : public QWidget {
    Q_OBJECT

public:
    explicit TAnnouncer(QWidget* parent);
    ~TAnnouncer() override;
    Q_DISABLE_COPY_MOVE(TAnnouncer)

    void Announce(const QString& text);
    // What was said last.
    const QString& Text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override {}

private:
    QString m_text;
};
