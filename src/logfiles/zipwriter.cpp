#include "zipwriter.h"

#include <QDateTime>
#include <QIODevice>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>
#include <zlib.h>

namespace talvent
{

namespace
{

// Big enough that the flush ending each chunk costs little, small enough that the chunks in
// flight stay a few MB.
constexpr std::size_t ChunkBytes = std::size_t(1) << 19;
// Chunks handed over and not yet written out; the caller fills one more meanwhile.
constexpr std::size_t MaxInFlight = 3;
constexpr int CompressingThreads = 2;
// Sizes and offsets are 32-bit; all ones would announce zip64.
constexpr quint64 MaxSize = 0xFFFFFFFEu;

constexpr quint16 Stored = 0;
constexpr quint16 Deflated = 8;

struct Chunk {
    std::unique_ptr<char[]> input = std::make_unique_for_overwrite<char[]>(ChunkBytes);
    std::size_t inputSize = 0;
    // The entry's last chunk ends the deflate stream; the others end on a byte boundary with
    // the stream left open, so the next chunk, deflated on its own, can follow.
    bool last = false;
    std::vector<unsigned char> output;
    std::size_t outputSize = 0;
    uLong crc = 0;
    bool failed = false;
    bool done = false;
};

// A raw deflate stream at the fastest level, reset for each chunk.
class Deflater
{
public:
    Deflater()
    {
        m_ok = deflateInit2(&m_stream, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Deflater()
    {
        if (m_ok)
            deflateEnd(&m_stream);
    }
    Deflater(const Deflater &) = delete;
    Deflater &operator=(const Deflater &) = delete;

    void run(Chunk &chunk)
    {
        const auto *in = reinterpret_cast<const Bytef *>(chunk.input.get());
        chunk.crc = crc32(0, in, uInt(chunk.inputSize));
        chunk.outputSize = 0;
        chunk.failed = !m_ok || deflateReset(&m_stream) != Z_OK;
        if (chunk.failed)
            return;
        m_stream.next_in = const_cast<Bytef *>(in);
        m_stream.avail_in = uInt(chunk.inputSize);
        try {
            deflateInto(chunk);
        } catch (const std::bad_alloc &) {
            chunk.failed = true;
        }
    }

private:
    void deflateInto(Chunk &chunk)
    {
        const int flush = chunk.last ? Z_FINISH : Z_SYNC_FLUSH;
        // XML shrinks to a tenth or so; the buffer grows for whatever does not.
        chunk.output.resize(std::max(chunk.output.size(), chunk.inputSize / 4 + 64));
        for (;;) {
            if (chunk.outputSize == chunk.output.size())
                chunk.output.resize(chunk.output.size() * 2);
            m_stream.next_out = chunk.output.data() + chunk.outputSize;
            m_stream.avail_out = uInt(chunk.output.size() - chunk.outputSize);
            const int result = deflate(&m_stream, flush);
            chunk.outputSize = chunk.output.size() - m_stream.avail_out;
            if (result == Z_STREAM_END)
                return;
            // A flush is complete once it leaves room; Z_BUF_ERROR: nothing was left to do.
            if (!chunk.last && (result == Z_BUF_ERROR || (result == Z_OK && m_stream.avail_out)))
                return;
            if (result != Z_OK) {
                chunk.failed = true;
                return;
            }
        }
    }

    z_stream m_stream{};
    bool m_ok = false;
};

// The threads that deflate handed-over chunks, started with the first one; the caller then
// waits for each chunk's turn to be written out.
class Compressors
{
public:
    Compressors() = default;
    ~Compressors()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
    }
    Compressors(const Compressors &) = delete;
    Compressors &operator=(const Compressors &) = delete;

    bool started() const { return !m_threads.empty(); }

    void submit(Chunk &chunk)
    {
        try {
            while (m_threads.size() < CompressingThreads)
                m_threads.emplace_back([this] { run(); });
        } catch (const std::system_error &) {
            // Fewer threads only make it slower; with none the chunk is done here.
            if (m_threads.empty()) {
                Deflater here;
                here.run(chunk);
                chunk.done = true;
                return;
            }
        }
        {
            const std::lock_guard lock(m_mutex);
            chunk.done = false;
            m_queue.push_back(&chunk);
        }
        m_wake.notify_one();
    }

    bool done(const Chunk &chunk)
    {
        const std::lock_guard lock(m_mutex);
        return chunk.done;
    }

    void wait(const Chunk &chunk)
    {
        std::unique_lock lock(m_mutex);
        m_finished.wait(lock, [&chunk] { return chunk.done; });
    }

private:
    void run()
    {
        Deflater deflater;
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_stop)
                return;
            Chunk *chunk = m_queue.front();
            m_queue.pop_front();
            lock.unlock();
            deflater.run(*chunk);
            lock.lock();
            chunk->done = true;
            m_finished.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_finished;
    std::deque<Chunk *> m_queue;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

struct Entry {
    QByteArray name;
    quint16 method = Stored;
    quint32 crc = 0;
    quint64 compressed = 0;
    quint64 size = 0;
    quint64 offset = 0;
};

void put16(QByteArray &bytes, quint32 value)
{
    bytes.append(char(value & 0xFF)).append(char((value >> 8) & 0xFF));
}

void put32(QByteArray &bytes, quint32 value)
{
    put16(bytes, value & 0xFFFF);
    put16(bytes, value >> 16);
}

// Zip stamps its entries in MS-DOS local time, to the even second.
void dosTime(quint16 &time, quint16 &date)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate day = now.date();
    const QTime clock = now.time();
    time = quint16(clock.hour() << 11 | clock.minute() << 5 | clock.second() / 2);
    date = quint16(std::clamp(day.year() - 1980, 0, 127) << 9 | day.month() << 5 | day.day());
}

QString tooLarge()
{
    return QStringLiteral("The workbook would be larger than 4 GB.");
}

} // namespace

struct ZipWriter::Private {
    explicit Private(QIODevice &to) : device(to) { dosTime(time, date); }

    void write(const char *data, std::size_t size)
    {
        // A short write (the disk ran full) is followed by one that fails with the reason.
        for (std::size_t done = 0; done < size;) {
            const qint64 written = device.write(data + done, qint64(size - done));
            if (written <= 0)
                throw ZipError(device.errorString());
            done += std::size_t(written);
        }
    }

    void append(const char *data, std::size_t size)
    {
        if (offset + size > MaxSize)
            throw ZipError(tooLarge());
        write(data, size);
        offset += size;
    }
    void append(const QByteArray &bytes) { append(bytes.constData(), std::size_t(bytes.size())); }

    void seek(quint64 to)
    {
        if (!device.seek(qint64(to)))
            throw ZipError(device.errorString());
    }

    QByteArray localHeader(const Entry &entry) const
    {
        QByteArray bytes;
        put32(bytes, 0x04034b50);
        put16(bytes, entry.method == Deflated ? 20 : 10);
        put16(bytes, 0);
        put16(bytes, entry.method);
        put16(bytes, time);
        put16(bytes, date);
        put32(bytes, entry.crc);
        put32(bytes, quint32(entry.compressed));
        put32(bytes, quint32(entry.size));
        put16(bytes, quint32(entry.name.size()));
        put16(bytes, 0);
        return bytes + entry.name;
    }

    void beginEntry(const QByteArray &name, quint16 method)
    {
        if (inEntry)
            throw ZipError(QStringLiteral("An entry was not closed."));
        if (entries.size() >= 0xFFFF || name.size() > 0xFFFF)
            throw ZipError(tooLarge());
        Entry entry;
        entry.name = name;
        entry.method = method;
        entry.offset = offset;
        append(localHeader(entry));
        entries.push_back(entry);
        inEntry = true;
    }

    std::unique_ptr<Chunk> takeChunk()
    {
        if (spare.empty())
            return std::make_unique<Chunk>();
        std::unique_ptr<Chunk> chunk = std::move(spare.back());
        spare.pop_back();
        return chunk;
    }

    Deflater &ownDeflater()
    {
        if (!own)
            own = std::make_unique<Deflater>();
        return *own;
    }

    void writeOut(Chunk &chunk)
    {
        if (chunk.failed)
            throw ZipError(QStringLiteral("The data cannot be compressed: out of memory."));
        Entry &entry = entries.back();
        entry.crc = quint32(crc32_combine(entry.crc, chunk.crc, z_off_t(chunk.inputSize)));
        entry.compressed += chunk.outputSize;
        if (entry.compressed > MaxSize)
            throw ZipError(tooLarge());
        append(reinterpret_cast<const char *>(chunk.output.data()), chunk.outputSize);
    }

    // Hands the filled chunk over; ready chunks go out in order, the oldest waited for when
    // too many are in flight, and all of them after the entry's last.
    void submit(char *put, bool last)
    {
        std::unique_ptr<Chunk> chunk = std::move(filling);
        chunk->inputSize = std::size_t(put - chunk->input.get());
        chunk->last = last;
        Entry &entry = entries.back();
        entry.size += chunk->inputSize;
        if (entry.size > MaxSize)
            throw ZipError(tooLarge());
        if (last && inFlight.empty() && !compressors.started()) {
            // A small entry needs no threads.
            ownDeflater().run(*chunk);
            writeOut(*chunk);
            spare.push_back(std::move(chunk));
        } else {
            compressors.submit(*chunk);
            inFlight.push_back(std::move(chunk));
            while (!inFlight.empty() &&
                   (last || inFlight.size() > MaxInFlight || compressors.done(*inFlight.front()))) {
                compressors.wait(*inFlight.front());
                writeOut(*inFlight.front());
                spare.push_back(std::move(inFlight.front()));
                inFlight.pop_front();
            }
        }
        if (!last)
            filling = takeChunk();
    }

    void closeEntry()
    {
        const Entry &entry = entries.back();
        QByteArray sizes;
        put32(sizes, entry.crc);
        put32(sizes, quint32(entry.compressed));
        put32(sizes, quint32(entry.size));
        // The checksum and sizes sit 14 bytes into the local header.
        seek(entry.offset + 14);
        write(sizes.constData(), std::size_t(sizes.size()));
        seek(offset);
        inEntry = false;
    }

    QIODevice &device;
    quint64 offset = 0;
    quint16 time = 0;
    quint16 date = 0;
    std::vector<Entry> entries;
    bool inEntry = false;
    std::unique_ptr<Chunk> filling;
    std::deque<std::unique_ptr<Chunk>> inFlight;
    std::vector<std::unique_ptr<Chunk>> spare;
    std::unique_ptr<Deflater> own;
    // Last, so its threads stop before the chunks they work on go.
    Compressors compressors;
};

ZipWriter::ZipWriter(QIODevice &device) : d(std::make_unique<Private>(device)) {}

ZipWriter::~ZipWriter() = default;

void ZipWriter::addStored(const QByteArray &name, const QByteArray &data)
{
    if (quint64(data.size()) > MaxSize)
        throw ZipError(tooLarge());
    d->beginEntry(name, Stored);
    Entry &entry = d->entries.back();
    entry.crc =
        quint32(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
    entry.compressed = entry.size = quint64(data.size());
    d->append(data);
    d->closeEntry();
}

void ZipWriter::beginDeflated(const QByteArray &name)
{
    d->beginEntry(name, Deflated);
    d->filling = d->takeChunk();
    m_put = d->filling->input.get();
    m_end = m_put + ChunkBytes;
}

void ZipWriter::writeOver(const char *data, std::size_t size)
{
    Q_ASSERT(d->filling);
    while (size > 0) {
        if (m_put == m_end) {
            d->submit(m_put, false);
            m_put = d->filling->input.get();
            m_end = m_put + ChunkBytes;
        }
        const std::size_t part = std::min(size, std::size_t(m_end - m_put));
        std::memcpy(m_put, data, part);
        m_put += part;
        data += part;
        size -= part;
    }
}

void ZipWriter::closeEntry()
{
    Q_ASSERT(d->filling);
    char *put = m_put;
    m_put = m_end = nullptr;
    d->submit(put, true);
    d->closeEntry();
}

void ZipWriter::finish()
{
    if (d->inEntry)
        throw ZipError(QStringLiteral("An entry was not closed."));
    const quint64 start = d->offset;
    QByteArray directory;
    for (const Entry &entry : d->entries) {
        put32(directory, 0x02014b50);
        put16(directory, 20); // made by: MS-DOS attributes, version 2.0
        put16(directory, entry.method == Deflated ? 20 : 10);
        put16(directory, 0);
        put16(directory, entry.method);
        put16(directory, d->time);
        put16(directory, d->date);
        put32(directory, entry.crc);
        put32(directory, quint32(entry.compressed));
        put32(directory, quint32(entry.size));
        put16(directory, quint32(entry.name.size()));
        put16(directory, 0); // extra field
        put16(directory, 0); // comment
        put16(directory, 0); // disk
        put16(directory, 0); // internal attributes
        put32(directory, 0); // external attributes
        put32(directory, quint32(entry.offset));
        directory += entry.name;
    }
    d->append(directory);
    QByteArray end;
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    put16(end, quint32(d->entries.size()));
    put16(end, quint32(d->entries.size()));
    put32(end, quint32(directory.size()));
    put32(end, quint32(start));
    put16(end, 0);
    d->append(end);
}

} // namespace talvent
