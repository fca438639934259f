/*
 * Reads and writes the service's four address and client settings in one section, and checks
 * addresses before they are used. Load trims whitespace and strips trailing slashes from the two
 * base addresses, so TokenAddress and AuthorizeAddress can append a path; Save writes the fields
 * as they are. IsValidRedirectAddress accepts only a loopback http address with a port and a path.
 * SafeServiceTarget parses an address and accepts it only when it is https or names a loopback
 * host.
 */
#include "service/serviceconfig.h"

#include "platform/httprequest.h"
#include "platform/settingsstore.h"

#include <QUrl>

namespace ruvia {

namespace {

QString section() { return QString::fromUtf16(kServiceSection); }

QString trimmedAddress(QString address)
{
    address = address.trimmed();
    while (address.endsWith(u'/'))
        address.chop(1);
    return address;
}

} // namespace

ServiceConfig ServiceConfig::Load()
{
    ServiceConfig c;
    // The values come back in the order listed, and are read below by index 0 to 3.
    const QList<QVariant> values = SettingsStore::ReadValues({
        {section(), QStringLiteral("API Address"), KindText, c.apiAddress},
        {section(), QStringLiteral("Sign-in Address"), KindText, c.signInAddress},
        {section(), QStringLiteral("Consumer Key"), KindText, c.clientId},
        {section(), QStringLiteral("Redirect Address"), KindText, c.redirectAddress},
    });
    c.apiAddress = trimmedAddress(values[0].toString());
    c.signInAddress = trimmedAddress(values[1].toString());
    c.clientId = values[2].toString().trimmed();
    c.redirectAddress = values[3].toString().trimmed();
    return c;
}

bool ServiceConfig::Save() const
{
    return SettingsStore::WriteValues({
        {section(), QStringLiteral("API Address"), KindText, apiAddress},
        {section(), QStringLiteral("Sign-in Address"), KindText, signInAddress},
        {section(), QStringLiteral("Consumer Key"), KindText, clientId},
        {section(), QStringLiteral("Redirect Address"), KindText, redirectAddress},
    });
}

QString ServiceConfig::TokenAddress() const
{
    // Trimmed again here because the field may have been set directly after Load.
    return trimmedAddress(apiAddress) + QStringLiteral("/v2/oauth2/token");
}

QString ServiceConfig::AuthorizeAddress() const
{
    return trimmedAddress(signInAddress) + QStringLiteral("/oauth2/authorize");
}

bool IsValidRedirectAddress(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    // A fragment can't be part of a registered redirect address, and the
    // listener answers on the loopback names only.
    return url.isValid() && url.scheme() == u"http" && url.userInfo().isEmpty()
        && (url.host() == u"localhost" || url.host() == u"127.0.0.1") && url.port() > 0
        && url.path().startsWith(u'/') && !url.hasFragment();
}

bool IsSafeServiceAddress(const QString& address, QString* reason)
{
    ServiceTarget target;
    // Only the verdict matters here; the parsed target is discarded.
    return SafeServiceTarget(address, target, reason);
}

bool SafeServiceTarget(const QString& address, ServiceTarget& target, QString* reason)
{
    if (!HTTPRequest::ParseURL(address, target.host, target.port, target.path, &target.secure)) {
        if (reason)
            *reason = QStringLiteral("\"%1\" is not a web address.").arg(address);
        return false;
    }
    // A plain-http address is allowed only for a loopback host, so that traffic stays on this
    // computer.
    if (target.secure || IsLoopbackHost(target.host))
        return true;
    if (reason)
        *reason = QStringLiteral("\"%1\" is not an https address. Ruvia sends your sign-in only "
                                 "over https (or to this computer), so that nobody on the way "
                                 "can read it.")
                      .arg(address);
    return false;
}

} // namespace ruvia
