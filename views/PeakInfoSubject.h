#pragma once
// What the peak information sheet shows, held as its own copies: the peak, qualifier
// ion, ion-ratio test, spectrum-search candidate and settings taken when the subject is
// set, and a raw file of its own on the document's path. The document frees and
// replaces its records while it re-processes, and a page may repaint before the next
// update sets a new subject, so the sheet never points into the document's data.

#include <QString>

#include <memory>
#include <optional>

#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/MassRange.h"
#include "suite/dorvex/Peak.h"

class CMerovanDoc;
class CRawfile;

class CPeakInfoSubject {
public:
    CPeakInfoSubject();
    ~CPeakInfoSubject();
    CPeakInfoSubject(const CPeakInfoSubject&) = delete;
    CPeakInfoSubject& operator=(const CPeakInfoSubject&) = delete;

    // Copies the four records (each may be null) and the settings of the document's
    // current result: the settings of its row's peak type, else the method settings.
    // The raw file follows the document's (the same file is kept, not read again).
    void Set(CMerovanDoc* pDoc, const CPeak* pPeak, const CQualifierIon* pIon, const CIonRatioTest* pTest,
             const CFindCandidate* pCandidate);
    // Drops everything.
    void Clear();

    // The copies, null when absent.
    CPeak* Peak() { return m_peak ? &*m_peak : nullptr; }
    CQualifierIon* QualifierIon() { return m_ion ? &*m_ion : nullptr; }
    CIonRatioTest* IonRatioTest() { return m_test ? &*m_test : nullptr; }
    CFindCandidate* Candidate() { return m_candidate ? &*m_candidate : nullptr; }
    CComponentIO* Settings() { return m_settings ? &*m_settings : nullptr; }
    CRawfile* Rawfile() const { return m_pRawfile.get(); }
    // Where the peak is the document's current result's and holds no amount: the results
    // grid's word for that amount ("NA" without a valid curve, "Undefined" where none
    // could be calculated); else empty.
    const QString& AmountWord() const { return m_strAmountWord; }

    // The settings of the document's current result, as described at Set (null without
    // a current component).
    static const CComponentIO* CurrentSettings(CMerovanDoc* pDoc);

private:
    void FollowRawfile(const CRawfile* pDocRawfile);

    std::optional<CPeak> m_peak;
    std::optional<CQualifierIon> m_ion;
    std::optional<CIonRatioTest> m_test;
    std::optional<CFindCandidate> m_candidate;
    std::optional<CComponentIO> m_settings;
    std::unique_ptr<CRawfile> m_pRawfile;
    QString m_strAmountWord;
};
