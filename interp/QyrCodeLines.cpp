/*
 * Splits a command text into lines without giving each line a text of its own. The factories scan
 * the text, record where each line starts and publish the result as shared constant data, and the
 * reading methods then work out a line's end from the next start. Lines given as a list take
 * another path: Starts stays empty for them, and that emptiness is how the readers tell a list
 * from a text. Empty input leaves no data behind, so the methods that take an index rely on it
 * being below Count().
 */
#include "interp/QyrCodeLines.h"

#include "base/QyrSharedText.h"
#include "base/QyrText.h"

#include <limits>

namespace {

// The first position from AFrom on whose character is at most CR (a line
// break may stand there), or AEnd. Most characters are above it: they are
// looked at eight at a time, a step the compiler does in one vector compare.
template <class TChar>
qsizetype NextControl(const TChar* AText, qsizetype AFrom, qsizetype AEnd)
{
    qsizetype i = AFrom;
    for (; AEnd - i >= 8; i += 8) {
        // Bit k of low is set when character k of the block is at most CR, so the lowest set bit
        // marks the first hit. For "abc\ndefg" low is 8 and the answer is i + 3. The zero test
        // must come first, since __builtin_ctz has no defined result for 0.
        unsigned low = 0;
        for (int k = 0; k < 8; ++k)
            low |= unsigned(AText[i + k] <= TChar('\r')) << k;
        if (low != 0)
            return i + qsizetype(__builtin_ctz(low));
    }
    // Fewer than eight characters are left here, and a whole block would read past AEnd.
    while (i < AEnd && AText[i] > TChar('\r'))
        ++i;
    return i;
}

}  // namespace

template <class TChar>
void TQyrCodeLines::FindStarts(const TChar* AText, qsizetype ASize, std::vector<quint32>& AStarts)
{
    const TChar* d = AText;
    const qsizetype n = ASize;
    // Two passes: the starts are counted first and then written once into
    // memory of their exact size, which a growing list would copy and leave
    // behind several times over (a megabyte command has a million lines).
    auto eachStart = [&](auto AFound) {
        AFound(0);
        for (qsizetype i = NextControl(d, 0, n); i < n; i = NextControl(d, i + 1, n)) {
            const TChar c = d[i];
            // NextControl also stops at tabs and other characters below CR, which do not end a
            // line.
            if (c != TChar('\r') && c != TChar('\n'))
                continue;
            // CR LF is one break: i moves onto the LF and the search goes on behind it, so
            // "a\r\nb" has the starts 0 and 3.
            if (c == TChar('\r') && i + 1 < n && d[i + 1] == TChar('\n'))
                ++i;
            if (i + 1 < n)
                AFound(i + 1);
        }
    };
    size_t count = 0;
    eachStart([&](qsizetype) { ++count; });
    AStarts.resize(count);
    size_t at = 0;
    // The cast to four bytes loses nothing, as both callers turn longer texts into a list first.
    eachStart([&](qsizetype AStart) { AStarts[at++] = quint32(AStart); });
}

TQyrCodeLines TQyrCodeLines::FromText(const QString& AText)
{
    const qsizetype n = AText.size();
    // Four-byte starts: a text beyond that (8 GB) keeps a list.
    if (n > qsizetype(std::numeric_limits<quint32>::max()))
        return FromList(SplitLines(AText));
    TQyrCodeLines result;
    if (n == 0)
        return result;
    auto data = std::make_shared<TData>();
    data->Text = AText;
    FindStarts(reinterpret_cast<const char16_t*>(AText.constData()), n, data->Starts);
    data->Count = qsizetype(data->Starts.size());
    result.FData = std::move(data);
    return result;
}

TQyrCodeLines TQyrCodeLines::FromLatin1(const QByteArray& AText)
{
    const qsizetype n = AText.size();
    if (n > qsizetype(std::numeric_limits<quint32>::max()))
        return FromList(SplitLines(QString::fromLatin1(AText)));
    TQyrCodeLines result;
    if (n == 0)
        return result;
    auto data = std::make_shared<TData>();
    data->Text8 = AText;
    data->Latin1 = true;
    FindStarts(reinterpret_cast<const unsigned char*>(AText.constData()), n, data->Starts);
    data->Count = qsizetype(data->Starts.size());
    result.FData = std::move(data);
    return result;
}

TQyrCodeLines TQyrCodeLines::FromList(const QStringList& ALines)
{
    TQyrCodeLines result;
    if (ALines.isEmpty())
        return result;
    auto data = std::make_shared<TData>();
    data->List = ALines;
    data->Count = ALines.size();
    result.FData = std::move(data);
    return result;
}

template <class TChar>
qsizetype TQyrCodeLines::EndOf(const TChar* AText, qsizetype ASize, qsizetype AIndex) const
{
    const TData& data = *FData;
    const qsizetype start = data.Starts[size_t(AIndex)];
    qsizetype end = AIndex + 1 < data.Count ? qsizetype(data.Starts[size_t(AIndex) + 1]) : ASize;
    if (end > start && AText[end - 1] == TChar('\n'))
        --end;
    if (end > start && AText[end - 1] == TChar('\r'))
        --end;
    return end;
}

QStringView TQyrCodeLines::View(qsizetype AIndex) const
{
    const TData& data = *FData;
    if (data.Starts.empty())
        return data.List.at(AIndex);
    const char16_t* d = reinterpret_cast<const char16_t*>(data.Text.constData());
    const qsizetype start = data.Starts[size_t(AIndex)];
    return QStringView(d + start, EndOf(d, data.Text.size(), AIndex) - start);
}

QLatin1StringView TQyrCodeLines::Latin1View(qsizetype AIndex) const
{
    const TData& data = *FData;
    const char* d = data.Text8.constData();
    const qsizetype start = data.Starts[size_t(AIndex)];
    return QLatin1StringView(d + start, EndOf(d, data.Text8.size(), AIndex) - start);
}

QString TQyrCodeLines::Line(qsizetype AIndex) const
{
    const TData& data = *FData;
    if (data.Starts.empty())
        return data.List.at(AIndex);
    if (data.Latin1)
        return QString(Latin1View(AIndex));
    const QStringView view = View(AIndex);
    // The view points into data.Text, so the pointer difference is the line's offset there.
    return QyrSlice(data.Text, view.data() - data.Text.constData(), view.size());
}

QStringList TQyrCodeLines::ToList() const
{
    if (!FData)
        return {};
    if (FData->Starts.empty())
        return FData->List;
    QStringList lines;
    lines.reserve(Count());
    for (qsizetype i = 0; i < Count(); ++i)
        lines.append(Line(i));
    return lines;
}
