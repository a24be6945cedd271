#pragma once

// One scheduled job: a row of the schedule table with its time definition and
// its next run. Plain class: the clock and the log sink are injected through a
// shared context, so the scheduler's cycle and the tests drive it alike.
//
// All date-times are local QDateTime values. They are kept as QDateTime (not as
// day numbers) so that the doubled autumn hour stays unambiguous when jobs are
// compared with "now". The zero date-time (30.12.1899 00:00, local) stands for
// "no value": a last start that never happened, a next run no rule has set.
// Local means the zone of the context, looked up once per reload: the jobs'
// date-times carry their offset, so a reload of thousands of jobs asks the
// operating system for the zone once, not once per conversion.

#include "base/QyrFormat.h"
#include "base/QyrLocalZone.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Which rule set the next run. Ordinals are fixed.
enum TCmdItemType : uint8_t { citInterval, citTime, citMinutes, citSingleNext };

// What the jobs share with their owner (the scheduler's cycle).
struct TCmdItemContext
{
    // Current local time; unset means the process clock (QyrNow).
    TQyrClock Now;
    // The window's DoLog(type, text); unset means no log.
    std::function<void(const QString& ATyp, const QString& AText)> Log;
    // The "Heavy Logging" box: jobs log only while it is set.
    bool HeavyLogging = false;

    // Looks the zone of local time up again (the owner does it at each
    // reload): the zone the clock's values carry, else the operating
    // system's (TZ, else /etc/localtime). Returns now in that zone.
    QDateTime LookUpZone();
    // The zone looked up last; before the first look-up the process's zone.
    const TQyrLocalZone& Zone() const { return FZone ? *FZone : TQyrLocalZone::Process(); }
    // Now, as local time.
    QDateTime CurrentTime() const;
    bool LogsHeavy() const { return HeavyLogging && static_cast<bool>(Log); }

private:
    std::shared_ptr<const TQyrLocalZone> FZone;
};

class TCmdItem;
// The job list; it owns its jobs.
using TCmdItemList = std::vector<std::unique_ptr<TCmdItem>>;
// Reads one field of the current schedule row by name (cmd, sys_srv_id, cstart,
// single_next, timedef), e.g. [&](const QString& n) { return query.value(n); }.
using TCmdItemFieldReader = std::function<QVariant(const QString& AFieldName)>;

class TCmdItem
{
public:
    // Every field starts empty or 0; without a context the system clock is used
    // and nothing is logged.
    explicit TCmdItem(std::shared_ptr<const TCmdItemContext> AContext = nullptr);

    // Makes one job from the current row (fields cmd, sys_srv_id, cstart,
    // single_next, timedef), evaluates its time definition, appends it to AList
    // and returns it.
    static TCmdItem* MakeCommand(const TCmdItemFieldReader& AField, TCmdItemList& AList,
                                 std::shared_ptr<const TCmdItemContext> AContext = nullptr);

    // "I", "T", "M" or "SN".
    QString GetItemTyp() const;

    // Stores the text lower-cased with one blank appended, and evaluates it.
    void SetTimeDef(const QString& AText);
    // Evaluates the stored time definition again at the context's now.
    void EvalTimeDef();
    // What a start does to the job: last start := ANow, next run := ANow + 1 day,
    // SingleNext := "N", then the time definition is evaluated at ANow.
    void MarkStarted(const QDateTime& ANow);

    // The value of AKey: the text after the first "key=" anywhere in the stored
    // definition, up to the next blank; ADefault when "key=" does not occur.
    QString GetParam(const QString& AKey, const QString& ADefault) const;

    // Why the stored time definition cannot be read as written (a missing or
    // unknown y, a z or alive that is no whole number above 0, a time or
    // minute that does not read, no time or minute at all); empty when it
    // reads. A row marked single_next = 'Y' with an empty definition reads.
    QString TimeDefProblem() const;

    // Due when the next run lies strictly before ANow (an unset next run is due).
    bool IsDue(const QDateTime& ANow) const { return FNextExec < ANow; }
    // False while no rule has set the next run (a value below day 1).
    bool HasNextExec() const;

    // 30.12.1899 00:00:00 local: the value of an unset date-time.
    static QDateTime ZeroDateTime();
    // "dd.mm.yyyy hh:mm:ss", the form of the job list and the log lines.
    static QString DateTimeText(const QDateTime& AValue);
    // A run-log cstart as the last start: date-time, date or text (ISO or
    // "dd.mm.yyyy hh:mm:ss"), local in AZone, cut to the whole second; zero
    // when empty or unreadable.
    static QDateTime LastExecFromValue(const QVariant& AValue,
                                       const TQyrLocalZone& AZone = TQyrLocalZone::Process());

    const QString& Cmd() const { return FCmd; }
    void SetCmd(const QString& AValue) { FCmd = AValue; }
    TCmdItemType ItemType() const { return FItemType; }
    const QString& CmdId() const { return FCmdId; }
    void SetCmdId(const QString& AValue) { FCmdId = AValue; }
    const QDateTime& NextExec() const { return FNextExec; }
    void SetNextExec(const QDateTime& AValue);
    const QDateTime& LastExec() const { return FLastExec; }
    void SetLastExec(const QDateTime& AValue);
    int SecsAlive() const { return FSecsAlive; }
    bool IgnoreErrors() const { return FIgnoreErrors; }
    int Secs() const { return FSecs; }
    const QString& SingleNext() const { return FSingleNext; }
    void SetSingleNext(const QString& AValue) { FSingleNext = AValue; }
    // The stored definition: lower-cased, one blank appended.
    const QString& TimeDef() const { return FTimeDef; }

private:
    // GetParam with the key already lower-cased and followed by "=".
    QString FindParam(const QString& AKeyEq, const QString& ADefault) const;
    void Evaluate(const QDateTime& ANow);
    void DefSingleNext(const QDateTime& ANow);
    void DefInterval();
    void DefTimes(const QDateTime& ANow);
    void DefMinutes(const QDateTime& ANow);
    bool FindMinute(const QDateTime& ANow);
    void Log(const QString& ATyp, const QString& AText) const;
    bool LogsHeavy() const { return FContext && FContext->LogsHeavy(); }
    QDateTime Now() const;
    const TQyrLocalZone& Zone() const { return FContext ? FContext->Zone() : TQyrLocalZone::Process(); }

    std::shared_ptr<const TCmdItemContext> FContext;
    QString FCmd;
    TCmdItemType FItemType = citInterval;
    QString FTimeDef;
    QString FCmdId;
    QDateTime FNextExec;
    QDateTime FLastExec;
    int FSecsAlive = 0;
    bool FIgnoreErrors = false;
    int FSecs = 0;
    QString FSingleNext;
};
