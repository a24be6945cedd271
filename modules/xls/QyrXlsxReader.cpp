/*
 * Reads an .xlsx workbook into a TQyrXlsWorkbook, with libzip for the archive and two XML readers
 * for its parts. TQyrXlsxReader::Load opens the library and hands over to a TLoadRun, which serves
 * one file and throws EQyrError when it cannot be read. Run checks the announced sizes, finds the
 * workbook part and its relationships, and reads shared strings and styles before the sheets,
 * because cells refer to both by index. Workbook, relationship and styles parts are inflated at
 * once by Part; shared strings and sheets pass in pieces through TPartPieces to TQyrXmlScan. Both
 * ways draw on one inflate budget, FInflateLeft.
 */
#include "modules/xls/QyrXlsxReader.h"

#include "base/QyrError.h"
#include "base/QyrFormat.h"
#include "base/StringIniFile.h"
#include "modules/xls/QyrXlsWorkbook.h"
#include "modules/xls/QyrXmlScan.h"
#include "platform/QyrDynLib.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>

#include <zip.h>

#include <charconv>
#include <cstring>
#include <cmath>
#include <vector>

namespace {

// libzip, opened on the first load.
struct TZipLib
{
    // decltype takes just the type from zip.h, so no libzip function is referenced directly here.
    // The pointers are null until the library is loaded, so Lib.Load() has to succeed before one
    // of them is called.
    decltype(&zip_open) Open = nullptr;
    decltype(&zip_discard) Discard = nullptr;
    decltype(&zip_name_locate) NameLocate = nullptr;
    decltype(&zip_fopen_index) FopenIndex = nullptr;
    decltype(&zip_fread) Fread = nullptr;
    decltype(&zip_get_num_entries) NumEntries = nullptr;
    decltype(&zip_stat_index) StatIndex = nullptr;
    decltype(&zip_fclose) Fclose = nullptr;
    decltype(&zip_strerror) StrError = nullptr;
    decltype(&zip_error_init_with_code) ErrorInitWithCode = nullptr;
    decltype(&zip_error_strerror) ErrorStrError = nullptr;
    decltype(&zip_error_fini) ErrorFini = nullptr;
    // Stays the last member: members are initialised in order of declaration, so a pointer
    // declared after Lib would be set to null only after Lib was built with it. Each name must
    // stand beside the pointer of the same function, since a plain string is not checked against
    // it.
    TQyrDynLib Lib{QYR_LIBZIP_SONAME,
                   "the ZIP library",
                   {{"zip_open", Open},
                    {"zip_discard", Discard},
                    {"zip_name_locate", NameLocate},
                    {"zip_fopen_index", FopenIndex},
                    {"zip_fread", Fread},
                    {"zip_get_num_entries", NumEntries},
                    {"zip_stat_index", StatIndex},
                    {"zip_fclose", Fclose},
                    {"zip_strerror", StrError},
                    {"zip_error_init_with_code", ErrorInitWithCode},
                    {"zip_error_strerror", ErrorStrError},
                    {"zip_error_fini", ErrorFini}}};
};

// One instance for the whole process, built on the first call. The reference stays valid until
// exit, which TLoadRun and TPartPieces rely on, as both keep it.
TZipLib& Zip()
{
    static TZipLib lib;
    return lib;
}

// 64 bits wide, so that limits given in MB can be multiplied without leaving the range of int:
// 4096 MB would already not fit.
constexpr qint64 kMB = 1024 * 1024;
// The grid of a worksheet. The last column is XFD, 24 * 676 + 6 * 26 + 4 = 16384. Rows and columns
// are counted from 0 in this code, so valid ones lie below these two values.
constexpr int MaxCols = 16384;
constexpr int MaxRows = 1048576;

// What a cell format (xf) of the file becomes.
struct TXf
{
    // These defaults serve a cell whose style index is missing or out of range, see XfOf.
    uint32_t Style = 0;
    TQyrXlsCellKind Kind = TQyrXlsCellKind::Number;
};

struct TFont
{
    uint8_t Style = 0;
    uint32_t Color = 0;
};

// ReadStyles sets Filled for a solid pattern and clears it again when the foreground colour has no
// readable rgb value.
struct TFill
{
    bool Filled = false;
    uint32_t Color = 0xFFFFFF;
};

struct TBorders
{
    TQyrXlsBorder Top = TQyrXlsBorder::None;
    TQyrXlsBorder Left = TQyrXlsBorder::None;
    TQyrXlsBorder Right = TQyrXlsBorder::None;
    TQyrXlsBorder Bottom = TQyrXlsBorder::None;
};

// For elements such as <b/> the mere presence means true; a missing val attribute arrives here as
// an empty text.
bool IsTrueAttr(QStringView AValue)
{
    return AValue.isEmpty() || AValue == u"1" || AValue == u"true";
}

// Takes the last six digits and so drops a leading alpha pair: "FFFF0000" gives 0xFF0000. Colours
// given by theme or index have no rgb attribute; then the result is false and AColor keeps what it
// had.
bool ReadRgb(const QXmlStreamAttributes& A, uint32_t& AColor)
{
    const QStringView rgb = A.value(QLatin1StringView("rgb"));
    if (rgb.size() < 6)
        return false;
    bool ok = false;
    const uint v = rgb.right(6).toUInt(&ok, 16);
    if (ok)
        AColor = v;
    return ok;
}

TQyrXlsBorder BorderOfStyle(QStringView AName)
{
    // Built on the first call and shared afterwards. A missing attribute or an unknown name finds
    // no entry and means no line.
    static const QHash<QString, TQyrXlsBorder> names = {
        {QStringLiteral("thin"), TQyrXlsBorder::Thin},
        {QStringLiteral("medium"), TQyrXlsBorder::Medium},
        {QStringLiteral("dashed"), TQyrXlsBorder::Dashed},
        {QStringLiteral("dotted"), TQyrXlsBorder::Dotted},
        {QStringLiteral("thick"), TQyrXlsBorder::Thick},
        {QStringLiteral("double"), TQyrXlsBorder::Double},
        {QStringLiteral("hair"), TQyrXlsBorder::Hair},
        {QStringLiteral("mediumDashed"), TQyrXlsBorder::MediumDashed},
        {QStringLiteral("dashDot"), TQyrXlsBorder::DashDotted},
        {QStringLiteral("mediumDashDot"), TQyrXlsBorder::MediumDashDotted},
        {QStringLiteral("dashDotDot"), TQyrXlsBorder::DashDotDotted},
        {QStringLiteral("mediumDashDotDot"), TQyrXlsBorder::MediumDashDotDotted},
        {QStringLiteral("slantDashDot"), TQyrXlsBorder::SlantedDashDotted},
    };
    return names.value(AName.toString(), TQyrXlsBorder::None);
}

TQyrXlsHAlign HAlignOf(QStringView AName)
{
    if (AName == u"left")
        return TQyrXlsHAlign::Left;
    if (AName == u"center" || AName == u"centerContinuous")
        return TQyrXlsHAlign::Center;
    if (AName == u"right")
        return TQyrXlsHAlign::Right;
    if (AName == u"justify")
        return TQyrXlsHAlign::Justify;
    // A missing attribute and values without a counterpart here, such as "general" or "fill", end
    // up as Auto.
    return TQyrXlsHAlign::Auto;
}

TQyrXlsVAlign VAlignOf(QStringView AName)
{
    if (AName == u"top")
        return TQyrXlsVAlign::Top;
    if (AName == u"center")
        return TQyrXlsVAlign::Center;
    // Bottom is also what the format means when the attribute is missing.
    return TQyrXlsVAlign::Bottom;
}

// Characters that XML cannot carry are written as _xHHHH_.
QString DecodeEscapes(QString AText)
{
    // Without "_x" there can be no escape, which spares such texts the copy character by
    // character.
    if (!AText.contains(QLatin1StringView("_x")))
        return AText;
    QString out;
    out.reserve(AText.size());
    for (int i = 0; i < AText.size(); ++i) {
        // An escape is seven characters long, so i + 6 must still lie inside the text. "_x000A_"
        // gives code 10 and moves i to the closing underscore, which the loop then steps over. If
        // the four characters are no hex number, the underscore is copied as it stands and the
        // search goes on right after it.
        if (AText.at(i) == u'_' && i + 6 < AText.size() && AText.at(i + 1) == u'x' && AText.at(i + 6) == u'_') {
            bool ok = false;
            const ushort code = QStringView(AText).mid(i + 2, 4).toUShort(&ok, 16);
            if (ok) {
                out += QChar(code);
                i += 6;
                continue;
            }
        }
        out += AText.at(i);
    }
    return out;
}

// "BC12" → column 54, row 11 (both from 0); false when it is no reference.
bool ParseRef(QStringView ARef, int& ACol, int& ARow)
{
    // Letters count in base 26 with digits from 1 to 26: "BC" is 2 * 26 + 3 = 55, less 1 for the
    // index. Leaving the loop above MaxCols also keeps col from overflowing on a long run of
    // letters.
    int i = 0;
    int col = 0;
    while (i < ARef.size() && ARef.at(i).isLetter()) {
        col = col * 26 + (ARef.at(i).toUpper().unicode() - 'A' + 1);
        if (col > MaxCols)
            return false;
        ++i;
    }
    if (i == 0)
        return false;
    bool ok = false;
    // Letters without a usable row number still pass as a reference, with ARow set to -1, so
    // callers have to check the row themselves.
    const int row = ARef.mid(i).toInt(&ok);
    ACol = col - 1;
    ARow = ok ? row - 1 : -1;
    return true;
}

QString DirOf(const QString& APart)
{
    // The slash is kept, so a name can be appended directly: "xl/workbook.xml" gives "xl/". A part
    // at the root of the archive gives an empty text.
    const qsizetype slash = APart.lastIndexOf(u'/');
    return slash < 0 ? QString() : APart.left(slash + 1);
}

// A relationship target relative to the folder of its source part.
QString ResolveTarget(const QString& ABaseDir, const QString& ATarget)
{
    // A leading slash counts from the root of the archive, whatever the source part; entry names
    // are written without it.
    if (ATarget.startsWith(u'/'))
        return ATarget.mid(1);
    // "xl/" with "../docs/a.xml" splits into xl, "..", docs, a.xml and becomes "docs/a.xml". A
    // ".." at the root has nothing to remove and is dropped.
    QStringList parts = (ABaseDir + ATarget).split(u'/', Qt::SkipEmptyParts);
    QStringList out;
    for (const QString& p : parts) {
        if (p == u"..") {
            if (!out.isEmpty())
                out.removeLast();
        } else if (p != u".") {
            out << p;
        }
    }
    return out.join(u'/');
}

// Reads a part of an archive piece by piece, so that a large part (a sheet,
// the shared strings) is never inflated whole: each piece but the last ends
// right after an end tag of the given local name ("row", "si"), so the
// elements read from it never straddle two pieces. A part with a comment, a
// CDATA section or a processing instruction after its start, where such a
// tag could stand as text, is handed over whole from there on. The part is
// held to the size its entry announces.
class TPartPieces
{
public:
    // Bytes asked for in one read. A piece can be longer when no cut tag turns up within them.
    static constexpr qsizetype kChunk = 1 << 20;

    // Takes over AFile and closes it in the destructor. The file belongs to an open archive, so
    // this object has to go before the archive is discarded; the reading methods of TLoadRun hold
    // it as a local for that reason.
    TPartPieces(const TZipLib& ALib, zip_file_t* AFile, qint64 ASize, const char* ACutName)
        : L(ALib), FFile(AFile), FSize(ASize), FCut(QByteArray("</") + ACutName + '>'),
          FCutLocal(QByteArray(":") + ACutName + '>')
    {
    }
    ~TPartPieces() { L.Fclose(FFile); }
    // A copy would close the same file a second time.
    TPartPieces(const TPartPieces&) = delete;
    TPartPieces& operator=(const TPartPieces&) = delete;

    // Hands AXml the next piece; false when the part has ended. A part that
    // inflates to other than its announced size is damaged (ADamaged).
    bool Feed(TQyrXmlScan& AXml, bool& ADamaged)
    {
        if (FEnded)
            return false;
        // The rest moves to the front of the same buffer, which stays warm.
        const qsizetype rest = FBuf.size() - FHanded;
        // The scanner works on a view into FBuf, and this move overwrites the bytes it was given
        // last. The next piece may therefore be fetched only when the scanner is through with the
        // previous one, which the reading loops ensure by waiting for NeedMore.
        if (FHanded > 0) {
            std::memmove(FBuf.data(), FBuf.constData() + FHanded, size_t(rest));
            FBuf.resize(rest);
        }
        // With 100 bytes searched and a cut at 80, the 20 bytes left still count as searched: the
        // cut was the last one in the buffer, so they hold no other.
        FSearched = qMax<qsizetype>(0, FSearched - FHanded);
        FHanded = 0;
        for (;;) {
            const qsizetype cut = FWhole ? -1 : LastCut();
            if (cut > 0) {
                FHanded = cut;
                // The flag true marks a piece that is not the last. The reading loops meet
                // NeedMore at its end and come back for more.
                AXml.Feed(QByteArrayView(FBuf).first(cut), true);
                return true;
            }
            const qsizetype had = FBuf.size();
            if (FBuf.capacity() < had + kChunk)
                FBuf.reserve(qMax(2 * FBuf.capacity(), had + kChunk));  // a piece may grow long
            FBuf.resize(had + kChunk);
            const zip_int64_t n = L.Fread(FFile, FBuf.data() + had, zip_uint64_t(kChunk));
            // The buffer was enlarged by a full chunk before the read and is cut back to what
            // arrived. An error, with n below 0, counts as nothing, so the size stays valid.
            FBuf.resize(had + qMax<zip_int64_t>(n, 0));
            // The test for an error comes first, so a negative n is not added to FGot. Testing
            // after each read means that at most one chunk beyond the announced size is inflated
            // before the part is refused.
            if (n < 0 || (FGot += qMax<zip_int64_t>(n, 0)) > FSize) {
                ADamaged = true;
                return false;
            }
            if (n == 0) {
                if (FGot != FSize) {
                    ADamaged = true;
                    return false;
                }
                // What is left, with everything behind the last cut tag, goes out as the last
                // piece. The result is still true because a piece was delivered; the next call
                // then returns false.
                FEnded = true;
                FHanded = FBuf.size();
                AXml.Feed(QByteArrayView(FBuf), false);
                return true;
            }
            // Has to run before the next LastCut, so that a comment or CDATA section in the bytes
            // just read prevents a cut inside it.
            WatchForMarkup(had);
        }
    }

private:
    // After the last cut tag in the bytes not yet handed over: the position
    // right after it; -1 when there is none.
    qsizetype LastCut()
    {
        const QByteArrayView buf(FBuf);
        // Only the new bytes are searched, with room for a tag across the edge.
        const qsizetype from = qMax<qsizetype>(0, FSearched - FCut.size());
        FSearched = buf.size();
        const QByteArrayView fresh = buf.sliced(from);
        // Goes backwards from hit to hit. A start tag "<row>" or a longer name ending the same way
        // also contains "row>", so what stands before the hit decides, and a wrong one sends the
        // search further to the front.
        for (qsizetype in = fresh.size();;) {
            in = in > 0 ? fresh.lastIndexOf(FCutLocal.sliced(1), in - 1) : -1;  // "name>"
            const qsizetype at = in < 0 ? -1 : from + in;
            if (at <= 0)
                return -1;
            // In "</row>" the hit stands on the "r"; the tag is 6 bytes long, less the 2 of "</",
            // so at + 4 is the position behind the ">".
            if (at >= 2 && buf[at - 1] == '/' && buf[at - 2] == '<')
                return at + FCut.size() - 2;
            if (buf[at - 1] == ':') {
                // For "</x:row>" p walks from the "x" back to the "<", and the "/" behind that
                // tells the tag from a start tag "<x:row>". The walk uses the whole buffer, so a
                // prefix may begin before the bytes searched now.
                qsizetype p = at - 2;  // over the prefix
                while (p >= 0 && buf[p] != '<' && buf[p] != '>' && buf[p] != ' ')
                    --p;
                if (p >= 0 && buf[p] == '<' && p + 1 < at && buf[p + 1] == '/')
                    return at + FCutLocal.size() - 1;
            }
        }
    }
    // The first "<" AMark starting in [AFrom, AEnd), or null: found by its
    // second byte, which is rare in a sheet, where "<" starts every tag.
    static const char* FindMarkup(const char* AFrom, const char* AEnd, char AMark)
    {
        // The byte before AFrom is not looked at, as it may lie outside the buffer. A hit right at
        // AFrom is therefore passed over, and a caller that wants it has to start one byte
        // earlier.
        for (const char* p = AFrom; p < AEnd;) {
            const auto* hit = static_cast<const char*>(std::memchr(p, AMark, size_t(AEnd - p)));
            if (!hit)
                return nullptr;
            if (hit > AFrom && hit[-1] == '<')
                return hit - 1;
            p = hit + 1;
        }
        return nullptr;
    }
    // Markup that may hold a cut tag as text ends the cutting.
    void WatchForMarkup(qsizetype AFrom)
    {
        // One byte back, for a "<" that ended the previous read and whose "!" or "?" begins this
        // one.
        const qsizetype from = qMax<qsizetype>(0, AFrom - 1);
        const char* fresh = FBuf.constData() + from;
        const char* end = FBuf.constData() + FBuf.size();
        if (FindMarkup(fresh, end, '!'))
            FWhole = true;
        // The declaration at the start of the part is the one "<?" allowed.
        const char* pi = FindMarkup(fresh, end, '?');
        // The sum is the offset of the "<?" in the whole part: all bytes got, less the fresh ones,
        // plus its distance from their start. Within the first 64 bytes it passes as the
        // declaration, unless a second "<?" follows in the same bytes.
        if (pi && (FGot - qint64(end - fresh) + (pi - fresh) > 64 || FindMarkup(pi + 2, end, '?')))
            FWhole = true;
    }

    const TZipLib& L;
    zip_file_t* FFile;
    qint64 FSize;
    QByteArray FCut;       // "</name>"
    QByteArray FCutLocal;  // ":name>", the end of a prefixed end tag
    QByteArray FBuf;
    qsizetype FHanded = 0;    // bytes of FBuf handed over last
    qsizetype FSearched = 0;  // bytes of FBuf searched for a cut
    // Inflated bytes of the whole part, to be compared with FSize; FHanded and FSearched are
    // positions in FBuf and shrink when it is moved up.
    qint64 FGot = 0;
    bool FEnded = false;
    // Once set it stays set: the rest of the part then gathers in FBuf and goes out as a single
    // piece.
    bool FWhole = false;
};

// State of one load. The lists, the cell count and the inflate budget are not reset, so an object
// is good for one call of Run. Members are filled in the order in which later steps need them:
// archive, book, shared strings, cell formats, then the sheets.
class TLoadRun
{
public:
    TLoadRun(const TZipLib& ALib, const QString& APath, const TQyrXlsxLimits& ALimits)
        : L(ALib), FPath(APath), FLimits(ALimits), FMaxCells(ALimits.MaxCells),
          FInflateLeft(ALimits.MaxInflateMB * kMB)
    {
    }
    // Nothing was changed in the archive, so it is discarded rather than written back. This also
    // runs when Run throws; after a failed open FZip is null.
    ~TLoadRun()
    {
        if (FZip)
            L.Discard(FZip);
    }
    TLoadRun(const TLoadRun&) = delete;
    TLoadRun& operator=(const TLoadRun&) = delete;

    std::unique_ptr<TQyrXlsWorkbook> Run()
    {
        OpenArchive();
        // Has to stand before the first call of Part, which already inflates something.
        CheckInflatedSizes();
        const QString workbookPart = WorkbookPart();
        if (!HasPart(workbookPart))
            Fail(QStringLiteral("the ZIP archive holds no workbook"));
        struct TSheetRef
        {
            QString Name;
            QString RelId;
        };
        std::vector<TSheetRef> sheets;
        {
            QXmlStreamReader xml(Part(workbookPart));
            while (!xml.atEnd()) {
                if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"sheet")
                    continue;
                TSheetRef ref;
                // Compared by local name, because the prefix in "r:id" is chosen by the file. The
                // attribute sheetId has a different local name and is not mixed up with it.
                for (const QXmlStreamAttribute& a : xml.attributes()) {
                    if (a.name() == u"name")
                        ref.Name = a.value().toString();
                    else if (a.name() == u"id")
                        ref.RelId = a.value().toString();
                }
                sheets.push_back(ref);
            }
            // atEnd() also turns true after an XML error, so the loop above simply stops there.
            // This check tells a broken part from one read to its end.
            CheckXml(xml, workbookPart);
        }
        const QHash<QString, QString> rels = Relationships(workbookPart);
        const QString dir = DirOf(workbookPart);
        // These usual names serve when the relationships name no such part.
        QString sharedPart = dir + QStringLiteral("sharedStrings.xml");
        QString stylesPart = dir + QStringLiteral("styles.xml");
        // The keys end in the relationship id, which is not known here, hence the comparison by
        // their beginning.
        for (auto it = rels.constBegin(); it != rels.constEnd(); ++it) {
            if (it.key().startsWith(QLatin1StringView("type:sharedStrings")))
                sharedPart = it.value();
            else if (it.key().startsWith(QLatin1StringView("type:styles")))
                stylesPart = it.value();
        }
        // Needed before ReadStyles, which enters the styles into the book to get their index.
        FBook = std::make_unique<TQyrXlsWorkbook>();
        if (HasPart(sharedPart))
            ReadSharedStrings(sharedPart);
        if (HasPart(stylesPart))
            ReadStyles(stylesPart);
        for (const TSheetRef& ref : sheets) {
            const QString part = rels.value(QStringLiteral("id:") + ref.RelId);
            // Added even if the sheet has no part in the archive. It then stays empty, and the
            // sheets keep the number and order they have in the workbook.
            const int index = FBook->AddSheet(ref.Name);
            if (!part.isEmpty() && HasPart(part))
                ReadSheet(part, FBook->Sheet(index));
        }
        // FBook is a member, not a local, so without the move this would be a copy, which
        // unique_ptr does not allow.
        return std::move(FBook);
    }

private:
    // Callers count on this not returning and go on without a check of their own. Whatever no
    // object owns, like the open file in Part, has to be released before the call.
    [[noreturn]] void Fail(const QString& AWhy) const
    {
        throw EQyrError(QStringLiteral("cannot read %1: %2").arg(FPath, AWhy));
    }

    void OpenArchive()
    {
        // Tested before libzip sees the path, so that these plain cases get a message of their
        // own.
        const QFileInfo info(FPath);
        if (!info.exists())
            Fail(QStringLiteral("the file does not exist"));
        if (!info.isFile())
            Fail(QStringLiteral("it is not a file"));
        if (info.size() == 0)
            Fail(QStringLiteral("the file is empty"));
        int code = 0;
        FZip = L.Open(QFile::encodeName(FPath).constData(), ZIP_RDONLY, &code);
        if (!FZip) {
            zip_error_t error;
            // When opening fails there is no archive to ask for its error, just a number. The
            // error object turns it into text, which is copied into a QString before ErrorFini
            // releases the object.
            L.ErrorInitWithCode(&error, code);
            const QString why = QString::fromLocal8Bit(L.ErrorStrError(&error));
            L.ErrorFini(&error);
            Fail(QStringLiteral("not a readable ZIP archive (%1)").arg(why));
        }
    }

    // Refuses an archive whose directory announces more than the limits,
    // before anything is inflated. Reading holds every part to the size its
    // entry announces (Part), so a directory that understates cannot get
    // past this either.
    void CheckInflatedSizes()
    {
        const zip_int64_t count = L.NumEntries(FZip, 0);
        qint64 total = 0;
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_stat_t st;
            // An entry that tells no size is passed over here; if it is read later, AnnouncedSize
            // refuses it.
            if (L.StatIndex(FZip, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
                continue;
            // Capped at half the 64-bit range, so that adding it to a total that is still within
            // the limit cannot overflow.
            const qint64 size = st.size > zip_uint64_t(INT64_MAX / 2) ? INT64_MAX / 2 : qint64(st.size);
            // If the stored size is unknown, the entry counts as not compressed and has a ratio of
            // 1.
            const qint64 stored = (st.valid & ZIP_STAT_COMP_SIZE) ? qint64(qMin<zip_uint64_t>(st.comp_size, size)) : size;
            const QString name = (st.valid & ZIP_STAT_NAME) && st.name ? QString::fromUtf8(st.name) : QString::number(i);
            // The ratio counts only above RatioFromMB, because small, repetitive XML may well
            // shrink by a large factor. With a ratio of 100, an entry stored in 50000 bytes may
            // announce up to 5000000. A stored size of 0 is taken as 1.
            if (size > FLimits.RatioFromMB * kMB && size > qMax<qint64>(stored, 1) * FLimits.MaxInflateRatio)
                Fail(QStringLiteral("%1 would inflate to %2 MB from %3 bytes, more than %4 times its stored size "
                                    "(setting [XLS] MaxInflateRatio)")
                         .arg(name)
                         .arg(size / kMB)
                         .arg(stored)
                         .arg(FLimits.MaxInflateRatio));
            total += size;
            if (total > FLimits.MaxInflateMB * kMB)
                Fail(QStringLiteral("the archive would inflate to more than %1 MB (setting [XLS] MaxInflateMB)")
                         .arg(FLimits.MaxInflateMB));
        }
    }

    bool HasPart(const QString& AName) const
    {
        return L.NameLocate(FZip, AName.toUtf8().constData(), 0) >= 0;
    }

    // A part to be read piece by piece (TPartPieces), null when the archive
    // has no such part.
    std::unique_ptr<TPartPieces> Pieces(const QString& AName, const char* ACutName)
    {
        const zip_int64_t index = L.NameLocate(FZip, AName.toUtf8().constData(), 0);
        if (index < 0)
            return nullptr;
        // The size is checked before the file is opened, so a refusal leaves nothing to close.
        const qint64 size = AnnouncedSize(AName, index);
        zip_file_t* file = L.FopenIndex(FZip, static_cast<zip_uint64_t>(index), 0);
        if (!file)
            Fail(QStringLiteral("%1 cannot be opened (%2)").arg(AName, QString::fromLocal8Bit(L.StrError(FZip))));
        // The whole announced size is charged at once, although little is inflated yet;
        // TPartPieces then refuses a part that differs from it. A part named by two sheets is
        // charged twice.
        FInflateLeft -= size;
        return std::make_unique<TPartPieces>(L, file, size, ACutName);
    }
    // Feeds the next piece of APieces to AXml; false at the end of the part.
    bool FeedPiece(TPartPieces& APieces, TQyrXmlScan& AXml, const QString& APart) const
    {
        // TPartPieces does not know the name of its part, so it only raises the flag and the
        // message is made here.
        bool damaged = false;
        const bool fed = APieces.Feed(AXml, damaged);
        if (damaged)
            Fail(QStringLiteral("%1 is damaged").arg(APart));
        return fed;
    }

    // The size that the entry of a part announces, within what the archive
    // may still inflate to.
    qint64 AnnouncedSize(const QString& AName, zip_int64_t AIndex) const
    {
        zip_stat_t st;
        if (L.StatIndex(FZip, zip_uint64_t(AIndex), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            Fail(QStringLiteral("%1 is damaged").arg(AName));
        // FInflateLeft does not fall below 0, since a size is subtracted only after it has passed
        // this test. The cast to unsigned depends on that.
        if (st.size > zip_uint64_t(FInflateLeft))
            Fail(QStringLiteral("the archive would inflate to more than %1 MB (setting [XLS] MaxInflateMB)")
                     .arg(FLimits.MaxInflateMB));
        return qint64(st.size);
    }

    // The inflated bytes of a part, read in one piece of the size its entry
    // announces; a part that inflates to more is damaged, and all parts read
    // stay within the limit of the archive.
    QByteArray Part(const QString& AName)
    {
        const zip_int64_t index = L.NameLocate(FZip, AName.toUtf8().constData(), 0);
        if (index < 0)
            return QByteArray();
        const qint64 size = AnnouncedSize(AName, index);
        zip_file_t* file = L.FopenIndex(FZip, static_cast<zip_uint64_t>(index), 0);
        if (!file)
            Fail(QStringLiteral("%1 cannot be opened (%2)").arg(AName, QString::fromLocal8Bit(L.StrError(FZip))));
        // Allocated in full from the size in the directory, which is why AnnouncedSize has to hold
        // it to the budget first.
        QByteArray data(size, Qt::Uninitialized);
        qint64 got = 0;
        for (;;) {
            // One byte of room more than announced tells a part that inflates further.
            char spare;
            const bool full = got == size;
            const zip_int64_t n = full ? L.Fread(file, &spare, 1) : L.Fread(file, data.data() + got, zip_uint64_t(size - got));
            if (n < 0 || (full && n > 0)) {
                L.Fclose(file);
                Fail(QStringLiteral("%1 is damaged").arg(AName));
            }
            // Reached at the proper end, but also when the part stops early; the comparison of got
            // and size below sorts out the latter.
            if (n == 0)
                break;
            got += n;
        }
        L.Fclose(file);
        if (got != size)
            Fail(QStringLiteral("%1 is damaged").arg(AName));
        FInflateLeft -= size;
        return data;
    }

    void CheckXml(const QXmlStreamReader& AXml, const QString& APart) const
    {
        if (AXml.hasError())
            Fail(QStringLiteral("%1: %2 (line %3)").arg(APart, AXml.errorString()).arg(AXml.lineNumber()));
    }

    QString WorkbookPart()
    {
        // A missing or unreadable part is no error here: the loop ends without a match and the
        // usual location is returned. Run then checks that it exists.
        QXmlStreamReader xml(Part(QStringLiteral("_rels/.rels")));
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"Relationship" &&
                xml.attributes().value(QLatin1StringView("Type")).endsWith(u"/officeDocument"))
                return ResolveTarget(QString(), xml.attributes().value(QLatin1StringView("Target")).toString());
        }
        return QStringLiteral("xl/workbook.xml");
    }

    // "id:<rId>" → part, and "type:<last word of the type>:<rId>" → part.
    QHash<QString, QString> Relationships(const QString& APart)
    {
        const QString dir = DirOf(APart);
        // "xl/workbook.xml" has its relationships in "xl/_rels/workbook.xml.rels".
        const QString relsPart = dir + QStringLiteral("_rels/") + APart.mid(dir.size()) + QStringLiteral(".rels");
        QHash<QString, QString> rels;
        QXmlStreamReader xml(Part(relsPart));
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"Relationship")
                continue;
            const QXmlStreamAttributes a = xml.attributes();
            // An external target is an address outside the archive and must not be looked up as a
            // part.
            if (a.value(QLatin1StringView("TargetMode")) == u"External")
                continue;
            const QString id = a.value(QLatin1StringView("Id")).toString();
            const QString target = ResolveTarget(dir, a.value(QLatin1StringView("Target")).toString());
            const QStringView type = a.value(QLatin1StringView("Type"));
            rels.insert(QStringLiteral("id:") + id, target);
            // A type ending in "/styles" with the id rId3 gives the key "type:styles:rId3". The id
            // keeps two relationships of the same type from replacing each other.
            rels.insert(QStringLiteral("type:") + type.mid(type.lastIndexOf(u'/') + 1).toString() + u':' + id, target);
        }
        return rels;
    }

    // The text of an <si> or <is>: its <t>, or the <t> of its runs; phonetic
    // runs (<rPh>) are left out.
    QString RichText(TQyrXmlScan& AXml, const QString& APart) const
    {
        // Entered right after the start tag and left at the end tag of the element. The pieces are
        // cut behind "si" or "row", so a NeedMore in between is not expected and ends the text
        // like the end of the part. Runs are joined first and escapes decoded in the whole text.
        QString text;
        for (;;) {
            const TQyrXmlScan::TToken token = AXml.Next();
            if (token == TQyrXmlScan::TToken::Start) {
                if (AXml.IsName("rPh"))
                    AXml.Skip();
                else if (AXml.IsName("t"))
                    text += AXml.ReadText();
            } else if (token == TQyrXmlScan::TToken::End) {
                if (AXml.IsName("si") || AXml.IsName("is"))
                    break;
            } else {
                CheckScan(AXml, APart);
                break;
            }
        }
        return DecodeEscapes(text);
    }

    // The scanner stops at an error much as it does at the end, so the loops call this once they
    // have stopped.
    void CheckScan(const TQyrXmlScan& AXml, const QString& APart) const
    {
        if (!AXml.Error().isEmpty())
            Fail(QStringLiteral("%1: %2").arg(APart, AXml.Error()));
    }

    void ReadSharedStrings(const QString& APart)
    {
        const std::unique_ptr<TPartPieces> pieces = Pieces(APart, "si");
        if (!pieces)
            return;
        TQyrXmlScan xml{QByteArrayView()};
        if (!FeedPiece(*pieces, xml, APart))
            return;
        for (;;) {
            const TQyrXmlScan::TToken token = xml.Next();
            // When the part has ended, FeedPiece returns false and the NeedMore token falls
            // through to the break below.
            if (token == TQyrXmlScan::TToken::NeedMore && FeedPiece(*pieces, xml, APart))
                continue;
            // Each <si> gets an entry, even one without text: cells name a string by its position,
            // and a gap would shift the ones behind it.
            if (token == TQyrXmlScan::TToken::Start && xml.IsName("si"))
                FShared.push_back(RichText(xml, APart));
            else if (token != TQyrXmlScan::TToken::Start && token != TQyrXmlScan::TToken::End)
                break;
        }
        CheckScan(xml, APart);
    }

    // Goes through the part once. An xf copies the values of its font, fill, border and number
    // format as it is read, so those lists have to stand before cellXfs, as the file format
    // prescribes.
    void ReadStyles(const QString& APart)
    {
        QHash<int, QString> numFmts;
        std::vector<TFont> fonts;
        std::vector<TFill> fills;
        std::vector<TBorders> borders;
        // Tells elements of the same name apart. The fonts inside dxfs and the xf entries of
        // cellStyleXfs must not get into the lists below, or the indexes used by cellXfs and by
        // the cells would no longer fit.
        QString section;
        TQyrXlsBorder* edge = nullptr;
        QXmlStreamReader xml(Part(APart));
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::EndElement) {
                if (xml.name() == section)
                    section.clear();
                continue;
            }
            if (token != QXmlStreamReader::StartElement)
                continue;
            const QStringView name = xml.name();
            const QXmlStreamAttributes a = xml.attributes();
            if (name == u"numFmt") {
                numFmts.insert(a.value(QLatin1StringView("numFmtId")).toInt(),
                               a.value(QLatin1StringView("formatCode")).toString());
            } else if (name == u"fonts" || name == u"fills" || name == u"borders" || name == u"cellXfs" ||
                       name == u"cellStyleXfs" || name == u"dxfs") {
                section = name.toString();
            } else if (section == u"fonts") {
                if (name == u"font")
                    fonts.emplace_back();
                else if (!fonts.empty() && (name == u"b" || name == u"i" || name == u"strike") &&
                         IsTrueAttr(a.value(QLatin1StringView("val"))))
                    fonts.back().Style |= name == u"b"   ? QyrXlsFont::Bold
                                           : name == u"i" ? QyrXlsFont::Italic
                                                          : QyrXlsFont::Strike;
                else if (!fonts.empty() && name == u"u" && a.value(QLatin1StringView("val")) != u"none")
                    fonts.back().Style |= QyrXlsFont::Underline;
                else if (!fonts.empty() && name == u"color")
                    ReadRgb(a, fonts.back().Color);
            } else if (section == u"fills") {
                // The patternFill comes before its fgColor, so Filled is known when the colour is
                // read. A solid fill whose colour is given by theme or index is treated as no
                // fill, rather than shown in the default white.
                if (name == u"fill")
                    fills.emplace_back();
                else if (!fills.empty() && name == u"patternFill")
                    fills.back().Filled = a.value(QLatin1StringView("patternType")) == u"solid";
                else if (!fills.empty() && name == u"fgColor" && fills.back().Filled &&
                         !ReadRgb(a, fills.back().Color))
                    fills.back().Filled = false;
            } else if (section == u"borders") {
                if (name == u"border") {
                    borders.emplace_back();
                    edge = nullptr;
                } else if (!borders.empty() &&
                           (name == u"left" || name == u"right" || name == u"top" || name == u"bottom")) {
                    TBorders& b = borders.back();
                    edge = name == u"left" ? &b.Left : name == u"right" ? &b.Right : name == u"top" ? &b.Top : &b.Bottom;
                    *edge = BorderOfStyle(a.value(QLatin1StringView("style")));
                }
            } else if (section == u"cellXfs") {
                if (name == u"xf") {
                    TQyrXlsStyle style;
                    const int fmtId = a.value(QLatin1StringView("numFmtId")).toInt();
                    // A format defined in the file goes before the built-in one of the same
                    // number.
                    style.NumFormat = numFmts.contains(fmtId) ? numFmts.value(fmtId) : QyrXls::BuiltinNumFormat(fmtId);
                    // A missing attribute reads as 0 and so means the first entry. An index beyond
                    // its list leaves that part of the style at its defaults.
                    const size_t font = a.value(QLatin1StringView("fontId")).toUInt();
                    const size_t fill = a.value(QLatin1StringView("fillId")).toUInt();
                    const size_t border = a.value(QLatin1StringView("borderId")).toUInt();
                    if (font < fonts.size()) {
                        style.FontStyle = fonts[font].Style;
                        style.FontColor = fonts[font].Color;
                    }
                    if (fill < fills.size()) {
                        style.Filled = fills[fill].Filled;
                        style.FillColor = fills[fill].Color;
                    }
                    if (border < borders.size()) {
                        style.Top = borders[border].Top;
                        style.Left = borders[border].Left;
                        style.Right = borders[border].Right;
                        style.Bottom = borders[border].Bottom;
                    }
                    // Its position in this list is the index that the s attribute of a cell refers
                    // to.
                    FXfStyles.push_back(style);
                } else if (name == u"alignment" && !FXfStyles.empty()) {
                    // The alignment is a child of the xf and comes after the style was stored, so
                    // it amends the last one.
                    FXfStyles.back().HAlign = HAlignOf(a.value(QLatin1StringView("horizontal")));
                    FXfStyles.back().VAlign = VAlignOf(a.value(QLatin1StringView("vertical")));
                }
            }
        }
        CheckXml(xml, APart);
        // Only now is each style complete with its alignment; entered earlier, the book would have
        // got it without. FXfs keeps the order of FXfStyles.
        for (const TQyrXlsStyle& style : FXfStyles)
            FXfs.push_back({FBook->StyleIndex(style), QyrXls::KindOfNumFormat(style.NumFormat)});
    }

    TXf XfOf(QByteArrayView AIndex) const
    {
        // A missing, unreadable or too large index gives the default TXf, so such a cell is still
        // read, with style 0 and as a number.
        uint i = 0;
        if (AIndex.isEmpty() || std::from_chars(AIndex.begin(), AIndex.end(), i).ec != std::errc())
            return TXf();
        return i < FXfs.size() ? FXfs[i] : TXf();
    }

    static int IntOf(QByteArrayView AText, int ADefault)
    {
        // The whole text has to be a number: an empty text, "12x", " 12" or a value beyond int
        // gives ADefault.
        int v = 0;
        const auto r = std::from_chars(AText.begin(), AText.end(), v);
        return r.ec == std::errc() && r.ptr == AText.end() ? v : ADefault;
    }

    static bool DoubleOf(QByteArrayView AText, double& AValue)
    {
        // from_chars accepts neither leading blanks nor a plus sign, so they are removed first. It
        // reads the point as decimal sign whatever the locale, as the file format needs.
        while (!AText.isEmpty() && (AText.front() == ' ' || AText.front() == '+'))
            AText = AText.sliced(1);
        while (!AText.isEmpty() && AText.back() == ' ')
            AText.chop(1);
        // Text that does not begin with a number leaves AValue as it was. For "1x" AValue has
        // become 1 although the result is false, so the result has to be checked before the value
        // is relied on.
        const auto r = std::from_chars(AText.begin(), AText.end(), AValue);
        return !AText.isEmpty() && r.ec == std::errc() && r.ptr == AText.end();
    }

    void ReadSheet(const QString& APart, TQyrXlsSheet& ASheet)
    {
        // Pieces end behind "</row>", so a cell is complete in its piece and ReadCell need not
        // fetch more.
        const std::unique_ptr<TPartPieces> pieces = Pieces(APart, "row");
        if (!pieces)
            return;
        TQyrXmlScan xml{QByteArrayView()};
        if (!FeedPiece(*pieces, xml, APart))
            return;
        // Position of the last cell, from 0, with -1 for none yet. ReadCell moves both on.
        int row = -1;
        int col = -1;
        for (;;) {
            const TQyrXmlScan::TToken token = xml.Next();
            if (token == TQyrXmlScan::TToken::NeedMore && FeedPiece(*pieces, xml, APart))
                continue;
            if (token != TQyrXmlScan::TToken::Start && token != TQyrXmlScan::TToken::End)
                break;
            if (token != TQyrXmlScan::TToken::Start)
                continue;
            if (xml.IsName("c")) {
                ReadCell(xml, APart, ASheet, row, col);
            } else if (xml.IsName("row")) {
                const int r = IntOf(xml.Attr("r"), 0);
                // The number is optional: r="12" gives row 11, and a row without one follows the
                // row before it.
                row = r > 0 ? r - 1 : row + 1;
                if (row >= MaxRows)
                    Fail(QStringLiteral("%1: row %2 is beyond the last row of a worksheet").arg(APart).arg(row + 1));
                col = -1;
                TQyrXlsRow& rowData = ASheet.RowAt(row);
                // Rows of a sheet mostly have as many cells as the one before:
                // room for them at once, not growing cell by cell.
                if (rowData.Cells.empty())
                    rowData.Cells.reserve(FCellsInLastRow);
                double ht = 0;
                const QByteArrayView custom = xml.Attr("customHeight");
                // A height counts only if it was set by hand. It is stored in points, at 96 dots
                // per inch 0.75 for each pixel: 15 points give 20.
                if ((custom == "1" || custom == "true") && DoubleOf(xml.Attr("ht"), ht))
                    rowData.HeightPx = ht / 0.75;
            } else if (xml.IsName("col")) {
                // Example: a width of 9.140625 gives 63.98 and is rounded to 64 pixels. An element
                // without a readable width is passed over.
                double width = 0;
                if (!DoubleOf(xml.Attr("width"), width))
                    continue;
                // The stored width counts characters of 7 pixels, padding included.
                const double px = std::round(width * 7);
                // min and max count from 1 and include both ends. One element sets at most 1024
                // columns: with min 1 and max 16384, columns 1 to 1024 get the width. Without max,
                // only the first column does.
                const int first = std::max(1, IntOf(xml.Attr("min"), 1));
                const int last = std::min({IntOf(xml.Attr("max"), first), first + 1023, MaxCols});
                for (int c = first; c <= last; ++c)
                    ASheet.SetColWidth(c - 1, px);
            } else if (xml.IsName("pane")) {
                double x = 0, y = 0;
                // In a frozen pane xSplit and ySplit are numbers of columns and rows; in a movable
                // split they are distances, which would make no sense here. A missing one stays 0.
                // SetFrozen takes the rows first.
                if (xml.Attr("state").startsWith("frozen")) {
                    DoubleOf(xml.Attr("xSplit"), x);
                    DoubleOf(xml.Attr("ySplit"), y);
                    ASheet.SetFrozen(int(y), int(x));
                }
            } else if (xml.IsName("mergeCell")) {
                // "B2:D2" gives c1 = 1, r1 = 1 and c2 = 3, a span of 3 cells. The span goes to the
                // first row of the range; a range within a single column is left out.
                int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
                const QString ref = QString::fromLatin1(xml.Attr("ref"));
                const qsizetype colon = ref.indexOf(u':');
                if (colon > 0 && ParseRef(QStringView(ref).left(colon), c1, r1) &&
                    ParseRef(QStringView(ref).mid(colon + 1), c2, r2) && r1 >= 0 && r1 < MaxRows && c2 > c1) {
                    // Counted before SetSpan, so that a range which passes the limit is refused
                    // before the span is set.
                    CountCells(ASheet.RowAt(r1), c2 + 1, APart);
                    QyrXls::SetSpan(ASheet.RowAt(r1), c1, c2 - c1 + 1);
                }
            }
        }
        CheckScan(xml, APart);
    }

    // Counts the cells that a row of ACells cells adds.
    void CountCells(const TQyrXlsRow& ARow, int ACells, const QString& APart)
    {
        // Counts by the width of the row, not by the cells present in the file: if the row has 3
        // cells and the next one is in the tenth column, 7 are added. A lone cell far to the right
        // thus weighs as much as a full row. The count runs over all sheets.
        const auto had = static_cast<qint64>(ARow.Cells.size());
        if (ACells <= had)
            return;
        FCells += ACells - had;
        if (FCells > FMaxCells)
            Fail(QStringLiteral("%1: more than %2 cells").arg(APart).arg(FMaxCells));
    }

    // "BC12" → column 54, row 11 (both from 0); false when it is no reference.
    static bool ParseRefBytes(QByteArrayView ARef, int& ACol, int& ARow)
    {
        // Counts like ParseRef, but on the bytes of the scanner, which spares a QString for each
        // cell. Clearing bit 0x20 makes a lower-case letter upper-case.
        int i = 0;
        int col = 0;
        while (i < ARef.size() && ((ARef[i] >= 'A' && ARef[i] <= 'Z') || (ARef[i] >= 'a' && ARef[i] <= 'z'))) {
            col = col * 26 + ((ARef[i] & ~0x20) - 'A' + 1);
            if (col > MaxCols)
                return false;
            ++i;
        }
        if (i == 0)
            return false;
        ACol = col - 1;
        const int row = IntOf(ARef.sliced(i), 0);
        // A missing or unreadable number gives -1, and ReadCell then keeps the current row.
        ARow = row > 0 ? row - 1 : -1;
        return true;
    }

    void ReadCell(TQyrXmlScan& AXml, const QString& APart, TQyrXlsSheet& ASheet, int& ARow, int& ACol)
    {
        // The reference is optional: a cell without one stands right of the cell before it, in the
        // same row.
        int col = ACol + 1;
        int row = ARow;
        const QByteArrayView ref = AXml.Attr("r");
        if (!ref.isEmpty()) {
            int refRow = -1;
            if (!ParseRefBytes(ref, col, refRow))
                Fail(QStringLiteral("%1: cell reference \"%2\" cannot be read").arg(APart, QString::fromLatin1(ref)));
            if (refRow >= 0)
                row = refRow;
        }
        // A cell that comes before any row element goes into the first row.
        if (row < 0)
            row = 0;
        if (col >= MaxCols || row >= MaxRows)
            Fail(QStringLiteral("%1: cell \"%2\" is outside a worksheet").arg(APart, QString::fromLatin1(ref)));
        // Handed back so that a following cell without a reference continues from here, even if
        // this one named a row other than that of its row element.
        ARow = row;
        ACol = col;
        const QByteArrayView type = AXml.Attr("t");
        const TXf xf = XfOf(AXml.Attr("s"));

        // No piece is fed while a cell is read, so the bytes of the current piece stay in place
        // until the cell is stored.
        QByteArrayView value;
        QString inlineText;
        bool hasInline = false;
        for (;;) {
            const TQyrXmlScan::TToken token = AXml.Next();
            if (token == TQyrXmlScan::TToken::End && AXml.IsName("c"))
                break;
            if (token != TQyrXmlScan::TToken::Start && token != TQyrXmlScan::TToken::End) {
                // An XML error gets its own message; the next line is for a sheet that just stops.
                CheckScan(AXml, APart);
                Fail(QStringLiteral("%1: the sheet ends inside a cell").arg(APart));
            }
            if (token != TQyrXmlScan::TToken::Start)
                continue;
            if (AXml.IsName("v")) {
                value = AXml.ReadRawText();
                // The view may point into the scanner's buffer: keep it apart.
                const QByteArrayView piece = AXml.Data();
                // Text inside the current piece needs no copy. Text elsewhere could be overwritten
                // by the next call of the scanner, so it goes into FValueCopy, a member and
                // therefore still there when the loop is over.
                if (!value.isEmpty() &&
                    !(value.data() >= piece.data() && value.data() < piece.data() + piece.size()))
                    value = FValueCopy = value.toByteArray();
            } else if (AXml.IsName("is")) {
                inlineText = RichText(AXml, APart);
                hasInline = true;
            } else {
                AXml.Skip();
            }
        }
        CheckScan(AXml, APart);

        TQyrXlsRow& rowData = ASheet.RowAt(row);
        // Comes before CellAt, so the limit strikes before the row is widened for this cell.
        CountCells(rowData, col + 1, APart);
        TQyrXlsCell& cell = QyrXls::CellAt(rowData, col);
        FCellsInLastRow = rowData.Cells.size();
        cell.Style = xf.Style;
        // The text types are tested before the empty value, so a text cell without content stays
        // Text. A cell with nothing but a format becomes Empty and keeps its style.
        if (type == "inlineStr" || hasInline) {
            cell.Kind = TQyrXlsCellKind::Text;
            cell.Text = inlineText;
        } else if (type == "s") {
            // The value is a position in the shared strings. One that is unreadable or out of
            // range gives an empty text, not an error.
            const int i = IntOf(value, -1);
            cell.Kind = TQyrXlsCellKind::Text;
            cell.Text = i >= 0 && size_t(i) < FShared.size() ? FShared[size_t(i)] : QString();
        } else if (type == "str" || type == "e") {
            cell.Kind = TQyrXlsCellKind::Text;
            cell.Text = DecodeEscapes(TQyrXmlScan::Decode(value));
        } else if (value.isEmpty()) {
            cell.Kind = TQyrXlsCellKind::Empty;
        } else if (type == "d") {
            // An ISO text with the time 00:00:00 becomes a Date, one with 08:30:00 a DateSek. What
            // cannot be read as a date is kept as text.
            const QDateTime dt = QDateTime::fromString(QString::fromLatin1(value), Qt::ISODateWithMs);
            cell.Kind = dt.isValid() ? (dt.time() == QTime(0, 0) ? TQyrXlsCellKind::Date : TQyrXlsCellKind::DateSek)
                                     : TQyrXlsCellKind::Text;
            if (dt.isValid())
                cell.Number = DateTimeFromQDateTime(dt);
            else
                cell.Text = TQyrXmlScan::Decode(value);
        } else if (DoubleOf(value, cell.Number)) {
            // A boolean stays the number 0 or 1 whatever its format. For other numbers the number
            // format of the xf decides the kind, since the file stores dates as plain numbers too.
            cell.Kind = type == "b" ? TQyrXlsCellKind::Number : xf.Kind;
        } else {
            cell.Kind = TQyrXlsCellKind::Text;
            cell.Text = TQyrXmlScan::Decode(value);
        }
    }

    const TZipLib& L;
    QString FPath;
    TQyrXlsxLimits FLimits;
    size_t FCellsInLastRow = 0;  // cells of the row the last cell went into
    zip_t* FZip = nullptr;
    std::unique_ptr<TQyrXlsWorkbook> FBook;
    std::vector<QString> FShared;
    // Needed just while the styles are read; cells use FXfs, which has the same order.
    std::vector<TQyrXlsStyle> FXfStyles;
    std::vector<TXf> FXfs;
    qint64 FMaxCells;
    // Bytes that may still be inflated, lowered by Part and Pieces for each part they open.
    qint64 FInflateLeft;
    qint64 FCells = 0;
    QByteArray FValueCopy;
};

}  // namespace

// Takes two of the limits from the settings; the others keep their defaults, as all do without an
// ini file.
TQyrXlsxLimits TQyrXlsxLimits::FromSettings(const TStringIniFile* AIni)
{
    TQyrXlsxLimits limits;
    if (!AIni)
        return limits;
    const QString section = QStringLiteral("XLS");
    // At least 1, since 0 or a negative value would refuse every archive that has content.
    limits.MaxInflateMB = qMax(1, AIni->ReadInteger(section, QStringLiteral("MaxInflateMB"), int(limits.MaxInflateMB)));
    limits.MaxInflateRatio =
        qMax(1, AIni->ReadInteger(section, QStringLiteral("MaxInflateRatio"), int(limits.MaxInflateRatio)));
    return limits;
}

std::unique_ptr<TQyrXlsWorkbook> TQyrXlsxReader::Load(const QString& APath, const TQyrXlsxLimits& ALimits)
{
    // The library is shared by all loads, while the TLoadRun below is a local: it closes the
    // archive on return, when the book has already been moved out.
    TZipLib& lib = Zip();
    if (!lib.Lib.Load())
        throw EQyrError(QStringLiteral("cannot read %1: %2").arg(APath, lib.Lib.Error()));
    TLoadRun run(lib, APath, ALimits);
    return run.Run();
}
