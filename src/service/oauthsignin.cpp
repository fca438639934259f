/*
 * Signs in through the browser with an authorization code. Run checks the configuration, listens
 * on the loopback port of the redirect address and opens the browser at a one-time local start
 * address. That address redirects to the authorize page. Run then waits in a nested event loop
 * until the browser comes back, the user cancels or time runs out. The socket handlers share the
 * Answer with Run and end the wait through finish. RequestTokens then trades the code for tokens
 * by posting a form to the token endpoint, and OAuthTokens stores them as compact JSON.
 */
#include "service/oauthsignin.h"

#include "platform/log.h"
#include "platform/shell.h"
#include "service/requestframe.h"
#include "service/v2parse.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace ruvia {

namespace {

// A browser's request line and headers fit in far less; more is not a browser.
constexpr qint64 kRequestLimit = 16 * 1024;
// The token request's time limit, in milliseconds.
constexpr int kTokenTimeoutMs = 30000;

// Wraps escaped text in a minimal page for the browser tab.
QString htmlPage(const QString& text)
{
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Ruvia</title>"
                          "</head><body style=\"font-family:sans-serif;margin:3em\"><p>%1</p>"
                          "</body></html>")
        .arg(text.toHtmlEscaped());
}

// The user's text for a refusal; "access_denied" is the user declining.
QString refusalText(const QString& error, const QString& description)
{
    if (error == QStringLiteral("access_denied"))
        return QStringLiteral("You did not allow Ruvia to use your Tumblr account, so Ruvia is "
                              "not signed in.");
    QString text = QStringLiteral("Tumblr refused the sign-in (%1).").arg(error);
    if (!description.isEmpty())
        text += QStringLiteral(" ") + description;
    if (error == QStringLiteral("redirect_uri_mismatch"))
        text += QStringLiteral(" The redirect address registered with your application must be "
                               "exactly the one Ruvia uses.");
    return text;
}

} // namespace

// Filled by the socket handlers and read by Run once the wait is over. Run makes a fresh one each
// time, so nothing carries over from an earlier sign-in.
struct OAuthSignIn::Answer {
    // Set only by finish. Run tells an answered end from a timeout or cancel by it.
    bool done = false;
    QString code;
    QString error;
    QString errorDescription;
    // Whether the browser was sent on to the authorize page, and whether the
    // start address was asked for again after that.
    bool started = false;
    bool startedTwice = false;
    // Requests turned away while waiting, for the log.
    int strays = 0;
};

// expiresAt is written in UTC ISO form, so fromJson reads back the same instant.
QByteArray OAuthTokens::toJson() const
{
    return QJsonDocument(QJsonObject{{QStringLiteral("access_token"), accessToken},
                                     {QStringLiteral("refresh_token"), refreshToken},
                                     {QStringLiteral("scope"), scope},
                                     {QStringLiteral("account"), account},
                                     {QStringLiteral("account_id"), accountId},
                                     {QStringLiteral("expires_at"),
                                      expiresAt.toUTC().toString(Qt::ISODate)}})
        .toJson(QJsonDocument::Compact);
}

// Missing fields read as empty. Unreadable JSON gives an object with no fields, so the tokens come
// back empty with an invalid expiresAt.
OAuthTokens OAuthTokens::fromJson(const QByteArray& json)
{
    const QJsonObject o = QJsonDocument::fromJson(json).object();
    OAuthTokens t;
    t.accessToken = o.value(QStringLiteral("access_token")).toString();
    t.refreshToken = o.value(QStringLiteral("refresh_token")).toString();
    t.scope = o.value(QStringLiteral("scope")).toString();
    t.account = o.value(QStringLiteral("account")).toString();
    t.accountId = o.value(QStringLiteral("account_id")).toString();
    t.expiresAt = QDateTime::fromString(o.value(QStringLiteral("expires_at")).toString(),
                                        Qt::ISODate);
    return t;
}

OAuthSignIn::OAuthSignIn(const ServiceConfig& config, const QString& clientSecret)
    : m_config(config), m_secret(clientSecret)
{
}

// The listeners' signals call into this object, so they are cut before it goes.
OAuthSignIn::~OAuthSignIn() { closeListeners(); }

// 32 random bytes from the system generator, written as 8 32-bit words, then base64url without
// padding. The result is 43 characters that fit a URL path or query unescaped.
QString OAuthSignIn::NewState()
{
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()),
                                          bytes.size() / 4);
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Listens on both loopback addresses at the redirect address's port. Returns false with message
// when the address is invalid or a port is held, and leaves no listener behind.
bool OAuthSignIn::listen(QString& message)
{
    const QUrl redirect(m_config.redirectAddress);
    if (!IsValidRedirectAddress(m_config.redirectAddress)) {
        message = QStringLiteral("The redirect address \"%1\" must be an http address on this "
                                 "computer with a port, such as %2.")
                      .arg(m_config.redirectAddress, QString::fromUtf16(kDefaultRedirectAddress));
        return false;
    }
    // The path the browser's answer must arrive on; an address with no path waits on "/".
    m_redirectPath = redirect.path().isEmpty() ? QStringLiteral("/") : redirect.path();
    const quint16 port = quint16(redirect.port());
    m_server4 = std::make_unique<QTcpServer>();
    m_server6 = std::make_unique<QTcpServer>();
    // "localhost" may lead the browser to either address, so a program
    // holding the other one would get the answer: both are ours, or the
    // sign-in does not start. Only a machine without IPv6 at all, where
    // nobody can hold ::1, goes on with 127.0.0.1 alone.
    QTcpServer* taken = nullptr;
    if (!m_server4->listen(QHostAddress::LocalHost, port)) {
        taken = m_server4.get();
    } else if (!m_server6->listen(QHostAddress::LocalHostIPv6, port)) {
        const auto error = m_server6->serverError();
        // These two errors mean the machine has no IPv6 loopback, not that a program holds it, so
        // the sign-in goes on.
        if (error != QAbstractSocket::UnsupportedSocketOperationError
            && error != QAbstractSocket::SocketAddressNotAvailableError)
            taken = m_server6.get();
    }
    if (taken) {
        message = QStringLiteral("Can't wait for the browser's answer on port %1 of this computer: "
                                 "Ruvia can't listen on its address %2 (%3). Another program, or "
                                 "another Ruvia that is signing in, may be using it; close it and "
                                 "try again. The port is part of the redirect address on the "
                                 "Service page of Settings; if you change it there, register the "
                                 "same address with your application on tumblr.com.")
                      .arg(port)
                      .arg(taken == m_server4.get() ? QStringLiteral("127.0.0.1")
                                                    : QStringLiteral("::1"),
                           taken->errorString());
        // Drops the listener that did open, so the port is free for the next try.
        closeListeners();
        return false;
    }
    // The server is the lambda's context, so the connection ends with the server.
    for (QTcpServer* server : {m_server4.get(), m_server6.get()})
        QObject::connect(server, &QTcpServer::newConnection, server,
                         [this, server] { onConnection(server); });
    return true;
}

void OAuthSignIn::closeListeners()
{
    // Each server is closed, its signals cut and its pointer released. A second call, such as the
    // destructor after Run, then does nothing. deleteLater leaves the freeing to the event loop,
    // along with any sockets still the server's children.
    for (auto* server : {&m_server4, &m_server6}) {
        if (!*server)
            continue;
        (*server)->close();
        QObject::disconnect(server->get(), nullptr, nullptr, nullptr);
        // Nothing may call back into this object once it is gone.
        for (QTcpSocket* socket : (*server)->findChildren<QTcpSocket*>())
            QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
        (*server).release()->deleteLater();
    }
}

void OAuthSignIn::onConnection(QTcpServer* server)
{
    // Each socket frees itself once disconnected and is cut off after ten seconds. A client that
    // never sends a full line holds nothing for long.
    while (QTcpSocket* socket = server->nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket,
                         [this, socket] { onReadable(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(10000, socket, [socket] { socket->abort(); });
    }
}

// Writes a whole HTTP response at once: an escaped page, no caching, Connection: close. Each extra
// header must end with "\r\n".
void OAuthSignIn::answerBrowser(QTcpSocket* socket, int status, const QString& text,
                                const QByteArray& headers)
{
    const QByteArray body = htmlPage(text).toUtf8();
    // Any status but 200, 302 and 404 reads "Bad Request"; the callers send 400 for it.
    const QByteArray reason = status == 200 ? "OK"
        : status == 302                     ? "Found"
        : status == 404                     ? "Not Found"
                                            : "Bad Request";
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
                  + "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
                  + headers + "Content-Length: " + QByteArray::number(body.size())
                  + "\r\nConnection: close\r\n\r\n" + body);
    // The page outlives the listener: the socket goes by itself once it is
    // sent (or after its time limit).
    QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
    // Without a parent, the socket is not deleted with the server in closeListeners.
    // disconnectFromHost lets the written bytes go first, and the disconnected signal then frees
    // it.
    socket->setParent(nullptr);
    socket->disconnectFromHost();
}

void OAuthSignIn::finish()
{
    // Ends the wait: the answer is marked and the servers stop taking connections. A running loop
    // is quit at once instead of at the next tick.
    m_answer->done = true;
    // Nobody else gets to knock once the sign-in has its end.
    for (auto* server : {m_server4.get(), m_server6.get()})
        if (server)
            server->close();
    if (m_wait)
        m_wait->quit();
}

void OAuthSignIn::onReadable(QTcpSocket* socket)
{
    // Only the request line is read; the headers are never used. After the end, or outside Run,
    // any request is cut off without a reply.
    if (!m_answer || m_answer->done) {
        socket->abort();
        return;
    }
    // Waits for a full line. More than kRequestLimit bytes without one ends the connection.
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kRequestLimit)
            socket->abort();
        return;
    }
    Answer& a = *m_answer;
    // "GET /path?query HTTP/1.1" splits into three parts; anything else is no browser request.
    const QList<QByteArray> parts = socket->readLine(kRequestLimit).trimmed().split(' ');
    // The target is only a path and query, so a fixed origin goes before it to parse it as a URL.
    const QUrl target = parts.size() == 3
        ? QUrl(QStringLiteral("http://localhost") + QString::fromLatin1(parts[1]))
        : QUrl();
    if (parts.size() != 3 || parts[0] != "GET" || !target.isValid()) {
        ++a.strays;
        answerBrowser(socket, 400, QStringLiteral("This is not a sign-in answer."));
        return;
    }
    // The start path is tested before any state, since a visit there carries none.
    if (target.path() == m_startPath) {
        // Only the first visit is sent on to the authorize address built in Run.
        if (!a.started) {
            a.started = true;
            answerBrowser(socket, 302,
                          QStringLiteral("On to Tumblr's sign-in page..."),
                          "Location: " + m_authorizeAddress.toUtf8() + "\r\n"
                              + "Referrer-Policy: no-referrer\r\n");
            return;
        }
        // Whoever asks again knows the start address, and the first visit
        // may have been theirs: the state is no longer ours alone.
        a.startedTwice = true;
        answerBrowser(socket, 400,
                      QStringLiteral("This sign-in was opened a second time, so Ruvia stopped it. "
                                     "Start the sign-in again from Ruvia."));
        finish();
        return;
    }
    const QUrlQuery query(target);
    // Both path and state must match. A wrong state at the right path is turned away, and the wait
    // goes on.
    if (target.path() != m_redirectPath
        || query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != m_state) {
        // A browser asks for its icon too, and any local program may knock:
        // neither is the answer, and the real one may still come.
        ++a.strays;
        if (target.path() != m_redirectPath)
            answerBrowser(socket, 404, QStringLiteral("Not found."));
        else
            answerBrowser(socket, 400,
                          QStringLiteral("This answer does not belong to Ruvia's sign-in, so "
                                         "Ruvia did not use it."));
        return;
    }
    // Whichever came, code or error, is kept for Run. The browser is told the outcome and the wait
    // ends.
    a.code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    a.error = query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
    a.errorDescription =
        query.queryItemValue(QStringLiteral("error_description"), QUrl::FullyDecoded);
    if (!a.error.isEmpty())
        answerBrowser(socket, 200,
                      refusalText(a.error, a.errorDescription)
                          + QStringLiteral(" You can close this window."));
    else
        answerBrowser(socket, 200,
                      QStringLiteral("Ruvia has your answer. You can close this window and go "
                                     "back to Ruvia."));
    finish();
}

// Blocks in a nested event loop, so events keep being served while it waits. tokens are filled
// only on SignedIn; other outcomes come with message, except Cancelled.
OAuthSignIn::Outcome OAuthSignIn::Run(ISignInView* view, IHTTPRequestCallback* callback,
                                      OAuthTokens& tokens, QString& message, int waitMs)
{
    tokens = OAuthTokens();
    message.clear();
    QString reason;
    // Both service addresses are checked before anything is opened or sent.
    if (!IsSafeServiceAddress(m_config.AuthorizeAddress(), &reason)
        || !IsSafeServiceAddress(m_config.TokenAddress(), &reason)) {
        message = reason;
        return Failed;
    }
    if (m_config.clientId.isEmpty() || m_secret.isEmpty()) {
        message = QStringLiteral("Ruvia needs your application's consumer key and secret to sign "
                                 "in. Enter them in Settings, on the Service page.");
        return Failed;
    }
    if (!listen(message))
        return Failed;
    // A new state for each run; the browser's answer must bring it back.
    m_state = NewState();
    m_answer = std::make_unique<Answer>();
    const QList<QPair<QString, QString>> parameters = {
        {QStringLiteral("client_id"), m_config.clientId},
        {QStringLiteral("response_type"), QStringLiteral("code")},
        {QStringLiteral("scope"), QString::fromUtf16(kSignInScope)},
        {QStringLiteral("state"), m_state},
        {QStringLiteral("redirect_uri"), m_config.redirectAddress},
    };
    QStringList encoded;
    // Values are percent-encoded; the names go as written.
    for (const auto& [name, value] : parameters)
        encoded.append(name + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value)));
    // The browser gets this address only through the redirect from the start address.
    m_authorizeAddress = m_config.AuthorizeAddress() + u'?' + encoded.join(u'&');
    // Not a secret (it may show in the process list), only used up once.
    m_startPath = QStringLiteral("/start/") + NewState();
    // Keeps the redirect address's scheme, host and port, with a random path of its own and no
    // query.
    QUrl start(m_config.redirectAddress);
    start.setPath(m_startPath);
    start.setQuery(QString());
    m_startAddress = start.toString(QUrl::FullyEncoded);

    const bool opened = shell().Open(m_startAddress);
    // The view is told either way, so the user can open the address when the shell did not.
    if (view)
        view->ShowSignInWaiting(m_startAddress, opened);

    QElapsedTimer waited;
    waited.start();
    QEventLoop loop;
    QTimer tick;
    // Polled every 50 ms, since cancelling and the time limit have no signal of their own; finish
    // quits the loop directly.
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (m_answer->done || (view && view->SignInCancelRequested()) || waited.elapsed() >= waitMs)
            loop.quit();
    });
    tick.start(50);
    // finish quits this loop through m_wait, and only while it is set.
    m_wait = &loop;
    // An answer already in before the loop starts means the loop is not entered.
    if (!m_answer->done)
        loop.exec();
    m_wait = nullptr;
    tick.stop();
    // Taken before events run again, so Run decides on what the wait ended with.
    const Answer answer = *m_answer;
    // Let the browser's page go out before the listener goes.
    QCoreApplication::processEvents();
    // The servers go here; the sockets already answered were freed from them and finish on their
    // own.
    closeListeners();

    // Turned-away requests are only logged, never shown to the user.
    if (answer.strays > 0)
        tsLogWarning(QStringLiteral("OAuthSignIn::Run() ==> %1 request(s) to the sign-in's "
                                    "listener were not its answer and were turned away")
                         .arg(answer.strays));
    if (!answer.done) {
        // With no answer, the user's cancel wins over the timeout message.
        if (view && view->SignInCancelRequested())
            return Cancelled;
        // Whole minutes, rounded down: a waitMs of 300000 reads "5 minutes".
        message = QStringLiteral("The browser did not come back with an answer within %1 "
                                 "minutes, so Ruvia is not signed in. Try again.")
                      .arg(waitMs / 60000);
        return TimedOut;
    }
    // Checked before the browser's answer, since a second start visit ends the wait through finish
    // with no code.
    if (answer.startedTwice) {
        tsLogWarning(QStringLiteral("OAuthSignIn::Run() ==> the start address was asked for a "
                                    "second time; the sign-in was stopped"));
        message = QStringLiteral("The sign-in's start address was opened a second time: by a "
                                 "second browser window, or by another program on this computer "
                                 "that tried to take part in the sign-in. Ruvia stopped the "
                                 "sign-in so that nobody else can answer in your place. Sign in "
                                 "again, and open the address only once.");
        return Refused;
    }
    if (!answer.error.isEmpty()) {
        message = refusalText(answer.error, answer.errorDescription);
        return Refused;
    }
    if (answer.code.isEmpty()) {
        message = QStringLiteral("Tumblr's answer held no sign-in code. Try again.");
        return Refused;
    }
    bool refused = false;
    // The code is traded with the same redirect address the authorize request carried.
    if (!RequestTokens(m_config, m_secret,
                       {{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                        {QStringLiteral("code"), answer.code},
                        {QStringLiteral("redirect_uri"), m_config.redirectAddress}},
                       callback, tokens, &refused, message))
        return refused ? Refused : Failed;
    return SignedIn;
}

// Joins the pairs with '&': ("a","b c") and ("x","1") give "a=b%20c&x=1". No fields give an empty
// body.
QByteArray UrlEncodedForm(const QList<QPair<QString, QString>>& fields)
{
    QByteArray body;
    for (const auto& [name, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

// Posts a grant to the token address and fills tokens on success. On failure message is set.
// *refused is set for a 4xx the reply explained, and for a bare 400 or 401. refusalError, when
// given, gets the reply's error code for any 4xx.
bool RequestTokens(const ServiceConfig& config, const QString& clientSecret,
                   const QList<QPair<QString, QString>>& grant, IHTTPRequestCallback* callback,
                   OAuthTokens& tokens, bool* refused, QString& message, QString* refusalError)
{
    *refused = false;
    if (refusalError)
        refusalError->clear();
    ServiceTarget target;
    // An unsafe or unreadable token address stops here, with message set.
    if (!SafeServiceTarget(config.TokenAddress(), target, &message))
        return false;
    // The token endpoint takes a URL-encoded form (RFC 6749, 4.1.3 and 6).
    QList<QPair<QString, QString>> fields = grant;
    // The client's id and secret travel in the form body after the grant's own fields.
    fields.append({QStringLiteral("client_id"), config.clientId});
    fields.append({QStringLiteral("client_secret"), clientSecret});
    HTTPRequest request;
    SendServiceRequest(request, target.host, target.port, QStringLiteral("POST"), target.path,
                       kTokenTimeoutMs, QStringLiteral("application/x-www-form-urlencoded"),
                       UrlEncodedForm(fields), callback, target.secure);
    // A nonzero error code means no HTTP answer came; the request's own text says why.
    if (request.GetErrorCode() != 0) {
        message = QStringLiteral("Can't reach Tumblr to sign in.\r\n\r\n")
            + request.GetRequestErrorText();
        return false;
    }
    // A body that is not a JSON object gives an empty object, and the tests below rely on that.
    const QJsonObject reply = QJsonDocument::fromJson(request.GetResponseBody()).object();
    const int status = request.GetStatusCode();
    // Only a 200 with an access token counts; the refresh token and scope may be empty. account
    // and accountId are not set here.
    if (status == 200 && !reply.value(QStringLiteral("access_token")).toString().isEmpty()) {
        tokens.accessToken = reply.value(QStringLiteral("access_token")).toString();
        tokens.refreshToken = reply.value(QStringLiteral("refresh_token")).toString();
        tokens.scope = reply.value(QStringLiteral("scope")).toString();
        // A reply without expires_in uses the fixed default given here. A negative lifetime is
        // taken as 0, so the tokens expire at once.
        const qint64 lifetime = reply.value(QStringLiteral("expires_in")).toInteger(2520);
        tokens.expiresAt = QDateTime::currentDateTimeUtc().addSecs(qMax<qint64>(lifetime, 0));
        return true;
    }
    const QString error = reply.value(QStringLiteral("error")).toString();
    // The error code is handed back for any 4xx, even one whose reply held no error.
    if (refusalError && status >= 400 && status < 500)
        *refusalError = error;
    // A 4xx with a JSON reply is the service's refusal. Its error, or the status when it gives
    // none, goes into the message.
    if (status >= 400 && status < 500 && !reply.isEmpty()) {
        *refused = true;
        message = refusalText(error.isEmpty() ? QString::number(status) : error,
                              reply.value(QStringLiteral("error_description")).toString());
        return false;
    }
    // Reached only when the reply held no JSON object.
    if (status == 401 || status == 400) {
        *refused = true;
        message = QStringLiteral("Tumblr refused the sign-in (HTTP %1).").arg(status);
        return false;
    }
    // Anything else is a failure that may pass. A web page instead of JSON is told apart by its
    // Content-Type.
    const bool page = request.GetResponseHeader(QStringLiteral("Content-Type"))
                          .startsWith(QStringLiteral("text/html"), Qt::CaseInsensitive);
    message = page ? QStringLiteral("The service answered with a web page (HTTP %1) instead of "
                                    "data, so Ruvia could not sign in.")
                         .arg(status)
                   : QStringLiteral("Tumblr's sign-in failed (HTTP %1). Try again later.")
                         .arg(status);
    return false;
}

} // namespace ruvia
