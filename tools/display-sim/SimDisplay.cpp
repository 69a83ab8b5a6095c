/*
 * Runs one simulated display on the network: a UDP socket for searches, a TCP control server and
 * one or more web servers. Datagrams go from readUdp() through datagramReceived(), which logs
 * them, to answerSearch(). Reported updates are staged as pending versions and start a life cycle
 * of waiting, restarting, perhaps silence, and running again, driven by one timer whose deadline
 * is in simulated time. The two update...Servers() methods bring the listeners in line with the
 * profile and can be called repeatedly; while silent() holds they leave things as they are.
 */
#include "SimDisplay.h"

#include "AddressPolicy.h"
#include "ControlSession.h"
#include "DiscoveryCodec.h"
#include "HttpConnection.h"
#include "RequestLog.h"
#include "SimClock.h"
#include "WebSite.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTimer>
#include <QTcpSocket>
#include <QUdpSocket>

namespace {
// Series 1-2 displays apply their component files by themselves and restart
// once no further file came for this long (the application waits 20 s after
// "Image file writing." before it sends the next one).
constexpr double kComponentIdleSecs = 30;
constexpr quint16 kDiscoveryPort = 5320;
constexpr quint16 kControlPort = 7142;
const auto kShared = QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint;
}

// The display keeps its own copy of the profile and hands the web site a pointer to it, so later
// changes reach both. No socket opens before start().
SimDisplay::SimDisplay(const DisplayProfile &profile, RequestLog *log, SimClock *clock,
                       const SimNetworkOptions &options, QObject *parent)
    : QObject(parent)
    , m_profile(profile)
    , m_log(log)
    , m_clock(clock)
    , m_options(options)
    , m_site(std::make_unique<WebSite>(&m_profile, this, log, clock, options.storeFolder))
{
}

SimDisplay::~SimDisplay()
{
    // Connections end (and log what they cut short) while the web site lives.
    qDeleteAll(findChildren<HttpConnection *>(QString(), Qt::FindDirectChildrenOnly));
    // Left to ~QObject, these children would be deleted after the members of this class are gone.
    qDeleteAll(findChildren<ControlSession *>(QString(), Qt::FindDirectChildrenOnly));
}

// Both addresses are checked before a socket is opened. If the control server cannot listen, the
// web servers are not tried.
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

// A non-null m_control means the server is listening, which is also what state() reports; a failed
// listen therefore resets it to null.
bool SimDisplay::updateControlServer(QString *error)
{
    if (silent())
        return true; // opened again after the restart
    // Without a listener on the port, the system itself refuses new connections.
    if (m_profile.tcpRefuse) {
        delete m_control;
        m_control = nullptr;
        return true;
    }
    // A running server can stay, because applyChanges() does not let the address change.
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
        // One signal may stand for several waiting connections, so the queue is drained.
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
    if (silent())
        return true;
    if (!m_profile.webServerOn()) {
        qDeleteAll(m_web);
        m_web.clear();
        return true;
    }
    // Existing listeners are kept even if ports have changed; to rebind, the caller empties m_web
    // first, as applyChanges() does.
    if (!m_web.isEmpty())
        return true;
    // With httpPort 80, uploadPort 8080 and a distinct, reachable second address there are three
    // listeners. Equal ports give one listener on the main address, as the same endpoint cannot be
    // bound twice; the second address serves httpPort alone.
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
        // Connections are children of the display, not of the server, so closeConnections() and
        // the destructor find them.
        connect(server, &QTcpServer::newConnection, this, [this, server] {
            while (QTcpSocket *s = server->nextPendingConnection())
                new HttpConnection(s, m_site.get(), this);
        });
        m_web.append(server);
    }
    return true;
}

// There is no caller to hand an error to, so it becomes a warning.
void SimDisplay::settingsChanged()
{
    QString error;
    if (!updateControlServer(&error) || !updateWebServers(&error))
        qWarning("%s", qPrintable(error));
}

// Address changes are refused before the profile is touched, so such a request has no partial
// effect.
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
    // Ending the silence after a restart brings the display back at once.
    if (m_life == Life::Silent && m_profile.knobs.silentAfterRestart == 0
        && changes.value("faults").toObject().contains("silentAfterRestart"))
        enterLife(Life::Running, -1);
    // An empty list makes updateWebServers() open listeners for the new settings. If the display
    // is silent at this point, that happens when it next enters Running.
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
        // pendingDatagramSize() can be -1, which must not become an array size. An empty datagram
        // is still read, or it would stay at the head of the queue.
        QByteArray datagram(int(qMax<qint64>(size, 0)), '\0');
        const qint64 n = m_udp->readDatagram(datagram.data(), datagram.size(), &sender, &port);
        if (n < 0)
            continue;
        datagram.truncate(int(n));
        datagramReceived(datagram, sender, port, false);
    }
}

// Classifies a datagram, logs it once whatever it is, and answers it if it is a search. Logging
// comes before answering, and any fault that suppresses the answer is noted in the entry.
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
        // Type and exact size must both fit. A datagram that parses but has another size keeps the
        // kind "ignored", though its fields are logged.
        if (s.type == DiscoveryCodec::kTypeAcknowledge && datagram.size() == DiscoveryCodec::kAnswerSize) {
            kind = QStringLiteral("acknowledgement");
            ++m_acknowledgements;
        } else if ((s.type == DiscoveryCodec::kTypeBroadcast || s.type == DiscoveryCodec::kTypeTargeted)
                   && datagram.size() == DiscoveryCodec::kSearchSize) {
            kind = QStringLiteral("search");
        }
    }
    entry.insert("kind", kind);
    // The UDP socket stays bound during a restart, so what arrives then is logged with the reason
    // for the missing answer.
    if (silent()) {
        entry.insert("fault", m_life == Life::Restarting ? "restarting" : "silentAfterRestart");
        m_log->append(entry);
        return;
    }
    if (kind == QLatin1String("search") && m_profile.udpFaults.contains(QStringLiteral("silent")))
        entry.insert("fault", "silent");
    m_log->append(entry);
    if (kind == QLatin1String("search") && !m_profile.udpFaults.contains(QStringLiteral("silent")))
        answerSearch(s.type, s.sequence, s.stamp, sender, senderPort);
}

// Builds the answer from the profile and bends it for the configured faults, which are tested
// independently and can be combined.
void SimDisplay::answerSearch(quint32 type, quint16 sequence, quint32 stamp, const QHostAddress &sender, quint16 senderPort)
{
    const QStringList &faults = m_profile.udpFaults;
    DiscoveryCodec::AnswerFields f;
    // The cast wraps, so 65535 becomes 0 and the number is wrong in that case too.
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
    // Clears one bit and leaves the others: 0x1F0 becomes 0x0F0.
    f.filterWordB = faults.contains("noFilterBit") ? (m_profile.filterWordB & ~0x100u) : m_profile.filterWordB;
    f.idChar = quint8(faults.contains("highIdChar") ? 165 : m_profile.idChar);
    f.seriesByUdp = quint8(m_profile.seriesByUdp);
    f.ip2Address = m_profile.address2.isNull() ? 0 : m_profile.address2.toIPv4Address();
    // Without an override the answer follows the firmware, also after an update.
    const bool overridden = m_profile.udpVersionsOverridden;
    // value() yields an empty text where the list has fewer than four entries.
    for (int i = 0; i < 4; ++i)
        f.componentVersions[i] = (overridden ? m_profile.udpComponents : m_profile.components).value(i).toUtf8();
    f.revision = (overridden ? m_profile.udpRevision : m_profile.revision).toUtf8();
    QByteArray answer = DiscoveryCodec::buildAnswer(f);
    // Cut after building, so the answer is wrong in its length and otherwise unchanged.
    if (faults.contains("wrongSize"))
        answer.chop(1);
    const QHostAddress to(sender.toIPv4Address());
    // A configured reply port replaces the sender's; 0 means answer to where the search came from.
    const quint16 port = m_options.udpReplyPort ? m_options.udpReplyPort : senderPort;
    const int copies = faults.contains("twice") ? 2 : 1;
    // Captures copies because it may run after this method has returned.
    auto send = [this, answer, to, port, copies] {
        for (int i = 0; i < copies; ++i)
            m_udp->writeDatagram(answer, to, port);
    };
    // The upper bound of bounded() is exclusive, so a jitter of 50 gives 0 to 50 ms. This is real
    // time, not simulated. With this as context, a waiting answer is dropped if the display is
    // destroyed.
    if (m_options.answerJitterMs > 0)
        QTimer::singleShot(int(QRandomGenerator::global()->bounded(m_options.answerJitterMs + 1)), this, send);
    else
        send();
    // Counts searches, not datagrams: two copies add one, and a delayed answer is counted already.
    ++m_searchesAnswered;
}

namespace {
QString lifeName(int life)
{
    // Indexed by the numeric value of Life, so the order must match the enum and a new value needs
    // a name here.
    static const char *names[] = { "running", "waitingToRestart", "restarting", "silent" };
    return QString::fromLatin1(names[life]);
}
} // namespace

QJsonObject SimDisplay::state() const
{
    // Starts from the whole profile; a key inserted below replaces a profile key of the same name.
    QJsonObject o = m_profile.toJson();
    o.insert("web", m_site->state());
    o.insert("webServerListening", !m_web.isEmpty());
    o.insert("controlListening", m_control != nullptr);
    o.insert("searchesAnswered", m_searchesAnswered);
    o.insert("acknowledgements", m_acknowledgements);
    o.insert("restartCount", m_restartCount);
    o.insert("life", lifeName(int(m_life)));
    return o;
}

// The udp fields use the same choice as answerSearch(), so they show what discovery announces,
// which can differ from the firmware's own versions.
QJsonObject SimDisplay::report() const
{
    const bool overridden = m_profile.udpVersionsOverridden;
    return QJsonObject {
        { "address", m_profile.key() },
        { "revision", m_profile.revision },
        { "components", QJsonArray::fromStringList(m_profile.components) },
        { "udpRevision", overridden ? m_profile.udpRevision : m_profile.revision },
        { "udpComponents", QJsonArray::fromStringList(overridden ? m_profile.udpComponents : m_profile.components) },
        { "restartCount", m_restartCount },
        { "life", lifeName(int(m_life)) },
        { "powerState", m_profile.powerState },
        { "powerSave", m_profile.powerSave },
        { "powerSaveModeVcp", m_profile.powerSaveModeVcp },
        { "httpServerMode", m_profile.httpServerMode },
        { "webServerOn", m_profile.webServerOn() },
        { "webServerListening", !m_web.isEmpty() },
        { "received", m_received },
        { "updates", m_updates },
        { "restarts", m_restarts },
    };
}

// Keeps a short record of an upload for report(). Uploads that do not mention "complete" count as
// complete, while valid, status and reply are copied only if present, so their absence stays
// visible.
void SimDisplay::fileReceived(const QString &protocol, const QJsonObject &upload)
{
    QJsonObject entry {
        { "protocol", protocol },
        { "simMs", double(m_clock->nowMs()) },
        { "fileName", upload.value("fileName").toString() },
        { "size", upload.value("size").toDouble() },
        { "md5", upload.value("md5").toString() },
        { "complete", upload.value("complete").toBool(true) },
        { "marker", upload.value("marker").toObject() },
    };
    if (upload.contains("valid"))
        entry.insert("valid", upload.value("valid").toBool());
    if (upload.contains("status"))
        entry.insert("status", upload.value("status").toInt());
    if (upload.contains("reply"))
        entry.insert("reply", upload.value("reply").toString());
    m_received.append(entry);
}

// Stages the versions an update brings and starts the wait for the restart. The profile keeps the
// old versions until applyPendingVersions() runs in beginRestart().
void SimDisplay::updateReported(bool success, const QVector<int> &components, const FirmwareMarker &marker)
{
    QJsonArray list;
    for (int c : components)
        list.append(c);
    QJsonObject entry { { "simMs", double(m_clock->nowMs()) }, { "success", success }, { "components", list },
                        { "marker", marker.toJson() } };
    if (!success) {
        m_updates.append(entry);
        return; // the display stays up and keeps its firmware
    }
    // The first update since the last restart starts from the current firmware. Later ones build
    // on what is pending, so files for different components add up to one new set.
    if (!m_versionsPending) {
        m_pendingRevision = m_profile.revision;
        m_pendingComponents = m_profile.components;
    }
    m_versionsPending = true;
    QVector<int> updated = components;
    // An empty list stands for all components, numbered from 1.
    if (updated.isEmpty())
        for (int c = 1; c <= m_profile.update.numComponents; ++c)
            updated.append(c);
    if (marker.present) {
        m_pendingSource = QStringLiteral("marker");
        m_pendingRevision = marker.version;
        // A component named in the marker overrides the list passed in.
        if (marker.component > 0)
            updated = { marker.component };
        for (int c : updated) {
            if (c < 1 || c > 4)
                continue;
            // A component's own version wins over the marker's general one. With component 2 and
            // no own text at index 1, the entry at index 1 becomes marker.version.
            const QString own = marker.componentVersions.value(c - 1);
            m_pendingComponents[c - 1] = own.isEmpty() ? marker.version : own;
        }
    } else {
        // A file without a version line: what the fleet file says it brings.
        m_pendingSource = QStringLiteral("fleet");
        if (!m_profile.update.newRevision.isEmpty())
            m_pendingRevision = m_profile.update.newRevision;
        // An empty text in the fleet data leaves that component as it was; value() also tolerates
        // a number outside the list.
        for (int c : updated) {
            const QString v = m_profile.update.newComponents.value(c - 1);
            if (c >= 1 && c <= 4 && !v.isEmpty())
                m_pendingComponents[c - 1] = v;
        }
    }
    // With keepOldVersion the staged versions are still listed in the entry, but
    // applyPendingVersions() discards them.
    entry.insert("versionSource", m_profile.knobs.keepOldVersion ? QStringLiteral("kept") : m_pendingSource);
    entry.insert("newRevision", m_pendingRevision);
    entry.insert("newComponents", QJsonArray::fromStringList(m_pendingComponents));
    m_updates.append(entry);
    enterLife(Life::WaitingToRestart, m_profile.update.restartDelaySecs);
}

void SimDisplay::componentFileWritten(const FirmwareMarker &marker)
{
    // This already sets a deadline from restartDelaySecs; the call below replaces it with the
    // longer wait. A second file 20 simulated seconds after the first moves a 30 s deadline from
    // 30 to 50.
    updateReported(true, {}, marker);
    // Further files may follow; the restart comes once they stop.
    enterLife(Life::WaitingToRestart, qMax(m_profile.update.restartDelaySecs, kComponentIdleSecs));
}

void SimDisplay::applyPendingVersions()
{
    if (!m_versionsPending)
        return;
    // Cleared before the knob is checked, so discarded versions do not come back at a later
    // restart.
    m_versionsPending = false;
    if (m_profile.knobs.keepOldVersion)
        return;
    m_profile.revision = m_pendingRevision;
    m_profile.components = m_pendingComponents;
    // Overridden discovery texts follow too, unless they force control reads.
    if (m_profile.udpVersionsOverridden) {
        // An empty text or "-.-" in an override is kept as it is; other texts take the new
        // version.
        auto follows = [](const QString &t) { return !t.isEmpty() && t != QLatin1String("-.-"); };
        if (follows(m_profile.udpRevision))
            m_profile.udpRevision = m_pendingRevision;
        for (int i = 0; i < 4; ++i)
            if (follows(m_profile.udpComponents.value(i)))
                m_profile.udpComponents[i] = m_pendingComponents.value(i);
    }
}

// Sets the state and its deadline in simulated time. A negative span means the state has no end of
// its own.
void SimDisplay::enterLife(Life life, double simulatedSecs)
{
    m_life = life;
    m_lifeUntilMs = simulatedSecs < 0 || life == Life::Running ? -1
                                                                : m_clock->nowMs() + qint64(simulatedSecs * 1000);
    // m_life is already set here, which matters because both methods consult silent() before
    // opening anything.
    if (life == Life::Running) {
        QString error;
        if (!updateControlServer(&error) || !updateWebServers(&error))
            qWarning("%s", qPrintable(error));
    }
    armLifeTimer();
}

// Translates the simulated deadline into a real wait. Without a deadline, a timer left from an
// earlier state is stopped so that it cannot end the new one.
void SimDisplay::armLifeTimer()
{
    if (m_life == Life::Running || m_lifeUntilMs < 0) {
        if (m_lifeTimer)
            m_lifeTimer->stop();
        return;
    }
    if (!m_lifeTimer) {
        m_lifeTimer = new QTimer(this);
        m_lifeTimer->setSingleShot(true);
        connect(m_lifeTimer, &QTimer::timeout, this, &SimDisplay::lifeTimerFired);
    }
    const qint64 remaining = qMax<qint64>(0, m_lifeUntilMs - m_clock->nowMs());
    // realMs() cuts off fractions, so 1 ms is added to avoid firing just before the deadline. With
    // 30 simulated seconds left at scale 0.01 the wait is 301 ms.
    m_lifeTimer->start(remaining == 0 ? 0 : m_clock->realMs(remaining / 1000.0) + 1);
}

// The deadline is in simulated time and stays valid when the scale changes; the real wait has to
// be worked out again.
void SimDisplay::clockChanged()
{
    armLifeTimer();
}

void SimDisplay::lifeTimerFired()
{
    // Also covers a wait that realMs() capped at 1e9 ms.
    if (m_lifeUntilMs >= 0 && m_clock->nowMs() < m_lifeUntilMs) {
        armLifeTimer(); // the pace changed meanwhile
        return;
    }
    switch (m_life) {
    case Life::WaitingToRestart: beginRestart(); break;
    case Life::Restarting: endRestart(); break;
    case Life::Silent: enterLife(Life::Running, -1); break;
    case Life::Running: break;
    }
}

// Takes the display down: new versions take effect, state tied to the old run is reset,
// connections and listeners close, and the wait for the end of the restart begins. The UDP socket
// stays open so that datagrams are still logged.
void SimDisplay::beginRestart()
{
    ++m_restartCount;
    m_life = Life::Restarting; // before the servers close: nothing reopens them now
    applyPendingVersions();
    // Challenge, stored package and control update progress do not survive a restart.
    m_profile.challenge = 0;
    m_profile.packageReady = false;
    m_profile.packageMarker = FirmwareMarker();
    m_profile.controlUpdateStartMs = -1;
    m_profile.controlUpdateFailed = false;
    m_site->restarted();
    closeConnections();
    delete m_control;
    m_control = nullptr;
    qDeleteAll(m_web);
    m_web.clear();
    // Kept beside the request log, which holds only what the display received.
    m_restarts.append(QJsonObject { { "simMs", double(m_clock->nowMs()) }, { "revision", m_profile.revision },
                                    { "components", QJsonArray::fromStringList(m_profile.components) } });
    // A restart of 60 s with a factor of 2 takes 120 simulated seconds.
    enterLife(Life::Restarting, m_profile.update.restartSecs * m_profile.knobs.restartFactor);
}

// A silence of 0 brings the display back at once and a positive one lasts that many simulated
// seconds. A negative one has no deadline and lasts until applyChanges() sets the knob to 0.
void SimDisplay::endRestart()
{
    const double silence = m_profile.knobs.silentAfterRestart;
    if (silence == 0)
        enterLife(Life::Running, -1);
    else
        enterLife(Life::Silent, silence < 0 ? -1 : silence);
}

void SimDisplay::closeConnections()
{
    // findChildren() returns a list of its own, so the loop does not depend on the display's child
    // list staying unchanged.
    for (ControlSession *c : findChildren<ControlSession *>(QString(), Qt::FindDirectChildrenOnly))
        c->closeForRestart();
    for (HttpConnection *c : findChildren<HttpConnection *>(QString(), Qt::FindDirectChildrenOnly))
        c->closeForRestart();
}
