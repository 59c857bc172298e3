/*
 * Converts between core std::string and Qt QString text, parses the input fields' integers and
 * decimals, and converts core date-times to and from Qt date-times.
 */
#include "ui/UiText.h"

std::optional<int> TextToInt(const QString& text) {
    const QString trimmed = text.trimmed();
    bool ok = false;
    // Base 10 is fixed, so "0x10" is rejected and "010" reads as ten; values outside int's range
    // also fail.
    const int value = trimmed.toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return value;
}

std::string ConversionMessage(const QString& text) {
    return "\"" + S(text.trimmed()) + "\" 不是有效的整数.";
}

std::optional<double> TextToFloat(const QString& text) {
    const QString trimmed = text.trimmed();
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    // toDouble also takes "inf" and "nan"; a place or a correction is never one of them.
    if (!ok || !qIsFinite(value)) return std::nullopt;
    return value;
}

QString BoundsText(const QString& head, int low, const QString& between, int high,
                   const QString& tail) {
    return head + QString::number(low) + between + QString::number(high) + tail;
}

QDateTime ToQDateTime(TDateTime t) {
    const TDateParts d = DecodeDate(t);
    const TTimeParts h = DecodeTime(t);
    // Only whole seconds cross over; the picker gets no milliseconds.
    return QDateTime(QDate(d.Year, d.Month, d.Day), QTime(h.Hour, h.Minute, h.Second));
}

TDateTime FromQDateTime(const QDateTime& t) {
    // Milliseconds of the picker's value are dropped here too.
    return EncodeDateTime(t.date().year(), t.date().month(), t.date().day(), t.time().hour(),
                          t.time().minute(), t.time().second());
}
