/*
 * Paints a TQyrLogLines model as rows of text beside a scroll bar, with a row of controls above
 * that write their choice into the same model. A new line goes to the model first, and when the
 * model reports a change a zero-delay timer is armed. The memo then reads the line count again and
 * repaints. It holds a reference to the model and no copy of the text, so the model must outlast
 * its painting.
 */
#include "client/QyrLogView.h"

#include "client/QyrFonts.h"
#include "client/QyrTheme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

class TQyrLogView::TMemo : public QWidget
{
public:
    TMemo(TQyrLogLines& AModel, QWidget* AParent) : QWidget(AParent), FModel(AModel)
    {
        setAttribute(Qt::WA_StyledBackground);
        TQyrTheme::SetStyleName(*this, QStringLiteral("memotextstyle"));
        FFont = TQyrFonts::ToQFont(TQyrCanvasFont{.Family = QStringLiteral("Courier New"), .Size = 12});
        FLineHeight = QFontMetrics(FFont).height();
        FBar = new QScrollBar(Qt::Vertical, this);
        connect(FBar, &QScrollBar::valueChanged, this, [this] { update(); });
    }
    // Takes the model's count: follows the end when it was at the end.
    void Sync()
    {
        // Read before setRange, which moves the maximum. With 100 lines and 20 rows the maximum is
        // 80: a bar at 80 goes on to 81 with the next line, a bar at 50 stays there.
        const bool atEnd = FBar->value() >= FBar->maximum();
        const int rows = VisibleRows();
        FBar->setRange(0, qMax(0, FModel.Count() - rows));
        FBar->setPageStep(rows);
        if (atEnd)
            FBar->setValue(FBar->maximum());
        update();
    }

protected:
    // The 8 pixels are the margins of 4 above and below. At least one row is counted, even before
    // the widget has a useful height.
    int VisibleRows() const { return qMax(1, (height() - 8) / FLineHeight); }
    void resizeEvent(QResizeEvent*) override
    {
        FBar->setGeometry(width() - FBar->sizeHint().width(), 0, FBar->sizeHint().width(), height());
        Sync();
    }
    void wheelEvent(QWheelEvent* AEvent) override
    {
        // A usual wheel notch is 120, so it moves three lines. The bar itself keeps the value in
        // range.
        FBar->setValue(FBar->value() - AEvent->angleDelta().y() / 40);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(FFont);
        p.setPen(QColor::fromRgba(TQyrTheme::Active().Colors.Text));
        const int first = FBar->value();
        // One row more than fits, so that a partly visible row at the bottom is drawn too.
        const int last = qMin(FModel.Count(), first + VisibleRows() + 1);
        const int w = width() - FBar->width() - 8;
        for (int i = first; i < last; ++i)
            p.drawText(QRect(4, 4 + (i - first) * FLineHeight, w, FLineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                       FModel.Line(i));
    }

private:
    TQyrLogLines& FModel;
    QFont FFont;
    int FLineHeight;
    QScrollBar* FBar;
};

TQyrLogView::TQyrLogView(QWidget* AParent) : QWidget(AParent)
{
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(8, 8, 8, 8);
    auto* bar = new QHBoxLayout;
    cmbLogMax = new QComboBox(this);
    cmbLogMax->addItems({QStringLiteral("42"), QStringLiteral("1337"), QStringLiteral("10000")});
    cmbLogMax->setCurrentIndex(FModel.SizeChoice);
    cbLogE = new QCheckBox(QStringLiteral("Error"), this);
    cbLogW = new QCheckBox(QStringLiteral("Warning"), this);
    cbLogI = new QCheckBox(QStringLiteral("Info"), this);
    cbLogC = new QCheckBox(QStringLiteral("Command"), this);
    const std::pair<QCheckBox*, bool TQyrLogLines::*> boxes[] = {{cbLogE, &TQyrLogLines::ShowError},
                                                                {cbLogW, &TQyrLogLines::ShowWarning},
                                                                {cbLogI, &TQyrLogLines::ShowInfo},
                                                                {cbLogC, &TQyrLogLines::ShowCommand}};
    bar->addWidget(cmbLogMax);
    for (const auto& [check, flag] : boxes) {
        check->setChecked(FModel.*flag);
        // The member pointer is copied into the handler, because the array it comes from ends with
        // the constructor.
        connect(check, &QCheckBox::toggled, this, [this, flag = flag](bool AOn) { FModel.*flag = AOn; });
        bar->addWidget(check);
    }
    bar->addStretch();
    connect(cmbLogMax, &QComboBox::currentIndexChanged, this, [this](int AIndex) { FModel.SizeChoice = AIndex; });
    box->addLayout(bar);
    FMemo = new TMemo(FModel, this);
    box->addWidget(FMemo, 1);
}

void TQyrLogView::AddLogLine(const QString& ALogType, const QString& ALogText)
{
    if (FModel.AddLogLine(ALogType, ALogText, QTime::currentTime()))
        Changed();
}

void TQyrLogView::Changed()
{
    if (FPending)
        return;
    FPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before Sync, so that a change reported from here on arms a new timer.
        FPending = false;
        FMemo->Sync();
    });
}

QStringList TQyrLogView::Text() const
{
    QStringList lines;
    for (const QString& l : FModel.Lines())
        lines << l;
    return lines;
}
