// The v2 account against the stand-in on loopback: signing in through the
// browser, the blogs, a post made and read back, renewed and refused
// tokens, and every class of failure the service answers with.
#include "scriptedprompter.h"
#include "servicefixture.h"
#include "standin.h"
#include "testenv.h"
#include "uploadfixture.h"
#include "v2fixture.h"

#include "core/settings.h"
#include "platform/proxysettings.h"
#include "platform/settingsstore.h"
#include "platform/fileio.h"
#include "service/postlookup.h"
#include "service/postsubmit.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <memory>

using namespace ruvia;
using test::json;

namespace {

// Sign-in view for the tests: it records what SignIn shows and answers the cancel question with
// whatever the test set. signInCancelled shows that SignIn returns within seconds once this
// answers true, far short of its timeout.
class CancellingView : public ISignInView {
public:
    // Each call overwrites the last, so after SignIn `shown` and `browserOpened` hold only what
    // was shown most recently.
    void ShowSignInWaiting(const QString& address, bool opened) override
    {
        shown = address;
        browserOpened = opened;
    }
    bool SignInCancelRequested() override { return cancel; }
    QString shown;
    bool browserOpened = false;
    bool cancel = false;
};

} // namespace

// Qt Test runs init before every test slot. Each test therefore starts with default settings, a
// freshly saved config and client secret, no faults, no recorded requests and nobody signed in.
// The standin is started once in initTestCase and shared by every test, so anything a test changes
// on it directly, such as a blog rename, has to be put back by that test.
class TestV2Service : public QObject {
    Q_OBJECT
    test::TempProfile profile;
    // The local service that every account in this class talks to. Its recorded requests and
    // stored posts are what most checks read back.
    test::StandIn standin;
    // The file secret store installed in initTestCase. withoutASecretStoreAnOwnerOnlyFile swaps it
    // out and installs it again before it returns.
    std::shared_ptr<FileSecretStore> secrets;
    // Rebuilt from the standin in init, so a test may change a field, as signInRefused does with
    // the sign-in address, without that change reaching later tests.
    ServiceConfig config;
    const QString blog = QStringLiteral("mainblog.tumblr.com");

    // Signs in the whole way through the browser and returns the account, or an empty pointer on
    // failure, so callers can QVERIFY the result. As in signInEndToEnd, the BrowserShell in scope
    // is what receives the start address, even though it is never passed to SignIn.
    std::unique_ptr<V2Account> signedIn()
    {
        auto account = std::make_unique<V2Account>(config);
        test::BrowserShell browser;
        // No view and a 20-second timeout. A refusal or timeout ends up as a null result rather
        // than as a failed check here.
        if (!account->SignIn(nullptr, nullptr, 20000))
            return {};
        return account;
    }
    // The standin's record of requests to one endpoint, such as "token", "create" or "posts".
    // Because init clears the record, counts start at zero in each test unless the test clears it
    // again.
    QJsonArray requestsOf(const QString& endpoint) { return standin.requests(endpoint); }
    // Reads the value of the grant_type form field. That is how the tests tell the first code
    // exchange ("authorization_code") from a renewal ("refresh_token").
    QString grantOf(const QJsonObject& request)
    {
        return test::StandIn::field(request, QStringLiteral("grant_type")).value(QStringLiteral("value")).toString();
    }
    // Id of the first blog the stored sign-in can post to, read through a fresh account loaded
    // from the store. It only works after a sign-in was saved. With no groups, value(0) yields a
    // default entry and the result is an empty string.
    QString uuid()
    {
        QList<GroupEntry> groups;
        auto account = std::make_unique<V2Account>(config);
        account->LoadStoredSignIn();
        account->ListGroups(nullptr, groups);
        return groups.value(0).id;
    }

    // Signs in while another program knocks on the listener: it sends
    // request(start address) once the browser has been handed that address,
    // and the browser opens it only when the knock has had its answer.
    bool signInWithKnock(V2Account& account, test::BrowserShell& browser, bool ipv6,
                         const std::function<QByteArray(const QUrl&)>& request,
                         std::unique_ptr<test::Knock>& knock)
    {
        // Keeps the browser from visiting the start address on its own. The timer below makes that
        // visit later, only once the knock has finished.
        browser.follow = false;
        // The listener's port is the one in the configured redirect address.
        const quint16 port = quint16(QUrl(config.redirectAddress).port());
        // A zero-delay single shot fires on the first pass of the event loop, and that loop runs
        // inside SignIn below. So the knock is sent while the sign-in is already listening.
        QTimer::singleShot(0, [&] {
            // The data row chooses IPv4 or IPv6 loopback. The request builder gets the start
            // address so that aStartAddressOpenedTwiceEndsTheSignIn can request exactly its path.
            knock = std::make_unique<test::Knock>(ipv6 ? QHostAddress::LocalHostIPv6 : QHostAddress::LocalHost,
                                                  port, request(QUrl(browser.opened.value(0))));
        });
        QTimer browserLater;
        // Polled every 20 ms. `knock` is still null until the single shot has fired, hence the
        // first check.
        QObject::connect(&browserLater, &QTimer::timeout, [&] {
            if (knock && knock->done) {
                // Stopping before the visit means the start address is visited once only.
                browserLater.stop();
                browser.visit(QUrl(browser.opened.value(0)));
            }
        });
        browserLater.start(20);
        // SignIn's result is passed straight back. `knock` is left to the caller so it can read
        // the status and reply afterwards.
        return account.SignIn(nullptr, nullptr, 20000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(standin.start(test::v2StandInArgs({QStringLiteral("--account"), QStringLiteral("other@b.c:pw"),
                                                    QStringLiteral("--blog"), QStringLiteral("other@b.c:otherblog:Other Blog")})),
                 qPrintable(standin.errorOutput()));
        // Secrets go to a file under the temporary profile's config home.
        secrets = test::useSecretFile(profile.configHome());
    }

    void init()
    {
        ResetSettingsToDefaults();
        SET_Timeout = 20000;
        // The config is saved and the client secret stored again for every test, because the
        // "secret" row of signInRefused erases the secret.
        config = test::v2Config(standin);
        QVERIFY(config.Save());
        QVERIFY(V2Account::SaveClientSecret(config.clientId, test::kV2Secret));
        // Faults left over from one test would otherwise fire in the next. Clearing the requests
        // lets each test count from zero.
        QVERIFY(standin.clearFaults());
        QVERIFY(standin.clearRequests());
        // Each test starts as a profile that was never signed in.
        V2Account(config).SignOut();
        // With both values empty, no earlier test's account can make a sign-in to another blog ask
        // the user first.
        QVERIFY(SettingsStore::WriteValues(
            {{QString::fromUtf16(kServiceSection), QStringLiteral("Last Account"), KindText, QString()},
             {QString::fromUtf16(kServiceSection), QStringLiteral("Last Account Id"), KindText, QString()}}));
    }

    void signInEndToEnd()
    {
        // Collects every message box shown. A test that expects none prints the collected texts
        // when one appears.
        test::ScriptedPrompter prompter;
        test::BrowserShell browser;
        V2Account account(config);
        QVERIFY(account.SignIn(nullptr, nullptr, 20000));
        QVERIFY2(prompter.messages().isEmpty(), qPrintable(prompter.texts().join(u'\n')));

        // The browser was given a start address on the listener that tells
        // nothing; the sign-in page's address came from it.
        QCOMPARE(browser.opened.size(), 1);
        // Start address checks: plain http on localhost at the redirect port, with no query, and
        // without the state text in it.
        const QUrl start(browser.opened.value(0));
        QCOMPARE(start.scheme(), QStringLiteral("http"));
        QCOMPARE(start.host(), QStringLiteral("localhost"));
        QCOMPARE(start.port(), QUrl(config.redirectAddress).port());
        QVERIFY(!start.hasQuery());
        QVERIFY(!browser.opened[0].contains(browser.lastState()));
        // The browser reached exactly one authorize address, and it begins with the configured
        // authorize address followed by '?'.
        QCOMPARE(browser.authorizeAddresses.size(), 1);
        QVERIFY(browser.authorizeAddresses[0].startsWith(config.AuthorizeAddress() + u'?'));
        const QUrlQuery asked(QUrl(browser.authorizeAddresses.value(0)));
        QCOMPARE(asked.queryItemValue(QStringLiteral("client_id")), test::kV2Client);
        QCOMPARE(asked.queryItemValue(QStringLiteral("response_type")), QStringLiteral("code"));
        // FullyDecoded turns the encoded spaces back, so the three scopes compare as one
        // space-separated string.
        QCOMPARE(asked.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded),
                 QStringLiteral("basic write offline_access"));
        QCOMPARE(asked.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded), config.redirectAddress);
        // The state the browser carried must be at least 43 characters long.
        QVERIFY(browser.lastState().size() >= 43);
        // QTRY_COMPARE keeps spinning the event loop, because the closing page can reach the
        // browser after SignIn has returned.
        QTRY_COMPARE(browser.pages.size(), 1);
        QVERIFY(browser.pages[0].contains(QStringLiteral("close this window")));

        // The code went back with the secret and the same redirect address,
        // as the URL-encoded form the token endpoint takes.
        const QJsonObject exchange = requestsOf(QStringLiteral("token")).at(0).toObject();
        // The token request's body type and the form kind as the standin recorded them.
        QCOMPARE(exchange.value(QStringLiteral("contentType")).toString(),
                 QStringLiteral("application/x-www-form-urlencoded"));
        QCOMPARE(exchange.value(QStringLiteral("form")).toString(), QStringLiteral("urlencoded"));
        QCOMPARE(grantOf(exchange), QStringLiteral("authorization_code"));
        QCOMPARE(test::StandIn::field(exchange, QStringLiteral("client_secret")).value(QStringLiteral("value")).toString(),
                 test::kV2Secret);
        // The redirect_uri sent with the code must equal the one in the authorize request checked
        // above.
        QCOMPARE(test::StandIn::field(exchange, QStringLiteral("redirect_uri")).value(QStringLiteral("value")).toString(),
                 config.redirectAddress);

        // The display name is the blog name of the default account's blog, not the account's
        // email.
        QCOMPARE(account.DisplayName(), QStringLiteral("mainblog"));
        QList<GroupEntry> groups;
        QVERIFY(account.ListGroups(nullptr, groups));
        QCOMPARE(groups.size(), 1);
        // Group text has the form "title | host". The id is checked only for its "t:" prefix.
        QCOMPARE(groups[0].text, QStringLiteral("Main Blog | mainblog.tumblr.com"));
        QVERIFY(groups[0].id.startsWith(QStringLiteral("t:")));

        // The listener took its one answer and is gone.
        QTcpSocket late;
        // Nothing accepts a connection on the redirect port within a second, because the listener
        // closed after answering the browser.
        late.connectToHost(QStringLiteral("127.0.0.1"), quint16(QUrl(config.redirectAddress).port()));
        QVERIFY(!late.waitForConnected(1000));

        // Kept owner-only in the secret file, never in the settings file.
        QCOMPARE(QFile::permissions(secrets->Path()) & 0x0777 & ~(QFile::ReadUser | QFile::WriteUser),
                 QFileDevice::Permissions());
        // Neither group nor others may read the secret file.
        QCOMPARE(QFile::permissions(secrets->Path()) & (QFile::ReadGroup | QFile::ReadOther), QFileDevice::Permissions());
        // The settings file is read raw, so the check finds the access token or the client secret
        // wherever they might appear in it.
        QByteArray ini;
        QVERIFY(FileObject::readBytes(SettingsStore::filePath(), ini));
        QVERIFY(!ini.contains(account.Tokens().accessToken.toUtf8()));
        QVERIFY(!ini.contains(test::kV2Secret.toUtf8()));
        // A later session takes the sign-in up again.
        V2Account later(config);
        // A new account object picks up the sign-in from the store alone, with no browser step.
        QVERIFY(later.LoadStoredSignIn());
        QCOMPARE(later.DisplayName(), QStringLiteral("mainblog"));
    }

    void signInRefused_data()
    {
        // `how` selects the failure. `message` is a phrase the single message box must contain.
        // The "silent" and "nobrowser" rows share a message, because in both no answer reaches the
        // listener.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("message");
        QTest::newRow("denied") << "denied" << "did not allow Ruvia";
        QTest::newRow("no answer") << "silent" << "did not come back";
        QTest::newRow("no browser") << "nobrowser" << "did not come back";
        QTest::newRow("code refused") << "token" << "refused the sign-in";
        QTest::newRow("plain remote address") << "http" << "not an https address";
        QTest::newRow("no secret") << "secret" << "consumer key and secret";
    }
    void signInRefused()
    {
        QFETCH(QString, how);
        QFETCH(QString, message);
        test::ScriptedPrompter prompter;
        test::BrowserShell browser;
        const QString redirect = config.redirectAddress;
        // The browser answers with the redirect address carrying error=access_denied together with
        // the real state taken from the authorize address. The listener therefore treats it as the
        // genuine reply and reports a denial.
        if (how == QStringLiteral("denied"))
            browser.answer = [&](const QString& url) {
                const QString state =
                    QUrlQuery(QUrl(url)).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
                return redirect + QStringLiteral("?error=access_denied&state=") + state;
            };
        // "silent": the browser never goes on to the authorize page, so the sign-in waits out its
        // 1.5-second timeout.
        browser.follow = how != QStringLiteral("silent");
        // "nobrowser": the browser reports that it could not open, which the view records as
        // browserOpened false.
        browser.opens = how != QStringLiteral("nobrowser");
        if (how == QStringLiteral("token"))
            QVERIFY(standin.addFault(json("{'endpoint':'token','kind':'v2error','status':401}")));
        if (how == QStringLiteral("http"))
            config.signInAddress = QStringLiteral("http://www.tumblr.com");
        if (how == QStringLiteral("secret"))
            QVERIFY(V2Account::SaveClientSecret(config.clientId, QString()));
        CancellingView view;
        V2Account account(config);
        // The short 1.5-second timeout keeps the waiting rows quick.
        QVERIFY(!account.SignIn(&view, nullptr, 1500));
        QVERIFY(!account.IsSignedIn());
        // Exactly one message for every row, whatever the failure.
        QCOMPARE(prompter.messages().size(), 1);
        QVERIFY2(prompter.last().text.contains(message), qPrintable(prompter.last().text));
        if (how == QStringLiteral("nobrowser")) {
            // The address is there for the user to open by hand.
            QVERIFY(!view.browserOpened);
            QCOMPARE(view.shown, browser.opened.value(0));
            QVERIFY(view.shown.startsWith(QStringLiteral("http://localhost:")));
        }
        // These two rows fail before any address is handed to the browser.
        if (how == QStringLiteral("http") || how == QStringLiteral("secret"))
            QVERIFY(browser.opened.isEmpty());
    }

    void signInCancelled()
    {
        test::ScriptedPrompter prompter;
        test::BrowserShell browser;
        // With follow false nothing ever answers the listener, so only the cancel can end the
        // wait.
        browser.follow = false;
        CancellingView view;
        view.cancel = true;
        V2Account account(config);
        QElapsedTimer timer;
        timer.start();
        // The timeout is 60 seconds, yet SignIn must return within 5. A cancel shows no message.
        QVERIFY(!account.SignIn(&view, nullptr, 60000));
        QVERIFY(timer.elapsed() < 5000);
        QVERIFY(prompter.messages().isEmpty());
    }

    // Any local program may knock on the listener while the browser is out:
    // it gets an error page, and the real answer still signs in.
    void strayRequestsLeaveTheSignInWaiting_data()
    {
        // The raw bytes another program sends, whether it connects over IPv6 loopback, and the
        // HTTP status it must get back. Every row answers 400 except a request for another path,
        // which gets 404.
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("ipv6");
        QTest::addColumn<int>("status");
        QTest::newRow("wrong state") << QByteArray("GET /redirect?code=theirs&state=forged HTTP/1.1\r\n\r\n") << false << 400;
        QTest::newRow("wrong state on ::1") << QByteArray("GET /redirect?code=theirs&state=forged HTTP/1.1\r\n\r\n") << true << 400;
        QTest::newRow("no state") << QByteArray("GET /redirect?code=theirs HTTP/1.1\r\n\r\n") << false << 400;
        QTest::newRow("a denial without the state") << QByteArray("GET /redirect?error=access_denied HTTP/1.1\r\n\r\n") << false << 400;
        QTest::newRow("another path") << QByteArray("GET /favicon.ico HTTP/1.1\r\n\r\n") << false << 404;
        QTest::newRow("not a GET") << QByteArray("POST /redirect?code=theirs HTTP/1.1\r\nContent-Length: 0\r\n\r\n") << false << 400;
        QTest::newRow("not HTTP") << QByteArray("\x16\x03\x01 hello\r\n") << false << 400;
    }
    void strayRequestsLeaveTheSignInWaiting()
    {
        QFETCH(QByteArray, request);
        QFETCH(bool, ipv6);
        QFETCH(int, status);
        test::ScriptedPrompter prompter;
        test::BrowserShell browser;
        V2Account account(config);
        std::unique_ptr<test::Knock> knock;
        // The knock ignores the start address and sends the row's fixed bytes.
        QVERIFY(signInWithKnock(account, browser, ipv6, [&](const QUrl&) { return request; }, knock));
        QVERIFY(knock);
        // `knock` is non-null here because the single shot ran inside SignIn.
        QCOMPARE(knock->status(), status);
        QVERIFY2(prompter.messages().isEmpty(), qPrintable(prompter.texts().join(u'\n')));
        QCOMPARE(account.DisplayName(), QStringLiteral("mainblog"));
        // Only one code was exchanged. The stray "theirs" code never reached the token endpoint.
        QCOMPARE(requestsOf(QStringLiteral("token")).size(), 1);
        // The real browser visit still gets the closing page.
        QTRY_COMPARE(browser.pages.size(), 1);
        QVERIFY(browser.pages[0].contains(QStringLiteral("close this window")));
    }

    // Whoever reads the start address in the process list and opens it first
    // gets the state: the second visit shows it was not ours alone, and ends
    // the sign-in before the state can be used.
    void aStartAddressOpenedTwiceEndsTheSignIn()
    {
        test::ScriptedPrompter prompter;
        test::BrowserShell browser;
        V2Account account(config);
        std::unique_ptr<test::Knock> first;
        // The knock requests the start address's own path, which is what the browser would
        // request. SignIn is expected to fail.
        QVERIFY(!signInWithKnock(account, browser, false, [](const QUrl& start) {
            return "GET " + start.path(QUrl::FullyEncoded).toLatin1() + " HTTP/1.1\r\n\r\n";
        }, first));
        QVERIFY(!account.IsSignedIn());
        // The first visitor was sent on with the state...
        QVERIFY(first);
        // The first visitor to that path got a 302 redirect whose reply carries a state.
        QCOMPARE(first->status(), 302);
        QVERIFY(first->reply.contains("state="));
        // ...the browser was told, and so was the user.
        QTRY_COMPARE(browser.pages.size(), 1);
        QVERIFY(browser.pages[0].contains(QStringLiteral("opened a second time")));
        QVERIFY(browser.authorizeAddresses.isEmpty());
        // One message, naming another program.
        QCOMPARE(prompter.messages().size(), 1);
        QVERIFY2(prompter.last().text.contains(QStringLiteral("another program")), qPrintable(prompter.last().text));
        // The listener is gone: the state the first visitor got answers nothing.
        QTcpSocket late;
        late.connectToHost(QStringLiteral("127.0.0.1"), quint16(QUrl(config.redirectAddress).port()));
        QVERIFY(!late.waitForConnected(1000));
        // No token request: the sign-in ended before any code could come back.
        QVERIFY(requestsOf(QStringLiteral("token")).isEmpty());
    }

    // Another program holding the redirect port on one of the two loopback
    // addresses would get the browser's answer: nothing starts.
    void aPortHeldOnOneAddressStopsTheSignIn_data()
    {
        QTest::addColumn<QString>("held");
        QTest::newRow("127.0.0.1") << QStringLiteral("127.0.0.1");
        QTest::newRow("::1") << QStringLiteral("::1");
    }
    void aPortHeldOnOneAddressStopsTheSignIn()
    {
        QFETCH(QString, held);
        test::ScriptedPrompter prompter;
        test::BrowserShell browser;
        const quint16 port = quint16(QUrl(config.redirectAddress).port());
        // Takes the redirect port on one loopback address before the sign-in starts. A machine
        // that cannot bind that address, such as one without IPv6 loopback, skips the row.
        QTcpServer other;
        if (!other.listen(QHostAddress(held), port))
            QSKIP("this machine has no such loopback address");
        V2Account account(config);
        // The sign-in fails before a browser is opened.
        QVERIFY(!account.SignIn(nullptr, nullptr, 20000));
        QVERIFY(browser.opened.isEmpty());
        QCOMPARE(prompter.messages().size(), 1);
        const QString text = prompter.last().text;
        // The message names the port, the address that was held, and where in Settings the
        // redirect address can be changed.
        QVERIFY2(text.contains(QStringLiteral("port %1").arg(port)), qPrintable(text));
        QVERIFY2(text.contains(held), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("redirect address on the Service page of Settings")), qPrintable(text));
        // The address that was free is let go again.
        other.close();
        // Both loopback addresses can be bound again, which shows SignIn released the address it
        // did get. Both servers close at the end of the test.
        QTcpServer both4, both6;
        QVERIFY(both4.listen(QHostAddress::LocalHost, port));
        QVERIFY(both6.listen(QHostAddress::LocalHostIPv6, port));
    }

    // "Sign in..." while signed in: only a sign-in that succeeded replaces
    // the one held, and one for another account only when the user says so.
    void signingInAgainKeepsTheSignInUntilTheNewOneHolds_data()
    {
        // `answer` is queued for the question about another account, where 0 queues nothing.
        // `account` is the blog name expected afterwards. Only "another account, taken" and "the
        // same account" replace the held tokens.
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("account");
        QTest::newRow("denied") << "denied" << 0 << "mainblog";
        QTest::newRow("cancelled") << "cancel" << 0 << "mainblog";
        QTest::newRow("timed out") << "silent" << 0 << "mainblog";
        QTest::newRow("another account, declined") << "other" << int(IDNO) << "mainblog";
        QTest::newRow("another account, taken") << "other" << int(IDYES) << "otherblog";
        QTest::newRow("the same account") << "same" << 0 << "mainblog";
    }
    void signingInAgainKeepsTheSignInUntilTheNewOneHolds()
    {
        QFETCH(QString, how);
        QFETCH(int, answer);
        QFETCH(QString, account);
        test::ScriptedPrompter prompter;
        // The first sign-in stores tokens. `held` keeps its access token so the test can tell
        // later whether it was replaced.
        auto before = signedIn();
        QVERIFY(before);
        const QString held = before->Tokens().accessToken;

        // The second account starts from the stored sign-in, as a later "Sign in..." would.
        V2Account again(config);
        QVERIFY(again.LoadStoredSignIn());
        test::BrowserShell browser;
        CancellingView view;
        // In the "silent" and "cancel" rows the browser never answers, so only the timeout or the
        // view can end the sign-in.
        browser.follow = how != QStringLiteral("silent") && how != QStringLiteral("cancel");
        view.cancel = how == QStringLiteral("cancel");
        if (how == QStringLiteral("other"))
            browser.approveAs = QStringLiteral("other@b.c");
        if (how == QStringLiteral("denied"))
            browser.answer = [&](const QString& url) {
                return config.redirectAddress + QStringLiteral("?error=access_denied&state=")
                    + QUrlQuery(QUrl(url)).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
            };
        // Queued only for the rows that expect the question.
        if (answer)
            prompter.queue(answer);
        // For example, "another account, declined" has how "other" and account "mainblog", so
        // `changed` is false and the old sign-in must stay.
        const bool changed = account != QStringLiteral("mainblog") || how == QStringLiteral("same");
        QCOMPARE(again.SignIn(&view, nullptr, 1500), changed);
        // Zero pending means the queued answer was used, that is, the question was asked in both
        // "other" rows.
        QCOMPARE(prompter.pending(), 0);
        if (how == QStringLiteral("other")) {
            // Both accounts named, the safe answer the default.
            QVERIFY2(prompter.last().text.contains(QStringLiteral("\"otherblog\"")), qPrintable(prompter.last().text));
            QVERIFY(prompter.last().text.contains(QStringLiteral("\"mainblog\"")));
            // The preselected answer is No.
            QCOMPARE(prompter.last().defaultAnswer(), int(IDNO));
        }
        QVERIFY(again.IsSignedIn());
        QCOMPARE(again.DisplayName(), account);
        // The access token changed exactly when a new sign-in was taken.
        QCOMPARE(again.Tokens().accessToken == held, !changed);
        // The store holds the same, and it still works.
        V2Account later(config);
        QVERIFY(later.LoadStoredSignIn());
        QCOMPARE(later.Tokens().accessToken, again.Tokens().accessToken);
        QList<GroupEntry> groups;
        QVERIFY(later.ListGroups(nullptr, groups));
        QCOMPARE(later.DisplayName(), account);
        // The recorded last account follows the sign-in that holds.
        QCOMPARE(V2Account::LastAccount(), account);
    }

    // A sign-out is no blank cheque: the next sign-in for another account is
    // asked about too; a renamed account is still the same one.
    void theLastAccountIsCheckedAfterASignOutAndARename()
    {
        test::ScriptedPrompter prompter;
        auto first = signedIn();
        QVERIFY(first);
        // Id of mainblog, taken while still signed in. It is needed for the renames below.
        const QString id = uuid();
        first->SignOut();
        test::BrowserShell browser;
        browser.approveAs = QStringLiteral("other@b.c");
        V2Account other(config);
        prompter.queue(IDNO);
        QVERIFY(!other.SignIn(nullptr, nullptr, 20000));
        QVERIFY(!other.IsSignedIn());
        QCOMPARE(prompter.messages().size(), 1);

        int status = 0;
        // Renames mainblog at the standin under the same id. A 200 means the rename took effect.
        standin.control("POST", QStringLiteral("/_standin/blogs/rename"),
                        "{\"uuid\":\"" + id.toUtf8() + "\",\"name\":\"renamed\"}", &status);
        QCOMPARE(status, 200);
        // A sign-in to the renamed blog asks nothing: the message count below stays at one.
        auto renamed = signedIn();
        // The name is put back before the checks. A failed check returns from the test, and the
        // shared standin must not keep the new name for later tests.
        standin.control("POST", QStringLiteral("/_standin/blogs/rename"),
                        "{\"uuid\":\"" + id.toUtf8() + "\",\"name\":\"mainblog\"}", &status);
        QVERIFY(renamed);
        QCOMPARE(renamed->DisplayName(), QStringLiteral("renamed"));
        QCOMPARE(prompter.messages().size(), 1);
    }

    void postFileAndAddressReadBack()
    {
        test::ScriptedPrompter prompter;
        auto account = signedIn();
        QVERIFY(account);
        const QString group = uuid();
        PhotoPost post;
        post.caption = QStringLiteral("A harbour");
        post.tags = QStringLiteral("sea, boats");
        post.clickThroughUrl = QStringLiteral("https://example.org/harbour");
        // A 1600 by 900 picture in one colour, so the read-back below can compare the width of
        // each offered size.
        post.data = test::pictureBytes(1600, 900, qRgb(40, 120, 200));
        post.fileName = QStringLiteral("harbour.jpg");
        QString id;
        // It starts true, so a false afterwards shows that WritePhotoPost set it.
        bool unconfirmed = true;
        QVERIFY(account->WritePhotoPost(group, post, nullptr, id, &unconfirmed));
        QVERIFY(!unconfirmed);
        // Past 2^53, kept exactly as the service wrote it.
        QVERIFY(id.toULongLong() > (1ULL << 53));
        // The standin's newest stored post must be this one, with caption, link, file name and
        // data matching what was given.
        const QJsonObject stored = standin.posts().last().toObject();
        QCOMPARE(stored.value(QStringLiteral("id")).toString(), id);
        QCOMPARE(stored.value(QStringLiteral("caption")).toString(), post.caption);
        QCOMPARE(stored.value(QStringLiteral("linkUrl")).toString(), post.clickThroughUrl);
        QCOMPARE(stored.value(QStringLiteral("originalFileName")).toString(), post.fileName);
        // The SHA-256 of what the standin stored equals that of the data given, so the bytes
        // arrived unchanged.
        QCOMPARE(stored.value(QStringLiteral("dataSha256")).toString(),
                 QString::fromLatin1(QCryptographicHash::hash(post.data, QCryptographicHash::Sha256).toHex()));
        const QJsonObject create = requestsOf(QStringLiteral("create")).at(0).toObject();
        // The create request was multipart with exactly two parts, named json and img0, in that
        // order.
        QCOMPARE(test::StandIn::fieldNames(create), QStringList({QStringLiteral("json"), QStringLiteral("img0")}));

        PostLinks links;
        // Reads back the addresses of the post just made.
        QCOMPARE(account->ReadPostLinks(group, id, nullptr, links), int(LookupSuccess));
        const QStringList sizes = PostLinks::Sizes();
        // The first entries of the links are picture addresses, one for each name in Sizes(). Each
        // is fetched and its width compared with the size named.
        for (int i = 0; i < sizes.size(); ++i) {
            HTTPRequest picture;
            QString host, path;
            int port = 0;
            QVERIFY2(HTTPRequest::ParseURL(links[i], host, port, path), qPrintable(links[i]));
            // Every picture address points back at this machine, where the standin serves it.
            QVERIFY(IsLoopbackHost(host));
            // Caps how much of the reply the request will take.
            picture.SetReplyLimit(kPictureReplyLimit);
            QVERIFY(picture.Send(host, port, QStringLiteral("GET"), path, {}, {}, {}, 10000, {}, nullptr));
            QImage image;
            QVERIFY(image.loadFromData(picture.GetResponseBody()));
            // 1600 wide: each size is scaled to it; the 75 is a square.
            QCOMPARE(image.width(), sizes[i].toInt());
        }
        // The post's address ends in "/post/" and the id. The address with the slug extends it.
        QVERIFY(links[PostLinks::PostURL].endsWith(QStringLiteral("/post/") + id));
        QVERIFY(links[PostLinks::PostURLSlug].startsWith(links[PostLinks::PostURL]));

        // A picture address is fetched, checked and posted like a file.
        PhotoPost byAddress;
        // A second post made from the 500-wide picture address instead of from data.
        byAddress.source = links[PostLinks::Picture500];
        QString second;
        QVERIFY(account->WritePhotoPost(group, byAddress, nullptr, second, &unconfirmed));
        QVERIFY(second != id);
        // The standin stored that second post at width 500.
        QCOMPARE(standin.posts().last().toObject().value(QStringLiteral("width")).toInt(), 500);

        QList<NewestPost> newest;
        QString cursor;
        // Starts with an empty cursor, which `cursor` receives back.
        QCOMPARE(account->ListNewestPosts(group, QString(), cursor, QStringLiteral("x"), nullptr, newest),
                 int(LookupSuccess));
        // The published list is read with the application's key beside the
        // token, by both of its readers.
        QList<BlogPost> blogPosts;
        ServiceLimits limits;
        // This reader answers BlogListRead rather than LookupSuccess.
        QCOMPARE(account->ListBlogPosts(group, 0, QStringLiteral("x"), nullptr, blogPosts, limits),
                 int(ServiceAccount::BlogListRead));
        // One request to "posts" per reader, both checked below.
        QCOMPARE(requestsOf(QStringLiteral("posts")).size(), 2);
        for (const QJsonValue& read : requestsOf(QStringLiteral("posts"))) {
            const QJsonObject list = read.toObject();
            bool keyed = false;
            // Looks for api_key among the query fields, with the client id as its value.
            for (const QJsonValue& f : list.value(QStringLiteral("queryFields")).toArray())
                keyed |= f.toObject().value(QStringLiteral("name")).toString() == QStringLiteral("api_key")
                    && f.toObject().value(QStringLiteral("value")).toString() == test::kV2Client;
            QVERIFY2(keyed, qPrintable(list.value(QStringLiteral("query")).toString()));
            bool bearer = false;
            // Looks for an Authorization header that carries a Bearer token.
            for (const QJsonValue& h : list.value(QStringLiteral("headers")).toArray())
                bearer |= h.toObject().value(QStringLiteral("name")).toString() == QStringLiteral("Authorization")
                    && h.toObject().value(QStringLiteral("value")).toString().startsWith(QStringLiteral("Bearer "));
            QVERIFY(bearer);
        }
        // Newest first: the post made from the address, then the one made from data.
        QVERIFY(newest.size() >= 2);
        QCOMPARE(newest[0].id, second);
        QCOMPARE(newest[1].id, id);
        QCOMPARE(newest[1].linkUrl, post.clickThroughUrl);
        // Only a file at the posted size says what was posted: the 500-wide
        // picture is one, the 1600-wide one is offered scaled down only.
        QCOMPARE(newest[0].size.width(), 500);
        // For the 1600-wide post no size is known, so the size is invalid.
        QVERIFY(!newest[1].size.isValid());
        QVERIFY2(prompter.messages().isEmpty(), qPrintable(prompter.texts().join(u'\n')));
    }

    void notAPictureAddressIsRefusedBeforePosting()
    {
        test::ScriptedPrompter prompter;
        auto account = signedIn();
        QVERIFY(account);
        PhotoPost post;
        // The source is a JSON page on the standin, not an image.
        post.source = standin.baseUrl() + QStringLiteral("/_standin/posts");
        QString id;
        bool unconfirmed = true;
        QVERIFY(!account->WritePhotoPost(uuid(), post, nullptr, id, &unconfirmed));
        // Nothing was sent to the service, so the write is known not to have happened.
        QVERIFY(!unconfirmed);
        QVERIFY(prompter.last().text.contains(QStringLiteral("not a picture")));
        // Refused before posting: no create request at all.
        QCOMPARE(requestsOf(QStringLiteral("create")).size(), 0);
    }

    void expiredTokenIsRenewedOnce()
    {
        test::ScriptedPrompter prompter;
        auto account = signedIn();
        QVERIFY(account);
        const QString group = uuid();
        const QString oldRefresh = account->Tokens().refreshToken;
        // Cleared after the sign-in, so the token count below counts only the renewal.
        QVERIFY(standin.clearRequests());
        // The service refuses the token before our clock says it ran out.
        standin.control("POST", QStringLiteral("/_standin/tokens/expire"));
        PhotoPost post;
        post.data = test::pictureBytes(300, 200, qRgb(40, 120, 200));
        QString id;
        // Called without the unconfirmed pointer.
        QVERIFY(account->WritePhotoPost(group, post, nullptr, id));
        // Two creates: the one refused for the expired token and the retry after a single renewal.
        QCOMPARE(requestsOf(QStringLiteral("create")).size(), 2);
        QCOMPARE(requestsOf(QStringLiteral("token")).size(), 1);
        const QJsonObject renewal = requestsOf(QStringLiteral("token")).at(0).toObject();
        // The renewal is a refresh_token grant sent as a form, with the client secret.
        QCOMPARE(grantOf(renewal), QStringLiteral("refresh_token"));
        QCOMPARE(renewal.value(QStringLiteral("contentType")).toString(),
                 QStringLiteral("application/x-www-form-urlencoded"));
        QCOMPARE(test::StandIn::field(renewal, QStringLiteral("client_secret")).value(QStringLiteral("value")).toString(),
                 test::kV2Secret);
        // The rotated pair is what the store holds now.
        V2Account stored(config);
        QVERIFY(stored.LoadStoredSignIn());
        QCOMPARE(stored.Tokens().accessToken, account->Tokens().accessToken);
        // The refresh token was replaced, and the store holds the new pair.
        QVERIFY(stored.Tokens().refreshToken != oldRefresh);
        QVERIFY(prompter.messages().isEmpty());
    }

    void refusedRenewalSaysWhatTheAnswerSays_data()
    {
        // A fault is either the word "revoke", which is sent as a control call, or a JSON fault
        // for the token endpoint. `message` is the phrase the single message must contain.
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("grant expired or withdrawn") << QByteArray("revoke") << "has expired or was withdrawn";
        QTest::newRow("application's keys")
            << QByteArray("{'endpoint':'token','kind':'status','status':401,'contentType':'application/json',"
                          "'body':'{\\'error\\':\\'invalid_client\\',\\'error_description\\':\\'Client authentication failed\\'}'}")
            << "application keys Ruvia signs in with: they were changed, or the application was removed";
        QTest::newRow("other refusal")
            << QByteArray("{'endpoint':'token','kind':'status','status':400,'contentType':'application/json',"
                          "'body':'{\\'error\\':\\'invalid_request\\'}'}")
            << "refused to renew Ruvia's sign-in to your account (invalid_request)";
    }
    void refusedRenewalSaysWhatTheAnswerSays()
    {
        QFETCH(QByteArray, fault);
        QFETCH(QString, message);
        test::ScriptedPrompter prompter;
        auto account = signedIn();
        QVERIFY(account);
        const QString group = uuid();
        // The token is expired first, so the next create forces a renewal, and the row's fault
        // makes that renewal fail.
        standin.control("POST", QStringLiteral("/_standin/tokens/expire"));
        if (fault == "revoke")
            standin.control("POST", QStringLiteral("/_standin/tokens/revoke"));
        else
            QVERIFY(standin.addFault(json(fault.constData())));
        // Cleared after the setup calls, so only the write's own requests are counted.
        QVERIFY(standin.clearRequests());
        // Post count before the write. It must be the same afterwards.
        const int before = int(standin.posts().size());
        PhotoPost post;
        post.data = test::pictureBytes(300, 200, qRgb(40, 120, 200));
        QString id;
        bool unconfirmed = true;
        QVERIFY(!account->WritePhotoPost(group, post, nullptr, id, &unconfirmed));
        // Nothing was posted, so the result is not left unconfirmed.
        QVERIFY(!unconfirmed);
        QCOMPARE(prompter.messages().size(), 1);
        QVERIFY2(prompter.last().text.contains(message), qPrintable(prompter.last().text));
        // Every row asks the user to sign in again.
        QVERIFY(prompter.last().text.contains(QStringLiteral("sign in again")));
        // Only what the answer says: no guess at why it ran out.
        QVERIFY2(!prompter.last().text.contains(QStringLiteral("42 days")), qPrintable(prompter.last().text));
        // The renewal was tried once and not repeated.
        QCOMPARE(requestsOf(QStringLiteral("token")).size(), 1);
        QCOMPARE(int(standin.posts().size()), before);
        // The failed renewal leaves the account signed out, both in memory and in the store.
        QVERIFY(!account->IsSignedIn());
        QVERIFY(!V2Account(config).LoadStoredSignIn());
        // No loop: the next call asks nothing of the service.
        PostLinks links;
        // Once signed out, a read aborts without contacting the service, and the token count stays
        // at one.
        QCOMPARE(account->ReadPostLinks(group, QStringLiteral("1"), nullptr, links), int(LookupAbort));
        QCOMPARE(requestsOf(QStringLiteral("token")).size(), 1);
    }

    void failedWrites_data()
    {
        // `absent` is a phrase the message must not contain, where empty means no such check.
        // `unconfirmed` is whether the write is left possibly done.
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("absent");
        QTest::addColumn<bool>("unconfirmed");
        // The user's daily limits run by Tumblr's calendar day: the request
        // limit's reset says nothing about them.
        QTest::newRow("upload limit") << QByteArray("{'endpoint':'create','kind':'v2error','status':403,'code':8004,"
                                                    "'headers':{'X-Ratelimit-Perday-Reset':'7200'}}")
                                      << "daily limit of picture uploads" << "resets" << false;
        QTest::newRow("post limit") << QByteArray("{'endpoint':'create','kind':'v2error','status':403,'code':8023,"
                                                  "'headers':{'X-Ratelimit-Perhour-Reset':'120'}}")
                                    << "calendar day on Tumblr's clock" << "resets" << false;
        QTest::newRow("post limit as a 429") << QByteArray("{'endpoint':'create','kind':'v2error','status':429,'code':8023,"
                                                           "'headers':{'X-Ratelimit-Perday-Reset':'7200'}}")
                                             << "daily limit of new posts" << "slow down" << false;
        QTest::newRow("queue full") << QByteArray("{'endpoint':'create','kind':'v2error','status':403,'code':8022}")
                                    << "queue on Tumblr is full" << "" << false;
        // A Perhour-Reset of 120 seconds is shown as "about 2 minutes".
        QTest::newRow("rate limit") << QByteArray("{'endpoint':'create','kind':'v2error','status':429,"
                                                  "'headers':{'X-Ratelimit-Perhour-Reset':'120'}}")
                                    << "resets in about 2 minutes" << "" << false;
        // Hourly remaining is 0 while daily has 4000 left, so only the hourly limit is named.
        QTest::newRow("hour used up, day not")
            << QByteArray("{'endpoint':'create','kind':'v2error','status':429,'headers':{"
                          "'X-Ratelimit-Perday-Limit':'5000','X-Ratelimit-Perday-Remaining':'4000','X-Ratelimit-Perday-Reset':'36000',"
                          "'X-Ratelimit-Perhour-Limit':'1000','X-Ratelimit-Perhour-Remaining':'0','X-Ratelimit-Perhour-Reset':'120'}}")
            << "hourly limit of requests is used up; it resets in about 2 minutes" << "daily" << false;
        // Daily remaining is 0, and its reset of 7200 seconds is shown as "about 2 hours". The
        // hourly limit is not named.
        QTest::newRow("day used up, hour not")
            << QByteArray("{'endpoint':'create','kind':'v2error','status':429,'headers':{"
                          "'X-Ratelimit-Perhour-Limit':'1000','X-Ratelimit-Perhour-Remaining':'400','X-Ratelimit-Perhour-Reset':'120',"
                          "'X-Ratelimit-Perday-Limit':'5000','X-Ratelimit-Perday-Remaining':'0','X-Ratelimit-Perday-Reset':'7200'}}")
            << "daily limit of requests is used up; it resets in about 2 hours" << "hourly" << false;
        // Both limits still have requests left, so the message blames only the service's rate
        // limit and states no reset.
        QTest::newRow("limits that tell nothing")
            << QByteArray("{'endpoint':'create','kind':'v2error','status':429,'headers':{"
                          "'X-Ratelimit-Perhour-Remaining':'400','X-Ratelimit-Perhour-Reset':'120',"
                          "'X-Ratelimit-Perday-Remaining':'300','X-Ratelimit-Perday-Reset':'7200'}}")
            << "rate limit of the service)." << "resets" << false;
        QTest::newRow("web page") << QByteArray("{'endpoint':'create','kind':'status','status':403,'html':true}")
                                  << "web page (HTTP 403) instead of data" << "" << false;
        // A 503 leaves the post possibly made, so `unconfirmed` is true.
        QTest::newRow("server error") << QByteArray("{'endpoint':'create','kind':'v2error','status':503}")
                                      << "HTTP 503" << "" << true;
        QTest::newRow("bad media") << QByteArray("{'endpoint':'create','kind':'v2error','status':400,'code':8005,"
                                                 "'detail':'Sorry, we do not support this media format yet'}")
                                   << "error 8005" << "" << false;
        // The connection drops after the service got the post, so it too is left unconfirmed.
        QTest::newRow("dropped after posting") << QByteArray("{'endpoint':'create','kind':'drop','when':'reply'}")
                                               << "Can't send post." << "" << true;
    }
    void failedWrites()
    {
        QFETCH(QByteArray, fault);
        QFETCH(QString, message);
        QFETCH(QString, absent);
        QFETCH(bool, unconfirmed);
        test::ScriptedPrompter prompter;
        auto account = signedIn();
        QVERIFY(account);
        const QString group = uuid();
        QVERIFY(standin.addFault(json(fault.constData())));
        PhotoPost post;
        post.data = test::pictureBytes(300, 200, qRgb(40, 120, 200));
        QString id;
        // `maybe` starts opposite to the expected value, so the comparison only passes if
        // WritePhotoPost set it.
        bool maybe = !unconfirmed;
        QVERIFY(!account->WritePhotoPost(group, post, nullptr, id, &maybe));
        QCOMPARE(maybe, unconfirmed);
        // A failed write returns no id.
        QVERIFY(id.isEmpty());
        QCOMPARE(prompter.messages().size(), 1);
        QVERIFY2(prompter.last().text.contains(message), qPrintable(prompter.last().text));
        if (!absent.isEmpty())
            QVERIFY2(!prompter.last().text.contains(absent), qPrintable(prompter.last().text));
        // A refusal is never repeated behind the user's back.
        QCOMPARE(requestsOf(QStringLiteral("create")).size(), 1);
    }

    // What the service is sent for a caption the user wrote in HTML.
    void htmlCaptionGoesAsFormattedText()
    {
        test::ScriptedPrompter prompter;
        auto account = signedIn();
        QVERIFY(account);
        PhotoPost post;
        // Two paragraphs: the first has bold text and a link, the second an escaped ampersand.
        post.caption = QStringLiteral("<p><b>Harbour</b> at <a href=\"https://example.org/n\">night</a></p><p>Fish &amp; chips</p>");
        post.data = test::pictureBytes(300, 200, qRgb(40, 120, 200));
        QString id;
        QVERIFY(account->WritePhotoPost(uuid(), post, nullptr, id));
        const QJsonObject create = requestsOf(QStringLiteral("create")).last().toObject();
        // The "json" part of the multipart create, parsed.
        const QJsonObject sent = QJsonDocument::fromJson(test::StandIn::fieldBytes(create, QStringLiteral("json"))).object();
        const QJsonArray content = sent.value(QStringLiteral("content")).toArray();
        // Three blocks: one text block per paragraph, then the image.
        QCOMPARE(content.size(), 3);
        QCOMPARE(content[0].toObject().value(QStringLiteral("text")).toString(), QStringLiteral("Harbour at night"));
        // In "Harbour at night", the bold run is offsets 0 to 7, which is "Harbour", and the link
        // runs from 11 to 16, which is "night". Each end is exclusive.
        QCOMPARE(QJsonDocument(content[0].toObject().value(QStringLiteral("formatting")).toArray()).toJson(QJsonDocument::Compact),
                 QByteArray("[{\"end\":7,\"start\":0,\"type\":\"bold\"},{\"end\":16,\"start\":11,\"type\":\"link\",\"url\":\"https://example.org/n\"}]"));
        // The entity is decoded to a plain "&".
        QCOMPARE(content[1].toObject().value(QStringLiteral("text")).toString(), QStringLiteral("Fish & chips"));
        QCOMPARE(content[2].toObject().value(QStringLiteral("type")).toString(), QStringLiteral("image"));
        // The standin keeps the caption as the paragraphs joined by a newline.
        QCOMPARE(standin.posts().last().toObject().value(QStringLiteral("caption")).toString(),
                 QStringLiteral("Harbour at night\nFish & chips"));
        QVERIFY(prompter.messages().isEmpty());
    }

    // A create reply may give the id as a JSON number; one past 2^53 is kept exactly.
    void numericIdOfACreateIsKept()
    {
        test::ScriptedPrompter prompter;
        auto account = signedIn();
        QVERIFY(account);
        // The create reply gives the id as a JSON number, 2^53 + 3. A double cannot hold it
        // exactly, since the nearest doubles are 2^53 + 2 and 2^53 + 4.
        QVERIFY(standin.addFault(json("{'endpoint':'create','kind':'body','status':201,'contentType':'application/json',"
                                      "'body':'{\\'meta\\':{\\'status\\':201},\\'response\\':{\\'id\\':9007199254740995}}'}")));
        PhotoPost post;
        post.data = test::pictureBytes(300, 200, qRgb(40, 120, 200));
        QString id;
        bool unconfirmed = true;
        QVERIFY(account->WritePhotoPost(uuid(), post, nullptr, id, &unconfirmed));
        // The id comes back as the exact digits.
        QCOMPARE(id, QStringLiteral("9007199254740995"));
        QVERIFY(!unconfirmed);
        QVERIFY(prompter.messages().isEmpty());
    }

    // Without post_url the post's address is made from the blog the read was for.
    void readBackWithoutPostUrl()
    {
        test::ScriptedPrompter prompter;
        auto account = signedIn();
        QVERIFY(account);
        const QString group = uuid();
        // Lists the groups before the read.
        QList<GroupEntry> groups;
        QVERIFY(account->ListGroups(nullptr, groups));
        // A group name setting that has nothing to do with the blog. The expected address shows it
        // is not used. It is cleared at the end.
        SET_GroupName = QStringLiteral("open-group-folder.example.org");
        // The post reply carries only id_string, with no post_url.
        QVERIFY(standin.addFault(json("{'endpoint':'post','kind':'body','status':200,'contentType':'application/json',"
                                      "'body':'{\\'response\\':{\\'id_string\\':\\'77\\'}}'}")));
        PostLinks links;
        QCOMPARE(account->ReadPostLinks(group, QStringLiteral("77"), nullptr, links), int(LookupSuccess));
        // The address is built from the blog's host and the id.
        QCOMPARE(links[PostLinks::PostURL], QStringLiteral("https://mainblog.tumblr.com/post/77"));
        // Named by its host, the blog is that host, whatever the account knows.
        QVERIFY(standin.addFault(json("{'endpoint':'post','kind':'body','status':200,'contentType':'application/json',"
                                      "'body':'{\\'response\\':{\\'id_string\\':\\'78\\',\\'blog_name\\':\\'x\\'}}'}")));
        QCOMPARE(account->ReadPostLinks(QStringLiteral("mainblog.tumblr.com"), QStringLiteral("78"), nullptr, links),
                 int(LookupSuccess));
        QCOMPARE(links[PostLinks::PostURL], QStringLiteral("https://mainblog.tumblr.com/post/78"));
        // Put back so that later tests see no group name.
        SET_GroupName.clear();
        QVERIFY(prompter.messages().isEmpty());
    }

    void missingPostIsAskedAbout()
    {
        test::ScriptedPrompter prompter;
        auto account = signedIn();
        QVERIFY(account);
        // The first 404 is answered Retry, which sends the read again. The second 404 is answered
        // Ignore, which gives LookupIgnore.
        prompter.queue({IDRETRY, IDIGNORE});
        PostLinks links;
        QCOMPARE(account->ReadPostLinks(uuid(), QStringLiteral("12345"), nullptr, links), int(LookupIgnore));
        // Two questions and two reads, one of each per answer.
        QCOMPARE(prompter.messages().size(), 2);
        QVERIFY(prompter.last().text.contains(QStringLiteral("HTTP 404")));
        // The question offers abort, retry and ignore.
        QCOMPARE(prompter.last().buttons(), int(MB_ABORTRETRYIGNORE));
        QCOMPARE(requestsOf(QStringLiteral("post")).size(), 2);
    }

    void withoutASecretStoreAnOwnerOnlyFile()
    {
        // No desktop secret store answers at a bus that is not there.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
        // With no store set, Secrets() falls back to the file at the default path, and its
        // description names that path.
        SetSecretStore(nullptr);
        QVERIFY(Secrets().Description().contains(FileSecretStore::DefaultPath()));
        // The fallback file lies under the temporary profile.
        QVERIFY(FileSecretStore::DefaultPath().startsWith(profile.configHome()));
        QVERIFY(V2Account::SaveClientSecret(config.clientId, test::kV2Secret));
        // Only owner and user read and write bits may be set on the file.
        QCOMPARE(QFile::permissions(FileSecretStore::DefaultPath())
                     & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
                 QFileDevice::Permissions());
        // The secret reads back from the file.
        QCOMPARE(V2Account::ClientSecret(config.clientId), test::kV2Secret);
        // Puts back the store used by the other tests.
        SetSecretStore(secrets);
    }

    void aRenamedBlogKeepsItsFolder()
    {
        test::ScriptedPrompter prompter;
        auto account = signedIn();
        QVERIFY(account);
        const QString id = uuid();
        // Renames the blog under the same id, and it is renamed back right after the listing,
        // before any check.
        QByteArray body = "{\"uuid\":\"" + id.toUtf8() + "\",\"name\":\"newname\"}";
        int status = 0;
        standin.control("POST", QStringLiteral("/_standin/blogs/rename"), body, &status);
        QCOMPARE(status, 200);
        QList<GroupEntry> groups;
        // The groups are listed while the blog has its new name.
        QVERIFY(account->ListGroups(nullptr, groups));
        standin.control("POST", QStringLiteral("/_standin/blogs/rename"),
                        "{\"uuid\":\"" + id.toUtf8() + "\",\"name\":\"mainblog\"}", &status);
        // The group keeps its id, and its text still shows the old name and host.
        QCOMPARE(groups.value(0).id, id);
        QCOMPARE(groups.value(0).text, QStringLiteral("Main Blog | mainblog.tumblr.com"));
    }

    // The service on this machine is reached directly even with a proxy set
    // (here one that answers nothing): the code, the tokens and the secret
    // never pass through another program.
    void aProxyIsNotUsedForTheServiceOnThisMachine()
    {
        test::ScriptedPrompter prompter;
        ProxySettings proxy;
        proxy.enabled = true;
        // A proxy on the standin's host at a free port, where nothing listens.
        proxy.host = test::StandIn::host();
        proxy.port = test::freePort();
        QVERIFY(proxy.Save());
        auto account = signedIn();
        QList<GroupEntry> groups;
        // The groups are listed while the proxy is on. The proxy is switched off and saved before
        // any check, so a failed check does not leave it on for later tests.
        const bool listed = account && account->ListGroups(nullptr, groups);
        proxy.enabled = false;
        QVERIFY(proxy.Save());
        // The sign-in and the listing both succeeded with the proxy set, and no message was shown.
        QVERIFY2(account, qPrintable(prompter.texts().join(u'\n')));
        QVERIFY(listed);
        QCOMPARE(groups.size(), 1);
        QVERIFY(prompter.messages().isEmpty());
    }

    void plainRemoteApiIsRefused()
    {
        test::ScriptedPrompter prompter;
        auto account = signedIn();
        QVERIFY(account);
        // Cleared after the sign-in, so the count below holds only what the plain account sent.
        QVERIFY(standin.clearRequests());
        ServiceConfig remote = config;
        // An http API address on a remote host.
        remote.apiAddress = QStringLiteral("http://api.tumblr.com");
        V2Account plain(remote);
        QList<GroupEntry> groups;
        // Refused with a message, and no request reached the standin.
        QVERIFY(!plain.ListGroups(nullptr, groups));
        QVERIFY(prompter.last().text.contains(QStringLiteral("not an https address")));
        QCOMPARE(standin.requests().size(), 0);
    }
};

// Runs the test class without a GUI. Each QTRY and each SignIn spins the event loop themselves.
QTEST_GUILESS_MAIN(TestV2Service)
#include "test_v2service.moc"
