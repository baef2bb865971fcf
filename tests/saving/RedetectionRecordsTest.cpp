// The records of a re-detection on the demo batch, read back from the real store: what
// the change did to the result (the peak's area and its calculated amount) is in the
// trail with its edges, as for a smoothing change of one sample's settings.
#include "SaveFixture.h"

#include "suite/dorvex/Enums.h"
#include "suite/dorvex/SeqRow.h"
#include "suite/dorvex/TalloResults.h"
#include "tests/support/DemoDocument.h"

namespace {

class RedetectionRecords : public SaveFixture {
protected:
    void SetUp() override {
        SaveFixture::SetUp();
        doc = std::make_unique<CMerovanDoc>(&theApp);
        ASSERT_TRUE(doc->OnNewDocument());
        QString error;
        ASSERT_TRUE(testsupport::LoadDemoBatch(*doc, Path("demo"), &error)) << error.toStdString();
    }
    int RowOf(const QString& raw) const {
        for (int r = 0; r < doc->GetTalloFile()->NumSeqRows(); ++r)
            if (doc->GetTalloFile()->SeqRow(r)->RawFile() == raw)
                return r;
        return -1;
    }
};

TEST_F(RedetectionRecords, ASmoothingChangeRecordsTheAreaAndTheAmountWithTheEdges) {
    const int row = RowOf("Unk_02");
    ASSERT_GE(row, 0);
    doc->SetCurrentSampleIndex(row);
    CTalloComponent* component = doc->GetTalloFile()->GetComponent("Caffeine");
    ASSERT_NE(component, nullptr);
    doc->SetCurrentComponent(component, true);
    doc->RedetectCurrentComponent(1);   // the sample's own settings from here on
    ASSERT_EQ(theApp.m_complianceSession.CommitAllRecords(QString(), QString()), 0);
    const int before = Count("history");
    CComponentIO* settings = component->GetComponent(kPeakTypeUser, row);
    ASSERT_NE(settings, nullptr);
    const CPeak old = *component->GetTalloResultsRow(row)->Peak();
    settings->SmoothingPoints(9);
    doc->RedetectCurrentComponent(1);
    const CPeak now = *component->GetTalloResultsRow(row)->Peak();
    ASSERT_EQ(theApp.m_complianceSession.CommitAllRecords(QString(), QString()), 0);
    const QList<QStringList> records =
        Audit(QStringLiteral("SELECT item, old_value, new_value FROM history WHERE seq > %1 ORDER BY seq").arg(before));
    QStringList items;
    for (const QStringList& r : records)
        items << r.at(0);
    EXPECT_TRUE(items.contains("Apex peak height")) << items.join(", ").toStdString();
    ASSERT_NE(old.Area(), now.Area());
    ASSERT_NE(old.Amount(), now.Amount());
    EXPECT_TRUE(items.contains("Peak area")) << items.join(", ").toStdString();
    EXPECT_TRUE(items.contains("Calculated amount")) << items.join(", ").toStdString();
}

} // namespace
