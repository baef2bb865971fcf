#pragma once
// The quantitation document (.KVR): brackets (each a CTalloFile with its processing
// method, bracket components and sample lists), options and header.

#include "suite/dorvex/BaseIO.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Options.h"
#include "suite/dorvex/ProcMethod.h"
#include "suite/dorvex/TalloFile.h"

#include <QList>
#include <QString>

#include <array>
#include <memory>
#include <vector>

class CSequence;

// Header of the document: description and creator id.
class CHeader {
public:
    bool operator==(const CHeader&) const = default;
    QString ReadDesc() const { return m_strDesc; }
    void WriteDesc(const QString& s) { m_strDesc = s; }
    QString WhoCreatedId() const { return m_strCreator; }
    void WhoCreatedId(const QString& s) { m_strCreator = s; }

    QCborMap ToCbor() const;
    bool FromCbor(dorvex::io::CborIn& in);

private:
    QString m_strDesc;
    QString m_strCreator;
};

// One entry of a bracket's sample list: word 1 is the document-wide sample-list number
// (from 1; 0 = none), which moves with its row when rows are sorted; words 2 and 3 stay
// with the position (word 2: the row's position in the source sequence + 1, word 3: 0).
class CBracketSample {
public:
    CBracketSample() = default;
    CBracketSample(int w1, int w2, int w3) : m_words{w1, w2, w3} {}
    bool operator==(const CBracketSample&) const = default;
    int Word(int n) const { return (n >= 1 && n <= 3) ? m_words[size_t(n - 1)] : 0; }
    void Word(int n, int v) { if (n >= 1 && n <= 3) m_words[size_t(n - 1)] = v; }
    int SampleListNum() const { return m_words[0]; }

private:
    std::array<int, 3> m_words{};
};

class CBracket {
public:
    CBracket() = default;
    CBracket(const CBracket& o);
    CBracket& operator=(const CBracket& o);
    bool operator==(const CBracket& o) const;

    CTalloFile* GetTalloFile() { return &m_talloFile; }
    const CTalloFile* GetTalloFile() const { return &m_talloFile; }

    // The bracket's processing method (nullptr when none); the setter keeps a copy
    // (nullptr removes it).
    CProcMethod* ProcMethod() { return m_method.get(); }
    const CProcMethod* ProcMethod() const { return m_method.get(); }
    void ProcMethod(const CProcMethod* method);

    // Bracket components: one settings record per component name carrying the
    // calibration data used for this bracket.
    CComponentIO* GetComponent(const QString& name);
    int NumComponents() const { return int(m_components.size()); }
    CComponentIO* GetComponentAt(int i) { return (i >= 0 && i < NumComponents()) ? m_components[size_t(i)].get() : nullptr; }
    // Stores a copy, replacing the record of the same name. Returns the stored record.
    CComponentIO* AddOrReplaceComponent(const CComponentIO* component);
    void RemoveAllComponents() { m_components.clear(); }

    // Sample list: one entry per row position.
    int NumBracketSamples() const { return int(m_samples.size()); }
    // Entry i; outside the list an entry of three 0 words.
    CBracketSample BracketSample(int i) const;
    void AppendBracketSample(const CBracketSample& s) { m_samples.append(s); }
    void RemoveAllBracketSamples() { m_samples.clear(); }

    // Selected samples (sequence-row indices for sample reports).
    int NumSelectedSamples() const { return int(m_selected.size()); }
    int SelectedSample(int i) const { return (i >= 0 && i < m_selected.size()) ? m_selected[i] : -1; }
    void RemoveAllSelectedSamples() { m_selected.clear(); }
    void AppendSelectedSample(int index) { m_selected.append(index); }

    // First visible results-grid row and the saved results-grid row (-1 none).
    int GetTopRow() const { return m_talloFile.GetTalloInfo().GetTopRow(); }
    void SetTopRow(int r) { m_talloFile.GetTalloInfo().SetTopRow(r); }
    int GetResultGridRow() const { return m_talloFile.GetTalloInfo().GetResultGridRow(); }
    void SetResultGridRow(int r) { m_talloFile.GetTalloInfo().SetResultGridRow(r); }

    QCborMap ToCbor() const;
    // Every field of ToCbor() but its bracket file ("tallo").
    QCborMap ToCborWithout() const;
    // The fields of ToCborWithout(), each encoded with `options` and checked for refused
    // numbers (key, bytes, NonFiniteNumberIn's answer under path): put together on any
    // thread, ahead of the writing.
    struct EncodedField {
        QString key;
        QByteArray bytes;
        QString refused;
    };
    std::vector<EncodedField> EncodedFieldsWithout(QCborValue::EncodingOptions options, const QString& path) const;
    // The same map and its first and last sequence row, written piece by piece; the
    // fields beside "tallo" as EncodedFieldsWithout() gave them.
    void ToCbor(dorvex::io::StreamedFile& out, const QString& path, int start, int end,
                const std::vector<EncodedField>& without) const;
    bool FromCbor(dorvex::io::CborIn& in);

private:
    CTalloFile m_talloFile;
    std::unique_ptr<CProcMethod> m_method;
    std::vector<std::unique_ptr<CComponentIO>> m_components;
    QList<CBracketSample> m_samples;
    QList<int> m_selected;
};

class CKVRFile : public CBaseIO {
public:
    CKVRFile() = default;
    // Reads a .KVR (the second argument is reserved, 0); IsError non-zero when not read.
    CKVRFile(const QString& path, int reserved);
    CKVRFile(const CKVRFile& o);
    CKVRFile& operator=(const CKVRFile& o);
    ~CKVRFile() override;
    bool operator==(const CKVRFile& o) const;

    CHeader& GetHeader() { return m_header; }
    const CHeader& GetHeader() const { return m_header; }
    COptions& GetOptions() { return m_options; }
    const COptions& GetOptions() const { return m_options; }

    int NumBrackets() const { return int(m_brackets.size()); }
    CBracket* Bracket(int i) { return (i >= 0 && i < NumBrackets()) ? m_brackets[size_t(i)].get() : nullptr; }
    const CBracket* Bracket(int i) const { return (i >= 0 && i < NumBrackets()) ? m_brackets[size_t(i)].get() : nullptr; }
    // The bracket in use, nullptr when none.
    CBracket* CurrentBracket() { return Bracket(m_nBracketInUse); }
    void SetBracketNumInUse(int i) { m_nBracketInUse = i; }
    int GetBracketNumInUse() const { return m_nBracketInUse; }
    // Appends a copy of the bracket (its row range is the rows it holds); returns it.
    CBracket* AppendBracket(const CBracket& b);
    void EmptyBrackets();

    // Divides the sequence's rows into brackets (empty brackets holding the sample
    // lists; the rows are copied by the caller between Start and End). Returns the
    // number of brackets (0 for a sequence without rows). Bracket mode: each bracket runs
    // from a run of standards to the next run of standards, both included, so the
    // standards between two brackets belong to both; rows before the first or after the
    // last run join the first / last bracket. Group mode: a group starts at the first
    // row and at every row of sample type 3. The document's bracket mode is taken from
    // the sequence.
    int CountBrackets(const CSequence* sequence);
    // One empty bracket for a result-file document (a sample list of one entry).
    void SetBracketForRst();
    // First and last sequence row (inclusive) of bracket b; -1 when unknown.
    int Start(int b) const;
    int End(int b) const;

    // Sample-list numbers.
    int GetSampleListNum(int row, int bracket) const;  // -1 when there is no entry
    bool OccursInMultipleBrackets(int number) const;
    int GetSeqRowGivenSampleListNum(int number, int bracket) const;  // -1 when absent
    int SizeOfSampleList(int bracket) const;
    int HighestSampleListNum() const;
    void RemoveAllSampleListEntries(int bracket);

    // Saved results-grid row of a bracket (0-based, -1 none).
    void SetCurrentResultGridRow(int row, int bracket);
    int GetCurrentResultGridRow(int bracket) const;

    // Saved state of the bracket in use (its current component name is the print
    // events' detail); nullptr without a bracket in use.
    CTalloInfo* GetTalloInfo();

    // 2: a component's rows name their settings records in its table ("settings").
    // 3: result rows by position, a peak equal to another stored once, numbers in their
    // shortest exact form.
    static constexpr int kFormatVersion = 3;
    static QString FormatName() { return QStringLiteral("Merovan.KVR"); }

protected:
    QByteArray Encode() const override;
    // A document of a thousand samples is written without a second copy of it.
    bool Streams() const override { return true; }
    bool EncodeStreamed(dorvex::io::StreamedFile& out) const override;
    bool Decode(const QByteArray& bytes, QString& error, int& code) override;
    // A bracket at a time, each of its result components in turn, their bytes given back
    // as they are read: a document of a thousand samples is never held twice.
    bool ReadsInPieces() const override { return true; }
    bool DecodeInPieces(const QByteArray& bytes, const std::function<void(qsizetype, qsizetype)>& consumed,
                        QString& error, int& code) override;

private:
    void CopyFrom(const CKVRFile& o);

    CHeader m_header;
    COptions m_options;
    std::vector<std::unique_ptr<CBracket>> m_brackets;
    std::vector<std::pair<int, int>> m_ranges;  // Start / End per bracket
    int m_nBracketInUse = -1;
};
