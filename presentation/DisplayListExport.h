#pragma once
// The display table as text for other programs: CSV (RFC 4180, header line,
// every column of the model whether the view hides it or not, plus whether
// the row is ticked), JSON (an array of objects with the same names and
// values) and tab-separated text of chosen rows for the clipboard.

#include <QByteArray>
#include <QList>
#include <QString>

class QAbstractItemModel;

namespace DisplayListExport {

// Header names: the model's column titles; the Action column is written as
// its text plus a "Ticked" column ("yes" or "no").
QStringList headers(const QAbstractItemModel &model);
QStringList rowValues(const QAbstractItemModel &model, int row);

QByteArray toCsv(const QAbstractItemModel &model, const QList<int> &rows);
QByteArray toJson(const QAbstractItemModel &model, const QList<int> &rows);
// Tabs and line breaks inside values become spaces.
QString toTsv(const QAbstractItemModel &model, const QList<int> &rows);

// Writes CSV, or JSON when the path ends in ".json" (letter case ignored),
// through a temporary file renamed into place. Empty on success, else the reason.
QString writeFile(const QString &path, const QAbstractItemModel &model, const QList<int> &rows);

} // namespace DisplayListExport
