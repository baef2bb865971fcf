#include "reports/core/ReportServices.h"

#include <atomic>

namespace {

// Answers for a process without an application object: the default printer.
class CNoApplicationReports final : public CReportServices {
public:
    QVariantMap GetPrinterSettings() const override { return QVariantMap(); }
    bool RunPageSetup(QVariantMap&) override { return true; }
};

std::atomic<CReportServices*> g_pRegistered{nullptr};

CReportServices& Fallback()
{
    static CNoApplicationReports s_none;
    return s_none;
}

}  // namespace

CReportServices& ReportServices()
{
    CReportServices* p = g_pRegistered.load(std::memory_order_acquire);
    return p ? *p : Fallback();
}

CReportServices* RegisterReportServices(CReportServices* pServices)
{
    return g_pRegistered.exchange(pServices, std::memory_order_acq_rel);
}
