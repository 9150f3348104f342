/*
 * Turns the compile-time MERILO_BUILD_EPOCH (seconds since 1970, 0 when unset) into a UTC
 * date-time and a day number.
 */
#include "common/buildinfo.h"

#ifndef MERILO_BUILD_EPOCH
#define MERILO_BUILD_EPOCH 0
#endif

QDateTime ProgramBuildTime()
{
    return QDateTime::fromSecsSinceEpoch(qint64(MERILO_BUILD_EPOCH), Qt::UTC);
}

double ProgramBuildDate()
{
    // 86400 seconds per day, and 25569 is 1 January 1970 in that day count.
    return double(qint64(MERILO_BUILD_EPOCH)) / 86400.0 + 25569.0;
}
