#pragma once
// The data sample list file ("DSList.txt") that the sample and summary report job hands
// to a report template: where the raw data and the temporary result files lie, whether
// and under which name to save the report, whether to print it, who signed and who
// created it. UTF-8 without a byte-order mark, every line closed by CR LF.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

struct CDataSampleList {
    bool bSummary = false;
    QString strRawFilePath;      // raw data folder, no closing separator
    QString strResultFilePath;   // summary: the folder of the temporary result files
    QString strSaveAs;           // empty: the report is not saved
    bool bPrintFalse = false;    // saved only, not printed (a save-as code other than 0)
    QString strDataFile;         // sample: its result file; summary: the sequence file
    QStringList signatures;      // empty: the report is not signed
    QString strCreatedBy;

    // The file's bytes; empty with *error when a text holds a line break (the template
    // would read a different file than the one meant).
    QByteArray Encode(QString* error = nullptr) const;
    // Writes the file (replacing it); false with *error when it cannot be written.
    bool Write(const QString& strPath, QString* error = nullptr) const;
    // Reads a file written by Write; false with *error on a malformed file.
    bool Read(const QString& strPath, QString* error = nullptr);
    bool Parse(const QByteArray& bytes, QString* error = nullptr);
};

// One line per entry k of the second list: list2[k];list1[k];list3[k];list4[k] (the
// fourth field empty when the fourth list is shorter; a missing entry of the first or
// the third list is empty too). Each field escaped as suite/morlen/ListFields.h has it.
QStringList SignatureLines(const QStringList& list1, const QStringList& list2, const QStringList& list3,
                           const QStringList& list4);
// "user;full name;local date and time;" in the user's regional form, each field escaped.
QString CreatedByLine(const QString& strUser, const QString& strFullName, const QDateTime& when);
