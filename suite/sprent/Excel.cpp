#include "suite/sprent/Excel.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QUrl>
#include <cmath>
#include <xlsxwriter.h>

#include "suite/dorvex/Enums.h"

bool ReplaceWithPart(const QString& strPart, const QString& strPath, QString* error) {
    QFile::remove(strPath);
    if (QFile::rename(strPart, strPath))
        return true;
    QFile::remove(strPart);
    if (error)
        *error = QStringLiteral("Cannot write %1").arg(strPath);
    return false;
}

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
    if (bVisible && !m_strFile.isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(m_strFile));
}

void CExcel::Quit() {
    m_sheets.clear();
    m_bOpen = false;
}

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
    const auto taken = [this](const QString& n) {
        for (const Sheet& s : m_sheets)
            if (s.name.compare(n, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    QString name = base;
    for (int n = 2; taken(name); ++n) {
        const QString suffix = QStringLiteral(" (%1)").arg(n);
        name = base.left(31 - int(suffix.size())) + suffix;
    }
    m_sheets.push_back(Sheet{name, {}, {}});
    return int(m_sheets.size()) - 1;
}

QString CExcel::SheetName(int nSheet) const {
    return nSheet >= 0 && nSheet < NumSheets() ? m_sheets[size_t(nSheet)].name : QString();
}

void CExcel::WriteString(int nSheet, int nRow, int nCol, const QString& text) {
    if (nSheet >= 0 && nSheet < NumSheets())
        m_sheets[size_t(nSheet)].cells[{nRow, nCol}] = text;
}

void CExcel::WriteNumber(int nSheet, int nRow, int nCol, double value) {
    if (nSheet < 0 || nSheet >= NumSheets() || IsNoValue(value) || !std::isfinite(value))
        return;
    m_sheets[size_t(nSheet)].cells[{nRow, nCol}] = value;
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
            if (value.typeId() == QMetaType::Double)
                worksheet_write_number(ws, row, col, value.toDouble(), nullptr);
            else
                worksheet_write_string(ws, row, col, value.toString().toUtf8().constData(), row == 0 ? bold : nullptr);
        }
    }
    const lxw_error rc = workbook_close(wb);
    if (rc != LXW_NO_ERROR) {
        QFile::remove(strPart);
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(strPath, QString::fromUtf8(lxw_strerror(rc)));
        return false;
    }
    if (!ReplaceWithPart(strPart, strPath, error))
        return false;
    m_strFile = strPath;
    return true;
}
