// Delimited and line text as the var module's CSV and separated-line
// keywords split it: any delimiter, quote and strictness, with the text
// written back and read again.

#include "base/QyrStringList.h"
#include "base/QyrText.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider fdp(data, size);
    const bool strict = fdp.ConsumeBool();
    // Mostly the usual delimiters, sometimes any code unit.
    static const char16_t usual[] = {u';', u',', u'\t', u' ', u'|', u'"', u'\''};
    auto pick = [&]() {
        return fdp.ConsumeBool() ? QChar(usual[fdp.ConsumeIntegralInRange<size_t>(0, std::size(usual) - 1)])
                                 : QChar(fdp.ConsumeIntegral<char16_t>());
    };
    const QChar delimiter = pick();
    const QChar quote = fdp.ConsumeBool() ? QChar(u'"') : pick();
    const std::string raw = fdp.ConsumeRemainingBytesAsString();
    const QString text = QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));

    TQyrStringList list;
    list.SetStrictDelimiter(strict);
    list.SetDelimiter(delimiter);
    list.SetQuoteChar(quote);
    list.SetDelimitedText(text);
    const QString written = list.DelimitedText();

    // Written text reads back to the same fields when delimiter and quote
    // can be told apart (and, when not strict, neither is a blank).
    const bool separable = delimiter != quote && delimiter.unicode() != 0 && quote.unicode() != 0 &&
                           (strict || (delimiter.unicode() > 0x20 && quote.unicode() > 0x20));
    if (separable) {
        TQyrStringList again;
        again.SetStrictDelimiter(strict);
        again.SetDelimiter(delimiter);
        again.SetQuoteChar(quote);
        again.SetDelimitedText(written);
        Check(again.Lines() == list.Lines(), "delimited text reads back to the same fields");
    }

    // Separated lines and CSV rows as the keywords see them.
    const QStringList lines = SplitLines(text);
    Check(SplitLines(JoinLinesCrLf(lines)) == lines, "lines survive joining");
    TQyrStringList rows;
    rows.SetText(text);
    rows.CommaText();
    for (int i = 0; i < rows.Count() && i < 64; ++i) {
        TQyrStringList row;
        row.SetStrictDelimiter(true);
        row.SetDelimiter(delimiter);
        row.SetDelimitedText(rows.Strings(i));
        row.IndexOf(LowerCase(rows.Strings(i)));
        row.Values(rows.Strings(i));
    }
    TQyrStringList comma;
    comma.SetCommaText(text);
    comma.SetSorted(true);
    comma.IndexOf(text);
    return 0;
}
