#pragma once
// Signing in with OAuth 2 in the user's browser (authorization code): the
// authorize address with a fresh unguessable state, a listener on the
// redirect address's loopback port, and the exchange of the code for tokens.
//
// The browser is handed a one-time start address on the listener, never the
// authorize address: a command line is readable by every local user, and
// whoever knows the state can answer in the user's place. The start address
// redirects to the authorize address once; a second visit means somebody
// else has it too, and ends the sign-in. The listener takes only the answer
// that carries the state; anything else gets an error page and the wait
// goes on.
#include "platform/httprequest.h"
#include "service/serviceconfig.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <memory>

class QEventLoop;
class QTcpServer;
class QTcpSocket;

namespace ruvia {

struct OAuthTokens {
    QString accessToken;
    QString refreshToken;
    QString scope;
    QDateTime expiresAt;
    // The account's name, once known, and what tells the account apart
    // when that name changes (its primary blog's id).
    QString account;
    QString accountId;

    QByteArray toJson() const;
    static OAuthTokens fromJson(const QByteArray& json);
    bool isEmpty() const { return accessToken.isEmpty(); }
};

// What the window shows while the browser is out: where the sign-in starts
// (browserOpened false: the address for the user to open) and a Cancel.
class ISignInView {
public:
    virtual ~ISignInView() = default;
    virtual void ShowSignInWaiting(const QString& startAddress, bool browserOpened) = 0;
    // Polled while waiting.
    virtual bool SignInCancelRequested() = 0;
};

// How long the browser's answer is waited for.
inline constexpr int kSignInWaitMs = 5 * 60 * 1000;

class OAuthSignIn {
public:
    enum Outcome { SignedIn, Cancelled, TimedOut, Refused, Failed };

    OAuthSignIn(const ServiceConfig& config, const QString& clientSecret);
    ~OAuthSignIn();

    // Opens the browser on the start address (shell()), waits for the
    // answer and exchanges the code. message says what went wrong, for the
    // user, unless the outcome is SignedIn or Cancelled. Nothing is opened
    // unless both loopback addresses of the redirect port are ours.
    Outcome Run(ISignInView* view, IHTTPRequestCallback* callback, OAuthTokens& tokens,
                QString& message, int waitMs = kSignInWaitMs);

    // The address of the last Run's authorize page, and the one-time address
    // the browser was given instead.
    const QString& AuthorizeAddress() const { return m_authorizeAddress; }
    const QString& StartAddress() const { return m_startAddress; }

    // A fresh state: 32 random bytes, base64url.
    static QString NewState();

private:
    struct Answer;
    bool listen(QString& message);
    void closeListeners();
    void onConnection(QTcpServer* server);
    void onReadable(QTcpSocket* socket);
    void answerBrowser(QTcpSocket* socket, int status, const QString& text,
                       const QByteArray& headers = {});
    void finish();

    ServiceConfig m_config;
    QString m_secret;
    QString m_state;
    QString m_redirectPath;
    QString m_authorizeAddress;
    QString m_startPath;
    QString m_startAddress;
    std::unique_ptr<QTcpServer> m_server4;
    std::unique_ptr<QTcpServer> m_server6;
    std::unique_ptr<Answer> m_answer;
    // The wait of Run, ended as soon as the answer is in.
    QEventLoop* m_wait = nullptr;
};

// Exchanges a grant at the token endpoint: fields beside client_id and
// client_secret, sent as a URL-encoded form. On success tokens is filled;
// refused tells a refusal by the service (the grant is no good) from a
// failure to reach it, and refusalError (when given) gets the answer's
// "error" ("invalid_grant", ...; empty when it named none).
bool RequestTokens(const ServiceConfig& config, const QString& clientSecret,
                   const QList<QPair<QString, QString>>& grant, IHTTPRequestCallback* callback,
                   OAuthTokens& tokens, bool* refused, QString& message,
                   QString* refusalError = nullptr);

// A URL-encoded form body (application/x-www-form-urlencoded) of the pairs,
// in order, UTF-8.
QByteArray UrlEncodedForm(const QList<QPair<QString, QString>>& fields);

} // namespace ruvia
