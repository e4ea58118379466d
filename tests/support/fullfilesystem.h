#pragma once

// A small file system of its own that a test can fill to the last byte: writes there fail
// with "No space left on device" as on a full disk.

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <memory>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mount.h>
#include <sys/vfs.h>
#include <unistd.h>
#endif

namespace talvent::test
{

class FullFileSystem
{
public:
    // A 64 kB tmpfs over the folder at (hiding what it holds until the end), or over a new
    // temporary folder; check isValid(), else whyNot() tells why there is none.
    explicit FullFileSystem(const QString &at = QString()) : m_path(at)
    {
#ifdef Q_OS_LINUX
        if (m_path.isEmpty()) {
            m_dir = std::make_unique<QTemporaryDir>();
            if (m_dir->isValid())
                m_path = m_dir->path();
        }
        if (m_path.isEmpty()) {
            m_whyNot = QStringLiteral("no temporary folder");
            return;
        }
        if (::mount("talvent-test", QFile::encodeName(m_path).constData(), "tmpfs",
                    MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=64k,mode=0777") != 0) {
            m_whyNot = QStringLiteral("cannot mount a tmpfs here (%1); needs root")
                           .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        m_mounted = true;
#else
        m_whyNot = QStringLiteral("needs Linux to mount a small file system");
#endif
    }
    ~FullFileSystem()
    {
#ifdef Q_OS_LINUX
        if (m_mounted)
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
#endif
    }
    FullFileSystem(const FullFileSystem &) = delete;
    FullFileSystem &operator=(const FullFileSystem &) = delete;

    bool isValid() const
    {
        return m_mounted;
    }
    QString whyNot() const
    {
        return m_whyNot;
    }
    QString path() const
    {
        return m_path;
    }
    QString filePath(const QString &name) const
    {
        return m_path + u'/' + name;
    }

    // Takes every byte that is left but the last `leave` (whole pages); true when a write was
    // refused for want of space. Writes nothing unless the small file system is really there.
    bool fill(qint64 leave = 0)
    {
#ifdef Q_OS_LINUX
        const QByteArray name = QFile::encodeName(filePath(QStringLiteral(".filler")));
        struct statfs where {
        };
        if (!m_mounted || ::statfs(QFile::encodeName(m_path).constData(), &where) != 0 ||
            where.f_type != TMPFS_MAGIC || qint64(where.f_blocks) * where.f_bsize > (1 << 20))
            return false;
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'f');
        bool full = false;
        for (int i = 0; i < 1024 && !full; ++i) {
            if (::write(fd, block.constData(), size_t(block.size())) < 0)
                full = errno == ENOSPC;
        }
        if (full && leave > 0) {
            const off_t size = ::lseek(fd, 0, SEEK_END);
            full = size >= leave && ::ftruncate(fd, size - leave) == 0;
        }
        ::close(fd);
        return full;
#else
        Q_UNUSED(leave)
        return false;
#endif
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    bool m_mounted = false;
    QString m_whyNot;
};

} // namespace talvent::test
