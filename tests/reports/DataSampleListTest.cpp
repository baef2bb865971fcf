// The data sample list file byte for byte: its two variants, the signature block and
// the refusal of texts that would break its lines.
#include <gtest/gtest.h>

#include <QLocale>
#include <QTemporaryDir>

#include "suite/morlen/ListFields.h"
#include "suite/morlen/ReportDocument.h"
#include "suite/tivrak/DataSampleList.h"

namespace {

// A table of lists with their expected text drives one parameterised test, which compares the
// encoded bytes, the written file and the result of reading it back. The plain tests after it
// cover the signature lines built from four parallel lists, the escaping of separators on the way
// through Encode and Parse, and the refusal of line breaks. The file tests start from the list
// that Sample fills and change only the fields they are about. A case holds just the bytes after
// the shared head, which the test puts in front.
struct ListCase {
    const char* name;
    CDataSampleList list;
    const char* bytes;
};

// The expected texts below repeat these paths and the created-by line literally, so a change here
// must be made there too. An empty saveAs leaves out the SaveAs line, and printFalse adds
// "Print=FALSE"; when it is false no Print line is written at all.
CDataSampleList Sample(const QString& saveAs, bool printFalse, QStringList signatures = {}) {
    CDataSampleList l;
    l.strRawFilePath = QStringLiteral("/data/run 1");
    l.strSaveAs = saveAs;
    l.bPrintFalse = printFalse;
    l.strDataFile = QStringLiteral("/tmp/job/S1.RST");
    l.signatures = signatures;
    l.strCreatedBy = QStringLiteral("analyst1;Lab Analyst;12/17/26 1:17 PM;");
    return l;
}

const char* const kHead = "<REM  Start of Merovan Data Sample List file>\r\n<ALTPATH>\r\n";

// The summary and the umlaut list are built first because they set fields that Sample takes no
// argument for. Only the summary case expects a RESULTFILEPATH line.
std::vector<ListCase> Cases() {
    CDataSampleList summary = Sample(QStringLiteral("/data/run 1/SummaryAssay.pdf"), true);
    summary.bSummary = true;
    summary.strResultFilePath = QStringLiteral("/tmp/job");
    summary.strDataFile = QStringLiteral("/tmp/job/TempSequence.sld");
    // The u-umlaut becomes the two bytes c3 bc. In the expected text the literal is split after
    // \xbc, because the following "f" is a hex digit and would otherwise be read as part of the
    // escape.
    CDataSampleList umlaut = Sample(QString(), false);
    umlaut.strRawFilePath = QStringLiteral("/data/Pr\u00fcfung");
    return {
        {"code2_saved_not_printed", Sample(QStringLiteral("/data/run 1/S1Assay.doc"), true),
         "RAWFILEPATH=/data/run 1\r\n</ALTPATH>\r\n<REPORT_FILES>\r\nSaveAs=/data/run 1/S1Assay.doc\r\nPrint=FALSE\r\n"
         "/tmp/job/S1.RST\r\n</REPORT_FILES>\r\n<CREATEDBY>\r\nanalyst1;Lab Analyst;12/17/26 1:17 PM;\r\n</CREATEDBY>\r\n"},
        {"code0_printed_only", Sample(QString(), false),
         "RAWFILEPATH=/data/run 1\r\n</ALTPATH>\r\n<REPORT_FILES>\r\n/tmp/job/S1.RST\r\n</REPORT_FILES>\r\n"
         "<CREATEDBY>\r\nanalyst1;Lab Analyst;12/17/26 1:17 PM;\r\n</CREATEDBY>\r\n"},
        {"signed_code0_saved_and_printed",
         Sample(QStringLiteral("/data/run 1/S1Assay.pdf"), false,
                {QStringLiteral("jdoe;Jane Doe;12/17/26 1:10 PM;Reviewed"), QStringLiteral("rroe;Rick Roe;12/17/26 1:12 PM;")}),
         "RAWFILEPATH=/data/run 1\r\n</ALTPATH>\r\n<REPORT_FILES>\r\nSaveAs=/data/run 1/S1Assay.pdf\r\n/tmp/job/S1.RST\r\n"
         "</REPORT_FILES>\r\n<SIGNATURES>\r\njdoe;Jane Doe;12/17/26 1:10 PM;Reviewed\r\nrroe;Rick Roe;12/17/26 1:12 PM;\r\n"
         "</SIGNATURES>\r\n<CREATEDBY>\r\nanalyst1;Lab Analyst;12/17/26 1:17 PM;\r\n</CREATEDBY>\r\n"},
        {"summary_has_the_result_folder", summary,
         "RAWFILEPATH=/data/run 1\r\nRESULTFILEPATH=/tmp/job\r\n</ALTPATH>\r\n<REPORT_FILES>\r\n"
         "SaveAs=/data/run 1/SummaryAssay.pdf\r\nPrint=FALSE\r\n/tmp/job/TempSequence.sld\r\n</REPORT_FILES>\r\n"
         "<CREATEDBY>\r\nanalyst1;Lab Analyst;12/17/26 1:17 PM;\r\n</CREATEDBY>\r\n"},
        {"utf8_without_bom", umlaut,
         "RAWFILEPATH=/data/Pr\xc3\xbc" "fung\r\n</ALTPATH>\r\n<REPORT_FILES>\r\n/tmp/job/S1.RST\r\n</REPORT_FILES>\r\n"
         "<CREATEDBY>\r\nanalyst1;Lab Analyst;12/17/26 1:17 PM;\r\n</CREATEDBY>\r\n"},
    };
}

class DataSampleListBytes : public ::testing::TestWithParam<ListCase> {};

TEST_P(DataSampleListBytes, AreWrittenExactlyAndReadBack) {
    const ListCase& c = GetParam();
    const QByteArray expected = QByteArray(kHead) + c.bytes;
    EXPECT_EQ(c.list.Encode().toStdString(), expected.toStdString());
    QTemporaryDir dir;
    const QString path = dir.filePath("DSList.txt");
    ASSERT_TRUE(c.list.Write(path));
    QFile f(path);
    // Opened without QIODevice::Text, so the CR LF pairs reach the comparison untranslated.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), expected);
    CDataSampleList back;
    QString error;
    ASSERT_TRUE(back.Read(path, &error)) << error.toStdString();
    // The list read back is compared through its encoding: a field that Read lost or changed would
    // show up as a missing or different line.
    EXPECT_EQ(back.Encode(), expected);
}

// The case name becomes part of the test's name, so it must be unique and consist of letters,
// digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Variants, DataSampleListBytes, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ListCase>& i) { return std::string(i.param.name); });

TEST(DataSampleList, SignatureLinesAreFilledCrosswiseAndMissingEntriesAreEmpty) {
    // Line k: list2[k];list1[k];list3[k];list4[k]; the fourth list may be shorter, and a
    // short first or third list leaves its field empty.
    const QStringList lines =
        SignatureLines({"Jane Doe", "Rick Roe", "Ann Poe"}, {"jdoe", "rroe", "apoe"}, {"t1", "t2"}, {"Reviewed", "Approved"});
    // The third signer has no entry in the last two lists, which hold two each, so that line ends
    // in two empty fields: "apoe;Ann Poe;;".
    EXPECT_EQ(lines, (QStringList{"jdoe;Jane Doe;t1;Reviewed", "rroe;Rick Roe;t2;Approved", "apoe;Ann Poe;;"}));
    // A full name with no user name at its place gives no line, not a line with an empty first
    // field.
    EXPECT_TRUE(SignatureLines({"x"}, {}, {}, {}).isEmpty());
}

// A ";" in a name, a meaning or a user name is a separator no more: each field is read
// back whole, and the fields after it keep their places (the signer's date stays the
// date), in the created-by line and in the signature block.
TEST(DataSampleList, SeparatorsAndBackslashesInFieldsAreEscapedAndReadBackWhole) {
    struct Case {
        const char* user;
        const char* name;
        const char* meaning;
        const char* line;   // the signature line as written
    };
    // A backslash goes before each ";" and before each backslash of a field. In the last case the
    // meaning is the two characters \; and is written as \\\; with one backslash added for each of
    // them.
    const Case cases[] = {
        {"jdoe", "Jane Doe", "Reviewed", "jdoe;Jane Doe;t1;Reviewed"},
        {"jdoe", "Doe; Jane", "Reviewed", "jdoe;Doe\\; Jane;t1;Reviewed"},
        {"lab\\jdoe", "Jane Doe", "Reviewed; approved", "lab\\\\jdoe;Jane Doe;t1;Reviewed\\; approved"},
        {"jdoe", ";", "\\;", "jdoe;\\;;t1;\\\\\\;"},
    };
    const QDateTime when(QDate(2026, 12, 17), QTime(13, 17, 32));
    for (const Case& c : cases) {
        const QString user = QString::fromUtf8(c.user), name = QString::fromUtf8(c.name);
        const QString meaning = QString::fromUtf8(c.meaning);
        const QStringList lines = SignatureLines({name}, {user}, {"t1"}, {meaning});
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines[0], QString::fromUtf8(c.line)) << c.name;
        EXPECT_EQ(morlen::SplitListFields(lines[0]), (QStringList{user, name, "t1", meaning})) << c.name;
        // The created-by line: user, full name, date and the closing ";".
        const QStringList created = morlen::SplitListFields(CreatedByLine(user, name, when));
        // Three values and the closing ";" split into four fields, the last one empty.
        ASSERT_EQ(created.size(), 4) << c.name;
        EXPECT_EQ(created[0], user);
        EXPECT_EQ(created[1], name);
        // The expected date is formatted with the system locale as well, so the check holds on
        // machines with other date formats.
        EXPECT_EQ(created[2], QLocale::system().toString(when, QLocale::ShortFormat));
        EXPECT_EQ(created[3], QString());
        // Through the file and into a report's signature block.
        CDataSampleList l = Sample(QString(), false);
        l.signatures = lines;
        l.strCreatedBy = CreatedByLine(user, name, when);
        CDataSampleList back;
        // Parse takes the encoded bytes directly, so this round trip needs no file on disk.
        ASSERT_TRUE(back.Parse(l.Encode()));
        CReportDocument doc;
        doc.AddSignatures(back.signatures);
        // This must stop the test when no block was added, since last() may not be called on an
        // empty list.
        ASSERT_FALSE(doc.m_blocks.isEmpty());
        EXPECT_EQ(doc.m_blocks.last().rows, (QList<QStringList>{{user, name, "t1", meaning}})) << c.name;
    }
    // A line written before fields were escaped reads as it did.
    EXPECT_EQ(morlen::SplitListFields("jdoe;Jane Doe;t1;"), (QStringList{"jdoe", "Jane Doe", "t1", ""}));
}

TEST(DataSampleList, ALineBreakInAFieldRefusesTheFile) {
    // A lone CR and a lone LF are tried separately: either one alone is enough to refuse the list.
    for (const QString& bad : {QStringLiteral("/data/a\rb"), QStringLiteral("/data/a\nb")}) {
        CDataSampleList l = Sample(QString(), false);
        l.strRawFilePath = bad;
        QString error;
        EXPECT_TRUE(l.Encode(&error).isEmpty());
        EXPECT_FALSE(error.isEmpty());
        QTemporaryDir dir;
        EXPECT_FALSE(l.Write(dir.filePath("DSList.txt")));
        // Write must fail without leaving even an empty file behind.
        EXPECT_FALSE(QFile::exists(dir.filePath("DSList.txt")));
    }
}

} // namespace
