/*
 * Builds, sends and judges every request made to the service. Each send or start first loads the
 * current proxy settings into the request through useServiceProxy, then passes the fixed protocol
 * string and the agent string on to HTTPRequest, so callers give only host, port, method, path and
 * body. Authenticate posts the credentials as a form, reports any failure itself and returns the
 * body only on status 200. ParseGroupList turns that XML body into "title | host" lines.
 * DecodeReplyText lets a one-line reply be added to an error message.
 */
#include "service/requestframe.h"

#include "platform/prompter.h"
#include "platform/textutil.h"
#include "platform/xmldocument.h"

namespace ruvia {

namespace {

// The proxy of section "HTTP Proxy", as it is set now.
void useServiceProxy(HTTPRequest& request)
{
    // Starts from a default ProxySettings and then loads the section into the request's own copy,
    // so a reused request does not keep a proxy set for an earlier send.
    request.SetProxy(ProxySettings());
    request.Proxy().Load(ProxySettings::kSection);
}

} // namespace

bool SendServiceRequest(HTTPRequest& request, const QString& host, int port,
                        const QString& method, const QString& path, int timeoutMs,
                        const RequestFields& fields, IHTTPRequestCallback* callback, bool secure)
{
    // With no fields, both content type and body are empty, which the other overload sends as no
    // body at all.
    if (fields.isEmpty())
        return SendServiceRequest(request, host, port, method, path, timeoutMs, QString(),
                                  QByteArray(), callback, secure);
    return SendServiceRequest(request, host, port, method, path, timeoutMs,
                              fields.GetContentHeader(), fields.GetContent(), callback, secure);
}

bool SendServiceRequest(HTTPRequest& request, const QString& host, int port,
                        const QString& method, const QString& path, int timeoutMs,
                        const QString& contentType, const QByteArray& body,
                        IHTTPRequestCallback* callback, bool secure)
{
    useServiceProxy(request);
    // kServiceProtocol is a UTF-16 literal, hence fromUtf16; the agent string is the same one
    // Authenticate sends as "generator".
    return request.Send(host, port, method, path, QString::fromUtf16(kServiceProtocol),
                        contentType, body, timeoutMs, HTTPRequest::GetAgentString(), callback,
                        secure);
}

void StartServiceRequest(HTTPRequest& request, const QString& host, int port,
                         const QString& method, const QString& path, int timeoutMs, bool secure)
{
    useServiceProxy(request);
    // No callback is passed here: the outcome is collected later through request.Wait.
    request.Start(host, port, method, path, QString::fromUtf16(kServiceProtocol), QString(),
                  QByteArray(), timeoutMs, HTTPRequest::GetAgentString(), secure);
}

QByteArray Authenticate(const QString& email, const QString& password,
                        IHTTPRequestCallback* callback)
{
    RequestFields fields;
    // The whole form is UTF-8; for the usual ASCII credentials that is the text as typed.
    fields.AddField(QStringLiteral("email"), email.toUtf8());
    fields.AddField(QStringLiteral("password"), password.toUtf8());
    fields.AddField(QStringLiteral("generator"), HTTPRequest::GetAgentString().toUtf8());

    HTTPRequest request;
    // Send's own return value is ignored; the error code and status checked below decide the
    // outcome.
    SendServiceRequest(request, QString::fromUtf16(kServiceHost), kServicePort,
                       QStringLiteral("POST"), QStringLiteral("/api/authenticate"),
                       kServiceTimeoutMs, fields, callback);
    // A nonzero error code means no usable reply, so it is reported before the status is looked
    // at.
    if (request.GetErrorCode() != 0) {
        ShowRequestError(request, MB_ICONCRITICAL, QStringLiteral("Can't authenicate on Tumblr."));
        return {};
    }
    // Any status other than 200 counts as a refusal; the reply text is appended only when
    // DecodeReplyText accepts it as a single line.
    if (request.GetStatusCode() != 200) {
        ShowRequestError(request, MB_ICONCRITICAL,
                         QStringLiteral("Can't authenticate on Tumblr. ")
                             + DecodeReplyText(request.GetResponseBody()));
        return {};
    }
    return request.GetResponseBody();
}

bool ParseGroupList(const QByteArray& reply, QString& list)
{
    if (reply.isEmpty())
        return false;
    xhXMLDocument doc;
    // Unlike an empty reply, which fails silently, XML that can't be parsed is reported to the
    // user here.
    if (!doc.LoadXML(reply)) {
        MsgBox(QStringLiteral("XML from Tumblr recieved but it contains invalid data."),
               MB_ICONCRITICAL);
        return false;
    }
    QStringList entries;
    for (const pugi::xpath_node& node : doc.SelectNodes(QStringLiteral("/tumblr/tumblelog"))) {
        const pugi::xml_node blog = node.node();
        const QString type = fromU8(blog.attribute("type").value());
        // The comparison ignores case, so "Private" is skipped too.
        if (type.compare(QStringLiteral("private"), Qt::CaseInsensitive) == 0)
            continue;
        QString host = fromU8(blog.attribute("url").value());
        if (host.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive))
            host.remove(0, 7);
        if (host.endsWith(u'/'))
            host.chop(1);
        // An entry left with no host is dropped rather than listed as "title | ".
        if (host.isEmpty())
            continue;
        // The parser has already decoded the document's UTF-8.
        const QString title = fromU8(blog.attribute("title").value());
        entries.append(title + QStringLiteral(" | ") + host);
    }
    // With no entries the list becomes empty, but true is still returned.
    list = tsTrimCRLF(entries.join(QStringLiteral("\r\n")));
    return true;
}

QString DecodeReplyText(const QByteArray& text)
{
    // A reply that spans several lines yields empty text, so nothing of it goes into the message.
    if (text.contains('\r') || text.contains('\n'))
        return {};
    return tsUTF8ToUNICODE(text);
}

} // namespace ruvia
