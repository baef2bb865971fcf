/*
 * Hands out one process-wide view service through an atomic pointer; while that is null, callers
 * share a function-local static, built on first use, whose options live only in memory.
 */
#include "views/core/ViewServices.h"

#include <atomic>

namespace {

// Answers for a process without an application object: options of its own for the run.
class CNoApplicationViews final : public CViewServices {
public:
    ChroDisplayOptions& GetChroDisplayOptions() override { return m_chro; }
    SpecDisplayOptions& GetSpecDisplayOptions() override { return m_spec; }
    bool AreChroDisplayOptionsStored() const override { return m_bStored; }
    void StoreChroDisplayOptions() override { m_bStored = true; }

private:
    ChroDisplayOptions m_chro;
    SpecDisplayOptions m_spec;
    bool m_bStored = false;
};

std::atomic<CViewServices*> g_pRegistered{nullptr};

CViewServices& Fallback()
{
    static CNoApplicationViews s_none;
    return s_none;
}

}  // namespace

CViewServices& ViewServices()
{
    // Acquire pairs with the release in RegisterViewServices, so a thread that reads the new
    // pointer also sees what was written to the object before registration.
    CViewServices* p = g_pRegistered.load(std::memory_order_acquire);
    return p ? *p : Fallback();
}

CViewServices* RegisterViewServices(CViewServices* pServices)
{
    return g_pRegistered.exchange(pServices, std::memory_order_acq_rel);
}
