#pragma once
// The windows of the shared file dialogs (suite/tesmar/core/FileDialogs.h): the save /
// open dialog on QFileDialog (default extension, overwrite question) and the summary
// information dialog.

#include <QDialog>
#include <QString>
#include <QVariantMap>

class QFileDialog;
class QLineEdit;
class QPlainTextEdit;

namespace tesmar {

// "Name (*.x) |*.x || " -> "Name (*.x)" entries joined by ";;".
QString ToQtFilter(const QString& strFilter);

// Configures a file dialog from a request's input (mode, default suffix, overwrite
// question, filter, folder, proposed name, title).
void SetUpFileDialog(QFileDialog& dlg, const QVariantMap& in);

// The summary information of a document's header: description and creator id.
class CSummaryInfoWindow : public QDialog {
    Q_OBJECT
public:
    CSummaryInfoWindow(const QString& strDescription, const QString& strCreator, const QString& strText,
                       QWidget* pParent = nullptr);
    QString Description() const;
    QString Creator() const;

private:
    QPlainTextEdit* m_pDescription;
    QLineEdit* m_pCreator;
};

// Registers "KWFileDialog" and "CSummaryInfoDlg" with the prompt service.
void RegisterFileDialogs();

} // namespace tesmar
