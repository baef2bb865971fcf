#pragma once
// Idle processing for the GUI event loop: once the loop has handled what happened and
// is about to wait for more, it runs the idle steps one after another (count 0, 1, ...)
// until a step answers that it wants no more idle time. Each step runs from a zero
// timer, so input that arrives meanwhile is handled first. A new pass starts only
// after something happened (input, a posted command, a window event), so an idle
// program does not spin.

#include <QObject>
#include <QTimer>
#include <functional>

class CIdleDriver : public QObject {
    Q_OBJECT
public:
    // fn(count): one idle step; true when more idle time is wanted.
    using IdleFn = std::function<bool(long)>;
    explicit CIdleDriver(IdleFn fn, QObject* parent = nullptr);
    ~CIdleDriver() override;

    // Steps run so far (all passes).
    long StepsRun() const { return m_nStepsRun; }

    // A pass never runs more steps than this (a step that always wants more).
    static constexpr long kMaxStepsPerPass = 64;

    // After this long without activity (a document closed, input ended) free heap memory
    // is given back to the system, once per quiet spell; never in the path of an event.
    static constexpr int kQuietTrimMs = 5000;
    void SetQuietTrimInterval(int ms) { m_quiet.setInterval(ms); }
    long QuietTrimsRun() const { return m_nTrims; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnAboutToBlock();
    void RunStep();
    void QuietTrim();

    IdleFn m_fn;
    QTimer m_timer;
    QTimer m_quiet;
    long m_nTrims = 0;
    long m_nCount = 0;
    long m_nStepsRun = 0;
    bool m_bActivity = true;   // start with one pass
    bool m_bInStep = false;
};
