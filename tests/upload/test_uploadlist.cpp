// The upload queue: Uploads.XML, the uploads folder, side files and the
// tags rule, without a window.
#include "scriptedprompter.h"
#include "scriptedshell.h"
#include "servicefixture.h"
#include "testenv.h"
#include "uploadfixture.h"

#include "platform/inifile.h"
#include "platform/shell.h"
#include "platform/textutil.h"
#include "platform/xmldocument.h"
#include "upload/postproperties.h"
#include "upload/uploadfiles.h"
#include "upload/uploadlist.h"

#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimeZone>

using namespace ruvia;

namespace {
// Message text that copy-failure prompts are expected to start with, after the source path and two
// CRLFs.
const QString kCantCopy = QStringLiteral("Can't copy file to uploads folder.");

// Wraps item markup in an Uploads root with an XML declaration and a placeholder Group. Tests
// write the result straight to the uploads file to drive LoadListedUploads from known bytes.
QString uploadsXml(const QString& items)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Uploads Group=\"g\">") +
           items + QStringLiteral("</Uploads>");
}

// Builds an UploadItem with only the file name, original name, size text and byte count set,
// leaving every other field at its default. Tests use it to add rows through ListAddItem without
// copying any file.
UploadItem row(const QString& fileName, const QString& original, const QString& sizeText,
               qint32 sizeBytes = 0)
{
    UploadItem it;
    it.FileName = fileName;
    it.OriginalFileName = original;
    it.SizeText = sizeText;
    it.SizeBytes = sizeBytes;
    return it;
}

} // namespace

// Drives UploadList, the post-properties INI form, side-file reading, the tags rule and copying
// into the uploads folder, with no window. Every prompt goes through a scripted prompter, so each
// test both answers the boxes and checks their text and style.
class TestUploadList : public QObject {
    Q_OBJECT
    test::TempProfile profile;
    // Folder under the profile root where input files are written; it lies outside the uploads
    // folder, so copies and deletions there can be told apart.
    QString sources;

    // Writes the bytes to a file of that name in the sources folder and returns its full path, for
    // use as a paste or source argument.
    QString source(const QString& name, const QByteArray& bytes)
    {
        const QString path = sources + u'/' + name;
        test::writeFile(path, bytes);
        return path;
    }

private Q_SLOTS:
    // Qt Test runs this before every test function. A fresh group, an emptied sources folder,
    // default settings and a blank clipboard keep one test's files and answers from reaching the
    // next.
    void init()
    {
        QVERIFY(test::openFreshGroup(profile.root()));
        sources = profile.root() + QStringLiteral("/sources");
        // Removing and then recreating the folder leaves it empty even when an earlier test left
        // files in it.
        QDir(sources).removeRecursively();
        QDir().mkpath(sources);
        ResetSettingsToDefaults();
        // The clipboard is cleared because a paste with treatAsFile set and empty text reads the
        // clipboard instead, as pastingEdgeCases shows.
        shell().SetClipboardText(QString());
    }

    // Each row gives one UploadItem element and the fields expected after loading it. {U} stands
    // for the uploads folder and is replaced in loadRules.
    void loadRules_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("original");
        QTest::addColumn<QString>("sizeText");
        QTest::addColumn<int>("sizeBytes");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QString>("caption");
        // {U}: the uploads folder; queued.JPG there holds 5 bytes.
        QTest::newRow("in-folder form, no Selected")
            << "<UploadItem><FileName>*\\queued.JPG</FileName></UploadItem>"
            << "{U}/queued.JPG" << "queued.JPG" << "5 bytes" << 5 << true << "";
        // The "*\" prefix is only expanded when no further backslash follows, so this name stays
        // literal, is not found and reads as "FNF" with 0 bytes. Selected 'False' reads as false.
        QTest::newRow("further backslash kept")
            << "<UploadItem Selected='False'><FileName>*\\sub\\queued.JPG</FileName></UploadItem>"
            << "*\\sub\\queued.JPG" << "queued.JPG" << "FNF" << 0 << false << "";
        // For a URL the original name is taken from the last slash onward, query included, and the
        // size shows "--". Blanks around 'true' still read as selected.
        QTest::newRow("URL")
            << "<UploadItem Selected=' true '><FileName>http://x.org/a/b.jpg?q=1</FileName></UploadItem>"
            << "http://x.org/a/b.jpg?q=1" << "/b.jpg?q=1" << "--" << 0 << true << "";
        // An OriginalFileName element is used as given instead of being derived from FileName, and
        // '-1' counts as selected.
        QTest::newRow("missing file, -1")
            << "<UploadItem Selected='-1'><OriginalFileName>Mine.png</OriginalFileName>"
               "<FileName>/nowhere/x.png</FileName></UploadItem>"
            << "/nowhere/x.png" << "Mine.png" << "FNF" << 0 << true << "";
        // Only the listed forms count as true, so 'yes' leaves the row unselected.
        QTest::newRow("yes is not true")
            << "<UploadItem Selected='yes'><FileName>http://x.org/c</FileName></UploadItem>"
            << "http://x.org/c" << "/c" << "--" << 0 << false << "";
        // A bare LF inside a caption is turned into CRLF on load.
        QTest::newRow("LF caption")
            << "<UploadItem Selected='1'><FileName>http://x.org/d</FileName>"
               "<Caption>one\ntwo</Caption></UploadItem>"
            << "http://x.org/d" << "/d" << "--" << 0 << true << "one\r\ntwo";
        QTest::newRow("file:// is a path")
            << "<UploadItem><FileName>file:///tmp/x.jpg</FileName></UploadItem>"
            << "file:///tmp/x.jpg" << "x.jpg" << "FNF" << 0 << true << "";
    }
    // The 5-byte file is written before the list file, so the in-folder row finds it and reports
    // "5 bytes". Each row must load with no prompt, and the list total must equal that row's byte
    // count.
    void loadRules()
    {
        QFETCH(QString, item);
        QFETCH(QString, fileName);
        test::ScriptedPrompter prompter;
        QVERIFY(test::writeFile(SET_UploadsPath + QStringLiteral("/queued.JPG"), "12345"));
        QVERIFY(FileObject::writeText(UploadList::UploadsFile(), uploadsXml(item)));
        UploadList list;
        list.LoadListedUploads();
        QCOMPARE(list.count(), 1);
        const UploadItem& it = list.item(0);
        // The {U} placeholder is replaced in the fetched copy before the comparison.
        QCOMPARE(it.FileName, fileName.replace(QStringLiteral("{U}"), SET_UploadsPath));
        QTEST(it.OriginalFileName, "original");
        QTEST(it.SizeText, "sizeText");
        QTEST(int(it.SizeBytes), "sizeBytes");
        QTEST(it.Selected, "selected");
        QTEST(it.Caption, "caption");
        QCOMPARE(list.TotalSizeBytes(), qint64(it.SizeBytes));
        QVERIFY(prompter.messages().isEmpty());
    }

    // An old-named list in the data folder is loaded when no current file exists, and is then
    // removed. The second pass writes an empty old file next to the current one. The single row
    // still loads, which shows the current file is read and the old file is left alone.
    void oldNameIsMovedOnce()
    {
        const QString old = SET_DataPath + QStringLiteral("/Uplods.XML");
        QVERIFY(FileObject::writeText(old, uploadsXml(QStringLiteral(
                                                "<UploadItem><FileName>http://x.org/old</FileName></UploadItem>"))));
        UploadList list;
        list.LoadListedUploads();
        QCOMPARE(list.count(), 1);
        QVERIFY(!QFile::exists(old));
        // With both present the current file wins and the old one stays.
        QVERIFY(FileObject::writeText(old, uploadsXml({})));
        list.LoadListedUploads();
        QCOMPARE(list.count(), 1);
        QVERIFY(QFile::exists(old));
    }

    // An unclosed document must empty the list, which drops the row added earlier, and raise one
    // critical prompt naming the file. The last check shows the damaged bytes are not rewritten.
    void damagedFileIsReportedAndLeftAlone()
    {
        test::ScriptedPrompter prompter;
        QVERIFY(FileObject::writeText(UploadList::UploadsFile(), QStringLiteral("<Uploads><UploadItem>")));
        UploadList list;
        list.ListAddItem(row(QStringLiteral("http://x.org/a"), QStringLiteral("/a"), QStringLiteral("--")));
        list.LoadListedUploads();
        QCOMPARE(list.count(), 0);
        QCOMPARE(prompter.messages().size(), 1);
        QVERIFY(prompter.last().text.startsWith(UploadList::UploadsFile() +
                                                QStringLiteral("\r\n\r\nCan't load uploads list.\r\n\r\n")));
        QCOMPARE(prompter.last().icon(), int(MB_ICONCRITICAL));
        QCOMPARE(test::readAll(UploadList::UploadsFile()), QByteArray("<Uploads><UploadItem>"));
    }

    // A row whose write may have made a post keeps that mark across runs; a
    // mark that is not a state and a post ID is dropped.
    void unconfirmedWriteMark_data()
    {
        QTest::addColumn<QString>("attributes");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("after");
        // Every row shares this time attribute. A row expecting state -1 must drop the whole mark:
        // "12a" is not all digits, 'soon' is not a time, a negative state is refused, and a
        // missing ID or time is not enough. The "empty base" row keeps state 0 with ID "0".
        const QString at = QStringLiteral(" UnconfirmedAt='2026-12-10T20:14:28Z'");
        QTest::newRow("marked") << QStringLiteral("UnconfirmedState='2' UnconfirmedAfter='431830023'") + at << 2 << "431830023";
        QTest::newRow("empty base") << QStringLiteral("UnconfirmedState='0' UnconfirmedAfter='0'") + at << 0 << "0";
        QTest::newRow("not an ID") << QStringLiteral("UnconfirmedState='0' UnconfirmedAfter='12a'") + at << -1 << "";
        QTest::newRow("no ID") << QStringLiteral("UnconfirmedState='1'") + at << -1 << "";
        QTest::newRow("no time") << "UnconfirmedState='1' UnconfirmedAfter='5'" << -1 << "";
        QTest::newRow("not a time") << "UnconfirmedState='1' UnconfirmedAfter='5' UnconfirmedAt='soon'" << -1 << "";
        QTest::newRow("negative state") << QStringLiteral("UnconfirmedState='-3' UnconfirmedAfter='5'") + at << -1 << "";
        QTest::newRow("no mark") << "" << -1 << "";
    }
    // After load, UnconfirmedAt is the parsed UTC time when the mark is kept, and a null QDateTime
    // otherwise. Setting state -1 clears the mark, and the save must then leave no trace of it in
    // the file.
    void unconfirmedWriteMark()
    {
        QFETCH(QString, attributes);
        QFETCH(int, state);
        QVERIFY(FileObject::writeText(UploadList::UploadsFile(),
                                      uploadsXml(QStringLiteral("<UploadItem %1><FileName>http://x.org/a</FileName>"
                                                                "</UploadItem>").arg(attributes))));
        UploadList list;
        list.LoadListedUploads();
        QCOMPARE(list.count(), 1);
        QTEST(list.item(0).UnconfirmedState, "state");
        QTEST(list.item(0).UnconfirmedAfter, "after");
        QCOMPARE(list.item(0).UnconfirmedAt,
                 state < 0 ? QDateTime() : QDateTime(QDate(2026, 12, 10), QTime(20, 14, 28), QTimeZone::utc()));

        // Cleared, it is gone from the file.
        list.SetUnconfirmedWrite(0, -1, QStringLiteral("7"), QDateTime::currentDateTimeUtc());
        QVERIFY(list.SaveListedUploads());
        UploadList again;
        again.LoadListedUploads();
        // The "7" passed with state -1 is not kept: the reloaded row has an empty ID.
        QCOMPARE(again.item(0).UnconfirmedState, -1);
        QCOMPARE(again.item(0).UnconfirmedAfter, QString());
    }

    // Checks the raw XML that SaveListedUploads writes: the group attribute, element order,
    // Selected spelling and how file names are stored.
    void saveWritesTheDataModel()
    {
        UploadList list;
        // The uploads folder spelled in another letter case still gives the "*\" form.
        const QString inFolder = SET_UploadsPath.toUpper() + QStringLiteral("/{A}.JPG");
        // Fields in declaration order: file, original, size text, bytes, caption, tags, URL,
        // Selected (false), unconfirmed state, ID and time. The upper-cased folder path checks
        // that the in-folder test ignores letter case.
        list.ListAddItem({inFolder, QStringLiteral("a.jpg"), QStringLiteral("1 bytes"), 1,
                          QStringLiteral("c"), QStringLiteral("t"), QStringLiteral("u"), false, -1, {}, {}});
        // A file in a subfolder of the uploads folder keeps its full path, since only direct
        // children get the "*\" form.
        list.ListAddItem(row(SET_UploadsPath + QStringLiteral("/sub/b.png"), QStringLiteral("b.png"),
                             QStringLiteral("FNF")));
        list.ListAddItem(row(QStringLiteral("http://x.org/c.gif"), QStringLiteral("/c.gif"),
                             QStringLiteral("--")));
        QVERIFY(list.SaveListedUploads());

        // The file is read back with xhXMLDocument rather than UploadList, so the check sees what
        // is stored, not what loading rebuilds.
        xhXMLDocument doc;
        QVERIFY(doc.Load(UploadList::UploadsFile()));
        // The Group attribute comes from the open group, not from anything earlier in the file.
        QCOMPARE(doc.GetText(QStringLiteral("/Uploads/@Group")), test::kTestGroup);
        const auto items = doc.SelectNodes(QStringLiteral("/Uploads/UploadItem"));
        QCOMPARE(int(items.size()), 3);
        QStringList childNames;
        for (pugi::xml_node c : items[0].node().children())
            childNames.append(QString::fromUtf8(c.name()));
        // The element order is fixed. With empty alt text and no unconfirmed mark, neither appears
        // in the saved item.
        QCOMPARE(childNames.join(u','), QStringLiteral("OriginalFileName,FileName,Caption,Tags,ClickThroughURL"));
        auto text = [&](int i, const char* child) {
            return QString::fromUtf8(items[i].node().child(child).text().get());
        };
        QCOMPARE(QString::fromUtf8(items[0].node().attribute("Selected").value()), QStringLiteral("False"));
        QCOMPARE(QString::fromUtf8(items[1].node().attribute("Selected").value()), QStringLiteral("True"));
        QCOMPARE(text(0, "FileName"), QStringLiteral("*\\{A}.JPG"));
        QCOMPARE(text(0, "Caption"), QStringLiteral("c"));
        QCOMPARE(text(1, "FileName"), SET_UploadsPath + QStringLiteral("/sub/b.png"));
        QCOMPARE(text(2, "FileName"), QStringLiteral("http://x.org/c.gif"));
        QCOMPARE(text(2, "OriginalFileName"), QStringLiteral("/c.gif"));
    }

    // Texts that need escaping in XML or INI, carry CRLFs, leave the BMP, are only blanks or hold
    // a control character; each must come back unchanged.
    void textsRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("quotes and backslashes") << "He said \"hi\" & 'bye' \\n C:\\dir\\";
        QTest::newRow("line breaks") << "first\r\n\r\nthird\r\n";
        QTest::newRow("non-ASCII") << QStringLiteral("Caf\u00e9 \u65e5\u672c \U0001F600 \u00a0");
        QTest::newRow("markup") << "<b>bold</b> &amp; ]]> <![CDATA[x]]>";
        QTest::newRow("blanks only") << "   ";
        QTest::newRow("blanks around") << "  a, \"b c\"\t";
        QTest::newRow("control") << QStringLiteral("a\x01z");
    }
    // Every text field carries the same string through Uploads.XML and back, and then through the
    // post properties in Settings.INI. The URL is percent-encoded so the file name stays a valid
    // URL with no blanks or breaks.
    void textsRoundTrip()
    {
        QFETCH(QString, text);
        UploadList list;
        UploadItem item{QStringLiteral("http://x.org/") + QString::fromLatin1(QUrl::toPercentEncoding(text)),
                        QStringLiteral("/") + text, QStringLiteral("--"), 0, text, text, text, true,
                        3, QStringLiteral("431830023"),
                        QDateTime(QDate(2026, 12, 10), QTime(20, 14, 28), QTimeZone::utc())};
        item.AltText = text;
        list.ListAddItem(item);
        QVERIFY(list.SaveListedUploads());
        UploadList again;
        again.LoadListedUploads();
        QCOMPARE(again.count(), 1);
        // Item equality covers every field, including the unconfirmed state, ID and time, so
        // nothing may be lost or reshaped on the way.
        QCOMPARE(again.item(0), item);

        PostProperties p{text, text, true, text, 3, text.trimmed(), text};
        const QString ini = SET_DataPath + QStringLiteral("/Settings.INI");
        QVERIFY(SavePostProperties(ini, p));
        QCOMPARE(LoadPostProperties(ini), p);
    }

    // Rows give an AltText element, or none, and the text expected after loading. Alt text is cut
    // to kAltTextLimit. The last two rows place a surrogate pair or a CRLF across the cut, and the
    // expected text ends before the whole pair rather than keeping half of it.
    void altTextInTheFile_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("altText");
        const QString a4095(4095, u'a');
        auto element = [](const QString& text) { return QStringLiteral("<AltText>") + text + QStringLiteral("</AltText>"); };
        QTest::newRow("older list without it") << QString() << QString();
        QTest::newRow("empty") << QStringLiteral("<AltText/>") << QString();
        QTest::newRow("LF breaks") << element(QStringLiteral("one\ntwo")) << QStringLiteral("one\r\ntwo");
        QTest::newRow("blanks and markup kept")
            << element(QStringLiteral("  a &lt;b&gt; \u00e9\u65e5 ")) << QStringLiteral("  a <b> \u00e9\u65e5 ");
        QTest::newRow("longer than the limit") << element(QString(5000, u'x')) << QString(kAltTextLimit, u'x');
        QTest::newRow("cut inside a surrogate pair") << element(a4095 + QStringLiteral("\U0001F600")) << a4095;
        QTest::newRow("cut inside a line break") << element(a4095 + QStringLiteral("\r\nb")) << a4095;
    }
    // Loading must apply the AltText rules without touching Caption. Saving must write an AltText
    // element only when the text is non-empty. A reload must then give equal items, so a cut text
    // stays as cut, and no prompt may appear.
    void altTextInTheFile()
    {
        QFETCH(QString, element);
        QFETCH(QString, altText);
        test::ScriptedPrompter prompter;
        QVERIFY(FileObject::writeText(UploadList::UploadsFile(),
                                      uploadsXml(QStringLiteral("<UploadItem><FileName>http://x.org/a.jpg</FileName>"
                                                                "<Caption>cap</Caption>") +
                                                 element + QStringLiteral("</UploadItem>"))));
        UploadList list;
        list.LoadListedUploads();
        QCOMPARE(list.count(), 1);
        QCOMPARE(list.item(0).AltText, altText);
        QCOMPARE(list.item(0).Caption, QStringLiteral("cap"));

        QVERIFY(list.SaveListedUploads());
        xhXMLDocument doc;
        QVERIFY(doc.Load(UploadList::UploadsFile()));
        QCOMPARE(int(doc.SelectNodes(QStringLiteral("/Uploads/UploadItem/AltText")).size()),
                 altText.isEmpty() ? 0 : 1);
        UploadList again;
        again.LoadListedUploads();
        QCOMPARE(again.items(), list.items());
        QVERIFY(prompter.messages().isEmpty());
    }

    void postPropertiesStoredForm()
    {
        const QString ini = SET_DataPath + QStringLiteral("/Settings.INI");
        QVERIFY(SavePostProperties(ini, {QStringLiteral("a\"b\\c\r\nd"), QStringLiteral("x"), true,
                                         QStringLiteral("http://u/'q'"), 2, QStringLiteral("2010-01-01 \"13:34\"")}));
        QString text;
        QVERIFY(FileObject::readText(ini, text));
        QVERIFY(text.contains(QStringLiteral("[Post Properties]")));
        QVERIFY(text.contains(QStringLiteral("Last Caption=\"a\\\"b\\\\c\\r\\nd\"")));
        QVERIFY(text.contains(QStringLiteral("Tags From Caption=True")));
        QVERIFY(text.contains(QStringLiteral("Last Click-Through URL=\"http://u/\\'q\\'\"")));
        QVERIFY(text.contains(QStringLiteral("Last State Index=2")));
        QVERIFY(text.contains(QStringLiteral("Publish Post On=2010-01-01 \\\"13:34\\\"")));
        // A missing file reads as the defaults.
        QCOMPARE(LoadPostProperties(ini + QStringLiteral(".none")), PostProperties());
    }

    // A directory made at the uploads file's path makes the write fail. The save must return
    // false, keep the row in memory and show one critical prompt naming the file.
    void saveFailureReported()
    {
        test::ScriptedPrompter prompter;
        QVERIFY(QDir().mkpath(UploadList::UploadsFile()));
        UploadList list;
        list.ListAddItem(row(QStringLiteral("http://x.org/a"), QStringLiteral("/a"), QStringLiteral("--")));
        QVERIFY(!list.SaveListedUploads());
        QCOMPARE(list.count(), 1);
        QCOMPARE(prompter.messages().size(), 1);
        QVERIFY(prompter.last().text.startsWith(UploadList::UploadsFile() +
                                                QStringLiteral("\r\n\r\nCan't save uploads list.")));
        QCOMPARE(prompter.last().style, int(MB_ICONCRITICAL));
    }

    // The pasted text is trimmed of blanks and CRLF before it is used. The file is copied into the
    // uploads folder under a braced 36-character ID with the extension upper-cased, while the
    // original name is kept. 3000 bytes is 3000 / 1024 = 2.9297 KB, which is shown as "2.92 KB".
    void pastingAFile()
    {
        test::ScriptedPrompter prompter;
        const QString file = source(QStringLiteral("Holiday Pic.jpeg"), test::paddedPicture(3000));
        UploadList list;
        list.LoadHistories();
        PostBoxes boxes{QStringLiteral("Sea, sun\r\nand more"), QStringLiteral("typed"),
                        QStringLiteral("http://click.example.org/"), true,
                        QStringLiteral("Waves\r\n") + QString(kAltTextLimit, u'w')};
        QVERIFY(list.PasteToList(QStringLiteral("  ") + file + QStringLiteral("\r\n"), false, true, boxes));
        QCOMPARE(list.count(), 1);
        const UploadItem& it = list.item(0);
        QVERIFY(QRegularExpression(QStringLiteral("^\\{[0-9A-F-]{36}\\}\\.JPEG$"))
                    .match(tsGetFileName(it.FileName)).hasMatch());
        QVERIFY(IsFileInFolder(it.FileName, SET_UploadsPath));
        QCOMPARE(test::readAll(it.FileName), test::readAll(file));
        QCOMPARE(it.OriginalFileName, QStringLiteral("Holiday Pic.jpeg"));
        QCOMPARE(it.SizeBytes, 3000);
        QCOMPARE(it.SizeText, QStringLiteral("2.92 KB"));
        QCOMPARE(it.Caption, QStringLiteral("Sea, sun\r\nand more"));
        // The tags rule takes only the caption's first line, "Sea, sun", and quotes it because it
        // holds a comma.
        QCOMPARE(it.Tags, QStringLiteral("\"Sea, sun\""));
        QCOMPARE(it.ClickThroughURL, QStringLiteral("http://click.example.org/"));
        // The row keeps only kAltTextLimit characters of alt text, while the history below keeps
        // the whole box text.
        QCOMPARE(it.AltText, boxes.altText.left(kAltTextLimit));
        QVERIFY(it.Selected);
        // The rule wrote the tags box; the typed tags went into the history first.
        QCOMPARE(boxes.tags, QStringLiteral("\"Sea, sun\""));
        // The typed tags are pushed into the tags history before the rule overwrites the box.
        QCOMPARE(list.tagsHistory.Entries(), QStringList{QStringLiteral("typed")});
        QCOMPARE(list.captionHistory.Entries(), QStringList{boxes.caption});
        QCOMPARE(list.urlsHistory.Entries(), QStringList{boxes.clickThroughUrl});
        QCOMPARE(list.altTextHistory.Entries(), QStringList{boxes.altText});
        list.SaveHistories();
        QVERIFY(QFile::exists(SET_DataPath + QStringLiteral("/Alt Text History.DAT")));
        // No SaveListedUploads call is made here, so the pasted row must already be in the file
        // for a fresh list to load equal items.
        UploadList saved;
        saved.LoadListedUploads();
        QCOMPARE(saved.items(), list.items());
        QVERIFY(prompter.messages().isEmpty());
    }

    // A side file named after the picture supplies the caption for the new row. When
    // SET_AskBeforeApplyDescription is set, an OK/Cancel prompt decides whether it is used.
    void descriptionSideFile_data()
    {
        QTest::addColumn<bool>("ask");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("applied");
        QTest::newRow("read without asking") << false << 0 << true;
        QTest::newRow("asked, OK") << true << int(IDOK) << true;
        QTest::newRow("asked, Cancel") << true << int(IDCANCEL) << false;
    }
    void descriptionSideFile()
    {
        QFETCH(bool, ask);
        QFETCH(int, answer);
        QFETCH(bool, applied);
        test::ScriptedPrompter prompter;
        if (ask)
            prompter.queue(answer);
        SET_AskBeforeApplyDescription = ask;
        const QString file = source(QStringLiteral("p.png"), test::paddedPicture(40));
        const QString side = file + QStringLiteral(".RuviaDescription");
        // The LF in the side file becomes CRLF in the caption. Tags are then derived from it:
        // "From the side file / #1" gives "From the side file - 1", since "/" becomes "-" and "#"
        // is dropped.
        QVERIFY(FileObject::writeText(side, QStringLiteral("From the side file / #1\nsecond line")));
        UploadList list;
        PostBoxes boxes{QStringLiteral("box caption"), {}, {}, true};
        QVERIFY(list.PasteToList(file, false, false, boxes));
        QCOMPARE(list.item(0).Caption, applied ? QStringLiteral("From the side file / #1\r\nsecond line")
                                               : QStringLiteral("box caption"));
        QCOMPARE(list.item(0).Tags, applied ? QStringLiteral("From the side file - 1") : QStringLiteral("box caption"));
        // Whether applied or not, the side file changes only the row; the caption box keeps its
        // own text.
        QCOMPARE(boxes.caption, QStringLiteral("box caption"));
        QCOMPARE(prompter.messages().size(), ask ? 1 : 0);
        if (ask) {
            QCOMPARE(prompter.last().text, side + QStringLiteral("\r\n\r\nRead caption from this file?"));
            QCOMPARE(prompter.last().style, int(MB_OKCANCEL | MB_ICONINFORMATION));
        }
    }

    // The side file is made unreadable and read by an ordinary user. Each failed read asks
    // Retry/Cancel, so the queued Retry then Cancel give two prompts. The read returns false and
    // leaves the caption untouched.
    void unreadableSideFileKeepsTheBoxCaption()
    {
        test::ScriptedPrompter prompter;
        prompter.queue({IDRETRY, IDCANCEL});
        const QString file = source(QStringLiteral("p.png"), test::paddedPicture(40));
        const QString side = file + QStringLiteral(".RuviaDescription");
        QVERIFY(FileObject::writeText(side, QStringLiteral("secret")));
        QVERIFY(QFile::setPermissions(side, {}));
        // Root reads anything: the read is made as an ordinary user.
        for (const QString& dir : {profile.root(), sources})
            QVERIFY(QFile::setPermissions(dir, QFile::permissions(dir) | QFile::ExeOther));
        QString caption = QStringLiteral("box caption");
        bool read = true;
        QVERIFY(test::runUnprivileged([&] {
            read = ReadDescriptionFile(file, caption);
            return true;
        }));
        QVERIFY(!read);
        QCOMPARE(caption, QStringLiteral("box caption"));
        QCOMPARE(prompter.messages().size(), 2);
        QVERIFY(prompter.last().text.startsWith(side + QStringLiteral("\r\n\r\nCan't read description file.")));
        QCOMPARE(prompter.last().style, int(MB_RETRYCANCEL | MB_ICONCRITICAL));
    }

    // An empty fileName means nothing may be added. {SRC} is replaced by the source file path, and
    // {COPY} means a copy in the uploads folder whose generated name is only checked by folder and
    // extension.
    void pastingEdgeCases_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<bool>("treatAsFile");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("original");
        QTest::newRow("missing file") << "/nowhere/x.jpg" << "" << false << "" << "";
        // A line break inside the text makes it a path, not a URL, and no such file exists.
        QTest::newRow("line break inside: a path") << "http://x.org/a\nb.jpg" << "" << false << "" << "";
        QTest::newRow("file:// is never a URL") << "file:///etc/hostname" << "" << false << "" << "";
        // With empty text and treatAsFile set, the clipboard is read instead, and a clipboard of
        // blanks adds nothing.
        QTest::newRow("empty clipboard") << "" << "   " << true << "" << "";
        QTest::newRow("URL") << " http://pics.example.org/a/b.jpg?x=1 " << "" << false
                             << "http://pics.example.org/a/b.jpg?x=1" << "/b.jpg?x=1";
        // A URL forced to be a file is looked up on disk, is not found and adds nothing.
        QTest::newRow("URL forced as a file") << "http://pics.example.org/b.jpg" << "" << true << "" << "";
        QTest::newRow("clipboard file") << "" << " {SRC} " << true << "{COPY}" << "c.gif";
    }
    // No case may prompt. A refused paste must leave the uploads folder empty. A URL row must copy
    // nothing and show "--". Tags come from the box in every case, since the tags-from-caption
    // flag is off here.
    void pastingEdgeCases()
    {
        QFETCH(QString, text);
        QFETCH(QString, clipboard);
        QFETCH(bool, treatAsFile);
        QFETCH(QString, fileName);
        test::ScriptedPrompter prompter;
        const QString file = source(QStringLiteral("c.gif"), test::paddedPicture(40));
        shell().SetClipboardText(clipboard.replace(QStringLiteral("{SRC}"), file));
        UploadList list;
        PostBoxes boxes{QStringLiteral("cap"), QStringLiteral("tags"), {}, false};
        const bool added = list.PasteToList(text, treatAsFile, false, boxes);
        QCOMPARE(added, !fileName.isEmpty());
        QCOMPARE(list.count(), added ? 1 : 0);
        QVERIFY(prompter.messages().isEmpty());
        if (!added) {
            QVERIFY(test::entriesOf(SET_UploadsPath).isEmpty());
            return;
        }
        if (fileName == u"{COPY}") {
            QVERIFY(IsFileInFolder(list.item(0).FileName, SET_UploadsPath));
            QVERIFY(list.item(0).FileName.endsWith(QStringLiteral(".GIF")));
        } else {
            QCOMPARE(list.item(0).FileName, fileName);
            QCOMPARE(list.item(0).SizeText, QStringLiteral("--"));
            QVERIFY(test::entriesOf(SET_UploadsPath).isEmpty());
        }
        QTEST(list.item(0).OriginalFileName, "original");
        QCOMPARE(list.item(0).Tags, QStringLiteral("tags"));
    }

    // The rule keeps the first line, ended by CRLF or a lone LF. It quotes a line holding a comma,
    // drops quotes and "#", and turns "/", "|" and "\" into "-".
    void tagsFromCaption_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("tags");
        QTest::newRow("comma") << "Sea, sun\r\nsecond" << "\"Sea, sun\"";
        QTest::newRow("slash and number sign") << "a/b #1" << "a-b 1";
        QTest::newRow("quotes, bars, backslashes") << "\"q\" x|y\\z" << "q x-y-z";
        QTest::newRow("LF only") << "one\ntwo, three" << "one";
        QTest::newRow("empty") << "" << "";
    }
    void tagsFromCaption()
    {
        QFETCH(QString, caption);
        QTEST(TagsFromCaption(caption), "tags");
    }

    // The size limit is set well below the 3 MiB source, so every copy fails partway. The checks
    // show a failed copy leaves no partial file in the uploads folder, whether the answer is
    // Cancel or a later Retry.
    void copyCutOffLeavesNoPartialFile()
    {
        test::HookedPrompter prompter;
        const QByteArray bytes = test::paddedPicture(3 * 1024 * 1024);
        const QString file = source(QStringLiteral("big.jpg"), bytes);
        QVERIFY(QDir().mkpath(SET_UploadsPath));
        test::FileSizeLimit limit;
        limit.set(256 * 1024);
        // The first failure is answered Cancel: nothing was made.
        prompter.queue(IDCANCEL);
        QCOMPARE(CopyToUploadsFolder(file), QString());
        QCOMPARE(prompter.messages().size(), 1);
        QVERIFY(prompter.last().text.startsWith(file + QStringLiteral("\r\n\r\n") + kCantCopy));
        QCOMPARE(prompter.last().style, int(MB_RETRYCANCEL | MB_ICONCRITICAL));
        QCOMPARE(test::entriesOf(SET_UploadsPath), QStringList());

        // Retry once the disk has room again: one whole copy.
        prompter.onAsk = [&limit] { limit.lift(); };
        limit.set(256 * 1024);
        prompter.queue(IDRETRY);
        const QString copy = CopyToUploadsFolder(file);
        QVERIFY(!copy.isEmpty());
        QCOMPARE(test::entriesOf(SET_UploadsPath), QStringList{tsGetFileName(copy)});
        QCOMPARE(test::readAll(copy), bytes);

        // Through the list: Cancel adds no row.
        prompter.onAsk = {};
        // The earlier copy is removed so the empty-folder check after this third attempt holds.
        QFile::remove(copy);
        limit.set(256 * 1024);
        prompter.queue(IDCANCEL);
        UploadList list;
        PostBoxes boxes;
        // Through the list the same Cancel makes PasteToList return false and add no row.
        QVERIFY(!list.PasteToList(file, false, true, boxes));
        QCOMPARE(list.count(), 0);
        QCOMPARE(test::entriesOf(SET_UploadsPath), QStringList());
    }

    // A clipboard picture is saved as PNG into the uploads folder. Under the size limit, Cancel
    // must add no row and leave no file, while Retry after lifting the limit must add one row and
    // leave exactly one file.
    void clipboardPictureCutOff()
    {
        test::HookedPrompter prompter;
        test::ScriptedShell shell;
        // Noise, so the PNG cannot shrink below the limit.
        QImage picture(700, 700, QImage::Format_RGB32);
        // The fixed seed gives the same noise on every run.
        QRandomGenerator noise(7);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, noise.generate());
        shell.clipboardImage = picture;
        QVERIFY(QDir().mkpath(SET_UploadsPath));
        test::FileSizeLimit limit;
        limit.set(256 * 1024);
        UploadList list;
        PostBoxes boxes;
        prompter.queue(IDCANCEL);
        // Empty text with treatAsFile set takes the clipboard; here it holds the picture, not
        // text.
        QVERIFY(!list.PasteToList(QString(), true, true, boxes));
        QCOMPARE(list.count(), 0);
        QCOMPARE(prompter.messages().size(), 1);
        QVERIFY2(prompter.last().text.contains(QStringLiteral("Can't save clipboard picture to uploads folder.")),
                 qPrintable(prompter.last().text));
        QCOMPARE(prompter.last().style, int(MB_RETRYCANCEL | MB_ICONCRITICAL));
        QCOMPARE(test::entriesOf(SET_UploadsPath), QStringList());

        prompter.onAsk = [&limit] { limit.lift(); };
        limit.set(256 * 1024);
        prompter.queue(IDRETRY);
        QVERIFY(list.PasteToList(QString(), true, true, boxes));
        QCOMPARE(list.count(), 1);
        QCOMPARE(test::entriesOf(SET_UploadsPath), QStringList{tsGetFileName(list.item(0).FileName)});
        // PNG is lossless, so the saved file must decode to the exact picture.
        QCOMPARE(QImage(list.item(0).FileName, "PNG"), picture);
    }

    // Bytes count only for files found: 976 + 48 = 1024 bytes, shown as "1.00 KB". The URL row and
    // the "FNF" row add 0. The info text reads "checked / total [size]".
    void removingRows()
    {
        test::ScriptedPrompter prompter;
        UploadList list;
        PostBoxes boxes;
        QVERIFY(list.PasteToList(source(QStringLiteral("a.jpg"), test::paddedPicture(976)), false, false, boxes));
        QVERIFY(list.PasteToList(QStringLiteral("http://x.org/b.jpg"), false, false, boxes));
        list.ListAddItem(row(SET_UploadsPath + QStringLiteral("/gone.jpg"), QStringLiteral("gone.jpg"),
                             QStringLiteral("FNF")));
        QVERIFY(list.PasteToList(source(QStringLiteral("d.jpg"), test::paddedPicture(48)), false, false, boxes));
        QCOMPARE(list.TotalSizeBytes(), 1024);
        QCOMPARE(list.InfoText(), QStringLiteral("4 / 4 [1.00 KB]"));
        const QString first = list.item(0).FileName;

        // Unchecking one row drops the checked count to 3, while the size total is unchanged.
        list.SetChecked(1, false);
        QCOMPARE(list.FindCheckedItem(0), 1);
        QCOMPARE(list.FindCheckedItem(2), 3);
        QCOMPARE(list.InfoText(), QStringLiteral("3 / 4 [1.00 KB]"));

        list.RemoveListItem(3); // the row loaded as "FNF": nothing to delete, nothing to say
        list.RemoveListItem(1);
        // Removing a row whose file was copied into the uploads folder deletes that copy.
        QVERIFY(!QFile::exists(first));
        QCOMPARE(list.TotalSizeBytes(), 48);
        list.RemoveListItem(1); // the link item
        // An index past the end is ignored with no prompt.
        list.RemoveListItem(5); // out of range
        QCOMPARE(list.count(), 1);
        QCOMPARE(list.InfoText(), QStringLiteral("1 / 1 [48 bytes]"));
        QVERIFY(prompter.messages().isEmpty());
        // With one row left, a search starting past the last row still yields 0.
        QCOMPARE(list.FindCheckedItem(2), 0);
    }

    // A row whose file lies outside the uploads folder is removed from the list, but its file is
    // kept and a critical report prompt is shown instead.
    void filesOutsideTheUploadsFolderAreNeverDeleted()
    {
        test::ScriptedPrompter prompter;
        const QString outside = source(QStringLiteral("mine.jpg"), "original");
        UploadList list;
        list.ListAddItem(row(outside, QStringLiteral("mine.jpg"), QStringLiteral("8 bytes"), 8));
        list.RemoveListItem(1);
        QCOMPARE(list.count(), 0);
        QCOMPARE(test::readAll(outside), QByteArray("original"));
        QCOMPARE(prompter.texts(), QStringList{QStringLiteral(
                                       "frmUploader::DeleteFileInLocalFolder()\r\nFileName not in "
                                       "SET_UploadsPath!\r\n\r\nPlease report this to developer!")});
        QCOMPARE(prompter.last().icon(), int(MB_ICONCRITICAL));
    }
};

// Builds a main with a QCoreApplication and no GUI. The moc include below is needed because the
// Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestUploadList)
#include "test_uploadlist.moc"
