// The pictures phones and browsers save, posted through the upload run to
// the stand-in (API v2) and checked there: what arrived is a type the
// service takes, upright, without the location, with the camera's tags; a
// JPEG's picture data is the user's byte for byte; with the settings off the
// user's bytes go as they are and the service's refusal says what to do.
#include "samplepictures.h"
#include "scriptedprompter.h"
#include "servicefixture.h"
#include "standin.h"
#include "testenv.h"
#include "uploadfixture.h"
#include "v2fixture.h"

#include "base/linkbase.h"
#include "picture/picturedecode.h"
#include "platform/picturetype.h"
#include "service/postsubmit.h"
#include "upload/uploadlist.h"
#include "upload/uploadrun.h"

#include <QJsonArray>

#include <memory>

using namespace ruvia;
using samples::PictureTags;

class TestUploadRunPictures : public QObject {
    Q_OBJECT
    test::TempProfile profile;
    test::StandIn standin;
    std::shared_ptr<V2Account> account;
    std::unique_ptr<UploadList> list;
    test::NullRunView view;
    QString sources;

    QString queue(const QString& name, const QByteArray& bytes)
    {
        const QString path = sources + u'/' + name;
        if (!test::writeFile(path, bytes))
            return {};
        PostBoxes boxes{name, QStringLiteral("pictures"), {}, false};
        return list->PasteToList(path, false, true, boxes) ? path : QString();
    }
    void run() { CUploadRun(*list, view, nullptr).Start(StatePublishNow, {}); }
    QJsonArray creates() { return standin.requests(QStringLiteral("create")); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(standin.start(test::v2StandInArgs()), qPrintable(standin.errorOutput()));
        test::useSecretFile(profile.configHome());
    }

    void init()
    {
        QVERIFY(test::openFreshGroup(profile.root()));
        ResetSettingsToDefaults();
        SET_Timeout = 20000;
        sources = profile.root() + QStringLiteral("/sources");
        QDir(sources).removeRecursively();
        account = test::signInAsCurrent(standin);
        QVERIFY(account);
        QVERIFY(standin.clearRequests());
        list = std::make_unique<UploadList>();
    }

    void cleanup()
    {
        SetCurrentAccount(nullptr);
        SET_GroupId.clear();
        list.reset();
    }

    void aPhonesPicturesArriveAsTheServiceTakesThem()
    {
        test::ScriptedPrompter prompter;
        const PictureTags phone{true, 6, QStringLiteral("Ruvia Phone")};
        const struct {
            const char* name;
            const char* format;
            PictureTags tags;
            const char* note;
        } files[] = {
            {"IMG_0001.HEIC", "heic", phone, "HEIC, posted as JPEG; location removed"},
            {"sticker.webp", "webp", phone, "WebP, posted as JPEG; location removed"},
            {"render.avif", "avif", {}, "AVIF, posted as JPEG"},
            {"scan.tif", "tiff", {false, 8, {}}, "TIFF, posted as JPEG"},
            {"IMG_0002.JPG", "jpeg", phone, "location removed"},
            {"plain.jpg", "jpeg", {}, ""},
        };
        QList<QByteArray> originals;
        QStringList paths;
        // One drawing in every type: each after the first may be asked
        // about as looking like one queued before, and is added anyway.
        QStringList asked;
        for (const auto& f : files) {
            prompter.queue(IDYES);
            originals.append(samples::makePicture(QString::fromLatin1(f.format), f.tags));
            paths.append(queue(QString::fromLatin1(f.name), originals.last()));
            asked += prompter.texts();
            prompter.clear();
            QVERIFY2(!paths.last().isEmpty(), f.name);
            QCOMPARE(list->data(list->index(list->count() - 1, UploadList::ColPicture)).toString(),
                     QString::fromLatin1(f.note));
        }
        // Decoded alike, the AVIF is the HEIC's picture.
        bool avifLikeHeic = false;
        for (const QString& text : asked)
            avifLikeHeic = avifLikeHeic || (text.startsWith(paths.at(2)) &&
                                            text.contains(QStringLiteral("IMG_0001.HEIC")));
        QVERIFY(avifLikeHeic);
        run();
        QCOMPARE(prompter.texts(), QStringList{QStringLiteral("All done ^_^v")});
        const QJsonArray sent = creates();
        QCOMPARE(sent.size(), qsizetype(std::size(files)));
        for (int i = 0; i < int(std::size(files)); ++i) {
            const QString name = QString::fromLatin1(files[i].name);
            const QJsonObject request = sent.at(i).toObject();
            const QByteArray posted = test::StandIn::fieldBytes(request, QStringLiteral("img0"));
            const QJsonObject part = test::StandIn::field(request, QStringLiteral("img0"));
            QVERIFY2(!posted.isEmpty(), qPrintable(name));
            QCOMPARE(part.value(QStringLiteral("contentType")).toString(), QStringLiteral("image/jpeg"));
            QCOMPARE(int(SniffPictureType(posted)), int(PictureType::Jpeg));
            QVERIFY2(!samples::hasGps(posted), qPrintable(name));
            QVERIFY2(samples::isUprightQuartered(DecodePicture(posted)), qPrintable(name));
            if (!files[i].tags.make.isEmpty())
                QCOMPARE(samples::exifValue(posted, "Exif.Image.Make"), files[i].tags.make);
            const bool converted = QString::fromLatin1(files[i].format) != QStringLiteral("jpeg");
            if (converted) {
                // Upright in its pixels, whatever a viewer makes of tags.
                QImage raw;
                QVERIFY(raw.loadFromData(posted));
                QVERIFY2(samples::isUprightQuartered(raw), qPrintable(name));
                QVERIFY(part.value(QStringLiteral("filename")).toString().endsWith(QStringLiteral(".jpg")));
            } else {
                QCOMPARE(samples::jpegScanData(posted), samples::jpegScanData(originals.at(i)));
                QCOMPARE(part.value(QStringLiteral("filename")).toString(), name);
            }
            if (converted || files[i].tags.gps == false)
                continue;
            QCOMPARE(samples::exifValue(posted, "Exif.Image.Orientation"), QStringLiteral("6"));
        }
        // The plain JPEG went as it was.
        QCOMPARE(test::StandIn::fieldBytes(sent.last().toObject(), QStringLiteral("img0")),
                 originals.last());
        // The user's files were never changed; the base keeps what was posted.
        for (int i = 0; i < paths.size(); ++i)
            QCOMPARE(test::readAll(paths.at(i)), originals.at(i));
        QCOMPARE(GetLinksCount(), int(std::size(files)));
    }

    void withBothSettingsOffTheBytesGoAsTheyAre()
    {
        SET_PostPicturesAsJpeg = false;
        SET_RemovePictureLocation = false;
        test::ScriptedPrompter prompter;
        const QByteArray jpeg =
            samples::makePicture(QStringLiteral("jpeg"), {true, 6, QStringLiteral("Ruvia Phone")});
        QVERIFY(!queue(QStringLiteral("home.jpg"), jpeg).isEmpty());
        QCOMPARE(list->data(list->index(0, UploadList::ColPicture)).toString(),
                 QStringLiteral("location will be posted"));
        run();
        QCOMPARE(test::StandIn::fieldBytes(creates().last().toObject(), QStringLiteral("img0")), jpeg);

        // The service refuses a HEIC: the message names it and the setting.
        // The same drawing as a HEIC: known as the JPEG just posted.
        const QByteArray heic = samples::makePicture(QStringLiteral("heic"));
        prompter.queue(IDYES);
        QVERIFY(!queue(QStringLiteral("IMG_0003.HEIC"), heic).isEmpty());
        QVERIFY2(prompter.last().text.contains(QStringLiteral("(home.jpg)")), qPrintable(prompter.last().text));
        QCOMPARE(list->data(list->index(0, UploadList::ColPicture)).toString(), QString());
        run();
        const QJsonObject request = creates().last().toObject();
        QCOMPARE(test::StandIn::fieldBytes(request, QStringLiteral("img0")), heic);
        QCOMPARE(test::StandIn::field(request, QStringLiteral("img0")).value(QStringLiteral("contentType")).toString(),
                 QStringLiteral("image/heic"));
        const QString said = prompter.last().text;
        QVERIFY2(said.contains(QStringLiteral("Tumblr does not take HEIC pictures")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("\"Post HEIC, AVIF and WebP pictures as JPEG\"")), qPrintable(said));
        QCOMPARE(list->count(), 1);
    }

    void aFileThatCannotBeDecodedIsRefusedWithItsName_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("why");
        const QByteArray heic = samples::makePicture(QStringLiteral("heic"));
        QTest::newRow("cut HEIC") << heic.left(heic.size() / 2) << "damaged";
        QTest::newRow("a letter") << QByteArray("Dear diary") << "not a picture";
    }
    void aFileThatCannotBeDecodedIsRefusedWithItsName()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, why);
        test::ScriptedPrompter prompter;
        QVERIFY(queue(QStringLiteral("IMG_0004.HEIC"), bytes).isEmpty());
        QCOMPARE(list->count(), 0);
        QVERIFY(test::entriesOf(SET_UploadsPath).isEmpty());
        const QString said = prompter.last().text;
        QVERIFY2(said.startsWith(sources + QStringLiteral("/IMG_0004.HEIC\r\n\r\nCan't add this file "
                                                          "to the queue.\r\n\r\n")),
                 qPrintable(said));
        QVERIFY2(said.contains(why), qPrintable(said));
    }
};

QTEST_GUILESS_MAIN(TestUploadRunPictures)
#include "test_uploadrun_pictures.moc"
