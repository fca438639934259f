/*
 * Turns a caption into the service's JSON text blocks. Plain captions are split by line. Captions
 * with markup go through CaptionReader, which walks the HTML once and keeps the current block's
 * text, its length in code points, its finished ranges and a stack of formatting tags still open.
 * It emits a Block at every line break, <br> or block-level tag. Each Block then passes through
 * appendSplit, which merges ranges of one kind, cuts the text to the limit and turns each piece
 * into JSON with blockJson. Entity decoding is shared by the reader, attribute values and the
 * markup test.
 */
#include "service/captionblocks.h"

#include <QHash>
#include <QJsonObject>
#include <QList>

#include <algorithm>
#include <tuple>

namespace ruvia {

namespace {

// Built once, on first use. A name that is not in the table decodes to nothing, so its text stays
// as written. Lookups are case sensitive: "Dagger" and "dagger" differ.
const QHash<QString, char32_t>& namedEntities()
{
    static const QHash<QString, char32_t> table = [] {
        QHash<QString, char32_t> t{
            {QStringLiteral("amp"), U'&'},        {QStringLiteral("lt"), U'<'},
            {QStringLiteral("gt"), U'>'},         {QStringLiteral("quot"), U'"'},
            {QStringLiteral("apos"), U'\''},      {QStringLiteral("hellip"), 0x2026},
            {QStringLiteral("mdash"), 0x2014},    {QStringLiteral("ndash"), 0x2013},
            {QStringLiteral("lsquo"), 0x2018},    {QStringLiteral("rsquo"), 0x2019},
            {QStringLiteral("sbquo"), 0x201A},    {QStringLiteral("ldquo"), 0x201C},
            {QStringLiteral("rdquo"), 0x201D},    {QStringLiteral("bdquo"), 0x201E},
            {QStringLiteral("bull"), 0x2022},     {QStringLiteral("trade"), 0x2122},
            {QStringLiteral("euro"), 0x20AC},     {QStringLiteral("ensp"), 0x2002},
            {QStringLiteral("emsp"), 0x2003},     {QStringLiteral("thinsp"), 0x2009},
            {QStringLiteral("zwnj"), 0x200C},     {QStringLiteral("zwj"), 0x200D},
            {QStringLiteral("dagger"), 0x2020},   {QStringLiteral("Dagger"), 0x2021},
            {QStringLiteral("permil"), 0x2030},   {QStringLiteral("prime"), 0x2032},
            {QStringLiteral("larr"), 0x2190},     {QStringLiteral("rarr"), 0x2192},
            {QStringLiteral("uarr"), 0x2191},     {QStringLiteral("darr"), 0x2193},
            {QStringLiteral("hearts"), 0x2665},
        };
        // The Latin-1 names, U+00A0 to U+00FF in order.
        static const char* const latin1[] = {
            "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",
            "uml",    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",
            "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",  "para",   "middot",
            "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest",
            "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil",
            "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",
            "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",
            "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",
            "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
            "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",
            "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
            "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};
        // The names are listed in code-point order, so the i-th name gets 0xA0 + i. The loop count
        // must match the array's 96 entries.
        for (int i = 0; i < 96; ++i)
            t.insert(QString::fromLatin1(latin1[i]), char32_t(0xA0 + i));
        return t;
    }();
    return table;
}

// The entity at text[at] ('&'): its code point and length, or 0.
char32_t entityAt(const QString& text, qsizetype at, qsizetype* length)
{
    // More than 12 code units from '&' to ';' means no entity. "&thinsp;" (end - at = 7) is read;
    // a ';' far later in the text is not.
    const qsizetype end = text.indexOf(u';', at + 1);
    if (end < 0 || end - at > 12)
        return 0;
    const QString name = text.mid(at + 1, end - at - 1);
    char32_t code = 0;
    // Numeric form: "&#8230;" is read in base 10, "&#x2026;" or "&#X2026;" in base 16.
    if (name.startsWith(u'#')) {
        bool ok = false;
        const bool hex = name.startsWith(QStringLiteral("#x"), Qt::CaseInsensitive);
        const QString digits = name.mid(hex ? 2 : 1);
        // A leading sign is turned away before the number conversion sees it. Empty digits ("&#;")
        // give 0 as well.
        const uint value = digits.isEmpty() || digits.startsWith(u'+') || digits.startsWith(u'-')
            ? 0
            : digits.toUInt(&ok, hex ? 16 : 10);
        // Zero, values past U+10FFFF and lone surrogate halves are no code point, so the entity
        // stays literal text.
        if (ok && value > 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF))
            code = value;
    } else {
        code = namedEntities().value(name, 0);
    }
    // length covers '&' through ';' inclusive and is written only on success. 0 is the "not an
    // entity" answer that callers test.
    if (code != 0)
        *length = end - at + 1;
    return code;
}

// Leaves out '\n', which the reader treats as a block end and the attribute parser tests on its
// own.
bool isBlank(QChar c)
{
    // Not QChar::isSpace: a no-break space the user wrote as &nbsp; stays.
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\f' || c == u'\v';
}

bool isLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// A low surrogate right after a high one belongs to the same point. "a" plus one astral character
// (3 units) gives 2; a lone half counts as one.
qsizetype codePoints(const QString& text)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate()))
            ++n;
    return n;
}

// Offsets are code points of the block's text, start inclusive and end exclusive; url is used only
// by "link".
struct Range {
    QString type;
    QString url;
    qsizetype start = 0;
    qsizetype end = 0;
};

struct Block {
    QString text;
    QList<Range> ranges;
};

// These tags end the current block, in their opening and closing forms alike.
bool startsBlock(const QString& tag)
{
    static const QStringList tags{
        QStringLiteral("p"),          QStringLiteral("div"),     QStringLiteral("h1"),
        QStringLiteral("h2"),         QStringLiteral("h3"),      QStringLiteral("h4"),
        QStringLiteral("h5"),         QStringLiteral("h6"),      QStringLiteral("blockquote"),
        QStringLiteral("li"),         QStringLiteral("ul"),      QStringLiteral("ol"),
        QStringLiteral("dl"),         QStringLiteral("dt"),      QStringLiteral("dd"),
        QStringLiteral("tr"),         QStringLiteral("table"),   QStringLiteral("pre"),
        QStringLiteral("hr"),         QStringLiteral("section"), QStringLiteral("article"),
        QStringLiteral("header"),     QStringLiteral("footer"),  QStringLiteral("figure"),
        QStringLiteral("figcaption"), QStringLiteral("address"), QStringLiteral("center"),
        QStringLiteral("aside"),      QStringLiteral("nav"),     QStringLiteral("main")};
    return tags.contains(tag);
}

// Empty for a tag whose text is kept without formatting.
QString formatOf(const QString& tag)
{
    if (tag == u"b" || tag == u"strong")
        return QStringLiteral("bold");
    if (tag == u"i" || tag == u"em")
        return QStringLiteral("italic");
    if (tag == u"s" || tag == u"strike" || tag == u"del")
        return QStringLiteral("strikethrough");
    if (tag == u"small")
        return QStringLiteral("small");
    if (tag == u"a")
        return QStringLiteral("link");
    return {};
}

// The value of attribute name in a tag's text after its name; empty when absent.
QString attributeOf(const QString& attributes, const QString& name)
{
    // Walks name[=value] pairs from the left, and the first lowered key equal to name wins. name
    // must therefore be given in lower case.
    qsizetype i = 0;
    const qsizetype n = attributes.size();
    while (i < n) {
        while (i < n && (isBlank(attributes.at(i)) || attributes.at(i) == u'\n' || attributes.at(i) == u'/'))
            ++i;
        const qsizetype nameStart = i;
        while (i < n && attributes.at(i) != u'=' && !isBlank(attributes.at(i))
               && attributes.at(i) != u'\n' && attributes.at(i) != u'/')
            ++i;
        const QString key = attributes.mid(nameStart, i - nameStart).toLower();
        while (i < n && (isBlank(attributes.at(i)) || attributes.at(i) == u'\n'))
            ++i;
        QString value;
        if (i < n && attributes.at(i) == u'=') {
            ++i;
            while (i < n && (isBlank(attributes.at(i)) || attributes.at(i) == u'\n'))
                ++i;
            // A quoted value, in single or double quotes, runs to the matching quote, or to the
            // end when none follows.
            if (i < n && (attributes.at(i) == u'"' || attributes.at(i) == u'\'')) {
                const QChar quote = attributes.at(i++);
                const qsizetype close = attributes.indexOf(quote, i);
                const qsizetype stop = close < 0 ? n : close;
                value = attributes.mid(i, stop - i);
                i = stop + 1;
            } else {
                const qsizetype valueStart = i;
                while (i < n && !isBlank(attributes.at(i)) && attributes.at(i) != u'\n')
                    ++i;
                value = attributes.mid(valueStart, i - valueStart);
            }
        }
        // The value is entity-decoded and trimmed: href=" a&amp;b " gives "a&b".
        if (key == name)
            return DecodeHtmlEntities(value).trimmed();
        // An empty key means the scan stopped on a character that starts no name. Stepping past it
        // keeps the loop moving.
        if (key.isEmpty() && i < n)
            ++i;
    }
    return {};
}

// Turns HTML into blocks as it reads it.
class CaptionReader {
public:
    // Blocks accumulate in the object, so each caption needs a fresh reader, as CaptionTextBlocks
    // uses it.
    QList<Block> read(const QString& html)
    {
        qsizetype i = 0;
        const qsizetype n = html.size();
        while (i < n) {
            const QChar c = html.at(i);
            if (c == u'<') {
                // tag returns at unchanged when this '<' starts no markup; the character then
                // falls through and is added as text.
                const qsizetype next = tag(html, i);
                if (next > i) {
                    i = next;
                    continue;
                }
            }
            // A line typed in the box ends the block as <br> does.
            if (c == u'\n') {
                endBlock();
            } else if (isBlank(c)) {
                // Blanks only mark a pending space, written when text follows. Leading blanks
                // vanish and a run becomes one space: "a \t b" gives "a b".
                m_pendingSpace = !m_text.isEmpty() && !m_text.endsWith(u' ');
            } else if (c == u'&') {
                qsizetype length = 0;
                // A known entity becomes its character. Otherwise the '&' is kept and the rest is
                // read as text.
                if (const char32_t code = entityAt(html, i, &length)) {
                    append(QString::fromUcs4(&code, 1));
                    i += length;
                    continue;
                }
                append(c);
            } else {
                append(c);
            }
            ++i;
        }
        endBlock();
        return m_blocks;
    }

private:
    // A formatting tag opened and not yet closed, with the code-point offset where its range
    // starts.
    struct Open {
        QString tag;
        QString type;
        QString url;
        qsizetype start = 0;
    };

    void append(const QString& text)
    {
        if (m_pendingSpace && !m_text.isEmpty()) {
            m_text += u' ';
            ++m_length;
        }
        m_pendingSpace = false;
        // Text comes a UTF-16 unit at a time: the second half of a pair
        // completes the code point the first half counted.
        const bool completesPair = !text.isEmpty() && text.front().isLowSurrogate()
            && !m_text.isEmpty() && m_text.back().isHighSurrogate();
        m_text += text;
        // A high half appended alone counts 1; the low half that completes it then counts 0, so a
        // pair adds 1 in all.
        m_length += codePoints(text) - (completesPair ? 1 : 0);
    }
    void append(QChar c) { append(QString(c)); }

    // A space before an opening tag belongs before the range, not in it.
    void settleSpace()
    {
        // For "x <b>y</b>" the space is written at <b>, so bold starts at 2 and ends at 3,
        // covering only "y".
        if (m_pendingSpace && !m_text.isEmpty()) {
            m_text += u' ';
            ++m_length;
        }
        m_pendingSpace = false;
    }

    // Empty ranges and links without an address leave nothing.
    void closeRange(const Open& open)
    {
        if (!open.type.isEmpty() && m_length > open.start
            && (open.type != u"link" || !open.url.isEmpty()))
            m_ranges.append({open.type, open.url, open.start, m_length});
    }

    // Ends the current block and resets for the next. Tags still open carry on from the next
    // block's start, so a <b> across a line break marks both lines.
    void endBlock()
    {
        // Only a space settled before a tag that held nothing can end a block.
        while (m_text.endsWith(u' ')) {
            m_text.chop(1);
            --m_length;
        }
        QList<Range> kept;
        // Ranges are clamped to the length left once trailing spaces are gone, and any range left
        // empty is dropped.
        for (Range r : m_ranges) {
            r.end = std::min(r.end, m_length);
            if (r.end > r.start)
                kept.append(r);
        }
        m_ranges = kept;
        for (Open& open : m_open) {
            closeRange(open);
            open.start = 0;
        }
        // An empty block is dropped with its ranges, so two <br> in a row yield nothing.
        if (!m_text.isEmpty())
            m_blocks.append({m_text, m_ranges});
        m_text.clear();
        m_ranges.clear();
        m_length = 0;
        m_pendingSpace = false;
    }

    // Reads the markup at html[at] ('<'); returns where the text goes on, or
    // at itself when this '<' is no markup but text.
    qsizetype tag(const QString& html, qsizetype at)
    {
        const qsizetype n = html.size();
        // A comment with no end hides the rest of the caption.
        if (html.mid(at, 4) == u"<!--") {
            const qsizetype end = html.indexOf(QStringLiteral("-->"), at + 4);
            return end < 0 ? n : end + 3;
        }
        const QChar first = at + 1 < n ? html.at(at + 1) : QChar();
        const bool closing = first == u'/';
        // Declarations such as "<!DOCTYPE ...>" are skipped. Without a '>' the '<' stays text.
        if (first == u'!' || first == u'?') {
            const qsizetype end = html.indexOf(u'>', at);
            return end < 0 ? at : end + 1;
        }
        qsizetype i = at + (closing ? 2 : 1);
        // "<" followed by no letter, as in "a < b" or "<3", is text.
        if (i >= n || !isLetter(html.at(i)))
            return at;
        const qsizetype nameStart = i;
        while (i < n && (isLetter(html.at(i)) || html.at(i).isDigit()))
            ++i;
        const QString name = html.mid(nameStart, i - nameStart).toLower();
        // The tag's end, past quoted attribute values.
        qsizetype end = i;
        QChar quote;
        // A '>' inside a quoted value does not end the tag, so <a href="x>y"> is read whole.
        for (; end < n; ++end) {
            const QChar c = html.at(end);
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (c == u'>') {
                break;
            }
        }
        // A tag never closed by '>' is text, '<' and all.
        if (end >= n)
            return at;
        const QString attributes = html.mid(i, end - i);
        const bool selfClosing = attributes.trimmed().endsWith(u'/');
        // Script and style are dropped up to their closing tag, found case-insensitively, or to
        // the caption's end when there is none.
        if (!closing && (name == u"script" || name == u"style")) {
            const qsizetype close =
                html.indexOf(QStringLiteral("</") + name, end + 1, Qt::CaseInsensitive);
            const qsizetype closeEnd = close < 0 ? -1 : html.indexOf(u'>', close);
            return closeEnd < 0 ? n : closeEnd + 1;
        }
        if (name == u"br" || startsBlock(name)) {
            endBlock();
            return end + 1;
        }
        const QString type = formatOf(name);
        // A tag with no formatting leaves its text. A self-closing one such as "<b/>" holds
        // nothing and is skipped.
        if (type.isEmpty() || selfClosing)
            return end + 1;
        if (!closing) {
            settleSpace();
            // Only a link reads an attribute. A link without href gets an empty url and produces
            // no range.
            m_open.append({name, type, type == u"link" ? attributeOf(attributes, QStringLiteral("href")) : QString(),
                           m_length});
            return end + 1;
        }
        // Closes the innermost open tag of the same name, so </b> does not close <strong>. A
        // closing tag with no match is ignored.
        for (qsizetype k = m_open.size() - 1; k >= 0; --k) {
            if (m_open.at(k).tag == name) {
                closeRange(m_open.at(k));
                m_open.removeAt(k);
                break;
            }
        }
        return end + 1;
    }

    QList<Block> m_blocks;
    // m_length always counts the code points of m_text.
    QString m_text;
    qsizetype m_length = 0;
    // Set when blanks were seen since the last text.
    bool m_pendingSpace = false;
    QList<Range> m_ranges;
    // Open formatting tags, oldest first.
    QList<Open> m_open;
};

// Ranges of one kind (and one address) that overlap or touch become one.
QList<Range> merged(QList<Range> ranges)
{
    // Sorting by kind, address and start puts ranges that could join next to each other.
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) {
        return std::tie(a.type, a.url, a.start, a.end) < std::tie(b.type, b.url, b.start, b.end);
    });
    QList<Range> out;
    // A range starting at or before the last one's end joins it: bold 0..3 and bold 3..5 become
    // 0..5. Links with different addresses stay apart.
    for (const Range& r : ranges) {
        if (!out.isEmpty() && out.last().type == r.type && out.last().url == r.url
            && r.start <= out.last().end)
            out.last().end = std::max(out.last().end, r.end);
        else
            out.append(r);
    }
    std::sort(out.begin(), out.end(), [](const Range& a, const Range& b) {
        return std::tie(a.start, a.end, a.type) < std::tie(b.start, b.end, b.type);
    });
    return out;
}

// The "formatting" array appears only when there are ranges, and each link carries its url.
QJsonObject blockJson(const QString& text, const QList<Range>& ranges)
{
    QJsonObject block{{QStringLiteral("type"), QStringLiteral("text")},
                      {QStringLiteral("text"), text}};
    if (ranges.isEmpty())
        return block;
    QJsonArray formatting;
    for (const Range& r : ranges) {
        QJsonObject f{{QStringLiteral("start"), r.start},
                      {QStringLiteral("end"), r.end},
                      {QStringLiteral("type"), r.type}};
        if (r.type == u"link")
            f.insert(QStringLiteral("url"), r.url);
        formatting.append(f);
    }
    block.insert(QStringLiteral("formatting"), formatting);
    return block;
}

// Appends block as pieces of at most limit code points, never inside a
// surrogate pair, each with the part of the ranges that falls in it.
void appendSplit(QJsonArray& out, const Block& block, qsizetype limit)
{
    // at counts UTF-16 units for cutting the string; pieceStart counts code points for the ranges.
    const QList<Range> ranges = merged(block.ranges);
    qsizetype at = 0;
    qsizetype pieceStart = 0; // in code points
    while (at < block.text.size()) {
        qsizetype end = at;
        qsizetype points = 0;
        while (end < block.text.size() && points < limit) {
            // A high surrogate steps over its partner, so a pair is never cut. Each step counts
            // one code point.
            end += (block.text.at(end).isHighSurrogate() && end + 1 < block.text.size()) ? 2 : 1;
            ++points;
        }
        QList<Range> part;
        for (const Range& r : ranges) {
            // Ranges are cut to the piece and made relative to it. With limit 4096, bold
            // 4000..4200 becomes 4000..4096 in the first piece and 0..104 in the second.
            const qsizetype s = std::max(r.start, pieceStart) - pieceStart;
            const qsizetype e = std::min(r.end, pieceStart + points) - pieceStart;
            if (e > s)
                part.append({r.type, r.url, s, e});
        }
        out.append(blockJson(block.text.mid(at, end - at), part));
        at = end;
        pieceStart += points;
    }
}

} // namespace

// Any character that starts no entity entityAt accepts is copied as is, so "&foo;" and a lone "&"
// stay unchanged.
QString DecodeHtmlEntities(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype length = 0;
        const char32_t code = text.at(i) == u'&' ? entityAt(text, i, &length) : 0;
        if (code == 0) {
            out += text.at(i);
            continue;
        }
        out += QString::fromUcs4(&code, 1);
        // Skips the rest of the entity; the loop's own step passes the ';'. "&amp;x" gives "&x".
        i += length - 1;
    }
    return out;
}

bool CaptionIsHtml(const QString& caption)
{
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption.at(i) != u'<')
            continue;
        const QChar next = caption.at(i + 1);
        const bool opens = isLetter(next) || next == u'!'
            || (next == u'/' && i + 2 < caption.size() && isLetter(caption.at(i + 2)));
        // A '<' opening a tag, a closing tag or a "<!" construct counts only with a '>' somewhere
        // after it; "a < b" does not.
        if (opens && caption.indexOf(u'>', i) > 0)
            return true;
    }
    // Without such a tag, a known entity alone makes it HTML. "Tom &amp; Jerry" is HTML; "R&D" is
    // not.
    return DecodeHtmlEntities(caption) != caption;
}

QJsonArray CaptionTextBlocks(const QString& caption, qsizetype blockLimit)
{
    QJsonArray out;
    // A limit below 1 falls back to the service's limit.
    if (blockLimit < 1)
        blockLimit = kTextBlockLimit;
    if (!CaptionIsHtml(caption)) {
        // Each line is kept as typed, leading blanks included, with a trailing '\r' removed.
        for (QString line : caption.split(u'\n')) {
            if (line.endsWith(u'\r'))
                line.chop(1);
            // Lines of blanks alone make no block.
            if (!line.trimmed().isEmpty())
                appendSplit(out, {line, {}}, blockLimit);
        }
        return out;
    }
    for (const Block& block : CaptionReader().read(caption))
        appendSplit(out, block, blockLimit);
    return out;
}

} // namespace ruvia
