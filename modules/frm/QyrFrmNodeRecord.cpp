#include "modules/frm/QyrFrmNodeRecord.h"

#include "base/QyrNameCompare.h"
#include "base/StringIniFile.h"
#include "modules/frm/QyrFrmNodePlan.h"
#include "sql/QyrParams.h"

#include <QVarLengthArray>

#include <cstring>

namespace {

const QString kData = QStringLiteral("Data");
const QString kDB = QStringLiteral("DB");

// Names as a record compares them.
bool SameName(QStringView a, QStringView b)
{
    return SameLowerCase(a, b);
}

// The value of the first line named AName; null when there is none.
QString FirstValue(const QStringList& ALines, QStringView AName)
{
    for (const QString& line : ALines) {
        const qsizetype eq = NameEnd(line);
        if (eq >= 0 && SameName(QStringView(line).left(eq), AName))
            return line.mid(eq + 1);
    }
    return QString();
}

}  // namespace

TQyrFrmNodeRecord::TQyrFrmNodeRecord(const TQyrFrmNodePlan& APlan, const TQyrDataSet& ADataSet) : FDataSet(ADataSet)
{
    std::vector<QString> slotNames;
    auto add = [&](const QString& AName, const QString& ASource, bool AOnlyIntoEmpty) {
        int slot = 0;
        while (slot < int(slotNames.size()) && !SameName(slotNames[size_t(slot)], AName))
            ++slot;
        if (slot == int(slotNames.size()))
            slotNames.push_back(AName);
        const int column = ADataSet.FieldIndex(ASource);
        FPuts.push_back({AName, slot, column, ASource, AOnlyIntoEmpty});
    };
    for (const TQyrFieldSource& field : APlan.Fields)
        add(field.Name, field.Source, false);
    const QString key = FirstValue(APlan.SettingLines, u"k");
    if (!key.isEmpty())
        add(key, key, true);
    for (const QStringView caption : {QStringView(u"c1"), QStringView(u"c2")}) {
        const QString field = FirstValue(APlan.SettingLines, caption);
        if (!field.isEmpty())
            add(field, field, false);
    }
    FSlots = int(slotNames.size());
}

void TQyrFrmNodeRecord::Write(TStringIniFile& AIni) const
{
    if (FPuts.empty())
        return;
    QVarLengthArray<const QString*, 8> names(FSlots, nullptr);
    // Texts are read where the row holds them; other values are converted
    // into the slot's own string.
    QVarLengthArray<QStringView, 8> values(FSlots);
    QVarLengthArray<QString, 8> converted(FSlots);
    const QList<QVariant> row = FDataSet.RowValues();
    for (const TPut& put : FPuts) {
        const size_t slot = size_t(put.Slot);
        if (put.OnlyIntoEmpty && names[slot] && !values[slot].isEmpty())
            continue;
        // The latest write of a line names it, as a record's lines do.
        names[slot] = &put.Name;
        if (put.Column < 0) {
            values[slot] = put.Source;
        } else if (put.Column < row.size() && row.at(put.Column).metaType().id() == QMetaType::QString) {
            values[slot] = *static_cast<const QString*>(row.at(put.Column).constData());
        } else {
            converted[slot] =
                QyrDbValueText(put.Column < row.size() ? row.at(put.Column) : FDataSet.Value(put.Column));
            values[slot] = converted[slot];
        }
    }
    // Every line followed by its terminator, as a QString keeps it; the
    // block's own terminator ends the last one.
    qsizetype chars = -1;
    for (int i = 0; i < FSlots; ++i)
        chars += names[i]->size() + 1 + values[i].size() + 1;
    QString block(chars, Qt::Uninitialized);
    QStringPrivate& shared = block.data_ptr();
    char16_t* at = shared.data();
    // One reference for each line, taken at once; each line adopts one.
    shared.d_ptr()->ref_.fetchAndAddRelaxed(FSlots);
    QStringList lines;
    lines.reserve(FSlots);
    for (int i = 0; i < FSlots; ++i) {
        char16_t* const line = at;
        const QString& name = *names[i];
        std::memcpy(at, name.constData(), size_t(name.size()) * sizeof(char16_t));
        at += name.size();
        *at++ = u'=';
        std::memcpy(at, values[i].constData(), size_t(values[i].size()) * sizeof(char16_t));
        at += values[i].size();
        *at++ = u'\0';
        lines.append(QString(QStringPrivate(shared.d_ptr(), line, at - line - 1)));
    }
    AIni.WriteLines(kData, lines);
    AIni.CopySection(kData, kDB);
}
