#pragma once
// Processing method (.PMD): options, components in method order and the report lists.

#include "suite/dorvex/BaseIO.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Options.h"

#include <QCborMap>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

class CReport {
public:
    CReport() = default;
    bool operator==(const CReport&) const = default;

    int Enabled() const { return m_bEnabled; }
    void Enabled(int v) { m_bEnabled = v; }
    int Standards() const { return m_bStandards; }
    void Standards(int v) { m_bStandards = v; }
    int QCs() const { return m_bQCs; }
    void QCs(int v) { m_bQCs = v; }
    int Unknowns() const { return m_bUnknowns; }
    void Unknowns(int v) { m_bUnknowns = v; }
    int Other() const { return m_bOther; }
    void Other(int v) { m_bOther = v; }
    int SaveAs() const { return m_nSaveAs; }  // eSaveAsFormat
    void SaveAs(int v) { m_nSaveAs = v; }
    QString Name() const { return m_strName; }  // template path
    void Name(const QString& s) { m_strName = s; }

    QCborMap ToCbor() const;
    bool FromCbor(dorvex::io::CborIn& in);

private:
    int m_bEnabled = 1;
    int m_bStandards = 0;
    int m_bQCs = 0;
    int m_bUnknowns = 0;
    int m_bOther = 0;
    int m_nSaveAs = 0;
    QString m_strName;
};

class CSummaryReport {
public:
    CSummaryReport() = default;
    bool operator==(const CSummaryReport&) const = default;

    int Enabled() const { return m_bEnabled; }
    void Enabled(int v) { m_bEnabled = v; }
    int SaveAs() const { return m_nSaveAs; }
    void SaveAs(int v) { m_nSaveAs = v; }
    QString Name() const { return m_strName; }
    void Name(const QString& s) { m_strName = s; }

    QCborMap ToCbor() const;
    bool FromCbor(dorvex::io::CborIn& in);

private:
    int m_bEnabled = 1;
    int m_nSaveAs = 0;
    QString m_strName;
};

class CProcMethod : public CBaseIO {
public:
    CProcMethod() = default;
    // Reads a .PMD; IsError non-zero when it was not read.
    explicit CProcMethod(const QString& path);
    CProcMethod(const CProcMethod& o);
    CProcMethod& operator=(const CProcMethod& o);
    ~CProcMethod() override;
    bool operator==(const CProcMethod& o) const;

    COptions& GetOptions() { return m_options; }
    const COptions& GetOptions() const { return m_options; }
    void SetOptions(const COptions& o) { m_options = o; }
    CPeakOptions& GetPeakOptions() { return m_peakOptions; }
    const CPeakOptions& GetPeakOptions() const { return m_peakOptions; }
    void SetPeakOptions(const CPeakOptions& o) { m_peakOptions = o; }

    // Components in method order. AddComponent takes ownership.
    int NumComponents() const { return int(m_components.size()); }
    CComponentIO* GetComponent(int i) const { return (i >= 0 && i < NumComponents()) ? m_components[size_t(i)].get() : nullptr; }
    CComponentIO* GetComponent(const QString& name) const;
    POSITION GetStartComponentPos() const;
    CComponentIO* GetNextComponent(POSITION& pos) const;
    void AddComponent(CComponentIO* component);
    void AddComponent(const CComponentIO& component) { AddComponent(new CComponentIO(component)); }
    bool DeleteComponent(const QString& name);
    void RemoveAllComponents() { m_components.clear(); }

    // 1 when a component came from row (user) settings.
    int UserSettingsFlag() const { return m_nUserSettings; }
    void UserSettingsFlag(int v) { m_nUserSettings = v; }
    // A further word, cleared by the method builders.
    int ExtraWord() const { return m_nExtraWord; }
    void ExtraWord(int v) { m_nExtraWord = v; }

    int NumReports() const { return int(m_reports.size()); }
    CReport* GetReport(int i) { return (i >= 0 && i < m_reports.size()) ? &m_reports[i] : nullptr; }
    const CReport* GetReport(int i) const { return (i >= 0 && i < m_reports.size()) ? &m_reports[i] : nullptr; }
    void AddReport(const CReport& r) { m_reports.append(r); }
    void InsertReport(int i, const CReport& r = CReport());
    void DeleteReport(int i) { if (i >= 0 && i < m_reports.size()) m_reports.removeAt(i); }

    int NumSummaryReports() const { return int(m_summaryReports.size()); }
    CSummaryReport* GetSummaryReport(int i) { return (i >= 0 && i < m_summaryReports.size()) ? &m_summaryReports[i] : nullptr; }
    const CSummaryReport* GetSummaryReport(int i) const { return (i >= 0 && i < m_summaryReports.size()) ? &m_summaryReports[i] : nullptr; }
    void AddSummaryReport(const CSummaryReport& r) { m_summaryReports.append(r); }
    void InsertSummaryReport(int i, const CSummaryReport& r = CSummaryReport());
    void DeleteSummaryReport(int i) { if (i >= 0 && i < m_summaryReports.size()) m_summaryReports.removeAt(i); }

    QCborMap ToCbor() const;
    bool FromCbor(dorvex::io::CborIn& in);
    // The same, where the records of a known method's components are at hand (a reader
    // of many files of one method): a component whose record is that of the known
    // method's at its place is the known component, copied, not decoded again (its
    // decode would be the same). *pSame (when given) notes, per component, which were.
    bool FromCbor(dorvex::io::CborIn& in, const CProcMethod* pKnown, const QCborArray* pKnownRecords,
                  std::vector<char>* pSame);
    // The options, components and reports of o become this method's (o is left empty);
    // the file name and flags stay as they are. A decoded method is handed on this way,
    // not copied component by component.
    void TakeContentOf(CProcMethod& o);

    static constexpr int kFormatVersion = 1;
    static QString FormatName() { return QStringLiteral("Merovan.PMD"); }

protected:
    QByteArray Encode() const override;
    bool Decode(const QByteArray& bytes, QString& error, int& code) override;

private:
    void CopyFrom(const CProcMethod& o);

    COptions m_options;
    CPeakOptions m_peakOptions;
    std::vector<std::unique_ptr<CComponentIO>> m_components;
    int m_nUserSettings = 0;
    int m_nExtraWord = 0;
    QList<CReport> m_reports;
    QList<CSummaryReport> m_summaryReports;
};
