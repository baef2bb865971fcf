// The sheet's own copies of its subject on the demo batch: settings of the row's peak
// type, a raw file of its own, nothing pointing into the document's records.

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/core/MerovanApp.h"
#include "document/MerovanDoc.h"
#include "platform/Profile.h"
#include "suite/dorvex/TalloResults.h"
#include "suite/dorvex/raw/Rawfile.h"
#include "tests/support/DemoDocument.h"
#include "views/PeakInfoSubject.h"

namespace {

// Checks that the subject behind the sheet keeps its own copies of the peak, ion ratio test,
// settings and raw file, and that it picks the settings by the row's peak type. Each test gets a
// new document and profile folder, while the folder for the demo batch is shared by the suite. A
// test calls Load first, unless it wants a document without a component. It then hands the
// document's records to Set and compares addresses and values with the originals.
class PeakInfoSubjectTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_folder = new QTemporaryDir; }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }
    PeakInfoSubjectTest() {
        // The profile root is set before the document is made, so that whatever the document reads
        // from the profile comes from this test's folder.
        platform::SetProfileRoot(m_profile.path());
        doc = std::make_unique<CMerovanDoc>(&theApp);
        doc->OnNewDocument();
    }
    ~PeakInfoSubjectTest() override {
        // The document goes first, while its profile folder is still there; m_profile is removed
        // only after this body has run.
        doc.reset();
        platform::SetProfileRoot(QString());
    }
    void Load() {
        QString error;
        ASSERT_TRUE(testsupport::LoadDemoBatch(*doc, s_folder->path(), &error)) << error.toStdString();
        ASSERT_NE(doc->GetCurrentPeak(), nullptr);
        ASSERT_NE(doc->GetRawfile(), nullptr);
    }
    CTalloResultsRow* Result() {
        return doc->GetCurrentComponent()->GetTalloResultsRow(doc->GetCurrentSampleIndex());
    }

    static QTemporaryDir* s_folder;
    QTemporaryDir m_profile;
    std::unique_ptr<CMerovanDoc> doc;
};
QTemporaryDir* PeakInfoSubjectTest::s_folder = nullptr;

TEST_F(PeakInfoSubjectTest, CopiesTheSubjectAndFollowsTheRawFile) {
    Load();
    CPeakInfoSubject subject;
    const CIonRatioTest test(123.0, 50.0, 20.0);
    subject.Set(doc.get(), doc->GetCurrentPeak(), nullptr, &test, nullptr);
    ASSERT_NE(subject.Peak(), nullptr);
    // Another address with an equal value is what proves a copy; either check alone would not.
    EXPECT_NE(subject.Peak(), doc->GetCurrentPeak());
    EXPECT_EQ(*subject.Peak(), *doc->GetCurrentPeak());
    EXPECT_EQ(subject.QualifierIon(), nullptr);
    EXPECT_EQ(subject.Candidate(), nullptr);
    ASSERT_NE(subject.IonRatioTest(), nullptr);
    EXPECT_DOUBLE_EQ(subject.IonRatioTest()->Mass(), 123.0);
    ASSERT_NE(subject.Settings(), nullptr);
    EXPECT_EQ(subject.Settings()->ComponentName(), doc->GetCurrentComponentName());

    ASSERT_NE(subject.Rawfile(), nullptr);
    EXPECT_NE(subject.Rawfile(), doc->GetRawfile());
    EXPECT_EQ(subject.Rawfile()->FileName(), doc->GetRawfile()->FileName());
    // The same file is kept on the next subject.
    const CRawfile* own = subject.Rawfile();
    // The peak and the test are dropped but the document's raw file is unchanged, so the subject
    // must keep the object it has already opened. The pointer comparison would show a second
    // opening.
    subject.Set(doc.get(), nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(subject.Rawfile(), own);
    EXPECT_EQ(subject.Peak(), nullptr);
    EXPECT_EQ(subject.IonRatioTest(), nullptr);

    // A re-detection replaces the document's records; the copies stay readable.
    subject.Set(doc.get(), doc->GetCurrentPeak(), nullptr, nullptr, nullptr);
    // A copy by value, so the comparison does not depend on the subject or on the document's
    // replaced records.
    const CPeak before = *subject.Peak();
    doc->RedetectCurrentComponent(1);
    EXPECT_EQ(subject.Peak()->ApexRT(), before.ApexRT());

    subject.Clear();
    EXPECT_EQ(subject.Rawfile(), nullptr);
    EXPECT_EQ(subject.Settings(), nullptr);
}

TEST_F(PeakInfoSubjectTest, SettingsOfTheRowsPeakType) {
    Load();
    CTalloComponent* component = doc->GetCurrentComponent();
    const int row = doc->GetCurrentSampleIndex();
    CComponentIO user = component->MethodSettings();
    // 0.125 is exact in binary, and the shift makes the user settings differ from the method's by
    // a known amount.
    user.ExpectedRT(user.ExpectedRT() + 0.125);
    Result()->Component(&user, kPeakTypeUser);

    struct Case {
        int peakType;
        bool withUserSettings;
        double expectedRT;
    };
    const double method = component->MethodSettings().ExpectedRT();
    const Case cases[] = {
        {kPeakTypeMethod, true, method},
        {kPeakTypeUser, true, method + 0.125},
        // A peak type without settings of its own falls back on the method settings.
        {kPeakTypeManual, true, method},
        {kPeakTypeUser, false, method},
    };
    for (const Case& c : cases) {
        Result()->PeakType(c.peakType);
        // Each case sets both the peak type and the user settings, so none depends on the one
        // before. The manual case keeps the user settings in place, to show that they are not
        // taken for another type.
        Result()->Component(c.withUserSettings ? &user : nullptr, kPeakTypeUser);
        const CComponentIO* s = CPeakInfoSubject::CurrentSettings(doc.get());
        ASSERT_NE(s, nullptr);
        EXPECT_DOUBLE_EQ(s->ExpectedRT(), c.expectedRT) << c.peakType << " " << c.withUserSettings;
        // The addresses show that CurrentSettings returns the document's own record, not a copy.
        // User settings come from the current row, and each other case from the method's at index
        // 0.
        EXPECT_EQ(s, c.peakType == kPeakTypeUser && c.withUserSettings ? component->GetComponent(1, row)
                                                                        : component->GetComponent(0, 0));
    }
}

TEST_F(PeakInfoSubjectTest, NothingWithoutADocumentOrComponent) {
    CPeakInfoSubject subject;
    subject.Set(nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(subject.Settings(), nullptr);
    EXPECT_EQ(subject.Rawfile(), nullptr);
    // The document exists but Load was not called, so it has no current component to take settings
    // from.
    subject.Set(doc.get(), nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(subject.Settings(), nullptr);
}

} // namespace
