#pragma once
// The cap on the texts that document writers build (the JSON and XML texts
// of a tree): a deep tree written indented grows with the square of its
// depth, so a small document could ask for gigabytes. The cap is a setting
// MaxTextMB of the writer's section, in units of 1,048,576 characters.
//
// Errors: Check raises EQyrError "<WHAT> text larger than N MB (setting
// [SECTION] MaxTextMB)" once the text has passed the cap.
// Threads: any; a limit is a value.

#include "base/QyrError.h"
#include "base/StringIniFile.h"

#include <QString>

constexpr int kQyrDefaultMaxTextMB = 256;

class TQyrTextLimit
{
public:
    // AWhat names the writer in the error and the section of its setting
    // ("JSON", "XML"); a number below 1 is the default.
    TQyrTextLimit(const char* AWhat, int AMegabytes = kQyrDefaultMaxTextMB)
        : FWhat(AWhat), FMegabytes(AMegabytes > 0 ? AMegabytes : kQyrDefaultMaxTextMB),
          FMaxChars(qsizetype(FMegabytes) * 1048576)
    {
    }
    // The cap of [AWhat] MaxTextMB in AIni (the default without settings or
    // for a value below 1).
    static TQyrTextLimit FromSettings(const char* AWhat, const TStringIniFile* AIni)
    {
        return TQyrTextLimit(AWhat, AIni ? AIni->ReadInteger(QString::fromLatin1(AWhat), QStringLiteral("MaxTextMB"),
                                                             kQyrDefaultMaxTextMB)
                                         : kQyrDefaultMaxTextMB);
    }

    void Check(const QString& AText) const
    {
        if (AText.size() > FMaxChars)
            Fail();
    }
    [[noreturn]] void Fail() const
    {
        throw EQyrError(QStringLiteral("%1 text larger than %2 MB (setting [%1] MaxTextMB)")
                            .arg(QLatin1String(FWhat))
                            .arg(FMegabytes));
    }
    int Megabytes() const { return FMegabytes; }
    // The cap in UTF-16 units.
    qsizetype MaxChars() const { return FMaxChars; }

private:
    const char* FWhat;
    int FMegabytes;
    qsizetype FMaxChars;
};

// Appends CR LF and ABlanks blanks, without a text in between.
inline void QyrAppendLineIndent(QString& AOut, qsizetype ABlanks)
{
    AOut += QLatin1String("\r\n");
    if (ABlanks > 0)
        AOut.resize(AOut.size() + ABlanks, QLatin1Char(' '));
}
