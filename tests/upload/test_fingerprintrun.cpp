// The upload run records the fingerprint of each post it makes, against
// the stand-in service; a damaged or missing fingerprint file never stops it.
#include "fingerprintfixture.h"
#include "scriptedprompter.h"
#include "servicefixture.h"
#include "standin.h"
#include "testenv.h"
#include "uploadfixture.h"

#include "base/fingerprintbase.h"
#include "service/postsubmit.h"
#include "upload/duplicatecheck.h"
#include "upload/uploadlist.h"
#include "upload/uploadrun.h"

#include <QFile>

using namespace ruvia;

namespace {

QString fingerprintsFile() {
    return SET_DataPath + u'/' + QString::fromUtf16(kFingerprintsFileName);
}

QHash<QString, PictureFingerprint> fileRecords() {
    QHash<QString, PictureFingerprint> records;
    if (!FingerprintBase::decode(test::readAll(fingerprintsFile()), records))
        records.insert(QStringLiteral("not a valid file"), {});
    return records;
}

} // namespace

class TestFingerprintRun : public QObject {
    Q_OBJECT
    test::TempProfile profile;
    test::StandIn standin;
    QString sources;
    test::NullRunView view;

    QString source(const QString& name, const QByteArray& bytes) {
        const QString path = sources + u'/' + name;
        test::writeFile(path, bytes);
        return path;
    }
    // Queues the file and posts it; the new post's id.
    QString post(UploadList& list, const QString& file) {
        PostBoxes boxes{QStringLiteral("caption"), {}, {}, false};
        if (!list.PasteToList(file, false, true, boxes))
            return {};
        const QString before = HighestPostID();
        CUploadRun run(list, view, nullptr);
        run.Start(StatePublishNow, {});
        const QString after = HighestPostID();
        return after == before ? QString() : after;
    }

  private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(
            standin.start({QStringLiteral("--account"), QStringLiteral("a@b.c:pw"),
                           QStringLiteral("--blog"), QStringLiteral("a@b.c:mainblog:Main Blog")}),
            qPrintable(standin.errorOutput()));
        QVERIFY(test::pointProxyAt(standin.port()));
    }

    void init() {
        QVERIFY(test::openFreshGroup(profile.root()));
        sources = profile.root() + QStringLiteral("/sources");
        QDir(sources).removeRecursively();
        ResetSettingsToDefaults();
        SET_Timeout = 20000;
        ForgetCachedFingerprints();
    }

    // Each post's record holds the SHA-256 and the looks of the posted bytes;
    // with the file damaged or deleted in between, the upload goes on, the
    // damaged file is set aside and the new file holds the new record.
    void theRunRecordsEachPost_data() {
        QTest::addColumn<QString>("between");
        QTest::newRow("file kept") << QStringLiteral("kept");
        QTest::newRow("file damaged") << QStringLiteral("damaged");
        QTest::newRow("file deleted") << QStringLiteral("deleted");
    }
    void theRunRecordsEachPost() {
        QFETCH(QString, between);
        test::ScriptedPrompter prompter;
        const QByteArray a = test::encoded(test::structuredPicture(51, 1024, 768), "JPG", 90);
        const QByteArray b = test::encoded(test::structuredPicture(52, 1024, 768), "JPG", 90);
        UploadList list;
        const QString first = post(list, source(QStringLiteral("a.jpg"), a));
        QVERIFY(!first.isEmpty());
        QCOMPARE(fileRecords().value(first), FingerprintOfBytes(a));

        if (between == u"damaged")
            QVERIFY(
                test::writeFile(fingerprintsFile(), QByteArray("RUVIAPFP") + test::someBytes(200)));
        else if (between == u"deleted")
            QVERIFY(QFile::remove(fingerprintsFile()));

        const QString second = post(list, source(QStringLiteral("b.jpg"), b));
        QVERIFY(!second.isEmpty());
        QCOMPARE(prompter.texts(),
                 QStringList({QStringLiteral("All done ^_^v"), QStringLiteral("All done ^_^v")}));
        QCOMPARE(list.count(), 0);
        const QHash<QString, PictureFingerprint> records = fileRecords();
        QCOMPARE(records.value(second), FingerprintOfBytes(b));
        QCOMPARE(records.contains(first), between == u"kept");
        const QStringList setAside =
            QDir(SET_DataPath)
                .entryList({QStringLiteral("Picture Fingerprints (damaged *).DAT")}, QDir::Files);
        QCOMPARE(setAside.size(), between == u"damaged" ? 1 : 0);

        // And the next time it comes, resized, it is asked about by name.
        prompter.clear();
        prompter.queue(IDNO);
        PostBoxes boxes;
        const QString copy = source(
            QStringLiteral("b small.jpg"),
            test::encoded(test::resized(test::structuredPicture(52, 1024, 768), 300), "JPG", 80));
        QVERIFY(!list.PasteToList(copy, false, true, boxes));
        QVERIFY2(prompter.last().text.contains(
                     QStringLiteral("looks like one already posted to this group: post %1 (b.jpg).")
                         .arg(second)),
                 qPrintable(prompter.last().text));
    }

    // The records are written once, when the run ends: a run that stops at
    // a row it cannot post has written the posts made before it.
    void aStoppedRunHasWrittenItsPosts() {
        test::ScriptedPrompter prompter;
        const QByteArray a = test::encoded(test::structuredPicture(61, 640, 480), "JPG", 90);
        UploadList list;
        PostBoxes boxes;
        QVERIFY(list.PasteToList(source(QStringLiteral("a.jpg"), a), false, true, boxes));
        QVERIFY(list.PasteToList(source(QStringLiteral("b.jpg"),
                                        test::encoded(test::structuredPicture(62), "JPG", 90)),
                                 false, true, boxes));
        QVERIFY(QFile::remove(list.item(1).FileName));
        prompter.queue(IDCANCEL);
        CUploadRun run(list, view, nullptr);
        run.Start(StatePublishNow, {});
        QCOMPARE(list.count(), 1);
        QVERIFY(prompter.last().text.contains(QStringLiteral("Can't read file.")));
        const QHash<QString, PictureFingerprint> records = fileRecords();
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.value(HighestPostID()), FingerprintOfBytes(a));
    }

    // A post made from an address gets the fingerprints of what the run
    // fetched to check it; when nothing was fetched, the looks of its thumbnail.
    void anAddressPostGetsTheFingerprintsOfItsPicture_data() {
        QTest::addColumn<bool>("settingsOn");
        QTest::newRow("fetched to check it") << true;
        QTest::newRow("settings off: its thumbnail") << false;
    }
    void anAddressPostGetsTheFingerprintsOfItsPicture() {
        QFETCH(bool, settingsOn);
        SET_PostPicturesAsJpeg = settingsOn;
        SET_RemovePictureLocation = settingsOn;
        test::ScriptedPrompter prompter;
        const QByteArray picture = test::encoded(test::structuredPicture(53, 640, 480), "JPG", 90);
        const QString address = standin.serveFile(QStringLiteral("sunset.jpg"), picture);
        UploadList list;
        PostBoxes boxes;
        QVERIFY(list.PasteToList(address, false, true, boxes));
        QVERIFY(prompter.messages().isEmpty());
        const QString before = HighestPostID();
        CUploadRun run(list, view, nullptr);
        run.Start(StatePublishNow, {});
        const QString id = HighestPostID();
        QVERIFY(id != before);
        const QString thumbnail = GetThumbnailFileName(id);
        QVERIFY(QFile::exists(thumbnail));
        const PictureFingerprint fp = fileRecords().value(id);
        QCOMPARE(fp, settingsOn ? FingerprintOfBytes(picture) : LooksOfFile(thumbnail));
        QVERIFY(fp.hasLooks);
    }
};

QTEST_GUILESS_MAIN(TestFingerprintRun)
#include "test_fingerprintrun.moc"
