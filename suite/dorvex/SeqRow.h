#pragma once
// One sequence row (a sample of the batch).

#include <QCborMap>
#include <QString>

namespace dorvex::io { class CborIn; }

class CSeqRow {
public:
    CSeqRow() = default;

    // Index of the row within its bracket, from 0 (result rows refer to it).
    int RowNumber() const { return m_nRowNumber; }
    void RowNumber(int n) { m_nRowNumber = n; }

    // eSampleType 0..7.
    int SampleType() const { return m_nSampleType; }
    void SampleType(int t) { m_nSampleType = t; }

    // Level name (calibration or QC).
    QString CalLevel() const { return m_strCalLevel; }
    void CalLevel(const QString& s) { m_strCalLevel = s; }

    // Raw file name without extension.
    QString RawFile() const { return m_strRawFile; }
    void RawFile(const QString& s) { m_strRawFile = s; }

    // Folder of the raw and result files (may end with a separator).
    QString Path() const { return m_strPath; }
    void Path(const QString& s) { m_strPath = s; }

    QString SampleName() const { return m_strSampleName; }
    void SampleName(const QString& s) { m_strSampleName = s; }
    QString SampleId() const { return m_strSampleId; }
    void SampleId(const QString& s) { m_strSampleId = s; }
    QString Comment() const { return m_strComment; }
    void Comment(const QString& s) { m_strComment = s; }

    QString Barcode() const { return m_strBarcode; }
    void Barcode(const QString& s) { m_strBarcode = s; }
    int BarcodeStatus() const { return m_nBarcodeStatus; }
    void BarcodeStatus(int v) { m_nBarcodeStatus = v; }

    // Calibration file name (may lack a folder, see the document's calibration-file path).
    QString CalibrationFile() const { return m_strCalibrationFile; }
    void CalibrationFile(const QString& s) { m_strCalibrationFile = s; }

    // 0.001 .. 1000
    double DilutionFactor() const { return m_dDilutionFactor; }
    void DilutionFactor(double v) { m_dDilutionFactor = v; }
    // 0 .. 10000
    double ISTDCorrectionAmount() const { return m_dISTDCorrectionAmount; }
    void ISTDCorrectionAmount(double v) { m_dISTDCorrectionAmount = v; }
    double InjectionVolume() const { return m_dInjectionVolume; }
    void InjectionVolume(double v) { m_dInjectionVolume = v; }
    QString Vial() const { return m_strVial; }
    void Vial(const QString& s) { m_strVial = s; }

    // The sample index the row carries (its position in the source sequence, -1 none).
    int SampleIndex() const { return m_nSampleIndex; }
    void SampleIndex(int v) { m_nSampleIndex = v; }

    // In the sequence written for a summary report: the name (without extension) of the
    // row's temporary result file, when it is not the raw file's name (two rows of one
    // raw file name in different folders). Empty everywhere else; stored only when set.
    QString ResultFile() const { return m_strResultFile; }
    void ResultFile(const QString& s) { m_strResultFile = s; }
    // The name of the row's result file: ResultFile, else the raw file's name.
    QString ResultFileName() const { return m_strResultFile.isEmpty() ? m_strRawFile : m_strResultFile; }

    QCborMap ToCbor() const;
    bool FromCbor(dorvex::io::CborIn& in);

    bool operator==(const CSeqRow& o) const = default;

private:
    int m_nRowNumber = 0;
    int m_nSampleType = 0;
    QString m_strCalLevel;
    QString m_strRawFile;
    QString m_strPath;
    QString m_strSampleName;
    QString m_strSampleId;
    QString m_strComment;
    QString m_strBarcode;
    int m_nBarcodeStatus = 0;
    QString m_strCalibrationFile;
    double m_dDilutionFactor = 1.0;
    double m_dISTDCorrectionAmount = 0.0;
    double m_dInjectionVolume = 0.0;
    QString m_strVial;
    int m_nSampleIndex = -1;
    QString m_strResultFile;
};
