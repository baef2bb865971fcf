#pragma once
// The identification / detection / integration settings sheet of the current component
// in the current sample, modeless. Its pages come with the settings sheets; until then
// the sheet holds the working copies the pages will edit and the range the chromatogram
// shows.

#include <QDialog>
#include <QPointer>
#include <QString>

#include <memory>

class CComponentIO;
class CMerovanDoc;
class COptions;

class CIdentCompSheet : public QDialog {
    Q_OBJECT
public:
    // The caption is a string id (10124 "User Identification Settings"); iSelectPage the
    // page shown first. Sets the document's m_nPageDecimals2 to 1.
    CIdentCompSheet(unsigned nIDCaption, QWidget* pParent, int iSelectPage, CMerovanDoc* pDoc);
    ~CIdentCompSheet() override;

    // The time range the chromatogram shows (the advanced pages' default noise region).
    void SetDisplayedRange(double dStart, double dEnd);
    double DisplayedStart() const { return m_dRangeStart; }
    double DisplayedEnd() const { return m_dRangeEnd; }

    // Remembers the owner view and shows the modeless window. The sheet deletes itself
    // when its window is closed; the owner holds it by QPointer, which then reads null.
    bool Create(QWidget* pParentWnd, unsigned dwStyle = 0, unsigned dwExStyle = 0);
    QWidget* Owner() const { return m_pOwner; }

    // Copies the document's options and the current sample's settings of the current
    // component into the working copies; with bRefresh the pages' modified flags are
    // cleared (answers how often it was refreshed, for the owner's checks).
    void LoadComponent(bool bRefresh);
    const CComponentIO* WorkingSettings() const { return m_pSettings.get(); }
    int SelectedPage() const { return m_nPage; }
    int LoadCount() const { return m_nLoads; }
    bool IsModifiedPages() const { return m_bModified; }

private:
    CMerovanDoc* m_pDoc;
    QPointer<QWidget> m_pOwner;
    int m_nPage;
    double m_dRangeStart = 0.0;
    double m_dRangeEnd = 0.0;
    std::unique_ptr<CComponentIO> m_pSettings;
    std::unique_ptr<COptions> m_pOptions;
    int m_nLoads = 0;
    bool m_bModified = false;
};
