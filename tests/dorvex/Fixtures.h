/*
 * Builds filled records in memory and gives the tests small helpers to read, write and compare
 * files and doubles. MakeKVR joins the other builders: for each of two brackets it takes rows from
 * MakeRow, settings from MakeComponent, a peak from MakePeak and a method from MakeMethod. Values
 * such as 0.1 + 0.2 and 1.0 / 3.0 have no exact short decimal form, so lost precision shows after
 * a round trip. The builders share no state and return new objects, but tests look records up by
 * the names, numbers and slots set here, so changing one can break them.
 */
#pragma once
// Small populated records for the data-library tests.

#include "suite/dorvex/Dorvex.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace fixtures {

inline QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened gives an empty array, the same as an empty file, so a test that
    // needs the difference must check that the file exists.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A failed assertion returns from this helper only; the calling test goes on. Truncating
    // matters when damaged bytes, shorter than before, replace a good file.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The same double to the last bit (tells 0.0 from -0.0, and keeps NaN payloads apart).
inline bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Doubles that a text format would not keep exactly.
inline constexpr double kAwkward[] = {0.1 + 0.2, 1.0 / 3.0, 1e-300, 4.9e-324, -0.0, 123456789.123456789,
                                      std::numeric_limits<double>::max()};

inline CPeak MakePeak(double rt, double area)
{
    CPeak p;
    p.SetLeft(rt - 0.05, 10.0, 1.0);
    p.SetApex(rt, area / 7.0, 1.5);
    p.SetRight(rt + 0.07, 12.0, 2.0);
    // The top bit stands for a flag the library does not know, which must survive saving. The
    // detection choice is a number, not a flag, and is stored from bit 6 upwards.
    p.Flags(kPeakValid | kPeakResponseOK | 0x80000000u | (kDetectNearestRT << 6));
    p.Suitability(0x1FF);
    p.Area(area);
    p.Response(area);
    p.ISTDResponse(area / 3.0);
    p.Amount(1.0 / 3.0);
    p.KeyName(QStringLiteral("Caffeine"));
    p.SignalToNoise(-1.0);
    p.SetNoiseLevels(0.1 + 0.2, 1e-300);
    p.FillDirection(-3);
    return p;
}

inline CComponentIO MakeComponent(const QString& name, int type = 0)
{
    CComponentIO c;
    c.ComponentName(name);
    c.ComponentType(type);
    c.ExpectedRT(0.1 + 0.2);
    c.RTWindow(30.0);
    c.ISTDReference(QStringLiteral("IS-d3"));
    // The count is set first so that entries 0 and 1 exist when they are assigned; the second list
    // below follows the same order.
    c.NumMassRanges(2);
    c[0] = CMassRange(195.08, 195.12);
    c[1] = CMassRange(138.0, 138.0);
    c.NumMassRanges2(1);
    c.MassRanges2(0) = CMassRange(110.0, 111.0);
    c.ScanFilter(CFilter(QStringLiteral("MS1 + Full [100.00-1000.00]")));
    c.AddMIPair(CMIPair(195.1, 100.0));
    c.AddMIPair(CMIPair(138.0, 45.5));
    c.InsertIRCEntry(0, CIonRatioTest(138.0, 45.0, 20.0));
    c.SetNoiseRegion(1.0 / 3.0, 2.5);
    c.PestraEventList().Add(CPestraEvent(kPestraThreshold, 1.25, 8.0, 4.0));
    c.CalibrationUnits(QStringLiteral("ng/mL"));
    c.ISTDUnits(QStringLiteral("ng"));
    c.ISTDAmount(50.0);
    // For i = 2 this gives level "Cal 2" with amount 20, an area response of 4.1, a height
    // response of 2/3 and the file Std2.raw.
    for (int i = 1; i <= 3; ++i) {
        CLevel l(QStringLiteral("Cal %1").arg(i), i * 10.0);
        CReplicate r;
        r.Amount(i * 10.0);
        r.AreaResponse(i * 2.0 + 0.1);
        r.HeightResponse(i * 1.0 / 3.0);
        r.ResultFileName(QStringLiteral("C:\\data\\Std%1.raw").arg(i));
        l.AddReplicate(r);
        c.AddCalLevel(l);
    }
    CLevel qc(QStringLiteral("QC Low"), 15.0);
    qc.AllowedPercentDiff(20.0);
    c.AddQCLevel(qc);
    return c;
}

inline CSeqRow MakeRow(int n, int type, const QString& level = QString())
{
    CSeqRow r;
    r.RowNumber(n);
    r.SampleType(type);
    r.CalLevel(level);
    r.RawFile(QStringLiteral("Sample%1").arg(n));
    r.Path(QStringLiteral("C:\\data\\"));
    r.SampleName(QStringLiteral("Name %1").arg(n));
    r.SampleId(QStringLiteral("ID-%1").arg(n));
    r.DilutionFactor(1.0 / 3.0);
    return r;
}

inline CProcMethod MakeMethod()
{
    CProcMethod m;
    m.GetOptions().CalibrationMode(kExternalCalibration);
    m.GetPeakOptions().SetFlag(1);
    m.AddComponent(MakeComponent(QStringLiteral("Caffeine")));
    m.AddComponent(MakeComponent(QStringLiteral("IS-d3"), 1));
    m.UserSettingsFlag(1);
    CReport r;
    r.Name(QStringLiteral("C:\\templates\\sample.dot"));
    r.Standards(1);
    r.SaveAs(kSaveAsPDF);
    m.AddReport(r);
    CSummaryReport s;
    s.Name(QStringLiteral("summary.dot"));
    m.AddSummaryReport(s);
    return m;
}

// A document of two brackets with rows, components and results.
inline CKVRFile MakeKVR()
{
    CKVRFile k;
    k.GetHeader().WriteDesc(QStringLiteral("Demo batch \u00b5g"));
    k.GetHeader().WhoCreatedId(QStringLiteral("analyst1"));
    for (int b = 0; b < 2; ++b) {
        CBracket br;
        CTalloFile* t = br.GetTalloFile();
        t->AddSeqRow(MakeRow(0, 5, QStringLiteral("Cal 1")));
        t->AddSeqRow(MakeRow(1, 0));
        t->AddSeqRow(MakeRow(2, 2, QStringLiteral("QC Low")));
        const CComponentIO settings = MakeComponent(QStringLiteral("Caffeine"));
        CTalloComponent* c = t->AddOrReplaceComponent(&settings);
        CPeak p = MakePeak(2.5 + b, 1000.0 / 3.0);
        // Type and sample row repeat those of the sequence rows above: type 5 for row 0, type 0
        // for row 1. The second result row is made without a peak.
        c->CreatePeak(&p, 5, 0);
        c->CreatePeak(nullptr, 0, 1);
        CTalloResultsRow* row = c->GetTalloResultsRow(0);
        row->CalculatedAmount(kNoValue);
        row->AcquisitionDate(45000.0 + 1.0 / 3.0);
        CFindCandidate fc;
        fc.m_dMatch = 0.1 + 0.2;
        // Slot 1 is filled and slot 0 left empty, so a reader that closes the gap is noticed.
        row->AddFindCandidate(0, 1, &fc);
        CQualifierIon qi(p);
        row->AddQualifierIon(0, 4, &qi);
        row->Component(&c->MethodSettings(), kPeakTypeUser);
        c->AddAllSortDisplayItem({0, 1, 1, 0, 0});
        t->GetTalloInfo().SetDouble(CTalloInfo::kChroXStart, 0.1 + 0.2);
        t->GetTalloInfo().SetWord(CTalloInfo::kSummaryOptions, 0x20);
        t->GetTalloInfo().ComponentName(QStringLiteral("Caffeine"));
        t->GetResultColumns().ToggleState(1u << 16);
        CProcMethod m = MakeMethod();
        br.ProcMethod(&m);
        CComponentIO bc = MakeComponent(QStringLiteral("Caffeine"));
        br.AddOrReplaceComponent(&bc);
        // Bracket 0 gets the numbers 1, 2, 3 and bracket 1 gets 3, 4, 5, so sample 3 belongs to
        // both.
        for (int i = 0; i < 3; ++i)
            br.AppendBracketSample(CBracketSample(i + 1 + b * 2, i, 0));
        br.AppendSelectedSample(2);
        k.AppendBracket(br);
    }
    k.SetBracketNumInUse(1);
    return k;
}

}  // namespace fixtures
