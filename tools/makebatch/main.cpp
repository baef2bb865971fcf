// makebatch SAMPLES.csv COMPONENTS.csv OUTDIR [NAME]: a batch from two CSV files (see
// MakeBatch.h for their columns). makebatch --export METHOD.PMD SEQUENCE.SLD SAMPLES.csv
// COMPONENTS.csv writes an existing batch as the two CSV files.

#include "suite/dorvex/Dorvex.h"
#include "tools/makebatch/MakeBatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    const QStringList args = app.arguments();
    if (args.size() == 6 && args[1] == QLatin1String("--export")) {
        CProcMethod method(args[2]);
        CSequence sequence(args[3], 1, 0);
        for (const CBaseIO* f : {static_cast<const CBaseIO*>(&method), static_cast<const CBaseIO*>(&sequence)})
            if (f->IsError()) {
                err << "makebatch: " << f->GetErrorMessage() << "\n";
                return 1;
            }
        method.ClearSaveFlag();
        sequence.ClearSaveFlag();
        QString error;
        if (!makebatch::ExportCsv(method, sequence, args[4], args[5], &error)) {
            err << "makebatch: " << error << "\n";
            return 1;
        }
        return 0;
    }
    if ((args.size() != 4 && args.size() != 5) || args[1].startsWith(QLatin1Char('-'))) {
        err << "usage: makebatch SAMPLES.csv COMPONENTS.csv OUTDIR [NAME]\n"
               "       makebatch --export METHOD.PMD SEQUENCE.SLD SAMPLES.csv COMPONENTS.csv\n"
               "Writes NAME.PMD (default Batch), NAME.SLD and one result file per sample into OUTDIR.\n";
        return 2;
    }
    makebatch::Request req;
    req.samplesCsv = args[1];
    req.componentsCsv = args[2];
    req.outFolder = args[3];
    if (args.size() == 5)
        req.name = args[4];
    const makebatch::Result r = makebatch::MakeBatch(req);
    if (!r.ok) {
        err << "makebatch: " << r.error << "\n";
        return 1;
    }
    out << QDir::toNativeSeparators(r.sequencePath) << "\n";
    return 0;
}
