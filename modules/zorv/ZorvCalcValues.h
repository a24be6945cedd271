#pragma once
// How the customer recalculations read column values: NULL as "", 0 or no
// time; date-times in local time; the text form "dd.mm.yyyy hh:mm:ss" in
// which dates are compared and handed to the write back.
//
// No errors. Any thread.

#include "base/QyrFormat.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <cmath>

inline QString ZorvValueText(const QVariant& AValue)
{
    if (AValue.isNull())
        return QString();
    if (AValue.metaType().id() == QMetaType::Double) {
        const double d = AValue.toDouble();
        if (std::floor(d) == d && std::fabs(d) < 1e15)
            return IntToStr(static_cast<qint64>(d));
    }
    return AValue.toString();
}

inline qint32 ZorvValueInt(const QVariant& AValue)
{
    if (AValue.isNull())
        return 0;
    bool ok = false;
    const double d = AValue.toDouble(&ok);
    return ok ? static_cast<qint32>(std::llround(d)) : 0;
}

// A date-time column as days; 0 for NULL or a value that is no time.
inline TDateTime ZorvValueDateTime(const QVariant& AValue)
{
    if (AValue.isNull())
        return 0;
    QDateTime dt = AValue.toDateTime();
    if (!dt.isValid())
        dt = QDateTime::fromString(AValue.toString(), Qt::ISODateWithMs);
    return dt.isValid() ? DateTimeFromQDateTime(dt) : 0;
}

// "dd.mm.yyyy hh:mm:ss" of a time in days.
inline QString ZorvDateText(TDateTime AValue)
{
    return FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss"), AValue);
}

// The text form of a date-time column; "" for NULL.
inline QString ZorvDateValueText(const QVariant& AValue)
{
    if (AValue.isNull())
        return QString();
    const TDateTime t = ZorvValueDateTime(AValue);
    return t == 0 ? AValue.toString() : ZorvDateText(t);
}
