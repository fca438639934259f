#include "v2service.h"

#include "demo.h"
#include "formdata.h"
#include "pictures.h"
#include "service.h"

#include <QCryptographicHash>
#include <QImage>
#include <QJsonDocument>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTimeZone>
#include <QUrl>

#include <algorithm>
#include <future>

using namespace Qt::StringLiterals;

namespace standin {

namespace {
// Largest page handleList returns: a missing or unparsable limit falls back to it, and a given one
// is clamped to 1..20.
constexpr int kMaxListCount = 20;
// Seconds an authorization code can be exchanged after handleAuthorize issues it: ten minutes.
constexpr qint64 kCodeLifetime = 600;
// When the service has no data directory, a picture of at least 64 KiB is only probed during the
// request, and its file set is made on a background thread in handleCreate.
constexpr qsizetype kSmallPicture = 64 * 1024;
// Widths offered in media arrays beyond photoSizes(). fileSizes adds a file scaled from the widest
// one for each width it is narrower than, and mediaJson offers the first label's file instead
// where the picture is not wider.
const QList<int> kExtraWidths{640, 540};
const QByteArray kJson = "application/json; charset=utf-8";
// The only scopes handleAuthorize accepts. issueToken adds a refresh token only when
// offline_access is among them.
const QStringList kScopes{u"basic"_s, u"write"_s, u"offline_access"_s};

// Draws each character uniformly from the system generator. bounded(62) matches the 62 letters and
// digits in the table, so the terminating NUL is never picked.
QString randomToken(int length)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString text;
    for (int i = 0; i < length; ++i)
        text += QLatin1Char(letters[QRandomGenerator::system()->bounded(62)]);
    return text;
}

// Marks a numeric id in a reply's JSON until the text is written: the
// number goes in with its exact digits, which QJsonDocument cannot do.
const QString& idMarkerPrefix()
{
    // Drawn once per process and then fixed. The random part makes it unlikely that real text in a
    // reply equals a marker.
    static const QString prefix = u"standin-id-"_s + randomToken(12) + u'-';
    return prefix;
}

// Replaces each quoted marker, quotes included, by the bare digits of its id, so the written JSON
// carries "id":123 rather than a string. An id with no marker in the text leaves the text
// unchanged.
QByteArray withNumericIds(QByteArray json, const QStringList& ids)
{
    for (const QString& id : ids)
        json.replace('"' + (idMarkerPrefix() + id).toUtf8() + '"', id.toUtf8());
    return json;
}

QByteArray compact(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Maps stored states to v2 names: queue becomes queued, a published post marked private becomes
// private, and draft or published pass through unchanged.
QString v2StateOf(const Post& p)
{
    if (p.state == u"queue")
        return u"queued"_s;
    if (p.state == u"published" && p.isPrivate)
        return u"private"_s;
    return p.state;
}

// Writes the moment in UTC as year-month-day hours:minutes:seconds, followed by " GMT".
QString gmtDate(const QDateTime& d)
{
    return d.toUTC().toString(u"yyyy-MM-dd HH:mm:ss"_s) + u" GMT"_s;
}

// Tries ISO 8601 with optional milliseconds first, then the space-separated form. A result without
// a zone is read as UTC, not local time, so a publish_on without an offset means the same moment
// on every machine. Any other text gives an invalid date, which the callers answer with 400.
QDateTime parseIso(const QString& text)
{
    QDateTime d = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!d.isValid())
        d = QDateTime::fromString(text.trimmed(), u"yyyy-MM-dd HH:mm:ss"_s);
    if (d.isValid() && d.timeSpec() == Qt::LocalTime)
        d = QDateTime(d.date(), d.time(), QTimeZone::utc());
    return d;
}

bool loopbackRedirect(const QString& uri)
{
    const QUrl url(uri, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https"))
        return false;
    const QString host = url.host().toLower();
    return host == u"localhost" || host == u"127.0.0.1" || host == u"::1";
}

// The address the client reached the stand-in by, for picture URLs it can fetch.
QString baseOf(const HttpRequest& request, quint16 port)
{
    QByteArray authority;
    // In proxy form the target is an absolute URL, so the authority is what follows "//", cut at
    // the first '/' or '?'.
    if (request.proxyForm) {
        authority = request.target.mid(request.target.indexOf("//") + 2);
        for (char c : {'/', '?'})
            if (authority.contains(c))
                authority.truncate(authority.indexOf(c));
    } else {
        authority = request.header("Host");
    }
    // Drops any user info before the last '@'. With no '@', lastIndexOf gives -1 and mid(0) keeps
    // everything.
    authority = authority.mid(authority.lastIndexOf('@') + 1);
    const bool plain = std::all_of(authority.begin(), authority.end(), [](char c) {
        return QChar::isLetterOrNumber(uchar(c)) || QByteArrayView(".-:[]").contains(c);
    });
    if (authority.isEmpty() || !plain)
        authority = "127.0.0.1:" + QByteArray::number(port);
    return u"http://"_s + QString::fromLatin1(authority);
}

// The size of each file of a post's picture, made the way pictures.cpp and
// demo.cpp make them: a demo file is drawn at its size, a posted one scaled
// down step by step from the one before.
QHash<QString, QSize> fileSizes(const Post& p)
{
    QHash<QString, QSize> sizes;
    const int w = p.width;
    const int h = p.height;
    // Keeps the aspect ratio, rounds the height, and never goes below 1 px. For example, 2000x1500
    // scaled to 500 gives 500x375.
    auto scaled = [](QSize from, int width) {
        return QSize(width, qMax(1, qRound(double(from.height()) * width / from.width())));
    };
    QSize current(w, h);
    // Demo files are each drawn directly at width min(s, w), with the height rounded by integer
    // arithmetic. For w=800 and h=600 at s=500: fw=500 and height (300000+400)/800 = 375.
    if (demoIndexOf(p.id) >= 0) {
        for (int s : {1280, 500, 400, 250, 100}) {
            const int fw = qMin(s, w);
            sizes.insert(QString::number(s), QSize(fw, qMax(1, int((qint64(h) * fw + w / 2) / w))));
        }
    } else {
        // A posted picture wider than 1280 is first brought to 1280 wide. PNG rounds the height
        // while JPEG truncates it: 3000x2001 gives 1280x854 as PNG but 1280x853 as JPEG.
        if (w > 1280)
            current = p.extension == u"png" // only the JPEG reader decodes at a smaller size
                          ? scaled(current, 1280)
                          : QSize(1280, qMax(1, int(qint64(h) * 1280 / w)));
        // The first label sizeLabelsFor gives for this width is always kept, even when its nominal
        // size is larger than the picture.
        const QString whole = sizeLabelsFor(w).first();
        for (int s : {1280, 500, 400, 250, 100}) {
            const QString label = QString::number(s);
            // Any other label whose nominal width exceeds the picture's width gets no file.
            if (s > w && label != whole)
                continue;
            // Each step scales from the previous file rather than from the original, so every
            // height carries the rounding of the step before it.
            if (label != whole && current.width() != s)
                current = scaled(current, s);
            sizes.insert(label, current);
        }
        // For posted pictures, the square and the extra widths start from the 1280 file or the
        // full picture. For demos, current is still the full picture.
        current = w > 1280 ? sizes.value(u"1280"_s) : QSize(w, h);
    }
    // The square's side is the smaller dimension, capped at 75. A 60x40 picture gives a 40x40
    // square.
    const int side = qMin(75, qMin(current.width(), current.height()));
    sizes.insert(u"75sq"_s, QSize(side, side));
    // Extra widths are scaled from the widest file, and only when that file is wider. A widest
    // file of 1280 gives both 640 and 540; one of 600 gives only 540.
    const QSize widest = sizes.value(sizeLabelsFor(w).first());
    for (int extra : kExtraWidths)
        if (widest.width() > extra)
            sizes.insert(QString::number(extra), scaled(widest, extra));
    return sizes;
}

QString blogUrl(const Blog& b)
{
    return b.url.isEmpty() ? u"https://"_s + b.host() + u'/' : b.url;
}
} // namespace

QString blogUuidFor(const QString& name)
{
    // Hashes a fixed prefix plus the lowercased name, so the same name in any case always yields
    // the same uuid. The first 16 bytes in unpadded base64url are 22 characters, which makes 24
    // with the "t:" prefix.
    const QByteArray hash = QCryptographicHash::hash(
        "ruvia-standin blog " + name.toLower().toUtf8(), QCryptographicHash::Sha256);
    return u"t:"_s + QString::fromLatin1(hash.left(16).toBase64(QByteArray::Base64UrlEncoding |
                                                                QByteArray::OmitTrailingEquals));
}

HttpResponse v2ErrorResponse(int status, int code, const QString& title, const QString& detail,
                             bool keepAlive)
{
    // The v2 error envelope: meta with the status and its reason phrase, an empty response array,
    // and one error carrying title, numeric code and detail. countRequest also uses it for 429.
    const QJsonObject o{
        {u"meta"_s,
         QJsonObject{{u"status"_s, status}, {u"msg"_s, QString::fromLatin1(reasonPhrase(status))}}},
        {u"response"_s, QJsonArray()},
        {u"errors"_s,
         QJsonArray{QJsonObject{{u"title"_s, title}, {u"code"_s, code}, {u"detail"_s, detail}}}}};
    return HttpResponse::make(status, kJson, compact(o), keepAlive);
}

bool isExtraWidthLabel(const QString& label)
{
    // True only for a label that parses as an integer listed in kExtraWidths: "640" passes, "1280"
    // and "75sq" do not.
    bool ok = false;
    const int width = label.toInt(&ok);
    return ok && kExtraWidths.contains(width);
}

QByteArray scaledPictureFile(const QByteArray& widest, int width, const QString& extension)
{
    // Returns empty bytes when the data does not decode or is not wider than the width asked, so
    // the caller can tell that no file was made. Otherwise it scales smoothly, keeping the aspect
    // ratio, and encodes in the given extension.
    const QImage image = QImage::fromData(widest);
    if (image.isNull() || image.width() <= width)
        return {};
    return encodePicture(image.scaledToWidth(width, Qt::SmoothTransformation), extension);
}

// The service is the QObject parent, so this object is deleted along with it.
V2Service::V2Service(Service* service) : QObject(service), m_service(service) {}

bool V2Service::handles(const QByteArray& path)
{
    return path.startsWith("/v2/") || path.startsWith("/oauth2/");
}

bool V2Service::isJson(const QByteArray& contentType)
{
    // Ignores parameters after ';' and compares without case, so "Application/JSON; charset=utf-8"
    // counts as JSON.
    const qsizetype semi = contentType.indexOf(';');
    return (semi < 0 ? contentType : contentType.left(semi)).trimmed().toLower() ==
           "application/json";
}

V2Service::Route V2Service::routeOf(const QByteArray& method, const QByteArray& path)
{
    // Sorts a request into one endpoint name. For example, POST /v2/blog/b/posts is create, GET
    // /v2/blog/b/posts/queue is posts with list queue, GET /v2/blog/b/posts/42 is post 42, and
    // anything unmatched stays other, which handle() answers with 404.
    Route r{u"other"_s, {}, {}, {}};
    if (path == "/oauth2/authorize")
        r.endpoint = u"authorize"_s;
    else if (path == "/v2/oauth2/token")
        r.endpoint = u"token"_s;
    else if (path == "/v2/user/info")
        r.endpoint = u"userinfo"_s;
    // The three fixed OAuth paths return at once, as does any path not under /v2/blog/.
    if (r.endpoint != u"other" || !path.startsWith("/v2/blog/"))
        return r;
    // mid(9) strips the nine characters of "/v2/blog/".
    const QList<QByteArray> parts = path.mid(9).split('/');
    // Needs a non-empty blog, then "posts", then at most one more segment. A trailing slash leaves
    // an empty third segment, which matches nothing below and stays other.
    if (parts.size() < 2 || parts.at(0).isEmpty() || parts.at(1) != "posts" || parts.size() > 3)
        return r;
    // The blog identifier may be percent-encoded, for instance when it is a host name.
    r.blog = QString::fromUtf8(QByteArray::fromPercentEncoding(parts.at(0)));
    if (parts.size() == 2) {
        r.endpoint = method == "POST" ? u"create"_s : u"posts"_s;
        return r;
    }
    const QByteArray last = parts.at(2);
    // A POST with a third segment never matches a route.
    if (method == "POST")
        return r;
    if (last == "queue" || last == "draft") {
        r.endpoint = u"posts"_s;
        r.list = QString::fromLatin1(last);
        return r;
    }
    // Only an all-digit segment names a single post; an empty one is refused by the starting
    // value.
    bool digits = !last.isEmpty();
    for (char c : last)
        digits = digits && c >= '0' && c <= '9';
    if (digits) {
        r.endpoint = u"post"_s;
        r.postId = QString::fromLatin1(last);
    }
    return r;
}

QString V2Service::endpointOf(const QByteArray& method, const QByteArray& path)
{
    return routeOf(method, path).endpoint;
}

bool V2Service::addClientSpec(const QString& spec, QString* error)
{
    // Splits at the first colon, so "a:b:c" gives id "a" and secret "b:c". An empty id or an empty
    // secret writes a message to error, which must then point somewhere, and returns false.
    const qsizetype colon = spec.indexOf(u':');
    if (colon <= 0 || colon == spec.size() - 1) {
        *error = u"--client wants id:secret, got "_s + spec;
        return false;
    }
    addClient(spec.left(colon), spec.mid(colon + 1));
    return true;
}

void V2Service::setAutoApprove(bool on, const QString& email)
{
    // An empty email means approve as the first account that exists at the time of the request.
    m_autoApprove = on;
    m_autoApproveAs = email;
}

// ---------------------------------------------------------------- replies

void V2Service::replyJson(HttpConnection* c, int status, const QByteArray& json,
                          const Pacing& pacing, const QList<HttpHeader>& extra)
{
    // The collected rate-limit headers and any extra ones are inserted just before the response's
    // last header, so that header stays last.
    HttpResponse r = HttpResponse::make(status, kJson, json, c->keepAlive());
    for (const HttpHeader& h : m_limitHeaders + extra)
        r.headers.insert(r.headers.size() - 1, h);
    m_service->reply(c, r, pacing);
}

void V2Service::replyOk(HttpConnection* c, int status, const QJsonObject& response,
                        const Pacing& pacing)
{
    // A successful v2 reply: meta with the status and its reason phrase, plus the response object.
    const QJsonObject meta{{u"status"_s, status},
                           {u"msg"_s, QString::fromLatin1(reasonPhrase(status))}};
    replyJson(c, status, compact(QJsonObject{{u"meta"_s, meta}, {u"response"_s, response}}),
              pacing);
}

void V2Service::replyError(HttpConnection* c, int status, int code, const QString& detail,
                           const Pacing& pacing, const QList<HttpHeader>& extra)
{
    // The error title is the status's reason phrase, and the same limit headers as replyJson are
    // added.
    HttpResponse r = v2ErrorResponse(status, code, QString::fromLatin1(reasonPhrase(status)),
                                     detail, c->keepAlive());
    for (const HttpHeader& h : m_limitHeaders + extra)
        r.headers.insert(r.headers.size() - 1, h);
    m_service->reply(c, r, pacing);
}

void V2Service::replyOAuthError(HttpConnection* c, int status, const QString& error,
                                const QString& description, const Pacing& pacing)
{
    // OAuth errors use the bare error and error_description body rather than the v2 envelope, and
    // they are marked not to be stored by caches.
    replyJson(c, status,
              compact(QJsonObject{{u"error"_s, error}, {u"error_description"_s, description}}),
              pacing, {{"Cache-Control", "no-store"}});
}

void V2Service::replyPage(HttpConnection* c, int status, const QByteArray& html,
                          const Pacing& pacing)
{
    m_service->reply(
        c, HttpResponse::make(status, "text/html; charset=utf-8", html, c->keepAlive()), pacing);
}

void V2Service::redirect(HttpConnection* c, const QString& uri,
                         const QList<std::pair<QString, QString>>& params, const Pacing& pacing)
{
    QByteArray location = uri.toUtf8();
    const qsizetype hash = location.indexOf('#');
    if (hash >= 0)
        location.truncate(hash);
    char separator = location.contains('?') ? '&' : '?';
    for (const auto& [name, value] : params) {
        location += separator + name.toUtf8() + '=' + QUrl::toPercentEncoding(value);
        separator = '&';
    }
    // A 302 with an empty body, whose target and no-store directive go in just before the last
    // header.
    HttpResponse r = HttpResponse::make(302, "text/html; charset=utf-8", {}, c->keepAlive());
    r.headers.insert(r.headers.size() - 1, {"Location", location});
    r.headers.insert(r.headers.size() - 1, {"Cache-Control", "no-store"});
    m_service->reply(c, r, pacing);
}

// ---------------------------------------------------------------- OAuth 2

void V2Service::handleAuthorize(HttpConnection* c, const HttpRequest& request, const Form& form,
                                const Pacing& pacing)
{
    // A bad client, response type or redirect URI is reported on a page, because there is not yet
    // an accepted address to send the user back to. From the state check on, every refusal
    // redirects to the redirect URI with OAuth error parameters.
    const QString clientId = form.text("client_id");
    const QString responseType = form.text("response_type");
    const QString redirectUri = form.text("redirect_uri");
    const QString state = form.text("state");
    const QString scope = form.text("scope").simplified();
    if (!m_clients.contains(clientId)) {
        replyPage(c, 400,
                  authorizeErrorPage(u"Unknown application (client_id \"%1\")."_s.arg(clientId)),
                  pacing);
        return;
    }
    if (responseType != u"code") {
        replyPage(
            c, 400,
            authorizeErrorPage(u"response_type must be \"code\", not \"%1\"."_s.arg(responseType)),
            pacing);
        return;
    }
    if (!loopbackRedirect(redirectUri)) {
        replyPage(
            c, 400,
            authorizeErrorPage(u"The redirect_uri \"%1\" is missing or is not an http(s) "
                               "address on localhost, 127.0.0.1 or [::1]."_s.arg(redirectUri)),
            pacing);
        return;
    }
    QList<std::pair<QString, QString>> withState;
    // state is echoed on refusals only when the request sent it, even if it was empty.
    if (form.has("state"))
        withState.append({u"state"_s, state});
    auto refuse = [&](const QString& error, const QString& description) {
        redirect(c, redirectUri,
                 QList<std::pair<QString, QString>>{{u"error"_s, error},
                                                    {u"error_description"_s, description}} +
                     withState,
                 pacing);
    };
    // state is required here even though OAuth 2 leaves it optional; a missing one is refused by
    // redirect.
    if (state.isEmpty()) {
        refuse(u"invalid_request"_s, u"state is required"_s);
        return;
    }
    if (scope.isEmpty()) {
        refuse(u"invalid_request"_s, u"scope is required"_s);
        return;
    }
    // simplified() has already collapsed the whitespace, so splitting on single spaces gives no
    // empty entries. One unknown scope refuses the whole request.
    for (const QString& s : scope.split(u' '))
        if (!kScopes.contains(s)) {
            refuse(u"invalid_scope"_s, u"unknown scope: "_s + s);
            return;
        }

    QString account;
    // A POST is the answer from the consent page. deny redirects with access_denied; allow needs a
    // known account, and any other answer shows the error page.
    if (request.method == "POST") {
        const QString decision = form.text("decision");
        if (decision == u"deny") {
            refuse(u"access_denied"_s, u"The user denied access"_s);
            return;
        }
        const Account* a = m_service->findAccount(form.text("account"));
        if (decision != u"allow" || !a) {
            replyPage(c, 400, authorizeErrorPage(u"Choose an account, then Allow or Deny."_s),
                      pacing);
            return;
        }
        account = a->email;
    } else if (m_autoApprove) {
        const Account* a =
            m_autoApproveAs.isEmpty()
                ? (m_service->m_accounts.isEmpty() ? nullptr : &m_service->m_accounts.first())
                : m_service->findAccount(m_autoApproveAs);
        if (!a) {
            replyPage(c, 400, authorizeErrorPage(u"There is no account to approve as."_s), pacing);
            return;
        }
        account = a->email;
    } else {
        // Otherwise it shows the consent page with every account, carrying the checked parameters
        // as hidden fields so that its POST comes back through the same checks.
        QStringList accounts;
        for (const Account& a : m_service->m_accounts)
            accounts.append(a.email);
        const QList<std::pair<QString, QString>> hidden{{u"client_id"_s, clientId},
                                                        {u"response_type"_s, responseType},
                                                        {u"scope"_s, scope},
                                                        {u"state"_s, state},
                                                        {u"redirect_uri"_s, redirectUri}};
        replyPage(c, 200, authorizePage(hidden, accounts, clientId), pacing);
        return;
    }
    // A 32-character code bound to client, account, scope and redirect URI, which handleToken
    // checks and removes on its first use.
    const QString code = randomToken(32);
    m_codes.insert(code, Code{clientId, account, scope, redirectUri,
                              QDateTime::currentDateTimeUtc().addSecs(kCodeLifetime)});
    redirect(c, redirectUri, {{u"code"_s, code}, {u"state"_s, state}}, pacing);
}

bool V2Service::loadTokens(QString* error)
{
    // A missing data directory or file is not an error. A file that cannot be opened, or whose
    // JSON is not an array, fails with a message in error. Entries without an access token are
    // skipped, and dates are read back from ISO text.
    QFile file(m_service->m_dataDir + u"/tokens.json"_s);
    if (m_service->m_dataDir.isEmpty() || !file.exists())
        return true;
    QJsonParseError parseError;
    const QJsonDocument doc =
        file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll(), &parseError)
                                       : QJsonDocument();
    // When opening failed, parseError was never filled in, so the message says "cannot read"
    // instead.
    if (!doc.isArray()) {
        *error = file.fileName() + u": "_s
            + (file.isOpen() ? parseError.errorString() : u"cannot read"_s);
        return false;
    }
    for (const QJsonValue& v : doc.array()) {
        const QJsonObject o = v.toObject();
        Token t;
        t.access = o.value(u"access"_s).toString();
        t.refresh = o.value(u"refresh"_s).toString();
        t.clientId = o.value(u"clientId"_s).toString();
        t.account = o.value(u"account"_s).toString();
        t.scope = o.value(u"scope"_s).toString();
        t.expires = QDateTime::fromString(o.value(u"expires"_s).toString(), Qt::ISODate);
        t.refreshExpires =
            QDateTime::fromString(o.value(u"refreshExpires"_s).toString(), Qt::ISODate);
        t.revoked = o.value(u"revoked"_s).toBool();
        t.refreshUsed = o.value(u"refreshUsed"_s).toBool();
        if (!t.access.isEmpty())
            m_tokens.append(t);
    }
    return true;
}

void V2Service::saveTokens() const
{
    // Does nothing without a data directory, so tokens then last only as long as the process.
    if (m_service->m_dataDir.isEmpty())
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QJsonArray all;
    for (const Token& t : m_tokens) {
        // A token nothing can use any more need not come back.
        const bool accessGood = !t.revoked && t.expires > now;
        // A refresh token also counts as usable only while it is unrevoked, unused and unexpired,
        // so the same rules as in handleToken decide what is kept.
        const bool refreshGood = !t.refresh.isEmpty() && !t.revoked && !t.refreshUsed
            && t.refreshExpires > now;
        if (!accessGood && !refreshGood)
            continue;
        all.append(QJsonObject{{u"access"_s, t.access},
                               {u"refresh"_s, t.refresh},
                               {u"clientId"_s, t.clientId},
                               {u"account"_s, t.account},
                               {u"scope"_s, t.scope},
                               {u"expires"_s, t.expires.toString(Qt::ISODate)},
                               {u"refreshExpires"_s, t.refreshExpires.toString(Qt::ISODate)},
                               {u"revoked"_s, t.revoked},
                               {u"refreshUsed"_s, t.refreshUsed}});
    }
    // QSaveFile writes to a temporary file and replaces tokens.json only on commit, so a failed
    // write leaves the previous file in place.
    QSaveFile file(m_service->m_dataDir + u"/tokens.json"_s);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(all).toJson());
        file.commit();
    }
}

V2Service::Token V2Service::issueToken(const QString& clientId, const QString& account,
                                       const QString& scope)
{
    // Issues a 48-character access token that lasts m_tokenLifetime seconds, plus a refresh token
    // only when offline_access was granted. refreshExpires is set either way. The token is
    // appended to m_tokens but not saved; handleToken calls saveTokens afterwards.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    Token t;
    t.access = randomToken(48);
    if (scope.split(u' ').contains(u"offline_access"_s))
        t.refresh = randomToken(48);
    t.clientId = clientId;
    t.account = account;
    t.scope = scope;
    t.expires = now.addSecs(m_tokenLifetime);
    t.refreshExpires = now.addSecs(m_refreshLifetime);
    m_tokens.append(t);
    return t;
}

void V2Service::handleToken(HttpConnection* c, const HttpRequest& request, const Form& form,
                            const Pacing& pacing)
{
    // Checks run in a fixed order: method, grant type, the grant's own parameter, client
    // credentials, then the code or refresh token. Each failure answers with the OAuth error its
    // step names.
    if (request.method != "POST") {
        replyOAuthError(c, 400, u"invalid_request"_s, u"the token endpoint takes POST"_s, pacing);
        return;
    }
    const QString grant = form.text("grant_type");
    const bool byCode = grant == u"authorization_code";
    if (grant.isEmpty()) {
        replyOAuthError(c, 400, u"invalid_request"_s, u"grant_type is required"_s, pacing);
        return;
    }
    if (!byCode && grant != u"refresh_token") {
        replyOAuthError(c, 400, u"unsupported_grant_type"_s,
                        u"grant_type %1 is not supported"_s.arg(grant), pacing);
        return;
    }
    QString clientId = form.text("client_id");
    QString secret = form.text("client_secret");
    const QByteArray authorization = request.header("Authorization");
    // HTTP Basic is read only when the form has no client_id. Both halves are percent-decoded
    // before they are compared.
    if (clientId.isEmpty() && authorization.toLower().startsWith("basic ")) {
        const QByteArray pair = QByteArray::fromBase64(authorization.mid(6).trimmed());
        const qsizetype colon = pair.indexOf(':');
        clientId = QString::fromUtf8(QByteArray::fromPercentEncoding(pair.left(colon)));
        secret = QString::fromUtf8(QByteArray::fromPercentEncoding(pair.mid(colon + 1)));
    }
    // The grant's own parameter is checked before the client is authenticated, so a missing code
    // is invalid_request even when it comes from an unknown client.
    const QByteArray needed[] = {byCode ? "code" : "refresh_token"};
    for (const QByteArray& name : needed)
        if (form.text(name).isEmpty()) {
            replyOAuthError(c, 400, u"invalid_request"_s,
                            QString::fromLatin1(name) + u" is required"_s, pacing);
            return;
        }
    if (clientId.isEmpty() || secret.isEmpty()) {
        replyOAuthError(c, 400, u"invalid_request"_s, u"client_id and client_secret are required"_s,
                        pacing);
        return;
    }
    // An unknown client and a wrong secret get the same 401 invalid_client.
    if (!m_clients.contains(clientId) || m_clients.value(clientId) != secret) {
        replyOAuthError(c, 401, u"invalid_client"_s, u"Client authentication failed"_s, pacing);
        return;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    Token issued;
    if (byCode) {
        // A code is spent by the first exchange that names it, good or bad.
        const auto code = m_codes.constFind(form.text("code"));
        if (code == m_codes.constEnd()) {
            replyOAuthError(c, 401, u"invalid_grant"_s,
                            u"The authorization code is unknown or was already used"_s, pacing);
            return;
        }
        // The code is copied before erase() because erasing invalidates the iterator. Every check
        // below runs on the copy, after the code is already gone.
        const Code grantCode = code.value();
        m_codes.erase(code);
        if (grantCode.expires < now) {
            replyOAuthError(c, 401, u"invalid_grant"_s, u"The authorization code has expired"_s,
                            pacing);
            return;
        }
        if (grantCode.clientId != clientId) {
            replyOAuthError(c, 401, u"invalid_grant"_s,
                            u"The authorization code was issued to another client"_s, pacing);
            return;
        }
        // redirect_uri must equal exactly the one given at authorize; an absent one compares as
        // empty and fails.
        if (form.text("redirect_uri") != grantCode.redirectUri) {
            replyOAuthError(c, 401, u"invalid_grant"_s,
                            u"The redirect URI provided is missing or does not match"_s, pacing);
            return;
        }
        issued = issueToken(clientId, grantCode.account, grantCode.scope);
    } else {
        const QString refresh = form.text("refresh_token");
        Token* old = nullptr;
        // The loop keeps the last token whose refresh matches. form.text("refresh_token") was
        // required to be non-empty, so tokens without a refresh token never match.
        for (Token& t : m_tokens)
            if (t.refresh == refresh)
                old = &t;
        QString problem;
        if (!old || old->revoked || old->refreshUsed)
            problem = u"The refresh token is unknown, revoked or was already used"_s;
        else if (old->refreshExpires < now)
            problem = u"The refresh token has expired"_s;
        else if (old->clientId != clientId)
            problem = u"The refresh token was issued to another client"_s;
        if (!problem.isEmpty()) {
            replyOAuthError(c, 401, u"invalid_grant"_s, problem, pacing);
            return;
        }
        // The old refresh token becomes single-use, while its access token stays valid until it
        // expires. Account and scope are copied out first because issueToken appends to m_tokens,
        // which may reallocate the list and leave old pointing at freed memory.
        old->refreshUsed = true;
        const QString account = old->account;
        const QString scope = old->scope;
        issued = issueToken(clientId, account, scope);
    }
    // The new token and the used marker are written before the client sees the reply.
    saveTokens();
    // expires_in is in seconds. No ID token is issued, so id_token is false.
    QJsonObject o{{u"access_token"_s, issued.access},
                  {u"expires_in"_s, m_tokenLifetime},
                  {u"token_type"_s, u"bearer"_s},
                  {u"scope"_s, issued.scope},
                  {u"id_token"_s, false}};
    if (!issued.refresh.isEmpty())
        o.insert(u"refresh_token"_s, issued.refresh);
    replyJson(c, 200, compact(o), pacing, {{"Cache-Control", "no-store"}});
}

const V2Service::Token* V2Service::authorize(HttpConnection* c, const HttpRequest& request,
                                             const Pacing& pacing)
{
    // The Bearer scheme is matched without case. The last token with an equal access string is
    // taken, and revocation, expiry and a deleted account are checked in that order.
    const QByteArray header = request.header("Authorization").trimmed();
    const QString given = header.toLower().startsWith("bearer ")
                              ? QString::fromLatin1(header.mid(7).trimmed())
                              : QString();
    const Token* found = nullptr;
    for (const Token& t : m_tokens)
        if (!given.isEmpty() && t.access == given)
            found = &t;
    QString problem;
    if (given.isEmpty())
        problem = u"No access token was given"_s;
    else if (!found || found->revoked)
        problem = u"The access token is not valid"_s;
    else if (found->expires <= QDateTime::currentDateTimeUtc())
        problem = u"The access token has expired"_s;
    else if (!m_service->findAccount(found->account))
        problem = u"The account of this access token is gone"_s;
    // The returned pointer points into m_tokens. On failure, a 401 with a WWW-Authenticate header
    // has already been sent and nullptr tells the caller only to return.
    if (problem.isEmpty())
        return found;
    replyError(c, 401, 0, problem, pacing,
               {{"WWW-Authenticate", "Bearer error=\"invalid_token\""}});
    return nullptr;
}

// ---------------------------------------------------------------- API

const Blog* V2Service::findBlog(const QString& identifier, const Account** owner) const
{
    // Matches the uuid exactly, or the name, the host or the name plus ".tumblr.com" without case,
    // walking accounts and their blogs in order. The first match wins, and owner is written only
    // when a blog is found.
    const QString id = identifier.trimmed();
    for (const Account& a : m_service->m_accounts)
        for (const Blog& b : a.blogs)
            if (b.uuid == id || b.name.compare(id, Qt::CaseInsensitive) == 0 ||
                b.host().compare(id, Qt::CaseInsensitive) == 0 ||
                (b.name + u".tumblr.com"_s).compare(id, Qt::CaseInsensitive) == 0) {
                *owner = &a;
                return &b;
            }
    return nullptr;
}

void V2Service::handle(HttpConnection* c, const HttpRequest& request, const Form& query,
                       const Form& body, const QString& formError, const Pacing& pacing)
{
    // countRequest only appends, so the headers left from the previous request are dropped here
    // before anything can reply.
    m_limitHeaders.clear();
    const Route route = routeOf(request.method, request.path);
    Form form = query;
    form.append(body);
    if (route.endpoint == u"authorize") {
        // A body that failed to parse is reported in each endpoint's own style: a page for
        // authorize, an OAuth error for token.
        if (!formError.isEmpty())
            replyPage(c, 400, authorizeErrorPage(formError), pacing);
        else
            handleAuthorize(c, request, form, pacing);
        return;
    }
    if (route.endpoint == u"token") {
        if (!formError.isEmpty())
            replyOAuthError(c, 400, u"invalid_request"_s, formError, pacing);
        else
            handleToken(c, request, form, pacing);
        return;
    }
    if (route.endpoint == u"other") {
        replyError(c, 404, 0, u"No such route"_s, pacing);
        return;
    }
    // The token is checked before the request is counted, so requests with bad tokens do not use
    // up the limits.
    const Token* found = authorize(c, request, pacing);
    if (!found)
        return;
    // Copied so that the rest of the handling does not rely on a pointer into m_tokens.
    const Token token = *found;
    if (!countRequest(c, pacing))
        return;
    // authorize() has already refused tokens whose account is gone, so account is not null here.
    const Account* account = m_service->findAccount(token.account);
    if (route.endpoint == u"userinfo") {
        handleUserInfo(c, *account, pacing);
        return;
    }
    const Account* owner = nullptr;
    const Blog* blog = findBlog(route.blog, &owner);
    if (!blog) {
        replyError(c, 404, 0, u"No blog \"%1\""_s.arg(route.blog), pacing);
        return;
    }
    // Ownership is decided by pointer identity with the account that findBlog reports.
    const bool mine = owner == account;
    // Creating needs the caller's own blog, a write scope and a body that parsed, checked in that
    // order. Form errors use v2 code 8001.
    if (route.endpoint == u"create") {
        if (!mine)
            replyError(c, 403, 0, u"You cannot post to this blog"_s, pacing);
        else if (!token.scope.split(u' ').contains(u"write"_s))
            replyError(c, 403, 0, u"This access token has no write scope"_s, pacing);
        else if (!formError.isEmpty())
            replyError(c, 400, 8001, formError, pacing);
        else
            handleCreate(c, *account, *blog, body, pacing);
        return;
    }
    // Single posts and queue or draft lists of other people's blogs get 404 rather than 403, so
    // the reply does not show whether they exist. Only the published list is open to others.
    if (!mine && (route.endpoint == u"post" || !route.list.isEmpty())) {
        replyError(c, 404, 0, u"Not found"_s, pacing);
        return;
    }
    if (route.endpoint == u"post")
        handleRead(c, request, *blog, route.postId, pacing);
    else
        handleList(c, request, *blog, mine, route.list, query, pacing);
}

void V2Service::setRequestLimits(int perHour, int perDay)
{
    // Negative limits become 0, and 0 switches that limit off.
    m_hourLimit = qMax(0, perHour);
    m_dayLimit = qMax(0, perDay);
}

bool V2Service::countRequest(HttpConnection* c, const Pacing& pacing)
{
    // The hour window starts at the first counted request after a reset and lasts 3600 seconds.
    // The day is the UTC calendar date. A refused request does not count, so with a limit of 2 per
    // hour the third call within the hour gets 429 with Remaining 0.
    if (m_hourLimit <= 0 && m_dayLimit <= 0)
        return true;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (!m_hourStart.isValid() || m_hourStart.secsTo(now) >= 3600) {
        m_hourStart = now;
        m_hourCount = 0;
    }
    if (m_countDay != now.date()) {
        m_countDay = now.date();
        m_dayCount = 0;
    }
    const bool over = (m_hourLimit > 0 && m_hourCount >= m_hourLimit) ||
                      (m_dayLimit > 0 && m_dayCount >= m_dayLimit);
    if (!over) {
        ++m_hourCount;
        ++m_dayCount;
    }
    // The service's day is a calendar day on its clock: it starts again at midnight.
    const qint64 dayReset = now.secsTo(QDateTime(now.date().addDays(1), QTime(0, 0), QTimeZone::utc()));
    // Seconds left in the current hour window, never less than 1.
    const qint64 hourReset = qMax<qint64>(1, 3600 - m_hourStart.secsTo(now));
    auto add = [this](const char* which, int limit, int count, qint64 reset) {
        const QByteArray name = QByteArray("X-Ratelimit-") + which;
        m_limitHeaders.append({name + "-Limit", QByteArray::number(limit)});
        m_limitHeaders.append({name + "-Remaining", QByteArray::number(qMax(0, limit - count))});
        m_limitHeaders.append({name + "-Reset", QByteArray::number(reset)});
    };
    // Day headers are collected before hour headers, and each set has Limit, Remaining and Reset.
    if (m_dayLimit > 0)
        add("Perday", m_dayLimit, m_dayCount, dayReset);
    if (m_hourLimit > 0)
        add("Perhour", m_hourLimit, m_hourCount, hourReset);
    if (!over)
        return true;
    HttpResponse r = v2ErrorResponse(429, 0, u"Limit Exceeded"_s, u"Limit Exceeded"_s,
                                     c->keepAlive());
    for (const HttpHeader& h : m_limitHeaders)
        r.headers.insert(r.headers.size() - 1, h);
    m_service->reply(c, r, pacing);
    return false;
}

const QList<V2Service::Listed>& V2Service::listedPosts(const QString& blog)
{
    // Each cache entry holds a blog's published posts, newest first, as indexes into m_posts. Any
    // change of m_postsVersion drops every entry, since the indexes may no longer point at the
    // same posts.
    if (m_listedVersion != m_service->m_postsVersion) {
        m_listed.clear();
        m_listedTotals.clear();
        m_listedVersion = m_service->m_postsVersion;
    }
    // Keys are lowercased, so blog names that differ only in case share one entry.
    const QString key = blog.toLower();
    auto it = m_listed.find(key);
    if (it != m_listed.end())
        return it.value();
    QList<Listed> listed;
    const QList<Post>& posts = m_service->m_posts;
    for (int i = 0; i < posts.size(); ++i)
        if (posts.at(i).blog.compare(blog, Qt::CaseInsensitive) == 0 &&
            posts.at(i).state == u"published")
            listed.append({posts.at(i).date.toSecsSinceEpoch(), posts.at(i).id.toLongLong(), i});
    // Equal times fall back to the larger id first, which gives pages a fixed order. Two posts in
    // the same second with ids 11 and 13 list 13 first.
    std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
        return a.time != b.time ? a.time > b.time : a.id > b.id;
    });
    // The second total leaves out private posts; it is what readers other than the owner see.
    qsizetype open = 0;
    for (const Listed& l : listed)
        open += posts.at(l.index).isPrivate ? 0 : 1;
    m_listedTotals.insert(key, {listed.size(), open});
    // Returns a reference into m_listed, which stays valid until the next version change clears
    // the map.
    return m_listed.insert(key, listed).value();
}

std::pair<qsizetype, qsizetype> V2Service::listedTotals(const QString& blog)
{
    // Called for its side effect of filling m_listedTotals for this blog.
    listedPosts(blog);
    return m_listedTotals.value(blog.toLower());
}

void V2Service::handleUserInfo(HttpConnection* c, const Account& account, const Pacing& pacing)
{
    // The user's name is the primary blog's name, else the first blog's name, else the part of the
    // account email before '@'. Each blog is listed with fixed follower and admin values.
    QJsonArray blogs;
    QString primary;
    for (const Blog& b : account.blogs) {
        if (b.primary)
            primary = b.name;
        blogs.append(QJsonObject{{u"name"_s, b.name},
                                 {u"title"_s, b.title},
                                 {u"url"_s, blogUrl(b)},
                                 {u"uuid"_s, b.uuid},
                                 {u"primary"_s, b.primary},
                                 {u"type"_s, b.isPrivate ? u"private"_s : u"public"_s},
                                 {u"followers"_s, 0},
                                 {u"tweet"_s, u"N"_s},
                                 {u"admin"_s, true}});
    }
    if (primary.isEmpty())
        primary = account.blogs.isEmpty() ? account.email.section(u'@', 0, 0)
                                          : account.blogs.first().name;
    const QJsonObject user{{u"name"_s, primary},
                           {u"likes"_s, 0},
                           {u"following"_s, 0},
                           {u"default_post_format"_s, u"html"_s},
                           {u"blogs"_s, blogs}};
    replyOk(c, 200, QJsonObject{{u"user"_s, user}}, pacing);
}

QString V2Service::newPostId()
{
    // The first call starts at kFirstV2PostId plus an even offset below 2000, then moves past
    // every existing id by taking that id with its low bit set. Each new id then adds an even step
    // of 2 to 40, so ids only grow. If the largest existing id is 1000, the next ones lie between
    // 1003 and 1041.
    if (m_lastId == 0) {
        m_lastId = kFirstV2PostId + 2 * QRandomGenerator::global()->bounded(1000);
        for (const Post& p : m_service->m_posts) {
            const qint64 id = p.id.toLongLong();
            if (id >= m_lastId)
                m_lastId = id | 1;
        }
    }
    m_lastId += 2 * (1 + QRandomGenerator::global()->bounded(20));
    return QString::number(m_lastId);
}

void V2Service::handleCreate(HttpConnection* c, const Account& account, const Blog& blog,
                             const Form& body, const Pacing& pacing)
{
    // Form and NPF errors answer 400 with v2 code 8001; unsupported pictures use 8005.
    auto bad = [&](const QString& detail) { replyError(c, 400, 8001, detail, pacing); };
    // In a multipart body, the part named json must come first.
    if (body.kind() == Form::Kind::Multipart &&
        (body.fields().isEmpty() || body.fields().first().name != "json")) {
        bad(u"The first part of the form must be named json"_s);
        return;
    }
    if (!body.has("json")) {
        bad(u"No parameters: send a json part or an application/json body"_s);
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body.value("json"), &parseError);
    if (!doc.isObject()) {
        bad(u"Bad NPF JSON: "_s + (parseError.error != QJsonParseError::NoError
                                       ? parseError.errorString()
                                       : u"not an object"_s));
        return;
    }
    const QJsonObject params = doc.object();
    if (!params.value(u"content"_s).isArray()) {
        bad(u"Bad NPF JSON: content must be an array of blocks"_s);
        return;
    }
    QStringList lines;
    QList<QJsonObject> images;
    // Text blocks become caption lines and image blocks are collected. Blocks of any other type
    // are accepted and ignored.
    for (const QJsonValue& v : params.value(u"content"_s).toArray()) {
        const QJsonObject block = v.toObject();
        const QString type = block.value(u"type"_s).toString();
        if (type.isEmpty()) {
            bad(u"Bad NPF JSON: a block has no type"_s);
            return;
        }
        if (type == u"text")
            lines.append(block.value(u"text"_s).toString());
        else if (type == u"image")
            images.append(block);
    }
    if (images.isEmpty()) {
        bad(u"Bad NPF JSON: a photo post needs an image block"_s);
        return;
    }

    // The state defaults to published. private is stored as a published post with isPrivate set.
    const QString state = params.value(u"state"_s).toString(u"published"_s);
    if (!QStringList{u"published"_s, u"queue"_s, u"draft"_s, u"private"_s}.contains(state)) {
        replyError(c, 400, 0, u"Unknown state - "_s + state, pacing);
        return;
    }
    // publish_on is read only for queued posts and must parse when given.
    const QString publishOn =
        state == u"queue" ? params.value(u"publish_on"_s).toString().trimmed() : QString();
    if (!publishOn.isEmpty() && !parseIso(publishOn).isValid()) {
        replyError(c, 400, 0, u"Invalid publish_on: "_s + publishOn, pacing);
        return;
    }
    QDateTime date = QDateTime::currentDateTimeUtc();
    const QString dateText = params.value(u"date"_s).toString().trimmed();
    if (!dateText.isEmpty()) {
        date = parseIso(dateText);
        if (!date.isValid()) {
            replyError(c, 400, 0, u"Invalid date: "_s + dateText, pacing);
            return;
        }
    }

    // Every image must be good; the first is the post's picture.
    QByteArray data;
    // fileName and identifier describe the first image, whose bytes go into data.
    QString fileName;
    QString identifier;
    for (const QJsonObject& image : images) {
        const QJsonValue media = image.value(u"media"_s);
        // When media is an array, only its first entry is used.
        const QJsonObject m =
            media.isArray() ? media.toArray().first().toObject() : media.toObject();
        QByteArray bytes;
        QString name;
        const QString id = m.value(u"identifier"_s).toString();
        // An identifier names a multipart part other than json; its bytes and filename are used.
        if (!id.isEmpty()) {
            const FormField* part = nullptr;
            for (const FormField& f : body.fields())
                if (f.name != "json" && QString::fromUtf8(f.name) == id) {
                    part = &f;
                    break;
                }
            if (!part) {
                bad(u"No file part for the media identifier \"%1\""_s.arg(id));
                return;
            }
            bytes = part->value;
            name = QString::fromUtf8(part->filename);
        } else if (m.contains(u"url"_s)) {
            const QUrl url(m.value(u"url"_s).toString());
            const QString host = url.host().toLower();
            const bool own =
                host.endsWith(u"media.tumblr.com"_s) ||
                ((host == u"127.0.0.1" || host == u"localhost") && url.port() == m_service->m_port);
            if (own && url.path().startsWith(u"/tumblr_"_s)) {
                m_service->settle(true);
                bytes = m_service->pictureBytes(url.path().mid(1));
            }
            if (bytes.isEmpty()) {
                bad(u"The stand-in fetches no media from %1"_s.arg(url.toString()));
                return;
            }
        } else {
            bad(u"Bad NPF JSON: an image block's media has no identifier or url"_s);
            return;
        }
        // Each image must pass takenType and probePicture, even though only the first one is
        // stored.
        if (!takenType(bytes) || !probePicture(bytes).ok) {
            replyError(c, 400, 8005, u"Sorry, we don't support this media format yet"_s, pacing);
            return;
        }
        if (data.isNull()) {
            data = bytes;
            fileName = name;
            identifier = id;
        }
    }
    // later only happens without a data directory and for large pictures: the request then just
    // probes the picture and leaves the file set to a background task.
    const bool later = m_service->m_dataDir.isEmpty() && data.size() >= kSmallPicture;
    const PictureSet set = later ? probePicture(data) : makePictureSet(data);
    if (!set.ok) {
        replyError(c, 400, 8005, u"Sorry, we don't support this media format yet"_s, pacing);
        return;
    }

    Post p;
    p.id = newPostId();
    p.blog = blog.name;
    p.owner = account.email;
    p.state = state == u"private" ? u"published"_s : state;
    p.isPrivate = state == u"private";
    p.caption = lines.join(u'\n');
    const QJsonObject attribution = images.first().value(u"attribution"_s).toObject();
    p.linkUrl = attribution.value(u"url"_s).toString();
    const QJsonValue tags = params.value(u"tags"_s);
    const QStringList tagList =
        tags.isArray() ? tags.toVariant().toStringList() : tags.toString().split(u',');
    for (const QString& t : tagList)
        if (!t.trimmed().isEmpty())
            p.tags.append(t.trimmed());
    const QString slug = params.value(u"slug"_s).toString();
    p.slug = makeSlug(slug.trimmed().isEmpty() ? p.caption : slug);
    p.format = u"npf"_s;
    p.date = date;
    p.publishOn = publishOn;
    p.width = set.width;
    p.height = set.height;
    p.originalFileName = fileName;
    p.key = randomToken(16).toLower();
    p.extension = set.extension;
    p.media = 20 + QRandomGenerator::global()->bounded(10);
    p.sizeLabels = set.sizeLabels;
    p.reblogKey = randomToken(8);
    // Carries what the service still has to finish for a post made later: its picture set and
    // possibly its hash.
    Service::PendingPost pending{p.id, {}, {}};
    // A hash the service already holds for this request's media identifier is used when valid.
    // Otherwise it is computed now, or deferred through hashLater for later posts.
    const Service::Hash known = m_service->m_requestHashes.value(identifier.toUtf8());
    if (!later)
        p.dataSha256 = QString::fromLatin1(
            known.valid() ? known.get()
                          : QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
    else
        pending.dataHash = known.valid() ? known : Service::hashLater(data);
    // The lambda captures data by value, so the thread has its own copy. The future is shared so
    // the service can wait on it from elsewhere.
    if (later)
        pending.pictures =
            std::async(std::launch::async, [data] { return makePictureSet(data); }).share();
    else
        m_service->storeFiles(p, set);
    // The post is appended and announced before the log entry and the pending work are recorded,
    // and everything is saved last.
    m_service->m_posts.append(p);
    m_service->postsChanged();
    if (QJsonObject* entry = m_service->logEntry(c->logSeq))
        entry->insert(u"postId"_s, p.id);
    if (later) {
        m_service->m_pendingPosts.append(pending);
        m_service->settle(false);
    }
    m_service->savePosts();

    // display_text follows the v2 state; a queued post with publish_on names its schedule.
    const QString v2State = v2StateOf(p);
    QString display = u"Posted to %1."_s.arg(blog.name);
    if (v2State == u"queued")
        display = publishOn.isEmpty() ? u"Added to the queue of %1."_s.arg(blog.name)
                                      : u"Scheduled on %1 for %2."_s.arg(blog.name, publishOn);
    else if (v2State == u"draft")
        display = u"Saved as a draft on %1."_s.arg(blog.name);
    else if (v2State == u"private")
        display = u"Posted privately to %1."_s.arg(blog.name);
    replyOk(c, 201,
            QJsonObject{{u"id"_s, p.id}, {u"state"_s, v2State}, {u"display_text"_s, display}},
            pacing);
}

QJsonArray V2Service::mediaJson(const Post& p, const QString& base) const
{
    // Returns an empty array when the post's labels do not line up one to one with photoSizes, or
    // when its size is unknown.
    QJsonArray media;
    if (p.sizeLabels.size() != photoSizes().size() || p.width <= 0 || p.height <= 0)
        return media;
    QList<std::pair<int, QString>> offers; // width offered, label of its file
    for (qsizetype i = 0; i < photoSizes().size(); ++i)
        offers.append({photoSizes().at(i), p.sizeLabels.at(i)});
    // Each extra width points at its own file when the picture, capped at 1280, is wider than it;
    // otherwise it points at the first label's file.
    for (int extra : kExtraWidths)
        offers.append(
            {extra, qMin(p.width, 1280) > extra ? QString::number(extra) : p.sizeLabels.first()});
    // Widest offer first. The stable sort keeps offers of equal width in the order they were
    // added.
    std::stable_sort(offers.begin(), offers.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    const QString type = p.extension == u"png" ? u"image/png"_s : u"image/jpeg"_s;
    const QHash<QString, QSize> sizes = fileSizes(p);
    for (const auto& [offered, label] : offers) {
        // The reported width and height are those of the actual file from fileSizes, which can
        // differ from the width offered.
        const int w = sizes.value(label).width();
        const int h = sizes.value(label).height();
        QJsonObject m{{u"url"_s, base + u'/' + p.fileName(label)},
                      {u"type"_s, type},
                      {u"width"_s, w},
                      {u"height"_s, h}};
        // Only the first entry can carry has_original_dimensions, and only when its file matches
        // the original exactly, so pictures wider than 1280 never get it.
        if (media.isEmpty() && w == p.width && h == p.height)
            m.insert(u"has_original_dimensions"_s, true);
        media.append(m);
    }
    return media;
}

QJsonObject V2Service::postJson(const Post& p, const Blog& blog, const QString& base,
                                const QString& idMarker) const
{
    QJsonArray content;
    // HTML captions lose their tags, and each non-blank line becomes one text block.
    const QString caption = p.format == u"html" ? stripTags(p.caption) : p.caption;
    for (const QString& line : caption.split(u'\n'))
        if (!line.trimmed().isEmpty())
            content.append(QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, line}});
    QJsonArray layout;
    // Video posts get one video block with a fixed 1280x720 mp4 address; text posts get no media
    // block; any other kind repeats the same image block.
    if (p.kind == u"video") {
        const QJsonObject media{{u"url"_s, base + u"/tumblr_"_s + p.key + u"_720.mp4"_s},
                                {u"type"_s, u"video/mp4"_s},
                                {u"width"_s, 1280},
                                {u"height"_s, 720}};
        content.append(QJsonObject{{u"type"_s, u"video"_s},
                                   {u"provider"_s, u"tumblr"_s},
                                   {u"url"_s, media.value(u"url"_s)},
                                   {u"media"_s, media}});
    } else if (p.kind != u"text") {
        QJsonObject image{{u"type"_s, u"image"_s}, {u"media"_s, mediaJson(p, base)}};
        if (!p.linkUrl.isEmpty())
            image.insert(u"attribution"_s,
                         QJsonObject{{u"type"_s, u"link"_s}, {u"url"_s, p.linkUrl}});
        QJsonArray blocks;
        for (int i = 0; i < qMax(1, p.pictures); ++i) {
            // blocks records the content indexes of the images, which follow the text blocks. Two
            // caption lines and three pictures give blocks [2, 3, 4].
            blocks.append(int(content.size()));
            content.append(image);
        }
        if (p.pictures > 1)
            layout.append(QJsonObject{{u"type"_s, u"rows"_s},
                                      {u"display"_s, QJsonArray{QJsonObject{{u"blocks"_s, blocks}}}}});
    }
    QString url = u"https://"_s + blog.host() + u"/post/"_s + p.id;
    if (!p.slug.isEmpty())
        url += u'/' + p.slug;
    const QString state = v2StateOf(p);
    QJsonObject o{{u"object_type"_s, u"post"_s},
                  {u"type"_s, u"blocks"_s},
                  {u"id"_s, idMarker.isEmpty() ? p.id : idMarker},
                  {u"id_string"_s, p.id},
                  {u"blog_name"_s, blog.name},
                  {u"tumblelog_uuid"_s, blog.uuid},
                  {u"post_url"_s, url},
                  {u"slug"_s, p.slug},
                  {u"timestamp"_s, p.date.toSecsSinceEpoch()},
                  {u"date"_s, gmtDate(p.date)},
                  {u"state"_s, state},
                  {u"reblog_key"_s, p.reblogKey},
                  {u"tags"_s, QJsonArray::fromStringList(p.tags)},
                  {u"content"_s, content},
                  {u"layout"_s, layout},
                  {u"trail"_s, QJsonArray()}};
    // A queued post is scheduled when its publish_on parses, and then reports that moment in UTC
    // both as ISO text and as seconds.
    if (state == u"queued") {
        const QDateTime when = parseIso(p.publishOn);
        o.insert(u"queued_state"_s, when.isValid() ? u"scheduled"_s : u"queued"_s);
        if (when.isValid()) {
            o.insert(u"publish_on"_s, when.toUTC().toString(Qt::ISODate));
            o.insert(u"scheduled_publish_time"_s, when.toSecsSinceEpoch());
        }
    }
    return o;
}

void V2Service::handleRead(HttpConnection* c, const HttpRequest& request, const Blog& blog,
                           const QString& postId, const Pacing& pacing)
{
    // The post must belong to the named blog, compared without case. handle() has already refused
    // other people's blogs, so owner fields are always added. The id stays a JSON string here,
    // unlike in lists.
    const Post* post = m_service->findPost(postId);
    if (!post || post->blog.compare(blog.name, Qt::CaseInsensitive) != 0) {
        replyError(c, 404, 0, u"Post %1 not found"_s.arg(postId), pacing);
        return;
    }
    QJsonObject json = postJson(*post, blog, baseOf(request, m_service->m_port), {});
    addOwnerFields(json, *post);
    replyOk(c, 200, json, pacing);
}

void V2Service::handleList(HttpConnection* c, const HttpRequest& request, const Blog& blog,
                           bool owner, const QString& list, const Form& query,
                           const Pacing& pacing)
{
    const QString tag = query.text("tag");
    const qint64 before = query.text("before").toLongLong();
    const qint64 beforeId = query.text("before_id").toLongLong();
    const QString onlyId = query.text("id");
    // A tag matches without case. before and before_id exclude posts at or after the given value,
    // and id keeps only the post with exactly that id.
    auto filteredOut = [&](const Post* p) {
        return (!tag.isEmpty() && !p->tags.contains(tag, Qt::CaseInsensitive)) ||
               (before > 0 && p->date.toSecsSinceEpoch() >= before) ||
               (beforeId > 0 && p->id.toLongLong() >= beforeId) ||
               (!onlyId.isEmpty() && p->id != onlyId);
    };
    const bool drafts = list == u"draft";
    bool ok = false;
    // Drafts ignore offset and limit: they always return up to 20, newest id first, and before_id
    // pages through them.
    int limit = query.text("limit").toInt(&ok);
    limit = ok ? qBound(1, limit, kMaxListCount) : kMaxListCount;
    const int offset = drafts ? 0 : qMax(0, query.text("offset").toInt());
    QList<const Post*> page;
    qsizetype total = 0;
    if (list.isEmpty()) {
        // The published list is read page by page through a kept order, so
        // a blog of 100,000 posts answers each page at once: `before` starts
        // the walk where its time begins, the rest is checked post by post.
        const auto totals = listedTotals(blog.name);
        // Totals count the whole published list, private posts included for the owner, whatever
        // filters are given.
        total = owner ? totals.first : totals.second;
        const QList<Listed>& listed = listedPosts(blog.name);
        auto visible = [&](const Listed& l) {
            const Post& p = m_service->m_posts.at(l.index);
            // A post is checked again here, since the cached list only says it was published when
            // the list was built.
            return p.state == u"published" && (owner || !p.isPrivate);
        };
        auto from = listed.begin();
        // The list runs newest first, so time >= before holds for a leading stretch; the walk
        // starts at the first post older than before.
        if (before > 0)
            from = std::partition_point(listed.begin(), listed.end(),
                                        [before](const Listed& l) { return l.time >= before; });
        int skipped = 0;
        for (auto it = from; it != listed.end() && page.size() < limit; ++it) {
            const Post* p = &m_service->m_posts.at(it->index);
            if (!visible(*it) || filteredOut(p))
                continue;
            // offset counts only posts that passed every filter.
            if (skipped++ < offset)
                continue;
            page.append(p);
        }
    } else {
        QList<const Post*> posts;
        // The queue keeps the order posts have in m_posts.
        for (const Post& p : m_service->m_posts)
            if (p.blog.compare(blog.name, Qt::CaseInsensitive) == 0 &&
                p.state == (list == u"queue" ? u"queue"_s : u"draft"_s) && !filteredOut(&p))
                posts.append(&p);
        if (drafts)
            std::stable_sort(posts.begin(), posts.end(), [](const Post* a, const Post* b) {
                return a->id.toLongLong() > b->id.toLongLong();
            });
        page = posts.mid(offset, drafts ? kMaxListCount : limit);
    }
    // An id filter that finds nothing answers 404 rather than an empty list.
    if (!onlyId.isEmpty() && page.isEmpty()) {
        replyError(c, 404, 0, u"Post %1 not found"_s.arg(onlyId), pacing);
        return;
    }

    const QString base = baseOf(request, m_service->m_port);
    QJsonArray items;
    QStringList ids;
    for (const Post* p : page) {
        // Ids go in as markers and become bare numbers after the text is written.
        QJsonObject json = postJson(*p, blog, base, idMarkerPrefix() + p->id);
        if (owner)
            addOwnerFields(json, *p);
        items.append(json);
        ids.append(p->id);
    }
    QJsonObject response{{u"posts"_s, items}};
    // Only the published list carries the blog and total_posts.
    if (list.isEmpty()) {
        response.insert(u"blog"_s, QJsonObject{{u"name"_s, blog.name},
                                               {u"uuid"_s, blog.uuid},
                                               {u"url"_s, blogUrl(blog)},
                                               {u"title"_s, blog.title}});
        response.insert(u"total_posts"_s, total);
    }
    const QJsonObject meta{{u"status"_s, 200}, {u"msg"_s, u"OK"_s}};
    replyJson(
        c, 200,
        withNumericIds(compact(QJsonObject{{u"meta"_s, meta}, {u"response"_s, response}}), ids),
        pacing);
}

// ---------------------------------------------------------------- control

void V2Service::addOwnerFields(QJsonObject& json, const Post& post)
{
    // Only posts published from the queue or drafts carry the id they had before.
    if (!post.genesisId.isEmpty())
        json.insert(u"genesis_post_id"_s, post.genesisId);
}

bool V2Service::handleBlogChangeControl(HttpConnection* c, const HttpRequest& request)
{
    // Returns false for any other method or path, so handleControl can try its own routes. The
    // JSON body holds blog, where empty means every blog, and ids as strings or integers, where
    // empty means every post for publishing.
    const bool publish = request.path == "/_standin/queue/publish";
    if (request.method != "POST" || (!publish && request.path != "/_standin/posts/delete"))
        return false;
    const QJsonObject o = QJsonDocument::fromJson(request.body).object();
    const QString blog = o.value(u"blog"_s).toString();
    QStringList ids;
    for (const QJsonValue& v : o.value(u"ids"_s).toArray())
        ids.append(v.isString() ? v.toString() : QString::number(v.toInteger()));
    auto chosen = [&](const Post& p) {
        return (blog.isEmpty() || p.blog.compare(blog, Qt::CaseInsensitive) == 0) &&
               (ids.isEmpty() || ids.contains(p.id));
    };
    QJsonArray changed;
    if (publish) {
        // As the service does: the post goes out under a new id, newest on
        // the blog, and names its old id to its owner.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Each chosen queued or draft post gets a new id, keeps the old one as genesisId, loses
        // its schedule and is dated now.
        for (Post& p : m_service->m_posts) {
            if (!chosen(p) || (p.state != u"queue" && p.state != u"draft"))
                continue;
            // newPostId exceeds every earlier id, so the published post is also newest by id.
            const QString newId = newPostId();
            changed.append(QJsonObject{{u"id"_s, newId}, {u"genesisId"_s, p.id}});
            p.genesisId = p.id;
            p.id = newId;
            p.state = u"published"_s;
            p.publishOn.clear();
            p.date = now;
        }
    } else if (!ids.isEmpty()) {
        // Deleting needs explicit ids; without them nothing is removed, yet the reply still says
        // ok with an empty list.
        m_service->m_posts.removeIf([&](const Post& p) {
            if (!chosen(p))
                return false;
            changed.append(p.id);
            return true;
        });
    }
    // postsChanged and savePosts run even when nothing was published or deleted.
    m_service->postsChanged();
    m_service->savePosts();
    const QString key = publish ? u"published"_s : u"deleted"_s;
    // Control replies go straight to the connection, without pacing or limit headers.
    c->respond(HttpResponse::make(200, "application/json",
                                  compact(QJsonObject{{u"ok"_s, true}, {key, changed}}), c->keepAlive()));
    return true;
}

bool V2Service::handleControl(HttpConnection* c, const HttpRequest& request)
{
    if (handleBlogChangeControl(c, request))
        return true;
    // Each branch matches one path with one method, and unknown pairs return false so the caller
    // can answer them.
    const bool post = request.method == "POST";
    auto json = [&](int status, const QByteArray& body) {
        c->respond(HttpResponse::make(status, "application/json", body, c->keepAlive()));
    };
    const QByteArray ok = compact(QJsonObject{{u"ok"_s, true}});
    auto bad = [&](const QString& error) {
        json(400, compact(QJsonObject{{u"ok"_s, false}, {u"error"_s, error}}));
    };
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (request.path == "/_standin/tokens" && !post) {
        QJsonArray all;
        for (const Token& t : m_tokens)
            all.append(
                QJsonObject{{u"accessToken"_s, t.access},
                            {u"refreshToken"_s, t.refresh},
                            {u"clientId"_s, t.clientId},
                            {u"account"_s, t.account},
                            {u"scope"_s, t.scope},
                            {u"expires"_s, t.expires.toString(Qt::ISODate)},
                            {u"refreshExpires"_s, t.refreshExpires.toString(Qt::ISODate)},
                            {u"valid"_s, !t.revoked && t.expires > now},
                            {u"refreshValid"_s, !t.refresh.isEmpty() && !t.revoked &&
                                                    !t.refreshUsed && t.refreshExpires > now}});
        json(200, QJsonDocument(all).toJson(QJsonDocument::Compact));
    } else if (request.path == "/_standin/tokens/expire" && post) {
        for (Token& t : m_tokens)
            t.expires = qMin(t.expires, now.addSecs(-1));
        saveTokens();
        json(200, ok);
    } else if (request.path == "/_standin/tokens/revoke" && post) {
        // Revocation blocks access and refresh tokens alike, and saveTokens then drops them from
        // the file.
        for (Token& t : m_tokens)
            t.revoked = true;
        saveTokens();
        json(200, ok);
    } else if (request.path == "/_standin/limits/reset" && post) {
        // As if the hour and the day had passed.
        m_hourCount = 0;
        m_dayCount = 0;
        // An invalid start makes countRequest open a new hour window on its next call. m_countDay
        // is kept, but with the count at zero the day starts over too.
        m_hourStart = QDateTime();
        json(200, ok);
    } else if (request.path == "/_standin/blogs/rename" && post) {
        const QJsonObject o = QJsonDocument::fromJson(request.body).object();
        const QString uuid = o.value(u"uuid"_s).toString();
        const QString name = o.value(u"name"_s).toString().trimmed();
        // A name must be non-empty and contain no slash or space.
        if (name.isEmpty() || name.contains(u'/') || name.contains(u' ')) {
            bad(u"a blog needs a plain name"_s);
            return true;
        }
        Blog* blog = nullptr;
        for (Account& a : m_service->m_accounts)
            for (Blog& b : a.blogs)
                if (b.uuid == uuid)
                    blog = &b;
        if (!blog) {
            bad(u"no blog with uuid "_s + uuid);
            return true;
        }
        // Renaming a blog to its own name is allowed; a name held by another blog is refused.
        const Blog* taken = m_service->blogByName(name);
        if (taken && taken != blog) {
            bad(u"blog name already taken: "_s + name);
            return true;
        }
        // Posts are matched by the old name, so they must be renamed before blog->name changes.
        for (Post& p : m_service->m_posts)
            if (p.blog.compare(blog->name, Qt::CaseInsensitive) == 0)
                p.blog = name;
        m_service->postsChanged();
        blog->name = name;
        m_service->savePosts();
        json(200, ok);
    } else {
        return false;
    }
    return true;
}

} // namespace standin
