/*
 * Keeps a batch's sample list with its options and table layout, and converts it to and from one
 * CBOR record. Encode wraps the map that ToCbor builds; Decode hands its reader to FromCbor, which
 * passes the parts on to CSeqRow, COptions and CSequenceInfo. Parsed parts go into locals first
 * and reach the members only when the reader reports no error, so a sequence is replaced as a
 * whole or not at all.
 */
#include "suite/dorvex/Sequence.h"

#include "suite/dorvex/Serial.h"

using dorvex::io::CborIn;

#define PUT(key, value) m.insert(QStringLiteral(key), value)

QCborMap CSequenceInfo::ToCbor() const
{
    QCborMap m;
    QCborArray o, w, l;
    for (int v : m_options) o.append(v);
    for (int16_t v : m_widths) w.append(int(v));
    for (const QString& s : m_labels) l.append(s);
    PUT("options", o);
    PUT("widths", w);
    PUT("labels", l);
    if (!m_strTitle.isEmpty())
        PUT("title", m_strTitle);
    return m;
}

bool CSequenceInfo::FromCbor(CborIn& in)
{
    const std::vector<int> o = in.ints("options");
    const std::vector<int> w = in.ints("widths");
    const QStringList l = in.strings("labels");
    const QString title = in.sOpt("title", QString());
    // The counts are checked before the copying loops below, which index the lists up to these
    // fixed sizes.
    if (in.ok() && o.size() != size_t(kNumOptionWords))
        in.fail(QStringLiteral("field \"%1\" must hold %2 words").arg(in.path("options")).arg(kNumOptionWords));
    if (in.ok() && w.size() != size_t(kNumColumns))
        in.fail(QStringLiteral("field \"%1\" must hold %2 widths").arg(in.path("widths")).arg(kNumColumns));
    if (in.ok() && l.size() != kNumUserLabels)
        in.fail(QStringLiteral("field \"%1\" must hold %2 labels").arg(in.path("labels")).arg(kNumUserLabels));
    // Widths are stored in 16 bits. Without this check 40000 would wrap to -25536, and a negative
    // width marks a hidden column.
    for (size_t i = 0; in.ok() && i < w.size(); ++i)
        if (w[i] < -32768 || w[i] > 32767)
            in.fail(QStringLiteral("field \"%1[%2]\" is out of range").arg(in.path("widths")).arg(i));
    if (!in.ok())
        return false;
    for (int i = 0; i < kNumOptionWords; ++i) m_options[size_t(i)] = o[size_t(i)];
    for (int i = 0; i < kNumColumns; ++i) m_widths[size_t(i)] = int16_t(w[size_t(i)]);
    for (int i = 0; i < kNumUserLabels; ++i) m_labels[size_t(i)] = l[i];
    m_strTitle = title;
    return true;
}

CSequence::CSequence(const QString& path, int bRead, int)
{
    if (bRead)
        ReadFrom(path);
    else
        m_strFileName = path;
}

// The rows are held by unique_ptr, so a copy needs its own CSeqRow objects; changing a row through
// SeqRow then leaves the other sequence alone.
CSequence::CSequence(const CSequence& o) : CBaseIO(o), m_options(o.m_options), m_info(o.m_info)
{
    for (const auto& r : o.m_rows)
        m_rows.push_back(std::make_unique<CSeqRow>(*r));
}

CSequence& CSequence::operator=(const CSequence& o)
{
    if (this != &o) {
        CBaseIO::operator=(o);
        m_rows.clear();
        for (const auto& r : o.m_rows)
            m_rows.push_back(std::make_unique<CSeqRow>(*r));
        m_options = o.m_options;
        m_info = o.m_info;
    }
    return *this;
}

CSequence::~CSequence()
{
    WriteIfFlagged();
}

// Equal means the same stored record: the file name and other base class state do not count.
bool CSequence::operator==(const CSequence& o) const
{
    return ToCbor() == o.ToCbor();
}

QCborMap CSequence::ToCbor() const
{
    QCborMap m;
    QCborArray rows;
    for (const auto& r : m_rows)
        rows.append(r->ToCbor());
    PUT("rows", rows);
    PUT("options", m_options.ToCbor());
    PUT("info", m_info.ToCbor());
    return m;
}

bool CSequence::FromCbor(CborIn& in)
{
    std::vector<std::unique_ptr<CSeqRow>> rows;
    for (CborIn& r : in.maps("rows")) {
        auto row = std::make_unique<CSeqRow>();
        if (!row->FromCbor(r)) break;
        rows.push_back(std::move(row));
    }
    COptions options;
    CSequenceInfo info;
    CborIn o = in.map("options");
    options.FromCbor(o);
    CborIn i = in.map("info");
    info.FromCbor(i);
    if (!in.ok())
        return false;
    m_rows = std::move(rows);
    m_options = options;
    m_info = info;
    return true;
}

QByteArray CSequence::Encode() const
{
    return dorvex::io::EncodeFile(FormatName(), kFormatVersion, ToCbor());
}

bool CSequence::Decode(const QByteArray& bytes, QString& error, int& code)
{
    // The bool of FromCbor can be dropped, as it is false only when in itself holds the error.
    return dorvex::io::DecodeRecord(bytes, FormatName(), kFormatVersion, error, code,
                                    [this](CborIn& in) { FromCbor(in); });
}
