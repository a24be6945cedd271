#pragma once
// The main window's log view as a model (AddLogLine): each line is
// "hh:mm:ss - T - text"; a line is kept only when the box of its type is
// ticked (C command, E error, I info, W warning; any other type and the
// empty one never), and after every call the oldest lines go until at most
// the limit is left: 42, 1337 or 10000 by the size choice (0, 1, anything
// else). The view paints the kept lines; it never holds them itself.
//
// Errors: none. Threads: the user-interface thread.

#include <QString>
#include <QTime>

#include <deque>
#include <functional>

class TQyrLogLines
{
public:
    static constexpr int LimitChoices[] = {42, 1337, 10000};

    bool ShowCommand = false;
    bool ShowError = true;
    bool ShowInfo = true;
    bool ShowWarning = true;
    // The size choice: 0 → 42, 1 → 1337 (the default), else 10000.
    int SizeChoice = 1;
    int Limit() const;

    // Adds the line when its type is shown, then trims to the limit. True
    // when the kept lines changed.
    bool AddLogLine(const QString& ALogType, const QString& ALogText, const QTime& ATime);
    bool Shown(const QString& ALogType) const;

    int Count() const { return int(FLines.size()); }
    const QString& Line(int AIndex) const { return FLines[size_t(AIndex)]; }
    const std::deque<QString>& Lines() const { return FLines; }
    void Clear() { FLines.clear(); }
    // Lines removed from the top since the start (the view keeps its place).
    qint64 Dropped() const { return FDropped; }

private:
    std::deque<QString> FLines;
    qint64 FDropped = 0;
};
