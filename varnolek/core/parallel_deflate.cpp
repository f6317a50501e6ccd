#include "varnolek/core/parallel_deflate.h"

#include <QIODevice>

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace varnolek::core {

namespace {

constexpr std::size_t WINDOW = 32 * 1024;  // the reach of a deflate match, and so the dictionary

using Bytes = std::vector<unsigned char>;

struct Block {
    Bytes input;
    Bytes dictionary;  // the up to 32 KiB of input just before this block
    bool last = false;
    Bytes output;
    std::uint32_t crc = 0;
    bool done = false;
    std::string error;
};

void deflate_block(Block& b, int level, bool finish) {
    z_stream z{};
    // Raw deflate (no zlib header) with the full window and the memory level libzip uses, so that a
    // block compresses as libzip's own deflate of the same bytes would.
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflate cannot start: " + std::string(z.msg ? z.msg : "invalid level"));
    const std::unique_ptr<z_stream, int (*)(z_stream*)> end(&z, deflateEnd);
    if (!b.dictionary.empty() &&
        deflateSetDictionary(&z, b.dictionary.data(), static_cast<uInt>(b.dictionary.size())) != Z_OK)
        throw std::runtime_error("deflate refuses its dictionary");
    z.next_in = b.input.data();
    z.avail_in = static_cast<uInt>(b.input.size());
    // The bound holds the data; the flush adds its few bytes, and the loop grows the buffer if not.
    b.output.resize(deflateBound(&z, static_cast<uLong>(b.input.size())) + 64);
    const int flush = finish ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        z.next_out = b.output.data() + z.total_out;
        z.avail_out = static_cast<uInt>(b.output.size() - z.total_out);
        const int rc = deflate(&z, flush);
        if (finish ? rc == Z_STREAM_END : (rc == Z_OK && z.avail_in == 0 && z.avail_out > 0)) break;
        if (rc != Z_OK && rc != Z_BUF_ERROR) throw std::runtime_error("deflate failed: " + std::string(z.msg ? z.msg : ""));
        b.output.resize(b.output.size() * 2);
    }
    b.output.resize(z.total_out);
    b.crc = static_cast<std::uint32_t>(crc32(0L, b.input.data(), static_cast<uInt>(b.input.size())));
}

// Threads that deflate the blocks handed to them. Destroying the pool stops and joins them; a
// block still queued then is left undone.
class Pool {
public:
    Pool(unsigned threads, int level) : level_(level) {
        try {
            for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
        } catch (...) {
            stop_and_join();  // a thread the system refused: the ones started must not outlive us
            throw;
        }
    }
    ~Pool() { stop_and_join(); }
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    void submit(Block* b) {
        {
            const std::lock_guard lock(mutex_);
            queue_.push_back(b);
        }
        wake_.notify_one();
    }
    void wait(const Block& b) {
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [&] { return b.done; });
    }

private:
    void stop_and_join() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    void work() {
        for (;;) {
            Block* b = nullptr;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
                if (stop_) return;
                b = queue_.front();
                queue_.pop_front();
            }
            try {
                deflate_block(*b, level_, b->last);
            } catch (const std::exception& e) {
                b->error = e.what();
            } catch (...) {
                b->error = "deflate failed";
            }
            {
                const std::lock_guard lock(mutex_);
                b->done = true;
            }
            finished_.notify_all();
        }
    }

    const int level_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::deque<Block*> queue_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

// Up to `size` bytes; fewer only at the end of the input.
Bytes read_block(QIODevice& input, std::size_t size) {
    Bytes block(size);
    std::size_t got = 0;
    while (got < size) {
        const qint64 n = input.read(reinterpret_cast<char*>(block.data() + got), qint64(size - got));
        if (n < 0) throw std::runtime_error("cannot read: " + input.errorString().toStdString());
        if (n == 0) break;
        got += std::size_t(n);
    }
    block.resize(got);
    return block;
}

// The last 32 KiB of `before` followed by `block`.
Bytes tail_after(const Bytes& before, const Bytes& block) {
    if (block.size() >= WINDOW) return Bytes(block.end() - WINDOW, block.end());
    const std::size_t keep = std::min(before.size(), WINDOW - block.size());
    Bytes tail(before.end() - std::ptrdiff_t(keep), before.end());
    tail.insert(tail.end(), block.begin(), block.end());
    return tail;
}

}  // namespace

DeflateResult parallel_deflate(QIODevice& input, QIODevice& output, const DeflateOptions& options) {
    const unsigned threads = options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
    const std::size_t block_size = std::max<std::size_t>(options.block_size, 1);
    // Enough blocks ahead to keep every thread busy while the oldest one is written.
    const std::size_t in_flight = threads + 4;

    std::deque<std::unique_ptr<Block>> window;  // before the pool, which is joined first
    Pool pool(threads, options.level);
    DeflateResult result;
    result.level = options.level;
    Bytes next = read_block(input, block_size);
    Bytes previous_tail;
    bool all_submitted = false;
    while (!all_submitted || !window.empty()) {
        while (!all_submitted && window.size() < in_flight) {
            auto b = std::make_unique<Block>();
            b->input = std::move(next);
            next = b->input.size() == block_size ? read_block(input, block_size) : Bytes();
            b->last = next.empty();
            b->dictionary = std::move(previous_tail);
            previous_tail = tail_after(b->dictionary, b->input);
            all_submitted = b->last;
            pool.submit(b.get());
            window.push_back(std::move(b));
        }
        const Block& front = *window.front();
        pool.wait(front);
        if (!front.error.empty()) throw std::runtime_error(front.error);
        const auto size = qint64(front.output.size());
        if (output.write(reinterpret_cast<const char*>(front.output.data()), size) != size)
            throw std::runtime_error("cannot write: " + output.errorString().toStdString());
        result.crc32 = static_cast<std::uint32_t>(
            crc32_combine(result.crc32, front.crc, static_cast<z_off_t>(front.input.size())));
        result.size += front.input.size();
        result.compressed_size += front.output.size();
        window.pop_front();
    }
    return result;
}

DeflateResult deflate_head(const QByteArray& input, QByteArray& stream, int level) {
    Block b;
    b.input.assign(input.begin(), input.end());
    deflate_block(b, level, false);
    stream.append(reinterpret_cast<const char*>(b.output.data()), qsizetype(b.output.size()));
    return {.size = b.input.size(), .compressed_size = b.output.size(), .crc32 = b.crc, .level = level};
}

DeflateResult joined_deflate(const DeflateResult& head, const DeflateResult& rest) {
    return {.size = head.size + rest.size,
            .compressed_size = head.compressed_size + rest.compressed_size,
            .crc32 = static_cast<std::uint32_t>(crc32_combine(head.crc32, rest.crc32, static_cast<z_off_t>(rest.size))),
            .level = rest.level};
}

}  // namespace varnolek::core
