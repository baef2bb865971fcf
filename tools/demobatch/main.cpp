// demobatch DIR: writes the demonstration calibration batch into DIR.

#include "tests/support/DemoBatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    const QStringList args = app.arguments();
    if (args.size() != 2 || args[1].startsWith(QLatin1Char('-'))) {
        err << "usage: demobatch DIR\n"
               "Writes a calibration batch (raw files, result files, Demo.PMD and Demo.SLD) into DIR.\n";
        return 2;
    }
    const demobatch::Result r = demobatch::WriteDemoBatch(args[1]);
    if (!r.ok) {
        err << "demobatch: " << r.error << "\n";
        return 1;
    }
    out << "wrote " << r.files.size() << " files into " << QDir::toNativeSeparators(args[1]) << "\n";
    return 0;
}
