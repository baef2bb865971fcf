#pragma once
// The pages of the peak information sheet: read-only views of the sheet's subject.
// Every page copies the sheet's fields it reads at the start of each exchange (when it
// is first shown, when the sheet refreshes it and whenever it is shown again) and fills
// its controls from the plain records of PeakInfoModel.h. Nothing on a page can be
// edited. Controls carry their ids (FindCtrl); indicators are labels showing the image
// they name in the property "image".

#include <QString>

#include <vector>

#include "suite/kandor2/PropPage.h"
#include "views/PeakInfoModel.h"

class CComponentIO;
class CFindCandidate;
class CIonRatioTest;
class CKW_DoubleEditCtrl;
class CKW_StringEditCtrl;
class CPeak;
class CPeakInfoPlotFrame;
class CPeakInfoSheet;
class CQualifierIon;
class CRawfile;
class QGridLayout;
class QGroupBox;
class QLabel;
class QTreeWidget;

// What the pages share: the sheet's fields and the read-only controls.
class CPeakInfoPage : public CKW_PropPage {
    Q_OBJECT
public:
    explicit CPeakInfoPage(int nPage);
    int PageNumber() const { return m_nPage; }
    // The sheet the page is in (null outside a peak information sheet).
    CPeakInfoSheet* InfoSheet() const;

    // Shows or hides every control of a list ending with 0 that exists.
    void ShowControls(const unsigned* pIds, bool bShow);

protected:
    // Copies the sheet's fields (all null outside a sheet).
    void TakeSheetFields();
    // An exchange that fills the controls (the checking pass of a saving exchange does
    // not).
    static bool Fills(const CDataExchange* pDX);

    // A labelled read-only numeric field.
    CKW_DoubleEditCtrl* AddNumber(QGridLayout* pGrid, int nRow, int nCol, unsigned nId, const QString& strLabel);
    // noValueText: what a field of no value reads (FieldText's when empty).
    void ShowNumber(const peakinfo::NumberField& field, const QString& noValueText = QString());
    // A labelled indicator (the label gets nLabelId when given).
    QLabel* AddIndicator(QGridLayout* pGrid, int nRow, int nCol, unsigned nId, const QString& strLabel,
                         unsigned nLabelId = 0);
    // Loads the indicator's image (none for an empty name) and its label's state.
    void ShowIndicator(const peakinfo::Indicator& indicator);
    void LoadIndicatorImage(unsigned nId, const QString& strImage);
    // The indicator and its label shown or kept off the page, without an image.
    void ShowBlankIndicator(const peakinfo::Indicator& indicator);
    // A plain text with an id.
    QLabel* AddText(QWidget* pParent, unsigned nId, const QString& strText);

    CPeak* m_pPeak = nullptr;
    CComponentIO* m_pSettings = nullptr;
    CRawfile* m_pRawfile = nullptr;
    CQualifierIon* m_pQualifierIon = nullptr;
    CIonRatioTest* m_pIonRatioTest = nullptr;
    CFindCandidate* m_pCandidate = nullptr;
    QString m_strAmountWord;

private:
    int m_nPage;
};

class CPeakInfoPage0 : public CPeakInfoPage {
    Q_OBJECT
public:
    CPeakInfoPage0();
};

class CPeakInfoPage1 : public CPeakInfoPage {
    Q_OBJECT
public:
    CPeakInfoPage1();
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

private:
    void Fill();
    CKW_StringEditCtrl* m_pSignalToNoise = nullptr;
};

class CPeakInfoPage2 : public CPeakInfoPage {
    Q_OBJECT
public:
    CPeakInfoPage2();
    void DoDataExchange(CDataExchange* pDX) override;
    static QString GetEdgeTypeText(int nType) { return peakinfo::EdgeTypeText(nType); }
    static QString GetDetectedByText(int nMethod) { return peakinfo::DetectedByText(nMethod); }

private:
    CKW_StringEditCtrl* m_pDetectedBy = nullptr;
    CKW_StringEditCtrl* m_pLeftEdge = nullptr;
    CKW_StringEditCtrl* m_pRightEdge = nullptr;
};

// The plot pages: a frame the plot is drawn in, or a text when there is no raw file.
class CPeakInfoPlotPage : public CPeakInfoPage {
    Q_OBJECT
public:
    CPeakInfoPlotPage(int nPage, unsigned nFrameId, unsigned nTextId, const QString& strNoRawfile);
    CPeakInfoPlotFrame* Frame() const { return m_pFrame; }
    QLabel* NoRawfileText() const { return m_pText; }

protected:
    // Frame or text by the state; the frame redraws with the sheet's subject.
    void ShowPlotState(peakinfo::PlotState state);
    // Draws the plot of the sheet's subject as it is when the frame paints.
    virtual void DrawPlot(QPainter& painter, const QRect& rect) = 0;

private:
    CPeakInfoPlotFrame* m_pFrame = nullptr;
    QLabel* m_pText = nullptr;
};

class CPeakInfoPage3 : public CPeakInfoPlotPage {
    Q_OBJECT
public:
    CPeakInfoPage3();
    void DoDataExchange(CDataExchange* pDX) override;

protected:
    void DrawPlot(QPainter& painter, const QRect& rect) override;
};

class CPeakInfoPage4 : public CPeakInfoPage {
    Q_OBJECT
public:
    CPeakInfoPage4();
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    QTreeWidget* List() const { return m_pList; }

private:
    QTreeWidget* m_pList = nullptr;
};

class CPeakInfoPage5 : public CPeakInfoPage {
    Q_OBJECT
public:
    CPeakInfoPage5();
    void DoDataExchange(CDataExchange* pDX) override;

private:
    QGroupBox* m_pCalibration = nullptr;
};

class CPeakInfoPage7 : public CPeakInfoPage {
    Q_OBJECT
public:
    CPeakInfoPage7();
    void DoDataExchange(CDataExchange* pDX) override;
};

class CPeakInfoPage8 : public CPeakInfoPlotPage {
    Q_OBJECT
public:
    CPeakInfoPage8();
    void DoDataExchange(CDataExchange* pDX) override;

protected:
    void DrawPlot(QPainter& painter, const QRect& rect) override;
};

class CPeakInfoPage9 : public CPeakInfoPage {
    Q_OBJECT
public:
    CPeakInfoPage9();
    void DoDataExchange(CDataExchange* pDX) override;

private:
    void Fill();
};
