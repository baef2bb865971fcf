// What the product ships builds from the product's folders alone: no source of the
// program, its libraries or its tools includes the tests' code, and no tool links the
// tests' library. (The demo batch and the mzML writer that the demo tools run live in
// tools/demobatch and suite/dorvex/raw; tests use them from there.)
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

namespace {

const QString kSource = QStringLiteral(MV_SOURCE_DIR);

// Every file below the folders whose name matches, as "<path>:<line>: <text>" for each
// line that matches the pattern.
QStringList Matches(const QStringList& folders, const QStringList& names, const QRegularExpression& pattern) {
    QStringList found;
    for (const QString& folder : folders) {
        QDirIterator it(kSource + u'/' + folder, names, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
            for (int i = 0; i < lines.size(); ++i)
                if (pattern.match(lines[i]).hasMatch())
                    found << QStringLiteral("%1:%2: %3").arg(path.mid(kSource.size() + 1)).arg(i + 1).arg(lines[i].trimmed());
        }
    }
    return found;
}

const QStringList kShipped = {"app", "compliance", "document", "platform", "reports", "resources",
                              "settings", "suite", "views", "tools"};

TEST(ShippedCode, IncludesNothingOfTheTests) {
    const QStringList found =
        Matches(kShipped, {"*.cpp", "*.h", "*.c"}, QRegularExpression(QStringLiteral(R"(^\s*#\s*include\s+["<]tests/)")));
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
}

TEST(ShippedCode, NoToolOrLibraryLinksTheTestsLibrary) {
    const QStringList found =
        Matches(kShipped, {"CMakeLists.txt", "*.cmake"}, QRegularExpression(QStringLiteral(R"(\bmv_testsupport\b)")));
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
}

} // namespace
