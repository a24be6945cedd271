#pragma once
// The lines of a command: one shared text and where each of its lines starts,
// or the list of lines a code loader gave. A line of a text is a view into
// that text, made when it is asked for: splitting a command of a million
// lines costs four bytes a line, not a text of its own per line. A text of
// Latin-1 characters only (a command stored as plain ASCII) may be held one
// byte a character, half the memory of the same text as QString.
//
// Copies share everything; the data never changes once made, so copies may
// be read by several threads. No errors.

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <vector>

class TQyrCodeLines
{
public:
    TQyrCodeLines() = default;
    // AText split at CR LF, CR or LF; a break at the very end gives no empty
    // last line, and an empty text no line at all.
    static TQyrCodeLines FromText(const QString& AText);
    // The same for a text of one byte a character (Latin-1).
    static TQyrCodeLines FromLatin1(const QByteArray& AText);
    // The lines as they stand.
    static TQyrCodeLines FromList(const QStringList& ALines);

    qsizetype Count() const { return FData ? FData->Count : 0; }
    bool IsEmpty() const { return Count() == 0; }
    // The lines are held one byte a character: read them with Latin1View.
    bool IsLatin1() const { return FData && FData->Latin1; }
    // Line AIndex (0 <= AIndex < Count()) as a view into the text; not for
    // Latin-1 lines.
    QStringView View(qsizetype AIndex) const;
    // Line AIndex of Latin-1 lines as a view into their text.
    QLatin1StringView Latin1View(qsizetype AIndex) const;
    // The same as a text that shares the command's text (a copy of a
    // Latin-1 line).
    QString Line(qsizetype AIndex) const;
    QStringList ToList() const;
    // Names the data that all copies share: caches of what the lines told key on it.
    const void* Identity() const { return FData.get(); }
    // Made from ALines (the same list data, not only equal lines).
    bool IsListOf(const QStringList& ALines) const
    {
        return FData && FData->Starts.empty() && FData->List.constData() == ALines.constData() &&
               FData->List.size() == ALines.size();
    }

private:
    struct TData
    {
        QString Text;
        QByteArray Text8;              // the text when Latin1
        bool Latin1 = false;
        std::vector<quint32> Starts;   // where each line of Text (Text8) starts
        QStringList List;              // or the lines themselves
        qsizetype Count = 0;
    };
    template <class TChar>
    static void FindStarts(const TChar* AText, qsizetype ASize, std::vector<quint32>& AStarts);
    // Where line AIndex of a text ends, its break (CR LF, CR or LF) left out.
    template <class TChar>
    qsizetype EndOf(const TChar* AText, qsizetype ASize, qsizetype AIndex) const;
    std::shared_ptr<const TData> FData;
};
