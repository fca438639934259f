#include "service/postlistreader.h"

#include "service/v2parse.h"

#include <QVarLengthArray>

#include <array>
#include <climits>
#include <cstring>
#include <string_view>

namespace ruvia {

namespace {

// Deeper replies are left to the DOM reader and its own limit.
constexpr int kDeepest = 64;
// A longer number, or one with an exponent, might not come out a finite
// double, which the DOM reader refuses; the service's numbers are short.
constexpr qsizetype kLongestNumber = 40;
// The end of year 9999, where a post's time is held.
constexpr quint64 kLatestTimestamp = 253402300799ULL;

// Bytes that stand for themselves inside a JSON string: printable ASCII
// but the quote and the backslash.
constexpr std::array<bool, 256> plainBytes()
{
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c)
        plain[size_t(c)] = c != '"' && c != '\\';
    return plain;
}
constexpr std::array<bool, 256> kPlain = plainBytes();

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The code unit of the four hex digits at q; -1 when they are not.
int hex4(const char* q)
{
    int unit = 0;
    for (int i = 0; i < 4; ++i) {
        const int h = hexDigit(q[i]);
        if (h < 0)
            return -1;
        unit = unit * 16 + h;
    }
    return unit;
}

// A string as it stands in the reply, between its quotes.
struct Text {
    const char* begin = nullptr;
    const char* end = nullptr;
    bool escaped = false;

    qsizetype size() const { return end - begin; }
    bool is(std::string_view word) const
    {
        return !escaped && size_t(size()) == word.size()
            && std::memcmp(begin, word.data(), word.size()) == 0;
    }
};

// The text of a string the reader already checked, escapes resolved as
// QJsonDocument resolves them: a \u escape gives its code unit, a pair of
// them the two halves of a surrogate pair.
QString decoded(const Text& text)
{
    if (!text.escaped)
        return QString::fromUtf8(text.begin, text.size());
    QString out;
    out.reserve(text.size());
    const char* q = text.begin;
    while (q < text.end) {
        const char* run = q;
        while (q < text.end && *q != '\\')
            ++q;
        if (q > run)
            out += QString::fromUtf8(run, q - run);
        if (q == text.end)
            break;
        const char c = q[1];
        q += 2;
        switch (c) {
        case 'b': out += QChar(u'\b'); break;
        case 'f': out += QChar(u'\f'); break;
        case 'n': out += QChar(u'\n'); break;
        case 'r': out += QChar(u'\r'); break;
        case 't': out += QChar(u'\t'); break;
        case 'u':
            out += QChar(char16_t(hex4(q)));
            q += 4;
            break;
        default: out += QChar(char16_t(c)); break;
        }
    }
    return out;
}

// Decimal digits of an unsigned 64-bit number, as PostIdOf trusts an id.
bool isDecimal(QStringView text)
{
    if (text.isEmpty() || text.size() > 20)
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    // Twenty digits fit up to 2^64 - 1; text of equal length compares as numbers.
    return text.size() < 20 || text.compare(QStringView(u"18446744073709551615")) <= 0;
}

// A number as written: sign, whole part (exact while fits), and whether a
// fraction follows.
struct Number {
    bool negative = false;
    bool whole = true;
    int digits = 0;
    quint64 value = 0;
    bool fits = true;

    // An integer of at most 18 digits: a qint64 holds it, and against a
    // bound a double holds exactly it compares as its double would.
    bool small() const { return whole && fits && digits <= 18; }
    qint64 signedValue() const { return negative ? -qint64(value) : qint64(value); }
};

// The value of a key that holds an id: decimal text, or a number.
struct IdValue {
    enum Kind { Other, String, Integer } kind = Other;
    Text text;
    Number number;

    // The id PostIdOf reads from it. A whole number past 2^53 is the id
    // its digits say, as ParseV2Envelope makes such a number a string.
    QString id() const
    {
        if (kind == String) {
            const QString value = decoded(text);
            return isDecimal(value) ? value : QString();
        }
        if (kind == Integer && !number.negative && number.fits && number.value > 0)
            return QString::number(number.value);
        return {};
    }
};

struct MediaRef {
    Text url;
    int width = 0;
};

// What a post's object holds for the list.
struct PostFields {
    IdValue id;
    IdValue idString;
    IdValue genesis;
    qint64 timestamp = 0;
    Text postUrl;
    bool hasPostUrl = false;
    int pictureCount = 0;
    // The media of the first picture block.
    QVarLengthArray<MediaRef, 16> media;
};

class Reader {
public:
    explicit Reader(QByteArrayView body) : p(body.data()), end(body.data() + body.size()) {}

    bool read(const QString& blogHost, QList<BlogPost>& posts, qint64& total);

private:
    const char* p;
    const char* const end;

    void blank()
    {
        while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
            ++p;
    }
    bool at(char c) const { return p < end && *p == c; }
    bool atNumber() const { return p < end && (*p == '-' || isDigit(*p)); }

    bool string(Text& text);
    bool escape();
    bool multibyte();
    bool number(Number& n);
    bool word(std::string_view w);
    bool skip(int depth);
    template <typename Member>
    bool object(int depth, Member&& member);
    template <typename Element>
    bool array(int depth, Element&& element);
    template <typename Item>
    bool container(int depth, char closer, Item&& item);

    bool idValue(int depth, IdValue& value);
    bool timestamp(int depth, qint64& seconds);
    bool post(int depth, const QString& blogHost, QList<BlogPost>& posts);
    bool block(int depth, PostFields& post);
    bool media(int depth, PostFields& post);
    bool mediaEntry(int depth, PostFields& post);
};

bool Reader::string(Text& text)
{
    text.begin = ++p;
    text.escaped = false;
    for (;;) {
        while (p < end && kPlain[uchar(*p)])
            ++p;
        if (p >= end)
            return false;
        const uchar c = uchar(*p);
        if (c == '"') {
            text.end = p++;
            return true;
        }
        if (c == '\\') {
            text.escaped = true;
            if (!escape())
                return false;
        } else if (c < 0x20 || !multibyte()) {
            return false;
        }
    }
}

bool Reader::escape()
{
    if (end - p < 2)
        return false;
    switch (p[1]) {
    case '"':
    case '\\':
    case '/':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
        p += 2;
        return true;
    case 'u': {
        if (end - p < 6)
            return false;
        const int unit = hex4(p + 2);
        p += 6;
        // Half of a surrogate pair must come with the other half.
        if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF))
            return false;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (end - p < 6 || p[0] != '\\' || p[1] != 'u')
                return false;
            const int low = hex4(p + 2);
            if (low < 0xDC00 || low > 0xDFFF)
                return false;
            p += 6;
        }
        return true;
    }
    default:
        return false;
    }
}

bool Reader::multibyte()
{
    const auto* u = reinterpret_cast<const uchar*>(p);
    int count = 0;
    char32_t code = 0;
    if (u[0] >= 0xC2 && u[0] <= 0xDF) {
        count = 2;
        code = u[0] & 0x1F;
    } else if (u[0] >= 0xE0 && u[0] <= 0xEF) {
        count = 3;
        code = u[0] & 0x0F;
    } else if (u[0] >= 0xF0 && u[0] <= 0xF4) {
        count = 4;
        code = u[0] & 0x07;
    } else {
        return false;
    }
    if (end - p < count)
        return false;
    for (int i = 1; i < count; ++i) {
        if ((u[i] & 0xC0) != 0x80)
            return false;
        code = (code << 6) | (u[i] & 0x3F);
    }
    // Overlong forms, surrogates and what lies past U+10FFFF are no UTF-8.
    // Noncharacters and the byte order mark are, but how a decoder treats
    // them is its own choice: the DOM reader decides those.
    if ((count == 3 && code < 0x800) || (count == 4 && (code < 0x10000 || code > 0x10FFFF))
        || (code >= 0xD800 && code <= 0xDFFF) || (code >= 0xFDD0 && code <= 0xFDEF)
        || (code & 0xFFFE) == 0xFFFE || code == 0xFEFF)
        return false;
    p += count;
    return true;
}

bool Reader::number(Number& n)
{
    const char* const start = p;
    if (*p == '-') {
        n.negative = true;
        ++p;
    }
    if (p >= end || !isDigit(*p))
        return false;
    if (*p == '0') {
        ++p;
        n.digits = 1;
    } else {
        for (; p < end && isDigit(*p); ++p) {
            const quint64 digit = quint64(*p - '0');
            if (n.value > (ULLONG_MAX - digit) / 10)
                n.fits = false;
            else if (n.fits)
                n.value = n.value * 10 + digit;
            ++n.digits;
        }
    }
    if (p < end && *p == '.') {
        n.whole = false;
        const char* const fraction = ++p;
        while (p < end && isDigit(*p))
            ++p;
        if (p == fraction)
            return false;
    }
    if (p < end && (*p == 'e' || *p == 'E'))
        return false;
    return p - start <= kLongestNumber;
}

bool Reader::word(std::string_view w)
{
    if (size_t(end - p) < w.size() || std::memcmp(p, w.data(), w.size()) != 0)
        return false;
    p += w.size();
    return true;
}

bool Reader::skip(int depth)
{
    if (p >= end)
        return false;
    switch (*p) {
    case '{':
        return object(depth, [&](const Text&) { return skip(depth + 1); });
    case '[':
        return array(depth, [&] { return skip(depth + 1); });
    case '"': {
        Text text;
        return string(text);
    }
    case 't':
        return word("true");
    case 'f':
        return word("false");
    case 'n':
        return word("null");
    default: {
        Number n;
        return number(n);
    }
    }
}

// p is at the "{"; member reads the value of key, starting at its first byte.
template <typename Member>
bool Reader::object(int depth, Member&& member)
{
    return container(depth, '}', [&] {
        Text key;
        if (!at('"') || !string(key))
            return false;
        blank();
        if (!at(':'))
            return false;
        ++p;
        blank();
        return p < end && member(key);
    });
}

// p is at the "["; element reads one, starting at its first byte.
template <typename Element>
bool Reader::array(int depth, Element&& element)
{
    return container(depth, ']', [&] { return p < end && element(); });
}

template <typename Item>
bool Reader::container(int depth, char closer, Item&& item)
{
    if (depth > kDeepest)
        return false;
    ++p;
    blank();
    if (at(closer)) {
        ++p;
        return true;
    }
    for (;;) {
        if (!item())
            return false;
        blank();
        if (at(closer)) {
            ++p;
            return true;
        }
        if (!at(','))
            return false;
        ++p;
        blank();
    }
}

bool Reader::idValue(int depth, IdValue& value)
{
    if (at('"')) {
        value.kind = IdValue::String;
        return string(value.text);
    }
    if (atNumber()) {
        value.kind = IdValue::Integer;
        // 1.0 would be the id 1: rare enough for the DOM reader.
        return number(value.number) && value.number.whole;
    }
    return skip(depth);
}

bool Reader::timestamp(int depth, qint64& seconds)
{
    seconds = 0;
    if (atNumber()) {
        Number n;
        if (!number(n) || !n.whole)
            return false;
        if (!n.negative && n.value > 0)
            seconds = qint64(n.fits && n.value < kLatestTimestamp ? n.value : kLatestTimestamp);
        return true;
    }
    if (at('"')) {
        // Digits alone, or nothing (no time); what else a text may hold
        // ("1e9", " 5", "inf") is the DOM reader's to read.
        Text text;
        if (!string(text) || text.escaped || text.size() > 15)
            return false;
        quint64 value = 0;
        for (const char* q = text.begin; q < text.end; ++q) {
            if (!isDigit(*q))
                return false;
            value = value * 10 + quint64(*q - '0');
        }
        seconds = qint64(qMin(value, kLatestTimestamp));
        return true;
    }
    return skip(depth);
}

bool Reader::mediaEntry(int depth, PostFields& post)
{
    enum { Url = 1, Width = 2 };
    int seen = 0;
    MediaRef entry;
    const bool read = object(depth, [&](const Text& key) {
        if (key.escaped)
            return false;
        if (key.is("url")) {
            if (seen & Url)
                return false;
            seen |= Url;
            return at('"') ? string(entry.url) : skip(depth + 1);
        }
        if (key.is("width")) {
            if (seen & Width)
                return false;
            seen |= Width;
            if (!atNumber())
                return skip(depth + 1);
            Number n;
            if (!number(n) || !n.whole)
                return false;
            // QJsonValue::toInt: 0 for what an int cannot hold.
            if (n.small() && n.signedValue() >= INT_MIN && n.signedValue() <= INT_MAX)
                entry.width = int(n.signedValue());
            return true;
        }
        return skip(depth + 1);
    });
    if (read && entry.url.size() > 0)
        post.media.append(entry);
    return read;
}

bool Reader::media(int depth, PostFields& post)
{
    if (at('['))
        return array(depth, [&] {
            return at('{') ? mediaEntry(depth + 1, post) : skip(depth + 1);
        });
    if (at('{'))
        return mediaEntry(depth, post);
    return skip(depth);
}

bool Reader::block(int depth, PostFields& post)
{
    enum { Type = 1, Media = 2 };
    int seen = 0;
    bool image = false;
    // Only the first picture's media are kept; a block before it may
    // name its type after its media, so those are read and dropped.
    const bool wanted = post.pictureCount == 0;
    const bool read = object(depth, [&](const Text& key) {
        if (key.escaped)
            return false;
        if (key.is("type")) {
            if (seen & Type)
                return false;
            seen |= Type;
            if (!at('"'))
                return skip(depth + 1);
            Text type;
            if (!string(type))
                return false;
            image = type.escaped ? decoded(type) == u"image" : type.is("image");
            return true;
        }
        if (key.is("media")) {
            if (seen & Media)
                return false;
            seen |= Media;
            if (!wanted || ((seen & Type) && !image))
                return skip(depth + 1);
            return media(depth + 1, post);
        }
        return skip(depth + 1);
    });
    if (!read)
        return false;
    if (image)
        ++post.pictureCount;
    else if (wanted)
        post.media.clear();
    return true;
}

bool Reader::post(int depth, const QString& blogHost, QList<BlogPost>& posts)
{
    enum { Id = 1, IdString = 2, Genesis = 4, Timestamp = 8, PostUrl = 16, Content = 32 };
    int seen = 0;
    PostFields f;
    auto once = [&seen](int field) {
        const bool first = !(seen & field);
        seen |= field;
        return first;
    };
    const bool read = object(depth, [&](const Text& key) {
        if (key.escaped)
            return false;
        if (key.is("id"))
            return once(Id) && idValue(depth + 1, f.id);
        if (key.is("id_string"))
            return once(IdString) && idValue(depth + 1, f.idString);
        if (key.is("genesis_post_id"))
            return once(Genesis) && idValue(depth + 1, f.genesis);
        if (key.is("timestamp"))
            return once(Timestamp) && timestamp(depth + 1, f.timestamp);
        if (key.is("post_url")) {
            if (!once(PostUrl))
                return false;
            f.hasPostUrl = at('"');
            return f.hasPostUrl ? string(f.postUrl) : skip(depth + 1);
        }
        if (key.is("content")) {
            if (!once(Content))
                return false;
            if (!at('['))
                return skip(depth + 1);
            return array(depth + 1, [&] {
                return at('{') ? block(depth + 2, f) : skip(depth + 2);
            });
        }
        return skip(depth + 1);
    });
    if (!read)
        return false;

    BlogPost out;
    // id_string when it is an id; a number in it is no text.
    if (f.idString.kind == IdValue::String)
        out.id = f.idString.id();
    if (out.id.isEmpty())
        out.id = f.id.kind == IdValue::Other ? QString() : f.id.id();
    if (out.id.isEmpty())
        return true;
    out.genesisId = f.genesis.id();
    if (out.genesisId == out.id)
        out.genesisId.clear();
    out.timestamp = f.timestamp;
    out.pictureCount = f.pictureCount;
    if (f.pictureCount > 0 && !f.media.isEmpty()) {
        QVarLengthArray<int, 16> widths;
        for (const MediaRef& m : f.media)
            widths.append(m.width);
        const auto picks = PicturePicks(widths.constData(), widths.size());
        // Only the picked addresses become text, each once.
        QVarLengthArray<QString, 16> urls(f.media.size());
        for (size_t i = 0; i < picks.size(); ++i) {
            if (picks[i] < 0)
                continue;
            QString& url = urls[picks[i]];
            if (url.isNull())
                url = decoded(f.media[picks[i]].url);
            out.links[int(i)] = url;
        }
    }
    FinishBlogPost(out, f.hasPostUrl ? decoded(f.postUrl) : QString(), blogHost);
    posts.append(std::move(out));
    return true;
}

bool Reader::read(const QString& blogHost, QList<BlogPost>& posts, qint64& total)
{
    blank();
    if (!at('{'))
        return false;
    bool sawResponse = false, sawPosts = false, sawTotal = false;
    total = -1;
    const bool read = object(1, [&](const Text& key) {
        if (key.escaped)
            return false;
        if (!key.is("response"))
            return skip(2);
        // Another response, or one that is no object, is an error reply.
        if (sawResponse || !at('{'))
            return false;
        sawResponse = true;
        return object(2, [&](const Text& inner) {
            if (inner.escaped)
                return false;
            if (inner.is("posts")) {
                if (sawPosts || !at('['))
                    return false;
                sawPosts = true;
                return array(3, [&] { return at('{') ? post(4, blogHost, posts) : skip(4); });
            }
            if (inner.is("total_posts")) {
                if (sawTotal)
                    return false;
                sawTotal = true;
                if (!atNumber())
                    return skip(3);
                Number n;
                if (!number(n) || !n.whole)
                    return false;
                // The same bounds as the DOM reader's, on an exact value.
                if (n.small() && (!n.negative || n.value == 0)
                    && n.value < quint64(1000000000000000))
                    total = qint64(n.value);
                return true;
            }
            return skip(3);
        });
    });
    blank();
    return read && p == end && sawPosts;
}

} // namespace

bool ReadBlogPostList(QByteArrayView body, const QString& blogHost, QList<BlogPost>& posts,
                      qint64* totalPosts)
{
    QList<BlogPost> read;
    qint64 total = -1;
    Reader reader(body);
    if (!reader.read(blogHost, read, total))
        return false;
    posts = std::move(read);
    if (totalPosts)
        *totalPosts = total;
    return true;
}

} // namespace ruvia
