/*
 * Runs the openssl command line three times: first a self-signed authority, then a server key and
 * signing request, then a server certificate that the authority signs for 127.0.0.1. The results
 * are loaded into the struct's fields. Each run must end normally with exit code 0 within 60
 * seconds, and a failed step stops the chain.
 */
#include "TestCertificates.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

bool runOpenssl(const QStringList& arguments) {
    QProcess openssl;
    // openssl's error output goes to the test's own stderr so that failures are visible.
    openssl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    openssl.start(QStringLiteral("openssl"), arguments);
    return openssl.waitForFinished(60000) && openssl.exitStatus() == QProcess::NormalExit &&
           openssl.exitCode() == 0;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    // An unreadable file gives an empty array, which makes the certificate or key null and so
    // makes make return false.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

bool TestCertificates::make(const QString& dir) {
    const QDir folder(dir);
    const QString caKey = folder.filePath("ca.key");
    const QString caCertificate = folder.filePath("ca.pem");
    const QString key = folder.filePath("server.key");
    const QString request = folder.filePath("server.csr");
    const QString certificate = folder.filePath("server.pem");
    const QString extensions = folder.filePath("server.ext");
    QFile extensionFile(extensions);
    // The extension file must exist before the signing step reads it with -extfile; the IP
    // subjectAltName is what lets a client match the address 127.0.0.1.
    if (!extensionFile.open(QIODevice::WriteOnly) ||
        extensionFile.write("subjectAltName=IP:127.0.0.1\n") < 0) {
        return false;
    }
    extensionFile.close();
    // -nodes leaves the keys unencrypted, so QSslKey can load them without a passphrase.
    const bool made =
        runOpenssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                    "/CN=Ombrevia Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
                    "-addext", "keyUsage=critical,keyCertSign", "-keyout", caKey, "-out",
                    caCertificate}) &&
        runOpenssl({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout",
                    key, "-out", request}) &&
        runOpenssl({"x509", "-req", "-in", request, "-CA", caCertificate, "-CAkey", caKey,
                    "-set_serial", "1", "-days", "1", "-extfile", extensions, "-out", certificate});
    if (!made) {
        return false;
    }
    authority = QSslCertificate(readAll(caCertificate));
    server = QSslCertificate(readAll(certificate));
    serverKey = QSslKey(readAll(key), QSsl::Rsa);
    // True only when all three parsed.
    return !authority.isNull() && !server.isNull() && !serverKey.isNull();
}
