#pragma once
// A memo of a form layout as a model: its lines, whether a person may edit
// it, whether it shows. The console of the console and live layouts, the
// live window's command memo and the list of failed page checks are memos;
// a view shows the lines and repaints on OnChanged.
//
// Errors: none. Threads: the user-interface thread.

#include <QString>
#include <QStringList>

#include <functional>

class TQyrMemo
{
public:
    bool ReadOnly = true;
    bool Visible = true;

    const QStringList& Lines() const { return FLines; }
    QStringList& Lines() { return FLines; }
    void Append(const QString& ALine)
    {
        FLines.append(ALine);
        Changed();
    }
    void SetLines(const QStringList& ALines)
    {
        FLines = ALines;
        Changed();
    }
    void Clear()
    {
        FLines.clear();
        Changed();
    }
    // The lines, each ended by carriage return and line feed.
    QString Text() const
    {
        QString text;
        for (const QString& line : FLines)
            text += line + QStringLiteral("\r\n");
        return text;
    }
    void Changed()
    {
        if (OnChanged)
            OnChanged();
    }

    // The view: show the lines again (and scroll to the end when asked).
    std::function<void()> OnChanged;

private:
    QStringList FLines;
};
