#pragma once
// An account of API v2: OAuth 2 tokens, kept in the secret store and
// renewed before they run out or when the service refuses one (once), and
// the photo post, read-back and lists over HTTPS.
#include "service/account.h"
#include "service/oauthsignin.h"
#include "service/serviceconfig.h"

#include <QHash>

#include <memory>

namespace ruvia {

class RequestFields;

class V2Account : public ServiceAccount {
public:
    explicit V2Account(const ServiceConfig& config = ServiceConfig::Load());

    AccountKind Kind() const override { return AccountKind::V2; }
    QString DisplayName() const override { return m_tokens.account; }
    QList<int> PostStates() const override;
    bool SendsAltText() const override { return true; }
    bool NamedByEMail() const override { return false; }
    bool ListsShowState(int stateCode) const override;
    QString PublishDateForm() const override;
    QString PublishDateExample() const override { return QStringLiteral("2026-12-24 18:30"); }

    // Takes up the sign-in kept from an earlier session; false when none.
    bool LoadStoredSignIn();
    bool IsSignedIn() const { return !m_tokens.isEmpty(); }
    // Signs in through the browser and keeps the tokens. Failures are shown
    // (not a cancel); true when signed in. The sign-in held before stays
    // until the new one has succeeded, and one that comes back for another
    // account than this profile's last is asked about before it replaces it.
    bool SignIn(ISignInView* view, IHTTPRequestCallback* callback, int waitMs = kSignInWaitMs);
    // The account this profile was last signed in to (kept after a sign-out,
    // so that the next sign-in can be checked against it): its name and id,
    // empty at first.
    static QString LastAccount(QString* id = nullptr);
    // Forgets the tokens, here and in the secret store.
    void SignOut();
    const ServiceConfig& Config() const { return m_config; }
    const OAuthTokens& Tokens() const { return m_tokens; }
    // The blogs listed by the last SignIn (empty when that list failed).
    const QList<GroupEntry>& SignInGroups() const { return m_signInGroups; }

    // The application's secret, kept in the secret store.
    static QString ClientSecret(const QString& clientId);
    static bool SaveClientSecret(const QString& clientId, const QString& secret);

    bool ListGroups(IHTTPRequestCallback* callback, QList<GroupEntry>& groups) override;
    bool WritePhotoPost(const QString& group, const PhotoPost& post,
                        IHTTPRequestCallback* callback, QString& postId,
                        bool* unconfirmed = nullptr) override;
    int ReadPostLinks(const QString& group, const QString& postId,
                      IHTTPRequestCallback* callback, PostLinks& links) override;
    int ListNewestPosts(const QString& group, const QString& state, QString& cursor,
                        const QString& failureText, IHTTPRequestCallback* callback,
                        QList<NewestPost>& posts) override;
    int CheckPostExists(const QString& group, const QString& postId,
                        IHTTPRequestCallback* callback) override;
    bool ListsBlogPosts() const override { return true; }
    int ListBlogPosts(const QString& group, qint64 before, const QString& failureText,
                      IHTTPRequestCallback* callback, QList<BlogPost>& posts,
                      ServiceLimits& limits, qint64* totalPosts = nullptr) override;
    void ListBlogPostsAhead(const QString& group, qint64 before) override;
    void ForgetBlogPostsAhead() override { m_ahead.reset(); }

private:
    QString tokenKey() const;
    // The list's path and query for a page of the blog's posts older than before.
    QString blogListPath(const QString& group, qint64 before) const;
    // The request asked ahead for this path, waited for; null when there is
    // none (what was asked for another path is dropped) or the service
    // refused its token (the caller asks again, renewing it).
    std::unique_ptr<HTTPRequest> takeAhead(const QString& pathAndQuery,
                                           IHTTPRequestCallback* callback);
    // "&api_key=..." for a query: the blog's published list is documented
    // as read with the application's key, beside the sign-in.
    QString apiKeyParameter() const;
    bool keepSignIn(const OAuthTokens& tokens);
    // Renews the access token when it runs out within a minute, or at once
    // when force is set. False (shown) when there is no usable sign-in.
    bool renew(IHTTPRequestCallback* callback, bool force);
    // One API exchange with the access token, repeated once after a renewal
    // when the service refuses the token. False (shown) when no request
    // could be made with a valid sign-in; otherwise the caller judges.
    // With `with`, that sign-in is used as it is: never renewed, never kept.
    bool apiRequest(HTTPRequest& request, const QString& method, const QString& pathAndQuery,
                    const RequestFields* fields, int timeoutMs, IHTTPRequestCallback* callback,
                    const OAuthTokens* with = nullptr);
    // Who the sign-in (`with`, or the account's own) belongs to, and the
    // blogs. False with error set (empty when cancelled or already shown).
    bool fetchUserInfo(const OAuthTokens* with, IHTTPRequestCallback* callback, QString& name,
                       QString& accountId, QList<GroupEntry>& groups, QString& error);
    // Fetches a picture address for posting: its bytes and type, or false (shown).
    bool fetchPicture(const QString& address, IHTTPRequestCallback* callback, QByteArray& bytes,
                      QString& mimeType, QString& fileName);
    // Whether what an address gave is a picture (said when not), its type
    // and the name it is sent under.
    bool judgeAddressPicture(const QString& address, const QByteArray& bytes,
                             const QString& contentType, QString& mimeType, QString& fileName);

    ServiceConfig m_config;
    OAuthTokens m_tokens;
    QList<GroupEntry> m_signInGroups;
    // Blog id -> host, as the last list of the account's blogs gave them.
    QHash<QString, QString> m_blogHosts;
    // A page of the blog's list asked for ahead: the path it was asked with.
    QString m_aheadPath;
    std::unique_ptr<HTTPRequest> m_ahead;
};

// What went wrong with an API exchange, for the user: the service's limits,
// its refusals and its failures each in words the user can act on.
QString DescribeV2Failure(const HTTPRequest& request);

} // namespace ruvia
