#pragma once
// A registered document on a private profile with a recording engine, and a small
// synthetic bracket: components with their retention-time references, rows of given
// sample types, a found peak per component and row.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "app/core/MerovanApp.h"
#include "document/MerovanDoc.h"
#include "document/View.h"
#include "platform/Profile.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/TalloFile.h"
#include "tests/support/RecordingEngine.h"

// A view that notes every hint it receives.
class HintRecorder : public CView {
public:
    void OnUpdate(CView* pSender, long lHint, CTalloGlobalData*) override { hints.push_back({pSender, lHint}); }
    struct Hint {
        CView* sender;
        long hint;
    };
    std::vector<Hint> hints;
};

struct ComponentSpec {
    ComponentSpec(const char* n, double r = 1.0, int t = kComponentTarget, bool ref = false, const char* f = "")
        : name(QString::fromLatin1(n)), rt(r), type(t), reference(ref), follows(QString::fromLatin1(f)) {}
    QString name;
    double rt;
    int type;
    bool reference;    // use as retention-time reference
    QString follows;   // adjust using this reference (empty: none)
};

class DocFixture : public ::testing::Test {
protected:
    DocFixture() {
        platform::SetProfileRoot(m_dir.path());
        doc = std::make_unique<CMerovanDoc>(&app);
        doc->OnNewDocument();
        doc->SetEngine(&engine);
        doc->AddView(&view);
    }
    ~DocFixture() override {
        doc.reset();
        platform::SetProfileRoot(QString());
    }

    CTalloFile& File() { return *doc->GetTalloFile(); }
    CBracket& Bracket() { return *doc->GetKVRFile()->CurrentBracket(); }

    // Fills the bracket in use: every component gets a bracket component and a method
    // peak in every row (apex at its retention time); row r is "S<r>".
    void Build(const std::vector<ComponentSpec>& components, const std::vector<int>& sampleTypes) {
        for (const ComponentSpec& spec : components) {
            CComponentIO m;
            m.ComponentName(spec.name);
            m.ExpectedRT(spec.rt);
            m.ComponentType(spec.type);
            m.UseAsRTReference(spec.reference ? 1 : 0);
            m.AdjustUsingRTReference(spec.follows.isEmpty() ? 0 : 1);
            m.RTReference(spec.follows);
            File().AddOrReplaceComponent(&m);
            Bracket().AddOrReplaceComponent(&m);
        }
        for (int r = 0; r < int(sampleTypes.size()); ++r) {
            CSeqRow row;
            row.RowNumber(r);
            row.SampleType(sampleTypes[size_t(r)]);
            row.RawFile(QStringLiteral("S%1").arg(r));
            row.Path(m_dir.path());
            File().AddSeqRow(row);
            Bracket().AppendBracketSample(CBracketSample(r + 1, r + 1, 0));
            POSITION pos = File().GetStartComponentPos();
            for (size_t c = 0; c < components.size(); ++c) {
                CTalloComponent* pComponent = File().GetNextComponent(pos);
                CPeak peak;
                peak.SetLeft(components[c].rt - 0.05, 10.0, 1.0);
                peak.SetApex(components[c].rt, 1000.0 + r, 1.0);
                peak.SetRight(components[c].rt + 0.05, 10.0, 1.0);
                CTalloResultsRow* pResult = pComponent->CreatePeak(&peak, row.SampleType(), r);
                pResult->ExpectedRT(components[c].rt);
                pResult->RawfileName(row.RawFile());
            }
        }
    }

    // Makes component `name` and row r current (with reload), status modes 7 then 2.
    void Select(const QString& name, int r) {
        doc->SetCurrentSampleIndex(r);
        doc->m_strCurrentComponent = name;
        doc->SetCurrentComponent(File().GetComponent(name), true);
        doc->SetStatusMode(7);
        doc->SetStatusMode(2);
        engine.Clear();
        view.hints.clear();
        doc->SetModifiedFlag(false);
    }

    CTalloResultsRow* ResultRow(const QString& name, int r) { return File().GetComponent(name)->GetTalloResultsRow(r); }

    QTemporaryDir m_dir;
    CMerovanApp app;
    std::unique_ptr<CMerovanDoc> doc;
    CRecordingEngine engine;
    HintRecorder view;
};
