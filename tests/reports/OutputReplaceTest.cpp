// Report and spreadsheet files replace the old one only once they are whole: a write
// that runs out of room (the file-size limit, a full file system) answers false with the
// system's reason and leaves the old file as it was, and no reader ever finds the file
// missing while it is replaced.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <unistd.h>

#include "suite/morlen/PageRenderer.h"
#include "suite/morlen/ReportDocument.h"
#include "suite/sprent/Excel.h"
#include "tests/support/FileLimits.h"

namespace {

QByteArray Bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A report of some size: a table of n rows.
CReportDocument Report(int nRows, const QString& tag) {
    CReportDocument doc;
    doc.m_strTitle = tag;
    doc.AddTitle(QStringLiteral("Results ") + tag);
    QList<QStringList> rows;
    for (int r = 0; r < nRows; ++r)
        rows << QStringList{QStringLiteral("Sample %1 %2").arg(r).arg(tag), QString::number(r * 1.25, 'f', 3)};
    doc.AddTable(QStringLiteral("Amounts"), {QStringLiteral("Sample"), QStringLiteral("Amount")}, rows, {false, true});
    return doc;
}

bool WriteWorkbook(const QString& path, int nRows, const QString& tag, QString* error) {
    CExcel book;
    book.GetNewExcel();
    const int s = book.AddSheet(QStringLiteral("Summary"));
    for (int r = 0; r < nRows; ++r) {
        book.WriteString(s, r, 0, QStringLiteral("Sample %1 %2").arg(r).arg(tag));
        book.WriteNumber(s, r, 1, r * 1.25);
    }
    return book.SaveAs(path, error);
}

struct Format {
    const char* name;
    const char* ext;
    // Writes an output of about nRows rows; false with the error.
    std::function<bool(const QString&, int, const QString&, QString*)> write;
};

void PrintTo(const Format& f, std::ostream* os) { *os << f.name; }

const Format kFormats[] = {
    {"pdf", ".pdf",
     [](const QString& p, int n, const QString& tag, QString* e) { return morlen::WriteReportFile(Report(n, tag), p, e); }},
    {"text", ".txt",
     [](const QString& p, int n, const QString& tag, QString* e) { return morlen::WriteReportFile(Report(n, tag), p, e); }},
    {"rtf", ".rtf",
     [](const QString& p, int n, const QString& tag, QString* e) { return morlen::WriteReportFile(Report(n, tag), p, e); }},
    {"workbook", ".xlsx", WriteWorkbook},
};

class OutputReplace : public ::testing::TestWithParam<Format> {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    // The folder holds exactly these names (no part file, no temporary file left).
    static QStringList Names(const QString& folder) {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    QTemporaryDir m_dir;
};

TEST_P(OutputReplace, AWriteOverTheFileSizeLimitKeepsTheOldFile) {
    const Format& f = GetParam();
    const QString path = m_dir.filePath(QStringLiteral("Report") + f.ext);
    QString error;
    ASSERT_TRUE(f.write(path, 40, "old", &error)) << error.toStdString();
    const QByteArray old = Bytes(path);
    ASSERT_GT(old.size(), 200);
    bool ok = true;
    testsupport::WithFileSizeLimit(rlim_t(old.size() / 2), [&] { ok = f.write(path, 400, "new", &error); });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(error.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << error.toStdString();
    EXPECT_TRUE(error.contains(QDir::toNativeSeparators(path))) << error.toStdString();
    EXPECT_EQ(Bytes(path), old);
    EXPECT_EQ(Names(m_dir.path()), QStringList{QStringLiteral("Report") + f.ext});
}

TEST_P(OutputReplace, AWriteToAFullFileSystemKeepsTheOldFile) {
    const Format& f = GetParam();
    testsupport::SmallFileSystem fs(m_dir.filePath("small"), 384);
    if (!fs.IsMounted())
        GTEST_SKIP() << fs.WhyNot().toStdString();
    const QString path = fs.Path(QStringLiteral("Report") + f.ext);
    QString error;
    ASSERT_TRUE(f.write(path, 40, "old", &error)) << error.toStdString();
    const QByteArray old = Bytes(path);
    fs.Fill();
    EXPECT_FALSE(f.write(path, 400, "new", &error));
    EXPECT_TRUE(error.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << error.toStdString();
    EXPECT_EQ(Bytes(path), old);
    fs.Empty();
    EXPECT_EQ(Names(m_dir.filePath("small")), QStringList{QStringLiteral("Report") + f.ext});
    // With room again the new file replaces the old one.
    ASSERT_TRUE(f.write(path, 400, "new", &error)) << error.toStdString();
    EXPECT_NE(Bytes(path), old);
}

// A reader looking at the file while it is written again and again never finds it
// missing: the new file takes the old one's place in one step.
TEST_P(OutputReplace, TheFileIsNeverMissingWhileItIsReplaced) {
    const Format& f = GetParam();
    const QString path = m_dir.filePath(QStringLiteral("Report") + f.ext);
    QString error;
    ASSERT_TRUE(f.write(path, 5, "0", &error)) << error.toStdString();
    std::atomic<bool> done{false};
    std::atomic<int> failed{0};
    std::thread writer([&] {
        for (int i = 1; i <= 60; ++i) {
            QString e;
            if (!f.write(path, 5, QString::number(i), &e))
                ++failed;
        }
        done = true;
    });
    const QByteArray name = QFile::encodeName(path);
    long looks = 0, missing = 0;
    while (!done) {
        ++looks;
        if (::access(name.constData(), F_OK) != 0)
            ++missing;
    }
    writer.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_GT(looks, 0);
    EXPECT_EQ(missing, 0) << "the file was missing in " << missing << " of " << looks << " looks";
    EXPECT_EQ(Names(m_dir.path()), QStringList{QStringLiteral("Report") + f.ext});
}

INSTANTIATE_TEST_SUITE_P(Formats, OutputReplace, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<Format>& i) { return std::string(i.param.name); });

} // namespace
