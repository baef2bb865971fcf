// The display options dialog of a display set, run through the prompt service by id so
// that tests answer it. The request carries the options as named values.
#include "suite/grolix/DisplaySet.h"

#include "platform/PromptService.h"
#include "platform/gui/QtPrompts.h"
#include "suite/grolix/Color.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace grolix {

inline constexpr const char* kChroOptionsDialog = "ChroDisplayOptions";
inline constexpr const char* kSpecOptionsDialog = "SpecDisplayOptions";

namespace {

QVariantMap ToMap(const ChroLook& l, int normMode)
{
    return {{"labelTime", l.labelTime},   {"labelName", l.labelName},         {"labelArea", l.labelArea},
            {"labelHeight", l.labelHeight}, {"labelSN", l.labelSN},           {"labelBoxed", l.labelBoxed},
            {"labelThreshold", l.labelThreshold}, {"labelDecimals", l.labelDecimals},
            {"backColor", l.backColor},   {"traceColor", l.traceColor},       {"autoZero", l.autoZero},
            {"xAxisName", l.xAxisName},   {"yAxisName", l.yAxisName},         {"normMode", normMode}};
}

void FromMap(const QVariantMap& m, ChroLook& l, int& normMode)
{
    auto i = [&](const char* k, int& v) { if (m.contains(k)) v = m.value(k).toInt(); };
    auto u = [&](const char* k, quint32& v) { if (m.contains(k)) v = m.value(k).toUInt(); };
    i("labelTime", l.labelTime);
    i("labelName", l.labelName);
    i("labelArea", l.labelArea);
    i("labelHeight", l.labelHeight);
    i("labelSN", l.labelSN);
    i("labelBoxed", l.labelBoxed);
    if (m.contains("labelThreshold"))
        l.labelThreshold = std::max(0.0, m.value("labelThreshold").toDouble());
    i("labelDecimals", l.labelDecimals);
    l.labelDecimals = std::clamp(l.labelDecimals, 0, 6);
    u("backColor", l.backColor);
    u("traceColor", l.traceColor);
    i("autoZero", l.autoZero);
    if (m.contains("xAxisName"))
        l.xAxisName = m.value("xAxisName").toString();
    if (m.contains("yAxisName"))
        l.yAxisName = m.value("yAxisName").toString();
    i("normMode", normMode);
}

QVariantMap ToMap(const SpecLook& l, int normMode)
{
    return {{"labelMass", l.labelMass}, {"labelDecimals", l.labelDecimals}, {"labelCount", l.labelCount},
            {"backColor", l.backColor}, {"profileColor", l.profileColor},   {"xAxisName", l.xAxisName},
            {"yAxisName", l.yAxisName}, {"normMode", normMode}};
}

void FromMap(const QVariantMap& m, SpecLook& l, int& normMode)
{
    auto i = [&](const char* k, int& v) { if (m.contains(k)) v = m.value(k).toInt(); };
    i("labelMass", l.labelMass);
    i("labelDecimals", l.labelDecimals);
    l.labelDecimals = std::clamp(l.labelDecimals, 0, 6);
    i("labelCount", l.labelCount);
    if (m.contains("backColor"))
        l.backColor = m.value("backColor").toUInt();
    if (m.contains("profileColor"))
        l.profileColor = m.value("profileColor").toUInt();
    if (m.contains("xAxisName"))
        l.xAxisName = m.value("xAxisName").toString();
    if (m.contains("yAxisName"))
        l.yAxisName = m.value("yAxisName").toString();
    i("normMode", normMode);
}

// A colour button that keeps its colour word in a property.
QPushButton* ColorButton(QWidget* parent, quint32 color)
{
    auto* b = new QPushButton(parent);
    auto paint = [b](quint32 c) {
        b->setProperty("colorRef", c);
        b->setStyleSheet(QStringLiteral("background-color: %1").arg(FromColorRef(c).name()));
    };
    paint(color);
    QObject::connect(b, &QPushButton::clicked, b, [b, paint] {
        const QColor c = QColorDialog::getColor(FromColorRef(b->property("colorRef").toUInt()), b);
        if (c.isValid())
            paint(ToColorRef(c));
    });
    return b;
}

// The dialog of the GUI: every value of the request as a control.
int RunOptionsDialog(platform::DialogRequest& req, QWidget* parent)
{
    QDialog dlg(parent);
    dlg.setWindowTitle(req.caption.isEmpty() ? QStringLiteral("Display Options") : req.caption);
    auto* form = new QFormLayout(&dlg);
    QMap<QString, QWidget*> controls;
    const bool chro = req.id == QLatin1String(kChroOptionsDialog);
    const QList<QPair<QString, QString>> checks =
        chro ? QList<QPair<QString, QString>>{{"labelTime", "Label retention &time"}, {"labelArea", "Label &area"},
                                              {"labelHeight", "Label &height"}, {"labelSN", "Label &S/N"},
                                              {"labelBoxed", "&Boxed labels"}, {"autoZero", "Auto &zero"}}
             : QList<QPair<QString, QString>>{{"labelMass", "Label &masses"}};
    for (const auto& [key, text] : checks) {
        auto* c = new QCheckBox(text, &dlg);
        c->setChecked(req.in.value(key).toInt() != 0);
        form->addRow(c);
        controls[key] = c;
    }
    if (chro) {
        auto* th = new QDoubleSpinBox(&dlg);
        th->setRange(0.0, 100.0);
        th->setDecimals(1);
        th->setSuffix(QStringLiteral(" %"));
        th->setValue(req.in.value("labelThreshold").toDouble());
        form->addRow(QStringLiteral("Label &threshold:"), th);
        controls["labelThreshold"] = th;
    } else {
        auto* n = new QSpinBox(&dlg);
        n->setRange(0, 50);
        n->setValue(req.in.value("labelCount").toInt());
        form->addRow(QStringLiteral("&Labelled peaks:"), n);
        controls["labelCount"] = n;
    }
    auto* dec = new QSpinBox(&dlg);
    dec->setRange(0, 6);
    dec->setValue(req.in.value("labelDecimals").toInt());
    form->addRow(QStringLiteral("Label &decimals:"), dec);
    controls["labelDecimals"] = dec;
    auto* norm = new QComboBox(&dlg);
    norm->addItems({QStringLiteral("Normal"), QStringLiteral("Auto range")});
    norm->setCurrentIndex(req.in.value("normMode").toInt() == 2 ? 1 : 0);
    form->addRow(QStringLiteral("&Intensity scale:"), norm);
    for (const char* key : {"xAxisName", "yAxisName"}) {
        auto* e = new QLineEdit(req.in.value(key).toString(), &dlg);
        form->addRow(QString::fromLatin1(key[0] == 'x' ? "&X axis name:" : "&Y axis name:"), e);
        controls[key] = e;
    }
    for (const char* key : {"backColor", chro ? "traceColor" : "profileColor"}) {
        auto* b = ColorButton(&dlg, req.in.value(key).toUInt());
        form->addRow(QString::fromLatin1(key[0] == 'b' ? "Back&ground:" : "T&race colour:"), b);
        controls[key] = b;
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    form->addRow(buttons);
    if (dlg.exec() != QDialog::Accepted)
        return platform::IDCANCEL;
    req.out = req.in;
    for (auto it = controls.begin(); it != controls.end(); ++it) {
        if (auto* c = qobject_cast<QCheckBox*>(it.value()))
            req.out[it.key()] = c->isChecked() ? 1 : 0;
        else if (auto* d = qobject_cast<QDoubleSpinBox*>(it.value()))
            req.out[it.key()] = d->value();
        else if (auto* s = qobject_cast<QSpinBox*>(it.value()))
            req.out[it.key()] = s->value();
        else if (auto* e = qobject_cast<QLineEdit*>(it.value()))
            req.out[it.key()] = e->text();
        else if (auto* b = qobject_cast<QPushButton*>(it.value()))
            req.out[it.key()] = b->property("colorRef").toUInt();
    }
    req.out["normMode"] = norm->currentIndex() == 1 ? 2 : 0;
    return platform::IDOK;
}

void RegisterOptionsDialogs()
{
    for (const char* id : {kChroOptionsDialog, kSpecOptionsDialog})
        if (!platform::IsDialogRegistered(QString::fromLatin1(id)))
            platform::RegisterDialog(QString::fromLatin1(id), RunOptionsDialog);
}

}  // namespace
}  // namespace grolix

int CrawDisplaySet::Options()
{
    grolix::RegisterOptionsDialogs();
    platform::DialogRequest req;
    Cdisplay* disp = GetActiveDisplay();
    const bool chro = m_nDisplayType == 1;
    req.id = QString::fromLatin1(chro ? grolix::kChroOptionsDialog : grolix::kSpecOptionsDialog);
    req.caption = chro ? QStringLiteral("Chromatogram Display Options") : QStringLiteral("Spectrum Display Options");
    req.in = chro ? grolix::ToMap(m_chro.Look(), disp->GetNormMode()) : grolix::ToMap(m_spec.Look(), disp->GetNormMode());
    if (platform::Prompts().RunDialog(req) != platform::IDOK)
        return 0;
    int mode = disp->GetNormMode();
    if (chro)
        grolix::FromMap(req.out, m_chro.Look(), mode);
    else
        grolix::FromMap(req.out, m_spec.Look(), mode);
    disp->SetNormMode(mode);
    return 1;
}
