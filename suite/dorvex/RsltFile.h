#pragma once
// Result file (.RST): what batch processing computed for one sample. Content: the
// sample's sequence row, the processing method in effect, the raw file's information,
// and per component (in the bracket's order) its peak, find candidates 0-1 and qualifier
// ions 0-4; plus the quantitation flag, barcode text and status and a processing error.

#include "suite/dorvex/BaseIO.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/ProcMethod.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/raw/RawfileInfo.h"

#include <QCborArray>
#include <QHash>
#include <QString>

#include <array>
#include <optional>
#include <vector>

class CRsltFile : public CBaseIO {
public:
    CRsltFile() = default;
    // bRead non-zero: reads the file (IsError / GetErrorCode non-zero when it was not
    // read; IsNotFound when it does not exist). bRead 0: the write side: only notes
    // whether the file exists (IsNotFound) and starts empty.
    CRsltFile(const QString& path, int bRead);
    // Reads the file where a known method's component records are at hand (a result file
    // of the same batch): its components whose records are the known ones are taken
    // from the known method, not decoded again (ComponentsSameAsKnown names them).
    CRsltFile(const QString& path, const CProcMethod& known, const QCborArray& knownRecords);
    CRsltFile(const CRsltFile& o) = default;
    CRsltFile& operator=(const CRsltFile& o) = default;
    ~CRsltFile() override;
    bool operator==(const CRsltFile& o) const;

    // FALSE: "does not contain any Quantitation results".
    int HasQuantitation() const { return m_bQuantitation; }
    void HasQuantitation(int v) { m_bQuantitation = v; }

    CSeqRow* GetSeqRow() { return &m_row; }
    const CSeqRow* GetSeqRow() const { return &m_row; }
    void SetSeqRow(const CSeqRow& row) { m_row = row; }

    QString Barcode() const { return m_strBarcode; }
    void Barcode(const QString& s) { m_strBarcode = s; }
    int BarcodeStatus() const { return m_nBarcodeStatus; }
    void BarcodeStatus(int v) { m_nBarcodeStatus = v; }

    // Processing error recorded by batch processing (0 none) and its text.
    int ProcessingError() const { return m_nProcessingError; }
    void ProcessingError(int v) { m_nProcessingError = v; }

    CProcMethod* GetProcMethod() { return &m_method; }
    const CProcMethod* GetProcMethod() const { return &m_method; }
    void SetProcMethod(const CProcMethod& m);

    // The records of the method's components as the file holds them (empty unless the
    // file was read): a reader of many result files compares these to tell cheaply
    // whether two files carry the same settings. DropMethodRecords lets them go.
    const QCborArray& MethodComponentRecords() const { return m_methodRecords; }
    void DropMethodRecords() { m_methodRecords = QCborArray(); }
    const std::vector<char>& ComponentsSameAsKnown() const { return m_sameAsKnown; }

    const CRawfileInfo& GetRawfileInfo() const { return m_rawInfo; }
    void SetRawfileInfo(const CRawfileInfo& info) { m_rawInfo = info; }

    // Per-component data, found by component name (exact).
    CPeak* GetPeak(const QString& component);
    CFindCandidate* GetFindCandidate(const QString& component, int index);
    CQualifierIon* GetQualifierIon(const QString& component, int index);
    int NumComponentEntries() const { return int(m_entries.size()); }
    QString ComponentEntryName(int i) const;

    // Emptying before a rewrite. The argument of DeletePeakArray is the peak type (0).
    void DeletePeakArray(int peakType = 0);
    void DeleteAllFindCandidatesArrays();
    void DeleteAllQualifierIonsArrays();

    // Stores copies (the caller keeps ownership of what it passes).
    // With a name: the entry of that component. Without: the entry named by the peak's
    // KeyName, or, when that is empty, the method's component at the position of the
    // next entry; that entry becomes the current one, and the name-less find candidate
    // and qualifier ion calls attach to the current entry.
    void AddOrReplacePeak(const QString& component, const CPeak& peak);
    void AddOrReplacePeak(int peakType, const CPeak* peak);
    void AddFindCandidate(const QString& component, int index, const CFindCandidate& c);
    void AddFindCandidate(int index, const CFindCandidate* c);
    void AddQualifierIon(const QString& component, int index, const CQualifierIon& q);
    void AddQualifierIon(int index, const CQualifierIon* q);
    // Names the current entry explicitly (creating it when needed).
    void SetCurrentComponent(const QString& component);

    // Version 2 holds areas in signal x seconds; version 1 held them in signal x minutes
    // and is read with its areas (and area responses) converted.
    static constexpr int kFormatVersion = 2;
    static QString FormatName() { return QStringLiteral("Merovan.RST"); }

protected:
    QByteArray Encode() const override;
    bool Decode(const QByteArray& bytes, QString& error, int& code) override;

private:
    struct Entry {
        QString name;
        std::optional<CPeak> peak;
        std::array<std::optional<CFindCandidate>, kNumFindCandidates> candidates;
        std::array<std::optional<CQualifierIon>, kNumQualifierIons> ions;
        bool operator==(const Entry&) const = default;
    };
    Entry* FindEntry(const QString& name);
    Entry& EntryFor(const QString& name);

    int m_bQuantitation = 0;
    CSeqRow m_row;
    QString m_strBarcode;
    int m_nBarcodeStatus = 0;
    int m_nProcessingError = 0;
    CProcMethod m_method;
    CRawfileInfo m_rawInfo;
    std::vector<Entry> m_entries;
    int m_nCurrent = -1;
    // The entries by name, made on the first look-up (a reader asks for every
    // component's entry several times) and kept up to date as entries are added.
    QHash<QString, int> m_index;
    QCborArray m_methodRecords;
    // While a file is read with a known method (see the constructor), and what it found.
    const CProcMethod* m_pKnown = nullptr;
    const QCborArray* m_pKnownRecords = nullptr;
    std::vector<char> m_sameAsKnown;
};
