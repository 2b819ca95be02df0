#pragma once

#include <QDate>
#include <QVariant>
#include <optional>

// The date part of a holiday.date value when its time part is midnight or absent; nothing for
// a null value, text that is no date, or a time other than midnight. Text may be "yyyy-mm-dd"
// or "yyyy/m/d", with or without a time part after a blank or "T".
std::optional<QDate> holidayDate(const QVariant &value);
