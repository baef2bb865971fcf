#pragma once
// While a job with progress runs, the event loop turns at each of its steps (so that the
// window repaints and the job's Cancel answers), but the document is half-built or being
// written by a worker meanwhile: nothing the user does may reach it. The gate, installed
// on the application for the job's lifetime, swallows the user's input (keys and their
// shortcuts, mouse, wheel, touch, drops, context menus, a window's close box) to every
// window except the job's own dialog and the questions the job asks while it runs
// (modal windows shown after it began, and their pop-ups). Repaints, timers and posted
// events pass as ever.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace platform {

class JobInputGate : public QObject {
public:
    // `own` is the job's dialog (may be null); the windows up now take no input until
    // the gate goes.
    explicit JobInputGate(QWidget* own);
    ~JobInputGate() override;
    JobInputGate(const JobInputGate&) = delete;
    JobInputGate& operator=(const JobInputGate&) = delete;

    // True for an event of the user's input (see above).
    static bool IsUserInput(const QEvent* event);
    // True where the job lets input through: its dialog and what the job asks.
    bool TakesInput(const QObject* target) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool WindowTakesInput(const QWidget* window) const;

    QPointer<QWidget> m_own;
    QList<QPointer<QWidget>> m_before;
};

} // namespace platform
