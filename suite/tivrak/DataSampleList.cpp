/*
 * Converts a data sample list to and from a text of tagged blocks, one value per line. Write
 * encodes the whole list in memory before it touches the file, and Read loads the whole file
 * before Parse walks it line by line with one block open at a time. SignatureLines and
 * CreatedByLine build lines of escaped fields joined by semicolons. Encode and Parse pass such
 * lines on unchanged, so escaping is the business of whoever builds or takes apart a line.
 */
#include "suite/tivrak/DataSampleList.h"

#include <QFile>
#include <QLocale>

#include "platform/FileReplace.h"
#include "suite/morlen/ListFields.h"

namespace {

// Parse compares the first line with this text exactly, including the two blanks after REM, so a
// change here makes existing files unreadable.
const QString kHead = QStringLiteral("<REM  Start of Merovan Data Sample List file>");

bool HasLineBreak(const QString& s) {
    return s.contains(u'\r') || s.contains(u'\n');
}

} // namespace

// list2 sets the number of lines and supplies the first field. A shorter list gives empty fields
// and extra entries elsewhere are ignored: with list2 {"a", "b"} and list1 {"x"} the second line
// starts with "b;;".
QStringList SignatureLines(const QStringList& list1, const QStringList& list2, const QStringList& list3,
                           const QStringList& list4) {
    QStringList lines;
    using morlen::EscapeListField;
    for (int k = 0; k < list2.size(); ++k)
        lines << EscapeListField(list2[k]) + u';' + EscapeListField(list1.value(k)) + u';' +
                     EscapeListField(list3.value(k)) + u';' + EscapeListField(list4.value(k));
    return lines;
}

// The time is written in the system locale's short format, so the same moment can read differently
// on another computer. The last field also ends with a semicolon, unlike in a signature line.
QString CreatedByLine(const QString& strUser, const QString& strFullName, const QDateTime& when) {
    using morlen::EscapeListField;
    return EscapeListField(strUser) + u';' + EscapeListField(strFullName) + u';' +
           EscapeListField(QLocale::system().toString(when, QLocale::ShortFormat)) + u';';
}

// An empty result means failure. It cannot be mistaken for a list, since the head line makes each
// successful result non-empty.
QByteArray CDataSampleList::Encode(QString* error) const {
    QStringList lines;
    lines << kHead << QStringLiteral("<ALTPATH>") << QStringLiteral("RAWFILEPATH=") + strRawFilePath;
    // The line's presence carries the flag: Parse sets bSummary when it meets RESULTFILEPATH, even
    // with an empty path.
    if (bSummary)
        lines << QStringLiteral("RESULTFILEPATH=") + strResultFilePath;
    lines << QStringLiteral("</ALTPATH>") << QStringLiteral("<REPORT_FILES>");
    if (!strSaveAs.isEmpty())
        lines << QStringLiteral("SaveAs=") + strSaveAs;
    if (bPrintFalse)
        lines << QStringLiteral("Print=FALSE");
    lines << strDataFile << QStringLiteral("</REPORT_FILES>");
    if (!signatures.isEmpty()) {
        lines << QStringLiteral("<SIGNATURES>");
        lines += signatures;
        lines << QStringLiteral("</SIGNATURES>");
    }
    lines << QStringLiteral("<CREATEDBY>") << strCreatedBy << QStringLiteral("</CREATEDBY>");
    QByteArray bytes;
    for (const QString& line : lines) {
        // A break inside a value would turn into extra lines when read back, so the whole encoding
        // stops. The message shows blanks in place of the breaks.
        if (HasLineBreak(line)) {
            if (error)
                *error = QStringLiteral("A line break in \"%1\"").arg(QString(line).replace(u'\r', u' ').replace(u'\n', u' '));
            return QByteArray();
        }
        bytes += line.toUtf8();
        bytes += "\r\n";
    }
    return bytes;
}

bool CDataSampleList::Write(const QString& strPath, QString* error) const {
    const QByteArray bytes = Encode(error);
    // Stopping here leaves the file at strPath as it was when the list cannot be encoded.
    if (bytes.isEmpty())
        return false;
    return platform::WriteFileReplacing(strPath, bytes, error);
}

bool CDataSampleList::Read(const QString& strPath, QString* error) {
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot read %1: %2").arg(strPath, file.errorString());
        return false;
    }
    return Parse(file.readAll(), error);
}

// The old contents are dropped first, also when parsing then fails; after a failure the object may
// hold the values read up to the bad line.
bool CDataSampleList::Parse(const QByteArray& bytes, QString* error) {
    *this = CDataSampleList();
    // The final line end leaves one empty piece, which is removed: "a\r\nb\r\n" gives "a", "b" and
    // "". A last line without its line end is accepted too.
    QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const auto fail = [&](int nLine, const QString& what) {
        if (error)
            *error = QStringLiteral("Data sample list line %1: %2").arg(nLine + 1).arg(what);
        return false;
    };
    if (lines.isEmpty() || lines[0] != kHead)
        return fail(0, QStringLiteral("not a data sample list"));
    enum { kNone, kAltPath, kFiles, kSignatures, kCreatedBy } block = kNone;
    bool bSawData = false;
    for (int i = 1; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line == u"<ALTPATH>" || line == u"<REPORT_FILES>" || line == u"<SIGNATURES>" || line == u"<CREATEDBY>") {
            if (block != kNone)
                return fail(i, QStringLiteral("a block opened inside another"));
            block = line == u"<ALTPATH>" ? kAltPath : line == u"<REPORT_FILES>" ? kFiles
                  : line == u"<SIGNATURES>" ? kSignatures : kCreatedBy;
            continue;
        }
        if (line.startsWith(QStringLiteral("</"))) {
            if (block == kNone)
                return fail(i, QStringLiteral("a block closed that is not open"));
            block = kNone;
            continue;
        }
        switch (block) {
        case kAltPath:
            if (line.startsWith(QStringLiteral("RAWFILEPATH=")))
                strRawFilePath = line.mid(12);
            else if (line.startsWith(QStringLiteral("RESULTFILEPATH="))) {
                // The number is the length of the prefix, 15 here, 12 for RAWFILEPATH= and 7 for
                // SaveAs=; it must change together with the text.
                strResultFilePath = line.mid(15);
                bSummary = true;
            } else
                return fail(i, QStringLiteral("unknown path line"));
            break;
        case kFiles:
            if (line.startsWith(QStringLiteral("SaveAs=")))
                strSaveAs = line.mid(7);
            else if (line == u"Print=FALSE")
                bPrintFalse = true;
            else if (!bSawData) {
                // The data file has no key of its own: it is the first line of the block that
                // matches neither of the two options.
                strDataFile = line;
                bSawData = true;
            } else
                return fail(i, QStringLiteral("a second data file"));
            break;
        case kSignatures:
            signatures << line;
            break;
        case kCreatedBy:
            strCreatedBy = line;
            break;
        case kNone:
            return fail(i, QStringLiteral("a line outside the blocks"));
        }
    }
    if (block != kNone)
        return fail(int(lines.size()) - 1, QStringLiteral("a block left open"));
    // The flag is needed because an empty strDataFile could also come from an empty line in the
    // block.
    if (!bSawData)
        return fail(int(lines.size()) - 1, QStringLiteral("no data file"));
    return true;
}
