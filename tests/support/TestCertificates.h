#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

// A certificate authority made for one test with openssl, and a certificate it signed for
// 127.0.0.1, so that HTTPS tests can hand the authority to the client explicitly.
struct TestCertificates {
    QSslCertificate authority;
    QSslCertificate server;
    QSslKey serverKey;

    // Writes the keys and certificates into dir; false when openssl failed.
    bool make(const QString& dir);
};
