/*
 * Sends the three values as presets and takes the answers back after OK. Each answer is checked by
 * itself, so a bad one keeps its preset without holding back the other two.
 */
#include "suite/tesmar/core/MassesOptions.h"

#include <cmath>

#include "platform/PromptService.h"

int CMassesOptions::DoModal() {
    platform::DialogRequest req;
    req.id = QString::fromLatin1(tesmar::kDlgMassesOptions);
    req.in.insert(QStringLiteral("tolerance"), m_dMassTolerance);
    req.in.insert(QStringLiteral("unit"), m_nToleranceUnit);
    req.in.insert(QStringLiteral("precision"), m_nMassPrecision);
    const int nResult = platform::Prompts().RunDialog(req);
    if (nResult != platform::IDOK)
        return nResult;

    bool bOk = false;
    // The preset is also the default for a missing key, so an absent field changes nothing. An
    // answer that does not convert to a number clears bOk.
    const double dTolerance = req.out.value(QStringLiteral("tolerance"), m_dMassTolerance).toDouble(&bOk);
    if (bOk && std::isfinite(dTolerance) && dTolerance >= 0.0 && dTolerance <= tesmar::kMaxMassTolerance)
        m_dMassTolerance = dTolerance;
    const int nUnit = req.out.value(QStringLiteral("unit"), m_nToleranceUnit).toInt(&bOk);
    if (bOk && (nUnit == 0 || nUnit == 1))
        m_nToleranceUnit = nUnit;
    const int nPrecision = req.out.value(QStringLiteral("precision"), m_nMassPrecision).toInt(&bOk);
    if (bOk && nPrecision >= tesmar::kMinMassPrecision && nPrecision <= tesmar::kMaxMassPrecision)
        m_nMassPrecision = nPrecision;
    return nResult;
}
