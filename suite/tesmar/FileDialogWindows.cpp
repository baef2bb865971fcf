/*
 * Answers two kinds of prompt request with Qt windows: a request's input map sets up the window,
 * and the user's answer goes into its output map. For files, SetUpFileDialog applies the input and
 * uses ToQtFilter for the filter text. For summary information, CSummaryInfoWindow takes the texts
 * in its constructor and gives the edited ones back through its accessors. Output is written only
 * after acceptance, so a cancelled request gets no fields from here. These windows answer their
 * ids once RegisterFileDialogs has run.
 */
#include "suite/tesmar/FileDialogWindows.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "platform/gui/QtPrompts.h"
#include "suite/tesmar/core/FileDialogs.h"

namespace tesmar {

// Reads the text as pairs of name and patterns. "Text (*.txt) |*.txt || " splits into "Text
// (*.txt) ", "*.txt ", "" and " "; the second pair has an empty name and ends the loop, leaving
// "Text (*.txt)".
QString ToQtFilter(const QString& strFilter) {
    const QStringList parts = strFilter.split(u'|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString name = parts.at(i).trimmed();
        if (name.isEmpty())
            break;
        // "*.*" means every file here, also one without an extension.
        QStringList patterns = parts.at(i + 1).trimmed().split(u';', Qt::SkipEmptyParts);
        for (QString& p : patterns)
            if (p.trimmed() == QLatin1String("*.*"))
                p = QStringLiteral("*");
        const QString shown = QString(name).replace(QLatin1String("(*.*)"), QLatin1String("(*)"));
        // Qt takes the patterns from the parentheses, so a name that has them is used without its
        // pattern half. A bare name gets them added: "Data" with "*.a;*.b" becomes "Data (*.a
        // *.b)".
        out << (name.contains(u'(') ? shown : QStringLiteral("%1 (%2)").arg(name, patterns.join(u' ')));
    }
    return out.join(QStringLiteral(";;"));
}

// A missing field converts to false, 0 or an empty text. Empty texts are skipped, which keeps the
// dialog's own default, and a missing "open" gives a save dialog.
void SetUpFileDialog(QFileDialog& dlg, const QVariantMap& in) {
    const bool bOpen = in.value("open").toBool();
    dlg.setAcceptMode(bOpen ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dlg.setFileMode(bOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    const unsigned flags = in.value("flags").toUInt();
    // The overwrite question unless the caller asks for none; the toolkit's dialog asks
    // it itself, so every platform shows the same question.
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    // The option is the reverse of the flag: with flags 0x6 the overwrite bit 0x2 is set, so the
    // option is off and the question is asked.
    dlg.setOption(QFileDialog::DontConfirmOverwrite, !(flags & kOfnOverwritePrompt));
    const QString ext = in.value("defaultExt").toString();
    if (!ext.isEmpty())
        dlg.setDefaultSuffix(ext);
    const QString filter = ToQtFilter(in.value("filter").toString());
    if (!filter.isEmpty())
        dlg.setNameFilter(filter);
    const QString folder = in.value("folder").toString();
    if (!folder.isEmpty())
        dlg.setDirectory(folder);
    const QString name = in.value("fileName").toString();
    // A wildcard proposal ("*.*") is the filter's business, not a name to select.
    if (!name.isEmpty() && !name.contains(u'*') && !name.contains(u'?'))
        dlg.selectFile(name);
    const QString title = in.value("title").toString();
    if (!title.isEmpty())
        dlg.setWindowTitle(title);
}

// The controls are children of the dialog, which deletes them; the member pointers own nothing.
CSummaryInfoWindow::CSummaryInfoWindow(const QString& strDescription, const QString& strCreator,
                                       const QString& strText, QWidget* pParent)
    : QDialog(pParent) {
    setObjectName(QStringLiteral("SummaryInfoDlg"));
    setWindowTitle(tr("Summary Information"));
    auto* layout = new QVBoxLayout(this);
    if (!strText.isEmpty())
        layout->addWidget(new QLabel(strText, this));
    auto* form = new QFormLayout;
    m_pDescription = new QPlainTextEdit(strDescription, this);
    m_pDescription->setObjectName(QStringLiteral("description"));
    m_pCreator = new QLineEdit(strCreator, this);
    m_pCreator->setObjectName(QStringLiteral("creator"));
    form->addRow(tr("&Description:"), m_pDescription);
    form->addRow(tr("&Created by:"), m_pCreator);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Can still be read after exec() returns, as the controls live as long as the dialog object. The
// text may hold several lines.
QString CSummaryInfoWindow::Description() const {
    return m_pDescription->toPlainText();
}

QString CSummaryInfoWindow::Creator() const {
    return m_pCreator->text();
}

void RegisterFileDialogs() {
    platform::RegisterDialog(QString::fromLatin1(kDlgFileDialog), [](platform::DialogRequest& r, QWidget* parent) {
        QFileDialog dlg(parent);
        dlg.setObjectName(QStringLiteral("KWFileDialog"));
        SetUpFileDialog(dlg, r.in);
        // An accepted dialog without a file counts as cancelled, so first() is not called on an
        // empty list.
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return int(platform::IDCANCEL);
        r.out.insert("path", dlg.selectedFiles().first());
        return int(platform::IDOK);
    });
    platform::RegisterDialog(QString::fromLatin1(kDlgSummaryInfo), [](platform::DialogRequest& r, QWidget* parent) {
        CSummaryInfoWindow dlg(r.in.value("description").toString(), r.in.value("creator").toString(),
                               r.in.value("text").toString(), parent);
        if (dlg.exec() != QDialog::Accepted)
            return int(platform::IDCANCEL);
        r.out.insert("description", dlg.Description());
        r.out.insert("creator", dlg.Creator());
        return int(platform::IDOK);
    });
}

} // namespace tesmar
