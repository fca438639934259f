/*
 * Wraps a pugixml document. Load reads a file's bytes and hands them to LoadXML, which settles the
 * encoding, parses, and makes the declaration name UTF-8. ToXML and Save write the document back
 * as indented UTF-8. XPath queries are compiled on each call and report errors through
 * m_lastError, the same field that loading and saving set and that a successful load, save or New
 * clears. Static helpers carry names and values between QString and UTF-8 for pugixml.
 */
#include "platform/xmldocument.h"

#include "platform/fileio.h"

#include <QStringDecoder>

#include <cctype>

namespace ruvia {

// In Qt 6, toStdString yields UTF-8.
std::string toU8(const QString& text) { return text.toStdString(); }
QString fromU8(const char* text) { return QString::fromUtf8(text); }

namespace {
QString describe(const pugi::xml_parse_result& r)
{
    // The offset counts bytes in the buffer the parser was given. After a conversion, that is the
    // converted UTF-8, not the file.
    return QStringLiteral("%1 (at byte %2)").arg(QString::fromUtf8(r.description())).arg(r.offset);
}

constexpr QByteArrayView kBlanks(" \t\r\n");

// The encoding a declaration names ("" when there is none), read from its
// pseudo-attributes in order; the text starts with "<?xml".
QByteArray declaredEncoding(const QByteArray& text)
{
    // Only the text before the first "?>" is scanned. Without one, the declaration is empty and ""
    // is returned.
    const qsizetype end = text.indexOf("?>");
    const QByteArray declaration = text.left(end < 0 ? 0 : end);
    // Scanning starts just past "<?xml".
    qsizetype at = 5;
    for (;;) {
        const qsizetype before = at;
        while (at < declaration.size() && kBlanks.contains(declaration.at(at)))
            ++at;
        const qsizetype nameStart = at;
        while (at < declaration.size() && (std::isalnum(uchar(declaration.at(at))) || declaration.at(at) == '-'))
            ++at;
        // before == nameStart means no blank set the name off. On the first pass the caller has
        // already checked the blank after "<?xml".
        if (at == nameStart || before == nameStart)
            return {}; // no name, or one not set off by a blank
        const QByteArray name = declaration.mid(nameStart, at - nameStart);
        while (at < declaration.size() && kBlanks.contains(declaration.at(at)))
            ++at;
        if (at >= declaration.size() || declaration.at(at) != '=')
            return {};
        ++at;
        while (at < declaration.size() && kBlanks.contains(declaration.at(at)))
            ++at;
        if (at >= declaration.size() || (declaration.at(at) != '"' && declaration.at(at) != '\''))
            return {};
        // Values may use either quote, and each ends at the next quote of the same kind. Example:
        // version="1.0" encoding='ISO-8859-1' skips version and returns ISO-8859-1.
        const qsizetype close = declaration.indexOf(declaration.at(at), at + 1);
        if (close < 0)
            return {};
        if (name == "encoding")
            return declaration.mid(at + 1, close - at - 1).trimmed();
        at = close + 1;
    }
}

bool isUtf8Name(const char* name)
{
    // The comparison ignores case.
    return qstricmp(name, "utf-8") == 0 || qstricmp(name, "utf8") == 0;
}

struct ByteWriter : pugi::xml_writer {
    QByteArray out;
    void write(const void* data, size_t size) override
    {
        // Collects each chunk pugixml writes.
        out.append(static_cast<const char*>(data), qsizetype(size));
    }
};
} // namespace

bool xhXMLDocument::Load(const QString& path, unsigned parseOptions)
{
    QByteArray bytes;
    QString error;
    // A failed read empties the document, just as a failed LoadXML does.
    if (!FileObject::readBytes(path, bytes, &error)) {
        m_doc.reset();
        m_lastError = error;
        return false;
    }
    return LoadXML(bytes, parseOptions);
}

bool xhXMLDocument::LoadXML(const QByteArray& text, unsigned parseOptions)
{
    // The parser knows the Unicode forms (by their byte-order marks and first
    // bytes) and Latin-1; any other declared encoding is decoded here first.
    // A UTF name over single bytes is a mislabelled file, read as the bytes say.
    // With a declaration in single bytes the encoding is decided here, not
    // guessed by the parser.
    const bool singleBytes = text.startsWith("<?xml") && text.size() > 5 && kBlanks.contains(text.at(5));
    // Only the single-byte case reads a declaration here. Text with a byte-order mark, or in
    // UTF-16, is left to the parser's own detection.
    const QByteArray declared = singleBytes ? declaredEncoding(text) : QByteArray();
    QByteArray converted;
    // Single-byte text is parsed as UTF-8, because a converted buffer is UTF-8 and a UTF name over
    // single bytes is read as the bytes say.
    pugi::xml_encoding encoding = singleBytes ? pugi::encoding_utf8 : pugi::encoding_auto;
    // Example: encoding="windows-1252" is decoded and re-encoded as UTF-8, while "UTF-16" over
    // single bytes skips conversion.
    if (!declared.isEmpty() && !declared.toLower().startsWith("utf")) {
        QStringDecoder decoder(declared.constData());
        if (!decoder.isValid()) {
            m_lastError = QStringLiteral("The document's encoding is not supported: ") +
                          QString::fromLatin1(declared);
            m_doc.reset();
            return false;
        }
        converted = QString(decoder.decode(text)).toUtf8();
    }
    // converted stays null when no conversion ran, so the original bytes are parsed.
    const QByteArray& input = converted.isNull() ? text : converted;
    const auto r = m_doc.load_buffer(input.constData(), size_t(input.size()),
                                     parseOptions, encoding);
    if (!r) {
        m_lastError = describe(r);
        m_doc.reset();
        return false;
    }
    // A parse that succeeds but has no root element is still refused.
    if (!m_doc.document_element()) {
        m_lastError = QStringLiteral("The document has no root element.");
        return false;
    }
    // In memory the text is Unicode, and every save writes UTF-8: the
    // declaration says so.
    pugi::xml_node declaration = m_doc.first_child();
    // A declaration is found here only when parseOptions include parse_declaration. Otherwise a
    // new one is prepended.
    if (declaration.type() != pugi::node_declaration) {
        declaration = m_doc.prepend_child(pugi::node_declaration);
        declaration.append_attribute("version") = "1.0";
    }
    pugi::xml_attribute name = declaration.attribute("encoding");
    if (!name) {
        // The order is version, encoding, standalone.
        const pugi::xml_attribute version = declaration.attribute("version");
        // Inserting after version keeps the standard order of version, encoding, standalone.
        name = version ? declaration.insert_attribute_after("encoding", version)
                       : declaration.prepend_attribute("encoding");
    }
    // Any other name, such as "ISO-8859-1" or "UTF-16", becomes "UTF-8". "utf-8" and "utf8" are
    // kept as written.
    if (!isUtf8Name(name.value()))
        name.set_value("UTF-8");
    m_lastError.clear();
    return true;
}

bool xhXMLDocument::NestsDeeperThan(int levels) const
{
    // A walk without recursion: depth is the level of node. Example: <a><b>t</b></a> with levels 2
    // gives a at 1, b at 2 and the text at 3, so the result is true.
    int depth = 1;
    for (pugi::xml_node node = m_doc.first_child(); node;) {
        if (node.first_child()) {
            node = node.first_child();
            if (++depth > levels)
                return true;
            continue;
        }
        // Climbs until a node has a next sibling. Climbing past the document node reaches null and
        // ends the walk.
        while (node && !node.next_sibling()) {
            node = node.parent();
            --depth;
        }
        if (node)
            node = node.next_sibling();
    }
    return false;
}

QByteArray xhXMLDocument::ToXML() const
{
    ByteWriter w;
    // The reserve is the previous size plus a sixteenth plus 4096 bytes. The first call reserves
    // only 4096.
    w.out.reserve(m_lastXmlSize + m_lastXmlSize / 16 + 4096);
    m_doc.save(w, "  ", pugi::format_default, pugi::encoding_utf8);
    // m_lastXmlSize is mutable so that the const ToXML can record the size.
    m_lastXmlSize = w.out.size();
    // Moving hands the buffer over without a copy.
    return std::move(w.out);
}

bool xhXMLDocument::Save(const QString& path)
{
    QString error;
    if (!FileObject::writeBytes(path, ToXML(), &error)) {
        m_lastError = error;
        return false;
    }
    m_lastError.clear();
    return true;
}

void xhXMLDocument::New(const QString& encoding)
{
    // reset discards every node, so earlier handles into the document must not be used.
    m_doc.reset();
    auto decl = m_doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = toU8(encoding).c_str();
    m_lastError.clear();
}

pugi::xml_node xhXMLDocument::contextOr(pugi::xml_node context) const
{
    // A null context means the whole document.
    return context ? context : pugi::xml_node(m_doc);
}

pugi::xpath_node xhXMLDocument::SelectSingleNode(const QString& xpath, pugi::xml_node context,
                                                 pugi::xpath_variable_set* vars)
{
    try {
        // A bad expression throws xpath_exception while compiling. The error is recorded, but a
        // later success does not clear it.
        pugi::xpath_query q(toU8(xpath).c_str(), vars);
        return q.evaluate_node(contextOr(context));
    } catch (const pugi::xpath_exception& e) {
        m_lastError = QString::fromUtf8(e.what());
        return {};
    }
}

pugi::xpath_node_set xhXMLDocument::SelectNodes(const QString& xpath, pugi::xml_node context,
                                                pugi::xpath_variable_set* vars)
{
    try {
        pugi::xpath_query q(toU8(xpath).c_str(), vars);
        return q.evaluate_node_set(contextOr(context));
    } catch (const pugi::xpath_exception& e) {
        m_lastError = QString::fromUtf8(e.what());
        return {};
    }
}

QString xhXMLDocument::GetText(const QString& xpath, pugi::xml_node context,
                               pugi::xpath_variable_set* vars)
{
    // A bad expression and no match both give "".
    return NodeText(SelectSingleNode(xpath, context, vars));
}

pugi::xml_node xhXMLDocument::AppendElement(pugi::xml_node parent, const QString& name)
{
    return parent.append_child(toU8(name).c_str());
}

pugi::xml_attribute xhXMLDocument::AppendAttribute(pugi::xml_node element, const QString& name,
                                                   const QString& value)
{
    auto a = element.append_attribute(toU8(name).c_str());
    a.set_value(toU8(value).c_str());
    return a;
}

pugi::xml_attribute xhXMLDocument::FindAttribute(pugi::xml_node element, const QString& name)
{
    return element.attribute(toU8(name).c_str());
}

bool xhXMLDocument::RemoveAttribute(pugi::xml_node element, const QString& name)
{
    return element.remove_attribute(toU8(name).c_str());
}

void xhXMLDocument::RemoveChildren(pugi::xml_node element)
{
    // Removes the first child repeatedly until none is left.
    while (element.first_child())
        element.remove_child(element.first_child());
}

void xhXMLDocument::SetText(pugi::xml_node element, const QString& text)
{
    // text().set writes the first text child, adding one when the element has none.
    element.text().set(toU8(text).c_str());
}

QString xhXMLDocument::NodeText(const pugi::xpath_node& node)
{
    // An attribute match gives its value. For an element, text() reads its first text child, so an
    // element holding only elements gives "".
    if (node.attribute())
        return fromU8(node.attribute().value());
    if (node.node())
        return fromU8(node.node().text().get());
    return {};
}

} // namespace ruvia
