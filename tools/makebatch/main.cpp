// makebatch SAMPLES.csv COMPONENTS.csv OUTDIR [NAME]: a batch from two CSV files (see
// MakeBatch.h for their columns). makebatch --export METHOD.PMD SEQUENCE.SLD SAMPLES.csv
// COMPONENTS.csv writes an existing batch as the two CSV files.

#include "suite/dorvex/Dorvex.h"
#include "tools/ToolOptions.h"
#include "tools/makebatch/MakeBatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    const char* const usage =
        "usage: makebatch SAMPLES.csv COMPONENTS.csv OUTDIR [NAME]\n"
        "       makebatch --export METHOD.PMD SEQUENCE.SLD SAMPLES.csv COMPONENTS.csv\n"
        "Writes NAME.PMD (default Batch), NAME.SLD and one result file per sample into OUTDIR.\n";
    QCommandLineParser parser;
    const QCommandLineOption exportOption(QStringLiteral("export"));
    const QCommandLineOption resultsOption(QStringLiteral("results"), QString(), QStringLiteral("file"));
    parser.addOption(exportOption);
    parser.addOption(resultsOption);
    if (const int code = tools::ParseOptions(parser, app.arguments(), "makebatch", usage, 3, 4); code >= 0)
        return code;
    const QStringList args = parser.positionalArguments();
    if (parser.isSet(exportOption)) {
        if (args.size() != 4) {
            err << usage;
            return 2;
        }
        CProcMethod method(args[0]);
        CSequence sequence(args[1], 1, 0);
        for (const CBaseIO* f : {static_cast<const CBaseIO*>(&method), static_cast<const CBaseIO*>(&sequence)})
            if (f->IsError()) {
                err << "makebatch: " << f->GetErrorMessage() << "\n";
                return 1;
            }
        method.ClearSaveFlag();
        sequence.ClearSaveFlag();
        QString error;
        if (!makebatch::ExportCsv(method, sequence, args[2], args[3], &error)) {
            err << "makebatch: " << error << "\n";
            return 1;
        }
        return 0;
    }
    makebatch::Request req;
    req.samplesCsv = args[0];
    req.componentsCsv = args[1];
    req.outFolder = args[2];
    if (args.size() == 4)
        req.name = args[3];
    req.resultsCsv = parser.value(resultsOption);
    const makebatch::Result r = makebatch::MakeBatch(req);
    if (!r.ok) {
        err << "makebatch: " << r.error << "\n";
        return 1;
    }
    out << QDir::toNativeSeparators(r.sequencePath) << "\n";
    return 0;
}
