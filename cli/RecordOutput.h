#pragma once
// Output of arbenix-cli: records as an aligned table, CSV (RFC 4180, as the
// run report writes it) or JSON
// lines (one object per record), and progress lines that rewrite themselves
// on a terminal and are plain lines otherwise.

#include "cli/CommandLine.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdio>

// Field name and value; lists become JSON arrays and " / "-joined text.
using OutputRecord = QList<QPair<QString, QVariant>>;

// columns: the field names, in order; the table and CSV show them as the header.
QString formatRecords(const QList<OutputRecord> &records, const QStringList &columns, OutputFormat format);
// One record on one line: JSON for OutputFormat::Json, else "key=value" pairs.
QString formatRecordLine(const OutputRecord &record, OutputFormat format);

class ProgressPrinter
{
public:
    // Rewrites one line in place when stream is a terminal.
    explicit ProgressPrinter(FILE *stream);
    ProgressPrinter(FILE *stream, bool terminal) : m_stream(stream), m_terminal(terminal) {}
    ~ProgressPrinter();

    bool isTerminal() const { return m_terminal; }
    // A progress line: on a terminal it replaces the previous one; otherwise it
    // is printed when its text differs from the last one.
    void progress(const QString &line);
    // A line that stays (ends any progress line first).
    void line(const QString &text);
    void finish();

private:
    FILE *m_stream;
    bool m_terminal;
    bool m_open = false;
    QString m_last;
};
