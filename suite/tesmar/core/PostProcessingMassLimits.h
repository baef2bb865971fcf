#pragma once
// The suite's mass limits of post-processing: the lowest and highest mass a mass entry
// (ranges, target-spectrum and qualifier masses) may take. Read once at construction from
// "Suite Settings\Post Processing" ("Minimum Mass", "Maximum Mass"; the user's settings,
// then the machine's); a missing, negative, non-finite or crossed pair gives the defaults.

class CPostProcessingMassLimits {
public:
    static constexpr double kDefaultMinMass = 1.0;
    static constexpr double kDefaultMaxMass = 10000.0;

    CPostProcessingMassLimits();

    double GetMinMassLimit() const { return m_dMinMass; }
    double GetMaxMassLimit() const { return m_dMaxMass; }

private:
    double m_dMinMass = kDefaultMinMass;
    double m_dMaxMass = kDefaultMaxMass;
};
