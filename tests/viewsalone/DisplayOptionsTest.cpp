// The chromatogram view on the demo batch with no application object in the process:
// the display options it shows and keeps are those of the registered view services.
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "document/MerovanDoc.h"
#include "platform/Profile.h"
#include "resources/Hints.h"
#include "suite/grolix/ChroDisplay.h"
#include "suite/grolix/DisplaySet.h"
#include "tests/support/DemoDocument.h"
#include "tests/support/QtEnvironment.h"
#include "views/TalloChroSpecView.h"
#include "views/core/ViewServices.h"

namespace {

class StandInViews : public CViewServices {
public:
    ChroDisplayOptions& GetChroDisplayOptions() override { return chro; }
    SpecDisplayOptions& GetSpecDisplayOptions() override { return spec; }
    bool AreChroDisplayOptionsStored() const override { return stored; }
    void StoreChroDisplayOptions() override {
        stored = true;
        ++stores;
    }

    ChroDisplayOptions chro;
    SpecDisplayOptions spec;
    bool stored = false;
    int stores = 0;
};

TEST(ViewWithoutApplication, TheChromatogramViewShowsStoredOptionsAndStoresItsOwnOtherwise) {
    QTemporaryDir profile, demo;
    platform::SetProfileRoot(profile.path());
    CMerovanDoc doc;
    doc.OnNewDocument();
    QString error;
    ASSERT_TRUE(testsupport::LoadDemoBatch(doc, demo.path(), &error)) << error.toStdString();
    for (const bool stored : {true, false}) {
        SCOPED_TRACE(stored ? "stored" : "not stored");
        StandInViews services;
        services.stored = stored;
        // 42.5 serves as a marker: the view shows it only if it took the options from the
        // services, and the second pass relies on the plot's own threshold being some other value.
        services.chro.m_dLabelThreshold = 42.5;
        CViewServices* previous = RegisterViewServices(&services);
        {
            CTalloChroSpecView view(&doc);
            view.resize(900, 500);
            view.show();
            view.OnUpdate(nullptr, kHintDataChanged, nullptr);
            ChroDisplayOptions shown;
            view.DisplaySet()->Chro().GetDisplayOptions(shown);
            if (stored) {
                EXPECT_EQ(shown.m_dLabelThreshold, 42.5);
                EXPECT_EQ(services.stores, 0);
            } else {
                // The plot's own options became the run's, and were stored once.
                EXPECT_NE(shown.m_dLabelThreshold, 42.5);
                EXPECT_EQ(services.chro.m_dLabelThreshold, shown.m_dLabelThreshold);
                EXPECT_EQ(services.stores, 1);
            }
        }
        RegisterViewServices(previous);
    }
    platform::SetProfileRoot(QString());
}

} // namespace

static ::testing::Environment* const s_qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new testsupport::QtEnvironment("test_viewsalone"));
