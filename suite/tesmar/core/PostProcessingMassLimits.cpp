/*
 * Reads the two limits as one pair, from the user's key first and then from the machine's.
 */
#include "suite/tesmar/core/PostProcessingMassLimits.h"

#include "suite/setlan/Setlan.h"

#include <cmath>

namespace {
bool ReadLimits(HKEY root, double& lo, double& hi)
{
    const CFRegKey key(root, QStringLiteral("%1\\Post Processing").arg(QLatin1String(kSuiteSettingsKey)));
    double a = 0.0, b = 0.0;
    if (!key.ReadDouble(QStringLiteral("Minimum Mass"), a) || !key.ReadDouble(QStringLiteral("Maximum Mass"), b))
        return false;
    if (!std::isfinite(a) || !std::isfinite(b) || a < 0.0 || b <= a)
        return false;
    // Written only when both values pass, so a failed read keeps the defaults and limits from two
    // keys are not mixed.
    lo = a;
    hi = b;
    return true;
}
} // namespace

CPostProcessingMassLimits::CPostProcessingMassLimits()
{
    if (!ReadLimits(HKEY_CURRENT_USER, m_dMinMass, m_dMaxMass))
        ReadLimits(HKEY_LOCAL_MACHINE, m_dMinMass, m_dMaxMass);
}
