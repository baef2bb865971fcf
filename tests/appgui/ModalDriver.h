#pragma once
// Drives the next modal dialog a test's call opens: once the dialog is up (the event
// loop of its exec runs the check), the given steps click and type in it.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

// Runs steps on the next modal widget, polled from the event loop for up to timeoutMs.
inline void OnNextModal(std::function<void(QWidget*)> steps, int timeoutMs = 20000) {
    auto* timer = new QTimer;
    auto* waited = new int(0);
    QObject::connect(timer, &QTimer::timeout, [timer, waited, steps, timeoutMs] {
        QWidget* modal = QApplication::activeModalWidget();
        *waited += 10;
        if (!modal && *waited < timeoutMs)
            return;
        timer->stop();
        timer->deleteLater();
        delete waited;
        if (modal)
            steps(modal);
    });
    timer->start(10);
}
