// A stand-in for the phone application in tests: reads the pairing QR code
// from a screenshot of the pairing dialog, logs in with its code and
// uploads a project folder over share protocol 2 (or 1).
//
//   naloscan_phone --qr SHOT.png [--host ADDRESS] [--protocol 1|2] [--v1-port N]
//                  [--cacert PEM] [--name NAME] PROJECT_FOLDER
//
// --host replaces the QR code's addresses (tests use 127.0.0.1); --name is
// the project folder name sent to the computer (the folder's own name by
// default). Standard output: one line per step. Exit status 0 when every
// file was accepted, 1 for bad arguments or an unreadable QR code, 2 when
// the computer refused or the connection failed (the phone then reports
// the failure to the computer, as the application does).

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStringList>
#include <QTextStream>
#include <QUrl>
#include <QUrlQuery>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/wechat_qrcode.hpp>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Values that no option sets keep the defaults here; main fills in an absent name from the folder.
struct Options
{
    QString qr;
    QString host;
    int protocol = 2;
    int v1Port = 9706;
    QString caCert;
    QString name;
    QString folder;
};

struct Pairing
{
    QString host;
    QString code;
    int port = 0;
};

// The outcome of one request. The token comes from the X-Token response header and stays empty
// when the answer has none.
struct Reply
{
    int status = 0;  // 0: no answer
    QByteArray token;
};

// Flushes after each line because standard output is block buffered when piped, and a test waiting
// on a step would otherwise see nothing until the end.
void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Each option takes the next argument and steps i past it. An option left last without its value
// matches no branch that reads one and ends in the final else, as do unknown options and a second
// folder.
bool parseOptions(const QStringList& args, Options& o)
{
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--qr") && hasValue) {
            o.qr = args.at(++i);
        } else if (a == QLatin1String("--host") && hasValue) {
            o.host = args.at(++i);
        } else if (a == QLatin1String("--protocol") && hasValue) {
            o.protocol = args.at(++i).toInt();
        } else if (a == QLatin1String("--v1-port") && hasValue) {
            o.v1Port = args.at(++i).toInt();
        } else if (a == QLatin1String("--cacert") && hasValue) {
            o.caCert = args.at(++i);
        } else if (a == QLatin1String("--name") && hasValue) {
            o.name = args.at(++i);
        } else if (o.folder.isEmpty() && !a.startsWith(QLatin1String("--"))) {
            o.folder = a;
        } else {
            return false;
        }
    }
    // toInt gives 0 for text that is no number, so "--protocol abc" is refused here.
    return !o.qr.isEmpty() && !o.folder.isEmpty() && (o.protocol == 1 || o.protocol == 2);
}

// The QR code's text, as the phone's camera would read it.
QString readQr(const QString& path)
{
    const cv::Mat image = cv::imread(path.toStdString(), cv::IMREAD_COLOR);
    // imread reports a missing or undecodable picture by an empty matrix, not by an exception.
    if (image.empty()) {
        return QString();
    }
    cv::wechat_qrcode::WeChatQRCode reader;
    const std::vector<std::string> texts = reader.detectAndDecode(image);
    // Only the first code found counts. The null string for none makes main end with status 1.
    return texts.empty() ? QString() : QString::fromStdString(texts.front());
}

// Needs no separate check for broken JSON: it parses to an empty object, whose members read as an
// empty string, 0 and an empty list, and the last test then refuses them.
bool parsePayload(const QString& text, const QString& hostOverride, Pairing& pairing)
{
    const QJsonObject payload = QJsonDocument::fromJson(text.toUtf8()).object();
    pairing.code = payload.value(QStringLiteral("verifyCode")).toString();
    pairing.port = payload.value(QStringLiteral("port")).toInt();
    const QJsonArray addresses = payload.value(QStringLiteral("ipList")).toArray();
    // An address given by the caller wins; otherwise the first entry of ipList is taken and the
    // others are not tried.
    pairing.host = hostOverride;
    if (pairing.host.isEmpty() && !addresses.isEmpty()) {
        pairing.host = addresses.first().toString();
    }
    // The port must be present even for protocol 1, which connects to its own port instead.
    return pairing.code.size() == 4 && pairing.port > 0 && !pairing.host.isEmpty()
           && payload.value(QStringLiteral("version")).toInt() == 2;
}

// Turns Qt's asynchronous requests into blocking calls. One manager serves a whole upload, so its
// requests share the connection cache and the TLS settings.
class Client
{
public:
    explicit Client(const QString& caCert)
    {
        m_ssl = QSslConfiguration::defaultConfiguration();
        if (!caCert.isEmpty()) {
            // This replaces the default authorities rather than adding to them, so the computer's
            // certificate must then chain to one from this PEM file.
            m_ssl.setCaCertificates(QSslCertificate::fromPath(caCert));
        }
    }

    ~Client() { m_manager.clearConnectionCache(); }

    // Returns only once the reply has finished, successfully or not, so callers can send their
    // requests strictly one after another.
    Reply send(const QByteArray& verb, const QUrl& url, const QList<QPair<QByteArray, QByteArray>>& headers,
               const QByteArray& body = QByteArray())
    {
        QNetworkRequest request(url);
        // After 20 seconds without any transfer Qt aborts the request, which also emits finished;
        // without it a silent computer would keep the loop below running.
        request.setTransferTimeout(20000);
        if (url.scheme() == QLatin1String("https")) {
            request.setSslConfiguration(m_ssl);
        }
        for (const auto& header : headers) {
            request.setRawHeader(header.first, header.second);
        }
        QNetworkReply* reply = m_manager.sendCustomRequest(request, verb, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        Reply result;
        // The attribute is unset when no HTTP response arrived, and toInt turns that into 0. A
        // refusal such as 403 is an answer and keeps its number.
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.token = reply->rawHeader("X-Token");
        if (result.status == 0) {
            say(QStringLiteral("no answer: %1 (%2)").arg(reply->errorString(), url.path()));
        }
        // The manager is the reply's parent and would otherwise keep it until the client is
        // destroyed.
        delete reply;
        return result;
    }

private:
    QNetworkAccessManager m_manager;
    QSslConfiguration m_ssl;
};

struct LocalFile
{
    QString relative;
    QString path;
    qint64 size = 0;
};

// Lists the files of all subfolders, hidden ones too, and sets total to the sum of their sizes. An
// empty folder gives an empty list and 0.
std::vector<LocalFile> projectFiles(const QString& folder, qint64& total)
{
    std::vector<LocalFile> files;
    total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        LocalFile file;
        file.path = it.filePath();
        // Relative to the project folder, for example "Scan 1/mesh.ply"; the uploads put the
        // project name in front.
        file.relative = QDir(folder).relativeFilePath(file.path);
        file.size = it.fileInfo().size();
        total += file.size;
        files.push_back(file);
    }
    // The directory iterator promises no order; sorting makes the upload order, and the file named
    // in the begin message, repeatable.
    std::sort(files.begin(), files.end(), [](const LocalFile& a, const LocalFile& b) { return a.relative < b.relative; });
    return files;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs in a fixed order: login, a begin message, one upload and one progress message per file, an
// end message, logout. The token from the login goes with every later request.
int uploadVersion2(const Options& o, const Pairing& pairing)
{
    Client client(o.caCert);
    const QString base = QStringLiteral("https://%1:%2").arg(pairing.host).arg(pairing.port);
    // The code serves as both user and password: 1234 becomes "1234:1234", sent as "Basic
    // MTIzNDoxMjM0".
    const QByteArray basic = "Basic " + (pairing.code + QLatin1Char(':') + pairing.code).toUtf8().toBase64();
    const Reply login = client.send("GET", QUrl(base + QStringLiteral("/1/login")), {{"Authorization", basic}});
    say(QStringLiteral("login %1").arg(login.status));
    // Status 200 alone is not enough, since the requests that follow need the token.
    if (login.status != 200 || login.token.isEmpty()) {
        return 2;
    }
    const QByteArray token = login.token;
    qint64 total = 0;
    const std::vector<LocalFile> files = projectFiles(o.folder, total);
    // Sends the byte counts and flags in the query and the path in a header. finish is 1 from the
    // begin message on and 2 only in the end message; error is 1 only after a refused file.
    const auto progress = [&](qint64 current, int finish, int error, const QString& path) {
        QUrl url(base + QStringLiteral("/1/uploadprogress"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("current"), QString::number(current));
        query.addQueryItem(QStringLiteral("total"), QString::number(total));
        query.addQueryItem(QStringLiteral("finish"), QString::number(finish));
        query.addQueryItem(QStringLiteral("error"), QString::number(error));
        url.setQuery(query);
        return client.send("POST", url, {{"X-Token", token}, {"path", path.toUtf8()}}).status;
    };
    // A project without files is announced by its folder name alone.
    const QString first = files.empty() ? o.name : o.name + QLatin1Char('/') + files.front().relative;
    int status = progress(0, 1, 0, first);
    say(QStringLiteral("begin %1").arg(status));
    if (status != 200) {
        return 2;
    }
    // Counts accepted files only. With files of 100 and 200 bytes, a refusal of the second reports
    // current=100 and total=300.
    qint64 done = 0;
    for (const LocalFile& file : files) {
        const QString remote = o.name + QLatin1Char('/') + file.relative;
        // The whole file travels in one request, hence offset 0 and the full size as its length.
        status = client
                     .send("POST", QUrl(base + QStringLiteral("/1/upload")),
                           {{"X-Token", token},
                            {"Content-Type", "application/octet-stream"},
                            {"X-File-Length", QByteArray::number(file.size)},
                            {"offset", "0"},
                            {"reupload", "1"},
                            {"file", remote.toUtf8()}},
                           readFile(file.path))
                     .status;
        say(QStringLiteral("upload %1 %2").arg(remote).arg(status));
        if (status != 200) {
            // The answer to this report is not looked at, as the run ends with status 2 either
            // way.
            progress(done, 1, 1, remote);
            say(QStringLiteral("refused"));
            return 2;
        }
        done += file.size;
        progress(done, 1, 0, remote);
    }
    status = progress(total, 2, 0, first);
    say(QStringLiteral("end %1").arg(status));
    // Sent before the end status is judged, so the session is logged out even when the end message
    // was refused.
    client.send("GET", QUrl(base + QStringLiteral("/1/logout")), {{"X-Token", token}});
    if (status != 200) {
        return 2;
    }
    say(QStringLiteral("uploaded"));
    return 0;
}

// Speaks plain HTTP to the port from the options, not the one in the QR code. There is no token:
// each request carries the pairing code itself.
int uploadVersion1(const Options& o, const Pairing& pairing)
{
    // The braces matter: with parentheses this line would declare a function. No certificate is
    // needed without TLS.
    Client client{QString()};
    const QString base = QStringLiteral("http://%1:%2").arg(pairing.host).arg(o.v1Port);
    const QByteArray code = pairing.code.toUtf8();
    // extra is appended as it stands, so it brings its own ampersand:
    // "verifycode=1234&closetype=done".
    const auto get = [&](const QString& path, const QString& extra) {
        QUrl url(base + path);
        url.setQuery(QStringLiteral("verifycode=%1%2").arg(pairing.code, extra));
        return client.send("GET", url, {}).status;
    };
    int status = get(QStringLiteral("/connect"), QString());
    say(QStringLiteral("connect %1").arg(status));
    if (status != 200) {
        return 2;
    }
    qint64 total = 0;
    const std::vector<LocalFile> files = projectFiles(o.folder, total);
    qint64 done = 0;
    for (const LocalFile& file : files) {
        const QString remote = o.name + QLatin1Char('/') + file.relative;
        // Added before sending, unlike in version 2, because transsize includes the file being
        // sent: files of 100 and 200 bytes send 100, then 300, which equals totalsize.
        done += file.size;
        status = client
                     .send("POST", QUrl(base + QStringLiteral("/file")),
                           {{"Content-Type", "application/octet-stream"},
                            {"verifycode", code},
                            {"path", remote.toUtf8()},
                            {"partnum", "1"},
                            {"partindex", "1"},
                            {"datatype", "file"},
                            {"transsize", QByteArray::number(done)},
                            {"filenum", QByteArray::number(static_cast<qulonglong>(files.size()))},
                            {"totalsize", QByteArray::number(total)}},
                           readFile(file.path))
                     .status;
        say(QStringLiteral("file %1 %2").arg(remote).arg(status));
        // The first refusal cancels the transfer; the remaining files are not sent.
        if (status != 200) {
            get(QStringLiteral("/close"), QStringLiteral("&closetype=cancel"));
            say(QStringLiteral("refused"));
            return 2;
        }
    }
    status = get(QStringLiteral("/close"), QStringLiteral("&closetype=done"));
    say(QStringLiteral("close %1").arg(status));
    if (status != 200) {
        return 2;
    }
    say(QStringLiteral("uploaded"));
    return 0;
}

} // namespace

// Qt's TLS back end keeps OpenSSL state of connections that are still
// closing when this stand-in ends; the leak checker would take it for ours.
extern "C" const char* __lsan_default_suppressions()
{
    // The leak checker drops reports whose call stack matches this library name.
    return "leak:libcrypto.so\n";
}

int main(int argc, char** argv)
{
    // Must exist before the network manager and the event loops used by the uploads.
    QCoreApplication app(argc, argv);
    Options options;
    if (!parseOptions(app.arguments(), options)) {
        std::fprintf(stderr,
                     "usage: naloscan_phone --qr SHOT.png [--host ADDRESS] [--protocol 1|2] [--v1-port N] "
                     "[--cacert PEM] [--name NAME] PROJECT_FOLDER\n");
        return 1;
    }
    if (options.name.isNull()) {
        options.name = QDir(options.folder).dirName();
    }
    const QString text = readQr(options.qr);
    Pairing pairing;
    // An unreadable picture and an unusable payload end alike, before any connection is made.
    if (text.isEmpty() || !parsePayload(text, options.host, pairing)) {
        say(QStringLiteral("no pairing code in %1").arg(options.qr));
        return 1;
    }
    say(QStringLiteral("paired %1 port %2").arg(pairing.host).arg(pairing.port));
    return options.protocol == 2 ? uploadVersion2(options, pairing) : uploadVersion1(options, pairing);
}
