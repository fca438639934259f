#include "base/linkrenumber.h"

#include "base/fingerprintbase.h"
#include "core/group.h"
#include "platform/fileio.h"
#include "platform/log.h"
#include "platform/paths.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace ruvia {

namespace {

RenumberStepHook& stepHook()
{
    static RenumberStepHook hook;
    return hook;
}

void step(const char* name)
{
    if (stepHook())
        stepHook()(name);
}

QString notePath()
{
    return tsBuildFileName(SET_DataPath, QStringLiteral("Links.Renumbering"));
}

// One post's move: its ids and the files that go from one name to the other.
struct Move {
    QString oldId;
    QString newId;
    QList<std::pair<QString, QString>> files;
};

QByteArray encode(const QList<Move>& moves)
{
    QJsonArray list;
    for (const Move& m : moves) {
        QJsonArray files;
        for (const auto& [from, to] : m.files)
            files.append(QJsonArray{QFileInfo(from).fileName(), QFileInfo(to).fileName()});
        list.append(QJsonObject{{QStringLiteral("from"), m.oldId},
                                {QStringLiteral("to"), m.newId},
                                {QStringLiteral("files"), files}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("renumbering"), list}}).toJson(QJsonDocument::Compact);
}

QList<Move> decode(const QByteArray& bytes)
{
    QList<Move> moves;
    const QJsonArray list = QJsonDocument::fromJson(bytes).object().value(u"renumbering").toArray();
    for (const QJsonValue& v : list) {
        const QJsonObject o = v.toObject();
        Move m{o.value(u"from").toString(), o.value(u"to").toString(), {}};
        for (const QJsonValue& f : o.value(u"files").toArray()) {
            const QJsonArray pair = f.toArray();
            const QString from = pair.at(0).toString();
            const QString to = pair.at(1).toString();
            // Names of this folder only, whatever the note says.
            if (from.isEmpty() || to.isEmpty() || from.contains(u'/') || to.contains(u'/'))
                continue;
            m.files.append({tsBuildFileName(SET_DataPath, from), tsBuildFileName(SET_DataPath, to)});
        }
        if (IsFileSafePostID(m.oldId) && IsFileSafePostID(m.newId))
            moves.append(m);
    }
    return moves;
}

// A file moves only onto a free name: the post it joins may have its own.
void moveFiles(const Move& m)
{
    for (const auto& [from, to] : m.files) {
        if (!QFileInfo::exists(from) || QFileInfo::exists(to))
            continue;
        QString error;
        if (!RenameFile(from, to, &error))
            tsLogWarning(QStringLiteral("RenumberPosts() ==> can't rename %1 to %2: %3").arg(from, to, error));
        step("moved");
    }
}

void moveFingerprints(const QList<Move>& moves)
{
    FingerprintBase& prints = GroupFingerprints();
    bool changed = false;
    for (const Move& m : moves) {
        if (!prints.contains(m.oldId))
            continue;
        const PictureFingerprint fp = prints.value(m.oldId);
        prints.remove(m.oldId);
        prints.merge(m.newId, fp);
        changed = true;
    }
    if (changed)
        prints.save();
    step("fingerprinted");
}

void forgetNote()
{
    QString error;
    if (!RemoveFile(notePath(), &error))
        tsLogWarning(QStringLiteral("RenumberPosts() ==> can't remove %1: %2").arg(notePath(), error));
    step("done");
}

// Moves the files and fingerprints of the posts the base holds under their
// new ids, and forgets the note: a post still under its old id never had
// its save land, so nothing of it moved. Returns the posts that moved.
int finishMoves(const QList<Move>& moves)
{
    QList<Move> landed;
    for (const Move& m : moves) {
        if (!FindLink(m.oldId) && FindLink(m.newId)) {
            moveFiles(m);
            landed.append(m);
        }
    }
    if (!landed.isEmpty())
        moveFingerprints(landed);
    forgetNote();
    return int(landed.size());
}

} // namespace

void SetRenumberStepHook(RenumberStepHook hook)
{
    stepHook() = std::move(hook);
}

RenumberResult RenumberPosts(const QList<LinkRenumbering>& renumberings)
{
    RenumberResult result;
    QList<Move> moves;
    for (const LinkRenumbering& r : renumberings) {
        if (!FindLink(r.oldId) || r.oldId == r.newId || !IsFileSafePostID(r.newId))
            continue;
        Move m{r.oldId, r.newId, {}};
        if (IsFileSafePostID(r.oldId)) {
            // Where the base will look for the files once the post holds its
            // new addresses; a post that joins one already in the base keeps
            // that one's names.
            const bool joins = FindLink(r.newId);
            const QString picture = joins ? GetPictureFileName(r.newId)
                                          : LocalFileNameFor(r.newId, r.links[PostLinks::Picture500],
                                                             QStringLiteral("1280"));
            const QString thumbnail = joins ? GetThumbnailFileName(r.newId)
                                            : LocalFileNameFor(r.newId, r.links[PostLinks::Picture250],
                                                               QStringLiteral("250"));
            for (const auto& [from, to] : {std::pair{GetPictureFileName(r.oldId), picture},
                                           std::pair{GetThumbnailFileName(r.oldId), thumbnail}})
                if (!from.isEmpty() && !to.isEmpty() && from != to && QFileInfo::exists(from))
                    m.files.append({from, to});
        }
        moves.append(m);
    }
    if (moves.isEmpty())
        return result;

    // A note left by an earlier renumbering whose save did not land yet
    // keeps its moves: they are made once a save of those ids lands.
    QList<Move> noted;
    if (QFileInfo::exists(notePath())) {
        QByteArray bytes;
        FileObject::readBytes(notePath(), bytes);
        noted = decode(bytes);
    }
    noted += moves;
    QString error;
    if (!FileObject::writeBytes(notePath(), encode(noted), &error)) {
        // Without the note a kill could part the files from their post: the
        // ids do not change now; the next look at the blog tries again.
        tsLogError(QStringLiteral("RenumberPosts() ==> can't write %1: %2").arg(notePath(), error));
        result.saved = false;
        return result;
    }
    step("noted");
    result.renumbered = RenumberLinks(renumberings);
    result.saved = FoldLinksBase();
    if (!result.saved)
        return result;
    step("saved");
    finishMoves(noted);
    return result;
}

void FinishInterruptedRenumbering()
{
    if (SET_DataPath.isEmpty() || !QFileInfo::exists(notePath()))
        return;
    QByteArray bytes;
    FileObject::readBytes(notePath(), bytes);
    const int landed = finishMoves(decode(bytes));
    tsLogWarning(QStringLiteral("OpenLinksBase() ==> an interrupted renumbering of posts was finished (%1 "
                                "posts had been saved under their new ids)")
                     .arg(landed));
}

} // namespace ruvia
