// Mouse gestures on the chromatogram, driven through the real view: points are given in
// data coordinates and turned into pixels by the display set's own conversion; moves
// are mouse events with the left button held.

#include <QMouseEvent>
#include <QTest>

#include <algorithm>
#include <cmath>

#include "ChroFixture.h"
#include "platform/PromptService.h"
#include "resources/CommandIds.h"
#include "resources/Warnings.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Enums.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/NumberFormat.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/SeqRow.h"
#include "tests/support/SrmBatch.h"
#include "app/core/PolicyFile.h"
#include "suite/sekvar/SecurityCheck.h"
#include "suite/tesmar/core/FileDialogs.h"

namespace {

// A view that counts the spectrum-position hints it receives.
class PositionHints : public CView {
public:
    void OnUpdate(CView*, long lHint, CTalloGlobalData*) override { count += lHint == kHintSpectrumPosition; }
    int count = 0;
};

class ChroMouseTest : public ChroAuditFixture {
public:
    ~ChroMouseTest() override {
        if (doc)
            doc->RemoveView(&hints);
    }
    void Renew() override {
        if (doc)
            doc->RemoveView(&hints);
        ChroFixture::Renew();
    }
    // The sample row and component current, the view built on them.
    void Open(int row, const QString& component = QStringLiteral("Caffeine")) {
        Load();
        Show(row, component);
    }
    // A row whose sample another bracket holds too, or one no other bracket holds.
    void OpenShared(bool bShared) {
        Load();
        const int row = SharedRow(bShared);
        ASSERT_GE(row, 0);
        Show(row, QStringLiteral("Caffeine"));
    }
    void Show(int row, const QString& component) {
        doc->m_nDisplayFlags = 0x230;
        doc->SetCurrentSampleIndex(row);
        doc->ChooseListComponent(component, nullptr);
        ASSERT_EQ(doc->GetCurrentComponentName(), component);
        MakeView();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        view->DisplaySet()->Draw();
        doc->AddView(&hints);
        NewHistory();
        NewEvents();
    }
    // A row of bracket 0 whose sample another bracket holds too (or one it does not).
    int SharedRow(bool bShared) {
        CKVRFile* kvr = doc->GetKVRFile();
        for (int r = 0; r < doc->GetTalloFile()->NumSeqRows(); ++r) {
            const int n = kvr->GetSampleListNum(r, 0);
            if (IsStandardSampleType(doc->GetTalloFile()->SeqRow(r)->SampleType()) && n > 0 && kvr->OccursInMultipleBrackets(n) == bShared)
                return r;
        }
        return -1;
    }
    CcursorRegion Region() { return CcursorRegion(view->DisplaySet()); }
    QPoint At(double t, double y) {
        const CcursorRegion r = Region();
        return QPointF(r.XAtValue(t), r.YAtValue(y)).toPoint();
    }
    double TimeAt(QPoint p) { return Region().XValue(p.x()); }
    double IntensityAt(QPoint p) { return Region().YValue(p.y()); }
    CdataPoint Point(double t) { return *view->DisplaySet()->GetCurrentDisplayTrace(0)->FindPeak(t); }

    void Send(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(p), QPointF(view->mapToGlobal(p)), button, held, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &event);
    }
    void Press(QPoint p) { Send(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton); }
    void Move(QPoint p) { Send(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton); }
    void Release(QPoint p) { Send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton); }
    void Drag(QPoint a, QPoint b) {
        Press(a);
        Move((a + b) / 2);
        Move(b);
        Release(b);
    }
    // The found peak's marker of the plot.
    CMarker FoundMarker() {
        CMarker m;
        for (const CMarker& x : view->DisplaySet()->Markers().Markers())
            if (x.symbol == Csymbol::kFoundPeak)
                m = x;
        return m;
    }
    // The baseline the document holds.
    std::array<double, 4> Baseline() {
        std::array<double, 4> v{};
        doc->GetManualBaseline(v[0], v[1], v[2], v[3]);
        return v;
    }

    PositionHints hints;
};

TEST_F(ChroMouseTest, ADrawnBaselineComesDownOntoTheSignalAtEachEnd) {
    struct Case {
        const char* name;
        bool rightToLeft;
        double drawnShare;   // drawn intensity as a share of the signal at the end (above:
                             // that share of the way from the signal to the plot's top)
    };
    const Case cases[] = {{"above the signal", false, 1.5}, {"above, right to left", true, 1.5},
                          {"below the signal", false, 0.4}, {"below, right to left", true, 0.4}};
    std::array<double, 4> first{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(1);
        const CPeak* peak = doc->GetCurrentPeak();
        ASSERT_NE(peak, nullptr);
        const double apex = peak->ApexRT();
        const double t1 = apex - 0.4 * (apex - peak->LeftRT()), t2 = apex + 0.4 * (peak->RightRT() - apex);
        const double top = IntensityAt(view->DisplaySet()->PlotArea().topLeft().toPoint() + QPoint(0, 2));
        auto drawn = [&](double t) {
            const double signal = Point(t).intensity;
            return c.drawnShare > 1.0 ? signal + (c.drawnShare - 1.0) * (top - signal) : c.drawnShare * signal;
        };
        const QPoint a = At(t1, drawn(t1)), b = At(t2, drawn(t2));
        view->OnCommand(ID_ADD_PEAK_MODE);
        ASSERT_TRUE(view->m_bAddPeakMode);
        if (c.rightToLeft)
            Drag(b, a);
        else
            Drag(a, b);
        EXPECT_FALSE(view->m_bAddPeakMode);
        const std::array<double, 4> base = Baseline();
        const CdataPoint p1 = Point(TimeAt(a)), p2 = Point(TimeAt(b));
        EXPECT_EQ(base[0], p1.time);
        EXPECT_EQ(base[2], p2.time);
        if (c.drawnShare > 1.0) {
            EXPECT_EQ(base[1], p1.intensity);
            EXPECT_EQ(base[3], p2.intensity);
        } else {
            EXPECT_NEAR(base[1], IntensityAt(a), 1e-9 * p1.intensity);
            EXPECT_NEAR(base[3], IntensityAt(b), 1e-9 * p2.intensity);
        }
        if (c.rightToLeft) {
            for (int i = 0; i < 4; ++i)
                EXPECT_DOUBLE_EQ(base[size_t(i)], first[size_t(i)]);
        }
        first = base;
        EXPECT_EQ(doc->m_nBaselineMode, 3);
        ASSERT_EQ(Result()->PeakType(), kPeakTypeManual);
        ASSERT_NE(Result()->Peak(kPeakTypeManual), nullptr);
        EXPECT_EQ(Result()->Peak(kPeakTypeManual)->LeftRT(), p1.time);
        // The manual peak's shading meets the drawn trace at both ends.
        ASSERT_EQ(view->DisplaySet()->Markers().Count(Csymbol::kFoundPeak), 1);
        for (const CMarker& m : view->DisplaySet()->Markers().Markers())
            if (m.symbol == Csymbol::kFoundPeak) {
                EXPECT_DOUBLE_EQ(m.sig1, Point(m.x1).intensity);
                EXPECT_DOUBLE_EQ(m.sig2, Point(m.x2).intensity);
            }
        const std::vector<QStringList> events = NewEvents();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back()[0], QStringLiteral("Manual integration"));
        Renew();
    }
}

// The figures every output reads off a result row and its peak in use.
struct RowFigures {
    int status = -1;
    double rt = 0, response = 0, istd = 0, ratio = 0, amount = 0, peakArea = 0, peakIstd = 0, peakAmount = 0;
    bool operator==(const RowFigures&) const = default;
};
void PrintTo(const RowFigures& f, std::ostream* os) {
    *os << "status " << f.status << " rt " << f.rt << " response " << f.response << " istd " << f.istd << " ratio "
        << f.ratio << " amount " << f.amount << " peak area " << f.peakArea << " peak istd " << f.peakIstd
        << " peak amount " << f.peakAmount;
}
RowFigures FiguresOf(const CTalloResultsRow& r) {
    RowFigures f{r.PeakStatus(), r.RetentionTime(), r.Response(), r.ISTDResponse(), r.ResponseRatio(),
                 r.CalculatedAmount()};
    if (const CPeak* p = r.Peak(r.PeakType())) {
        f.peakArea = p->Area();
        f.peakIstd = p->ISTDResponse();
        f.peakAmount = p->Amount();
    }
    return f;
}

TEST_F(ChroMouseTest, APeakAddedAfterNotFoundIsQuantitatedAndTheMethodResultComesBack) {
    // The demo's Unk_03, Caffeine: a baseline drawn above the signal between the method
    // peak's edges, once on the found result and once after Set Peak to Not Found.
    RowFigures drawnOnFound, method;
    for (const bool notFoundFirst : {false, true}) {
        SCOPED_TRACE(notFoundFirst ? "after not found" : "on the found result");
        Load();
        int row = -1;
        for (int r = 0; r < doc->GetTalloFile()->NumSeqRows() && row < 0; ++r)
            if (doc->GetTalloFile()->SeqRow(r)->RawFile() == QStringLiteral("Unk_03"))
                row = r;
        ASSERT_GE(row, 0);
        Show(row, QStringLiteral("Caffeine"));
        ASSERT_EQ(Result()->PeakType(), kPeakTypeMethod);
        ASSERT_EQ(Result()->PeakStatus(), kPeakFound);
        method = FiguresOf(*Result());
        ASSERT_GT(method.istd, 0.0);
        const CPeak found = *Result()->Peak(kPeakTypeMethod);
        if (notFoundFirst) {
            view->OnCommand(ID_SET_PEAK_NOT_FOUND);
            ASSERT_EQ(Result()->PeakType(), kPeakTypeManual);
            ASSERT_EQ(Result()->PeakStatus(), kPeakNotFound);
        }
        const double top = IntensityAt(view->DisplaySet()->PlotArea().topLeft().toPoint() + QPoint(0, 2));
        view->OnCommand(ID_ADD_PEAK_MODE);
        Drag(At(found.LeftRT(), top), At(found.RightRT(), top));
        ASSERT_EQ(Result()->PeakType(), kPeakTypeManual);
        ASSERT_NE(Result()->Peak(kPeakTypeManual), nullptr);
        const RowFigures drawn = FiguresOf(*Result());
        if (!notFoundFirst) {
            drawnOnFound = drawn;
            EXPECT_EQ(drawn.status, kPeakFound);
            EXPECT_GT(drawn.amount, 0.0);
            Renew();
            continue;
        }
        // Quantitated like any manual integration: found, the ISTD's response, the
        // amount from the curve; the peak carries the same figures.
        EXPECT_EQ(drawn, drawnOnFound);
        EXPECT_EQ(drawn.peakIstd, drawn.istd);
        EXPECT_EQ(drawn.peakAmount, drawn.amount);

        // Back to the method settings: the method's result again.
        view->OnCommand(ID_METHOD_SETTINGS);
        EXPECT_EQ(Result()->PeakType(), kPeakTypeMethod);
        EXPECT_EQ(FiguresOf(*Result()), method);
        Renew();
    }
}

TEST_F(ChroMouseTest, AClickInAddPeakModeChangesNothing) {
    Open(1);
    const int type = Result()->PeakType();
    view->OnCommand(ID_ADD_PEAK_MODE);
    const QPoint p = At(doc->GetCurrentPeak()->ApexRT(), 10.0);
    Press(p);
    Release(p);
    EXPECT_EQ(Result()->PeakType(), type);
    EXPECT_TRUE(view->m_bAddPeakMode);
    EXPECT_TRUE(NewHistory().empty());
}

TEST_F(ChroMouseTest, AnEdgeDragHandsTheDrawnEndToTheDocument) {
    struct Case {
        const char* name;
        bool rightEnd;
        int mode;
    };
    for (const Case& c : {Case{"right end", true, 2}, Case{"left end", false, 0}}) {
        SCOPED_TRACE(c.name);
        OpenShared(false);
        ASSERT_EQ(view->DisplaySet()->Markers().Count(Csymbol::kFoundPeak), 1);
        const CMarker m = FoundMarker();
        const QPoint from = c.rightEnd ? At(m.x2, m.y2) : At(m.x1, m.y1);
        const double dt = (m.x2 - m.x1) * 0.2 * (c.rightEnd ? 1 : -1);
        const double movedT = (c.rightEnd ? m.x2 : m.x1) + dt;
        const QPoint to = At(movedT, 0.5 * Point(movedT).intensity);
        Drag(from, to);
        EXPECT_EQ(doc->m_nBaselineMode, c.mode);
        const std::array<double, 4> base = Baseline();
        // The moved end as drawn, the fixed end where the marker had it.
        const double drawnT = Point(TimeAt(to)).time;
        EXPECT_EQ(c.rightEnd ? base[2] : base[0], drawnT);
        EXPECT_NEAR(c.rightEnd ? base[3] : base[1], IntensityAt(to), 1e-6 * std::fabs(IntensityAt(to)));
        ASSERT_EQ(Result()->PeakType(), kPeakTypeManual);
        EXPECT_EQ(c.rightEnd ? Result()->Peak()->RightRT() : Result()->Peak()->LeftRT(), drawnT);
        Renew();
    }
}

TEST_F(ChroMouseTest, ACancelledSharedSampleNoticeSnapsTheEdgeBack) {
    OpenShared(true);
    const int type = Result()->PeakType();
    const CPeak before = *Result()->Peak();
    const CMarker m = FoundMarker();
    platform::ScriptedPrompts prompts;
    platform::PromptService* old = platform::SetPrompts(&prompts);
    prompts.ExpectDialog(QStringLiteral("10740"), platform::IDCANCEL);
    const double movedT = m.x2 + 0.2 * (m.x2 - m.x1);
    Drag(At(m.x2, m.y2), At(movedT, Point(movedT).intensity * 0.5));
    platform::SetPrompts(old);
    EXPECT_TRUE(prompts.Failures().isEmpty()) << prompts.Failures().join(u'\n').toStdString();
    EXPECT_EQ(prompts.Pending(), 0);
    EXPECT_EQ(Result()->PeakType(), type);
    EXPECT_EQ(Result()->Peak()->RightRT(), before.RightRT());
    EXPECT_FALSE(doc->m_bBaselinePending);
    EXPECT_TRUE(NewHistory().empty());
    // The marker is back where the document has the peak.
    ASSERT_EQ(view->DisplaySet()->Markers().Count(Csymbol::kFoundPeak), 1);
    for (const CMarker& x : view->DisplaySet()->Markers().Markers())
        if (x.symbol == Csymbol::kFoundPeak) {
            EXPECT_EQ(x.x2, m.x2);
        }

    // Answered OK, the dragged end is integrated in both brackets holding the sample.
    prompts.ExpectDialog(QStringLiteral("10740"), platform::IDOK);
    platform::SetPrompts(&prompts);
    QApplication::processEvents();  // the plot drawn again, as between two gestures
    Drag(At(m.x2, m.y2), At(movedT, Point(movedT).intensity * 0.5));
    platform::SetPrompts(old);
    EXPECT_EQ(prompts.Pending(), 0);
    CKVRFile* kvr = doc->GetKVRFile();
    const int number = kvr->GetSampleListNum(doc->GetCurrentSampleIndex(), 0);
    for (int b = 0; b < kvr->NumBrackets(); ++b) {
        const int r = kvr->GetSeqRowGivenSampleListNum(number, b);
        if (r < 0)
            continue;
        SCOPED_TRACE(b);
        const CTalloResultsRow* other = kvr->Bracket(b)->GetTalloFile()->GetComponent(QStringLiteral("Caffeine"))->GetTalloResultsRow(r);
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(other->PeakType(), kPeakTypeManual);
    }
    EXPECT_EQ(kvr->GetBracketNumInUse(), 0);
    EXPECT_EQ(doc->GetCurrentComponentName(), QStringLiteral("Caffeine"));
}

TEST_F(ChroMouseTest, AClickOnAPeakEdgeAsksNothingAndChangesNothing) {
    struct Case {
        const char* name;
        QPoint move;   // from the press to the release, under the four pixels of a drag
    };
    for (const Case& c : {Case{"still", {0, 0}}, Case{"three pixels", {3, -3}}}) {
        SCOPED_TRACE(c.name);
        OpenShared(true);
        ASSERT_TRUE(doc->IsWarningEnabled(kWarnSharedSample));
        const CTalloResultsRow before = *Result();
        const CMarker m = FoundMarker();
        platform::ScriptedPrompts prompts;
        platform::PromptService* old = platform::SetPrompts(&prompts);
        const QPoint edge = At(m.x2, m.y2);
        Press(edge);
        Move(edge + c.move);
        Release(edge + c.move);
        platform::SetPrompts(old);
        EXPECT_TRUE(prompts.Questions().isEmpty());
        EXPECT_TRUE(prompts.Failures().isEmpty()) << prompts.Failures().join(u'\n').toStdString();
        EXPECT_TRUE(*Result() == before);
        EXPECT_TRUE(NewHistory().empty());
        EXPECT_TRUE(NewEvents().empty());
        // The peak's marker is drawn again where the document has it.
        ASSERT_EQ(view->DisplaySet()->Markers().Count(Csymbol::kFoundPeak), 1);
        for (const CMarker& x : view->DisplaySet()->Markers().Markers())
            if (x.symbol == Csymbol::kFoundPeak) {
                EXPECT_EQ(x.x2, m.x2);
            }
        Renew();
    }
}

TEST_F(ChroMouseTest, ABracketWithoutTheComponentOrItsResultRowIsSkipped) {
    const QString caffeine = QStringLiteral("Caffeine");
    struct Case {
        const char* name;
        bool dropComponent;  // else only the sample's result row goes
    };
    for (const Case& c : {Case{"component missing", true}, Case{"result row missing", false}}) {
        SCOPED_TRACE(c.name);
        OpenShared(true);
        CKVRFile* kvr = doc->GetKVRFile();
        const int row = doc->GetCurrentSampleIndex();
        const int otherRow = kvr->GetSeqRowGivenSampleListNum(kvr->GetSampleListNum(row, 0), 1);
        ASSERT_GE(otherRow, 0);
        CTalloFile& other = *kvr->Bracket(1)->GetTalloFile();
        if (c.dropComponent)
            ASSERT_TRUE(other.DeleteComponent(caffeine));
        else
            ASSERT_TRUE(other.GetComponent(caffeine)->DeleteResults(otherRow));
        // Selecting a bracket notes its current row; its results must not change.
        auto results = [&other] {
            std::vector<CTalloComponent> all;
            POSITION pos = other.GetStartComponentPos();
            for (int i = 0; i < other.NumComponents(); ++i)
                all.push_back(*other.GetNextComponent(pos));
            return all;
        };
        const std::vector<CTalloComponent> before = results();

        // The peak's right end dragged outwards, the shared-sample notice answered OK.
        const CMarker m = FoundMarker();
        ASSERT_GT(m.x2, m.x1);
        const double movedT = m.x2 + 0.2 * (m.x2 - m.x1);
        platform::ScriptedPrompts prompts;
        platform::PromptService* old = platform::SetPrompts(&prompts);
        prompts.ExpectDialog(QStringLiteral("10740"), platform::IDOK);
        const QPoint to = At(movedT, Point(movedT).intensity * 0.5);
        Drag(At(m.x2, m.y2), to);
        platform::SetPrompts(old);
        EXPECT_TRUE(prompts.Failures().isEmpty()) << prompts.Failures().join(u'\n').toStdString();
        EXPECT_EQ(prompts.Pending(), 0);

        // Integrated in the bracket in use; the other bracket's results are as they were.
        ASSERT_NE(Result(), nullptr);
        EXPECT_EQ(Result()->PeakType(), kPeakTypeManual);
        EXPECT_EQ(Result()->Peak()->RightRT(), Point(TimeAt(to)).time);
        EXPECT_TRUE(results() == before);
        EXPECT_EQ(kvr->GetBracketNumInUse(), 0);
        EXPECT_EQ(doc->GetCurrentSampleIndex(), row);
        EXPECT_EQ(doc->GetCurrentComponentName(), caffeine);
        const std::vector<QStringList> events = NewEvents();
        EXPECT_EQ(std::count(events.begin(), events.end(), QStringList{QStringLiteral("Manual integration")}), 1);
        Renew();
    }
}

TEST_F(ChroMouseTest, NoiseRegionsAndTheirRecords) {
    struct Case {
        const char* name;
        int startType;
        unsigned mode;
        std::vector<QString> items;
    };
    const Case cases[] = {
        {"added on a method result", kPeakTypeMethod, ID_ADD_NOISE_REGION_MODE,
         {QStringLiteral("Peak type:"), QStringLiteral("RT Range:"), QStringLiteral("Manual noise region:")}},
        {"added on a user result", kPeakTypeUser, ID_ADD_NOISE_REGION_MODE,
         {QStringLiteral("RT Range:"), QStringLiteral("Manual noise region:")}},
        {"deleted on a method result", kPeakTypeMethod, ID_DELETE_NOISE_REGION_MODE,
         {QStringLiteral("Manual noise region:")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenShared(false);
        ASSERT_NE(doc->GetCurrentPeak(), nullptr);
        const double right = doc->GetCurrentPeak()->RightRT();
        if (c.startType == kPeakTypeUser)
            view->OnCommand(ID_USER_SETTINGS);
        ASSERT_EQ(Result()->PeakType(), c.startType);
        NewHistory();
        view->OnCommand(c.mode);
        const std::vector<QStringList> toggled = NewEvents();
        ASSERT_EQ(toggled.size(), 1u);
        EXPECT_EQ(toggled[0][0], c.mode == ID_ADD_NOISE_REGION_MODE
                                     ? QStringLiteral("Toggled add manual noise region switch")
                                     : QStringLiteral("Toggled delete manual noise region switch"));
        // Drawn right to left after the peak, inside the shown range.
        if (c.mode == ID_DELETE_NOISE_REGION_MODE) {
            CComponentIO& method = doc->GetCurrentComponent()->MethodSettings();
            method.SetNoiseRegion(right + 0.1, right + 0.15);
            method.NoiseRegionEnabled(1);
        }
        const double t1 = right + 0.2, t2 = right + 0.05;
        const QPoint a = At(t1, 1000.0), b = At(t2, 1000.0);
        const double ta = TimeAt(a), tb = TimeAt(b);
        Drag(a, b);
        EXPECT_FALSE(view->m_bAddNoiseMode);
        EXPECT_FALSE(view->m_bDeleteNoiseMode);
        EXPECT_EQ(Result()->PeakType(), kPeakTypeUser);
        const CComponentIO* s = doc->GetCurrentComponent()->GetComponent(kPeakTypeUser, doc->GetCurrentSampleIndex());
        ASSERT_NE(s, nullptr);
        // The gesture's own records (the re-detected peak's are the document's).
        std::vector<QStringList> records = NewHistory();
        std::erase_if(records, [](const QStringList& r) { return !r[2].endsWith(u':'); });
        ASSERT_EQ(records.size(), c.items.size());
        const QString file = CMerovanDoc::RecordRawFilePath(*doc->GetCurrentSeqRow());
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i][2], c.items[i]);
            EXPECT_EQ(records[i][3], QStringLiteral("Edit"));
            EXPECT_EQ(records[i][4], QStringLiteral("NA"));
            EXPECT_EQ(records[i][5], QStringLiteral("NA"));
            EXPECT_EQ(records[i][6], file);
            EXPECT_EQ(records[i][7], QStringLiteral("Caffeine"));
        }
        if (c.mode == ID_ADD_NOISE_REGION_MODE) {
            // Stored earlier time first.
            EXPECT_TRUE(s->NoiseRegionEnabled());
            EXPECT_NEAR(s->NoiseRegionStart(), tb, 1e-9);
            EXPECT_NEAR(s->NoiseRegionEnd(), ta, 1e-9);
            const QStringList& range = records[records.size() - 2];
            const int d = doc->m_nRTPrecision;
            EXPECT_EQ(range[1], QString::number(tb, 'f', d) + u'-' + QString::number(ta, 'f', d));
            EXPECT_EQ(records.back()[0], QStringLiteral("Disabled"));
            EXPECT_EQ(records.back()[1], QStringLiteral("Enabled"));
            if (c.startType == kPeakTypeMethod) {
                EXPECT_EQ(records[0][0], QStringLiteral("Method Settings"));
                EXPECT_EQ(records[0][1], QStringLiteral("User Settings"));
            }
        } else {
            EXPECT_FALSE(s->NoiseRegionEnabled());
            EXPECT_EQ(records.back()[0], QStringLiteral("Enabled"));
            EXPECT_EQ(records.back()[1], QStringLiteral("Disabled"));
        }
        Renew();
    }
}

TEST_F(ChroMouseTest, ANoiseRegionOnAMethodResultStartsFromTheMethodSettings) {
    struct Case {
        const char* name;
        unsigned mode;
    };
    for (const Case& c : {Case{"added", ID_ADD_NOISE_REGION_MODE}, Case{"deleted", ID_DELETE_NOISE_REGION_MODE}}) {
        SCOPED_TRACE(c.name);
        OpenShared(false);
        CTalloComponent* component = doc->GetCurrentComponent();
        const int row = doc->GetCurrentSampleIndex();
        CComponentIO& method = component->MethodSettings();
        ASSERT_EQ(Result()->PeakType(), kPeakTypeMethod);
        const CPeak methodPeak = *Result()->Peak(kPeakTypeMethod);
        const double right = methodPeak.RightRT();
        if (c.mode == ID_DELETE_NOISE_REGION_MODE) {
            method.SetNoiseRegion(right + 0.1, right + 0.15);
            method.NoiseRegionEnabled(1);
        }
        // User settings the row kept after the analyst went back to the method's: other
        // smoothing and a noise region of their own.
        CComponentIO stale = method;
        stale.SmoothingPoints(method.SmoothingPoints() + 6);
        stale.SetNoiseRegion(right + 0.3, right + 0.4);
        stale.NoiseRegionEnabled(1);
        Result()->Component(&stale, kPeakTypeUser);
        view->OnCommand(c.mode);
        NewHistory();
        const QPoint a = At(right + 0.05, 1000.0), b = At(right + 0.2, 1000.0);
        Drag(a, b);

        ASSERT_EQ(Result()->PeakType(), kPeakTypeUser);
        const CComponentIO* user = component->GetComponent(kPeakTypeUser, row);
        ASSERT_NE(user, nullptr);
        CComponentIO expected = method;
        expected.NoiseRegion() = user->NoiseRegion();
        expected.NoiseRegionEnabled(user->NoiseRegionEnabled());
        EXPECT_TRUE(*user == expected) << "the method settings with the edited region";
        EXPECT_EQ(user->NoiseRegionEnabled(), c.mode == ID_ADD_NOISE_REGION_MODE ? 1 : 0);

        const int d = doc->m_nRTPrecision;
        auto number = [](double v, int width, int decimals) {
            QString text;
            OV_STRING_FORMAT_NumberToString(v, text, width, decimals, 0x10002);
            return text;
        };
        struct Value {
            const char* item;
            double value;
        };
        const Value values[] = {{"Left peak retention time", methodPeak.LeftRT()}, {"Apex peak retention time", methodPeak.ApexRT()},
                                {"Right peak retention time", methodPeak.RightRT()}, {"Apex peak height", methodPeak.ApexHeight()}};
        for (const QStringList& r : NewHistory()) {
            if (r[2] == QStringLiteral("RT Range:")) {
                EXPECT_EQ(r[0], number(method.NoiseRegionStart(), 19, d) + u'-' + number(method.NoiseRegionEnd(), 19, d));
            }
            // The re-detection's records start from the peak the row showed.
            for (const Value& v : values)
                if (r[2] == QLatin1String(v.item)) {
                    EXPECT_EQ(r[0], number(v.value, 10, d)) << v.item;
                }
        }
        Renew();
    }
}

TEST_F(ChroMouseTest, ClicksDragsAndTheFourPixelThreshold) {
    struct Case {
        const char* name;
        unsigned mode;     // 0: no mode
        QPoint move;       // from the press to the release
        bool isClick;
    };
    const Case cases[] = {
        {"still", 0, {0, 0}, true},
        {"three pixels", 0, {3, -3}, true},
        {"four pixels across", 0, {4, 0}, false},
        {"a click in delete-noise mode", ID_DELETE_NOISE_REGION_MODE, {1, 0}, true},
        {"a wide zoom drag", 0, {120, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(1);
        view->OnCommand(ID_RESET_ZOOM);
        if (c.mode)
            view->OnCommand(c.mode);
        hints.count = 0;
        CCellLink none;
        none.m_dTime1 = -1.0;
        doc->SetCellLink(none);
        const double apex = doc->GetCurrentPeak()->ApexRT();
        const QPoint a = At(apex - 0.3, 1000.0), b = a + c.move;
        const double ta = TimeAt(a), tb = TimeAt(b);
        Press(a);
        for (int i = 1; i <= 4; ++i)
            Move(a + c.move * i / 4);
        Release(b);
        EXPECT_EQ(hints.count, 1) << "one spectrum-position hint";
        if (c.isClick) {
            EXPECT_NEAR(doc->GetCellLinkTime(), tb, 1e-9);
            EXPECT_FALSE(view->m_bZoomX);
        } else {
            EXPECT_LT(doc->GetCellLinkTime(), 0.0);
            EXPECT_TRUE(view->m_bZoomX);
            EXPECT_FALSE(view->m_bZoomY) << "a band along X holds no intensity zoom";
            // The held range is the one shown (a narrow drag is widened to the
            // smallest the display takes).
            double lo = 0, hi = 0;
            view->DisplaySet()->GetTimeRange(lo, hi);
            EXPECT_DOUBLE_EQ(Info().GetDouble(CTalloInfo::kChroXStart), lo);
            EXPECT_DOUBLE_EQ(Info().GetDouble(CTalloInfo::kChroXEnd), hi);
            if (c.move.x() > 100) {
                EXPECT_NEAR(lo, ta, 1e-9);
                EXPECT_NEAR(hi, tb, 1e-9);
            }
        }
        EXPECT_EQ(view->m_bDeleteNoiseMode, c.mode == ID_DELETE_NOISE_REGION_MODE);
        Renew();
    }
}

TEST_F(ChroMouseTest, AWholeRepaintOfTheViewKeepsThePlotUnderTheMouse) {
    Open(1);
    const CPeak* peak = doc->GetCurrentPeak();
    ASSERT_NE(peak, nullptr);
    // Painted whole (an expose), with no new drawing of the plot after it.
    view->repaint();
    const QPoint p = At(peak->ApexRT(), 0.5 * Point(peak->ApexRT()).intensity);
    EXPECT_NE(view->CursorInput().Find(p.x(), p.y(), -1), nullptr);
    // A click still sets the spectrum position there.
    Press(p);
    Release(p);
    EXPECT_EQ(hints.count, 1);
    EXPECT_NEAR(doc->GetCellLinkTime(), TimeAt(p), 1e-9);
}

TEST_F(ChroMouseTest, AReleaseWithoutAPressOnlyGivesTheCrosshairBack) {
    Open(1);
    view->m_crossHair.SetRedraw(false);
    const CCellLink before = doc->GetCellLink();
    Release(At(doc->GetCurrentPeak()->ApexRT(), 1000.0));
    EXPECT_TRUE(view->m_crossHair.CanRedraw());
    EXPECT_EQ(hints.count, 0);
    EXPECT_EQ(doc->GetCellLink(), before);
    EXPECT_FALSE(view->m_bZoomX && Info().GetWord(CTalloInfo::kChroXZoom) == 0);
}

TEST_F(ChroMouseTest, ARealPressOnThePlotReachesTheView) {
    Open(1);
    view->OnCommand(ID_RESET_ZOOM);
    const double apex = doc->GetCurrentPeak()->ApexRT();
    const QPoint a = At(apex - 0.3, 1000.0), b = At(apex + 0.3, 1000.0);
    // Through the window system, onto whatever widget lies under the point.
    QTest::mousePress(view->window(), Qt::LeftButton, {}, view->mapTo(view->window(), a));
    EXPECT_TRUE(view->m_bTracking);
    Move(b);
    QTest::mouseRelease(view->window(), Qt::LeftButton, {}, view->mapTo(view->window(), b));
    EXPECT_FALSE(view->m_bTracking);
    EXPECT_TRUE(view->m_bZoomX);
}

} // namespace

// The same gestures on the shared real SRM batch (the batch tool's defaults): sample 0
// (Sacc2), a real transition current.
class ChroRealBatchTest : public ChroMouseTest {
public:
    void SetUp() override {
        m_sequence = testsupport::SrmBatchSequence();
        if (m_sequence.isEmpty())
            GTEST_SKIP() << "the shared SRM data is not here: " << testsupport::SrmDataFolder().toStdString();
        ChroMouseTest::SetUp();
    }
    void OpenReal(const QString& component) {
        platform::ScriptedPrompts prompts;
        platform::PromptService* old = platform::SetPrompts(&prompts);
        const bool opened = testsupport::OpenSrmBatch(*doc, m_sequence, prompts);
        platform::SetPrompts(old);
        ASSERT_TRUE(opened);
        EXPECT_TRUE(prompts.Failures().isEmpty()) << prompts.Failures().join(u'\n').toStdString();
        EXPECT_EQ(prompts.Pending(), 0);
        doc->SetCurrentSampleIndex(0);
        ASSERT_NE(doc->SelectComponentByName(component, true), nullptr);
        ASSERT_NE(doc->GetRawfile(), nullptr);
        Show(0, component);
        m_trace = testsupport::TraceOf(*doc->GetRawfile(), *CMerovanDoc::GetSettingsInEffect(doc->GetCurrentComponent(), 0));
        ASSERT_GT(m_trace.t.size(), 10u);
    }
    double Top() { return IntensityAt(view->DisplaySet()->PlotArea().topLeft().toPoint() + QPoint(0, 2)); }
    QString m_sequence;
    testsupport::RawTrace m_trace;
};

// A baseline drawn by mouse above the signal on real peaks (a found one set to not found
// first): its ends come down onto the raw points nearest the drawn times, and the manual peak's area, height and apex
// are the reviewer's own from those points; the result row and the grid's figures
// follow the peak.
TEST_F(ChroRealBatchTest, ABaselineDrawnOnRealPeaksIntegratesTheRawPoints) {
    struct Case {
        const char* component;
        double t1, t2;  // drawn, minutes
    };
    const Case cases[] = {
        {"ser-L.ser-L_1.Light", 0.865, 1.219},          // clean
        {"gthrd.gthrd_1.Light", 3.443, 4.080},          // noisy top
        {"glutacon.glutacon_1.Light", 12.091, 12.489},  // on a raised baseline
        {"urate.urate_1.Heavy", 3.434, 3.531},          // a hump the method does not find
        {"nadh.nadh_1.Light", 13.581, 13.748},          // first of a fused pair, to the valley
        {"nadh.nadh_1.Light", 13.748, 13.830},          // its second
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.component);
        OpenReal(QString::fromLatin1(c.component));
        // Zoomed in on the peak first, as the analyst does: a drag along the time axis.
        const double margin = 0.5 * (c.t2 - c.t1), middle = 0.5 * Top();
        Drag(At(c.t1 - margin, middle), At(c.t2 + margin, middle));
        QApplication::processEvents();
        // A peak is added where the sample has none: a found one is set to not found
        // first, as the menu offers it.
        NewHistory();
        const bool bFound = Result()->Peak() != nullptr;
        if (bFound) {
            view->OnCommand(ID_SET_PEAK_NOT_FOUND);
            const std::vector<QStringList> h = NewHistory();
            ASSERT_EQ(h.size(), 1u);
            EXPECT_EQ(h[0].mid(0, 6), (QStringList{"Integrate with Method Settings", "Peak Not found", "Peak Status",
                                                    "Edit", "1", "1"}));
            EXPECT_EQ(h[0][7], QString::fromLatin1(c.component));
            EXPECT_EQ(Result()->PeakStatus(), kPeakNotFound);
            EXPECT_EQ(Result()->Response(), 0.0);
        }
        ASSERT_TRUE(Enabled(ID_ADD_PEAK_MODE));
        view->OnCommand(ID_ADD_PEAK_MODE);
        const QPoint from = At(c.t1, Top()), to = At(c.t2, Top());
        // The raw points nearest the times under the pointer.
        const size_t a = testsupport::NearestPoint(m_trace, TimeAt(from)), b = testsupport::NearestPoint(m_trace, TimeAt(to));
        Drag(from, to);
        const CTalloResultsRow* r = Result();
        ASSERT_EQ(r->PeakType(), kPeakTypeManual);
        const CPeak* p = Result()->Peak(kPeakTypeManual);
        ASSERT_NE(p, nullptr);
        EXPECT_DOUBLE_EQ(p->LeftRT(), m_trace.t[a]);
        EXPECT_DOUBLE_EQ(p->RightRT(), m_trace.t[b]);
        EXPECT_DOUBLE_EQ(p->LeftBase(), m_trace.y[a]);
        EXPECT_DOUBLE_EQ(p->RightBase(), m_trace.y[b]);
        const testsupport::HandIntegration own =
            testsupport::IntegrateByHand(m_trace, m_trace.t[a], m_trace.y[a], m_trace.t[b], m_trace.y[b]);
        EXPECT_NEAR(p->Area(), own.area, 1e-9 * std::fabs(own.area));
        EXPECT_NEAR(p->ApexHeight() - p->ApexBase(), own.height, 1e-9 * own.height);
        EXPECT_DOUBLE_EQ(p->ApexRT(), own.apexRT);
        EXPECT_EQ(r->PeakStatus(), kPeakFound);
        EXPECT_DOUBLE_EQ(r->RetentionTime(), own.apexRT);
        EXPECT_NEAR(r->Response(), own.area, 1e-9 * std::fabs(own.area));
        // The records: the type only where it changed (a not-found row is manual
        // already), then the values from none to the drawn peak's.
        const std::vector<QStringList> h = NewHistory();
        ASSERT_FALSE(h.empty());
        EXPECT_EQ(h[0][2], bFound ? QStringLiteral("Left peak retention time") : QStringLiteral("Peak Type"));
        EXPECT_EQ(NewEvents().back(), QStringList{"Manual integration"});
        Renew();
    }
}

// An edge dragged past the other end: the baseline runs from the fixed end to where the
// moved end was let go, and the moved end, now on the other side, is the Manual one.
TEST_F(ChroRealBatchTest, AnEdgeDraggedPastTheOtherMarksTheMovedEndManual) {
    struct Case {
        const char* name;
        bool rightEnd;  // the end pressed
    };
    for (const Case& c : {Case{"left end past the right", false}, Case{"right end past the left", true}}) {
        SCOPED_TRACE(c.name);
        OpenReal(QStringLiteral("ser-L.ser-L_1.Light"));
        const CPeak found = *Result()->Peak();
        ASSERT_NE(found.LeftEdgeType(), kEdgeManual);
        ASSERT_NE(found.RightEdgeType(), kEdgeManual);
        const CMarker m = FoundMarker();
        const double span = m.x2 - m.x1;
        const QPoint from = c.rightEnd ? At(m.x2, m.y2) : At(m.x1, m.y1);
        const double movedT = c.rightEnd ? m.x1 - 0.3 * span : m.x2 + 0.3 * span;
        const double movedY = Point(movedT).intensity;
        const QPoint to = At(movedT, movedY);
        const double moved = Point(TimeAt(to)).time, fixed = Point(c.rightEnd ? m.x1 : m.x2).time;
        Drag(from, to);
        const CPeak* p = Result()->Peak(kPeakTypeManual);
        ASSERT_EQ(Result()->PeakType(), kPeakTypeManual);
        ASSERT_NE(p, nullptr);
        EXPECT_DOUBLE_EQ(c.rightEnd ? p->LeftRT() : p->RightRT(), moved);
        EXPECT_DOUBLE_EQ(c.rightEnd ? p->RightRT() : p->LeftRT(), fixed);
        EXPECT_EQ(c.rightEnd ? p->LeftEdgeType() : p->RightEdgeType(), kEdgeManual);
        EXPECT_NE(c.rightEnd ? p->RightEdgeType() : p->LeftEdgeType(), kEdgeManual);
        Renew();
    }
}

// Dragging one edge of a real peak leaves the other end exactly where the peak had it
// (its time and its base, not the pixel they were drawn at), so the records name only
// the moved end and what followed from it.
TEST_F(ChroRealBatchTest, AnEdgeDragKeepsTheFixedEndExactly) {
    struct Case {
        const char* component;
        bool rightEnd;  // the end dragged
        bool zoomed;    // zoomed in on the peak first
    };
    const Case cases[] = {{"ser-L.ser-L_1.Light", true, false}, {"ser-L.ser-L_1.Light", false, false},
                          {"glutacon.glutacon_1.Light", true, false}, {"glutacon.glutacon_1.Light", false, true},
                          {"nadh.nadh_1.Light", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.component) + (c.rightEnd ? " right end" : " left end") + (c.zoomed ? " zoomed" : ""));
        OpenReal(QString::fromLatin1(c.component));
        const CPeak found = *Result()->Peak();
        if (c.zoomed) {
            const double margin = 0.5 * (found.RightRT() - found.LeftRT()), middle = 0.5 * Top();
            Drag(At(found.LeftRT() - margin, middle), At(found.RightRT() + margin, middle));
            QApplication::processEvents();
        }
        const CMarker m = FoundMarker();
        const double span = m.x2 - m.x1;
        const QPoint from = c.rightEnd ? At(m.x2, m.y2) : At(m.x1, m.y1);
        const double movedT = c.rightEnd ? m.x2 + 0.15 * span : m.x1 - 0.15 * span;
        Drag(from, At(movedT, Point(movedT).intensity));
        ASSERT_EQ(Result()->PeakType(), kPeakTypeManual);
        const CPeak* p = Result()->Peak(kPeakTypeManual);
        EXPECT_EQ(c.rightEnd ? p->LeftRT() : p->RightRT(), c.rightEnd ? found.LeftRT() : found.RightRT());
        EXPECT_EQ(c.rightEnd ? p->LeftBase() : p->RightBase(), c.rightEnd ? found.LeftBase() : found.RightBase());
        EXPECT_EQ(c.rightEnd ? p->LeftEdgeType() : p->RightEdgeType(), c.rightEnd ? found.LeftEdgeType() : found.RightEdgeType());
        for (const QStringList& r : NewHistory()) {
            const QString item = r[2];
            EXPECT_FALSE(item.startsWith(c.rightEnd ? QStringLiteral("Left") : QStringLiteral("Right"))) << r.join(u'|').toStdString();
        }
        // One drag, one integration.
        EXPECT_EQ(NewEvents(), (std::vector<QStringList>{{"Manual integration"}}));
        Renew();
    }
}

// An edge let go on the data point of the other end leaves no baseline to integrate:
// the peak stays as it was, nothing is recorded, and the marker is drawn again where
// the peak has it (as after a click on an edge). A drag that passed over a real
// baseline on the way there leaves none either.
TEST_F(ChroRealBatchTest, AnEdgeLetGoOnTheOtherEndChangesNothing) {
    for (const bool viaElsewhere : {false, true}) {
        SCOPED_TRACE(viaElsewhere ? "via a real baseline" : "straight");
        OpenReal(QStringLiteral("ser-L.ser-L_1.Light"));
        const CPeak found = *Result()->Peak();
        const CMarker m = FoundMarker();
        const QPoint from = At(m.x2, m.y2), onto = At(m.x1, m.y1);
        Press(from);
        if (viaElsewhere)
            Move(At(m.x2 + 0.3 * (m.x2 - m.x1), m.y2));
        Move((from + onto) / 2);
        Move(onto);
        Release(onto);
        EXPECT_EQ(Result()->PeakType(), kPeakTypeMethod);
        EXPECT_EQ(Result()->Peak()->RightRT(), found.RightRT());
        EXPECT_EQ(Result()->Peak()->Area(), found.Area());
        EXPECT_FALSE(doc->m_bBaselinePending);
        EXPECT_TRUE(NewHistory().empty());
        EXPECT_TRUE(NewEvents().empty());
        ASSERT_EQ(view->DisplaySet()->Markers().Count(Csymbol::kFoundPeak), 1);
        EXPECT_EQ(FoundMarker().x2, m.x2);
        Renew();
    }
}

// "Set Peak to Not Found" on a real peak, the batch saved and opened again: the row is
// still a manual row without a peak, not found, with no response; its record was
// committed by the save.
TEST_F(ChroRealBatchTest, APeakSetToNotFoundStaysNotFoundInTheSavedBatch) {
    OpenReal(QStringLiteral("ser-L.ser-L_1.Light"));
    view->OnCommand(ID_SET_PEAK_NOT_FOUND);
    ASSERT_EQ(Result()->PeakType(), kPeakTypeManual);
    ASSERT_EQ(Result()->Peak(), nullptr);
    const QString path = m_profile.filePath(QStringLiteral("NotFound.KVR"));
    platform::ScriptedPrompts prompts;
    platform::PromptService* old = platform::SetPrompts(&prompts);
    const std::unique_ptr<CSecurityCheck> security = std::make_unique<CSecurityCheck>(WriteTestPolicy(m_profile.path()));
    theApp.m_pSecurity = security.get();
    prompts.ExpectDialog(QString::fromLatin1(tesmar::kDlgFileDialog), platform::IDOK, {{"path", path}});
    doc->OnFileSave();
    view.reset();
    prompts.ExpectDialog(QStringLiteral("10737"), platform::IDOK);  // the sample-type notice
    const bool opened = doc->OpenKVRFile(path, false);
    doc->ReleaseReplacedDocument();
    theApp.m_pSecurity = nullptr;
    platform::SetPrompts(old);
    EXPECT_TRUE(prompts.Failures().isEmpty()) << prompts.Failures().join(u'\n').toStdString();
    EXPECT_EQ(prompts.Pending(), 0);
    ASSERT_TRUE(opened);
    CTalloResultsRow* r = doc->GetTalloFile()->GetComponent(QStringLiteral("ser-L.ser-L_1.Light"))->GetTalloResultsRow(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->PeakType(), kPeakTypeManual);
    EXPECT_EQ(r->Peak(), nullptr);
    EXPECT_EQ(r->PeakStatus(), kPeakNotFound);
    EXPECT_EQ(r->Response(), 0.0);
    EXPECT_EQ(r->RetentionTime(), 0.0);
    const std::vector<QStringList> h = NewHistory();
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].mid(0, 3), (QStringList{"Integrate with Method Settings", "Peak Not found", "Peak Status"}));
}

// The heading of a pane too narrow for the date's column: the date is pushed right
// against the file's name with the peak type, which is drawn whole while the row holds
// the two and one gap (the run text after the date gives way first, and leaves no gap
// once gone). "...Sacc2_1x   (User Settings)" was cut in the middle in a pane that held
// it: its advance was rounded down to whole pixels, and the gone run text kept its gap.
TEST_F(ChroRealBatchTest, TheFileNameBesideTheDateIsCutOnlyWhenItDoesNotFit) {
    constexpr int kGap = 8;
    OpenReal(QStringLiteral("arg-L.arg-L_1.Heavy"));
    for (const int paneWidth : {600, 490, 470, 420}) {
        for (const int type : {kPeakTypeMethod, kPeakTypeUser, kPeakTypeManual}) {
            SCOPED_TRACE(testing::Message() << paneWidth << " px, peak type " << type);
            Result()->PeakType(type);
            view->resize(paneWidth, 500);
            view->OnUpdate(nullptr, kHintDataChanged, nullptr);
            QApplication::processEvents();
            view->grab();
            const CtextBlock& heading = view->Heading();
            ASSERT_GE(heading.Pieces().size(), 2u);
            const QRect rect = view->Tile().HeadingRect();
            QImage image(view->size(), QImage::Format_RGB32);
            QPainter painter(&image);
            const std::vector<QRect> drawn = heading.Draw(painter, rect);
            painter.end();
            const QFont font = heading.Font().ToQFont();
            const QFontMetrics fm(font);
            const QString title = heading.Pieces()[0].text, date = heading.Pieces()[1].text;
            EXPECT_TRUE(title.startsWith(QStringLiteral("170808_Jonathan_yeast_Sacc2_1x   ("))) << title.toStdString();
            const QFontMetricsF exact(font);
            const auto whole = [&](const QString& s) { return int(std::ceil(exact.horizontalAdvance(s))); };
            const bool fits = whole(title) + kGap + whole(date) <= rect.width();
            EXPECT_EQ(drawn[0].width() == fm.horizontalAdvance(title), fits) << "the name drawn whole when it fits";
            EXPECT_EQ(drawn[1].width(), fm.horizontalAdvance(date)) << "the date whole";
            EXPECT_LT(drawn[0].right(), drawn[1].left());
            EXPECT_LE(drawn[1].right(), rect.right());
        }
    }
}
