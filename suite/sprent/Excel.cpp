/*
 * Holds a workbook in memory as sheets of cells and writes it out as .xlsx through libxlsxwriter.
 * AddSheet returns the index that the write calls take, and an index out of range is ignored
 * there. Nothing reaches the disk until SaveAs, which walks the sheets, writes a ".part" file,
 * checks that it is whole and then puts it in place of the old file. A successful SaveAs also
 * records the file name that SetVisible opens. GetNewExcel and Quit drop the sheets but keep that
 * name, so a saved workbook can still be shown afterwards.
 */
#include "suite/sprent/Excel.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <xlsxwriter.h>

#include "platform/FileReplace.h"
#include "suite/dorvex/Enums.h"

namespace {

// True when the file ends with a zip archive's end record whose central directory lies
// inside the file: a workbook cut short by a full disk has none.
bool IsWholeZip(const QString& strPath, QString* why) {
    QFile f(strPath);
    if (!f.open(QIODevice::ReadOnly)) {
        *why = f.errorString();
        return false;
    }
    constexpr qint64 kEndRecord = 22;   // the writer adds no archive comment
    const qint64 size = f.size();
    // With no archive comment the end record is exactly the last 22 bytes, so one seek finds it
    // and no backward search is needed.
    if (size < kEndRecord || !f.seek(size - kEndRecord)) {
        *why = QStringLiteral("the written workbook is incomplete (%1 bytes)").arg(size);
        return false;
    }
    const QByteArray end = f.read(kEndRecord);
    const auto u32 = [&end](int at) {
        // Little-endian. Each byte passes through quint8 first, because a plain char of 0x80 or
        // above may be negative and would spread its sign over the higher bytes.
        return quint32(quint8(end[at])) | quint32(quint8(end[at + 1])) << 8 | quint32(quint8(end[at + 2])) << 16 |
               quint32(quint8(end[at + 3])) << 24;
    };
    // The length is tested first because u32 indexes into the bytes read. Offsets 12 and 16 hold
    // the size and start of the central directory; they are added as 64-bit so the sum cannot
    // wrap. A 300-byte directory at 5000 needs a file of at least 5000 + 300 + 22 = 5322 bytes.
    if (end.size() != kEndRecord || u32(0) != 0x06054b50u || qint64(u32(12)) + qint64(u32(16)) + kEndRecord > size) {
        *why = QStringLiteral("the written workbook is incomplete (%1 bytes)").arg(size);
        return false;
    }
    return true;
}

} // namespace

int CExcel::GetOpenExcel() {
    m_nStatus = 0;
    // A written workbook is shown only where a desktop can show it.
    const QString platform = QGuiApplication::platformName();
    m_bVisible = (qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
              && platform != u"offscreen" && platform != u"minimal";
    return 1;
}

int CExcel::GetNewExcel() {
    m_sheets.clear();
    m_bOpen = true;
    m_nStatus = 0;
    return 1;
}

void CExcel::SetVisible(int bVisible) {
    // A zero argument does nothing, and neither does a call before a file was saved or named.
    if (bVisible && !m_strFile.isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(m_strFile));
}

void CExcel::Quit() {
    m_sheets.clear();
    m_bOpen = false;
}

// The order matters: leading apostrophes go before the cut to 31 characters and trailing ones
// after it, since the cut itself can leave an apostrophe at the end. "'Run 3/4'" becomes "Run
// 3_4"; a name with nothing but blanks becomes "Sheet".
QString CExcel::ValidSheetName(const QString& strName) {
    QString name;
    for (const QChar ch : strName)
        name += QStringLiteral("[]:*?/\\").contains(ch) || ch.unicode() < 0x20 ? u'_' : ch;
    while (name.startsWith(u'\''))
        name.remove(0, 1);
    name = name.left(31);
    while (name.endsWith(u'\''))
        name.chop(1);
    return name.trimmed().isEmpty() ? QStringLiteral("Sheet") : name;
}

int CExcel::AddSheet(const QString& strName) {
    const QString base = ValidSheetName(strName);
    // Excel treats names that differ only in case as the same sheet.
    const auto taken = [this](const QString& n) {
        for (const Sheet& s : m_sheets)
            if (s.name.compare(n, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    QString name = base;
    // The suffix is added to the base each time, not to the last try, so suffixes don't pile up:
    // "Data", "Data (2)", "Data (3)". The base is cut to make room, for " (2)" to 27 characters,
    // so the result stays within 31.
    for (int n = 2; taken(name); ++n) {
        const QString suffix = QStringLiteral(" (%1)").arg(n);
        name = base.left(31 - int(suffix.size())) + suffix;
    }
    m_sheets.push_back(Sheet{name, {}, {}, {}});
    return int(m_sheets.size()) - 1;
}

QString CExcel::SheetName(int nSheet) const {
    return nSheet >= 0 && nSheet < NumSheets() ? m_sheets[size_t(nSheet)].name : QString();
}

void CExcel::WriteString(int nSheet, int nRow, int nCol, const QString& text) {
    if (nSheet >= 0 && nSheet < NumSheets())
        m_sheets[size_t(nSheet)].cells[{nRow, nCol}] = text;
}

void CExcel::WriteNumber(int nSheet, int nRow, int nCol, double value, int nDecimals) {
    // Returns before the cell is touched, so a value written there earlier stays.
    if (nSheet < 0 || nSheet >= NumSheets() || IsNoValue(value) || !std::isfinite(value))
        return;
    Sheet& sheet = m_sheets[size_t(nSheet)];
    sheet.cells[{nRow, nCol}] = value;
    // A negative count also removes the decimals left by an earlier write to the same cell.
    if (nDecimals >= 0)
        sheet.decimals[{nRow, nCol}] = std::min(nDecimals, 15);
    else
        sheet.decimals.erase({nRow, nCol});
}

void CExcel::SetColumnWidth(int nSheet, int nCol, double width) {
    if (nSheet >= 0 && nSheet < NumSheets())
        m_sheets[size_t(nSheet)].widths[nCol] = width;
}

bool CExcel::SaveAs(const QString& strPath, QString* error) {
    const QString strPart = strPath + QStringLiteral(".part");
    const QByteArray partName = QFile::encodeName(strPart);
    lxw_workbook* wb = workbook_new(partName.constData());
    if (!wb) {
        if (error)
            *error = QStringLiteral("Cannot write %1").arg(strPath);
        return false;
    }
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    // One number format per number of decimals: "0", "0.0", "0.00" ...
    std::map<int, lxw_format*> numberFormats;
    // The reference points into the map, so assigning to it stores the new format for the next
    // cell with the same count. Two decimals give "0.00".
    const auto numberFormat = [&](int nDecimals) {
        lxw_format*& f = numberFormats[nDecimals];
        if (!f) {
            f = workbook_add_format(wb);
            const QByteArray pattern = nDecimals > 0 ? "0." + QByteArray(nDecimals, '0') : QByteArray("0");
            format_set_num_format(f, pattern.constData());
        }
        return f;
    };
    for (const Sheet& s : m_sheets) {
        const QByteArray name = s.name.toUtf8();
        lxw_worksheet* ws = workbook_add_worksheet(wb, name.constData());
        if (!ws)
            continue;
        for (const auto& [col, width] : s.widths)
            worksheet_set_column(ws, lxw_col_t(col), lxw_col_t(col), width, nullptr);
        for (const auto& [pos, value] : s.cells) {
            const auto row = lxw_row_t(pos.first);
            const auto col = lxw_col_t(pos.second);
            // WriteNumber stores a double and WriteString a QString, so the variant's type decides
            // the kind of cell. Text in row 0 is set in bold as a heading.
            if (value.typeId() == QMetaType::Double) {
                const auto d = s.decimals.find(pos);
                worksheet_write_number(ws, row, col, value.toDouble(),
                                       d == s.decimals.end() ? nullptr : numberFormat(d->second));
            }
            else
                worksheet_write_string(ws, row, col, value.toString().toUtf8().constData(), row == 0 ? bold : nullptr);
        }
    }
    // The library reports a failed write only in general terms: the system's own
    // reason is what errno holds afterwards.
    errno = 0;
    // This call writes the file and frees the workbook with its formats, even on failure, so wb
    // must not be used after it. errno is copied at once, before later calls can change it.
    const lxw_error rc = workbook_close(wb);
    const int nWriteErrno = errno;
    QString why;
    if (rc != LXW_NO_ERROR || !IsWholeZip(strPart, &why)) {
        // The most exact reason wins: the system's error, then the library's, then the text from
        // IsWholeZip.
        QFile::remove(strPart);
        if (nWriteErrno != 0)
            why = platform::SystemErrorText(nWriteErrno);
        else if (rc != LXW_NO_ERROR)
            why = QString::fromUtf8(lxw_strerror(rc));
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(strPath), why);
        return false;
    }
    if (!platform::ReplaceWithFinishedFile(strPart, strPath, error))
        return false;
    m_strFile = strPath;
    return true;
}
