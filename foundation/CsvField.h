#pragma once
// One field of a CSV file (RFC 4180) as every export and report writes it.

#include <QString>

// The value quoted when it holds a comma, a quote or a line break (quotes
// doubled), and led by an apostrophe when a spreadsheet would take it for a
// formula (=, +, -, @, tab or carriage return first).
QString csvField(const QString &value);
