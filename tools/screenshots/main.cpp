// Renders each window of the program, with sample data in a throw-away
// profile, to PNG files: the pictures the README shows.
#include "samplepictures.h"

#include "base/linkbase.h"
#include "core/group.h"
#include "core/password.h"
#include "core/settings.h"
#include "gui/frmgroupselector.h"
#include "gui/frmhistory.h"
#include "gui/frmoverview.h"
#include "gui/frmproxy.h"
#include "gui/frmsettings.h"
#include "gui/links/frmaddpostbyid.h"
#include "gui/links/frmcustomizetemplates.h"
#include "gui/links/frmfind.h"
#include "gui/links/frmgoneposts.h"
#include "gui/links/frmpictureslist.h"
#include "gui/links/frmuserguide.h"
#include "gui/links/lstpictures.h"
#include "gui/upload/frmbatch.h"
#include "gui/upload/frmbatchurls.h"
#include "gui/upload/frmuploader.h"
#include "gui/qtprompter.h"
#include "gui/resources.h"
#include "gui/windowhelper.h"
#include "links/linksrules.h"
#include "platform/fileio.h"
#include "platform/inifile.h"
#include "platform/paths.h"
#include "platform/proxysettings.h"
#include "platform/settingsstore.h"
#include "service/secretstore.h"
#include "service/serviceconfig.h"
#include "service/oauthsignin.h"
#include "standin.h"
#include "../../tests/service/v2fixture.h"
#include "support/history.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>

#include <cstdio>
#include <memory>

using namespace ruvia;

namespace {
// Set once in main, from the first argument or the default, before any window is saved.
QString g_outDir;

void save(QWidget* w, const QString& name)
{
    // The window is shown and events are processed before grabbing, so that layout and painting
    // have happened. It is hidden afterwards so it does not stay over the next window; callers
    // that still need it visible show it again.
    w->show();
    QApplication::processEvents();
    const QString path = g_outDir + u'/' + name + QStringLiteral(".png");
    if (!w->grab().save(path))
        std::fprintf(stderr, "can't write %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
    w->hide();
}

// Stands for the desktop's secret store, holding nothing.
class ShownSecretStore : public SecretStore {
public:
    // Read always reports nothing stored, Write refuses and Remove reports success, so no real
    // keychain is asked. The description is the keychain's own, so the service page names the
    // desktop store.
    Result Read(const QString&, QByteArray& value, QString*) override
    {
        value.clear();
        return Missing;
    }
    bool Write(const QString&, const QByteArray&, QString*) override { return false; }
    bool Remove(const QString&, QString*) override { return true; }
    QString Description() const override { return KeychainSecretStore().Description(); }
};

// Entries have the form "Name | host". The first one is the demo group that the upload and links
// windows open, and importScreenshot picks it by its host.
const QStringList kGroups = {QStringLiteral("Demo Blog | demoblog.tumblr.com"),
                             QStringLiteral("Demo Side Blog | demoside.tumblr.com"),
                             QStringLiteral("Holiday Pictures | holidays.example.org")};

void sampleData()
{
    SettingsStore::writeText(QString(), QStringLiteral("E-Mail"), QStringLiteral("demo@example.com"));
    SettingsStore::writeText(QString(), QStringLiteral("Password"), EncodePassword(QStringLiteral("demo")));
    SettingsStore::writeText(QString(), QStringLiteral("Groups"), kGroups.join(QStringLiteral("\r\n")));
    // One value per entry of kGroups, by position; the third group gets zero traffic.
    const qint32 sent[] = {734003200, 15728640, 0};
    const qint32 received[] = {52428800, 1048576, 0};
    for (int i = 0; i < kGroups.size(); ++i) {
        const QString folder = GetGroupDataPath(kGroups.at(i));
        QDir().mkpath(folder);
        const QString ini = tsBuildFileName(folder, QStringLiteral("Settings.INI"));
        tsWriteLongToINI(QStringLiteral("Statistics"), QStringLiteral("Total sent bytes"), sent[i], ini);
        tsWriteLongToINI(QStringLiteral("Statistics"), QStringLiteral("Total received bytes"), received[i], ini);
        QString uploads = QStringLiteral("<Uploads>");
        // The three groups get 7, 0 and 2 empty upload items, which the active-uploads window
        // lists.
        for (int k = 0; k < (i == 0 ? 7 : i == 2 ? 2 : 0); ++k)
            uploads += QStringLiteral("<UploadItem/>");
        FileObject::writeText(tsBuildFileName(folder, QStringLiteral("Uploads.XML")),
                              uploads + QStringLiteral("</Uploads>"));
    }
}
// A picture file to queue: a few soft shapes in the given colour.
QString samplePicture(const QString& folder, const QString& name, QColor colour)
{
    QImage image(480, 320, QImage::Format_RGB32);
    image.fill(colour.lighter(150));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(Qt::NoPen);
    p.drawEllipse(60, 60, 200, 200);
    p.setBrush(colour.darker(140));
    p.drawRect(240, 140, 180, 140);
    p.end();
    // Any name not ending in .heic is saved by QImage in the format its extension selects.
    const QString path = folder + u'/' + name;
    // A phone's photograph: HEIC, turned by its orientation, with where it
    // was taken.
    if (name.endsWith(QStringLiteral(".heic")))
        FileObject::writeBytes(path, samples::makePicture(QStringLiteral("heic"),
                                                          {true, 6, QStringLiteral("Phone")}, image));
    else
        image.save(path);
    return path;
}

// The two batch windows over the upload window: a folder of holiday pictures
// with most of them chosen, and a list of addresses about to be inserted.
void batchWindows(frmUploader& uploader, const QString& root)
{
    const QString folder = root + QStringLiteral("/Holiday pictures");
    QDir().mkpath(folder);
    const char* names[] = {"Beach.jpg", "Boats.jpg", "Cliffs.png", "Dunes.jpg", "Harbour.jpg",
                           "Market.jpg", "Old town.png", "Sunset.jpg"};
    for (int i = 0; i < 8; ++i)
        samplePicture(folder, QString::fromLatin1(names[i]), QColor::fromHsv(i * 40, 120, 200));
    FileObject::writeText(folder + QStringLiteral("/notes.txt"), QStringLiteral("not a picture"));
    tsWriteStringToINI(QStringLiteral("Recent Directories"), QStringLiteral("Last Batch Directory"), folder,
                       GetGroupSettingsFile());
    {
        // Each window is scoped so it is destroyed before the next one is built over the same
        // uploader.
        frmBatch batch(&uploader, uploader);
        auto* files = batch.findChild<QListWidget*>(QStringLiteral("lstFiles"));
        // The list needs at least seven rows, which the eight pictures written above give; the
        // text file is not counted.
        files->item(2)->setSelected(false);
        files->item(6)->setSelected(false);
        save(&batch, QStringLiteral("batch"));
    }
    // Written under SET_DataPath, which uploadWindows has set to the first group, before the URL
    // window is built.
    FileObject::writeText(tsBuildFileName(SET_DataPath, QStringLiteral("Batch URLs Data.TXT")),
                          QStringLiteral("http://pictures.example.org/gallery/harbour-at-night.jpg\r\n"
                                         "http://pictures.example.org/gallery/old-bridge.jpg\r\n"
                                         "https://photos.example.net/2026/06/lavender-field.png\r\n"
                                         "http://pictures.example.org/gallery/windmill.jpg\r\n"));
    frmBatchURLs urls(&uploader, uploader);
    save(&urls, QStringLiteral("batch-urls"));
}

// The question a smaller copy of a queued picture gets, as a message box
// over the upload window; closing it answers No.
void postedBeforeQuestion(frmUploader& uploader, const QString& queued)
{
    const QString copy = tsBuildFileName(tsGetFilePath(queued), QStringLiteral("Harbour at dawn (small).jpg"));
    // A 240-pixel-wide copy of the queued picture, placed in the same folder.
    QImage(queued).scaledToWidth(240, Qt::SmoothTransformation).save(copy);
    QtPrompter boxes;
    setPrompter(&boxes);
    uploader.show();
    // The timer fires while PasteToList is inside the message box's own event loop, so the box is
    // then the active modal widget.
    QTimer::singleShot(300, &uploader, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            save(box, QStringLiteral("posted-before"));
    });
    uploader.PasteToList(copy, false, false);
    // The QtPrompter is local, so it must be unregistered before this function returns.
    setPrompter(nullptr);
    uploader.hide();
}

// The upload window with a queue, then the same window during a run against
// the stand-in, whose writes are answered late so the run can be seen.
void uploadWindows(const QString& pictures)
{
    // Selects the first group by setting the globals directly, without the login window.
    const QString entry = kGroups.at(0);
    SET_GroupName = GetGroupName(entry);
    SET_DataPath = GetGroupDataPath(entry);
    SET_UploadsPath = GetGroupUploadsPath(entry);
    SET_EMail = QStringLiteral("demo@example.com");
    SET_Password = QStringLiteral("demo");
    // Drops the seven placeholder items that sampleData wrote for this group, so the queue holds
    // only what is pasted below.
    QFile::remove(tsBuildFileName(SET_DataPath, QStringLiteral("Uploads.XML")));
    if (!OpenLinksBase())
        return;

    test::StandIn standin;
    const bool served = standin.start(
        {QStringLiteral("--demo"), QStringLiteral("--fault"),
         QStringLiteral("{\"endpoint\":\"write\",\"kind\":\"delay\",\"always\":true,"
                        "\"ms\":1500}")});
    ProxySettings proxy;
    proxy.enabled = served;
    proxy.host = test::StandIn::host();
    proxy.port = standin.port();
    proxy.Save();

    frmUploader w(nullptr, nullptr);
    auto* caption = w.findChild<QPlainTextEdit*>(QStringLiteral("txtCaption"));
    auto* tags = w.findChild<QLineEdit*>(QStringLiteral("txtTags"));
    const struct {
        const char* file;
        QColor colour;
        const char* caption;
        const char* tags;
    } queue[] = {{"Harbour at dawn.jpg", QColor(70, 120, 190), "Harbour at dawn", "sea, morning"},
                 {"Old town.png", QColor(190, 120, 70), "Old town, from the tower", "town"},
                 {"Market day.jpg", QColor(90, 160, 90), "Market day", "people, colour"},
                 {"Lighthouse.jpg", QColor(200, 190, 80), "The lighthouse", "sea"},
                 {"Canal at dusk.heic", QColor(150, 80, 170), "Canal at dusk", "evening"}};
    for (const auto& q : queue) {
        // Each item's caption and tags are put in the boxes just before it is pasted.
        caption->setPlainText(QString::fromUtf8(q.caption));
        tags->setText(QString::fromUtf8(q.tags));
        w.PasteToList(samplePicture(pictures, QString::fromUtf8(q.file), q.colour), false, false);
    }
    caption->setPlainText(QStringLiteral("Found on the web"));
    tags->setText(QStringLiteral("web"));
    w.PasteToList(QStringLiteral("http://pictures.example.org/gallery/sunset.jpg"), false, false);
    // Unchecks the third row, the market picture in paste order, so the queue shows one item left
    // out.
    w.List().SetChecked(2, false);
    w.SaveListedUploads();
    save(&w, QStringLiteral("upload"));
    postedBeforeQuestion(w, pictures + QStringLiteral("/Harbour at dawn.jpg"));
    batchWindows(w, pictures);
    if (!served) {
        std::fprintf(stderr, "no stand-in: the run in progress is not shown\n");
        return;
    }
    w.show();
    // The click below starts the run, and the timer fires while it is in progress. save hides the
    // window, so it is shown again before Stop is clicked; Stop ends the run so the click returns.
    QTimer::singleShot(700, &w, [&w] {
        save(&w, QStringLiteral("upload-run"));
        w.show();
        w.findChild<QPushButton*>(QStringLiteral("cmdStop"))->click();
    });
    w.findChild<QPushButton*>(QStringLiteral("cmdUpload"))->click();
    w.hide();
}
// Answers every question without a person: no to a question, OK to a notice.
class AnsweringPrompter : public Prompter {
  public:
    // Registration follows the object's life: a scoped instance answers for as long as it exists.
    AnsweringPrompter() { setPrompter(this); }
    ~AnsweringPrompter() override { setPrompter(nullptr); }
    // A question offering No is answered No; any other message gets its default answer.
    int ask(const Message& m) override { return m.answers().contains(IDNO) ? IDNO : m.defaultAnswer(); }
};

// Base -> Bring in new posts from the blog on the demo blog's posts made
// elsewhere, signed in through the browser, caught half-way.
void importScreenshot(frmPicturesList* w, test::StandIn& standin, const QString& profile)
{
    // Sign-in tokens go to a file in the throw-away profile; the store is reset on every way out.
    SetSecretStore(std::make_shared<FileSecretStore>(profile + QStringLiteral("/Import.secrets")));
    ServiceConfig config = ServiceConfig::Load();
    config.apiAddress = standin.baseUrl();
    config.signInAddress = standin.baseUrl();
    config.clientId = QStringLiteral("demo-client");
    // The redirect listens on a free local port, so runs do not collide.
    config.redirectAddress = QStringLiteral("http://localhost:%1/redirect").arg(test::freePort());
    auto account = std::make_shared<V2Account>(config);
    QList<GroupEntry> groups;
    {
        test::BrowserShell browser;
        // The sign-in waits up to 20 s. Without it, or without the group list, the import shot is
        // skipped.
        if (!V2Account::SaveClientSecret(config.clientId, QStringLiteral("demo-secret"))
            || !account->SignIn(nullptr, nullptr, 20000) || !account->ListGroups(nullptr, groups)) {
            std::fprintf(stderr, "no sign-in: the import is not shown\n");
            SetSecretStore(nullptr);
            return;
        }
    }
    // If no group ends with the demo host, SET_GroupId is left as it was.
    for (const GroupEntry& g : groups)
        if (g.text.endsWith(QStringLiteral("demoblog.tumblr.com")))
            SET_GroupId = g.id;
    SetCurrentAccount(account);
    // Posts are sent in 4096-byte chunks every 150 ms, so the import is still running when the
    // 3500 ms timer grabs it; cancelling then lets BringInBlogPosts return.
    standin.addFault(QJsonObject{{QStringLiteral("endpoint"), QStringLiteral("posts")},
                                 {QStringLiteral("kind"), QStringLiteral("slow")},
                                 {QStringLiteral("chunkBytes"), 4096},
                                 {QStringLiteral("chunkDelayMs"), 150},
                                 {QStringLiteral("always"), true}});
    AnsweringPrompter prompter;
    QTimer::singleShot(3500, w, [w] {
        save(w, QStringLiteral("links-import"));
        w->show();
        w->setCancelRequest(true);
    });
    w->BringInBlogPosts(false);
    // Everything set up for the import is undone, so the later paint-mode shot runs without the
    // fault, the account or the group id.
    standin.clearFaults();
    SetCurrentAccount(nullptr);
    SET_GroupId.clear();
    SetSecretStore(nullptr);
}

// The links window on the demo content: the stand-in's demo blog and the
// profile the demo tool makes of it, as scripts/run shows them.
void linksWindows(const QString& profile)
{
    test::StandIn standin;
    // The demo blog gets 60 posts, and requests by the demo address are approved without a person.
    if (!standin.start({QStringLiteral("--demo"), QStringLiteral("--blog-posts"), QStringLiteral("demoblog:60"),
                        QStringLiteral("--auto-approve-as"), QStringLiteral("demo@example.com")})) {
        std::fprintf(stderr, "no stand-in: the links window is not shown\n");
        return;
    }
    QProcess tool;
    // The tool must sit beside this program. It inherits the XDG variables that main set, so it
    // writes into the throw-away profile and passes its own check against the user's profile.
    tool.start(QCoreApplication::applicationDirPath() + QStringLiteral("/ruvia-demoprofile"),
               {QStringLiteral("--port"), QString::number(standin.port())});
    // A run longer than 60 s or a non-zero exit skips the links shots; the tool's error output is
    // shown.
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0) {
        std::fprintf(stderr, "the demo profile was not made: %s\n", tool.readAllStandardError().constData());
        return;
    }
    // Settings are read again because the tool has just rewritten them.
    LoadSettings();
    SET_EMail = QStringLiteral("demo@example.com");
    SET_Password = QStringLiteral("demo");
    if (!OpenGroupFolders(QStringLiteral("Demo Blog | demoblog.tumblr.com")) || !OpenLinksBase())
        return;
    CHistory searches;
    searches.InitFileName(SET_DataPath, QStringLiteral("Search History.DAT"));
    for (const QString& e : {QStringLiteral("harbour"), QStringLiteral("IMG_*.JPG"), QStringLiteral("sunset")})
        searches.Add(e);
    searches.SaveHistory();

    auto* w = new frmPicturesList(nullptr);
    w->show();
    auto* list = w->list();
    // Exactly one row, the third, is selected and current before the preview is updated.
    list->selectionModel()->clearSelection();
    list->setCurrentIndex(2);
    list->selectRange(2, 2, true);
    w->UpdateSlotsAndPreview(false);
    // Gives the preview time to paint before the grab.
    QTest::qWait(100);
    save(w, QStringLiteral("links"));
    w->show();
    {
        frmFind find(w);
        save(&find, QStringLiteral("find"));
    }
    {
        frmAddPostByID add(w);
        add.findChild<QLineEdit*>(QStringLiteral("txtPostID"))->setText(QStringLiteral("431830023"));
        save(&add, QStringLiteral("add-post"));
    }
    {
        // Three posts of the demo base, as if deleted on the blog.
        QStringList gone;
        // The first word of each row's text is taken as a post id; the count check keeps short
        // lists safe.
        for (int row = 3; row < 6 && row < list->count(); ++row)
            gone.append(list->itemText(row).section(u' ', 0, 0));
        frmGonePosts dialog(gone, w);
        save(&dialog, QStringLiteral("gone-posts"));
    }
    {
        frmCustomizeTemplates templates(w, w);
        templates.findChild<QListWidget*>(QStringLiteral("lstSlots"))->setCurrentRow(4);
        save(&templates, QStringLiteral("templates"));
    }
    w->show();
    // A download of several pictures, caught half-way.
    standin.addFault(QJsonObject{{QStringLiteral("endpoint"), QStringLiteral("picture")},
                                 {QStringLiteral("kind"), QStringLiteral("slow")},
                                 {QStringLiteral("chunkBytes"), 2048},
                                 {QStringLiteral("chunkDelayMs"), 40},
                                 {QStringLiteral("always"), true}});
    // Selects rows 2 to 6 for the download below. Pictures come in 2048-byte chunks every 40 ms,
    // so after 900 ms the run is caught mid-way and then cancelled.
    list->selectRange(2, 6, true);
    QTimer::singleShot(900, w, [w] {
        save(w, QStringLiteral("links-batch"));
        w->show();
        w->setCancelRequest(true);
    });
    w->findChild<QAction*>(QStringLiteral("mnuPictureMain11"))->trigger();
    standin.clearFaults();
    importScreenshot(w, standin, profile);
    w->setPaintMode(true);
    save(w, QStringLiteral("paint-mode"));
    w->setPaintMode(false);
    w->close();
    // Processes the deferred deletions that closing posted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir profile;
    // The XDG variables must be set before QApplication and any settings access, so every path the
    // program derives points inside the temporary folder, which is deleted when main returns.
    qputenv("XDG_DATA_HOME", (profile.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (profile.path() + QStringLiteral("/config")).toLocal8Bit());
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral("%1.%2.%3")
                                            .arg(RUVIA_VERSION_MAJOR)
                                            .arg(RUVIA_VERSION_MINOR)
                                            .arg(RUVIA_VERSION_PATCH));
    g_outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    QDir().mkpath(g_outDir);
    sampleData();
    // Reads back what sampleData has just written.
    LoadSettings();

    {
        frmGroupSelector login;
        save(&login, QStringLiteral("login"));
    }
    {
        CHistory history;
        for (const QString& e : {QStringLiteral("demo@example.com"), QStringLiteral("me@example.org"),
                                 QStringLiteral("pictures@example.net")})
            history.Add(e);
        frmHistory picker;
        FillListBox(history, picker.list());
        save(&picker, QStringLiteral("history"));
    }
    // The same group list feeds both the uploads and the statistics windows.
    QComboBox groups;
    groups.addItems(kGroups);
    {
        frmUploadsCheck uploads;
        uploads.ShowUploads(&groups);
        save(&uploads, QStringLiteral("active-uploads"));
    }
    {
        frmTotalStatistics stats;
        stats.ShowStatistics(&groups);
        save(&stats, QStringLiteral("total-statistics"));
    }
    {
        frmSettings settings;
        auto* tabs = settings.findChild<QTabWidget*>(QStringLiteral("vsiMain"));
        const char* pages[] = {"settings-misc", "settings-pictures-list", "settings-uploading",
                               "settings-security"};
        // The four pages are taken by index, in the order of the names above.
        for (int i = 0; i < 4; ++i) {
            tabs->setCurrentIndex(i);
            save(&settings, QString::fromLatin1(pages[i]));
        }
    }
    {
        // A made-up application; the store answers nothing, so no real
        // keychain is asked and no secret is shown.
        SetSecretStore(std::make_shared<ShownSecretStore>());
        ServiceConfig service = ServiceConfig::Load();
        // A made-up id, saved so the service page shows a filled-in application.
        service.clientId = QStringLiteral("q7LmZ3xR9tVbN2cW8yKp4HsJ6dFgA1eU5oTiE0rYwXnMzBvC3k");
        service.Save();
        frmSettings settings;
        auto* tabs = settings.findChild<QTabWidget*>(QStringLiteral("vsiMain"));
        tabs->setCurrentWidget(settings.findChild<QWidget*>(QStringLiteral("pageService")));
        settings.show();
        settings.findChild<QLineEdit*>(QStringLiteral("txtConsumerSecret"))
            ->setText(QStringLiteral("made-up-secret-for-the-picture"));
        save(&settings, QStringLiteral("settings-service"));
        SetSecretStore(nullptr);
    }
    {
        // Waiting for the browser's answer, before any sign-in is kept.
        auto secrets = std::make_shared<FileSecretStore>(profile.path() + QStringLiteral("/Waiting.secrets"));
        SetSecretStore(secrets);
        frmGroupSelector login;
        // Index 0 shows the browser sign-in; it is set back to 1 before the window goes.
        login.findChild<QComboBox*>(QStringLiteral("cboAccountKind"))->setCurrentIndex(0);
        login.show();
        login.ShowSignInWaiting(QStringLiteral("https://www.tumblr.com/oauth2/authorize"), true);
        save(&login, QStringLiteral("login-v2-waiting"));
        login.findChild<QComboBox*>(QStringLiteral("cboAccountKind"))->setCurrentIndex(1);
        SetSecretStore(nullptr);
    }
    {
        // Signed in through the browser: a made-up sign-in in a secret file
        // of this run's own profile.
        auto secrets = std::make_shared<FileSecretStore>(profile.path() + QStringLiteral("/Ruvia.secrets"));
        SetSecretStore(secrets);
        const ServiceConfig service = ServiceConfig::Load();
        OAuthTokens tokens;
        tokens.accessToken = QStringLiteral("made-up");
        tokens.refreshToken = QStringLiteral("made-up");
        // The tokens expire an hour after this moment.
        tokens.expiresAt = QDateTime::currentDateTimeUtc().addSecs(3600);
        tokens.account = QStringLiteral("demoblog");
        // The key joins the client id and the API host of the service settings loaded just above.
        secrets->Write(QStringLiteral("tokens %1@%2").arg(service.clientId, QUrl(service.apiAddress).host()),
                       tokens.toJson());
        frmGroupSelector login;
        login.findChild<QComboBox*>(QStringLiteral("cboAccountKind"))->setCurrentIndex(0);
        save(&login, QStringLiteral("login-v2"));
        login.findChild<QComboBox*>(QStringLiteral("cboAccountKind"))->setCurrentIndex(1);
        SetSecretStore(nullptr);
    }
    {
        ProxySettings proxy;
        proxy.enabled = true;
        proxy.host = QStringLiteral("127.0.0.1");
        proxy.port = 8080;
        frmProxy dialog(proxy);
        save(&dialog, QStringLiteral("proxy"));
    }
    {
        std::unique_ptr<QDialog> about(
            CreateAboutBox(nullptr, resourcePicture(QStringLiteral("RUVIA_ABOUT_BOX_0000")), AboutDedication()));
        save(about.get(), QStringLiteral("about"));
    }
    // The guide window is shown only when a guide file is found.
    if (const QString guide = UserGuidePath(); !guide.isEmpty()) {
        frmUserGuide* w = frmUserGuide::ShowGuide(guide, nullptr);
        w->resize(800, 600);
        save(w, QStringLiteral("user-guide"));
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    uploadWindows(profile.path());
    linksWindows(profile.path());
    return 0;
}
