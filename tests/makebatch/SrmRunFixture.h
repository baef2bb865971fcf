#pragma once
// What the batch tool's tests share: a request for two CSV files, writing a file, and a
// fixture of one unknown sample whose raw file is an SRM run of the given transitions
// (1201 points over ten minutes, no noise), made into a batch with a results CSV.

#include "suite/dorvex/Dorvex.h"
#include "suite/dorvex/raw/MzmlWriter.h"
#include "tools/makebatch/MakeBatch.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <initializer_list>

namespace makebatchtest {

// A request for the batch tool: the samples and components CSVs, the output folder and,
// where given, the results file.
inline makebatch::Request RequestFor(const QString& samples, const QString& components, const QString& out,
                                     const QString& results = QString())
{
    makebatch::Request req;
    req.samplesCsv = samples;
    req.componentsCsv = components;
    req.outFolder = out;
    req.resultsCsv = results;
    return req;
}

inline void Write(const QString& path, const QString& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

class SrmRunFixture : public ::testing::Test {
protected:
    void WriteRun(std::initializer_list<MzmlSrmTransition> transitions)
    {
        ASSERT_TRUE(dir.isValid());
        MzmlWriter w;
        w.options.numScans = 0;
        w.options.srmPoints = 1201;
        for (const MzmlSrmTransition& t : transitions)
            w.AddSrm(t);
        ASSERT_TRUE(w.Write(dir.filePath("run.mzML")));
        Write(dir.filePath("samples.csv"), "order,name,type,level,raw,folder\n1,Run 1,Unknown,,run,.\n");
    }

    makebatch::Result Make(const QString& components, const QString& method = QString())
    {
        Write(dir.filePath("components.csv"), components);
        makebatch::Request req = RequestFor(dir.filePath("samples.csv"), dir.filePath("components.csv"),
                                            dir.filePath("out"), dir.filePath("results.csv"));
        req.methodPmd = method;
        return makebatch::MakeBatch(req);
    }

    QStringList Results() const
    {
        QFile f(dir.filePath("results.csv"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                           : QStringList();
    }

    QTemporaryDir dir;
};

}  // namespace makebatchtest
