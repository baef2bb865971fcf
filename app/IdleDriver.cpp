#include "app/IdleDriver.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>

#include <malloc.h>

CIdleDriver::CIdleDriver(IdleFn fn, QObject* parent) : QObject(parent), m_fn(std::move(fn)) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &CIdleDriver::RunStep);
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(kQuietTrimMs);
    connect(&m_quiet, &QTimer::timeout, this, &CIdleDriver::QuietTrim);
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &CIdleDriver::OnAboutToBlock);
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

CIdleDriver::~CIdleDriver() {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

namespace {

// What counts as something having happened: input, window changes, queued calls (the
// posted commands among them), socket activity (a later instance's request) and the
// program's own events. Painting, timers (caret blinking and the like), the mouse merely
// moving and the object tree's housekeeping do not, or an idle program would keep
// itself busy.
bool IsActivity(QEvent::Type type) {
    if (type >= QEvent::User)
        return true;
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::Drop:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Close:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::WindowStateChange:
    case QEvent::MetaCall:
    case QEvent::SockAct:
        return true;
    default:
        return false;
    }
}

} // namespace

bool CIdleDriver::eventFilter(QObject* watched, QEvent* event) {
    // Events that the idle steps cause themselves do not count.
    if (!m_bInStep && watched != &m_timer && watched != &m_quiet && IsActivity(event->type()))
        m_bActivity = true;
    return false;
}

void CIdleDriver::OnAboutToBlock() {
    if (!m_bActivity || m_timer.isActive())
        return;
    m_bActivity = false;
    m_nCount = 0;
    m_timer.start();
    m_quiet.start();  // (re)started by every activity: it fires only after a quiet spell
}

void CIdleDriver::QuietTrim() {
    ++m_nTrims;
    malloc_trim(0);
}

void CIdleDriver::RunStep() {
    const long nCount = m_nCount++;
    ++m_nStepsRun;
    m_bInStep = true;
    const bool bMore = m_fn && m_fn(nCount);
    m_bInStep = false;
    if (bMore && m_nCount < kMaxStepsPerPass)
        m_timer.start();
}
