// Posts that the service published under new ids: the mark an upload leaves,
// the renumbering of the base with its files and fingerprints, and what a
// kill at each step of it leaves for the next open.
#include "scriptedprompter.h"
#include "testenv.h"

#include "base/fingerprintbase.h"
#include "base/linkbase.h"
#include "base/linkrenumber.h"
#include "core/group.h"
#include "platform/fileio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

using namespace ruvia;

namespace {

PostLinks linksOf(const QString& id, const QString& ext)
{
    PostLinks l;
    const QStringList sizes = PostLinks::Sizes();
    for (int i = 0; i < sizes.size(); ++i)
        l[i] = QStringLiteral("http://media.example/%1_%2.%3").arg(id, sizes.at(i), ext);
    l[PostLinks::PostURL] = QStringLiteral("http://blog.example/post/") + id;
    l[PostLinks::PostURLSlug] = QStringLiteral("http://blog.example/post/%1/slug").arg(id);
    return l;
}

PictureFingerprint fingerprintOf(int n)
{
    PictureFingerprint fp;
    fp.sha256 = QByteArray(32, char('a' + n));
    fp.looks = 0x1234567890ULL * quint64(n + 1);
    fp.hasLooks = true;
    return fp;
}

// The queued posts of the fixture, and the ids they are published under.
const QStringList kOld{QStringLiteral("101"), QStringLiteral("102"), QStringLiteral("103")};
const QStringList kNew{QStringLiteral("9007199254740993"), QStringLiteral("9007199254740995"),
                       QStringLiteral("9007199254740997")};

QList<LinkRenumbering> published()
{
    QList<LinkRenumbering> list;
    // Published pictures come back as PNG addresses: the file names change
    // their extension as well as their id.
    for (int i = 0; i < kOld.size(); ++i)
        list.append({kOld.at(i), kNew.at(i), linksOf(kNew.at(i), QStringLiteral("png"))});
    return list;
}

void useFolder(const QString& folder)
{
    SET_DataPath = folder;
    SET_GroupName = QStringLiteral("blog.example.com");
}

// The child: opens the base the parent made and renumbers it, killed by
// its own hand at the named step ("saved:1": the first time it is reached).
int runChild(const QString& folder, const QString& killAt)
{
    useFolder(folder);
    // Nothing here has anything to ask.
    struct Silent : Prompter {
        int ask(const Message&) override { ::_exit(4); }
    } prompter;
    setPrompter(&prompter);
    if (!OpenLinksBase())
        return 2;
    const QString step = killAt.section(u':', 0, 0);
    const int nth = killAt.section(u':', 1, 1).toInt();
    int seen = 0;
    auto kill = [] { ::raise(SIGKILL); };
    // Inside the save: before its new Links.XML is written, and once it is
    // written whole but not yet renamed into place.
    if (step == u"fold-write" || step == u"fold-rename") {
        SetFileFaultHook([&](FileStep s, const QString& path) {
            if (step == u"fold-write" && s == FileStep::Write && path.endsWith(QStringLiteral("/Links.Folded.XML")))
                kill();
            if (step == u"fold-rename" && s == FileStep::Rename && path.endsWith(QStringLiteral("/Links.XML")))
                kill();
            return false;
        });
    }
    SetRenumberStepHook([&](const char* name) {
        if (step == QLatin1String(name) && ++seen == nth)
            kill();
    });
    RenumberPosts(published());
    return 3; // never reached when the kill point is
}

} // namespace

class TestLinkRenumber : public QObject {
    Q_OBJECT
    test::TempProfile profile;
    QTemporaryDir folder;
    test::ScriptedPrompter prompter;

    QString path(const QString& name) const { return folder.path() + u'/' + name; }

    // Three queued posts, resolved, with their thumbnails, pictures and
    // fingerprints, and one published post; all on disk, the journal folded.
    void makeBase()
    {
        QDir(folder.path()).removeRecursively();
        QDir().mkpath(folder.path());
        useFolder(folder.path());
        QVERIFY(OpenLinksBase());
        AddLink(QStringLiteral("50"), QStringLiteral("old.jpg"), QStringLiteral("me"));
        ResolveLink(QStringLiteral("50"), linksOf(QStringLiteral("50"), QStringLiteral("jpg")));
        for (int i = 0; i < kOld.size(); ++i) {
            const QString& id = kOld.at(i);
            QVERIFY(AddLink(id, QStringLiteral("queued %1.jpg").arg(i), QStringLiteral("me"), true));
            ResolveLink(id, linksOf(id, QStringLiteral("jpg")));
            QVERIFY(FileObject::writeBytes(GetThumbnailFileName(id), "thumb " + id.toLatin1()));
            QVERIFY(FileObject::writeBytes(GetPictureFileName(id), "picture " + id.toLatin1()));
            RecordPostFingerprint(id, fingerprintOf(i), false);
        }
        QVERIFY(GroupFingerprints().save());
        QVERIFY(FoldLinksBase());
    }

    // What the next session finds: each post under exactly one id, its files
    // and fingerprint under that one; true when under the new id.
    QList<bool> checkAfterOpen()
    {
        QList<bool> renumbered;
        if (!OpenLinksBase()) {
            [] { QFAIL("the base does not open"); }();
            return renumbered;
        }
        [&] { QVERIFY(!QFileInfo::exists(path(QStringLiteral("Links.Renumbering")))); }();
        FingerprintBase& prints = GroupFingerprints();
        for (int i = 0; i < kOld.size(); ++i) {
            const bool atOld = FindLink(kOld.at(i));
            const bool atNew = FindLink(kNew.at(i));
            [&] { QCOMPARE(int(atOld) + int(atNew), 1); }();
            const QString id = atNew ? kNew.at(i) : kOld.at(i);
            const QString other = atNew ? kOld.at(i) : kNew.at(i);
            [&] {
                QByteArray bytes;
                QVERIFY(FileObject::readBytes(GetThumbnailFileName(id), bytes));
                QCOMPARE(bytes, "thumb " + kOld.at(i).toLatin1());
                QVERIFY(FileObject::readBytes(GetPictureFileName(id), bytes));
                QCOMPARE(bytes, "picture " + kOld.at(i).toLatin1());
                QCOMPARE(prints.value(id), fingerprintOf(i));
                QVERIFY(!prints.contains(other));
                QCOMPARE(IsLinkIdMayChange(id), !atNew);
            }();
            renumbered.append(atNew);
        }
        // Nothing is left under the other ids' names.
        const QStringList files = QDir(folder.path()).entryList({QStringLiteral("*.250.*"), QStringLiteral("*.1280.*")});
        [&] { QCOMPARE(files.size(), 2 * kOld.size()); }();
        return renumbered;
    }

private Q_SLOTS:
    void init() { prompter.clear(); }

    void markSurvivesJournalAndFold()
    {
        makeBase();
        AddLink(QStringLiteral("200"), QStringLiteral("later.jpg"), QStringLiteral("me"), true);
        AddLink(QStringLiteral("201"), QStringLiteral("now.jpg"), QStringLiteral("me"), false);
        QVERIFY(SaveLinksBase(LinksSave::OnDiskNow));
        QVERIFY(QFileInfo::exists(path(QStringLiteral("Links.Journal"))));
        // Read back from the journal, then from a folded Links.XML.
        for (int pass = 0; pass < 2; ++pass) {
            QVERIFY(OpenLinksBase());
            QVERIFY(IsLinkIdMayChange(QStringLiteral("200")));
            QVERIFY(!IsLinkIdMayChange(QStringLiteral("201")));
            QVERIFY(!IsLinkIdMayChange(QStringLiteral("50")));
            QStringList marked = MarkedPostIDs();
            marked.sort();
            QCOMPARE(marked, QStringList({QStringLiteral("101"), QStringLiteral("102"), QStringLiteral("103"),
                                          QStringLiteral("200")}));
            QVERIFY(FoldLinksBase());
        }
        // An earlier version reads the attribute's Link as any other.
        QByteArray xml;
        QVERIFY(FileObject::readBytes(path(QStringLiteral("Links.XML")), xml));
        QVERIFY(xml.contains("PostID=\"200\" OriginalFileName=\"later.jpg\" UserName=\"me\" Resolved=\"False\" "
                             "IdMayChange=\"True\""));
    }

    void anotherGroupsBaseHoldsNoneOfTheMarks()
    {
        makeBase();
        QVERIFY(!MarkedPostIDs().isEmpty());
        QTemporaryDir other;
        useFolder(other.path());
        QVERIFY(OpenLinksBase());
        QCOMPARE(MarkedPostIDs(), QStringList());
    }

    void renumberMovesFilesAndFingerprints()
    {
        makeBase();
        const RenumberResult r = RenumberPosts(published());
        QCOMPARE(r.renumbered, kOld.size());
        QVERIFY(r.saved);
        // At once, in this session...
        const QString id = kNew.at(0);
        QCOMPARE(GetPostURL(id), QStringLiteral("http://blog.example/post/%1/slug").arg(id));
        QVERIFY(GetThumbnailFileName(id).endsWith(id + QStringLiteral(".250.PNG")));
        QVERIFY(QFileInfo::exists(GetThumbnailFileName(id)));
        QVERIFY(!QFileInfo::exists(path(kOld.at(0) + QStringLiteral(".250.JPG"))));
        QCOMPARE(PostIDRenumberedFrom(kOld.at(0)), id);
        QCOMPARE(GetOriginalFileName(id), QStringLiteral("queued 0.jpg"));
        QVERIFY2(MarkedPostIDs().isEmpty(), qPrintable(MarkedPostIDs().join(u',')));
        QVERIFY(IsLinkResolved(id));
        // ...and in the next one, from one save.
        QCOMPARE(checkAfterOpen(), QList<bool>({true, true, true}));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("Links.Journal"))));
        QVERIFY(FindLink(QStringLiteral("50")));
    }

    // A post already in the base under its new id (added by hand) takes the
    // old Link's names and files where it has none; the old Link goes.
    void renumberOntoAPostInTheBase()
    {
        makeBase();
        const QString newId = kNew.at(0);
        AddLink(newId, QString(), QString());
        ResolveLink(newId, linksOf(newId, QStringLiteral("png")));
        QVERIFY(FileObject::writeBytes(GetPictureFileName(newId), "its own picture"));
        const int before = GetLinksCount();
        QCOMPARE(RenumberPosts({published().first()}).renumbered, 1);
        QCOMPARE(GetLinksCount(), before - 1);
        QVERIFY(!FindLink(kOld.at(0)));
        QCOMPARE(GetOriginalFileName(newId), QStringLiteral("queued 0.jpg"));
        QByteArray bytes;
        QVERIFY(FileObject::readBytes(GetPictureFileName(newId), bytes));
        QCOMPARE(bytes, QByteArray("its own picture"));
        QVERIFY(FileObject::readBytes(GetThumbnailFileName(newId), bytes));
        QCOMPARE(bytes, "thumb " + kOld.at(0).toLatin1());
    }

    void unknownOrSameIdsChangeNothing()
    {
        makeBase();
        const RenumberResult r = RenumberPosts({{QStringLiteral("999"), QStringLiteral("1000"), {}},
                                                {kOld.at(0), kOld.at(0), {}}});
        QCOMPARE(r.renumbered, 0);
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("Links.Renumbering"))));
        QCOMPARE(checkAfterOpen(), QList<bool>({false, false, false}));
    }

    void removeLinks()
    {
        makeBase();
        QCOMPARE(RemoveLinks({kOld.at(1), QStringLiteral("777")}), 1);
        QVERIFY(!FindLink(kOld.at(1)));
        QVERIFY(FindLink(kOld.at(2)));
        QVERIFY(!MarkedPostIDs().contains(kOld.at(1)));
        QVERIFY(SaveLinksBase());
        QVERIFY(OpenLinksBase());
        QVERIFY(!FindLink(kOld.at(1)));
        QCOMPARE(GetLinksCount(), 3);
    }

    void killedMidway_data()
    {
        QTest::addColumn<QString>("killAt");
        QTest::addColumn<bool>("renumbered");
        QTest::newRow("note written") << "noted:1" << false;
        QTest::newRow("save begun") << "fold-write:1" << false;
        // A whole new base waiting for its rename is the base (linkbase.h).
        QTest::newRow("save written, not in place") << "fold-rename:1" << true;
        QTest::newRow("base saved") << "saved:1" << true;
        QTest::newRow("first file moved") << "moved:1" << true;
        QTest::newRow("half the files moved") << "moved:3" << true;
        QTest::newRow("fingerprints saved") << "fingerprinted:1" << true;
    }

    void killedMidway()
    {
        QFETCH(QString, killAt);
        QFETCH(bool, renumbered);
        makeBase();
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--renumber-child"), folder.path(), killAt});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QCOMPARE(checkAfterOpen(), QList<bool>(kOld.size(), renumbered));
        QVERIFY(prompter.messages().isEmpty());
    }
};

int main(int argc, char** argv)
{
    if (argc == 4 && qstrcmp(argv[1], "--renumber-child") == 0) {
        QCoreApplication app(argc, argv);
        return runChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QCoreApplication app(argc, argv);
    TestLinkRenumber test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_linkrenumber.moc"
