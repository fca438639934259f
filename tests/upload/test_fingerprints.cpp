// "Posted before?": the picture fingerprints, their file beside the base,
// and the question asked when a picture joins the upload queue.
#include "fingerprintfixture.h"
#include "scriptedprompter.h"
#include "scriptedshell.h"
#include "testenv.h"
#include "uploadfixture.h"

#include "base/fingerprintbase.h"
#include "base/linkbase.h"
#include "platform/listselection.h"
#include "platform/paths.h"
#include "upload/batchfolder.h"
#include "upload/duplicatecheck.h"
#include "upload/uploadlist.h"
#include "upload/uploadqueue.h"

#include <QFile>

using namespace ruvia;

namespace {

// Every fingerprint in these tests, expected or stored, is built from raw bytes through
// FingerprintOfBytes; the upload-run tests compare the records a run writes against the same
// function.
PictureFingerprint fingerprintOf(const QByteArray& bytes) {
    return FingerprintOfBytes(bytes);
}

// Built on each call from SET_DataPath, so it follows the group that init has just opened rather
// than one fixed at start-up.
QString fingerprintsFile() {
    return SET_DataPath + u'/' + QString::fromUtf16(kFingerprintsFileName);
}

// Counts and names the set-aside copies only by their pattern and only among files; the tests read
// such a copy's bytes but never take its name apart.
QStringList damagedCopies() {
    return QDir(SET_DataPath)
        .entryList({QStringLiteral("Picture Fingerprints (damaged *).DAT")}, QDir::Files);
}

// The folder batch hands its files to a real queue, as the upload window does.
class ListQueue : public IUploadQueue {
  public:
    // Holds a reference to the list and does not own it; in aBatchAsksOnce both live in the same
    // block, so the list outlives the queue.
    explicit ListQueue(UploadList& list) : list(list) {}
    // The interface's PasteToList carries no PostBoxes, so each row queued through it gets a
    // default-constructed one, with no caption, tags or group.
    bool PasteToList(const QString& text, bool treatAsFile, bool saveList) override {
        PostBoxes boxes;
        return list.PasteToList(text, treatAsFile, saveList, boxes);
    }
    bool SaveListedUploads() override { return list.SaveListedUploads(); }
    UploadList& list;
};

// Reports n rows with every one selected, so CreateItems takes each file the batch listed;
// selectRange does nothing, so the selection can never shrink.
class AllSelected : public ListSelection {
  public:
    explicit AllSelected(int n) : n(n) {}
    int count() const override { return n; }
    bool isSelected(int) const override { return true; }
    void selectRange(int, int, bool) override {}
    int n;
};

} // namespace

// Each slot runs after init has opened a fresh group and cleared the fingerprints kept in memory,
// so a record posted in one test cannot be matched in the next.
class TestFingerprints : public QObject {
    Q_OBJECT
    test::TempProfile profile;
    // Folder for the files a test pastes; init empties and recreates it before every test.
    QString sources;

    // Writes the bytes and returns the full path, which is what PasteToList receives.
    QString source(const QString& name, const QByteArray& bytes) {
        const QString path = sources + u'/' + name;
        test::writeFile(path, bytes);
        return path;
    }
    // A post of the group whose picture had these bytes.
    void posted(const QString& postId, const QString& fileName, const QByteArray& bytes) {
        // The link must exist and be saved: recordOfAPostNotInTheBaseIsPassedOver shows that a
        // fingerprint whose post is missing from the links base names nothing and asks nothing.
        QVERIFY(AddLink(postId, fileName, QStringLiteral("someone")));
        QVERIFY(SaveLinksBase());
        // From here on the fingerprints file exists on disk, which damagedOrDeletedFileIsRebuilt
        // checks right after calling this.
        RecordPostFingerprint(postId, fingerprintOf(bytes));
    }
    // What a skip must leave exactly as it was.
    struct QueueState {
        QList<UploadItem> rows;
        QByteArray saved;
        QStringList uploads;
        QStringList captions;
        // The defaulted comparison checks all four fields member by member, so a single changed
        // row, saved byte, uploads-folder entry or caption-history entry fails the skip test.
        bool operator==(const QueueState&) const = default;
    };
    // Snapshot of the rows, the saved uploads file's bytes, the uploads folder listing and the
    // caption history, taken in that order to match QueueState's fields.
    QueueState stateOf(const UploadList& list) {
        return {list.items(), test::readAll(UploadList::UploadsFile()),
                test::entriesOf(SET_UploadsPath), list.captionHistory.Entries()};
    }

  private Q_SLOTS:
    void init() {
        QVERIFY(test::openFreshGroup(profile.root()));
        sources = profile.root() + QStringLiteral("/sources");
        QDir(sources).removeRecursively();
        QDir().mkpath(sources);
        ResetSettingsToDefaults();
        // Without this, fingerprints already held in memory from the previous test's group could
        // be matched against this test's files.
        ForgetCachedFingerprints();
    }

    // The same picture resized, re-compressed or saved as PNG stays within
    // the threshold; its bytes (and so its SHA-256) differ.
    void looksSurviveResizingAndResaving_data() {
        // seed picks the structured picture and copy names how it is saved again; 3 seeds times 4
        // copies gives 12 rows, named like "2 thumbnail".
        QTest::addColumn<int>("seed");
        QTest::addColumn<QString>("copy");
        for (int seed : {1, 2, 3})
            for (const char* copy : {"png", "half", "thumbnail", "jpeg40"})
                QTest::newRow(
                    qPrintable(QStringLiteral("%1 %2").arg(seed).arg(QLatin1String(copy))))
                    << seed << QString::fromLatin1(copy);
    }
    void looksSurviveResizingAndResaving() {
        QFETCH(int, seed);
        QFETCH(QString, copy);
        const QImage picture = test::structuredPicture(seed, 1600, 1200);
        const QByteArray original = test::encoded(picture, "JPG", 90);
        QByteArray other;
        // Copies: the same pixels as PNG, 800 wide at quality 85, 250 wide at quality 75, and full
        // size at quality 40.
        if (copy == u"png")
            other = test::encoded(picture, "PNG");
        else if (copy == u"half")
            other = test::encoded(test::resized(picture, 800), "JPG", 85);
        else if (copy == u"thumbnail")
            other = test::encoded(test::resized(picture, 250), "JPG", 75);
        else
            other = test::encoded(picture, "JPG", 40);
        const PictureFingerprint a = fingerprintOf(original);
        const PictureFingerprint b = fingerprintOf(other);
        QVERIFY(a.hasSha() && a.hasLooks && b.hasLooks);
        // The bytes differ in every row, so any match found below can only come from the looks.
        QVERIFY(a.sha256 != b.sha256);
        const int distance = HammingDistance(a.looks, b.looks);
        QVERIFY2(distance <= kLooksLikeBits,
                 qPrintable(QStringLiteral("%1 bits apart").arg(distance)));
        // CompareFingerprints gives 0 for identical bytes, 1 for different bytes whose looks are
        // within kLooksLikeBits, and -1 otherwise, as the other tests also show.
        QCOMPARE(CompareFingerprints(a, b), 1);
        QCOMPARE(CompareFingerprints(a, a), 0);
    }

    void differentPicturesAreFarApart() {
        QList<PictureFingerprint> fps;
        // Twelve seeds give 12 times 11 over 2, that is 66 pairs, each checked once by the j > i
        // loop.
        for (int seed = 1; seed <= 12; ++seed)
            fps.append(fingerprintOf(test::encoded(test::structuredPicture(seed), "JPG", 90)));
        // Starts at 64, the most that two 64-bit looks values can differ, so any pair lowers it.
        int closest = 64;
        for (int i = 0; i < fps.size(); ++i)
            for (int j = i + 1; j < fps.size(); ++j) {
                closest = qMin(closest, HammingDistance(fps[i].looks, fps[j].looks));
                QCOMPARE(CompareFingerprints(fps[i], fps[j]), -1);
            }
        // Well clear of the threshold, not merely past it.
        QVERIFY2(closest > 2 * kLooksLikeBits,
                 qPrintable(QStringLiteral("closest %1 bits").arg(closest)));
    }

    // One drawing in other colours of the same lightness: the grey hash
    // cannot tell them apart, the tint does; the drawing resized still is
    // itself.
    void sameDrawingInOtherColoursIsAnother() {
        // Only the hue changes between calls; saturation 110 and value 210 stay fixed, and the
        // background and disc are the same colour made lighter and darker, so the grey levels
        // match.
        auto drawing = [](int hue) {
            QImage image(640, 480, QImage::Format_RGB32);
            const QColor colour = QColor::fromHsv(hue, 110, 210);
            image.fill(colour.lighter(140));
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(colour.darker(130));
            p.drawEllipse(140, 90, 260, 260);
            return image;
        };
        const PictureFingerprint green = fingerprintOf(test::encoded(drawing(100), "PNG"));
        const PictureFingerprint blue = fingerprintOf(test::encoded(drawing(230), "PNG"));
        QVERIFY(green.hasLooks && blue.hasLooks);
        QVERIFY2(HammingDistance(green.looks, blue.looks) <= kLooksLikeBits,
                 qPrintable(QStringLiteral("%1 bits apart").arg(HammingDistance(green.looks, blue.looks))));
        // Their looks fall within the threshold, yet the result is -1, not 1: the tint decides it.
        QCOMPARE(CompareFingerprints(green, blue), -1);
        const PictureFingerprint smaller =
            fingerprintOf(test::encoded(test::resized(drawing(100), 250), "JPG", 75));
        // The green drawing at 250 wide and JPEG quality 75 still counts as the same picture.
        QCOMPARE(CompareFingerprints(green, smaller), 1);
    }

    // A flat picture and bytes that are no picture are known by their bytes alone.
    void onlyTheBytesOfWhatHasNoShape() {
        QImage flat(640, 480, QImage::Format_RGB32);
        flat.fill(qRgb(90, 160, 30));
        // One flat colour gives no looks; only the SHA-256 is set.
        const PictureFingerprint f = fingerprintOf(test::encoded(flat, "JPG"));
        QVERIFY(f.hasSha());
        QVERIFY(!f.hasLooks);
        const PictureFingerprint junk = fingerprintOf(test::someBytes(5000));
        QVERIFY(junk.hasSha());
        QVERIFY(!junk.hasLooks);
        // Empty bytes give an empty fingerprint, with neither a SHA-256 nor looks.
        QVERIFY(fingerprintOf(QByteArray()).isEmpty());
    }

    void fileRoundTripAndDamage_data() {
        // cut is how many bytes are chopped off the end, and flip is the offset of the byte whose
        // lowest bit is flipped, with -1 for none.
        QTest::addColumn<int>("cut");
        QTest::addColumn<int>("flip");
        QTest::addColumn<bool>("valid");
        QTest::newRow("whole") << 0 << -1 << true;
        QTest::newRow("last byte of a record flipped") << 0 << 120 << false;
        QTest::newRow("version changed") << 0 << 8 << false;
        QTest::newRow("cut off") << 40 << -1 << false;
    }
    void fileRoundTripAndDamage() {
        QFETCH(int, cut);
        QFETCH(int, flip);
        QFETCH(bool, valid);
        QHash<QString, PictureFingerprint> records;
        // Three kinds of record: one from a PNG with both SHA-256 and looks, one with looks only
        // under a 19-digit post id, and one from 10 random bytes.
        records.insert(QStringLiteral("12345"),
                       fingerprintOf(test::encoded(test::structuredPicture(1), "PNG")));
        PictureFingerprint looksOnly;
        looksOnly.looks = 0x8000000000000001ull;
        looksOnly.hasLooks = true;
        records.insert(QStringLiteral("9876543210987654321"), looksOnly);
        records.insert(QStringLiteral("7"), fingerprintOf(test::someBytes(10)));
        QByteArray bytes = FingerprintBase::encode(records);
        if (cut)
            bytes.chop(cut);
        if (flip >= 0)
            bytes[flip] = char(bytes[flip] ^ 0x01);
        QHash<QString, PictureFingerprint> back;
        QString why;
        // decode's result must match the row; when it fails it must also fill why with a reason.
        QCOMPARE(FingerprintBase::decode(bytes, back, &why), valid);
        if (valid)
            QCOMPARE(back, records);
        else
            QVERIFY(!why.isEmpty());
    }

    // A damaged file is set aside under a name that says so, logged, and a
    // new one holds what is recorded from then on; a deleted one is no error.
    void damagedOrDeletedFileIsRebuilt_data() {
        QTest::addColumn<bool>("damaged");
        QTest::newRow("damaged") << true;
        QTest::newRow("deleted") << false;
    }
    void damagedOrDeletedFileIsRebuilt() {
        QFETCH(bool, damaged);
        const QByteArray first = test::encoded(test::structuredPicture(4), "JPG", 90);
        posted(QStringLiteral("100"), QStringLiteral("first.jpg"), first);
        QVERIFY(QFile::exists(fingerprintsFile()));
        QByteArray garbage = test::readAll(fingerprintsFile());
        // XOR with 0x40 flips one bit of the middle byte. The damaged bytes are computed in both
        // rows but are written only in the damaged one.
        garbage[garbage.size() / 2] = char(garbage[garbage.size() / 2] ^ 0x40);
        if (damaged)
            QVERIFY(test::writeFile(fingerprintsFile(), garbage));
        else
            QVERIFY(QFile::remove(fingerprintsFile()));

        test::ScriptedPrompter prompter;
        UploadList list;
        PostBoxes boxes;
        // What the file held is gone: the same picture is added without a word.
        QVERIFY(list.PasteToList(source(QStringLiteral("again.jpg"), first), false, true, boxes));
        QCOMPARE(list.count(), 1);
        QVERIFY(prompter.messages().isEmpty());
        QCOMPARE(damagedCopies().size(), damaged ? 1 : 0);
        if (damaged) {
            // The set-aside copy keeps the damaged bytes unchanged, and GroupFingerprints reports
            // that copy's full path as setAsideAs.
            QCOMPARE(test::readAll(SET_DataPath + u'/' + damagedCopies().first()), garbage);
            QCOMPARE(GroupFingerprints().setAsideAs(),
                     SET_DataPath + u'/' + damagedCopies().first());
        }

        const QByteArray second = test::encoded(test::structuredPicture(5), "JPG", 90);
        posted(QStringLiteral("101"), QStringLiteral("second.jpg"), second);
        QHash<QString, PictureFingerprint> records;
        QVERIFY(FingerprintBase::decode(test::readAll(fingerprintsFile()), records));
        // Only post 101 is in the new file: post 100's record went with the damaged or deleted
        // file and is not carried over.
        QCOMPARE(records.keys(), QStringList{QStringLiteral("101")});
        QCOMPARE(records.value(QStringLiteral("101")), fingerprintOf(second));
        QCOMPARE(damagedCopies().size(), damaged ? 1 : 0);
    }

    // A picture posted before is asked about, named by its post; Yes adds it.
    void postedPictureIsAskedAbout_data() {
        QTest::addColumn<QString>("copy");
        QTest::addColumn<QString>("says");
        QTest::newRow("the same file")
            << QStringLiteral("same")
            << QStringLiteral("This picture is already posted to this group: "
                              "post 5001 (beach.jpg).");
        QTest::newRow("resized") << QStringLiteral("resized")
                                 << QStringLiteral(
                                        "This picture looks like one already posted to this "
                                        "group: post 5001 (beach.jpg).");
    }
    void postedPictureIsAskedAbout() {
        QFETCH(QString, copy);
        QFETCH(QString, says);
        const QImage picture = test::structuredPicture(7, 1200, 900);
        const QByteArray bytes = test::encoded(picture, "JPG", 90);
        // A second post is recorded first, so the question has to pick the matching post and
        // cannot just take the only record.
        posted(QStringLiteral("5000"), QStringLiteral("other.jpg"),
               test::encoded(test::structuredPicture(8), "JPG", 90));
        posted(QStringLiteral("5001"), QStringLiteral("beach.jpg"), bytes);
        const QString file =
            source(QStringLiteral("new name.jpg"),
                   copy == u"same" ? bytes : test::encoded(test::resized(picture, 500), "JPG", 80));
        test::ScriptedPrompter prompter;
        prompter.queue(IDYES);
        UploadList list;
        PostBoxes boxes;
        QVERIFY(list.PasteToList(file, false, true, boxes));
        QCOMPARE(prompter.messages().size(), 1);
        // Layout of the question: the path, a blank line, the row's sentence, a blank line, then
        // the closing question and its two answers, all joined with CRLF.
        QCOMPARE(
            prompter.last().text,
            file + QStringLiteral("\r\n\r\n") + says +
                QStringLiteral("\r\n\r\nAdd it to the queue anyway?\r\nYes adds it, No skips it."));
        QCOMPARE(prompter.last().style, int(MB_YESNO | MB_ICONQUESTION));
        QCOMPARE(list.count(), 1);
        // Yes queues the new file under its own name, not under the name of the post it matched.
        QCOMPARE(list.item(0).OriginalFileName, QStringLiteral("new name.jpg"));
    }

    // A post no longer in the base names nothing: its record is passed over.
    void recordOfAPostNotInTheBaseIsPassedOver() {
        const QByteArray bytes = test::encoded(test::structuredPicture(9), "JPG", 90);
        // No AddLink here, so post 777 is not in the links base even though its fingerprint is
        // recorded.
        RecordPostFingerprint(QStringLiteral("777"), fingerprintOf(bytes));
        test::ScriptedPrompter prompter;
        UploadList list;
        PostBoxes boxes;
        QVERIFY(list.PasteToList(source(QStringLiteral("x.jpg"), bytes), false, true, boxes));
        QVERIFY(prompter.messages().isEmpty());
    }

    // No: the queue, its saved list, the uploads folder and the histories
    // stay exactly as they were; no side file is read.
    void skipLeavesTheQueueAsItWas_data() {
        QTest::addColumn<bool>("againstPost");
        QTest::newRow("posted before") << true;
        QTest::newRow("queued before") << false;
    }
    void skipLeavesTheQueueAsItWas() {
        QFETCH(bool, againstPost);
        const QImage picture = test::structuredPicture(10);
        const QByteArray bytes = test::encoded(picture, "PNG");
        // With againstPost the match is post 42, and the queued row gets other bytes; otherwise
        // the queued row holds the same PNG and is itself the match.
        if (againstPost)
            posted(QStringLiteral("42"), QStringLiteral("kept.png"), bytes);
        test::ScriptedPrompter prompter;
        SET_AskBeforeApplyDescription = true;
        UploadList list;
        // Loads the histories so the caption history is part of what the snapshot compares.
        list.LoadHistories();
        PostBoxes boxes{QStringLiteral("first caption"), {}, {}, false};
        QVERIFY(list.PasteToList(
            source(QStringLiteral("kept.png"), againstPost ? test::paddedPicture(100) : bytes), false,
            true, boxes));
        const QueueState before = stateOf(list);
        const QString again =
            source(QStringLiteral("again.jpg"), test::encoded(picture, "JPG", 92));
        QVERIFY(FileObject::writeText(again + QStringLiteral(".RuviaDescription"),
                                      QStringLiteral("side")));
        prompter.queue(IDNO);
        // A different caption: had the skip queued anything, the caption history would differ from
        // the snapshot.
        boxes.caption = QStringLiteral("second caption");
        QVERIFY(!list.PasteToList(again, false, true, boxes));
        QCOMPARE(prompter.messages().size(), 1);
        QVERIFY(prompter.last().text.contains(againstPost
                                                  ? QStringLiteral("post 42 (kept.png)")
                                                  : QStringLiteral("upload queue: kept.png.")));
        QVERIFY(stateOf(list) == before);
        QCOMPARE(list.count(), 1);
    }

    // Several files at once (Add file..., a drop, the folder batch): one
    // question naming at most ten, then "... and N more"; No skips only them.
    void aBatchAsksOnce_data() {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<int>("answer");
        QTest::newRow("files, No") << false << int(IDNO);
        QTest::newRow("files, Yes") << false << int(IDYES);
        QTest::newRow("folder, No") << true << int(IDNO);
    }
    void aBatchAsksOnce() {
        QFETCH(bool, folder);
        QFETCH(int, answer);
        const QString batchFolder = sources + QStringLiteral("/batch");
        QStringList files;
        // Twelve posted pictures come back, resized; two are new.
        for (int i = 0; i < 14; ++i) {
            const QImage picture = test::structuredPicture(100 + i, 640, 480);
            if (i < 12)
                posted(QString::number(9000 + i), QStringLiteral("old%1.jpg").arg(i),
                       test::encoded(picture, "JPG", 90));
            // Two-digit zero padding, p00 to p13, keeps the name order the same as the index
            // order.
            const QString name = QStringLiteral("p%1.jpg").arg(i, 2, 10, QChar(u'0'));
            files.append(batchFolder + u'/' + name);
            QVERIFY(test::writeFile(files.last(),
                                    test::encoded(test::resized(picture, 400), "JPG", 85)));
        }
        test::ScriptedPrompter prompter;
        prompter.queue(answer);
        UploadList list;
        if (folder) {
            CBatchFolder batch;
            batch.Load();
            QVERIFY(batch.SetCurrentPath(batchFolder));
            QCOMPARE(batch.Files().size(), 14);
            ListQueue queue(list);
            AllSelected all(14);
            // CreateItems is expected to report 14 in the folder No row too, while the name check
            // below shows that only two rows are queued.
            QCOMPARE(batch.CreateItems(all, queue), 14);
        } else {
            PostBoxes boxes;
            // The count added: all 14 on Yes; on No only the two new pictures, p12 and p13.
            QCOMPARE(list.PasteFilesToList(files, boxes), answer == IDYES ? 14 : 2);
        }
        // The one queued answer was used up, so exactly one question was asked for the whole
        // batch.
        QCOMPARE(prompter.pending(), 0);
        const QString question = prompter.messages().first().text;
        QCOMPARE(prompter.messages().size(),
                 folder ? 2 : 1); // the folder batch ends with "All done"
        QVERIFY2(question.startsWith(QStringLiteral("12 of the 14 pictures were posted")),
                 qPrintable(question));
        // At most ten matches are named, p00 to p09; the other two of the twelve become "... and 2
        // more", and p10 is never named.
        QVERIFY(
            question.contains(QStringLiteral("\r\np00.jpg looks like post 9000 (old0.jpg)\r\n")));
        QVERIFY(question.contains(
            QStringLiteral("p09.jpg looks like post 9009 (old9.jpg)\r\n... and 2 more.")));
        QVERIFY(!question.contains(QStringLiteral("p10.jpg")));
        QVERIFY(question.endsWith(
            QStringLiteral("Yes adds them all, No skips them and adds the other 2.")));
        QStringList names;
        for (const UploadItem& it : list.items())
            names.append(it.OriginalFileName);
        QStringList expected;
        // Expected order: all fourteen on Yes, otherwise only p12 and p13, in both cases by index.
        for (int i = 0; i < 14; ++i)
            if (answer == IDYES || i >= 12)
                expected.append(QStringLiteral("p%1.jpg").arg(i, 2, 10, QChar(u'0')));
        QCOMPARE(names, expected);
        // The uploads folder holds one copy for each queued row, and none for a skipped one.
        QCOMPARE(test::entriesOf(SET_UploadsPath).size(), names.size());
    }

    // A file named twice in one batch is the same as itself the second time;
    // No keeps the first.
    void theSameFileTwiceInABatch() {
        const QString file =
            source(QStringLiteral("twice.png"), test::encoded(test::structuredPicture(20), "PNG"));
        const QString other =
            source(QStringLiteral("other.png"), test::encoded(test::structuredPicture(21), "PNG"));
        test::ScriptedPrompter prompter;
        prompter.queue(IDNO);
        UploadList list;
        PostBoxes boxes;
        // The third entry is the first file again; it matches its earlier self within the batch,
        // and No drops only that later entry.
        QCOMPARE(list.PasteFilesToList({file, other, file}, boxes), 2);
        QCOMPARE(prompter.messages().size(), 1);
        QVERIFY2(prompter.last().text.contains(QStringLiteral(
                     "This picture is also among the files added with it: twice.png.")),
                 qPrintable(prompter.last().text));
        QCOMPARE(list.item(0).OriginalFileName, QStringLiteral("twice.png"));
        QCOMPARE(list.item(1).OriginalFileName, QStringLiteral("other.png"));
    }

    // A fresh screenshot of a picture posted before is asked about too;
    // No leaves no PNG in the uploads folder.
    void clipboardPictureIsChecked() {
        test::ScriptedShell shell;
        // The scripted shell hands this image to the upload list as the clipboard picture.
        shell.clipboardImage = test::structuredPicture(30, 900, 700);
        posted(QStringLiteral("31"), QStringLiteral("shot.png"),
               test::encoded(shell.clipboardImage, "PNG"));
        test::ScriptedPrompter prompter;
        prompter.queue(IDNO);
        UploadList list;
        PostBoxes boxes;
        // Empty text with the second argument true makes PasteToList take the shell's clipboard
        // picture, as the question's opening "Clipboard picture" shows.
        QVERIFY(!list.PasteToList(QString(), true, true, boxes));
        QCOMPARE(prompter.messages().size(), 1);
        QVERIFY2(prompter.last().text.startsWith(QStringLiteral("Clipboard picture ")),
                 qPrintable(prompter.last().text));
        QVERIFY(prompter.last().text.contains(QStringLiteral("post 31 (shot.png)")));
        QCOMPARE(list.count(), 0);
        // No leaves no PNG behind: the uploads folder is still empty.
        QCOMPARE(test::entriesOf(SET_UploadsPath), QStringList());
    }

    // The looks-like scan over a big group still finds the one post.
    void findAmongManyRecords() {
        // A base at its own path, apart from the group's fingerprints file.
        FingerprintBase base(profile.root() + QStringLiteral("/many.DAT"));
        // A fixed seed, so the 20000 random looks are the same on every run.
        QRandomGenerator random(3);
        for (int i = 0; i < 20000; ++i) {
            PictureFingerprint fp;
            fp.looks = random.generate64();
            fp.hasLooks = true;
            base.set(QString::number(i + 1), fp);
        }
        PictureFingerprint wanted;
        wanted.looks = 0x0123456789abcdefull;
        wanted.hasLooks = true;
        base.set(QStringLiteral("424242"), wanted);
        QVERIFY(base.save());
        // Loading from the saved path checks that the whole set survives save and load: 20000
        // random records plus the wanted one.
        FingerprintBase loaded(base.path());
        QCOMPARE(loaded.count(), 20001);
        PictureFingerprint probe = wanted;
        probe.looks ^= 0x0000010000100001ull; // three bits off
        const auto match = loaded.find(probe);
        QVERIFY(match);
        QCOMPARE(match->postId, QStringLiteral("424242"));
        QCOMPARE(match->distance, 3);
        // Only looks are set, so the match comes from Hamming distance 3, not from an identical
        // SHA-256.
        QVERIFY(!match->exact);
        // The filter rejects post 424242, and none of the 20000 random looks lies within the
        // threshold of the probe, so nothing is found.
        QVERIFY(!loaded.find(probe, [](const QString& id) { return id != u"424242"; }));
    }
};

QTEST_GUILESS_MAIN(TestFingerprints)
#include "test_fingerprints.moc"
