#pragma once
// The demo batch (DemoBatch.h) made into the brackets of a document, the way a test
// needs it before the document's own loaders exist: one bracket per bracket of
// Demo.SLD with its rows, the components of Demo.PMD (method settings and bracket
// components), a result row per component and sample, detected, calibrated and
// quantitated by the real engine. Bracket 0 is in use, sample 0 current, the first
// component of the method current.

#include <QString>

class CMerovanDoc;

namespace testsupport {

// Writes the demo batch into folder (when Demo.SLD is not there yet) and loads it into
// the document, which must be the application's document (OnNewDocument called).
// False with *error on failure.
bool LoadDemoBatch(CMerovanDoc& doc, const QString& folder, QString* error = nullptr);

// The same for any sequence and processing method on disk (raw files where the
// sequence's rows name them).
bool LoadBatch(CMerovanDoc& doc, const QString& sequencePath, const QString& methodPath, QString* error = nullptr);

} // namespace testsupport
