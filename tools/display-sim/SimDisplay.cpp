#include "SimDisplay.h"

#include "AddressPolicy.h"
#include "ControlSession.h"
#include "DiscoveryCodec.h"
#include "HttpConnection.h"
#include "RequestLog.h"
#include "SimClock.h"
#include "WebSite.h"

#include <QRandomGenerator>
#include <QTcpServer>
#include <QTimer>
#include <QTcpSocket>
#include <QUdpSocket>

namespace {
constexpr quint16 kDiscoveryPort = 5320;
constexpr quint16 kControlPort = 7142;
const auto kShared = QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint;
}

SimDisplay::SimDisplay(const DisplayProfile &profile, RequestLog *log, SimClock *clock,
                       const SimNetworkOptions &options, QObject *parent)
    : QObject(parent)
    , m_profile(profile)
    , m_log(log)
    , m_clock(clock)
    , m_options(options)
    , m_site(std::make_unique<WebSite>(&m_profile, log, clock, options.storeFolder))
{
}

SimDisplay::~SimDisplay() = default;

bool SimDisplay::start(QString *error)
{
    if (!AddressPolicy::mayBind(m_profile.address, m_options.labMode, error))
        return false;
    if (!m_profile.address2.isNull() && !AddressPolicy::mayBind(m_profile.address2, m_options.labMode, error))
        return false;
    m_udp = new QUdpSocket(this);
    // Shared so that the application's own socket on port 5320 (any address)
    // can live beside the displays on one network stack.
    if (!m_udp->bind(m_profile.address, kDiscoveryPort, kShared)) {
        if (error)
            *error = QStringLiteral("%1: cannot bind UDP %2: %3").arg(m_profile.key()).arg(kDiscoveryPort).arg(m_udp->errorString());
        return false;
    }
    connect(m_udp, &QUdpSocket::readyRead, this, &SimDisplay::readUdp);
    return updateControlServer(error) && updateWebServers(error);
}

bool SimDisplay::updateControlServer(QString *error)
{
    if (m_profile.tcpRefuse) {
        delete m_control;
        m_control = nullptr;
        return true;
    }
    if (m_control)
        return true;
    m_control = new QTcpServer(this);
    if (!m_control->listen(m_profile.address, kControlPort)) {
        if (error)
            *error = QStringLiteral("%1: cannot listen on TCP %2: %3").arg(m_profile.key()).arg(kControlPort).arg(m_control->errorString());
        delete m_control;
        m_control = nullptr;
        return false;
    }
    connect(m_control, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *s = m_control->nextPendingConnection()) {
            m_log->append(QJsonObject { { "display", m_profile.key() }, { "proto", "tcp" },
                                        { "event", "connected" }, { "from", s->peerAddress().toString() } });
            new ControlSession(s, this);
        }
    });
    return true;
}

bool SimDisplay::updateWebServers(QString *error)
{
    if (!m_profile.webServerOn()) {
        qDeleteAll(m_web);
        m_web.clear();
        return true;
    }
    if (!m_web.isEmpty())
        return true;
    QVector<QPair<QHostAddress, quint16>> endpoints { { m_profile.address, quint16(m_profile.httpPort) } };
    if (m_profile.uploadPort != m_profile.httpPort)
        endpoints.append({ m_profile.address, quint16(m_profile.uploadPort) });
    if (!m_profile.address2.isNull() && !m_profile.address2.isEqual(m_profile.address) && m_profile.address2Reachable)
        endpoints.append({ m_profile.address2, quint16(m_profile.httpPort) });
    for (const auto &ep : endpoints) {
        auto *server = new QTcpServer(this);
        if (!server->listen(ep.first, ep.second)) {
            if (error)
                *error = QStringLiteral("%1: cannot listen on HTTP %2:%3: %4")
                             .arg(m_profile.key(), ep.first.toString()).arg(ep.second).arg(server->errorString());
            delete server;
            return false;
        }
        connect(server, &QTcpServer::newConnection, this, [this, server] {
            while (QTcpSocket *s = server->nextPendingConnection())
                new HttpConnection(s, m_site.get(), this);
        });
        m_web.append(server);
    }
    return true;
}

void SimDisplay::settingsChanged()
{
    QString error;
    if (!updateControlServer(&error) || !updateWebServers(&error))
        qWarning("%s", qPrintable(error));
}

bool SimDisplay::applyChanges(const QJsonObject &changes, QString *error)
{
    const bool rebindWeb = changes.contains("httpPort") || changes.contains("uploadPort")
        || changes.contains("address2Reachable");
    if (changes.contains("address") || changes.contains("address2")) {
        if (error)
            *error = QStringLiteral("addresses cannot change while running");
        return false;
    }
    if (!m_profile.applyJson(changes, error))
        return false;
    if (rebindWeb) {
        qDeleteAll(m_web);
        m_web.clear();
    }
    return updateControlServer(error) && updateWebServers(error);
}

void SimDisplay::readUdp()
{
    while (m_udp->hasPendingDatagrams()) {
        QHostAddress sender;
        quint16 port = 0;
        const qint64 size = m_udp->pendingDatagramSize();
        QByteArray datagram(int(qMax<qint64>(size, 0)), '\0');
        const qint64 n = m_udp->readDatagram(datagram.data(), datagram.size(), &sender, &port);
        if (n < 0)
            continue;
        datagram.truncate(int(n));
        datagramReceived(datagram, sender, port, false);
    }
}

void SimDisplay::datagramReceived(const QByteArray &datagram, const QHostAddress &sender, quint16 senderPort,
                                  bool broadcast)
{
    const DiscoveryCodec::SearchDatagram s = DiscoveryCodec::parseSearch(datagram);
    QJsonObject entry { { "display", m_profile.key() }, { "proto", "udp" },
                        { "from", QHostAddress(sender.toIPv4Address()).toString() }, { "fromPort", senderPort },
                        { "size", int(datagram.size()) }, { "broadcast", broadcast },
                        { "raw", QString::fromLatin1(datagram.left(128).toHex()) } };
    QString kind = QStringLiteral("ignored");
    if (s.valid) {
        entry.insert("type", double(s.type));
        entry.insert("sequence", s.sequence);
        entry.insert("stamp", double(s.stamp));
        entry.insert("filterA", double(s.filterA));
        entry.insert("filterB", double(s.filterB));
        if (s.type == DiscoveryCodec::kTypeAcknowledge && datagram.size() == DiscoveryCodec::kAnswerSize) {
            kind = QStringLiteral("acknowledgement");
            ++m_acknowledgements;
        } else if ((s.type == DiscoveryCodec::kTypeBroadcast || s.type == DiscoveryCodec::kTypeTargeted)
                   && datagram.size() == DiscoveryCodec::kSearchSize) {
            kind = QStringLiteral("search");
        }
    }
    entry.insert("kind", kind);
    if (kind == QLatin1String("search") && m_profile.udpFaults.contains(QStringLiteral("silent")))
        entry.insert("fault", "silent");
    m_log->append(entry);
    if (kind == QLatin1String("search") && !m_profile.udpFaults.contains(QStringLiteral("silent")))
        answerSearch(s.type, s.sequence, s.stamp, sender, senderPort);
}

void SimDisplay::answerSearch(quint32 type, quint16 sequence, quint32 stamp, const QHostAddress &sender, quint16 senderPort)
{
    const QStringList &faults = m_profile.udpFaults;
    DiscoveryCodec::AnswerFields f;
    f.sequence = faults.contains("wrongSequence") ? quint16(sequence + 1) : sequence;
    f.stamp = stamp;
    f.type = faults.contains("type8") ? DiscoveryCodec::kTypeVendorNotice : type;
    if (faults.contains("wrongMagic"))
        f.magic = "ZQMX";
    f.rawWord20 = m_profile.rawWord20;
    f.nameText = faults.contains("emptyName") ? QByteArray() : m_profile.nameText.toUtf8();
    f.mac = m_profile.mac;
    f.modelName = m_profile.modelName.toUtf8();
    f.filterWordA = m_profile.filterWordA;
    f.filterWordB = faults.contains("noFilterBit") ? (m_profile.filterWordB & ~0x100u) : m_profile.filterWordB;
    f.idChar = quint8(faults.contains("highIdChar") ? 165 : m_profile.idChar);
    f.seriesByUdp = quint8(m_profile.seriesByUdp);
    f.ip2Address = m_profile.address2.isNull() ? 0 : m_profile.address2.toIPv4Address();
    // Without an override the answer follows the firmware, also after an update.
    const bool overridden = m_profile.udpVersionsOverridden;
    for (int i = 0; i < 4; ++i)
        f.componentVersions[i] = (overridden ? m_profile.udpComponents : m_profile.components).value(i).toUtf8();
    f.revision = (overridden ? m_profile.udpRevision : m_profile.revision).toUtf8();
    QByteArray answer = DiscoveryCodec::buildAnswer(f);
    if (faults.contains("wrongSize"))
        answer.chop(1);
    const QHostAddress to(sender.toIPv4Address());
    const quint16 port = m_options.udpReplyPort ? m_options.udpReplyPort : senderPort;
    const int copies = faults.contains("twice") ? 2 : 1;
    auto send = [this, answer, to, port, copies] {
        for (int i = 0; i < copies; ++i)
            m_udp->writeDatagram(answer, to, port);
    };
    if (m_options.answerJitterMs > 0)
        QTimer::singleShot(int(QRandomGenerator::global()->bounded(m_options.answerJitterMs + 1)), this, send);
    else
        send();
    ++m_searchesAnswered;
}

QJsonObject SimDisplay::state() const
{
    QJsonObject o = m_profile.toJson();
    o.insert("web", m_site->state());
    o.insert("webServerListening", !m_web.isEmpty());
    o.insert("controlListening", m_control != nullptr);
    o.insert("searchesAnswered", m_searchesAnswered);
    o.insert("acknowledgements", m_acknowledgements);
    return o;
}
