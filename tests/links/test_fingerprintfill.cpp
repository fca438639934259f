// Base -> Fill in picture fingerprints, without the window: what each post's
// files give, the stop in the middle, and what the user is told.
#include "../upload/fingerprintfixture.h"
#include "linksfixture.h"
#include "scriptedprompter.h"
#include "testenv.h"
#include "textlist.h"

#include "base/fingerprintbase.h"
#include "base/linkbase.h"
#include "core/group.h"
#include "core/settings.h"
#include "links/batches.h"
#include "links/fingerprintfill.h"
#include "platform/fileio.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace ruvia;

namespace {

class FillWindow : public BatchHost {
  public:
    PostList& posts() override { return list; }
    void setBusy(bool b) override { busy.append(b); }
    bool cancelRequested() const override { return cancel; }
    void setCancelRequest(bool c) override { cancel = c; }
    void showProgress(const QString& text) override {
        progress.append(text);
        if (onProgress)
            onProgress(text);
    }
    void listClicked() override {}
    IHTTPRequestCallback* transferCallback() override { return nullptr; }

    test::TextList list;
    bool cancel = false;
    QList<bool> busy;
    QStringList progress;
    std::function<void(const QString&)> onProgress;
};

QByteArray readAll(const QString& path) {
    QByteArray bytes;
    FileObject::readBytes(path, bytes);
    return bytes;
}

QByteArray jpeg(const QImage& image) {
    return test::encoded(image, "JPG", 88);
}

} // namespace

class TestFingerprintFill : public QObject {
    Q_OBJECT
    test::TempProfile profile;
    QStringList ids;

    // Six posts: two with the uploaded picture in the base, two with only a
    // thumbnail, one with no file, one whose record is complete already.
    void sixPosts() {
        QVERIFY(test::OpenFreshGroup(QStringLiteral("fill.tumblr.com")));
        QFile::remove(SET_DataPath + u'/' + QString::fromUtf16(kFingerprintsFileName));
        ids = test::AddPosts(6, 500);
        QVERIFY(SaveLinksBase());
        for (int i = 0; i < 2; ++i)
            QVERIFY(FileObject::writeBytes(GetPictureFileName(ids.at(i)),
                                           jpeg(test::structuredPicture(60 + i, 1280, 960))));
        for (int i = 2; i < 4; ++i)
            QVERIFY(FileObject::writeBytes(GetThumbnailFileName(ids.at(i)),
                                           jpeg(test::structuredPicture(60 + i, 250, 188))));
        PictureFingerprint done = FingerprintOfBytes(jpeg(test::structuredPicture(65)));
        RecordPostFingerprint(ids.at(5), done);
        // A post gone from the base leaves a record behind.
        RecordPostFingerprint(QStringLiteral("999999"), done);
    }
    QHash<QString, PictureFingerprint> onDisk() {
        QHash<QString, PictureFingerprint> records;
        FingerprintBase::decode(
            readAll(SET_DataPath + u'/' + QString::fromUtf16(kFingerprintsFileName)), records);
        return records;
    }

  private Q_SLOTS:
    void cleanup() { test::CloseGroup(); }

    // Stopped at the second post to make, the first is kept (on disk); the
    // next fill makes the rest and leaves alone what is complete.
    void fillWithAStopMidway() {
        sixPosts();
        test::ScriptedPrompter prompter;
        FillWindow w;
        w.onProgress = [&](const QString& text) {
            if (text.startsWith(QStringLiteral("Picture fingerprint of post %1...").arg(ids.at(1))))
                w.cancel = true;
        };
        PictureOperations(w).FillFingerprints();
        QCOMPARE(w.busy, QList<bool>({true, false}));
        QVERIFY(!w.cancel);
        QCOMPARE(w.progress.first(),
                 QStringLiteral("Picture fingerprint of post %1...\r\n1 of 6").arg(ids.at(0)));
        QCOMPARE(prompter.texts(), QStringList{QStringLiteral(
                                       "Picture fingerprints filled in for 1 of 6 posts.\r\n\r\n"
                                       "Stopped before the end: the next fill goes on where this "
                                       "one stopped.")});
        QHash<QString, PictureFingerprint> records = onDisk();
        QCOMPARE(records.value(ids.at(0)), FingerprintOfFile(GetPictureFileName(ids.at(0))));
        QVERIFY(!records.contains(ids.at(1)));
        QVERIFY(!records.contains(QStringLiteral("999999")));

        prompter.clear();
        w.onProgress = {};
        w.progress.clear();
        PictureOperations(w).FillFingerprints();
        QCOMPARE(w.progress.size(), 3);
        QCOMPARE(prompter.texts(),
                 QStringList{QStringLiteral(
                     "Picture fingerprints filled in for 3 of 6 posts.\r\n\r\n1 posts have neither "
                     "a picture nor a thumbnail on disk, so pictures added to the queue are not "
                     "compared with them. Download their thumbnails and fill in again.")});
        records = onDisk();
        QCOMPARE(records.size(), 5);
        // The uploaded copy gives both kinds; a thumbnail its looks alone.
        QCOMPARE(records.value(ids.at(1)), FingerprintOfFile(GetPictureFileName(ids.at(1))));
        for (int i = 2; i < 4; ++i) {
            const PictureFingerprint fp = records.value(ids.at(i));
            QVERIFY(!fp.hasSha());
            QVERIFY(fp.hasLooks);
            QCOMPARE(fp, LooksOfFile(GetThumbnailFileName(ids.at(i))));
        }
        QVERIFY(!records.contains(ids.at(4)));
        QCOMPARE(records.value(ids.at(5)), FingerprintOfBytes(jpeg(test::structuredPicture(65))));
    }

    // A post whose looks came from its thumbnail gets the bytes of a picture
    // put into the base later, keeping what it had otherwise.
    void aLaterPictureAddsItsBytes() {
        sixPosts();
        QVERIFY(FillGroupFingerprints({}).filled == 4);
        const QByteArray picture = jpeg(test::structuredPicture(62, 1280, 960));
        QVERIFY(FileObject::writeBytes(GetPictureFileName(ids.at(2)), picture));
        const FillSummary summary = FillGroupFingerprints({});
        QCOMPARE(summary.filled, 1);
        QCOMPARE(onDisk().value(ids.at(2)), FingerprintOfBytes(picture));
        QCOMPARE(FillGroupFingerprints({}).filled, 0);
    }
};

QTEST_GUILESS_MAIN(TestFingerprintFill)
#include "test_fingerprintfill.moc"
