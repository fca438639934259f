/*
 * Checks the settings layer: the SET_ globals are reset to defaults, loaded from and saved to the
 * SettingsStore file, and hand-edited INI text is read back. It also checks the store's raw text
 * access and file permissions, and the window placement and proxy round trips. Before every test,
 * init deletes the store file and resets the globals, so no test sees another's saves. The profile
 * member is held for the whole run.
 */
#include "core/settings.h"
#include "platform/inifile.h"
#include "platform/proxysettings.h"
#include "platform/settingsstore.h"
#include "testenv.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace ruvia;

class TestSettings : public QObject {
    Q_OBJECT
    test::TempProfile profile;

private Q_SLOTS:
    void init()
    {
        // The file is removed before the reset, so LoadSettings finds nothing on disk unless the
        // test writes it, which freshInstallationReadsDefaults relies on.
        QFile::remove(SettingsStore::filePath());
        ResetSettingsToDefaults();
    }

    void freshInstallationReadsDefaults()
    {
        // Values other than the defaults are set first, so the checks below prove that
        // LoadSettings overwrote them rather than leaving them in place.
        SET_Timeout = 1;
        SET_HidePreview = true;
        SET_RemovePictureLocation = false;
        LoadSettings();
        QCOMPARE(SET_Timeout, 180000);
        QCOMPARE(SET_MaxGroupSelection, 20);
        QCOMPARE(SET_HourglassThreshold, 10);
        QVERIFY(SET_GroupVisibleSlots && SET_ResolvePosts && SET_DownloadThumbnails &&
                SET_CopyUploadedFileToBase && SET_AttoFormat && SET_HideTroublesomeStates);
        QVERIFY(!SET_AskBeforeApplyDescription && !SET_HidePreview && !SET_PaintMode);
        // Pictures are posted as the service takes them and without where
        // they were taken unless the user says otherwise.
        QVERIFY(SET_PostPicturesAsJpeg && SET_RemovePictureLocation && !SET_RemovePictureMetadata);
        // Loading alone never creates the store file; only a save does.
        QVERIFY(!QFile::exists(SettingsStore::filePath()));
    }

    void saveThenLoadKeepsEveryValueUnderItsKey()
    {
        SET_Timeout = 5000;
        SET_MaxGroupSelection = 2;
        SET_PaintMode = true;
        SET_ResolvePosts = false;
        QVERIFY(SaveSettings());
        // The reset between save and load makes the loaded values come only from the file.
        ResetSettingsToDefaults();
        LoadSettings();
        QCOMPARE(SET_Timeout, 5000);
        QCOMPARE(SET_MaxGroupSelection, 2);
        QVERIFY(SET_PaintMode);
        QVERIFY(!SET_ResolvePosts);

        // Reading the file with IniFile fixes the on-disk layout: the empty section name is the
        // part before any header, and booleans are written as True and False.
        IniFile ini;
        QVERIFY(ini.load(SettingsStore::filePath()));
        QCOMPARE(ini.value(QString(), QStringLiteral("Timeout")), QStringLiteral("5000"));
        QCOMPARE(ini.value(QStringLiteral("security"), QStringLiteral("paint mode")), QStringLiteral("True"));
        // A value the test never touched is still written to the file, at its default False.
        QCOMPARE(ini.value(QStringLiteral("Uploading"), QStringLiteral("Ask Before Apply RuviaDescription File")),
                 QStringLiteral("False"));
    }

    void handEditedValuesAreTakenAsTheyAre()
    {
        IniFile ini;
        // CRLF line ends, blanks around '=' and lowercase key names are all taken; "yes" reads as
        // false, as TextToBool gives for any word but true.
        ini.setText(QStringLiteral("Timeout = 0\r\n[Pictures List]\r\nmax group selection=1\r\n"
                                   "[Security]\r\nHide Preview= yes \r\n"));
        QVERIFY(ini.save(SettingsStore::filePath()));
        LoadSettings();
        // Zero is kept as written: loading applies no minimum, unlike the settings dialog, which
        // rejects a timeout of 0.
        QCOMPARE(SET_Timeout, 0);
        QCOMPARE(SET_MaxGroupSelection, 1);
        QVERIFY(!SET_HidePreview);
    }

    void storeIsOwnerOnlyAndKeepsAnyText()
    {
        // Blanks at both ends, a CRLF inside, quotes and '|' must all survive the write and the
        // read unchanged.
        const QString groups = QStringLiteral(" Main | main.tumblr.com\r\nSide \"x\" | side.tumblr.com ");
        QVERIFY(SettingsStore::writeText(QString(), QStringLiteral("Groups"), groups));
        QVERIFY(SettingsStore::writeText(QString(), QStringLiteral("Password"), QStringLiteral("9D00")));
        QCOMPARE(SettingsStore::readText(QString(), QStringLiteral("Groups")), groups);
        // A key that is not there gives back the default passed in.
        QCOMPARE(SettingsStore::readText(QString(), QStringLiteral("missing"), QStringLiteral("def")),
                 QStringLiteral("def"));
        // The file holding the password must have owner read and write set and no read or write
        // bits for group or others.
        const auto perms = QFileInfo(SettingsStore::filePath()).permissions();
        QVERIFY(perms.testFlags(QFile::ReadOwner | QFile::WriteOwner));
        QCOMPARE(perms & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
    }

    void windowPlacementRoundTrip()
    {
        // A rectangle with the maximized flag set; reading back must restore both.
        WindowPlacement p{QRect(10, 20, 300, 200), true};
        QVERIFY(SettingsStore::SaveWindowPlacement(QString(), QStringLiteral("Window placement"), p));
        WindowPlacement back;
        QVERIFY(SettingsStore::LoadWindowPlacement(QString(), QStringLiteral("Window placement"), back));
        QCOMPARE(back.rect, p.rect);
        QVERIFY(back.maximized);
        // Text under the same key that is not a placement makes LoadWindowPlacement return false.
        QVERIFY(SettingsStore::writeText(QString(), QStringLiteral("Window placement"), QStringLiteral("junk")));
        QVERIFY(!SettingsStore::LoadWindowPlacement(QString(), QStringLiteral("Window placement"), back));
    }

    void proxyRoundTrip()
    {
        ProxySettings p;
        p.enabled = true;
        p.host = QStringLiteral("127.0.0.1");
        p.port = 3128;
        p.userName = QStringLiteral("u");
        // Blanks inside and around the password must come back exactly as they were.
        p.password = QStringLiteral(" p w ");
        QVERIFY(p.Save());
        ProxySettings back;
        back.Load();
        // Load reads the enabled flag, host, port and password back from the store; isActive must
        // hold for this enabled proxy.
        QVERIFY(back.isActive());
        QCOMPARE(back.host, p.host);
        QCOMPARE(back.port, 3128);
        QCOMPARE(back.password, p.password);
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
