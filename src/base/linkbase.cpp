#include "base/linkbase.h"

#include "base/linkrenumber.h"

#include "core/group.h"
#include "platform/checksum.h"
#include "platform/fileio.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/prompter.h"
#include "platform/textutil.h"
#include "platform/textrules.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace ruvia {

namespace {

// What the files of the base promise, and every step below keeps:
//
//   At every instant, Links.XML with the journal that extends it (or, while
//   a fold renames it into place, Links.Folded.XML) reproduces the base of
//   the last save that returned true, or of the save being made, whole. A
//   step that cannot keep this fails its save (the user is asked Retry or
//   Cancel), and nothing that may hold the only copy of a saved change is
//   ever deleted: what cannot be used is set aside under a name that says
//   why, and the user is told.
//
// The files, all in the group's data folder:
//   Links.XML              the file of record, written whole by a fold.
//   Links.Journal          the saves made since: a header line naming the
//                          Links.XML it extends (its size and checksum), then
//                          one unit per save, "@<length> <checksum>\n" and the
//                          save's changes as JSON lines. A unit cut short at
//                          the end is a save that never returned and is
//                          dropped whole; anything else unreadable is damage.
//   Links.Folded.XML       a fold's new Links.XML until it is in place.
//   Links.Journal.Folding  the journal while a fold puts Links.XML in place.
//
// A fold: (1) the whole base goes to Links.Folded.XML, pushed to the disk;
// (2) Links.Journal is renamed Links.Journal.Folding; (3) Links.Folded.XML
// is renamed Links.XML and the folder is pushed to the disk; (4)
// Links.Journal.Folding is removed. At open the header decides, never the
// mere presence of a file: a journal under either name whose header names
// the Links.XML on disk extends it (the fold did not reach step 3, and its
// Links.Folded.XML was never a save that returned); one that names another
// Links.XML under the name Links.Journal.Folding is what a finished fold
// left. Without a journal that extends Links.XML, a Links.Folded.XML that
// loads is the base (a fold without a journal stopped before step 3). A
// Links.Journal that extends no Links.XML on disk was not made by this base
// and is set aside, asked about. A new journal is begun only after a fold,
// so it always extends the Links.XML that fold wrote.
struct LinkBase {
    xhXMLDocument doc;
    QString path;
    // PostID -> first Link of that PostID in document order. Appending is
    // followed as it happens; a renumbering or a removal rebuilds the index.
    QHash<QString, pugi::xml_node> index;
    // PostIDs of the indexed Links that carry the IdMayChange mark.
    QSet<QString> marked;
    // The largest decimal PostID of the index, kept as links are added;
    // empty until first asked for after the index was rebuilt.
    QString highest;
    // Journal lines of the changes made since the last save.
    QByteArray pending;
    // A change the journal cannot express was made: the next save writes the whole base.
    bool fullSaveNeeded = false;
    bool replaying = false;
    // The Links.XML on disk, as a journal header names it.
    QString baseMark;
    // None: no journal extends Links.XML; the next journalled save begins
    // one. Live: Links.Journal extends it and takes appends at journalBytes.
    // MustFold: a journal extends it but cannot take more (a failed append
    // left bytes behind, or its name is Links.Journal.Folding); only a fold
    // goes on from there.
    enum class Journal { None, Live, MustFold } journal = Journal::None;
    int fd = -1;
    qint64 journalBytes = 0;
    // Appended and not yet pushed to the disk.
    bool unsynced = false;
    // The journal's name is new and the folder not yet pushed to the disk.
    bool folderUnsynced = false;
    QElapsedTimer lastSync;
};

LinkBase& base()
{
    static LinkBase b;
    return b;
}

constexpr char kLinks[] = "Links";
constexpr char kLink[] = "Link";
constexpr char kPictureURL[] = "PictureURL";
constexpr char kSize[] = "Size";
constexpr char kPostID[] = "PostID";
constexpr char kIdMayChange[] = "IdMayChange";
constexpr char kFormerPostID[] = "FormerPostID";
// Links, Link, PictureURL and its text are four levels; hand edits get room.
constexpr int kMaxNesting = 64;
// The header of the journals of earlier versions: one change a line, no
// checksums, tied to no particular Links.XML.
const QByteArray kJournalHeaderV1 = QByteArrayLiteral("{\"journal\":\"Ruvia link base\",\"version\":1}\n");
constexpr int kJournalVersion = 2;
// Past this the journal is folded into Links.XML at the next save.
constexpr qint64 kFoldJournalBytes = 8 * 1024 * 1024;
// A save with more changes than this writes the whole base instead, so a
// journal never grows far past the fold threshold...
constexpr qsizetype kLargestJournalSave = 4 * 1024 * 1024;
// ...and one far larger than that is no journal of ours: it is not read.
constexpr qint64 kJournalReadLimit = 64 * 1024 * 1024;
constexpr qint64 kSyncIntervalMs = 500;

QString siblingPath(const QString& name)
{
    return QFileInfo(base().path).path() + u'/' + name;
}
QString folderPath() { return QFileInfo(base().path).path(); }
QString journalPath() { return siblingPath(QStringLiteral("Links.Journal")); }
QString foldingPath() { return siblingPath(QStringLiteral("Links.Journal.Folding")); }
QString foldedPath() { return siblingPath(QStringLiteral("Links.Folded.XML")); }

QString markOf(const QByteArray& linksXml)
{
    return QString::number(linksXml.size()) + u':' + ChecksumText(Checksum64(linksXml));
}

QByteArray journalHeader(const QString& mark)
{
    QJsonObject header{{QStringLiteral("journal"), QStringLiteral("Ruvia link base")},
                       {QStringLiteral("version"), kJournalVersion},
                       {QStringLiteral("extends"), mark}};
    return QJsonDocument(header).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray journalUnit(const QByteArray& changes)
{
    return '@' + QByteArray::number(changes.size()) + ' ' +
           ChecksumText(Checksum64(changes, quint64(changes.size()))).toLatin1() + '\n' + changes;
}

void record(const QJsonObject& change)
{
    LinkBase& b = base();
    if (b.replaying)
        return;
    b.pending += QJsonDocument(change).toJson(QJsonDocument::Compact);
    b.pending += '\n';
}

// A journal line written directly: a batch records thousands of changes, and
// building a JSON object for each cost more than the rest of the change.
// Texts with a UTF-16 surrogate go through QJsonDocument, so that a lone one
// is written exactly as it always was.
class ChangeLine {
  public:
    explicit ChangeLine(const char* op)
    {
        m_line.reserve(256);
        m_line += "{\"op\":\"";
        m_line += op;
        m_line += '"';
    }
    ChangeLine& text(const char* key, const QString& value)
    {
        keyOf(key);
        quote(value);
        return *this;
    }
    ChangeLine& flag(const char* key)
    {
        keyOf(key);
        m_line += "true";
        return *this;
    }
    template <typename Texts>
    ChangeLine& texts(const char* key, const Texts& values)
    {
        keyOf(key);
        m_line += '[';
        bool first = true;
        for (const QString& v : values) {
            if (!first)
                m_line += ',';
            first = false;
            quote(v);
        }
        m_line += ']';
        return *this;
    }
    // False when a text holds a surrogate: the caller records the change
    // as a JSON object instead.
    bool plain() const { return m_plain; }
    void recordLine()
    {
        base().pending += m_line;
        base().pending += "}\n";
    }

  private:
    void keyOf(const char* key)
    {
        m_line += ",\"";
        m_line += key;
        m_line += "\":";
    }
    void quote(const QString& value)
    {
        m_line += '"';
        for (QChar c : value) {
            const char16_t u = c.unicode();
            if (u >= 0xd800 && u <= 0xdfff)
                m_plain = false;
        }
        const QByteArray u8 = value.toUtf8();
        for (const char ch : u8) {
            const auto u = uchar(ch);
            if (ch == '"' || ch == '\\') {
                m_line += '\\';
                m_line += ch;
            } else if (u < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
                m_line += escaped;
            } else {
                m_line += ch;
            }
        }
        m_line += '"';
    }

    QByteArray m_line;
    bool m_plain = true;
};

void recordAdd(const QString& postId, const QString& file, const QString& user, bool idMayChange)
{
    if (base().replaying)
        return;
    ChangeLine line("add");
    line.text("id", postId).text("file", file).text("user", user);
    // An earlier version reads the add and passes over this key.
    if (idMayChange)
        line.flag("idMayChange");
    if (line.plain()) {
        line.recordLine();
        return;
    }
    QJsonObject change{{QStringLiteral("op"), QStringLiteral("add")},
                       {QStringLiteral("id"), postId},
                       {QStringLiteral("file"), file},
                       {QStringLiteral("user"), user}};
    if (idMayChange)
        change.insert(QStringLiteral("idMayChange"), true);
    record(change);
}

void recordResolve(const QString& postId, const PostLinks& links)
{
    if (base().replaying)
        return;
    ChangeLine line("resolve");
    if (line.text("id", postId).texts("links", links.fields).plain()) {
        line.recordLine();
        return;
    }
    QJsonArray fields;
    for (const QString& f : links.fields)
        fields.append(f);
    record({{QStringLiteral("op"), QStringLiteral("resolve")},
            {QStringLiteral("id"), postId},
            {QStringLiteral("links"), fields}});
}

// A text the document cannot hold as it is: XML has no NUL, and the
// document would cut the text there while the index kept it whole.
bool holdsNul(const QString& text)
{
    return text.contains(QChar(0));
}

void closeJournal()
{
    LinkBase& b = base();
    if (b.fd >= 0) {
        if (b.unsynced)
            ::fdatasync(b.fd);
        ::close(b.fd);
    }
    b.fd = -1;
    b.unsynced = false;
}

void rebuildIndex()
{
    LinkBase& b = base();
    b.index.clear();
    b.marked.clear();
    b.highest.clear();
    const pugi::xml_node root = b.doc.Root();
    if (std::strcmp(root.name(), kLinks) != 0)
        return;
    // Last to first, so the first Link of a PostID is the one that stays.
    for (pugi::xml_node link = root.last_child(); link; link = link.previous_sibling()) {
        if (std::strcmp(link.name(), kLink) != 0)
            continue;
        const pugi::xml_attribute id = link.attribute(kPostID);
        if (!id)
            continue;
        const QString postId = fromU8(id.value());
        b.index.insert(postId, link);
        if (IsResolvedText(fromU8(link.attribute(kIdMayChange).value())))
            b.marked.insert(postId);
        else
            b.marked.remove(postId);
    }
}

QString localFileName(const QString& postId, const char* urlSize, const QString& fileSize)
{
    if (!IsFileSafePostID(postId))
        return {};
    return LocalFileNameFor(postId, LinkPictureURL(FindLink(postId), urlSize), fileSize);
}


// The document's own setters, used by the changes the journal records.
void setAttribute(pugi::xml_node element, const QString& name, const QString& value)
{
    pugi::xml_attribute a = xhXMLDocument::FindAttribute(element, name);
    if (!a) {
        xhXMLDocument::AppendAttribute(element, name, value);
        return;
    }
    a.set_value(toU8(value).c_str());
}

void setPictureURL(pugi::xml_node link, const QString& url, const QString& size)
{
    const std::string sizeU8 = toU8(size);
    pugi::xml_node picture;
    for (pugi::xml_node child : link.children(kPictureURL)) {
        if (sizeU8 == child.attribute(kSize).value()) {
            picture = child;
            break;
        }
    }
    if (!picture)
        picture = xhXMLDocument::AppendElement(link, QString::fromLatin1(kPictureURL));
    setAttribute(picture, QString::fromLatin1(kSize), size);
    xhXMLDocument::SetText(picture, url);
}

// One journalled change, read back.
struct Change {
    QString op;
    QString id;
    QString file;
    QString user;
    bool idMayChange = false;
    PostLinks links;
};

bool parseChange(const QByteArray& line, Change& c)
{
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(line, &error).object();
    if (error.error != QJsonParseError::NoError)
        return false;
    c.op = o.value(u"op").toString();
    c.id = o.value(u"id").toString();
    if (c.op == u"add") {
        c.file = o.value(u"file").toString();
        c.user = o.value(u"user").toString();
        c.idMayChange = o.value(u"idMayChange").toBool();
        return true;
    }
    if (c.op == u"resolve") {
        const QJsonArray fields = o.value(u"links").toArray();
        if (fields.size() != PostLinks::FieldCount)
            return false;
        for (int i = 0; i < PostLinks::FieldCount; ++i)
            c.links[i] = fields.at(i).toString();
        return true;
    }
    return c.op == u"reset";
}

void applyChange(const Change& c)
{
    if (c.op == u"add")
        AddLink(c.id, c.file, c.user, c.idMayChange);
    else if (c.op == u"resolve")
        ResolveLink(c.id, c.links);
    else
        ResetLink(c.id);
}

// Every change of one save, or none when one of them cannot be read.
bool parseSave(const QByteArray& changes, QList<Change>& out)
{
    out.clear();
    qsizetype at = 0;
    while (at < changes.size()) {
        const qsizetype end = changes.indexOf('\n', at);
        Change c;
        if (end < 0 || !parseChange(changes.mid(at, end - at), c))
            return false;
        out.append(c);
        at = end + 1;
    }
    return true;
}

bool allZero(QByteArrayView bytes)
{
    for (char c : bytes)
        if (c != 0)
            return false;
    return true;
}

// One unit at bytes[at]: its changes and the offset after it.
enum class UnitRead { Whole, CutShort, Unreadable };
UnitRead readUnit(const QByteArray& bytes, qsizetype at, QByteArray& changes, qsizetype& next)
{
    // "@" + up to 19 digits + " " + 16 hex digits + "\n".
    constexpr qsizetype kLongestHead = 1 + 19 + 1 + 16 + 1;
    const qsizetype lineEnd = bytes.indexOf('\n', at);
    if (lineEnd < 0 || lineEnd - at >= kLongestHead) {
        // A save that never returned may have written only part of its head,
        // the rest of the file left as zeros by a power cut.
        const qsizetype zero = bytes.indexOf('\0', at);
        const qsizetype written = zero < 0 ? bytes.size() : zero;
        const bool tornHead = lineEnd < 0 && written - at < kLongestHead
                              && (zero < 0 || allZero(QByteArrayView(bytes).sliced(zero)));
        return tornHead ? UnitRead::CutShort : UnitRead::Unreadable;
    }
    const QByteArray head = bytes.mid(at, lineEnd - at);
    const qsizetype space = head.indexOf(' ');
    bool lengthOk = false, sumOk = false;
    const qint64 length = space > 1 ? head.mid(1, space - 1).toLongLong(&lengthOk) : -1;
    const quint64 sum = head.mid(space + 1).toULongLong(&sumOk, 16);
    if (!head.startsWith('@') || !lengthOk || length < 0 || !sumOk || head.size() - space - 1 != 16)
        return UnitRead::Unreadable;
    if (length > bytes.size() - lineEnd - 1)
        return UnitRead::CutShort;
    changes = bytes.mid(lineEnd + 1, length);
    next = lineEnd + 1 + length;
    if (Checksum64(changes, quint64(length)) != sum) {
        // A power cut can leave the end of a file allocated but never
        // written (zeros); the changes themselves never hold a NUL.
        return next == bytes.size() && changes.contains('\0') ? UnitRead::CutShort : UnitRead::Unreadable;
    }
    return UnitRead::Whole;
}

// True when a whole unit starts anywhere after from: what looked like a
// save cut short at the end was then damage in the middle.
bool wholeUnitAfter(const QByteArray& bytes, qsizetype from)
{
    for (qsizetype at = bytes.indexOf('@', from); at >= 0; at = bytes.indexOf('@', at + 1)) {
        QByteArray changes;
        qsizetype next = 0;
        if ((at == 0 || bytes.at(at - 1) == '\n') && readUnit(bytes, at, changes, next) == UnitRead::Whole)
            return true;
    }
    return false;
}

// What reading a journal found.
struct JournalRead {
    int saves = 0;       // whole saves applied
    int changes = 0;     // their changes
    qsizetype readTo = 0; // bytes read back
    bool cutShort = false; // a save cut short at the end was dropped
    bool damaged = false;  // anything else could not be read
};

// Applies the units of a version 2 journal after its header, save by save.
JournalRead replayUnits(const QByteArray& bytes, qsizetype at)
{
    JournalRead r;
    r.readTo = at;
    QList<Change> changes;
    while (at < bytes.size()) {
        if (allZero(QByteArrayView(bytes).sliced(at))) {
            r.cutShort = true;
            break;
        }
        QByteArray unit;
        qsizetype next = 0;
        const UnitRead read = readUnit(bytes, at, unit, next);
        if (read == UnitRead::CutShort && !wholeUnitAfter(bytes, at + 1)) {
            r.cutShort = true;
            break;
        }
        if (read != UnitRead::Whole || !parseSave(unit, changes)) {
            r.damaged = true;
            break;
        }
        for (const Change& c : changes)
            applyChange(c);
        ++r.saves;
        r.changes += int(changes.size());
        at = next;
        r.readTo = at;
    }
    return r;
}

// The journals of earlier versions: a change a line; a last line without
// its line break was being written when the program ended.
JournalRead replayLines(const QByteArray& bytes, qsizetype at)
{
    JournalRead r;
    r.readTo = at;
    while (at < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', at);
        Change c;
        if (end < 0) {
            r.cutShort = true;
            break;
        }
        if (!parseChange(bytes.mid(at, end - at), c)) {
            r.damaged = true;
            break;
        }
        applyChange(c);
        ++r.saves;
        ++r.changes;
        at = end + 1;
        r.readTo = at;
    }
    return r;
}

// A journal's header line: its version (0 when it is none of ours) and the
// Links.XML it extends.
struct JournalHead {
    int version = 0;
    QString extends;
    qsizetype size = 0; // of the header line
};

JournalHead readHead(const QByteArray& bytes)
{
    JournalHead h;
    if (bytes.startsWith(kJournalHeaderV1)) {
        h.version = 1;
        h.size = kJournalHeaderV1.size();
        return h;
    }
    const qsizetype end = bytes.indexOf('\n');
    if (end < 0 || end > 1024)
        return h;
    const QJsonObject o = QJsonDocument::fromJson(bytes.left(end)).object();
    if (o.value(u"journal").toString() != u"Ruvia link base" || o.value(u"version").toInt() != kJournalVersion)
        return h;
    h.version = kJournalVersion;
    h.extends = o.value(u"extends").toString();
    h.size = end + 1;
    return h;
}

JournalHead readHeadOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return readHead(f.read(1100));
}

// Where a file that cannot be used is kept: beside the base, under a name
// that says why ("Links.Journal.damaged-20261211-184501").
QString asidePath(const QString& path, const QString& why)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = path + u'.' + why + u'-' + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + u'.' + why + u'-' + stamp + u'-' + QString::number(n);
    return aside;
}

bool setAside(const QString& path, const QString& why, QString* asideName = nullptr);

// Sets a file aside that the open must not lose; tells the user when it
// cannot, and the links are then not opened.
bool keepAside(const QString& path, const QString& why)
{
    if (setAside(path, why))
        return true;
    MsgBox(joinMessage({path, QStringLiteral("Can't rename this file to keep it, so the links are not opened.")}),
           MB_ICONCRITICAL);
    return false;
}

bool setAside(const QString& path, const QString& why, QString* asideName)
{
    const QString aside = asidePath(path, why);
    QString error;
    if (!RenameFile(path, aside, &error)) {
        tsLogError(QStringLiteral("OpenLinksBase() ==> can't set %1 aside: %2").arg(path, error));
        return false;
    }
    tsLogWarning(QStringLiteral("OpenLinksBase() ==> %1 is kept as %2").arg(path, aside));
    if (asideName)
        *asideName = QFileInfo(aside).fileName();
    return true;
}

bool openForAppend(QString* error)
{
    LinkBase& b = base();
    b.fd = ::open(QFile::encodeName(journalPath()).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (b.fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

bool syncJournal(bool folderToo, QString* error)
{
    LinkBase& b = base();
    if (b.unsynced) {
        if (FileStepFails(FileStep::Sync, journalPath(), error))
            return false;
        if (::fdatasync(b.fd) != 0) {
            *error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        b.unsynced = false;
    }
    if (folderToo && b.folderUnsynced) {
        if (!SyncFolder(folderPath(), error))
            return false;
        b.folderUnsynced = false;
    }
    b.lastSync.start();
    return true;
}

// Undoes an append that failed part way, so no later save lands behind
// its bytes; when even that fails, only a fold goes on.
void dropFailedAppend(qint64 before)
{
    LinkBase& b = base();
    QString error;
    if (FileStepFails(FileStep::Truncate, journalPath(), &error) || ::ftruncate(b.fd, before) != 0) {
        tsLogError(QStringLiteral("SaveLinksBase() ==> can't cut the journal back to %1 bytes; the next "
                                  "save writes the whole base.")
                       .arg(before));
        closeJournal();
        b.journal = LinkBase::Journal::MustFold;
        return;
    }
    b.journalBytes = before;
}

// Adds the pending changes to the journal as one save. On false nothing of
// them counts as saved and the journal is as it was (or only a fold can
// follow).
bool appendJournal(bool onDiskNow, QString* error)
{
    LinkBase& b = base();
    if (b.pending.isEmpty())
        return !onDiskNow || b.journal != LinkBase::Journal::Live || syncJournal(true, error);
    const QByteArray unit = journalUnit(b.pending);
    if (b.journal == LinkBase::Journal::None) {
        // The first save after a fold begins the journal whole, header and
        // all, so no half-made journal can ever be found.
        const QByteArray bytes = journalHeader(b.baseMark) + unit;
        if (!FileObject::writeBytes(journalPath(), bytes, error))
            return false;
        b.journal = LinkBase::Journal::Live;
        b.journalBytes = bytes.size();
        b.folderUnsynced = true;
        if (!openForAppend(error) || (onDiskNow && !syncJournal(true, error))) {
            // Not saved after all: the journal goes again, or, when it cannot,
            // takes no further saves, so these changes are never in it twice.
            closeJournal();
            if (RemoveFile(journalPath())) {
                b.journal = LinkBase::Journal::None;
                b.journalBytes = 0;
            } else {
                b.journal = LinkBase::Journal::MustFold;
            }
            return false;
        }
        b.pending.clear();
        return true;
    }
    if (b.journal != LinkBase::Journal::Live)
        return false;
    const qint64 before = b.journalBytes;
    if (FileStepFails(FileStep::Write, journalPath(), error) ||
        ::write(b.fd, unit.constData(), size_t(unit.size())) != unit.size()) {
        if (error->isEmpty())
            *error = QString::fromLocal8Bit(std::strerror(errno));
        dropFailedAppend(before);
        return false;
    }
    b.journalBytes = before + unit.size();
    b.unsynced = true;
    // Written through to the system at once, which a killed program cannot
    // undo; pushed to the disk at most every kSyncIntervalMs unless the
    // caller needs it there now, so a batch does not wait for the disk after
    // every post and a power cut costs at most the last moments of changes,
    // never the base.
    const bool due = onDiskNow || !b.lastSync.isValid() || b.lastSync.elapsed() >= kSyncIntervalMs;
    if (due && !syncJournal(onDiskNow, error)) {
        dropFailedAppend(before);
        return false;
    }
    b.pending.clear();
    return true;
}

// Writes the whole base and drops the journal (the steps are explained above).
bool foldBase(QString* error)
{
    LinkBase& b = base();
    const QByteArray bytes = b.doc.ToXML();
    if (!FileObject::writeBytes(foldedPath(), bytes, error))
        return false;
    closeJournal();
    const bool hadJournal = QFileInfo::exists(journalPath());
    if (hadJournal && !RenameFile(journalPath(), foldingPath(), error)) {
        RemoveFile(foldedPath());
        if (b.journal == LinkBase::Journal::Live) {
            QString reopen;
            if (!openForAppend(&reopen))
                b.journal = LinkBase::Journal::MustFold;
        }
        return false;
    }
    if (!RenameFile(foldedPath(), b.path, error)) {
        // Links.XML and its journal (under either name) still hold the base.
        if (hadJournal) {
            QString back;
            if (!RenameFile(foldingPath(), journalPath(), &back) || !openForAppend(&back))
                b.journal = LinkBase::Journal::MustFold;
        }
        RemoveFile(foldedPath());
        return false;
    }
    b.baseMark = markOf(bytes);
    b.journal = LinkBase::Journal::None;
    b.journalBytes = 0;
    b.folderUnsynced = false;
    b.pending.clear();
    b.fullSaveNeeded = false;
    QString stale;
    if (!SyncFolder(folderPath(), &stale)) {
        // The rename is made; a power cut may still undo it, and then the
        // old Links.XML with the journal under its fold name is the base.
        // So that journal stays until the next open finds it used.
        tsLogWarning(QStringLiteral("SaveLinksBase() ==> can't push the folder to the disk: ") + stale);
        return true;
    }
    if (QFileInfo::exists(foldingPath()) && !RemoveFile(foldingPath(), &stale))
        tsLogWarning(QStringLiteral("SaveLinksBase() ==> can't remove %1 (%2); the next open does.")
                         .arg(foldingPath(), stale));
    return true;
}

// The question for a journal that cannot be used whole; true when the user
// opens the base without what could not be read, the journal set aside.
bool askAboutJournal(const QString& journal, const QString& what, bool* setAsideFailed)
{
    const QString aside = QFileInfo(asidePath(journal, QStringLiteral("damaged"))).fileName();
    const QString text = joinMessage(
        {journal, what,
         QStringLiteral("Open the links without the rest of the journal? It is kept as \"%1\" beside "
                        "the data file.")
             .arg(aside)});
    if (MsgBox(text, MB_OKCANCEL | MB_ICONCRITICAL | MB_DEFBUTTON2) != IDOK)
        return false;
    *setAsideFailed = !keepAside(journal, QStringLiteral("damaged"));
    return !*setAsideFailed;
}

// Reads the journal that extends the loaded base into it. False when the
// user chose not to open the base as it could be read.
bool replayJournal(const QString& journal, const JournalHead& head)
{
    LinkBase& b = base();
    const qint64 size = QFileInfo(journal).size();
    if (size > kJournalReadLimit) {
        const QString what =
            QStringLiteral("The journal of changes to the links is %1 MB, far larger than it ever grows; "
                           "it was not read.")
                .arg(size / (1024 * 1024));
        bool failed = false;
        if (!askAboutJournal(journal, what, &failed))
            return false;
        b.fullSaveNeeded = true;
        return true;
    }
    QByteArray bytes;
    QString error;
    if (!FileObject::readBytes(journal, bytes, &error)) {
        bool failed = false;
        if (!askAboutJournal(journal, QStringLiteral("Can't read the journal of changes to the links: ") + error,
                             &failed))
            return false;
        b.fullSaveNeeded = true;
        return true;
    }
    b.replaying = true;
    const JournalRead r = head.version == 1 ? replayLines(bytes, head.size) : replayUnits(bytes, head.size);
    b.replaying = false;
    tsDebugPrint(QStringLiteral("OpenLinksBase() ==> %1 journalled saves (%2 changes) replayed")
                     .arg(r.saves)
                     .arg(r.changes));
    if (r.damaged) {
        const QString what =
            QStringLiteral("The journal of changes to the links is damaged at byte %1 of %2: %3 saves (%4 "
                           "changes) before it were read back, the rest could not be.")
                .arg(r.readTo)
                .arg(bytes.size())
                .arg(r.saves)
                .arg(r.changes);
        bool failed = false;
        if (!askAboutJournal(journal, what, &failed))
            return false;
        // What was read back goes into Links.XML at once, not only into the set-aside copy.
        b.fullSaveNeeded = true;
        FoldLinksBase();
        return true;
    }
    if (r.cutShort)
        tsLogWarning(QStringLiteral("OpenLinksBase() ==> a save cut short at the end of the journal (from "
                                    "byte %1 of %2) never returned; it is dropped.")
                         .arg(r.readTo)
                         .arg(bytes.size()));
    b.journalBytes = r.readTo;
    // A journal of an earlier version, or one with a cut end, takes no more
    // saves: the next save writes the whole base.
    if (head.version != kJournalVersion || r.cutShort || journal != journalPath()) {
        b.journal = LinkBase::Journal::MustFold;
        return true;
    }
    if (!openForAppend(&error)) {
        tsLogWarning(QStringLiteral("OpenLinksBase() ==> can't open the journal for saves: ") + error);
        b.journal = LinkBase::Journal::MustFold;
        return true;
    }
    b.journal = LinkBase::Journal::Live;
    return true;
}

} // namespace

xhXMLDocument& LinksDocument()
{
    // Whatever a caller changes here, the journal cannot know.
    base().fullSaveNeeded = true;
    return base().doc;
}

QString LinksBasePath()
{
    return base().path;
}

namespace {

// Loads bytes as the base; the error text when it is no base.
bool loadBase(const QByteArray& bytes, QString& error)
{
    LinkBase& b = base();
    bool loaded = b.doc.LoadXML(bytes);
    error = b.doc.LastError();
    if (loaded && std::strcmp(b.doc.Root().name(), kLinks) != 0) {
        // Another XML file under this name would take every new link and show none.
        loaded = false;
        error = QStringLiteral("The root element is not \"Links\".");
    } else if (loaded && b.doc.NestsDeeperThan(kMaxNesting)) {
        // No base nests so deep; such a file would make every indented save
        // grow with the square of its depth.
        loaded = false;
        error = QStringLiteral("The elements nest deeper than %1 levels.").arg(kMaxNesting);
    }
    return loaded;
}

bool openLinksBase();

} // namespace

bool OpenLinksBase()
{
    if (!openLinksBase())
        return false;
    FinishInterruptedRenumbering();
    return true;
}

namespace {

bool openLinksBase()
{
    LinkBase& b = base();
    closeJournal();
    b.doc.New();
    b.index.clear();
    b.marked.clear();
    b.highest.clear();
    b.pending.clear();
    b.fullSaveNeeded = false;
    b.journal = LinkBase::Journal::None;
    b.journalBytes = 0;
    b.folderUnsynced = false;
    b.path = tsBuildFileName(SET_DataPath, QStringLiteral("Links.XML"));

    QByteArray bytes;
    QString error;
    const bool haveBase = tsIsFileExist(b.path);
    if (haveBase && !FileObject::readBytes(b.path, bytes, &error)) {
        MsgBox(joinMessage({b.path, QStringLiteral("Can't read data file with all links."), error}),
               MB_ICONCRITICAL);
        return false;
    }
    b.baseMark = haveBase ? markOf(bytes) : QString();

    // Which journal extends this Links.XML, by what the headers say.
    const JournalHead journalHead = readHeadOf(journalPath());
    const JournalHead foldingHead = readHeadOf(foldingPath());
    const bool journalFile = QFileInfo::exists(journalPath());
    const bool foldingFile = QFileInfo::exists(foldingPath());
    auto extendsBase = [&](const JournalHead& h) {
        return haveBase && h.version == kJournalVersion && h.extends == b.baseMark;
    };
    QString journal;
    JournalHead head;
    if (journalFile && (extendsBase(journalHead) || (haveBase && journalHead.version == 1))) {
        journal = journalPath();
        head = journalHead;
    } else if (foldingFile && extendsBase(foldingHead)) {
        // A fold stopped before Links.XML was replaced: its journal goes
        // back under its own name.
        journal = foldingPath();
        head = foldingHead;
        if (!journalFile && RenameFile(foldingPath(), journalPath()))
            journal = journalPath();
    }
    if (foldingFile && journal != foldingPath() && QFileInfo::exists(foldingPath())) {
        // What a finished fold left: Links.XML holds all of it.
        QString stale;
        if (!RemoveFile(foldingPath(), &stale))
            tsLogWarning(QStringLiteral("OpenLinksBase() ==> can't remove %1: %2").arg(foldingPath(), stale));
    }

    if (QFileInfo::exists(foldedPath())) {
        if (!journal.isEmpty() && head.version == kJournalVersion) {
            // A fold that never returned: Links.XML and its journal are the base.
            RemoveFile(foldedPath());
        } else if (!journal.isEmpty()) {
            // An earlier version's fold: which of the two is newer can't be
            // told, so the folded copy is kept for the user.
            if (!keepAside(foldedPath(), QStringLiteral("unused")))
                return false;
        } else {
            // A fold without a journal stopped before its rename: the folded
            // copy is the newest base, when it is whole.
            QByteArray folded;
            QString foldedError;
            if (FileObject::readBytes(foldedPath(), folded, &foldedError) && loadBase(folded, foldedError)) {
                bytes = folded;
                if (RenameFile(foldedPath(), b.path, &foldedError)) {
                    b.baseMark = markOf(bytes);
                } else {
                    // It stays where it is, and the next save writes the
                    // whole base: nothing is journalled onto a Links.XML
                    // that is not the base.
                    tsLogError(QStringLiteral("OpenLinksBase() ==> can't put %1 in place: %2")
                                   .arg(foldedPath(), foldedError));
                    b.fullSaveNeeded = true;
                }
                b.doc.New();
            } else if (!keepAside(foldedPath(), QStringLiteral("damaged"))) {
                return false;
            }
        }
    }

    const bool haveAny = haveBase || !bytes.isEmpty();
    if (!haveAny && QFileInfo::exists(journalPath())) {
        // Links.XML was removed, so the group starts afresh; what its
        // journal held is kept all the same.
        if (!keepAside(journalPath(), QStringLiteral("unused")))
            return false;
    } else if (journal != journalPath() && QFileInfo::exists(journalPath())) {
        // A journal that extends no Links.XML here: the file was replaced or
        // edited outside Ruvia, or the journal is not one of ours.
        const QString what = journalHead.version == 0
                                 ? QStringLiteral("This is no journal of changes to the links that Ruvia can read.")
                                 : QStringLiteral("The journal of changes to the links does not belong to this data "
                                                  "file (it was replaced or changed outside Ruvia).");
        bool failed = false;
        if (!askAboutJournal(journalPath(), what, &failed))
            return false;
    }

    if (!haveAny) {
        CreateLinksBase();
        return SaveLinksBase();
    }

    if (loadBase(bytes, error)) {
        rebuildIndex();
        if (!journal.isEmpty() && !replayJournal(journal, head)) {
            b.doc.New();
            b.index.clear();
            b.marked.clear();
            return false;
        }
        return true;
    }

    const QString text = joinMessage(
        {b.path,
         QStringLiteral("Can't load data file with all links. You can fix it manually or "
                        "overwrite it with blank one."),
         QStringLiteral("Recreate data file? All data in damaged file will be destroyed!"), error});
    if (MsgBox(text, MB_OKCANCEL | MB_ICONCRITICAL | MB_DEFBUTTON2) != IDOK) {
        b.doc.New();
        return false;
    }
    // The journal extended the damaged file; it is kept, not folded away.
    if (!journal.isEmpty() && !keepAside(journal, QStringLiteral("unused"))) {
        b.doc.New();
        return false;
    }
    CreateLinksBase();
    return SaveLinksBase();
}

} // namespace

void CreateLinksBase()
{
    LinkBase& b = base();
    b.doc.New(QStringLiteral("utf-8"));
    b.index.clear();
    b.marked.clear();
    b.highest.clear();
    b.pending.clear();
    b.fullSaveNeeded = true;
    const pugi::xml_node root =
        xhXMLDocument::AppendElement(b.doc.DocumentNode(), QString::fromLatin1(kLinks));
    xhXMLDocument::AppendAttribute(root, QStringLiteral("Group"), SET_GroupName);
}

bool SaveLinksBase(LinksSave when)
{
    LinkBase& b = base();
    QString error;
    if (!b.fullSaveNeeded && b.journal != LinkBase::Journal::MustFold &&
        b.pending.size() <= kLargestJournalSave) {
        if (appendJournal(when == LinksSave::OnDiskNow, &error)) {
            // A fold that fails here costs nothing: the journal still holds
            // every change, under one name or the other.
            if (b.journalBytes > kFoldJournalBytes && !foldBase(&error))
                tsLogWarning(QStringLiteral("SaveLinksBase() ==> the journal was not folded: ") + error);
            return true;
        }
        tsLogWarning(QStringLiteral("SaveLinksBase() ==> can't write the journal: ") + error);
    }
    return FoldLinksBase();
}

bool FoldLinksBase()
{
    LinkBase& b = base();
    // Links.XML already holds everything: nothing to write.
    if (b.pending.isEmpty() && !b.fullSaveNeeded && b.journal == LinkBase::Journal::None &&
        !QFileInfo::exists(journalPath()))
        return true;
    for (;;) {
        QString error;
        if (foldBase(&error))
            return true;
        // Whatever failed, the base is still whole in memory and on disk.
        b.fullSaveNeeded = true;
        const QString text =
            joinMessage({b.path, QStringLiteral("Can't save data file with all links."), error});
        if (MsgBox(text, MB_RETRYCANCEL | MB_ICONCRITICAL) != IDRETRY)
            return false;
    }
}

namespace {
// Texts are checked before they reach the document or the journal: a NUL
// refuses the change; a PostID that is not decimal digits (a base edited by
// hand, an odd reply) is kept, but only a full save writes it.
template <typename Texts>
bool acceptChange(const QString& postId, const Texts& texts)
{
    if (holdsNul(postId) || std::any_of(texts.begin(), texts.end(), holdsNul)) {
        tsLogError(QStringLiteral("The change of post \"%1\" holds a NUL character; it is refused.")
                       .arg(QString(postId).replace(QChar(0), u'?')));
        return false;
    }
    if (!IsFileSafePostID(postId) && !base().replaying)
        base().fullSaveNeeded = true;
    return true;
}
} // namespace

bool AddLink(const QString& postId, const QString& originalFileName, const QString& userName,
             bool idMayChange)
{
    LinkBase& b = base();
    if (!acceptChange(postId, QStringList{originalFileName, userName}))
        return false;
    const pugi::xml_node link =
        xhXMLDocument::AppendElement(b.doc.Root(), QString::fromLatin1(kLink));
    setAttribute(link, QStringLiteral("PostID"), postId);
    setAttribute(link, QStringLiteral("OriginalFileName"), originalFileName);
    setAttribute(link, QStringLiteral("UserName"), userName);
    setAttribute(link, QStringLiteral("Resolved"), QStringLiteral("False"));
    if (idMayChange)
        setAttribute(link, QString::fromLatin1(kIdMayChange), QStringLiteral("True"));
    recordAdd(postId, originalFileName, userName, idMayChange);
    // An earlier Link of the same PostID stays the one that lookups find.
    if (link && std::strcmp(b.doc.Root().name(), kLinks) == 0 && !b.index.contains(postId)) {
        b.index.insert(postId, link);
        if (idMayChange)
            b.marked.insert(postId);
        if (!b.highest.isEmpty() && IsFileSafePostID(postId) && ComparePostIDs(postId, b.highest) > 0)
            b.highest = postId;
    }
    return true;
}

bool SafePostLinks(const QString& postId, PostLinks& links, QString* refused)
{
    for (int i = 0; i < PostLinks::FieldCount; ++i) {
        QString safe;
        if (SafeWebAddress(links[i], safe)) {
            links[i] = safe;
            continue;
        }
        const QString what = i == PostLinks::PostURL       ? QStringLiteral("post address")
                             : i == PostLinks::PostURLSlug ? QStringLiteral("post address with its slug")
                                                           : QStringLiteral("picture address of size %1")
                                                                 .arg(PostLinks::Sizes().at(i));
        if (refused)
            *refused = QStringLiteral("Post %1 is left unresolved: its %2 is not an http or https "
                                      "address that can be pasted safely.")
                           .arg(postId, what);
        return false;
    }
    return true;
}

bool ResolveLink(const QString& postId, const PostLinks& given, QString* refused)
{
    const pugi::xml_node link = FindLink(postId);
    if (!link || !acceptChange(postId, given.fields))
        return false;
    PostLinks links = given;
    QString why;
    if (!SafePostLinks(postId, links, &why)) {
        tsLogWarning(QStringLiteral("ResolveLink() ==> ") + why);
        if (refused)
            *refused = why;
        return false;
    }
    setAttribute(link, QStringLiteral("PostID"), postId);
    setAttribute(link, QStringLiteral("PostURL"), links[PostLinks::PostURL]);
    setAttribute(link, QStringLiteral("PostURLSlug"), links[PostLinks::PostURLSlug]);
    setAttribute(link, QStringLiteral("Resolved"), QStringLiteral("True"));
    const QStringList sizes = PostLinks::Sizes();
    for (int i = 0; i < sizes.size(); ++i)
        setPictureURL(link, links[PostLinks::Picture1280 + i], sizes.at(i));
    recordResolve(postId, links);
    return true;
}

bool ResetLink(const QString& postId)
{
    const pugi::xml_node link = FindLink(postId);
    if (!link || !acceptChange(postId, QStringList()))
        return false;
    setAttribute(link, QStringLiteral("PostID"), postId);
    xhXMLDocument::RemoveAttribute(link, QStringLiteral("PostURL"));
    xhXMLDocument::RemoveAttribute(link, QStringLiteral("PostURLSlug"));
    setAttribute(link, QStringLiteral("Resolved"), QStringLiteral("False"));
    xhXMLDocument::RemoveChildren(link);
    record({{QStringLiteral("op"), QStringLiteral("reset")}, {QStringLiteral("id"), postId}});
    return true;
}

void SetNodeAttribute(pugi::xml_node element, const QString& name, const QString& value)
{
    base().fullSaveNeeded = true;
    setAttribute(element, name, value);
}

void SetPictureURL(pugi::xml_node link, const QString& url, const QString& size)
{
    base().fullSaveNeeded = true;
    setPictureURL(link, url, size);
}

QStringList GetLinksList()
{
    QStringList out;
    const pugi::xml_node root = base().doc.Root();
    if (std::strcmp(root.name(), kLinks) != 0)
        return out;
    for (pugi::xml_node link : root.children(kLink)) {
        const char* id = link.attribute(kPostID).value();
        if (!*id)
            continue;
        const char* file = link.attribute("OriginalFileName").value();
        if (*file)
            out.append(fromU8(id) + QStringLiteral(" :: ") + fromU8(file));
        else
            out.append(fromU8(id));
    }
    return out;
}

int GetLinksCount()
{
    const pugi::xml_node root = base().doc.Root();
    if (std::strcmp(root.name(), kLinks) != 0)
        return 0;
    int count = 0;
    for (pugi::xml_node link : root.children(kLink)) {
        Q_UNUSED(link);
        ++count;
    }
    return count;
}

int ComparePostIDs(const QString& a, const QString& b)
{
    auto significant = [](const QString& id) {
        qsizetype zeros = 0;
        while (zeros + 1 < id.size() && id.at(zeros) == u'0')
            ++zeros;
        return QStringView(id).mid(zeros);
    };
    const QStringView x = significant(a);
    const QStringView y = significant(b);
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    return x.compare(y);
}

QString HighestPostID()
{
    LinkBase& b = base();
    if (b.highest.isEmpty()) {
        b.highest = QStringLiteral("0");
        for (auto it = b.index.cbegin(); it != b.index.cend(); ++it)
            if (IsFileSafePostID(it.key()) && ComparePostIDs(it.key(), b.highest) > 0)
                b.highest = it.key();
    }
    return b.highest;
}

QStringList PostIDsAbove(const QString& postId)
{
    QStringList out;
    for (auto it = base().index.cbegin(); it != base().index.cend(); ++it)
        if (IsFileSafePostID(it.key()) && ComparePostIDs(it.key(), postId) > 0)
            out.append(it.key());
    return out;
}

QStringList MarkedPostIDs()
{
    return QStringList(base().marked.cbegin(), base().marked.cend());
}

bool IsLinkIdMayChange(const QString& postId)
{
    return base().marked.contains(postId);
}

int RenumberLinks(const QList<LinkRenumbering>& renumberings)
{
    LinkBase& b = base();
    int changed = 0;
    // The ids that left the index: a later Link of one of them, if the base
    // holds one, is the one lookups find from now on.
    QSet<QByteArray> vacated;
    for (LinkRenumbering r : renumberings) {
        pugi::xml_node link = FindLink(r.oldId);
        if (!link || r.newId == r.oldId || !acceptChange(r.newId, r.links.fields))
            continue;
        // Runs in the background: a refusal is logged, and the post keeps its old id.
        QString refused;
        if (!SafePostLinks(r.newId, r.links, &refused)) {
            tsLogWarning(QStringLiteral("RenumberLinks() ==> ") + refused);
            continue;
        }
        b.index.remove(r.oldId);
        b.marked.remove(r.oldId);
        vacated.insert(r.oldId.toUtf8());
        if (pugi::xml_node other = FindLink(r.newId)) {
            for (const char* name : {"OriginalFileName", "UserName"})
                if (LinkAttribute(other, name).isEmpty() && !LinkAttribute(link, name).isEmpty())
                    setAttribute(other, QString::fromLatin1(name), LinkAttribute(link, name));
            link.parent().remove_child(link);
        } else {
            b.index.insert(r.newId, link);
            setAttribute(link, QString::fromLatin1(kPostID), r.newId);
            setAttribute(link, QStringLiteral("PostURL"), r.links[PostLinks::PostURL]);
            setAttribute(link, QStringLiteral("PostURLSlug"), r.links[PostLinks::PostURLSlug]);
            setAttribute(link, QStringLiteral("Resolved"), QStringLiteral("True"));
            const QStringList sizes = PostLinks::Sizes();
            for (int i = 0; i < sizes.size(); ++i)
                setPictureURL(link, r.links[PostLinks::Picture1280 + i], sizes.at(i));
            xhXMLDocument::RemoveAttribute(link, QString::fromLatin1(kIdMayChange));
            setAttribute(link, QString::fromLatin1(kFormerPostID), r.oldId);
        }
        ++changed;
    }
    if (changed) {
        b.fullSaveNeeded = true;
        // A renumbered id may have been the highest; it is found again when asked.
        b.highest.clear();
        // One pass for the vacated ids rather than a new index of the whole
        // base: this runs for every page of a long import.
        const pugi::xml_node root = b.doc.Root();
        for (pugi::xml_node link = root.first_child(); link && std::strcmp(root.name(), kLinks) == 0;
             link = link.next_sibling()) {
            const pugi::xml_attribute id = link.attribute(kPostID);
            if (!id || std::strcmp(link.name(), kLink) != 0 || !vacated.contains(QByteArray(id.value())))
                continue;
            const QString postId = fromU8(id.value());
            if (b.index.contains(postId))
                continue;
            b.index.insert(postId, link);
            if (IsResolvedText(fromU8(link.attribute(kIdMayChange).value())))
                b.marked.insert(postId);
        }
    }
    return changed;
}

int RemoveLinks(const QStringList& postIds)
{
    LinkBase& b = base();
    int removed = 0;
    for (const QString& id : postIds) {
        pugi::xml_node link = b.index.take(id);
        if (!link)
            continue;
        link.parent().remove_child(link);
        ++removed;
    }
    if (removed) {
        b.fullSaveNeeded = true;
        // A later Link of a removed PostID, if any, is the one found now.
        rebuildIndex();
    }
    return removed;
}

QString PostIDRenumberedFrom(const QString& formerId)
{
    const pugi::xml_node root = base().doc.Root();
    if (formerId.isEmpty() || std::strcmp(root.name(), kLinks) != 0)
        return {};
    const std::string former = toU8(formerId);
    for (pugi::xml_node link : root.children(kLink))
        if (former == link.attribute(kFormerPostID).value())
            return LinkAttribute(link, kPostID);
    return {};
}

QString LocalFileNameFor(const QString& postId, const QString& url, const QString& size)
{
    if (!IsFileSafePostID(postId) || url.isEmpty())
        return {};
    return tsBuildFileName(SET_DataPath, postId) + u'.' + size + u'.' + tsGetFileExtension(url).toUpper();
}

pugi::xml_node FindLink(const QString& postId)
{
    return base().index.value(postId);
}

QString LinkAttribute(pugi::xml_node link, const char* name)
{
    return fromU8(link.attribute(name).value());
}

QString LinkPictureURL(pugi::xml_node link, const char* size)
{
    for (pugi::xml_node child : link.children(kPictureURL))
        if (std::strcmp(child.attribute(kSize).value(), size) == 0)
            return fromU8(child.text().get());
    return {};
}

bool IsResolvedText(const QString& text)
{
    const QString t = tsTrimEx2(text).toUpper();
    return t == u"TRUE" || t == u"1" || t == u"YES";
}

bool IsFileSafePostID(const QString& postId)
{
    if (postId.isEmpty())
        return false;
    for (QChar c : postId)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

QString GetOriginalFileName(const QString& postId)
{
    return LinkAttribute(FindLink(postId), "OriginalFileName");
}

QString GetThumbnailURL(const QString& postId)
{
    return LinkPictureURL(FindLink(postId), "250");
}

QString GetPictureURL(const QString& postId)
{
    const pugi::xml_node link = FindLink(postId);
    const QString url = LinkPictureURL(link, "1280");
    return url.isEmpty() ? LinkPictureURL(link, "500") : url;
}

QString GetPostURL(const QString& postId)
{
    const pugi::xml_node link = FindLink(postId);
    const QString slug = LinkAttribute(link, "PostURLSlug");
    return slug.isEmpty() ? LinkAttribute(link, "PostURL") : slug;
}

bool IsLinkResolved(const QString& postId)
{
    return IsResolvedText(LinkAttribute(FindLink(postId), "Resolved"));
}

QString GetPictureFileName(const QString& postId)
{
    return localFileName(postId, "500", QStringLiteral("1280"));
}

QString GetThumbnailFileName(const QString& postId)
{
    return localFileName(postId, "250", QStringLiteral("250"));
}

} // namespace ruvia
