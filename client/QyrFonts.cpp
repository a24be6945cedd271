/*
 * Finds the font files, registers them with Qt and maps canvas fonts to QFont objects. Load takes
 * its list from FontFiles, whose last two entries are the icon faces, and keeps those two as raw
 * fonts in a state shared by the whole process. ToQFont asks the raw regular face whether it has a
 * glyph, so Load has to run before icon text is mapped.
 */
#include "client/QyrFonts.h"

#include "base/QyrError.h"
#include "base/QyrProgramFolder.h"

#include <QFontDatabase>

const QString TQyrFonts::SansFamily = QStringLiteral("Liberation Sans");
const QString TQyrFonts::MonoFamily = QStringLiteral("Liberation Mono");
const QString TQyrFonts::IconFamily = QStringLiteral("Font Awesome 5 Free");

namespace {
struct TState
{
    bool Loaded = false;
    QRawFont Regular;
    QRawFont Solid;
};

// Never destroyed: raw fonts must not outlive the font database at exit.
TState& State()
{
    static TState* state = new TState;
    return *state;
}

QString FolderFrom(const char* AVariable, const QString& ADefault)
{
    // A variable that is set but empty counts as unset and gives the default.
    const QString dir = qEnvironmentVariable(AVariable);
    return dir.isEmpty() ? ADefault : dir;
}

void AddFont(const QString& APath)
{
    // Qt returns a negative id when it cannot load the file.
    if (QFontDatabase::addApplicationFont(APath) < 0)
        throw EQyrError(QStringLiteral("font file cannot be read: %1").arg(APath));
}
}

QString TQyrFonts::TextFontFolder()
{
    return FolderFrom("QYR_TEXT_FONT_DIR", QStringLiteral("/usr/share/fonts/truetype/liberation2"));
}

QString TQyrFonts::IconFontFolder()
{
    return FolderFrom("QYR_ICON_FONT_DIR", QyrProgramFolder() + QStringLiteral("fonts"));
}

bool TQyrFonts::Loaded()
{
    return State().Loaded;
}

QStringList TQyrFonts::FontFiles()
{
    QStringList files;
    const QString text = TextFontFolder() + u'/';
    for (const char* face : {"Sans-Regular", "Sans-Bold", "Sans-Italic", "Sans-BoldItalic", "Mono-Regular",
                             "Mono-Bold", "Mono-Italic", "Mono-BoldItalic"})
        files << text + QStringLiteral("Liberation%1.ttf").arg(QLatin1String(face));
    // The icon faces last: Load keeps them as raw fonts too.
    const QString icons = IconFontFolder() + u'/';
    files << icons + QStringLiteral("fa-regular-400.ttf") << icons + QStringLiteral("fa-solid-900.ttf");
    // The whole list is checked before it is returned, so Load registers nothing when a file is
    // missing.
    for (const QString& file : files)
        if (!QFileInfo::exists(file))
            throw EQyrError(QStringLiteral("font file not found: %1").arg(file));
    return files;
}

void TQyrFonts::Load()
{
    TState& state = State();
    if (state.Loaded)
        return;
    const QStringList files = FontFiles();
    for (const QString& file : files)
        AddFont(file);
    // Relies on the order in FontFiles: the regular icon face is next to last and the solid one is
    // last.
    state.Regular = QRawFont(files[files.size() - 2], 16);
    state.Solid = QRawFont(files.last(), 16);
    // Widgets and style sheets that name the families of the pages.
    QFont::insertSubstitution(QStringLiteral("Arial"), SansFamily);
    QFont::insertSubstitution(QStringLiteral("Courier New"), MonoFamily);
    QFont::insertSubstitution(QStringLiteral("Font Awesome 5 Free Regular"), IconFamily);
    // Set only at the end: if a font fails to load, the exception leaves this false and a later
    // Load starts again.
    state.Loaded = true;
}

const QRawFont& TQyrFonts::IconRegular()
{
    return State().Regular;
}

const QRawFont& TQyrFonts::IconSolid()
{
    return State().Solid;
}

bool TQyrFonts::IsIconFamily(const QString& AFamily)
{
    // A prefix match, so "Font Awesome 5 Free Regular" counts as the icon family too, in upper or
    // lower case.
    return AFamily.startsWith(IconFamily, Qt::CaseInsensitive);
}

QFont TQyrFonts::ToQFont(const TQyrCanvasFont& AFont, const QString& AText)
{
    QFont font;
    // Qt does not accept a pixel size of zero or less, so a size of 0.3, which rounds to 0,
    // becomes 1.
    font.setPixelSize(qMax(1, qRound(AFont.Size)));
    font.setItalic(AFont.Italic);
    font.setWeight(AFont.Bold ? QFont::Bold : QFont::Normal);
    if (IsIconFamily(AFont.Family)) {
        font.setFamily(IconFamily);
        // Only the first character decides, so a text mixing glyphs of both faces gets one face
        // throughout. Empty text takes the regular face.
        const bool regular = AText.isEmpty() || IconRegular().supportsCharacter(AText.at(0));
        // Both icon faces share one family name, so the weight is what selects the face; it
        // replaces the bold setting made above.
        font.setWeight(regular ? QFont::Normal : QFont::Black);
        font.setItalic(false);
    } else if (AFont.Family.isEmpty() || AFont.Family.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0) {
        // No family is the default one, the shipped sans.
        font.setFamily(SansFamily);
    } else if (AFont.Family.compare(QLatin1String("Courier New"), Qt::CaseInsensitive) == 0) {
        font.setFamily(MonoFamily);
    } else {
        // Other families pass through unchanged and are left to Qt's own font matching.
        font.setFamily(AFont.Family);
    }
    return font;
}
