#pragma once
// The review benchmark's batch on disk: 96 samples x 20 components, one mzML file of
// 3,000 full scans per sample, a processing method and a sequence of two brackets in
// bracket mode (8 opening standards, 4 QCs and 32 unknowns; 8 standards both brackets
// hold; 4 QCs, 32 unknowns and 8 closing standards). Components C00 and C01 are
// internal standards, C02..C19 targets on 8 calibration levels, each referring to one
// of them.

#include <QString>

namespace reviewbench {

inline constexpr int kSamples = 96;
inline constexpr int kComponents = 20;
inline constexpr int kScans = 3000;

// The folder holds Review.SLD, Review.PMD and the raw files; written when Review.SLD is
// not there yet. False with *error on failure.
bool EnsureReviewBatch(const QString& folder, QString* error);

QString SequencePath(const QString& folder);
QString MethodPath(const QString& folder);

} // namespace reviewbench
