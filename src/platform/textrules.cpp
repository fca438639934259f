/*
 * Holds the small text rules: flags and numbers read from text, line-break and file-name clean-up,
 * URL tests and INI escaping. The heaviest is SafeWebAddress. It checks the scheme and host, then
 * walks the rest of the address once, copying plain runs and percent-encoding everything else. It
 * builds new output only once something has to change. EscapeINIText and UnescapeINIText undo each
 * other for the six characters they handle.
 */
#include "platform/textrules.h"

#include "platform/log.h"
#include "platform/textutil.h"

#include <QUrl>

namespace ruvia {

QString BoolToText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

bool TextToBool(const QString& text, bool def)
{
    // Upper-casing lets "true" and "True" count too. An empty result gives def.
    const QString t = tsTrimEx(text).toUpper();
    if (t.isEmpty())
        return def;
    return t == u"-1" || t == u"1" || t == u"TRUE";
}

QString NormalizeLineBreaks(const QString& text)
{
    // Once any CR LF pair appears, nothing changes, even if lone CRs or LFs remain elsewhere:
    // "a\r\nb\nc" stays as it is.
    if (text.contains(QStringLiteral("\r\n")))
        return text;
    QString out = text;
    // With a CR present, only CRs are expanded and LFs stay: "a\rb\nc" becomes "a\r\nb\nc".
    if (text.contains(u'\r'))
        out.replace(u'\r', QStringLiteral("\r\n"));
    else
        out.replace(u'\n', QStringLiteral("\r\n"));
    return out;
}

QString MakeSafeFileName(const QString& text)
{
    QString out = text;
    out.remove(u'#');
    out.remove(u'"');
    out.replace(u'\\', u'-');
    out.replace(u'/', u'-');
    out.replace(u'|', u'-');
    return out;
}

QString MakeWindowTitle(const QString& caption)
{
    QString title = QString::fromUtf16(kAppTitle);
    // The prefix in front of the program's own name is dropped from kAppTitle.
    title.remove(QStringLiteral("Tolvane - "));
    return caption.isEmpty() ? title : title + QStringLiteral(" :: ") + caption;
}

qint32 SafeTextToLong(const QString& text)
{
    bool ok = false;
    // Parsing as 64-bit lets values just past the 32-bit range be caught rather than wrapped:
    // "2147483648" gives 0.
    const qint64 v = text.trimmed().toLongLong(&ok, 10);
    if (!ok || v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
        return 0;
    return qint32(v);
}

bool PathIsURL(const QString& path)
{
    const qsizetype colon = path.indexOf(u':');
    // A colon at index 0 or 1 means a scheme shorter than two characters. This also keeps a drive
    // path like "C:\x" from counting as a URL.
    if (colon < 2)
        return false;
    for (qsizetype i = 0; i < colon; ++i) {
        const QChar c = path.at(i);
        // Only ASCII letters and digits pass. isLetterOrNumber alone would accept other scripts.
        const bool ok = (c.unicode() < 128 && c.isLetterOrNumber()) || c == u'+' || c == u'-' ||
                        c == u'.';
        if (!ok)
            return false;
    }
    return true;
}

bool MyPathIsURL(const QString& path)
{
    tsDebugPrint(QStringLiteral("MyPathIsURL() ==> \"%1\"").arg(path));
    if (!PathIsURL(path)) {
        tsDebugPrint(QStringLiteral("MyPathIsURL() ==> PathIsURLW == FALSE"));
        return false;
    }
    if (path.startsWith(QStringLiteral("file://"), Qt::CaseInsensitive))
        return false;
    // A control character anywhere rejects the path.
    for (QChar c : path)
        if (c == u'\r' || c == u'\n' || c == u'\t' || c.unicode() == 0)
            return false;
    return true;
}

namespace {
bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// A table of the ASCII characters in chars, letters and digits always in.
struct AsciiSet {
    // The constexpr constructor fills this table, so kHostChars and kPlainChars are built at
    // compile time.
    bool in[128] = {};
    constexpr explicit AsciiSet(const char* chars)
    {
        for (int c = 0; c < 128; ++c)
            in[c] = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        for (; *chars; ++chars)
            in[int(*chars)] = true;
    }
    // Any code unit from 128 up is outside every set.
    constexpr bool has(char16_t u) const { return u < 128 && in[u]; }
};

// What a host part may hold.
constexpr AsciiSet kHostChars("-._~!$&()*+,;=:@%");
// What the rest of an address may carry as it is; everything else printable is encoded.
constexpr AsciiSet kPlainChars("-._~!$&()*+,;=:@/?#%");
} // namespace

bool SafeWebAddress(const QString& address, QString& out)
{
    // out is cleared first, so a false return leaves it empty.
    out.clear();
    const QString text = address.trimmed();
    if (text.isEmpty())
        return true;
    const qsizetype schemeEnd = text.indexOf(QStringLiteral("://"));
    // Without "://", schemeEnd is -1, and the test below rejects the text whatever given holds.
    const QStringView given = QStringView(text).left(schemeEnd);
    const bool http = given.compare(u"http", Qt::CaseInsensitive) == 0;
    if (schemeEnd < 0 || (!http && given.compare(u"https", Qt::CaseInsensitive) != 0))
        return false;
    const QString scheme = http ? QStringLiteral("http") : QStringLiteral("https");
    const qsizetype authorityStart = schemeEnd + 3;
    qsizetype authorityEnd = authorityStart;
    // The authority runs up to the first "/", "?" or "#", or to the end of the text.
    while (authorityEnd < text.size() && !QStringView(u"/?#").contains(text.at(authorityEnd)))
        ++authorityEnd;
    QString authority = text.sliced(authorityStart, authorityEnd - authorityStart);
    // A host in another script is written the way DNS knows it.
    for (QChar c : authority)
        if (c.unicode() >= 0x80) {
            // Only the host is converted. User info up to the last "@" and a port after the next
            // ":" stay as written.
            const qsizetype at = authority.lastIndexOf(u'@') + 1;
            const qsizetype port = authority.indexOf(u':', at);
            const QString host = authority.sliced(at, (port < 0 ? authority.size() : port) - at);
            authority.replace(at, host.size(), QString::fromLatin1(QUrl::toAce(host)));
            break;
        }
    // An empty authority, or user info with no host after it, is refused.
    if (authority.isEmpty() || authority.endsWith(u'@'))
        return false;
    // Every authority character must be in kHostChars. A space, "<", or non-ASCII text left after
    // conversion rejects the address.
    for (QChar c : authority)
        if (!kHostChars.has(c.unicode()))
            return false;

    // Built only once something differs from the text: most addresses are
    // safe as they came.
    QString safe;
    // same stays true while the output would equal the input, so out can simply be the trimmed
    // text.
    bool same = given == scheme && QStringView(text).sliced(authorityStart, authorityEnd - authorityStart) == authority;
    if (!same)
        safe = scheme + QStringLiteral("://") + authority;
    const QStringView rest = QStringView(text).sliced(authorityEnd);
    // Characters kept as they are go over in runs.
    qsizetype run = 0;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const QChar c = rest.at(i);
        const char16_t u = c.unicode();
        // C0 controls, DEL, C1 controls and invisible format characters are refused rather than
        // encoded.
        if (u < 0x20 || u == 0x7f || (u >= 0x80 && (u < 0xa0 || c.category() == QChar::Other_Format)))
            return false;
        // A "%" that begins no escape is itself encoded.
        const bool escape = u != u'%'
                            || (i + 2 < rest.size() && isHexDigit(rest.at(i + 1)) && isHexDigit(rest.at(i + 2)));
        // Example: "%2F" is kept as it is, while "%zz", or a "%" among the last two characters,
        // becomes "%25".
        if (kPlainChars.has(u) && escape)
            continue;
        // The scheme and authority are written out only at the first character that needs
        // encoding.
        if (same) {
            safe = scheme + QStringLiteral("://") + authority;
            same = false;
        }
        // Copies the plain run since the last encoded character.
        safe += rest.sliced(run, i - run);
        // A surrogate pair is encoded as one code point, and i steps past its low half. Example: a
        // space gives "%20", and "é" gives "%C3%A9".
        const QStringView one = c.isHighSurrogate() && i + 1 < rest.size() ? rest.sliced(i++, 2) : rest.sliced(i, 1);
        for (const char byte : one.toUtf8())
            safe += QStringLiteral("%%1").arg(uchar(byte), 2, 16, QLatin1Char('0')).toUpper();
        // The next plain run starts after what was just encoded.
        run = i + 1;
    }
    if (same) {
        out = text;
        return true;
    }
    // Appends the plain run left at the end.
    safe += rest.sliced(run);
    out = safe;
    return true;
}

QString EscapeINIText(const QString& text)
{
    QString out = text;
    // Backslashes are doubled first, so the backslashes the later replacements add are not doubled
    // again.
    out.replace(u'\\', QStringLiteral("\\\\"));
    out.replace(u'\r', QStringLiteral("\\r"));
    out.replace(u'\n', QStringLiteral("\\n"));
    out.replace(u'\t', QStringLiteral("\\t"));
    out.replace(u'"', QStringLiteral("\\\""));
    out.replace(u'\'', QStringLiteral("\\'"));
    return out;
}

QString UnescapeINIText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\\' && i + 1 < text.size()) {
            const QChar n = text.at(i + 1);
            QChar repl;
            if (n == u'\\')
                repl = u'\\';
            else if (n == u'r')
                repl = u'\r';
            else if (n == u'n')
                repl = u'\n';
            else if (n == u't')
                repl = u'\t';
            else if (n == u'"')
                repl = u'"';
            else if (n == u'\'')
                repl = u'\'';
            // An unknown escape such as "\x", or a backslash as the last character, is kept as
            // written.
            if (!repl.isNull()) {
                out.append(repl);
                ++i;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

} // namespace ruvia
