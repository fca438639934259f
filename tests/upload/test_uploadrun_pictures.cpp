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

#include "base/fingerprintbase.h"
#include "base/linkbase.h"
#include "base/picturefingerprint.h"
#include "picture/picturedecode.h"
#include "platform/httprequest.h"
#include "platform/picturetype.h"
#include "service/postsubmit.h"
#include "upload/uploadlist.h"
#include "upload/uploadrun.h"

#include <QJsonArray>

#include <memory>

using namespace ruvia;
using samples::PictureTags;

// Qt Test class whose tests share one temporary profile and one local StandIn server started once
// in initTestCase, while init rebuilds the signed-in account, the upload list and the sources
// folder before each test.
class TestUploadRunPictures : public QObject {
    Q_OBJECT
    test::TempProfile profile;
    test::StandIn standin;
    // Set again by init from signInAsCurrent for each test and checked to be non-null before any
    // test body runs.
    std::shared_ptr<V2Account> account;
    // Made fresh by init and destroyed in cleanup, after the current account and group id have
    // been cleared.
    std::unique_ptr<UploadList> list;
    test::NullRunView view;
    // Folder under the profile root where queue writes each test's input files; init deletes it
    // first, so no test sees another's files.
    QString sources;

    // Writes the bytes to sources/name and pastes that path into the list with boxes holding the
    // name and "pictures"; it returns the path, or an empty string when the write or the paste
    // fails, so callers only test for emptiness.
    QString queue(const QString& name, const QByteArray& bytes)
    {
        const QString path = sources + u'/' + name;
        if (!test::writeFile(path, bytes))
            return {};
        PostBoxes boxes{name, QStringLiteral("pictures"), {}, false};
        return list->PasteToList(path, false, true, boxes) ? path : QString();
    }
    // Starts a publish-now run over the whole list; the tests read its outcome from the prompter
    // and the server's recorded requests right after this call, so the run must have finished by
    // the time Start returns.
    void run() { CUploadRun(*list, view, nullptr).Start(StatePublishNow, {}); }
    // The older interface speaks through the proxy, to the same account.
    void useV1(bool v1)
    {
        // With v1 false the v2 account that init signed in stays current.
        if (!v1)
            return;
        // Dropping the current account and the group id leaves the older interface in use for this
        // test; cleanup clears both again afterwards.
        SetCurrentAccount(nullptr);
        SET_GroupId.clear();
        // A QVERIFY inside a helper returns only from useV1 on failure; the failure is recorded,
        // but the calling test goes on.
        QVERIFY(test::pointProxyAt(standin.port()));
    }
    // Every create request the server recorded since init cleared the list; the tests index it as
    // if it were in posting order.
    QJsonArray creates() { return standin.requests(QStringLiteral("create")); }

private Q_SLOTS:
    // Runs once before all tests; if the server will not start, its error output becomes the
    // failure message.
    void initTestCase()
    {
        QVERIFY2(standin.start(test::v2StandInArgs()), qPrintable(standin.errorOutput()));
        test::useSecretFile(profile.configHome());
    }

    // Runs before each test so every test starts with a fresh group, no injected faults, default
    // settings and an empty list; requests are cleared only after sign-in, so sign-in traffic
    // never shows up in creates() or the fetch counts.
    void init()
    {
        QVERIFY(test::openFreshGroup(profile.root()));
        QVERIFY(standin.clearFaults());
        ResetSettingsToDefaults();
        // Set after ResetSettingsToDefaults, which would otherwise undo it.
        SET_Timeout = 20000;
        sources = profile.root() + QStringLiteral("/sources");
        QDir(sources).removeRecursively();
        account = test::signInAsCurrent(standin);
        QVERIFY(account);
        QVERIFY(standin.clearRequests());
        list = std::make_unique<UploadList>();
    }

    // Undoes the account state first and then drops the list, so the next test's init starts with
    // no current account.
    void cleanup()
    {
        SetCurrentAccount(nullptr);
        SET_GroupId.clear();
        list.reset();
    }

    // Queues one picture in each of six types, answering yes to each similarity prompt, then
    // checks every post: JPEG content and type, no location, upright pixels, the camera make kept,
    // converted names ending in .jpg, and unconverted JPEGs keeping their name and picture data.
    void aPhonesPicturesArriveAsTheServiceTakesThem()
    {
        test::ScriptedPrompter prompter;
        // The 6 is the value the location-bearing JPEG is later required to keep as its
        // Orientation tag.
        const PictureTags phone{true, 6, QStringLiteral("Ruvia Phone")};
        // Each note is the exact text the picture column must show for that row right after it is
        // queued.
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
        // The generated bytes are kept for comparing against what was posted and against the files
        // on disk after the run.
        QList<QByteArray> originals;
        QStringList paths;
        // One drawing in every type: each after the first may be asked
        // about as looking like one queued before, and is added anyway.
        QStringList asked;
        for (const auto& f : files) {
            // One yes is queued before each paste whether or not a prompt comes, and clear drops
            // any unused answer so it cannot answer a prompt for the next file.
            prompter.queue(IDYES);
            originals.append(samples::makePicture(QString::fromLatin1(f.format), f.tags));
            paths.append(queue(QString::fromLatin1(f.name), originals.last()));
            asked += prompter.texts();
            prompter.clear();
            QVERIFY2(!paths.last().isEmpty(), f.name);
            // Reads the picture column of the row just added; for plain.jpg the note is empty, as
            // it needs neither conversion nor location removal.
            QCOMPARE(list->data(list->index(list->count() - 1, UploadList::ColPicture)).toString(),
                     QString::fromLatin1(f.note));
        }
        // Decoded alike, the AVIF is the HEIC's picture.
        bool avifLikeHeic = false;
        // Index 2 is render.avif: a prompt that begins with its path and names IMG_0001.HEIC shows
        // the two were matched by picture, though the AVIF has no tags and different bytes.
        for (const QString& text : asked)
            avifLikeHeic = avifLikeHeic || (text.startsWith(paths.at(2)) &&
                                            text.contains(QStringLiteral("IMG_0001.HEIC")));
        QVERIFY(avifLikeHeic);
        run();
        // The only message after the run is its closing one, so no file raised a prompt while
        // posting.
        QCOMPARE(prompter.texts(), QStringList{QStringLiteral("All done ^_^v")});
        const QJsonArray sent = creates();
        // One create per queued file, six in all; sent.at(i) is then checked against files[i].
        QCOMPARE(sent.size(), qsizetype(std::size(files)));
        for (int i = 0; i < int(std::size(files)); ++i) {
            const QString name = QString::fromLatin1(files[i].name);
            const QJsonObject request = sent.at(i).toObject();
            const QByteArray posted = test::StandIn::fieldBytes(request, QStringLiteral("img0"));
            const QJsonObject part = test::StandIn::field(request, QStringLiteral("img0"));
            QVERIFY2(!posted.isEmpty(), qPrintable(name));
            QCOMPARE(part.value(QStringLiteral("contentType")).toString(), QStringLiteral("image/jpeg"));
            // Checks the bytes themselves, not only the declared content type.
            QCOMPARE(int(SniffPictureType(posted)), int(PictureType::Jpeg));
            QVERIFY2(!samples::hasGps(posted), qPrintable(name));
            QVERIFY2(samples::isUprightQuartered(DecodePicture(posted)), qPrintable(name));
            // Rows with empty tags carry no make to check.
            if (!files[i].tags.make.isEmpty())
                QCOMPARE(samples::exifValue(posted, "Exif.Image.Make"), files[i].tags.make);
            // Only the non-JPEG inputs count as converted; the two JPEGs may have their tags
            // rewritten but not their picture data.
            const bool converted = QString::fromLatin1(files[i].format) != QStringLiteral("jpeg");
            if (converted) {
                // Upright in its pixels, whatever a viewer makes of tags.
                QImage raw;
                QVERIFY(raw.loadFromData(posted));
                QVERIFY2(samples::isUprightQuartered(raw), qPrintable(name));
                QVERIFY(part.value(QStringLiteral("filename")).toString().endsWith(QStringLiteral(".jpg")));
            } else {
                // Equal scan data means the JPEG was not re-encoded, only its metadata changed.
                QCOMPARE(samples::jpegScanData(posted), samples::jpegScanData(originals.at(i)));
                QCOMPARE(part.value(QStringLiteral("filename")).toString(), name);
            }
            // Reached only by IMG_0002.JPG, the one unconverted row with a location: its
            // orientation must survive the location removal.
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
        // Each of the six posts added one link to the base.
        QCOMPARE(GetLinksCount(), int(std::size(files)));
    }

    // Turns both settings off, then checks that a JPEG with a location is posted unchanged, a HEIC
    // goes as it is and its refusal names the setting, and a WebP address is refused with the same
    // advice.
    void withBothSettingsOffTheBytesGoAsTheyAre()
    {
        SET_PostPicturesAsJpeg = false;
        SET_RemovePictureLocation = false;
        test::ScriptedPrompter prompter;
        const QByteArray jpeg =
            samples::makePicture(QStringLiteral("jpeg"), {true, 6, QStringLiteral("Ruvia Phone")});
        QVERIFY(!queue(QStringLiteral("home.jpg"), jpeg).isEmpty());
        // With location removal off, the column warns instead of staying empty.
        QCOMPARE(list->data(list->index(0, UploadList::ColPicture)).toString(),
                 QStringLiteral("location will be posted"));
        run();
        // Byte for byte the user's file, location and all.
        QCOMPARE(test::StandIn::fieldBytes(creates().last().toObject(), QStringLiteral("img0")), jpeg);

        // The service refuses a HEIC: the message names it and the setting.
        // The same drawing as a HEIC: known as the JPEG just posted.
        const QByteArray heic = samples::makePicture(QStringLiteral("heic"));
        // The yes answers the similarity prompt, which must name home.jpg, the JPEG posted just
        // before.
        prompter.queue(IDYES);
        QVERIFY(!queue(QStringLiteral("IMG_0003.HEIC"), heic).isEmpty());
        QVERIFY2(prompter.last().text.contains(QStringLiteral("(home.jpg)")), qPrintable(prompter.last().text));
        // Row 0 is the HEIC now, as the posted JPEG has left the list; with conversion off its
        // column stays empty.
        QCOMPARE(list->data(list->index(0, UploadList::ColPicture)).toString(), QString());
        run();
        const QJsonObject request = creates().last().toObject();
        // Sent unchanged, with its own content type, which the server then refuses.
        QCOMPARE(test::StandIn::fieldBytes(request, QStringLiteral("img0")), heic);
        QCOMPARE(test::StandIn::field(request, QStringLiteral("img0")).value(QStringLiteral("contentType")).toString(),
                 QStringLiteral("image/heic"));
        const QString said = prompter.last().text;
        QVERIFY2(said.contains(QStringLiteral("Tumblr does not take HEIC pictures")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("\"Post HEIC, AVIF and WebP pictures as JPEG\"")), qPrintable(said));
        // The refused HEIC stays queued as the only row.
        QCOMPARE(list->count(), 1);

        // The setting converts a picture's address as well: its refusal says so too.
        list->RemoveListItem(1);
        PostBoxes boxes{QStringLiteral("From the web"), {}, {}, false};
        // serveFile returns the address the server serves the picture at; that address, not a
        // local path, is pasted.
        QVERIFY(list->PasteToList(standin.serveFile(QStringLiteral("sticker.webp"),
                                                    samples::makePicture(QStringLiteral("webp"))),
                                  false, true, boxes));
        run();
        const QString toldOfAddress = prompter.last().text;
        QVERIFY2(toldOfAddress.contains(QStringLiteral("Tumblr does not take WebP pictures")), qPrintable(toldOfAddress));
        QVERIFY2(toldOfAddress.contains(QStringLiteral("\"Post HEIC, AVIF and WebP pictures as JPEG\"")),
                 qPrintable(toldOfAddress));
        // The refused address row is kept in the list as well.
        QCOMPARE(list->count(), 1);
    }

    // A picture's address is fetched and looked at before it is posted, on
    // either account: what the service would not take, or what tells where
    // a photograph was taken, goes as data prepared like a file's; anything
    // else still goes by its address. With both settings off nothing is
    // fetched first.
    void anAddressIsPostedAsTheServiceTakesIt_data()
    {
        // True rows run the test on the older interface through useV1.
        QTest::addColumn<bool>("v1");
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("gps");
        QTest::addColumn<QString>("served");
        // Appended to the served file's address; "moved" asks for it at an
        // address that sends on to it.
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("settingsOn");
        // "converted", "rewritten" or "address".
        QTest::addColumn<QString>("posted");
        // postedName is the upload filename a v2 request must carry; recordedName is what
        // GetOriginalFileName must give for the post.
        QTest::addColumn<QString>("postedName");
        QTest::addColumn<QString>("recordedName");
        // Every row is added twice, for v2 and then for v1, with the interface as a prefix of its
        // name.
        for (const bool v1 : {false, true}) {
            const QByteArray account = v1 ? "v1: " : "v2: ";
            // Returns the QTestData so the remaining columns can be chained; v1 is always the
            // first column.
            auto row = [&](const char* name) -> QTestData& { return QTest::newRow(account + name) << v1; };
            row("WebP") << "webp" << true << "sticker.webp" << "" << true << "converted" << "sticker.jpg"
                        << "sticker.webp";
            row("JPEG with a location") << "jpeg" << true << "IMG_0002.JPG" << "" << true << "rewritten"
                                        << "IMG_0002.JPG" << "IMG_0002.JPG";
            row("plain JPEG") << "jpeg" << false << "plain.jpg" << "" << true << "address" << "plain.jpg"
                              << "plain.jpg";
            row("settings off") << "jpeg" << true << "home.jpg" << "" << false << "address" << "home.jpg"
                                << "home.jpg";
            // The query and fragment are appended to the address, yet the posted name is photo.jpg
            // and the recorded one photo, so neither is part of the name.
            row("no extension") << "webp" << false << "photo" << "?size=big#top" << true << "converted"
                                << "photo.jpg" << "photo";
            // The pasted address is old.webp, which redirects to new.webp; both names come from
            // the pasted address, not from the one it led to.
            row("sent on") << "webp" << true << "new.webp" << "moved" << true << "converted" << "old.jpg"
                           << "old.webp";
        }
    }
    void anAddressIsPostedAsTheServiceTakesIt()
    {
        QFETCH(bool, v1);
        QFETCH(QString, format);
        QFETCH(bool, gps);
        QFETCH(QString, served);
        QFETCH(QString, asked);
        QFETCH(bool, settingsOn);
        QFETCH(QString, posted);
        QFETCH(QString, postedName);
        QFETCH(QString, recordedName);
        useV1(v1);
        SET_PostPicturesAsJpeg = settingsOn;
        SET_RemovePictureLocation = settingsOn;
        test::ScriptedPrompter prompter;
        // The location also sets the orientation: 6 with one, 0 without.
        const QByteArray original =
            samples::makePicture(format, {gps, gps ? 6 : 0, QStringLiteral("Ruvia Phone")});
        QString address = standin.serveFile(served, original);
        QVERIFY(!address.isEmpty());
        // Registers a 301 on the address endpoint whose location is the served file, then pastes a
        // different path under /files, so the file is reached only through the redirect.
        if (asked == QStringLiteral("moved")) {
            QVERIFY(standin.addFault(QJsonObject{{QStringLiteral("endpoint"), QStringLiteral("address")},
                                                 {QStringLiteral("kind"), QStringLiteral("redirect")},
                                                 {QStringLiteral("status"), 301},
                                                 {QStringLiteral("location"), address}}));
            address = standin.baseUrl() + QStringLiteral("/files/old.webp");
        } else {
            address += asked;
        }
        PostBoxes boxes{QStringLiteral("From the web"), {}, {}, false};
        QVERIFY(list->PasteToList(address, false, true, boxes));
        // With the settings on, an address cannot be judged until it is fetched, so the column
        // says so.
        QCOMPARE(list->data(list->index(0, UploadList::ColPicture)).toString(),
                 settingsOn ? QStringLiteral("checked when posted") : QString());
        run();
        QCOMPARE(prompter.texts(), QStringList{QStringLiteral("All done ^_^v")});
        // Every row was posted and left the list.
        QCOMPARE(list->count(), 0);

        // Fetched once, by Ruvia: by the run to look at it, which the v2
        // account then posts without fetching again; with the settings off
        // on v1, never (the service fetches it).
        int fetches = 0;
        // Counts only address requests carrying this program's User-Agent, so a request sent with
        // any other agent is not counted.
        for (const QJsonValue& r : standin.requests(QStringLiteral("address")))
            for (const QJsonValue& h : r.toObject().value(QStringLiteral("headers")).toArray())
                fetches += h.toObject().value(QStringLiteral("name")).toString() == QStringLiteral("User-Agent") &&
                           h.toObject().value(QStringLiteral("value")).toString() == HTTPRequest::GetAgentString();
        // For example: v1 with the settings off expects 0, v2 with them off expects 1, and "sent
        // on" expects 1+1=2 on either interface, because the 301 and the file it leads to are two
        // requests.
        QCOMPARE(fetches, (settingsOn || !v1 ? 1 : 0) + (asked == QStringLiteral("moved") ? 1 : 0));

        // The older interface posts through write requests, v2 through create.
        const QJsonObject write = standin.requests(v1 ? QStringLiteral("write") : QStringLiteral("create"))
                                      .last().toObject();
        const QString dataField = v1 ? QStringLiteral("data") : QStringLiteral("img0");
        const QByteArray sent = test::StandIn::fieldBytes(write, dataField);
        // With nothing fetched on v1, the address goes as the source field and no data field is
        // sent.
        if (v1 && posted == QStringLiteral("address")) {
            QCOMPARE(test::StandIn::fieldBytes(write, QStringLiteral("source")), address.toUtf8());
            QVERIFY(!test::StandIn::fieldNames(write).contains(dataField));
        } else if (posted == QStringLiteral("address")) {
            QCOMPARE(sent, original);
        } else {
            QCOMPARE(int(SniffPictureType(sent)), int(PictureType::Jpeg));
            QVERIFY(!samples::hasGps(sent));
            QVERIFY(samples::isUprightQuartered(DecodePicture(sent)));
            QVERIFY(!v1 || !test::StandIn::fieldNames(write).contains(QStringLiteral("source")));
            if (gps)
                QCOMPARE(samples::exifValue(sent, "Exif.Image.Make"), QStringLiteral("Ruvia Phone"));
        }
        // A rewritten JPEG keeps the served file's picture data.
        if (posted == QStringLiteral("rewritten"))
            QCOMPARE(samples::jpegScanData(sent), samples::jpegScanData(original));
        // The upload filename is checked on v2 only.
        if (!v1)
            QCOMPARE(test::StandIn::field(write, dataField).value(QStringLiteral("filename")).toString(),
                     postedName);

        // The id of the newest post the server holds is the one this run made.
        const QString id = standin.posts().last().toObject().value(QStringLiteral("id")).toString();
        QCOMPARE(GetOriginalFileName(id), recordedName);
        // What the run fetched is the picture the base knows the post by.
        if (settingsOn)
            QCOMPARE(GroupFingerprints().value(id).sha256, Sha256Of(original));
    }

    void aFailedFetchIsAsked_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("rowsLeft");
        // Ignore skips the first row, which stays queued, and the second is still posted.
        QTest::newRow("Ignore skips it") << int(IDIGNORE) << QStringList{QStringLiteral("/first.webp")};
        // Retry empties the list, so the injected 500 answers only the first fetch.
        QTest::newRow("Retry fetches it again") << int(IDRETRY) << QStringList();
        // Abort ends the run before either row is posted.
        QTest::newRow("Abort ends the run") << int(IDABORT)
                                            << QStringList{QStringLiteral("/first.webp"), QStringLiteral("/second.jpg")};
    }
    void aFailedFetchIsAsked()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, rowsLeft);
        test::ScriptedPrompter prompter;
        // Under the default settings both addresses need fetching: the WebP must be converted, and
        // the JPEG has a location to remove.
        const QString first = standin.serveFile(QStringLiteral("first.webp"), samples::makePicture(QStringLiteral("webp")));
        const QString second =
            standin.serveFile(QStringLiteral("second.jpg"), samples::makePicture(QStringLiteral("jpeg"), {true, 0, {}}));
        PostBoxes boxes{QStringLiteral("From the web"), {}, {}, false};
        QVERIFY(list->PasteToList(first, false, true, boxes));
        QVERIFY(list->PasteToList(second, false, true, boxes));
        QVERIFY(standin.addFault(test::json("{'endpoint':'address','kind':'status','status':500}")));
        // Exactly one answer is queued; pending() must be back at zero afterwards, so it was used.
        prompter.queue(answer);
        run();
        const Message asked = prompter.messages().first();
        QCOMPARE(asked.style, int(MB_ABORTRETRYIGNORE | MB_ICONCRITICAL));
        // The message starts with the address, then a blank line, then the reason, with Windows
        // line breaks.
        QVERIFY2(asked.text.startsWith(first + QStringLiteral("\r\n\r\nCan't fetch the picture to check it "
                                                              "before posting.\r\n\r\n")),
                 qPrintable(asked.text));
        QVERIFY2(asked.text.contains(QStringLiteral("500")), qPrintable(asked.text));
        QCOMPARE(prompter.pending(), 0);
        QCOMPARE(test::rowNames(*list), rowsLeft);
        // A fresh list loaded from the saved uploads has as many rows, so the rows left were also
        // saved.
        UploadList saved;
        saved.LoadListedUploads();
        QCOMPARE(saved.count(), int(rowsLeft.size()));
        // Nothing posted or recorded for a row that was not fetched.
        QCOMPARE(int(creates().size()), 2 - int(rowsLeft.size()));
        QCOMPARE(GetLinksCount(), 2 - int(rowsLeft.size()));
        // Whatever was posted carries no location.
        for (const QJsonValue& c : creates())
            QVERIFY(!samples::hasGps(test::StandIn::fieldBytes(c.toObject(), QStringLiteral("img0"))));
    }

    void aFileThatCannotBeDecodedIsRefusedWithItsName_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("why");
        const QByteArray heic = samples::makePicture(QStringLiteral("heic"));
        // The first half of a valid HEIC, so the file is damaged.
        QTest::newRow("cut HEIC") << heic.left(heic.size() / 2) << "damaged";
        QTest::newRow("a letter") << QByteArray("Dear diary") << "not a picture";
    }
    void aFileThatCannotBeDecodedIsRefusedWithItsName()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, why);
        test::ScriptedPrompter prompter;
        // Refused at queueing: queue returns an empty path and no row is added.
        QVERIFY(queue(QStringLiteral("IMG_0004.HEIC"), bytes).isEmpty());
        QCOMPARE(list->count(), 0);
        // The uploads folder holds no entry for the refused file either.
        QVERIFY(test::entriesOf(SET_UploadsPath).isEmpty());
        const QString said = prompter.last().text;
        // The message starts with the file's full path, then a blank line, then the reason.
        QVERIFY2(said.startsWith(sources + QStringLiteral("/IMG_0004.HEIC\r\n\r\nCan't add this file "
                                                          "to the queue.\r\n\r\n")),
                 qPrintable(said));
        QVERIFY2(said.contains(why), qPrintable(said));
    }
};

// Runs the tests under a core application, without a GUI.
QTEST_GUILESS_MAIN(TestUploadRunPictures)
#include "test_uploadrun_pictures.moc"
