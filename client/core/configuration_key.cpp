#include "configuration_key.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <array>

#include "corvane_voip_library.h"

namespace {

constexpr int kKeyLength = 32;

bool Printable(const QByteArray& key) {
    return key.size() == kKeyLength &&
           std::all_of(key.begin(), key.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

// Written beside the final name and renamed over it, so no reader ever sees half a key.
bool WriteKeyFile(const QString& path, const QByteArray& key) {
    QByteArray temporary = QFile::encodeName(path + QStringLiteral(".XXXXXX"));
    const int fd = mkstemp(temporary.data());  // mode 0600
    if (fd < 0) return false;
    bool written = write(fd, key.constData(), key.size()) == key.size() && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    if (written && rename(temporary.constData(), QFile::encodeName(path).constData()) == 0) {
        return true;
    }
    unlink(temporary.constData());
    return false;
}

}  // namespace

QByteArray TConfigurationKey::LoadOrCreate(const QString& directory,
                                           const TCorvaneVoipLibrary& library, QString& error) {
    const QString path = QDir(directory).filePath(QString::fromLatin1(kFileName));
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("Cannot read the key file %1.").arg(path);
            return {};
        }
        const QByteArray key = file.read(kKeyLength + 1);
        if (!Printable(key)) {
            error = QStringLiteral("The key file %1 does not hold a key.").arg(path);
            return {};
        }
        // A key that others may read is no secret: take the access back.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return key;
    }
    std::array<uint8_t, kKeyLength> random{};
    if (library.GeneratePseudoRandomAESKey(random.data(), 2) != 0) {
        error = QStringLiteral("No random key could be drawn.");
        return {};
    }
    // 24 random bytes in Base64: 192 bits in 32 printable characters.
    const QByteArray key =
        QByteArray(reinterpret_cast<const char*>(random.data()), kKeyLength * 3 / 4).toBase64();
    if (!WriteKeyFile(path, key)) {
        error = QStringLiteral("Cannot write the key file %1.").arg(path);
        return {};
    }
    return key;
}
