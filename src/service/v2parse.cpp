/*
 * Turns the raw JSON replies of API v2 into the account's plain values: user and blog lists, post
 * ids, picture addresses by width, post lists with paging totals, rate limits and publish dates,
 * and builds the JSON parameters of a photo post. Every reply goes through ParseV2Envelope, which
 * first rewrites large ids as strings (withExactIds) so that QJsonDocument cannot round them, then
 * splits the body into its response and errors. The post readers share one width rule
 * (pickOfWidth) to choose a picture per size in PostLinks, and setAddresses to fill the post's two
 * addresses. Host names taken from replies are checked by IsPlainHost before use, since they
 * become folder names.
 */
#include "service/v2parse.h"

#include "platform/picturetype.h"
#include "service/captionblocks.h"
#include "service/postlistreader.h"
#include "service/postsubmit.h"

#include <QJsonDocument>
#include <QLocale>
#include <QTimeZone>
#include <QUrl>
#include <QVarLengthArray>

#include <climits>

namespace ruvia {

namespace {

// Up to 2^53 a JSON number is exact in a double.
constexpr double kLargestExactId = 9007199254740992.0;
// The same limit as an integer, compared against ids read from the raw text; anything above it is
// rewritten as a string.
constexpr quint64 kLargestExactInteger = 9007199254740992ULL;

// Decimal digits of an unsigned 64-bit number, as post ids are.
bool isDecimal(const QString& text)
{
    // Twenty digits is the most an unsigned 64-bit number can have; the toULongLong check below
    // still rejects twenty-digit values past its range.
    if (text.isEmpty() || text.size() > 20)
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    bool fits = false;
    text.toULongLong(&fits);
    return fits;
}

bool isJsonBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The JSON text with every id (a key "id" or ending in "_id") that is a whole
// number past 2^53 written as a string: QJsonDocument keeps numbers as
// doubles, which would round such an id to another post's.
QByteArray withExactIds(const QByteArray& json)
{
    // Filled only once an id needs rewriting; until then copied stays 0 and the input is returned
    // as it came.
    QByteArray out;
    qsizetype copied = 0;
    // Views into json: a page of posts holds thousands of keys.
    QByteArrayView key;
    bool afterKey = false;
    const char* const d = json.constData();
    const qsizetype n = json.size();
    auto numberChar = [](char c) {
        return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
    };
    // A single pass that tracks whether the last token was an object key followed by a colon, so
    // that only values directly after a key are looked at.
    for (qsizetype i = 0; i < n;) {
        const char c = d[i];
        if (c == '"') {
            // Skips the string's content, stepping over each backslash and the character it
            // escapes so that an escaped quote does not end the string.
            qsizetype j = i + 1;
            while (j < n && d[j] != '"')
                j += d[j] == '\\' ? 2 : 1;
            qsizetype k = j + 1;
            while (k < n && isJsonBlank(d[k]))
                ++k;
            // A string is a key only when the next non-blank character is a colon; the key's text
            // is kept as a view, without copying.
            afterKey = k < n && d[k] == ':';
            if (afterKey)
                key = QByteArrayView(d + i + 1, qMin(j, n) - i - 1);
            // After a key the scan resumes past its colon; after any other string, past its
            // closing quote.
            i = k < n && afterKey ? k + 1 : j + 1;
            continue;
        }
        // A value beginning with a digit or minus right after a key is read as a number; its
        // characters run to the first one that cannot belong to a JSON number.
        if (afterKey && ((c >= '0' && c <= '9') || c == '-')) {
            qsizetype j = i;
            while (j < n && numberChar(d[j]))
                ++j;
            if (key == "id" || key.endsWith("_id")) {
                const QByteArray number(d + i, j - i);
                bool whole = false;
                const quint64 value = number.toULongLong(&whole);
                // Only plain whole numbers above 2^53 are quoted: a fraction or exponent fails
                // toULongLong and stays as it is, and a leading plus is left alone. Example:
                // "id":9007199254740993 becomes "id":"9007199254740993".
                if (whole && number.at(0) != '+' && value > kLargestExactInteger) {
                    out += QByteArrayView(d + copied, i - copied);
                    out += '"' + number + '"';
                    copied = j;
                }
            }
            afterKey = false;
            i = j;
            continue;
        }
        // Any other character clears the key state, so a number inside an array after a key is not
        // taken as that key's value.
        if (!isJsonBlank(c))
            afterKey = false;
        ++i;
    }
    // Nothing was rewritten: the original array is returned as it is.
    if (copied == 0)
        return json;
    out += QByteArrayView(d + copied, n - copied);
    return out;
}

// Returns the first block whose type is image, or an empty object when the post has none, so
// callers read empty media from it.
QJsonObject firstImageBlock(const QJsonObject& post)
{
    for (const QJsonValue& block : post.value(QStringLiteral("content")).toArray())
        if (block.toObject().value(QStringLiteral("type")).toString() == QStringLiteral("image"))
            return block.toObject();
    return {};
}

} // namespace

// Returns false only when the body is not JSON or not an object; a reply carrying errors still
// returns true, and the caller judges response and errors together.
bool ParseV2Envelope(const QByteArray& body, QJsonValue& response, QList<V2Error>& errors)
{
    response = QJsonValue();
    errors.clear();
    QJsonParseError parseError;
    // Ids are rewritten before parsing; afterwards a large id is a string value, which PostIdOf
    // and idOfValue accept.
    const QJsonDocument doc = QJsonDocument::fromJson(withExactIds(body), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject root = doc.object();
    response = root.value(QStringLiteral("response"));
    for (const QJsonValue& e : root.value(QStringLiteral("errors")).toArray()) {
        const QJsonObject o = e.toObject();
        errors.append({o.value(QStringLiteral("title")).toString(),
                       o.value(QStringLiteral("code")).toInt(),
                       o.value(QStringLiteral("detail")).toString()});
    }
    // Older routes put their errors inside the response.
    if (errors.isEmpty() && response.isObject()) {
        // Each entry of the older form may be a bare string (kept as the detail, code 0) or an
        // object with code and message.
        for (const QJsonValue& e : response.toObject().value(QStringLiteral("errors")).toArray()) {
            if (e.isString())
                errors.append({QString(), 0, e.toString()});
            else
                errors.append({QString(), e.toObject().value(QStringLiteral("code")).toInt(),
                               e.toObject().value(QStringLiteral("message")).toString()});
        }
    }
    return true;
}

namespace {

// The host becomes a folder's name: anything but labels of letters, digits,
// "-" and "_" joined by single points could climb out of the data folder or
// name a file that is not a group's.
bool IsPlainHost(const QString& host)
{
    // Labels are checked by the loop below; these tests rule out empty labels and the
    // 253-character cap on a full host name.
    if (host.isEmpty() || host.size() > 253 || host.startsWith(u'.') || host.endsWith(u'.')
        || host.contains(QStringLiteral("..")))
        return false;
    // isLetterOrNumber admits letters and digits of any script, not only ASCII.
    for (QChar c : host)
        if (!c.isLetterOrNumber() && c != u'-' && c != u'_' && c != u'.')
            return false;
    return true;
}

// The largest time a post may carry: the end of year 9999, far from what
// a 64-bit count of seconds or QDateTime could overflow on.
constexpr qint64 kLatestTimestamp = 253402300799;

} // namespace

// Returns an empty string whenever the host found fails IsPlainHost, so callers test for empty
// instead of for a bad host.
QString HostOfAddress(const QString& address)
{
    // A text without a scheme parses as a relative path with an empty host, which sends it to the
    // bare-host branch below.
    const QUrl url(address.trimmed());
    if (url.isValid() && !url.host().isEmpty())
        return IsPlainHost(url.host()) ? url.host() : QString();
    // A bare host name, as some replies give it.
    const QString host = address.trimmed();
    return IsPlainHost(host) ? host : QString();
}

// The blogs are cleared before parsing, so on failure the caller holds an empty list; userName is
// only written when the answer holds a user with a blog array.
bool ParseUserInfo(const QByteArray& body, QString& userName, QList<V2Blog>& blogs, QString* error)
{
    QJsonValue response;
    QList<V2Error> errors;
    blogs.clear();
    if (!ParseV2Envelope(body, response, errors)) {
        if (error)
            *error = QStringLiteral("The answer is not JSON.");
        return false;
    }
    const QJsonObject user = response.toObject().value(QStringLiteral("user")).toObject();
    if (user.isEmpty() || !user.value(QStringLiteral("blogs")).isArray()) {
        if (error)
            *error = QStringLiteral("The answer holds no account.");
        return false;
    }
    userName = user.value(QStringLiteral("name")).toString();
    for (const QJsonValue& v : user.value(QStringLiteral("blogs")).toArray()) {
        const QJsonObject o = v.toObject();
        V2Blog blog;
        blog.uuid = o.value(QStringLiteral("uuid")).toString();
        blog.name = o.value(QStringLiteral("name")).toString();
        blog.title = o.value(QStringLiteral("title")).toString();
        blog.host = HostOfAddress(o.value(QStringLiteral("url")).toString());
        blog.type = o.value(QStringLiteral("type")).toString();
        blog.primary = o.value(QStringLiteral("primary")).toBool();
        // Without a usable address the host is built from the blog's name under the service's own
        // domain, and is still checked by HostOfAddress.
        if (blog.host.isEmpty() && !blog.name.isEmpty())
            blog.host = HostOfAddress(blog.name + QStringLiteral(".tumblr.com"));
        // Blogs lacking an id or a usable host are left out rather than failing the whole list.
        if (blog.uuid.isEmpty() || blog.host.isEmpty())
            continue;
        blogs.append(blog);
    }
    return true;
}

namespace {

// An id value as PostIdOf reads "id": decimal text, or a number small
// enough to be exact.
QString idOfValue(const QJsonValue& id)
{
    // A string id must be decimal digits that fit 64 bits; anything else yields empty.
    if (id.isString())
        return isDecimal(id.toString()) ? id.toString() : QString();
    if (id.isDouble()) {
        const double value = id.toDouble();
        // A number must be whole, at least 1 and at most 2^53; zero, negatives and fractions yield
        // empty.
        if (value >= 1 && value <= kLargestExactId && value == double(qint64(value)))
            return QString::number(qint64(value));
    }
    return {};
}

} // namespace

// id_string is preferred whenever it holds decimal digits; only otherwise is id read, as text or
// as an exact number.
QString PostIdOf(const QJsonObject& object)
{
    const QString idString = object.value(QStringLiteral("id_string")).toString();
    if (isDecimal(idString))
        return idString;
    return idOfValue(object.value(QStringLiteral("id")));
}

// Empty when the body is not a JSON object or its response carries no readable id.
QString CreatedPostId(const QByteArray& body)
{
    QJsonValue response;
    QList<V2Error> errors;
    if (!ParseV2Envelope(body, response, errors))
        return {};
    return PostIdOf(response.toObject());
}

namespace {

struct MediaEntry {
    QString url;
    int width = 0;
};

// The width rule over media already read: the exact width, else the
// smallest wider, else the widest.
int pickOfWidth(const int* widths, qsizetype count, int width)
{
    // Indices into widths, -1 while not found; with no widths at all the result is -1.
    int exact = -1, smallestWider = -1, widest = -1;
    for (int i = 0; i < int(count); ++i) {
        const int w = widths[i];
        if (w == width && exact < 0)
            exact = i;
        if (w > width && (smallestWider < 0 || w < widths[smallestWider]))
            smallestWider = i;
        // For the widest, a stored index is compared by its width; -1 stands in before the first
        // entry, so any width of 0 or more is taken.
        if (w > (widest < 0 ? -1 : widths[widest]))
            widest = i;
    }
    // Example with widths 75, 250, 500, 1280: asking 250 picks index 1 (exact), 400 picks index 2
    // (500, the smallest wider), 2000 picks index 3 (the widest).
    return exact >= 0 ? exact : smallestWider >= 0 ? smallestWider : widest;
}

QString pictureOfWidth(const QList<MediaEntry>& media, int width)
{
    // Sixteen widths are held inline, so the usual handful of sizes needs no heap allocation.
    QVarLengthArray<int, 16> widths;
    for (const MediaEntry& m : media)
        widths.append(m.width);
    const int pick = pickOfWidth(widths.constData(), widths.size(), width);
    return pick >= 0 ? media[pick].url : QString();
}

QList<MediaEntry> mediaEntries(const QJsonArray& media)
{
    QList<MediaEntry> entries;
    entries.reserve(media.size());
    for (const QJsonValue& v : media) {
        const QJsonObject m = v.toObject();
        // A missing width reads as 0; entries without a URL are dropped, so indices returned by
        // pickOfWidth refer to usable entries.
        MediaEntry e{m.value(QLatin1String("url")).toString(), m.value(QLatin1String("width")).toInt()};
        if (!e.url.isEmpty())
            entries.append(std::move(e));
    }
    return entries;
}

// A block's media: an array of entries, or a single one as an object.
QList<MediaEntry> mediaEntries(const QJsonValue& media)
{
    if (media.isArray())
        return mediaEntries(media.toArray());
    if (media.isObject())
        return mediaEntries(QJsonArray{media});
    return {};
}

} // namespace

// One pick for each width in PostLinks::Widths, covering the link slots before PostURL; each is -1
// when there are no media.
std::array<int, PostLinks::PostURL> PicturePicks(const int* widths, qsizetype count)
{
    std::array<int, PostLinks::PostURL> picks{};
    for (size_t i = 0; i < picks.size(); ++i)
        picks[i] = pickOfWidth(widths, count, PostLinks::Widths[i]);
    return picks;
}

QString PictureOfWidth(const QJsonArray& media, int width)
{
    return pictureOfWidth(mediaEntries(media), width);
}

namespace {

// A slot whose pick is -1 is set to empty, so slots left from earlier contents are cleared.
void setPictures(PostLinks& links, const QList<MediaEntry>& entries)
{
    QVarLengthArray<int, 16> widths;
    for (const MediaEntry& m : entries)
        widths.append(m.width);
    const auto picks = PicturePicks(widths.constData(), widths.size());
    for (size_t i = 0; i < picks.size(); ++i)
        links[int(i)] = picks[i] >= 0 ? entries[picks[i]].url : QString();
}

void setAddresses(PostLinks& links, const QString& postUrl, const QString& blogHost,
                  const QString& id)
{
    // When the reply gives no post address, one is built from the blog host and id; with neither,
    // both addresses stay empty.
    QString withSlug = postUrl;
    if (withSlug.isEmpty() && !blogHost.isEmpty())
        withSlug = QStringLiteral("https://%1/post/%2").arg(blogHost, id);
    QString plain = withSlug;
    // The address without the slug ends at the id.
    const QString marker = QStringLiteral("/post/") + id;
    // Example: for id 123 and an address whose path is "/post/123/my-slug", the plain address ends
    // at "/post/123" and the slug form keeps the whole text.
    const qsizetype at = withSlug.indexOf(marker);
    if (at >= 0)
        plain = withSlug.left(at + marker.size());
    links[PostLinks::PostURL] = plain;
    links[PostLinks::PostURLSlug] = withSlug;
}

} // namespace

// A group given as a host is used as it is, in lower case; otherwise the host comes from the
// post's blog address, then from its blog name under the service's own domain, else empty.
QString PostBlogHost(const QJsonObject& post, const QString& group)
{
    // A blog id ("t:...") has a colon and no dot; a host the reverse.
    if (group.contains(u'.') && !group.contains(u':') && !group.contains(u'/'))
        return group.toLower();
    const QJsonObject blog = post.value(QStringLiteral("blog")).toObject();
    const QString fromUrl = HostOfAddress(blog.value(QStringLiteral("url")).toString());
    // A host without a dot is not taken as a full host, and the name fallback is tried instead.
    if (fromUrl.contains(u'.'))
        return fromUrl;
    QString name = post.value(QStringLiteral("blog_name")).toString();
    if (name.isEmpty())
        name = blog.value(QStringLiteral("name")).toString();
    return name.isEmpty() ? QString() : name + QStringLiteral(".tumblr.com");
}

bool ParsePostObject(const QJsonObject& post, const QString& blogHost, PostLinks& links)
{
    // Reset first, so a post without an id leaves no earlier addresses behind.
    links = PostLinks();
    const QString id = PostIdOf(post);
    if (id.isEmpty())
        return false;
    setPictures(links, mediaEntries(firstImageBlock(post).value(QStringLiteral("media"))));
    setAddresses(links, post.value(QStringLiteral("post_url")).toString(), blogHost, id);
    return true;
}

NewestPost NewestPostOf(const QJsonObject& post)
{
    NewestPost out;
    out.id = PostIdOf(post);
    out.url = post.value(QStringLiteral("post_url")).toString();
    QStringList lines;
    // The caption is built from the text blocks alone, one per line, in the order they appear.
    for (const QJsonValue& block : post.value(QStringLiteral("content")).toArray()) {
        const QJsonObject b = block.toObject();
        if (b.value(QStringLiteral("type")).toString() == QStringLiteral("text"))
            lines.append(b.value(QStringLiteral("text")).toString());
    }
    out.caption = lines.join(u'\n');
    for (const QJsonValue& tag : post.value(QStringLiteral("tags")).toArray())
        out.tags.append(tag.toString());
    const QJsonObject image = firstImageBlock(post);
    const QJsonObject attribution = image.value(QStringLiteral("attribution")).toObject();
    // A click-through address is read only from the first picture's attribution when it is of link
    // type.
    if (attribution.value(QStringLiteral("type")).toString() == QStringLiteral("link"))
        out.linkUrl = attribution.value(QStringLiteral("url")).toString();
    // Only the original's dimensions say what was posted; a scaled copy
    // would make a real match look like another picture.
    for (const QJsonValue& v : image.value(QStringLiteral("media")).toArray()) {
        const QJsonObject media = v.toObject();
        if (media.value(QStringLiteral("has_original_dimensions")).toBool()) {
            out.size = QSize(media.value(QStringLiteral("width")).toInt(),
                             media.value(QStringLiteral("height")).toInt());
            break;
        }
    }
    const QJsonValue stamp = post.value(QStringLiteral("timestamp"));
    // Zero, negative and non-numeric timestamps, and those past the year 9999 limit, leave the
    // date unset rather than giving a wrong one.
    if (stamp.isDouble() && stamp.toDouble() > 0 && stamp.toDouble() <= double(kLatestTimestamp))
        out.date = QDateTime::fromSecsSinceEpoch(qint64(stamp.toDouble()), QTimeZone::utc());
    return out;
}

namespace {

// The response object of a reply that holds a list of posts.
bool listResponse(const QByteArray& body, QJsonObject& response, QString* error)
{
    QJsonValue value;
    QList<V2Error> errors;
    // Fails with the same message whether the body is not JSON or holds no posts array; the
    // envelope's errors are not looked at here.
    if (!ParseV2Envelope(body, value, errors)
        || !value.toObject().value(QStringLiteral("posts")).isArray()) {
        if (error)
            *error = QStringLiteral("The answer holds no list of posts.");
        return false;
    }
    response = value.toObject();
    return true;
}

} // namespace

// Posts without a readable id are skipped, so the list may be shorter than the reply's.
bool ParsePostList(const QByteArray& body, QList<NewestPost>& posts, QString* error)
{
    posts.clear();
    QJsonObject response;
    if (!listResponse(body, response, error))
        return false;
    for (const QJsonValue& v : response.value(QStringLiteral("posts")).toArray()) {
        NewestPost post = NewestPostOf(v.toObject());
        if (!post.id.isEmpty())
            posts.append(post);
    }
    return true;
}

namespace {

// Reads numbers and numeric strings alike; anything unreadable is 0, and the result always lies
// between 0 and kLatestTimestamp. Example: "12.7" gives 12.
qint64 timestampOf(const QJsonValue& value)
{
    double seconds = 0;
    if (value.isDouble()) {
        seconds = value.toDouble();
    } else if (value.isString()) {
        bool ok = false;
        seconds = value.toString().trimmed().toDouble(&ok);
        if (!ok)
            return 0;
    }
    // NaN fails both tests; a huge figure is held at the limit before any
    // conversion, which would be undefined beyond the range of qint64.
    if (!(seconds > 0))
        return 0;
    // Values at or past the limit, infinity included, are clamped here before the cast to qint64.
    if (!(seconds < double(kLatestTimestamp)))
        return kLatestTimestamp;
    return qint64(seconds);
}

} // namespace

// The fast path handles only addresses it can fully check; anything unexpected goes to QUrl, so
// both paths give the same name for the addresses they accept.
QString FileNameOfAddress(const QString& address)
{
    // The addresses of a post's pictures are plain: "http(s)://", a host,
    // maybe a port, and a path of unreserved characters. Their file name is
    // the text after the last slash; anything else is left to QUrl, which
    // decodes and checks what such a shortcut could get wrong.
    const QStringView text(address);
    // at is the index just past the scheme, or -1 when the scheme is neither http nor https.
    qsizetype at = text.startsWith(u"https://") ? 8 : text.startsWith(u"http://") ? 7 : -1;
    if (at < 0)
        return QUrl(address).fileName();
    const qsizetype hostStart = at;
    bool dotOrDashAllowed = false;
    // The host must be lower-case letters and digits, with a dot or dash only right after one of
    // them; upper case or any other character falls back to QUrl.
    for (; at < text.size() && text[at] != u'/' && text[at] != u':'; ++at) {
        const char16_t c = text[at].unicode();
        const bool alnum = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
        if (!alnum && !((c == u'.' || c == u'-') && dotOrDashAllowed))
            return QUrl(address).fileName();
        dotOrDashAllowed = alnum;
    }
    // An empty host, or one ending in a dot or dash, also falls back.
    if (at == hostStart || !dotOrDashAllowed)
        return QUrl(address).fileName();
    if (at < text.size() && text[at] == u':') {
        const qsizetype portStart = ++at;
        while (at < text.size() && text[at] >= u'0' && text[at] <= u'9')
            ++at;
        // A port needs one to five digits, no leading zero and a value up to 65535; otherwise the
        // address falls back to QUrl.
        if (at == portStart || at - portStart > 5 || text[portStart] == u'0'
            || text.mid(portStart, at - portStart).toInt() > 65535)
            return QUrl(address).fileName();
    }
    // The path must follow the authority at once: "host:7x" is no port.
    if (at == text.size() || text[at] != u'/')
        return QUrl(address).fileName();
    qsizetype lastSlash = at;
    qsizetype segmentStart = at + 1;
    // The loop runs one past the end so that the last segment is checked like the others;
    // lastSlash only moves for slashes that are really in the text.
    for (qsizetype i = at + 1; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == u'/') {
            // "." and ".." are steps, not names.
            const QStringView segment = text.mid(segmentStart, i - segmentStart);
            if (segment == u"." || segment == u"..")
                return QUrl(address).fileName();
            if (i < text.size())
                lastSlash = i;
            segmentStart = i + 1;
            continue;
        }
        const char16_t c = text[i].unicode();
        // A query, fragment or percent escape is not unreserved, so such addresses fall back to
        // QUrl, which decodes them.
        const bool unreserved = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')
            || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.' || c == u'_' || c == u'~';
        if (!unreserved)
            return QUrl(address).fileName();
    }
    // Example: a path "/media/ab/pic.jpg" gives "pic.jpg"; a path ending in "/" gives an empty
    // name.
    return address.mid(lastSlash + 1);
}

// The file name is taken from the first non-empty picture slot, in the order of PostLinks' widths,
// and only when the post has no name yet.
void FinishBlogPost(BlogPost& post, const QString& postUrl, const QString& blogHost)
{
    setAddresses(post.links, postUrl, blogHost, post.id);
    for (int i = 0; i < PostLinks::PostURL && post.fileName.isEmpty(); ++i)
        if (!post.links[i].isEmpty())
            post.fileName = FileNameOfAddress(post.links[i]);
}

BlogPost BlogPostOf(const QJsonObject& post, const QString& blogHost)
{
    BlogPost out;
    // A post without an id returns at once with everything else unset; ParseBlogPostListDom drops
    // it.
    out.id = PostIdOf(post);
    if (out.id.isEmpty())
        return out;
    // The genesis id is a string in the replies seen; a number past 2^53 was
    // made a string from the reply's text (ParseV2Envelope).
    out.genesisId = idOfValue(post.value(QStringLiteral("genesis_post_id")));
    // A post that is its own genesis is given no genesis id, so only reblogs carry one.
    if (out.genesisId == out.id)
        out.genesisId.clear();
    out.timestamp = timestampOf(post.value(QStringLiteral("timestamp")));
    // One pass over the blocks: the pictures counted, the first one's media
    // kept. A post without a picture keeps its addresses alone.
    QJsonValue media;
    for (const QJsonValue& block : post.value(QStringLiteral("content")).toArray()) {
        const QJsonObject b = block.toObject();
        // The counter is raised for every image block; the media are kept only when it reaches 1,
        // that is for the first.
        if (b.value(QStringLiteral("type")).toString() == QStringLiteral("image")
            && ++out.pictureCount == 1)
            media = b.value(QStringLiteral("media"));
    }
    if (out.pictureCount > 0)
        setPictures(out.links, mediaEntries(media));
    FinishBlogPost(out, post.value(QStringLiteral("post_url")).toString(), blogHost);
    return out;
}

// Posts are cleared first; totalPosts, when asked for, is set only once the reply holds a posts
// array.
bool ParseBlogPostListDom(const QByteArray& body, const QString& blogHost, QList<BlogPost>& posts,
                          QString* error, qint64* totalPosts)
{
    posts.clear();
    QJsonObject response;
    if (!listResponse(body, response, error))
        return false;
    const QJsonArray list = response.value(QStringLiteral("posts")).toArray();
    if (totalPosts) {
        // A missing total reads as -1; a value outside 0 up to 10^15 is also reported as -1.
        const double total = response.value(QStringLiteral("total_posts")).toDouble(-1);
        *totalPosts = total >= 0 && total < 1e15 ? qint64(total) : -1;
    }
    posts.reserve(list.size());
    for (const QJsonValue& v : list) {
        BlogPost post = BlogPostOf(v.toObject(), blogHost);
        if (!post.id.isEmpty())
            posts.append(post);
    }
    return true;
}

// ReadBlogPostList is tried first; when it returns false the same body is parsed again through
// QJsonDocument, which also supplies the error text.
bool ParseBlogPostList(const QByteArray& body, const QString& blogHost, QList<BlogPost>& posts,
                       QString* error, qint64* totalPosts)
{
    if (ReadBlogPostList(body, blogHost, posts, totalPosts))
        return true;
    return ParseBlogPostListDom(body, blogHost, posts, error, totalPosts);
}

// header is called with each limit's name and returns its text; a missing, unreadable or negative
// value becomes -1.
ServiceLimits LimitsOfHeaders(const std::function<QString(const QString&)>& header)
{
    ServiceLimits limits;
    auto number = [&](const char* name, qint64 fallback) {
        bool ok = false;
        const qint64 value = header(QString::fromLatin1(name)).trimmed().toLongLong(&ok);
        return ok && value >= 0 ? value : fallback;
    };
    // The remaining counts are capped at INT_MAX before narrowing to int; the reset times keep
    // their 64-bit values.
    limits.hourRemaining = int(qMin<qint64>(number("X-Ratelimit-Perhour-Remaining", -1), INT_MAX));
    limits.dayRemaining = int(qMin<qint64>(number("X-Ratelimit-Perday-Remaining", -1), INT_MAX));
    limits.hourResetSecs = number("X-Ratelimit-Perhour-Reset", -1);
    limits.dayResetSecs = number("X-Ratelimit-Perday-Reset", -1);
    return limits;
}

// Returns an empty string for empty or unreadable input; any other text becomes an ISO date in
// UTC.
QString PublishDateToIso(const QString& typed)
{
    const QString text = typed.simplified();
    if (text.isEmpty())
        return {};
    // ISO is tried first, then RFC 2822, then the fixed forms in order; the first form that gives
    // a valid time wins.
    QDateTime when = QDateTime::fromString(text, Qt::ISODate);
    if (!when.isValid())
        when = QDateTime::fromString(text, Qt::RFC2822Date);
    static const char* const kForms[] = {
        "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd", "MM/dd/yyyy HH:mm:ss",
        "MM/dd/yyyy HH:mm",    "MM/dd/yyyy h:mm AP", "MM/dd/yyyy h:mm ap", "MM/dd/yyyy"};
    // The C locale keeps AM/PM and digits independent of the user's language.
    const QLocale c = QLocale::c();
    for (const char* form : kForms) {
        if (when.isValid())
            break;
        when = c.toDateTime(text, QString::fromLatin1(form));
    }
    if (!when.isValid())
        return {};
    // Times read without a zone count as local time and are converted to UTC here.
    return when.toUTC().toString(Qt::ISODate);
}

// Returns an empty object with error set (when given) for an unreadable publish date or a
// submission state; otherwise the parameters of a post with one image.
QJsonObject PhotoPostParameters(const PhotoPost& post, const QString& identifier,
                                const QString& mimeType, QString* error)
{
    QJsonObject params;
    switch (post.state) {
    case StatePublishNow:
        params.insert(QStringLiteral("state"), QStringLiteral("published"));
        break;
    case StateQueue:
        params.insert(QStringLiteral("state"), QStringLiteral("queue"));
        break;
    case StatePublishOn:
    // Both publish-on states are sent as a queued post with a publish_on time, which is why an
    // unreadable date must fail here.
    case StatePublishOnOld: {
        const QString iso = PublishDateToIso(post.publishOn);
        if (iso.isEmpty()) {
            if (error)
                *error = QStringLiteral(
                             "The publish date \"%1\" can't be read. Write it as year-month-day "
                             "and time, for example 2026-12-24 18:30.")
                             .arg(post.publishOn);
            return {};
        }
        params.insert(QStringLiteral("state"), QStringLiteral("queue"));
        params.insert(QStringLiteral("publish_on"), iso);
        break;
    }
    case StateDraft:
        params.insert(QStringLiteral("state"), QStringLiteral("draft"));
        break;
    case StateSubmission:
        if (error)
            *error = QStringLiteral(
                "Tumblr no longer takes \"submission\" posts to your own blog. Choose another "
                "state for this picture (draft, queue or private, say) and upload it again.");
        return {};
    case StatePrivate:
        params.insert(QStringLiteral("state"), QStringLiteral("private"));
        break;
    default:
        // No state: the service publishes it, as the old interface did.
        break;
    }

    // The caption's text blocks come first and the image block after them.
    QJsonArray content = CaptionTextBlocks(post.caption);
    QJsonObject media{{QStringLiteral("type"), mimeType},
                      {QStringLiteral("identifier"), identifier}};
    QJsonObject image{{QStringLiteral("type"), QStringLiteral("image")},
                      {QStringLiteral("media"), QJsonArray{media}}};
    // Alt text is trimmed and cut to kTextBlockLimit characters; blank alt text or click-through
    // address is left out entirely.
    if (!post.altText.trimmed().isEmpty())
        image.insert(QStringLiteral("alt_text"), post.altText.trimmed().left(kTextBlockLimit));
    if (!post.clickThroughUrl.trimmed().isEmpty())
        image.insert(QStringLiteral("attribution"),
                     QJsonObject{{QStringLiteral("type"), QStringLiteral("link")},
                                 {QStringLiteral("url"), post.clickThroughUrl.trimmed()}});
    content.append(image);
    params.insert(QStringLiteral("content"), content);
    // The service splits the text at its commas, as the old interface did.
    if (!post.tags.trimmed().isEmpty())
        params.insert(QStringLiteral("tags"), post.tags.trimmed());
    return params;
}

// Only the first 64 bytes are handed to SniffPictureType to recognise the type.
QString PictureMimeType(const QByteArray& bytes)
{
    return PictureTypeMime(SniffPictureType(bytes.left(64)));
}

} // namespace ruvia
