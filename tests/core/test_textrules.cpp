/*
 * Runs table-driven checks of the text helpers: text to boolean and to integer, line-break
 * normalising, the host name taken from a group entry, file-in-folder and URL tests, web address
 * checking and INI escaping. Each *_data slot adds rows that QtTest feeds one at a time to the
 * slot of the same name, which reads them with QFETCH. The safeWebAddress rows also fix the stored
 * form of each accepted address. They also require that this stored form is accepted again
 * unchanged.
 */
#include "core/group.h"
#include "platform/textrules.h"

#include <QTest>

using namespace ruvia;

class TestTextRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void textToBool_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("def");
        QTest::addColumn<bool>("expected");
        // TextToBool trims blanks and ignores letter case. "yes" yields false even with default
        // true, so the default applies only to empty or blank text.
        QTest::newRow("true with blanks") << " true  " << false << true;
        QTest::newRow("TrUe") << "TrUe" << false << true;
        QTest::newRow("yes is false") << "yes" << true << false;
        QTest::newRow("empty gives default true") << "" << true << true;
        QTest::newRow("blanks give default false") << "   " << false << false;
        // Of the numbers, only 1 and -1 are true; 2 is false even though it is not zero.
        QTest::newRow("-1") << "-1" << false << true;
        QTest::newRow("1") << "1" << false << true;
        QTest::newRow("0") << "0" << true << false;
        QTest::newRow("2") << "2" << true << false;
    }
    void textToBool()
    {
        QFETCH(QString, text);
        QFETCH(bool, def);
        QFETCH(bool, expected);
        QCOMPARE(TextToBool(text, def), expected);
    }

    void normalizeLineBreaks_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // The rows show the rule. Text with no CR has each LF turned into CRLF. Text with any CR
        // gets an LF after each CR that lacks one, and its lone LFs stay as they are. So
        // "a\r\nb\nc" is left unchanged.
        QTest::newRow("LF only") << "a\nb\n" << "a\r\nb\r\n";
        QTest::newRow("CR only") << "a\rb" << "a\r\nb";
        QTest::newRow("one pair keeps lone LF") << "a\r\nb\nc" << "a\r\nb\nc";
        QTest::newRow("lone CR and LF, no pair") << "a\rb\nc\n\r" << "a\r\nb\nc\n\r\n";
        QTest::newRow("no breaks") << "abc" << "abc";
    }
    void normalizeLineBreaks()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(NormalizeLineBreaks(in), out);
    }

    void groupName_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("name");
        // The name is the part after the last '|', trimmed, so "A | B | host.example.org " gives
        // host.example.org; an entry without '|' is used whole, trimmed.
        QTest::newRow("title and host") << "Main Blog | mainblog.tumblr.com" << "mainblog.tumblr.com";
        QTest::newRow("title with separator") << "A | B | host.example.org " << "host.example.org";
        QTest::newRow("bare host trimmed") << "  host.tumblr.com  " << "host.tumblr.com";
        QTest::newRow("title-less") << " | host" << "host";
    }
    void groupName()
    {
        QFETCH(QString, entry);
        QFETCH(QString, name);
        QCOMPARE(GetGroupName(entry), name);
    }

    void isFileInFolder_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("expected");
        // Letter case, a trailing separator on the folder and backslashes are all ignored. The
        // file must sit directly in the folder, so a sub-folder or the parent gives false.
        QTest::newRow("same folder") << "/data/Uploads/x.jpg" << "/data/Uploads" << true;
        QTest::newRow("letter case and trailing slash") << "/Data/uploads/x.jpg" << "/data/Uploads/" << true;
        QTest::newRow("backslashes") << "C:\\Data\\Uploads\\x.jpg" << "c:\\data\\uploads" << true;
        QTest::newRow("sub-folder") << "/data/Uploads/sub/x.jpg" << "/data/Uploads" << false;
        QTest::newRow("parent") << "/data/x.jpg" << "/data/Uploads" << false;
    }
    void isFileInFolder()
    {
        QFETCH(QString, file);
        QFETCH(QString, folder);
        QFETCH(bool, expected);
        QCOMPARE(IsFileInFolder(file, folder), expected);
    }

    void myPathIsURL_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("expected");
        // A scheme followed by "://" counts as a URL; a '+' in the scheme is allowed. The file
        // scheme, a drive letter, a plain path, a blank in the scheme and any LF or TAB all give
        // false.
        QTest::newRow("http") << "http://example.org/a.jpg" << true;
        QTest::newRow("scheme with plus") << "svn+ssh://host/x" << true;
        QTest::newRow("file url") << "FILE:///tmp/a.jpg" << false;
        QTest::newRow("drive letter") << "C:\\pictures\\a.jpg" << false;
        QTest::newRow("plain path") << "/tmp/a.jpg" << false;
        QTest::newRow("with LF") << "http://example.org/a\n.jpg" << false;
        QTest::newRow("with TAB") << "http://example.org/\ta.jpg" << false;
        QTest::newRow("blank in scheme") << "ht tp://x" << false;
    }
    void myPathIsURL()
    {
        QFETCH(QString, path);
        QFETCH(bool, expected);
        QCOMPARE(MyPathIsURL(path), expected);
    }

    // What a reply or a file may hand over as a post's or picture's address.
    void safeWebAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("safe");
        QTest::addColumn<QString>("stored");
        // Accepted addresses come back trimmed, with the scheme in lowercase. Quotes, angle
        // brackets and square brackets are percent-encoded, as is a '%' that does not start an
        // escape. Non-ASCII path letters become UTF-8 escapes and a non-ASCII host becomes its
        // xn-- form. Existing escapes, the query and the fragment stay as given.
        QTest::newRow("plain") << "https://b.tumblr.com/post/77/a-slug" << true << "https://b.tumblr.com/post/77/a-slug";
        // An empty address is accepted and stored as empty.
        QTest::newRow("empty stays empty") << "" << true << "";
        QTest::newRow("blanks around") << "  http://b.example/x.jpg \n" << true << "http://b.example/x.jpg";
        QTest::newRow("scheme in capitals") << "HTTPS://b.example/" << true << "https://b.example/";
        QTest::newRow("attribute break-out") << "https://b.tumblr.com/post/1\" onmouseover=\"alert(1)" << true
                                             << "https://b.tumblr.com/post/1%22%20onmouseover=%22alert(1)";
        QTest::newRow("element break-out") << "https://b.example/a.jpg'><script>x</script>" << true
                                           << "https://b.example/a.jpg%27%3E%3Cscript%3Ex%3C/script%3E";
        QTest::newRow("BBCode break-out") << "https://b.example/a.jpg][url=https://evil.example]" << true
                                          << "https://b.example/a.jpg%5D%5Burl=https://evil.example%5D";
        QTest::newRow("query and escapes kept") << "https://b.example/s?q=a%20b&n=1#top" << true
                                                << "https://b.example/s?q=a%20b&n=1#top";
        QTest::newRow("lone percent") << "https://b.example/100%" << true << "https://b.example/100%25";
        QTest::newRow("letters of other scripts") << "https://b.example/ключ" << true
                                                  << "https://b.example/%D0%BA%D0%BB%D1%8E%D1%87";
        QTest::newRow("host in another script") << "https://пример.example/" << true
                                                << "https://xn--e1afmkfd.example/";
        // Rejected rows cover the javascript, data and file schemes, a missing scheme or host, and
        // a host holding a quote, a blank or brackets. They also cover a CR, LF, TAB, NUL or
        // right-to-left override anywhere in the address.
        QTest::newRow("javascript") << "javascript:alert(1)" << false << "";
        QTest::newRow("javascript with slashes") << "javascript://b.example/%0Aalert(1)" << false << "";
        QTest::newRow("data") << "data:image/png;base64,AAAA" << false << "";
        QTest::newRow("file") << "file:///etc/passwd" << false << "";
        QTest::newRow("no scheme") << "b.example/a.jpg" << false << "";
        QTest::newRow("no host") << "https:///a.jpg" << false << "";
        QTest::newRow("quote in the host") << "https://b.example\"onload=\"x/" << false << "";
        QTest::newRow("blank in the host") << "https://b. example/" << false << "";
        QTest::newRow("bracketed host") << "https://[::1]/" << false << "";
        QTest::newRow("line break inside") << "https://b.example/a\r\nSet-Cookie: x" << false << "";
        QTest::newRow("tab inside") << "https://b.example/a\tb" << false << "";
        QTest::newRow("NUL inside") << QStringLiteral("https://b.example/a") + QChar(0) + u'b' << false << "";
        QTest::newRow("right-to-left override") << QStringLiteral("https://b.example/a") + QChar(0x202e) + QStringLiteral("gpj.exe")
                                                << false << "";
    }
    void safeWebAddress()
    {
        QFETCH(QString, address);
        QFETCH(bool, safe);
        QFETCH(QString, stored);
        // The output is preset, so a rejected row expecting "" proves that SafeWebAddress clears
        // it rather than leaving it untouched.
        QString out = QStringLiteral("left over");
        QCOMPARE(SafeWebAddress(address, out), safe);
        QCOMPARE(out, stored);
        // What is stored is taken as it is the next time.
        QString again;
        QVERIFY(!safe || (SafeWebAddress(out, again) && again == out));
    }

    void safeTextToLong_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        // Blanks are trimmed. Anything that is not a whole number in int range gives 0:
        // 2147483648, one past the int maximum, trailing letters, and empty text.
        QTest::newRow("number") << "42" << 42;
        QTest::newRow("blanks") << "  -7 " << -7;
        QTest::newRow("max") << "2147483647" << 2147483647;
        QTest::newRow("overflow") << "2147483648" << 0;
        QTest::newRow("text") << "12abc" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void safeTextToLong()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(SafeTextToLong(text), value);
    }

    void makeSafeFileNameAndTitle()
    {
        // Per this row, '#' and '"' are dropped, while '\', '/' and '|' each become '-'.
        QCOMPARE(MakeSafeFileName(QStringLiteral("a#b\"c\\d/e|f")), QStringLiteral("abc-d-e-f"));
        // With no argument the title is just the program name; otherwise " :: " joins the name and
        // the text.
        QCOMPARE(MakeWindowTitle(), QStringLiteral("Ruvia"));
        QCOMPARE(MakeWindowTitle(QStringLiteral("Starting")), QStringLiteral("Ruvia :: Starting"));
        QCOMPARE(BoolToText(true), QStringLiteral("True"));
        QCOMPARE(BoolToText(false), QStringLiteral("False"));
    }

    void escapeRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        // Backslash, CR, LF, TAB, double quote and single quote are each written as a backslash
        // pair. Doubling the backslash makes "C:\new" unescape back to C:\new rather than to C:
        // followed by a line break.
        QTest::newRow("all six") << "a\\b\r\nc\td\"e'f" << "a\\\\b\\r\\nc\\td\\\"e\\'f";
        QTest::newRow("windows path") << "C:\\new" << "C:\\\\new";
        QTest::newRow("plain") << "plain" << "plain";
    }
    void escapeRoundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(EscapeINIText(text), escaped);
        QCOMPARE(UnescapeINIText(escaped), text);
    }

    void unescapeKeepsUnknownBackslash()
    {
        // A backslash before a letter that is not one of the escapes, or at the very end of the
        // text, is kept as it is.
        QCOMPARE(UnescapeINIText(QStringLiteral("a\\xb\\")), QStringLiteral("a\\xb\\"));
    }
};

QTEST_GUILESS_MAIN(TestTextRules)
#include "test_textrules.moc"
