#pragma once
// The data-set dialog of the GUI: the data sets of the compliance database in a list,
// OK with the chosen one, and (where the rights allow) a name field with a New button
// that creates a data set and selects it (Return in the field does the same). While the
// list is empty a one-line hint above the field says how to make the first data set.

#include <QDialog>
#include <QStringList>
#include <functional>

class QListWidget;
class QLineEdit;
class QPushButton;
class QLabel;

class CDataSetListDialog : public QDialog {
    Q_OBJECT
public:
    // Creates a data set; an empty text on success, else the error to show.
    using CreateFn = std::function<QString(const QString& name)>;

    CDataSetListDialog(const QStringList& dataSets, const QString& selected, bool bNewEnabled,
                       bool bNewHidden, CreateFn create, QWidget* parent = nullptr);

    QString SelectedName() const;

    QListWidget* List() const { return m_list; }
    QLineEdit* NameEdit() const { return m_name; }
    QPushButton* NewButton() const { return m_new; }
    QPushButton* OkButton() const { return m_ok; }
    QLabel* ErrorLabel() const { return m_error; }
    QLabel* HintLabel() const { return m_hint; }

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    void OnNew();
    void UpdateButtons();

    QListWidget* m_list;
    QLineEdit* m_name;
    QPushButton* m_new;
    QPushButton* m_ok;
    QLabel* m_error;
    QLabel* m_hint;
    bool m_bCanCreate = false;
    CreateFn m_create;
};
