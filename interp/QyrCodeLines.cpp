#include "interp/QyrCodeLines.h"

#include "base/QyrSharedText.h"
#include "base/QyrText.h"

#include <limits>

namespace {

// The first position from AFrom on whose character is at most CR (a line
// break may stand there), or AEnd. Most characters are above it: they are
// looked at eight at a time, a step the compiler does in one vector compare.
qsizetype NextControl(const char16_t* AText, qsizetype AFrom, qsizetype AEnd)
{
    qsizetype i = AFrom;
    for (; AEnd - i >= 8; i += 8) {
        unsigned low = 0;
        for (int k = 0; k < 8; ++k)
            low |= unsigned(AText[i + k] <= u'\r') << k;
        if (low != 0)
            return i + qsizetype(__builtin_ctz(low));
    }
    while (i < AEnd && AText[i] > u'\r')
        ++i;
    return i;
}

}  // namespace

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
    const char16_t* d = reinterpret_cast<const char16_t*>(AText.constData());
    // Two passes: the starts are counted first and then written once into
    // memory of their exact size, which a growing list would copy and leave
    // behind several times over (a megabyte command has a million lines).
    auto eachStart = [&](auto AFound) {
        AFound(0);
        for (qsizetype i = NextControl(d, 0, n); i < n; i = NextControl(d, i + 1, n)) {
            const char16_t c = d[i];
            if (c != u'\r' && c != u'\n')
                continue;
            if (c == u'\r' && i + 1 < n && d[i + 1] == u'\n')
                ++i;
            if (i + 1 < n)
                AFound(i + 1);
        }
    };
    size_t count = 0;
    eachStart([&](qsizetype) { ++count; });
    std::vector<quint32>& starts = data->Starts;
    starts.resize(count);
    size_t at = 0;
    eachStart([&](qsizetype AStart) { starts[at++] = quint32(AStart); });
    data->Count = qsizetype(starts.size());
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

QStringView TQyrCodeLines::View(qsizetype AIndex) const
{
    const TData& data = *FData;
    if (data.Starts.empty())
        return data.List.at(AIndex);
    const qsizetype start = data.Starts[size_t(AIndex)];
    qsizetype end = AIndex + 1 < data.Count ? qsizetype(data.Starts[size_t(AIndex) + 1]) : data.Text.size();
    // Without the break that ends the line (CR LF, CR or LF).
    const QChar* d = data.Text.constData();
    if (end > start && d[end - 1] == u'\n')
        --end;
    if (end > start && d[end - 1] == u'\r')
        --end;
    return QStringView(d + start, end - start);
}

QString TQyrCodeLines::Line(qsizetype AIndex) const
{
    const TData& data = *FData;
    if (data.Starts.empty())
        return data.List.at(AIndex);
    const QStringView view = View(AIndex);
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
