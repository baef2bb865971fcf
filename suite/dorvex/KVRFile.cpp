#include "suite/dorvex/KVRFile.h"
#include "platform/OrderedAhead.h"
#include "suite/dorvex/Sequence.h"
#include "suite/dorvex/Serial.h"

#include <QThread>

#include <algorithm>

using dorvex::io::CborIn;

#define PUT(key, value) m.insert(QStringLiteral(key), value)

// --- CHeader ----------------------------------------------------------------------

QCborMap CHeader::ToCbor() const
{
    QCborMap m;
    PUT("description", m_strDesc);
    PUT("creator", m_strCreator);
    return m;
}

bool CHeader::FromCbor(CborIn& in)
{
    m_strDesc = in.s("description");
    m_strCreator = in.s("creator");
    return in.ok();
}

// --- CBracket ----------------------------------------------------------------------

CBracket::CBracket(const CBracket& o)
    : m_talloFile(o.m_talloFile), m_samples(o.m_samples), m_selected(o.m_selected)
{
    if (o.m_method)
        m_method = std::make_unique<CProcMethod>(*o.m_method);
    for (const auto& c : o.m_components)
        m_components.push_back(std::make_unique<CComponentIO>(*c));
}

CBracket& CBracket::operator=(const CBracket& o)
{
    if (this != &o) {
        m_talloFile = o.m_talloFile;
        m_method = o.m_method ? std::make_unique<CProcMethod>(*o.m_method) : nullptr;
        m_components.clear();
        for (const auto& c : o.m_components)
            m_components.push_back(std::make_unique<CComponentIO>(*c));
        m_samples = o.m_samples;
        m_selected = o.m_selected;
    }
    return *this;
}

bool CBracket::operator==(const CBracket& o) const
{
    return ToCbor() == o.ToCbor();
}

void CBracket::ProcMethod(const CProcMethod* method)
{
    if (method == m_method.get())
        return;
    if (method) {
        m_method = std::make_unique<CProcMethod>(*method);
        m_method->ClearSaveFlag();  // the bracket's copy is never written on its own
    } else {
        m_method.reset();
    }
}

CComponentIO* CBracket::GetComponent(const QString& name)
{
    for (const auto& c : m_components)
        if (c->ComponentName() == name)
            return c.get();
    return nullptr;
}

CComponentIO* CBracket::AddOrReplaceComponent(const CComponentIO* component)
{
    if (!component)
        return nullptr;
    if (CComponentIO* c = GetComponent(component->ComponentName())) {
        if (c != component)
            *c = *component;
        return c;
    }
    m_components.push_back(std::make_unique<CComponentIO>(*component));
    return m_components.back().get();
}

CBracketSample CBracket::BracketSample(int i) const
{
    return (i >= 0 && i < m_samples.size()) ? m_samples[i] : CBracketSample();
}

QCborMap CBracket::ToCbor() const
{
    QCborMap m;
    PUT("tallo", m_talloFile.ToCbor());
    const QCborMap rest = ToCborWithout();
    for (auto it = rest.begin(); it != rest.end(); ++it)
        m.insert(it.key(), it.value());
    return m;
}

QCborMap CBracket::ToCborWithout() const
{
    QCborMap m;
    PUT("method", m_method ? QCborValue(m_method->ToCbor()) : QCborValue(nullptr));
    QCborArray comps;
    for (const auto& c : m_components)
        comps.append(c->ToCbor());
    PUT("components", comps);
    QCborArray samples;
    for (const CBracketSample& s : m_samples) {
        QCborArray a;
        a.append(s.Word(1));
        a.append(s.Word(2));
        a.append(s.Word(3));
        samples.append(a);
    }
    PUT("samples", samples);
    QCborArray sel;
    for (int s : m_selected) sel.append(s);
    PUT("selected", sel);
    return m;
}

std::vector<CBracket::EncodedField> CBracket::EncodedFieldsWithout(QCborValue::EncodingOptions options,
                                                                  const QString& path) const
{
    const QCborMap small = ToCborWithout();
    std::vector<EncodedField> fields;
    fields.reserve(size_t(small.size()));
    for (auto it = small.begin(); it != small.end(); ++it) {
        const QString key = it.key().toString();
        fields.push_back({key, it.value().toCbor(options), dorvex::io::NonFiniteNumberIn(it.value(), path + u'.' + key)});
    }
    return fields;
}

void CBracket::ToCbor(dorvex::io::StreamedFile& out, const QString& path, int start, int end,
                      const std::vector<EncodedField>& without) const
{
    // The fields of ToCbor(), in its order, then the bracket's sequence rows.
    out.BeginMap(qsizetype(without.size()) + 3);
    out.Key("tallo");
    m_talloFile.ToCbor(out, path + QStringLiteral(".tallo"));
    for (const EncodedField& f : without) {
        out.Key(f.key.toLatin1().constData());
        out.Encoded(f.bytes, f.refused);
    }
    out.Key("start");
    out.Value(start, path + QStringLiteral(".start"));
    out.Key("end");
    out.Value(end, path + QStringLiteral(".end"));
    out.EndMap();
}

bool CBracket::FromCbor(CborIn& in)
{
    CBracket b;
    CborIn t = in.map("tallo");
    b.m_talloFile.FromCbor(t);
    const QCborValue mv = in.raw().value(QStringLiteral("method"));
    if (in.ok() && mv.isUndefined())
        in.fail(QStringLiteral("field \"%1\" is missing").arg(in.path("method")));
    else if (in.ok() && mv.isMap()) {
        CborIn mi = in.sub(mv.toMap(), in.path("method"));
        auto method = std::make_unique<CProcMethod>();
        if (method->FromCbor(mi))
            b.m_method = std::move(method);
    } else if (in.ok() && !mv.isNull())
        in.fail(QStringLiteral("field \"%1\" is not a record").arg(in.path("method")));
    for (CborIn& c : in.maps("components")) {
        auto comp = std::make_unique<CComponentIO>();
        if (!comp->FromCbor(c)) break;
        b.m_components.push_back(std::move(comp));
    }
    const QCborArray samples = in.arr("samples");
    for (qsizetype n = 0; in.ok() && n < samples.size(); ++n) {
        const QCborArray a = samples.at(n).toArray();
        if (!samples.at(n).isArray() || a.size() != 3 || !a.at(0).isInteger() || !a.at(1).isInteger() || !a.at(2).isInteger()) {
            in.fail(QStringLiteral("field \"%1[%2]\" is not a sample-list entry").arg(in.path("samples")).arg(n));
            break;
        }
        b.m_samples.append(CBracketSample(int(a.at(0).toInteger()), int(a.at(1).toInteger()), int(a.at(2).toInteger())));
    }
    for (int s : in.ints("selected"))
        b.m_selected.append(s);
    if (!in.ok())
        return false;
    // Taken, not copied: a bracket of a thousand samples is read once.
    m_talloFile.TakeContentOf(b.m_talloFile);
    m_method = std::move(b.m_method);
    m_components = std::move(b.m_components);
    m_samples = std::move(b.m_samples);
    m_selected = std::move(b.m_selected);
    return true;
}

// --- CKVRFile -----------------------------------------------------------------------

CKVRFile::CKVRFile(const QString& path, int)
{
    ReadFrom(path);
}

CKVRFile::CKVRFile(const CKVRFile& o) : CBaseIO(o)
{
    CopyFrom(o);
}

CKVRFile& CKVRFile::operator=(const CKVRFile& o)
{
    if (this != &o) {
        CBaseIO::operator=(o);
        CopyFrom(o);
    }
    return *this;
}

CKVRFile::~CKVRFile()
{
    WriteIfFlagged();
}

void CKVRFile::CopyFrom(const CKVRFile& o)
{
    m_header = o.m_header;
    m_options = o.m_options;
    m_brackets.clear();
    for (const auto& b : o.m_brackets)
        m_brackets.push_back(std::make_unique<CBracket>(*b));
    m_ranges = o.m_ranges;
    m_nBracketInUse = o.m_nBracketInUse;
}

bool CKVRFile::operator==(const CKVRFile& o) const
{
    return Encode() == o.Encode();
}

CBracket* CKVRFile::AppendBracket(const CBracket& b)
{
    m_brackets.push_back(std::make_unique<CBracket>(b));
    const int rows = b.GetTalloFile()->NumSeqRows();
    m_ranges.emplace_back(0, rows - 1);
    return m_brackets.back().get();
}

void CKVRFile::EmptyBrackets()
{
    m_brackets.clear();
    m_ranges.clear();
    m_nBracketInUse = -1;
}

int CKVRFile::CountBrackets(const CSequence* sequence)
{
    EmptyBrackets();
    if (!sequence || sequence->Rows() == 0)
        return 0;
    const int n = sequence->Rows();
    m_options.BracketMode(sequence->GetOptions().BracketMode());
    std::vector<std::pair<int, int>> ranges;
    if (m_options.IsGroupMode()) {
        int start = 0;
        for (int r = 1; r < n; ++r)
            if (sequence->SeqRow(r)->SampleType() == kSampleStdNewCalibration) {
                ranges.emplace_back(start, r - 1);
                start = r;
            }
        ranges.emplace_back(start, n - 1);
    } else {
        // Runs of consecutive standards.
        std::vector<std::pair<int, int>> runs;
        for (int r = 0; r < n;) {
            if (IsStandardSampleType(sequence->SeqRow(r)->SampleType())) {
                int e = r;
                while (e + 1 < n && IsStandardSampleType(sequence->SeqRow(e + 1)->SampleType()))
                    ++e;
                runs.emplace_back(r, e);
                r = e + 1;
            } else {
                ++r;
            }
        }
        if (runs.size() < 2) {
            ranges.emplace_back(0, n - 1);
        } else {
            for (size_t k = 0; k + 1 < runs.size(); ++k) {
                const int first = k == 0 ? 0 : runs[k].first;
                const int last = k + 2 == runs.size() ? n - 1 : runs[k + 1].second;
                ranges.emplace_back(first, last);
            }
        }
    }
    for (const auto& range : ranges) {
        auto b = std::make_unique<CBracket>();
        for (int r = range.first; r <= range.second; ++r)
            b->AppendBracketSample(CBracketSample(r + 1, r + 1, 0));
        m_brackets.push_back(std::move(b));
        m_ranges.push_back(range);
    }
    m_nBracketInUse = 0;
    return NumBrackets();
}

void CKVRFile::SetBracketForRst()
{
    EmptyBrackets();
    m_options.BracketMode(kBracketMode);
    auto b = std::make_unique<CBracket>();
    b->AppendBracketSample(CBracketSample(1, 1, 0));
    m_brackets.push_back(std::move(b));
    m_ranges.emplace_back(0, 0);
    m_nBracketInUse = 0;
}

int CKVRFile::Start(int b) const
{
    return (b >= 0 && size_t(b) < m_ranges.size()) ? m_ranges[size_t(b)].first : -1;
}

int CKVRFile::End(int b) const
{
    return (b >= 0 && size_t(b) < m_ranges.size()) ? m_ranges[size_t(b)].second : -1;
}

int CKVRFile::GetSampleListNum(int row, int bracket) const
{
    const CBracket* b = Bracket(bracket);
    if (!b || row < 0 || row >= b->NumBracketSamples())
        return -1;
    return b->BracketSample(row).SampleListNum();
}

bool CKVRFile::OccursInMultipleBrackets(int number) const
{
    if (number <= 0)
        return false;
    int count = 0;
    for (const auto& b : m_brackets)
        for (int i = 0; i < b->NumBracketSamples(); ++i)
            if (b->BracketSample(i).SampleListNum() == number) {
                if (++count > 1)
                    return true;
                break;
            }
    return false;
}

int CKVRFile::GetSeqRowGivenSampleListNum(int number, int bracket) const
{
    const CBracket* b = Bracket(bracket);
    if (!b || number <= 0)
        return -1;
    for (int i = 0; i < b->NumBracketSamples(); ++i)
        if (b->BracketSample(i).SampleListNum() == number)
            return i;
    return -1;
}

int CKVRFile::SizeOfSampleList(int bracket) const
{
    const CBracket* b = Bracket(bracket);
    return b ? b->NumBracketSamples() : 0;
}

int CKVRFile::HighestSampleListNum() const
{
    int high = 0;
    for (const auto& b : m_brackets)
        for (int i = 0; i < b->NumBracketSamples(); ++i)
            high = std::max(high, b->BracketSample(i).SampleListNum());
    return high;
}

void CKVRFile::RemoveAllSampleListEntries(int bracket)
{
    if (CBracket* b = Bracket(bracket))
        b->RemoveAllBracketSamples();
}

void CKVRFile::SetCurrentResultGridRow(int row, int bracket)
{
    if (CBracket* b = Bracket(bracket))
        b->SetResultGridRow(row);
}

int CKVRFile::GetCurrentResultGridRow(int bracket) const
{
    const CBracket* b = Bracket(bracket);
    return b ? b->GetResultGridRow() : -1;
}

CTalloInfo* CKVRFile::GetTalloInfo()
{
    CBracket* b = CurrentBracket();
    return b ? &b->GetTalloFile()->GetTalloInfo() : nullptr;
}

QByteArray CKVRFile::Encode() const
{
    QCborMap m;
    PUT("header", m_header.ToCbor());
    PUT("options", m_options.ToCbor());
    QCborArray brackets;
    for (size_t i = 0; i < m_brackets.size(); ++i) {
        QCborMap b = m_brackets[i]->ToCbor();
        b.insert(QStringLiteral("start"), m_ranges[i].first);
        b.insert(QStringLiteral("end"), m_ranges[i].second);
        brackets.append(b);
    }
    PUT("brackets", brackets);
    // A bracket number outside the list is kept as "none", so that what is written can
    // always be read back.
    PUT("bracketInUse", (m_nBracketInUse >= 0 && m_nBracketInUse < NumBrackets()) ? m_nBracketInUse : -1);
    return dorvex::io::EncodeFile(FormatName(), kFormatVersion, m, dorvex::io::CompactNumbers());
}

bool CKVRFile::EncodeStreamed(dorvex::io::StreamedFile& out) const
{
    // The map of Encode(), a bracket at a time.
    out.Begin(FormatName(), kFormatVersion, 4, dorvex::io::CompactNumbers());
    out.Key("header");
    out.Value(m_header.ToCbor(), QStringLiteral("data.header"));
    out.Key("options");
    out.Value(m_options.ToCbor(), QStringLiteral("data.options"));
    out.Key("brackets");
    out.BeginArray(qsizetype(m_brackets.size()));
    {
        // Each bracket holds a copy of the method and its components' settings: on a
        // batch of many brackets putting those together is most of the save. They are
        // encoded on every core, a core's worth of brackets ahead of the one being
        // written (whose result components are themselves encoded on every core).
        using Fields = std::vector<CBracket::EncodedField>;
        const int n = int(m_brackets.size());
        const QCborValue::EncodingOptions options = out.Options();
        const auto path = [](int i) { return QStringLiteral("data.brackets[%1]").arg(i); };
        platform::OrderedAhead<Fields> ahead(n, std::max(1, QThread::idealThreadCount()), [&](int i) {
            return std::make_unique<Fields>(m_brackets[size_t(i)]->EncodedFieldsWithout(options, path(i)));
        });
        for (int i = 0; i < n; ++i)
            m_brackets[size_t(i)]->ToCbor(out, path(i), m_ranges[size_t(i)].first, m_ranges[size_t(i)].second,
                                          *ahead.Take(i));
    }
    out.EndArray();
    out.Key("bracketInUse");
    out.Value((m_nBracketInUse >= 0 && m_nBracketInUse < NumBrackets()) ? m_nBracketInUse : -1,
              QStringLiteral("data.bracketInUse"));
    out.End();
    return true;
}

bool CKVRFile::Decode(const QByteArray& bytes, QString& error, int& code)
{
    return DecodeInPieces(bytes, {}, error, code);
}

bool CKVRFile::DecodeInPieces(const QByteArray& bytes, const std::function<void(qsizetype, qsizetype)>& consumed,
                              QString& error, int& code)
{
    CHeader header;
    COptions options;
    std::vector<std::unique_ptr<CBracket>> brackets;
    std::vector<std::pair<int, int>> ranges;
    int inUse = -1;
    auto read = [&](CborIn& in) {
        CborIn h = in.map("header");
        header.FromCbor(h);
        CborIn o = in.map("options");
        options.FromCbor(o);
        // A bracket at a time, each of its components in turn (DecodeRecordInPieces).
        in.each("brackets", [&](CborIn& bi) {
            auto b = std::make_unique<CBracket>();
            if (!b->FromCbor(bi))
                return false;
            const int s = bi.i("start");
            const int e = bi.i("end");
            if (!bi.ok())
                return false;
            brackets.push_back(std::move(b));
            ranges.emplace_back(s, e);
            return true;
        });
        inUse = in.i("bracketInUse");
        if (in.ok() && (inUse < -1 || inUse >= int(brackets.size())))
            in.fail(QStringLiteral("field \"bracketInUse\" names no bracket"));
    };
    // A bracket and a result component are each read from the file's bytes in their turn.
    const QStringList pieces = {QStringLiteral("data.brackets"), QStringLiteral("data.brackets.tallo.components")};
    if (!dorvex::io::DecodeRecordInPieces(bytes, FormatName(), kFormatVersion, pieces, consumed, error, code, read))
        return false;
    m_header = header;
    m_options = options;
    m_brackets = std::move(brackets);
    m_ranges = std::move(ranges);
    m_nBracketInUse = inUse;
    return true;
}
