// The stand-in's API v2 and OAuth 2 sign-in, spoken to over loopback as a
// client reaching it directly would.
#include "rawhttp.h"
#include "standin.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QSet>
#include <QTest>
#include <QTimeZone>
#include <QTemporaryDir>
#include <QUrlQuery>

using namespace Qt::StringLiterals;
using ruvia::test::StandIn;

namespace {

// Redirect URI used by authorizeTarget and by every code exchange below. tokenErrors expects
// invalid_grant when an exchange names another port or leaves the URI out. authorizeRefusals
// expects each refusal redirect to start with it.
const QString kRedirect = u"http://127.0.0.1:8123/callback"_s;
// The boundary named in every multipart Content-Type header here. A body built by multipart() can
// only be split by the server if it uses this same boundary.
const QByteArray& kBoundary = ruvia::test::kFormBoundary;


using Part = ruvia::test::FormField;
using ruvia::test::Reply;
using ruvia::test::readReply;
using ruvia::test::waitForBytes;
using ruvia::test::multipart;
using ruvia::test::urlEncoded;


// Encodes a width×height RGB image in the given Qt format name ("PNG" or "JPEG") and returns the
// file bytes. The pixel values depend on x, y and x*y, so each size encodes to different data and
// a decoded size can be compared with what the server reports.
QByteArray picture(int width, int height, const char* format)
{
    QImage image(width, height, QImage::Format_RGB32);
    // Channel values wrap at 256. For example, pixel (300, 2) gets red 44, green 2 and blue 88
    // (600 % 256).
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    QByteArray bytes;
    // The QBuffer writes straight into bytes. If the format cannot be written, save() returns
    // false and the array stays empty.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

Reply exchange(quint16 port, const QByteArray& raw)
{
    Reply reply;
    QTcpSocket socket;
    socket.connectToHost(u"127.0.0.1"_s, port);
    if (!socket.waitForConnected(5000))
        return reply;
    socket.write(raw);
    // readReply gets a fresh, empty buffer because each socket here carries a single request.
    QByteArray buffer;
    return readReply(socket, buffer);
}

// Parses a Location header as an encoded URL and returns one query item fully decoded, so a state
// such as "a b&c" comes back as it was sent. An absent item yields an empty string, which callers
// treat as "no code".
QString queryValue(const QByteArray& location, const QString& name)
{
    return QUrlQuery(QUrl::fromEncoded(location)).queryItemValue(name, QUrl::FullyDecoded);
}

} // namespace

// Qt Test runs the private slots in declaration order against one shared server, m_standin,
// started in initTestCase. Several slots start their own StandIn with other arguments. init()
// clears faults and the request log between slots, but posts, blogs and tokens made by earlier
// slots remain on the shared server.
class TestStandInV2 : public QObject {
    Q_OBJECT

  private:
    // The shared server: two accounts, three blogs, client app:s3cret, auto-approving as the first
    // account, with a token lifetime of 3600 seconds.
    StandIn m_standin;
    // Access token of the first account, obtained in initTestCase and used as the default token by
    // create(). refusedTokens replaces it after expiring or revoking tokens.
    QString m_access;
    // Uuid of the first blog in user info for m_access. userInfoAndUuids shows this entry is the
    // primary blog mainblog.
    QString m_mainUuid;

    // Writes an HTTP/1.1 request by hand and returns the parsed reply. The target goes out as
    // given, so callers must percent-encode it themselves. `to` picks another server; the default
    // is m_standin. An empty token sends no Authorization header, and an empty content type sends
    // no Content-Type header.
    Reply send(const QByteArray& method, const QByteArray& target, const QByteArray& body = {},
               const QByteArray& contentType = {}, const QString& token = {},
               StandIn* to = nullptr)
    {
        StandIn& s = to ? *to : m_standin;
        // Host carries the chosen server's port. Connection: close asks the server to end the
        // connection after its single reply.
        QByteArray r = method + ' ' + target +
                       " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(s.port()) +
                       "\r\nConnection: close\r\n";
        if (!token.isEmpty())
            r += "Authorization: Bearer " + token.toLatin1() + "\r\n";
        if (!contentType.isEmpty())
            r += "Content-Type: " + contentType + "\r\n";
        // Only POST gets a Content-Length. No GET here passes a body, so none is needed.
        if (method == "POST")
            r += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        // The empty line ends the headers; the body follows unchanged.
        return exchange(s.port(), r + "\r\n" + body);
    }
    // GET on the shared server. Passing an empty token sends no Authorization header; media
    // fetches and the "none" row of refusedTokens rely on this.
    Reply get(const QByteArray& target, const QString& token)
    {
        return send("GET", target, {}, {}, token);
    }

    // Sends the same fields to the token endpoint either as multipart/form-data or URL-encoded, so
    // both encodings are exercised. For example, signInAndRefreshRotation spends a code with
    // multipart and retries it URL-encoded.
    Reply tokenRequest(const QList<Part>& fields, bool asMultipart, StandIn* to = nullptr)
    {
        return asMultipart ? send("POST", "/v2/oauth2/token", multipart(fields),
                                  "multipart/form-data; boundary=" + kBoundary, {}, to)
                           : send("POST", "/v2/oauth2/token", urlEncoded(fields),
                                  "application/x-www-form-urlencoded", {}, to);
    }

    // Builds an authorize target for client app with response_type=code and the shared redirect.
    // The default scope includes offline_access, which signInPage shows is what brings a refresh
    // token. The prefix "/oauth2/authorize?" is 18 characters long, which is why other slots cut
    // it off with mid(18).
    QByteArray authorizeTarget(const QString& state = u"st8"_s,
                               const QString& scope = u"basic write offline_access"_s)
    {
        QUrlQuery q;
        q.addQueryItem(u"client_id"_s, u"app"_s);
        q.addQueryItem(u"response_type"_s, u"code"_s);
        q.addQueryItem(u"scope"_s, scope);
        q.addQueryItem(u"state"_s, state);
        q.addQueryItem(u"redirect_uri"_s, kRedirect);
        // The state must reach the server as one query value even when it holds a space or '&';
        // signInAndRefreshRotation checks that it comes back intact.
        return "/oauth2/authorize?" + q.toString(QUrl::FullyEncoded).toLatin1();
    }

    // A code from the auto-approving sign-in page.
    QString newCode()
    {
        // Works only while the server approves without showing a page. The shared server
        // auto-approves as the first account, so the reply is a 302 whose Location carries the
        // code. Any other status yields an empty string.
        const Reply r = send("GET", authorizeTarget());
        return r.status == 302 ? queryValue(r.header("Location"), u"code"_s) : QString();
    }

    // Spends a code at the token endpoint with client app:s3cret and the shared redirect,
    // multipart-encoded. It returns the parsed JSON body whatever the status, so callers read
    // access_token or look for an error member.
    QJsonObject exchangeCode(const QString& code, StandIn* to = nullptr)
    {
        return tokenRequest({{"grant_type", "authorization_code"},
                             {"code", code.toLatin1()},
                             {"client_id", "app"},
                             {"client_secret", "s3cret"},
                             {"redirect_uri", kRedirect.toLatin1()}},
                            true, to)
            .json();
    }

    // An access token of the first account of another stand-in (one that
    // approves at once, with the client app:s3cret).
    QString accessTokenOf(StandIn& other)
    {
        // The same steps as newCode followed by exchangeCode, aimed at `other`. An empty string
        // back means either the authorize step or the exchange did not succeed.
        const Reply r = send("GET", authorizeTarget(), {}, {}, {}, &other);
        const QString code = r.status == 302 ? queryValue(r.header("Location"), u"code"_s) : QString();
        return exchangeCode(code, &other).value(u"access_token"_s).toString();
    }

    // Refresh grant for client app:s3cret, sent URL-encoded. The whole reply is returned so
    // callers can check for 401 when a rotated-out token is reused.
    Reply refresh(const QString& refreshToken)
    {
        return tokenRequest({{"grant_type", "refresh_token"},
                             {"refresh_token", refreshToken.toLatin1()},
                             {"client_id", "app"},
                             {"client_secret", "s3cret"}},
                            false);
    }

    // Creates a post on a blog given by name, host or uuid. The multipart body puts the JSON
    // params first in a part named json, then each file part. A file part's name is what an image
    // block's identifier refers to. An empty token falls back to m_access.
    Reply create(const QByteArray& blog, const QJsonObject& params, const QList<Part>& files,
                 const QString& token = {})
    {
        QList<Part> parts{
            {"json", QJsonDocument(params).toJson(QJsonDocument::Compact), {}, "application/json"}};
        // File parts follow the json part in the order given; createAndReadBack checks this order
        // in the request log.
        parts += files;
        return send("POST", "/v2/blog/" + blog + "/posts", multipart(parts),
                    "multipart/form-data; boundary=" + kBoundary,
                    token.isEmpty() ? m_access : token);
    }

    // Two content blocks: a text block, then an image block whose media entry names identifier
    // img0. A file part named img0 must therefore accompany these params. The state defaults to
    // published.
    static QJsonObject photoParams(const QString& state = u"published"_s)
    {
        return {{u"content"_s,
                 QJsonArray{QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"Harbour at dawn"_s}},
                            QJsonObject{{u"type"_s, u"image"_s},
                                        {u"media"_s,
                                         QJsonArray{QJsonObject{{u"type"_s, u"image/png"_s},
                                                                {u"identifier"_s, u"img0"_s}}}}}}},
                {u"state"_s, state}};
    }

    QString createPhoto(const QByteArray& blog, const QJsonObject& params)
    {
        // Uploads a 120×90 PNG in part img0. createFromJsonBody later expects this width of 120 on
        // a post that reuses the picture.
        const Reply r =
            create(blog, params, {{"img0", picture(120, 90, "PNG"), "p.png", "image/png"}});
        // Returns an empty string unless the reply is 201 Created.
        return r.status == 201 ? r.response().value(u"id"_s).toString() : QString();
    }

  private Q_SLOTS:
    void initTestCase()
    {
        // Starts the shared server with two accounts, the first owning mainblog and sideblog.
        // QVERIFY2 prints the server's error output if the start fails. --token-lifetime 3600 is
        // what signInAndRefreshRotation expects back as expires_in.
        QVERIFY2(m_standin.start({u"--account"_s, u"me@example.com:pw"_s, u"--blog"_s,
                                  u"me@example.com:mainblog:Main Blog"_s, u"--blog"_s,
                                  u"me@example.com:sideblog:Side Blog"_s, u"--account"_s,
                                  u"other@example.com:pw"_s, u"--blog"_s,
                                  u"other@example.com:otherblog:Other"_s, u"--client"_s,
                                  u"app:s3cret"_s, u"--auto-approve-as"_s, u"me@example.com"_s,
                                  u"--token-lifetime"_s, u"3600"_s}),
                 qPrintable(m_standin.errorOutput()));
        // One sign-in at start-up gives every later slot a working token in m_access.
        const QJsonObject token = exchangeCode(newCode());
        m_access = token.value(u"access_token"_s).toString();
        QVERIFY(!m_access.isEmpty());
        const QJsonArray blogs = get("/v2/user/info", m_access)
                                     .response()
                                     .value(u"user"_s)
                                     .toObject()
                                     .value(u"blogs"_s)
                                     .toArray();
        // The first blog listed is the primary one, so its uuid addresses mainblog in later slots.
        m_mainUuid = blogs.first().toObject().value(u"uuid"_s).toString();
        QVERIFY(!m_mainUuid.isEmpty());
    }

    // Runs before each slot. A fault added by one slot must not hit the next, and clearing the
    // request log makes requests(u"create").first() in faults and createReplyLost refer to that
    // slot's own request.
    void init()
    {
        QVERIFY(m_standin.clearFaults());
        QVERIFY(m_standin.clearRequests());
    }

    // Walks the whole code flow, then refresh-token rotation, on the shared server.
    void signInAndRefreshRotation()
    {
        // A state with a space and '&' checks that it is encoded on the way in and handed back
        // unchanged in the redirect.
        const Reply authorize = send("GET", authorizeTarget(u"a b&c"_s));
        QCOMPARE(authorize.status, 302);
        const QByteArray location = authorize.header("Location");
        // Location must be the redirect URI followed by '?' and the query; the message shows the
        // actual Location on failure.
        QVERIFY2(location.startsWith(kRedirect.toLatin1() + '?'), location.constData());
        QCOMPARE(queryValue(location, u"state"_s), u"a b&c"_s);
        const QString code = queryValue(location, u"code"_s);
        QVERIFY(!code.isEmpty());

        const Reply first = tokenRequest({{"grant_type", "authorization_code"},
                                          {"code", code.toLatin1()},
                                          {"client_id", "app"},
                                          {"client_secret", "s3cret"},
                                          {"redirect_uri", kRedirect.toLatin1()}},
                                         true);
        QCOMPARE(first.status, 200);
        QVERIFY(first.header("Content-Type").startsWith("application/json"));
        const QJsonObject t1 = first.json();
        // Expected values: token type bearer, a lifetime equal to --token-lifetime, the scope as
        // requested, and id_token as JSON false rather than absent.
        QCOMPARE(t1.value(u"token_type"_s).toString(), u"bearer"_s);
        QCOMPARE(t1.value(u"expires_in"_s).toInt(), 3600);
        QCOMPARE(t1.value(u"scope"_s).toString(), u"basic write offline_access"_s);
        QCOMPARE(t1.value(u"id_token"_s), QJsonValue(false));
        const QString refresh1 = t1.value(u"refresh_token"_s).toString();
        QVERIFY(!refresh1.isEmpty());

        // The same code is sent again, this time URL-encoded. A code is good only once, so the
        // second exchange gets 401 invalid_grant.
        const Reply reused = tokenRequest({{"grant_type", "authorization_code"},
                                           {"code", code.toLatin1()},
                                           {"client_id", "app"},
                                           {"client_secret", "s3cret"},
                                           {"redirect_uri", kRedirect.toLatin1()}},
                                          false);
        QCOMPARE(reused.status, 401);
        QCOMPARE(reused.json().value(u"error"_s).toString(), u"invalid_grant"_s);

        // A refresh rotates both tokens: the reply carries a new access token and a new refresh
        // token, each different from the first pair.
        const Reply second = refresh(refresh1);
        QCOMPARE(second.status, 200);
        const QString access2 = second.json().value(u"access_token"_s).toString();
        const QString refresh2 = second.json().value(u"refresh_token"_s).toString();
        QVERIFY(!access2.isEmpty() && access2 != t1.value(u"access_token"_s).toString());
        QVERIFY(!refresh2.isEmpty() && refresh2 != refresh1);

        // The refresh token just spent is now refused. Both access tokens, from the code and from
        // the refresh, still work, and the new refresh token is good once.
        const Reply stale = refresh(refresh1);
        QCOMPARE(stale.status, 401);
        QCOMPARE(stale.json().value(u"error"_s).toString(), u"invalid_grant"_s);
        QCOMPARE(get("/v2/user/info", access2).status, 200);
        QCOMPARE(get("/v2/user/info", t1.value(u"access_token"_s).toString()).status, 200);
        QCOMPARE(refresh(refresh2).status, 200);
    }

    // Each row lists token request fields as name=value strings. The literal value CODE is
    // replaced by a fresh code in tokenErrors, so rows can carry a valid code without knowing it
    // in advance. A wrong or unknown client gives 401 invalid_client. A bad code, refresh token or
    // redirect gives 401 invalid_grant. A missing field gives 400 invalid_request, and the
    // password grant gives 400 unsupported_grant_type.
    void tokenErrors_data()
    {
        QTest::addColumn<QList<QByteArray>>("fields"); // name=value; CODE is a fresh code
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        const QByteArray redirect = "redirect_uri=" + kRedirect.toLatin1();
        QTest::newRow("wrong secret")
            << QList<QByteArray>{"grant_type=authorization_code", "code=CODE", "client_id=app",
                                 "client_secret=nope", redirect}
            << 401 << u"invalid_client"_s;
        QTest::newRow("unknown client")
            << QList<QByteArray>{"grant_type=authorization_code", "code=CODE", "client_id=who",
                                 "client_secret=s3cret", redirect}
            << 401 << u"invalid_client"_s;
        QTest::newRow("redirect differs")
            << QList<QByteArray>{"grant_type=authorization_code", "code=CODE", "client_id=app",
                                 "client_secret=s3cret",
                                 "redirect_uri=http://127.0.0.1:8124/callback"}
            << 401 << u"invalid_grant"_s;
        // Leaving out the redirect counts as a bad grant (401 invalid_grant), not as a missing
        // parameter like the absent code or secret below.
        QTest::newRow("redirect left out")
            << QList<QByteArray>{"grant_type=authorization_code", "code=CODE", "client_id=app",
                                 "client_secret=s3cret"}
            << 401 << u"invalid_grant"_s;
        QTest::newRow("made-up code")
            << QList<QByteArray>{"grant_type=authorization_code", "code=abc", "client_id=app",
                                 "client_secret=s3cret", redirect}
            << 401 << u"invalid_grant"_s;
        QTest::newRow("made-up refresh token")
            << QList<QByteArray>{"grant_type=refresh_token", "refresh_token=abc", "client_id=app",
                                 "client_secret=s3cret"}
            << 401 << u"invalid_grant"_s;
        QTest::newRow("no code") << QList<QByteArray>{"grant_type=authorization_code",
                                                      "client_id=app", "client_secret=s3cret",
                                                      redirect}
                                 << 400 << u"invalid_request"_s;
        QTest::newRow("no secret") << QList<QByteArray>{"grant_type=authorization_code",
                                                        "code=CODE", "client_id=app", redirect}
                                   << 400 << u"invalid_request"_s;
        QTest::newRow("password grant")
            << QList<QByteArray>{"grant_type=password", "client_id=app", "client_secret=s3cret"}
            << 400 << u"unsupported_grant_type"_s;
    }
    // Every row draws a new code, even rows that do not use one, and always sends multipart. Each
    // refusal must carry an error, a non-empty error_description, and no access_token.
    void tokenErrors()
    {
        QFETCH(QList<QByteArray>, fields);
        QFETCH(int, status);
        QFETCH(QString, error);
        const QString code = newCode();
        QList<Part> parts;
        for (const QByteArray& f : fields) {
            const qsizetype eq = f.indexOf('=');
            parts.append({f.left(eq), f.mid(eq + 1) == "CODE" ? code.toLatin1() : f.mid(eq + 1)});
        }
        const Reply r = tokenRequest(parts, true);
        QCOMPARE(r.status, status);
        QCOMPARE(r.json().value(u"error"_s).toString(), error);
        QVERIFY(!r.json().value(u"error_description"_s).toString().isEmpty());
        QVERIFY(!r.json().contains(u"access_token"_s));
    }

    // Rows expecting 400 are refused without any redirect: unknown client, response_type=token, no
    // redirect, a redirect at another host, or a custom scheme. Missing state or scope is reported
    // to the redirect instead, as error=invalid_request. The redirect fragment carries the URI
    // percent-encoded.
    void authorizeRefusals_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error"); // in the redirect; empty for a 400 page
        const QByteArray redirect = "&redirect_uri=" + QUrl::toPercentEncoding(kRedirect);
        QTest::newRow("unknown client")
            << "client_id=x&response_type=code&scope=basic&state=s" + redirect << 400 << QString();
        QTest::newRow("implicit grant")
            << "client_id=app&response_type=token&scope=basic&state=s" + redirect << 400
            << QString();
        QTest::newRow("no redirect")
            << QByteArray("client_id=app&response_type=code&scope=basic&state=s") << 400
            << QString();
        QTest::newRow("outside redirect")
            << QByteArray("client_id=app&response_type=code&scope=basic&state=s&redirect_uri=http%"
                          "3A%2F%2Fexample.org%2Fcb")
            << 400 << QString();
        QTest::newRow("custom scheme") << QByteArray("client_id=app&response_type=code&scope=basic&"
                                                     "state=s&redirect_uri=ruvia%3A%2F%2Fcb")
                                       << 400 << QString();
        QTest::newRow("no state") << "client_id=app&response_type=code&scope=basic" + redirect
                                  << 302 << u"invalid_request"_s;
        QTest::newRow("no scope") << "client_id=app&response_type=code&state=s" + redirect << 302
                                  << u"invalid_request"_s;
    }
    // Sends each query to the authorize endpoint as a GET.
    void authorizeRefusals()
    {
        QFETCH(QByteArray, query);
        QFETCH(int, status);
        QFETCH(QString, error);
        const Reply r = send("GET", "/oauth2/authorize?" + query);
        QCOMPARE(r.status, status);
        // A 400 refusal must be an HTML page with no Location header.
        if (status == 400) {
            QVERIFY(r.header("Location").isEmpty());
            QVERIFY(r.header("Content-Type").startsWith("text/html"));
            return;
        }
        const QByteArray location = r.header("Location");
        QVERIFY(location.startsWith(kRedirect.toLatin1()));
        QCOMPARE(queryValue(location, u"error"_s), error);
        QVERIFY(queryValue(location, u"code"_s).isEmpty());
        // The state comes back only when it was sent; the "no state" row expects none.
        QCOMPARE(queryValue(location, u"state"_s), query.contains("state=s") ? u"s"_s : QString());
    }

    // Without --auto-approve the user picks an account and a decision on a page.
    void signInPage()
    {
        // Started without any auto-approve option, so authorize answers with a form. The user
        // picks an account and allows or denies.
        StandIn s;
        QVERIFY(s.start({u"--account"_s, u"me@example.com:pw"_s, u"--blog"_s,
                         u"me@example.com:mainblog:Main"_s, u"--account"_s,
                         u"other@example.com:pw"_s, u"--blog"_s,
                         u"other@example.com:otherblog:Other"_s, u"--client"_s, u"app:s3cret"_s}));
        // The page is expected to post back to /oauth2/authorize, list both accounts in a select,
        // carry the state in a field, and offer a deny choice.
        const Reply page = send("GET", authorizeTarget(u"p1"_s), {}, {}, {}, &s);
        QCOMPARE(page.status, 200);
        QVERIFY(page.body.contains("Allow Ruvia to use your account?"));
        QVERIFY(page.body.contains("method=\"POST\" action=\"/oauth2/authorize\""));
        QVERIFY(page.body.contains("<select name=\"account\">"));
        QVERIFY(page.body.contains("value=\"other@example.com\""));
        QVERIFY(page.body.contains("name=\"state\" value=\"p1\""));
        QVERIFY(page.body.contains("name=\"decision\" value=\"deny\""));

        // The POST repeats the authorize parameters, plus the chosen account and the decision. The
        // scope leaves out offline_access.
        const QList<Part> form{{"client_id", "app"},
                               {"response_type", "code"},
                               {"scope", "basic write"},
                               {"state", "p1"},
                               {"redirect_uri", kRedirect.toLatin1()}};
        // Deny redirects with error=access_denied and the original state.
        const Reply denied = send(
            "POST", "/oauth2/authorize",
            urlEncoded(form + QList<Part>{{"account", "me@example.com"}, {"decision", "deny"}}),
            "application/x-www-form-urlencoded", {}, &s);
        QCOMPARE(denied.status, 302);
        QCOMPARE(queryValue(denied.header("Location"), u"error"_s), u"access_denied"_s);
        QCOMPARE(queryValue(denied.header("Location"), u"state"_s), u"p1"_s);

        // Allowing as the second account gives a code for that account. User info therefore names
        // otherblog, not the first account's blog.
        const Reply allowed = send(
            "POST", "/oauth2/authorize",
            urlEncoded(form + QList<Part>{{"account", "other@example.com"}, {"decision", "allow"}}),
            "application/x-www-form-urlencoded", {}, &s);
        QCOMPARE(allowed.status, 302);
        QCOMPARE(queryValue(allowed.header("Location"), u"state"_s), u"p1"_s);
        const QJsonObject token =
            exchangeCode(queryValue(allowed.header("Location"), u"code"_s), &s);
        QVERIFY2(!token.contains(u"refresh_token"_s), "no offline_access, no refresh token");
        const Reply info =
            send("GET", "/v2/user/info", {}, {}, token.value(u"access_token"_s).toString(), &s);
        QCOMPARE(info.response().value(u"user"_s).toObject().value(u"name"_s).toString(),
                 u"otherblog"_s);
    }

    // With a data folder, the tokens outlive a restart: the demo started again
    // is still signed in, and a refresh token used before the restart stays used.
    void signInsOutliveARestart()
    {
        // The same arguments start both servers, so the second reads what the first wrote under
        // data.path().
        QTemporaryDir data;
        QVERIFY(data.isValid());
        const QStringList args{u"--demo"_s, u"--auto-approve"_s, u"--data"_s, data.path()};
        // Filled inside the block that owns the first server and used after it has gone out of
        // scope.
        QString access, refresh, renewedRefresh;
        {
            StandIn demo;
            QVERIFY(demo.start(args));
            // mid(18) drops "/oauth2/authorize?" (7 + 10 + 1 characters), leaving the query so
            // client_id can be swapped for demo-client.
            QUrlQuery q(QString::fromLatin1(authorizeTarget().mid(18)));
            q.removeAllQueryItems(u"client_id"_s);
            q.addQueryItem(u"client_id"_s, u"demo-client"_s);
            const Reply code = send("GET", "/oauth2/authorize?" + q.toString(QUrl::FullyEncoded).toLatin1(),
                                    {}, {}, {}, &demo);
            const QList<Part> client{{"client_id", "demo-client"}, {"client_secret", "demo-secret"}};
            const Reply first = tokenRequest(QList<Part>{{"grant_type", "authorization_code"},
                                                         {"code", queryValue(code.header("Location"), u"code"_s).toLatin1()},
                                                         {"redirect_uri", kRedirect.toLatin1()}} + client,
                                             false, &demo);
            QCOMPARE(first.status, 200);
            refresh = first.json().value(u"refresh_token"_s).toString();
            // Spends the first refresh token before the restart. The renewed pair is what should
            // still be accepted afterwards.
            const Reply renewed = tokenRequest(QList<Part>{{"grant_type", "refresh_token"},
                                                           {"refresh_token", refresh.toLatin1()}} + client,
                                               false, &demo);
            QCOMPARE(renewed.status, 200);
            access = renewed.json().value(u"access_token"_s).toString();
            renewedRefresh = renewed.json().value(u"refresh_token"_s).toString();
        }
        // After a restart on the same data folder: the access token from before is accepted, the
        // spent refresh token stays refused with 401, and the renewed one still works.
        StandIn again;
        QVERIFY(again.start(args));
        QCOMPARE(send("GET", "/v2/user/info", {}, {}, access, &again).status, 200);
        const QList<Part> client{{"client_id", "demo-client"}, {"client_secret", "demo-secret"}};
        QCOMPARE(tokenRequest(QList<Part>{{"grant_type", "refresh_token"}, {"refresh_token", refresh.toLatin1()}} + client,
                              false, &again).status,
                 401);
        QCOMPARE(tokenRequest(QList<Part>{{"grant_type", "refresh_token"}, {"refresh_token", renewedRefresh.toLatin1()}}
                                  + client,
                              false, &again).status,
                 200);
        // Without a data folder nothing is kept.
        StandIn bare;
        // A server started without --data knows nothing of the earlier token, so it is refused
        // with 401.
        QVERIFY(bare.start({u"--demo"_s}));
        QCOMPARE(send("GET", "/v2/user/info", {}, {}, access, &bare).status, 401);
    }

    // The demo account signs in with the demo client, and its drawn pictures
    // are offered at the sizes they are drawn at.
    void demoAccount()
    {
        // --demo supplies the account, blog demoblog and client demo-client:demo-secret used
        // below. --auto-approve makes authorize redirect at once.
        StandIn demo;
        QVERIFY(demo.start({u"--demo"_s, u"--auto-approve"_s}));
        QUrlQuery q(QString::fromLatin1(authorizeTarget().mid(18)));
        q.removeAllQueryItems(u"client_id"_s);
        q.addQueryItem(u"client_id"_s, u"demo-client"_s);
        const Reply code =
            send("GET", "/oauth2/authorize?" + q.toString(QUrl::FullyEncoded).toLatin1(), {}, {},
                 {}, &demo);
        QCOMPARE(code.status, 302);
        const Reply token =
            tokenRequest({{"grant_type", "authorization_code"},
                          {"code", queryValue(code.header("Location"), u"code"_s).toLatin1()},
                          {"client_id", "demo-client"},
                          {"client_secret", "demo-secret"},
                          {"redirect_uri", kRedirect.toLatin1()}},
                         false, &demo);
        QCOMPARE(token.status, 200);
        // Lists only three posts, while total_posts counts all 41 on the demo blog.
        const Reply list = send("GET", "/v2/blog/demoblog/posts?limit=3", {}, {},
                                token.json().value(u"access_token"_s).toString(), &demo);
        QCOMPARE(list.response().value(u"total_posts"_s).toInt(), 41);
        // Each post's last content block is taken as its image block. Every media entry's URL is
        // fetched by path from the same server, and the decoded image must have exactly the width
        // and height the entry states.
        for (const QJsonValue& post : list.response().value(u"posts"_s).toArray())
            for (const QJsonValue& v : post.toObject()
                                           .value(u"content"_s)
                                           .toArray()
                                           .last()
                                           .toObject()
                                           .value(u"media"_s)
                                           .toArray()) {
                const QJsonObject m = v.toObject();
                const Reply file = send("GET", QUrl(m.value(u"url"_s).toString()).path().toLatin1(),
                                        {}, {}, {}, &demo);
                QCOMPARE(QImage::fromData(file.body).size(),
                         QSize(m.value(u"width"_s).toInt(), m.value(u"height"_s).toInt()));
            }
    }

    // Checks the user info shape and how blog uuids are formed, then compares uuids across two
    // servers.
    void userInfoAndUuids()
    {
        const Reply r = get("/v2/user/info", m_access);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.json().value(u"meta"_s).toObject().value(u"status"_s).toInt(), 200);
        const QJsonObject user = r.response().value(u"user"_s).toObject();
        QCOMPARE(user.value(u"name"_s).toString(), u"mainblog"_s);
        const QJsonArray blogs = user.value(u"blogs"_s).toArray();
        QCOMPARE(blogs.size(), 2);
        const QJsonObject main = blogs.at(0).toObject();
        const QJsonObject side = blogs.at(1).toObject();
        // mainblog is primary and listed first; sideblog follows as a non-primary public blog.
        QCOMPARE(main.value(u"url"_s).toString(), u"https://mainblog.tumblr.com/"_s);
        QCOMPARE(main.value(u"primary"_s), QJsonValue(true));
        QCOMPARE(side.value(u"primary"_s), QJsonValue(false));
        QCOMPARE(side.value(u"type"_s).toString(), u"public"_s);
        // A uuid is "t:" followed by 22 characters drawn from letters, digits, '_' and '-'.
        const QRegularExpression uuid(u"^t:[A-Za-z0-9_-]{22}$"_s);
        QVERIFY(uuid.match(main.value(u"uuid"_s).toString()).hasMatch());
        QVERIFY(main.value(u"uuid"_s) != side.value(u"uuid"_s));

        // The same on another start, and taken from the account when given.
        StandIn again;
        // A second server with a different account whose first blog is also called mainblog. The
        // test expects the same uuid as on the shared server, so the uuid depends neither on the
        // account nor on the start.
        QVERIFY(again.start({u"--account"_s, u"x@example.com:pw"_s, u"--blog"_s,
                             u"x@example.com:mainblog:Elsewhere"_s, u"--client"_s, u"app:s3cret"_s,
                             u"--auto-approve"_s}));
        // addAccount with an email that already exists adds blog given to that account. The uuid
        // given in the JSON is the one reported for that blog.
        QVERIFY(again.addAccount(QJsonObject{
            {u"email"_s, u"x@example.com"_s},
            {u"blogs"_s, QJsonArray{QJsonObject{{u"name"_s, u"given"_s},
                                                {u"uuid"_s, u"t:AAAAAAAAAAAAAAAAAAAAAA"_s}}}}}));
        const Reply code = send("GET", authorizeTarget(), {}, {}, {}, &again);
        const QString token = exchangeCode(queryValue(code.header("Location"), u"code"_s), &again)
                                  .value(u"access_token"_s)
                                  .toString();
        const QJsonArray otherBlogs = send("GET", "/v2/user/info", {}, {}, token, &again)
                                          .response()
                                          .value(u"user"_s)
                                          .toObject()
                                          .value(u"blogs"_s)
                                          .toArray();
        QCOMPARE(otherBlogs.at(0).toObject().value(u"uuid"_s), main.value(u"uuid"_s));
        QCOMPARE(otherBlogs.at(1).toObject().value(u"uuid"_s).toString(),
                 u"t:AAAAAAAAAAAAAAAAAAAAAA"_s);
    }

    // A blog may be addressed by name, by host, or by uuid; blogIdentifiers substitutes the real
    // uuid for UUID. Another account's queue and drafts answer 404, as an unknown blog does.
    void blogIdentifiers_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<int>("status");
        QTest::newRow("name") << QByteArray("/v2/blog/mainblog/posts") << 200;
        QTest::newRow("host") << QByteArray("/v2/blog/mainblog.tumblr.com/posts") << 200;
        QTest::newRow("uuid") << QByteArray("/v2/blog/UUID/posts") << 200;
        QTest::newRow("unknown") << QByteArray("/v2/blog/nosuchblog/posts") << 404;
        QTest::newRow("another's queue") << QByteArray("/v2/blog/otherblog/posts/queue") << 404;
        QTest::newRow("another's drafts") << QByteArray("/v2/blog/otherblog/posts/draft") << 404;
    }
    void blogIdentifiers()
    {
        QFETCH(QByteArray, target);
        QFETCH(int, status);
        // The uuid contains ':', so it is percent-encoded before going into the path.
        target.replace("UUID", QUrl::toPercentEncoding(m_mainUuid));
        const Reply r = get(target, m_access);
        QCOMPARE(r.status, status);
        // The HTTP status is repeated in meta.status of the JSON envelope.
        QCOMPARE(r.json().value(u"meta"_s).toObject().value(u"status"_s).toInt(), status);
        if (status == 200) {
            QCOMPARE(r.response().value(u"blog"_s).toObject().value(u"uuid"_s).toString(),
                     m_mainUuid);
        } else {
            // On an error, response is an array, and the error carries the title "Not Found".
            QVERIFY(r.json().value(u"response"_s).isArray());
            QCOMPARE(r.error().value(u"title"_s).toString(), u"Not Found"_s);
        }
    }

    // Renaming a blog through the control endpoint keeps its uuid. A post created on sideblog is
    // still found by uuid, now reporting blog_name sideblog2, while the old name answers 404. The
    // rename at the end restores the shared server's original name for later slots.
    void renameKeepsUuid()
    {
        const QString id = createPhoto("sideblog", photoParams());
        QVERIFY(!id.isEmpty());
        // Index 1 of the user info blogs is sideblog, the second blog of the first account.
        const QJsonObject side = get("/v2/user/info", m_access)
                                     .response()
                                     .value(u"user"_s)
                                     .toObject()
                                     .value(u"blogs"_s)
                                     .toArray()
                                     .at(1)
                                     .toObject();
        int status = 0;
        m_standin.control("POST", u"/_standin/blogs/rename"_s,
                          QJsonDocument(QJsonObject{{u"uuid"_s, side.value(u"uuid"_s)},
                                                    {u"name"_s, u"sideblog2"_s}})
                              .toJson(),
                          &status);
        QCOMPARE(status, 200);
        const QByteArray uuid = QUrl::toPercentEncoding(side.value(u"uuid"_s).toString());
        // The post is read through the blog's uuid, percent-encoded for the path.
        const Reply read = get("/v2/blog/" + uuid + "/posts/" + id.toLatin1(), m_access);
        QCOMPARE(read.status, 200);
        QCOMPARE(read.response().value(u"blog_name"_s).toString(), u"sideblog2"_s);
        QCOMPARE(get("/v2/blog/sideblog/posts", m_access).status, 404);
        m_standin.control("POST", u"/_standin/blogs/rename"_s,
                          QJsonDocument(QJsonObject{{u"uuid"_s, side.value(u"uuid"_s)},
                                                    {u"name"_s, u"sideblog"_s}})
                              .toJson(),
                          &status);
        QCOMPARE(status, 200);
    }

    // Two uploads wider than 1280, one per format, and a 300-wide one. They cover both width sets
    // asserted after the media loop.
    void createAndReadBack_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("wider than 1280, PNG") << 1600 << 1000 << QByteArray("PNG");
        QTest::newRow("wider than 1280, JPEG") << 1999 << 1333 << QByteArray("JPEG");
        QTest::newRow("small JPEG") << 300 << 200 << QByteArray("JPEG");
    }
    void createAndReadBack()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QByteArray, format);
        const QByteArray bytes = picture(width, height, format);
        // The params grow from photoParams: the image block gains a link attribution, a second
        // text block follows it, and tags come as one string with uneven spacing.
        QJsonObject params = photoParams();
        QJsonArray content = params.value(u"content"_s).toArray();
        QJsonObject image = content.at(1).toObject();
        image.insert(u"attribution"_s, QJsonObject{{u"type"_s, u"link"_s},
                                                   {u"url"_s, u"https://example.org/where"_s}});
        content.replace(1, image);
        content.append(QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"second line"_s}});
        params.insert(u"content"_s, content);
        params.insert(u"tags"_s, u"sea, dawn ,boats"_s);
        // Created by uuid. The file name has a space and an unusual extension, and the part type
        // follows the format, e.g. image/jpeg.
        const Reply r = create(m_mainUuid.toLatin1(), params,
                               {{"img0", bytes, "IMG 1.pic", "image/" + format.toLower()}});
        QCOMPARE(r.status, 201);
        QCOMPARE(r.json().value(u"meta"_s).toObject().value(u"msg"_s).toString(), u"Created"_s);
        QVERIFY2(r.response().value(u"id"_s).isString(), r.body.constData());
        QCOMPARE(r.response().value(u"state"_s).toString(), u"published"_s);
        const QString id = r.response().value(u"id"_s).toString();
        // The id must exceed 2^53 and must change when passed through a double. A client reading
        // it as a JSON number into a double would get another id, which is why it is checked as a
        // string above.
        const qint64 number = id.toLongLong();
        QVERIFY(number > (qint64(1) << 53));
        QVERIFY2(qint64(double(number)) != number, "a double would keep this id intact");

        const Reply read = get("/v2/blog/mainblog/posts/" + id.toLatin1(), m_access);
        QCOMPARE(read.status, 200);
        const QJsonObject post = read.response();
        QCOMPARE(post.value(u"id"_s).toString(), id);
        QCOMPARE(post.value(u"id_string"_s).toString(), id);
        QCOMPARE(post.value(u"tumblelog_uuid"_s).toString(), m_mainUuid);
        // The slug joins the text blocks in order: "Harbour at dawn" and "second line" become
        // harbour-at-dawn-second-line.
        QCOMPARE(post.value(u"post_url"_s).toString(),
                 u"https://mainblog.tumblr.com/post/%1/harbour-at-dawn-second-line"_s.arg(id));
        // "sea, dawn ,boats" is split at commas with each piece trimmed, giving three tags.
        QCOMPARE(post.value(u"tags"_s).toVariant().toStringList(),
                 (QStringList{u"sea"_s, u"dawn"_s, u"boats"_s}));
        const QJsonArray blocks = post.value(u"content"_s).toArray();
        // Sent as text, image, text, and read back with both text blocks first. Index 1 is
        // therefore the second text and index 2 the image.
        QCOMPARE(blocks.size(), 3);
        QCOMPARE(blocks.at(1).toObject().value(u"text"_s).toString(), u"second line"_s);
        const QJsonObject block = blocks.at(2).toObject();
        QCOMPARE(block.value(u"attribution"_s).toObject().value(u"url"_s).toString(),
                 u"https://example.org/where"_s);

        // Every width offered names a file of the size it claims, served by the stand-in.
        const QJsonArray media = block.value(u"media"_s).toArray();
        // Eight media entries. The first keeps the original dimensions only when the upload is at
        // most 1280 wide.
        QCOMPARE(media.size(), 8);
        QCOMPARE(media.at(0).toObject().value(u"has_original_dimensions"_s).toBool(),
                 width <= 1280);
        QSet<int> distinctWidths;
        int previous = INT_MAX;
        // Widths must not grow down the list. Each URL points at this server on loopback, is
        // fetched without a token, and must decode to exactly the width and height it states.
        for (const QJsonValue& v : media) {
            const QJsonObject m = v.toObject();
            const QUrl url(m.value(u"url"_s).toString());
            QCOMPARE(url.scheme(), u"http"_s);
            QCOMPARE(url.host(), u"127.0.0.1"_s);
            QCOMPARE(url.port(), int(m_standin.port()));
            QCOMPARE(m.value(u"type"_s).toString(),
                     u"image/"_s + QString::fromLatin1(format.toLower()));
            const int w = m.value(u"width"_s).toInt();
            QVERIFY(w <= previous);
            previous = w;
            distinctWidths.insert(w);
            const Reply file = get(url.path(QUrl::FullyEncoded).toLatin1(), {});
            QCOMPARE(file.status, 200);
            QCOMPARE(QImage::fromData(file.body).size(), QSize(w, m.value(u"height"_s).toInt()));
        }
        // Above 1280, the eight widths are all different. A 300-wide upload gives only four
        // distinct widths among eight entries, none above 300.
        if (width > 1280)
            QCOMPARE(distinctWidths, (QSet<int>{1280, 640, 540, 500, 400, 250, 100, 75}));
        else
            QCOMPARE(distinctWidths, (QSet<int>{300, 250, 100, 75}));

        // The record the server kept: the caption is the text blocks joined by a newline, linkUrl
        // comes from the attribution, the original file name is kept, and dataSha256 equals the
        // SHA-256 of the bytes sent.
        const QJsonObject stored = m_standin.posts().last().toObject();
        QCOMPARE(stored.value(u"id"_s).toString(), id);
        QCOMPARE(stored.value(u"state"_s).toString(), u"published"_s);
        QCOMPARE(stored.value(u"caption"_s).toString(), u"Harbour at dawn\nsecond line"_s);
        QCOMPARE(stored.value(u"linkUrl"_s).toString(), u"https://example.org/where"_s);
        QCOMPARE(stored.value(u"originalFileName"_s).toString(), u"IMG 1.pic"_s);
        QCOMPARE(stored.value(u"dataSha256"_s).toString(),
                 QString::fromLatin1(
                     QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
        // init cleared the log, so exactly one create is logged, with the new id and its field
        // names in the order sent.
        const QJsonArray log = m_standin.requests(u"create"_s);
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.first().toObject().value(u"postId"_s).toString(), id);
        QCOMPARE(StandIn::fieldNames(log.first().toObject()), (QStringList{u"json"_s, u"img0"_s}));
    }

    void createFromJsonBody()
    {
        // Reuses a picture the stand-in already serves: no upload.
        const QString first = createPhoto("mainblog", photoParams());
        // The media list of a post made by createPhoto, used to reuse a picture the server already
        // serves.
        const QJsonArray media = get("/v2/blog/mainblog/posts/" + first.toLatin1(), m_access)
                                     .response()
                                     .value(u"content"_s)
                                     .toArray()
                                     .last()
                                     .toObject()
                                     .value(u"media"_s)
                                     .toArray();
        // Media is a single object rather than an array, holding the URL of that served picture.
        // The request has no file parts at all.
        const QJsonObject params{
            {u"content"_s,
             QJsonArray{QJsonObject{
                 {u"type"_s, u"image"_s},
                 {u"media"_s, QJsonObject{{u"url"_s, media.first().toObject().value(u"url"_s)}}}}}},
            {u"state"_s, u"draft"_s}};
        // A plain application/json body instead of multipart.
        const Reply r = send("POST", "/v2/blog/mainblog/posts", QJsonDocument(params).toJson(),
                             "application/json", m_access);
        QCOMPARE(r.status, 201);
        QCOMPARE(r.response().value(u"state"_s).toString(), u"draft"_s);
        // The new post takes its width from the reused picture: 120, from createPhoto's 120×90
        // upload.
        QCOMPARE(m_standin.posts().last().toObject().value(u"width"_s).toInt(), 120);
    }

    // json is sent verbatim as the json part, and partName with partBytes form the file part sent
    // beside it. code is expected in the error, where 0 is also what toInt() yields when the error
    // carries none. detailHas must appear in the detail; an empty string matches any detail.
    void createErrors_data()
    {
        QTest::addColumn<QByteArray>("blog");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("partName");
        QTest::addColumn<QByteArray>("partBytes");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("detailHas");
        const QByteArray png = picture(40, 30, "PNG");
        const QByteArray image =
            "{\"type\":\"image\",\"media\":[{\"type\":\"image/png\",\"identifier\":\"img0\"}]}";
        // Wraps the img0 image block in a content array and appends extra fields. For example,
        // params(",\"state\":\"queue\"") gives {"content":[…],"state":"queue"}.
        auto params = [&](const QByteArray& extra) {
            return "{\"content\":[" + image + "]" + extra + "}";
        };
        QTest::newRow("not JSON") << QByteArray("mainblog") << QByteArray("{content:")
                                  << QByteArray("img0") << png << 400 << 8001 << QString();
        QTest::newRow("no image block")
            << QByteArray("mainblog")
            << QByteArray("{\"content\":[{\"type\":\"text\",\"text\":\"hi\"}]}")
            << QByteArray("img0") << png << 400 << 8001 << QString();
        // The JSON names img0 but the part is called img1, so the detail must mention img0.
        QTest::newRow("identifier without part")
            << QByteArray("mainblog") << params({}) << QByteArray("img1") << png << 400 << 8001
            << u"img0"_s;
        QTest::newRow("outside media url")
            << QByteArray("mainblog")
            << QByteArray("{\"content\":[{\"type\":\"image\",\"media\":[{\"url\":\"https://"
                          "example.org/a.jpg\"}]}]}")
            << QByteArray("img0") << png << 400 << 8001 << QString();
        // Bytes that are not an image, labelled image/png; the detail must mention the media
        // format.
        QTest::newRow("not a picture")
            << QByteArray("mainblog") << params({}) << QByteArray("img0")
            << QByteArray("RIFF....WAVEfmt ") << 400 << 8005 << u"media format"_s;
        // States a client may not create with: submission and unapproved, each named in the
        // detail.
        QTest::newRow("submission") << QByteArray("mainblog") << params(",\"state\":\"submission\"")
                                    << QByteArray("img0") << png << 400 << 0 << u"submission"_s;
        QTest::newRow("unapproved") << QByteArray("mainblog") << params(",\"state\":\"unapproved\"")
                                    << QByteArray("img0") << png << 400 << 0 << u"unapproved"_s;
        QTest::newRow("unreadable publish_on")
            << QByteArray("mainblog")
            << params(",\"state\":\"queue\",\"publish_on\":\"next tuesday\"") << QByteArray("img0")
            << png << 400 << 0 << u"publish_on"_s;
        // Posting to another account's blog gives 403, not the 404 an unknown blog gives.
        QTest::newRow("another's blog") << QByteArray("otherblog") << params({})
                                        << QByteArray("img0") << png << 403 << 0 << QString();
    }
    void createErrors()
    {
        QFETCH(QByteArray, blog);
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, partName);
        QFETCH(QByteArray, partBytes);
        QFETCH(int, status);
        QFETCH(int, code);
        QFETCH(QString, detailHas);
        // A refused create must leave the number of stored posts unchanged.
        const qsizetype before = m_standin.posts().size();
        const QByteArray body = multipart(
            {{"json", json, {}, "application/json"}, {partName, partBytes, "x.png", "image/png"}});
        const Reply r = send("POST", "/v2/blog/" + blog + "/posts", body,
                             "multipart/form-data; boundary=" + kBoundary, m_access);
        QCOMPARE(r.status, status);
        QCOMPARE(r.json().value(u"meta"_s).toObject().value(u"status"_s).toInt(), status);
        QVERIFY(r.json().value(u"response"_s).isArray());
        QCOMPARE(r.error().value(u"code"_s).toInt(), code);
        QVERIFY2(r.error().value(u"detail"_s).toString().contains(detailHas), r.body.constData());
        QCOMPARE(m_standin.posts().size(), before);
    }

    // addAccount with the first account's email and password adds listblog to it. No other slot
    // posts there, so its lists hold only the five posts made below.
    void listsAndNumericIds()
    {
        QVERIFY(m_standin.addAccount(
            QJsonObject{{u"email"_s, u"me@example.com"_s},
                        {u"password"_s, u"pw"_s},
                        {u"blogs"_s, QJsonArray{QJsonObject{{u"name"_s, u"listblog"_s}}}}}));
        // Five posts: older (published), oldest (private, backdated), newer (private, created
        // after the wait), queued (scheduled for a fixed future time), and draft.
        const QString older = createPhoto("listblog", photoParams());
        QJsonObject backdated = photoParams(u"private"_s);
        backdated.insert(u"date"_s, u"2020-05-01T10:00:00Z"_s);
        const QString oldest = createPhoto("listblog", backdated);
        // Without the wait, older and newer could share a second and their order would not follow
        // creation.
        QTest::qWait(1100); // a second apart: newest first is by time
        const QString newer = createPhoto("listblog", photoParams(u"private"_s));
        QJsonObject scheduled = photoParams(u"queue"_s);
        scheduled.insert(u"publish_on"_s, u"2031-01-02T03:04:05Z"_s);
        const QString queued = createPhoto("listblog", scheduled);
        const QString draft = createPhoto("listblog", photoParams(u"draft"_s));
        QVERIFY(!older.isEmpty() && !oldest.isEmpty() && !newer.isEmpty() && !queued.isEmpty() &&
                !draft.isEmpty());

        // Published and private posts are listed, while queued and draft posts are not, giving
        // three.
        const Reply list = get("/v2/blog/listblog/posts?npf=true", m_access);
        QCOMPARE(list.status, 200);
        QCOMPARE(list.response().value(u"total_posts"_s).toInt(), 3);
        QStringList ids;
        // Matches ids written as bare digits in the raw body, before JSON parsing could round them
        // through doubles. The order must be newest first: newer, older, then the backdated one.
        const QRegularExpression literal(u"\"id\":(\\d+)[,}]"_s);
        for (auto it = literal.globalMatch(QString::fromUtf8(list.body)); it.hasNext();)
            ids.append(it.next().captured(1));
        QCOMPARE(ids, (QStringList{newer, older, oldest}));
        const QJsonArray posts = list.response().value(u"posts"_s).toArray();
        QCOMPARE(posts.at(0).toObject().value(u"state"_s).toString(), u"private"_s);
        QCOMPARE(posts.at(1).toObject().value(u"id_string"_s).toString(), older);

        // offset=1 with limit=1 skips newer and yields older.
        const Reply page = get("/v2/blog/listblog/posts?limit=1&offset=1", m_access);
        QCOMPARE(page.response().value(u"posts"_s).toArray().size(), 1);
        QCOMPARE(page.response()
                     .value(u"posts"_s)
                     .toArray()
                     .first()
                     .toObject()
                     .value(u"id_string"_s)
                     .toString(),
                 older);

        // The queue holds only the scheduled post, with state queued, queued_state scheduled, and
        // publish_on read back as the same UTC time.
        const QJsonArray queue =
            get("/v2/blog/listblog/posts/queue", m_access).response().value(u"posts"_s).toArray();
        QCOMPARE(queue.size(), 1);
        const QJsonObject q = queue.first().toObject();
        QCOMPARE(q.value(u"id_string"_s).toString(), queued);
        QCOMPARE(q.value(u"state"_s).toString(), u"queued"_s);
        QCOMPARE(q.value(u"queued_state"_s).toString(), u"scheduled"_s);
        QCOMPARE(QDateTime::fromString(q.value(u"publish_on"_s).toString(), Qt::ISODate),
                 QDateTime(QDate(2031, 1, 2), QTime(3, 4, 5), QTimeZone::utc()));

        const Reply drafts = get("/v2/blog/listblog/posts/draft", m_access);
        QCOMPARE(drafts.response().value(u"posts"_s).toArray().size(), 1);
        // before_id naming the only draft asks for drafts older than it, so the list is empty.
        const Reply noneBefore =
            get("/v2/blog/listblog/posts/draft?before_id=" + draft.toLatin1(), m_access);
        QCOMPARE(noneBefore.response().value(u"posts"_s).toArray().size(), 0);
        // A draft is still readable directly by id.
        QCOMPARE(get("/v2/blog/listblog/posts/" + draft.toLatin1(), m_access).status, 200);
    }

    void generatedBlogPagedByBefore()
    {
        // --blog-posts bigblog:50 fills the blog with 50 generated posts.
        StandIn big;
        QVERIFY2(big.start({u"--account"_s, u"me@example.com:pw"_s, u"--blog"_s,
                            u"me@example.com:bigblog:Big"_s, u"--blog-posts"_s, u"bigblog:50"_s,
                            u"--client"_s, u"app:s3cret"_s, u"--auto-approve"_s}),
                 qPrintable(big.errorOutput()));
        const QString token = accessTokenOf(big);
        QVERIFY(!token.isEmpty());
        QCOMPARE(big.posts().size(), 50);

        // Paged as a client should: before = the page's oldest time + 1,
        // dropping what was seen; offset paging would lose shared times.
        QStringList seen;
        // times collects every timestamp seen. The counters tally text-only posts, video blocks,
        // posts with more than one image, and pages fetched.
        QSet<qint64> times;
        int text = 0, video = 0, several = 0, pages = 0;
        qint64 before = 0;
        for (;;) {
            // The first page has no before. Later pages add before = oldest + 1.
            const Reply r = send("GET", "/v2/blog/bigblog/posts?npf=true&limit=20" +
                                            (before ? "&before=" + QByteArray::number(before)
                                                    : QByteArray()),
                                 {}, {}, token, &big);
            QCOMPARE(r.status, 200);
            QCOMPARE(r.response().value(u"total_posts"_s).toInt(), 50);
            const QJsonArray posts = r.response().value(u"posts"_s).toArray();
            // Stops a loop that never ends: 50 posts at 20 per page need far fewer than 19 pages.
            QVERIFY(++pages < 20);
            qint64 oldest = 0;
            bool fresh = false;
            for (const QJsonValue& v : posts) {
                const QJsonObject o = v.toObject();
                const qint64 t = o.value(u"timestamp"_s).toInteger();
                // Every post on a page must be older than the before value asked for.
                QVERIFY(before == 0 || t < before);
                oldest = oldest ? qMin(oldest, t) : t;
                times.insert(t);
                const QString id = o.value(u"id_string"_s).toString();
                // before = oldest + 1 still includes the oldest time, so posts at that time come
                // again and are skipped by id. For example, a page ending after two of three posts
                // sharing time T asks again with before = T + 1, receives all three, skips two and
                // keeps the third.
                if (seen.contains(id))
                    continue;
                fresh = true;
                seen.append(id);
                int images = 0;
                for (const QJsonValue& b : o.value(u"content"_s).toArray()) {
                    const QString type = b.toObject().value(u"type"_s).toString();
                    images += type == u"image";
                    video += type == u"video";
                }
                // A text-only post has a single block and no image.
                text += images == 0 && o.value(u"content"_s).toArray().size() == 1;
                several += images > 1;
            }
            // A page that brings no new id means every post has been seen.
            if (!fresh)
                break;
            before = oldest + 1;
        }
        QCOMPARE(seen.size(), 50);
        QCOMPARE(QSet<QString>(seen.begin(), seen.end()).size(), 50);
        // 50 posts at three per time give 17 distinct times: 16 full groups of three and one group
        // of two.
        QCOMPARE(times.size(), 17); // three posts to a time
        QCOMPARE(text, 5);
        QCOMPARE(video, 5);
        QCOMPARE(several, 5);
        // Ids go beyond what a double holds exactly.
        QVERIFY(seen.first().toLongLong() > (qint64(1) << 53));
    }

    // A server allowing two requests per hour and ten per day.
    void requestLimits()
    {
        StandIn limited;
        QVERIFY2(limited.start({u"--account"_s, u"me@example.com:pw"_s, u"--blog"_s,
                                u"me@example.com:mainblog:Main"_s, u"--client"_s, u"app:s3cret"_s,
                                u"--auto-approve"_s, u"--hourly-limit"_s, u"2"_s,
                                u"--daily-limit"_s, u"10"_s}),
                 qPrintable(limited.errorOutput()));
        const QString token = accessTokenOf(limited);
        QVERIFY(!token.isEmpty());
        // Hourly remaining counts down to 1 and then 0. The hourly reset, in seconds, is above
        // 3500, so close to a full hour.
        for (const QByteArray remaining : {"1", "0"}) {
            const Reply r = send("GET", "/v2/blog/mainblog/posts", {}, {}, token, &limited);
            QCOMPARE(r.status, 200);
            QCOMPARE(r.header("X-Ratelimit-Perhour-Remaining"), remaining);
            QCOMPARE(r.header("X-Ratelimit-Perhour-Limit"), QByteArray("2"));
            QVERIFY(r.header("X-Ratelimit-Perhour-Reset").toInt() > 3500);
            QVERIFY(r.header("X-Ratelimit-Perday-Reset").toInt() > 0);
        }
        // A third call is refused with 429. Daily remaining reads 8, which is 10 less the two
        // reads that were served.
        const Reply over = send("GET", "/v2/blog/mainblog/posts", {}, {}, token, &limited);
        QCOMPARE(over.status, 429);
        QCOMPARE(over.header("X-Ratelimit-Perhour-Remaining"), QByteArray("0"));
        QCOMPARE(over.header("X-Ratelimit-Perday-Remaining"), QByteArray("8"));
        int status = 0;
        // The control endpoint resets the counters, so the next request is served again.
        limited.control("POST", u"/_standin/limits/reset"_s, {}, &status);
        QCOMPARE(status, 200);
        QCOMPARE(send("GET", "/v2/blog/mainblog/posts", {}, {}, token, &limited).status, 200);
    }

    void refusedTokens_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("none") << u"none"_s;
        QTest::newRow("made up") << u"made up"_s;
        QTest::newRow("expired") << u"expired"_s;
        QTest::newRow("revoked") << u"revoked"_s;
    }
    // Each row signs in anew. "none" sends no Authorization header, "made up" puts an x in front
    // of a real token, and the other two call a control endpoint.
    void refusedTokens()
    {
        QFETCH(QString, how);
        const QJsonObject tokens = exchangeCode(newCode());
        QString access = tokens.value(u"access_token"_s).toString();
        int status = 0;
        if (how == u"none")
            access.clear();
        else if (how == u"made up")
            access = u"x"_s + access;
        else
            m_standin.control("POST",
                              how == u"expired" ? u"/_standin/tokens/expire"_s
                                                : u"/_standin/tokens/revoke"_s,
                              {}, &status);
        // Every refusal is 401, with the status repeated in meta, response as an array, and a
        // non-empty detail.
        const Reply r = get("/v2/blog/mainblog/posts", access);
        QCOMPARE(r.status, 401);
        QCOMPARE(r.json().value(u"meta"_s).toObject().value(u"status"_s).toInt(), 401);
        QVERIFY(r.json().value(u"response"_s).isArray());
        QVERIFY(!r.error().value(u"detail"_s).toString().isEmpty());
        // Expiry leaves the refresh token usable and its new access token works. After revocation
        // the refresh is refused with 401.
        if (how == u"expired" || how == u"revoked") {
            // Expiry leaves the refresh token good; revocation does not.
            const Reply renewed = refresh(tokens.value(u"refresh_token"_s).toString());
            QCOMPARE(renewed.status, how == u"expired" ? 200 : 401);
            if (how == u"expired")
                QCOMPARE(
                    get("/v2/user/info", renewed.json().value(u"access_token"_s).toString()).status,
                    200);
            // m_access is replaced with a fresh token so later slots hold one the server accepts.
            m_access = exchangeCode(newCode()).value(u"access_token"_s).toString();
        }
    }

    // fault is the JSON passed to addFault. code -1 means the body is not JSON and no error code
    // is checked. header is one "Name: value" line expected in the reply, empty for none.
    void faults_data()
    {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QByteArray>("contentType");
        // A v2error fault with its own status, code and detail.
        QTest::newRow("uploads used up")
            << QByteArray("{\"endpoint\":\"create\",\"kind\":\"v2error\",\"status\":403,\"code\":"
                          "8004,\"detail\":\"No more media uploads allowed today\"}")
            << 403 << 8004 << QByteArray() << QByteArray("application/json");
        // A rate-limit fault with a title and an extra header but no code, so code reads 0.
        QTest::newRow("rate limited")
            << QByteArray("{\"endpoint\":\"create\",\"kind\":\"v2error\",\"status\":429,\"title\":"
                          "\"Limit Exceeded\",\"headers\":{\"X-Ratelimit-Perhour-Reset\":\"120\"}}")
            << 429 << 0 << QByteArray("X-Ratelimit-Perhour-Reset: 120")
            << QByteArray("application/json");
        // A status fault with html true: an HTML body with an extra header and no JSON envelope.
        QTest::newRow("nginx page")
            << QByteArray("{\"endpoint\":\"create\",\"kind\":\"status\",\"status\":403,\"html\":"
                          "true,\"headers\":{\"X-Edge\":\"1\"}}")
            << 403 << -1 << QByteArray("X-Edge: 1") << QByteArray("text/html");
    }
    void faults()
    {
        QFETCH(QByteArray, fault);
        QFETCH(int, status);
        QFETCH(int, code);
        QFETCH(QByteArray, header);
        QFETCH(QByteArray, contentType);
        QVERIFY(m_standin.addFault(QJsonDocument::fromJson(fault).object()));
        const qsizetype before = m_standin.posts().size();
        // The create the fault applies to.
        const Reply r = create("mainblog", photoParams(),
                               {{"img0", picture(40, 30, "PNG"), "p.png", "image/png"}});
        QCOMPARE(r.status, status);
        QVERIFY(r.header("Content-Type").startsWith(contentType));
        if (!header.isEmpty()) {
            // Splits after the colon and skips one space, so "X-Edge: 1" gives name X-Edge and
            // value 1.
            const qsizetype colon = header.indexOf(':');
            QCOMPARE(r.header(header.left(colon)), header.mid(colon + 2));
        }
        if (code >= 0) {
            QVERIFY(r.json().value(u"response"_s).isArray());
            QCOMPARE(r.error().value(u"code"_s).toInt(), code);
            if (status == 429)
                QCOMPARE(r.error().value(u"title"_s).toString(), u"Limit Exceeded"_s);
        }
        // No post is stored, and the log marks the create with the fault's kind.
        QCOMPARE(m_standin.posts().size(), before);
        QCOMPARE(m_standin.requests(u"create"_s).first().toObject().value(u"fault"_s).toString(),
                 QJsonDocument::fromJson(fault).object().value(u"kind"_s).toString());
        // The next identical create succeeds, so the fault applied to one request only.
        QCOMPARE(create("mainblog", photoParams(),
                        {{"img0", picture(40, 30, "PNG"), "p.png", "image/png"}})
                     .status,
                 201);
    }

    void tokenFault()
    {
        // The token endpoint answers 401 once, in the v2 error envelope.
        QVERIFY(m_standin.addFault(QJsonObject{
            {u"endpoint"_s, u"token"_s}, {u"kind"_s, u"v2error"_s}, {u"status"_s, 401}}));
        const QString code = newCode();
        const Reply r = tokenRequest({{"grant_type", "authorization_code"},
                                      {"code", code.toLatin1()},
                                      {"client_id", "app"},
                                      {"client_secret", "s3cret"},
                                      {"redirect_uri", kRedirect.toLatin1()}},
                                     true);
        QCOMPARE(r.status, 401);
        QCOMPARE(r.json().value(u"meta"_s).toObject().value(u"status"_s).toInt(), 401);
        // The same code still exchanges without error afterwards, so the refused request did not
        // spend it.
        QVERIFY2(!exchangeCode(code).contains(u"error"_s), "a faulted request spends no code");
    }

    // The post is made, and the connection closes without a reply.
    void createReplyLost()
    {
        // The drop applies when the reply is due, after the post has been stored.
        QVERIFY(m_standin.addFault(QJsonObject{
            {u"endpoint"_s, u"create"_s}, {u"kind"_s, u"drop"_s}, {u"when"_s, u"reply"_s}}));
        const qsizetype before = m_standin.posts().size();
        const Reply r = create("mainblog", photoParams(),
                               {{"img0", picture(40, 30, "PNG"), "p.png", "image/png"}});
        // No reply could be read from the closed connection.
        QVERIFY(!r.ok);
        const QJsonArray posts = m_standin.posts();
        QCOMPARE(posts.size(), before + 1);
        // The logged postId matches the post that was stored.
        QCOMPARE(m_standin.requests(u"create"_s).first().toObject().value(u"postId"_s),
                 posts.last().toObject().value(u"id"_s));
    }
};

// Runs the slots under a QCoreApplication; the QImage work here needs no GUI application.
QTEST_GUILESS_MAIN(TestStandInV2)
#include "test_standin_v2.moc"
