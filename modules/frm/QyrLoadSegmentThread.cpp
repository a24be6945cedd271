#include "modules/frm/QyrLoadSegmentThread.h"

#include "base/QyrError.h"
#include "base/QyrText.h"
#include "interp/QyrModuleServices.h"
#include "pages/QyrGridDocumentFill.h"
#include "pages/QyrPage.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSimpleGrid.h"
#include "sql/QyrDbCon.h"
#include "sql/QyrParams.h"

#include <QElapsedTimer>

#include <algorithm>
#include <memory>

namespace {

constexpr int kBatchRows = 500;
constexpr qint64 kBatchMs = 25;
// The clock is read every so many rows, not at every row.
constexpr qsizetype kAgeEvery = 8;

}  // namespace

void TQyrLoadSegmentThread::Execute()
{
    if (ThreadType == TQyrLoadDataThreadType::ttSegGrdXml)
        ExecuteXml();
    else
        ExecuteSql();
}

void TQyrLoadSegmentThread::ExecuteXml()
{
    QString answer;
    try {
        answer = Http ? Http->ExchangeText(Request, ResultEncoding, ConvertUtf8) : QString();
    } catch (const EQyrError& e) {
        answer = e.message();
    }
    Post([this, answer] {
        bool filled = false;
        try {
            filled = OnFillText && OnFillText(answer);
        } catch (const EQyrError&) {
            filled = false;   // ends without message and without ready step
        }
        if (filled)
            ReadyStep();
    });
    SetFinished();
}

void TQyrLoadSegmentThread::ExecuteSql()
{
    bool opened = false;
    {
        TQyrPooledQuery pooled(*this, Con, SQL);
        TQyrParams* query = pooled.Query();
        if (!query)
            return;
        TQyrDataSet* ds = nullptr;
        try {
            for (int i = 0; i < query->Count(); ++i)
                query->ParamAsString(i, ParamValues.value(LowerCase(query->GetParamName(i))));
            ds = query->OpenForward();
        } catch (const EQyrError&) {
            return;   // not opened: no message, no ready step
        }
        opened = true;
        const int max = std::max(MaxRow, 1);
        int count = 0;
        QList<QList<QVariant>> rows;
        rows.reserve(kBatchRows);
        QElapsedTimer age;
        age.start();
        try {
            while (ds->Active() && !ds->Eof()) {
                rows.append(ds->RowValues());
                if (++count >= max)
                    break;
                if (rows.size() >= kBatchRows || (rows.size() % kAgeEvery == 0 && age.elapsed() >= kBatchMs)) {
                    PostRows(*ds, rows);
                    age.restart();
                    if (IsTerminated() || FFailed.load())
                        break;
                }
                ds->Next();
            }
            PostRows(*ds, rows);
        } catch (const EQyrError& e) {
            PostRows(*ds, rows);
            PostError(e.message());
        }
    }
    // The statement is closed before the ready step; the connection is free
    // once the thread has been joined.
    if (opened && !IsTerminated())
        Post([this] { ReadyStep(); });
    SetFinished();
}

void TQyrLoadSegmentThread::PostRows(TQyrDataSet& AFieldsOf, QList<QList<QVariant>>& ARows)
{
    if (ARows.isEmpty())
        return;
    auto batch = std::make_shared<TQyrDataSet>();
    batch->AssignRows(AFieldsOf, std::move(ARows));
    ARows = QList<QList<QVariant>>();
    ARows.reserve(kBatchRows);
    Post([this, batch]() mutable {
        FillRows(*batch);
        FSpent.Give(std::move(batch));
    });
    FSpent.Drop();
}

void TQyrLoadSegmentThread::PostError(const QString& AMessage)
{
    Post([this, AMessage] {
        if (FFailed.exchange(true))
            return;
        if (OnError)
            OnError(AMessage);
    });
}

void TQyrLoadSegmentThread::FillRows(TQyrDataSet& ARows)
{
    if (FFailed.load() || !OnFillRows)
        return;
    try {
        OnFillRows(ARows, FRow);
    } catch (const EQyrError& e) {
        // Later batches are dropped; the thread stops at its next test.
        FFailed.store(true);
        if (OnError)
            OnError(e.message());
    }
}

void TQyrLoadSegmentThread::ReadyStep()
{
    TQyrSimpleGrid* grid = QyrDataGridOf(Segment);
    if (grid)
        grid->RecalcCells();
    if (!ReadyCommand().isEmpty() && OnRunCommand) {
        try {
            OnRunCommand(ReadyCommand());
        } catch (const EQyrError&) {
            // The command logged its own error line.
        }
    }
    if (Segment && Segment->Page())
        Segment->Page()->Resize();
    if (Segment && ReadyCaption != KeepHeader())
        Segment->SetHeader(ReadyCaption);
    if (grid)
        grid->Repaint();
}
