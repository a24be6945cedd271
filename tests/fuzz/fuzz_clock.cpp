// Shared by the harnesses that read dates: a fixed clock, so that two-digit
// years and "now" give the same result on every run of an input.

#include "base/QyrFormat.h"

#include <QDateTime>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetQyrClock([] { return QDateTime(QDate(2024, 6, 1), QTime(12, 0)); });
    return 0;
}
