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
#include <QIcon>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>

namespace grolix {

// The id also picks the controls: RunOptionsDialog compares the request's id with this one and
// builds the spectrum set for any other.
inline constexpr const char* kChroOptionsDialog = "ChroDisplayOptions";
inline constexpr const char* kSpecOptionsDialog = "SpecDisplayOptions";

namespace {

// These keys are shared by name with FromMap and the dialog's controls, so a key changed in one
// place must change in all. Of the trace colours, only the first is carried.
QVariantMap ToMap(const ChroDisplayOptions& o, int normMode)
{
    return {{"labelTime", o.m_nLabelTime},       {"labelName", o.m_nLabelName},
            {"labelArea", o.m_nLabelArea},       {"labelHeight", o.m_nLabelHeight},
            {"labelSN", o.m_nLabelSN},           {"labelBoxed", o.m_nLabelBoxed},
            {"labelThreshold", o.m_dLabelThreshold}, {"labelDecimals", o.m_nRTLabelDecimals},
            {"backColor", o.m_crBack},           {"traceColor", o.m_crTrace[0]},
            {"autoZero", o.m_nAutoZero},         {"xAxisName", o.m_strXAxisName},
            {"yAxisName", o.m_strYAxisName},     {"normMode", normMode}};
}

// A missing key leaves its option as it was, so an answer may carry just the values that change.
// normMode must therefore hold the present mode on entry.
void FromMap(const QVariantMap& m, ChroDisplayOptions& o, int& normMode)
{
    auto i = [&](const char* k, int& v) { if (m.contains(k)) v = m.value(k).toInt(); };
    auto u = [&](const char* k, quint32& v) { if (m.contains(k)) v = m.value(k).toUInt(); };
    i("labelTime", o.m_nLabelTime);
    i("labelName", o.m_nLabelName);
    i("labelArea", o.m_nLabelArea);
    i("labelHeight", o.m_nLabelHeight);
    i("labelSN", o.m_nLabelSN);
    i("labelBoxed", o.m_nLabelBoxed);
    if (m.contains("labelThreshold"))
        o.m_dLabelThreshold = std::clamp(m.value("labelThreshold").toDouble(), 0.0, 100.0);
    i("labelDecimals", o.m_nRTLabelDecimals);
    // The clamp runs even when the key is missing, so a stored value out of range is corrected
    // too: 9 becomes 6.
    o.m_nRTLabelDecimals = std::clamp(o.m_nRTLabelDecimals, 0, 6);
    u("backColor", o.m_crBack);
    u("traceColor", o.m_crTrace[0]);
    i("autoZero", o.m_nAutoZero);
    if (m.contains("xAxisName"))
        o.m_strXAxisName = m.value("xAxisName").toString();
    if (m.contains("yAxisName"))
        o.m_strYAxisName = m.value("yAxisName").toString();
    i("normMode", normMode);
    // The look keeps its own copy of the mode; Options passes the same value on to the display.
    o.m_nNormalMode = normMode;
}

// The label count and intensity mode are handed in separately because the caller reads them from
// the display, not from the look options.
QVariantMap ToMap(const SpecDisplayOptions& o, int labelCount, int normMode)
{
    return {{"labelMass", o.m_nLabelMass}, {"labelDecimals", o.m_nLabelDecimals}, {"labelCount", labelCount},
            {"backColor", o.m_crBack},     {"profileColor", o.m_crProfile},       {"xAxisName", o.m_strXAxisName},
            {"yAxisName", o.m_strYAxisName}, {"normMode", normMode}};
}

// Both references are read as well as written: without a key the caller's value stands, though the
// label count is still clamped.
void FromMap(const QVariantMap& m, SpecDisplayOptions& o, int& labelCount, int& normMode)
{
    auto i = [&](const char* k, int& v) { if (m.contains(k)) v = m.value(k).toInt(); };
    auto u = [&](const char* k, quint32& v) { if (m.contains(k)) v = m.value(k).toUInt(); };
    i("labelMass", o.m_nLabelMass);
    i("labelDecimals", o.m_nLabelDecimals);
    o.m_nLabelDecimals = std::clamp(o.m_nLabelDecimals, 0, 6);
    i("labelCount", labelCount);
    // Same range as the dialog's spin box, for answers that do not come from it: 80 becomes 50.
    labelCount = std::clamp(labelCount, 0, 50);
    u("backColor", o.m_crBack);
    u("profileColor", o.m_crProfile);
    if (m.contains("xAxisName"))
        o.m_strXAxisName = m.value("xAxisName").toString();
    if (m.contains("yAxisName"))
        o.m_strYAxisName = m.value("yAxisName").toString();
    i("normMode", normMode);
    o.m_nNormalMode = normMode;
}

// A colour button that keeps its colour word in a property and shows it as a swatch.
// The swatch is an icon, not a style sheet: a style sheet would pass its background on
// to the colour dialog opened from the button, which then draws black on black. The
// colour dialog belongs to the options dialog, in the platform's own style.
QPushButton* ColorButton(QWidget* parent, quint32 color)
{
    auto* b = new QPushButton(parent);
    // Used for the first colour and again after each accepted choice, so property, swatch and text
    // stay in step. RunOptionsDialog reads the result from the property alone.
    auto paint = [b](quint32 c) {
        b->setProperty("colorRef", c);
        QPixmap swatch(40, 14);
        swatch.fill(FromColorRef(c));
        QPainter p(&swatch);
        p.setPen(QColor(120, 120, 120));
        // drawRect with a one-pixel pen reaches one pixel past the rectangle's width and height,
        // so 40 by 14 is cut to 39 by 13 to keep the right and bottom edges visible.
        p.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
        // Painting must end before the pixmap is shared with the icon.
        p.end();
        b->setIcon(QIcon(swatch));
        b->setIconSize(swatch.size());
        b->setText(FromColorRef(c).name().toUpper());
    };
    paint(color);
    // paint is captured by value, since the local one is gone by the time a click arrives.
    QObject::connect(b, &QPushButton::clicked, b, [b, paint] {
        QColorDialog dlg(FromColorRef(b->property("colorRef").toUInt()), b->window());
        dlg.setObjectName(QStringLiteral("colorDialog"));
        // Cancelling leaves the property as it was, and the colour with it.
        if (dlg.exec() == QDialog::Accepted && dlg.selectedColor().isValid())
            paint(ToColorRef(dlg.selectedColor()));
    });
    return b;
}

// The dialog of the GUI: every value of the request as a control.
int RunOptionsDialog(platform::DialogRequest& req, QWidget* parent)
{
    // Controls are filled from req.in, and req.out is written only after OK, so a cancelled dialog
    // leaves it untouched.
    QDialog dlg(parent);
    dlg.setWindowTitle(req.caption.isEmpty() ? QStringLiteral("Display Options") : req.caption);
    auto* form = new QFormLayout(&dlg);
    // Keyed by the names used in the request, so that one loop can write the results back. The
    // intensity box stays out, because its index is not the mode value.
    QMap<QString, QWidget*> controls;
    const bool chro = req.id == QLatin1String(kChroOptionsDialog);
    const QList<QPair<QString, QString>> checks =
        chro ? QList<QPair<QString, QString>>{{"labelTime", "Label retention &time"}, {"labelArea", "Label &area"},
                                              {"labelHeight", "Label &height"}, {"labelSN", "Label &S/N"},
                                              {"labelBoxed", "&Boxed labels"}, {"autoZero", "Auto &zero"}}
             : QList<QPair<QString, QString>>{{"labelMass", "Label &masses"}};
    for (const auto& [key, text] : checks) {
        auto* c = new QCheckBox(text, &dlg);
        // Any nonzero value shows as checked and comes back as 1.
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
        // A spin box forces the value it is given into its range, so the range has to be set
        // first.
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
    // Index 1 stands for mode 2. Other modes show as the first entry, which is written back as 0.
    norm->setCurrentIndex(req.in.value("normMode").toInt() == 2 ? 1 : 0);
    form->addRow(QStringLiteral("&Intensity scale:"), norm);
    for (const char* key : {"xAxisName", "yAxisName"}) {
        auto* e = new QLineEdit(req.in.value(key).toString(), &dlg);
        form->addRow(QString::fromLatin1(key[0] == 'x' ? "&X axis name:" : "&Y axis name:"), e);
        controls[key] = e;
    }
    // The second key depends on the display kind. Both "traceColor" and "profileColor" get the
    // trace caption, as only a leading 'b' selects the background one.
    for (const char* key : {"backColor", chro ? "traceColor" : "profileColor"}) {
        auto* b = ColorButton(&dlg, req.in.value(key).toUInt());
        b->setObjectName(QString::fromLatin1(key));
        form->addRow(QString::fromLatin1(key[0] == 'b' ? "Back&ground:" : "T&race colour:"), b);
        controls[key] = b;
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    form->addRow(buttons);
    if (dlg.exec() != QDialog::Accepted)
        return platform::IDCANCEL;
    // Starting from the input carries through values that have no control here, such as labelName,
    // which would otherwise be missing from the answer.
    req.out = req.in;
    for (auto it = controls.begin(); it != controls.end(); ++it) {
        // The control's class decides how its value is read. A new kind of control needs its own
        // branch, or the input value is returned unchanged.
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
    // Turns the index back into the mode, the reverse of the mapping used to fill the box.
    req.out["normMode"] = norm->currentIndex() == 1 ? 2 : 0;
    return platform::IDOK;
}

void RegisterOptionsDialogs()
{
    // An id that is registered already keeps its handler, so calling this on every use is harmless
    // and does not replace one set earlier.
    for (const char* id : {kChroOptionsDialog, kSpecOptionsDialog})
        if (!platform::IsDialogRegistered(QString::fromLatin1(id)))
            platform::RegisterDialog(QString::fromLatin1(id), RunOptionsDialog);
}

}  // namespace
}  // namespace grolix

// Answers 1 when the options were accepted and applied, 0 when the dialog ended in any other way,
// with the options unchanged.
int CrawDisplaySet::Options()
{
    // Must come before RunDialog, which finds the dialog by its id.
    grolix::RegisterOptionsDialogs();
    platform::DialogRequest req;
    Cdisplay* disp = GetActiveDisplay();
    // Type 1 is the chromatogram; every other type is handled as a spectrum.
    const bool chro = m_nDisplayType == 1;
    req.id = QString::fromLatin1(chro ? grolix::kChroOptionsDialog : grolix::kSpecOptionsDialog);
    req.caption = chro ? QStringLiteral("Chromatogram Display Options") : QStringLiteral("Spectrum Display Options");
    req.in = chro ? grolix::ToMap(m_chro.Look(), disp->GetNormMode())
                  : grolix::ToMap(m_spec.Look(), m_spec.LabelCount(), disp->GetNormMode());
    if (platform::Prompts().RunDialog(req) != platform::IDOK)
        return 0;
    // Seeded with the present mode, because FromMap leaves it alone when the answer has no such
    // key; the label count below is seeded for the same reason.
    int mode = disp->GetNormMode();
    if (chro) {
        grolix::FromMap(req.out, m_chro.Look(), mode);
    } else {
        int count = m_spec.LabelCount();
        grolix::FromMap(req.out, m_spec.Look(), count, mode);
        // The count is not part of the look options, so FromMap's result has to be handed to the
        // display separately.
        m_spec.SetLabelCount(count);
    }
    disp->SetNormMode(mode);
    return 1;
}
