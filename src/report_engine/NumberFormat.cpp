/*
 * Turns values into the text a report prints: numbers by a pattern of '#' and '0' with a decimal
 * comma, dates and times in day.month.year and 24-hour form, and anything else by its own string
 * conversion. formatNumber parses the pattern into digit counts, has roundedDigits round the
 * magnitude half-up in decimal digits, then trims and pads those digits to the pattern and adds
 * the sign.
 */
#include "NumberFormat.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

namespace {

constexpr QChar kDecimalSeparator = u',';

// Zeros before the point are integer digits always shown; after it, leading zeros are decimals
// always shown, and every character is one decimal place at most.
struct Pattern {
    int minIntegerDigits = 0;
    int minDecimals = 0;
    int maxDecimals = 0;
};

// Throws std::invalid_argument for any character but '#' or '0' before the point, a second point,
// or a '0' after a '#' among the decimals. Example: "#0.0#" gives 1 integer digit and 1 to 2
// decimals.
Pattern parsePattern(const QString& text)
{
    Pattern p;
    const qsizetype point = text.indexOf(u'.');
    const QString integerPart = point < 0 ? text : text.left(point);
    const QString decimalPart = point < 0 ? QString() : text.mid(point + 1);
    for (QChar c : integerPart) {
        if (c != u'#' && c != u'0')
            throw std::invalid_argument("unsupported number pattern: " + text.toStdString());
        if (c == u'0')
            ++p.minIntegerDigits;
    }
    for (QChar c : decimalPart) {
        if (c == u'0' && p.minDecimals == p.maxDecimals)
            ++p.minDecimals;
        else if (c != u'#')
            throw std::invalid_argument("unsupported number pattern: " + text.toStdString());
        ++p.maxDecimals;
    }
    return p;
}

// |value| rounded to `decimals` places as a string of digits with the
// decimal point implied `decimals` places from the right. Worked on in
// bytes: a report formats every number it prints.
std::string roundedDigits(double value, int decimals)
{
    constexpr int kPrecision = 14;  // 15 significant digits, as the value holds
    char buf[32];
    char* end = std::to_chars(buf, buf + sizeof buf - 1, std::fabs(value), std::chars_format::scientific, kPrecision).ptr;
    *end = '\0';
    // buf: "d.dddddddddddddde±XX"
    std::string digits(1, buf[0]);
    digits.append(buf + 2, kPrecision);
    const int exponent = std::atoi(buf + 3 + kPrecision);
    const int shift = exponent - kPrecision + decimals;  // digits × 10^shift is the result
    if (shift >= 0)
        return digits.append(std::size_t(shift), '0');
    const int keep = int(digits.size()) + shift;
    if (keep < 0)
        return "0";
    // Half-up on the first dropped digit. Example: 9.5 with 0 decimals gives digits
    // 950000000000000 and shift -14, so keep is 1; the '5' rounds up, "9" carries to "0" and a '1'
    // goes in front, giving "10".
    const bool roundUp = digits[std::size_t(keep)] >= '5';
    digits.resize(std::size_t(keep));
    for (int i = keep - 1; roundUp && i >= -1; --i) {
        if (i < 0) {
            digits.insert(digits.begin(), '1');
            break;
        }
        if (digits[std::size_t(i)] != '9') {
            ++digits[std::size_t(i)];
            break;
        }
        digits[std::size_t(i)] = '0';
    }
    return digits.empty() ? "0" : digits;
}

QString generalForm(double value)
{
    if (value == 0)
        return QStringLiteral("0");  // also for -0
    QString text = QString::number(value, 'g', 15);
    text.replace(u'.', kDecimalSeparator);
    return text.replace(u'e', u'E');
}

}  // namespace

QString formatNumber(double value, const QString& pattern)
{
    if (pattern.isEmpty() || !std::isfinite(value))
        return generalForm(value);
    const Pattern p = parsePattern(pattern);
    const auto maxDecimals = std::size_t(p.maxDecimals), minDecimals = std::size_t(p.minDecimals),
               minIntegerDigits = std::size_t(p.minIntegerDigits);
    std::string digits = roundedDigits(value, p.maxDecimals);
    // Ensures at least one integer digit ahead of the decimals. Example: 0.05 with "#0.00" rounds
    // to "5", padded to "005": integer "0", decimals "05".
    if (digits.size() <= maxDecimals)
        digits.insert(0, maxDecimals - digits.size() + 1, '0');
    std::string_view integerPart(digits.data(), digits.size() - maxDecimals);
    std::string_view decimals(digits.data() + integerPart.size(), maxDecimals);
    // Trailing decimal zeros drop to the pattern's minimum and leading integer zeros to its zero
    // count, so "#.##" prints 0.05 as ",05".
    while (decimals.size() > minDecimals && decimals.back() == '0')
        decimals.remove_suffix(1);
    while (integerPart.size() > minIntegerDigits && integerPart.front() == '0')
        integerPart.remove_prefix(1);
    // A negative value that rounds to all zeros prints without a minus: -0.001 with "#0.00" gives
    // "0,00".
    const bool isZero = digits.find_first_not_of('0') == std::string::npos;
    std::string text = (value < 0 && !isZero) ? "-" : "";
    if (integerPart.size() < minIntegerDigits)
        text.append(minIntegerDigits - integerPart.size(), '0');
    text += integerPart;
    if (!decimals.empty()) {
        text += char(kDecimalSeparator.unicode());
        text += decimals;
    }
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
    case QMetaType::ULongLong: case QMetaType::Double: case QMetaType::Float:
    case QMetaType::Short: case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// A null value prints empty; a number goes through formatNumber, so a bad pattern throws from
// here; a date-time at exactly midnight prints as its date alone.
QString displayText(const QVariant& value, const QString& numberPattern)
{
    if (value.isNull())
        return {};
    if (isNumber(value))
        return formatNumber(value.toDouble(), numberPattern);
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        const QString date = dt.date().toString(QStringLiteral("dd.MM.yyyy"));
        return dt.time() == QTime(0, 0) ? date : date + u' ' + dt.time().toString(QStringLiteral("HH:mm:ss"));
    }
    default:
        return value.toString();
    }
}

}  // namespace engine
