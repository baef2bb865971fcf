#pragma once
// The template driver of the sample and summary reports. A template (".mrt", see
// ReportTemplate.h) is opened, its start-up steps run, and CreateDataDoc hands it the
// data sample list file: the driver reads the list and the files it names, fills the
// template and saves and / or prints the report as the list says.
//
// The calls keep the order the report job makes them in (Initialize, OpenTemplate,
// RunMacro x2, CreateDataDoc, RunMacro x2, Cleanup); the driver is virtual so that
// tests can record them.

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>

#include "suite/tivrak/ReportTemplate.h"

class CGRD_WordDriver {
public:
    CGRD_WordDriver();
    virtual ~CGRD_WordDriver();
    CGRD_WordDriver(const CGRD_WordDriver&) = delete;
    CGRD_WordDriver& operator=(const CGRD_WordDriver&) = delete;

    // Non-zero when reports can be made (a page renderer is available).
    virtual int Initialize();
    // Reads the template; non-zero when it was read. strMacro names the start-up step.
    virtual int OpenTemplate(QString strTemplate, QString strMacro);
    // The template's steps: "AutomaticallyCloseDataDoc", "PrintWhenResolvingData",
    // "CloseDSLDoc", "CloseTemplate".
    virtual int RunMacro(QString strMacro);
    // Reads the list file, makes the report, saves and prints it; non-zero on success.
    virtual int CreateDataDoc(QString strListFile);
    virtual int Cleanup();

    // What went wrong last (a template error names its file and line); empty when none.
    QString LastError() const { return m_strError; }
    // The files the last CreateDataDoc saved and whether it printed.
    QStringList SavedFiles() const { return m_saved; }
    bool Printed() const { return m_bPrinted; }
    // The shared printer settings printed reports use (empty: the default printer).
    void SetPrinterSettings(const QVariantMap& settings) { m_printerSettings = settings; }
    // Where the templates' chromatograms and curves come from (none: they are left out).
    void SetPlotSource(CTemplatePlotSource source) { m_plots = std::move(source); }

protected:
    QString m_strError;

private:
    std::unique_ptr<CReportTemplate> m_pTemplate;
    bool m_bCloseDataDoc = false;
    bool m_bPrintWhenResolving = false;
    QStringList m_saved;
    bool m_bPrinted = false;
    QVariantMap m_printerSettings;
    CTemplatePlotSource m_plots;
};
