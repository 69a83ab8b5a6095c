#pragma once
// Firmware update of catalog series 9 through "/pjctrl": bare requests with
// a cache-busting "&_=<uuid>", the file announced with "filesize=<n>" and
// then sent as raw chunks to ?CM=00, the reports ?CRM=0 and ?URM=0 as JSON
// the way this firmware writes it (a line comment and trailing commas, the
// package check result as a string).

#include "UpdateProtocolUnit.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QString>
#include <memory>

struct DisplayProfile;
class SimClock;

class ChunkedPjctrlUnit final : public UpdateProtocolUnit
{
    Q_DISABLE_COPY_MOVE(ChunkedPjctrlUnit)
public:
    ChunkedPjctrlUnit(DisplayProfile *display, DisplayEvents *events, const SimClock *clock);
    bool handles(const HttpRequest &request) const override;
    HttpExchange *open(const HttpRequest &request, QJsonObject *details) override;
    QJsonObject state() const override;
    void restarted() override;

    QByteArray fileCheckJson() const;
    QByteArray updateStatusJson();
    // Body of one ?CM=00 request: the size announcement or the next chunk.
    QByteArray receive(const QByteArray &head, qint64 total, bool isSize, QJsonObject *details);
    void chunkData(const char *data, qsizetype size);
    // A chunk's connection ended mid-body: the transfer is broken.
    void chunkCut();

private:
    DisplayProfile *m_display;
    DisplayEvents *m_events;
    const SimClock *m_clock;
    QByteArray m_fileHead;          // first bytes of the file, for its marker
    qint64 m_expected = -1;
    qint64 m_received = 0;
    int m_chunks = 0;
    std::unique_ptr<QCryptographicHash> m_hash;
    QByteArray m_md5;
    qint64 m_completeAtMs = -1;
    qint64 m_updateStartMs = -1;
    bool m_updateFinished = false;
    QJsonArray m_uploads;
};
