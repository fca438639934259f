/*
 * Drives a separate helper server from the tests: starting it on a free port, reading the port it
 * reports, and sending raw HTTP requests to its control paths. start must succeed before control
 * and every helper built on it do anything, because they return empty or failure while the port is
 * 0. The helpers register files, faults and accounts, and read back the requests, faults and posts
 * as JSON. The server's error output goes to a temporary file that each start truncates.
 */
#include "standin.h"

#include "testenv.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QUrl>
#include <QTcpSocket>

namespace ruvia::test {

namespace {
constexpr int kStartTimeoutMs = 15000;
constexpr int kControlTimeoutMs = 15000;
} // namespace

StandIn::~StandIn()
{
    stop();
}

bool StandIn::start(const QStringList& args)
{
    // A second start first kills the running process, so at most one server runs per object.
    stop();
    m_port = 0;
    if (!m_stderrFile.isOpen() && !m_stderrFile.open())
        return false;
    // The same temporary file is reused across starts, and truncating it keeps only the current
    // run's errors.
    m_stderrFile.resize(0);
    m_process.setProgram(binDir() + QStringLiteral("/ruvia-standin"));
    // Port 0 comes first, so the server chooses a free port and reports it on standard output.
    m_process.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0")} + args);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setStandardErrorFile(m_stderrFile.fileName());
    m_process.start();
    if (!m_process.waitForStarted(kStartTimeoutMs))
        return false;
    const QByteArray prefix = "listening on 127.0.0.1:";
    QDeadlineTimer deadline(kStartTimeoutMs);
    while (!deadline.hasExpired()) {
        while (m_process.canReadLine()) {
            const QByteArray line = m_process.readLine().trimmed();
            if (line.startsWith(prefix)) {
                bool ok = false;
                const uint port = line.mid(prefix.size()).toUInt(&ok);
                if (ok && port > 0 && port < 65536) {
                    m_port = quint16(port);
                    return true;
                }
            }
        }
        // A process that exited without reporting a port ends the wait early instead of running
        // until the deadline.
        if (m_process.state() != QProcess::Running)
            break;
        // Waits at least 1 ms, so an almost expired deadline still gets one more read.
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    stop();
    return false;
}

void StandIn::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    m_port = 0;
}

bool StandIn::isRunning() const
{
    // Requires the port as well, so a process still starting up counts as not running.
    return m_process.state() == QProcess::Running && m_port != 0;
}

QString StandIn::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QString StandIn::errorOutput()
{
    QFile file(m_stderrFile.fileName());
    // An empty name means the file was never opened, which happens when start was never called.
    if (m_stderrFile.fileName().isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QByteArray StandIn::control(const QByteArray& method, const QString& path, const QByteArray& body,
                            int* status)
{
    // Status stays 0 whenever no reply could be parsed.
    if (status)
        *status = 0;
    if (m_port == 0)
        return {};
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), m_port);
    if (!socket.waitForConnected(kControlTimeoutMs))
        return {};
    // Connection: close makes the server end the reply by closing the socket, and the loop below
    // reads until that close or the deadline.
    QByteArray request = method + ' ' + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                         QByteArray::number(m_port) +
                         "\r\nConnection: close\r\nContent-Type: application/json\r\n"
                         "Content-Length: " +
                         QByteArray::number(body.size()) + "\r\n\r\n" + body;
    socket.write(request);
    QByteArray reply;
    QDeadlineTimer deadline(kControlTimeoutMs);
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        reply += socket.readAll();
    }
    // Picks up any bytes that arrived together with the disconnect.
    reply += socket.readAll();
    const qsizetype headEnd = reply.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return {};
    // The second word of the status line is the code, so "HTTP/1.1 200 OK" gives 200.
    const QList<QByteArray> statusLine = reply.left(reply.indexOf("\r\n")).split(' ');
    if (status && statusLine.size() >= 2)
        *status = statusLine.at(1).toInt();
    // Returns everything after the blank line. The Content-Length header is not checked.
    return reply.mid(headEnd + 4);
}

QString StandIn::serveFile(const QString& name, const QByteArray& bytes)
{
    // The name is percent-encoded, so "a b.jpg" is served at /files/a%20b.jpg.
    const QString path = QStringLiteral("/files/") + QString::fromLatin1(QUrl::toPercentEncoding(name));
    int status = 0;
    control("POST", QStringLiteral("/_standin") + path, bytes, &status);
    // The URL is returned only when the server accepted the file with 200.
    return status == 200 ? baseUrl() + path : QString();
}

QJsonArray StandIn::requests()
{
    return QJsonDocument::fromJson(control("GET", QStringLiteral("/_standin/requests"))).array();
}

QJsonArray StandIn::requests(const QString& endpoint)
{
    QJsonArray result;
    // Keeps only entries whose "endpoint" string equals the argument exactly.
    for (const QJsonValue& entry : requests())
        if (entry.toObject().value(QStringLiteral("endpoint")).toString() == endpoint)
            result.append(entry);
    return result;
}

bool StandIn::clearRequests()
{
    int status = 0;
    control("POST", QStringLiteral("/_standin/requests/clear"), {}, &status);
    return status == 200;
}

bool StandIn::cutIncomingRequests()
{
    int status = 0;
    control("POST", QStringLiteral("/_standin/requests/cut"), {}, &status);
    return status == 200;
}

bool StandIn::addFault(const QJsonObject& fault)
{
    int status = 0;
    control("POST", QStringLiteral("/_standin/faults"),
            QJsonDocument(fault).toJson(QJsonDocument::Compact), &status);
    return status == 200;
}

bool StandIn::clearFaults()
{
    int status = 0;
    control("POST", QStringLiteral("/_standin/faults/clear"), {}, &status);
    return status == 200;
}

QJsonArray StandIn::faults()
{
    return QJsonDocument::fromJson(control("GET", QStringLiteral("/_standin/faults"))).array();
}

QJsonArray StandIn::posts()
{
    return QJsonDocument::fromJson(control("GET", QStringLiteral("/_standin/posts"))).array();
}

bool StandIn::addAccount(const QJsonObject& account)
{
    int status = 0;
    control("POST", QStringLiteral("/_standin/accounts"),
            QJsonDocument(account).toJson(QJsonDocument::Compact), &status);
    return status == 200;
}

QJsonArray StandIn::fields(const QJsonObject& request)
{
    return request.value(QStringLiteral("fields")).toArray();
}

QStringList StandIn::fieldNames(const QJsonObject& request)
{
    QStringList names;
    for (const QJsonValue& f : fields(request))
        names.append(f.toObject().value(QStringLiteral("name")).toString());
    return names;
}

QJsonObject StandIn::field(const QJsonObject& request, const QString& name)
{
    for (const QJsonValue& f : fields(request))
        if (f.toObject().value(QStringLiteral("name")).toString() == name)
            return f.toObject();
    // A field that is absent yields an empty object, so fieldBytes then returns empty bytes.
    return {};
}

QByteArray StandIn::fieldBytes(const QJsonObject& request, const QString& name)
{
    // The field's "base64" value is decoded. Missing or empty values give an empty array.
    return QByteArray::fromBase64(
        field(request, name).value(QStringLiteral("base64")).toString().toLatin1());
}

} // namespace ruvia::test
