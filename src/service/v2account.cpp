/*
 * Talks to the version 2 JSON interface with OAuth bearer tokens, kept in the secret store under a
 * key made from the client id and the API host. SignIn runs the browser flow, then reads the user
 * info to learn the account and its blogs before it replaces a held sign-in. Every API call goes
 * through apiRequest. It checks the address, renews a token that is near its end (renew first
 * adopts a pair another instance stored) and sends once more after a 401. DescribeV2Failure turns
 * failed replies into text for the user. ListBlogPostsAhead can start a blog listing in the
 * background, and ListBlogPosts takes that reply up only if it asks for the same path.
 */
#include "service/v2account.h"

#include "platform/picturetype.h"

#include "core/group.h"
#include "core/settings.h"
#include "platform/log.h"
#include "platform/picturetype.h"
#include "platform/prompter.h"
#include "platform/requestfields.h"
#include "platform/settingsstore.h"
#include "service/postlookup.h"
#include "service/postsubmit.h"
#include "service/requestframe.h"
#include "service/secretstore.h"
#include "service/uploadstatus.h"
#include "service/v2parse.h"

#include <QJsonDocument>
#include <QLocale>
#include <QUrl>

namespace ruvia {

namespace {

// JSON calls wait 30 seconds; the picture fetch and the post itself use SET_Timeout instead.
constexpr int kApiTimeoutMs = 30000;
// A token this close to its end is renewed before it is used.
constexpr qint64 kRenewMarginSecs = 60;
// Used both as the page's limit and as the end test: a page shorter than this clears the cursor.
constexpr int kListPage = 20;

QString signInAgainText()
{
    return QStringLiteral("Tumblr does not accept Ruvia's sign-in to your account. Please sign in "
                          "again.");
}

// What a refused renewal means, from the answer's "error", and no more.
QString renewalRefusedText(const QString& error)
{
    // Only these two error codes get their own text. Any other code, or none, falls to the generic
    // text, with the code in parentheses when there is one.
    if (error == QStringLiteral("invalid_grant"))
        return QStringLiteral("Tumblr says Ruvia's sign-in to your account has expired or was "
                              "withdrawn. Please sign in again.");
    if (error == QStringLiteral("invalid_client"))
        return QStringLiteral("Tumblr no longer accepts the application keys Ruvia signs in with: "
                              "they were changed, or the application was removed. Enter the "
                              "application's current keys in Settings, on the Service page, then "
                              "sign in again.");
    return QStringLiteral("Tumblr refused to renew Ruvia's sign-in to your account%1. Please sign "
                          "in again.")
        .arg(error.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(error));
}

// "in about 3 hours (at 17:00)"
QString spanText(qint64 seconds)
{
    const QDateTime at = QDateTime::currentDateTime().addSecs(seconds);
    // Under 120 seconds it shows seconds; under two hours, minutes rounded up (150 s gives 3
    // minutes); beyond that, hours by integer division after adding 1799 (10000 s gives 11799/3600
    // = 3 hours). The clock time is local, in the C locale.
    const QString span = seconds < 120 ? QStringLiteral("%1 seconds").arg(seconds)
        : seconds < 2 * 3600           ? QStringLiteral("%1 minutes").arg((seconds + 59) / 60)
                                       : QStringLiteral("%1 hours").arg((seconds + 1799) / 3600);
    return QStringLiteral("in about %1 (at %2)")
        .arg(span, QLocale::c().toString(at, QStringLiteral("HH:mm")));
}

// A header that counts; -1 when it is missing or no number.
qint64 countHeader(const HTTPRequest& request, const QString& name)
{
    bool ok = false;
    const qint64 value = request.GetResponseHeader(name).trimmed().toLongLong(&ok);
    // A negative or unreadable value also becomes -1, so 0 alone means "used up".
    return ok && value >= 0 ? value : -1;
}

// Which of the application's request limits stopped the request and when it
// starts again: the one the reply says is used up, else the one it names
// alone. Nothing when the reply does not tell.
QString rateLimitText(const HTTPRequest& request)
{
    struct Limit {
        const char* scope;
        const char* name;
        qint64 remaining;
        qint64 reset;
    };
    // -1 stands for a header that was not sent, for both the count and the reset.
    Limit limits[] = {{"Perday", "daily", -1, -1}, {"Perhour", "hourly", -1, -1}};
    for (Limit& limit : limits) {
        const QString prefix = QStringLiteral("X-Ratelimit-") + QString::fromLatin1(limit.scope);
        limit.remaining = countHeader(request, prefix + QStringLiteral("-Remaining"));
        limit.reset = countHeader(request, prefix + QStringLiteral("-Reset"));
    }
    const auto told = [](const Limit& limit) {
        return QStringLiteral(" The %1 limit of requests is used up; it resets %2.")
            .arg(QString::fromLatin1(limit.name), spanText(limit.reset));
    };
    // A used-up day outlasts any hour, so the day is looked at first.
    for (const Limit& limit : limits)
        if (limit.remaining == 0 && limit.reset > 0)
            return told(limit);
    // Retry-After is looked at only when no limit reports zero left together with a known reset.
    const qint64 retryAfter = countHeader(request, QStringLiteral("Retry-After"));
    if (retryAfter > 0)
        return QStringLiteral(" Try again %1.").arg(spanText(retryAfter));
    // A limit with requests left did not stop this one.
    const Limit* candidate = nullptr;
    int candidates = 0;
    // A limit whose remaining count is unknown (-1) but that has a reset also counts here. With a
    // reset of 1200 for the hour and no other headers, the hourly limit is named. Two candidates,
    // or none, give the plain text.
    for (const Limit& limit : limits)
        if (limit.reset > 0 && limit.remaining <= 0) {
            candidate = &limit;
            ++candidates;
        }
    return candidates == 1 ? told(*candidate) : QStringLiteral(" Try again later.");
}

QString blogPath(const QString& group)
{
    // The blog name is percent-encoded except for ':'.
    return QStringLiteral("/v2/blog/") + QString::fromLatin1(QUrl::toPercentEncoding(group, ":"));
}

int askAbortRetryIgnore(const QString& text)
{
    const int answer = ErrorReporter::AskAbortRetryIgnore(text);
    // Any answer other than abort or retry, such as ignore, becomes LookupIgnore.
    return answer == IDABORT ? LookupAbort : answer == IDRETRY ? LookupRetry : LookupIgnore;
}

} // namespace

QString DescribeV2Failure(const HTTPRequest& request)
{
    // A transport error takes precedence over anything in the reply.
    if (request.GetErrorCode() != 0)
        return request.GetRequestErrorText();
    const int status = request.GetStatusCode();
    QJsonValue response;
    QList<V2Error> errors;
    if (!ParseV2Envelope(request.GetResponseBody(), response, errors)) {
        const QString type = request.GetResponseHeader(QStringLiteral("Content-Type"));
        // An HTML Content-Type, or a body starting with '<', is taken for a web page put in the
        // way.
        if (type.startsWith(QStringLiteral("text/html"), Qt::CaseInsensitive)
            || request.GetResponseBody().trimmed().startsWith('<'))
            return QStringLiteral("The service answered with a web page (HTTP %1) instead of "
                                  "data. A proxy or the service's front server may be in the "
                                  "way; try again later.")
                .arg(status);
        return QStringLiteral("The service's answer (HTTP %1) could not be read.").arg(status);
    }
    // Only the first error is used, and its title stands in when its detail is empty.
    const int code = errors.isEmpty() ? 0 : errors.first().code;
    QString detail = errors.isEmpty() ? QString() : errors.first().detail;
    if (detail.isEmpty() && !errors.isEmpty())
        detail = errors.first().title;
    // The daily post and upload limits are the user's, counted by the day of
    // Tumblr's clock: the request limit's headers say nothing about them.
    if ((status == 403 || status == 429) && code == 8004)
        return QStringLiteral("Tumblr's daily limit of picture uploads for your account is "
                              "reached. It counts the calendar day on Tumblr's clock, so uploads "
                              "go again once Tumblr's day has turned; the pictures not posted stay "
                              "in the queue for later.");
    // These specific codes are tested before the generic 429 branch, so daily-limit replies are
    // not given request-limit header text.
    if ((status == 403 || status == 429) && code == 8023)
        return QStringLiteral("Tumblr's daily limit of new posts for your account is reached. It "
                              "counts the calendar day on Tumblr's clock, so posting goes again "
                              "once Tumblr's day has turned; the pictures not posted stay in the "
                              "queue for later.");
    if (status == 403 && code == 8022)
        return QStringLiteral("The blog's queue on Tumblr is full (it holds 1,000 posts at "
                              "most). Publish or delete queued posts, or choose another state.");
    if (status == 429)
        return QStringLiteral("Tumblr asks Ruvia to slow down: too many requests for now (a rate "
                              "limit of the service).")
            + rateLimitText(request);
    if (status == 401)
        return signInAgainText();
    if (status == 404)
        return QStringLiteral("Tumblr did not find it (HTTP 404): the blog or the post does not "
                              "exist, or is not yours.")
            + (detail.isEmpty() ? QString() : QStringLiteral(" ") + detail);
    if (status >= 500)
        return QStringLiteral("Tumblr failed to answer (HTTP %1); its servers may be busy or "
                              "posting may be switched off for now. Try again later.")
            .arg(status)
            + (detail.isEmpty() ? QString() : QStringLiteral(" ") + detail);
    // Everything else: status 400 with no error code and no detail gives "Tumblr refused it (HTTP
    // 400)."
    QString text = QStringLiteral("Tumblr refused it (HTTP %1").arg(status);
    if (code != 0)
        text += QStringLiteral(", error %1").arg(code);
    text += QStringLiteral(").");
    if (!detail.isEmpty())
        text += QStringLiteral(" ") + detail;
    return text;
}

V2Account::V2Account(const ServiceConfig& config) : m_config(config) {}

QList<int> V2Account::PostStates() const
{
    // Submissions to one's own blog do not exist in v2.
    return {StatePublishNow, StateQueue, StatePublishOn, StateDraft, StatePrivate};
}

// Every code other than private and submission counts as shown by some list.
bool V2Account::ListsShowState(int stateCode) const
{
    // The published list, the queue and the drafts are documented; no list
    // is documented to hold private posts.
    return stateCode != StatePrivate && stateCode != StateSubmission;
}

QString V2Account::PublishDateForm() const
{
    return QStringLiteral("Year-month-day and time, e.g. 2026-12-24 18:30 (this computer's time "
                          "zone)");
}

QString V2Account::tokenKey() const
{
    // Changing the client id or the API address in settings makes the store look under a different
    // key, so the sign-in held for the old pair is no longer found.
    return QStringLiteral("tokens %1@%2").arg(m_config.clientId, HostOfAddress(m_config.apiAddress));
}

QString V2Account::ClientSecret(const QString& clientId)
{
    QByteArray value;
    // Each client id has its own secret; any outcome other than Found yields an empty secret.
    if (Secrets().Read(QStringLiteral("client-secret ") + clientId, value) != SecretStore::Found)
        return {};
    return QString::fromUtf8(value);
}

bool V2Account::SaveClientSecret(const QString& clientId, const QString& secret)
{
    QString error;
    const QString key = QStringLiteral("client-secret ") + clientId;
    // An empty secret removes the stored entry instead of writing an empty one.
    if (secret.isEmpty() ? Secrets().Remove(key, &error) : Secrets().Write(key, secret.toUtf8(), &error))
        return true;
    MsgBox(QStringLiteral("Can't keep the application's secret in %1.\r\n\r\n%2")
               .arg(Secrets().Description(), error),
           MB_ICONCRITICAL);
    return false;
}

bool V2Account::LoadStoredSignIn()
{
    QByteArray value;
    if (Secrets().Read(tokenKey(), value) != SecretStore::Found)
        return false;
    m_tokens = OAuthTokens::fromJson(value);
    // Whatever fromJson made of the stored value becomes the held sign-in, whether or not it
    // counts as signed in.
    return IsSignedIn();
}

bool V2Account::keepSignIn(const OAuthTokens& tokens)
{
    QString error;
    if (Secrets().Write(tokenKey(), tokens.toJson(), &error))
        return true;
    // On failure the caller still goes on with the tokens it has in memory; only later runs lose
    // them.
    tsLogError(QStringLiteral("V2Account::keepSignIn() ==> can't keep the sign-in of account "
                              "\"%1\" (client %2): %3")
                   .arg(tokens.account, m_config.clientId, error));
    MsgBox(QStringLiteral("Can't keep the renewed sign-in in %1, so Ruvia may ask you to sign in "
                          "again next time.\r\n\r\n%2")
               .arg(Secrets().Description(), error),
           MB_ICONEXCLAMATION);
    return false;
}

QString V2Account::LastAccount(QString* id)
{
    // The values come back in the order they were asked for: index 0 is the name, index 1 the id.
    const QList<QVariant> values = SettingsStore::ReadValues({
        {QString::fromUtf16(kServiceSection), QStringLiteral("Last Account"), KindText, QString()},
        {QString::fromUtf16(kServiceSection), QStringLiteral("Last Account Id"), KindText, QString()},
    });
    if (id)
        *id = values[1].toString();
    return values[0].toString();
}

namespace {
void rememberAccount(const OAuthTokens& tokens)
{
    QString id;
    const QString name = V2Account::LastAccount(&id);
    // Writes only when the name is known and the stored name or id differs, so repeated calls cost
    // no settings write.
    if (tokens.account.isEmpty() || (name == tokens.account && id == tokens.accountId))
        return;
    SettingsStore::WriteValues({
        {QString::fromUtf16(kServiceSection), QStringLiteral("Last Account"), KindText, tokens.account},
        {QString::fromUtf16(kServiceSection), QStringLiteral("Last Account Id"), KindText,
         tokens.accountId},
    });
}
} // namespace

bool V2Account::SignIn(ISignInView* view, IHTTPRequestCallback* callback, int waitMs)
{
    // The identity to compare against: the held tokens, else the stored ones, else the last
    // account written in settings.
    OAuthTokens before = m_tokens;
    if (before.account.isEmpty()) {
        QByteArray value;
        if (Secrets().Read(tokenKey(), value) == SecretStore::Found)
            before = OAuthTokens::fromJson(value);
    }
    if (before.account.isEmpty())
        before.account = LastAccount(&before.accountId);

    // Until the end, m_tokens is the sign-in held before: a refusal, a
    // cancel or a time-out leaves it as it was.
    const QString secret = ClientSecret(m_config.clientId);
    OAuthSignIn flow(m_config, secret);
    OAuthTokens tokens;
    QString message;
    const OAuthSignIn::Outcome outcome = flow.Run(view, callback, tokens, message, waitMs);
    if (outcome == OAuthSignIn::Cancelled)
        return false;
    if (outcome != OAuthSignIn::SignedIn) {
        // A refusal is shown as a warning and any other failure as an error; a cancel returns
        // quietly.
        MsgBox(message, outcome == OAuthSignIn::Refused ? MB_ICONEXCLAMATION : MB_ICONCRITICAL);
        return false;
    }

    // The account's name comes with its blogs, kept for whoever shows them.
    QString error;
    QList<GroupEntry> groups;
    // Passing the new tokens makes apiRequest use them without renewal or a 401 repeat, and the
    // name and id are written straight into them.
    if (!fetchUserInfo(&tokens, callback, tokens.account, tokens.accountId, groups, error)) {
        // With no earlier account there is nothing to protect, so the sign-in is kept even without
        // its name and blogs, and the group list stays empty.
        if (!before.account.isEmpty()) {
            // Whose sign-in this is can't be told, so it can't replace one.
            if (!error.isEmpty())
                MsgBox(QStringLiteral("Tumblr accepted the sign-in, but Ruvia could not learn "
                                      "which account it is for, so it did not use it. Try "
                                      "again.\r\n\r\n")
                           + error,
                       MB_ICONCRITICAL);
            return false;
        }
        if (!error.isEmpty())
            MsgBox(QStringLiteral("Can't get your blogs from Tumblr.\r\n\r\n") + error,
                   MB_ICONCRITICAL);
    } else if (!before.account.isEmpty()) {
        // A renamed account keeps its id; an account without one is told by
        // its name.
        const bool same = !before.accountId.isEmpty() && !tokens.accountId.isEmpty()
            ? before.accountId == tokens.accountId
            : before.account == tokens.account;
        // Another local program may have answered with a code of its own
        // account; only the user can tell a wanted change from that.
        if (!same) {
            tsLogWarning(QStringLiteral("V2Account::SignIn() ==> the sign-in is for account "
                                        "\"%1\", not \"%2\" as before; asking")
                             .arg(tokens.account, before.account));
            const int answer = MsgBox(
                QStringLiteral("This sign-in is for the Tumblr account \"%1\", but Ruvia was "
                               "signed in to the account \"%2\" before.\r\n\r\nIf you did not "
                               "choose another account on Tumblr's page, another program may "
                               "have answered in your place: choose No.\r\n\r\nUse the account "
                               "\"%1\" from now on instead of \"%2\"?")
                    .arg(tokens.account, before.account),
                MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2);
            if (answer != IDYES)
                return false;
        }
    }
    // Memory, the group list, the secret store and the settings are updated only once every check
    // has passed.
    m_tokens = tokens;
    m_signInGroups = groups;
    keepSignIn(m_tokens);
    rememberAccount(m_tokens);
    return true;
}

void V2Account::SignOut()
{
    // The sign-in in memory is cleared even when removing it from the store fails.
    m_tokens = OAuthTokens();
    QString error;
    if (!Secrets().Remove(tokenKey(), &error))
        MsgBox(QStringLiteral("Can't remove the sign-in from %1.\r\n\r\n%2")
                   .arg(Secrets().Description(), error),
               MB_ICONCRITICAL);
}

bool V2Account::renew(IHTTPRequestCallback* callback, bool force)
{
    if (m_tokens.isEmpty()) {
        MsgBox(QStringLiteral("Ruvia is not signed in to Tumblr. Please sign in."), MB_ICONEXCLAMATION);
        return false;
    }
    // The fast path needs a known expiry more than 60 seconds away. A token that ends in 45
    // seconds, or one with no expiry, goes on to renewal even when not forced.
    if (!force && m_tokens.expiresAt.isValid()
        && QDateTime::currentDateTimeUtc().secsTo(m_tokens.expiresAt) > kRenewMarginSecs)
        return true;
    // A stored pair may have been renewed by another instance since we read it.
    OAuthTokens stored;
    QByteArray value;
    if (Secrets().Read(tokenKey(), value) == SecretStore::Found) {
        stored = OAuthTokens::fromJson(value);
        // A stored pair is adopted only if its access token differs and has more than the margin
        // left. Otherwise its refresh token, which may be newer, replaces the one held.
        if (!stored.isEmpty() && stored.accessToken != m_tokens.accessToken
            && QDateTime::currentDateTimeUtc().secsTo(stored.expiresAt) > kRenewMarginSecs) {
            m_tokens = stored;
            return true;
        }
        if (!stored.refreshToken.isEmpty())
            m_tokens.refreshToken = stored.refreshToken;
    }
    if (m_tokens.refreshToken.isEmpty()) {
        MsgBox(QStringLiteral("Ruvia's sign-in to your account has run out, and Tumblr gave no way "
                              "to renew it. Please sign in again."),
               MB_ICONEXCLAMATION);
        // Only the sign-in in memory is cleared; the stored entry stays.
        m_tokens = OAuthTokens();
        return false;
    }
    OAuthTokens renewed;
    bool refused = false;
    QString message, refusal;
    // A refresh-token grant, sent with the client secret as it is stored now.
    if (!RequestTokens(m_config, ClientSecret(m_config.clientId),
                       {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                        {QStringLiteral("refresh_token"), m_tokens.refreshToken}},
                       callback, renewed, &refused, message, &refusal)) {
        // A refusal also removes the stored tokens through SignOut. A transport failure keeps
        // them, so a later call can try the renewal again.
        if (refused) {
            tsLogWarning(QStringLiteral("V2Account::renew() ==> the renewal for account \"%1\" "
                                        "was refused: %2")
                             .arg(m_tokens.account, message));
            // The tokens are no good any more: forget them so that nothing
            // tries them again, and ask once.
            SignOut();
            MsgBox(renewalRefusedText(refusal), MB_ICONEXCLAMATION);
        } else {
            MsgBox(message, MB_ICONCRITICAL);
        }
        return false;
    }
    // When the answer holds no new refresh token, the old one is kept. The account name and id are
    // carried over from the tokens held.
    if (renewed.refreshToken.isEmpty())
        renewed.refreshToken = m_tokens.refreshToken;
    renewed.account = m_tokens.account;
    renewed.accountId = m_tokens.accountId;
    // The used refresh token may be dead now: the new pair is kept before
    // anything uses it.
    keepSignIn(renewed);
    m_tokens = renewed;
    return true;
}

QString V2Account::apiKeyParameter() const
{
    // Starts with '&', so it only fits after a path that already has a query; the blog post lists
    // put "?npf=true" first.
    return QStringLiteral("&api_key=")
        + QString::fromLatin1(QUrl::toPercentEncoding(m_config.clientId));
}

bool V2Account::apiRequest(HTTPRequest& request, const QString& method,
                           const QString& pathAndQuery, const RequestFields* fields,
                           int timeoutMs, IHTTPRequestCallback* callback,
                           const OAuthTokens* with)
{
    QString reason;
    ServiceTarget target;
    // The address is checked before any renewal, so an unsafe API address fails without a token
    // request.
    if (!SafeServiceTarget(m_config.apiAddress + pathAndQuery, target, &reason)) {
        MsgBox(reason, MB_ICONCRITICAL);
        return false;
    }
    // Tokens passed in by the caller are used as they are: no renewal, and no repeat after a 401.
    if (!with && !renew(callback, false))
        return false;
    static const RequestFields kNoFields;
    // At most two sends: a first 401 forces a renewal and one more attempt. True is returned even
    // for a failed reply, which the caller reads from the request.
    for (int attempt = 0;; ++attempt) {
        // Clears the first attempt's reply so the second does not carry it over.
        request.Reset();
        request.SetHeader("Authorization",
                          "Bearer " + (with ? with : &m_tokens)->accessToken.toUtf8());
        SendServiceRequest(request, target.host, target.port, method, target.path, timeoutMs,
                           fields ? *fields : kNoFields, callback, target.secure);
        // A refused token made nothing happen, so one repeat cannot duplicate.
        if (!with && attempt == 0 && request.GetErrorCode() == 0
            && request.GetStatusCode() == 401) {
            if (!renew(callback, true))
                return false;
            continue;
        }
        return true;
    }
}

bool V2Account::fetchUserInfo(const OAuthTokens* with, IHTTPRequestCallback* callback,
                              QString& name, QString& accountId, QList<GroupEntry>& groups,
                              QString& error)
{
    // The error stays empty on a cancel or when apiRequest fails, since that path already showed
    // its own message. Callers therefore show only a non-empty error.
    error.clear();
    HTTPRequest request;
    if (!apiRequest(request, QStringLiteral("GET"), QStringLiteral("/v2/user/info"), nullptr,
                    kApiTimeoutMs, callback, with))
        return false;
    if (request.GetErrorKind() == ErrorCancelled)
        return false;
    QList<V2Blog> blogs;
    if (request.HasFailed() || !ParseUserInfo(request.GetResponseBody(), name, blogs, &error)) {
        if (request.HasFailed())
            error = DescribeV2Failure(request);
        return false;
    }
    accountId.clear();
    groups.clear();
    for (const V2Blog& blog : blogs) {
        // The map from blog uuid to host is kept for later post addresses. The account id is the
        // primary blog's uuid, and stays empty if no blog is primary.
        m_blogHosts.insert(blog.uuid, blog.host);
        if (blog.primary)
            accountId = blog.uuid;
        // A folder already known for the blog is kept; the first time, the blog's host is
        // remembered as its folder. Each entry pairs "title | folder" with the uuid.
        QString folder = KnownGroupFolder(blog.uuid);
        if (folder.isEmpty()) {
            folder = blog.host;
            RememberGroupFolder(blog.uuid, folder);
        }
        groups.append({blog.title + QStringLiteral(" | ") + folder, blog.uuid});
    }
    return true;
}

bool V2Account::ListGroups(IHTTPRequestCallback* callback, QList<GroupEntry>& groups)
{
    QString name, id, error;
    QList<GroupEntry> listed;
    if (!fetchUserInfo(nullptr, callback, name, id, listed, error)) {
        if (!error.isEmpty())
            MsgBox(QStringLiteral("Can't get your blogs from Tumblr.\r\n\r\n") + error,
                   MB_ICONCRITICAL);
        return false;
    }
    // A new name or id from the service is written back to the store; a reply with no name leaves
    // the held identity alone.
    if (!name.isEmpty() && (name != m_tokens.account || id != m_tokens.accountId)) {
        m_tokens.account = name;
        m_tokens.accountId = id;
        keepSignIn(m_tokens);
    }
    rememberAccount(m_tokens);
    groups = listed;
    return true;
}

bool V2Account::fetchPicture(const QString& address, IHTTPRequestCallback* callback,
                             QByteArray& bytes, QString& mimeType, QString& fileName)
{
    QString host, path;
    int port = 0;
    bool secure = false;
    if (!HTTPRequest::ParseURL(address, host, port, path, &secure)) {
        MsgBox(address + QStringLiteral("\r\n\r\nCan't send post. This is not a picture's web address."),
               MB_ICONCRITICAL);
        return false;
    }
    HTTPRequest request;
    // Caps the size of the reply taken for a picture.
    request.SetReplyLimit(kPictureReplyLimit);
    SendServiceRequest(request, host, port, QStringLiteral("GET"), path, SET_Timeout, RequestFields(),
                       callback, secure);
    if (request.GetErrorKind() == ErrorCancelled)
        return false;
    if (request.HasFailed()) {
        ShowRequestError(request, MB_ICONCRITICAL,
                         address + QStringLiteral("\r\n\r\nCan't send post. Can't fetch the picture "
                                                  "to post it."));
        return false;
    }
    bytes = request.GetResponseBody();
    // Whether it is a picture is decided from the bytes; the Content-Type only goes into the
    // message.
    return judgeAddressPicture(address, bytes,
                               request.GetResponseHeader(QStringLiteral("Content-Type")), mimeType,
                               fileName);
}

bool V2Account::judgeAddressPicture(const QString& address, const QByteArray& bytes,
                                    const QString& contentType, QString& mimeType,
                                    QString& fileName)
{
    mimeType = PictureMimeType(bytes);
    if (mimeType.isEmpty()) {
        // Gives, for example, "text/html, 512 bytes", or "512 bytes" when there was no header.
        const QString what = contentType.isEmpty()
            ? QStringLiteral("%1 bytes").arg(bytes.size())
            : QStringLiteral("%1, %2 bytes").arg(contentType).arg(bytes.size());
        MsgBox(address + QStringLiteral("\r\n\r\nCan't send post. What this address gives is not a "
                                        "picture (%1).")
                             .arg(what),
               MB_ICONCRITICAL);
        return false;
    }
    // The last path segment of the address; an address ending in '/' gives "picture".
    fileName = QUrl(address).fileName();
    if (fileName.isEmpty())
        fileName = QStringLiteral("picture");
    return true;
}

bool V2Account::WritePhotoPost(const QString& group, const PhotoPost& post,
                               IHTTPRequestCallback* callback, QString& postId, bool* unconfirmed)
{
    postId.clear();
    if (unconfirmed)
        *unconfirmed = false;
    // An out-of-range state only warns, and the post is still sent.
    if (post.state < StatePublishNow || post.state > StatePublishOnOld)
        MsgBox(QStringLiteral("Warning! Invalid post state!"), MB_ICONCRITICAL);
    const QString identifier = QStringLiteral("img0");
    QString error;
    // Checked before anything is fetched or sent.
    if (PhotoPostParameters(post, identifier, QStringLiteral("image/jpeg"), &error).isEmpty()) {
        MsgBox(QStringLiteral("Can't send post. ") + error, MB_ICONCRITICAL);
        return false;
    }
    QByteArray fetched;
    QString mimeType, fileName = post.fileName;
    const QByteArray* bytes = &post.data;
    // A source address with bytes is judged without fetching, a source address alone is fetched,
    // and bytes alone are sniffed. Bytes of an unknown type still go out as
    // application/octet-stream.
    if (!post.source.isEmpty() && !post.data.isEmpty()) {
        // Fetched already by the caller, who looked at it: not fetched twice.
        if (!judgeAddressPicture(post.source, post.data, {}, mimeType, fileName))
            return false;
    } else if (!post.source.isEmpty()) {
        if (!fetchPicture(post.source, callback, fetched, mimeType, fileName))
            return false;
        bytes = &fetched;
    } else {
        mimeType = PictureMimeType(post.data);
        if (mimeType.isEmpty())
            mimeType = QStringLiteral("application/octet-stream");
    }
    if (fileName.isEmpty())
        fileName = QStringLiteral("picture");
    const QJsonObject params = PhotoPostParameters(post, identifier, mimeType, &error);
    RequestFields fields;
    fields.AddTypedField(QStringLiteral("json"), QJsonDocument(params).toJson(QJsonDocument::Compact),
                         QStringLiteral("application/json"));
    // The file field is named with the same identifier given to PhotoPostParameters.
    fields.AddField(identifier, *bytes, fileName, mimeType);

    HTTPRequest request;
    // If apiRequest fails, its message has already been shown and *unconfirmed stays false.
    if (!apiRequest(request, QStringLiteral("POST"), blogPath(group) + QStringLiteral("/posts"),
                    &fields, SET_Timeout, callback))
        return false;
    const int status = request.GetStatusCode();
    if (unconfirmed) {
        // Only a refusal, or a connection that never opened, proves there is no post.
        const bool refused = (status >= 400 && status < 500)
            || (status == 0 && request.GetErrorKind() == ErrorConnect);
        *unconfirmed = !refused;
    }
    // A 200 or 201 counts only with a post id in it; without one, the call fails and *unconfirmed
    // stays true.
    if (request.GetErrorCode() == 0 && (status == 201 || status == 200)) {
        postId = CreatedPostId(request.GetResponseBody());
        if (!postId.isEmpty()) {
            if (unconfirmed)
                *unconfirmed = false;
            return true;
        }
    }
    if (request.GetErrorKind() == ErrorCancelled) {
        ShowRequestError(request, MB_ICONCRITICAL, QStringLiteral("Can't send post."));
        return false;
    }
    QString why = request.GetErrorCode() == 0 && status < 300
        ? QStringLiteral("The service's answer holds no post id.")
        : DescribeV2Failure(request);
    // For this error code, the failure text names the picture type sniffed from the first 64
    // bytes, or the MIME type when sniffing finds no name, and points to the JPEG conversion
    // setting.
    if (status == 400 && request.GetErrorCode() == 0) {
        QJsonValue response;
        QList<V2Error> errors;
        if (ParseV2Envelope(request.GetResponseBody(), response, errors) && !errors.isEmpty()
            && errors.first().code == 8005) {
            const QString type = PictureTypeName(SniffPictureType(bytes->left(64)));
            why = QStringLiteral("Tumblr does not take %1 pictures. ")
                      .arg(type.isEmpty() ? mimeType : type) + why;
            why += QStringLiteral("\r\n\r\nWith \"Post HEIC, AVIF and WebP pictures as JPEG\" "
                                  "on (Global settings, Uploading), Ruvia posts them as JPEG.");
        }
    }
    MsgBox(QStringLiteral("Can't send post.\r\n\r\n") + why, MB_ICONCRITICAL);
    return false;
}

int V2Account::ReadPostLinks(const QString& group, const QString& postId,
                             IHTTPRequestCallback* callback, PostLinks& links)
{
    // No request is made for an empty id.
    if (postId.isEmpty())
        return LookupIgnore;
    for (;;) {
        HTTPRequest request;
        if (!apiRequest(request, QStringLiteral("GET"),
                        blogPath(group) + QStringLiteral("/posts/") + postId, nullptr,
                        kApiTimeoutMs, callback))
            return LookupAbort;
        if (request.GetErrorKind() == ErrorCancelled)
            return LookupAbort;
        if (request.HasFailed()) {
            SetUploadStatusColor(1);
            const int answer = askAbortRetryIgnore(
                QStringLiteral("Can't read post %1 from Tumblr.\r\n\r\n").arg(postId)
                + DescribeV2Failure(request));
            if (answer == LookupRetry)
                continue;
            return answer;
        }
        QJsonValue response;
        QList<V2Error> errors;
        QJsonObject post;
        // A reply that can't be read as an envelope leaves the post empty, and it goes on to
        // ParsePostObject as it is.
        if (ParseV2Envelope(request.GetResponseBody(), response, errors)) {
            post = response.toObject();
            // Some routes wrap the post in a list.
            const QJsonArray list = post.value(QStringLiteral("posts")).toArray();
            if (!list.isEmpty())
                post = list.first().toObject();
        }
        // The host comes from the post itself, else from the hosts fetchUserInfo recorded for the
        // blog.
        QString host = PostBlogHost(post, group);
        if (host.isEmpty())
            host = m_blogHosts.value(group);
        if (!ParsePostObject(post, host, links))
            return askAbortRetryIgnore(
                QStringLiteral("Can't load received data: the answer about post %1 holds no post.")
                    .arg(postId));
        return LookupSuccess;
    }
}

int V2Account::CheckPostExists(const QString& group, const QString& postId,
                               IHTTPRequestCallback* callback)
{
    HTTPRequest request;
    // Only a 404 counts as gone. An empty id, a failed send, a cancel or any other failure gives
    // PostUnknown.
    if (postId.isEmpty()
        || !apiRequest(request, QStringLiteral("GET"), blogPath(group) + QStringLiteral("/posts/") + postId,
                       nullptr, kApiTimeoutMs, callback)
        || request.GetErrorKind() == ErrorCancelled)
        return PostUnknown;
    if (request.GetStatusCode() == 404)
        return PostGone;
    return request.HasFailed() ? PostUnknown : PostThere;
}

int V2Account::ListNewestPosts(const QString& group, const QString& state, QString& cursor,
                               const QString& failureText, IHTTPRequestCallback* callback,
                               QList<NewestPost>& posts)
{
    posts.clear();
    QString path = blogPath(group);
    // For the published list and the queue, the cursor is a decimal offset. For drafts it is the
    // last post id, sent as before_id. Only the published list carries the api key.
    const qint64 offset = cursor.toLongLong();
    if (state.isEmpty())
        path += QStringLiteral("/posts?npf=true&limit=%1&offset=%2").arg(kListPage).arg(offset)
            + apiKeyParameter();
    else if (state == QStringLiteral("queue"))
        path += QStringLiteral("/posts/queue?npf=true&limit=%1&offset=%2").arg(kListPage).arg(offset);
    else if (state == QStringLiteral("draft"))
        path += QStringLiteral("/posts/draft?npf=true")
            + (cursor.isEmpty() ? QString() : QStringLiteral("&before_id=") + cursor);
    else {
        // Nothing is ever written in a state v2 does not have.
        cursor.clear();
        return LookupSuccess;
    }
    for (;;) {
        HTTPRequest request;
        if (!apiRequest(request, QStringLiteral("GET"), path, nullptr, kApiTimeoutMs, callback))
            return LookupAbort;
        if (request.GetErrorKind() == ErrorCancelled)
            return LookupAbort;
        QString error;
        if (!request.HasFailed() && ParsePostList(request.GetResponseBody(), posts, &error)) {
            // From offset 20, a full page of 20 sets the cursor to "40"; for drafts, to the last
            // post's id. A shorter page clears it.
            if (posts.size() < kListPage)
                cursor.clear();
            else if (state == QStringLiteral("draft"))
                cursor = posts.last().id;
            else
                cursor = QString::number(offset + kListPage);
            return LookupSuccess;
        }
        const int answer = askAbortRetryIgnore(
            failureText + QStringLiteral("\r\n\r\n")
            + (request.HasFailed() ? DescribeV2Failure(request) : error));
        if (answer != LookupRetry)
            return answer;
    }
}

QString V2Account::blogListPath(const QString& group, qint64 before) const
{
    QString path = blogPath(group) + QStringLiteral("/posts?npf=true&limit=%1").arg(kListPage)
        + apiKeyParameter();
    // A value of zero or less lists from the newest post.
    if (before > 0)
        path += QStringLiteral("&before=%1").arg(before);
    return path;
}

void V2Account::ListBlogPostsAhead(const QString& group, qint64 before)
{
    // Any earlier prefetch is dropped. A new one starts only when the token has more than the
    // margin left, because nothing here may ask the user.
    m_ahead.reset();
    // A renewal may need the user, and so may an address that is refused:
    // the call itself does those.
    if (m_tokens.isEmpty() || !m_tokens.expiresAt.isValid()
        || QDateTime::currentDateTimeUtc().secsTo(m_tokens.expiresAt) <= kRenewMarginSecs)
        return;
    const QString pathAndQuery = blogListPath(group, before);
    ServiceTarget target;
    if (!SafeServiceTarget(m_config.apiAddress + pathAndQuery, target))
        return;
    m_ahead = std::make_unique<HTTPRequest>();
    m_ahead->SetHeader("Authorization", "Bearer " + m_tokens.accessToken.toUtf8());
    StartServiceRequest(*m_ahead, target.host, target.port, QStringLiteral("GET"), target.path,
                        kApiTimeoutMs, target.secure);
    // The path is kept so that only a call for the same page takes this reply.
    m_aheadPath = pathAndQuery;
}

std::unique_ptr<HTTPRequest> V2Account::takeAhead(const QString& pathAndQuery,
                                                  IHTTPRequestCallback* callback)
{
    // The prefetch is moved out in every case, so a mismatch discards it. Wait blocks until the
    // reply is complete.
    std::unique_ptr<HTTPRequest> request = std::move(m_ahead);
    if (!request || m_aheadPath != pathAndQuery)
        return nullptr;
    request->Wait(callback);
    // A refused token made nothing happen: asked again with a renewed one.
    if (request->GetErrorCode() == 0 && request->GetStatusCode() == 401)
        return nullptr;
    return request;
}

int V2Account::ListBlogPosts(const QString& group, qint64 before, const QString& failureText,
                             IHTTPRequestCallback* callback, QList<BlogPost>& posts,
                             ServiceLimits& limits, qint64* totalPosts)
{
    posts.clear();
    limits = ServiceLimits();
    if (totalPosts)
        *totalPosts = -1;
    const QString path = blogListPath(group, before);
    // A post without post_url is addressed by the blog listed, as the account knows it.
    QString listHost = PostBlogHost(QJsonObject(), group);
    // Falls back to the host recorded by fetchUserInfo, then to SET_GroupName.
    if (listHost.isEmpty())
        listHost = m_blogHosts.value(group, SET_GroupName);
    for (bool first = true;; first = false) {
        // Only the first round may use the prefetch; a retry always sends anew.
        std::unique_ptr<HTTPRequest> sent = first ? takeAhead(path, callback) : nullptr;
        if (!sent) {
            sent = std::make_unique<HTTPRequest>();
            if (!apiRequest(*sent, QStringLiteral("GET"), path, nullptr, kApiTimeoutMs, callback))
                return BlogListAbort;
        }
        const HTTPRequest& request = *sent;
        // Limits are read even from a failed reply, so the caller always gets what the headers
        // said.
        limits = LimitsOfHeaders(
            [&request](const QString& name) { return request.GetResponseHeader(name); });
        if (request.GetErrorKind() == ErrorCancelled)
            return BlogListAbort;
        // The caller waits for the limit and goes on: nothing to ask.
        if (request.GetErrorCode() == 0 && request.GetStatusCode() == 429) {
            bool ok = false;
            const qint64 retryAfter =
                request.GetResponseHeader(QStringLiteral("Retry-After")).trimmed().toLongLong(&ok);
            // Retry-After stands in as the hour's reset only when neither reset header was given.
            // With Retry-After 300 and no limit headers, hourResetSecs becomes 300 and
            // hourRemaining 0.
            if (ok && retryAfter > 0 && limits.hourResetSecs < 0 && limits.dayResetSecs < 0)
                limits.hourResetSecs = retryAfter;
            if (limits.hourRemaining < 0 && limits.dayRemaining < 0)
                limits.hourRemaining = 0;
            return BlogListLimited;
        }
        QString error;
        if (!request.HasFailed()
            && ParseBlogPostList(request.GetResponseBody(), listHost, posts, &error,
                                 totalPosts))
            return BlogListRead;
        // A look in the background: nobody to ask.
        if (failureText.isEmpty())
            return BlogListIgnore;
        const int answer = askAbortRetryIgnore(
            failureText + QStringLiteral("\r\n\r\n")
            + (request.HasFailed() ? DescribeV2Failure(request) : error));
        // Abort maps to BlogListAbort; any other answer except retry maps to BlogListIgnore.
        if (answer != LookupRetry)
            return answer == LookupAbort ? BlogListAbort : BlogListIgnore;
    }
}

} // namespace ruvia
