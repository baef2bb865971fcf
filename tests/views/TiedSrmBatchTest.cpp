// The real SRM runs made into a batch with each light transition tied to its heavy
// sibling (tools/makebatch/tie-siblings.sh), opened in the program: the components carry
// the ties and the view width, a light transition's peak lies in its window moved with
// the heavy sibling's apex, and a saved quantitation document keeps the ties.

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <memory>

#include "compliance/ComplianceFixture.h"
#include "document/MerovanDoc.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/Enums.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloResults.h"
#include "tests/support/SrmBatch.h"

namespace {

class TiedSrmBatchTest : public ComplianceTest {};

// The ties of the bracket's components: the light transitions that adjust by their
// heavy sibling, the heavy ones that are internal standards and retention-time references.
struct Ties {
    int lights = 0, references = 0, standards = 0;
};
Ties TiesOf(const CTalloFile& file) {
    Ties t;
    for (int i = 0; i < file.NumComponents(); ++i) {
        const CComponentIO& m = file.GetComponentAt(i)->MethodSettings();
        const QString name = m.ComponentName();
        if (m.AdjustUsingRTReference() && m.RTReference() == QString(name).replace(".Light", ".Heavy")
            && m.ISTDReference() == m.RTReference())
            ++t.lights;
        t.references += m.UseAsRTReference();
        t.standards += m.ComponentType() == kComponentISTD;
        EXPECT_DOUBLE_EQ(m.RTViewWidth(), 2.0) << name.toStdString();
    }
    return t;
}

TEST_F(TiedSrmBatchTest, LightTransitionsFollowTheirHeavySiblingsAndTheSavedDocumentKeepsTheTies) {
    const QString sequence = testsupport::TiedSrmBatchSequence();
    if (sequence.isEmpty())
        GTEST_SKIP() << "the shared SRM data is not here: " << testsupport::SrmDataFolder().toStdString();
    auto doc = std::make_unique<CMerovanDoc>(&theApp);
    doc->OnNewDocument();
    ASSERT_TRUE(testsupport::OpenSrmBatch(*doc, sequence, prompts));
    CTalloFile& file = *doc->GetTalloFile();
    const Ties opened = TiesOf(file);
    EXPECT_EQ(opened.lights, 118);
    EXPECT_EQ(opened.references, 118);
    EXPECT_EQ(opened.standards, 118);

    // Each light peak found lies in the light's window about its expected time moved in
    // proportion to the heavy sibling's apex in the same sample.
    int checked = 0;
    for (int i = 0; i < file.NumComponents(); ++i) {
        CTalloComponent* light = file.GetComponentAt(i);
        const CComponentIO& m = light->MethodSettings();
        if (!m.AdjustUsingRTReference())
            continue;
        const CTalloComponent* heavy = file.GetComponent(m.RTReference());
        ASSERT_NE(heavy, nullptr);
        for (int r = 0; r < file.NumSeqRows(); ++r) {
            const CTalloResultsRow* lr = light->GetTalloResultsRow(r);
            const CTalloResultsRow* hr = const_cast<CTalloComponent*>(heavy)->GetTalloResultsRow(r);
            if (!lr || !hr || lr->PeakStatus() == kPeakNotFound || hr->PeakStatus() == kPeakNotFound)
                continue;
            const double moved = m.ExpectedRT() * hr->Peak(hr->PeakType())->ApexRT() / heavy->MethodSettings().ExpectedRT();
            EXPECT_LE(std::fabs(lr->Peak(lr->PeakType())->ApexRT() - moved), m.RTWindow() / 120.0 + 1e-9)
                << m.ComponentName().toStdString() << " row " << r;
            ++checked;
        }
    }
    EXPECT_GT(checked, 100);

    const QString path = dir.filePath(QStringLiteral("Tied.KVR"));
    ASSERT_TRUE(doc->OnSaveDocument(path));
    doc.reset();
    CKVRFile kvr(path, 0);
    ASSERT_FALSE(kvr.IsError()) << kvr.GetErrorMessage().toStdString();
    kvr.ClearSaveFlag();
    ASSERT_GE(kvr.NumBrackets(), 1);
    const Ties saved = TiesOf(*kvr.Bracket(0)->GetTalloFile());
    EXPECT_EQ(saved.lights, 118);
    EXPECT_EQ(saved.references, 118);
    EXPECT_EQ(saved.standards, 118);
}

} // namespace
