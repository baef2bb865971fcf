/*
 * Keeps one process-wide pointer to the application object and answers AppServices() from it, or
 * from a built-in object while it is null. The pointer is not owned here: a registered object must
 * outlive its registration and any use of the reference handed out.
 */
#include "compliance/AppServices.h"

#include <atomic>

#include "suite/ambrel/Ambrel.h"

namespace {

// Answers for a process without an application object.
class CNoApplication final : public CAppServices {
public:
    QString GetComputerName() const override { return QString(); }
    QString GetUserName() const override { return QString(); }
    QString GetFullName() const override { return QString(); }
    QString GetAppTitle() const override { return QString(); }
    QString GetDataSetName() const override { return QString(); }
    QString GetAppKey() const override { return QStringLiteral("Merovan"); }
    // The session and the batches are real members, so callers can use them untested; the security
    // client below is null and must be tested.
    CAmbrel& GetComplianceSession() override { return m_session; }
    CSecurityCheck* GetSecurityClient() const override { return nullptr; }
    CDBHistoryArray* GetSheetHistory() override { return &m_sheetHistory; }
    CDBHistoryArray* GetReportHistory() override { return &m_reportHistory; }
    CDBEventArray* GetReportEvents() override { return &m_reportEvents; }
    CMerovanDoc* GetDocument() const override { return m_pDocument; }
    void SetDocument(CMerovanDoc* pDocument) override { m_pDocument = pDocument; }
    void PostToMainWindow(unsigned) override {}

private:
    CAmbrel m_session;
    CDBHistoryArray m_sheetHistory;
    CDBHistoryArray m_reportHistory;
    CDBEventArray m_reportEvents;
    CMerovanDoc* m_pDocument = nullptr;
};

std::atomic<CAppServices*> g_pRegistered{nullptr};

CAppServices& Fallback()
{
    // Built on the first call that finds no application; the language makes this initialization
    // thread-safe.
    static CNoApplication s_none;
    return s_none;
}

}  // namespace

CAppServices& AppServices()
{
    // Pairs with the exchange below: a thread that sees the pointer also sees what was written to
    // the object before it was registered.
    CAppServices* p = g_pRegistered.load(std::memory_order_acquire);
    return p ? *p : Fallback();
}

CAppServices* RegisterAppServices(CAppServices* pServices)
{
    return g_pRegistered.exchange(pServices, std::memory_order_acq_rel);
}
