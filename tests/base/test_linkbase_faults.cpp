// The link base against what the kill loop cannot reach: one file step
// (a write, a push to the disk, a rename, a removal, a cut) refused by the
// disk at each point of a save, a fold and the open's recovery, and
// journals damaged in every way a disk or a person can damage them.
#include "scriptedprompter.h"
#include "testenv.h"

#include "base/linkbase.h"
#include "core/group.h"
#include "platform/fileio.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace ruvia;

namespace {

PostLinks linksOf(const QString& id)
{
    PostLinks l;
    const QStringList sizes = PostLinks::Sizes();
    for (int i = 0; i < sizes.size(); ++i)
        l[i] = QStringLiteral("http://media.example/%1_%2.jpg").arg(id, sizes.at(i));
    l[PostLinks::PostURL] = QStringLiteral("http://blog.example/post/") + id;
    return l;
}

QByteArray readRaw(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The base as a user sees it: every post, its file name and its state.
QStringList snapshot()
{
    QStringList out;
    for (const QString& entry : GetLinksList()) {
        const QString id = entry.section(QStringLiteral(" :: "), 0, 0);
        out.append(entry + (IsLinkResolved(id) ? QStringLiteral(" resolved ") + GetThumbnailURL(id)
                                               : QStringLiteral(" unresolved")));
    }
    return out;
}

// Answers every question with Cancel (or the queued answers first) and
// keeps what was asked.
class Answering : public Prompter {
  public:
    Answering() { setPrompter(this); }
    ~Answering() override { setPrompter(nullptr); }
    QList<int> answers;
    QStringList texts;
    int ask(const Message& m) override
    {
        texts.append(m.text);
        if (!answers.isEmpty())
            return answers.takeFirst();
        return m.answers().contains(IDCANCEL) ? IDCANCEL : m.defaultAnswer();
    }
};

// Makes the n-th file step from now fail (0: none), or that one and every
// later one (a disk that went bad), and counts them.
struct Faults {
    int failAt = 0;
    bool andLater = false;
    int seen = 0;
    QStringList steps;
    Faults()
    {
        SetFileFaultHook([this](FileStep step, const QString& path) {
            ++seen;
            steps.append(QString::number(int(step)) + u' ' + QFileInfo(path).fileName());
            return failAt > 0 && (seen == failAt || (andLater && seen > failAt));
        });
    }
    ~Faults() { SetFileFaultHook({}); }
    void failNext(int n, bool later = false)
    {
        failAt = n;
        andLater = later;
        seen = 0;
        steps.clear();
    }
};

} // namespace

class TestLinkBaseFaults : public QObject {
    Q_OBJECT
    test::TempProfile profile;
    QTemporaryDir groupDir;

    QString file(const QString& name) const { return groupDir.path() + u'/' + name; }

    void useGroup()
    {
        QDir(groupDir.path()).removeRecursively();
        QDir().mkpath(groupDir.path());
        SET_DataPath = groupDir.path();
        SET_GroupName = QStringLiteral("blog.example.com");
    }

    // Three posts in Links.XML, then a journal with one save of two changes.
    void threePostsAndAJournal()
    {
        useGroup();
        QVERIFY(OpenLinksBase());
        for (const char* id : {"1", "2", "3"})
            QVERIFY(AddLink(QString::fromLatin1(id), QStringLiteral("p%1.jpg").arg(QString::fromLatin1(id)), QStringLiteral("me")));
        QVERIFY(FoldLinksBase());
        QVERIFY(ResolveLink(QStringLiteral("2"), linksOf(QStringLiteral("2"))));
        QVERIFY(AddLink(QStringLiteral("4"), QStringLiteral("p4.jpg"), QStringLiteral("me")));
        QVERIFY(SaveLinksBase());
        QVERIFY(QFile::exists(file(QStringLiteral("Links.Journal"))));
    }

    QStringList filesInGroup() const
    {
        return QDir(groupDir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

  private Q_SLOTS:
    // Each step of each operation refused in turn. A save that returns true
    // is on disk whole; one that returns false left the last save's base;
    // either way the changes stay in memory and the next save takes them,
    // each once. The open's recovery, refused anywhere, still finds the base.
    void everyRefusedStepKeepsTheBase_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("append a save to the journal") << QStringLiteral("append");
        QTest::newRow("begin a journal, on the disk now") << QStringLiteral("begin");
        QTest::newRow("fold with a journal") << QStringLiteral("fold");
        QTest::newRow("full save without a journal") << QStringLiteral("full");
        QTest::newRow("open: fold stopped before its rename") << QStringLiteral("open-folding");
        QTest::newRow("open: journal under its fold name alone") << QStringLiteral("open-folding-alone");
        QTest::newRow("open: folded copy without a journal") << QStringLiteral("open-folded");
        QTest::newRow("open: journal of a finished fold") << QStringLiteral("open-stale");
    }
    void everyRefusedStepKeepsTheBase()
    {
        QFETCH(QString, operation);
        const bool isOpen = operation.startsWith(u"open");
        QStringList before, after;
        // Brings the group to the state the operation starts from.
        auto prepare = [&] {
            threePostsAndAJournal();
            if (operation == u"begin" || operation == u"full")
                QVERIFY(FoldLinksBase());
            if (operation.startsWith(u"open-folding") || operation == u"open-stale") {
                // What a fold leaves when it stops after step (2) or (3), or
                // when its rename failed and so did the journal's way back.
                const QByteArray whole = LinksDocument().ToXML();
                QVERIFY(QFile::rename(file(QStringLiteral("Links.Journal")), file(QStringLiteral("Links.Journal.Folding"))));
                if (operation != u"open-folding-alone")
                    QVERIFY(FileObject::writeBytes(file(QStringLiteral("Links.Folded.XML")), whole));
                if (operation == u"open-stale")
                    QVERIFY(RenameFile(file(QStringLiteral("Links.Folded.XML")), file(QStringLiteral("Links.XML"))));
            }
            if (operation == u"open-folded") {
                QVERIFY(FoldLinksBase());
                QVERIFY(AddLink(QStringLiteral("5"), QStringLiteral("p5.jpg"), QString()));
                QVERIFY(FileObject::writeBytes(file(QStringLiteral("Links.Folded.XML")), LinksDocument().ToXML()));
            }
            before = snapshot();
            if (isOpen) {
                after = before;
                return;
            }
            QVERIFY(AddLink(QStringLiteral("9"), QStringLiteral("p9.jpg"), QStringLiteral("you")));
            QVERIFY(ResolveLink(QStringLiteral("1"), linksOf(QStringLiteral("1"))));
            QVERIFY(ResetLink(QStringLiteral("2")));
            if (operation == u"full")
                SetNodeAttribute(FindLink(QStringLiteral("3")), QStringLiteral("UserName"), QStringLiteral("edited"));
            after = snapshot();
            if (operation != u"full")
                before = QStringList(before); // the last save's base
        };
        auto run = [&] {
            if (isOpen)
                return OpenLinksBase();
            if (operation == u"append")
                return SaveLinksBase();
            if (operation == u"begin")
                return SaveLinksBase(LinksSave::OnDiskNow);
            if (operation == u"fold")
                return FoldLinksBase();
            return SaveLinksBase();
        };

        Answering prompter;
        Faults faults;
        prepare();
        faults.failNext(0);
        QVERIFY(run());
        const int steps = faults.seen;
        QVERIFY2(steps > 0, "the operation made no file step");

        for (int k = 1; k <= 2 * steps; ++k) {
            const bool andLater = k > steps;
            const int at = andLater ? k - steps : k;
            faults.failNext(0);
            prepare();
            faults.failNext(at, andLater);
            const bool returned = run();
            const QString where = QStringLiteral("step %1 of %2 refused%3 (%4)")
                                      .arg(at)
                                      .arg(steps)
                                      .arg(andLater ? QStringLiteral(" and every later one") : QString())
                                      .arg(faults.steps.value(at - 1));
            faults.failNext(0);
            if (!isOpen) {
                // Memory keeps every change whatever the disk did.
                QCOMPARE(snapshot(), after);
                QVERIFY2(SaveLinksBase() || !returned, qPrintable(where));
            }
            const QStringList mem = snapshot();
            QVERIFY2(OpenLinksBase(), qPrintable(where));
            const QStringList disk = snapshot();
            if (isOpen || returned)
                QVERIFY2(disk == after, qPrintable(where + QStringLiteral(": ") + disk.join(u'|')));
            else
                QVERIFY2(disk == before || disk == after, qPrintable(where + QStringLiteral(": ") + disk.join(u'|')));
            // And the next save after the refusal stored each change once.
            if (!isOpen)
                QVERIFY2(mem == after, qPrintable(where));
            // Nothing but the base's own files is left, or a file set aside by name.
            for (const QString& name : filesInGroup())
                QVERIFY2(name == u"Links.XML" || name == u"Links.Journal", qPrintable(where + QStringLiteral(" ") + name));
        }
    }

    // A refused step surfaces as the Retry/Cancel question, and Retry goes on.
    void aRefusedFoldAsksAndRetries()
    {
        Answering prompter;
        Faults faults;
        threePostsAndAJournal();
        QVERIFY(AddLink(QStringLiteral("9"), QStringLiteral("p9.jpg"), QString()));
        const QStringList expected = snapshot();
        faults.failNext(1);
        prompter.answers = {IDRETRY};
        QVERIFY(FoldLinksBase());
        QCOMPARE(prompter.texts.size(), 1);
        QVERIFY(prompter.texts.first().contains(QStringLiteral("Can't save data file with all links.")));
        QVERIFY(!QFile::exists(file(QStringLiteral("Links.Journal"))));
        QVERIFY(OpenLinksBase());
        QCOMPARE(snapshot(), expected);
    }

    // Damage in a journal is asked about like a damaged Links.XML; a save
    // cut short at its end is dropped whole and quietly.
    void damagedJournal_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("savesKept");
        QTest::newRow("a byte changed in the middle save") << QStringLiteral("middle") << true << 1;
        QTest::newRow("header overwritten") << QStringLiteral("header") << true << 0;
        QTest::newRow("last save cut short") << QStringLiteral("torn") << false << 2;
        QTest::newRow("last save cut in its head") << QStringLiteral("torn-head") << false << 2;
        QTest::newRow("end never written (zeros)") << QStringLiteral("zeros") << false << 2;
        QTest::newRow("middle length past the end") << QStringLiteral("length") << true << 1;
        QTest::newRow("zeros from inside the last head") << QStringLiteral("zeros-head") << false << 2;
        QTest::newRow("zeros from the last head's line break") << QStringLiteral("zeros-break") << false << 2;
        QTest::newRow("zeros inside the middle head") << QStringLiteral("zeros-middle-head") << true << 1;
    }
    void damagedJournal()
    {
        QFETCH(QString, damage);
        QFETCH(bool, asked);
        QFETCH(int, savesKept);
        Answering prompter;
        useGroup();
        QVERIFY(OpenLinksBase());
        QVERIFY(AddLink(QStringLiteral("1"), QStringLiteral("p1.jpg"), QString()));
        QVERIFY(FoldLinksBase());
        // Three saves of several changes each.
        QList<QStringList> states{snapshot()};
        QList<qint64> ends;
        const QString journal = file(QStringLiteral("Links.Journal"));
        for (int s = 0; s < 3; ++s) {
            for (int k = 0; k < 4; ++k) {
                const QString id = QString::number(10 * (s + 1) + k);
                QVERIFY(AddLink(id, QStringLiteral("p%1.jpg").arg(id), QString()));
                QVERIFY(ResolveLink(id, linksOf(id)));
            }
            QVERIFY(SaveLinksBase());
            states.append(snapshot());
            ends.append(QFileInfo(journal).size());
        }
        QByteArray bytes = readRaw(journal);
        const qsizetype headerEnd = bytes.indexOf('\n') + 1;
        if (damage == u"middle")
            bytes[ends.at(0) + 60] = bytes.at(ends.at(0) + 60) == 'x' ? 'y' : 'x';
        else if (damage == u"header")
            bytes.replace(0, 12, "garbage-head");
        else if (damage == u"torn")
            bytes.truncate(ends.at(1) + (ends.at(2) - ends.at(1)) / 2);
        else if (damage == u"torn-head")
            bytes.truncate(ends.at(1) + 5);
        else if (damage == u"zeros")
            bytes.replace(ends.at(1) + 30, ends.at(2) - ends.at(1) - 30, QByteArray(ends.at(2) - ends.at(1) - 30, '\0'));
        else if (damage == u"length")
            bytes.insert(ends.at(0) + 1, "9");
        else if (damage == u"zeros-head")
            bytes.replace(ends.at(1) + 4, bytes.size() - ends.at(1) - 4, QByteArray(bytes.size() - ends.at(1) - 4, '\0'));
        else if (damage == u"zeros-break") {
            const qsizetype lineBreak = bytes.indexOf('\n', ends.at(1));
            bytes.replace(lineBreak, bytes.size() - lineBreak, QByteArray(bytes.size() - lineBreak, '\0'));
        } else if (damage == u"zeros-middle-head")
            bytes.replace(ends.at(0) + 3, 6, QByteArray(6, '\0'));
        QVERIFY(headerEnd > 0);
        QVERIFY(FileObject::writeBytes(journal, bytes));
        const QByteArray base = readRaw(file(QStringLiteral("Links.XML")));

        // Cancel: nothing opens and nothing on disk changes.
        if (asked) {
            QVERIFY(!OpenLinksBase());
            QCOMPARE(prompter.texts.size(), 1);
            QCOMPARE(readRaw(journal), bytes);
            QCOMPARE(readRaw(file(QStringLiteral("Links.XML"))), base);
            prompter.texts.clear();
            prompter.answers = {IDOK};
        }
        QVERIFY(OpenLinksBase());
        QCOMPARE(snapshot(), states.at(savesKept));
        QCOMPARE(prompter.texts.size(), asked ? 1 : 0);
        if (asked) {
            const QString text = prompter.texts.first();
            QVERIFY2(text.contains(journal), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("Links.Journal.damaged-")), qPrintable(text));
            if (damage != u"header")
                QVERIFY2(text.contains(QStringLiteral("%1 saves (%2 changes)").arg(savesKept).arg(8 * savesKept)),
                         qPrintable(text));
            // Kept byte for byte beside the base, and what was read is in Links.XML.
            const QStringList aside = QDir(groupDir.path()).entryList({QStringLiteral("Links.Journal.damaged-*")});
            QCOMPARE(aside.size(), 1);
            QCOMPARE(readRaw(file(aside.first())), bytes);
            QVERIFY(!QFile::exists(journal));
        }
        // Nothing is saved behind a cut or damaged end: the next save and
        // open find every change once.
        QVERIFY(AddLink(QStringLiteral("99"), QStringLiteral("p99.jpg"), QString()));
        QVERIFY(SaveLinksBase());
        const QStringList expected = snapshot();
        QVERIFY(OpenLinksBase());
        QCOMPARE(snapshot(), expected);
        QCOMPARE(prompter.texts.size(), asked ? 1 : 0);
    }

    // A journal far past any size it reaches is damage, not read into memory.
    void hugeSparseJournalIsNotRead()
    {
        Answering prompter;
        threePostsAndAJournal();
        QVERIFY(FoldLinksBase());
        const QStringList expected = snapshot();
        QVERIFY(AddLink(QStringLiteral("7"), QStringLiteral("p7.jpg"), QString()));
        QVERIFY(SaveLinksBase());
        QFile journal(file(QStringLiteral("Links.Journal")));
        QVERIFY(journal.resize(qint64(6) << 30));
        QVERIFY(!OpenLinksBase());
        QCOMPARE(prompter.texts.size(), 1);
        QVERIFY2(prompter.texts.first().contains(QStringLiteral("6144 MB")), qPrintable(prompter.texts.first()));
        QCOMPARE(QFileInfo(journal).size(), qint64(6) << 30);
        prompter.answers = {IDOK};
        QVERIFY(OpenLinksBase());
        QCOMPARE(snapshot(), expected);
        QCOMPARE(QDir(groupDir.path()).entryList({QStringLiteral("Links.Journal.damaged-*")}).size(), 1);
        QDir(groupDir.path()).removeRecursively(); // six sparse gigabytes go at once
    }

    // A journal whose header names another Links.XML (the file was replaced
    // by hand or from a backup) is not replayed onto it, and not lost.
    void aJournalOfAnotherBaseIsAskedAbout()
    {
        Answering prompter;
        threePostsAndAJournal();
        const QByteArray journal = readRaw(file(QStringLiteral("Links.Journal")));
        QByteArray replaced = readRaw(file(QStringLiteral("Links.XML")));
        replaced.replace("p1.jpg", "restored.jpg");
        QVERIFY(FileObject::writeBytes(file(QStringLiteral("Links.XML")), replaced));
        prompter.answers = {IDOK};
        QVERIFY(OpenLinksBase());
        QCOMPARE(prompter.texts.size(), 1);
        QVERIFY(prompter.texts.first().contains(QStringLiteral("does not belong to this data file")));
        QCOMPARE(GetLinksList(), (QStringList{QStringLiteral("1 :: restored.jpg"), QStringLiteral("2 :: p2.jpg"),
                                              QStringLiteral("3 :: p3.jpg")}));
        const QStringList aside = QDir(groupDir.path()).entryList({QStringLiteral("Links.Journal.damaged-*")});
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readRaw(file(aside.first())), journal);
    }

    // Journals written by the earlier version (a change a line) still open,
    // and the next save writes the whole base rather than add to one.
    void anEarlierVersionsJournalIsRead()
    {
        Answering prompter;
        useGroup();
        QVERIFY(OpenLinksBase());
        QVERIFY(AddLink(QStringLiteral("1"), QStringLiteral("p1.jpg"), QString()));
        QVERIFY(FoldLinksBase());
        QVERIFY(FileObject::writeBytes(
            file(QStringLiteral("Links.Journal")),
            "{\"journal\":\"Ruvia link base\",\"version\":1}\n"
            "{\"file\":\"p2.jpg\",\"id\":\"2\",\"op\":\"add\",\"user\":\"me\"}\n"
            "{\"id\":\"1\",\"op\":\"reset\"}\n"
            "{\"file\":\"p3.jpg\",\"id\":\"3\",\"op\":\"a"));
        QVERIFY(OpenLinksBase());
        QCOMPARE(GetLinksList(), (QStringList{QStringLiteral("1 :: p1.jpg"), QStringLiteral("2 :: p2.jpg")}));
        QVERIFY(AddLink(QStringLiteral("4"), QStringLiteral("p4.jpg"), QString()));
        QVERIFY(SaveLinksBase());
        QVERIFY(!QFile::exists(file(QStringLiteral("Links.Journal"))));
        QVERIFY(readRaw(file(QStringLiteral("Links.XML"))).contains("p4.jpg"));
        QVERIFY(prompter.texts.isEmpty());
    }

    // A NUL would be cut by the document and kept whole by the index, so
    // memory and disk would answer differently: such a change is refused.
    void aNulIsRefusedBeforeItIsJournalled()
    {
        Answering prompter;
        threePostsAndAJournal();
        const QStringList expected = snapshot();
        const QString nul = QStringLiteral("12") + QChar(0) + QStringLiteral("34");
        QVERIFY(!AddLink(nul, QStringLiteral("x.jpg"), QString()));
        QVERIFY(!AddLink(QStringLiteral("5"), QStringLiteral("x") + QChar(0) + QStringLiteral(".jpg"), QString()));
        PostLinks bad = linksOf(QStringLiteral("1"));
        bad[PostLinks::Picture250] += QChar(0);
        QVERIFY(!ResolveLink(QStringLiteral("1"), bad));
        QVERIFY(!FindLink(nul));
        QVERIFY(!FindLink(QStringLiteral("12")));
        QCOMPARE(snapshot(), expected);
        QVERIFY(SaveLinksBase());
        QVERIFY(OpenLinksBase());
        QCOMPARE(snapshot(), expected);
    }
};

QTEST_GUILESS_MAIN(TestLinkBaseFaults)
#include "test_linkbase_faults.moc"
