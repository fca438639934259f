#pragma once
// What the v2 tests share: a stand-in that speaks API v2 with an
// application registered, the account's settings pointing at it on
// loopback, a secret file of the test's own, and a "browser" that follows
// the authorize page to the program's redirect listener.
#include "core/group.h"
#include "platform/shell.h"
#include "service/account.h"
#include "service/secretstore.h"
#include "service/serviceconfig.h"
#include "service/v2account.h"
#include "standin.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

#include <functional>
#include <memory>

namespace ruvia::test {

inline const QString kV2Client = QStringLiteral("test-client");
inline const QString kV2Secret = QStringLiteral("test-secret");

// The arguments of a stand-in with the test account, its blog and the
// application; the sign-in page answers at once.
inline QStringList v2StandInArgs(const QStringList& more = {})
{
    return QStringList{QStringLiteral("--account"), QStringLiteral("a@b.c:pw"),
                       QStringLiteral("--blog"), QStringLiteral("a@b.c:mainblog:Main Blog"),
                       QStringLiteral("--client"), kV2Client + u':' + kV2Secret,
                       QStringLiteral("--auto-approve")}
        + more;
}

// A port nobody listens on now.
inline int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

inline ServiceConfig v2Config(const StandIn& standin)
{
    ServiceConfig config;
    config.apiAddress = standin.baseUrl();
    config.signInAddress = standin.baseUrl();
    config.clientId = kV2Client;
    config.redirectAddress = QStringLiteral("http://localhost:%1/redirect").arg(freePort());
    return config;
}

// Opens an address as a browser would: follows the program's start address
// to the sign-in page and on to the listener, unless `follow` is off (then
// it only records it; visit() goes on later), or `answer` rewrites where the
// sign-in page's address goes instead. With approveAs, the sign-in page is
// answered as that account (a user choosing it), not the one it approves at
// once.
class BrowserShell : public Shell {
public:
    BrowserShell() { setShell(this); }
    ~BrowserShell() override { setShell(nullptr); }

    bool Open(const QString& url) override
    {
        opened.append(url);
        if (!opens)
            return false;
        if (follow)
            visit(QUrl(url));
        return true;
    }
    void SetClipboardText(const QString&) override {}
    QString ClipboardText() const override { return {}; }

    // Asks for url and goes on where it redirects; the last page is kept.
    void visit(const QUrl& url, const QByteArray& form = {})
    {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* reply = nullptr;
        if (form.isEmpty()) {
            reply = m_network.get(request);
        } else {
            request.setHeader(QNetworkRequest::ContentTypeHeader,
                              QStringLiteral("application/x-www-form-urlencoded"));
            reply = m_network.post(request, form);
        }
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
            reply->deleteLater();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status < 300 || status >= 400 || !reply->hasRawHeader("Location")) {
                pages.append(QString::fromUtf8(reply->readAll()));
                return;
            }
            const QUrl next = reply->url().resolved(QUrl::fromEncoded(reply->rawHeader("Location")));
            if (!next.path().endsWith(QStringLiteral("/oauth2/authorize"))) {
                visit(next);
                return;
            }
            authorizeAddresses.append(next.toString(QUrl::FullyEncoded));
            if (!approveAs.isEmpty())
                visit(next, "decision=allow&account=" + QUrl::toPercentEncoding(approveAs));
            else
                visit(answer ? QUrl(answer(authorizeAddresses.last())) : next);
        });
    }

    // The state of the last sign-in page reached.
    QString lastState() const
    {
        return QUrlQuery(QUrl(authorizeAddresses.value(authorizeAddresses.size() - 1)))
            .queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    }

    QStringList opened;
    QStringList authorizeAddresses;
    QStringList pages;
    bool opens = true;
    bool follow = true;
    QString approveAs;
    std::function<QString(const QString&)> answer;

private:
    QNetworkAccessManager m_network;
};

// Another program on this computer: one raw request to a port, the reply
// kept. Nothing blocks, so it runs inside a sign-in's wait.
class Knock {
public:
    Knock(const QHostAddress& address, quint16 port, const QByteArray& request)
    {
        QObject::connect(&m_socket, &QTcpSocket::connected, &m_socket,
                         [this, request] { m_socket.write(request); });
        QObject::connect(&m_socket, &QTcpSocket::readyRead, &m_socket,
                         [this] { reply += m_socket.readAll(); });
        QObject::connect(&m_socket, &QTcpSocket::disconnected, &m_socket, [this] { done = true; });
        QObject::connect(&m_socket, &QTcpSocket::errorOccurred, &m_socket,
                         [this] { done = true; });
        m_socket.connectToHost(address, port);
    }
    // The status of the reply's first line; 0 without one.
    int status() const { return reply.startsWith("HTTP/1.1 ") ? reply.mid(9, 3).toInt() : 0; }

    QByteArray reply;
    bool done = false;

private:
    QTcpSocket m_socket;
};

// A secret file in the test's profile, so no desktop store is touched.
inline std::shared_ptr<FileSecretStore> useSecretFile(const QString& folder)
{
    auto store = std::make_shared<FileSecretStore>(folder + QStringLiteral("/Ruvia.secrets"));
    SetSecretStore(store);
    return store;
}

// Signs in to the stand-in through the scripted browser and installs the
// account as the open group's, on the test account's blog (SET_GroupId).
// nullptr when that failed.
inline std::shared_ptr<V2Account> signInAsCurrent(const StandIn& standin)
{
    const ServiceConfig config = v2Config(standin);
    if (!V2Account::SaveClientSecret(config.clientId, kV2Secret))
        return nullptr;
    auto account = std::make_shared<V2Account>(config);
    {
        BrowserShell browser;
        if (!account->SignIn(nullptr, nullptr, 20000))
            return nullptr;
    }
    QList<GroupEntry> groups;
    if (!account->ListGroups(nullptr, groups) || groups.isEmpty())
        return nullptr;
    SET_GroupId = groups.first().id;
    SetCurrentAccount(account);
    return account;
}

} // namespace ruvia::test
