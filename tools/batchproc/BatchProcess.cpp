#include "tools/batchproc/BatchProcess.h"

#include "suite/bemrin/Bemrin.h"
#include "suite/dorvex/Dorvex.h"
#include "suite/dorvex/PeakHeight.h"

#include <QDir>

#include <map>

namespace batchproc {
namespace {

QString JoinFolder(QString folder, const QString& name)
{
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
}

// One bracket built like the document builds it: the method's components and options,
// the bracket's rows numbered from 0 (group mode: opening and closing standards become
// bracket standards).
void FillBracket(CTalloFile& file, const CProcMethod& method, const CSequence& sequence, int first, int last,
                 bool groupMode)
{
    file.SetOptions(method.GetOptions());
    for (int i = 0; i < method.NumComponents(); ++i)
        file.AddOrReplaceComponent(method.GetComponent(i));
    int number = 0;
    for (int i = first; i <= last; ++i) {
        const CSeqRow* src = sequence.SeqRow(i);
        if (!src)
            continue;
        CSeqRow row(*src);
        row.RowNumber(number++);
        if (groupMode && (row.SampleType() == kSampleStdBracketOpen || row.SampleType() == kSampleStdBracketClose))
            row.SampleType(kSampleStdBracket);
        file.AddSeqRow(row);
    }
}

// Internal standards first: the targets' ratios need their responses.
void CalibrateBracket(CTalloFile& file)
{
    COstrelQuantitation q(&file);
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < file.NumComponents(); ++i) {
            CTalloComponent* c = file.GetComponentAt(i);
            if ((c->ComponentType() == kComponentISTD) == (pass == 0))
                q.CalibrateThisComponent(c, 0, 0, nullptr);
        }
    }
    for (int r = 0; r < file.NumSeqRows(); ++r)
        q.QuantitateAllComponentsThisSample(file.SeqRow(r), 0);
    q.CalcPercentRSDsAllComponents();
}

}  // namespace

QString ResultPathOfRow(const QString& folder, const QString& rawName)
{
    return JoinFolder(folder, rawName + QStringLiteral(".RST"));
}

Outcome ProcessBatch(const CProcMethod& method, const CSequence& sequence, const Options& options)
{
    Outcome out;
    if (sequence.Rows() == 0) {
        out.error = QStringLiteral("the sequence has no samples");
        return out;
    }
    if (method.NumComponents() == 0) {
        out.error = QStringLiteral("the processing method has no components");
        return out;
    }
    CKVRFile kvr;
    const int brackets = kvr.CountBrackets(&sequence);
    const bool groupMode = sequence.GetOptions().BracketMode() == kGroupMode;

    // Sequence row -> (bracket, row within it) of its first bracket.
    std::map<int, std::pair<int, int>> home;
    for (int b = 0; b < brackets; ++b) {
        CTalloFile& file = *kvr.Bracket(b)->GetTalloFile();
        FillBracket(file, method, sequence, kvr.Start(b), kvr.End(b), groupMode);
        for (int r = 0; r < file.NumSeqRows(); ++r) {
            COstrelPeakDetection det;
            det.SetTallofile(&file);
            if (!det.DetectAllComponentsThisSample(file.SeqRow(r), 0, 0, 0, 0, 0)) {
                const QString name = det.GetErrorFilename();
                out.error = name.isEmpty()
                                ? QStringLiteral("sample %1 cannot be processed").arg(file.SeqRow(r)->RawFile())
                                : QStringLiteral("the raw file %1 cannot be read").arg(QDir::toNativeSeparators(name));
                ++out.samplesWithoutData;
                return out;
            }
            home.emplace(kvr.Start(b) + r, std::make_pair(b, r));
        }
        CalibrateBracket(file);
    }

    for (int i = 0; i < sequence.Rows(); ++i) {
        const CSeqRow* seqRow = sequence.SeqRow(i);
        const auto it = home.find(i);
        if (!seqRow || it == home.end() || seqRow->RawFile().isEmpty())
            continue;
        CTalloFile& file = *kvr.Bracket(it->second.first)->GetTalloFile();
        const int r = it->second.second;

        CRsltFile rst(ResultPathOfRow(seqRow->Path(), seqRow->RawFile()), 0);
        rst.HasQuantitation(1);
        rst.SetSeqRow(*seqRow);
        rst.SetProcMethod(method);
        for (int c = 0; c < method.NumComponents(); ++c) {
            const QString name = method.GetComponent(c)->ComponentName();
            CTalloComponent* comp = file.GetComponent(name);
            CTalloResultsRow* row = comp ? comp->GetTalloResultsRow(r) : nullptr;
            const CPeak* peak = row ? row->Peak(row->PeakType()) : nullptr;
            // A component that was not found, or whose best candidate failed a threshold,
            // has no peak in the result file.
            const bool found = peak && peak->IsValid() && row->PeakStatus() != kPeakNotFound
                               && row->PeakStatus() != kPeakBelowThreshold;
            ComponentResult cr;
            cr.sample = seqRow->SampleName();
            cr.component = name;
            cr.found = found;
            if (found) {
                cr.rt = peak->ApexRT();
                cr.start = peak->LeftRT();
                cr.end = peak->RightRT();
                cr.area = peak->Area();
                cr.height = dorvex::ResponseHeight(*peak);
                cr.signalToNoise = peak->SignalToNoise();
            }
            out.results.push_back(cr);
            if (!found)
                continue;
            rst.AddOrReplacePeak(name, *peak);
            for (int k = 0; k < kNumFindCandidates; ++k)
                if (const CFindCandidate* fc = row->GetFindCandidate(row->PeakType(), k))
                    rst.AddFindCandidate(name, k, *fc);
            for (int k = 0; k < kNumQualifierIons; ++k)
                if (const CQualifierIon* qi = row->GetQualifierIon(row->PeakType(), k))
                    rst.AddQualifierIon(name, k, *qi);
        }
        {
            CRawfile raw(JoinFolder(seqRow->Path(), seqRow->RawFile()), 0);
            if (!raw.IsError()) {
                CRawfileInfo info = raw.Info();
                if (options.fileTimeFromAcquisition && info.acquisitionDate.isValid())
                    info.fileModified = info.acquisitionDate;
                rst.SetRawfileInfo(info);
            }
        }
        rst.SetSaveFlag(1);
        const bool saved = rst.SaveToDisk();
        rst.ClearSaveFlag();
        if (!saved) {
            out.error = rst.GetErrorMessage();
            return out;
        }
        out.files << rst.FileName();
    }
    out.ok = true;
    return out;
}

}  // namespace batchproc
