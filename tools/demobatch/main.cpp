// demobatch DIR: writes the demonstration calibration batch into DIR.

#include "platform/FileReplace.h"
#include "tools/demobatch/DemoBatch.h"
#include "tools/ToolOptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

int main(int argc, char** argv)
{
    platform::IgnoreFileSizeSignal();   // a write past ulimit -f fails with EFBIG
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    QCommandLineParser parser;
    const char* const usage =
        "usage: demobatch DIR\n"
        "Writes a calibration batch (raw files, result files, Demo.PMD and Demo.SLD) into DIR.\n";
    if (const int code = tools::ParseOptions(parser, app.arguments(), "demobatch", usage, 1, 1); code >= 0)
        return code;
    const QString folder = parser.positionalArguments().first();
    const demobatch::Result r = demobatch::WriteDemoBatch(folder);
    if (!r.ok) {
        err << "demobatch: " << r.error << "\n";
        return 1;
    }
    out << "wrote " << r.files.size() << " files into " << QDir::toNativeSeparators(folder) << "\n";
    return 0;
}
