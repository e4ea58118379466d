#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstring>
#include <exception>
#include <memory>

class QIODevice;

namespace talvent
{

// Why an archive could not be written: the device's own reason, or a size the format cannot
// hold.
class ZipError : public std::exception
{
public:
    explicit ZipError(QString reason) : m_reason(std::move(reason)), m_what(m_reason.toUtf8()) {}
    const QString &reason() const noexcept { return m_reason; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_reason;
    QByteArray m_what;
};

// Writes a zip archive to a random-access device, one entry after another. Small entries are
// stored as given; a large one is streamed through write() and deflated meanwhile, in chunks
// that two threads compress while the caller goes on producing, with only a few chunks held at
// a time. Each local header is written first and patched with the entry's checksum and sizes
// once its data is out. No zip64: an entry or archive past 4 GiB is refused. Throws ZipError;
// after one the device holds no usable archive.
class ZipWriter
{
public:
    explicit ZipWriter(QIODevice &device);
    ~ZipWriter();
    ZipWriter(const ZipWriter &) = delete;
    ZipWriter &operator=(const ZipWriter &) = delete;

    void addStored(const QByteArray &name, const QByteArray &data);

    // Starts a deflated entry whose bytes follow through write() up to closeEntry().
    void beginDeflated(const QByteArray &name);
    void write(const char *data, std::size_t size)
    {
        if (size <= std::size_t(m_end - m_put)) {
            std::memcpy(m_put, data, size);
            m_put += size;
        } else {
            writeOver(data, size);
        }
    }
    void closeEntry();

    // Writes the central directory; the archive is whole once this returns.
    void finish();

private:
    struct Private;

    // The part of a write that does not fit the chunk being filled.
    void writeOver(const char *data, std::size_t size);

    // The chunk being filled: m_put onwards is free up to m_end.
    char *m_put = nullptr;
    char *m_end = nullptr;
    std::unique_ptr<Private> d;
};

} // namespace talvent
