#pragma once
// One bracket of the quantitation document: its sequence rows, components with their
// results, options and saved state.

#include "suite/dorvex/BaseIO.h"
#include "suite/dorvex/Options.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloInfo.h"
#include "suite/dorvex/TalloResults.h"

#include <QCborMap>
#include <QStringList>

#include <memory>
#include <vector>

class CTalloFile : public CBaseIO {
public:
    CTalloFile() = default;
    CTalloFile(const CTalloFile& o);
    CTalloFile& operator=(const CTalloFile& o);
    ~CTalloFile() override;
    bool operator==(const CTalloFile& o) const;
    // Takes o's rows, components and settings (o is left empty): a bracket read from a
    // file is never copied.
    void TakeContentOf(CTalloFile& o);

    // Sequence rows. SeqRow answers nullptr outside 0..NumSeqRows-1.
    int NumSeqRows() const { return int(m_rows.size()); }
    CSeqRow* SeqRow(int i) { return (i >= 0 && i < NumSeqRows()) ? m_rows[size_t(i)].get() : nullptr; }
    const CSeqRow* SeqRow(int i) const { return (i >= 0 && i < NumSeqRows()) ? m_rows[size_t(i)].get() : nullptr; }
    // Appends a copy; returns the stored row.
    CSeqRow* AddSeqRow(const CSeqRow& row);
    CSeqRow* AddSeqRow(const CSeqRow* row) { return row ? AddSeqRow(*row) : nullptr; }
    // Deletes row i; later rows shift down by one (their row numbers are not changed:
    // the caller re-indexes). Callers deleting several rows go from the highest index.
    bool DelSeqRow(int i);
    void RemoveAll() { m_rows.clear(); }
    // New position k holds the row that was at order[k]; the row objects move, so
    // pointers to them stay valid. False (nothing changed) unless order is a
    // permutation of 0..NumSeqRows-1.
    bool ReorderSeqRows(const std::vector<int>& order);

    // Components in insertion order. Iterate with GetStartComponentPos / GetNextComponent.
    int NumComponents() const { return int(m_components.size()); }
    POSITION GetStartComponentPos() const;
    CTalloComponent* GetNextComponent(POSITION& pos) const;
    CTalloComponent* GetComponent(const QString& name) const;  // exact name; nullptr
    CTalloComponent* GetComponentAt(int i) const { return (i >= 0 && i < NumComponents()) ? m_components[size_t(i)].get() : nullptr; }
    CTalloComponent* GetFirstComponent() const { return GetComponentAt(0); }
    bool DeleteComponent(const QString& name);
    // Adds a component with these method settings, or, when one of that name exists,
    // replaces its method settings (its results stay). Returns the component.
    CTalloComponent* AddOrReplaceComponent(const CComponentIO* settings);
    // Adds a copy of the component, or replaces the content of the one of that name in
    // place (pointers to it stay valid).
    CTalloComponent* AddOrReplaceComponent(const CTalloComponent* component);
    void RemoveAllComponents() { m_components.clear(); }

    // The distinct calibration / QC level names of the components' method settings, once
    // each (ignoring case), in natural order (digits compared as numbers, ignoring case).
    QStringList GetSortedUniqueCalLevels() const;
    QStringList GetSortedUniqueQcLevels() const;

    COptions& GetOptions() { return m_options; }
    const COptions& GetOptions() const { return m_options; }
    void SetOptions(const COptions& o) { m_options = o; }
    CPeakOptions& GetPeakOptions() { return m_peakOptions; }
    const CPeakOptions& GetPeakOptions() const { return m_peakOptions; }
    CResultColumns& GetResultColumns() { return m_resultColumns; }
    const CResultColumns& GetResultColumns() const { return m_resultColumns; }
    CTalloInfo& GetTalloInfo() { return m_info; }
    const CTalloInfo& GetTalloInfo() const { return m_info; }

    QCborMap ToCbor() const;
    // The same map written piece by piece (a row, a component at a time); path names it.
    void ToCbor(dorvex::io::StreamedFile& out, const QString& path) const;
    bool FromCbor(dorvex::io::CborIn& in);

    // 2: a component's rows name their settings records in its table ("settings").
    // 3: result rows by position, a peak equal to another stored once, numbers in their
    // shortest exact form.
    static constexpr int kFormatVersion = 3;
    static QString FormatName() { return QStringLiteral("Merovan.Bracket"); }

protected:
    QByteArray Encode() const override;
    bool Decode(const QByteArray& bytes, QString& error, int& code) override;

private:
    void CopyFrom(const CTalloFile& o);

    std::vector<std::unique_ptr<CSeqRow>> m_rows;
    std::vector<std::unique_ptr<CTalloComponent>> m_components;
    COptions m_options;
    CPeakOptions m_peakOptions;
    CResultColumns m_resultColumns;
    CTalloInfo m_info;
};

// Natural order of level names used by the level lists.
int CompareLevelNames(const QString& a, const QString& b);
