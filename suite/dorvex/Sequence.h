#pragma once
// Sequence file (.SLD): the sample list of a batch, its options and display information.

#include "suite/dorvex/BaseIO.h"
#include "suite/dorvex/Options.h"
#include "suite/dorvex/SeqRow.h"

#include <QCborMap>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class CSequenceInfo {
public:
    static constexpr int kNumOptionWords = 4;
    static constexpr int kNumColumns = 13;
    static constexpr int kNumUserLabels = 5;

    CSequenceInfo() = default;
    bool operator==(const CSequenceInfo&) const = default;

    // Option words 1..4 (word 1: layout of the sequence table; 4 = the report layout).
    int OptionWord(int n) const { return (n >= 1 && n <= kNumOptionWords) ? m_options[size_t(n - 1)] : 0; }
    void OptionWord(int v, int n) { if (n >= 1 && n <= kNumOptionWords) m_options[size_t(n - 1)] = v; }
    // The first option word (4 for the sequence written for reports).
    int FirstOptionWord() const { return m_options[0]; }
    void FirstOptionWord(int v) { m_options[0] = v; }
    // Column widths (negative = the column is hidden, the magnitude kept).
    int16_t ColumnWidth(int i) const { return (i >= 0 && i < kNumColumns) ? m_widths[size_t(i)] : int16_t(0); }
    void ColumnWidth(int16_t w, int i) { if (i >= 0 && i < kNumColumns) m_widths[size_t(i)] = w; }
    QString UserLabel(int i) const { return (i >= 0 && i < kNumUserLabels) ? m_labels[size_t(i)] : QString(); }
    void UserLabel(const QString& text, int i) { if (i >= 0 && i < kNumUserLabels) m_labels[size_t(i)] = text; }
    // What the rows are a part of, for a sequence written for reports ("Bracket 1 of 2:
    // ..."); empty for a batch's own sequence. Written only when not empty.
    QString Title() const { return m_strTitle; }
    void Title(const QString& text) { m_strTitle = text; }

    QCborMap ToCbor() const;
    bool FromCbor(dorvex::io::CborIn& in);

private:
    std::array<int, kNumOptionWords> m_options{};
    std::array<int16_t, kNumColumns> m_widths{};
    std::array<QString, kNumUserLabels> m_labels{};
    QString m_strTitle;
};

class CSequence : public CBaseIO {
public:
    CSequence() = default;
    // Reads the sequence at path (bRead non-zero); GetErrorCode non-zero when it was not
    // read. The last argument is reserved (0).
    CSequence(const QString& path, int bRead, int reserved = 0);
    CSequence(const CSequence& o);
    CSequence& operator=(const CSequence& o);
    ~CSequence() override;
    bool operator==(const CSequence& o) const;

    int Rows() const { return int(m_rows.size()); }
    CSeqRow* SeqRow(int i) { return (i >= 0 && i < Rows()) ? m_rows[size_t(i)].get() : nullptr; }
    const CSeqRow* SeqRow(int i) const { return (i >= 0 && i < Rows()) ? m_rows[size_t(i)].get() : nullptr; }
    // Appends a copy of the row.
    void Add(const CSeqRow* row) { if (row) Add(*row); }
    void Add(const CSeqRow& row) { m_rows.push_back(std::make_unique<CSeqRow>(row)); }
    void RemoveAll() { m_rows.clear(); }

    COptions& GetOptions() { return m_options; }
    const COptions& GetOptions() const { return m_options; }
    CSequenceInfo& GetSequenceInfo() { return m_info; }
    const CSequenceInfo& GetSequenceInfo() const { return m_info; }

    QCborMap ToCbor() const;
    bool FromCbor(dorvex::io::CborIn& in);

    static constexpr int kFormatVersion = 1;
    static QString FormatName() { return QStringLiteral("Merovan.SLD"); }

protected:
    QByteArray Encode() const override;
    bool Decode(const QByteArray& bytes, QString& error, int& code) override;

private:
    std::vector<std::unique_ptr<CSeqRow>> m_rows;
    COptions m_options;
    CSequenceInfo m_info;
};
