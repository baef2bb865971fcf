#pragma once
// The audit trail in a window: the records of a compliance database (the workstation's
// own, or the lab's compliance server) in a read-only table, the filters of the trail reader (data set, user, file, component, time range)
// above it, the database's identity and the check of its hash chains below them, and
// Export, which writes what is shown as PDF or CSV (by the name's extension; the
// name is asked through the prompt service's file dialog). A reading that fails (the
// server cannot be reached) is told through the prompt service and shows no records
// and no count, and Export waits for a reading that succeeds: a trail that could not
// be read is never shown or exported as if it were empty.

#include <QAbstractTableModel>
#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

#include "suite/ambrel/Trail.h"

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace ambrel {

class CTrailModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    void SetRecords(std::vector<AmbrelTrailRecord> records);
    const std::vector<AmbrelTrailRecord>& Records() const { return m_records; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<AmbrelTrailRecord> m_records;
    std::vector<QStringList> m_cells;
};

class CTrailWindow : public QDialog {
public:
    // Shows every record first; strDataSet (the session's) is offered among the data
    // sets. strPrintedBy names the reader in an exported PDF.
    CTrailWindow(const AmbrelTrailPlace& place, const QString& strDataSet, const QString& strPrintedBy,
                 QWidget* parent = nullptr);
    ~CTrailWindow() override;

    // Called with the path of each file Export wrote.
    void SetExportHook(std::function<void(const QString&)> hook) { m_exported = std::move(hook); }

    // Reads the records anew with the filter the fields show, and the database's
    // identity and check with them.
    void Reload();
    // The last reading succeeded: the table shows what the filter lets through.
    bool IsRead() const { return m_read; }
    AmbrelTrailFilter Filter() const;
    const CTrailModel& Model() const { return m_model; }
    void Export();

private:
    void ReadSource();

    AmbrelTrailPlace m_place;
    std::unique_ptr<AmbrelTrailReader> m_reader;
    QString m_printedBy;
    QString m_sessionDataSet;
    AmbrelTrailSource m_source;
    bool m_sourceRead = false;
    bool m_read = false;
    // The filter the table was read with: an export names it, whatever the fields show
    // since.
    AmbrelTrailFilter m_shown;
    CTrailModel m_model;
    QComboBox* m_dataSet = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_file = nullptr;
    QLineEdit* m_component = nullptr;
    QCheckBox* m_fromOn = nullptr;
    QDateTimeEdit* m_from = nullptr;
    QCheckBox* m_toOn = nullptr;
    QDateTimeEdit* m_to = nullptr;
    QLabel* m_sourceText = nullptr;
    QTableView* m_table = nullptr;
    QPushButton* m_export = nullptr;
    std::function<void(const QString&)> m_exported;
};

} // namespace ambrel
