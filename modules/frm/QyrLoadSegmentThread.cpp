#include "modules/frm/QyrLoadSegmentThread.h"
#include "modules/frm/QyrRowTexts.h"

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
#include <cstring>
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
        // The rows of an applied batch are filled again: their lists and
        // texts keep their storage, and the data set reads each row into its
        // own, so a long load allocates next to nothing per row.
        QList<QList<QVariant>> rows = SpentRows();
        qsizetype used = 0;
        QElapsedTimer age;
        age.start();
        try {
            // After the first row, texts alone are read as bytes where the
            // connection can (no values made); otherwise row by row as values.
            TQyrSqlDialect::TRowBytes bytes;
            bool asBytes = false;
            while (ds->Active() && !ds->Eof()) {
                if (used == rows.size())
                    rows.emplace_back();
                if (asBytes) {
                    BytesRow(bytes, ds->FieldCount(), rows[used++]);
                } else {
                    const QList<QVariant> values = ds->RowValues();
                    CopyRow(values, rows[used++]);
                }
                if (++count >= max)
                    break;
                if (used >= kBatchRows || (used % kAgeEvery == 0 && age.elapsed() >= kBatchMs)) {
                    PostRows(*ds, rows, used);
                    age.restart();
                    if (IsTerminated() || FFailed.load())
                        break;
                }
                const int got = ds->NextBytes(bytes);
                if (got < 0)
                    ds->Next();
                asBytes = got > 0;
            }
            PostRows(*ds, rows, used);
        } catch (const EQyrError& e) {
            PostRows(*ds, rows, used);
            PostError(e.message());
        }
    }
    // The statement is closed before the ready step; the connection is free
    // once the thread has been joined.
    if (opened && !IsTerminated())
        Post([this] { ReadyStep(); });
    SetFinished();
}

void TQyrLoadSegmentThread::PostRows(TQyrDataSet& AFieldsOf, QList<QList<QVariant>>& ARows, qsizetype& AUsed)
{
    if (AUsed == 0)
        return;
    ARows.resize(AUsed);
    auto batch = std::make_shared<TQyrDataSet>();
    batch->AssignRows(AFieldsOf, std::move(ARows));
    Post([this, batch]() mutable {
        FillRows(*batch);
        // The cells keep the texts; the batch lets go of them here, where
        // they were just read, so the loader fills its lists again without
        // touching memory that the main thread holds.
        QList<QList<QVariant>> rows = batch->TakeRows();
        for (QList<QVariant>& row : rows)
            for (QVariant& value : row)
                value.clear();
        batch->AssignRows(TQyrDataSet(), std::move(rows));
        FSpent.Give(std::move(batch));
    });
    ARows = SpentRows();
    AUsed = 0;
}

QList<QList<QVariant>> TQyrLoadSegmentThread::SpentRows()
{
    QList<QList<QVariant>> rows;
    if (const std::shared_ptr<TQyrDataSet> spent = FSpent.Reuse())
        rows = spent->TakeRows();
    rows.reserve(kBatchRows);
    return rows;
}

void TQyrLoadSegmentThread::CopyRow(const QList<QVariant>& AFrom, QList<QVariant>& ATo)
{
    if (!ATo.isDetached() || ATo.size() != AFrom.size())
        ATo = QList<QVariant>(AFrom.size());
    qsizetype chars = 0;
    int texts = 0;
    for (const QVariant& v : AFrom)
        if (v.metaType().id() == QMetaType::QString)
            if (const qsizetype n = static_cast<const QString*>(v.constData())->size(); n > 0) {
                chars += n + 1;
                ++texts;
            }
    // Two texts or more go into one block that the row's cells will share,
    // made here rather than on the main thread, which then has it packed.
    // Every text is followed by its terminator, as a QString keeps it; the
    // block's own terminator ends the last one.
    QString block;
    char16_t* at = nullptr;
    if (texts >= 2) {
        block = QString(chars - 1, Qt::Uninitialized);
        QStringPrivate& pool = block.data_ptr();
        at = pool.data();
        pool.d_ptr()->ref_.fetchAndAddRelaxed(texts);
    }
    for (qsizetype i = 0; i < AFrom.size(); ++i) {
        const QVariant& from = AFrom.at(i);
        QVariant& to = ATo[i];
        if (from.metaType().id() != QMetaType::QString) {
            to = from;
            continue;
        }
        const QString& text = *static_cast<const QString*>(from.constData());
        if (at && !text.isEmpty()) {
            const qsizetype n = text.size();
            std::memcpy(at, text.constData(), size_t(n) * sizeof(char16_t));
            at[n] = u'\0';
            QString view(QStringPrivate(block.data_ptr().d_ptr(), at, n));
            at += n + 1;
            if (to.metaType().id() == QMetaType::QString)
                *static_cast<QString*>(to.data()) = std::move(view);
            else
                to = std::move(view);
            continue;
        }
        // A text of the batch that no cell shares any more takes the new one in place.
        if (to.metaType().id() == QMetaType::QString) {
            QString& held = *static_cast<QString*>(to.data());
            if (held.isDetached() && held.capacity() >= text.size()) {
                held.resize(text.size());
                std::memcpy(held.data(), text.constData(), size_t(text.size()) * sizeof(QChar));
                continue;
            }
        }
        // A copy of its own (the data set's text stays its own, to be read
        // over), with room for the somewhat longer texts of later rows.
        QString copy;
        copy.reserve(text.size() + 16);
        copy.append(text.constData(), text.size());
        to = std::move(copy);
    }
}

void TQyrLoadSegmentThread::BytesRow(const TQyrSqlDialect::TRowBytes& ABytes, int AFields, QList<QVariant>& ATo)
{
    if (!ATo.isDetached() || ATo.size() != AFields)
        ATo = QList<QVariant>(AFields);
    QString stackTexts[16];
    std::vector<QString> moreTexts;
    QString* texts = stackTexts;
    if (AFields > 16) {
        moreTexts.resize(size_t(AFields));
        texts = moreTexts.data();
    }
    TQyrRowTexts::PackBytes(ABytes, AFields, texts);
    for (int f = 0; f < AFields; ++f) {
        QVariant& to = ATo[f];
        if (size_t(f) >= ABytes.Text.size() || !ABytes.Text[size_t(f)]) {
            to = QVariant();   // NULL, as the driver gives it
            continue;
        }
        // An empty text stays a text, as the driver gives it.
        QString text = texts[f].isNull() ? QStringLiteral("") : std::move(texts[f]);
        if (to.metaType().id() == QMetaType::QString)
            *static_cast<QString*>(to.data()) = std::move(text);
        else
            to = std::move(text);
    }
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
