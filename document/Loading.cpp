// The document's loaders: its own quantitation document (.KVR), a sequence whose rows
// name raw and result files (.SLD), and a single result file (.RST); and the step that
// ends every successful open.
//
// Every loader builds the new brackets in a quantitation document of their own while
// the document's old one stays whole; only an open that read everything swaps the new
// one in. The replaced document is freed after the panes were rebuilt (the release is
// posted behind the rebuild), since until then the views may still paint from it.

#include "document/MerovanDoc.h"

#include <QCborValue>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "compliance/AuditTrail.h"
#include "document/ComponentRegistry.h"
#include "document/LoadingSupport.h"
#include "document/NoticeDialogs.h"
#include "platform/Profile.h"
#include "platform/Progress.h"
#include "platform/Feedback.h"
#include "platform/PromptService.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"
#include "suite/dorvex/ComponentIO.h"
#include "suite/dorvex/CaliCurve.h"
#include "suite/dorvex/KVRFile.h"
#include "suite/dorvex/Level.h"
#include "suite/dorvex/Peak.h"
#include "suite/dorvex/PeakHeight.h"
#include "suite/dorvex/RsltFile.h"
#include "suite/dorvex/Sequence.h"
#include "suite/dorvex/TalloFile.h"
#include "suite/dorvex/raw/Rawfile.h"

using loading::NotAFileNameText;
using loading::RawFileExists;

namespace {

const QString kOptions = QStringLiteral("Options");

QString Arg(QString text, const QString& value) {
    return text.replace(QStringLiteral("%s"), value);
}

void Message(const QString& text) {
    platform::MessageBox(text);
}

// A file the open needs is missing or unusable: the default beep, then the message.
void BeepMessage(const QString& text) {
    platform::MessageBeep();
    platform::MessageBox(text);
}

// The result file's find candidates and qualifier ions of a component become the
// method peak's of its result row.
void CopyCandidatesAndIonsOfRow(CRsltFile& rst, const QString& name, CTalloResultsRow* pRow) {
    for (int k = 0; k < kNumFindCandidates; ++k)
        if (const CFindCandidate* fc = rst.GetFindCandidate(name, k)) {
            const CFindCandidate copy(*fc);
            pRow->AddFindCandidate(kPeakTypeMethod, k, &copy);
        }
    for (int k = 0; k < kNumQualifierIons; ++k)
        if (const CQualifierIon* qi = rst.GetQualifierIon(name, k)) {
            const CQualifierIon copy(*qi);
            pRow->AddQualifierIon(kPeakTypeMethod, k, &copy);
        }
}

// The same for every component's result row of sample row r.
void CopyCandidatesAndIons(CRsltFile& rst, CTalloFile& file, int r) {
    for (int c = 0; c < file.NumComponents(); ++c) {
        CTalloComponent* pComp = file.GetComponentAt(c);
        if (CTalloResultsRow* pRow = pComp->GetTalloResultsRow(r))
            CopyCandidatesAndIonsOfRow(rst, pComp->Name(), pRow);
    }
}

} // namespace

// ---------------------------------------------------------------------------------
// Paths

QString CMerovanDoc::JoinRowPath(const QString& strFolder, const QString& strName, const QString& strExtension) {
    QString folder = strFolder;
    folder.replace(u'\\', u'/');
    if (folder.endsWith(u'/') && folder.size() > 1)
        folder.chop(1);
    const QString name = strName + strExtension;
    if (folder.isEmpty())
        return name;
    if (folder == QLatin1String("/"))
        return folder + name;
    return folder + u'/' + name;
}

bool CMerovanDoc::IsPlainFileName(const QString& strName) {
    return !strName.contains(u'/') && !strName.contains(u'\\') && strName != QLatin1String("..")
           && strName != QLatin1String(".");
}

// ---------------------------------------------------------------------------------
// Building aside and swapping

CMerovanDoc::CSelection CMerovanDoc::BeginBuildAside(CKVRFile* pNew) {
    CSelection old;
    old.pKVRFile = m_pKVRFile;
    old.pTalloFile = m_pTalloFile;
    old.pCurrentComponent = m_pCurrentComponent;
    old.pCurrentPeak = m_pCurrentPeak;
    old.pComponentIO = m_pComponentIO;
    old.pRawfile = m_pRawfile;
    old.strCurrentComponent = m_strCurrentComponent;
    old.nMassPrecision = m_nMassPrecision;
    old.dMassTolerance = m_dMassTolerance;
    old.nToleranceUnit = m_nToleranceUnit;
    old.scanFilters = m_scanFilters;
    old.rawFileProblems = m_rawFileProblems;
    old.rawFileProblemReported = m_rawFileProblemReported;
    // The raw files found unreadable belong to the new document from here on.
    m_rawFileProblems.clear();
    m_rawFileProblemReported.clear();
    // The loader's operations work on the document's bracket in use: point them at the
    // new document; the old one is not touched.
    m_pKVRFile = pNew;
    m_pTalloFile = nullptr;
    m_pCurrentComponent = nullptr;
    m_pCurrentPeak = nullptr;
    m_pComponentIO = nullptr;
    m_pRawfile = nullptr;
    return old;
}

void CMerovanDoc::AbandonBuildAside(const CSelection& old) {
    CKVRFile* pNew = m_pKVRFile;
    if (m_pComponentIO != old.pComponentIO)
        delete m_pComponentIO;
    if (m_pRawfile != old.pRawfile)
        delete m_pRawfile;
    m_pKVRFile = old.pKVRFile;
    m_pTalloFile = old.pTalloFile;
    m_pCurrentComponent = old.pCurrentComponent;
    m_pCurrentPeak = old.pCurrentPeak;
    m_pComponentIO = old.pComponentIO;
    m_pRawfile = old.pRawfile;
    m_strCurrentComponent = old.strCurrentComponent;
    m_nMassPrecision = old.nMassPrecision;
    m_dMassTolerance = old.dMassTolerance;
    m_nToleranceUnit = old.nToleranceUnit;
    m_scanFilters = old.scanFilters;
    m_rawFileProblems = old.rawFileProblems;
    m_rawFileProblemReported = old.rawFileProblemReported;
    if (pNew && pNew != old.pKVRFile) {
        pNew->ClearSaveFlag();
        delete pNew;
    }
}

void CMerovanDoc::FinishBuildAside(const CSelection& old) {
    // The old document was only read here: it must not write itself back when freed.
    CReplaced replaced;
    if (old.pKVRFile && old.pKVRFile != m_pKVRFile) {
        old.pKVRFile->ClearSaveFlag();
        replaced.pKVRFile = old.pKVRFile;
    }
    if (old.pComponentIO && old.pComponentIO != m_pComponentIO)
        replaced.pComponentIO = old.pComponentIO;
    if (old.pRawfile && old.pRawfile != m_pRawfile)
        replaced.pRawfile = old.pRawfile;
    if (replaced.pKVRFile || replaced.pComponentIO || replaced.pRawfile)
        m_replaced.push_back(replaced);
    // Whatever the open found, it stands for the new document now.
    delete m_pCaliCurve;
    m_pCaliCurve = nullptr;
    // Changes the user chose not to save go with the document they belonged to.
    DropUnsavedWork();
}

void CMerovanDoc::ReleaseReplacedDocument() {
    for (CReplaced& r : m_replaced) {
        delete r.pKVRFile;
        delete r.pComponentIO;
        delete r.pRawfile;
    }
    m_replaced.clear();
}

// ---------------------------------------------------------------------------------
// The quantitation document

bool CMerovanDoc::OpenKVRFile(const QString& strPath, bool bAskSave) {
    // 1. The save question (the dispatch asks it itself before it calls here).
    if (bAskSave && !QuerySaveModified())
        return false;

    // 2. The file.
    m_bLoaded = false;
    auto* pNew = new CKVRFile(strPath, 0);
    QString failure;
    if (pNew->IsError()) {
        // 3. Unreadable: the document keeps everything it had.
        failure = pNew->GetErrorMessage();
    } else if (pNew->NumBrackets() == 0 || !pNew->CurrentBracket()) {
        failure = QStringLiteral("The file holds no bracket in use.");
    } else {
        // 4. Every bracket's processing method comes from its first row's result file.
        for (int b = 0; b < pNew->NumBrackets() && failure.isEmpty(); ++b) {
            CBracket* pBracket = pNew->Bracket(b);
            CTalloFile* pFile = pBracket->GetTalloFile();
            const CSeqRow* pRow = pFile->SeqRow(0);
            if (!pRow) {
                failure = QStringLiteral("Bracket %1 has no samples.").arg(b + 1);
                break;
            }
            const QString rstPath = JoinRowPath(pRow->Path(), pRow->RawFile(), QStringLiteral(".RST"));
            CRsltFile rst(rstPath, 1);
            if (!IsPlainFileName(pRow->RawFile()))
                failure = NotAFileNameText(pRow->RawFile());
            else if (rst.IsError())
                failure = QStringLiteral("The result file %1 of bracket %2 cannot be read: %3")
                              .arg(rstPath).arg(b + 1).arg(rst.GetErrorMessage());
            else
                pBracket->ProcMethod(rst.GetProcMethod());
            rst.ClearSaveFlag();
            if (failure.isEmpty())
                PrepareInternalStandards(pFile);
        }
    }

    if (!failure.isEmpty()) {
        Message(Arg(LoadStringRes(10227), strPath) + QStringLiteral("\n") + failure);
        pNew->ClearSaveFlag();
        delete pNew;
        LogEvent(QStringLiteral("Open quantitation file"), QuoteString(strPath) + QStringLiteral(" (not opened)"),
                 QString(), QString());
        return false;
    }

    // 5. The swap: the new file's bracket in use becomes the document's.
    pNew->ClearSaveFlag();
    const CSelection old = BeginBuildAside(pNew);
    m_pTalloFile = pNew->CurrentBracket()->GetTalloFile();
    {
        QList<const CSeqRow*> rows;
        for (int b = 0; b < pNew->NumBrackets(); ++b) {
            const CTalloFile* pFile = pNew->Bracket(b)->GetTalloFile();
            for (int r = 0; r < pFile->NumSeqRows(); ++r)
                rows << pFile->SeqRow(r);
        }
        CheckRawFilesOfRows(rows);
    }
    FinishBuildAside(old);
    m_strCurrentFile = pNew->FileName();
    if (m_pDefaultComponent) {
        QString error;
        ReadComponentRegistryEntries(DefaultComponentKey(), *m_pDefaultComponent, &error);
    }
    CompleteOpen();
    m_bLoaded = true;

    // 6. The event, with the outcome in its detail.
    LogEvent(QStringLiteral("Open quantitation file"), QuoteString(strPath) + QStringLiteral(" (opened)"), QString(),
             QString());
    return m_bLoaded;
}

void CMerovanDoc::CompleteOpen() {
    SetModifiedFlag(false);
    // The saved current component of the bracket in use, with its mass settings.
    const QString name = m_pTalloFile ? m_pTalloFile->GetTalloInfo().ComponentName() : QString();
    if (!name.isEmpty()) {
        CTalloComponent* pComponent = GetComponent(name);
        SetCurrentComponent(pComponent, true);
        if (pComponent && m_pComponentIO) {
            m_nMassPrecision = m_pComponentIO->MassPrecision();
            m_dMassTolerance = m_pComponentIO->MassTolerance();
            m_nToleranceUnit = m_pComponentIO->ToleranceUnit();
        }
    }
    if (IsWarningEnabled(kWarnViewSampleType)) {
        CViewSampleTypeDlg dlg(*this);
        dlg.DoModal();
    }
    PostBuildViews();
    // Behind the rebuild: by then no pane shows the replaced document.
    PostToMainWindow(kIdReleaseReplacedDocument);
}

// ---------------------------------------------------------------------------------
// A sample's result rows

bool CMerovanDoc::BuildResultRows(CRsltFile* pFile, CTalloFile* pBracketFile, CSeqRow* pRow, int nRow,
                                  int nSampleType) {
    if (!pFile || !pBracketFile || !pRow)
        return false;
    const CProcMethod* pMethod = pFile->GetProcMethod();
    const bool bGroupMode = m_pKVRFile && m_pKVRFile->GetOptions().BracketMode() == kGroupMode;
    CBracket* pBracket = m_pKVRFile ? m_pKVRFile->CurrentBracket() : nullptr;
    // A sequence's loader builds each row of a new bracket once: the rows it builds are
    // new (but for a component named twice in one method), their candidates and ions
    // are copied here, and the settings they share were compared on the reader's thread.
    const CPrefetchedResult* pAhead = m_pLoadAhead;
    std::vector<std::pair<QString, CTalloResultsRow*>> built;
    for (int c = 0; c < pMethod->NumComponents(); ++c) {
        const CComponentIO* pC = pMethod->GetComponent(c);
        const QString name = pC->ComponentName();
        // 1. A component the bracket does not know yet joins it. (The bracket holds its
        // components in the method's order as a rule: that place is looked at first.)
        CTalloComponent* pTC = pBracketFile->GetComponentAt(c);
        if (!pTC || pTC->Name() != name)
            pTC = pBracketFile->GetComponent(name);
        if (!pTC) {
            pBracketFile->AddOrReplaceComponent(pC);
            if (bGroupMode && pBracket)
                pBracket->AddOrReplaceComponent(pC);
            pTC = pBracketFile->GetComponent(name);
        }
        // 2. The result file's peak, or an empty placeholder.
        const CPeak* pStored = pFile->GetPeak(name);
        const bool bPlaceholder = pStored == nullptr;
        CPeak peak = pStored ? *pStored : CPeak();
        // 3, 4. The component's result row for the sample.
        if (!pTC)
            continue;
        LoadShare& shared = m_loadSettings[name];
        CTalloResultsRow* pR = nullptr;
        if (pAhead && (shared.pBuiltIn != pBracketFile || shared.nBuiltRow != nRow)) {
            pR = pTC->CreatePeakForNewRow(&peak, nSampleType, nRow);
        } else {
            pR = pTC->CreatePeak(&peak, nSampleType, nRow);
            std::erase_if(built, [&name](const auto& b) { return b.first == name; });
        }
        shared.pBuiltIn = pBracketFile;
        shared.nBuiltRow = nRow;
        // 5. Group mode: the method's levels.
        if (bGroupMode) {
            CComponentIO& m = pTC->MethodSettings();
            m.NumCalLevels(0);
            for (int l = 0; l < pC->NumCalLevels(); ++l)
                m.AddCalLevel(*pC->GetCalLevel(l));
            if (pBracket)
                pBracket->AddOrReplaceComponent(&m);
        }
        // 6, 7. The row's identity and settings.
        if (!pR)
            return false;
        if (pAhead)
            built.emplace_back(name, pR);
        // Read, not taken for writing: the method's record new rows share stays shared.
        const CComponentIO& settings = std::as_const(*pTC).MethodSettings();
        pR->RawfileName(pRow->RawFile());
        pR->LevelName(pRow->CalLevel());
        // Both are the result file's settings: one record, shared with the rows of
        // other samples whose result files carry the same settings (the sequence's first
        // file's, or those of the row built before).
        if (pAhead) {
            const QCborArray& records = pAhead->file.MethodComponentRecords();
            const QCborValue stored = c < records.size() ? records.at(c) : QCborValue();
            std::shared_ptr<CComponentIO> record;
            if (size_t(c) < pAhead->sameAsReference.size() && pAhead->sameAsReference[size_t(c)])
                record = pAhead->ReferenceRecord(c, name);
            if (!record && shared.record && !stored.isUndefined() && stored == shared.stored)
                record = shared.record;
            shared.record = record ? record : std::make_shared<CComponentIO>(*pC);
            shared.stored = stored;
        } else if (!shared.record || !(*shared.record == *pC)) {
            shared.record = std::make_shared<CComponentIO>(*pC);
        }
        pR->ShareComponent(shared.record, kPeakTypeMethod);
        pR->ShareComponent(shared.record, kPeakTypeUser);
        if (pMethod->UserSettingsFlag())
            pR->PeakType(kPeakTypeUser);
        const bool bISTD = settings.ComponentType() == kComponentISTD;
        pR->Units(bISTD ? settings.ISTDUnits() : settings.CalibrationUnits());
        pR->SampleName(pRow->SampleName());
        pR->SampleID(pRow->SampleId());
        // 8. The values start empty.
        pR->SpecifiedAmount(0.0);
        pR->CalculatedAmount(0.0);
        pR->AmountPercentDiff(0.0);
        pR->ExpectedResponse(0.0);
        pR->ResponseRatio(0.0);
        pR->Response(0.0);
        pR->ResponsePercentDiff(0.0);
        pR->PercentRSD(0.0);
        pR->RetentionTime(0.0);
        pR->SampleRowIndex(nRow);
        pR->PeakStatus(1);
        // 9. No peak: no peaks of any type.
        if (bPlaceholder) {
            for (int t = kPeakTypeMethod; t <= kPeakTypeManual; ++t)
                pR->Peak(nullptr, t);
            pR->PeakStatus(0);
            continue;
        }
        // 10.1 A peak integrated by hand arrives as a manual result.
        if ((peak.Flags() & kPeakDetectMask) == kPeakDetectManual) {
            pR->Peak(nullptr, kPeakTypeMethod);
            pR->Peak(nullptr, kPeakTypeUser);
            pR->Component(pC, kPeakTypeManual);
            pR->PeakType(kPeakTypeManual);
        }
        // 10.2, 10.3 The stored amount; response by the response setting.
        pR->CalculatedAmount(peak.Amount());
        const bool bHeight = pC->response_index() != kResponseArea;
        peak.Response(bHeight ? dorvex::ResponseHeight(peak) : peak.Area());
        peak.ISTDResponse(bHeight ? peak.ISTDHeight() : peak.ISTDArea());
        // 10.4
        pR->Response(peak.Response());
        pR->RetentionTime(peak.ApexRT());
        // 10.5 Peak status from the peak's state bits.
        const uint32_t f = peak.Flags();
        if (f & kPeakFlagResponseHigh)
            pR->PeakStatus(4);
        else if (f & kPeakFlagResponseLow)
            pR->PeakStatus(5);
        if (f & kPeakFlagQCFailed)
            pR->PeakStatus(2);
        // A detected peak that failed a threshold of its settings (minimum S/N, height
        // or area) was below threshold when saved: not a peak found.
        if (pR->PeakType() != kPeakTypeManual && peak.DetectThreshold() != 0)
            pR->PeakStatus(kPeakBelowThreshold);
        // The peak in use when the file was saved: a file saved on user settings holds
        // the user-settings peak, the one the row now shows (under the method's type
        // the row would show no peak while its status says found).
        pR->Peak(&peak, pR->PeakType());
        // 10.6 An internal standard: its own amount, no ratio.
        if (bISTD) {
            pR->ISTDResponse(0.0);
            pR->SpecifiedAmount(settings.ISTDAmount());
            pR->AmountPercentDiff(0.0);
            pR->ResponseRatio(0.0);
            continue;
        }
        // 10.7 The ratio to the internal standard.
        pR->ISTDResponse(peak.ISTDResponse());
        pR->ResponseRatio(peak.ISTDResponse() == 0.0 ? 0.0 : peak.Response() / peak.ISTDResponse());
        // 10.8 The level's amount.
        const int nType = pRow->SampleType();
        if (nType == kSampleQC) {
            const int l = FindLevelIndex(&settings, pRow->CalLevel(), true);
            if (l >= 0) {
                pR->SpecifiedAmount(settings.GetQCLevel(l)->BaseAmount());
                CalcLevelPercentRSD(pTC, kResultsQC, pRow->CalLevel());
            }
        } else {
            const int l = FindLevelIndex(&settings, pRow->CalLevel(), false);
            if (l >= 0) {
                pR->SpecifiedAmount(settings.GetCalLevel(l)->BaseAmount());
                CalcLevelPercentRSD(pTC, kResultsStandard, pRow->CalLevel());
            }
        }
        // 10.9 The differences against the method's curve. A specified amount or an
        // expected response of 0 gives no difference (never an infinite one).
        std::unique_ptr<CCaliCurve> curve;
        if (nType != kSampleUnknown && nType != kSampleBlank)
            curve.reset(settings.BuildCaliCurve());
        if (!curve) {
            pR->AmountPercentDiff(0.0);
            pR->ExpectedResponse(0.0);
            pR->ResponsePercentDiff(0.0);
            continue;
        }
        const double specified = pR->SpecifiedAmount();
        const double calculated = pR->CalculatedAmount();
        pR->AmountPercentDiff(specified == 0.0 || IsNoValue(calculated) ? kNoValue
                                                                         : (calculated - specified) / specified * 100.0);
        const double expected = curve->ResponseAt(specified);
        pR->ExpectedResponse(expected);
        pR->ResponsePercentDiff(expected == 0.0 || !std::isfinite(expected)
                                    ? kNoValue
                                    : (pR->Response() - expected) / expected * 100.0);
    }
    for (const auto& [name, pBuilt] : built)
        CopyCandidatesAndIonsOfRow(*pFile, name, pBuilt);
    return true;
}

// ---------------------------------------------------------------------------------
// A result file

bool CMerovanDoc::OpenResultFile(const QString& strPath) {
    m_bLoaded = false;
    // 1. The result file must hold quantitation results.
    CRsltFile rst(strPath, 1);
    rst.ClearSaveFlag();
    if (rst.IsError() || !rst.HasQuantitation()) {
        QString text = QStringLiteral("Result file %1 does not contain any Quantitation results.\r\nYou must reprocess "
                                      "this data, this time selecting the Tallo processing option.")
                           .arg(strPath);
        if (rst.IsError())
            text += QStringLiteral("\r\n") + rst.GetErrorMessage();
        BeepMessage(text);
        return false;
    }
    // 2. Its raw file.
    CSeqRow row = *rst.GetSeqRow();
    if (!LocateRawFile(&row, strPath))
        return false;

    // 3. The result-file bracket, built aside.
    auto* pNew = new CKVRFile;
    const CSelection old = BeginBuildAside(pNew);
    CheckRawFilesOfRows({&row});
    pNew->SetBracketForRst();
    pNew->SetBracketNumInUse(0);
    m_pTalloFile = pNew->Bracket(0)->GetTalloFile();
    m_pTalloFile->RemoveAll();
    // 4, 5. Its result rows, candidates and qualifier ions.
    BuildResultRows(&rst, m_pTalloFile, &row, 0, 0);
    CopyCandidatesAndIons(rst, *m_pTalloFile, 0);
    // 6. Its only row.
    CSeqRow only(row);
    only.SampleType(kSampleUnknown);
    only.RowNumber(0);
    m_pTalloFile->AddSeqRow(only);
    // 7.
    SortSampleList(false, false);
    ReindexSampleList(false, false);
    // 8. The method.
    pNew->CurrentBracket()->ProcMethod(rst.GetProcMethod());
    m_pTalloFile->SetOptions(rst.GetProcMethod()->GetOptions());
    // 9, 10. The first component.
    CTalloComponent* pFirst = m_pTalloFile->GetFirstComponent();
    if (!pFirst) {
        AbandonBuildAside(old);
        Message(QStringLiteral("No components defined for current result file. Cannot continue."));
        return false;
    }
    if (!GetCurrentComponent())
        SetCurrentComponent(pFirst, true);
    // 11.
    PrepareInternalStandards(m_pTalloFile);
    CopyComponentsToBracket(0, QString());
    FinishBuildAside(old);
    m_bLoaded = true;
    // 12.
    LogEvent(QStringLiteral("Open results file"), QuoteString(strPath), QString(), QString());
    return true;
}

bool CMerovanDoc::LocateRawFile(CSeqRow* pRow, const QString& strResultPath) {
    if (!pRow)
        return false;
    if (!IsPlainFileName(pRow->RawFile())) {
        Message(NotAFileNameText(pRow->RawFile()));
        return false;
    }
    // 1. Beside the result file.
    const QString rstFolder = QFileInfo(strResultPath).absolutePath() + u'/';
    if (RawFileExists(JoinRowPath(rstFolder, pRow->RawFile()))) {
        pRow->Path(rstFolder);
        return true;
    }
    // 2. In the row's own folder.
    const QString second = JoinRowPath(pRow->Path(), pRow->RawFile());
    if (RawFileExists(second))
        return true;
    // 3. The user shows where it is.
    BeepMessage(QStringLiteral("Cannot locate raw data file %1\r\nPlease use the following dialog box to locate it.")
                    .arg(second));
    for (;;) {
        QString chosen = pRow->RawFile();
        if (!BrowseForRawFile(&chosen)) {
            BeepMessage(QStringLiteral("Unable to locate raw data file %1").arg(second));
            return false;
        }
        CRawfile raw(chosen, 0);
        if (raw.IsError())
            continue;
        pRow->Path(QFileInfo(chosen).absolutePath());
        return true;
    }
}

bool CMerovanDoc::BrowseForRawFile(QString* pPath) {
    if (!pPath)
        return false;
    platform::DialogRequest req;
    req.id = QString::fromLatin1(kDlgLocateRawFile);
    req.caption = QStringLiteral("Locate Rawfile: ") + *pPath + QStringLiteral(".raw");
    req.in.insert(QStringLiteral("filter"), QStringLiteral("Raw Files (*.raw *.mzML) | *.raw *.mzML || "));
    req.in.insert(QStringLiteral("folder"), m_strDataPath);
    req.in.insert(QStringLiteral("flags"), 0x1004);
    req.in.insert(QStringLiteral("name"), *pPath);
    if (platform::Prompts().RunDialog(req) != platform::IDOK)
        return false;
    const QString path = req.out.value(QStringLiteral("path")).toString();
    if (path.isEmpty())
        return false;
    *pPath = path;
    m_strDataPath = QFileInfo(path).absolutePath() + u'/';
    platform::WriteProfileString(kOptions, QStringLiteral("DataPath"), m_strDataPath);
    return true;
}
