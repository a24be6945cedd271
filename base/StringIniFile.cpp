#include "base/StringIniFile.h"

#include "base/QyrError.h"
#include "base/QyrNameCompare.h"
#include "base/QyrText.h"
#include "base/QyrTypes.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <type_traits>

namespace {

const QString kCount = QStringLiteral("Count");
const QString kLinePrefix = QStringLiteral("Line_");

// Counts up to this read as the list says; a larger Count (a corrupt file)
// is cut to the highest line key actually stored, and line keys beyond this
// plus the number of stored lines are not believed either, so a bad number
// never allocates much more than the file holds.
constexpr int kListCountTrusted = 10000;
// Sections with fewer lines, and stores with fewer sections, are searched
// line by line: most records (tree nodes, rows) are that small, and a hash
// per section would cost them more than it saves.
constexpr int kKeyIndexFrom = 16;
constexpr qsizetype kSectionIndexFrom = 8;

// The name part of a line; false for a line without "=".
bool LineName(const QString& line, QStringView& name)
{
    const qsizetype eq = NameEnd(line);
    if (eq < 0)
        return false;
    name = QStringView(line).left(eq);
    return true;
}

// Equality as FoldKey sees it, without building strings.
bool SameName(QStringView a, QStringView b, bool caseSensitive)
{
    if (a.size() != b.size())
        return false;
    return caseSensitive ? a == b : SameLowerCase(a, b);
}

// No two lines of the same name (lines without "=" have none).
bool DistinctNames(const QStringList& lines, bool caseSensitive)
{
    QVarLengthArray<QStringView, 16> names;
    for (const QString& line : lines) {
        QStringView name;
        if (!LineName(line, name))
            continue;
        for (const QStringView other : names)
            if (SameName(name, other, caseSensitive))
                return false;
        names.append(name);
    }
    return true;
}

// DistinctNames of lines that many records share (a fill's node settings),
// each list checked once: the list last found distinct is held, so no other
// list can have its storage while it is here, and a held list is never
// changed in place.
bool DistinctSharedNames(const QStringList& lines, bool caseSensitive)
{
    thread_local QStringList last;
    thread_local bool lastCaseSensitive = false;
    if (!lines.isEmpty() && lines.constData() == last.constData() && lines.size() == last.size() &&
        caseSensitive == lastCaseSensitive)
        return true;
    if (!DistinctNames(lines, caseSensitive))
        return false;
    // A list nobody else holds is one record's own.
    if (lines.isDetached())
        return true;
    last = lines;
    lastCaseSensitive = caseSensitive;
    return true;
}

}  // namespace


TStringIniFile::TStringIniFile(const QString& AFileName) : FFileName(AFileName)
{
    if (!FFileName.isEmpty() && QFileInfo::exists(FFileName))
        LoadFromFile();
}

TStringIniFile::~TStringIniFile() = default;

void TStringIniFile::LoadFromFile()
{
    // A file that exists but cannot be read raises here: staying empty would
    // let a later UpdateFile overwrite the settings with almost nothing.
    bool hadBom = false;
    TQyrEncoding found;
    const QString text = ReadTextFile(FFileName, &found, &hadBom);
    FEncoding = found;
    FWriteBom = hadBom;
    ParseLines(SplitLines(text));
}

QString TStringIniFile::FoldKey(const QString& s) const
{
    return FCaseSensitive ? s : LowerCase(s);
}

TStringIniFile::TSection* TStringIniFile::FindSection(const QString& name) const
{
    if (FSections.size() >= kSectionIndexFrom)
        return FSectionIndex.value(FoldKey(name), nullptr);
    for (TSection* sec : FSections) {
        if (SameName(sec->Name, name, FCaseSensitive))
            return sec;
    }
    return nullptr;
}

TStringIniFile::TSection* TStringIniFile::AddSection(const QString& name)
{
    TSection* p = nullptr;
    for (size_t i = 0; i < FOwnSections.size() && !p; ++i) {
        if (!FOwnUsed[i]) {
            FOwnUsed[i] = true;
            p = &FOwnSections[i];
        }
    }
    if (!p) {
        FMoreSections.push_back(std::make_unique<TSection>());
        p = FMoreSections.back().get();
    }
    p->Name = name;
    p->Lines.SetCaseSensitive(FCaseSensitive);
    FSections.append(p);
    if (FSections.size() == kSectionIndexFrom) {
        RebuildSectionIndex();
    } else if (FSections.size() > kSectionIndexFrom) {
        const QString key = FoldKey(name);
        if (!FSectionIndex.contains(key))
            FSectionIndex.insert(key, p);
    }
    return p;
}

void TStringIniFile::RebuildSectionIndex()
{
    FSectionIndex.clear();
    if (FSections.size() < kSectionIndexFrom)
        return;
    for (const auto& sec : FSections) {
        const QString key = FoldKey(sec->Name);
        if (!FSectionIndex.contains(key))
            FSectionIndex.insert(key, sec);
    }
}

int TStringIniFile::IndexOfKey(const TSection& sec, QStringView ident) const
{
    if (!sec.Exposed && sec.Lines.Count() >= kKeyIndexFrom)
        return sec.KeyIndex.value(FoldKey(ident.toString()), -1);
    for (int i = 0; i < sec.Lines.Count(); ++i) {
        QStringView name;
        if (LineName(sec.Lines[i], name) && SameName(name, ident, FCaseSensitive))
            return i;
    }
    return -1;
}

void TStringIniFile::IndexLine(TSection& sec, int index) const
{
    if (sec.Exposed || sec.Lines.Count() < kKeyIndexFrom)
        return;
    if (sec.Lines.Count() == kKeyIndexFrom) {
        RebuildKeyIndex(sec);  // the line that makes the section long starts its index
        return;
    }
    QStringView name;
    if (!LineName(sec.Lines[index], name))
        return;
    const QString key = FoldKey(name.toString());
    if (!sec.KeyIndex.contains(key))
        sec.KeyIndex.insert(key, index);
}

void TStringIniFile::RebuildKeyIndex(TSection& sec) const
{
    sec.KeyIndex.clear();
    if (sec.Exposed || sec.Lines.Count() < kKeyIndexFrom)
        return;
    for (int i = 0; i < sec.Lines.Count(); ++i) {
        QStringView name;
        if (!LineName(sec.Lines[i], name))
            continue;
        const QString key = FoldKey(name.toString());
        if (!sec.KeyIndex.contains(key))
            sec.KeyIndex.insert(key, i);
    }
}

void TStringIniFile::Clear()
{
    FSections.clear();
    FSectionIndex.clear();
    FMoreSections.clear();
    for (size_t i = 0; i < FOwnSections.size(); ++i) {
        FOwnSections[i] = TSection();
        FOwnUsed[i] = false;
    }
}

void TStringIniFile::FreeSection(TSection* sec)
{
    for (size_t i = 0; i < FOwnSections.size(); ++i) {
        if (&FOwnSections[i] == sec) {
            FOwnSections[i] = TSection();
            FOwnUsed[i] = false;
            return;
        }
    }
    for (auto it = FMoreSections.begin(); it != FMoreSections.end(); ++it) {
        if (it->get() == sec) {
            FMoreSections.erase(it);
            return;
        }
    }
}

void TStringIniFile::ParseLines(const QStringList& lines)
{
    Clear();
    TSection* cur = nullptr;
    for (const QString& raw : lines) {
        const QString line = Trim(raw);
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']') && line.size() >= 2) {
            cur = AddSection(Trim(line.mid(1, line.size() - 2)));
            continue;
        }
        if (!cur)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        IndexLine(*cur, cur->Lines.Add(eq < 0 ? line : Trim(line.left(eq)) + u'=' + Trim(line.mid(eq + 1))));
    }
}

QStringList TStringIniFile::ToLines() const
{
    QStringList out;
    for (const auto& sec : FSections) {
        out.append(u'[' + sec->Name + u']');
        out.append(sec->Lines.Lines());
        out.append(QString());
    }
    return out;
}

void TStringIniFile::UpdateFile()
{
    if (FFileName.isEmpty())
        return;
    const TQyrEncoding enc = FEncoding.isNone() ? TQyrEncoding::Ansi() : FEncoding;
    const QByteArray bytes = EncodeText(JoinLinesCrLf(ToLines()), enc, FWriteBom && enc.hasPreamble());
    // Settings files are written only when they change.
    QFile current(FFileName);
    if (current.size() == bytes.size() && current.open(QIODevice::ReadOnly) && current.readAll() == bytes)
        return;
    current.close();
    WriteFileBytes(FFileName, bytes);
}

void TStringIniFile::GetStrings(TQyrStringList& List) const
{
    for (const QString& s : ToLines())
        List.Add(s);
}

void TStringIniFile::GetStrings(QStringList& List) const
{
    List.append(ToLines());
}

void TStringIniFile::SetStrings(const TQyrStringList& List)
{
    ParseLines(List.Lines());
}

void TStringIniFile::SetStrings(const QStringList& List)
{
    ParseLines(List);
}

QString TStringIniFile::AsString() const
{
    return JoinLinesCrLf(ToLines());
}

void TStringIniFile::SetAsString(const QString& AText)
{
    ParseLines(SplitLines(AText));
}

QString TStringIniFile::ReadString(const QString& Section, const QString& Ident, const QString& Default) const
{
    TSection* sec = FindSection(Section);
    if (!sec)
        return Default;
    const int i = IndexOfKey(*sec, Ident);
    if (i < 0)
        return Default;
    const QString& line = sec->Lines[i];
    return line.mid(NameEnd(line) + 1);
}

bool TStringIniFile::ReadView(const QString& Section, QStringView Ident, QStringView& AValue) const
{
    const TSection* sec = FindSection(Section);
    const int i = sec ? IndexOfKey(*sec, Ident) : -1;
    if (i < 0)
        return false;
    const QString& line = sec->Lines[i];
    AValue = QStringView(line).mid(NameEnd(line) + 1);
    return true;
}

void TStringIniFile::WriteString(const QString& Section, const QString& Ident, const QString& Value)
{
    TSection* sec = FindSection(Section);
    if (!sec)
        sec = AddSection(Section);
    const int i = IndexOfKey(*sec, Ident);
    if (i >= 0 && !sec->Lines.Sorted()) {
        // The very line again (a record writes a field twice) changes nothing.
        const QString& old = sec->Lines[i];
        if (old.size() == Ident.size() + 1 + Value.size() && QStringView(old).startsWith(Ident) &&
            old.at(Ident.size()) == u'=' && QStringView(old).mid(Ident.size() + 1) == Value)
            return;
    }
    // One allocation: records are written by the million (tree nodes, rows).
    QString line;
    line.reserve(Ident.size() + 1 + Value.size());
    line.append(Ident).append(u'=').append(Value);
    if (i >= 0) {
        sec->Lines.Put(i, line);
        return;
    }
    const int at = sec->Lines.Add(line);
    if (at == sec->Lines.Count() - 1)
        IndexLine(*sec, at);
    else
        RebuildKeyIndex(*sec);  // the caller made the live list sorted
}

void TStringIniFile::WriteLines(const QString& Section, const QStringList& ALines)
{
    TSection* sec = FindSection(Section);
    if (!sec)
        sec = AddSection(Section);
    // Into an empty section, lines of distinct names are the section as
    // they stand: it shares their list.
    if (sec->Lines.IsEmpty() && !sec->Exposed && !sec->Lines.Sorted() && DistinctSharedNames(ALines, FCaseSensitive)) {
        sec->Lines = TQyrStringList(ALines);
        sec->Lines.SetCaseSensitive(FCaseSensitive);
        RebuildKeyIndex(*sec);
        return;
    }
    for (const QString& line : ALines) {
        QStringView name;
        const int i = LineName(line, name) ? IndexOfKey(*sec, name) : -1;
        if (i >= 0) {
            sec->Lines.Put(i, line);
            continue;
        }
        const int at = sec->Lines.Add(line);
        if (at == sec->Lines.Count() - 1)
            IndexLine(*sec, at);
        else
            RebuildKeyIndex(*sec);
    }
}

void TStringIniFile::CopySection(const QString& AFrom, const QString& ATo)
{
    const TSection* from = FindSection(AFrom);
    if (!from)
        return;
    TSection* to = FindSection(ATo);
    if (to == from)
        return;
    if (!to)
        to = AddSection(ATo);
    to->Lines = from->Lines;
    RebuildKeyIndex(*to);
}

void TStringIniFile::WriteStringNotEmpty(const QString& Section, const QString& Ident, const QString& Value)
{
    if (!Value.isEmpty())
        WriteString(Section, Ident, Value);
}

namespace {

template <class List>
void AddSectionNames(const TQyrStringList& lines, List& out)
{
    for (const QString& line : lines) {
        // A line without "=" is listed whole, so plain-list sections read back.
        const qsizetype eq = line.indexOf(u'=');
        if constexpr (std::is_same_v<List, QStringList>)
            out.append(eq < 0 ? line : line.left(eq));
        else
            out.Add(eq < 0 ? line : line.left(eq));
    }
}

}  // namespace

void TStringIniFile::ReadSection(const QString& Section, TQyrStringList& Strings) const
{
    Strings.Clear();
    if (const TSection* sec = FindSection(Section))
        AddSectionNames(sec->Lines, Strings);
}

void TStringIniFile::ReadSection(const QString& Section, QStringList& Strings) const
{
    Strings.clear();
    if (const TSection* sec = FindSection(Section))
        AddSectionNames(sec->Lines, Strings);
}

void TStringIniFile::ReadSections(TQyrStringList& Strings) const
{
    Strings.Clear();
    for (const auto& sec : FSections)
        Strings.Add(sec->Name);
}

void TStringIniFile::ReadSections(QStringList& Strings) const
{
    Strings.clear();
    for (const auto& sec : FSections)
        Strings.append(sec->Name);
}

void TStringIniFile::ReadSectionValues(const QString& Section, TQyrStringList& Strings) const
{
    Strings.Clear();
    if (const TSection* sec = FindSection(Section))
        Strings.AddStrings(sec->Lines.Lines());
}

void TStringIniFile::ReadSectionValues(const QString& Section, QStringList& Strings) const
{
    Strings.clear();
    if (const TSection* sec = FindSection(Section))
        Strings = sec->Lines.Lines();
}

void TStringIniFile::EraseSection(const QString& Section)
{
    TSection* sec = FindSection(Section);
    if (!sec)
        return;
    for (auto it = FSections.begin(); it != FSections.end(); ++it)
        if (*it == sec) {
            FSections.erase(it);
            break;
        }
    FreeSection(sec);
    RebuildSectionIndex();
}

void TStringIniFile::DeleteKey(const QString& Section, const QString& Ident)
{
    TSection* sec = FindSection(Section);
    if (!sec)
        return;
    const int i = IndexOfKey(*sec, Ident);
    if (i < 0)
        return;
    sec->Lines.Delete(i);
    RebuildKeyIndex(*sec);
}

TQyrStringList* TStringIniFile::GetCompleteSection(const QString& aSection)
{
    TSection* sec = FindSection(aSection);
    if (!sec)
        return nullptr;
    sec->Exposed = true;
    sec->KeyIndex.clear();
    return &sec->Lines;
}

const TQyrStringList* TStringIniFile::GetCompleteSection(const QString& aSection) const
{
    const TSection* sec = FindSection(aSection);
    return sec ? &sec->Lines : nullptr;
}

QString TStringIniFile::GetSections(int aIndex) const
{
    if (aIndex < 0 || aIndex >= FSections.size())
        return QString();
    return FSections[aIndex]->Name;
}

int TStringIniFile::SectionCount() const
{
    return int(FSections.size());
}

bool TStringIniFile::SectionExists(const QString& Section) const
{
    const TSection* sec = FindSection(Section);
    return sec && sec->Lines.Count() > 0;
}

bool TStringIniFile::ValueExists(const QString& Section, const QString& Ident) const
{
    TSection* sec = FindSection(Section);
    return sec && IndexOfKey(*sec, Ident) >= 0;
}

int TStringIniFile::ReadInteger(const QString& Section, const QString& Ident, int Default) const
{
    const QString v = ReadString(Section, Ident, QString());
    int result = 0;
    if (v.size() > 2 && v[0] == u'0' && (v[1] == u'x' || v[1] == u'X'))
        return TryStrToInt(u'$' + v.mid(2), result) ? result : Default;
    return TryStrToInt(v, result) ? result : Default;
}

void TStringIniFile::WriteInteger(const QString& Section, const QString& Ident, int Value)
{
    WriteString(Section, Ident, QString::number(Value));
}

int64_t TStringIniFile::ReadInt64(const QString& Section, const QString& Ident, int64_t Default) const
{
    const QString v = ReadString(Section, Ident, QString());
    qint64 result = 0;
    if (v.size() > 2 && v[0] == u'0' && (v[1] == u'x' || v[1] == u'X'))
        return TryStrToInt64(u'$' + v.mid(2), result) ? result : Default;
    return TryStrToInt64(v, result) ? result : Default;
}

void TStringIniFile::WriteInt64(const QString& Section, const QString& Ident, int64_t Value)
{
    WriteString(Section, Ident, QString::number(qint64(Value)));
}

bool TStringIniFile::ReadBool(const QString& Section, const QString& Ident, bool Default) const
{
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TStringIniFile::WriteBool(const QString& Section, const QString& Ident, bool Value)
{
    WriteString(Section, Ident, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TStringIniFile::ReadBoolJN(const QString& Section, const QString& Ident, bool Default) const
{
    return IsTrueText(ReadString(Section, Ident, Default ? QStringLiteral("J") : QStringLiteral("N")));
}

void TStringIniFile::WriteBoolJN(const QString& Section, const QString& Ident, bool Value)
{
    WriteString(Section, Ident, Value ? QStringLiteral("J") : QStringLiteral("N"));
}

double TStringIniFile::ReadFloat(const QString& Section, const QString& Ident, double Default) const
{
    double v = 0;
    return TryStrToFloat(ReadString(Section, Ident, QString()), v) ? v : Default;
}

void TStringIniFile::WriteFloat(const QString& Section, const QString& Ident, double Value)
{
    WriteString(Section, Ident, FloatToStr(Value));
}

TDateTime TStringIniFile::ReadDate(const QString& Section, const QString& Ident, TDateTime Default) const
{
    TDateTime v = 0;
    return TryStrToDate(ReadString(Section, Ident, QString()), v) ? v : Default;
}

void TStringIniFile::WriteDate(const QString& Section, const QString& Ident, TDateTime Value)
{
    WriteString(Section, Ident, DateToStr(Value));
}

TDateTime TStringIniFile::ReadDateTime(const QString& Section, const QString& Ident, TDateTime Default) const
{
    TDateTime v = 0;
    return TryStrToDateTime(ReadString(Section, Ident, QString()), v) ? v : Default;
}

void TStringIniFile::WriteDateTime(const QString& Section, const QString& Ident, TDateTime Value)
{
    WriteString(Section, Ident, DateTimeToStr(Value));
}

TDateTime TStringIniFile::ReadTime(const QString& Section, const QString& Ident, TDateTime Default) const
{
    TDateTime v = 0;
    return TryStrToTime(ReadString(Section, Ident, QString()), v) ? v : Default;
}

void TStringIniFile::WriteTime(const QString& Section, const QString& Ident, TDateTime Value)
{
    WriteString(Section, Ident, TimeToStr(Value));
}

void TStringIniFile::Strings2Ini(const TQyrStringList& AStrings, const QString& AKat)
{
    Strings2Ini(AStrings.Lines(), AKat);
}

void TStringIniFile::Strings2Ini(const QStringList& AStrings, const QString& AKat)
{
    WriteInteger(AKat, kCount, int(AStrings.size()));
    for (qsizetype i = 0; i < AStrings.size(); ++i)
        WriteString(AKat, kLinePrefix + QString::number(i + 1), AStrings[i]);
}

void TStringIniFile::Ini2Strings(TQyrStringList& AStrings, const QString& AKat) const
{
    QStringList lines;
    Ini2Strings(lines, AKat);
    AStrings.Clear();
    AStrings.AddStrings(lines);
}

void TStringIniFile::Ini2Strings(QStringList& AStrings, const QString& AKat) const
{
    AStrings.clear();
    int count = ReadInteger(AKat, kCount, 0);
    if (count > kListCountTrusted) {
        int highest = 0;
        if (const TSection* sec = FindSection(AKat)) {
            // A line key far beyond what the stored lines could fill, even
            // with many gaps, is as corrupt as the count.
            const qint64 plausible = qint64(kListCountTrusted) + sec->Lines.Count();
            for (const QString& line : sec->Lines) {
                QStringView name;
                if (!LineName(line, name) || name.size() <= kLinePrefix.size()
                    || name.left(kLinePrefix.size()).compare(kLinePrefix, Qt::CaseInsensitive) != 0)
                    continue;
                bool ok = false;
                const int n = name.mid(kLinePrefix.size()).toInt(&ok);
                if (ok && n > highest && n <= plausible)
                    highest = n;
            }
        }
        count = std::min(count, highest);
    }
    for (int i = 1; i <= count; ++i)
        AStrings.append(ReadString(AKat, kLinePrefix + QString::number(i), QString()));
}

void TStringIniFile::SetCaseSensitive(bool Value)
{
    if (Value == FCaseSensitive)
        return;
    FCaseSensitive = Value;
    for (const auto& sec : FSections) {
        sec->Lines.SetCaseSensitive(Value);
        RebuildKeyIndex(*sec);
    }
    RebuildSectionIndex();
}

void TStringIniFile::SetEncoding(const TQyrEncoding& Value)
{
    FEncoding = Value;
    FWriteBom = Value.hasPreamble();
}
