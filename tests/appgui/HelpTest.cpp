// Context help: the kinds of a request through a recording launcher, the start page for
// a topic without a page, and a page for every context id the code passes.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "QtTestEnvironment.h"
#include "app/help/HtmlHelp.h"


namespace {

const QString kPages = QStringLiteral(MV_SOURCE_DIR "/app/help/pages");

class RecordingLauncher : public CHelpLauncher {
public:
    QStringList opened;
    void Open(const QUrl& url, QWidget*) override { opened << QFileInfo(url.toLocalFile()).fileName(); }
};

class HelpTest : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("MEROVAN_HELP_DIR", kPages.toUtf8());
        m_previous = SetHelpLauncher(&launcher);
    }
    void TearDown() override {
        SetHelpLauncher(m_previous);
        qunsetenv("MEROVAN_HELP_DIR");
    }
    RecordingLauncher launcher;
    CHelpLauncher* m_previous = nullptr;
};

TEST_F(HelpTest, KindsOpenTheirTopics) {
    struct Case { int kind; unsigned context; const char* page; };
    const Case cases[] = {
        {1, 0, "index.html"},        // the default topic
        {1, 10514, "10514.html"},
        {1, 999999, "index.html"},   // no page: the start page
        {4, 0, "1.html"},            // how to use help
        {11, 77, "2.html"},          // the glossary, whatever the context
        {2, 10514, nullptr},         // any other kind: nothing
    };
    for (const Case& c : cases) {
        launcher.opened.clear();
        ShowHtmlHelp(nullptr, c.kind, c.context);
        EXPECT_EQ(launcher.opened, c.page ? QStringList{c.page} : QStringList{}) << c.kind << " " << c.context;
    }
}

TEST_F(HelpTest, AHelpFileOfItsOwnIsUsedWhenGiven) {
    QTemporaryDir dir;
    QFile start(dir.filePath("start.html"));
    ASSERT_TRUE(start.open(QIODevice::WriteOnly));
    start.write("<html></html>");
    start.close();
    EXPECT_EQ(HtmlHelpTopicUrl(1, 10514, start.fileName()).toLocalFile(), start.fileName());
    EXPECT_EQ(HtmlHelpTopicUrl(1, 10514, QString()).toLocalFile(), kPages + "/10514.html");
}

TEST_F(HelpTest, EveryContextIdTheCodePassesHasAPage) {
    // The ShowHtmlHelp calls of kind 1 with a context id across the program's sources.
    const QRegularExpression call(QStringLiteral(R"(ShowHtmlHelp\([^,;]+,\s*(?:1|kHelpContext),\s*(\d+))"));
    QSet<QString> ids;
    for (const char* folder : {"app", "views", "settings", "reports", "suite/kandor2", "document"}) {
        QDirIterator it(QStringLiteral(MV_SOURCE_DIR "/") + folder, {"*.cpp", "*.h"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(f.readAll());
            for (auto m = call.globalMatch(text); m.hasNext();)
                ids << m.next().captured(1);
        }
    }
    // Context 0 is the start page (checked below); the frame's context without an id.
    ids.remove("0");
    ids << "11152";
    // The notices' dialogs with a Help button.
    ids << "10514" << "10737";
    ASSERT_FALSE(ids.isEmpty());
    for (const QString& id : ids)
        EXPECT_TRUE(QFile::exists(kPages + "/" + id + ".html")) << id.toStdString();
    for (const char* page : {"index", "1", "2"})
        EXPECT_TRUE(QFile::exists(kPages + "/" + page + ".html")) << page;
}

} // namespace
