/*
 * Builds the HTML pages for the OAuth 2 authorize step. One is a consent form that posts back to
 * /oauth2/authorize; it carries the given name/value pairs as hidden fields, offers an account
 * chooser, and has allow and deny buttons. The other is an error page with a single message. Both
 * go through page(), which wraps a title and a finished body in a UTF-8 document, and every
 * caller-supplied text is HTML-escaped before it is inserted.
 */
#include "v2service.h"

using namespace Qt::StringLiterals;

namespace standin {

namespace {
// Only the title is escaped here; the body goes in as given, so each caller must escape whatever
// it puts into body.
QByteArray page(const QString& title, const QString& body)
{
    return (u"<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>"_s +
            title.toHtmlEscaped() + u"</title>\n</head>\n<body>\n"_s + body +
            u"</body>\n</html>\n"_s)
        .toUtf8();
}
} // namespace

QByteArray authorizePage(const QList<std::pair<QString, QString>>& hidden,
                         const QStringList& accounts, const QString& clientId)
{
    const QString title = u"Allow Ruvia to use your account?"_s;
    QString body = u"<h1>"_s + title.toHtmlEscaped() + u"</h1>\n<p>The application <b>"_s +
                   clientId.toHtmlEscaped() + u"</b> asks to use your account.</p>\n"_s +
                   u"<form method=\"POST\" action=\"/oauth2/authorize\">\n"_s;
    // Each pair becomes a hidden input, so the form's POST sends it back next to the chosen
    // account and the decision.
    for (const auto& [name, value] : hidden)
        body += u"<input type=\"hidden\" name=\"%1\" value=\"%2\">\n"_s.arg(name.toHtmlEscaped(),
                                                                            value.toHtmlEscaped());
    body += u"<label>Account <select name=\"account\">\n"_s;
    // The arg fills both %1 markers, so each option's value and visible text are the same escaped
    // email; an empty list gives an empty select.
    for (const QString& email : accounts)
        body += u"<option value=\"%1\">%1</option>\n"_s.arg(email.toHtmlEscaped());
    body += u"</select></label>\n"
            "<button type=\"submit\" name=\"decision\" value=\"allow\">Allow</button>\n"
            "<button type=\"submit\" name=\"decision\" value=\"deny\">Deny</button>\n"
            "</form>\n"_s;
    // Whoever tries the demo learns here what the real service will ask of them.
    body += u"<hr>\n<p><small>This page is Ruvia's stand-in for Tumblr, for trying the "
            "program without an account. With a real Tumblr account your browser shows "
            "Tumblr's own page here. For that, Ruvia needs an application of your own: "
            "register one at https://www.tumblr.com/oauth/apps with the redirect address "
            "that Ruvia's Settings show on the Service page, enter its OAuth consumer key "
            "and secret key on that page, then choose \"Tumblr (sign in with the "
            "browser)\" in the login window and press \"Sign in...\" (docs/user-guide.md, "
            "\"Connecting to your Tumblr account\").</small></p>\n"_s;
    return page(title, body);
}

// The message is escaped, so any text may be passed, including raw request input.
QByteArray authorizeErrorPage(const QString& message)
{
    return page(u"Sign-in refused"_s,
                u"<h1>Sign-in refused</h1>\n<p>"_s + message.toHtmlEscaped() + u"</p>\n"_s);
}

} // namespace standin
