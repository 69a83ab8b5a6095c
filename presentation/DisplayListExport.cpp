/*
 * Turns chosen rows of a table model into CSV, JSON or tab-separated text, and saves the first two
 * to disk. All three formats take their names from headers and their fields from rowValues, which
 * must therefore produce the same columns in the same order. Row numbers refer to the model passed
 * in, so with a sorted or filtered proxy they are proxy rows, written in the order of the given
 * list.
 */
#include "presentation/DisplayListExport.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include "foundation/CsvField.h"

namespace DisplayListExport {

QStringList headers(const QAbstractItemModel &model)
{
    QStringList names;
    for (int c = 0; c < model.columnCount(); ++c) {
        names << model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        if (c == 0)
            names << QCoreApplication::translate("DisplayListExport", "Ticked");
    }
    return names;
}

// Adds the tick after column 0, just as headers does: a model with 10 columns gives 11 fields. A
// cell without a check box returns an invalid check state and is written as "no".
QStringList rowValues(const QAbstractItemModel &model, int row)
{
    QStringList values;
    for (int c = 0; c < model.columnCount(); ++c) {
        const QModelIndex index = model.index(row, c);
        values << model.data(index, Qt::DisplayRole).toString();
        if (c == 0) {
            const QVariant check = model.data(index, Qt::CheckStateRole);
            values << (check.isValid() && check.toInt() == Qt::Checked ? QStringLiteral("yes") : QStringLiteral("no"));
        }
    }
    return values;
}

QByteArray toCsv(const QAbstractItemModel &model, const QList<int> &rows)
{
    QString out;
    // Each record ends with CRLF, the last one included.
    auto line = [&out](const QStringList &fields) {
        QStringList quoted;
        for (const QString &f : fields)
            quoted << csvField(f);
        out += quoted.join(QLatin1Char(',')) + QLatin1String("\r\n");
    };
    line(headers(model));
    for (int r : rows)
        line(rowValues(model, r));
    return out.toUtf8();
}

QByteArray toJson(const QAbstractItemModel &model, const QList<int> &rows)
{
    const QStringList names = headers(model);
    QJsonArray array;
    for (int r : rows) {
        const QStringList values = rowValues(model, r);
        QJsonObject object;
        // Names serve as object keys, so two columns with equal titles would leave only the later
        // value. QJsonObject sorts its keys, so column order is not kept.
        for (int i = 0; i < names.size(); ++i)
            object.insert(names.at(i), values.value(i));
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

QString toTsv(const QAbstractItemModel &model, const QList<int> &rows)
{
    // Works on a copy of the fields. Each character is replaced singly, so a CRLF inside a value
    // becomes two spaces.
    auto clean = [](QStringList fields) {
        for (QString &f : fields) {
            f.replace(QLatin1Char('\t'), QLatin1Char(' '));
            f.replace(QLatin1Char('\r'), QLatin1Char(' '));
            f.replace(QLatin1Char('\n'), QLatin1Char(' '));
        }
        return fields.join(QLatin1Char('\t')) + QLatin1Char('\n');
    };
    QString out = clean(headers(model));
    for (int r : rows)
        out += clean(rowValues(model, r));
    return out;
}

QString writeFile(const QString &path, const QAbstractItemModel &model, const QList<int> &rows)
{
    const QByteArray bytes = path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive) ? toJson(model, rows)
                                                                                       : toCsv(model, rows);
    // Until commit succeeds, an existing file at the path keeps its old content.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // Flushed before the commit, which does not report a failed final write.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        // The reason is read before cancelWriting, which sets an error of its own.
        const QString why = file.errorString();
        file.cancelWriting();
        return why;
    }
    if (!file.commit())
        return file.errorString();
    return QString();
}

} // namespace DisplayListExport
