#pragma once
// The widget of a diagram, map or picture segment: a painting surface (the
// desk) with a horizontal scroll bar below it and a vertical one on the
// right. It only turns Qt events into calls of its model (TQyrDiagram,
// TQyrMap, TQyrPic) and paints the model through a QPainter canvas; the
// bars mirror the model's bar models (Qt bars count in hundredths).
//
// The widget never outlives its model's use: its owner detaches it
// (Detach with the model alive, Forget when the model is gone) before
// either goes, and Alive, when set, tells whether the model still stands.
// Errors: a model's errors pass through the event handlers. Main thread.

#include "client/QyrImageRaster.h"
#include "client/QyrPainterCanvas.h"
#include "pages/QyrDiagram.h"
#include "pages/QyrMap.h"
#include "pages/QyrPic.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>

#include <cmath>
#include <functional>

class TQyrDeskViewBase : public QWidget
{
public:
    using QWidget::QWidget;
    // Lets go of the model, unbinding it from this widget.
    virtual void Detach() = 0;
    // Lets go of a model that is already gone.
    virtual void Forget() = 0;
    // False once the model is gone (the owner's page was rebuilt).
    std::function<bool()> Alive;
};

template <class TModel>
class TQyrDeskView : public TQyrDeskViewBase
{
public:
    TQyrDeskView(TModel* AModel, QWidget* AParent) : TQyrDeskViewBase(AParent), FModel(AModel)
    {
        TQyrImageRasterFactory::Install();
        FDesk = new TDesk(this);
        FHorz = new QScrollBar(Qt::Horizontal, this);
        FVert = new QScrollBar(Qt::Vertical, this);
        Bind(FHorz, &HorzModel);
        Bind(FVert, &VertModel);
        FModel->OnRepaint = [this] { Changed(); };
        if constexpr (requires(TModel& m) { m.SetMetrics(nullptr); })
            FModel->SetMetrics(&FMetrics);
        SyncBars();
    }
    ~TQyrDeskView() override
    {
        if (!Alive || Alive())
            Detach();
    }

    void Detach() override
    {
        if (FModel) {
            FModel->OnRepaint = nullptr;
            if constexpr (requires(TModel& m) { m.SetMetrics(nullptr); })
                FModel->SetMetrics(nullptr);
        }
        FModel = nullptr;
    }
    void Forget() override { FModel = nullptr; }
    TModel* Model() const { return Live(); }
    QWidget* Desk() const { return FDesk; }
    QScrollBar* HorzBar() const { return FHorz; }
    QScrollBar* VertBar() const { return FVert; }

protected:
    void resizeEvent(QResizeEvent*) override { Layout(); }

private:
    static constexpr double K = 100;

    TModel* Live() const { return FModel && (!Alive || Alive()) ? FModel : nullptr; }

    static TQyrScrollBar& HorzModel(TModel& AModel)
    {
        if constexpr (requires(TModel& m) { m.HorzScrollBar(); })
            return AModel.HorzScrollBar();
        else
            return AModel.View().HorzScrollBar;
    }
    static TQyrScrollBar& VertModel(TModel& AModel)
    {
        if constexpr (requires(TModel& m) { m.VertScrollBar(); })
            return AModel.VertScrollBar();
        else
            return AModel.View().VertScrollBar;
    }

    void Bind(QScrollBar* ABar, TQyrScrollBar& (*AModelBar)(TModel&))
    {
        connect(ABar, &QScrollBar::valueChanged, this, [this, AModelBar](int AValue) {
            if (Live() && !FSyncing)
                AModelBar(*FModel).SetValue(AValue / K);
        });
    }

    void Layout()
    {
        if (!Live())
            return;
        const int bar = 14;
        const bool horz = HorzModel(*FModel).Visible;
        const bool vert = VertModel(*FModel).Visible;
        const int w = std::max(0, width() - (vert ? bar : 0));
        const int h = std::max(0, height() - (horz ? bar : 0));
        FDesk->setGeometry(0, 0, w, h);
        FHorz->setGeometry(0, h, w, bar);
        FVert->setGeometry(w, 0, bar, h);
        FHorz->setVisible(horz);
        FVert->setVisible(vert);
        FModel->Resize(w, h);
        SyncBars();
    }

    void SyncBars()
    {
        if (!Live())
            return;
        FSyncing = true;
        for (auto [bar, model] : {std::pair{FHorz, &HorzModel(*FModel)}, std::pair{FVert, &VertModel(*FModel)}}) {
            const auto whole = [](double AValue) { return std::isfinite(AValue) ? int(std::lround(AValue * K)) : 0; };
            bar->setEnabled(model->Enabled);
            bar->setRange(whole(model->Min), std::max(whole(model->Min), whole(model->Max - model->ViewportSize)));
            bar->setPageStep(std::max(1, whole(model->ViewportSize)));
            bar->setValue(whole(model->Value()));
        }
        FSyncing = false;
    }

    void Changed()
    {
        SyncBars();
        FDesk->update();
    }

    static TQyrMouseKeys Keys(const QMouseEvent* AEvent)
    {
        return {AEvent->button() == Qt::LeftButton, AEvent->modifiers().testFlag(Qt::ControlModifier),
                AEvent->modifiers().testFlag(Qt::AltModifier)};
    }

    class TDesk : public QWidget
    {
    public:
        explicit TDesk(TQyrDeskView* AOwner) : QWidget(AOwner), FOwner(AOwner)
        {
            setMouseTracking(true);
            setAttribute(Qt::WA_OpaquePaintEvent, false);
        }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            if (!FOwner->Live())
                return;
            QPainter painter(this);
            painter.fillRect(rect(), palette().base());
            TQyrPainterCanvas canvas(painter);
            FOwner->Live()->Paint(canvas);
        }
        void mousePressEvent(QMouseEvent* AEvent) override
        {
            if (FOwner->Live())
                FOwner->Live()->MouseDown(AEvent->position().x(), AEvent->position().y(), Keys(AEvent));
        }
        void mouseReleaseEvent(QMouseEvent* AEvent) override
        {
            if (FOwner->Live())
                FOwner->Live()->MouseUp(AEvent->position().x(), AEvent->position().y(), Keys(AEvent));
        }
        void mouseDoubleClickEvent(QMouseEvent* AEvent) override
        {
            if (FOwner->Live() && AEvent->button() == Qt::LeftButton)
                FOwner->Live()->DoubleClick();
        }
        void mouseMoveEvent(QMouseEvent* AEvent) override
        {
            if constexpr (requires(TModel& m) { m.MouseMove(0.0, 0.0); })
                if (FOwner->Live())
                    FOwner->Live()->MouseMove(AEvent->position().x(), AEvent->position().y());
        }
        void enterEvent(QEnterEvent*) override
        {
            if constexpr (requires(TModel& m) { m.MouseEnter(); })
                if (FOwner->Live())
                    FOwner->Live()->MouseEnter();
        }
        void leaveEvent(QEvent*) override
        {
            if constexpr (requires(TModel& m) { m.MouseLeave(); })
                if (FOwner->Live())
                    FOwner->Live()->MouseLeave();
        }
        void wheelEvent(QWheelEvent* AEvent) override
        {
            if constexpr (requires(TModel& m) { m.MouseWheel(0); })
                if (FOwner->Live())
                    FOwner->Live()->MouseWheel(AEvent->angleDelta().y());
            AEvent->ignore();   // the scroll box behind still scrolls
        }

    private:
        TQyrDeskView* FOwner;
    };

    TModel* FModel;
    TDesk* FDesk;
    QScrollBar* FHorz;
    QScrollBar* FVert;
    TQyrFontMetrics FMetrics;
    bool FSyncing = false;
};

using TQyrDiagramView = TQyrDeskView<TQyrDiagram>;
using TQyrMapView = TQyrDeskView<TQyrMap>;
using TQyrPicView = TQyrDeskView<TQyrPic>;
