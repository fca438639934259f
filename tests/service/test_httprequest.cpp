// The request object against the stand-in service, reached through the proxy.
#include "scriptedprompter.h"
#include "servicefixture.h"
#include "standin.h"
#include "testenv.h"

#include "platform/requestfields.h"
#include "service/requestframe.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <memory>

using namespace ruvia;
using test::json;

namespace {

// A server on loopback for replies the stand-in never gives. Once a request
// head is in, it writes `head`, then piece(0), piece(1)... until a piece is
// empty or `cap` bytes are out, one piece every intervalMs (or as fast as
// the line takes them); then it closes, or with holdOpen it waits.
class HostileServer : public QObject {
public:
    // Sent once, as soon as the request head (everything up to the first blank line) has arrived;
    // it may be empty, as when the head itself is dripped through `piece`.
    QByteArray head;
    // Called with 0, 1, 2 and so on; an empty result ends the reply. With this default, the server
    // writes `head` and then ends at once.
    std::function<QByteArray(qint64)> piece = [](qint64) { return QByteArray(); };
    // Zero means pieces are written whenever the socket reports bytes written. A positive value
    // means one piece per timer tick.
    int intervalMs = 0;
    // The test `written < cap` is made before a piece is asked for, so the output can pass the cap
    // by up to one piece. For example, 65536-byte pieces stop after exactly 128 pieces, which is 8
    // MiB.
    qint64 cap = qint64(8) << 20;
    // Keeps the connection open after the last piece, so the client cannot finish because the peer
    // closed. It has to stop on its own limits or its time-out.
    bool holdOpen = false;
    // Counts the bytes of the pieces only; `head` is not included.
    qint64 written = 0;

    // Listens on a free loopback port; `port()` tells the test where to send the request.
    HostileServer()
    {
        server.listen(QHostAddress::LocalHost);
        // Only the newest connection is kept in `socket`; each test sends a single request.
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            socket = server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this] {
                received += socket->readAll();
                // The request is collected until its head is complete. `started` makes the reply
                // begin only once, even if more bytes (a body) arrive later.
                if (started || !received.contains("\r\n\r\n"))
                    return;
                started = true;
                socket->write(head);
                // In timed mode the timer repeats and each tick writes one piece. Otherwise
                // `more()` fills the send buffer right away.
                if (intervalMs > 0)
                    timer.start(intervalMs);
                else
                    more();
            });
            // In fast mode the buffer is refilled as the client drains it, so the pace follows how
            // fast the client reads.
            QObject::connect(socket, &QTcpSocket::bytesWritten, this, [this] {
                if (intervalMs == 0)
                    more();
            });
        });
        // Each tick writes at most one piece; see the early return in `more()`.
        QObject::connect(&timer, &QTimer::timeout, this, [this] { more(); });
    }
    quint16 port() const { return server.serverPort(); }

private:
    // Writes pieces until the end or until 256 KiB are queued. Calls after the peer has gone or
    // the reply has ended do nothing.
    void more()
    {
        // The guard matters because the `bytesWritten` signal and the timer can both fire after
        // the reply has ended.
        if (!socket || socket->state() != QAbstractSocket::ConnectedState || ended)
            return;
        // Keeps no more than 256 KiB waiting in the socket, so an endless reply does not fill
        // memory faster than the client reads.
        while (socket->bytesToWrite() < 256 * 1024) {
            // `index` only advances when a piece is actually asked for. After the cap, an empty
            // array stands in for the piece and ends the reply.
            const QByteArray next = written < cap ? piece(index++) : QByteArray();
            if (next.isEmpty()) {
                // For a dripped reply built with `mid`, the first index past the data gives an
                // empty piece and ends up here.
                ended = true;
                timer.stop();
                if (!holdOpen)
                    socket->disconnectFromHost();
                return;
            }
            socket->write(next);
            written += next.size();
            // Timed mode writes one piece per call, so the rate is exactly one piece every
            // `intervalMs`.
            if (intervalMs > 0)
                return;
        }
    }

    QTcpServer server;
    // The pending connection is created as a child of the `QTcpServer`, so it goes away with the
    // server.
    QTcpSocket* socket = nullptr;
    QTimer timer;
    QByteArray received;
    bool started = false;
    bool ended = false;
    qint64 index = 0;
};

// Bytes of a known, uniform value, so a received body can be compared with `filler(n)`.
QByteArray filler(qsizetype size) { return QByteArray(size, 'x'); }

// Answers each request with a short 200 and keeps what came: a target, or a
// proxy that shows whether anything went through it.
class RecordingServer : public QObject {
public:
    // `listening` stays false when the address cannot be bound, such as a 127/8 address or ::1
    // that this machine lacks. The loopback test skips its row on that.
    explicit RecordingServer(const QHostAddress& address = QHostAddress::LocalHost)
    {
        listening = server.listen(address);
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            // Every pending connection is taken and counted. `connections` tells whether anything
            // reached this server at all.
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                ++connections;
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    // `received` is shared by all connections and checked before the new bytes are
                    // added. Once one head is complete, later reads never trigger another reply,
                    // so only the first complete request is answered.
                    const bool answered = received.contains("\r\n\r\n");
                    received += socket->readAll();
                    if (answered || !received.contains("\r\n\r\n"))
                        return;
                    // A short 200 with `Connection: close`, followed by a close, ends the exchange
                    // for the client without any time-out.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
                    socket->disconnectFromHost();
                });
            }
        });
    }
    quint16 port() const { return server.serverPort(); }

    QTcpServer server;
    QByteArray received;
    int connections = 0;
    bool listening = false;
};

} // namespace

class TestHTTPRequest : public QObject {
    Q_OBJECT
    test::TempProfile profile;
    test::StandIn standin;

    // Gives an empty object when nothing is logged, so later lookups read as empty or false and
    // the comparisons fail, rather than indexing an empty array.
    QJsonObject lastRequest()
    {
        const QJsonArray all = standin.requests();
        return all.isEmpty() ? QJsonObject() : all.last().toObject();
    }

    // An authenticate exchange through the frame, with the account's fields.
    bool authenticate(HTTPRequest& request, IHTTPRequestCallback* callback = nullptr,
                      int timeoutMs = 30000)
    {
        RequestFields fields;
        fields.AddField(QStringLiteral("email"), "a@b.c");
        fields.AddField(QStringLiteral("password"), "pw");
        return SendServiceRequest(request, QString::fromUtf16(kServiceHost), kServicePort,
                                  QStringLiteral("POST"), QStringLiteral("/api/authenticate"),
                                  timeoutMs, fields, callback);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // One account with one blog. The authenticate endpoint needs this account to answer with
        // its normal body.
        QVERIFY2(standin.start({QStringLiteral("--account"), QStringLiteral("a@b.c:pw"),
                                QStringLiteral("--blog"), QStringLiteral("a@b.c:mainblog:Main Blog")}),
                 qPrintable(standin.errorOutput()));
        QVERIFY(test::pointProxyAt(standin.port()));
    }

    void init()
    {
        // Faults left over from an earlier test would otherwise hit this test's first request.
        QVERIFY(standin.clearFaults());
        QVERIFY(standin.clearRequests());
    }

    void speaksHttp11ThroughTheProxy()
    {
        HTTPRequest request;
        QVERIFY(authenticate(request));
        QCOMPARE(request.GetErrorCode(), 0);
        QCOMPARE(request.GetStatusCode(), 200);
        QVERIFY(!request.HasFailed());
        QCOMPARE(request.GetErrorKind(), int(ErrorNone));
        // The normal authenticate reply, so no fault was armed.
        QVERIFY(request.GetResponseBody().contains("<tumblelog"));

        const QJsonObject r = lastRequest();
        QCOMPARE(r.value(QStringLiteral("version")).toString(), QStringLiteral("HTTP/1.1"));
        QCOMPARE(r.value(QStringLiteral("proxyForm")).toBool(), true);
        QCOMPARE(r.value(QStringLiteral("target")).toString(),
                 QStringLiteral("http://www.tumblr.com/api/authenticate"));
        QCOMPARE(r.value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
        QCOMPARE(r.value(QStringLiteral("form")).toString(), QStringLiteral("multipart"));
        // Names only, in the order sent; the values are not compared here.
        QCOMPARE(test::StandIn::fieldNames(r), QStringList({QStringLiteral("email"), QStringLiteral("password")}));
        QString agent;
        // Every header is checked for a cookie, not only the first; the User-Agent value is kept
        // for the comparison below.
        for (const QJsonValue& h : r.value(QStringLiteral("headers")).toArray()) {
            const QJsonObject o = h.toObject();
            const QString name = o.value(QStringLiteral("name")).toString();
            QVERIFY2(name.compare(QStringLiteral("Cookie"), Qt::CaseInsensitive) != 0, "no cookies");
            if (name.compare(QStringLiteral("User-Agent"), Qt::CaseInsensitive) == 0)
                agent = o.value(QStringLiteral("value")).toString();
        }
        QCOMPARE(agent, HTTPRequest::GetAgentString());
    }

    void headersTextAndNoRedirectFollowed_data()
    {
        // Where the Location line stands among the reply headers, so that first, middle and last
        // positions all survive the header text.
        QTest::addColumn<QString>("position");
        QTest::newRow("first") << QStringLiteral("first");
        QTest::newRow("middle") << QStringLiteral("middle");
        QTest::newRow("last") << QStringLiteral("last");
    }
    // A 301 is not a failure, and the one logged request shows the Location was not followed.
    void headersTextAndNoRedirectFollowed()
    {
        QFETCH(QString, position);
        QJsonObject f = json("{'endpoint':'authenticate','kind':'redirect',"
                             "'location':'http://elsewhere.example.org/api/authenticate'}");
        f.insert(QStringLiteral("position"), position);
        QVERIFY(standin.addFault(f));
        HTTPRequest request;
        QVERIFY(authenticate(request));
        QCOMPARE(request.GetStatusCode(), 301);
        QVERIFY(!request.HasFailed());
        QCOMPARE(standin.requests().size(), 1);

        const QString headers = request.GetResponseHeaders();
        QVERIFY2(headers.startsWith(QStringLiteral("HTTP/1.1 301 ")), qPrintable(headers));
        QVERIFY(headers.endsWith(QStringLiteral("\r\n")));
        QVERIFY(!headers.endsWith(QStringLiteral("\r\n\r\n")));
        // `chopped(2)` drops the final CRLF, so the split gives no empty last element.
        const QStringList lines = headers.chopped(2).split(QStringLiteral("\r\n"));
        // At least the status line, the Location line and one other header.
        QVERIFY(lines.size() >= 3);
        // Every line after the status line must be `name: value` with no stray LF inside it.
        for (const QString& line : lines.mid(1))
            QVERIFY2(line.contains(QStringLiteral(": ")) && !line.contains(u'\n'), qPrintable(line));
        const QString location = QStringLiteral("Location: http://elsewhere.example.org/api/authenticate");
        QVERIFY(lines.contains(location));
        if (position == QStringLiteral("first"))
            QCOMPARE(lines.at(1), location);
        if (position == QStringLiteral("last"))
            QCOMPARE(lines.last(), location);
    }

    // Progress reports must add up in both directions: the sent blocks to the body size, and the
    // received blocks to the body that was kept.
    void blockReportsAddUp()
    {
        // Enough for several blocks each way (the network layer reports
        // progress at most every 100 ms).
        QByteArray big(3 * 1024 * 1024, 'x');
        // Every seventh byte varies, so the body is not one repeated byte.
        for (qsizetype i = 0; i < big.size(); i += 7)
            big[i] = char(i);
        RequestFields fields;
        fields.AddField(QStringLiteral("email"), "a@b.c");
        fields.AddField(QStringLiteral("password"), "pw");
        fields.AddField(QStringLiteral("data"), big);
        const QByteArray content = fields.GetContent();
        // The slow fault stretches the exchange so that the callback gets more than one block each
        // way, as the asserts below require.
        QVERIFY(standin.addFault(json("{'endpoint':'authenticate','kind':'slow','chunkBytes':50,'chunkDelayMs':60,'readBytes':262144,'readDelayMs':50}")));

        test::RecordingCallback callback;
        HTTPRequest request;
        // `Send` does not go through `SendServiceRequest`, so the proxy settings are loaded here.
        // Without them a fresh request has the proxy disabled (see
        // `withoutProxyTheHostIsAskedDirectly`).
        request.Proxy().Load();
        QVERIFY(request.Send(QString::fromUtf16(kServiceHost), 80, QStringLiteral("POST"),
                             QStringLiteral("/api/authenticate"), QStringLiteral("HTTP/1.1"),
                             fields.GetContentHeader(), content, 30000,
                             HTTPRequest::GetAgentString(), &callback));
        QCOMPARE(request.GetStatusCode(), 200);
        QVERIFY(callback.sent.size() > 1);
        // The sum of the blocks, the last `done` and the last `total` must all equal the body
        // length.
        QCOMPARE(test::RecordingCallback::sum(callback.sent), content.size());
        QCOMPARE(callback.sent.last().done, content.size());
        QCOMPARE(callback.sent.last().total, content.size());
        QVERIFY(callback.received.size() > 1);
        QCOMPARE(test::RecordingCallback::sum(callback.received), request.GetResponseBody().size());
        QCOMPARE(callback.received.last().done, request.GetResponseBody().size());
        for (const auto& r : callback.received)
            QVERIFY(r.block > 0 && (r.total == 0 || r.total == request.GetResponseBody().size()));
        const QJsonObject logged = lastRequest();
        QCOMPARE(logged.value(QStringLiteral("bodySize")).toInteger(), content.size());
    }

    void cancelInTheMiddleOfASlowReply()
    {
        // Slow enough that the reply is still coming in when the first received report arrives.
        QVERIFY(standin.addFault(json("{'endpoint':'authenticate','kind':'slow','chunkBytes':64,'chunkDelayMs':100}")));
        test::RecordingCallback callback;
        // The callback asks to stop after its first received report; `Send` must then return false
        // with `ErrorCancelled`.
        callback.cancelAfterReceived = 1;
        HTTPRequest request;
        QVERIFY(!authenticate(request, &callback));
        QCOMPARE(request.GetErrorKind(), int(ErrorCancelled));
        QVERIFY(request.GetErrorCode() != 0);
        QVERIFY(request.HasFailed());
        QCOMPARE(callback.received.size(), 1);
        // `done < total` proves that the stop came in the middle of the reply and not after it.
        QVERIFY(callback.received.first().done < callback.received.first().total);
        QVERIFY(!request.GetRequestErrorText().isEmpty());
    }

    void cancelWhileSending()
    {
        QVERIFY(standin.addFault(json("{'endpoint':'authenticate','kind':'slow','readBytes':65536,'readDelayMs':50}")));
        RequestFields fields;
        fields.AddField(QStringLiteral("data"), QByteArray(4 * 1024 * 1024, 'z'));
        test::RecordingCallback callback;
        // Stops after the first send report; exactly one report and `done < total` show that the
        // body was still going out.
        callback.cancelAfterSent = 1;
        HTTPRequest request;
        request.Proxy().Load();
        QVERIFY(!request.Send(QString::fromUtf16(kServiceHost), 80, QStringLiteral("POST"),
                              QStringLiteral("/api/authenticate"), QStringLiteral("HTTP/1.1"),
                              fields.GetContentHeader(), fields.GetContent(), 30000,
                              HTTPRequest::GetAgentString(), &callback));
        QCOMPARE(request.GetErrorKind(), int(ErrorCancelled));
        QCOMPARE(callback.sent.size(), 1);
        QVERIFY(callback.sent.first().done < callback.sent.first().total);
    }

    void eventsRunWhileWaiting()
    {
        // A 600 ms delay against a 50 ms timer allows about twelve ticks. At least three show that
        // the timer's events ran while `Send` waited.
        QVERIFY(standin.addFault(json("{'endpoint':'authenticate','kind':'delay','ms':600}")));
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(50);
        HTTPRequest request;
        QVERIFY(authenticate(request));
        QCOMPARE(request.GetStatusCode(), 200);
        QVERIFY2(ticks >= 3, qPrintable(QString::number(ticks)));
    }

    // Started on a thread of its own, the exchange gives what Send gives,
    // and Wait tells the callback of the reply's bytes.
    void aStartedExchangeGivesWhatSendGives()
    {
        // The reference exchange, made the usual way; the started exchange must give the same
        // status line and body.
        HTTPRequest sent;
        QVERIFY(authenticate(sent));
        RequestFields fields;
        fields.AddField(QStringLiteral("email"), "a@b.c");
        fields.AddField(QStringLiteral("password"), "pw");
        HTTPRequest started;
        started.Proxy().Load();
        // `Start` returns while the exchange runs, and `IsStarted` stays true until `Wait`
        // collects the result.
        started.Start(QString::fromUtf16(kServiceHost), kServicePort, QStringLiteral("POST"),
                      QStringLiteral("/api/authenticate"), QStringLiteral("HTTP/1.1"),
                      fields.GetContentHeader(), fields.GetContent(), 30000,
                      HTTPRequest::GetAgentString());
        QVERIFY(started.IsStarted());
        test::RecordingCallback callback;
        QVERIFY(started.Wait(&callback));
        QVERIFY(!started.IsStarted());
        QCOMPARE(started.GetStatusCode(), 200);
        QCOMPARE(started.GetStatusLine(), sent.GetStatusLine());
        QVERIFY(!started.GetResponseBody().isEmpty());
        QCOMPARE(started.GetResponseBody(), sent.GetResponseBody());
        // `Wait` reports the reply's bytes to the callback, and their sum matches the body.
        QCOMPARE(test::RecordingCallback::sum(callback.received), started.GetResponseBody().size());
        QCOMPARE(standin.requests().size(), 2);
        QCOMPARE(lastRequest().value(QStringLiteral("bodySize")).toInteger(), fields.GetContent().size());
    }

    // A stop asked for while Wait waits ends the exchange, and a request
    // dropped while its exchange runs does not wait for the peer.
    void aStartedExchangeStopsWhenAsked_data()
    {
        QTest::addColumn<bool>("dropped");
        QTest::newRow("Esc while waiting") << false;
        QTest::newRow("dropped") << true;
    }
    void aStartedExchangeStopsWhenAsked()
    {
        QFETCH(bool, dropped);
        // The reply is held back for 8 s, so finishing under 6 s means neither branch waited for
        // it.
        QVERIFY(standin.addFault(json("{'endpoint':'authenticate','kind':'delay','ms':8000}")));
        QElapsedTimer clock;
        clock.start();
        auto request = std::make_unique<HTTPRequest>();
        request->Proxy().Load();
        request->Start(QString::fromUtf16(kServiceHost), kServicePort, QStringLiteral("GET"),
                       QStringLiteral("/api/authenticate"), QStringLiteral("HTTP/1.1"), {}, {},
                       30000, HTTPRequest::GetAgentString());
        if (dropped) {
            QTRY_COMPARE(standin.requests().size(), 1);
            request.reset();
        } else {
            test::RecordingCallback callback;
            // With 0, the callback stops at its first received report. That report has block 0, so
            // `Wait` reports even before any byte, which lets the stop take effect.
            callback.cancelAfterReceived = 0;
            QVERIFY(!request->Wait(&callback));
            QCOMPARE(request->GetErrorKind(), int(ErrorCancelled));
            QVERIFY(!callback.received.isEmpty());
            QCOMPARE(callback.received.first().block, 0);
        }
        QVERIFY2(clock.elapsed() < 6000, qPrintable(QString::number(clock.elapsed())));
    }

    void timeoutEndsTheWait()
    {
        QVERIFY(standin.addFault(json("{'endpoint':'authenticate','kind':'delay','ms':5000}")));
        HTTPRequest request;
        // A 300 ms time-out against a 5 s delay: no reply arrives, so the status stays 0 and the
        // error code is `QNetworkReply::TimeoutError`.
        QVERIFY(!authenticate(request, nullptr, 300));
        QCOMPARE(request.GetErrorKind(), int(ErrorTimeout));
        QCOMPARE(request.GetErrorCode(), int(QNetworkReply::TimeoutError));
        QVERIFY(request.HasFailed());
        QCOMPARE(request.GetStatusCode(), 0);
        QVERIFY(!request.GetRequestErrorText().isEmpty());
    }

    void errorStatusIsAFailureButNotATransferFailure_data()
    {
        // Client and server errors, 408 and 503 included.
        QTest::addColumn<int>("status");
        QTest::newRow("400") << 400;
        QTest::newRow("401") << 401;
        QTest::newRow("403") << 403;
        QTest::newRow("404") << 404;
        QTest::newRow("405") << 405;
        QTest::newRow("408") << 408;
        QTest::newRow("409") << 409;
        QTest::newRow("410") << 410;
        QTest::newRow("416") << 416;
        QTest::newRow("500") << 500;
        QTest::newRow("503") << 503;
    }
    // The transfer completes, so the call returns true with error code 0, yet `HasFailed` is set.
    // The error text is the status line, the body is kept, and only one request is logged, so no
    // status is resent.
    void errorStatusIsAFailureButNotATransferFailure()
    {
        QFETCH(int, status);
        QJsonObject f = json("{'endpoint':'authenticate','kind':'status','body':'Nope.'}");
        f.insert(QStringLiteral("status"), status);
        QVERIFY(standin.addFault(f));
        HTTPRequest request;
        QVERIFY(authenticate(request));
        QCOMPARE(request.GetErrorCode(), 0);
        QVERIFY(request.HasFailed());
        QCOMPARE(request.GetErrorKind(), int(ErrorHttpStatus));
        QCOMPARE(request.GetStatusCode(), status);
        QCOMPARE(request.GetResponseBody(), QByteArray("Nope."));
        QVERIFY(request.GetRequestErrorText().startsWith(QStringLiteral("HTTP/1.1 %1").arg(status)));
        QCOMPARE(request.GetRequestErrorText(), request.GetResponseHeaders().section(QStringLiteral("\r\n"), 0, 0));
        QCOMPARE(standin.requests().size(), 1);
    }

    // Any status from 200 to 399 is a success; a redirect status such as 302 is not a failure.
    void successStatusesAreNotFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("200") << 200;
        QTest::newRow("201") << 201;
        QTest::newRow("302") << 302;
        QTest::newRow("399") << 399;
    }
    void successStatusesAreNotFailures()
    {
        QFETCH(int, status);
        // The `body` fault sets the status given below with a short body.
        QJsonObject f = json("{'endpoint':'authenticate','kind':'body','body':'x'}");
        f.insert(QStringLiteral("status"), status);
        QVERIFY(standin.addFault(f));
        HTTPRequest request;
        QVERIFY(authenticate(request));
        QCOMPARE(request.GetStatusCode(), status);
        QVERIFY(!request.HasFailed());
    }

    void droppedConnectionIsATransferFailure_data()
    {
        // The connection is dropped either after the whole request arrives or before the reply
        // body.
        QTest::addColumn<QString>("when");
        QTest::newRow("after the request") << QStringLiteral("request");
        QTest::newRow("before the body") << QStringLiteral("headers");
    }
    void droppedConnectionIsATransferFailure()
    {
        QFETCH(QString, when);
        // `always` makes every attempt drop, so `Send` cannot succeed at all.
        QJsonObject f = json("{'endpoint':'authenticate','kind':'drop','always':true}");
        f.insert(QStringLiteral("when"), when);
        QVERIFY(standin.addFault(f));
        HTTPRequest request;
        QVERIFY(!authenticate(request));
        QVERIFY(request.GetErrorCode() != 0);
        QVERIFY(request.HasFailed());
        // A dropped connection is a transfer failure, not a cancel, and it leaves error text for
        // the user.
        QVERIFY(request.GetErrorKind() != int(ErrorCancelled));
        QVERIFY(!request.GetRequestErrorText().isEmpty());
    }

    void unreachableProxyIsAConnectFailure()
    {
        // Listening and then closing gives a port that was free just now and has nothing listening
        // on it, so the connect to the proxy is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        HTTPRequest request;
        ProxySettings proxy;
        proxy.enabled = true;
        proxy.host = test::StandIn::host();
        proxy.port = port;
        request.SetProxy(proxy);
        QVERIFY(!request.Send(QString::fromUtf16(kServiceHost), 80, QStringLiteral("GET"),
                              QStringLiteral("/api/read"), QStringLiteral("HTTP/1.1"), {}, {}, 30000,
                              HTTPRequest::GetAgentString(), nullptr));
        QVERIFY(request.GetErrorCode() != 0);
        // The failure is classed as a connect failure: no status and no headers, because nothing
        // answered.
        QCOMPARE(request.GetErrorKind(), int(ErrorConnect));
        QCOMPARE(request.GetStatusCode(), 0);
        QVERIFY(request.GetResponseHeaders().isEmpty());
        QVERIFY(!request.GetRequestErrorText().isEmpty());
    }

    void withoutProxyTheHostIsAskedDirectly()
    {
        HTTPRequest request;
        // A fresh request has its proxy disabled until settings are loaded or set.
        QVERIFY(!request.Proxy().enabled);
        QVERIFY(request.Send(test::StandIn::host(), standin.port(), QStringLiteral("GET"),
                             QStringLiteral("/api/read?id=1"), QStringLiteral("HTTP/1.1"), {}, {},
                             30000, HTTPRequest::GetAgentString(), nullptr));
        const QJsonObject r = lastRequest();
        QCOMPARE(r.value(QStringLiteral("proxyForm")).toBool(), false);
        QCOMPARE(r.value(QStringLiteral("method")).toString(), QStringLiteral("GET"));
        QCOMPARE(r.value(QStringLiteral("path")).toString(), QStringLiteral("/api/read"));
        QCOMPARE(r.value(QStringLiteral("bodySize")).toInt(), 0);
    }

    // A proxy is another program, often on another machine: a request to
    // this machine (the stand-in, a local service with its token) goes
    // straight there; only other hosts go through it.
    void aLoopbackTargetNeverGoesThroughTheProxy_data()
    {
        // `listenOn` is where a target server listens; empty means no target, so the request can
        // only reach the proxy server. `viaProxy` tells which one must get it.
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("listenOn");
        QTest::addColumn<bool>("viaProxy");
        QTest::newRow("127.0.0.1") << "127.0.0.1" << "127.0.0.1" << false;
        QTest::newRow("elsewhere in 127/8") << "127.45.6.7" << "127.45.6.7" << false;
        QTest::newRow("localhost") << "localhost" << "127.0.0.1" << false;
        QTest::newRow("::1") << "[::1]" << "::1" << false;
        QTest::newRow("the v1 service's name") << "www.tumblr.com" << "" << true;
        QTest::newRow("a name that only starts like loopback") << "127.0.0.1.example.com" << "" << true;
    }
    void aLoopbackTargetNeverGoesThroughTheProxy()
    {
        QFETCH(QString, host);
        QFETCH(QString, listenOn);
        QFETCH(bool, viaProxy);
        // Answers 200, so the rows that go through the proxy succeed without any real host behind
        // it.
        RecordingServer proxyServer;
        std::unique_ptr<RecordingServer> target;
        if (!listenOn.isEmpty()) {
            target = std::make_unique<RecordingServer>(QHostAddress(listenOn));
            if (!target->listening)
                QSKIP("this machine has no such loopback address");
        }
        ProxySettings proxy;
        proxy.enabled = true;
        proxy.host = test::StandIn::host();
        proxy.port = proxyServer.port();
        // Proxy credentials are set so the direct rows can check that they are not sent to the
        // target.
        proxy.userName = QStringLiteral("proxy user");
        proxy.password = QStringLiteral("proxy password");
        HTTPRequest request;
        request.SetProxy(proxy);
        request.SetHeader("Authorization", "Bearer a-token");
        // Port 80 applies only to the proxied rows, where the connection goes to the proxy server
        // and never to the host itself.
        QVERIFY(request.Send(host, target ? target->port() : 80, QStringLiteral("GET"),
                             QStringLiteral("/v2/user/info"), QStringLiteral("HTTP/1.1"), {}, {},
                             10000, HTTPRequest::GetAgentString(), nullptr));
        QCOMPARE(request.GetStatusCode(), 200);
        if (viaProxy) {
            // Exactly one connection, with an absolute URL in the request line naming the host as
            // given.
            QCOMPARE(proxyServer.connections, 1);
            QVERIFY2(proxyServer.received.startsWith("GET http://" + host.toLatin1() + "/v2/user/info HTTP/1.1\r\n"),
                     proxyServer.received.constData());
            return;
        }
        // No connection to the proxy. The target gets a path-form request line and the bearer
        // token, but no Proxy-Authorization.
        QCOMPARE(proxyServer.connections, 0);
        QVERIFY2(target->received.startsWith("GET /v2/user/info HTTP/1.1\r\n"), target->received.constData());
        QVERIFY(target->received.contains("Authorization: Bearer a-token"));
        QVERIFY(!target->received.contains("Proxy-Authorization"));
    }

    void resetForgetsTheExchange()
    {
        // A 503 gives a request with `HasFailed` set, and `Reset` must clear it.
        QVERIFY(standin.addFault(json("{'endpoint':'authenticate','kind':'status','status':503}")));
        HTTPRequest request;
        authenticate(request);
        QVERIFY(request.HasFailed());
        request.Reset();
        QVERIFY(!request.HasFailed());
        QCOMPARE(request.GetStatusCode(), 0);
        QVERIFY(request.GetResponseHeaders().isEmpty());
        QVERIFY(request.GetResponseBody().isEmpty());
        // `Reset` clears the exchange but keeps the proxy that `authenticate` loaded.
        QVERIFY(request.Proxy().enabled);
    }

    void invalidHostIsRefusedWithoutSending_data()
    {
        // An empty name, a path, a CRLF that would inject a header, and user info.
        QTest::addColumn<QString>("host");
        QTest::newRow("empty") << QString();
        QTest::newRow("path inside") << QStringLiteral("a.org/evil");
        QTest::newRow("line break") << QStringLiteral("a.org\r\nX: 1");
        QTest::newRow("user info") << QStringLiteral("u@a.org");
    }
    void invalidHostIsRefusedWithoutSending()
    {
        QFETCH(QString, host);
        HTTPRequest request;
        request.Proxy().Load();
        QVERIFY(!request.Send(host, 80, QStringLiteral("GET"), QStringLiteral("/api/read"),
                              QStringLiteral("HTTP/1.1"), {}, {}, 30000, {}, nullptr));
        QVERIFY(request.GetErrorCode() != 0);
        QVERIFY(standin.requests().isEmpty());
    }

    void showRequestErrorAddsTheDetails()
    {
        test::ScriptedPrompter prompter;
        QVERIFY(standin.addFault(json("{'endpoint':'authenticate','kind':'status','status':503,'body':'Down.'}")));
        HTTPRequest request;
        authenticate(request);
        // The text shown is the caller's message, a blank line and then the status line, with the
        // caller's icon.
        ShowRequestError(request, MB_ICONCRITICAL, QStringLiteral("It failed."));
        QCOMPARE(prompter.texts(), QStringList{QStringLiteral("It failed.\r\n\r\n") + request.GetStatusLine()});
        QVERIFY(request.GetStatusLine().startsWith(QStringLiteral("HTTP/1.1 503")));
        QCOMPARE(prompter.last().icon(), int(MB_ICONCRITICAL));
    }

    void proxyUserIsSentAsBasicAuthorization()
    {
        HTTPRequest request;
        request.Proxy().Load();
        request.Proxy().userName = QStringLiteral("proxy user");
        // A non-ASCII password: the expected header is built from the literal's bytes, so the
        // password must be encoded as those same bytes.
        request.Proxy().password = QStringLiteral("sécret");
        QVERIFY(request.Send(QString::fromUtf16(kServiceHost), 80, QStringLiteral("GET"),
                             QStringLiteral("/api/read"), QStringLiteral("HTTP/1.1"), {}, {}, 30000,
                             HTTPRequest::GetAgentString(), nullptr));
        QString authorization;
        for (const QJsonValue& h : lastRequest().value(QStringLiteral("headers")).toArray())
            if (h.toObject().value(QStringLiteral("name")).toString() == QStringLiteral("Proxy-Authorization"))
                authorization = h.toObject().value(QStringLiteral("value")).toString();
        // Basic scheme: base64 of `user:password`.
        QCOMPARE(authorization, QStringLiteral("Basic ") +
                                    QString::fromLatin1(QByteArray("proxy user:sécret").toBase64()));
    }

    void aDroppedRequestIsNotSentAgain()
    {
        // The service may have made the post before the line broke: sending
        // the same write again would make a second one.
        QVERIFY(standin.addFault(json("{'endpoint':'authenticate','kind':'drop','count':1}")));
        HTTPRequest request;
        QVERIFY(!authenticate(request));
        QCOMPARE(request.GetErrorKind(), int(ErrorTransfer));
        QCOMPARE(standin.requests(QStringLiteral("authenticate")).size(), 1);
    }

    // Replies the stand-in does not give, from a server that answers with
    // canned bytes: how the reply is framed, and what comes of it.
    void cannedReplies_data()
    {
        // `status`, `body` and `headers` are only compared on rows where `transferFailure` is
        // false.
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("headers");
        QTest::addColumn<bool>("transferFailure");
        // The chunk extension `;x=1` is ignored, so the body is 5 + 7 = 12 bytes. The trailer is
        // read but not added to the headers.
        QTest::newRow("chunked with extension and trailer")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "5;x=1\r\nHello\r\n7\r\n, world\r\n0\r\nX-Trailer: 1\r\n\r\n")
            << 200 << QByteArray("Hello, world")
            << QStringLiteral("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n") << false;
        // The interim 100 is skipped, and the final head is kept as received, spacing and case
        // included.
        QTest::newRow("interim 100 first, headers as received")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nx-odd:  Case \r\n"
                          "Content-Length: 3\r\n\r\n123")
            << 201 << QByteArray("123")
            << QStringLiteral("HTTP/1.1 201 Created\r\nx-odd:  Case \r\nContent-Length: 3\r\n")
            << false;
        // HTTP/1.0 with no length: the body runs until the server closes.
        QTest::newRow("body until the connection closes")
            << QByteArray("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nuntil close")
            << 200 << QByteArray("until close")
            << QStringLiteral("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n") << false;
        // Bare LF line ends are accepted, and the kept headers use CRLF.
        QTest::newRow("bare LF line ends")
            << QByteArray("HTTP/1.1 404 Not Found\nContent-Length: 2\n\nno")
            << 404 << QByteArray("no") << QStringLiteral("HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n")
            << false;
        // Content-Length 10 but only three bytes before the close, so the reply is a transfer
        // failure.
        QTest::newRow("cut short") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc")
                                   << 200 << QByteArray("abc")
                                   << QStringLiteral("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n") << true;
        QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << 0 << QByteArray()
                                  << QString() << true;
        // Two different Content-Length values are refused as a broken reply.
        QTest::newRow("conflicting lengths")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab")
            << 0 << QByteArray() << QString() << true;
    }
    // A reply that never ends, or says it is huge, is cut off at the limit.
    void replyLargerThanTheLimit_data()
    {
        // Every row would run on without end; the `HostileServer` cap of 8 MiB bounds what it
        // actually sends.
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("piece");
        QTest::newRow("announced length")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1000000000000000000\r\n\r\n")
            << filler(65536);
        QTest::newRow("no length, endless") << QByteArray("HTTP/1.1 200 OK\r\n\r\n") << filler(65536);
        // Hex 10000 is 65536, matching the filler that follows each size line.
        QTest::newRow("chunked, endless")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
            << "10000\r\n" + filler(65536) + "\r\n";
        // A declared chunk of 0x7fffffffffff bytes, far over any limit.
        QTest::newRow("one huge chunk")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7fffffffffff\r\n")
            << filler(65536);
    }
    void replyLargerThanTheLimit()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, piece);
        HostileServer server;
        server.head = head;
        server.piece = [piece](qint64) { return piece; };
        HTTPRequest request;
        // A new request starts with the service limit; the error text below puts that limit at 4
        // MB.
        QCOMPARE(request.ReplyLimit(), kServiceReplyLimit);
        QVERIFY(!request.Send(test::StandIn::host(), server.port(), QStringLiteral("GET"),
                              QStringLiteral("/api/read"), QStringLiteral("HTTP/1.1"), {}, {}, 5000,
                              {}, nullptr));
        QCOMPARE(request.GetErrorKind(), int(ErrorTransfer));
        QCOMPARE(request.GetRequestErrorText(), QStringLiteral("The reply is larger than 4 MB."));
        // The body kept never grows past the limit.
        QVERIFY(request.GetResponseBody().size() <= kServiceReplyLimit);
    }

    // Each request sets the limit that fits it; exactly the limit is taken.
    void replyLimitPerRequest_data()
    {
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<bool>("ok");
        // One MiB, the limit in the first four rows.
        const qint64 mb = qint64(1) << 20;
        QTest::newRow("at the limit") << mb << mb << false << true;
        QTest::newRow("one byte over") << mb << mb + 1 << false << false;
        QTest::newRow("chunked at the limit") << mb << mb << true << true;
        QTest::newRow("chunked one byte over") << mb << mb + 1 << true << false;
        // The picture limit must allow a 6 MiB body that the service limit would refuse.
        QTest::newRow("a picture over the service limit") << kPictureReplyLimit << 6 * mb << false << true;
    }
    void replyLimitPerRequest()
    {
        QFETCH(qint64, limit);
        QFETCH(qint64, size);
        QFETCH(bool, chunked);
        QFETCH(bool, ok);
        HostileServer server;
        const qint64 piece = 65536;
        if (chunked) {
            server.head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
            // Worked example for 1 MiB: pieces 0 to 15 are 65536-byte chunks; at 16, n is 0 and 16
            // × 65536 equals the size, so the `0\r\n\r\n` terminator is sent; at 17 the piece is
            // empty and the reply ends.
            server.piece = [=](qint64 i) {
                const qint64 n = qBound<qint64>(0, size - i * piece, piece);
                return n > 0 ? QByteArray::number(n, 16) + "\r\n" + filler(n) + "\r\n"
                             : (i * piece <= size ? QByteArray("0\r\n\r\n") : QByteArray());
            };
        } else {
            server.head = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(size) + "\r\n\r\n";
            // Pieces of 65536 bytes and then a short remainder. The first index past the size
            // gives an empty piece, which ends the reply.
            server.piece = [=](qint64 i) { return filler(qBound<qint64>(0, size - i * piece, piece)); };
        }
        HTTPRequest request;
        request.SetReplyLimit(limit);
        // `Reset` is called after `SetReplyLimit` to show that the limit survives it.
        request.Reset();
        QCOMPARE(request.ReplyLimit(), limit);
        const bool sent = request.Send(test::StandIn::host(), server.port(), QStringLiteral("GET"),
                                       QStringLiteral("/p.jpg"), QStringLiteral("HTTP/1.1"), {}, {},
                                       5000, {}, nullptr);
        QCOMPARE(sent, ok);
        if (ok) {
            QCOMPARE(request.GetResponseBody().size(), size);
        } else {
            QCOMPARE(request.GetErrorKind(), int(ErrorTransfer));
            // The MB in the message is the limit shifted right by 20 bits, so 1 MiB reads as 1.
            QCOMPARE(request.GetRequestErrorText(),
                     QStringLiteral("The reply is larger than %1 MB.").arg(limit >> 20));
        }
    }

    // Lines of a chunked body are bounded like the head: a line that never
    // ends is a broken reply at once, not a wait for the time-out.
    void endlessLinesOfAChunkedReply_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("piece");
        const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        // A chunk-size line that never ends.
        QTest::newRow("chunk size") << chunked << QByteArray(65536, '1');
        // One data byte, then no CRLF, just more bytes.
        QTest::newRow("after the chunk data") << chunked + "1\r\nx" << filler(65536);
        QTest::newRow("one trailer line") << chunked + "0\r\nX-T: " << filler(65536);
        // The trailer lines are short but never stop: 8192 lines per piece with no blank line.
        QTest::newRow("many trailer lines") << chunked + "0\r\n" << QByteArray("X-T: 1\r\n").repeated(8192);
    }
    void endlessLinesOfAChunkedReply()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, piece);
        HostileServer server;
        server.head = head;
        server.piece = [piece](qint64) { return piece; };
        // With the connection held open, only the line bound can end the exchange before the 3 s
        // time-out.
        server.holdOpen = true;
        HTTPRequest request;
        QVERIFY(!request.Send(test::StandIn::host(), server.port(), QStringLiteral("GET"),
                              QStringLiteral("/api/read"), QStringLiteral("HTTP/1.1"), {}, {}, 3000,
                              {}, nullptr));
        QCOMPARE(request.GetErrorKind(), int(ErrorTransfer));
        QCOMPARE(request.GetRequestErrorText(), QStringLiteral("The server sent a broken chunked reply."));
        // At most the single data byte of the `after the chunk data` row is kept.
        QVERIFY(request.GetResponseBody().size() <= 1);
    }

    // A server that drips its reply is cut off; a slow but steady one is not.
    void drippingServer_data()
    {
        QTest::addColumn<bool>("dripHead");
        QTest::addColumn<int>("bodySize");
        QTest::addColumn<int>("pieceBytes");
        QTest::addColumn<QString>("failure");
        // With a 1 s time-out, a head dripped a byte per 100 ms (the 60-byte pad alone takes over
        // 6 s) fails while it is still waiting for the head.
        QTest::newRow("head, a byte at a time")
            << true << 100 << 1 << QStringLiteral("The server did not send its reply within 1.0 seconds.");
        // A body byte every 100 ms is 10 bytes a second, below the 1 KB a second floor.
        QTest::newRow("body, a byte at a time")
            << false << 100 << 1
            << QStringLiteral("The server sent its reply too slowly (less than 1 KB a second).");
        // 250 bytes per 100 ms: the 3000-byte body takes about 1.2 s, longer than the 1 s
        // time-out, and must still succeed.
        QTest::newRow("body, 2.5 KB a second") << false << 3000 << 250 << QString();
    }
    void drippingServer()
    {
        QFETCH(bool, dripHead);
        QFETCH(int, bodySize);
        QFETCH(int, pieceBytes);
        QFETCH(QString, failure);
        const QByteArray head = "HTTP/1.1 200 OK\r\nX-Pad: " + filler(60) +
                                "\r\nContent-Length: " + QByteArray::number(bodySize) + "\r\n\r\n";
        // When the head is dripped it goes out through the pieces too, and `head` itself is left
        // empty.
        const QByteArray dripped = (dripHead ? head : QByteArray()) + filler(bodySize);
        HostileServer server;
        server.head = dripHead ? QByteArray() : head;
        server.intervalMs = 100;
        // `mid` gives an empty array once past the end, which ends the reply.
        server.piece = [=](qint64 i) { return dripped.mid(i * pieceBytes, pieceBytes); };
        HTTPRequest request;
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(request.Send(test::StandIn::host(), server.port(), QStringLiteral("GET"),
                              QStringLiteral("/api/read"), QStringLiteral("HTTP/1.1"), {}, {}, 1000,
                              {}, nullptr),
                 failure.isEmpty());
        if (failure.isEmpty()) {
            QCOMPARE(request.GetResponseBody(), filler(bodySize));
            return;
        }
        QCOMPARE(request.GetErrorKind(), int(ErrorTimeout));
        QCOMPARE(request.GetRequestErrorText(), failure);
        // The failure comes within the time-out's reach, not after the whole drip.
        QVERIFY2(timer.elapsed() < 4000, qPrintable(QString::number(timer.elapsed())));
    }

    void cannedReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, headers);
        QFETCH(bool, transferFailure);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QByteArray received;
        // The lambda captures by reference; `server` and `received` outlive it because `Send`
        // returns before this test does.
        QObject::connect(&server, &QTcpServer::newConnection, [&] {
            QTcpSocket* socket = server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&received, socket, reply] {
                received += socket->readAll();
                if (!received.contains("\r\n\r\n"))
                    return;
                socket->write(reply);
                socket->disconnectFromHost();
            });
        });
        HTTPRequest request;
        test::RecordingCallback callback;
        const bool ok = request.Send(test::StandIn::host(), server.serverPort(), QStringLiteral("GET"),
                                     QStringLiteral("/api/read?id=1"), QStringLiteral("HTTP/1.1"), {},
                                     {}, 5000, HTTPRequest::GetAgentString(), &callback);
        QCOMPARE(ok, !transferFailure);
        // Without a proxy the request line is in path form, and Host names the address and port
        // that were asked.
        QVERIFY(received.startsWith("GET /api/read?id=1 HTTP/1.1\r\nHost: 127.0.0.1:"));
        // The request asks the server to close, so a reply without a length can end with the
        // close.
        QVERIFY(received.contains("\r\nConnection: close\r\n"));
        if (!transferFailure) {
            QCOMPARE(request.GetStatusCode(), status);
            QCOMPARE(request.GetResponseBody(), body);
            QCOMPARE(request.GetResponseHeaders(), headers);
            // The received reports add up to the body that was kept.
            QCOMPARE(test::RecordingCallback::sum(callback.received), body.size());
        } else {
            QCOMPARE(request.GetErrorKind(), int(ErrorTransfer));
            QVERIFY(!request.GetRequestErrorText().isEmpty());
        }
    }
};

// Runs the tests under a `QCoreApplication`, so nothing needs a display.
QTEST_GUILESS_MAIN(TestHTTPRequest)
#include "test_httprequest.moc"
