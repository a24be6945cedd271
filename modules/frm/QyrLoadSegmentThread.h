#pragma once
// TQyrLoadSegmentThread fills a whole grid (or map) segment in the
// background from one statement (ttSegGrd): the thread prepares and opens it
// on a pooled connection of its own, reads the rows (at most MaxRow, at
// least one) and hands them to the main thread in batches, where OnFillRows
// writes them into the rows from 0 on. The statement is closed before the
// ready step and the connection freed at the join, on every path. The ready step, on the main thread,
// recalculates the cells, runs ReadyCommand (OnRunCommand), lays the page
// out again and sets the header to ReadyCaption unless that is KeepHeader().
// Between batches the thread tests its stop request, so stopping a load
// never waits for the whole result.
//
// ttSegGrdXml sends Request (built on the main thread from the line) and
// hands the answer text to OnFillText on the main thread, which fills the
// rows from 0 (false: the text did not parse); MaxRow does not apply. A
// failed exchange is read as its error text.
//
// Errors: an error of OnFillRows (also the missing-field line of row 0) or
// of reading ends the load: OnError shows its message, the rows filled so
// far stay, the ready step still runs. A statement that cannot be prepared
// or opened ends the load without message and without ready step; so does
// an answer that does not parse or whose fill raises (ttSegGrdXml).
// Threads: properties and Start on the main thread; the fetch on the
// loader's thread; the hooks and the ready step on the main thread.

#include "modules/frm/QyrLoadDataThread.h"
#include "modules/frm/QyrLoaderThread.h"
#include "modules/frm/QyrSpentRows.h"
#include "platform/QyrHttpClient.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <functional>
#include <limits>

class IQyrHttpExchange;
class TQyrDataSet;
class TQyrDbCon;
class TQyrPageSegment;

class TQyrLoadSegmentThread : public TQyrLoaderThread
{
public:
    // The caption that leaves the segment's header as it is.
    static QString KeepHeader() { return QStringLiteral("D1BB0CD6-48B4-47DA-8371-F51522EB8438"); }

    TQyrLoadDataThreadType ThreadType = TQyrLoadDataThreadType::ttSegGrd;
    TQyrPageSegment* Segment = nullptr;
    QString SQL;
    TQyrDbCon* Con = nullptr;
    int MaxRow = std::numeric_limits<int>::max();
    QString ReadyCaption = KeepHeader();
    // Values of the statement's parameters by lower-case name (taken from
    // the starting line on the main thread); a name not listed binds "".
    QHash<QString, QString> ParamValues;

    // Main-thread hooks: fills the rows of ARows from row ARow on (ARow
    // advances; raises EQyrError to end the load); shows an error message;
    // runs the ready command.
    std::function<void(TQyrDataSet& ARows, int& ARow)> OnFillRows;
    std::function<void(const QString& AMessage)> OnError;
    std::function<void(const QString& ACommand)> OnRunCommand;

    // ttSegGrdXml.
    TQyrHttpRequest Request;
    QString ResultEncoding = QStringLiteral("utf8");
    bool ConvertUtf8 = false;
    IQyrHttpExchange* Http = nullptr;
    std::function<bool(const QString& AText)> OnFillText;

    bool IsSegmentLoader() const override { return true; }
    // The rows filled so far (main thread).
    int RowsFilled() const { return FRow; }

protected:
    void Execute() override;
    TQyrDbCon* PoolConnection() const override { return Con; }

private:
    void ExecuteSql();
    void ExecuteXml();
    // Hands the first AUsed of ARows to the main thread; ARows then holds the
    // rows of a batch applied meanwhile (or none), AUsed is 0.
    void PostRows(TQyrDataSet& AFieldsOf, QList<QList<QVariant>>& ARows, qsizetype& AUsed);
    // The rows of an applied batch to be filled again (empty when none came back).
    QList<QList<QVariant>> SpentRows();
    // AFrom's values into ATo: two texts or more into one block of their own
    // (as a row's cells keep them), a single text in ATo's storage where it can.
    static void CopyRow(const QList<QVariant>& AFrom, QList<QVariant>& ATo);
    // The texts of a row read as bytes into ATo (AFields values), packed as
    // CopyRow packs them; NULL stays NULL, an empty text an empty text.
    static void BytesRow(const TQyrSqlDialect::TRowBytes& ABytes, int AFields, QList<QVariant>& ATo);
    void PostError(const QString& AMessage);
    // Main thread.
    void FillRows(TQyrDataSet& ARows);
    void ReadyStep();

    std::atomic<bool> FFailed{false};
    int FRow = 0;
    TQyrSpentRows<> FSpent;
};
