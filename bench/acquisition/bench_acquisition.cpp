// Firmware acquisition throughput on loopback: FileDownloader in file mode
// (streamed write and MD5) against curl, and computeFileHash against md5sum,
// on one large file (1 GiB unless ARBENIX_BENCH_SIZE_MB says otherwise).
// The file is served by a plain sendfile() server on 127.0.0.1 in a thread of
// its own, so the server is never the bottleneck. Prints one table.
//
//   bench_acquisition

#include "acquisition/DownloadExtractFirmware.h"
#include "foundation/FileDownloader.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

namespace {

// Serves one file to every GET until stopped; loopback only.
class SendfileServer
{
public:
    // Binds to a port the kernel picks, reads it back, and starts the serving thread last. By then
    // the socket is listening and m_port is set, so port() is valid as soon as the object exists,
    // and an early client waits in the backlog.
    explicit SendfileServer(const std::string &path) : m_path(path)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 asks the kernel for any free port; getsockname() below overwrites addr with the
        // real one.
        addr.sin_port = 0;
        ::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        ::listen(m_listen, 8);
        socklen_t len = sizeof addr;
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    // shutdown() makes a blocked accept() return an error, which ends run(). The join must come
    // before the members go: destroying a thread that is still joinable terminates the program. A
    // transfer in progress is finished first, so the destructor can block on a slow client.
    ~SendfileServer()
    {
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        m_thread.join();
    }
    int port() const { return m_port; }

private:
    // Clients are served strictly one after the other, which is enough because main() runs its
    // downloads in sequence. The request's method and path are not looked at: whatever is asked
    // for, the reply is the whole file.
    void run()
    {
        while (!m_stop) {
            const int client = ::accept(m_listen, nullptr, nullptr);
            if (client < 0)
                return;
            char request[4096];
            std::string head;
            // A request header may arrive in pieces, so the blank line that ends it is searched
            // for in all that was received so far, not in the last piece.
            while (head.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(client, request, sizeof request, 0);
                if (n <= 0)
                    break;
                head.append(request, size_t(n));
            }
            const int fd = ::open(m_path.c_str(), O_RDONLY);
            struct stat st{};
            ::fstat(fd, &st);
            const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(st.st_size)
                                      + "\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
            ::send(client, reply.data(), reply.size(), 0);
            off_t offset = 0;
            // sendfile() advances offset itself and may send less than asked. On Linux one call
            // moves just under 2 GiB at most, so larger files need several rounds.
            while (offset < st.st_size) {
                if (::sendfile(client, fd, &offset, size_t(st.st_size - offset)) <= 0)
                    break;
            }
            ::close(fd);
            ::shutdown(client, SHUT_WR);
            // Waits for the client to close its side. Closing a socket with unread input can reset
            // the connection and cost the client the end of the file.
            while (::recv(client, request, sizeof request, 0) > 0) {
            }
            ::close(client);
        }
    }

    std::string m_path;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

bool writeSource(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(4 * 1024 * 1024, Qt::Uninitialized);
    for (int i = 0; i < block.size(); ++i)
        block[i] = char((i * 7919) >> 3);
    // The last block is cut to what remains: 6 MiB is written as 4 MiB and then 2 MiB.
    for (qint64 written = 0; written < size;) {
        const qint64 n = qMin<qint64>(block.size(), size - written);
        if (file.write(block.constData(), n) != n)
            return false;
        written += n;
    }
    return true;
}

// Returns wall-clock seconds including the tool's own start and exit, or -1 when it cannot be
// started or reports failure; row() prints that as "n/a". Only the error channel is forwarded, so
// md5sum's digest line does not end up in the table.
double runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    // -1 waits without limit; the default of 30 seconds could cut off a run on a large file.
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return -1;
    return double(clock.nsecsElapsed()) / 1e9;
}

// Zero or negative seconds mean "no measurement", which also keeps the division below from
// dividing by zero. 1 GiB in 0.5 s prints as 2048.0 MiB/s.
void row(const char *what, qint64 bytes, double seconds)
{
    if (seconds <= 0) {
        std::printf("| %-38s | %10s | %10s |\n", what, "n/a", "n/a");
        return;
    }
    std::printf("| %-38s | %10.3f | %10.1f |\n", what, seconds, double(bytes) / seconds / 1048576.0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Unset, non-numeric, zero and negative values all fall back to 1024.
    const qint64 sizeMb = qEnvironmentVariableIntValue("ARBENIX_BENCH_SIZE_MB") > 0
                              ? qEnvironmentVariableIntValue("ARBENIX_BENCH_SIZE_MB")
                              : 1024;
    const qint64 size = sizeMb * 1024 * 1024;
    QTemporaryDir dir;
    const QString source = dir.filePath("source.bin");
    if (!writeSource(source, size)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(source));
        return 1;
    }
    // Used twice: as the checksum handed to the downloader and as the value the timed hash run
    // must reproduce.
    const QByteArray digest = computeFileHash(source, QCryptographicHash::Md5);
    SendfileServer server(source.toStdString());
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/firmware/source.bin").arg(server.port()));

    // FileDownloader, file mode, digest checked on the fly.
    const QString target = dir.filePath("download.bin");
    FileDownloader downloader(0, false, url, QStringLiteral("bench | 0 | 260807"), target, digest);
    // Stays -1 until a signal arrives, so only a reported 0 counts as success.
    int status = -1;
    QEventLoop loop;
    QObject::connect(&downloader, &FileDownloader::statusChanged, &loop, [&](int, int s) {
        status = s;
        loop.quit();
    });
    QElapsedTimer clock;
    clock.start();
    downloader.start();
    loop.exec();
    const double downloaderSeconds = double(clock.nsecsElapsed()) / 1e9;
    QFile::remove(target);

    const double curlSeconds = runTool("curl", {"-s", "-o", dir.filePath("curl.bin"), url.toString()});
    // Each copy is deleted once timed, so the folder holds the source and at most one download.
    QFile::remove(dir.filePath("curl.bin"));

    clock.restart();
    const QByteArray hashed = computeFileHash(source, QCryptographicHash::Md5);
    const double hashSeconds = double(clock.nsecsElapsed()) / 1e9;
    const double md5sumSeconds = runTool("md5sum", {source});

    std::printf("Firmware acquisition, %lld MiB on loopback\n\n", sizeMb);
    std::printf("| %-38s | %10s | %10s |\n", "operation", "seconds", "MiB/s");
    std::printf("|%s|%s|%s|\n", std::string(40, '-').c_str(), std::string(12, '-').c_str(), std::string(12, '-').c_str());
    row(status == 0 ? "FileDownloader (file, MD5 streamed)" : "FileDownloader (FAILED)", size, downloaderSeconds);
    row("curl -o", size, curlSeconds);
    row(hashed == digest ? "computeFileHash (MD5)" : "computeFileHash (WRONG)", size, hashSeconds);
    row("md5sum", size, md5sumSeconds);
    // Only the project's own two operations decide the exit code; a missing curl or md5sum just
    // leaves an "n/a" row.
    return status == 0 && hashed == digest ? 0 : 1;
}
