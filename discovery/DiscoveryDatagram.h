#pragma once
// The UDP discovery datagrams (port 5320) as pure functions on bytes: the
// 128-byte search request, its 256-byte acknowledgement, and the 256-byte answer.

#include "discovery/DisplayRecords.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>

namespace DiscoveryDatagram {

constexpr quint16 kPort = 5320;
constexpr int kRequestSize = 128;
constexpr int kAnswerSize = 256;
constexpr quint32 kTypeBroadcastSearch = 2;
constexpr quint32 kTypeTargetedSearch = 3;
constexpr quint32 kTypeAcknowledgement = 5;
constexpr quint32 kTypeUnconditional = 8;
constexpr quint32 kFilterWordB = 0x00000100;
constexpr quint8 kMaxIdChar = 164;

QByteArray buildRequest(quint16 sequenceNumber, quint32 searchStartTime, quint32 searchType);
// 256 bytes: the request image with its type set to 5, then zeros.
QByteArray buildAcknowledgement(const QByteArray &requestImage);

// Every field of an answer that the application reads.
struct Answer
{
    QByteArray signature;   // bytes 0..3
    quint16 sequenceNumber = 0;
    quint32 type = 0;
    quint32 rawWord20 = 0;
    QString nameText;       // offset 32
    QByteArray mac;         // 6 bytes
    QString modelName;
    quint32 filterWordA = 0;
    quint32 filterWordB = 0;
    quint8 idChar = 0;
    quint8 seriesByUdp = 0;
    quint32 secondAddress = 0; // host order
    QString firmwareVersions[4];
    QString revision;
};

// False unless the datagram is exactly 256 bytes.
bool parseAnswer(const QByteArray &datagram, Answer *answer);

// Signature ZQMD/ZQMJ, matching sequence number, filter bit 0x100 and a name
// text: the checks every answer except type 8 must pass.
bool passesChecks(const Answer &answer, quint16 sequenceNumber);

bool seriesHasSecondAddress(int seriesByUdp);

// The record of an accepted answer from 'sender'.
DiscoveryAnswer toRecord(const Answer &answer, const QHostAddress &sender);

// IPv4-mapped IPv6 senders become plain IPv4.
QHostAddress plainIPv4(const QHostAddress &address);

} // namespace DiscoveryDatagram
