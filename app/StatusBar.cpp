#include "app/StatusBar.h"

#include <QEvent>

#include <QDateTime>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>

#include "platform/Sync.h"
#include "reports/ReportJobStatus.h"
#include "resources/StringTable.h"

namespace {

constexpr int kPadding = 6;   // pixels around a pane's text

// The indicator's images: frame 0 a still ring; frames 1 to 7 the ring with a bright
// segment one seventh further round each time.
QVector<QPixmap> MakeBusyImages(qreal dpr) {
    QVector<QPixmap> images;
    for (int i = 0; i < KWStatusBar::kFrames; ++i) {
        QPixmap pm(QSize(KWStatusBar::kImageSize, KWStatusBar::kImageSize) * dpr);
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(1.5, 1.5, 8, 8);
        p.setPen(QPen(QColor(150, 150, 150), 2));
        p.drawEllipse(r);
        if (i > 0) {
            p.setPen(QPen(QColor(0, 110, 200), 2.4, Qt::SolidLine, Qt::RoundCap));
            const int start = 90 * 16 - (i - 1) * (360 * 16 / 7);
            p.drawArc(r, start, -(360 * 16 / 7) * 2);
        }
        images.append(pm);
    }
    return images;
}

// The locale's short time format without its seconds.
QString TimeFormatWithoutSeconds(const QLocale& locale) {
    QString format = locale.timeFormat(QLocale::ShortFormat);
    static const QRegularExpression seconds(QStringLiteral("[.:]?s+"));
    format.remove(seconds);
    return format.trimmed();
}

QLabel* MakePane(unsigned id, QWidget* parent) {
    auto* pane = new QLabel(parent);
    pane->setObjectName(QStringLiteral("pane%1").arg(id));
    pane->setContentsMargins(0, 0, 0, 0);
    pane->setAlignment(Qt::AlignCenter);
    return pane;
}

} // namespace

KWStatusBar::KWStatusBar(QWidget* parent) : QStatusBar(parent) {
    setObjectName(QStringLiteral("StatusBar"));
    connect(&m_clockTimer, &QTimer::timeout, this, &KWStatusBar::UpdateDateTimePanes);
    connect(&m_pollTimer, &QTimer::timeout, this, &KWStatusBar::CheckReportActivity);
    connect(&m_animTimer, &QTimer::timeout, this, [this] { AdvanceBusyFrame(false); });
}

KWStatusBar::~KWStatusBar() {
    m_clockTimer.stop();
    m_pollTimer.stop();
    m_animTimer.stop();
}

bool KWStatusBar::SetupIndicators(const unsigned* pIds, int nCount, int /*nUnused*/) {
    if (!pIds || nCount < 1)
        return false;
    // 1. The mutex names and the indicator's images.
    m_strJobMutex1 = LoadStringRes(10117);
    m_strJobMutex2 = LoadStringRes(10123);
    m_imgBusy = MakeBusyImages(devicePixelRatioF());

    // 2. The caller's ids, then the date and the time (a list of our own: the caller's
    // array is never written).
    m_ids.clear();
    for (int i = 0; i < nCount; ++i)
        m_ids.append(pIds[i]);
    m_nDatePane = int(m_ids.size());
    m_ids.append(ID_INDICATOR_DATE);
    m_nTimePane = int(m_ids.size());
    m_ids.append(ID_INDICATOR_TIME);

    // 3. The clock.
    m_clockTimer.start(10000);

    // 4. The panes; pane 0 is the bar's own message area.
    qDeleteAll(m_panes);
    m_panes.clear();
    for (int i = 0; i < m_ids.size(); ++i) {
        if (i == 0) {
            m_panes.append(nullptr);
            continue;
        }
        const unsigned id = m_ids.at(i);
        QLabel* pane = MakePane(id, this);
        if (id == ID_INDICATOR_REPORT) {
            pane->installEventFilter(this);
            pane->setToolTip(tr("Report jobs"));
            // 5. Drawn by the bar, no text; as wide as its placeholder string.
            pane->setFixedWidth(fontMetrics().horizontalAdvance(LoadStringRes(ID_INDICATOR_REPORT)) + kPadding);
        } else if (id == ID_INDICATOR_CAPS || id == ID_INDICATOR_NUM || id == ID_INDICATOR_SCRL) {
            // The lock keys cannot be read here: their panes stay blank.
            pane->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("SCRL")) + kPadding);
        }
        addPermanentWidget(pane);
        m_panes.append(pane);
    }
    m_nFrame = 0;
    PaintIndicator();
    UpdateDateTimePanes();

    // 6. The poll.
    m_pollTimer.start(2000);
    return true;
}

void KWStatusBar::UpdateDateTimePanes() {
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale;
    const QString texts[2] = {locale.toString(now.date(), QLocale::ShortFormat),
                              locale.toString(now.time(), TimeFormatWithoutSeconds(locale))};
    const int panes[2] = {m_nDatePane, m_nTimePane};
    for (int k = 0; k < 2; ++k) {
        QLabel* pane = Pane(panes[k]);
        if (!pane)
            continue;
        // The text is measured in the bar's font and the pane takes exactly its width.
        pane->setFixedWidth(pane->fontMetrics().horizontalAdvance(texts[k]) + kPadding);
        pane->setText(texts[k]);
        pane->setEnabled(true);
    }
}

bool KWStatusBar::eventFilter(QObject* pObject, QEvent* pEvent) {
    if (pEvent->type() == QEvent::MouseButtonRelease && pObject == Pane(int(m_ids.indexOf(ID_INDICATOR_REPORT)))) {
        emit reportIndicatorClicked();
        return true;
    }
    return QStatusBar::eventFilter(pObject, pEvent);
}

void KWStatusBar::CheckReportActivity() {
    AnnounceEndedReportJobs();
    const bool bRunning = platform::NamedMutex::Exists(m_strJobMutex1) || platform::NamedMutex::Exists(m_strJobMutex2);
    if (bRunning) {
        if (!m_nAnimTimer) {
            m_animTimer.start(500);
            m_nAnimTimer = kAnimTimer;
        }
    } else if (m_nAnimTimer) {
        m_animTimer.stop();
        m_nAnimTimer = 0;
        AdvanceBusyFrame(true);
    }
}

void KWStatusBar::AnnounceEndedReportJobs() {
    QStringList ends;
    for (const CReportJobStatusPtr& job : ReportJobList())
        if (job->TakeEndNotice())
            ends << job->EndText();
    if (!ends.isEmpty())
        showMessage(ends.join(QStringLiteral("   ")));
}

void KWStatusBar::AdvanceBusyFrame(bool bReset) {
    if (bReset)
        m_nFrame = 0;
    else if (++m_nFrame > 7)
        m_nFrame = 1;
    PaintIndicator();
}

void KWStatusBar::PaintIndicator() {
    QLabel* pane = Pane(int(m_ids.indexOf(ID_INDICATOR_REPORT)));
    if (!pane || m_imgBusy.isEmpty())
        return;
    // Centred: the 11-pixel image's top left corner lies 5 pixels left of and above the
    // pane's centre.
    pane->setPixmap(m_imgBusy.at(m_nFrame));
    pane->update();
}
