/*
 * Turns records into text for the command line and prints progress. Table, CSV and key=value
 * output all start from valueText, while JSON goes through toJson and keeps the value types.
 * Tables and CSV look fields up by column name; JSON and key=value lines write the whole record.
 * ProgressPrinter stands apart: m_open marks an unfinished terminal line, which line() and the
 * destructor end through finish().
 */
#include "cli/RecordOutput.h"

#include "foundation/CsvField.h"
#include "lanupdate/RunReport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <unistd.h>

namespace {

QString valueText(const QVariant &value)
{
    // Lists are joined by hand because QVariant::toString gives an empty string for a string list
    // of several entries.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1String(" / "));
    if (value.typeId() == QMetaType::QVariantList) {
        QStringList parts;
        for (const QVariant &v : value.toList())
            parts << v.toString();
        return parts.join(QLatin1String(" / "));
    }
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("yes") : QStringLiteral("no");
    return value.toString();
}

// The first field with this key wins. A missing key gives an invalid QVariant, which valueText
// turns into an empty cell.
QVariant find(const OutputRecord &record, const QString &key)
{
    for (const auto &field : record) {
        if (field.first == key)
            return field.second;
    }
    return {};
}

QJsonObject toJson(const OutputRecord &record)
{
    QJsonObject object;
    // insert overwrites, so a repeated key keeps its last value here. QJsonObject sorts its keys,
    // so the record's field order is not kept.
    for (const auto &field : record)
        object.insert(field.first, QJsonValue::fromVariant(field.second));
    return object;
}

// Terminal columns are counted per character; wide scripts are rare here.
QString padded(const QString &text, int width)
{
    // Text longer than width is kept whole, since a negative count becomes 0.
    return text + QString(qMax(0, width - int(text.size())), QLatin1Char(' '));
}

} // namespace

QString formatRecords(const QList<OutputRecord> &records, const QStringList &columns, OutputFormat format)
{
    QString out;
    switch (format) {
    case OutputFormat::Json:
        for (const OutputRecord &record : records)
            out += QString::fromUtf8(QJsonDocument(toJson(record)).toJson(QJsonDocument::Compact)) + QLatin1Char('\n');
        return out;
    case OutputFormat::Csv: {
        QStringList header;
        for (const QString &c : columns)
            header << csvField(c);
        // The header is written even when there are no records; the JSON branch then returns an
        // empty string.
        out += header.join(QLatin1Char(',')) + QLatin1String("\r\n");
        for (const OutputRecord &record : records) {
            QStringList cells;
            for (const QString &c : columns)
                cells << csvField(valueText(find(record, c)));
            out += cells.join(QLatin1Char(',')) + QLatin1String("\r\n");
        }
        return out;
    }
    case OutputFormat::Table: {
        // Widths start at the header sizes and grow with the cells, so the rows are collected
        // before the first line is written.
        QList<int> widths;
        for (const QString &c : columns)
            widths << int(c.size());
        QList<QStringList> rows;
        for (const OutputRecord &record : records) {
            QStringList cells;
            for (int i = 0; i < columns.size(); ++i) {
                QString cell = valueText(find(record, columns.at(i)));
                // A line break inside a cell would split the row, so it becomes a space before the
                // width is measured.
                cell.replace(QLatin1Char('\n'), QLatin1Char(' '));
                widths[i] = qMax(widths[i], int(cell.size()));
                cells << cell;
            }
            rows << cells;
        }
        auto line = [&](const QStringList &cells) {
            QString text;
            // The last cell is not padded, so lines get no trailing fill. In a column 9 wide, "ip"
            // gets 7 spaces and then the 2 that separate columns.
            for (int i = 0; i < cells.size(); ++i)
                text += i + 1 < cells.size() ? padded(cells.at(i), widths.at(i)) + QLatin1String("  ") : cells.at(i);
            return text + QLatin1Char('\n');
        };
        out += line(columns);
        for (const QStringList &cells : std::as_const(rows))
            out += line(cells);
        return out;
    }
    }
    return out;
}

QString formatRecordLine(const OutputRecord &record, OutputFormat format)
{
    if (format == OutputFormat::Json)
        return QString::fromUtf8(QJsonDocument(toJson(record)).toJson(QJsonDocument::Compact));
    QStringList parts;
    for (const auto &field : record) {
        QString v = valueText(field.second);
        // An empty value is quoted too, so it shows as key="". A value such as say "hi" becomes
        // "say \"hi\"".
        if (v.contains(QLatin1Char(' ')) || v.contains(QLatin1Char('"')) || v.isEmpty())
            v = QLatin1Char('"') + v.replace(QLatin1Char('"'), QLatin1String("\\\"")) + QLatin1Char('"');
        parts << field.first + QLatin1Char('=') + v;
    }
    return parts.join(QLatin1Char(' '));
}

ProgressPrinter::ProgressPrinter(FILE *stream) : m_stream(stream), m_terminal(::isatty(::fileno(stream)) == 1) {}

ProgressPrinter::~ProgressPrinter()
{
    finish();
}

void ProgressPrinter::progress(const QString &line)
{
    if (m_terminal) {
        const QByteArray bytes = line.toLocal8Bit();
        // Return to column one and erase to the end of the line, so a shorter text leaves no tail
        // of the longer one. Without a newline the text may stay buffered, hence the flush.
        std::fprintf(m_stream, "\r\033[K%s", bytes.constData());
        std::fflush(m_stream);
        m_open = true;
    } else if (line != m_last) {
        std::fprintf(m_stream, "%s\n", line.toLocal8Bit().constData());
        std::fflush(m_stream);
    }
    m_last = line;
}

void ProgressPrinter::line(const QString &text)
{
    finish();
    std::fprintf(m_stream, "%s\n", text.toLocal8Bit().constData());
    std::fflush(m_stream);
}

void ProgressPrinter::finish()
{
    // Repeated calls write nothing more, so the destructor may follow an explicit finish(). The
    // stream must still be open then.
    if (m_open) {
        std::fputc('\n', m_stream);
        std::fflush(m_stream);
        m_open = false;
    }
}
