#pragma once
// The document as the suite's save functions (KWFileDialog) see it.

#include <QFileInfo>

#include "document/MerovanDoc.h"
#include "resources/StringTable.h"
#include "suite/tesmar/core/FileDialogs.h"

// The document as the suite's save functions see it.
class CDocSaveTarget final : public CSaveTarget {
public:
    // strProposal: the name the Save As dialog proposes instead of the document's own.
    explicit CDocSaveTarget(CMerovanDoc& doc, const QString& strProposal = QString())
        : m_doc(doc), m_strProposal(strProposal) {}
    QString GetPathName() const override { return m_doc.GetPathName(); }
    void SetPathName(const QString& strPath) override { m_doc.SetPathName(strPath); }
    bool OnSaveDocument(const QString& strPath) override { return m_doc.OnSaveDocument(strPath); }
    QString GetLastSaveError() const override { return m_doc.GetLastSaveError(); }
    // A document built from a sequence or a result file proposes its own name with the
    // document's extension, in its folder.
    QString GetSaveAsProposal() const override {
        if (!m_strProposal.isEmpty())
            return m_strProposal;
        const QString from = !m_doc.GetPathName().isEmpty() ? m_doc.GetPathName() : m_doc.GetCurrentFilePath();
        if (from.isEmpty() || from == QLatin1String("Uninitialized"))
            return QString();
        return QFileInfo(from).completeBaseName() + LoadStringResPart(10000, 4);
    }
    QString GetSaveAsFolder() const override {
        const QString from = !m_doc.GetPathName().isEmpty() ? m_doc.GetPathName() : m_doc.GetCurrentFilePath();
        if (from.isEmpty() || from == QLatin1String("Uninitialized"))
            return m_doc.GetDataPath();
        return QFileInfo(from).absolutePath();
    }

private:
    CMerovanDoc& m_doc;
    QString m_strProposal;
};

