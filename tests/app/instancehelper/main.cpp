// Usage: mv_instance_helper LOGFILE [PATH]
// As the first instance: claims the lock, listens, appends "activate" and
// "open <path>" lines to LOGFILE for each request, and ends after the request
// "open quit". As a later instance: hands PATH over and ends with 3 when it was
// handled, 4 when no running instance answered.
#include "app/instance/SingleInstance.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <cstdio>

static void Append(const QString& logPath, const QString& line) {
    QFile f(logPath);
    if (f.open(QIODevice::Append | QIODevice::Text))
        f.write((line + u'\n').toUtf8());
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2)
        return 2;
    const QString logPath = args.at(1);
    const QString path = args.size() > 2 ? args.at(2) : QString();
    merovan::CSingleInstance instance(QStringLiteral("Merovan"));
    if (!instance.TryClaim())
        return instance.HandOver(path) ? 3 : 4;
    // Optionally hold back listening (a window that is not there yet) until the test
    // creates the gate file.
    const QString gate = qEnvironmentVariable("MV_HELPER_LISTEN_GATE");
    if (!gate.isEmpty()) {
        for (int i = 0; i < 6000 && !QFile::exists(gate); ++i)
            QThread::msleep(10);
    }
    instance.onActivate = [&] { Append(logPath, QStringLiteral("activate")); };
    instance.onOpenFile = [&](const QString& p) {
        // Simulate a slow open: the sender must wait for it.
        QThread::msleep(300);
        Append(logPath, QStringLiteral("open ") + p);
        if (p == QLatin1String("quit"))
            QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    };
    if (!instance.Listen())
        return 5;
    Append(logPath, QStringLiteral("listening"));
    std::fflush(stdout);
    return app.exec();
}
