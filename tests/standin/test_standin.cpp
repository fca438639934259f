// The stand-in service seen from outside: raw HTTP over loopback, as a
// client behind an HTTP proxy would talk to it.
#include "platform/xmldocument.h"
#include "rawhttp.h"
#include "standin.h"
#include "testenv.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHttpMultiPart>
#include <QImage>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/socket.h>

using namespace Qt::StringLiterals;
using ruvia::xhXMLDocument;
using ruvia::test::StandIn;

namespace {

const QByteArray kEmail = "me@example.com";
const QByteArray kPassword = "secret";

using Field = ruvia::test::FormField;
using ruvia::test::Reply;
using ruvia::test::readReply;
using ruvia::test::waitForBytes;
using ruvia::test::multipart;
using ruvia::test::urlEncoded;


// Draws a gradient with no randomness, so equal arguments give equal pixels; each channel wraps at
// 256, so pixel (300, 10) gets red 300 % 256 = 44, green 10 and blue (300 + 10) % 256 = 54. The
// picture is encoded in memory in the requested format and returned as the bytes to upload.
QByteArray makePicture(int width, int height, const char* format = "PNG")
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    // The QBuffer writes straight into `bytes`, so once save() returns, the encoded file is in the
    // returned array with no temporary file.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Decodes the bytes only to read the dimensions; a body that does not decode gives the null
// image's size, so the width checks that use this fail instead of crashing.
QSize pictureSize(const QByteArray& bytes)
{
    return QImage::fromData(bytes).size();
}

const QByteArray& kBoundary = ruvia::test::kFormBoundary;

// A request in proxy form (absolute target), as a client behind a proxy sends it.
QByteArray request(const QByteArray& method, const QByteArray& url, const QByteArray& body = {},
                   const QByteArray& contentType = {}, const QByteArray& extraHeaders = {})
{
    const QByteArray host = QUrl::fromEncoded(url).host().toLatin1();
    QByteArray r = method + ' ' + url + " HTTP/1.1\r\nHost: " + host + "\r\n" + extraHeaders;
    if (!contentType.isEmpty())
        r += "Content-Type: " + contentType + "\r\n";
    // A POST with no body still carries "Content-Length: 0", so the server knows there is nothing
    // more to read; a bodyless GET gets no length header at all.
    if (!body.isEmpty() || method == "POST")
        r += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return r + "\r\n" + body;
}

// Wraps the fields as multipart/form-data and sends them in proxy form; most write, read and
// authenticate calls in the tests go through here.
QByteArray postMultipart(const QByteArray& url, const QList<Field>& fields)
{
    return request("POST", url, multipart(fields), "multipart/form-data; boundary=" + kBoundary);
}



// One request on a fresh connection, then the parsed reply. If the connection is not made within 5
// s, a default Reply comes back, so the status comparison that follows fails.
Reply exchange(quint16 port, const QByteArray& raw)
{
    QTcpSocket socket;
    socket.connectToHost(u"127.0.0.1"_s, port);
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(raw);
    // readReply may leave bytes after the reply in this buffer; they are dropped because the
    // socket is closed when this function returns.
    QByteArray buffer;
    return readReply(socket, buffer);
}

// A body that is not XML yields the marker "<not xml>", so a QCOMPARE against an expected id fails
// with readable text rather than matching an empty expectation.
QString xmlText(const QByteArray& xml, const QString& xpath)
{
    xhXMLDocument doc;
    if (!doc.LoadXML(xml))
        return u"<not xml>"_s;
    return doc.GetText(xpath);
}

// A figure of /proc/<pid>/status, in kB (-1 when the process is gone).
qint64 procStatusKb(qint64 pid, const QByteArray& field)
{
    // Lines look like "VmRSS:    1234 kB"; after the field name and colon the rest is trimmed to
    // "1234 kB" and the first word, 1234, is returned. A missing file or field gives -1.
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong();
    return -1;
}

// True once the process has ended (gone, or a zombie nobody reaps yet).
bool waitForEnd(qint64 pid, int timeoutMs)
{
    // Polls /proc/<pid>/stat every 50 ms; the do-while makes at least one check even when
    // timeoutMs is 0.
    QElapsedTimer timer;
    timer.start();
    do {
        QFile stat(u"/proc/%1/stat"_s.arg(pid));
        // The stat file vanishes once the process is gone and reaped, so failing to open it counts
        // as ended.
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray text = stat.readAll();
        // The process name inside the parentheses may itself hold spaces or ')', so the state
        // letter is found after the last ')': it sits two characters on, past the ") ". A zombie
        // counts as ended because nobody may reap it in time.
        if (text.mid(text.lastIndexOf(')') + 2, 1) == "Z")
            return true;
        // qWait runs the event loop while it sleeps, so the test process stays responsive during
        // the poll.
        QTest::qWait(50);
    } while (timer.elapsed() < timeoutMs);
    return false;
}

// Everything the server sends until it closes the connection (or timeoutMs).
QByteArray readToEnd(QTcpSocket& socket, int timeoutMs = 5000)
{
    // Reads until the peer closes or the time runs out; on timeout it returns with the socket
    // still connected, and callers check the state themselves.
    QByteArray got;
    QElapsedTimer timer;
    timer.start();
    while (socket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < timeoutMs) {
        // Waits only for what is left of the budget, but at least 1 ms, so a nearly spent budget
        // never becomes a zero wait.
        socket.waitForReadyRead(int(qMax<qint64>(1, timeoutMs - timer.elapsed())));
        got += socket.readAll();
    }
    // A last read after the loop picks up bytes that arrived together with the close.
    return got + socket.readAll();
}

} // namespace

class TestStandIn : public QObject {
    Q_OBJECT

private:
    StandIn m_standin;
    // Id of the 1600x1000 photo written in initTestCase; writeThenReadBack, replyFaults, redirects
    // and halfCloseGetsItsReply read it back.
    QString m_postId;

    // A complete photo write. The order matters: index 5 is "data", which smallPicture replaces
    // and groupSourceAndVisibility removes. The caption has UTF-8 é and HTML tags, and the tags
    // value holds a quoted comma so that two tags come out, not three.
    QList<Field> writeFields(const QByteArray& picture) const
    {
        return {{"email", kEmail},
                {"password", kPassword},
                {"type", "photo"},
                {"caption", "Caf\xc3\xa9 <b>bold</b>"},
                {"click-through-url", "http://click.example.org/"},
                {"data", picture, "p.png", "image/png"},
                {"generator", "Tolvane - Ruvia 1.0"},
                {"tags", "first tag, \"second, with comma\""}};
    }
    Reply post(const QByteArray& raw) { return exchange(m_standin.port(), raw); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_standin.start({u"--account"_s, u"me@example.com:secret"_s, u"--blog"_s,
                                  u"me@example.com:mainblog:Main Blog"_s, u"--blog"_s,
                                  u"me@example.com:sideblog:Side Blog"_s, u"--blog"_s,
                                  u"me@example.com:hidden:Hidden:private"_s}),
                 qPrintable(m_standin.errorOutput()));
        // The post every later read test relies on; a write answers 201 with the new post's id as
        // its whole body.
        const Reply r = post(postMultipart("http://www.tumblr.com/api/write",
                                           writeFields(makePicture(1600, 1000))));
        QCOMPARE(r.status, 201);
        m_postId = QString::fromLatin1(r.body);
    }

    // Clears faults so one left by a failed test cannot change the next, and clears the request
    // log so tests such as requestLog can expect exactly their own entries.
    void init()
    {
        QVERIFY(m_standin.clearFaults());
        QVERIFY(m_standin.clearRequests());
    }

    // Runs both form encodings the client may send, plus a wrong password that must be refused.
    void authenticate_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<bool>("multipartForm");
        QTest::addColumn<int>("status");
        QTest::newRow("multipart") << kPassword << true << 200;
        QTest::newRow("url-encoded") << kPassword << false << 200;
        QTest::newRow("bad password") << QByteArray("wrong") << true << 403;
    }
    // The login answer must be XML listing every blog of the account in command-line order; a
    // refusal is one non-empty line of plain text.
    void authenticate()
    {
        QFETCH(QByteArray, password);
        QFETCH(bool, multipartForm);
        QFETCH(int, status);
        const QList<Field> fields{{"email", kEmail}, {"password", password}, {"generator", "x"}};
        const QByteArray url = "http://www.tumblr.com/api/authenticate";
        // Multipart or url-encoded body for the same fields, chosen by the row.
        const Reply r = post(multipartForm ? postMultipart(url, fields)
                                           : request("POST", url, urlEncoded(fields),
                                                     "application/x-www-form-urlencoded"));
        QCOMPARE(r.status, status);
        if (status != 200) {
            QVERIFY(!r.body.isEmpty());
            QVERIFY(!r.body.contains('\n'));
            return;
        }
        QVERIFY(r.header("Content-Type").startsWith("text/xml"));
        xhXMLDocument doc;
        QVERIFY(doc.LoadXML(r.body));
        QCOMPARE(doc.GetText(u"/tumblr/@version"_s), u"1.0"_s);
        QVERIFY(doc.SelectSingleNode(u"/tumblr/user/@can-upload-video"_s));
        // Three blogs: mainblog, sideblog and the private "hidden", in the order given in
        // initTestCase.
        QCOMPARE(doc.SelectNodes(u"/tumblr/tumblelog"_s).size(), size_t(3));
        QCOMPARE(doc.GetText(u"/tumblr/tumblelog[1]/@url"_s), u"http://mainblog.tumblr.com/"_s);
        QCOMPARE(doc.GetText(u"/tumblr/tumblelog[1]/@is-primary"_s), u"yes"_s);
        QCOMPARE(doc.GetText(u"/tumblr/tumblelog[2]/@title"_s), u"Side Blog"_s);
        // Only the first blog is marked primary; the attribute is left out rather than set to
        // "no".
        QVERIFY(!doc.SelectSingleNode(u"/tumblr/tumblelog[2]/@is-primary"_s));
        QCOMPARE(doc.GetText(u"/tumblr/tumblelog[3]/@type"_s), u"private"_s);
        // The private blog has a private id, but neither a url nor a name attribute.
        QVERIFY(!doc.GetText(u"/tumblr/tumblelog[3]/@private-id"_s).isEmpty());
        QVERIFY(!doc.SelectSingleNode(u"/tumblr/tumblelog[3]/@url"_s));
        QVERIFY(!doc.SelectSingleNode(u"/tumblr/tumblelog[3]/@name"_s));
    }

    // The post made in initTestCase, read back on its blog and every size fetched.
    void writeThenReadBack()
    {
        // The write's body must be decimal digits only, since it is used as the id in later reads.
        QVERIFY(QRegularExpression(u"^[0-9]+$"_s).match(m_postId).hasMatch());
        // Read with filter=text, so the caption comes back with its HTML tags dropped ("Café
        // bold"), and the slug is built from that caption.
        const Reply r = post(postMultipart(
            "http://mainblog.tumblr.com/api/read?id=" + m_postId.toLatin1(),
            {{"email", kEmail}, {"password", kPassword}, {"filter", "text"}, {"type", "photo"}}));
        QCOMPARE(r.status, 200);
        xhXMLDocument doc;
        QVERIFY(doc.LoadXML(r.body));
        QCOMPARE(doc.GetText(u"/tumblr/@version"_s), u"1.0"_s);
        QCOMPARE(doc.GetText(u"/tumblr/tumblelog/@name"_s), u"mainblog"_s);
        const QString url = u"http://mainblog.tumblr.com/post/"_s + m_postId;
        QCOMPARE(doc.GetText(u"/tumblr/posts/post/@id"_s), m_postId);
        QCOMPARE(doc.GetText(u"/tumblr/posts/post/@url"_s), url);
        QCOMPARE(doc.GetText(u"/tumblr/posts/post/@url-with-slug"_s), url + u"/caf-bold"_s);
        QCOMPARE(doc.GetText(u"/tumblr/posts/post/@type"_s), u"photo"_s);
        QCOMPARE(doc.GetText(u"/tumblr/posts/post/@width"_s), u"1600"_s);
        QCOMPARE(doc.GetText(u"/tumblr/posts/post/@height"_s), u"1000"_s);
        // The GMT date has a fixed "YYYY-MM-DD hh:mm:ss GMT" shape; the exact time is not checked.
        QVERIFY(QRegularExpression(u"^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d GMT$"_s)
                    .match(doc.GetText(u"/tumblr/posts/post/@date-gmt"_s))
                    .hasMatch());
        QVERIFY(!doc.GetText(u"/tumblr/posts/post/@unix-timestamp"_s).isEmpty());
        QVERIFY(!doc.GetText(u"/tumblr/posts/post/@reblog-key"_s).isEmpty());
        QCOMPARE(doc.GetText(u"/tumblr/posts/post/photo-caption"_s), u"Caf\u00e9 bold"_s);
        QCOMPARE(doc.GetText(u"/tumblr/posts/post/photo-link-url"_s),
                 u"http://click.example.org/"_s);
        const auto tags = doc.SelectNodes(u"/tumblr/posts/post/tag"_s);
        QCOMPARE(tags.size(), size_t(2));
        QCOMPARE(xhXMLDocument::NodeText(tags[1]), u"second, with comma"_s);
        // Six sizes in order, then the tags.
        QStringList order;
        for (const auto& n : doc.SelectNodes(u"/tumblr/posts/post/*"_s))
            order << ruvia::fromU8(n.node().name()) +
                         ruvia::fromU8(n.node().attribute("max-width").value());
        QCOMPARE(order, QStringList({u"photo-caption"_s, u"photo-link-url"_s,
                                     u"photo-url1280"_s, u"photo-url500"_s, u"photo-url400"_s,
                                     u"photo-url250"_s, u"photo-url100"_s, u"photo-url75"_s,
                                     u"tag"_s, u"tag"_s}));
        // Each size keeps the 1600x1000 ratio of 16:10: 500 wide gives 500 * 1000 / 1600 = 312.5,
        // listed as 312, and 100 wide gives 62.5, listed as 62; 75 is a square crop. Heights may
        // round either way, so they are checked to within 1.
        const QList<QSize> expected{{1280, 800}, {500, 312}, {400, 250},
                                    {250, 156},  {100, 62},  {75, 75}};
        // The i-th photo-url node goes with the i-th expected size, in the order just checked.
        for (int i = 0; i < 6; ++i) {
            const QByteArray pictureUrl =
                xhXMLDocument::NodeText(doc.SelectNodes(u"/tumblr/posts/post/photo-url"_s)[i])
                    .toLatin1();
            // Each file name ends in its size, with "75sq" for the square one, and keeps the
            // uploaded picture's extension.
            QVERIFY2(QRegularExpression(u"^http://\\d+\\.media\\.tumblr\\.com/tumblr_\\w+o1_"
                                        "(1280|500|400|250|100|75sq)\\.png$"_s)
                         .match(QString::fromLatin1(pictureUrl))
                         .hasMatch(),
                     pictureUrl.constData());
            // The picture address is fetched in proxy form through the same port, and the file
            // must carry the PNG type and the listed width.
            const Reply picture = post(request("GET", pictureUrl));
            QCOMPARE(picture.status, 200);
            QCOMPARE(picture.header("Content-Type"), QByteArray("image/png"));
            const QSize size = pictureSize(picture.body);
            QCOMPARE(size.width(), expected.at(i).width());
            QVERIFY(qAbs(size.height() - expected.at(i).height()) <= 1);
        }
    }

    // Sizes above the picture's width point to the file that holds it whole.
    void smallPicture()
    {
        // A 300-wide JPEG is smaller than the three largest sizes, and replacing field 5 also
        // gives it the file name "small.jpg".
        const QByteArray picture = makePicture(300, 200, "JPEG");
        QList<Field> fields = writeFields(picture);
        fields[5] = {"data", picture, "small.jpg", "image/jpeg"};
        const Reply w = post(postMultipart("http://www.tumblr.com/api/write", fields));
        QCOMPARE(w.status, 201);
        QCOMPARE(m_standin.posts().last().toObject().value(u"originalFileName"_s).toString(),
                 u"small.jpg"_s);
        // No credentials: a published post can be read anonymously.
        const Reply r = post(request("GET", "http://mainblog.tumblr.com/api/read?id=" + w.body));
        xhXMLDocument doc;
        QVERIFY(doc.LoadXML(r.body));
        const auto urls = doc.SelectNodes(u"/tumblr/posts/post/photo-url"_s);
        QCOMPARE(urls.size(), size_t(6));
        QStringList files;
        for (const auto& n : urls)
            files << xhXMLDocument::NodeText(n).section(u'_', -1);
        // Widths 1280, 500 and 400 all exceed or equal the 300-pixel picture, so all three point
        // to the same "400" file holding it whole; only 250, 100 and the square are scaled.
        QCOMPARE(files, QStringList({u"400.jpg"_s, u"400.jpg"_s, u"400.jpg"_s, u"250.jpg"_s,
                                     u"100.jpg"_s, u"75sq.jpg"_s}));
        // The whole-picture file is the posted file, byte for byte.
        const Reply whole = post(request("GET", xhXMLDocument::NodeText(urls[0]).toLatin1()));
        // The whole-picture file is served as uploaded, with its own content type, not re-encoded
        // as PNG.
        QCOMPARE(whole.body, picture);
        QCOMPARE(whole.header("Content-Type"), QByteArray("image/jpeg"));
        // Reached directly too, with a Host header and a path.
        const QByteArray path = QUrl(xhXMLDocument::NodeText(urls[3])).path().toLatin1();
        const Reply direct = post("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QCOMPARE(pictureSize(direct.body).width(), 250);
    }

    // Each row sets one write field to a bad value; only the first two rows pin the exact error
    // text.
    void writeErrors_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("bad password") << QByteArray("password") << QByteArray("nope") << 403
                                      << QByteArray("Your email address or password were "
                                                    "incorrect.");
        // An empty "data" value keeps the part, with its file name, but gives it no bytes.
        QTest::newRow("no picture") << QByteArray("data") << QByteArray() << 400
                                    << QByteArray("Please select a photo to upload.");
        QTest::newRow("unknown group") << QByteArray("group") << QByteArray("else.tumblr.com")
                                       << 400 << QByteArray();
        QTest::newRow("unreadable publish-on")
            << QByteArray("publish-on") << QByteArray("someday soon") << 400 << QByteArray();
    }
    void writeErrors()
    {
        QFETCH(QByteArray, field);
        QFETCH(QByteArray, value);
        QFETCH(int, status);
        QFETCH(QByteArray, text);
        // Counted first so the last check can show that a refused write stores nothing.
        const qsizetype before = m_standin.posts().size();
        QList<Field> fields = writeFields(makePicture(40, 30));
        // The write is queued, so the publish-on row sends a date alongside a queued state.
        fields.append(Field{"state", "queue"});
        bool replaced = false;
        // Replaces a field already in the form and appends any other; "group" and "publish-on" are
        // not in writeFields, so those rows append.
        for (Field& f : fields)
            if (f.name == field) {
                f.value = value;
                replaced = true;
            }
        if (!replaced)
            fields.append(Field{field, value});
        const Reply r = post(postMultipart("http://www.tumblr.com/api/write", fields));
        QCOMPARE(r.status, status);
        if (!text.isEmpty())
            QCOMPARE(r.body, text);
        // Whether or not the text is pinned, an error is one non-empty line.
        QVERIFY(!r.body.isEmpty());
        QVERIFY(!r.body.contains('\n'));
        QCOMPARE(m_standin.posts().size(), before);
    }

    void groupSourceAndVisibility()
    {
        // A write to the second blog as a draft, with both an uploaded picture and a source
        // address.
        QList<Field> fields = writeFields(makePicture(64, 64));
        fields.append(Field{"source", "http://pictures.example.net/far-away.jpg"});
        fields.append(Field{"group", "sideblog.tumblr.com"});
        fields.append(Field{"state", "draft"});
        const Reply w = post(postMultipart("http://www.tumblr.com/api/write", fields));
        QCOMPARE(w.status, 201);
        const QJsonObject stored = m_standin.posts().last().toObject();
        QCOMPARE(stored.value(u"blog"_s).toString(), u"sideblog"_s);
        // The source won over the data, and nothing left this machine.
        QVERIFY(stored.value(u"generated"_s).toBool());
        QCOMPARE(stored.value(u"width"_s).toInt(), 320);
        QCOMPARE(stored.value(u"originalFileName"_s).toString(), QString());

        // The write's body is the new post's id.
        const QByteArray id = w.body;
        const QList<Field> auth{{"email", kEmail}, {"password", kPassword}};
        // Another blog's host does not show it; an unauthenticated read hides a draft.
        // Both answer as for an unknown id: the blog's HTML "not found" page.
        Reply r = post(postMultipart("http://mainblog.tumblr.com/api/read?id=" + id, auth));
        QCOMPARE(r.status, 404);
        QVERIFY(r.body.contains("<html>"));
        // Without credentials, a draft stays hidden even on its own blog.
        r = post(request("GET", "http://sideblog.tumblr.com/api/read?id=" + id));
        QCOMPARE(r.status, 404);
        // With the owner's credentials the draft is returned on its own blog.
        r = post(postMultipart("http://sideblog.tumblr.com/api/read?id=" + id, auth));
        QCOMPARE(xmlText(r.body, u"/tumblr/posts/post/@id"_s), QString::fromLatin1(id));
        // A wrong password on read is a 403 with its own one-line text, unlike the write's.
        r = post(postMultipart("http://sideblog.tumblr.com/api/read?id=" + id,
                               {{"email", kEmail}, {"password", "bad"}}));
        QCOMPARE(r.status, 403);
        QCOMPARE(r.body, QByteArray("Authentication failed."));

        // A source that is one of its own picture URLs is copied.
        const QString own = m_standin.posts().first().toObject().value(u"urls"_s).toObject()
                                .value(u"250"_s).toString();
        // writeFields({}) then removeAt(5) drops the data part altogether, so the source is the
        // only picture.
        fields = writeFields({});
        fields.removeAt(5);
        fields.append(Field{"source", own.toUtf8()});
        QCOMPARE(post(postMultipart("http://www.tumblr.com/api/write", fields)).status, 201);
        const QJsonObject copy = m_standin.posts().last().toObject();
        QVERIFY(!copy.value(u"generated"_s).toBool());
        QCOMPARE(copy.value(u"width"_s).toInt(), 250);
    }

    // The owner's list read: published and private posts, or with state=
    // only those in that state; and the log names the post each write made.
    void listReadByState()
    {
        // Two new posts on the main blog, one draft and one queued, and checks of which list reads
        // show them.
        const QList<Field> auth{{"email", kEmail}, {"password", kPassword}};
        QByteArray ids[2];
        const char* states[2] = {"draft", "queue"};
        for (int i = 0; i < 2; ++i) {
            QList<Field> fields = writeFields(makePicture(32, 32));
            fields.append(Field{"state", states[i]});
            const Reply w = post(postMultipart("http://www.tumblr.com/api/write", fields));
            QCOMPARE(w.status, 201);
            ids[i] = w.body;
            const QJsonArray writes = m_standin.requests(u"write"_s);
            // The request log's last write entry names the post that write created, matching the
            // id in its body.
            QCOMPARE(writes.last().toObject().value(u"postId"_s).toString(), QString::fromLatin1(w.body));
        }
        // Ids of the posts a list read returns; a non-200 reply or a body that is not XML gives an
        // empty list.
        auto listed = [&](const QList<Field>& fields) {
            const Reply r = post(postMultipart("http://mainblog.tumblr.com/api/read", fields));
            QStringList out;
            xhXMLDocument doc;
            if (r.status == 200 && doc.LoadXML(r.body))
                for (const pugi::xpath_node& n : doc.SelectNodes(u"/tumblr/posts/post"_s))
                    out.append(QString::fromUtf8(n.node().attribute("id").value()));
            return out;
        };
        QList<Field> drafts = auth;
        drafts.append(Field{"state", "draft"});
        // Lists are newest first, so the draft just written is the first of the drafts.
        QCOMPARE(listed(drafts).value(0), QString::fromLatin1(ids[0]));
        QList<Field> queued = auth;
        queued.append(Field{"state", "queue"});
        // Asking for queued posts shows the queued one and not the draft.
        QVERIFY(listed(queued).contains(QString::fromLatin1(ids[1])));
        QVERIFY(!listed(queued).contains(QString::fromLatin1(ids[0])));
        // Without a state, the list holds published and private posts, so neither new post may be
        // in it.
        const QStringList published = listed(auth);
        QVERIFY(!published.isEmpty());
        QVERIFY(!published.contains(QString::fromLatin1(ids[0])) && !published.contains(QString::fromLatin1(ids[1])));
    }

    void latestPosts()
    {
        // Origin-form request with a Host header and no credentials; num limits the list to two
        // posts.
        const Reply r = post("GET /api/read?num=2 HTTP/1.1\r\nHost: mainblog.tumblr.com\r\n\r\n");
        QCOMPARE(r.status, 200);
        xhXMLDocument doc;
        QVERIFY(doc.LoadXML(r.body));
        QCOMPARE(doc.SelectNodes(u"/tumblr/posts/post"_s).size(), size_t(2));
        // Newest first.
        QVERIFY(doc.GetText(u"/tumblr/posts/post[1]/@id"_s).toLongLong() >
                doc.GetText(u"/tumblr/posts/post[2]/@id"_s).toLongLong());
    }

    // Each row installs one fault as JSON; "endpoint" picks the request kind it applies to, "host"
    // narrows it to one host, and "check" names how the faulty reply is judged.
    void replyFaults_data()
    {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<QByteArray>("url");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("check");
        const QByteArray read = "http://mainblog.tumblr.com/api/read?id=";
        const QByteArray auth = "http://www.tumblr.com/api/authenticate";
        QTest::newRow("408") << QByteArray(R"({"endpoint":"read","kind":"status","status":408})")
                             << read << 408 << u"one line"_s;
        QTest::newRow("503 html")
            << QByteArray(R"({"endpoint":"authenticate","kind":"status","status":503,"html":true})")
            << auth << 503 << u"several lines"_s;
        QTest::newRow("empty 200") << QByteArray(R"({"endpoint":"read","kind":"empty"})") << read
                                   << 200 << u"empty"_s;
        QTest::newRow("non-XML") << QByteArray(R"({"endpoint":"read","kind":"nonxml"})") << read
                                 << 200 << u"not xml"_s;
        QTest::newRow("maintenance")
            << QByteArray(R"({"endpoint":"any","kind":"maintenance"})") << read << 200
            << u"xhtml"_s;
        QTest::newRow("sizes 500 and 75")
            << QByteArray(R"({"endpoint":"read","kind":"sizes","sizes":[500,75]})") << read << 200
            << u"500 75"_s;
        QTest::newRow("empty post id")
            << QByteArray(R"({"endpoint":"write","kind":"status","status":201,"body":""})")
            << QByteArray("http://www.tumblr.com/api/write") << 201 << u"empty"_s;
        QTest::newRow("non-digit post id")
            << QByteArray(R"({"endpoint":"write","kind":"status","status":201,"body":"ok"})")
            << QByteArray("http://www.tumblr.com/api/write") << 201 << u"ok"_s;
        // A fault for writes must leave a read untouched: all six sizes come back as usual.
        QTest::newRow("other endpoint untouched")
            << QByteArray(R"({"endpoint":"write","kind":"status","status":500})") << read << 200
            << u"500 400 250 100 75 1280"_s;
        // A fault for another host does not hit the main blog's read.
        QTest::newRow("other host untouched")
            << QByteArray(R"({"endpoint":"read","host":"else.tumblr.com","kind":"empty"})")
            << read << 200 << u"500 400 250 100 75 1280"_s;
    }
    // Applies the fault, sends one matching request, checks the faulty answer, then checks that
    // the next identical request is answered normally.
    void replyFaults()
    {
        QFETCH(QByteArray, fault);
        QFETCH(QByteArray, url);
        QFETCH(int, status);
        QFETCH(QString, check);
        QVERIFY(m_standin.addFault(QJsonDocument::fromJson(fault).object()));
        // Read addresses end in "id=" and get the shared post's id appended.
        const QByteArray target = url.endsWith("id=") ? url + m_postId.toLatin1() : url;
        // Writes send a full photo form; reads and logins send only the credentials.
        const QList<Field> fields = url.endsWith("write") ? writeFields(makePicture(20, 20))
                                                         : QList<Field>{{"email", kEmail},
                                                                        {"password", kPassword}};
        const qsizetype postsBefore = m_standin.posts().size();
        const Reply r = post(postMultipart(target, fields));
        QCOMPARE(r.status, status);
        if (check == u"one line") {
            QVERIFY(!r.body.isEmpty() && !r.body.contains('\n'));
        } else if (check == u"several lines") {
            QVERIFY(r.body.count('\n') > 2);
        } else if (check == u"empty") {
            QVERIFY(r.body.isEmpty());
            // Even an empty answer declares its length, so a client can tell it has the whole,
            // empty body.
            QVERIFY(r.hasHeader("Content-Length"));
        } else if (check == u"not xml") {
            QVERIFY(!xhXMLDocument().LoadXML(r.body));
        } else if (check == u"xhtml") {
            xhXMLDocument doc;
            QVERIFY(doc.LoadXML(r.body));
            // The maintenance page is XHTML, so it parses, but its root has no version attribute,
            // unlike an API answer.
            QCOMPARE(doc.GetText(u"/*/@version"_s), QString());
            QVERIFY(r.body.contains("<title>Maintenance</title>"));
        } else if (check == u"ok") {
            QCOMPARE(r.body, QByteArray("ok"));
        } else {
            QStringList sizes;
            xhXMLDocument doc; // the nodes selected live as long as their document
            doc.LoadXML(r.body);
            for (const auto& n : doc.SelectNodes(u"/tumblr/posts/post/photo-url/@max-width"_s))
                sizes << xhXMLDocument::NodeText(n);
            // Both lists are sorted, so only which sizes are listed counts, not their order.
            sizes.sort();
            QStringList expected = check.split(u' ');
            expected.sort();
            QCOMPARE(sizes, expected);
        }
        // A faulted write answered without a real id must still not store a post.
        if (url.endsWith("write")) // a faulted write makes no post
            QCOMPARE(m_standin.posts().size(), postsBefore);
        // Count 1 by default: the next request is served normally.
        const Reply again = post(postMultipart(target, fields));
        QCOMPARE(again.status, url.endsWith("write") ? 201 : 200);
    }

    // Where the Location header goes among the headers of a 301: first (index 0), in between (1),
    // or last (-1).
    void redirects_data()
    {
        QTest::addColumn<QString>("position");
        QTest::addColumn<int>("index");
        QTest::newRow("first") << u"first"_s << 0;
        QTest::newRow("middle") << u"middle"_s << 1;
        QTest::newRow("last") << u"last"_s << -1;
    }
    void redirects()
    {
        QFETCH(QString, position);
        QFETCH(int, index);
        // A redirect to another host, carrying the same post id.
        const QString location = u"http://www.example.org/api/read?id="_s + m_postId;
        QVERIFY(m_standin.addFault({{u"endpoint"_s, u"read"_s},
                                    {u"kind"_s, u"redirect"_s},
                                    {u"location"_s, location},
                                    {u"position"_s, position}}));
        // A POST with no body, so request() adds "Content-Length: 0".
        const Reply r = post(request("POST", "http://mainblog.tumblr.com/api/read?id=" +
                                                 m_postId.toLatin1()));
        QCOMPARE(r.status, 301);
        QCOMPARE(r.header("Location"), location.toLatin1());
        // Finds the index of the last Location header, to compare with the position the fault
        // asked for.
        qsizetype at = -1;
        for (qsizetype i = 0; i < r.headers.size(); ++i)
            if (r.headers.at(i).first == "Location")
                at = i;
        if (index < 0)
            QCOMPARE(at, r.headers.size() - 1);
        else if (index == 0)
            QCOMPARE(at, 0);
        else
            QVERIFY(at > 0 && at < r.headers.size() - 1);
        // The second host of the chain answers the post normally.
        const Reply next = post(request("POST", location.toLatin1()));
        QCOMPARE(next.status, 200);
        QCOMPARE(xmlText(next.body, u"/tumblr/posts/post/@id"_s), m_postId);
    }

    // A redirect fault with no location: a 301 with no Location header.
    void redirectVariants()
    {
        // Without Location.
        QVERIFY(m_standin.addFault({{u"endpoint"_s, u"read"_s}, {u"kind"_s, u"redirect"_s}}));
        Reply r = post(request("GET", "http://mainblog.tumblr.com/api/read"));
        QCOMPARE(r.status, 301);
        QVERIFY(!r.hasHeader("Location"));
        // Always: a loop that never ends by itself.
        QVERIFY(m_standin.addFault({{u"endpoint"_s, u"read"_s},
                                    {u"kind"_s, u"redirect"_s},
                                    {u"always"_s, true},
                                    {u"location"_s, u"http://loop.example.org/api/read"_s}}));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(post(request("GET", "http://loop.example.org/api/read")).status, 301);
        // The log of faults shows the endless one with remaining -1 after three uses.
        QCOMPARE(m_standin.faults().first().toObject().value(u"remaining"_s).toInt(), -1);
        // Only clearing the faults ends the loop.
        QVERIFY(m_standin.clearFaults());
        QCOMPARE(post(request("GET", "http://loop.example.org/api/read")).status, 200);
    }

    // Delays, slow bodies read and written, and dropped connections at three points of the
    // exchange.
    void connectionFaults()
    {
        QElapsedTimer timer;
        // A delay before the answer.
        QVERIFY(m_standin.addFault({{u"endpoint"_s, u"read"_s},
                                    {u"kind"_s, u"delay"_s},
                                    {u"ms"_s, 400}}));
        timer.start();
        Reply r = post(request("GET", "http://mainblog.tumblr.com/api/read"));
        QCOMPARE(r.status, 200);
        QVERIFY(timer.elapsed() >= 350);

        // A slow body: the picture arrives whole, in pieces.
        const QString url = m_standin.posts().first().toObject().value(u"urls"_s).toObject()
                                .value(u"100"_s).toString();
        // The picture fetched without a fault, as the expected bytes.
        const QByteArray fast = post(request("GET", url.toLatin1())).body;
        // The body goes out 1000 bytes at a time with 50 ms between pieces, so N bytes take at
        // least 50 * (N / 1000) ms with integer division: 4500 bytes make 4 full pieces and at
        // least 200 ms.
        QVERIFY(m_standin.addFault({{u"endpoint"_s, u"picture"_s},
                                    {u"kind"_s, u"slow"_s},
                                    {u"chunkBytes"_s, 1000},
                                    {u"chunkDelayMs"_s, 50}}));
        timer.restart();
        r = post(request("GET", url.toLatin1()));
        QCOMPARE(r.body, fast);
        QVERIFY(timer.elapsed() >= 50 * (fast.size() / 1000));

        // A slowly read request body still arrives whole.
        QVERIFY(m_standin.addFault({{u"endpoint"_s, u"write"_s},
                                    {u"kind"_s, u"slow"_s},
                                    {u"readBytes"_s, 4096},
                                    {u"readDelayMs"_s, 10}}));
        const QByteArray picture = makePicture(200, 100, "BMP");
        QList<Field> fields = writeFields(picture);
        r = post(postMultipart("http://www.tumblr.com/api/write", fields));
        QCOMPARE(r.status, 201);
        // The logged size of the data part must equal the whole picture, so nothing was lost to
        // the slow read.
        QCOMPARE(StandIn::field(m_standin.requests(u"write"_s).last().toObject(), u"data"_s)
                     .value(u"size"_s)
                     .toInteger(),
                 picture.size());

        // A dropped connection: closed with no answer at all; only after
        // "reply" was the request carried out.
        for (const char* when : {"request", "headers", "reply"}) {
            const qsizetype postsBefore = m_standin.posts().size();
            QVERIFY(m_standin.addFault({{u"endpoint"_s, u"write"_s},
                                        {u"kind"_s, u"drop"_s},
                                        {u"when"_s, QString::fromLatin1(when)}}));
            QTcpSocket socket;
            socket.connectToHost(u"127.0.0.1"_s, m_standin.port());
            QVERIFY(socket.waitForConnected(5000));
            socket.write(postMultipart("http://www.tumblr.com/api/write", fields));
            QByteArray got;
            // Reads until the server closes; got must stay empty, since a dropped connection sends
            // no answer at all.
            while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
                got += socket.readAll();
            got += socket.readAll();
            QVERIFY(got.isEmpty());
            QVERIFY(socket.state() != QAbstractSocket::ConnectedState);
            // Only a drop in place of the reply comes after the post was stored, so only that case
            // adds one.
            QCOMPARE(m_standin.posts().size(), postsBefore + (qstrcmp(when, "reply") == 0 ? 1 : 0));
        }
        // The logged status of the last, dropped write is 0, since no reply was sent.
        QCOMPARE(m_standin.requests(u"write"_s).last().toObject().value(u"status"_s).toInt(), 0);
    }

    // A write handed over whole and given up on: read slowly, it would take
    // effect later; cut, it never does. (The head's read takes the first
    // 256 KiB at once, so the body is larger.)
    void aCutRequestNeverTakesEffect()
    {
        // Reads 16 KiB every 20 ms; the uncompressed 600x400 BMP is larger than the 256 KiB the
        // head's first read takes, so part of the body is still waiting when the cut comes.
        QVERIFY(m_standin.addFault({{u"endpoint"_s, u"write"_s},
                                    {u"kind"_s, u"slow"_s},
                                    {u"readBytes"_s, 16384},
                                    {u"readDelayMs"_s, 20}}));
        const qsizetype postsBefore = m_standin.posts().size();
        const QByteArray picture = makePicture(600, 400, "BMP");
        QTcpSocket socket;
        socket.connectToHost(u"127.0.0.1"_s, m_standin.port());
        QVERIFY(socket.waitForConnected(5000));
        // The whole request is handed over and the client closes; disconnectFromHost still lets
        // queued bytes go out first.
        socket.write(postMultipart("http://www.tumblr.com/api/write", writeFields(picture)));
        socket.disconnectFromHost();
        QTRY_COMPARE(m_standin.requests(u"write"_s).size(), 1);
        QVERIFY(m_standin.cutIncomingRequests());
        // Long enough for the slow read to have ended had it gone on.
        QTest::qWait(2 * 20 * (picture.size() / 16384));
        QCOMPARE(m_standin.posts().size(), postsBefore);
        // The log entry is marked as cut, and no post was stored.
        QVERIFY(m_standin.requests(u"write"_s).last().toObject().value(u"cut"_s).toBool());
    }

    // The fault control endpoint refuses an unknown kind and text that is not JSON with 400, and
    // adds nothing in either case.
    void badFaultRefused()
    {
        int status = 0;
        m_standin.control("POST", u"/_standin/faults"_s, R"({"kind":"explode"})", &status);
        QCOMPARE(status, 400);
        m_standin.control("POST", u"/_standin/faults"_s, "{not json", &status);
        QCOMPARE(status, 400);
        QVERIFY(m_standin.faults().isEmpty());
    }

    // What tests of the client rely on: fields in order, text and raw bytes.
    void requestLog()
    {
        // One queued write with a publish date; the log must show it exactly as sent.
        const QByteArray picture = makePicture(120, 90);
        QList<Field> fields = writeFields(picture);
        fields.append(Field{"state", "queue"});
        fields.append(Field{"publish-on", "2030-01-01T13:34:00"});
        QCOMPARE(post(postMultipart("http://www.tumblr.com/api/write", fields)).status, 201);
        const QJsonArray log = m_standin.requests();
        // Exactly one entry, because init cleared the log before this test.
        QCOMPARE(log.size(), 1);
        const QJsonObject entry = log.first().toObject();
        QCOMPARE(entry.value(u"method"_s).toString(), u"POST"_s);
        QCOMPARE(entry.value(u"target"_s).toString(), u"http://www.tumblr.com/api/write"_s);
        // proxyForm is true because request() sends an absolute target.
        QVERIFY(entry.value(u"proxyForm"_s).toBool());
        QCOMPARE(entry.value(u"host"_s).toString(), u"www.tumblr.com"_s);
        QCOMPARE(entry.value(u"endpoint"_s).toString(), u"write"_s);
        QCOMPARE(entry.value(u"form"_s).toString(), u"multipart"_s);
        QCOMPARE(entry.value(u"status"_s).toInt(), 201);
        // Headers are logged in the order sent: request() writes Host first and Content-Type
        // second.
        const QJsonArray headers = entry.value(u"headers"_s).toArray();
        QCOMPARE(headers.first().toObject().value(u"name"_s).toString(), u"Host"_s);
        QCOMPARE(headers.at(1).toObject().value(u"name"_s).toString(), u"Content-Type"_s);
        // Fields are logged in form order, including the two appended to writeFields.
        QCOMPARE(StandIn::fieldNames(entry),
                 QStringList({u"email"_s, u"password"_s, u"type"_s, u"caption"_s,
                              u"click-through-url"_s, u"data"_s, u"generator"_s, u"tags"_s,
                              u"state"_s, u"publish-on"_s}));
        QCOMPARE(StandIn::field(entry, u"caption"_s).value(u"value"_s).toString(),
                 u"Caf\u00e9 <b>bold</b>"_s);
        const QJsonObject data = StandIn::field(entry, u"data"_s);
        QCOMPARE(data.value(u"filename"_s).toString(), u"p.png"_s);
        QCOMPARE(data.value(u"contentType"_s).toString(), u"image/png"_s);
        QCOMPARE(data.value(u"size"_s).toInteger(), picture.size());
        QCOMPARE(data.value(u"sha256"_s).toString().toLatin1(),
                 QCryptographicHash::hash(picture, QCryptographicHash::Sha256).toHex());
        QCOMPARE(StandIn::fieldBytes(entry, u"data"_s), picture);
        // The picture bytes are not UTF-8, so the entry carries no "value"; fieldBytes gives back
        // the raw bytes.
        QVERIFY(!data.contains(u"value"_s)); // not UTF-8
        const QJsonObject stored = m_standin.posts().last().toObject();
        QCOMPARE(stored.value(u"state"_s).toString(), u"queue"_s);
        QCOMPARE(stored.value(u"publishOn"_s).toString(), u"2030-01-01T13:34:00"_s);
        // The tags text with a quoted comma is stored as two tags.
        QCOMPARE(stored.value(u"tags"_s).toArray().size(), 2);

        // A large field keeps only its size and hash.
        QByteArray big(200 * 1024, 'x');
        QCOMPARE(post(postMultipart("http://www.tumblr.com/api/authenticate",
                                    {{"email", kEmail}, {"password", kPassword}, {"pad", big}}))
                     .status,
                 200);
        const QJsonObject pad = StandIn::field(m_standin.requests().last().toObject(), u"pad"_s);
        QCOMPARE(pad.value(u"size"_s).toInteger(), big.size());
        QVERIFY(!pad.contains(u"base64"_s));
        QVERIFY(!pad.contains(u"value"_s));
    }

    // Several requests on one connection: 100-continue, a chunked body, then close.
    void keepAliveChunkedAndContinue()
    {
        // Three requests on one connection: the first waits for 100 Continue before its body, the
        // second has a chunked body, and the third asks to close.
        QTcpSocket socket;
        socket.connectToHost(u"127.0.0.1"_s, m_standin.port());
        QVERIFY(socket.waitForConnected(5000));
        QByteArray buffer;
        const QByteArray body = urlEncoded({{"email", kEmail}, {"password", kPassword}});
        socket.write("POST /api/authenticate HTTP/1.1\r\nHost: www.tumblr.com\r\n"
                     "Expect: 100-continue\r\n"
                     "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\n\r\n");
        // 25 bytes is the length of "HTTP/1.1 100 Continue\r\n\r\n": 21 for the status line and 4
        // for the two CRLFs.
        QVERIFY(waitForBytes(socket, buffer, 25));
        QVERIFY(buffer.startsWith("HTTP/1.1 100 Continue\r\n\r\n"));
        // Drops the interim answer so readReply starts at the final one.
        buffer.remove(0, 25);
        // The body is sent only after the 100 Continue arrived.
        socket.write(body);
        Reply r = readReply(socket, buffer);
        QCOMPARE(r.status, 200);
        // A reply that read completely must say the connection stays open.
        QVERIFY(!r.ok || r.header("Connection") == "keep-alive");

        QByteArray chunked = "POST http://www.tumblr.com/api/authenticate HTTP/1.1\r\n"
                             "Host: www.tumblr.com\r\nTransfer-Encoding: chunked\r\n"
                             "Content-Type: application/x-www-form-urlencoded\r\n\r\n";
        // Pieces of 7 bytes, each headed by its length in hex; the last piece may be shorter. A
        // 20-byte body makes pieces of 7, 7 and 6.
        for (qsizetype at = 0; at < body.size(); at += 7) {
            const QByteArray piece = body.mid(at, 7);
            chunked += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
        }
        // The zero-length chunk ends the body.
        socket.write(chunked + "0\r\n\r\n");
        r = readReply(socket, buffer);
        QCOMPARE(r.status, 200);
        // The log marks that this body came chunked.
        QVERIFY(m_standin.requests().last().toObject().value(u"chunked"_s).toBool());

        // Connection: close on the third request; the reply must say so, and the server then
        // closes the socket.
        socket.write("GET http://mainblog.tumblr.com/api/read HTTP/1.1\r\n"
                     "Host: mainblog.tumblr.com\r\nConnection: close\r\n\r\n");
        r = readReply(socket, buffer);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.header("Connection"), QByteArray("close"));
        QVERIFY(socket.state() == QAbstractSocket::UnconnectedState ||
                socket.waitForDisconnected(5000));
    }

    // The way the client will reach it: Qt's own HTTP stack with the stand-in as proxy.
    void throughQtProxy()
    {
        QNetworkAccessManager manager;
        manager.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, StandIn::host(), m_standin.port()));
        auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        // 6 << 20 = 6,291,456 zero bytes follow the JPEG to make a large upload; the picture still
        // decodes, because the check below expects a width of 1400.
        const QByteArray picture = makePicture(1400, 1200, "JPEG") + QByteArray(6 << 20, '\0');
        for (const Field& f : writeFields(picture)) {
            QHttpPart part;
            QByteArray disposition = "form-data; name=\"" + f.name + '"';
            if (!f.filename.isEmpty())
                disposition += "; filename=\"" + f.filename + '"';
            part.setRawHeader("Content-Disposition", disposition);
            part.setBody(f.value);
            form->append(part);
        }
        QNetworkReply* reply =
            manager.post(QNetworkRequest(QUrl(u"http://www.tumblr.com/api/write"_s)), form);
        // The reply takes ownership of the form, so both are freed with the reply.
        form->setParent(reply);
        // Blocks in a local event loop until the reply is finished.
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
        QVERIFY(QRegularExpression(u"^[0-9]+$"_s)
                    .match(QString::fromLatin1(reply->readAll()))
                    .hasMatch());
        reply->deleteLater();
        const QJsonObject entry = m_standin.requests(u"write"_s).last().toObject();
        QVERIFY(entry.value(u"proxyForm"_s).toBool());
        // The hash covers the padded bytes, so the whole upload arrived intact through Qt's stack.
        QCOMPARE(StandIn::field(entry, u"data"_s).value(u"sha256"_s).toString().toLatin1(),
                 QCryptographicHash::hash(picture, QCryptographicHash::Sha256).toHex());
        QCOMPARE(m_standin.posts().last().toObject().value(u"width"_s).toInt(), 1400);
    }

    void persistsAcrossRestart()
    {
        QTemporaryDir dir;
        StandIn first;
        const QStringList args{u"--demo"_s, u"--data"_s, dir.path()};
        QVERIFY(first.start(args));
        const Reply w = exchange(first.port(),
                                 postMultipart("http://www.tumblr.com/api/write",
                                               {{"email", "demo@example.com"},
                                                {"password", "demo"},
                                                {"type", "photo"},
                                                {"data", makePicture(600, 400), "a.png"}}));
        QCOMPARE(w.status, 201);
        // Stopping the first run is needed before the second opens the same folder.
        first.stop();

        StandIn second;
        QVERIFY(second.start(args));
        const Reply r =
            exchange(second.port(), request("GET", "http://demoblog.tumblr.com/api/read?id=" + w.body));
        QCOMPARE(xmlText(r.body, u"/tumblr/posts/post/@id"_s), QString::fromLatin1(w.body));
        // The second photo-url is the 500 size, which exists for the 600-wide picture.
        const QByteArray url = xmlText(r.body, u"/tumblr/posts/post/photo-url[2]"_s).toLatin1();
        QCOMPARE(pictureSize(exchange(second.port(), request("GET", url)).body).width(), 500);
        // New ids keep growing after a restart.
        const Reply w2 = exchange(second.port(),
                                  postMultipart("http://www.tumblr.com/api/write",
                                                {{"email", "demo@example.com"},
                                                 {"password", "demo"},
                                                 {"type", "photo"},
                                                 {"data", makePicture(60, 40), "b.png"}}));
        // Ids keep growing after a restart, so a new post never reuses an old id.
        QVERIFY(w2.body.toLongLong() > w.body.toLongLong());
    }

    void commandLine()
    {
        StandIn other;
        // A blog for an account not given is refused at start, with "unknown account" in the error
        // output.
        QVERIFY(!other.start({u"--blog"_s, u"nobody@example.com:b:T"_s}));
        QVERIFY(other.errorOutput().contains(u"unknown account"_s));
        // A fault of unknown kind is refused on the command line too.
        QVERIFY(!other.start({u"--fault"_s, u"{\"kind\":\"explode\"}"_s}));
        QVERIFY(other.start({u"--account"_s, u"a@b.c:p:w"_s, u"--blog"_s, u"a@b.c:solo:"_s,
                             u"--fault"_s, uR"({"endpoint":"authenticate","kind":"empty"})"_s}));
        QCOMPARE(other.faults().size(), 1);
        const QList<Field> auth{{"email", "a@b.c"}, {"password", "p:w"}};
        const QByteArray url = "http://www.tumblr.com/api/authenticate";
        // The start-up fault makes the first login answer empty; it is spent after that.
        QVERIFY(exchange(other.port(), postMultipart(url, auth)).body.isEmpty());
        // A password with a colon, and a blog without a title.
        const Reply r = exchange(other.port(), postMultipart(url, auth));
        QCOMPARE(r.status, 200);
        QCOMPARE(xmlText(r.body, u"/tumblr/tumblelog/@name"_s), u"solo"_s);
        QVERIFY(!r.body.contains("title="));
    }

    // A test that dies must not leave its stand-in behind.
    void exitsWhenItsParentDies()
    {
        QProcess shell;
        shell.setProgram(u"/bin/sh"_s);
        shell.setArguments({u"-c"_s, u"\"$0\" --port 0 & echo \"pid $!\"; wait"_s,
                            ruvia::test::binDir() + u"/ruvia-standin"_s});
        shell.start();
        QVERIFY(shell.waitForStarted());
        QByteArray out;
        while (!out.contains("listening on") && shell.waitForReadyRead(10000))
            out += shell.readAllStandardOutput();
        const QRegularExpressionMatch m = QRegularExpression(u"pid (\\d+)"_s).match(QString::fromLatin1(out));
        QVERIFY2(m.hasMatch(), out.constData());
        const qint64 pid = m.captured(1).toLongLong();
        shell.kill();
        shell.waitForFinished();
        const bool ended = waitForEnd(pid, 5000);
        if (!ended)
            ::kill(pid_t(pid), SIGKILL);
        QVERIFY(ended);
    }

    // A client that ends its sending after the request still gets the reply.
    void halfCloseGetsItsReply_data()
    {
        // The reply must arrive whether sent at once, after a delay, or paced out in 100-byte
        // pieces.
        QTest::addColumn<QByteArray>("fault");
        QTest::newRow("at once") << QByteArray();
        QTest::newRow("after a delay") << QByteArray(R"({"endpoint":"read","kind":"delay","ms":300})");
        QTest::newRow("paced") << QByteArray(R"({"endpoint":"read","kind":"slow","chunkBytes":100,"chunkDelayMs":20})");
    }
    void halfCloseGetsItsReply()
    {
        QFETCH(QByteArray, fault);
        if (!fault.isEmpty())
            QVERIFY(m_standin.addFault(QJsonDocument::fromJson(fault).object()));
        QTcpSocket socket;
        socket.connectToHost(u"127.0.0.1"_s, m_standin.port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write(request("GET", "http://mainblog.tumblr.com/api/read?id=" + m_postId.toLatin1()));
        // The request must be fully written before the send side is shut; otherwise shutdown could
        // cut it.
        QVERIFY(socket.waitForBytesWritten(5000));
        // Closes only the sending side; the server must still answer and then close.
        QVERIFY(::shutdown(int(socket.socketDescriptor()), SHUT_WR) == 0);
        const QByteArray got = readToEnd(socket);
        QVERIFY2(got.startsWith("HTTP/1.1 200 OK\r\n"), got.left(200).constData());
        QVERIFY(got.contains(m_postId.toLatin1()));
    }

    // Three ways for a multipart type to lack a boundary: no parameters, another parameter, and an
    // empty quoted boundary with the type in mixed case.
    void multipartWithoutBoundaryRefused_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::newRow("no parameters") << QByteArray("multipart/form-data");
        QTest::newRow("other parameter") << QByteArray("multipart/form-data; charset=utf-8");
        QTest::newRow("empty boundary") << QByteArray("Multipart/Form-Data; boundary=\"\"");
    }
    void multipartWithoutBoundaryRefused()
    {
        QFETCH(QByteArray, contentType);
        const QByteArray body = urlEncoded({{"email", kEmail}, {"password", kPassword}});
        // The body is url-encoded, but the declared type decides, so the missing boundary is what
        // gets refused.
        const Reply r = post(request("POST", "http://www.tumblr.com/api/authenticate", body, contentType));
        QCOMPARE(r.status, 400);
        QCOMPARE(r.body, QByteArray("Malformed form: no boundary."));
    }

    // What a client sends or leaves unread cannot make the server's memory
    // grow without bound, and a connection left idle is closed.
    void trailersAreBounded_data()
    {
        // 20000 lines of 14 bytes make 280,000 bytes of trailers; the other row sends one
        // 300,000-byte line with no end.
        QTest::addColumn<QByteArray>("trailer");
        QTest::newRow("many lines") << QByteArray("X-Trailer: 1\r\n").repeated(20000);
        QTest::newRow("one endless line") << "X-Trailer: " + QByteArray(300000, 'a');
    }
    void trailersAreBounded()
    {
        QFETCH(QByteArray, trailer);
        QTcpSocket socket;
        socket.connectToHost(u"127.0.0.1"_s, m_standin.port());
        QVERIFY(socket.waitForConnected(5000));
        // The chunked body ends at once with "0\r\n", so everything after it is trailer section.
        socket.write("POST http://www.tumblr.com/api/authenticate HTTP/1.1\r\nHost: www.tumblr.com\r\n"
                     "Transfer-Encoding: chunked\r\n\r\n0\r\n" + trailer);
        QByteArray buffer;
        const Reply r = readReply(socket, buffer);
        // 431 is the status for header fields that are too large; the server must refuse instead
        // of buffering without end.
        QCOMPARE(r.status, 431);
    }

    void declaredBodySizesTakeNoMemory()
    {
        // Virtual size before the connections, in kB.
        const qint64 before = procStatusKb(m_standin.pid(), "VmSize");
        QList<QTcpSocket*> sockets;
        for (int i = 0; i < 4; ++i) {
            auto* socket = new QTcpSocket(this);
            socket->connectToHost(u"127.0.0.1"_s, m_standin.port());
            QVERIFY(socket->waitForConnected(5000));
            // Each connection declares a 400,000,000-byte body and sends only its first boundary
            // line; a server that reserved the declared size would grow by hundreds of MiB per
            // connection.
            socket->write("POST http://www.tumblr.com/api/write HTTP/1.1\r\nHost: www.tumblr.com\r\n"
                          "Content-Type: multipart/form-data; boundary=x\r\nContent-Length: 400000000\r\n\r\n--x\r\n");
            QVERIFY(socket->waitForBytesWritten(5000));
            sockets.append(socket);
        }
        // Gives the server 300 ms to read all four heads.
        QTest::qWait(300);
        const qint64 grown = procStatusKb(m_standin.pid(), "VmSize") - before;
        qDeleteAll(sockets);
        // 256 * 1024 kB is 256 MiB, less than even one declared body.
        QVERIFY2(grown < 256 * 1024, qPrintable(u"%1 kB"_s.arg(grown)));
    }

    void unreadPipelinedRepliesAreNotHeld()
    {
        // Random pixels do not compress, so even the PNG stays large; the check below wants over
        // 50,000 bytes per reply.
        QImage noise(700, 500, QImage::Format_RGB32);
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, QRandomGenerator::global()->generate());
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        noise.save(&buffer, "PNG");
        const Reply w = post(postMultipart("http://www.tumblr.com/api/write", writeFields(png)));
        QCOMPARE(w.status, 201);
        // The 1280 size, the largest address the post lists.
        const QString url = m_standin.posts().last().toObject().value(u"urls"_s).toObject()
                                .value(u"1280"_s).toString();
        const QByteArray one = request("GET", url.toLatin1());
        const qsizetype pictureBytes = post(one).body.size();
        QVERIFY(pictureBytes > 50000);
        QTcpSocket socket;
        socket.connectToHost(u"127.0.0.1"_s, m_standin.port());
        QVERIFY(socket.waitForConnected(5000));
        // Qt stops taking data from the kernel once 4096 bytes are buffered, so the replies back
        // up to the server.
        socket.setReadBufferSize(4096); // we read nothing: the replies pile up at the server
        const qint64 before = procStatusKb(m_standin.pid(), "VmRSS");
        const int count = 300;
        // 300 pipelined requests for the same picture, sent at once and not read.
        socket.write(one.repeated(count));
        QTest::qWait(1000);
        // Resident memory growth after a second; it must stay under 64 MiB while the unread
        // replies add up to 300 times the picture's size.
        const qint64 grown = procStatusKb(m_standin.pid(), "VmRSS") - before;
        QVERIFY2(grown < 64 * 1024, qPrintable(u"%1 kB for %2 kB of replies"_s.arg(grown).arg(count * pictureBytes / 1024)));
        // Reading resumes the replies, all of them.
        socket.setReadBufferSize(0);
        QByteArray unread;
        // All 300 replies must still arrive whole and each be the picture's size, in order.
        for (int i = 0; i < count; ++i) {
            const Reply r = readReply(socket, unread);
            QVERIFY2(r.ok && r.body.size() == pictureBytes, qPrintable(QString::number(i)));
        }
    }

    // Idle after nothing, half a head, half a body, or one complete reply.
    void idleConnectionsAreClosed_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("half a head") << QByteArray("GET /api/read HTTP/1.1\r\nHost: a");
        QTest::newRow("half a body")
            << QByteArray("POST /api/authenticate HTTP/1.1\r\nHost: www.tumblr.com\r\nContent-Length: 100\r\n\r\nemail=");
        QTest::newRow("after a reply")
            << QByteArray("GET http://mainblog.tumblr.com/api/read HTTP/1.1\r\nHost: mainblog.tumblr.com\r\n\r\n");
    }
    void idleConnectionsAreClosed()
    {
        QFETCH(QByteArray, sent);
        StandIn quick;
        QVERIFY2(quick.start({u"--account"_s, u"me@example.com:secret"_s, u"--blog"_s,
                              u"me@example.com:mainblog:Main Blog"_s, u"--idle-timeout"_s, u"300"_s}),
                 qPrintable(quick.errorOutput()));
        QTcpSocket socket;
        socket.connectToHost(u"127.0.0.1"_s, quick.port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write(sent);
        QElapsedTimer timer;
        timer.start();
        // Waits up to 5 s for the server to close the connection.
        readToEnd(socket, 5000);
        QVERIFY(socket.state() != QAbstractSocket::ConnectedState);
        // Closed, but not before about the timeout; 250 leaves a margin under the 300 ms.
        QVERIFY(timer.elapsed() >= 250);
    }

    // The log keeps every request's fields, but the raw bytes of only a
    // bounded amount of them.
    void requestLogKeepsNoLargeBodies()
    {
        // 40 padding fields of 60,000 bytes each, about 2.4 MB, plus the credentials.
        QList<Field> fields{{"email", kEmail}, {"password", kPassword}};
        for (int i = 0; i < 40; ++i)
            fields.append({"pad" + QByteArray::number(i), QByteArray(60000, char('a' + i % 26))});
        QCOMPARE(post(postMultipart("http://www.tumblr.com/api/authenticate", fields)).status, 200);
        const QByteArray log = m_standin.control("GET", u"/_standin/requests"_s);
        // The whole log stays under 256 KiB despite the large body.
        QVERIFY2(log.size() < 256 * 1024, qPrintable(QString::number(log.size())));
        const QJsonObject entry = QJsonDocument::fromJson(log).array().last().toObject();
        // Every field keeps an entry, 42 here, even when its bytes are not kept.
        QCOMPARE(StandIn::fields(entry).size(), fields.size());
        QCOMPARE(StandIn::field(entry, u"email"_s).value(u"value"_s).toString(), QString::fromLatin1(kEmail));
        // Each field's size and hash match what was sent; the raw bytes are compared only for
        // fields whose base64 was kept.
        for (const Field& f : fields) {
            const QJsonObject logged = StandIn::field(entry, QString::fromLatin1(f.name));
            QCOMPARE(logged.value(u"size"_s).toInteger(), f.value.size());
            QCOMPARE(logged.value(u"sha256"_s).toString().toLatin1(),
                     QCryptographicHash::hash(f.value, QCryptographicHash::Sha256).toHex());
            if (logged.contains(u"base64"_s))
                QCOMPARE(StandIn::fieldBytes(entry, QString::fromLatin1(f.name)), f.value);
        }
    }

    void listensOnLoopbackOnly()
    {
        int others = 0;
        for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
            if (address.isLoopback() || address.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            ++others;
            QTcpSocket socket;
            socket.connectToHost(address, m_standin.port());
            QVERIFY2(!socket.waitForConnected(2000), qPrintable(address.toString()));
        }
        // The IPv6 loopback must refuse it too, so only the IPv4 loopback serves.
        QTcpSocket v6;
        v6.connectToHost(QHostAddress(QHostAddress::LocalHostIPv6), m_standin.port());
        QVERIFY(!v6.waitForConnected(2000));
        // A machine with only loopback addresses still passes, with a note that only IPv6 loopback
        // was checked.
        if (others == 0)
            qInfo("no non-loopback IPv4 address on this machine; checked IPv6 loopback only");
    }
};

// A core application without a GUI; qWait, QEventLoop and the socket signals need its event loop.
QTEST_GUILESS_MAIN(TestStandIn)
#include "test_standin.moc"
