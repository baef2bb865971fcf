#pragma once
// The windowing side of start-up: the single instance, the main frame, its menu and
// title, posted commands, and the program's dialogs registered with the prompt service.

#include <QObject>
#include <QPointer>
#include <memory>

#include "app/MainFrame.h"
#include "app/core/AppShell.h"

namespace merovan { class CSingleInstance; }

class CGuiShell : public QObject, public CAppShell {
    Q_OBJECT
public:
    CGuiShell();
    ~CGuiShell() override;

    bool ClaimSingleInstance(const QString& path) override;
    bool CreateMainFrame(CMerovanDoc* pDocument) override;
    void LoadMenu(CSecurityCheck* pSecurity) override;
    void MarkMainWindow() override;
    void PostCommand(unsigned nId) override;
    void DragAcceptFiles() override;
    void RefreshTitle() override;
    void BringToFront() override;
    void IdleUpdateCommandUI() override;
    void ReleasePanes() override;
    void ShowAboutBox(const QString& appName, const QString& productText) override;

    CMainFrame* MainFrame() const { return m_frame; }

private:
    std::unique_ptr<merovan::CSingleInstance> m_instance;
    QPointer<CMainFrame> m_frame;
};

// Registers the program's dialogs (data set, File Open, open error, page set-up) with
// the prompt service.
void RegisterAppDialogs();
// "Name (*.a)|*.a|Other|*.b||" -> "Name (*.a);;Other" (the patterns from the odd fields).
QString ConvertFileFilter(const QString& filter);
