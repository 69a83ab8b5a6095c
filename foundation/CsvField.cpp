/*
 * Makes one value fit for a CSV cell, adding the formula guard before the quoting so that a value
 * needing both gets both: =1,2 becomes "'=1,2".
 */
#include "foundation/CsvField.h"

QString csvField(const QString &value)
{
    QString text = value;
    // A display text like "=HYPERLINK(...)" must stay text in a spreadsheet.
    if (!text.isEmpty()) {
        const QChar first = text.at(0);
        if (first == QLatin1Char('=') || first == QLatin1Char('+') || first == QLatin1Char('-')
            || first == QLatin1Char('@') || first == QLatin1Char('\t') || first == QLatin1Char('\r'))
            text.prepend(QLatin1Char('\''));
    }
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n'))
        || text.contains(QLatin1Char('\r'))) {
        // Inner quotes are doubled before the outer pair is added, which must stay single.
        text.replace(QLatin1String("\""), QLatin1String("\"\""));
        return QLatin1Char('"') + text + QLatin1Char('"');
    }
    return text;
}
