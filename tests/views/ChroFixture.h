#pragma once
// The chromatogram view on the demo batch (written once per test process), offscreen
// through the real widget: bracket 0 in use, its first sample and first component
// current.

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "app/core/MerovanApp.h"
#include "document/MerovanDoc.h"
#include "platform/Commands.h"
#include "platform/Profile.h"
#include "resources/Hints.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/TalloInfo.h"
#include "suite/dorvex/TalloResults.h"
#include "tests/support/DemoDocument.h"
#include "views/TalloChroSpecView.h"

class ChroFixture : public ::testing::Test {
public:
    ChroFixture() {
        platform::SetProfileRoot(m_profile.path());
        doc = std::make_unique<CMerovanDoc>(&theApp);
        doc->OnNewDocument();
    }
    ~ChroFixture() override {
        view.reset();
        doc.reset();
        platform::SetProfileRoot(QString());
    }
    static QString DemoFolder() {
        static QTemporaryDir folder;
        return folder.path();
    }
    void Load() {
        QString error;
        ASSERT_TRUE(testsupport::LoadDemoBatch(*doc, DemoFolder(), &error)) << error.toStdString();
    }
    void MakeView() {
        view = std::make_unique<CTalloChroSpecView>(doc.get());
        view->resize(900, 500);
        view->show();
        view->OnUpdate(nullptr, kHintDataChanged, nullptr);
    }
    CTalloInfo& Info() { return doc->GetTalloFile()->GetTalloInfo(); }
    CTalloResultsRow* Result() {
        CTalloComponent* c = doc->GetCurrentComponent();
        return c ? c->GetTalloResultsRow(doc->GetCurrentSampleIndex()) : nullptr;
    }
    bool Enabled(unsigned id) {
        platform::CmdUI ui(id);
        view->OnUpdateCommand(id, ui);
        return ui.IsEnabled();
    }

    QTemporaryDir m_profile;
    std::unique_ptr<CMerovanDoc> doc;
    std::unique_ptr<CTalloChroSpecView> view;
};
