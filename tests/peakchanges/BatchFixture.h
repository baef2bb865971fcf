#pragma once
// A document on a fresh audit database with brackets built by hand: sequence rows,
// components and result rows whose peaks carry the responses a test needs.

#include "compliance/ComplianceFixture.h"

#include "document/MerovanDoc.h"
#include "resources/Hints.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/Level.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloGlobalData.h"

#include <memory>
#include <ostream>
#include <vector>

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// A view that keeps every hint it was sent.
class RecordingView : public CView {
public:
    struct Hint {
        long code;
        int resultsType;
        int row;
    };
    void OnUpdate(CView*, long lHint, CTalloGlobalData* pHint) override
    {
        hints.push_back({lHint, pHint ? pHint->ResultsType() : -1, pHint ? pHint->Row() : -1});
    }
    std::vector<Hint> hints;
};

class BatchTest : public ComplianceTest {
protected:
    void SetUp() override
    {
        ComplianceTest::SetUp();
        doc = std::make_unique<CMerovanDoc>(&theApp);
        doc->AddView(&view);
    }
    void TearDown() override
    {
        doc.reset();
        ComplianceTest::TearDown();
    }

    CKVRFile& Kvr() { return *doc->GetKVRFile(); }
    CTalloFile* Bracket(int b) { return Kvr().Bracket(b)->GetTalloFile(); }
    // Appends an empty bracket; the first call reuses the document's own.
    CTalloFile* NewBracket()
    {
        if (m_bFirstBracket) {
            m_bFirstBracket = false;
            return Bracket(0);
        }
        Kvr().AppendBracket(CBracket());
        return Bracket(Kvr().NumBrackets() - 1);
    }
    static CSeqRow* AddRow(CTalloFile* f, int type, const QString& level, const QString& raw,
                           const QString& folder = QStringLiteral("C:\\data"))
    {
        CSeqRow r;
        r.RowNumber(f->NumSeqRows());
        r.SampleType(type);
        r.CalLevel(level);
        r.RawFile(raw);
        r.Path(folder);
        return f->AddSeqRow(r);
    }
    static CComponentIO Target(const QString& name, const QStringList& levels = {}, const QList<double>& amounts = {})
    {
        CComponentIO c;
        c.ComponentName(name);
        c.curve_index(kCurveLinear);
        for (int i = 0; i < levels.size(); ++i)
            c.AddCalLevel(CLevel(levels[i], amounts.value(i)));
        return c;
    }
    // A found peak with this area (response) and internal-standard area.
    static CPeak Peak(double area, double istdArea = 0.0, double rt = 2.0)
    {
        CPeak p;
        p.SetLeft(rt - 0.1, 10.0, 10.0);
        p.SetApex(rt, 10.0 + area / 10.0, 10.0);
        p.SetRight(rt + 0.1, 10.0, 10.0);
        p.Flags(kPeakValid);
        p.Area(area);
        p.Response(area);
        p.ISTDArea(istdArea);
        p.ISTDHeight(istdArea / 10.0);
        p.ISTDResponse(istdArea);
        return p;
    }
    // The result row of the row's sample for the component, from a peak.
    static CTalloResultsRow* AddResult(CTalloComponent* c, const CSeqRow* row, const CPeak* peak, double amount = 0.0)
    {
        CTalloResultsRow* r = c->CreatePeak(peak, row->SampleType(), row->RowNumber());
        r->LevelName(row->CalLevel());
        r->RawfileName(row->RawFile());
        r->SpecifiedAmount(amount);
        return r;
    }
    // The history records waiting in the session, committed and read back.
    std::vector<QStringList> History()
    {
        return CommitAndQuery(QStringLiteral(
            "SELECT item, old_value, new_value, action, first_row, last_row, file_name, component FROM history ORDER BY seq"));
    }
    std::vector<QStringList> Events()
    {
        return CommitAndQuery(QStringLiteral("SELECT event FROM events ORDER BY seq"));
    }

    std::unique_ptr<CMerovanDoc> doc;
    RecordingView view;
    bool m_bFirstBracket = true;
};
