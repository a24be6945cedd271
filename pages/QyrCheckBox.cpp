/*
 * Maps the tick to Y or N; IsTrueText decides the way back.
 */
#include "pages/QyrCheckBox.h"

#include "base/QyrTypes.h"

QString TQyrCheckBox::Value() const
{
    return Checked ? QStringLiteral("Y") : QStringLiteral("N");
}

void TQyrCheckBox::SetValue(const QString& AValue)
{
    Checked = IsTrueText(AValue);
}
